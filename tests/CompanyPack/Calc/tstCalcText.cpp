/*
 * Pins down the text helpers around the calculator: splitting, bracket names, remark removal,
 * leading minus signs and operator priorities, and the life of the global calculator. Most tests
 * walk a table of inputs and expected results. Output arguments are filled with "old" first, so a
 * helper that adds to them instead of replacing them fails. Remark removal is also compared with
 * PlainStripRemarks on generated texts.
 */
#include "unCalcObj.h"

#include <gtest/gtest.h>

namespace {

QStringList Names(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// A separator at the end adds no empty last piece, so ";" gives one empty piece, not two. Empty
// pieces at the start or in the middle are kept.
TEST(CalcText, SplitText)
{
    struct TRow
    {
        const char *Text;
        const char *Separator;
        QStringList Expected;
    };
    const TRow rows[] = {
        {"a;;b;", ";", Names({"a", "", "b"})},
        {"a;b", ";", Names({"a", "b"})},
        {";a", ";", Names({"", "a"})},
        {"长 宽 高", " ", Names({"长", "宽", "高"})},
        {"abc", ";", Names({"abc"})},
        {";", ";", Names({""})},
    };
    for (const TRow &row : rows) {
        QStringList list = Names({"old"});
        SplitText(QString::fromUtf8(row.Text), QString::fromUtf8(row.Separator), list);
        EXPECT_EQ(list, row.Expected) << row.Text;
    }
    // An empty text or separator leaves the list as it was.
    QStringList list = Names({"old"});
    SplitText(QString(), QStringLiteral(";"), list);
    SplitText(QStringLiteral("a;b"), QString(), list);
    EXPECT_EQ(list, Names({"old"}));
}

// Repeated names stay, in text order. A second "[" starts the name afresh, a stray "]" is passed
// over, and "[]" yields an empty name.
TEST(CalcText, ExtractBracketNames)
{
    struct TRow
    {
        const char *Text;
        QStringList Expected;
    };
    const TRow rows[] = {
        {"[a]+[b]*[a]", Names({"a", "b", "a"})},
        {"[[a]", Names({"a"})},
        {"[a]]", Names({"a"})},
        {"]x[", Names({})},
        {"2*[门洞.宽]-[]", Names({"门洞.宽", ""})},
        {"no names", Names({})},
    };
    for (const TRow &row : rows) {
        QStringList list = Names({"old"});
        ExtractBracketNames(QString::fromUtf8(row.Text), list);
        EXPECT_EQ(list, row.Expected) << row.Text;
    }
}

// Remarks do not nest: in "{a{b}c}1" the first "}" ends the remark, "c" is kept and the second "}"
// stops the reading. On failure the text kept so far remains in the output.
TEST(CalcText, StripBraceComments)
{
    struct TRow
    {
        const char *Text;
        bool Ok;
        const char *Stripped;
    };
    const TRow rows[] = {
        {"3.6*2.4{门洞}", true, "3.6*2.4"},
        {"{a}1{b}+2", true, "1+2"},
        {"no remarks", true, "no remarks"},
        {"", true, ""},
        {"{open", false, ""},
        {"1}2", false, "1"},
        {"{a{b}c}1", false, "c"},
        {"{a{b}2", true, "2"},
    };
    for (const TRow &row : rows) {
        QString stripped = QStringLiteral("old");
        EXPECT_EQ(StripBraceComments(QString::fromUtf8(row.Text), stripped), row.Ok) << row.Text;
        EXPECT_EQ(stripped, QString::fromUtf8(row.Stripped)) << row.Text;
    }
}

// The remark reading, one character at a time: an open mark starts a remark (also inside
// one), a close mark ends it, and one outside a remark stops the reading.
bool PlainStripRemarks(const QString &Text, QChar Open, QChar Close, QString &Stripped)
{
    Stripped.clear();
    bool inRemark = false;
    for (const QChar ch : Text) {
        if (ch == Open) {
            // A flag and not a depth, so one close mark ends the remark however many open marks
            // came before.
            inRemark = true;
        } else if (ch == Close) {
            if (!inRemark)
                return false;
            inRemark = false;
        } else if (!inRemark) {
            Stripped += ch;
        }
    }
    // A remark still open at the end is a failure, but what stood before it stays in Stripped:
    // "1{a" leaves "1".
    return !inRemark;
}

// Long texts of every remark style, with marks at every place of the blocks the search
// reads at once: the same answer and the same characters kept as the plain reading.
TEST(CalcText, StripRemarkTextReadsLongTextsAsThePlainReading)
{
    const struct
    {
        QChar Open;
        QChar Close;
    } styles[] = {{u'{', u'}'}, {u'｛', u'｝'}, {u'[', u']'}};
    const QString filler = QStringLiteral("1.5*2工[{｛");
    quint32 seed = 7;
    // The fixed seed repeats the same texts in each run. The unsigned product wraps by definition,
    // and the upper bits are used because the low bits of such a generator repeat after short
    // periods.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (const auto &style : styles)
        for (int round = 0; round < 400; ++round) {
            QString text;
            const int size = int(next() % 70);
            for (int i = 0; i < size; ++i) {
                const quint32 pick = next() % 24;
                // Of 24 picks one is the open and one the close mark. The filler holds the open
                // marks of all three styles, so foreign marks occur as plain characters.
                text += pick == 0 ? style.Open : pick == 1 ? style.Close : filler[pick % filler.size()];
            }
            QString expected;
            const bool ok = PlainStripRemarks(text, style.Open, style.Close, expected);
            QString stripped = QStringLiteral("old");
            ASSERT_EQ(StripRemarkText(text, QStringView(&style.Open, 1), QStringView(&style.Close, 1), stripped), ok)
                << text.toStdString();
            // Compared after a failed reading as well, so the partial text must agree too.
            ASSERT_EQ(stripped, expected) << text.toStdString();
        }
}

// Only a minus at the very start or right after "(" gets a zero. A blank before it prevents that,
// and in "--1" just the first one is changed.
TEST(CalcText, UnaryMinusToZero)
{
    const std::pair<const char *, const char *> rows[] = {
        {"-5*(-2)", "0-5*(0-2)"},
        {"((-1))", "((0-1))"},
        {"2-3", "2-3"},
        {" -1", " -1"},
        {"--1", "0--1"},
        {"", ""},
    };
    for (const auto &[text, expected] : rows)
        EXPECT_EQ(UnaryMinusToZero(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

// '^' against itself gives 0, like '*' against '+', which fits working from the left: 2^3^2 is
// (2^3)^2 = 64. Characters such as 'a' and '%' give 2.
TEST(CalcText, PriorityTable)
{
    EXPECT_EQ(TCalcObj::ComparePriority(u'+', u'*'), 1);
    EXPECT_EQ(TCalcObj::ComparePriority(u'*', u'+'), 0);
    EXPECT_EQ(TCalcObj::ComparePriority(u'^', u'^'), 0);
    EXPECT_EQ(TCalcObj::ComparePriority(u'(', u'#'), 2);
    EXPECT_EQ(TCalcObj::ComparePriority(u'_', u'('), 1);
    EXPECT_EQ(TCalcObj::ComparePriority(u'_', u'+'), 2);
    EXPECT_EQ(TCalcObj::ComparePriority(u'#', u'#'), 3);
    EXPECT_EQ(TCalcObj::ComparePriority(u'a', u'+'), 2);
    EXPECT_EQ(TCalcObj::ComparePriority(u'+', u'%'), 2);
}

TEST(CalcText, GlobalCalculatorLifecycle)
{
    // Holds only while no calculator is left over from elsewhere in the same process, so each
    // InitCalcObjUnit needs its FreeCalcObjUnit, which sets the pointer back to null.
    ASSERT_EQ(GlobalCalcObj, nullptr);
    InitCalcObjUnit();
    ASSERT_NE(GlobalCalcObj, nullptr);
    double value = 0;
    EXPECT_EQ(GlobalCalcObj->Calc(nullptr, QStringLiteral("1+1"), value), 0);
    EXPECT_EQ(value, 2);
    FreeCalcObjUnit();
    EXPECT_EQ(GlobalCalcObj, nullptr);
}

} // namespace
