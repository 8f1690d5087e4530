#include "unQsFuncExprCalcObj.h"

#include "tstValueScope.h"
#include "unCalcObj.h"
#include "unMessageService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using BusiGlobalTest::TValueScope;

// GlobalCalcObj with the extra functions hooked in, as the main window leaves it.
class ExtraFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOwnsCalc = GlobalCalcObj == nullptr;
        InitCalcObjUnit();
        FSavedCount = GlobalCalcObj->OnGetFuncParamCount;
        FSavedEval = GlobalCalcObj->OnCalcFunc;
        HookExtraExprFunctions(GlobalCalcObj);
    }
    void TearDown() override
    {
        GlobalCalcObj->OnGetFuncParamCount = FSavedCount;
        GlobalCalcObj->OnCalcFunc = FSavedEval;
        if (FOwnsCalc)
            FreeCalcObjUnit();
    }

    TScriptedMessageService FMessages;
    // Values that no literal can write, handed in as variables.
    TValueScope FScope{
        {QStringLiteral("NAN"), std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("INF"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("NINF"), -std::numeric_limits<double>::infinity()},
        {QStringLiteral("BIG"), 1e20},
        {QStringLiteral("HUGE"), 1e300},
        {QStringLiteral("TINY"), 1e-300},
    };

private:
    bool FOwnsCalc = false;
    TGetFuncParamCountEvent FSavedCount;
    TCalcFuncEvent FSavedEval;
};

constexpr double Pi = std::numbers::pi;

struct TCase
{
    const char *expr;
    int result;
    double value;
    double tolerance; // 0: exactly
};

} // namespace

TEST_F(ExtraFunctions, EvaluateThroughTheGlobalCalculator)
{
    const TCase cases[] = {
        // logarithms
        {"_LOG2(8)", 0, 3, 0},
        {"_LOG2(0.125)", 0, -3, 0},
        {"_LOG2(0)", -2, 0, 0},
        {"_LOG2(0-8)", -2, 0, 0},
        {"_LOG2([INF])", -2, 0, 0},
        {"_LOG10(1000)", 0, 3, 0},
        {"_LOG10(0)", -2, 0, 0},
        {"_LOG10([NAN])", -2, 0, 0},
        // secant and cosecant
        {"_SECANT(0)", 0, 1, 0},
        {"_SECANT([PI]/3)", 0, 2, 1e-12},
        {"_COSECANT([PI]/2)", 0, 1, 1e-12},
        {"_COSECANT(0)", -2, 0, 0},
        // inverse trigonometric functions
        {"_ARCSIN(1)", 0, Pi / 2, 1e-15},
        {"_ARCSIN(0-1)", 0, -Pi / 2, 1e-15},
        {"_ARCSIN(1.5)", -2, 0, 0},
        {"_ARCCOS(0-1)", 0, Pi, 1e-15},
        {"_ARCCOS(2)", -2, 0, 0},
        {"_ATAN(1)", 0, Pi / 4, 1e-15},
        {"_ATAN([INF])", 0, Pi / 2, 1e-15},
        {"_ATAN([NAN])", -2, 0, 0},
        // the angle of (x, y): y is the second argument
        {"_ARCTAN2(1,1)", 0, Pi / 4, 1e-15},
        {"_ARCTAN2(0,1)", 0, Pi / 2, 1e-15},
        {"_ARCTAN2(0-1,0)", 0, Pi, 1e-15},
        {"_ARCTAN2(0,0-1)", 0, -Pi / 2, 1e-15},
        {"_ARCTAN2(0,0)", 0, 0, 0},
        // integer part, beyond 32 bits too
        {"_INT(2.5)", 0, 2, 0},
        {"_INT(0-2.5)", 0, -3, 0},
        {"_INT(3000000000.5)", 0, 3000000000.0, 0},
        {"_INT(0-3000000000.5)", 0, -3000000001.0, 0},
        {"_INT([BIG])", 0, 1e20, 0},
        {"_INT([NAN])", -2, 0, 0},
        {"_INT([NINF])", -2, 0, 0},
        // multiples
        {"_CEILING(4.2,0.5)", 0, 4.5, 0},
        {"_FLOOR(4.2,0.5)", 0, 4, 0},
        {"_CEILING(0-4.2,0-0.5)", 0, -4.5, 0},
        {"_FLOOR(0-4.2,0-0.5)", 0, -4, 0},
        {"_CEILING(4.2,0-0.5)", -2, 0, 0},
        {"_FLOOR(0-4.2,0.5)", -2, 0, 0},
        {"_CEILING(4.2,0)", 0, 0, 0},
        {"_CEILING(0,0-0.5)", 0, 0, 0},
        {"_CEILING(4.5,0.5)", 0, 4.5, 0},
        {"_CEILING(2.1,0.3)", 0, 2.1, 1e-15},
        {"_CEILING(10.8,0.3)", 0, 10.8, 1e-14},
        {"_FLOOR(10.8,0.3)", 0, 10.8, 1e-14},
        {"_FLOOR(0.3,0.1)", 0, 0.3, 1e-15},
        {"_FLOOR(0.7,0.1)", 0, 0.7, 1e-15},
        {"_CEILING(4.0000000001,1)", 0, 5, 0},
        {"_CEILING(5000000000.2,1)", 0, 5000000001.0, 0},
        {"_FLOOR(0-5000000000.2,1)", -2, 0, 0},
        {"_FLOOR(0-5000000000.2,0-1)", 0, -5000000000.0, 0},
        {"_CEILING([BIG]+1,1)", 0, 1e20, 0},
        {"_CEILING([INF],1)", -2, 0, 0},
        {"_FLOOR(1,[NAN])", -2, 0, 0},
        {"_CEILING([HUGE],[TINY])", -2, 0, 0},
        // rounding away from zero and towards it, as a spreadsheet's ROUNDUP and ROUNDDOWN
        {"_ROUNDUP(3.2,0)", 0, 4, 0},
        {"_ROUNDUP(0-3.2,0)", 0, -4, 0},
        {"_ROUNDDOWN(3.99,1)", 0, 3.9, 1e-15},
        {"_ROUNDDOWN(0-3.99,1)", 0, -3.9, 1e-15},
        {"_ROUNDUP(2.1,1)", 0, 2.1, 1e-15},
        {"_ROUNDUP(1.005,2)", 0, 1.01, 1e-15},
        {"_ROUNDUP(31415.9,0-2)", 0, 31500, 0},
        {"_ROUNDDOWN(31415.9,0-2)", 0, 31400, 0},
        {"_ROUNDUP(1.25,1.9)", 0, 1.3, 1e-15},
        {"_ROUNDUP(0,3)", 0, 0, 0},
        {"_ROUNDUP(1.23456,20)", 0, 1.23456, 0},
        {"_ROUNDUP([INF],1)", -2, 0, 0},
        // power
        {"_POWER(2,10)", 0, 1024, 0},
        {"_POWER(2,40)", 0, 1099511627776.0, 0},
        {"_POWER(0-2,3)", 0, -8, 0},
        {"_POWER(2,0.5)", 0, std::numbers::sqrt2, 1e-15},
        {"_POWER(0-8,1/3)", -2, 0, 0},
        {"_POWER(0,0-1)", -2, 0, 0},
        {"_POWER(10,400)", -2, 0, 0},
        // written in any case, nested, and beside the built-in functions
        {"_log2(8)", 0, 3, 0},
        {"_INT(_LOG2(1000))", 0, 9, 0},
        {"_MAX(_INT(2.7),_CEILING(2.1,1))", 0, 3, 0},
        {"2*_POWER(3,2)+_SQRT(16)", 0, 22, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.expr);
        double value = -1;
        EXPECT_EQ(GlobalCalcObj->Calc(&FScope, QString::fromUtf8(c.expr), value), c.result);
        if (c.tolerance == 0)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_NEAR(value, c.value, c.tolerance);
    }
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(ExtraFunctions, WrongArgumentCountIsAnExpressionError)
{
    // The converter checks the count the handler gives before anything is evaluated.
    for (const char *expr : {"_LOG2(1,2)", "_POWER(2)", "_CEILING(1,2,3)", "_INT()"}) {
        SCOPED_TRACE(expr);
        double value = -1;
        EXPECT_EQ(GlobalCalcObj->Calc(&FScope, QString::fromUtf8(expr), value), -1);
        EXPECT_EQ(value, 0);
    }
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(ExtraFunctions, AnotherCalculatorDoesNotKnowThem)
{
    const QString expr = QStringLiteral("_LOG2(8)");
    TCalcObj other;
    double value = -1;
    EXPECT_EQ(other.Calc(&FScope, expr, value), -1);
    EXPECT_EQ(value, 0);
    QString postfix;
    EXPECT_EQ(other.InfixToPostfix(&FScope, expr, postfix), -1);
    EXPECT_TRUE(postfix.contains(QStringLiteral("无该函数名"))) << qPrintable(postfix);

    // The same text on the hooked calculator, after the other one failed on it.
    EXPECT_EQ(GlobalCalcObj->InfixToPostfix(&FScope, expr, postfix), 0);
    EXPECT_EQ(GlobalCalcObj->Calc(&FScope, expr, value), 0);
    EXPECT_EQ(value, 3);

    // Unhooked, the global calculator forgets them too, although it kept the converted text.
    UnhookExtraExprFunctions(GlobalCalcObj);
    EXPECT_EQ(GlobalCalcObj->Calc(&FScope, expr, value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST(ExtraFunctionHandlers, AnswerOnlyTheirOwnNames)
{
    const struct
    {
        const char *name;
        bool handled;
        int count;
    } counts[] = {
        {"_LOG2", true, 1},    {"_LOG10", true, 1},  {"_SECANT", true, 1}, {"_COSECANT", true, 1},
        {"_ARCSIN", true, 1},  {"_ARCCOS", true, 1}, {"_ARCTAN2", true, 2}, {"_INT", true, 1},
        {"_ATAN", true, 1},    {"_CEILING", true, 2}, {"_FLOOR", true, 2},  {"_POWER", true, 2},
        // the event hands names upper-cased: other spellings are not ours, nor the built-ins
        {"_log2", false, 7},   {"LOG2", false, 7},   {"_MAX", false, 7},   {"_LOG", false, 7},
        {"", false, 7},
    };
    for (const auto &c : counts) {
        SCOPED_TRACE(c.name);
        int count = 7;
        bool handled = !c.handled;
        FindExtraExprFunction(nullptr, QString::fromUtf8(c.name), count, handled);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(count, c.count);
    }

    // A name that is not ours leaves value and result alone.
    TCalcParams params{};
    params[0] = 8;
    for (const char *name : {"_LOG2", "MAX", "log2"}) {
        SCOPED_TRACE(name);
        double value = 5;
        bool handled = true;
        int result = 1;
        EvalExtraExprFunction(nullptr, QString::fromUtf8(name), params, 1, value, handled, result);
        EXPECT_FALSE(handled);
        EXPECT_EQ(value, 5);
        EXPECT_EQ(result, 1);
    }
}
