#pragma once

// The calculation-book rows with the notation column printed.

#include "unQsPrintDataView.h"

class TQsPrintDataItemWithRemarkList : public TQsPrintDataItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    using TQsPrintDataItemList::TQsPrintDataItemList;

    // One line pair per display line; only the first when the report being printed is an
    // audit report (its name contains "_审核").
    void CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                    const QStringList &ExpressionLines) override;
};

class TQsPrintDataWithRemarkView : public TQsPrintDataView
{
    Q_GADGET
    QS_GADGET_META

protected:
    std::unique_ptr<TQsPrintDataItemList> MakeRowList() override;
};
