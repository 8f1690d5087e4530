#include "tstCalcSupport.h"

#include "unMessageService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

// The calculator against a small evaluator written the plain way (recursive descent over
// the text), on many generated expressions of the kinds a calculation book holds: products
// of dimensions, bracketed sums, _MAX and _MIN terms, powers, percentages, leading minus
// signs, signed arguments, remarks, variables and blanks. Both sides must give the same
// result code and the same double, bit for bit.

namespace {

struct TReference
{
    const std::string &Text;
    size_t Pos = 0;
    int Error = 0; // 0, or -2 once a math error was met
    const TMapScope &Scope;

    char Peek()
    {
        while (Pos < Text.size() && Text[Pos] == ' ')
            ++Pos;
        return Pos < Text.size() ? Text[Pos] : '\0';
    }

    bool Take(char ch)
    {
        if (Peek() != ch)
            return false;
        ++Pos;
        return true;
    }

    double Fail()
    {
        if (Error == 0)
            Error = -2;
        return 0;
    }

    // Blanks inside a number are dropped, as the calculator reads it.
    double Number(bool negative)
    {
        std::string digits = negative ? "-" : "";
        while (Pos < Text.size() && (std::isdigit(static_cast<unsigned char>(Text[Pos])) || Text[Pos] == '.' ||
                                     Text[Pos] == ' '))
            if (Text[Pos++] != ' ')
                digits += Text[Pos - 1];
        double value = std::strtod(digits.c_str(), nullptr);
        if (Peek() == '%') {
            ++Pos;
            value /= 100;
        }
        return value;
    }

    // A value handed to a function goes through its 15-digit text, where a zero has no sign.
    static double Through15Digits(double value)
    {
        if (value == 0)
            return 0;
        char text[64];
        std::snprintf(text, sizeof text, "%.14e", value);
        return std::strtod(text, nullptr);
    }

    double Call(bool max)
    {
        Take('(');
        const double a = Through15Digits(Sum());
        Take(',');
        double b = 0;
        // A minus sign after the comma belongs to the number that follows.
        if (Peek() == '-') {
            ++Pos;
            Peek();
            b = Number(true);
            b = Rest(Powers(b));
        } else {
            b = Sum();
        }
        b = Through15Digits(b);
        Take(')');
        return max ? (a > b ? a : b) : (a < b ? a : b);
    }

    double Atom()
    {
        const char ch = Peek();
        if (ch == '(') {
            ++Pos;
            const double value = Sum();
            Take(')');
            return value;
        }
        if (ch == '[') {
            const size_t close = Text.find(']', Pos);
            const QString name = QString::fromStdString(Text.substr(Pos + 1, close - Pos - 1)).toUpper();
            Pos = close + 1;
            return Scope.Values.value(name);
        }
        if (ch == '_') {
            const bool max = Text.compare(Pos, 4, "_MAX") == 0 || Text.compare(Pos, 4, "_max") == 0;
            Pos += 4;
            return Call(max);
        }
        return Number(false);
    }

    // Powers bind tightest and, like every operator here, from the left: 2^3^2 is 64.
    double Powers(double left)
    {
        while (Take('^')) {
            const double b = Atom();
            if (b == 2)
                left = left * left;
            else if (b == 3)
                left = left * (left * left);
            else
                left = std::pow(left, b);
            if (!std::isfinite(left))
                left = Fail();
        }
        return left;
    }

    double Product(double left)
    {
        for (;;) {
            if (Take('*')) {
                left = left * Powers(Atom());
            } else if (Take('/')) {
                const double b = Powers(Atom());
                // Reading goes on after a math error, to the end of the text.
                left = b == 0 ? Fail() : left / b;
            } else {
                return left;
            }
        }
    }

    // The rest of a sum whose first factor is read.
    double Rest(double first)
    {
        double left = Product(first);
        for (;;) {
            if (Take('+'))
                left = left + Product(Powers(Atom()));
            else if (Take('-'))
                left = left - Product(Powers(Atom()));
            else
                return left;
        }
    }

    // A leading minus (at the start or after "(") subtracts from zero: -2^2 is -4.
    double Sum()
    {
        if (Peek() == '-')
            return Rest(0);
        return Rest(Powers(Atom()));
    }
};

class TGenerator
{
public:
    explicit TGenerator(unsigned seed) : FRandom(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::string Blank() { return Chance(10) ? " " : ""; }

    std::string Dimension()
    {
        const int cents = 12 + Below(988);
        std::string text = std::to_string(cents / 100) + "." + std::to_string(cents / 10 % 10) + std::to_string(cents % 10);
        if (Chance(5))
            text.insert(text.size() - 1, " "); // "2.8 5" reads as 2.85
        if (Chance(5))
            text += "%";
        return text;
    }

    std::string Atom(int depth)
    {
        switch (depth > 0 ? Below(9) : Below(3)) {
        case 0:
        case 1:
            return Dimension();
        case 2:
            return Chance(50) ? std::to_string(1 + Below(24)) : (Chance(50) ? "[a]" : "[Bc]");
        case 3:
        case 4:
            if (Chance(10)) { // a divisor of zero now and then
                const std::string d = Dimension();
                return "(" + d + "-" + d + ")";
            }
            return "(" + Sum(depth - 1, true) + Blank() + ")";
        case 5:
            return "(-" + Sum(depth - 1, false) + ")";
        case 6:
        case 7: {
            const char *name = Chance(50) ? (Chance(80) ? "_MAX" : "_max") : "_MIN";
            const std::string second =
                Chance(30) ? "-" + Dimension() + (Chance(30) ? "^2" : "") : Sum(depth - 1, false);
            return std::string(name) + "(" + Sum(depth - 1, true) + "," + Blank() + second + ")";
        }
        default:
            return Atom(0) + "^" + (Chance(50) ? "2" : "3");
        }
    }

    // A leading minus only where the calculator reads it as "0-": at the start of the text
    // and right after "(".
    std::string Sum(int depth, bool leadingMinus)
    {
        std::string text = leadingMinus && Chance(5) ? "-" : "";
        const int terms = 1 + Below(depth > 1 ? 6 : 3);
        for (int t = 0; t < terms; ++t) {
            if (t > 0)
                text += Blank() + "+-*/"[Below(4)] + Blank();
            text += Atom(depth);
            if (Chance(10))
                text += "{备注}";
        }
        return text;
    }

private:
    std::mt19937 FRandom;
};

TEST(CalcReference, GeneratedExpressionsMatchAPlainEvaluator)
{
    TScriptedMessageService boxes;
    TMapScope scope{{"A", 2.5}, {"BC", 0.35}};
    TCalcObj calc;
    TGenerator generator(20261216);
    int mathErrors = 0;
    for (int n = 0; n < 2000; ++n) {
        const std::string text = generator.Sum(3, true);
        // The remarks are the calculator's to drop; the reference reads the text without them.
        std::string plain;
        for (size_t at = 0; at < text.size();) {
            const size_t open = text.find('{', at);
            plain += text.substr(at, open == std::string::npos ? std::string::npos : open - at);
            at = open == std::string::npos ? text.size() : text.find('}', open) + 1;
        }
        TReference reference{plain, 0, 0, scope};
        const double expected = reference.Sum();
        ASSERT_EQ(reference.Pos, plain.size()) << "the reference stopped at " << plain.substr(reference.Pos) << " in " << plain;
        double value = -1;
        const int result = calc.Calc(&scope, QString::fromStdString(text), value);
        mathErrors += reference.Error != 0;
        ASSERT_EQ(result, reference.Error) << text;
        if (result == 0)
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
                << text << ": " << value << " instead of " << expected;
        else
            ASSERT_EQ(value, 0) << text;
    }
    // Both kinds of outcome were met.
    EXPECT_GT(mathErrors, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
