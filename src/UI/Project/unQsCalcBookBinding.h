#pragma once

// The calculation book of a project window, bound: the grid's columns and the provider's
// fields, the data view over the shown sub-section, the rows the live path and the cell
// rules read through it, and the cell colours of the colour rules. The window keeps one
// and hands it the sub-section to show; the binding keeps no business item across a
// change of sub-section, and callers hold items, never rows.

#include <QString>
#include <QStringView>

#include <memory>

class TCorvexDataProvider;
class TObject;
class TQsCalcBookGrid;
class TQsCalcBookViewRows;
class TQsCalcBookColWidth;
class TQsCalcExprBookDataView;
class TQsSubSection;

// A view switch of the calculation book as the settings table keeps it: the value "是" of
// Field in the key-value record set RecordSet ("Notation"/"ShowNotation",
// "Creator"/"ShowCreator"). A missing value or any other reads as off.
bool ReadBookSwitch(QStringView RecordSet, QStringView Field);
// Stores "是" or "否" where the table has the key, and saves the settings file then.
void StoreBookSwitch(QStringView RecordSet, QStringView Field, bool On);

class TQsCalcBookBinding
{
public:
    // Sets up the grid and the provider (columns, fields, the grid's look, the cell
    // colours of the program's colour rules) and links the view both ways. Neither is
    // owned; both must outlive the binding.
    TQsCalcBookBinding(TQsCalcBookGrid &Grid, TCorvexDataProvider &Provider);
    ~TQsCalcBookBinding();
    TQsCalcBookBinding(const TQsCalcBookBinding &) = delete;
    TQsCalcBookBinding &operator=(const TQsCalcBookBinding &) = delete;

    TQsCalcExprBookDataView &View() const { return *FView; }
    TQsCalcBookViewRows &Rows() const { return *FRows; }

    // Shows the rows of Section (none for null): the view wraps with the width of the
    // expression column and the grid binds; the current row is clamped.
    void Show(TQsSubSection *Section);
    TQsSubSection *Shown() const { return FShown; }

    // The item (list or quota item, or sub-spec) of the current row; null on a blank
    // row or without rows.
    TObject *CurrentItem() const;
    // Rows made again after a model change: of Item's item alone, or all with null; the
    // current row stays where it was, clamped to the rows.
    void Refresh(const TObject *Item = nullptr);
    // All rows made again, under the view switches as they are now, and the current row
    // put on the first row of Item (kept in view), else clamped. A cell editor open on
    // Item (or on a blank row) stays open on the same cell of the rows made again, with
    // the text typed so far, uncommitted, and its caret: the rows are made again while the
    // user types (the scroll bar that the rows come to need narrows the columns).
    void RebindKeeping(const TObject *Item);

    // The view wraps with this width the next time it builds rows; true when it changed.
    bool TakeExprColumnWidth();

    // A project's stored widths given to the columns of the fields they map (after a file
    // was opened); the rows wrap with the expression column's the next time they are made.
    void ApplyStoredWidths(const TQsCalcBookColWidth &Widths);
    // After the user sized a column: a new width of the expression column makes the rows
    // again, wrapped with it (the current item kept); every width that differs from the
    // stored ones is stored. True when anything was stored: the project is then modified.
    bool AfterColumnSizing(TQsCalcBookColWidth &Widths);

private:
    // The open cell editor across a rebuild of the rows: its cell by the item and the
    // row's place among the item's rows of its kind (or the blank row by its creator), and
    // what it holds.
    struct TKeptEditor
    {
        bool Open = false;
        const TObject *Item = nullptr;
        const TObject *Creator = nullptr;
        QString Field;
        bool IsExpr = false;
        int KindIndex = 0;
        // The caret in the item's whole expression or notation, in GBK bytes: the rows of
        // the expression column wrap anew.
        int BytePos = 0;
        QString Text;
        int Caret = 0;
        int SelStart = -1;
        int SelLength = 0;
    };
    // Takes the open editor's state and closes it without writing its text anywhere.
    TKeptEditor ReleaseEditor();
    // Opens the editor again on the kept cell of the rows as they are now; false when the
    // cell is gone.
    bool RestoreEditor(const TKeptEditor &Kept);
    void ClampCurrentRow();

    TQsCalcBookGrid &FGrid;
    TCorvexDataProvider &FProvider;
    std::unique_ptr<TQsCalcExprBookDataView> FView;
    std::unique_ptr<TQsCalcBookViewRows> FRows;
    TQsSubSection *FShown = nullptr;
};
