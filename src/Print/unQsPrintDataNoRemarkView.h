#pragma once

// The calculation-book rows without the notation column: every line pair carries only its
// expression line. An item whose quantity is 0 is printed like any other: leaving out one
// row would shift the pairing of every later row of the sub-section.

#include "unQsPrintDataView.h"

class TQsPrintDataItemNoRemarkList : public TQsPrintDataItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    using TQsPrintDataItemList::TQsPrintDataItemList;

    // The expression alone is wrapped; at least one (empty) line.
    void WrapSubItem(TQsSubItem *Item, QStringList &NotationLines, int &LineCount, QStringList &ExpressionLines) override;
    // One line pair per expression line; the notation rows stay empty.
    void CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                    const QStringList &ExpressionLines) override;
};

class TQsPrintDataNoRemarkView : public TQsPrintDataView
{
    Q_GADGET
    QS_GADGET_META

protected:
    std::unique_ptr<TQsPrintDataItemList> MakeRowList() override;
};
