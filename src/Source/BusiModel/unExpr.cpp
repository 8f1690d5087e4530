/*
 * Keeps an expression text with its cached value and hands evaluation to GlobalCalcObj, which must
 * exist before Calculate is called. Calculate evaluates even when FCalculated is set, so callers
 * wanting the cache test GetCalculated first.
 */
#include "unExpr.h"

#include "unCalcObj.h"
#include "unQsError.h"

void TExpr::SetText(const QString &S)
{
    if (S == FText)
        return;
    FText = S;
    FCalculated = false;
}

void TExpr::Assign(const TExpr *Source)
{
    if (!Source || Source == this)
        return;
    FText = Source->FText;
    FValue = Source->FValue;
    FCalculated = Source->FCalculated;
}

int TExpr::Calculate(IScript *Script)
{
    QS_ASSERT(GlobalCalcObj, QStringLiteral("表达式计算器尚未创建"), "BusiModel/unExpr");
    const int result = GlobalCalcObj->Calc(Script, FText, FValue);
    // A failed evaluation leaves no value that could pass for current.
    FCalculated = result == 0;
    if (result != 0)
        FValue = 0;
    return result;
}
