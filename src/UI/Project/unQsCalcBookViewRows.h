#pragma once

// The calculation-book view as the live path and the grid's cell rules see it: grid rows
// (below the grid's title rows) turned into the items, blank rows, display lines and facts
// of the view's rows. It keeps no row: every answer is read from the view as it is now.

#include "unQsCalcBookRules.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsLiveEntryPath.h"

class TCorvexDataProvider;
class TCorvexGrid;

class TQsCalcBookViewRows : public ICalcBookLiveRows
{
public:
    // All three are not owned and must outlive this object; the view is the provider's.
    TQsCalcBookViewRows(TQsCalcExprBookDataView &View, TCorvexDataProvider &Provider, TCorvexGrid &Grid);

    // The view's row of a grid row; null for a blank row, a title row or past the rows.
    TQsCalcExprBookRowItem *RowAt(int GridRow) const;
    // What the cell rules of the calculation book know of a grid row. The item's place
    // among its owner's children (ChildIndex, ChildCount) costs a search of the owner's
    // list and only the move commands ask for it: WithPlace false leaves it 0, for the
    // rules that run for every painted cell.
    TCalcBookRowFacts Facts(int GridRow, bool WithPlace = true) const;

    // ICalcBookLiveRows
    TObject *ItemOfRow(int GridRow) const override;
    TQsItemCreator *CreatorOfRow(int GridRow) const override;
    bool IsExprRow(int GridRow) const override;
    int ByteOffsetOfRow(int GridRow) const override;
    QString EditText(int GridRow, const QString &FieldName) const override;
    int WriteRow(int GridRow, const QString &FieldName, const QString &Text) override;
    int FirstGridRowOf(const TObject *Item) const override;
    std::vector<TCaretRow> RowsOf(const TObject *Item) const override;
    // Only Item's rows are made again (all rows for null); the grid repaints.
    void Refresh(const TObject *Item) override;

private:
    TObject *RowObject(int GridRow) const;

    TQsCalcExprBookDataView &FView;
    TCorvexDataProvider &FProvider;
    TCorvexGrid &FGrid;
};
