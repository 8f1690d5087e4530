#pragma once

// The live path of the calculation book: every change of the expression editor is written
// at once through the row into the item, the project calculates, the rows of the item are
// made again (its text may now wrap differently) and the editor goes back to the row and
// character where the caret belongs; the blank rows make new items and sub-specs
// at the first keystroke; the editor's font colour shows whether the item calculates.
//
// The rows come from ICalcBookLiveRows, which the calculation-book view answers; the path
// keeps no row across a write, only items.

#include "unQsLiveEntry.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TObject;
class TfrmQuotietyInputBox;
class TQsCalcBookGrid;
class TQsItemCreator;
class TQsProject;
class TQsSubItem;

class ICalcBookLiveRows
{
public:
    virtual ~ICalcBookLiveRows() = default;
    // The item (list or quota item, or sub-spec) of a grid row's display line;
    // null for a blank row or no row.
    virtual TObject *ItemOfRow(int GridRow) const = 0;
    // The blank row's creator; null for any other row.
    virtual TQsItemCreator *CreatorOfRow(int GridRow) const = 0;
    virtual bool IsExprRow(int GridRow) const = 0;
    // Where the row's text begins in its item's whole expression or notation, in GBK bytes.
    virtual int ByteOffsetOfRow(int GridRow) const = 0;
    // The cell's edit text as the provider gives it.
    virtual QString EditText(int GridRow, const QString &FieldName) const = 0;
    // Writes a field through the row (0 when written).
    virtual int WriteRow(int GridRow, const QString &FieldName, const QString &Text) = 0;
    // The grid row of the first row of Item; -1 when it has none.
    virtual int FirstGridRowOf(const TObject *Item) const = 0;
    // The rows of Item's row list, in order.
    virtual std::vector<TCaretRow> RowsOf(const TObject *Item) const = 0;
    // Makes the rows again after a change of Item (null: all rows) and repaints.
    virtual void Refresh(const TObject *Item) = 0;
};

class TQsLiveEntryPath
{
public:
    TQsLiveEntryPath(TQsCalcBookGrid *Grid, ICalcBookLiveRows *Rows, std::function<TQsProject *()> Project);

    // The editor's change event.
    void EditorChange();
    // The font colour of the editor by the current row's calculation state.
    void ColorEditor();

    // Before the provider writes a cell that was left: the field checks and conversions.
    // HRValue becomes non-zero to refuse the value (the grid restores the old text).
    void BeforeSetEditText(int GridRow, int &HRValue, QVariant &Value, const QString &FieldName);
    // After a write that was not refused: the project calculates and the rows are made
    // again.
    void AfterSetEditText(int GridRow, const QString &FieldName);
    // The coefficient button of an item summed from its sub-specs: the box asks
    // for the coefficient, which the item keeps as text. True when it was changed.
    bool EditCoefficient(int GridRow, TfrmQuotietyInputBox &Box, const std::function<int()> &Exec);

    // A code committed into the code cell (or the quota) of Item, looked up in the library;
    // the item when it was found and filled. Unset: no look-up.
    std::function<TQsSubItem *(TQsSubItem *Item, const QString &Code)> ApplyItemCode;
    // The sub-section tree shows a list item's code and name, and which items are list items.
    std::function<void()> RebuildTree;

private:
    void WriteCellLive(int GridRow, const QString &Text, const QString &FieldName, int BytePos);
    void CreateItemFromBlankRow(int CaretPos, const QString &Text, TQsItemCreator *Creator, const QString &FieldName);
    // Puts the editor on the row of Item that holds the byte offset, at its character.
    void PlaceCaret(const TObject *Item, int BytePos, bool IsExprKind);

    TQsCalcBookGrid *FGrid;
    ICalcBookLiveRows *FRows;
    std::function<TQsProject *()> FProject;
    bool FBusy = false;
};
