#include "CorvexBaseGrid.h"
#include "tstGridFakes.h"
#include "unMessageService.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A concrete grid as a derived grid builds it: cells show "col,row" unless set, and its
// UpdateEdit places and shows the filled editor with its text selected.
class TTestGrid : public TRecordingGrid<TCorvexBaseGrid>
{
public:
    struct TDrawn
    {
        int Col;
        int Row;
        QRect Rect;
        TGridDrawState State;
    };

    TTestGrid()
    {
        DefaultText = [](int ACol, int ARow) { return QStringLiteral("%1,%2").arg(ACol).arg(ARow); };
    }

    std::vector<TDrawn> Drawn;

protected:
    void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) override
    {
        Drawn.push_back({ACol, ARow, ARect, AState});
        Canvas()->drawText(ARect, Qt::AlignLeft | Qt::AlignVCenter, TextOf(ACol, ARow));
    }
    // The derived grid commits when the cell is left, not on every keystroke.
    void EditTextChanged() override {}
    void UpdateEdit() override
    {
        TCorvexBaseGrid::UpdateEdit();
        if (CanEditShow() && InplaceEditor() && InplaceCol() == Col() && InplaceRow() == Row()) {
            const bool wasVisible = InplaceEditor()->isVisible();
            ShowInplaceEditor();
            if (!wasVisible)
                InplaceEditor()->selectAll();
        }
    }
};

// A window with the grid above another control, shown, active and the grid focused.
class GridWidget : public ::testing::Test
{
protected:
    void Open(int colCount, int rowCount, TGridOptions extra = {})
    {
        auto *layout = new QVBoxLayout(&Window);
        Grid = new TTestGrid;
        Other = new QLineEdit;
        layout->addWidget(Grid);
        layout->addWidget(Other);
        Grid->SetBorderStyle(bsNone);
        Grid->SetColCount(colCount);
        Grid->SetRowCount(rowCount);
        TGridOptions options = Grid->Options();
        for (int bit = 0; bit <= goThumbTracking; ++bit)
            if (extra.Contains(TGridOption(bit)))
                options += TGridOption(bit);
        Grid->SetOptions(options);
        Window.resize(600, 400);
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        Grid->setFocus();
        ASSERT_TRUE(Grid->hasFocus());
    }

    QWidget *View() const { return Grid->viewport(); }
    QPoint Center(int col, int row) const { return Grid->CellRect(col, row).center(); }
    void Click(int col, int row) { QTest::mouseClick(View(), Qt::LeftButton, {}, Center(col, row)); }
    void Drag(const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(View(), Qt::LeftButton, {}, from);
        QTest::mouseMove(View(), QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(View(), to);
        QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
    }
    void Wheel(int delta)
    {
        const QPoint pos = Center(1, Grid->TopRow());
        QWheelEvent event(pos, View()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &event);
    }
    TCorvexInplaceEdit *Editor() const { return Grid->InplaceEditor(); }
    bool EditorShown() const { return Editor() && Editor()->isVisible(); }
    // Opens the editor on the current cell with a second click.
    void OpenEditorAt(int col, int row)
    {
        Click(col, row);
        if (!EditorShown())
            Click(col, row);
    }

    QWidget Window;
    TTestGrid *Grid = nullptr;
    QLineEdit *Other = nullptr;
};

TEST(GridWidgetSize, ANewGridIsFiveColumnsByFiveRows)
{
    TTestGrid grid;
    EXPECT_EQ(grid.width(), 320);
    EXPECT_EQ(grid.height(), 90);
    EXPECT_TRUE(grid.TabStop());
    grid.SetTabStop(false);
    EXPECT_FALSE(grid.TabStop());
}

TEST_F(GridWidget, ColumnsAndRowsAreSizedByMouse)
{
    Open(6, 20, {goColSizing, goRowSizing});
    const QRect title = Grid->CellRect(1, 0);
    const QPoint line(title.x() + title.width(), 5);
    QTest::mouseMove(View(), line);
    EXPECT_EQ(View()->cursor().shape(), Qt::SplitHCursor);
    Drag(line, line + QPoint(30, 0));
    EXPECT_EQ(Grid->GetColWidths(1), 94);
    EXPECT_EQ(Grid->GridState(), gsNormal);

    const QRect rowTitle = Grid->CellRect(0, 1);
    const QPoint rowLine(5, rowTitle.y() + rowTitle.height());
    QTest::mouseMove(View(), rowLine);
    EXPECT_EQ(View()->cursor().shape(), Qt::SplitVCursor);
    Drag(rowLine, rowLine + QPoint(0, 20));
    EXPECT_EQ(Grid->GetRowHeights(1), 38);
    // The data cells below follow the new sizes.
    EXPECT_EQ(Grid->CellRect(2, 2).x(), 65 + 94 + 1);
    EXPECT_EQ(Grid->CellRect(2, 2).y(), 19 + 38 + 1);
}

TEST_F(GridWidget, ColumnsAndRowsAreMovedByDraggingTheirTitles)
{
    Open(6, 20, {goColMoving, goRowMoving});
    Grid->SetColWidths(1, 80);
    Drag(Center(1, 0), Center(3, 0));
    ASSERT_EQ(Grid->ColumnMoves.size(), 1u);
    EXPECT_EQ(Grid->ColumnMoves[0], std::make_pair(1, 3));
    EXPECT_EQ(Grid->GetColWidths(3), 80);

    Drag(Center(0, 2), Center(0, 5));
    ASSERT_EQ(Grid->RowMoves.size(), 1u);
    EXPECT_EQ(Grid->RowMoves[0], std::make_pair(2, 5));

    // A title click whose handler refuses stops the drag.
    Grid->OnColTitleClick = [](QObject *, int, bool &CanColMoving) { CanColMoving = false; };
    Drag(Center(2, 0), Center(4, 0));
    EXPECT_EQ(Grid->ColumnMoves.size(), 1u);
}

TEST_F(GridWidget, KeysScrollTheRowsAndTheScrollBarFollows)
{
    Open(8, 1000);
    const int visible = Grid->VisibleRowCount();
    for (int i = 0; i < visible + 5; ++i)
        QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_EQ(Grid->Row(), visible + 6);
    EXPECT_EQ(Grid->TopRow(), 7);
    EXPECT_EQ(Grid->verticalScrollBar()->value(), Grid->TopRow());

    QTest::keyClick(Grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Grid->Row(), 999);
    EXPECT_EQ(Grid->Col(), 7);
    EXPECT_EQ(Grid->TopRow(), Grid->MaxTopLeft().Y);
    EXPECT_EQ(Grid->verticalScrollBar()->value(), Grid->verticalScrollBar()->maximum());

    QTest::keyClick(Grid, Qt::Key_PageUp);
    EXPECT_EQ(Grid->Row(), 999 - (visible - 1));
    QTest::keyClick(Grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(Grid->TopRow(), 1);
}

TEST_F(GridWidget, TheScrollBarScrollsWithoutMovingTheCurrentCell)
{
    Open(8, 1000);
    Grid->verticalScrollBar()->setValue(500);
    EXPECT_EQ(Grid->TopRow(), 500);
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(Grid->MouseCoord(Center(2, 500).x(), Center(2, 500).y()).Y, 500);
}

TEST_F(GridWidget, TheWheelMovesTheCurrentRow)
{
    Open(4, 30);
    Wheel(-120);
    EXPECT_EQ(Grid->Row(), 2);
    Wheel(-60);
    EXPECT_EQ(Grid->Row(), 2);
    Wheel(-60);
    EXPECT_EQ(Grid->Row(), 3);
    Wheel(360);
    EXPECT_EQ(Grid->Row(), 1);
    for (int i = 0; i < 40; ++i)
        Wheel(-120);
    EXPECT_EQ(Grid->Row(), 29);
    EXPECT_EQ(Grid->TopRow(), 30 - Grid->VisibleRowCount());
}

TEST_F(GridWidget, FixedRowsAndColumnsStayPutWhileTheCellsScroll)
{
    Open(20, 1000);
    Grid->SetTopRow(500);
    Grid->SetLeftCol(5);
    Grid->Drawn.clear();
    QImage image(View()->size(), QImage::Format_ARGB32);
    View()->render(&image);
    ASSERT_FALSE(Grid->Drawn.empty());
    bool sawTitle = false;
    bool sawRowTitle = false;
    int minDataRow = 1000000;
    for (const TTestGrid::TDrawn &cell : Grid->Drawn) {
        if (cell.Row == 0) {
            sawTitle = true;
            EXPECT_EQ(cell.Rect.y(), 0);
            EXPECT_TRUE(cell.State.Contains(gdFixed));
        } else {
            minDataRow = std::min(minDataRow, cell.Row);
        }
        if (cell.Col == 0) {
            sawRowTitle = true;
            EXPECT_EQ(cell.Rect.x(), 0);
            EXPECT_TRUE(cell.State.Contains(gdFixed));
        } else {
            EXPECT_GE(cell.Col, 5);
        }
        if (cell.Row == 500 && cell.Col == 5) {
            EXPECT_EQ(cell.Rect, QRect(65, 19, 64, 18));
        }
        if (cell.Row != 0 && cell.Col != 0) {
            EXPECT_FALSE(cell.State.Contains(gdFixed));
        }
    }
    EXPECT_TRUE(sawTitle);
    EXPECT_TRUE(sawRowTitle);
    EXPECT_EQ(minDataRow, 500);
    // The title row is painted in the fixed colour; the data cells in the grid's colour.
    const QRect title = Grid->CellRect(6, 0);
    EXPECT_EQ(image.pixelColor(title.right() - 3, title.bottom() - 3), Grid->FixedColor());
    const QRect data = Grid->CellRect(6, 503);
    EXPECT_EQ(image.pixelColor(data.right() - 3, data.bottom() - 3), Grid->Color());
}

TEST_F(GridWidget, TheEditorOpensCommitsAndCancels)
{
    Open(6, 20, {goEditing});
    Click(2, 2);
    EXPECT_EQ(Grid->Col(), 2);
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_FALSE(EditorShown());
    Click(2, 2);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->geometry(), Grid->CellRect(2, 2));
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("2,2"));
    EXPECT_TRUE(Editor()->hasFocus());

    QTest::keyClicks(Editor(), QStringLiteral("x"));
    EXPECT_TRUE(Grid->Writes.empty());
    QTest::keyClick(Editor(), Qt::Key_Return);
    ASSERT_EQ(Grid->Writes.size(), 1u);
    EXPECT_EQ(Grid->Writes[0], (TWrite{2, 2, QStringLiteral("x")}));
    EXPECT_FALSE(EditorShown());
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_TRUE(Grid->hasFocus());

    // Typing on the grid opens the editor with the typed character.
    QTest::keyClick(Grid, Qt::Key_Q, Qt::NoModifier);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("q"));
    // Esc drops it: the cell keeps its text and only that text is written back.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(EditorShown());
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(Grid->TextOf(2, 2), QStringLiteral("x"));
    EXPECT_EQ(Grid->Writes.back().Value, QStringLiteral("x"));

    // An arrow key in the editor commits and moves on.
    QTest::keyClick(Grid, Qt::Key_F2);
    ASSERT_TRUE(EditorShown());
    QTest::keyClicks(Editor(), QStringLiteral("yz"));
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(Grid->Writes.back(), (TWrite{2, 2, QStringLiteral("xyz")}));
    EXPECT_EQ(Grid->Row(), 3);
    EXPECT_FALSE(EditorShown());
}

TEST_F(GridWidget, TheEditorsChangeEventFollowsTypingOnly)
{
    Open(6, 20, {goEditing});
    OpenEditorAt(2, 2);
    ASSERT_TRUE(EditorShown());
    int changes = 0;
    Editor()->OnChange = [&](QObject *) { ++changes; };
    QTest::keyClicks(Editor(), QStringLiteral("ab"));
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(changes, 3);
    // Ctrl+Enter neither ends editing nor changes the text.
    QTest::keyClick(Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("a"));
    // Loading the editor for another cell is no change.
    Grid->SetEditorMode(false);
    Grid->SetRow(4);
    Grid->SetEditorMode(true);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("2,4"));
    EXPECT_EQ(changes, 3);
}

TEST_F(GridWidget, TheChangeEventMayReloadAndMoveTheEditorWhileTyping)
{
    Open(4, 20, {goEditing});
    Grid->Cells[{1, 1}] = QString();
    OpenEditorAt(1, 1);
    ASSERT_TRUE(EditorShown());
    // As the calculation book does on every keystroke: write the text, rebuild the
    // rows (a text longer than two characters wraps onto the next row) and put the
    // editor back on the row and character where the caret belongs.
    Editor()->OnChange = [&](QObject *) {
        const QString text = Editor()->GetText();
        const int row = Grid->Row();
        Grid->SetEditorMode(false);
        Grid->Cells[{1, row}] = text.left(2);
        if (text.size() > 2) {
            Grid->Cells[{1, row + 1}] = text.mid(2);
            Grid->SetRow(row + 1);
        }
        Grid->SetEditorMode(true);
        Editor()->SetSelStart(text.size() > 2 ? text.size() - 2 : text.size());
    };
    QTest::keyClicks(Editor(), QStringLiteral("abcd"));
    EXPECT_EQ(Grid->TextOf(1, 1), QStringLiteral("ab"));
    EXPECT_EQ(Grid->TextOf(1, 2), QStringLiteral("cd"));
    EXPECT_EQ(Grid->Row(), 2);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("cd"));
    EXPECT_EQ(Editor()->cursorPosition(), 2);
    EXPECT_TRUE(Editor()->SelStartSet());
    EXPECT_TRUE(Editor()->hasFocus());
}

TEST_F(GridWidget, TheEditorOpensOnTheCurrentCellOnlyWhenItCanBeEdited)
{
    Open(6, 20, {goEditing});
    int clicks = 0;
    Grid->OnClick = [&](QObject *) { ++clicks; };
    Grid->CanEdit = [](int col, int) { return col != 3; };
    Click(3, 2);
    Click(3, 2);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(clicks, 2);
    Click(2, 2);
    Click(2, 2);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(clicks, 4);
}

TEST_F(GridWidget, FocusRulesOfTheEditor)
{
    Open(6, 20, {goEditing});
    OpenEditorAt(2, 2);
    ASSERT_TRUE(EditorShown());
    QTest::keyClicks(Editor(), QStringLiteral("1"));

    // Focus coming back from the editor does not reload it.
    const int reads = Grid->EditTextReads;
    Grid->setFocus();
    EXPECT_TRUE(Grid->hasFocus());
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(Grid->EditTextReads, reads);

    // The program losing the focus (another application active) keeps the editor.
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(EditorShown());
    EXPECT_TRUE(Grid->Writes.empty());
    QApplication::setActiveWindow(&Window);
    // The grid got the focus back, and the shown editor took it from the grid.
    EXPECT_TRUE(Editor()->hasFocus());

    // The grid losing the focus to another control writes back and hides the editor.
    Grid->setFocus();
    ASSERT_TRUE(Grid->hasFocus());
    Other->setFocus();
    EXPECT_FALSE(EditorShown());
    ASSERT_EQ(Grid->Writes.size(), 1u);
    EXPECT_EQ(Grid->Writes[0].Value, QStringLiteral("1"));

    // Focus entering the grid from outside opens it again (editor mode stayed on).
    Grid->setFocus();
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("1"));
    EXPECT_TRUE(Editor()->hasFocus());
    // The editor losing the focus to another control is the grid losing it: what was
    // typed is written back and the editor goes.
    QTest::keyClicks(Editor(), QStringLiteral("2"));
    Other->setFocus();
    EXPECT_FALSE(EditorShown());
    ASSERT_EQ(Grid->Writes.size(), 2u);
    EXPECT_EQ(Grid->Writes[1], (TWrite{2, 2, QStringLiteral("2")}));
    EXPECT_TRUE(Grid->EditorMode());

    // The editor losing it to another application, or to a popup menu over it, keeps it.
    Grid->setFocus();
    ASSERT_TRUE(Editor()->hasFocus());
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(EditorShown());
    QApplication::setActiveWindow(&Window);
    ASSERT_TRUE(Editor()->hasFocus());
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(Editor(), &popup);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(Grid->Writes.size(), 2u);
}

TEST_F(GridWidget, AModalWindowOverTheGridLeavesTheEditorOpen)
{
    // A dialog the form opens while the user edits (a file chooser behind a cell's button,
    // a message box) hands the focus back to the editor when it closes; the editor waits
    // for it with its text.
    Open(6, 20, {goEditing});
    OpenEditorAt(2, 2);
    ASSERT_TRUE(Editor()->hasFocus());
    QTest::keyClicks(Editor(), QStringLiteral("half"));
    QDialog dialog(&Window);
    auto *button = new QPushButton(QStringLiteral("确定"), &dialog);
    bool dialogHadFocus = false;
    QTimer::singleShot(0, &dialog, [&]() {
        QApplication::setActiveWindow(&dialog);
        button->setFocus();
        dialogHadFocus = button->hasFocus();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(dialogHadFocus);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("half"));
    EXPECT_TRUE(Grid->Writes.empty());
}

TEST_F(GridWidget, TheEditorFollowsItsCellWhenTheGridScrolls)
{
    Open(6, 100, {goEditing});
    OpenEditorAt(1, 1);
    ASSERT_TRUE(EditorShown());
    QTest::keyClick(Editor(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Grid->TopRow(), 2);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(Grid->InplaceRow(), 1);
    QTest::keyClick(Grid, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Grid->TopRow(), 1);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->geometry(), Grid->CellRect(1, 1));

    Grid->SetColWidths(0, 100);
    EXPECT_EQ(Editor()->geometry(), Grid->CellRect(1, 1));
}

TEST_F(GridWidget, ACellThatMayNotChangeRefusesTyping)
{
    Open(6, 20, {goEditing});
    Grid->EditLimit = -1;
    OpenEditorAt(2, 2);
    ASSERT_TRUE(EditorShown());
    Editor()->end(false);
    QTest::keyClicks(Editor(), QStringLiteral("ab"));
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    QTest::keyClick(Editor(), Qt::Key_Home);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("2,2"));
    // The caret still moves.
    EXPECT_EQ(Editor()->cursorPosition(), 0);
}

TEST_F(GridWidget, TabMovesBetweenCellsOnlyWithGoTabs)
{
    Open(6, 20);
    QTest::keyClick(Grid, Qt::Key_Tab);
    EXPECT_TRUE(Other->hasFocus());
    EXPECT_EQ(Grid->Col(), 1);
    Grid->setFocus();
    Grid->SetOptions(Grid->Options() + goTabs);
    QTest::keyClick(Grid, Qt::Key_Tab);
    EXPECT_TRUE(Grid->hasFocus());
    EXPECT_EQ(Grid->Col(), 2);
    QTest::keyClick(Grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Grid->Col(), 1);
}

TEST_F(GridWidget, ADoubleClickInTheEditorIsTheGrids)
{
    Open(6, 20, {goEditing});
    int doubleClicks = 0;
    Grid->OnDblClick = [&](QObject *) { ++doubleClicks; };
    OpenEditorAt(2, 2);
    ASSERT_TRUE(EditorShown());
    QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(GridWidget, FailuresOfTheModelAreShownAndTheGridGoesOn)
{
    Open(6, 20, {goEditing, goColMoving});
    TScriptedMessageService messages;
    Grid->OnWrite = [](int, int, const QString &) { throw EQsError(QStringLiteral("写入失败")); };
    OpenEditorAt(2, 2);
    ASSERT_TRUE(EditorShown());
    QTest::keyClicks(Editor(), QStringLiteral("9"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(messages.Shown()[0].Text, QStringLiteral("写入失败"));
    EXPECT_FALSE(EditorShown());
    QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_EQ(Grid->Row(), 3);

    // A failing mouse-down handler calls off the column drag it interrupted.
    Grid->OnMouseDown = [](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        throw EQsError(QStringLiteral("按下失败"));
    };
    QTest::mousePress(View(), Qt::LeftButton, {}, Center(1, 0));
    EXPECT_EQ(Grid->GridState(), gsNormal);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Center(3, 0));
    EXPECT_TRUE(Grid->ColumnMoves.empty());
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("按下失败"));
}

} // namespace
