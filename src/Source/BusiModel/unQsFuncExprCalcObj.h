#pragma once

#include "unCalcObj.h"

#include <QString>

// Fourteen functions beyond the calculator's own, for the expressions of work sheets and
// dialogs:
//
//   _LOG2(x)  _LOG10(x)  _SECANT(x)  _COSECANT(x)  _ARCSIN(x)  _ARCCOS(x)
//   _ARCTAN2(x, y)   the angle of the point (x, y), from -pi to pi
//   _INT(x)          the greatest whole number not greater than x
//   _ATAN(x)
//   _CEILING(n, s)   n rounded up to a multiple of s
//   _FLOOR(n, s)     n rounded down to a multiple of s
//   _POWER(a, b)     a raised to b
//   _ROUNDUP(n, d)   n rounded away from zero to d decimals (d below 0: to tens, ...)
//   _ROUNDDOWN(n, d) n rounded towards zero to d decimals
//
// Angles are in radians. A value that is not a finite number (a logarithm of 0, an arc sine
// beyond 1, a power of a negative number to a broken exponent, an overflow) is a math
// error: value 0 and result -2.
//
// The two functions have the calculator's event signatures; only GlobalCalcObj gets them
// (HookExtraExprFunctions), so the expressions of list and quota items do not know them.

// The OnGetFuncParamCount handler: FuncName upper-cased with its "_". Sets Count and
// Handled for a name of the table; otherwise Handled becomes false and Count stays.
void FindExtraExprFunction(TCalcObj *sender, const QString &funcName, int &count, bool &handled);
// The OnCalcFunc handler: FuncName upper-cased without the "_", Params[0] the first
// argument as written. For a name of the table sets Handled, Value and Result (0 or -2);
// otherwise Handled becomes false and nothing else changes. Index is not used.
void EvalExtraExprFunction(TCalcObj *sender, const QString &funcName, const TCalcParams &params, int index,
                           double &value, bool &handled, int &result);

// Makes the extra functions known to Calc: sets its two function events to the handlers
// above. The main window does this once, for GlobalCalcObj, at start-up.
void HookExtraExprFunctions(TCalcObj *calc);
// Clears the two events again.
void UnhookExtraExprFunctions(TCalcObj *calc);
