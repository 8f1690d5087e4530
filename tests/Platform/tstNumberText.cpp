/*
 * Checks how numbers turn into text and back. FloatToStr writes up to fifteen significant digits
 * and changes to an E form for large and small values, FloatToStrG takes the digit count as an
 * argument, and FloatToPlainStr spells finite values without an exponent. Texts from FloatToStr
 * and FloatToPlainStr are read back through TryStrToFloat, which ties writer and reader together,
 * while the digits of FloatToStrG are compared with those of snprintf over thousands of values.
 */
#include "unNumberText.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <limits>

namespace {

struct FormatCase
{
    // Becomes part of the generated test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char *name;
    double value;
    const char *text;
};

// The form is chosen from the value after rounding to fifteen digits. 999999999999999.9 rounds up
// to 1 and fifteen zeros, one digit too many before the point, so it reads 1E15, while
// 123456789012345 still fits. At the small end 0.00001 stays fixed and 0.0000015 turns into
// 1.5E-6.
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
    // Nine digits before the point do not fit into eight, so the exponent form is used and the
    // last kept digit rounds from 8 up to 9.
    EXPECT_EQ(FloatToStrG(123456789.0, 8).toStdString(), "1.2345679E8");
    EXPECT_EQ(FloatToStrG(0.1, 17).toStdString(), "0.10000000000000001");
}

// printf's %.*e is the reference for the digits: the number text must carry the same
// correctly rounded digits for every value and digit count, whichever way it finds them.
std::string ReferenceDigits(double value, int significantDigits, int &exp10)
{
    char buf[64];
    // The precision of %e counts only digits after the point, hence one less than the significant
    // digits. The sign is dropped here because the caller checks it separately.
    std::snprintf(buf, sizeof buf, "%.*e", significantDigits - 1, std::fabs(value));
    std::string digits;
    const char *p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    exp10 = std::atoi(p + 1);
    // 0.1 at 15 digits arrives as 1 and fourteen zeros and leaves as "1". One digit is kept in any
    // case.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

TEST(FloatToStrG, SameDigitsAsPrintfForEveryDigitCount)
{
    // The fixed seed gives the same values on each run, so a failing one can be reproduced.
    std::mt19937_64 random(20261216);
    std::vector<double> values = {0.1, 0.7, 1.005, 2.675, 9.995, 0.3 + 0.6, 1e-5, 9.999999999999999e-6,
                                  5e-324, std::numeric_limits<double>::max(), 123456789012345678.0};
    for (int i = 0; i < 4000; ++i) {
        values.push_back(std::bit_cast<double>(random()));               // any magnitude
        values.push_back(double(random() % 10000000) / 1000.0);          // quantities as typed
        values.push_back(double(random() % 1000) * 0.01 * 3.3);          // and as calculated
        values.push_back(-double(random() % 1000000) / 1e6);              // six places below 1
        values.push_back(double(999999000000000LL + random() % 1000000) / 1e6); // just below 1e9
    }
    for (const double value : values) {
        // Random bit patterns can be NaN or infinite, which have no digits to compare. Zero is
        // left out because the loop below skips leading zeros and would collect nothing, while the
        // reference gives "0".
        if (!std::isfinite(value) || value == 0)
            continue;
        for (const int digits : {1, 2, 6, 8, 14, 15, 16, 17}) {
            int exp10 = 0;
            const std::string expected = ReferenceDigits(value, digits, exp10);
            const QString text = FloatToStrG(value, digits);
            // The digits of the text, without sign, point, leading zeros or exponent.
            std::string got;
            for (const QChar ch : text) {
                if (ch == u'E')
                    break;
                // Zeros count only once a nonzero digit has been seen: 0.00105 gives "105".
                if (ch.isDigit() && !(got.empty() && ch == u'0'))
                    got.push_back(char(ch.unicode()));
            }
            // Fixed form needs its trailing zeros for place value: 1200 yields "1200" against the
            // reference "12". Stripping stops at the reference's length, so a digit lost by the
            // formatter still shows up as a difference.
            while (got.size() > 1 && got.back() == '0' && got.size() > expected.size())
                got.pop_back();
            ASSERT_EQ(got, expected) << value << " at " << digits << " digits: " << text.toStdString();
            ASSERT_EQ(text.startsWith(u'-'), value < 0) << value;
        }
    }
}

struct ParseCase
{
    const char *text;
    bool ok;
    // Compared only when ok is true; in the refused rows it is just a filler.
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
    // NaN has no decimal form, so it keeps the text FloatToStr gives it.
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
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    double v;
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("nan"), v));
    EXPECT_TRUE(std::isnan(v));
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("-inf"), v));
    EXPECT_TRUE(std::isinf(v) && v < 0);
    // The words in any case and spacing; texts that only end like them are no numbers.
    const struct
    {
        const char *Text;
        int Kind; // 0 no number, 1 NaN, 2 +infinity, 3 -infinity
    } words[] = {{"NAN", 1}, {" nan ", 1}, {"NaN", 1}, {"INF", 2}, {"+Inf", 2}, {" -INF", 3}, {"-nan", 0},
                 {"AN", 0},  {"INFF", 0},  {"+NAN", 0}, {"1N", 0},  {"2f", 0},   {"n", 0},
                 {"inF\t", 2}, {"nanf", 0}, {"-f", 0}};
    for (const auto &w : words) {
        // Starts as an ordinary number, so a word accepted without storing its value fails the NaN
        // or infinity check.
        double x = 7;
        const bool read = TryStrToFloat(QString::fromLatin1(w.Text), x);
        EXPECT_EQ(read, w.Kind != 0) << w.Text;
        if (w.Kind == 1)
            EXPECT_TRUE(std::isnan(x)) << w.Text;
        // For kind 2 both sides of the comparison must be false, for kind 3 both true, so one line
        // checks either sign.
        if (w.Kind >= 2)
            EXPECT_TRUE(std::isinf(x) && (x < 0) == (w.Kind == 3)) << w.Text;
    }
}

TEST(StrToFloat, RaisesConvertErrorForNoNumber)
{
    EXPECT_THROW(StrToFloat(QStringLiteral("x1")), EConvertError);
    // The same text that throws above gives the caller's fallback here.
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
    // Eleven digits exceed the 32-bit int limit of 2147483647: overflow is refused, not wrapped or
    // cut off.
    EXPECT_FALSE(TryStrToInt(QStringLiteral("99999999999"), v));
    EXPECT_FALSE(TryStrToInt(QString(), v));
}

} // namespace
