/*
 * Routes variable lookups through the overridable ResolveName and cuts variable tokens out of
 * postfix operands.
 */
#include "unQsCalcObjBase.h"

int TQsCalcObjBase::ResolveName(const QString &token, int evaluate, double &value)
{
    // Qualified, since a virtual call would come back here and recurse endlessly.
    return TCalcObj::GetFieldValue(token, evaluate, value);
}

int TQsCalcObjBase::GetFieldValue(const QString &token, int evaluate, double &value)
{
    return ResolveName(token, evaluate, value);
}

QStringView TQsCalcObjBase::VariableToken(QStringView operand)
{
    qsizetype end = operand.indexOf(u']');
    if (end < 0)
        return operand;
    ++end;
    // "[[A]]+" yields "[[A]]"; "[A]+" yields "[A]".
    if (end < operand.size() && operand[end] == u']')
        ++end;
    return operand.first(end);
}
