#include "unQsSubSpec.h"

#include "unQsExprTransMaker.h"
#include "unQsProject.h"

#include <cmath>

TQsSubSpec::TQsSubSpec() : TQsSubItem(false) {}

TQsSubItem *TQsSubSpec::OwnerItem() const
{
    return dynamic_cast<TQsSubItem *>(GetOwner());
}

QString TQsSubSpec::GetCalcExpression()
{
    return FCalcExpression;
}

void TQsSubSpec::SetCalcExpression(const QString &Text)
{
    AssignStoredExpression(ExprSignsToAscii(Text));
    FExpr->SetText(FCalcExpression);
    FCalced = false;
    try {
        NotifySymbolChanged();
        // The value stays as calculated (its rounding comes with every read); one that
        // cannot be rounded is no value.
        double rounded = 0;
        if (!TryRoundByDigits(qint8(QtyDigits()), FValue, rounded))
            throw EInvalidOp();
        if (TQsSubItem *item = OwnerItem())
            item->NotifyChange(this, ndUp);
    } catch (const std::exception &) {
        FExprDone = false;
        FValue = 0;
    }
}

double TQsSubSpec::GetQuantity()
{
    return RoundedValue();
}

QString TQsSubSpec::GetIndexCode() const
{
    const TQsSubItem *item = OwnerItem();
    const int index = item ? item->IndexOf(this) : -1;
    if (index < 0)
        return QString();
    return item->GetIndexCode() + u'-' + QString::number(index + 1);
}

QString TQsSubSpec::GetImpType() const
{
    return FHasSetListingQuota ? TQsSubItem::GetImpType() : QString();
}

void TQsSubSpec::SetQuotaSpec(const QString &Value)
{
    FQuotaSpec = Value;
}

QString TQsSubSpec::GetQuotaSpec() const
{
    return FHasSetListingQuota ? FQuotaSpec : QString();
}

QString TQsSubSpec::GetCalcType() const
{
    return FHasSetListingQuota ? FCalcType : QString();
}

QString TQsSubSpec::GetListingCode() const
{
    return QString();
}

int TQsSubSpec::Calculate()
{
    if (FCalced)
        return 0;
    TQsProject *project = GetProject();
    FExpr->SetText(FCalcExpression);
    if (project)
        FExpr->SetRemarkType(quint8(project->GetRemarkBracketStyle()));
    FExpr->Calculate(this);
    // A sub-spec does not wait for its inputs: a symbol whose row is not calculated yet
    // fails the evaluation, and the pool's retry calculates it again.
    TakeEvaluation(FExpr->GetCalculated());
    if (!FCalced && project)
        project->AddToCalcPool(this);
    return 0;
}

void TQsSubSpec::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    if (Direction == ndUp)
        if (auto *owner = OwnerItem() ? OwnerItem()->AsChangeNotify() : dynamic_cast<IQsChangeNotify *>(GetOwner()))
            owner->NotifyChange(this, ndUp);
    FCalced = false;
}

void TQsSubSpec::SymbolChanged(const QString &Symbol)
{
    Q_UNUSED(Symbol);
    if (FCalced && DependsOnVariables()) {
        FCalced = false;
        NotifySymbolChanged();
    }
}

void TQsSubSpec::NotifySymbolChanged()
{
    IQsProjectServices *services = ProjectServices();
    if (!services)
        return;
    if (!FSymbol.isEmpty())
        services->InvalidateCalculation(FSymbol);
    // The item's quantity follows the sub-spec's, so the users of the item's symbol hear
    // of it as well, and the item no longer counts as calculated.
    if (TQsSubItem *item = OwnerItem())
        item->NotifySymbolChanged();
    NotifyChange(this, ndUp);
}
