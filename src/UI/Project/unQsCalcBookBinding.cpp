/*
 * Joins a grid, a data provider and a data view into one calculation book and keeps the user's
 * place while its rows are rebuilt. The constructor fills the provider's fields and the grid's
 * columns first, then links the view, and last builds the row reader that turns grid rows into
 * items. Showing a section, sizing a column and rebinding first hand the expression column's width
 * to the view, because the rows wrap with it when they are bound. A rebind closes an open cell
 * editor, makes the rows again and reopens the editor by item or creator, since row numbers do not
 * survive the rebuild.
 */
#include "unQsCalcBookBinding.h"

#include "unBusiEnvInitial.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unInstallFontSubstitutes.h"
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcBookRules.h"
#include "unQsCalcBookViewRows.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsLiveEntry.h"
#include "unQsProjectGrids.h"
#include "unQsStbFile.h"
#include "unQsSubSection.h"

#include <algorithm>

namespace {

struct TBookField
{
    const char16_t *Field;
    TCorvexProvDataType Type;
    const char16_t *Prop;
};

// The provider's fields: the grid's columns by name, the row property each reads and
// writes, and how its text converts. "Quota" has no column; the edit checks treat it as
// the item code.
constexpr TBookField BookFields[] = {
    {u"Index", cdpString, u"IndexCode"},        {u"ListingCode", cdpString, u"ListingCode"},
    {u"Selected", cdpBoolean, u"Selected"},     {u"ItemCode", cdpString, u"ItemCode"},
    {u"ItemName", cdpString, u"ItemName"},      {u"Section", cdpString, u"Section"},
    {u"WorkBook", cdpNone, u"WorkBook"},        {u"Symbol", cdpNone, u"Symbol"},
    {u"Quantity", cdpFloat, u"Quantity"},       {u"ExprNotain", cdpString, u"ExprNotain"},
    {u"PreQuantity", cdpNone, u"PreQuantity"},  {u"Differential", cdpFloat, u"Differential"},
    {u"Units", cdpString, u"Units"},            {u"SumMode", cdpString, u"SumMode"},
    {u"QuotaSpec", cdpString, u"QuotaSpec"},    {u"CalcType", cdpString, u"CalcType"},
    {u"ImpType", cdpString, u"ImpType"},        {u"Quota", cdpString, u"Quota"},
};

// Clearing first leaves the provider with exactly the fields of the table above, whatever it held
// before.
void SetupFields(TCorvexDataProvider &Provider)
{
    TCorvexProvFields *fields = Provider.Fields();
    fields->Clear();
    for (const TBookField &f : BookFields)
        fields->AddField(QString::fromUtf16(f.Field), f.Type, QString::fromUtf16(f.Prop));
}

void SetupGrid(TQsCalcBookGrid &Grid)
{
    SetupCalcBookColumns(&Grid);
    TCorvexGridColumns *columns = Grid.Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        TCorvexColumn *column = columns->GetColumn(i);
        // A column without a setting keeps what SetupCalcBookColumns gave it.
        if (const TCalcBookColumnSetting *setting = CalcBookColumnSetting(column->FieldName())) {
            column->SetCanEdit(setting->CanEdit);
            column->SetInplaceEditorCursor(setting->EditorCaret);
            column->SetUserIme(setting->OwnIme);
            column->SetImeMode(setting->ImeMode);
            column->SetDropDownRows(quint32(setting->PickListRows));
        }
    }
    // The pre-audit quantity shows in the audit mode only.
    if (TCorvexColumn *column = FindColumnByFieldName(*columns, QStringLiteral("PreQuantity")))
        column->SetVisible(false);
    Grid.SetFixedCols(0);
    Grid.SetGridViewState(gvTreeGrid);
    Grid.SetDrawExpandCellCol(0);
    Grid.SetIndentBoxLength(8);
    Grid.SetIndentBoxMargin(3);
    Grid.SetIndentLineColor(QColor(0xC0, 0xC0, 0xC0));
    Grid.SetDefaultRowHeight(18);
    InstallFontSubstitutes();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    Grid.setFont(font);
    Grid.SetMouseDownEnterEditorMode(true);
    Grid.SetInplaceEditorCursor(ecHead);
    Grid.SetDefaultDropDownRows(3);
    Grid.SetCellMargin(2);
    Grid.SetCellAutoShowHint(true);
    Grid.SetImeSrc(cvCurrentIme);
    // The options are added to those the grid already has; none is taken away.
    TGridOptions options = Grid.Options();
    for (TGridOption o : {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goColSizing,
                          goEditing})
        options += o;
    Grid.SetOptions(options);
    // Every cell takes the colour rule of what it shows, from the program's colour list.
    UseCellColors(Grid);
}

} // namespace

// Without a settings file, or without the record set, the switch reads as off. GetPropValue
// reports success with 0.
bool ReadBookSwitch(QStringView RecordSet, QStringView Field)
{
    const TQsStbRecordSet *set = SysStbFile ? SysStbFile->FindRecordSet(RecordSet.toString()) : nullptr;
    QVariant value;
    return set && set->GetPropValue(Field.toString(), value) == 0 && value.toString() == u"是";
}

void StoreBookSwitch(QStringView RecordSet, QStringView Field, bool On)
{
    TQsStbRecordSet *set = SysStbFile ? SysStbFile->FindRecordSet(RecordSet.toString()) : nullptr;
    // Leaving here also skips the save, so the file is written only after the table took the
    // value.
    if (!set || set->SetPropValue(Field.toString(), On ? QStringLiteral("是") : QStringLiteral("否")) != 0)
        return;
    try {
        SysStbFile->SaveToFile();
    } catch (const std::exception &) {
        // The switch holds for this session; the file keeps the state it had.
    }
}

TQsCalcBookBinding::TQsCalcBookBinding(TQsCalcBookGrid &Grid, TCorvexDataProvider &Provider)
    : FGrid(Grid)
    , FProvider(Provider)
    , FView(std::make_unique<TQsCalcExprBookDataView>())
{
    SetupFields(FProvider);
    SetupGrid(FGrid);
    FProvider.SetDataView(FView.get());
    FView->SetProvider(&FProvider);
    FProvider.SetComponentView(&FGrid);
    FGrid.SetDataProvider(&FProvider);
    FRows = std::make_unique<TQsCalcBookViewRows>(*FView, FProvider, FGrid);
    FGrid.RowFacts = [this](int GridRow) { return FRows->Facts(GridRow, false); };
    TakeExprColumnWidth();
}

// The grid and the provider outlive this object, so they must let go of it here, before FRows and
// FView are destroyed. RowFacts captures this and would otherwise be called on a dead binding.
TQsCalcBookBinding::~TQsCalcBookBinding()
{
    FGrid.RowFacts = nullptr;
    FGrid.SetDataProvider(nullptr);
    FProvider.SetComponentView(nullptr);
    FProvider.SetDataView(nullptr);
}

bool TQsCalcBookBinding::TakeExprColumnWidth()
{
    const TCorvexColumn *column = FindColumnByFieldName(*FGrid.Columns(), QStringLiteral("ExprNotain"));
    // False means the view's width was left alone: the column is missing, has no positive width,
    // or already matches. AfterColumnSizing relies on this to rebuild the rows only when the
    // wrapping changes.
    if (!column || column->Width() <= 0 || column->Width() == FView->GetWidth())
        return false;
    FView->SetWidth(column->Width());
    return true;
}

void TQsCalcBookBinding::ApplyStoredWidths(const TQsCalcBookColWidth &Widths)
{
    ApplyColumnWidths(*FGrid.Columns(), Widths);
    TakeExprColumnWidth();
}

bool TQsCalcBookBinding::AfterColumnSizing(TQsCalcBookColWidth &Widths)
{
    // Two separate comparisons: this one is against the width the view wraps with, the next
    // against the project's stored widths. The rows can therefore be made again although the
    // function returns false. CurrentItem() is read before the rebuild, while the row number still
    // fits the rows.
    if (TakeExprColumnWidth())
        RebindKeeping(CurrentItem());
    if (!ColumnWidthsChanged(*FGrid.Columns(), Widths))
        return false;
    StoreColumnWidths(*FGrid.Columns(), Widths);
    return true;
}

void TQsCalcBookBinding::Show(TQsSubSection *Section)
{
    // The editor closes while the view still holds the previous section, so closing it meets the
    // rows the text was typed in.
    FGrid.SetEditorMode(false);
    FShown = Section;
    FView->SetDataObject(Section);
    TakeExprColumnWidth();
    // Without a data object the view frees its rows and the grid shows none.
    FProvider.DataBind();
    // The items are the tree's roots: their rows are not indented, a sub-spec's are
    // by one step.
    if (Section)
        FGrid.SetRootObjectLayer(Section->GetLayer() + 1);
    ClampCurrentRow();
}

TObject *TQsCalcBookBinding::CurrentItem() const
{
    return FRows->ItemOfRow(FGrid.Row());
}

void TQsCalcBookBinding::Refresh(const TObject *Item)
{
    if (!FShown)
        return;
    if (Item)
        FView->RefreshItem(Item);
    else
        FProvider.RefreshView();
    ClampCurrentRow();
}

void TQsCalcBookBinding::RebindKeeping(const TObject *Item)
{
    // The editor is released before the bind because its cell is found through the old rows. On a
    // blank row kept.Item is null, so it stays open only when Item is null too, which is what
    // CurrentItem() gives there.
    TKeptEditor kept = ReleaseEditor();
    if (kept.Item != Item)
        kept.Open = false;
    TakeExprColumnWidth();
    if (FShown)
        FProvider.DataBind();
    if (kept.Open && RestoreEditor(kept))
        return;
    const int first = Item ? FRows->FirstGridRowOf(Item) : -1;
    if (first < 0) {
        ClampCurrentRow();
        return;
    }
    FGrid.SetRow(first);
}

TQsCalcBookBinding::TKeptEditor TQsCalcBookBinding::ReleaseEditor()
{
    TKeptEditor kept;
    TCorvexInplaceEdit *editor = FGrid.InplaceEditor();
    const int row = FGrid.Row();
    // The editor's text counts only when it stands on the current cell; otherwise nothing is kept
    // and kept.Open stays false.
    if (FGrid.EditorMode() && editor && FGrid.InplaceRow() == row && FGrid.InplaceCol() == FGrid.Col()) {
        kept.Item = FRows->ItemOfRow(row);
        kept.Creator = kept.Item ? nullptr : FRows->CreatorOfRow(row);
        kept.Open = kept.Item || kept.Creator;
        kept.Field = FGrid.FieldOfCol(FGrid.Col());
        kept.IsExpr = FRows->IsExprRow(row);
        kept.Text = editor->text();
        kept.Caret = editor->cursorPosition();
        if (editor->hasSelectedText()) {
            kept.SelStart = editor->selectionStart();
            kept.SelLength = int(editor->selectionLength());
        }
        if (kept.Item) {
            // The row's offset plus the caret's bytes within the row gives a place that survives
            // new wrapping: a row starting at byte 40 with the caret 5 bytes in gives 45.
            if (kept.Field == u"ExprNotain")
                kept.BytePos = FRows->ByteOffsetOfRow(row) + CaretToBytePos(kept.Text, kept.Caret, kept.IsExpr);
            // Counts the item's earlier rows of the same kind, from zero. With rows expression,
            // notation, expression, notation and the editor on the third, one expression row
            // precedes it, so KindIndex is 1.
            for (int r = FRows->FirstGridRowOf(kept.Item); r >= 0 && r < row; ++r)
                if (FRows->ItemOfRow(r) == kept.Item && FRows->IsExprRow(r) == kept.IsExpr)
                    ++kept.KindIndex;
        }
        // The cell gets back the text it has, so closing the editor writes nothing: a code
        // half typed is not looked up, and the expression column was written key by key.
        if (kept.Open)
            editor->setText(FRows->EditText(row, kept.Field));
    }
    FGrid.SetEditorMode(false);
    return kept;
}

bool TQsCalcBookBinding::RestoreEditor(const TKeptEditor &Kept)
{
    int row = -1;
    int caret = Kept.Caret;
    const bool expr = Kept.Field == u"ExprNotain";
    if (Kept.Item) {
        const int first = FRows->FirstGridRowOf(Kept.Item);
        const std::vector<TCaretRow> rows = FRows->RowsOf(Kept.Item);
        int index = -1;
        if (expr) {
            const TCaretPlace place = LocateCaretRow(rows, Kept.BytePos, Kept.IsExpr);
            // RowIndex counts from one, and 0 or a number past the rows means no place. RowIndex 3
            // becomes index 2, and with the item's first row at 10 the editor goes to row 12.
            index = place.RowIndex > 0 && size_t(place.RowIndex) <= rows.size() ? place.RowIndex - 1 : -1;
            caret = place.Caret;
        } else {
            index = RowOfKind(rows, Kept.IsExpr, Kept.KindIndex);
        }
        if (first >= 0 && index >= 0)
            row = first + index;
    } else {
        // A blank row has no item, so the first data row with the same creator is taken.
        // ReleaseEditor sets Open without an item only when there is a creator, so null is not
        // searched for.
        for (int r = FGrid.FixedRows(); r < FGrid.RowCount() && row < 0; ++r)
            if (FRows->CreatorOfRow(r) == Kept.Creator)
                row = r;
    }
    if (row < 0 || row >= FGrid.RowCount())
        return false;
    FGrid.SetRow(row);
    FGrid.SetEditorMode(true);
    TCorvexInplaceEdit *editor = FGrid.InplaceEditor();
    // Still true without an editor on the row: the current row is already placed, and the caller
    // must not move it to the item's first row.
    if (!editor || FGrid.InplaceRow() != row)
        return true;
    // The expression column's text is the item's already; every other cell gets the text
    // typed so far back, to be written when the cell is left.
    if (!expr && editor->text() != Kept.Text) {
        // The limit is raised before the text is set, because a line edit cuts its text to
        // maxLength.
        editor->setMaxLength(std::max(editor->maxLength(), int(Kept.Text.size())));
        editor->setText(Kept.Text);
    }
    // A caret at the start of the selection means it was made backwards, and a negative length
    // keeps it so. With SelStart 2 and SelLength 3, setSelection(5, -3) marks the same characters
    // as setSelection(2, 3) but leaves the caret at 2 instead of 5. SelStart is -1 without a
    // selection; the expression column gets its caret back, not its selection.
    if (!expr && Kept.SelStart >= 0 && Kept.Caret == Kept.SelStart)
        editor->setSelection(Kept.SelStart + Kept.SelLength, -Kept.SelLength);
    else if (!expr && Kept.SelStart >= 0)
        editor->setSelection(Kept.SelStart, Kept.SelLength);
    else
        editor->setCursorPosition(caret);
    return true;
}

// With one fixed row and six rows in all the range is 1 to 5, so row 8 becomes 5. Without data
// rows the upper bound would lie below the lower, which std::clamp does not allow, so the row is
// left as it is.
void TQsCalcBookBinding::ClampCurrentRow()
{
    const int last = FGrid.RowCount() - 1;
    const int firstData = FGrid.FixedRows();
    if (last < firstData)
        return;
    const int row = std::clamp(FGrid.Row(), firstData, last);
    if (row != FGrid.Row())
        FGrid.SetRow(row);
}
