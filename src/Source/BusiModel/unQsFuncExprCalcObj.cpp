#include "unQsFuncExprCalcObj.h"

#include <cfloat>
#include <cmath>

namespace {

enum TExtraFunc { efLog2, efLog10, efSecant, efCosecant, efArcSin, efArcCos, efArcTan2, efInt, efAtan,
                  efCeiling, efFloor, efPower, efRoundUp, efRoundDown, efCount };

struct TExtraFuncInfo
{
    QLatin1StringView Name; // as written, upper-cased, with its "_"
    int ParamCount;
};

// Looked up in this order, by exact comparison: the calculator upper-cases the names first.
constexpr TExtraFuncInfo ExtraFuncs[efCount] = {
    {QLatin1StringView("_LOG2"), 1},    {QLatin1StringView("_LOG10"), 1},   {QLatin1StringView("_SECANT"), 1},
    {QLatin1StringView("_COSECANT"), 1}, {QLatin1StringView("_ARCSIN"), 1}, {QLatin1StringView("_ARCCOS"), 1},
    {QLatin1StringView("_ARCTAN2"), 2}, {QLatin1StringView("_INT"), 1},     {QLatin1StringView("_ATAN"), 1},
    {QLatin1StringView("_CEILING"), 2}, {QLatin1StringView("_FLOOR"), 2},   {QLatin1StringView("_POWER"), 2},
    {QLatin1StringView("_ROUNDUP"), 2}, {QLatin1StringView("_ROUNDDOWN"), 2},
};

int ExtraFuncOf(QStringView countName)
{
    for (int i = 0; i < efCount; ++i)
        if (countName == ExtraFuncs[i].Name)
            return i;
    return -1;
}

// The name as the evaluation event receives it: without the "_".
int ExtraFuncOfCallName(QStringView callName)
{
    for (int i = 0; i < efCount; ++i)
        if (callName == ExtraFuncs[i].Name.sliced(1))
            return i;
    return -1;
}

// The whole quotient of N by S, rounded up or down. Arguments arrive through their
// 15-digit text, and a quotient such as 2.1 / 0.3 comes out a unit of the last place off
// the whole number that the written values mean (7.000000000000001); rounding that up would
// give 8 steps. A quotient that close to a whole number is taken as it.
double WholeSteps(double n, double s, bool up)
{
    const double q = n / s;
    const double nearest = std::round(q);
    if (std::fabs(q - nearest) <= 8 * DBL_EPSILON * std::fabs(nearest))
        return nearest;
    return up ? std::ceil(q) : std::floor(q);
}

// _CEILING and _FLOOR: arguments of opposite signs are a math error; a step of 0 gives 0.
double ToMultiple(double n, double s, bool up)
{
    if ((n < 0 && s > 0) || (n > 0 && s < 0))
        return NAN;
    if (s == 0)
        return 0;
    return s * WholeSteps(n, s, up);
}

// _ROUNDUP and _ROUNDDOWN: N to D decimals (D cut to a whole number; below 0 to tens,
// hundreds, ...), away from zero or towards it, as a spreadsheet's functions of those names.
double RoundDirected(double n, double d, bool up)
{
    const double digits = std::trunc(d);
    if (!std::isfinite(n) || !std::isfinite(digits))
        return NAN;
    if (n == 0 || digits > DBL_DIG)
        return n;
    if (digits < -DBL_MAX_10_EXP)
        return up ? NAN : 0;
    const double factor = std::pow(10.0, std::fabs(digits));
    const double scaled = digits >= 0 ? std::fabs(n) * factor : std::fabs(n) / factor;
    const double steps = WholeSteps(scaled, 1, up);
    return std::copysign(digits >= 0 ? steps / factor : steps * factor, n);
}

double Evaluate(int func, const TCalcParams &p)
{
    switch (func) {
    case efLog2:
        return std::log2(p[0]);
    case efLog10:
        return std::log10(p[0]);
    case efSecant:
        return 1 / std::cos(p[0]);
    case efCosecant:
        return 1 / std::sin(p[0]);
    case efArcSin:
        return std::asin(p[0]);
    case efArcCos:
        return std::acos(p[0]);
    case efArcTan2:
        return std::atan2(p[1], p[0]);
    case efInt:
        return std::floor(p[0]);
    case efAtan:
        return std::atan(p[0]);
    case efCeiling:
        return ToMultiple(p[0], p[1], true);
    case efFloor:
        return ToMultiple(p[0], p[1], false);
    case efPower:
        return std::pow(p[0], p[1]);
    case efRoundUp:
        return RoundDirected(p[0], p[1], true);
    case efRoundDown:
        return RoundDirected(p[0], p[1], false);
    default:
        return NAN;
    }
}

} // namespace

void FindExtraExprFunction(TCalcObj *, const QString &funcName, int &count, bool &handled)
{
    const int func = ExtraFuncOf(funcName);
    handled = func >= 0;
    if (handled)
        count = ExtraFuncs[func].ParamCount;
}

void EvalExtraExprFunction(TCalcObj *, const QString &funcName, const TCalcParams &params, int, double &value,
                           bool &handled, int &result)
{
    const int func = ExtraFuncOfCallName(funcName);
    handled = func >= 0;
    if (!handled)
        return;
    const double computed = Evaluate(func, params);
    if (std::isfinite(computed)) {
        value = computed;
        result = 0;
    } else {
        value = 0;
        result = -2;
    }
}

void HookExtraExprFunctions(TCalcObj *calc)
{
    if (!calc)
        return;
    calc->OnGetFuncParamCount = FindExtraExprFunction;
    calc->OnCalcFunc = EvalExtraExprFunction;
}

void UnhookExtraExprFunctions(TCalcObj *calc)
{
    if (!calc)
        return;
    calc->OnGetFuncParamCount = nullptr;
    calc->OnCalcFunc = nullptr;
}
