// Editing through the grid: the commit with its veto and undo, the row the editor was
// opened on, keys, mouse, row selection, exceptions of the model and the input method.

#include "tstCorvexGridFixture.h"
#include "unImeControl.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QWheelEvent>

namespace {

// Drives a grid bound to a list of row objects with simulated keys, clicks and focus changes, then
// checks the row objects, the current cell and the change events. The fixture turns the grid's
// change callbacks into TChange records kept in call order, so a test can compare a whole commit
// with an expected list. Grid row 0 is the title row, so grid row n shows list index n - 1. A
// typical test opens the editor, types, and leaves the cell, which is what triggers the write. The
// last tests check how input method state follows the column and the environment.
struct TChange
{
    QString Event;
    int Col;
    int Row;
    QString Field;
    QString Old;
    QString New;
    // A null QString equals an empty one in Qt, so records built with {} or QString() match
    // expected entries written as "".
    friend bool operator==(const TChange &, const TChange &) = default;
};

// GoogleTest finds this overload by the argument's namespace and uses it to print mismatching
// records, so it has to stay in the same namespace as TChange.
void PrintTo(const TChange &c, std::ostream *os)
{
    *os << c.Event.toStdString() << "(" << c.Col << "," << c.Row << "," << c.Field.toStdString() << ","
        << c.Old.toStdString() << "->" << c.New.toStdString() << ")";
}

// Records the grid's change events in order.
class CorvexGridEditing : public CorvexGridFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines below dereference Grid.
        CorvexGridFixture::SetUp();
        Grid->OnBeforeChanged = [this](QObject *, int ACol, int ARow, const QString &FieldName,
                                       const QString &OldValue, QString &NewValue, bool &CanChange) {
            // Recorded before Rewrite runs, so New holds the text as typed, while the later "set"
            // and "after" records show the rewritten value.
            Changes.push_back({QStringLiteral("before"), ACol, ARow, FieldName, OldValue, NewValue});
            if (Rewrite)
                NewValue = Rewrite(NewValue);
            // CanChange is an output for the grid: false stops the commit right after this event.
            CanChange = !Veto;
        };
        Grid->OnSetEditText = [this](QObject *, int ACol, int ARow, const QString &FieldName, QString &Value) {
            // This callback is given no old value, so Old stays empty in "set" records.
            Changes.push_back({QStringLiteral("set"), ACol, ARow, FieldName, QString(), Value});
        };
        Grid->OnChange = [this](QObject *) { Changes.push_back({QStringLiteral("change"), 0, 0, {}, {}, {}}); };
        Grid->OnAfterChanged = [this](QObject *, int ACol, int ARow, const QString &FieldName, const QString &OldValue,
                                      const QString &NewValue) {
            Changes.push_back({QStringLiteral("after"), ACol, ARow, FieldName, OldValue, NewValue});
        };
        // Drops whatever the set-up itself may have fired, so each test starts from an empty
        // record.
        Changes.clear();
    }

    // Needs an open editor. Selecting everything first makes the typed characters replace the old
    // text instead of being inserted into it.
    void Type(const QString &text)
    {
        Editor()->selectAll();
        TypeChars(Editor(), text);
    }

    std::vector<TChange> Changes;
    // Left empty by default, which the "before" handler tests for; assigning nullptr switches
    // rewriting off again in the middle of a test.
    std::function<QString(const QString &)> Rewrite;
    bool Veto = false;
};

TEST_F(CorvexGridEditing, ATypedValueReachesTheRowObjectWhenTheCellIsLeft)
{
    OpenEditor(colNote, 2);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("mb"));
    Type(QStringLiteral("新备注"));
    // Nothing is written while typing.
    EXPECT_EQ(RowObject(1)->GetWhenText(), QStringLiteral("mb"));
    EXPECT_TRUE(Changes.empty());
    // Return ends the edit and is the point at which the typed text is written.
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(1)->GetWhenText(), QStringLiteral("新备注"));
    // The order is the contract: ask first, announce the text to be set, report the change, and
    // only then report the finished write with old and new value.
    const std::vector<TChange> expected{
        {"before", colNote, 2, "Note", "mb", "新备注"},
        {"set", colNote, 2, "Note", "", "新备注"},
        {"change", 0, 0, "", "", ""},
        {"after", colNote, 2, "Note", "mb", "新备注"},
    };
    EXPECT_EQ(Changes, expected);

    // Typing the text the cell holds writes nothing and fires nothing.
    Changes.clear();
    OpenEditor(colQty, 3);
    // Row 3 already holds 30, so the commit compares equal and ends before even the "before"
    // event.
    Type(QStringLiteral("30"));
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(Grid->Row(), 4);
}

TEST_F(CorvexGridEditing, TheFormRewritesOrVetoesTheValue)
{
    Rewrite = [](const QString &value) { return value.trimmed().toUpper(); };
    OpenEditor(colCode, 1);
    Type(QStringLiteral(" x7 "));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(0)->GetCode(), QStringLiteral("X7"));
    // The typed " x7 " is trimmed to "x7" and upper-cased to "X7"; the new value reported at the
    // end is the one stored, not the one typed.
    EXPECT_EQ(Changes.back(), (TChange{"after", colCode, 1, "Code", "a", "X7"}));

    // A veto leaves the row object alone; the editor keeps what was typed.
    Rewrite = nullptr;
    Veto = true;
    Changes.clear();
    OpenEditor(colCode, 2);
    Type(QStringLiteral("zz"));
    QTest::keyClick(Editor(), Qt::Key_Up);
    EXPECT_EQ(RowObject(1)->GetCode(), QStringLiteral("b"));
    // Exactly one record shows that the veto cut the commit off before "set", "change" and
    // "after".
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].Event, QStringLiteral("before"));
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("zz"));
}

TEST_F(CorvexGridEditing, ARefusedValueGoesBackIntoTheOpenEditor)
{
    // A pick list writes at once on a double click while the editor stays open; the
    // provider refuses a quantity that is no number.
    Grid->Columns()->GetColumn(colQty)->SetButtonStyle(cgbsDropDown);
    // The middle entry is deliberately no number, so stepping through the list reaches a value the
    // provider refuses.
    Grid->OnPickListGetOption = [](QObject *, int, int, const QString &, QStringList &APickList, quint32 &) {
        APickList = QStringList{QStringLiteral("7"), QStringLiteral("多"), QStringLiteral("9")};
    };
    OpenEditor(colQty, 2);
    // The first double click takes "7" from the list and writes it without closing the editor; the
    // second one moves on to "多", which is refused, so the quantity stays 7.
    QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(RowObject(1)->GetQty(), 7);
    QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(RowObject(1)->GetQty(), 7);
    ASSERT_TRUE(EditorShown());
    // The editor must show the stored value again, or the refused text would stay on screen as if
    // it had been accepted.
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("7"));
    EXPECT_EQ(Editor()->geometry().topLeft(), Grid->CellRect(colQty, 2).topLeft());
    // The refusal fired no change events.
    ASSERT_FALSE(Changes.empty());
    // "set" fires before the provider is asked to store the text, so it is the last trace of the
    // refused value; neither "change" nor "after" follows.
    EXPECT_EQ(Changes.back().Event, QStringLiteral("set"));
    EXPECT_EQ(Changes.back().New, QStringLiteral("多"));

    // Leaving the cell with a refused value writes nothing either.
    Changes.clear();
    Type(QStringLiteral("abc"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(1)->GetQty(), 7);
    // Only "after" is ruled out here, because "before" and "set" may come ahead of the refusal.
    EXPECT_TRUE(std::none_of(Changes.begin(), Changes.end(),
                             [](const TChange &c) { return c.Event == QLatin1String("after"); }));
}

TEST_F(CorvexGridEditing, EscDropsWhatWasTyped)
{
    OpenEditor(colNote, 3);
    Type(QStringLiteral("丢掉"));
    // Escape closes the editor and ends editor mode without starting a commit, so not even the
    // "before" event is recorded.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(EditorShown());
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(RowObject(2)->GetWhenText(), QStringLiteral("mc"));
    EXPECT_TRUE(Changes.empty());
}

// A view that owns the rows it builds, as the calculation book does: every rebuild frees
// the rows and makes new ones.
TEST_F(CorvexGridEditing, TheCommitIsDroppedWhenItsRowObjectWasRebuiltAway)
{
    // This view is local to the test while the grid outlives it, which is why the test has to bind
    // the fixture's own view again at its end.
    TOwnedRowsView owned;
    owned.Codes = QStringList{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")};
    owned.SetDataObject(&List);
    Bind(&owned);
    Changes.clear();
    OpenEditor(colCode, 2);
    Type(QStringLiteral("typed"));
    // The new codes take effect only when RefreshView rebuilds the rows. The editor was opened on
    // the object for "r2", and grid row 2 then belongs to a different object.
    owned.Codes = QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")};
    Provider.RefreshView();
    QTest::keyClick(Editor(), Qt::Key_Return);
    // The text typed for "r2" must not land in "n2" just because that row now sits at the same
    // position.
    EXPECT_EQ(Grid->GetCellText(colCode, 2), QStringLiteral("n2"));
    EXPECT_TRUE(Changes.empty());
    // Bound away again before the view goes.
    Bind(&View);
}

TEST_F(CorvexGridEditing, TheCommitFollowsItsRowObjectToItsNewRow)
{
    OpenEditor(colNote, 3);   // "c"
    Type(QStringLiteral("给c"));
    // Inserting at index 0 moves "c" from list index 2 to 3, so from grid row 3 to 4, while its
    // editor is still open.
    auto *inserted = new TTestRow(QStringLiteral("new"));
    inserted->SetOwner(&List);
    List.Insert(0, inserted);
    Provider.RefreshView();
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(List.Row(3)->GetCode(), QStringLiteral("c"));
    EXPECT_EQ(List.Row(3)->GetWhenText(), QStringLiteral("给c"));
    // Grid row 3 now shows "b". A commit that went by the remembered row number would have
    // overwritten this note.
    EXPECT_EQ(List.Row(2)->GetWhenText(), QStringLiteral("mb"));
    // The event reports the row where the object stands at commit time, 4, not the row 3 the
    // editor was opened on.
    EXPECT_EQ(Changes.back(), (TChange{"after", colNote, 4, "Note", "mc", "给c"}));
}

TEST_F(CorvexGridEditing, EnterMovesToTheNextEditableCell)
{
    // One column is made uneditable and the next one hidden, so Return from the quantity has to
    // skip both kinds to reach colWhen.
    Grid->Columns()->GetColumn(colPrice)->SetCanEdit(false);
    Grid->Columns()->GetColumn(colDone)->SetVisible(false);
    OpenEditor(colQty, 1);
    Type(QStringLiteral("5"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    // The text went to the cell the editor was on; the grid stands on the next one.
    EXPECT_EQ(RowObject(0)->GetQty(), 5);
    EXPECT_EQ(Grid->Col(), colWhen);
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_FALSE(Grid->EditorMode());

    // Past the last column the next row's first column; the form may choose another.
    Grid->OnSelectNextCell = [](QObject *, int, int ACurRow, int &ANextCol, int &ANextRow) {
        if (ACurRow == 2) {
            ANextCol = colCode;
            ANextRow = 5;
        }
    };
    int afterSelect = 0;
    Grid->OnAfterSelectCell = [&](QObject *, int, int, int, int) { ++afterSelect; };
    OpenEditor(colNote, 1);
    // Opening the editor may select a cell itself, so the counter is reset to measure the Return
    // key alone. The move changes both column and row but must report a single selection.
    afterSelect = 0;
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(Grid->Col(), colCode);
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_EQ(afterSelect, 1);
    OpenEditor(colQty, 2);
    // The grid's own choice would be a later cell of row 2; the handler sends it to row 5 instead.
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(Grid->Col(), colCode);
    EXPECT_EQ(Grid->Row(), 5);

    // With no editable cell after the current one the grid stays.
    Grid->OnSelectNextCell = nullptr;
    // The last column of the last row has nothing after it, so the position must neither wrap
    // round nor leave the grid.
    OpenEditor(colNote, Grid->RowCount() - 1);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(Grid->Col(), colNote);
    EXPECT_EQ(Grid->Row(), Grid->RowCount() - 1);
}

TEST_F(CorvexGridEditing, EnterOnACellThatCannotBeEditedMovesOnLikeTab)
{
    Grid->SetOptions(Grid->Options() + goTabs);
    Grid->Columns()->GetColumn(colQty)->SetCanEdit(false);
    Grid->SetCol(colQty);
    Grid->SetRow(2);
    QTest::keyClick(Grid, Qt::Key_Return);
    // The move is deferred: directly after the key the column is unchanged, and only processing
    // the pending events carries it out.
    EXPECT_EQ(Grid->Col(), colQty);
    QApplication::processEvents();
    EXPECT_EQ(Grid->Col(), colPrice);
    EXPECT_FALSE(Grid->EditorMode());
}

TEST_F(CorvexGridEditing, ACheckBoxIsToggledByClickAndBySpace)
{
    // The current cell is parked away from the check box, so the test can tell toggling from
    // selecting: the click must not move it.
    Grid->SetCol(colNote);
    Grid->SetRow(3);
    Click(colDone, 2);   // "b" is done
    EXPECT_FALSE(RowObject(1)->GetDone());
    EXPECT_EQ(Grid->Col(), colNote);
    EXPECT_EQ(Grid->Row(), 3);
    // A check box goes through the same four events as typed text, with its state given as the
    // words "是" and "否".
    const std::vector<TChange> expected{
        {"before", colDone, 2, "Done", "是", "否"},
        {"set", colDone, 2, "Done", "", "否"},
        {"change", 0, 0, "", "", ""},
        {"after", colDone, 2, "Done", "是", "否"},
    };
    EXPECT_EQ(Changes, expected);
    Click(colDone, 2);
    EXPECT_TRUE(RowObject(1)->GetDone());

    // A check box that may not be edited is clicked like any cell.
    Grid->Columns()->GetColumn(colDone)->SetCanEdit(false);
    // With editing off the click only selects the cell, and the row's value stays false.
    Click(colDone, 4);
    EXPECT_FALSE(RowObject(3)->GetDone());
    EXPECT_EQ(Grid->Col(), colDone);
    EXPECT_EQ(Grid->Row(), 4);
    Grid->Columns()->GetColumn(colDone)->SetCanEdit(true);

    // In the editor the keys set the text by the whole character.
    struct TCase
    {
        QChar Key;
        const char *Expected;
    };
    OpenEditor(colDone, 5);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("否"));
    // The cases build on each other, starting from "否": two spaces toggle to "是" and back, y gives
    // "是", x leaves it there, N gives "否" and T "是". Reordering them changes the expected texts.
    for (const TCase &c : {TCase{QLatin1Char(' '), "是"}, TCase{QLatin1Char(' '), "否"}, TCase{QLatin1Char('y'), "是"},
                           TCase{QLatin1Char('x'), "是"}, TCase{QLatin1Char('N'), "否"}, TCase{QLatin1Char('T'), "是"}}) {
        SCOPED_TRACE(QString(c.Key).toStdString());
        QTest::keyClick(Editor(), c.Key.toLatin1());
        EXPECT_EQ(Editor()->GetText(), QString::fromUtf8(c.Expected));
    }
    // The keys only changed the editor's text; Return writes the final "是" to the row.
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_TRUE(RowObject(4)->GetDone());
}

TEST_F(CorvexGridEditing, RowsAreSelectedWithCtrlAndShiftClicks)
{
    // Draws the selection as one character per list index, so position i in the string stands for
    // grid row i + 1.
    const auto selected = [this]() {
        QString marks;
        for (int i = 0; i < List.Count(); ++i)
            marks += RowObject(i)->GetSelected() ? QLatin1Char('x') : QLatin1Char('.');
        return marks;
    };
    Grid->SetRow(2);
    Click(colCode, 4, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringLiteral("...x.."));
    Click(colCode, 4, Qt::ControlModifier);
    EXPECT_EQ(selected(), QStringLiteral("......"));
    // A Ctrl click toggles the clicked row but leaves the current row alone, so it can still serve
    // as the anchor of a later Shift click.
    EXPECT_EQ(Grid->Row(), 2);

    // Before and After are indexed by list position, while Current and Clicked are grid rows and
    // so one higher.
    struct TCase
    {
        const char *Name;
        const char *Before;
        int Current;
        int Clicked;
        const char *After;
    };
    // In the first case rows 3 to 5 are indexes 2 to 4, marked "x..", so the gap gets the whole
    // range selected and marks outside it are dropped. In the second the same range is "xxx", so
    // it is cleared except for index 4, the clicked row.
    const TCase cases[] = {
        {"a range with a gap is selected", "x.x..x", 3, 5, "..xxx."},
        {"a wholly selected range is cleared, the clicked row kept", "x.xxx.", 3, 5, "....x."},
        {"upwards", "......", 6, 4, "...xxx"},
        {"one row", "......", 2, 2, ".x...."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < List.Count(); ++i)
            RowObject(i)->SetSelected(c.Before[i] == 'x');
        Grid->SetRow(c.Current);
        Click(colNote, c.Clicked, Qt::ShiftModifier);
        EXPECT_EQ(selected(), QString::fromUtf8(c.After));
        EXPECT_EQ(Grid->Row(), c.Current);
    }
}

TEST_F(CorvexGridEditing, CtrlKeysSelectInvertAndClearTheRows)
{
    const auto count = [this]() {
        int n = 0;
        for (int i = 0; i < List.Count(); ++i)
            n += RowObject(i)->GetSelected() ? 1 : 0;
        return n;
    };
    // Ctrl+A pressed in the open editor is the grid's: editing ends (the text is written)
    // and every row is selected.
    OpenEditor(colNote, 2);
    Type(QStringLiteral("全"));
    // The shortcut has to reach the grid instead of selecting the editor's text, and the pending
    // text must be committed on the way, not lost.
    QTest::keyClick(Editor(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(count(), 6);
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_FALSE(EditorShown());
    EXPECT_TRUE(Grid->hasFocus());
    EXPECT_EQ(RowObject(1)->GetWhenText(), QStringLiteral("全"));

    Grid->SetRow(3);
    // All rows are selected at this point, so inverting clears the mark of row 3, and inverting
    // again with Shift held restores it.
    QTest::keyClick(Grid, Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(RowObject(2)->GetSelected());
    QTest::keyClick(Grid, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(RowObject(2)->GetSelected());
    QTest::keyClick(Grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(count(), 0);

    // Ctrl+I and Ctrl+Z in the open editor as well, with Shift or Alt held or not; the
    // editor neither selects nor undoes its own text.
    OpenEditor(colNote, 4);
    Type(QStringLiteral("反"));
    // The selection was emptied just before, so a mark on row 4 can only come from this key.
    QTest::keyClick(Editor(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(RowObject(3)->GetSelected());
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(RowObject(3)->GetWhenText(), QStringLiteral("反"));
    OpenEditor(colNote, 5);
    Type(QStringLiteral("清"));
    // If the editor took this key as its own undo or redo, "清" could be lost and the mark from the
    // previous step would remain.
    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(RowObject(4)->GetWhenText(), QStringLiteral("清"));
}

TEST_F(CorvexGridEditing, TypedTextIsWrittenWhenTheFocusLeavesTheGrid)
{
    // To another control of the window (the dialog's OK button).
    OpenEditor(colNote, 2);
    Type(QStringLiteral("离开"));
    // The focus change alone has to commit, since no key is sent to the editor. The checks follow
    // without processing events, so the write must happen during the focus change itself.
    Other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(RowObject(1)->GetWhenText(), QStringLiteral("离开"));
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(Changes.back(), (TChange{"after", colNote, 2, "Note", "mb", "离开"}));

    // To another grid, by a click on it.
    auto *second = new TCorvexGrid;
    // Adding the grid to the layout makes the window its parent, which then deletes it, so the
    // test does not.
    Window.layout()->addWidget(second);
    second->show();
    OpenEditor(colNote, 3);
    Type(QStringLiteral("另一表"));
    QTest::mouseClick(second->viewport(), Qt::LeftButton, {}, second->CellRect(1, 1).center());
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(RowObject(2)->GetWhenText(), QStringLiteral("另一表"));
    EXPECT_FALSE(EditorShown());

    // Coming back opens the editor on the cell again (editor mode stayed on).
    Grid->setFocus();
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("另一表"));
}

TEST_F(CorvexGridEditing, RowsDeletedUnderTheCurrentCellPullItBack)
{
    // Collects the messages the program would show, so an empty list below means that no step
    // reported an error.
    TScriptedMessageService messages;
    Grid->SetRow(6);   // "f", the last row
    Grid->SetCol(colNote);
    // Removes "f", "e" and "d" from the end, leaving three rows plus the title row. Current row 6
    // no longer exists and has to be pulled back to 3.
    for (int i = 0; i < 3; ++i)
        List.Delete(List.Count() - 1);
    Provider.RefreshView();
    EXPECT_EQ(Grid->RowCount(), 4);
    EXPECT_EQ(Grid->Row(), 3);   // "c", now the last row
    EXPECT_EQ(Grid->Col(), colNote);

    // The wheel and text from an input method work on the rows that are left.
    QWheelEvent wheel(Center(colNote, 3), ViewPort()->mapToGlobal(Center(colNote, 3)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ViewPort(), &wheel);
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(Grid->Row(), 2);
    Grid->setFocus();
    // The text is sent to the grid while no editor is open. The grid has to open one and put the
    // text in place of the old note, as it would for a typed key.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("输入"));
    QApplication::sendEvent(Grid, &commit);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("输入"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(1)->GetWhenText(), QStringLiteral("输入"));

    // So does the keyboard after every row went.
    Grid->SetRow(3);
    List.Clear();
    Provider.DataBind();
    EXPECT_EQ(Grid->RowCount(), 3);   // the title row and two blank rows
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(CorvexGridEditing, AClickEntersTheEditorWhenTheGridAsksForIt)
{
    Grid->SetMouseDownEnterEditorMode(true);
    // This mode places the caret before the first character without selecting anything.
    Grid->Columns()->GetColumn(colNote)->SetInplaceEditorCursor(ecHead);
    Click(colNote, 3);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("mc"));
    EXPECT_EQ(Editor()->cursorPosition(), 0);
    EXPECT_FALSE(Editor()->hasSelectedText());
    // The caret stays where the user puts it when the grid updates the editor again.
    Editor()->setCursorPosition(1);
    Grid->setFocus();
    Editor()->setFocus();
    EXPECT_EQ(Editor()->cursorPosition(), 1);

    Grid->Columns()->GetColumn(colCode)->SetInplaceEditorCursor(ecSelectAll);
    Click(colCode, 2);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->selectedText(), QStringLiteral("b"));
}

TEST_F(CorvexGridEditing, TheHintShowsTheWholeCellText)
{
    RowObject(2)->SetWhenText(QStringLiteral("一段很长很长的备注"));
    QTest::mouseMove(ViewPort(), Center(colNote, 3));
    EXPECT_EQ(ViewPort()->toolTip(), QStringLiteral("一段很长很长的备注"));
    QTest::mouseMove(ViewPort(), Center(colNote, 0));
    // The title row gives no hint, and moving onto it must also clear the hint left by the cell
    // before.
    EXPECT_EQ(ViewPort()->toolTip(), QString());
    Grid->SetCellAutoShowHint(false);
    QTest::mouseMove(ViewPort(), Center(colNote, 3));
    EXPECT_EQ(ViewPort()->toolTip(), QString());
}

TEST_F(CorvexGridEditing, FailuresOfTheModelAreShownAndEditingGoesOn)
{
    TScriptedMessageService messages;
    // Throws on each write through the provider. The grid has to catch this inside its event
    // handling, because Qt does not support exceptions passing through its event loop.
    Provider.OnBeforeSetProviderEidtText = [](QObject *, int, const QString &, QVariant &, int &) {
        throw EQsError(QStringLiteral("写入失败"));
    };
    OpenEditor(colNote, 2);
    Type(QStringLiteral("x"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    ASSERT_EQ(messages.Texts(), QStringList{QStringLiteral("写入失败")});
    EXPECT_EQ(messages.Shown()[0].Kind, TMsgKind::Error);
    // After the failure the editor is closed and the old note remains, so a failed write neither
    // traps the user in the cell nor changes the row.
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(RowObject(1)->GetWhenText(), QStringLiteral("mb"));

    // The mouse: a failing check-box write.
    messages.Clear();
    // The check box writes through the same provider hook, but from a mouse handler, which needs
    // its own protection against the exception.
    Click(colDone, 3);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("写入失败")});
    // The keys: a failing selection change.
    Provider.OnBeforeSetProviderRowSelected = [](QObject *, int, bool &, int &) {
        throw EQsError(QStringLiteral("选择失败"));
    };
    messages.Clear();
    QTest::keyClick(Grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("选择失败")});
    // An ordinary key still works after three failures: the current row goes from 3 to 4.
    QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_EQ(Grid->Row(), 4);
}

// ---- The input method -----------------------------------------------------------------

TEST_F(CorvexGridEditing, TheInputMethodFollowsTheColumn)
{
    Grid->SetVersion(QStringLiteral("1.0.1"));
    // The grid starts with the input method closed, so an open state later on has to come from a
    // column's own setting.
    Grid->SetImeMode(cvimClose);
    EXPECT_FALSE(TImeControl::IsOpen(Grid));
    Grid->Columns()->GetColumn(colNote)->SetImeMode(cvimOpen);
    Grid->Columns()->GetColumn(colCode)->SetImeMode(cvimClose);
    Grid->Columns()->GetColumn(colQty)->SetImeMode(cvimDontCare);

    OpenEditor(colNote, 1);
    EXPECT_TRUE(TImeControl::IsOpen(Editor()));
    EXPECT_TRUE(Editor()->testAttribute(Qt::WA_InputMethodEnabled));
    // The grid's mode follows the column being edited and does not keep the value set at the
    // start.
    EXPECT_EQ(Grid->ImeMode(), cvimOpen);
    OpenEditor(colCode, 2);
    EXPECT_FALSE(TImeControl::IsOpen(Editor()));
    EXPECT_TRUE(Editor()->inputMethodHints().testFlag(Qt::ImhLatinOnly));
    EXPECT_FALSE(Editor()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(Grid->ImeMode(), cvimClose);
    // No preference leaves the state as it was.
    OpenEditor(colQty, 2);
    EXPECT_FALSE(TImeControl::IsOpen(Editor()));
    OpenEditor(colNote, 2);
    EXPECT_TRUE(TImeControl::IsOpen(Editor()));

    // Selecting a cell while the grid has the focus switches too.
    Grid->SetEditorMode(false);
    ASSERT_TRUE(Grid->hasFocus());
    QTest::keyClick(Grid, Qt::Key_Home);
    EXPECT_FALSE(TImeControl::IsOpen(Grid));
    QTest::keyClick(Grid, Qt::Key_End);
    EXPECT_TRUE(TImeControl::IsOpen(Grid));

    // A read-only cell takes no composed text even in an open column.
    Grid->Columns()->GetColumn(colNote)->SetReadOnly(true);
    OpenEditor(colNote, 3);
    EXPECT_TRUE(Editor()->isReadOnly());
    EXPECT_FALSE(Editor()->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(CorvexGridEditing, AColumnRemembersTheInputMethodItWasTypedWith)
{
    // The variable belongs to the whole process, so its old value is kept and put back at the end.
    // The checks are all EXPECT, which does not return early, so a failed one still reaches the
    // restore.
    const QByteArray previous = qgetenv("QT_IM_MODULE");
    qputenv("QT_IM_MODULE", "fcitx");
    Grid->SetVersion(QStringLiteral("1.0.1"));
    Grid->Columns()->GetColumn(colNote)->SetImeMode(cvimOpen);
    Grid->Columns()->GetColumn(colCode)->SetImeMode(cvimClose);
    OpenEditor(colNote, 1);
    // Nothing is remembered yet. The name is stored in the column only when the focus leaves the
    // editor.
    EXPECT_EQ(Editor()->ImeName(), QString());
    Other->setFocus();
    EXPECT_EQ(Grid->Columns()->GetColumn(colNote)->ImeName(), QStringLiteral("fcitx"));
    OpenEditor(colCode, 1);
    Other->setFocus();
    // A column that closes the input method records no name, even though the same framework is
    // active.
    EXPECT_EQ(Grid->Columns()->GetColumn(colCode)->ImeName(), QString());
    OpenEditor(colNote, 2);
    // Another cell of the same column gets the remembered name, which shows that it is kept per
    // column and not per cell.
    EXPECT_EQ(Editor()->ImeName(), QStringLiteral("fcitx"));
    // qgetenv returns a null array for a variable that is not set, which differs from an empty
    // one, so the variable is removed again instead of being set to nothing.
    if (previous.isNull())
        qunsetenv("QT_IM_MODULE");
    else
        qputenv("QT_IM_MODULE", previous);
}

TEST(ImeControl, TheFrameworkNameComesFromTheDesktop)
{
    const QByteArray module = qgetenv("QT_IM_MODULE");
    const QByteArray modifiers = qgetenv("XMODIFIERS");
    struct TCase
    {
        const char *Module;
        const char *Modifiers;
        const char *Expected;
    };
    // The name comes straight from QT_IM_MODULE or, when that is empty, from the part after "@im="
    // in XMODIFIERS. "compose" counts as no framework and gives an empty name.
    for (const TCase &c : {TCase{"ibus", "", "ibus"}, TCase{"", "@im=fcitx", "fcitx"}, TCase{"compose", "", ""},
                           TCase{"", "", ""}}) {
        SCOPED_TRACE(c.Module);
        qputenv("QT_IM_MODULE", c.Module);
        qputenv("XMODIFIERS", c.Modifiers);
        EXPECT_EQ(TImeControl::ActiveName(), QString::fromUtf8(c.Expected));
        // The first character of Expected is zero only for an empty string, so Available must be
        // true exactly when a name is found.
        EXPECT_EQ(TImeControl::Available(), *c.Expected != 0);
    }
    qputenv("QT_IM_MODULE", module);
    qputenv("XMODIFIERS", modifiers);
}

} // namespace
