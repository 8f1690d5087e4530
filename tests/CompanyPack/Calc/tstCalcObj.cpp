/*
 * Tests TCalcObj, the expression calculator, through its three ways in: Calc evaluates a whole
 * text, InfixToPostfix shows the token string made from it, and EvalToken evaluates one such
 * token. A result of 0 means success, -1 an expression that is refused or cannot be evaluated, and
 * -2 a math error; the failing Calc cases expect the value 0. Tables of cases cover the grammar,
 * and the later tests cover the function events, the scopes that supply variables and the
 * recording of variables. Where message boxes matter, a scripted message service collects them.
 * Several tests reuse one calculator or log for successive calls, so the order of their lines
 * matters.
 */
#include "tstCalcSupport.h"

#include "unMessageService.h"
#include "unNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

namespace {

// Expr is UTF-8, since some rows hold Chinese remarks or the root sign. Rows that fail expect the
// value 0.
struct TCalcCase
{
    const char *Name;
    const char *Expr;
    int Result;
    double Value;
    double Tolerance = 0; // 0: exact
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing row in place of
// raw bytes, so it must stay in the namespace of TCalcCase.
void PrintTo(const TCalcCase &c, std::ostream *os)
{
    *os << c.Name << ": " << c.Expr;
}

// Adds nothing of its own: the suites below all feed the one test body, so a new group of cases
// needs only another instantiation.
class CalcValues : public testing::TestWithParam<TCalcCase>
{
};

// Every row is evaluated in a scope with A = 2, B = 3, H = 3; no row may show a box.
TEST_P(CalcValues, ResultAndValue)
{
    const TCalcCase &row = GetParam();
    // Created before the calculation, so that a box shown during it is collected and can be
    // checked at the end.
    TScriptedMessageService boxes;
    TMapScope scope{{"A", 2}, {"B", 3}, {"H", 3}};
    TCalcObj calc;
    // No row expects -99, so a Calc that left the value untouched would fail, in the error rows
    // too.
    double value = -99;
    EXPECT_EQ(calc.Calc(&scope, QString::fromUtf8(row.Expr), value), row.Result);
    if (row.Tolerance > 0)
        EXPECT_NEAR(value, row.Value, row.Tolerance);
    else
        EXPECT_EQ(value, row.Value);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
}

// Equal operators group from the left, powers included: 2^3^2 is (2^3)^2 = 64, not 2^9 = 512.
// Blanks vanish even inside a number, so "2 3" is 23 and "1.2 5 + 1" is 1.25 + 1 = 2.25, but a
// second point is refused with or without a blank before it. "#" ends the text, so "1#2" gives 1.
INSTANTIATE_TEST_SUITE_P(Operators, CalcValues, testing::Values(
    TCalcCase{"product before sum", "2+3*4", 0, 14},
    TCalcCase{"power before product", "2*3^2", 0, 18},
    TCalcCase{"power is left-associative", "2^3^2", 0, 64},
    TCalcCase{"minus is left-associative", "8-3-2", 0, 3},
    TCalcCase{"division is left-associative", "16/4/2", 0, 2},
    TCalcCase{"sum and difference in order", "2-3+4", 0, 3},
    TCalcCase{"brackets", "(2+3)*4", 0, 20},
    TCalcCase{"nested brackets", "((1+2)*(3+4))/7", 0, 3},
    TCalcCase{"percent", "50%", 0, 0.5},
    TCalcCase{"percent in a product", "200%*3", 0, 6},
    TCalcCase{"blanks inside a number", "2 3", 0, 23},
    TCalcCase{"blanks around operators", " 2 * ( 3 + 1 ) ", 0, 8},
    TCalcCase{"trailing point", "1.+1", 0, 2},
    TCalcCase{"two points", "1.2.3", -1, 0},
    TCalcCase{"blanks after the point", "2. 5+1", 0, 3.5},
    TCalcCase{"blanks before the point", "12 .5*2", 0, 25},
    TCalcCase{"blanks among the fraction digits", "1.2 5 + 1", 0, 2.25},
    TCalcCase{"a second point after a blank", "1. .2", -1, 0},
    TCalcCase{"a second point after fraction digits", "0.25 .1", -1, 0},
    TCalcCase{"long digit runs", "123456789012.345678+0.000000000001", 0, 123456789012.345678, 1e-4},
    TCalcCase{"variables upper-cased", "[a]*[b]+[h]", 0, 9},
    TCalcCase{"pi", "[pi]*2", 0, 6.283185307179586},
    TCalcCase{"end marker ends the text", "1#2", 0, 1},
    TCalcCase{"unknown character", "2+a", -1, 0},
    TCalcCase{"number before a bracket", "2(3)", -1, 0},
    TCalcCase{"two variables in a row", "[a][b]", -1, 0},
    TCalcCase{"comma outside a call", "1,2", -1, 0},
    TCalcCase{"unclosed bracket", "(2+3", -1, 0},
    TCalcCase{"stray closing bracket", "2+3)", -1, 0}));

// The place of a sign decides how tightly it binds. At the start it is weaker than a power: -2^2
// is -(2^2) = -4. After a comma it belongs to the number or bracket that follows: _MAX(1,-2^2)
// compares 1 with (-2)^2 = 4. A sign after another operator, after another sign, or before a
// variable or function inside a call is refused.
INSTANTIATE_TEST_SUITE_P(Signs, CalcValues, testing::Values(
    TCalcCase{"leading minus binds weaker than power", "-2^2", 0, -4},
    TCalcCase{"bracketed negative base", "(0-2)^2", 0, 4},
    TCalcCase{"minus after a bracket", "(-3)*2", 0, -6},
    TCalcCase{"minus before a bracket", "-(2+3)*2", 0, -10},
    TCalcCase{"leading plus", "+3", 0, 3},
    TCalcCase{"minus after a comma binds to the number", "_MAX(1,-2^2)", 0, 4},
    TCalcCase{"minus after a comma", "_MIN(1,-2)", 0, -2},
    TCalcCase{"plus after a comma", "_MIN(5,+2)", 0, 2},
    TCalcCase{"minus before a bracket after a comma negates it", "_MIN(1,-(2+3))", 0, -5},
    TCalcCase{"that sign binds to the bracket", "_MAX(1,-(2)^2)", 0, 4},
    TCalcCase{"plus before a bracket after a comma", "_MIN(9,+(2+3))", 0, 5},
    TCalcCase{"two signs after a comma", "_MAX(1,--2)", -1, 0},
    TCalcCase{"sign after an operator", "2*-3", -1, 0},
    TCalcCase{"two minus operators", "2--3", -1, 0},
    TCalcCase{"sign before a variable", "_MAX(1,-[a])", -1, 0},
    TCalcCase{"sign before a function", "_MAX(1,-_MIN(1,2))", -1, 0}));

// Remarks are taken out before the calculation. What is left of "{备注}" is as empty as a blank text
// and gives 0 with success, and in "{扣}-5" the minus becomes a leading sign. Braces that do not
// pair, or that nest, are refused.
INSTANTIATE_TEST_SUITE_P(Remarks, CalcValues, testing::Values(
    TCalcCase{"empty", "", 0, 0},
    TCalcCase{"blank", "   ", 0, 0},
    TCalcCase{"remark only", "{备注}", 0, 0},
    TCalcCase{"open remark", "{备注", -1, 0},
    TCalcCase{"closing brace outside a remark", "2}", -1, 0},
    TCalcCase{"nested remarks", "{a{b}c}1", -1, 0},
    TCalcCase{"remark after a product", "3.6*2.4*[H]{门洞}", 0, 25.92, 1e-12},
    TCalcCase{"remarks between factors", "2{长}*3{宽}", 0, 6},
    TCalcCase{"remark before a minus", "{扣}-5", 0, -5}));

// -2 stands for a result outside the real numbers or the range of double: each factor of
// 10^200*10^200 fits, but the product, 10^400, exceeds about 1.8e308. A result too small for a
// double is simply 0. Negative exponents and bases are written as (0-2), because a sign after an
// operator is refused.
INSTANTIATE_TEST_SUITE_P(MathErrors, CalcValues, testing::Values(
    TCalcCase{"division by zero", "5/0", -2, 0},
    TCalcCase{"division by a zero bracket", "1/(2-2)", -2, 0},
    TCalcCase{"zero to the power 0", "0^0", 0, 1},
    TCalcCase{"zero to a fraction", "0^0.5", 0, 0},
    TCalcCase{"negative whole exponent", "2^(0-2)", 0, 0.25},
    TCalcCase{"odd power of a negative base", "(0-2)^3", 0, -8},
    TCalcCase{"large whole power", "1.5^40", 0, 11057332.320940012, 1e-6},
    TCalcCase{"fractional exponent", "4^0.5", 0, 2, 1e-15},
    TCalcCase{"negative base under a fraction", "(0-8)^(1/3)", -2, 0},
    TCalcCase{"overflow of a power", "10^400", -2, 0},
    TCalcCase{"overflow of a product", "10^200*10^200", -2, 0},
    TCalcCase{"zero to a negative power", "0^(0-1)", -2, 0},
    TCalcCase{"underflow is no error", "10^(0-400)", 0, 0}));

// A function name needs its leading underscore and ignores case; the root sign works as a function
// and needs its bracket too. _LOGN takes the base first, so _LOGN(2,8) is 3, and base 1 fails
// because its logarithm, the divisor, is 0. A wrong number of arguments or an unknown name gives
// -1, an argument outside the function's domain -2.
INSTANTIATE_TEST_SUITE_P(Builtins, CalcValues, testing::Values(
    TCalcCase{"max takes the first when larger", "_MAX(3,2)", 0, 3},
    TCalcCase{"max", "_MAX(2,3)", 0, 3},
    TCalcCase{"min", "_MIN(2,3)", 0, 2},
    TCalcCase{"min takes the second when not larger", "_MIN(3,2)", 0, 2},
    TCalcCase{"names ignore case", "_max(3,4)", 0, 4},
    TCalcCase{"sine", "_SIN([pi]/2)", 0, 1, 1e-15},
    TCalcCase{"cosine", "_COS(0)", 0, 1},
    TCalcCase{"tangent", "_TAN([pi]/4)", 0, 1, 1e-15},
    TCalcCase{"cotangent", "_COTAN([pi]/4)", 0, 1, 1e-15},
    TCalcCase{"square", "_SQR(3)", 0, 9},
    TCalcCase{"square root", "_SQRT(16)", 0, 4},
    TCalcCase{"root sign", "√(16)", 0, 4},
    TCalcCase{"root sign without a bracket", "√16", -1, 0},
    TCalcCase{"cube", "_CUBE(2)", 0, 8},
    TCalcCase{"natural logarithm", "_LN(1)", 0, 0},
    TCalcCase{"logarithm to a base", "_LOGN(2,8)", 0, 3, 1e-15},
    TCalcCase{"exponential", "_EXP(1)", 0, std::numbers::e, 1e-15},
    TCalcCase{"nested calls", "_MAX(_MIN(1,2),_SQR(2))+1", 0, 5},
    TCalcCase{"call arguments are expressions", "_MAX(2*3,[a]+[b]*2)", 0, 8},
    TCalcCase{"square root of a negative", "_SQRT(0-4)", -2, 0},
    TCalcCase{"logarithm of zero", "_LN(0)", -2, 0},
    TCalcCase{"logarithm of a negative", "_LN(0-1)", -2, 0},
    TCalcCase{"cotangent of zero", "_COTAN(0)", -2, 0},
    TCalcCase{"exponential overflow", "_EXP(1000)", -2, 0},
    TCalcCase{"logarithm to base 1", "_LOGN(1,1)", -2, 0},
    TCalcCase{"square overflow", "_SQR(10^200)", -2, 0},
    TCalcCase{"cube overflow", "_CUBE(10^150)", -2, 0},
    TCalcCase{"call without the underscore", "MAX(1,2)", -1, 0},
    TCalcCase{"too few arguments", "_MAX(1)", -1, 0},
    TCalcCase{"too many arguments", "_SIN(1,2)", -1, 0},
    TCalcCase{"empty call", "_SIN()", -1, 0},
    TCalcCase{"unknown function", "_FOO(1)", -1, 0}));

// ---- Conversion -------------------------------------------------------------------

struct TPostfixCase
{
    const char *Infix;
    const char *Postfix;
};

// In the postfix text numbers stand in angle brackets, variables in square ones, and a function
// follows its arguments between underscores. For "2*(3+[a])" the product waits while 3 and [a] go
// out; the closing bracket releases the plus, and the end releases the product. A minus before a
// bracket after a comma becomes a factor: -(2) turns into <2><-1>*.
TEST(CalcPostfix, Examples)
{
    const TPostfixCase rows[] = {
        {"2*(3+[a])", "<2><3>[a]+*"},
        {"_MAX(1,2+3)", "<1><2><3>+_MAX_"},
        {"2+3*4", "<2><3><4>*+"},
        {"2^3^2", "<2><3>^<2>^"},
        {"1-2-3", "<1><2>-<3>-"},
        {"50%", "<50%>"},
        {" -5 ", "<-5>"},
        {"+5", "<5>"},
        {"2 3.5", "<23.5>"},
        {"_max(1,-2)", "<1><-2>_max_"},
        {"_MAX(1,-(2))", "<1><2><-1>*_MAX_"},
        {"[a.b]*[门洞]", "[a.b][门洞]*"},
        {"1#2", "<1>"},
        {"", ""},
    };
    // One calculator converts all rows, so anything left over from one conversion would show in
    // the next.
    TCalcObj calc;
    for (const TPostfixCase &row : rows) {
        // The old text must be replaced in every row, also for the empty expression, whose postfix
        // is empty.
        QString postfix = QStringLiteral("old");
        EXPECT_EQ(calc.InfixToPostfix(nullptr, QString::fromUtf8(row.Infix), postfix), 0) << row.Infix;
        EXPECT_EQ(postfix, QString::fromUtf8(row.Postfix)) << row.Infix;
    }
}

struct TErrorCase
{
    // A QString and not a literal, because two rows are built with repeated().
    QString Infix;
    const char *Reason;
};

// A failed conversion returns -1 and puts the reason, with its prefix, where the postfix text
// would stand, so callers must look at the result before they use the text.
TEST(CalcPostfix, ErrorTexts)
{
    // 1000 arguments and one more. The operand stack fills up before the number of arguments is
    // compared with the 2 that _MAX takes, so the overflow is the reason given.
    const QString manyArguments = QStringLiteral("_MAX(") + QStringLiteral("1,").repeated(1000) + QStringLiteral("1)");
    // 1000 open brackets and the end marker make 1001 entries for an operator stack of 1000.
    const QString deepBrackets = QStringLiteral("(").repeated(1000) + u'1' + QStringLiteral(")").repeated(1000);
    // "{1}" is refused here although Calc accepts remarks: InfixToPostfix does not strip them.
    // ".5" is refused because a number must begin with a digit.
    const TErrorCase rows[] = {
        // The previous-token checks.
        {QStringLiteral("2[a]"), "非法表达式"},
        {QStringLiteral("[a]2"), "非法表达式"},
        {QStringLiteral("(2)(3)"), "非法表达式"},
        {QStringLiteral("*2"), "非法表达式"},
        {QStringLiteral("2+*3"), "非法表达式"},
        {QStringLiteral("2*-3"), "非法表达式"},
        {QStringLiteral("_MAX+1"), "非法表达式"},
        {QStringLiteral("_MAX_MIN(1,2)"), "非法表达式"},
        {QStringLiteral(")"), "非法表达式"},
        {QStringLiteral("(,1)"), "非法表达式"},
        {QStringLiteral("_MAX(1,-[a])"), "非法表达式"},
        // Every other reason.
        {QStringLiteral("1.2.3"), "数字中不能同时有多个小数点"},
        {QStringLiteral("[a"), "缺少符号]"},
        {QStringLiteral("[a#]"), "缺少符号]"},
        {QStringLiteral("--3"), "表达式错，运算符不能连续 "},
        {QStringLiteral("(1,2)"), "表达式错"},
        {QStringLiteral("1,2"), "表达式错误,括号不匹配"},
        {QStringLiteral("2)"), "表达式错误,括号不匹配"},
        {QStringLiteral("_(2)"), "必须给出函数名"},
        {QStringLiteral("_FOO(1)"), "无该函数名"},
        {QStringLiteral("_MAX(1)"), "可能给出的函数的参数个数少了，或表达式不正确"},
        {QStringLiteral("2+_MAX(1)"), "可能给出的函数的参数个数少了，或表达式不正确"},
        {QStringLiteral("(2"), "输入表达式不正确"},
        {QStringLiteral("_SQRT16"), "输入表达式不正确"},
        {QStringLiteral("50%3"), "操作数数目不正确 "},
        {QStringLiteral("()"), "操作数数目不正确 "},
        {QStringLiteral("a+1"), "不可识别的符号"},
        {QStringLiteral("{1}"), "不可识别的符号"},
        {QStringLiteral(".5"), "不可识别的符号"},
        {manyArguments, "操作数过多，栈溢出"},
        {deepBrackets, "运算符过多，栈溢出"},
    };
    TCalcObj calc;
    for (const TErrorCase &row : rows) {
        QString postfix;
        // Only the first 40 characters are printed, as two of the rows are over a thousand
        // characters long.
        EXPECT_EQ(calc.InfixToPostfix(nullptr, row.Infix, postfix), -1) << row.Infix.left(40).toStdString();
        EXPECT_EQ(postfix, QStringLiteral("错误：") + QString::fromUtf8(row.Reason)) << row.Infix.left(40).toStdString();
    }
}

TEST(CalcPostfix, RefusedFieldAndStackBounds)
{
    TRefusingCalcObj calc;
    calc.Refused = {QStringLiteral("b")};
    QString postfix;
    EXPECT_EQ(calc.InfixToPostfix(nullptr, QStringLiteral("[a]+[b]"), postfix), -1);
    EXPECT_EQ(postfix, QStringLiteral("错误：[ ] 中字段不可识"));
    // The field check gets the names as written, before they are put in capitals for the scope,
    // and goes from left to right up to the refused one.
    EXPECT_EQ(calc.Checked, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // Any value but 0 will do here; it shows that the failing Calc resets it.
    double value = 7;
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("[a]+[b]"), value), -1);
    EXPECT_EQ(value, 0);

    // The operand and operator stacks hold 1000 entries (the end marker is one of them).
    TCalcObj plain;
    // 999 brackets and the end marker fill the 1000 entries exactly; one bracket more overflows
    // below.
    EXPECT_EQ(plain.Calc(nullptr, QStringLiteral("(").repeated(999) + u'1' + QStringLiteral(")").repeated(999), value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(plain.Calc(nullptr, QStringLiteral("(").repeated(1000) + u'1' + QStringLiteral(")").repeated(1000), value), -1);

    // A call without arguments adds an operand as well.
    plain.OnGetFuncParamCount = [](TCalcObj *, const QString &name, int &count, bool &handled) {
        if (name == QLatin1StringView("_Z") || name == QLatin1StringView("_ALL")) {
            // _ALL asks for 1001 arguments, exactly as many as the text below gives it, so the
            // overflow and not a wrong count is the reason for the failure.
            count = name == QLatin1StringView("_Z") ? 0 : 1001;
            handled = true;
        }
    };
    const QString zeros = QStringLiteral("_ALL(") + QStringLiteral("_Z(),").repeated(1000) + QStringLiteral("_Z())");
    EXPECT_EQ(plain.InfixToPostfix(nullptr, zeros, postfix), -1);
    EXPECT_EQ(postfix, QStringLiteral("错误：操作数过多，栈溢出"));
}

// ---- Events -----------------------------------------------------------------------

struct TCallLog
{
    // In capitals and with the leading underscore, such as _LOG2.
    QStringList CountNames;
    // In capitals without underscores, such as LOG2. This list, Params and Indexes grow together,
    // one entry for each evaluation event, whether or not the handler then takes the call.
    QStringList CalcNames;
    QList<TCalcParams> Params;
    QList<int> Indexes;
};

// Counts for "_LOG2" (1), "_F3" (3), "_ID" (1), "_BAD" (1), "_FOO" (1), "_NOW" (0), "_BIG"
// (9), "_F8" (8), and "_MAX" (1, overriding the built-in); evaluates LOG2, F3, F8, ID,
// BAD (math error) and SIN (overriding the built-in).
void InstallHandlers(TCalcObj &calc, TCallLog &log)
{
    // Both handlers hold log by reference, so it must outlive the last calculation made with calc.
    calc.OnGetFuncParamCount = [&log](TCalcObj *, const QString &name, int &count, bool &handled) {
        log.CountNames.append(name);
        static const QHash<QString, int> counts = {
            {QStringLiteral("_LOG2"), 1}, {QStringLiteral("_F3"), 3},  {QStringLiteral("_ID"), 1},
            {QStringLiteral("_BAD"), 1},  {QStringLiteral("_FOO"), 1}, {QStringLiteral("_NOW"), 0},
            {QStringLiteral("_BIG"), 9},  {QStringLiteral("_F8"), 8},  {QStringLiteral("_MAX"), 1},
        };
        // For other names handled stays false, and the calculator falls back on its built-in
        // table.
        if (counts.contains(name)) {
            count = counts.value(name);
            handled = true;
        }
    };
    calc.OnCalcFunc = [&log](TCalcObj *, const QString &name, const TCalcParams &params, int index, double &value,
                             bool &handled, int &result) {
        log.CalcNames.append(name);
        log.Params.append(params);
        log.Indexes.append(index);
        // Each event must start with result 0 and handled false, so a handler sets only what it
        // changes.
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(handled);
        if (name == QLatin1StringView("LOG2")) {
            value = std::log2(params[0]);
        } else if (name == QLatin1StringView("F3") || name == QLatin1StringView("F8")) {
            // Weights the first three slots as digits, so 1, 2, 3 gives 123 and a wrong argument
            // order shows in the value.
            value = params[0] * 100 + params[1] * 10 + params[2];
        } else if (name == QLatin1StringView("ID")) {
            value = params[0];
        } else if (name == QLatin1StringView("BAD")) {
            // The value 5 must not reach the caller, since the result reports a failure.
            value = 5;
            result = -2;
        } else if (name == QLatin1StringView("SIN")) {
            // No sine can be 42, so this value proves that the handler ran in place of the
            // built-in.
            value = 42;
        } else {
            // Leaves handled false: COS then falls to the built-in, while FOO, which has none,
            // fails with a message.
            return;
        }
        handled = true;
    };
}

TEST(CalcEvents, NamesSlotsAndResults)
{
    TScriptedMessageService boxes;
    TCalcObj calc;
    TCallLog log;
    InstallHandlers(calc, log);
    double value = 0;

    // Written in small letters, yet both events get the name in capitals.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_log2(8)"), value), 0);
    EXPECT_EQ(value, 3);
    ASSERT_FALSE(log.CountNames.isEmpty());
    EXPECT_EQ(log.CountNames.first(), QStringLiteral("_LOG2"));
    EXPECT_EQ(log.CalcNames, QStringList({QStringLiteral("LOG2")}));
    EXPECT_EQ(log.Indexes, QList<int>({1}));

    // Slot 0 holds the first argument as written; slots past the count hold 0.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_F3(1,2,3)"), value), 0);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(log.Params.last(), (TCalcParams{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_F8(1,2,3,4,5,6,7,8)"), value), 0);
    EXPECT_EQ(log.Params.last(), (TCalcParams{1, 2, 3, 4, 5, 6, 7, 8}));

    // An argument passes through its 15-digit text.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_ID(1/3)"), value), 0);
    // 1/3 arrives as 0.333333333333333, the number read back from 15 digits, and not as the
    // nearest double to 1/3.
    EXPECT_EQ(log.Params.last()[0], 0.333333333333333);
    EXPECT_EQ(value, 0.333333333333333);

    // The handler's result is the call's; a failure leaves the value 0.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("1+_BAD(1)"), value), -2);
    EXPECT_EQ(value, 0);

    // Handlers come before the built-in table, for counts and for values.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_SIN(0)"), value), 0);
    EXPECT_EQ(value, 42);
    // The event's count of 1 replaces the built-in 2 and lets the call through; the built-in
    // maximum then compares -5 with the 0 of the unused slot.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_MAX(0-5)"), value), 0); // b is the empty slot 0
    EXPECT_EQ(value, 0);
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_COS(0)"), value), 0); // not handled: built-in
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST(CalcEvents, MessageBoxes)
{
    TScriptedMessageService boxes;
    TCalcObj calc;
    TCallLog log;
    InstallHandlers(calc, log);
    double value = 9;

    // Counted by the event but evaluated by nobody.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("2*_foo(1)"), value), -1);
    EXPECT_EQ(value, 0);
    // A call without arguments never passes the count check.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_NOW()"), value), -1);
    // Call tokens given straight to EvalToken.
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_COS_,1,2#"), value), -1);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_COS_,#"), value), -1);
    // One box for each of the four calls above, in their order. The count message names the number
    // expected, not the number given.
    EXPECT_EQ(boxes.Texts(), QStringList({QStringLiteral("无效的函数名:FOO"), QStringLiteral("参数个数应为0"),
                                          QStringLiteral("参数个数应为1"), QStringLiteral("参数个数应为1")}));
    EXPECT_EQ(boxes.Shown().first().Kind, TMsgKind::Warning);
}

TEST(CalcEvents, CountBeyondTheSlotsFailsWithoutOverrun)
{
    TScriptedMessageService boxes;
    TCalcObj calc;
    TCallLog log;
    InstallHandlers(calc, log);
    double value = 9;
    // The parameter array has 8 slots and _BIG declares 9 arguments. The call must fail before
    // anything is written past the end, and it does so without a box.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("_BIG(1,2,3,4,5,6,7,8,9)"), value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_BIG_,9,8,7,6,5,4,3,2,1#"), value), -1);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_F3_,1,2,3,4,5,6,7,8,9,10,11#"), value), -1); // more texts than slots
    // The evaluation event is not raised for any of the three calls.
    EXPECT_TRUE(log.CalcNames.isEmpty());
    EXPECT_EQ(boxes.Texts(), QStringList({QStringLiteral("参数个数应为3")}));
}

// Checks that an argument reaches the handler as exactly the number that FloatToStr followed by
// StrToFloat makes of it, whatever way the calculator takes to get there.
TEST(CalcEvents, ArgumentTextRoundTrip)
{
    TCalcObj calc;
    TCallLog log;
    InstallHandlers(calc, log);
    TMapScope scope;
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    QList<double> samples = {0.1 + 0.2, 1.0 / 3, 2.0 / 3, 1e-5, 9.99999999999999e-6, 123456789012345.6,
                             1e15, 1e16, 1e300, -2.5e-300, 5e-324, std::numeric_limits<double>::max(),
                             -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 3000; ++i) {
        double sample;
        const quint64 bits = random();
        // Copying 64 random bits into a double reaches all exponents, very small and very large
        // ones alike, and can also give infinities and NaN.
        std::memcpy(&sample, &bits, sizeof sample);
        samples.append(sample);
    }
    // Short decimals, the dimensions of an expression, and their neighbours one bit away.
    for (int i = 0; i < 3000; ++i) {
        const double power = std::pow(10.0, double(random() % 7));
        // A whole number from -1000000000 to 999999999 divided by a power of ten from 1 to
        // 1000000: 1234567 over 1000 gives 1234.567.
        const double sample = double(qint64(random() % 2000000000) - 1000000000) / power;
        samples << sample << std::nextafter(sample, 1e300) << std::nextafter(sample, -1e300);
    }
    for (double sample : samples) {
        // The key is in capitals because the calculator looks up [x] as X.
        scope.Values[QStringLiteral("X")] = sample;
        double value = 0;
        // The result code is left aside; what counts is the argument the handler logged.
        calc.Calc(&scope, QStringLiteral("_ID([x])"), value);
        const double expected = StrToFloat(FloatToStr(sample));
        const double received = log.Params.last()[0];
        // NaN has many bit patterns, so it is only recognised as such. The other samples are
        // compared by their bytes, which also tells -0.0 from 0.0.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(received));
        else
            EXPECT_EQ(std::memcmp(&received, &expected, sizeof expected), 0)
                << FloatToStrG(sample, 17).toStdString() << " gave " << FloatToStrG(received, 17).toStdString();
    }
}

TEST(CalcEvents, TokensAndCounts)
{
    TScriptedMessageService boxes;
    TCalcObj calc;
    double value = 0;
    EXPECT_EQ(calc.EvalToken(QStringLiteral("<50%>"), value), 0);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("<-2.5>"), value), 0);
    EXPECT_EQ(value, -2.5);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("[pi]"), value), 0);
    EXPECT_EQ(value, std::numbers::pi);
    // Argument texts stand last first: LOGN(2, 8).
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_LOGN_,8,2#"), value), 0);
    EXPECT_NEAR(value, 3, 1e-15);
    // Read from the back, the arguments are 0.2 and 50%, and the larger is 0.5. A percent sign
    // works in an argument text as it does in a number token.
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_max_,50%,0.2#"), value), 0);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("_MAX_,1,2"), value), -1); // no end marker
    EXPECT_EQ(calc.EvalToken(QStringLiteral("<abc>"), value), -1);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("?"), value), -1);

    EXPECT_EQ(calc.FuncParamCount(QStringLiteral("_logn")), 2);
    EXPECT_EQ(calc.FuncParamCount(QStringLiteral("_SQRT")), 1);
    EXPECT_EQ(calc.FuncParamCount(QStringLiteral("MAX")), -1);
    // The name is unknown here because this test installs no handlers.
    EXPECT_EQ(calc.FuncParamCount(QStringLiteral("_LOG2")), -1);
    EXPECT_EQ(calc.CheckField(QStringLiteral(" [a] ")), 0);
    EXPECT_EQ(calc.CheckField(QStringLiteral("[a")), -1);
    // The malformed tokens above fail by their result alone, without a box.
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// A number literal of an expression has the value its postfix token has.
TEST(CalcEvents, LiteralsReadLikeTheirTokens)
{
    // 350 digits, far beyond the largest double of about 1.8e308. The other extremes below are
    // 2^53 + 1, which no double holds exactly, and 1e-320, which is smaller than a normal double.
    const QString digits = QStringLiteral("1234567890").repeated(35);
    const QString literals[] = {
        QStringLiteral("0.1"), QStringLiteral("3.6"), QStringLiteral("12.5%"), QStringLiteral("0.000001%"),
        QStringLiteral("123456789012345678901234567890.123"), QStringLiteral("9007199254740993"),
        QStringLiteral("0.") + QStringLiteral("0").repeated(319) + u'1', digits, digits + u'%', QStringLiteral("007."),
    };
    TCalcObj calc;
    for (const QString &literal : literals) {
        for (const QString &sign : {QString(), QStringLiteral("-")}) {
            double fromCalc = 0;
            double fromToken = 0;
            // After a comma the sign belongs to the number, so literal and sign are read as one.
            // As an argument the value also passes through its 15-digit text, which is why the
            // expected value below does the same.
            ASSERT_EQ(calc.Calc(nullptr, QStringLiteral("_MIN(1,%1%2)+0").arg(sign, literal), fromCalc), 0);
            ASSERT_EQ(calc.EvalToken(u'<' + sign + literal + u'>', fromToken), 0) << literal.left(20).toStdString();
            EXPECT_EQ(fromCalc, std::min(1.0, StrToFloat(FloatToStr(fromToken)))) << literal.left(20).toStdString();
            // Outside a call no text conversion comes between, so both values must agree bit for
            // bit.
            ASSERT_EQ(calc.Calc(nullptr, sign + literal, fromCalc), 0);
            EXPECT_EQ(std::memcmp(&fromCalc, &fromToken, sizeof fromCalc), 0) << literal.left(20).toStdString();
        }
    }
}

// ---- Scopes and recording ---------------------------------------------------------

class CalcScopes : public testing::Test
{
protected:
    // Runs before each test, so changes that one test makes to the scopes or the calculator do not
    // reach the next.
    void SetUp() override
    {
        root.Values = {{QStringLiteral("A"), 2}, {QStringLiteral("B"), 3}};
        // Makes 5 reachable as P.Q.R, by way of two nested scopes.
        root.Sub(QStringLiteral("P")).Sub(QStringLiteral("Q")).Values[QStringLiteral("R")] = 5;
    }

    int Calc(const char *expr)
    {
        // The value goes to the fixture's member, which the tests read after each call.
        return calc.Calc(&root, QString::fromUtf8(expr), value);
    }

    TMapScope root;
    TCalcObj calc;
    double value = -1;
};

TEST_F(CalcScopes, DottedNamesWalkSubScopes)
{
    EXPECT_EQ(Calc("[p.q.r]*2"), 0);
    EXPECT_EQ(value, 10);
    // The root is asked for the first segment only, with its separator; Q is then sought in P.
    EXPECT_EQ(root.Asked, QStringList({QStringLiteral("P.")}));
    EXPECT_FALSE(calc.HasErrField());

    // No sub-scope: the name counts 0 and is not flagged.
    EXPECT_EQ(Calc("[x.r]+1"), 0);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(calc.HasErrField());

    // The last segment missing is flagged.
    EXPECT_EQ(Calc("[p.q.zz]+1"), 0);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(calc.HasErrField());

    // The separator is a setting: now "/" walks the scopes, and a full stop is an ordinary
    // character of a name.
    calc.SetSeparator(QStringLiteral("/"));
    EXPECT_EQ(Calc("[p/q/r]"), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(Calc("[p.q.r]"), 0); // one whole name now
    EXPECT_TRUE(calc.HasErrField());
    root.Values[QStringLiteral("P.Q.R")] = 7;
    calc.SetSeparator(QString());
    EXPECT_EQ(Calc("[p.q.r]"), 0);
    // 7, and not the 5 from the nested scopes, shows that the name was looked up whole in the
    // root.
    EXPECT_EQ(value, 7);
}

TEST_F(CalcScopes, MissingNamesAndFailingScopes)
{
    // A missing name counts as 0 and the calculation still succeeds, so a caller who cares must
    // ask HasErrField.
    EXPECT_EQ(Calc("[zz]+[a]"), 0);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(calc.HasErrField());
    EXPECT_EQ(Calc("[a]"), 0); // cleared by the next Calc
    EXPECT_FALSE(calc.HasErrField());

    // Without a scope every name is 0 and nothing is flagged.
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("[a]+1"), value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(calc.HasErrField());

    // An exception thrown by the scope does not leave Calc: it becomes the result -1 with the
    // value 0.
    root.ThrowOn = QStringLiteral("B");
    EXPECT_EQ(Calc("[a]+[b]"), -1);
    EXPECT_EQ(value, 0);
}

TEST_F(CalcScopes, NotANumberAndInfinityFromTheScope)
{
    // NaN and infinity that come from the scope may pass through a sum or a product without an
    // error. Dividing by NaN or subtracting infinity from infinity is a math error.
    root.Values[QStringLiteral("N")] = std::numeric_limits<double>::quiet_NaN();
    root.Values[QStringLiteral("I")] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Calc("[n]+1"), 0);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(Calc("[i]*2"), 0);
    EXPECT_EQ(value, std::numeric_limits<double>::infinity());
    EXPECT_EQ(Calc("1/[n]"), -2);
    EXPECT_EQ(Calc("[i]-[i]"), -2);
}

TEST_F(CalcScopes, RecordedVariables)
{
    // While recording is off there is no list at all, so callers must be ready for a null pointer.
    EXPECT_EQ(calc.RecordedVars(), nullptr);
    calc.SetRecordVariables(true);
    ASSERT_NE(calc.RecordedVars(), nullptr);
    root.Values[QStringLiteral("T")] = 1.0 / 3;

    // A name used twice is recorded once, and the entries stand in the order of first use.
    EXPECT_EQ(Calc("[a]+[a]*[b]"), 0);
    EXPECT_EQ(*calc.RecordedVars(), QStringList({QStringLiteral("A=2"), QStringLiteral("B=3")}));
    // Values are recorded with 15 digits. A name missing from an existing scope is listed as 0,
    // but one whose sub-scope is missing, and the constant pi, are left out.
    EXPECT_EQ(Calc("[t]+[zz]+[p.q.r]+[x.r]+[pi]"), 0);
    EXPECT_EQ(*calc.RecordedVars(),
              QStringList({QStringLiteral("T=0.333333333333333"), QStringLiteral("ZZ=0"), QStringLiteral("P.Q.R=5")}));
    // Each Calc starts a new list, even for an empty expression.
    EXPECT_EQ(Calc(""), 0);
    EXPECT_TRUE(calc.RecordedVars()->isEmpty());

    EXPECT_EQ(Calc("[a]"), 0);
    calc.SetRecordVariables(true); // unchanged: the list stays
    EXPECT_EQ(calc.RecordedVars()->size(), 1);
    // Switching off drops the list; switching on again starts without the old entries.
    calc.SetRecordVariables(false);
    EXPECT_EQ(calc.RecordedVars(), nullptr);
    calc.SetRecordVariables(true);
    EXPECT_EQ(Calc("[a]"), 0);
    EXPECT_EQ(*calc.RecordedVars(), QStringList({QStringLiteral("A=2")}));
}

TEST(CalcSettings, StripRemarksOff)
{
    TCalcObj calc;
    EXPECT_TRUE(calc.StripRemarks());
    EXPECT_EQ(calc.Separator(), QStringLiteral("."));
    // With stripping off a brace is an unknown character, so even a text that is only a remark
    // fails, while plain expressions still work.
    calc.SetStripRemarks(false);
    double value = 5;
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("2{x}"), value), -1);
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("{x}"), value), -1);
    EXPECT_EQ(calc.Calc(nullptr, QStringLiteral("2*3"), value), 0);
    EXPECT_EQ(value, 6);
}

} // namespace
