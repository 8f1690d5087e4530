/*
 * Holds one code and text pair, with the constructor and SetCode sharing one check.
 */
#include "unOptionItem.h"

#include "unQsError.h"

namespace {

const char kUnit[] = "CompanyPack/Pelmark/Condition/unOptionItem";

void CheckCode(const QString &code)
{
    QS_ASSERT(!code.isEmpty(), QStringLiteral("选项子项的编码不能为空"), kUnit);
}

} // namespace

TOptionItem::TOptionItem(const QString &Code, const QString &Text) : FCode(Code), FText(Text)
{
    CheckCode(Code);
}

void TOptionItem::SetCode(const QString &Value)
{
    // Checked before the assignment, so an exception raised here would leave the old code.
    CheckCode(Value);
    FCode = Value;
}

void TOptionItem::SetText(const QString &Value)
{
    FText = Value;
}
