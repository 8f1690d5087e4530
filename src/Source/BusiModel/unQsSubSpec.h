#pragma once

// A sub-spec row (子规格) under a list or quota item: its own expression and quantity,
// which the item in summed mode adds up and multiplies by its coefficient. One whose code
// came from the quota and list library (HasSetListingQuota) also shows its specialty,
// import type and calculation type, and the tender exports write it as a quota row of its
// item.
//
// Stored inside its item as <SubSpec ID=".." Section=".." ...></SubSpec>.

#include "unQsSubItem.h"

class TQsSubSpec : public TQsSubItem
{
    Q_GADGET
    QS_GADGET_META

public:
    // The item's defaults; a sub-spec has no creator row.
    TQsSubSpec();

    // The stored expression, unchanged (no summed form, no same-quota steps).
    QString GetCalcExpression() override;
    // Always: stores, resets the calculated state, sends the notices, rounds the value and
    // tells the owning item.
    void SetCalcExpression(const QString &Text) override;
    double GetQuantity() override;
    // The item's IndexCode, "-", the 1-based position among the item's sub-specs.
    QString GetIndexCode() const override;
    // The next three read empty unless HasSetListingQuota is set.
    QString GetImpType() const override;
    void SetQuotaSpec(const QString &Value) override;
    QString GetQuotaSpec() const override;
    QString GetCalcType() const override;
    // Always empty.
    QString GetListingCode() const override;

    // Evaluates without waiting for inputs; a failure waits in the project's pool. 0.
    int Calculate() override;
    void NotifyChange(TObject *Sender, quint8 Direction) override;
    void SymbolChanged(const QString &Symbol) override;
    void NotifySymbolChanged() override;

    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

    // The owning item, null when the owner is none.
    TQsSubItem *OwnerItem() const;

protected:
    // Same-quota markers mean nothing in a sub-spec.
    bool NeedsRowBelow() override { return false; }
};
