#include "unQsDblWrapTextHandler.h"

#include "unGbkCodec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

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
    handler.Clear();
    EXPECT_EQ(handler.GetLineWidth(1), 0);
}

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
        EXPECT_EQ(handler.WrappedNotation().join(QString()), c.Notation.value(0));
        EXPECT_EQ(handler.WrappedExpression().join(QString()), c.Expression.value(0));
    }
    // No line holds more bytes than fit, except a lone character on a line too narrow.
    const int capacity = handler.GetLineCharCount(1);
    for (const QString &line : handler.WrappedNotation() + handler.WrappedExpression()) {
        if (line.size() > 1) {
            EXPECT_LE(GbkLength(line), capacity) << line.toStdString();
        }
    }
}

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
                             std::string name;
                             for (const char *p = info.param.Name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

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
    handler.WrapTexts({}, {QStringLiteral("3")});
    EXPECT_EQ(handler.WrappedExpression(), QStringList{QStringLiteral("3")});
    EXPECT_TRUE(handler.WrappedNotation().isEmpty());
}

} // namespace
