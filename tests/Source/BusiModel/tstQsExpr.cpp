/*
 * Checks that an expression object takes a text, drops its remarks, makes the other brackets
 * round, hands the rest to one of three global calculators and keeps the outcome as value, error
 * state and calculated flag. Hand-written tables pin single cases, while seeded generated texts
 * compare whole evaluations with a direct call of the calculator or with the same text in another
 * remark style. The calculators are shared, and their missing-name flag describes the latest
 * evaluation only, so it has to be read before the next one. The later tests need no project: they
 * cover the text as stored, copying, rounding, and the XML attributes written and read back
 * through a small owner class.
 */
#include "unQsExpr.h"

#include "gloQsConst.h"
#include "tstQsExprFixture.h"
#include "tstValueScope.h"
#include "unQsSAXHandler.h"

#include <QBuffer>
#include <QMetaEnum>
#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using BusiGlobalTest::TValueScope;

// NaN compares unequal even to itself, so results that should hold it are checked with std::isnan
// and not with EXPECT_EQ.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Configure turns a kind into the expression's two switches and CalculatorOf turns it into a
// calculator. The two mappings have to agree, or the direct comparisons would run on a calculator
// the expression does not use.
enum TCalcKind { ckPlain, ckNameValue, ckVarList };

TCalcObj *CalculatorOf(TCalcKind kind)
{
    switch (kind) {
    case ckVarList:
        return GlobalEnhancedCalcObj;
    case ckNameValue:
        return NameValueCalcObj;
    default:
        return GlobalCalcObj;
    }
}

class QsExpr : public ExprUnits
{
protected:
    // Has to run before Calculate, which reads the remark pair and the switches. With ckPlain both
    // switches are false.
    static void Configure(TQsExpr &expr, int style, TCalcKind kind)
    {
        // The check for a negative style matters: cast to quint8, -1 would become 255, which
        // selects square brackets instead of leaving the pair empty.
        if (style >= 0)
            expr.SetRemarkType(quint8(style));
        expr.SetIsVarList(kind == ckVarList);
        expr.SetHasNameValueList(kind == ckNameValue);
    }
};

// ---- Evaluation -------------------------------------------------------------------------

TEST_F(QsExpr, EvaluatesAsTheTable)
{
    // Style -1 leaves the remark pair empty. Kept is what the calculator is handed after the
    // remarks and brackets, checked against the calculator itself; null where the remarks
    // do not close and nothing is evaluated.
    const struct
    {
        const char *text;
        int style;
        TCalcKind kind;
        const char *kept;
        // 0 when the calculator accepted the text, -1 when the text is no expression, -2 when the
        // result is no number, as for 5/0.
        int result;
        double value;
        TQsCalcError error;
        // False together with result 0 means that a name was not found: the text is well formed,
        // but its value must not be used.
        bool calculated;
    } rows[] = {
        // The items' own form: remarks in square brackets, names without brackets.
        {"2*3[底板]", 2, ckVarList, "2*3", 0, 6, ceCorrect, true},
        {"2*3]", 2, ckVarList, nullptr, -1, 0, ceExprError, false},
        {"2*[3", 2, ckVarList, nullptr, -1, 0, ceExprError, false},
        {"长*宽[长×宽]", 2, ckVarList, "长*宽", 0, 6, ceCorrect, true},
        {"(长+宽)*{2}", 2, ckVarList, "(长+宽)*(2)", 0, 10, ceCorrect, true},
        {"（长+宽）*｛2｝", 2, ckVarList, "(长+宽)*(2)", 0, 10, ceCorrect, true},
        {"长*墙高", 2, ckVarList, "长*墙高", 0, 0, ceCorrect, false},
        {"长+未定义[无此代号]", 2, ckVarList, "长+未定义", 0, 0, ceCorrect, false},
        {"基础_1", 2, ckVarList, "基础_1", -1, 0, ceExprError, false},
        {"a，b", 2, ckVarList, "a，b", -1, 0, ceExprError, false},
        {"1，2", 2, ckVarList, "1，2", -1, 0, ceExprError, false},
        {"宽/(长-2)", 2, ckVarList, "宽/(长-2)", -2, 0, ceNAN, false},
        {"swsjdpbg*2", 2, ckVarList, "swsjdpbg*2", 0, -3, ceCorrect, true},
        {"xm.zrdpbg+项目.swsjdpbg", 2, ckVarList, "xm.zrdpbg+项目.swsjdpbg", 0, -1.95, ceCorrect, true},
        {".5*长[半]", 2, ckVarList, "0.5*长", 0, 1, ceCorrect, true},
        {"[只有备注]", 2, ckVarList, "", 0, 0, ceCorrect, true},
        {"", 2, ckVarList, "", 0, 0, ceCorrect, true},
        // Signs are stored in ASCII; full-width ones are no operators of the calculators.
        {"2*3+4/2-1", 2, ckVarList, "2*3+4/2-1", 0, 7, ceCorrect, true},
        {"2×3", 2, ckVarList, "2×3", -1, 0, ceExprError, false},
        {"2＋3", 2, ckPlain, "2＋3", -1, 0, ceExprError, false},
        // Braces, full-width braces.
        {"(2+3)*[2]", 0, ckVarList, "(2+3)*(2)", 0, 10, ceCorrect, true},
        {"{a{b}c}1", 0, ckVarList, nullptr, -1, 0, ceExprError, false},
        {"长*宽{底板}+1", 0, ckVarList, "长*宽+1", 0, 7, ceCorrect, true},
        {"长*｛2｝", 0, ckVarList, "长*(2)", 0, 4, ceCorrect, true},
        {"长*宽｛底板｝", 1, ckVarList, "长*宽", 0, 6, ceCorrect, true},
        {"长*{2}+[1]", 1, ckVarList, "长*(2)+(1)", 0, 5, ceCorrect, true},
        {"长｝", 1, ckVarList, nullptr, -1, 0, ceExprError, false},
        // The work sheets' and dialogs' calculator, and the recording one.
        {"[2]*3", -1, ckPlain, "(2)*3", 0, 6, ceCorrect, true},
        {"{2}*3", -1, ckPlain, "(2)*3", 0, 6, ceCorrect, true},
        {"2+3*4", -1, ckPlain, "2+3*4", 0, 14, ceCorrect, true},
        {"长*2", -1, ckPlain, "长*2", -1, 0, ceExprError, false},
        {"5/0[零]", 2, ckPlain, "5/0", -2, 0, ceNAN, false},
        {"2*3{x}+1", 0, ckNameValue, "2*3+1", 0, 7, ceCorrect, true},
    };
    // The project supplies the names: the rows take 长 as 2 and 宽 as 3, so 长*宽 is 6, (长+宽)*(2) is
    // 10, and 宽/(长-2) divides 3 by 0 and gives -2.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        TQsExpr expr;
        Configure(expr, row.style, row.kind);
        expr.SetText(QString::fromUtf8(row.text));
        EXPECT_EQ(expr.Calculate(&Project), row.result);
        // Compared within a few units in the last place, since sums such as -1.95 have no exact
        // binary form.
        EXPECT_DOUBLE_EQ(expr.GetValue(), row.value);
        EXPECT_EQ(expr.GetCalcError(), row.error);
        EXPECT_EQ(expr.GetCalculated(), row.calculated);
        if (row.kept) {
            // Starts at -1, a value no failing row expects, so the comparison with 0 below also
            // proves that the calculator overwrites its output when it fails.
            double direct = -1;
            EXPECT_EQ(CalculatorOf(row.kind)->Calc(&Project, QString::fromUtf8(row.kept), direct), row.result);
            // A missing name counts 0 in the calculator; the expression drops the whole value.
            const bool missing = row.result == 0 && !row.calculated;
            // For 长+未定义 the calculator still delivers a sum with the unknown name as 0, while the
            // row expects the expression's own 0, so the two values are not comparable.
            if (!missing) {
                EXPECT_DOUBLE_EQ(direct, row.value);
            }
            // Asked directly after the direct call, because the flag belongs to the shared
            // calculator and the next row's evaluation replaces it.
            EXPECT_EQ(CalculatorOf(row.kind)->HasErrField(), missing);
        }
    }
    // Failing rows report through the result and the error state alone; no message may reach the
    // user.
    EXPECT_TRUE(Messages.Texts().isEmpty()) << qPrintable(Messages.Texts().join(u'\n'));
    // The same rows inside blanks, so that remarks, brackets and signs stand at every place
    // of the blocks the text passes read at once: the same outcome.
    for (const auto &row : rows)
        for (const int pad : {5, 8, 15, 16, 23}) {
            // The paddings lie around multiples of eight: 15 blanks put the first character in the
            // last place of a 16-character block, 16 blanks put it in the first place of the next.
            // The tail gets 5, 1, 1, 2 or 2 blanks, so the end of the text shifts too.
            const QString text = QString(pad, u' ') + QString::fromUtf8(row.text) + QString(pad % 7, u' ');
            SCOPED_TRACE(text.toStdString());
            TQsExpr expr;
            Configure(expr, row.style, row.kind);
            expr.SetText(text);
            EXPECT_EQ(expr.Calculate(&Project), row.result);
            EXPECT_DOUBLE_EQ(expr.GetValue(), row.value);
            EXPECT_EQ(expr.GetCalcError(), row.error);
            EXPECT_EQ(expr.GetCalculated(), row.calculated);
        }
    EXPECT_TRUE(Messages.Texts().isEmpty()) << qPrintable(Messages.Texts().join(u'\n'));
}

// Generated texts of every remark style, with remarks, brackets of every kind, full-width
// characters and names: the expression evaluates exactly what its calculator gives for the
// text with the remarks stripped (as StripRemarkText strips them) and every other bracket
// made round, and fails where the stripping fails.
TEST_F(QsExpr, EvaluatesTheTextStrippedOfRemarksWithRoundBrackets)
{
    // Knows the same bracket kinds as the styles plus the full-width round ones. The full-width
    // square bracket among the strays is not mapped and reaches the calculator unchanged.
    const auto roundOf = [](QChar ch) {
        switch (ch.unicode()) {
        case u'{': case u'[': case u'｛': case u'（': return QChar(u'(');
        case u'}': case u']': case u'｝': case u'）': return QChar(u')');
        default: return ch;
        }
    };
    const struct
    {
        int Style;
        QChar Open;
        QChar Close;
    } styles[] = {{0, u'{', u'}'}, {1, u'｛', u'｝'}, {2, u'[', u']'}};
    const QString strays[] = {QStringLiteral("]"), QStringLiteral("｛"), QStringLiteral("}"), QStringLiteral("［")};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    quint32 seed = 11;
    // A linear congruential generator: the unsigned product wraps modulo 2^32 by definition, and
    // bits 16 to 30 are taken because the low bits of such a generator repeat after short periods.
    // Results run from 0 to 32767.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int calculated = 0;
    for (const auto &style : styles) {
        // Terms, remarks of the style after them, the other styles' marks as brackets round
        // a term, and now and then a stray mark.
        QStringList pieces = {QStringLiteral("+2*1.5"), QStringLiteral("*（3-.25）"), QStringLiteral("+_MAX(1,(2))"),
                              QStringLiteral("*宽"), QStringLiteral("+.5"), QStringLiteral("-(2)^2"),
                              style.Open + QStringLiteral("墙Ｘ") + style.Close};
        // In a text of this style the other styles' marks are plain brackets, so with braces as
        // remarks the term in square brackets counts (2-1)*3 = 3.
        for (const auto &other : styles)
            if (other.Style != style.Style)
                pieces.append(QStringLiteral("+") + other.Open + QStringLiteral("长-1") + other.Close + QStringLiteral("*3"));
        for (int round = 0; round < 300; ++round) {
            // The leading 1 gives pieces such as *宽 a left operand and keeps the text an
            // expression when no piece is drawn.
            QString text = QStringLiteral("1");
            for (int n = int(next() % 30); n > 0; --n)
                text += pieces[qsizetype(next() % quint32(pieces.size()))];
            // Every eighth round, 38 of the 300 for each style, puts one stray mark anywhere, the
            // end included. It may open or close a remark wrongly or only unbalance the brackets,
            // so the failing paths are compared too.
            if (round % 8 == 0)
                text.insert(qsizetype(next() % quint32(text.size() + 1)), strays[next() % std::size(strays)]);
            TQsExpr expr;
            Configure(expr, style.Style, ckVarList);
            expr.SetText(text);
            // The text as kept, with the zeros of its leading fractions.
            QString expected;
            const bool ok = StripRemarkText(expr.GetText(), QStringView(&style.Open, 1), QStringView(&style.Close, 1),
                                            expected);
            // Done after the stripping: made round earlier, the remark marks could no longer be
            // told from brackets, and the remark's words would be evaluated.
            for (QChar &ch : expected)
                ch = roundOf(ch);
            const int result = expr.Calculate(&Project);
            // Without a closed set of remarks there is no text to hand to the calculator, so the
            // expression must report -1 by itself.
            if (!ok) {
                ASSERT_EQ(result, -1) << text.toStdString();
                continue;
            }
            double direct = 0;
            ASSERT_EQ(result, GlobalEnhancedCalcObj->Calc(&Project, expected, direct)) << text.toStdString();
            // Only a calculated value is compared, since the expression holds 0 when a name is
            // missing. Equality is exact here, because both sides evaluate the same characters
            // with the same calculator.
            if (expr.GetCalculated()) {
                ASSERT_EQ(expr.GetValue(), direct) << text.toStdString();
                ++calculated;
            }
        }
    }
    // Guards against a test that passes by failing everywhere: of the 900 texts, more than 600
    // have to yield a value.
    EXPECT_GT(calculated, 600) << "most generated texts are expressions";
}

// A text carried from one remark style to another calculates in the new style as it did in
// the old one (result, value, whether it waited on a name), over generated texts of remarks,
// the other styles' marks as brackets, strays and remarks never closed; a text refused
// holds a remark with the new closing bracket in it. A project whose stored style is no
// style has no remarks, and every bracket of the new style there becomes a round one.
TEST_F(QsExpr, CarriedRemarksCalculateAsBefore)
{
    // Indexed by style number, opening mark first; -1 has no row, so it must never be used as an
    // index.
    const QString marks[3][2] = {{QStringLiteral("{"), QStringLiteral("}")},
                                 {QStringLiteral("｛"), QStringLiteral("｝")},
                                 {QStringLiteral("["), QStringLiteral("]")}};
    quint32 seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int carried = 0;
    int refused = 0;
    for (int from = -1; from < 3; ++from)
        for (int to = 0; to < 3; ++to) {
            if (from == to)
                continue;
            QStringList pieces = {QStringLiteral("+2*1.5"), QStringLiteral("*（3-.25）"), QStringLiteral("*宽"),
                                  QStringLiteral("-(2)^2")};
            for (int other = 0; other < 3; ++other) {
                pieces << QStringLiteral("+") + marks[other][0] + QStringLiteral("长-1") + marks[other][1] +
                              QStringLiteral("*3");
                // Single marks leave remarks open and closing marks without a partner, which the
                // carrying must keep as broken as they were.
                pieces << marks[other][0] << marks[other][1];
                // Puts another pair inside a remark. When that pair is the target's, as in [注{}]
                // carried to braces, the result {注{}} would end at the inner brace, so the text
                // has to be refused.
                if (from >= 0)
                    pieces << marks[from][0] + QStringLiteral("注") + marks[other][0] + marks[other][1] + marks[from][1];
            }
            for (int round = 0; round < 200; ++round) {
                QString text = QStringLiteral("1");
                for (int n = int(next() % 12); n > 0; --n)
                    text += pieces[qsizetype(next() % quint32(pieces.size()))];
                QString result;
                if (!CarryRemarks(text, from, to, result)) {
                    ++refused;
                    // Without a source style there are no remarks, and so no ground for refusing.
                    ASSERT_GE(from, 0) << text.toStdString();
                    // Some remark (to the next closing mark, or to the end) holds the new one.
                    bool holds = false;
                    // Walks the remarks as a reader of the old style would: an opening mark inside
                    // a remark starts nothing, and the search resumes after the closing one. For
                    // 1[注{}] carried to braces, at is 1 and end is 5, the three characters between
                    // are 注{}, and they hold the new closing brace.
                    for (qsizetype at = text.indexOf(marks[from][0]); at >= 0 && !holds;) {
                        const qsizetype end = text.indexOf(marks[from][1], at + 1);
                        holds = text.mid(at + 1, end < 0 ? -1 : end - at - 1).contains(marks[to][1]);
                        at = end < 0 ? -1 : text.indexOf(marks[from][0], end + 1);
                    }
                    EXPECT_TRUE(holds) << text.toStdString();
                    continue;
                }
                ++carried;
                TQsExpr before;
                Configure(before, from, ckVarList);
                before.SetText(text);
                TQsExpr after;
                Configure(after, to, ckVarList);
                after.SetText(result);
                // Both expressions are evaluated here, and the checks below rely on it. Their
                // order does not matter, as each keeps its own outcome. Broken texts count as
                // well: they must fail with the same code on both sides.
                ASSERT_EQ(after.Calculate(&Project), before.Calculate(&Project))
                    << text.toStdString() << " -> " << result.toStdString();
                EXPECT_EQ(after.GetCalculated(), before.GetCalculated()) << text.toStdString();
                if (before.GetCalculated())
                    EXPECT_EQ(after.GetValue(), before.GetValue()) << text.toStdString();
            }
        }
    // Nine pairs of styles with 200 texts each make 1800. Both bounds ensure that neither outcome
    // is tested on a mere handful.
    EXPECT_GT(carried, 1000);
    EXPECT_GT(refused, 20);

    QString text;
    // Two changes at once: the square remarks take braces, and the braces around 2, which were
    // brackets before, become round, since in the new style they would turn the factor into a
    // remark.
    ASSERT_TRUE(CarryRemarks(QStringLiteral("45[同定额]+{2}*3[长]"), 2, 0, text));
    EXPECT_EQ(text, QStringLiteral("45{同定额}+(2)*3{长}"));
    // Here {3} would become a remark in the new style and is made round, while [2] is no mark of
    // that style and may stay.
    ASSERT_TRUE(CarryRemarks(QStringLiteral("[2]*{3}"), -1, 0, text));
    EXPECT_EQ(text, QStringLiteral("[2]*(3)"));
}

TEST_F(QsExpr, ChoosesTheCalculatorBySwitches)
{
    // The scope holds A while the texts say a, so these rows also depend on names being found
    // regardless of case.
    TValueScope scope{{QStringLiteral("A"), 2}};
    const struct
    {
        bool isVarList;
        // With both switches on the bare name is still read, so the variable list takes precedence
        // over this one.
        bool hasNameValueList;
        const char *text;
        int result;
        double value;
    } rows[] = {
        // Only the item calculator reads bare names ...
        {true, false, "a*2", 0, 4},
        {true, true, "a*2", 0, 4},
        {false, true, "a*2", -1, 0},
        {false, false, "a*2", -1, 0},
        // ... only the recording one removes brace remarks itself.
        {false, true, "[a]*2{x}", 0, 4},
        {false, false, "[a]*2{x}", -1, 0},
        {false, false, "[a]*2", 0, 4},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        TQsExpr expr;
        expr.SetIsVarList(row.isVarList);
        expr.SetHasNameValueList(row.hasNameValueList);
        expr.SetText(QString::fromUtf8(row.text));
        // The raw form is needed to tell the calculators apart: Calculate would make [a] and {x}
        // round before any calculator saw them.
        EXPECT_EQ(expr.CalculateRaw(&scope), row.result);
        EXPECT_EQ(expr.GetValue(), row.value);
    }
    TQsExpr recorded;
    recorded.SetHasNameValueList(true);
    recorded.SetText(QStringLiteral("[a]+[a]"));
    EXPECT_EQ(recorded.CalculateRaw(&scope), 0);
    // The name is used twice but recorded once, with the value it had during the run.
    EXPECT_EQ(*NameValueCalcObj->RecordedVars(), QStringList({QStringLiteral("A=2")}));
}

TEST_F(QsExpr, RawEvaluationKeepsRemarksAndBrackets)
{
    TValueScope scope{{QStringLiteral("A"), 3}};
    TQsExpr expr;
    // Makes square brackets remarks for Calculate; CalculateRaw has to ignore it, so [a] stays a
    // name and gives 3*2 = 6.
    expr.SetRemarkType(2);
    expr.SetText(QStringLiteral("[a]*2"));
    EXPECT_EQ(expr.CalculateRaw(&scope), 0);
    EXPECT_EQ(expr.GetValue(), 6);
    EXPECT_EQ(expr.Calculate(&scope), -1); // "[a]" is a remark there: "*2" is left
    EXPECT_EQ(expr.GetCalcError(), ceExprError);
    EXPECT_FALSE(expr.GetCalculated());
}

TEST_F(QsExpr, MissingNameIsKeptWithTheExpression)
{
    TValueScope scope{{QStringLiteral("A"), 3}};
    TQsExpr missing;
    missing.SetText(QStringLiteral("[zz]+[a]"));
    // A missing name is no error by result or error state; only the calculated flag and the
    // missing-name flag reveal it. The value is 0 and not the 3 that [a] alone would add.
    EXPECT_EQ(missing.CalculateRaw(&scope), 0);
    EXPECT_EQ(missing.GetCalcError(), ceCorrect);
    EXPECT_FALSE(missing.GetCalculated());
    EXPECT_EQ(missing.GetValue(), 0);
    EXPECT_TRUE(missing.GetHasErrField());

    // Another expression on the same calculator leaves it so.
    TQsExpr found;
    found.SetText(QStringLiteral("[a]"));
    EXPECT_EQ(found.CalculateRaw(&scope), 0);
    EXPECT_FALSE(found.GetHasErrField());
    // The shared calculator has forgotten the missing name by now, which is why the expression
    // must hold its own copy of the flag.
    EXPECT_FALSE(GlobalCalcObj->HasErrField());
    EXPECT_TRUE(missing.GetHasErrField());
}

TEST_F(QsExpr, CachedValueAndErrorState)
{
    TQsExpr expr;
    expr.SetIsVarList(true);
    expr.SetRemarkType(2);
    EXPECT_EQ(expr.GetCalcError(), ceCorrect);
    EXPECT_FALSE(expr.GetCalculated());

    expr.SetText(QStringLiteral("长*宽"));
    ASSERT_EQ(expr.Calculate(&Project), 0);
    EXPECT_TRUE(expr.GetCalculated());
    // The same text changes nothing; another keeps the value until the next evaluation.
    expr.SetText(QStringLiteral("长*宽"));
    EXPECT_TRUE(expr.GetCalculated());
    expr.SetText(QStringLiteral("长/0"));
    EXPECT_FALSE(expr.GetCalculated());
    // The 6 belongs to the former text, so a caller has to ask GetCalculated before using a value.
    // A failed evaluation, unlike a changed text, sets it to 0.
    EXPECT_EQ(expr.GetValue(), 6);
    EXPECT_EQ(expr.Calculate(&Project), -2);
    EXPECT_EQ(expr.GetCalcError(), ceNAN);
    EXPECT_EQ(expr.GetValue(), 0);
    expr.SetText(QStringLiteral("长*"));
    EXPECT_EQ(expr.Calculate(&Project), -1);
    EXPECT_EQ(expr.GetCalcError(), ceExprError);
    // A good evaluation after a failed one has to clear the error state without further help.
    expr.SetText(QStringLiteral("长"));
    EXPECT_EQ(expr.Calculate(&Project), 0);
    EXPECT_EQ(expr.GetCalcError(), ceCorrect);
    // QMetaEnum::fromType works only for an enum registered with Qt's meta-object system, so this
    // also keeps the registration in place.
    EXPECT_EQ(QMetaEnum::fromType<TQsCalcError>().valueToKey(ceNAN), QByteArray("ceNAN"));
}

TEST_F(QsExpr, PlainExpressionUsesTheGlobalCalculator)
{
    TValueScope scope{{QStringLiteral("A"), 3}};
    TExpr expr;
    expr.SetText(QStringLiteral("[a]*2"));
    EXPECT_EQ(expr.Calculate(&scope), 0);
    EXPECT_EQ(expr.GetValue(), 6);
    EXPECT_TRUE(expr.GetCalculated());
    // A failure leaves no value that could pass for current, even for an unchanged text.
    TValueScope zero{{QStringLiteral("A"), 0}};
    expr.SetText(QStringLiteral("2/[a]"));
    // Succeeds first, with 2/3, so there is a value and a set flag to lose. The text stays the
    // same for the next call, so Calculate itself has to clear them when A is 0.
    EXPECT_EQ(expr.Calculate(&scope), 0);
    EXPECT_EQ(expr.Calculate(&zero), -2);
    EXPECT_EQ(expr.GetValue(), 0);
    EXPECT_FALSE(expr.GetCalculated());
}

// ---- Text, remark pair and copies --------------------------------------------------------

TEST(QsExprText, LeadingFullStopsGetTheirZero)
{
    // A stop gets a zero when it starts a fraction, inside remarks too. Stops within a number or
    // between letters stay, as does one with no digit after it; in ..5 the zero goes before the
    // first stop.
    const struct
    {
        const char *text;
        const char *stored;
    } rows[] = {
        {".5", "0.5"},          {".5*2", "0.5*2"},     {"3+.25", "3+0.25"}, {"x.25", "x0.25"},
        {".", "."},             {"1.5+.", "1.5+."},    {"..5", "0..5"},     {"(.5)*.5", "(0.5)*0.5"},
        {"长.5[.5米]", "长0.5[0.5米]"}, {"xm.swsjdpbg", "xm.swsjdpbg"}, {"12.50", "12.50"},
    };
    for (const auto &row : rows) {
        TQsExpr expr;
        expr.SetText(QString::fromUtf8(row.text));
        EXPECT_EQ(expr.GetText(), QString::fromUtf8(row.stored)) << row.text;
    }
    // Inside long texts, at every place of the blocks the search reads at once.
    for (const auto &row : rows)
        for (int k = 0; k < 14; ++k) {
            // Moves the row by two characters each time, from 0 to 26. The head ends and the tail
            // begins with a sign, so neither can supply a digit that would change what the row's
            // own stops need.
            const QString head = QStringLiteral("2+").repeated(k);
            const QString tail = QStringLiteral("+2").repeated(k % 5);
            TQsExpr expr;
            expr.SetText(head + QString::fromUtf8(row.text) + tail);
            EXPECT_EQ(expr.GetText(), head + QString::fromUtf8(row.stored) + tail) << row.text << " " << k;
        }
}

TEST(QsExprText, RemarkPairs)
{
    TQsExpr expr;
    // A new expression has an empty pair, which means no remarks at all.
    EXPECT_EQ(expr.GetRemarkSymbol(), TRemarkSymbol());
    const struct
    {
        int style;
        const char *open;
        const char *close;
    } rows[] = {
        {0, "{", "}"}, {3, "{", "}"}, {2, "[", "]"}, {255, "[", "]"}, {1, "｛", "｝"},
    };
    for (const auto &row : rows) {
        // One object goes through all the rows, so each call must replace the former pair. Numbers
        // outside 0 to 2 select a pair too: 3 gives braces and 255 square brackets.
        expr.SetRemarkType(quint8(row.style));
        EXPECT_EQ(expr.GetRemarkSymbol().Open, QString::fromUtf8(row.open)) << row.style;
        EXPECT_EQ(expr.GetRemarkSymbol().Close, QString::fromUtf8(row.close)) << row.style;
    }
}

TEST(QsExprText, AssignCopiesTextValueAndStateOnly)
{
    TQsExpr source;
    source.SetText(QStringLiteral("2*3"));
    // Value and flag follow the text, because setting a different text clears the calculated flag.
    source.SetValue(6);
    source.SetCalculated(true);
    source.SetRemarkType(1);
    source.SetCalcError(ceNAN);
    source.SetIsVarList(true);
    source.SetHasNameValueList(true);

    TQsExpr copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.GetText(), QStringLiteral("2*3"));
    EXPECT_EQ(copy.GetValue(), 6);
    EXPECT_TRUE(copy.GetCalculated());
    // Remark pair, switches and error state are the target's own: the source differs from a new
    // expression in all of them, and none may come across.
    EXPECT_EQ(copy.GetRemarkSymbol(), TRemarkSymbol());
    EXPECT_EQ(copy.GetCalcError(), ceCorrect);
    EXPECT_FALSE(copy.GetIsVarList());
    EXPECT_FALSE(copy.GetHasNameValueList());
    // A null source is accepted and leaves the target as it is.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.GetText(), QStringLiteral("2*3"));
}

// ---- Rounding ---------------------------------------------------------------------------

TEST(QsRounding, HalfAwayFromZeroJudgedAtOneTenMillionth)
{
    // The digit is the power of ten to round to: -2 keeps hundredths, while 2 rounds 1250 to 1300.
    // Binary 1.005 lies just under the half and must still give 1.01, so a tiny shortfall is
    // forgiven: 1.49999995 goes up, but 1.4999999 goes down.
    const struct
    {
        int digit;
        double x;
        double rounded;
    } rows[] = {
        {-2, 2.345, 2.35},     {-2, -2.345, -2.35},     {-2, 2.3449999, 2.34},  {-2, 1.005, 1.01},
        {-2, -1.005, -1.01},   {-2, 5e-11, 0},          {-2, -1e-10, 0},        {-2, 1e-10, 0},
        {-2, 1.1e-10, 0},      {-2, 0.004999, 0},       {-2, 0.005, 0.01},      {0, 2.5, 3},
        {0, -2.5, -3},         {0, 0.5, 1},             {0, 1.49999995, 2},     {0, 1.4999999, 1},
        {1, 15, 20},           {1, 14, 10},             {1, -15, -20},          {2, 1250, 1300},
        {-5, 0.123456789, 0.12346}, {-3, 12.0005, 12.001}, {-2, 1e300, 1e300},  {-2, 123456789.125, 123456789.13},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.digit << " " << row.x);
        const double rounded = RoundByDigits(qint8(row.digit), row.x);
        EXPECT_DOUBLE_EQ(rounded, row.rounded);
        // Rounding -1e-10 could leave a negative zero, which equals 0 in comparisons but may be
        // shown with a minus sign, so the sign bit is tested by itself.
        EXPECT_FALSE(std::signbit(rounded) && rounded == 0);
    }
}

TEST(QsRounding, NotANumberIsAnError)
{
    for (const double x : {NaN, Inf, -Inf}) {
        SCOPED_TRACE(x);
        // An arbitrary start value shows that a refused rounding leaves the output alone.
        double result = 42;
        EXPECT_FALSE(TryRoundByDigits(-2, x, result));
        EXPECT_EQ(result, 42);
        EXPECT_THROW(RoundByDigits(-2, x), EInvalidOp);
    }
    // Five decimals of 1e307 lie past the range of a double.
    double result = 0;
    // Scaling by 100000 gives 1e312, above the limit of about 1.8e308, although the input itself
    // is finite. The 1e300 in the table above still fits with two decimals.
    EXPECT_FALSE(TryRoundByDigits(-5, 1e307, result));

    TQsExpr expr;
    expr.SetValue(NaN);
    EXPECT_FALSE(expr.RoundValue(-2));
    EXPECT_EQ(expr.GetCalcError(), ceNAN);
    EXPECT_TRUE(std::isnan(expr.GetValue()));
    // Resets the error left by the refused rounding, so the last check shows that a successful one
    // sets none.
    expr.SetCalcError(ceCorrect);
    expr.SetValue(2.345);
    EXPECT_TRUE(expr.RoundValue(-2));
    EXPECT_EQ(expr.GetValue(), 2.35);
    EXPECT_EQ(expr.GetCalcError(), ceCorrect);
}

// ---- XML form ---------------------------------------------------------------------------

// An owner that keeps an expression for each expression element it meets, as items and
// cells do.
class TExprOwner : public TObject, public IQsSaxReadable
{
public:
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override
    {
        // The root gets no child, so the elements below it come back to this owner.
        if (TagName == QLatin1StringView("DOC"))
            return saOk;
        auto expr = std::make_unique<TQsExpr>();
        TObject *none = nullptr;
        // The empty tag name is what makes the expression read the attributes as its own; with a
        // name it would ignore them. If this throws, neither list has been changed and the
        // unique_ptr frees the expression.
        expr->SaxStartElement(QString(), Attributes, none);
        Tags.append(TagName);
        // The loader gets a plain pointer while Exprs keeps ownership. It is taken before the move
        // empties expr, and it stays valid when the vector grows, because only the unique_ptrs
        // move.
        Child = expr.get();
        Exprs.push_back(std::move(expr));
        return saOk;
    }
    int SaxEndElement(const QString &, int &) override { return 0; }

    QStringList Tags;
    std::vector<std::unique_ptr<TQsExpr>> Exprs;
};

// Returns only the attributes and the closing bracket of the start tag, so the caller has to put
// the element name before them.
QByteArray Saved(TQsExpr &expr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    expr.SaveToStream(&buffer);
    return buffer.data();
}

TEST(QsExprXml, WritesItsAttributes)
{
    TQsExpr expr;
    expr.SetText(QStringLiteral("2*3[底板\"<&]"));
    expr.SetValue(1.0 / 3);
    expr.SetCalculated(true);
    // The value is written with 15 significant digits, so 1/3 does not come back bit for bit.
    EXPECT_EQ(QString::fromUtf8(Saved(expr)),
              QStringLiteral(" EX=\"2*3[底板&quot;&lt;&amp;]\" VL=\"0.333333333333333\" CA=\"T\">"));
    expr.SetValue(NaN);
    expr.SetCalculated(false);
    EXPECT_TRUE(Saved(expr).contains(" VL=\"NAN\" CA=\"F\">"));
    expr.SetValue(-Inf);
    EXPECT_TRUE(Saved(expr).contains(" VL=\"-INF\""));

    QBuffer closed;
    // Caught by hand because the message is checked as well; ADD_FAILURE covers the case that
    // nothing is thrown.
    try {
        expr.SaveToStream(&closed);
        ADD_FAILURE() << "a write to a closed device passed";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQsExpr: Write Attribute Error!"));
    }
}

TEST(QsExprXml, ReadsBackWhatItWrote)
{
    TQsExpr source;
    source.SetText(QStringLiteral("长*宽[\"备注\"<>&]"));
    source.SetValue(NaN);
    const QByteArray document =
        "<DOC><EXPR" + Saved(source) + "</EXPR>"
        "<Expr EX=\".5\" VL=\"-inf\" CA=\"true\"/>"
        "<lexpr EX=\"1\" VL=\"Inf\" CA=\"t\"/>"
        "<ACOEF EX=\"\" VL=\" 2.5 \" CA=\"x\"/>"
        "<SNEP EX=\"a\" VL=\"1E20\" CA=\"TRUE\"/></DOC>";
    TExprOwner owner;
    const TQsSaxLoadResult loaded = SaxLoadDocument(document, &owner);
    // Has to stop the test on failure, as does the size check, since the indexed accesses below
    // need all five expressions.
    ASSERT_TRUE(loaded.Ok()) << qPrintable(loaded.ErrorText);
    // Each expression popped at its own end tag, so the owner saw every element.
    ASSERT_EQ(owner.Exprs.size(), 5u);
    EXPECT_EQ(owner.Exprs[0]->GetText(), source.GetText());
    EXPECT_TRUE(std::isnan(owner.Exprs[0]->GetValue()));
    EXPECT_FALSE(owner.Exprs[0]->GetCalculated());
    EXPECT_EQ(owner.Exprs[1]->GetText(), QStringLiteral(".5")); // read as stored
    EXPECT_EQ(owner.Exprs[1]->GetValue(), -Inf);
    // The spellings true, t and TRUE all count as set, while the x of the fourth element reads as
    // false without an error.
    EXPECT_TRUE(owner.Exprs[1]->GetCalculated());
    EXPECT_EQ(owner.Exprs[2]->GetValue(), Inf);
    EXPECT_TRUE(owner.Exprs[2]->GetCalculated());
    EXPECT_EQ(owner.Exprs[3]->GetValue(), 2.5);
    EXPECT_FALSE(owner.Exprs[3]->GetCalculated());
    EXPECT_EQ(owner.Exprs[4]->GetValue(), 1e20);
    EXPECT_TRUE(owner.Exprs[4]->GetCalculated());
}

TEST(QsExprXml, DamagedAttributesStopTheLoad)
{
    // The first three each lack one of the attributes, so none is optional. The others hold a
    // value that is no number; a decimal comma is refused too.
    const char *documents[] = {
        "<DOC><EXPR VL=\"1\" CA=\"T\"/></DOC>",
        "<DOC><EXPR EX=\"1\" CA=\"T\"/></DOC>",
        "<DOC><EXPR EX=\"1\" VL=\"1\"/></DOC>",
        "<DOC><EXPR EX=\"1\" VL=\"一\" CA=\"T\"/></DOC>",
        "<DOC><EXPR EX=\"1\" VL=\"1,5\" CA=\"T\"/></DOC>",
    };
    for (const char *document : documents) {
        TExprOwner owner;
        // The documents are well formed and the owner answers saOk throughout, so the stop comes
        // from the exception of the expression, which the loader turns into a code.
        EXPECT_EQ(SaxLoadDocument(QByteArray(document), &owner).Code, slStopped) << document;
    }

    // A failed read leaves the expression as it was.
    TQsExpr expr;
    expr.SetText(QStringLiteral("2*3"));
    expr.SetValue(6);
    QXmlStreamAttributes stored;
    stored.append(QStringLiteral("EX"), QStringLiteral("1"));
    // The text before it is valid, so this shows that nothing is stored until the value has been
    // converted too.
    stored.append(QStringLiteral("VL"), QStringLiteral("abc"));
    stored.append(QStringLiteral("CA"), QStringLiteral("T"));
    const TSaxAttributes attributes(stored);
    TObject *child = nullptr;
    EXPECT_THROW(expr.SaxStartElement(QString(), attributes, child), EConvertError);
    EXPECT_EQ(expr.GetText(), QStringLiteral("2*3"));
    EXPECT_EQ(expr.GetValue(), 6);
    // Any other element is no concern of the expression.
    EXPECT_EQ(expr.SaxStartElement(QStringLiteral("EXPR"), attributes, child), saOk);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(expr.GetText(), QStringLiteral("2*3"));
}

TEST(QsExprXml, PopsAtTheEndOfItsElements)
{
    const struct
    {
        const char *tag;
        int action;
    } rows[] = {
        {"EXPR", eaPop}, {"Expr", eaPop},  {"snep", eaPop},  {"LExpr", eaPop},  {"BEXPR", eaPop},
        {"HEXPR", eaPop}, {"acoef", eaPop}, {"EXPRS", eaKeep}, {"ITEM", eaKeep}, {"", eaKeep},
    };
    TQsExpr expr;
    for (const auto &row : rows) {
        // Reset for each row, because the expression writes the action only to ask for a pop and
        // leaves it alone otherwise. Tag names match in any case but only as a whole, so EXPRS
        // does not pop.
        int action = eaKeep;
        EXPECT_EQ(expr.SaxEndElement(QString::fromUtf8(row.tag), action), 0);
        EXPECT_EQ(action, row.action) << row.tag;
    }
}

} // namespace
