#include "unNumberText.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FormatCase
{
    const char *name;
    double value;
    const char *text;
};

const FormatCase kFormatCases[] = {
    {"zero", 0.0, "0"},
    {"negativeZero", -0.0, "0"},
    {"integer", 42.0, "42"},
    {"negative", -3.5, "-3.5"},
    {"third", 1.0 / 3.0, "0.333333333333333"},
    {"twoThirds", 2.0 / 3.0, "0.666666666666667"},
    {"fifteenDigits", 123456789012345.0, "123456789012345"},
    {"sixteenDigitsGoesExponent", 1234567890123456.0, "1.23456789012346E15"},
    {"roundsUpIntoExponent", 999999999999999.9, "1E15"},
    {"bigPower", 1e20, "1E20"},
    {"smallestFixed", 0.00001, "0.00001"},
    {"fixedTail", 0.000015, "0.000015"},
    {"belowFixed", 0.0000015, "1.5E-6"},
    {"negativeSmall", -1.23456789012346e-7, "-1.23456789012346E-7"},
    {"hundredth", 0.01, "0.01"},
    {"binaryNoise", 0.1 + 0.2, "0.3"},
    {"piFifteen", 3.141592653589793, "3.14159265358979"},
    {"nan", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    {"inf", std::numeric_limits<double>::infinity(), "INF"},
    {"minusInf", -std::numeric_limits<double>::infinity(), "-INF"},
};

class FloatToStrTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FloatToStrTest, WritesGeneralFifteenDigitsAndReadsItBack)
{
    const FormatCase &c = GetParam();
    const QString text = FloatToStr(c.value);
    EXPECT_EQ(text.toStdString(), c.text);
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(text, back)) << c.text;
    if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(back));
    else
        EXPECT_EQ(FloatToStr(back), text); // a second trip changes nothing
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatToStrTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FloatToStrG, OtherDigitCounts)
{
    EXPECT_EQ(FloatToStrG(1.0 / 3.0, 8).toStdString(), "0.33333333");
    EXPECT_EQ(FloatToStrG(123456789.0, 8).toStdString(), "1.2345679E8");
    EXPECT_EQ(FloatToStrG(0.1, 17).toStdString(), "0.10000000000000001");
}

struct ParseCase
{
    const char *text;
    bool ok;
    double value;
};

// Numbers written into expressions must be literals the calculator reads: no exponents,
// and the value read back is the value written.
TEST(FloatToPlainStr, WritesExponentFormsOutInDecimals)
{
    const struct
    {
        double Value;
        const char *Text;
    } cases[] = {
        {1e20, "100000000000000000000"},
        {-1.5e-6, "-0.0000015"},
        {1.25e-5, "0.0000125"},
        {123.5, "123.5"},
        {-2, "-2"},
        {0, "0"},
    };
    for (const auto &c : cases) {
        const QString text = FloatToPlainStr(c.Value);
        EXPECT_EQ(text, QString::fromLatin1(c.Text)) << c.Text;
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(text, back)) << c.Text;
        EXPECT_DOUBLE_EQ(back, c.Value) << c.Text;
    }
    EXPECT_EQ(FloatToPlainStr(std::numeric_limits<double>::quiet_NaN()), FloatToStr(std::numeric_limits<double>::quiet_NaN()));
}

TEST(TryStrToFloat, AcceptsOnlyPlainDecimalForms)
{
    const ParseCase cases[] = {
        {"  2.5 ", true, 2.5}, {"+7", true, 7},      {"-0.5", true, -0.5},  {"1e3", true, 1000},
        {"1.5E-6", true, 1.5e-6}, {".5", true, 0.5}, {"5.", true, 5},       {"", false, 0},
        {"   ", false, 0},     {"1,5", false, 0},    {"abc", false, 0},     {"0x10", false, 0},
        {"1.2.3", false, 0},   {"--1", false, 0},    {"1e", false, 0},      {"infinity", false, 0},
    };
    for (const ParseCase &c : cases) {
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    double v;
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("nan"), v));
    EXPECT_TRUE(std::isnan(v));
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("-inf"), v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
}

TEST(StrToFloat, RaisesConvertErrorForNoNumber)
{
    EXPECT_THROW(StrToFloat(QStringLiteral("x1")), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloatDef(QStringLiteral("x1"), 4.0), 4.0);
}

TEST(TryStrToInt, WholeNumbersOnly)
{
    int v = 0;
    EXPECT_TRUE(TryStrToInt(QStringLiteral(" -12 "), v));
    EXPECT_EQ(v, -12);
    EXPECT_TRUE(TryStrToInt(QStringLiteral("+3"), v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(TryStrToInt(QStringLiteral("1.0"), v));
    EXPECT_FALSE(TryStrToInt(QStringLiteral("99999999999"), v));
    EXPECT_FALSE(TryStrToInt(QString(), v));
}

} // namespace
