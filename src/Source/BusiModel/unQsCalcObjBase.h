#pragma once

#include "unCalcObj.h"

// The base of the product's own calculators: the engine of TCalcObj (conversion, cache,
// evaluation, the twelve built-in functions and the two events) with every bracketed
// variable token resolved through ResolveName. A derived calculator reads names its own
// way through the converter's ReadName and resolves them through ResolveName.
class TQsCalcObjBase : public TCalcObj
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsCalcObjBase() = default;

    // Resolves a bracketed variable token ("[NAME]"): 0 and the value, or -1. Evaluate 0 is
    // the converter's check of a name. Here as TCalcObj reads a token.
    virtual int ResolveName(const QString &token, int evaluate, double &value);
    // EvalToken and CheckField reach ResolveName through it.
    int GetFieldValue(const QString &token, int evaluate, double &value) final;

protected:
    // What the evaluation reads as one variable token from the start of a postfix operand
    // "[" name "]": up to the first "]" and one more "]" right after it, so that a name
    // written with its own brackets arrives whole. A name holding "]" elsewhere leaves a
    // rest that no evaluation can read.
    static QStringView VariableToken(QStringView operand);
};
