/*
 * Checks how a notation and an expression are cut into print lines side by side, with a line's
 * room counted in GBK bytes taken from its width. Tables with fixed results cover the width
 * conversion and the cutting rules, and a slow byte-by-byte model, ReferenceWrap, gives the
 * expected lines for random texts. The handler is used in one order throughout: add the line
 * widths, wrap, then read the two lists of lines or their counts. A last group holds the
 * count-only paths to the line numbers of a real wrap and checks that Clear leaves nothing behind.
 */
#include "unQsDblWrapTextHandler.h"

#include "unGbkCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>
#include <random>
#include <vector>

// gtest finds this by argument-dependent lookup, so it must stand in QString's own namespace;
// inside the unnamed namespace below it would not be found and failures would not print the text
// in quotes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString Times(const QString &Text, int Count)
{
    return Text.repeated(Count);
}

TEST(DblWrapTextHandler, CharactersPerLineAreCountedWithIntegers)
{
    struct Case
    {
        int Width;
        int Bytes;
    };
    // A width that is an exact multiple of 6.2 holds one byte less than the quotient: 62 is 10
    // times 6.2 but gives 9, and 496 is 80 times 6.2 but gives 79. Other widths round down, as 150
    // / 6.2 = 24.19 gives 24. Zero and negative widths give 0.
    const Case cases[] = {
        {-5, 0}, {0, 0}, {6, 0}, {7, 1}, {31, 4}, {62, 9}, {150, 24}, {330, 53}, {496, 79}, {498, 80}, {500, 80},
    };
    for (const Case &c : cases) {
        TQsDblWrapTextHandler handler;
        handler.AddLineWidth(c.Width);
        EXPECT_EQ(handler.GetLineCharCount(1), c.Bytes) << c.Width;
        EXPECT_EQ(TQsDblWrapTextHandler::CharCountOfWidth(c.Width), c.Bytes) << c.Width;
    }
    EXPECT_DOUBLE_EQ(TQsDblWrapTextHandler().GetCharWidth(), 6.2);
}

TEST(DblWrapTextHandler, LinesBeyondTheWidthsTakeTheLastOne)
{
    TQsDblWrapTextHandler handler;
    EXPECT_EQ(handler.GetLineWidth(1), 0);   // nothing added: no room at all
    handler.AddLineWidth(150);
    handler.AddLineWidth(330);
    EXPECT_EQ(handler.GetLineCharCount(1), 24);
    EXPECT_EQ(handler.GetLineCharCount(2), 53);
    EXPECT_EQ(handler.GetLineCharCount(7), 53);
    // Clear drops the widths too, not just the wrapped lines, so a handler used again needs its
    // widths added anew.
    handler.Clear();
    EXPECT_EQ(handler.GetLineWidth(1), 0);
}

// In the two wanted lists an empty string is a line that was closed with nothing in it, while an
// empty list means no line at all.
struct WrapCase
{
    const char *Name;
    int Width;
    QStringList Notation;
    QStringList Expression;
    QStringList WantNotation;
    QStringList WantExpression;
};

class WrapTexts : public ::testing::TestWithParam<WrapCase>
{
};

TEST_P(WrapTexts, CutsBothSidesLineForLine)
{
    const WrapCase &c = GetParam();
    TQsDblWrapTextHandler handler;
    handler.Clear();
    handler.AddLineWidth(c.Width);
    handler.WrapTexts(c.Notation, c.Expression);
    EXPECT_EQ(handler.WrappedNotation(), c.WantNotation);
    EXPECT_EQ(handler.WrappedExpression(), c.WantExpression);

    // Nothing is lost or changed: the lines put together give the input back.
    if (c.Notation.size() <= 1 && c.Expression.size() <= 1) {
        // This holds for one input line a side at most, because between several the wrap puts in
        // separators that the input does not have. value(0) gives an empty string for an empty
        // list, which equals the join of no lines.
        EXPECT_EQ(handler.WrappedNotation().join(QString()), c.Notation.value(0));
        EXPECT_EQ(handler.WrappedExpression().join(QString()), c.Expression.value(0));
    }
    // No line holds more bytes than fit, except a lone character on a line too narrow.
    const int capacity = handler.GetLineCharCount(1);
    for (const QString &line : handler.WrappedNotation() + handler.WrappedExpression()) {
        if (line.size() > 1) {
            // The limit is in GBK bytes, not in UTF-16 units: 23 x and one 😀 have a size() of 25
            // but fill just the 24 bytes of width 150.
            EXPECT_LE(GbkLength(line), capacity) << line.toStdString();
        }
    }
}

// Width 150 gives 24 bytes. In the first case the 24th byte is the 3 of 2.35 and a digit follows,
// so the three bytes "2.3" move on and the line ends after the 21 bytes up to the last "*". In the
// case of all brackets the text up to ｝ takes 23 bytes, so ＋ would be halved and moves on whole.
const WrapCase kWrapCases[] = {
    {"number moves whole to the next line", 150, {QStringLiteral("基础")},
     {QStringLiteral("12.5*3.4+5.6*7.8+9.1*2.35*6")},
     {QStringLiteral("基础")},
     {QStringLiteral("12.5*3.4+5.6*7.8+9.1*"), QStringLiteral("2.35*6")}},
    {"a break after a number that ends is plain", 150, {},
     {QStringLiteral("1.2*3.4+5.6*7.8+9.1*2.3+4.5*6.7")},
     {},
     {QStringLiteral("1.2*3.4+5.6*7.8+9.1*2.3+"), QStringLiteral("4.5*6.7")}},
    {"notation longer than the expression, Chinese only", 330, {Times(QStringLiteral("土"), 60)},
     {Times(QStringLiteral("a"), 49) + QStringLiteral("12345.67bcd")},
     {Times(QStringLiteral("土"), 26), Times(QStringLiteral("土"), 26), Times(QStringLiteral("土"), 8)},
     {Times(QStringLiteral("a"), 49), QStringLiteral("12345.67bcd")}},
    {"notation shorter than the expression", 150, {QStringLiteral("挖土方")},
     {Times(QStringLiteral("ab"), 20)},
     {QStringLiteral("挖土方")},
     {Times(QStringLiteral("ab"), 12), Times(QStringLiteral("ab"), 8)}},
    {"a number filling the whole line is cut at its end", 150, {},
     {Times(QStringLiteral("7"), 30)},
     {},
     {Times(QStringLiteral("7"), 24), Times(QStringLiteral("7"), 6)}},
    {"a full-width sign after a number keeps its two bytes", 498, {},
     {Times(QStringLiteral("1"), 79) + QStringLiteral("×2")},
     {},
     {Times(QStringLiteral("1"), 79), QStringLiteral("×2")}},
    {"every bracket kind and the full-width signs", 150, {QStringLiteral("门窗洞口")},
     {QStringLiteral("2×3{a+b}－4÷2｛注释｝＋[长]×［宽］")},
     {QStringLiteral("门窗洞口")},
     {QStringLiteral("2×3{a+b}－4÷2｛注释｝"), QStringLiteral("＋[长]×［宽］")}},
    // 丂 is 0x81 0x40 in GBK: its second byte lies below 128, yet the pair stays whole.
    {"a character whose second byte is ASCII is never split", 150, {},
     {QStringLiteral("a") + Times(QStringLiteral("丂"), 12)},
     {},
     {QStringLiteral("a") + Times(QStringLiteral("丂"), 11), QStringLiteral("丂")}},
    {"characters outside GBK keep their place as one byte", 150, {QStringLiteral("m²")},
     {Times(QStringLiteral("ab²"), 10)},
     {QStringLiteral("m²")},
     {Times(QStringLiteral("ab²"), 8), Times(QStringLiteral("ab²"), 2)}},
    {"a character beyond the basic plane counts one byte", 150, {},
     {Times(QStringLiteral("x"), 23) + QStringLiteral("😀yz")},
     {},
     {Times(QStringLiteral("x"), 23) + QStringLiteral("😀"), QStringLiteral("yz")}},
    {"input lines run on, joined by blanks and plus", 150, {}, {QStringLiteral("a"), QStringLiteral("b")},
     {QStringLiteral("   ")}, {QStringLiteral("a + b")}},
    {"width 0 closes a line at every byte position", 0, {QStringLiteral("ab")}, {QStringLiteral("1")},
     {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1"), QString()}},
    // The notation side adds no byte at either position, so it closes two empty lines.
    {"width 0 keeps a double-byte character whole", 0, {}, {QStringLiteral("工")},
     {QString(), QString()}, {QString(), QStringLiteral("工")}},
    {"empty input gives no lines", 330, {}, {}, {}, {}},
    {"empty lines give no lines", 330, {QString()}, {QString()}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrapTexts, ::testing::ValuesIn(kWrapCases),
                         [](const ::testing::TestParamInfo<WrapCase> &info) {
                             // gtest takes only letters, digits and underscores in these names and
                             // needs them unique, so two case names must differ in more than their
                             // punctuation. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string name;
                             for (const char *p = info.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The cutting as it is specified, byte position by byte position with both sides in step,
// each byte appended to a line of its own: the handler must cut every text alike.
class ReferenceWrap
{
public:
    ReferenceWrap(int Width, const QStringList &Notation, const QStringList &Expression)
    {
        // The capacity comes from the handler's own conversion, so this model does not test it;
        // the table of widths above does. One capacity serves for all lines, which matches a
        // handler given a single width.
        const int capacity = TQsDblWrapTextHandler::CharCountOfWidth(Width);
        FSides[0].Capacity = FSides[1].Capacity = capacity;
        const qsizetype lines = std::max(Notation.size(), Expression.size());
        for (qsizetype i = 0; i < lines; ++i) {
            // value() gives an empty string past the end of the shorter list, so a missing input
            // line acts as an empty one and still gets its separators.
            const std::vector<TUnit> units[2] = {Units(Notation.value(i)), Units(Expression.value(i))};
            const size_t positions = std::max(units[0].size(), units[1].size());
            for (size_t j = 0; j < positions; ++j)
                for (int side = 0; side < 2; ++side) {
                    // A side that has run out adds nothing but is still checked. That matters at
                    // capacity 0, where the check closes a line each time, so notation "ab" beside
                    // expression "1" gives the expression a second, empty line.
                    if (j < units[side].size())
                        Add(FSides[side], units[side][j]);
                    // The look-ahead stops at the end of the input line, since a blank of the
                    // separator comes next there and the number is complete.
                    Check(FSides[side], j + 1 < units[side].size() && units[side][j + 1].Kind == 1);
                }
            if (i + 1 == lines)
                break;
            // Between two input lines the expression gets " + " and the notation three blanks, one
            // byte each, so both sides stay in step. "a" and "b" become "a + b".
            for (int k = 0; k < 3; ++k) {
                Add(FSides[0], TUnit{0, QStringLiteral(" ")});
                Check(FSides[0], false);
                Add(FSides[1], TUnit{0, k == 1 ? QStringLiteral("+") : QStringLiteral(" ")});
                Check(FSides[1], false);
            }
        }
        // Only a line with bytes left is put out here; a text that ends just as its line fills was
        // already closed by Check and must not add an empty line.
        for (TSide &side : FSides)
            if (!side.Line.empty())
                side.Out.append(side.Line.join(QString()));
    }

    QStringList Notation() const { return FSides[0].Out; }
    QStringList Expression() const { return FSides[1].Out; }

private:
    // A double-byte character makes two units, the first with its text and the second empty, so
    // the number of units is the number of bytes and joining them gives the character once.
    struct TUnit
    {
        int Kind;   // 0 other, 1 number, 2 double-byte
        QString Text;
    };
    // The runs are counted in bytes and are not reset when a line is cut, so they may reach back
    // into earlier lines; Check relies on this. NumberRun is valid only while RunKind is 1.
    struct TSide
    {
        int Capacity = 0;
        int RunKind = 0;
        int DoubleRun = 0;
        int NumberRun = 0;
        QStringList Line;   // one entry per byte
        QStringList Carry;
        QStringList Out;
    };

    // Goes by code points, not by QChar, so that 😀 is one unit and not two surrogates. The decimal
    // point counts as part of a number, a sign does not.
    static std::vector<TUnit> Units(const QString &Text)
    {
        std::vector<TUnit> units;
        for (char32_t cp : Text.toUcs4()) {
            const QString c = QString::fromUcs4(&cp, 1);
            if (GbkCharLength(cp) == 2) {
                units.push_back({2, c});
                units.push_back({2, QString()});
            } else {
                units.push_back({(cp >= U'0' && cp <= U'9') || cp == U'.' ? 1 : 0, c});
            }
        }
        return units;
    }
    static void Add(TSide &Side, const TUnit &Unit)
    {
        if (Unit.Kind == 2) {
            Side.DoubleRun = Side.RunKind == 2 ? Side.DoubleRun + 1 : 1;
            Side.RunKind = 2;
        } else {
            if (Side.RunKind == 2)
                Side.DoubleRun = 0;
            if (Unit.Kind == 1) {
                Side.NumberRun = Side.RunKind == 1 ? Side.NumberRun + 1 : 1;
                Side.RunKind = 1;
            } else {
                Side.RunKind = 0;
            }
        }
        Side.Line.append(Unit.Text);
    }
    // Closes the line once it is full and decides how many of its last bytes move to the next.
    // With capacity 0 the line is full at every call, even when empty.
    static void Check(TSide &Side, bool NextIsNumber)
    {
        if (Side.Line.size() < Side.Capacity)
            return;
        qsizetype carry = 0;
        // Each double-byte character adds two to the run, so an odd run ends in a first half.
        // After "a" and 丂 repeated, byte 24 is the 23rd of the run, and that half moves on. With
        // room for one byte this closes an empty line first, and the character then exceeds the
        // room.
        if (Side.RunKind == 2 && Side.DoubleRun % 2 == 1)
            carry = 1;
        else if (Side.RunKind == 1 && NextIsNumber && Side.NumberRun < Side.Line.size())
            carry = Side.NumberRun;
        // The carry must be copied before the line is shortened. A number is carried only if it is
        // shorter than the line, so 30 sevens at 24 bytes are cut after the 24th instead of moving
        // on whole forever.
        Side.Carry = Side.Line.mid(Side.Line.size() - carry);
        Side.Line = Side.Line.mid(0, Side.Line.size() - carry);
        Side.Out.append(Side.Line.join(QString()));
        Side.Line = Side.Carry;
    }

    TSide FSides[2];
};

TEST(DblWrapTextHandler, CutsRandomTextsAsSpecifiedByteByByte)
{
    const QStringList alphabet = {
        QStringLiteral("a"), QStringLiteral("B"), QStringLiteral(" "), QStringLiteral("("), QStringLiteral("+"),
        QStringLiteral("*"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("."), QStringLiteral("土"),
        QStringLiteral("丂"), QStringLiteral("＋"), QStringLiteral("×"), QStringLiteral("［"), QStringLiteral("{"),
        QStringLiteral("｛"), QStringLiteral("²"), QStringLiteral("😀"), QStringLiteral("€"),
    };
    const int widths[] = {0, 6, 7, 13, 31, 62, 150, 330};
    // The seed is fixed and pick uses a plain modulo, not a library distribution whose results may
    // differ between implementations, so a failing round can be repeated from its number. Below
    // must be greater than 0.
    std::mt19937 random(20240305);
    const auto pick = [&random](int Below) { return int(random() % unsigned(Below)); };
    const auto text = [&] {
        QString result;
        // Runs of one character now and then, so long numbers and Chinese runs occur.
        for (int n = pick(70); n > 0; --n) {
            const QString &c = alphabet[pick(int(alphabet.size()))];
            result += pick(4) == 0 ? c.repeated(1 + pick(12)) : c;
        }
        return result;
    };
    for (int round = 0; round < 600; ++round) {
        const int width = widths[pick(int(std::size(widths)))];
        QStringList notation;
        QStringList expression;
        // Each side gets 0 to 3 input lines independently, so lists of unequal length and empty
        // lists occur as well.
        for (int n = pick(4); n > 0; --n)
            notation << text();
        for (int n = pick(4); n > 0; --n)
            expression << text();
        TQsDblWrapTextHandler handler;
        handler.AddLineWidth(width);
        handler.WrapTexts(notation, expression);
        const ReferenceWrap reference(width, notation, expression);
        ASSERT_EQ(handler.WrappedNotation(), reference.Notation()) << "round " << round << " width " << width;
        ASSERT_EQ(handler.WrappedExpression(), reference.Expression()) << "round " << round << " width " << width;
        // Counted only, the same lines and no texts.
        TQsDblWrapTextHandler counting;
        // Count-only mode must be set before the wrap; the same call then fills the two counts and
        // leaves the lists of texts empty.
        counting.SetCountOnly(true);
        counting.AddLineWidth(width);
        counting.WrapTexts(notation, expression);
        ASSERT_EQ(counting.NotationLineCount(), reference.Notation().size()) << "round " << round << " width " << width;
        ASSERT_EQ(counting.ExpressionLineCount(), reference.Expression().size()) << "round " << round << " width " << width;
        ASSERT_TRUE(counting.WrappedNotation().isEmpty() && counting.WrappedExpression().isEmpty());
        ASSERT_EQ(handler.NotationLineCount(), reference.Notation().size());
        ASSERT_EQ(handler.ExpressionLineCount(), reference.Expression().size());
        if (notation.size() == 1 && expression.size() == 1) {
            TQsDblWrapTextHandler single;
            single.AddLineWidth(width);
            single.WrapTexts(notation[0], expression[0]);
            ASSERT_EQ(single.WrappedExpression(), reference.Expression()) << "round " << round;
        }
    }
}

// Counting an item's lines on its texts as they stand gives the lines of the wrap of the
// texts it shows: the expression in its shown signs, the notation padded with blanks to
// the expression's length; short and long texts, zero characters (positions only) and
// every width down to none.
TEST(DblWrapTextHandler, CountsTheLinesOfTheShownTextsWithoutMakingThem)
{
    // Maps each character below 128 to the sign shown for it, itself except for + and *. Those two
    // grow from one byte to two, so lines counted on the unmapped bytes would come out wrong.
    std::array<char16_t, 128> shown{};
    for (char16_t c = 0; c < 128; ++c)
        shown[c] = c;
    shown[u'+'] = u'＋';
    shown[u'*'] = u'×';
    const QStringList alphabet = {
        QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("+"), QStringLiteral("*"), QStringLiteral("0"),
        QStringLiteral("7"), QStringLiteral("."), QStringLiteral("土"), QStringLiteral("×"), QStringLiteral("{"),
        QStringLiteral("²"), QStringLiteral("😀"), QString(QChar(0)), QString(QChar(0xD800)),
    };
    const int widths[] = {6, 7, 13, 31, 62, 150, 330, 500};
    std::mt19937 random(20261217);
    const auto pick = [&random](int Below) { return int(random() % unsigned(Below)); };
    const auto text = [&](int MostChars) {
        QString result;
        for (int n = pick(MostChars); n > 0; --n) {
            const QString &c = alphabet[pick(int(alphabet.size()))];
            result += pick(4) == 0 ? c.repeated(1 + pick(12)) : c;
        }
        return result;
    };
    for (int round = 0; round < 1500; ++round) {
        const int width = widths[pick(int(std::size(widths)))];
        // About a third of the rounds use short texts of at most 7 picks, where a text often fits
        // on one line; the others take up to 59.
        const int most = pick(3) == 0 ? 8 : 60;
        const QString notation = pick(3) == 0 ? QString() : text(most);
        const QString expression = text(most);
        QString expressionShown = expression;
        for (QChar &c : expressionShown)
            if (c.unicode() < 128)
                c = QChar(shown[c.unicode()]);
        // The padding is measured on the shown expression: for notation "土" and expression "1+2",
        // the shown "1＋2" has 4 bytes against 2, so two blanks are added. A notation that is
        // already longer stays as it is, hence the test for a positive difference.
        const int missing = GbkLength(expressionShown) - GbkLength(notation);
        const QString padded = missing > 0 ? notation + QString(missing, u' ') : notation;
        TQsDblWrapTextHandler handler;
        handler.AddLineWidth(width);
        handler.WrapTexts(padded, expressionShown);
        const int lines = int(std::max(handler.WrappedNotation().size(), handler.WrappedExpression().size()));
        TQsDblWrapTextHandler counting;
        counting.AddLineWidth(width);
        // CountLines gets the raw, unpadded texts and the table, and must itself allow for both
        // the signs and the blanks.
        ASSERT_EQ(counting.CountLines(notation, expression, shown.data()), lines)
            << "round " << round << " width " << width << " notation " << notation.toStdString() << " expression "
            << expression.toStdString();
        ASSERT_TRUE(counting.WrappedNotation().isEmpty() && counting.WrappedExpression().isEmpty());
        // Counting this way must not leave the handler in count-only mode, or a later wrap on it
        // would give no texts.
        ASSERT_FALSE(counting.CountOnly());
    }
}

TEST(DblWrapTextHandler, ClearForgetsTheLastWrap)
{
    TQsDblWrapTextHandler handler;
    handler.AddLineWidth(150);
    handler.WrapTexts({QStringLiteral("注")}, {QStringLiteral("1+2")});
    ASSERT_EQ(handler.WrappedExpression(), QStringList{QStringLiteral("1+2")});
    handler.Clear();
    EXPECT_TRUE(handler.WrappedNotation().isEmpty());
    EXPECT_TRUE(handler.WrappedExpression().isEmpty());
    // A second wrap of the same handler starts afresh.
    handler.AddLineWidth(150);
    // The notation is empty this time, so a 注 kept from the first wrap would show up in the last
    // check.
    handler.WrapTexts({}, {QStringLiteral("3")});
    EXPECT_EQ(handler.WrappedExpression(), QStringList{QStringLiteral("3")});
    EXPECT_TRUE(handler.WrappedNotation().isEmpty());
}

} // namespace
