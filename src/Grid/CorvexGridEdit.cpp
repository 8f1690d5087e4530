// TCorvexGrid: the commit of a cell, the editor's placement and caret, the move to the
// next editable cell, keys and mouse, row selection, and the input method per cell.

#include "CorvexGrid.h"

#include "unImeControl.h"
#include "unPlainToolTip.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// The commit

void TCorvexGrid::RememberEditorRow()
{
    // Each call counts as a new filling of the editor. UpdateEdit compares this counter with
    // FCaretPlacedFill to tell a fresh filling from a repeated call, so it must go up even when no
    // row object can be taken below.
    ++FEditorFills;
    FEditorRow = TEditorRow();
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (!provider)
        return;
    const int dataRow = RowToDataRow(Row());
    if (dataRow < 0 || dataRow >= provider->GetRowCount())
        return;
    // The editor is tied to the row's object, not to its number, because a rebuild can renumber
    // the rows while the editor is open. A provider that gives no object leaves Taken false, and
    // LocateEditorRow then accepts the row number as it stands.
    if (TObject *obj = provider->GetRowDataObj(dataRow)) {
        FEditorRow.Taken = true;
        FEditorRow.Object = TObjectWatch(obj);
    }
}

// Finds the row that now holds the object the editor was opened on, and rewrites ARow if it moved.
// If the object was at data row 3 and two rows came in above it, the scan finds it at i = 5 and
// ARow becomes the grid row of 5. False means the object or the provider is gone, or no row holds
// the object; ARow is then unchanged.
bool TCorvexGrid::LocateEditorRow(int &ARow)
{
    if (!FEditorRow.Taken)
        return true;
    TObject *obj = FEditorRow.Object.Get();
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (!obj || !provider)
        return false;
    // Testing the given row first spares the scan in the usual case, and keeps ARow if the
    // provider returns the same object for several rows.
    if (provider->GetRowDataObj(RowToDataRow(ARow)) == obj)
        return true;
    // A rebuild moved the object to another row (rows inserted above it).
    const int count = provider->GetRowCount();
    for (int i = 0; i < count; ++i)
        if (provider->GetRowDataObj(i) == obj) {
            ARow = DataRowToRow(i);
            return true;
        }
    return false;
}

void TCorvexGrid::SetEditText(int ACol, int ARow, const QString &Value)
{
    // Only text for the cell the editor stands on is checked against the remembered object. Text
    // set for another cell goes to the row number given.
    const bool fromEditor = ACol == InplaceCol() && ARow == InplaceRow();
    int row = ARow;
    // The row the editor was opened on is gone (the rows were rebuilt without it): its text
    // belongs to no row that is left.
    if (fromEditor && !LocateEditorRow(row))
        return;
    Commit(ACol, row, Value, fromEditor);
}

// Writes one cell in a fixed order: compare with the stored text, ask OnBeforeChanged, tell
// OnSetEditText, write to the provider, and only after a successful write call DoChange and
// OnAfterChanged. Any early return skips all the later steps.
void TCorvexGrid::Commit(int ACol, int ARow, const QString &Value, bool FromEditor)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    const TCorvexColumn *column = ColumnOf(ACol);
    // Without a provider or a column there is nothing to compare with or write to, so
    // OnSetEditText alone gets the text, with an empty field name.
    if (!provider || !column) {
        QString value = Value;
        if (OnSetEditText)
            OnSetEditText(this, ACol, ARow, QString(), value);
        return;
    }
    const QString fieldName = column->FieldName();
    const int dataRow = RowToDataRow(ARow);
    QString oldValue;
    provider->GetEditText(dataRow, fieldName, oldValue);
    QString newValue = Value;
    // Unchanged text stops here, so closing an editor in which nothing was altered raises no
    // events and writes nothing.
    if (newValue == oldValue)
        return;
    bool canChange = true;
    if (OnBeforeChanged)
        OnBeforeChanged(this, ACol, ARow, fieldName, oldValue, newValue, canChange);
    if (!canChange)
        return;
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, fieldName, newValue);
    // The handlers above run form code that may have detached the provider, so the pointer fetched
    // at the start can't be relied on any more.
    provider = FDataProvider.Get();
    if (!provider)
        return;
    // Zero means the provider took the value; anything else is a refusal.
    if (provider->SetEditText(dataRow, fieldName, newValue) != 0) {
        // Refused: the editor shows the cell's text again, still open where it was.
        if (TCorvexGridInplaceEdit *editor = InplaceEditor(); editor && FromEditor) {
            editor->setText(oldValue);
            // The editor is shown again only while it stands on the current cell. After
            // SelectNextEditableCell the current cell is already another one, and the editor must
            // not be brought back for the cell just left.
            if (EditorMode() && InplaceCol() == Col() && InplaceRow() == Row())
                ShowInplaceEditor();
        }
        return;
    }
    DoChange();
    if (OnAfterChanged)
        OnAfterChanged(this, ACol, ARow, fieldName, oldValue, newValue);
}

void TCorvexGrid::EditButtonClick()
{
    if (!OnEditButtonClick)
        return;
    // The text is read before the handler runs so that a change can be detected afterwards. The
    // editor is fetched again after the call, since the handler may have closed or replaced it.
    TCorvexGridInplaceEdit *editor = InplaceEditor();
    const QString before = editor ? editor->GetText() : QString();
    QString value = before;
    bool dataChanged = false;
    OnEditButtonClick(this, Col(), Row(), FieldNameOf(Col()), value, dataChanged);
    // The new text is committed later, like typed text.
    if (value != before)
        if (TCorvexGridInplaceEdit *current = InplaceEditor())
            current->ReplaceTextByUser(value);
    // Set when the handler changed the data itself; this is separate from new text in value, and
    // both can happen in one click.
    if (dataChanged) {
        DoChange();
        Repaint();
    }
}

// ---------------------------------------------------------------------------------------
// The editor and the current cell

bool TCorvexGrid::CanEditShow()
{
    return TCorvexBaseGrid::CanEditShow() && GetCellCanEdit(Col(), Row());
}

void TCorvexGrid::UpdateEdit()
{
    TCorvexBaseGrid::UpdateEdit();
    if (!CanEditShow())
        return;
    TCorvexGridInplaceEdit *editor = InplaceEditor();
    // The editor can still stand on the cell being left, as after MoveColRowKeepEditor. It must
    // not be shown or given a caret for a cell it doesn't hold.
    if (!editor || InplaceCol() != Col() || InplaceRow() != Row())
        return;
    ShowInplaceEditor();
    // Caret and list once per filling: later calls (a mouse release, the focus coming
    // back) leave the caret where the user or the form put it.
    if (FCaretPlacedFill == FEditorFills)
        return;
    // With FEditorFills at 5, the first call stores 5 and places the caret; further calls return
    // above until RememberEditorRow makes it 6.
    FCaretPlacedFill = FEditorFills;
    PlaceEditorCaret(Col(), Row());
    if (FMouseDownEnterEditorMode
        && (editor->EditStyle() == TCorvexEditStyle::PickList || editor->EditStyle() == TCorvexEditStyle::Calendar))
        editor->DropDown();
}

void TCorvexGrid::PlaceEditorCaret(int ACol, int ARow)
{
    TCorvexGridInplaceEdit *editor = InplaceEditor();
    if (!editor)
        return;
    switch (GetInplaceEditorCursor(ACol, ARow)) {
    case ecHead:
        editor->deselect();
        editor->home(false);
        break;
    case ecTail:
        editor->deselect();
        editor->end(false);
        break;
    case ecSelectAll:
        editor->selectAll();
        break;
    case ecNone:
        // With no cursor rule for the cell, the whole text is selected unless a selection start
        // was already set, which is then kept.
        if (!editor->SelStartSet())
            editor->selectAll();
        break;
    }
}

bool TCorvexGrid::SelectCell(int ACol, int ARow)
{
    // The base grid's answer is the starting value and OnSelectCell has the last word; it can turn
    // the answer either way.
    bool canSelect = TCorvexBaseGrid::SelectCell(ACol, ARow);
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, canSelect);
    // Without focus the input method is left alone; focusInEvent switches it for the current cell
    // once the grid gets the focus.
    if (hasFocus())
        SwitchImeForCell(ACol, ARow);
    // Passes the answer to MoveColRow, which has no other way to learn whether the move was
    // accepted.
    FSelectAccepted = canSelect;
    return canSelect;
}

void TCorvexGrid::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    const int oldCol = Col();
    const int oldRow = Row();
    // Cleared before the move so that an answer from an earlier SelectCell can't raise
    // OnAfterSelectCell for a move that was refused or never asked.
    FSelectAccepted = false;
    // Cells of the fixed rows and columns are on screen already.
    const bool show = Show && ACol >= FixedCols() && ARow >= FixedRows();
    TCorvexBaseGrid::MoveColRow(ACol, ARow, MoveAnchor, show);
    if (FSelectAccepted && OnAfterSelectCell)
        OnAfterSelectCell(this, oldCol, oldRow, Col(), Row());
}

// Scans row by row from the cell after the given one and doesn't wrap from the last row to the
// top. With 5 columns, 1 of them fixed, a start at column 4 of row 2 goes on at column 1 of row 3.
// If nothing editable follows, the outputs keep the starting cell. Note that NextRow comes before
// NextCol.
void TCorvexGrid::GetNextEditableCell(int ACol, int ARow, int &NextRow, int &NextCol)
{
    NextRow = ARow;
    NextCol = ACol;
    const int colCount = ColCount();
    const int rowCount = RowCount();
    int col = ACol;
    int row = ARow;
    for (;;) {
        if (++col >= colCount) {
            col = FixedCols();
            if (++row >= rowCount)
                return;
            // With no columns beyond the fixed ones, the reset column is itself out of range;
            // going round again lets the row count end the loop.
            if (col >= colCount)
                continue;
        }
        const TCorvexColumn *column = ColumnOf(col);
        if (column && column->Visible() && GetCellCanEdit(col, row)) {
            NextRow = row;
            NextCol = col;
            return;
        }
    }
}

void TCorvexGrid::SelectNextEditableCell()
{
    const int curCol = Col();
    const int curRow = Row();
    int nextRow = curRow;
    int nextCol = curCol;
    GetNextEditableCell(curCol, curRow, nextRow, nextCol);
    // The handler may redirect the move, or cancel it by giving back the current cell. It takes
    // the column before the row, the reverse of GetNextEditableCell.
    if (OnSelectNextCell)
        OnSelectNextCell(this, curCol, curRow, nextCol, nextRow);
    if (nextCol == curCol && nextRow == curRow)
        return;
    // The editor stays on its cell: Enter closes it right after, which writes its text
    // there.
    MoveColRowKeepEditor(nextCol, nextRow, false, true);
}

// ---------------------------------------------------------------------------------------
// Keys

void TCorvexGrid::SetAllRowsSelected(bool Value)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (!provider)
        return;
    const int count = provider->GetRowCount();
    for (int i = 0; i < count; ++i)
        provider->SetRowSelected(i, Value);
}

// False means nothing was done, and KeyDown then lets the key go on. Mode is 1 to open and -1 to
// close.
bool TCorvexGrid::ExpandCurrentRow(int Mode)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    const int dataRow = RowToDataRow(Row());
    if (!provider || FGridViewState == gvNormal || dataRow < 0 || dataRow >= provider->GetRowCount())
        return false;
    // The editor is closed while its row number still holds, because expanding or collapsing
    // renumbers the rows below.
    if (EditorMode())
        SetEditorMode(false);
    provider->SetRowExpanded(dataRow, Mode);
    AfterRowsExpanded();
    return true;
}

void TCorvexGrid::AfterRowsExpanded()
{
    // Collapsing many rows can leave the current row past the end: it comes back to the
    // last row.
    UpdateScrollRange();
    Repaint();
}

bool TCorvexGrid::IsRowSelectionKey(int Key, Qt::KeyboardModifiers Shift) const
{
    // Only Ctrl counts: Shift or Alt held as well makes no difference.
    return FDataProvider.Get() && Shift.testFlag(Qt::ControlModifier)
        && (Key == Qt::Key_A || Key == Qt::Key_I || Key == Qt::Key_Z);
}

bool TCorvexGrid::TakesEditorKey(int Key, Qt::KeyboardModifiers Shift) const
{
    // Sharing the test with KeyDown keeps this answer in step with the keys that are really
    // handled there.
    return IsRowSelectionKey(Key, Shift);
}

void TCorvexGrid::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    // Alt+Right and Alt+Left open and close the current row of a tree.
    if ((Key == Qt::Key_Right || Key == Qt::Key_Left) && (Shift & ~Qt::KeypadModifier) == Qt::AltModifier
        && ExpandCurrentRow(Key == Qt::Key_Right ? 1 : -1)) {
        // Zeroing the key marks it as used. The test above masks out the keypad modifier because
        // Qt sets it for arrow keys on some platforms.
        Key = 0;
        return;
    }
    if (IsRowSelectionKey(Key, Shift)) {
        switch (Key) {
        case Qt::Key_A:
            SetAllRowsSelected(true);
            SetEditorMode(false);
            Repaint();
            break;
        case Qt::Key_I: {
            // The provider needs no check here, since IsRowSelectionKey is false without one. The
            // editor closes only if the provider accepted the change.
            const int dataRow = RowToDataRow(Row());
            if (provider->SetRowSelected(dataRow, !provider->GetRowSelected(dataRow)) == 0) {
                SetEditorMode(false);
                Repaint();
            }
            break;
        }
        case Qt::Key_Z:
            SetAllRowsSelected(false);
            SetEditorMode(false);
            Repaint();
            break;
        default:
            break;
        }
    }
    // The row selection keys are not zeroed, so the base grid sees them too.
    TCorvexBaseGrid::KeyDown(Key, Shift);
}

void TCorvexGrid::KeyPress(QChar &Key)
{
    if (Key == QLatin1Char('\r')) {
        if (!GetCellCanEdit(Col(), Row())) {
            // Enter moves on like Tab, after this key is done with.
            Key = QChar();
            // Posting needs an event made with new, as Qt's event queue takes ownership and
            // deletes it.
            QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
            return;
        }
        // The move must come before the base grid handles Enter, because that closes the editor.
        if (EditorMode())
            SelectNextEditableCell();
    }
    TCorvexBaseGrid::KeyPress(Key);
}

// ---------------------------------------------------------------------------------------
// Mouse

bool TCorvexGrid::ToggleCheckBoxCell(int ACol, int ARow)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    QString text;
    if (provider->GetText(RowToDataRow(ARow), FieldNameOf(ACol), text) == 0) {
        if (EditorMode())
            SetEditorMode(false);
        // Any text other than the checked one, empty text included, turns into checked. Going
        // through SetEditText gives the click the same events and refusal as typed text.
        SetEditText(ACol, ARow, text == CheckedCellText() ? UncheckedCellText() : CheckedCellText());
        UpdateScrollRange();
    }
    Repaint();
    return true;
}

// True tells MouseDown that the click is used up. The caller must have made sure that there is a
// provider.
bool TCorvexGrid::PressTreeBox(int ACol, int ARow, int X, int Y)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    const int dataRow = RowToDataRow(ARow);
    if (!CanDrawExpandCell(ACol, ARow) || dataRow < 0 || dataRow >= provider->GetRowCount())
        return false;
    const QRect box = ExpandBoxRect(CellRect(ACol, ARow), GetRowLayer(ARow));
    if (box.width() <= 0)
        return false;
    // The edges are left plus width and top plus height, both inclusive: a box at 20 with width 9
    // takes X from 20 to 29, one pixel further than QRect::right() would give.
    const int right = box.left() + box.width();
    const int bottom = box.top() + box.height();
    if (X >= box.left() && X <= right && Y >= box.top() && Y <= bottom) {
        if (EditorMode())
            SetEditorMode(false);
        provider->SetRowExpanded(dataRow, 0);
        AfterRowsExpanded();
        return true;
    }
    // The indent left of the box does nothing.
    return X < box.left() && Y >= box.top() && Y <= bottom;
}

void TCorvexGrid::ShiftSelectRows(int ARow)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    const int count = provider->GetRowCount();
    const int clicked = RowToDataRow(ARow);
    // The current row is the fixed end of the range. Shift+click doesn't move it, so the next one
    // measures from the same row.
    const int current = RowToDataRow(Row());
    const int lo = std::min(current, clicked);
    const int hi = std::max(current, clicked);
    // A range that is wholly selected already is cleared; any other range is selected.
    bool select = false;
    // The range is cut to existing data rows, since the current row can lie outside them. The loop
    // stops at the first unselected row.
    for (int i = std::max(lo, 0); i <= std::min(hi, count - 1) && !select; ++i)
        select = !provider->GetRowSelected(i);
    // Rows outside the range are cleared, and the clicked row ends up selected in either case.
    // With current 2 and clicked 5, one unselected row among 2 to 5 selects all four; if all were
    // selected, only 5 stays.
    for (int i = 0; i < count; ++i)
        provider->SetRowSelected(i, i == clicked || (i >= lo && i <= hi && select));
    if (EditorMode())
        SetEditorMode(false);
    Repaint();
}

// The order of the tests sets the priority: a check box or tree box is served before the modifiers
// are looked at, and Ctrl wins over Shift when both are held.
void TCorvexGrid::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (!provider || Button != Qt::LeftButton) {
        TCorvexBaseGrid::MouseDown(Button, Shift, X, Y, DoubleClick);
        return;
    }
    const TGridCoord cell = MouseCoord(X, Y);
    const bool onCell = cell.X >= 0 && cell.Y >= 0;
    // False on the header rows, so Ctrl or Shift with a click there falls through to the base
    // grid.
    const bool dataRow = onCell && RowToDataRow(cell.Y) >= 0;
    // Check boxes, the +/- box and the row selection act without the base grid: the
    // current cell stays, and the grid takes no focus.
    if (onCell && GetCellButtonStyle(cell.X, cell.Y) == cgbsCheckBox && GetCellCanEdit(cell.X, cell.Y)) {
        ToggleCheckBoxCell(cell.X, cell.Y);
        return;
    }
    if (onCell && PressTreeBox(cell.X, cell.Y, X, Y))
        return;
    if (dataRow && Shift.testFlag(Qt::ControlModifier)) {
        const int row = RowToDataRow(cell.Y);
        provider->SetRowSelected(row, !provider->GetRowSelected(row));
        if (EditorMode())
            SetEditorMode(false);
        Repaint();
        return;
    }
    if (dataRow && Shift.testFlag(Qt::ShiftModifier)) {
        ShiftSelectRows(cell.Y);
        return;
    }
    TCorvexBaseGrid::MouseDown(Button, Shift, X, Y, DoubleClick);
    // This follows the base call so that the press has been handled, and the current cell moved,
    // before the editor opens.
    if (FMouseDownEnterEditorMode && onCell && GetCellCanEdit(cell.X, cell.Y))
        ShowEditor();
}

void TCorvexGrid::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    // Stays empty off the cells or when the text can't be read, which clears the tip left by the
    // cell before.
    QString hint;
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (FCellAutoShowHint && provider) {
        const TGridCoord cell = MouseCoord(X, Y);
        QString text;
        if (cell.X >= 0 && cell.Y >= 0 && provider->GetText(RowToDataRow(cell.Y), FieldNameOf(cell.X), text) == 0)
            hint = text;
    }
    viewport()->setToolTip(PlainToolTip(hint));
    TCorvexBaseGrid::MouseMove(Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Input method

void TCorvexGrid::SetImeMode(TCvImeMode Value)
{
    // cvimDontCare is only recorded; the input method stays as it is.
    FImeMode = Value;
    if (Value == cvimOpen)
        TImeControl::Open(this);
    else if (Value == cvimClose)
        TImeControl::Close(this);
}

void TCorvexGrid::SwitchImeForCell(int ACol, int ARow)
{
    QString name;
    // Starting from cvimDontCare means that a cell with no wish of its own leaves the state set by
    // an earlier cell.
    TCvImeMode mode = cvimDontCare;
    GetCellUserIme(ACol, ARow, name, mode);
    TCorvexGridInplaceEdit *editor = InplaceEditor();
    switch (mode) {
    case cvimOpen:
        TImeControl::Open(this);
        // The grid and its editor are separate widgets and either can hold the focus, so both are
        // switched. The editor may not exist yet.
        if (editor) {
            TImeControl::Open(editor);
            editor->SetImeName(name);
        }
        FImeMode = cvimOpen;
        FImeName = name;
        break;
    case cvimClose:
        TImeControl::Close(this);
        if (editor) {
            TImeControl::Close(editor);
            editor->SetImeName(QString());
        }
        FImeMode = cvimClose;
        break;
    case cvimDontCare:
        break;
    }
}

void TCorvexGrid::focusInEvent(QFocusEvent *e)
{
    TCorvexBaseGrid::focusInEvent(e);
    // Catches up on the switch that SelectCell skips while the grid is without focus.
    RunGuarded([this]() { SwitchImeForCell(Col(), Row()); });
}
