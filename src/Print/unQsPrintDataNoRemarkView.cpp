/*
 * Builds print rows whose notation side stays blank: the expression alone is wrapped to the line
 * width and decides the number of row pairs, and the view makes row lists of this kind in place of
 * the base ones.
 */
#include "unQsPrintDataNoRemarkView.h"

#include "unQsSubItem.h"

void TQsPrintDataItemNoRemarkList::WrapSubItem(TQsSubItem *Item, QStringList &NotationLines, int &LineCount,
                                               QStringList &ExpressionLines)
{
    Q_UNUSED(NotationLines);
    FWrapHandler.Clear();
    FNotationLines.clear();
    FExpressionLines.clear();
    QString expression;
    GetDisplayExpression(Item, expression);
    FExpressionLines << expression;
    if (FLineWidth == 0) {
        LineCount = 1;
        return;
    }
    FWrapHandler.AddLineWidth(FLineWidth);
    FWrapHandler.WrapTexts(FNotationLines, FExpressionLines);
    ExpressionLines = FWrapHandler.WrappedExpression();
    // An empty expression wraps to no lines at all; the blank line keeps LineCount at 1 or more.
    if (ExpressionLines.isEmpty())
        ExpressionLines << QString();
    LineCount = int(ExpressionLines.size());
}

void TQsPrintDataItemNoRemarkList::CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                                              const QStringList &ExpressionLines)
{
    Q_UNUSED(LineCount);
    MakeRowPairs(Item, NotationLines, ExpressionLines, std::max<int>(1, int(ExpressionLines.size())), false);
}

std::unique_ptr<TQsPrintDataItemList> TQsPrintDataNoRemarkView::MakeRowList()
{
    return std::make_unique<TQsPrintDataItemNoRemarkList>(FLineWidth);
}
