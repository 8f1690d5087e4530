/*
 * Translates between grid rows and the calculation-book view's objects. A grid row becomes a data
 * row through FGrid, and RowObject fetches that row's object from FView; casts then tell a display
 * line from a blank row's creator. Facts copies the state of either into plain values for the cell
 * rules, while FirstGridRowOf and RowsOf go the other way, from an item to its rows. Edit text is
 * read through the provider, writes go to the row object, and Refresh has the rows made again.
 */
#include "unQsCalcBookViewRows.h"

#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unQsItemCreator.h"
#include "unQsSubItem.h"
#include "unQsSubSpec.h"

namespace {

// The position of Item among its owner's children, and their number.
void ChildPlace(const TQsSubItem &Item, int &Index, int &Count)
{
    const auto *owner = dynamic_cast<const IList *>(Item.GetOwner());
    // An item whose owner is no list gets 0 and 0, for which CalcBookMoveStates allows no move.
    Index = owner ? owner->IndexOf(&Item) : 0;
    Count = owner ? owner->Count() : 0;
}

} // namespace

TQsCalcBookViewRows::TQsCalcBookViewRows(TQsCalcExprBookDataView &View, TCorvexDataProvider &Provider,
                                         TCorvexGrid &Grid)
    : FView(View), FProvider(Provider), FGrid(Grid)
{
}

TObject *TQsCalcBookViewRows::RowObject(int GridRow) const
{
    const int dataRow = FGrid.RowToDataRow(GridRow);
    // Negative data rows stop here. For others the view may first make the rows of the whole
    // block, so even a read can fill in row objects.
    return dataRow >= 0 ? FView.GetRowObject(dataRow) : nullptr;
}

TQsCalcExprBookRowItem *TQsCalcBookViewRows::RowAt(int GridRow) const
{
    return dynamic_cast<TQsCalcExprBookRowItem *>(RowObject(GridRow));
}

TCalcBookRowFacts TQsCalcBookViewRows::Facts(int GridRow, bool WithPlace) const
{
    TCalcBookRowFacts facts;
    TObject *obj = RowObject(GridRow);
    if (auto *creator = dynamic_cast<TQsItemCreator *>(obj)) {
        // A blank row sets only Kind and Checked; the other facts keep their defaults, so rules
        // must test Kind before reading them.
        facts.Kind = creator->GetItemClass().ClassName() == u"TQsSubSpec" ? TCalcBookRowFacts::rkSubSpecBlank
                                                                          : TCalcBookRowFacts::rkItemBlank;
        facts.Checked = creator->GetSelected();
        return facts;
    }
    auto *row = dynamic_cast<TQsCalcExprBookRowItem *>(obj);
    TQsSubItem *item = row ? row->GetSubItem() : nullptr;
    // Kind is still rkNone here, which covers title rows, rows past the data and lines without an
    // item.
    if (!item)
        return facts;
    facts.Kind = TCalcBookRowFacts::rkLine;
    auto *spec = dynamic_cast<TQsSubSpec *>(item);
    facts.SubSpec = spec != nullptr;
    facts.Head = row->IsHeadRow();
    facts.IsExpr = row->GetIsExpr();
    // Either reason closes the expression cell: the row's own read-only state or its showing the
    // sum of the sub-specs.
    facts.ExprReadOnly = row->IsExprReadOnly() || row->ShowsSubSpecSum();
    facts.Position = row->GetItemIndex();
    facts.ListCount = row->RowList()->Count();
    facts.ImpType = spec ? QString() : item->GetImpType();
    facts.SumMode = item->GetSumMode();
    // Each sub-spec of an item with three reports 3, the same as the item; a sub-spec without an
    // owner counts its own children.
    const TQsSubItem *counted = spec && spec->OwnerItem() ? spec->OwnerItem() : item;
    facts.SubSpecCount = counted->Count();
    facts.HasSetListingQuota = item->GetHasSetListingQuota();
    facts.Checked = item->GetSelected();
    if (WithPlace)
        ChildPlace(*item, facts.ChildIndex, facts.ChildCount);
    return facts;
}

TObject *TQsCalcBookViewRows::ItemOfRow(int GridRow) const
{
    const TQsCalcExprBookRowItem *row = RowAt(GridRow);
    return row ? row->GetSubItem() : nullptr;
}

TQsItemCreator *TQsCalcBookViewRows::CreatorOfRow(int GridRow) const
{
    return dynamic_cast<TQsItemCreator *>(RowObject(GridRow));
}

bool TQsCalcBookViewRows::IsExprRow(int GridRow) const
{
    const TQsCalcExprBookRowItem *row = RowAt(GridRow);
    return row && row->GetIsExpr();
}

int TQsCalcBookViewRows::ByteOffsetOfRow(int GridRow) const
{
    const TQsCalcExprBookRowItem *row = RowAt(GridRow);
    // A negative offset from the list is raised to 0, the answer also given for a row that is no
    // display line.
    return row && row->RowList() ? std::max(row->RowList()->ByteOffsetOf(row), 0) : 0;
}

QString TQsCalcBookViewRows::EditText(int GridRow, const QString &FieldName) const
{
    QString text;
    FProvider.GetEditText(FGrid.RowToDataRow(GridRow), FieldName, text);
    return text;
}

int TQsCalcBookViewRows::WriteRow(int GridRow, const QString &FieldName, const QString &Text)
{
    TQsCalcExprBookRowItem *row = RowAt(GridRow);
    // Where the grid row has no display line nothing is written and 1 comes back; otherwise the
    // result is SetPropValue's own.
    return row ? row->SetPropValue(FieldName, Text) : 1;
}

int TQsCalcBookViewRows::FirstGridRowOf(const TObject *Item) const
{
    const int first = FView.FirstRowIndex(Item);
    // Tested before the conversion, so that "not found" is not turned into a grid row number.
    return first < 0 ? -1 : FGrid.DataRowToRow(first);
}

std::vector<TCaretRow> TQsCalcBookViewRows::RowsOf(const TObject *Item) const
{
    std::vector<TCaretRow> rows;
    if (const TQsCalcExprBookRowItemList *list = FView.FindRowList(Item)) {
        rows.reserve(size_t(list->Count()));
        // Runs over the whole list, not just ListedRowCount, so the result can hold more rows than
        // the grid shows for the item.
        for (int i = 0; i < list->Count(); ++i) {
            const TQsCalcExprBookRowItem *row = list->Row(i);
            const QString text = row->GetExprNotain();
            rows.push_back({row->GetIsExpr(), text});
        }
    }
    return rows;
}

void TQsCalcBookViewRows::Refresh(const TObject *Item)
{
    // Row pointers taken earlier must not be used after this: the view frees the row lists it
    // replaces.
    if (Item)
        FView.RefreshItem(Item);
    else
        FProvider.RefreshView();
}
