#pragma once

#include <QMetaObject>
#include <QtGlobal>

// The error state of an expression's last evaluation, kept by the expression objects and
// the items, cells and columns that own them, and shown by the grids' colouring. Published
// as an enumeration, so property access by name sees its value names.
namespace QsCheckErr {
Q_NAMESPACE

enum TQsCalcError : quint8 {
    ceCorrect = 0,   // evaluated (or not evaluated yet)
    ceExprError = 1, // the text is no valid expression, or a name had no value
    ceNAN = 2,       // a math error, or a value that is not a number
};
Q_ENUM_NS(TQsCalcError)

} // namespace QsCheckErr

using QsCheckErr::TQsCalcError;
using enum QsCheckErr::TQsCalcError;
