#include "unQsCalcBookGrid.h"

#include "CorvexBaseGrid.h"
#include "unQsLiveEntry.h"

#include <algorithm>

TQsCalcBookGrid::TQsCalcBookGrid(QWidget *Parent)
    : TCorvexGrid(Parent)
{
    OnGetCellCanEdit = [this](QObject *, int, int ARow, const QString &FieldName, bool &CanEdit) {
        const QString Pattern = CostPattern ? CostPattern() : QString();
        CanEdit = CalcBookCellCanEdit(FieldName, FactsOf(ARow), Pattern, CanEdit);
    };
    OnGetCellIsReadOnly = [this](QObject *, int, int ARow, const QString &FieldName, bool &ReadOnly) {
        ReadOnly = ReadOnly || CalcBookCellIsReadOnly(FieldName, FactsOf(ARow));
    };
    OnGetCellButtonStyle = [this](QObject *, int, int ARow, const QString &FieldName, TCorvexButtonStyle &Style) {
        Style = CalcBookCellButtonStyle(FieldName, FactsOf(ARow), Style);
    };
    OnPickListGetOption = [this](QObject *, int, int ARow, const QString &FieldName, QStringList &PickList,
                                 quint32 &DropDownRows) {
        PickList = CalcBookPickList(FieldName, FactsOf(ARow), UnitCodes ? UnitCodes() : QStringList(),
                                    Specialties ? Specialties() : QStringList());
        if (const TCalcBookColumnSetting *Setting = CalcBookColumnSetting(FieldName))
            DropDownRows = quint32(Setting->PickListRows);
    };
    OnGetCanEditAcceptKey = [](QObject *, int, int, const QString &FieldName, QChar Key, bool &CanAccept) {
        if (FieldName == u"Symbol")
            CanAccept = SymbolKeyAccepted(Key);
    };
    // The grid's key filter runs before the editor's own key rules.
    OnKeyPress = [this](QObject *, QChar &Key) {
        const TCorvexInplaceEdit *Edit = InplaceEditor();
        const bool Open = Edit && EditorMode();
        // Enter on a unit the user keeps goes on with the next item's code at once, as it
        // does from the open editor: the unit is no stop of its own on the way.
        if (Key == u'\r' && !Open && CurrentField() == u"Units" && GetCellCanEdit(Col(), Row())) {
            Key = QChar();
            SelectNextEditableCell();
            return;
        }
        // A typed key replaces the selection: it goes where the selection starts.
        const int Caret = !Open ? 0 : Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
        Key = CalcBookKeyFilter(CurrentField(), Key, Open ? Edit->text() : QString(), Caret,
                                Open ? int(Edit->selectedText().size()) : 0);
    };
    // An editor the base grid made while it was being built has not met CreateEditor here.
    if (TCorvexInplaceEdit *Edit = InplaceEditor())
        HookEditor(Edit);
    // Keys pressed in the open editor reach this event too.
    OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers Shift) { KeyDownRules(Key, Shift); };
    OnMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        MouseDownRules(Button, X, Y);
    };
}

void TQsCalcBookGrid::MouseDownRules(Qt::MouseButton Button, int X, int Y)
{
    if (Button != Qt::LeftButton)
        return;
    const TGridCoord Cell = MouseCoord(X, Y);
    if (Cell.X < 0 || Cell.Y < FixedRows() || Cell.Y >= RowCount())
        return;
    // A user who clicks into a text goes on typing after it.
    if (TCorvexColumn *Column = Cell.X > 0 ? ColumnOf(Cell.X) : nullptr; Column && Column->CanEdit())
        Column->SetInplaceEditorCursor(ecTail);
    // The box of a message shown on the press must not take the release as a drag.
    if (OnWorkBook && IsWorkBookCell(FieldOfCol(Cell.X), FactsOf(Cell.Y)))
        QMetaObject::invokeMethod(this, [this, Row = Cell.Y] { OnWorkBook(Row); }, Qt::QueuedConnection);
}

QString TQsCalcBookGrid::FieldOfCol(int ACol) const
{
    return ACol >= 0 && ACol < ColCount() ? FieldNameOf(ACol) : QString();
}

TCorvexInplaceEdit *TQsCalcBookGrid::Editor()
{
    return EnsureInplaceEditor();
}

TCalcBookRowFacts TQsCalcBookGrid::FactsOf(int GridRow) const
{
    return RowFacts ? RowFacts(GridRow) : TCalcBookRowFacts();
}

TCorvexInplaceEdit *TQsCalcBookGrid::CreateEditor()
{
    TCorvexInplaceEdit *Edit = TCorvexGrid::CreateEditor();
    HookEditor(Edit);
    return Edit;
}

void TQsCalcBookGrid::HookEditor(TCorvexInplaceEdit *Edit)
{
    Edit->OnKeyPress = [this](QObject *, QChar &Key) { ExprEditorKeyPress(Key); };
    Edit->OnPasteKey = [this](QObject *, TTypedText &State, QChar &Key) { PastedKeyRules(State, Key); };
    Edit->OnChange = [this](QObject *) {
        if (OnEditorTextChanged)
            OnEditorTextChanged();
    };
}

bool TQsCalcBookGrid::ExprEditorKeyPress(QChar &Key)
{
    const QString Field = CurrentField();
    if (Field == u"WorkBook") {
        Key = QChar();
        return true;
    }
    TCorvexInplaceEdit *Edit = InplaceEditor();
    if (Field != u"ExprNotain" || !Edit)
        return false;
    const auto Changed = ExprEditorKey(Edit->text(), Edit->cursorPosition(), Key, SignsFullWidth(), Edit->selectionStart(),
                                       int(Edit->selectedText().size()));
    if (!Changed)
        return false;
    Key = QChar();
    if (Changed->Text == Edit->text()) {
        Edit->setCursorPosition(Changed->Caret);
        return true;
    }
    Edit->setText(Changed->Text);
    Edit->setCursorPosition(Changed->Caret);
    if (OnEditorTextChanged)
        OnEditorTextChanged();
    return true;
}

bool TQsCalcBookGrid::SignsFullWidth() const
{
    const TCalcBookRowFacts Facts = FactsOf(Row());
    return (Facts.Kind == TCalcBookRowFacts::rkLine && Facts.IsExpr) || Facts.Kind == TCalcBookRowFacts::rkItemBlank ||
           Facts.Kind == TCalcBookRowFacts::rkSubSpecBlank;
}

void TQsCalcBookGrid::PastedKeyRules(TTypedText &State, QChar &Key) const
{
    // The grid's key filter first, as for a typed key: a typed key goes where the
    // selection starts.
    const QString Field = CurrentField();
    const int Caret = State.SelLength > 0 ? State.SelStart : State.Caret;
    Key = CalcBookKeyFilter(Field, Key, State.Text, Caret, State.SelLength);
    if (Key.isNull())
        return;
    if (Field == u"WorkBook") {
        Key = QChar();
        return;
    }
    if (Field != u"ExprNotain")
        return;
    // Over a selection (the paste's first key at most) the rules see the whole text, as for
    // a typed key. Otherwise they read and change the characters next to the caret only:
    // they are given those, so that a long paste is not copied anew for each of its
    // brackets and signs.
    constexpr int Near = 16;
    const bool Selected = State.SelLength > 0;
    const int From = Selected ? 0 : std::max(0, State.Caret - Near);
    const QString Around = Selected ? State.Text : State.Text.mid(From, State.Caret - From + Near);
    const auto Changed = Selected ? ExprEditorKey(Around, State.Caret, Key, SignsFullWidth(), State.SelStart, State.SelLength)
                                  : ExprEditorKey(Around, State.Caret - From, Key, SignsFullWidth());
    if (!Changed)
        return;
    Key = QChar();
    // The editor's text is set anew, and the selection goes.
    State.Text.replace(From, Around.size(), Changed->Text);
    State.Caret = From + Changed->Caret;
    State.SelStart = State.Caret;
    State.SelLength = 0;
}

void TQsCalcBookGrid::KeyDownRules(int &Key, Qt::KeyboardModifiers Shift)
{
    const bool Editing = EditorMode();
    const TPasteStates Paste = PasteStates ? PasteStates() : TPasteStates{};
    const TCalcBookShortcut Shortcut = CalcBookShortcut(Key, Shift, Editing, Paste.PasteSubItem, Paste.PasteSubSpec);
    // The editor copies its own selected text.
    if (Shortcut != TCalcBookShortcut::None && Shortcut != TCalcBookShortcut::CopyText) {
        if (OnShortcut)
            OnShortcut(Shortcut);
        Key = 0;
        return;
    }
    const QString Field = CurrentField();
    const TCalcBookRowFacts Facts = FactsOf(Row());
    if (!Editing && Shift == Qt::NoModifier && OnWorkBook && IsWorkBookCell(Field, Facts)
        && (Key == Qt::Key_F2 || Key == Qt::Key_Return || Key == Qt::Key_Enter)) {
        Key = 0;
        OnWorkBook(Row());
        return;
    }
    TCorvexInplaceEdit *Edit = InplaceEditor();
    if (!Editing || !Edit || Shift != Qt::NoModifier)
        return;
    if (Field == u"ItemCode" && Facts.Kind == TCalcBookRowFacts::rkLine && (Key == Qt::Key_Up || Key == Qt::Key_Down)) {
        Key = 0;
        return;
    }
    if (Field != u"ExprNotain" || Facts.Kind != TCalcBookRowFacts::rkLine)
        return;
    // Across the display lines of one item: with the notation rows shown the line of the
    // same kind is two rows away. The key then goes on to the editor, which moves the caret
    // one character: before the previous line's last character, after the next one's first.
    if (Key == Qt::Key_Left && Edit->cursorPosition() == 0 && Facts.Position >= 2) {
        const int Target = Row() - 2;
        SetEditorMode(false);
        SetRow(Target);
        SetEditorMode(true);
        if (TCorvexInplaceEdit *Now = InplaceEditor())
            Now->setCursorPosition(int(Now->text().size()));
    } else if (Key == Qt::Key_Right && Edit->cursorPosition() == Edit->text().size() &&
               Facts.Position < Facts.ListCount - 2) {
        const int Target = Row() + 2;
        SetEditorMode(false);
        SetRow(Target);
        SetEditorMode(true);
        if (TCorvexInplaceEdit *Now = InplaceEditor())
            Now->setCursorPosition(0);
    }
}
