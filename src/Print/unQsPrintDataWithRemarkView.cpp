/*
 * Makes print rows that carry the notation beside the expression: the view's factory supplies the
 * row list, whose row-making step gives an audit report one joined pair per item.
 */
#include "unQsPrintDataWithRemarkView.h"

#include "unQsSubItem.h"

void TQsPrintDataItemWithRemarkList::CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                                                const QStringList &ExpressionLines)
{
    if (IsAuditReport(ReportName())) {
        // One line pair holds the whole expression, so that it agrees with the quantity.
        QStringList notation = NotationLines, expression = ExpressionLines;
        JoinAuditLines(notation, expression);
        MakeRowPairs(Item, notation, expression, 1, true);
        return;
    }
    // An item with no wrapped line still gets one pair, which carries its fields.
    MakeRowPairs(Item, NotationLines, ExpressionLines, std::max(1, LineCount), true);
}

std::unique_ptr<TQsPrintDataItemList> TQsPrintDataWithRemarkView::MakeRowList()
{
    return std::make_unique<TQsPrintDataItemWithRemarkList>(FLineWidth);
}
