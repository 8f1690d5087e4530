#include "unQsPrintDataWithRemarkView.h"

#include "unQsSubItem.h"

void TQsPrintDataItemWithRemarkList::CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                                                const QStringList &ExpressionLines)
{
    const int pairs = ReportName().contains(QStringLiteral("_审核")) ? 1 : std::max(1, LineCount);
    MakeRowPairs(Item, NotationLines, ExpressionLines, pairs, true);
}

std::unique_ptr<TQsPrintDataItemList> TQsPrintDataWithRemarkView::MakeRowList()
{
    return std::make_unique<TQsPrintDataItemWithRemarkList>(FLineWidth);
}
