/*
 * Drives a grid through its public calls and input handlers, then checks the state, the geometry
 * and the callbacks that result. The tests share no grid: they build their own TFakeGrid, set
 * counts, sizes and options, send keys, mouse events or focus changes, and read back cells,
 * selection or scroll position. TFakeGrid also records what the grid did, such as write-backs, row
 * moves and height reads, and offers hooks that refuse or throw. Tests with many similar inputs
 * walk a table of cases, with a new grid for each case. Pixel numbers rest on a 300 x 200 client,
 * cells of 64 x 18 and lines of one pixel unless a test sets other sizes.
 */
#include "tstGridFakes.h"

#include <gtest/gtest.h>

namespace {

// Runs the work and turns an EInvalidGridOperation into its message. If nothing is thrown the
// result is an empty QString, so a check that was expected to fail shows up as a text mismatch.
// Any other exception type passes through to the test.
QString ErrorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EInvalidGridOperation &e) {
        return e.Message();
    }
    return QString();
}

// Twenty rows with editing on and the editor open on cell (1,1).
void OpenEditor(TFakeGrid &grid)
{
    grid.SetRowCount(20);
    // Editing has to be allowed before editor mode is switched on, because without goEditing the
    // editor does not open.
    grid.SetOptions(grid.Options() + goEditing);
    grid.SetEditorMode(true);
}

// Columns 64 wide except column 2 (30) and column 4 (hidden, -1); rows 18 high except
// row 3 (40); one fixed row and column, grid lines of one pixel, a client of 300 x 200.
//   x: col 0 [0,64) col 1 [65,129) col 2 [130,160) col 3 [161,225) col 5 [226,290)
//   y: row 0 [0,18) row 1 [19,37) row 2 [38,56) row 3 [57,97) row 4 [98,116) ...
void MakeMixedGrid(TFakeGrid &grid, int topRow = 1)
{
    grid.SetColCount(6);
    grid.SetRowCount(50);
    grid.SetColWidths(2, 30);
    // The width of -1 cancels the one-pixel line as well: column 3 ends at 225, its line takes
    // that pixel, and column 5 starts at 226. A width of 0 would still leave a line and push
    // column 5 to 227.
    grid.SetColWidths(4, -1);
    grid.SetRowHeights(3, 40);
    // Set last because the top row is limited by the row count and the heights; with the default
    // five rows a top row of 10 could not be reached.
    grid.SetTopRow(topRow);
}

TEST(GridCore, DefaultsOfANewGrid)
{
    TFakeGrid grid;
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.DefaultColWidth(), 64);
    EXPECT_EQ(grid.DefaultRowHeight(), 18);
    EXPECT_EQ(grid.GridLineWidth(), 1);
    // 31 is 1 + 2 + 4 + 8 + 16, the five lowest option bits. goEditing is bit 10 and therefore
    // off, which is why tests that need the editor add it first.
    EXPECT_EQ(grid.Options().Bits(), 31);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.ScrollBars(), ssBoth);
    EXPECT_TRUE(grid.DefaultDrawing());
    EXPECT_TRUE(grid.SaveCellExtents());
    EXPECT_FALSE(grid.HasColWidths());
    EXPECT_FALSE(grid.HasRowHeights());
    // -1 means that the inplace editor is not attached to a cell.
    EXPECT_EQ(grid.InplaceCol(), -1);
}

// Pins the numeric value of the sets, so inserting or reordering an option breaks this test.
// goEditing and goTabs together give 1024 + 2048 = 3072.
TEST(GridCore, OptionSetsAreStoredAsBitsInDeclarationOrder)
{
    EXPECT_EQ(TGridOptions({goThumbTracking}).Bits(), 1 << 14);
    EXPECT_EQ(TGridOptions({goEditing, goTabs}).Bits(), (1 << 10) | (1 << 11));
    // Adding and removing act on single options: goHorzLine, which came in with the 31, must
    // survive both steps.
    const TGridOptions options = TGridOptions::FromBits(31) + goEditing - goRangeSelect;
    EXPECT_TRUE(options.Contains(goEditing));
    EXPECT_FALSE(options.Contains(goRangeSelect));
    EXPECT_TRUE(options.Contains(goHorzLine));
    EXPECT_EQ(TGridDrawState({gdFixed}).Bits(), 4);
}

// One point and the cell expected under it; Col and Row are both -1 when the point hits no cell.
struct TCoordCase
{
    const char *Name;
    int TopRow;
    int X;
    int Y;
    int Col;
    int Row;
};

// A miss in one direction clears both coordinates: at (295, 20) the row would be 1, but column 5
// and its line end at 291, so the answer is (-1, -1). In the last case the top row is 10: the
// fixed row and its line take 19 pixels, row 10 lies at [19,37), row 11 starts at 38, and y = 39
// gives row 11. The tall row 3 is scrolled away and must not count.
TEST(GridCore, MouseCoordFindsTheCellUnderAPoint)
{
    const TCoordCase cases[] = {
        {"first fixed cell", 1, 10, 10, 0, 0},
        {"the line pixel belongs to the cell before it", 1, 64, 10, 0, 0},
        {"first scrollable column", 1, 65, 10, 1, 0},
        {"narrow column over the tall row", 1, 140, 60, 2, 3},
        {"last pixel of column 3", 1, 224, 20, 3, 1},
        {"the hidden column takes no pixels", 1, 226, 20, 5, 1},
        {"right of the last column", 1, 295, 20, -1, -1},
        {"left of the grid", 1, -1, 5, -1, -1},
        {"above the grid", 1, 5, -1, -1, -1},
        {"below the last row", 1, 10, 5000, -1, -1},
        {"scrolled: the first data row under the fixed row", 10, 10, 20, 0, 10},
        {"scrolled: the fixed row stays", 10, 70, 10, 1, 0},
        {"scrolled: rows follow the top row", 10, 70, 39, 1, 11},
    };
    for (const TCoordCase &c : cases) {
        // Adds the case name to a failure message, since the checks below are the same lines for
        // all cases.
        SCOPED_TRACE(c.Name);
        TFakeGrid grid;
        MakeMixedGrid(grid, c.TopRow);
        const TGridCoord coord = grid.MouseCoord(c.X, c.Y);
        EXPECT_EQ(coord.X, c.Col);
        EXPECT_EQ(coord.Y, c.Row);
    }
}

// An empty Expected stands for a cell with no pixels on screen: hidden, scrolled away or outside
// the grid.
struct TRectCase
{
    const char *Name;
    int TopRow;
    int Col;
    int Row;
    QRect Expected;
};

// Rows after the tall row 3 start at 98, 117, 136, 155, 174 and 193. Row 8 covers [174,192) and
// fits. Row 9 would run to 211, so the client height of 200 cuts it to 200 - 193 = 7 pixels.
TEST(GridCore, CellRectGivesThePixelsOfCellsOnScreen)
{
    const TRectCase cases[] = {
        {"fixed corner", 1, 0, 0, QRect(0, 0, 64, 18)},
        {"narrow column, tall row", 1, 2, 3, QRect(130, 57, 30, 40)},
        {"column after the hidden one", 1, 5, 1, QRect(226, 19, 64, 18)},
        {"hidden column", 1, 4, 1, QRect()},
        {"row below the screen", 1, 1, 45, QRect()},
        {"last fully visible row", 1, 1, 8, QRect(65, 174, 64, 18)},
        {"partly visible last row is cut at the client edge", 1, 1, 9, QRect(65, 193, 64, 7)},
        {"scrolled: first row on screen", 10, 1, 10, QRect(65, 19, 64, 18)},
        {"scrolled: row above the screen", 10, 1, 5, QRect()},
        {"scrolled: the fixed row stays put", 10, 1, 0, QRect(65, 0, 64, 18)},
        {"outside the grid", 1, 9, 1, QRect()},
    };
    for (const TRectCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGrid grid;
        MakeMixedGrid(grid, c.TopRow);
        const QRect rect = grid.CellRect(c.Col, c.Row);
        // For a cell that is not shown, any empty rectangle is accepted, wherever it lies; only
        // visible cells are compared exactly.
        if (c.Expected.isEmpty())
            EXPECT_TRUE(rect.isEmpty()) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
        else
            EXPECT_EQ(rect, c.Expected);
    }
}

TEST(GridCore, VisibleRangeAndLargestTopLeft)
{
    TFakeGrid grid;
    grid.SetColCount(10);
    grid.SetRowCount(50);
    // 300 x 200: after the fixed row (19 px) nine rows of 19 px fit; after the fixed
    // column (65 px) three columns of 65 px.
    EXPECT_EQ(grid.VisibleRowCount(), 9);
    EXPECT_EQ(grid.VisibleColCount(), 3);
    // The largest top row still fills the screen with rows: 50 - 9 = 41 shows rows 41 to 49. For
    // the columns it is 10 - 3 = 7, showing 7 to 9.
    EXPECT_EQ(grid.MaxTopLeft().Y, 41);
    EXPECT_EQ(grid.MaxTopLeft().X, 7);
    // A top row past the limit is cut to the limit and raises no error.
    grid.SetTopRow(1000);
    EXPECT_EQ(grid.TopRow(), 41);
    // All 50 rows need 50 * 19 = 950 pixels. The resize alone has to pull the top row back from
    // 41, as no scroll call follows it.
    grid.SetClientSize(300, 1000);
    // Everything fits: the top row goes back to the first scrollable row.
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.MaxTopLeft().Y, 1);
}

TEST(GridCore, GeometryReadsOnlyTheRowsOnScreenWhateverTheRowCount)
{
    // The same operations on 1,000 and on 100,000 rows read the same row heights, and
    // no more than a few screens' worth.
    const auto heightReads = [](int rowCount) {
        TFakeGrid grid;
        grid.SetRowCount(rowCount);
        grid.SetClientSize(1280, 800);
        std::vector<int> reads;
        // Clears the counter before each step, so an entry in reads holds the cost of one
        // operation only. The operations build on each other's scroll position, so both row counts
        // must run them in the same order.
        const auto count = [&](const std::function<void()> &work) {
            grid.HeightReads = 0;
            work();
            reads.push_back(grid.HeightReads);
        };
        count([&] {
            int key = Qt::Key_End;
            grid.KeyDown(key, Qt::ControlModifier);
        });
        EXPECT_EQ(grid.Row(), rowCount - 1);
        // With 800 pixels, (800 - 19) / 19 gives 41 full rows, so for 1,000 rows the top row is
        // 959.
        EXPECT_EQ(grid.TopRow(), rowCount - grid.VisibleRowCount());
        count([&] { grid.CalcDrawInfo(); });
        count([&] { grid.MouseCoord(100, 700); });
        // Ctrl+End left the view on the last page, so this row is on screen and its rectangle
        // really has to be worked out.
        count([&] { grid.CellRect(1, rowCount - 10); });
        // A column spanning every row is cut to the screen.
        count([&] { grid.BoxRect(1, 0, 1, rowCount - 1); });
        count([&] { grid.SetTopRow(rowCount / 2); });
        count([&] {
            int key = Qt::Key_PageDown;
            grid.KeyDown(key, Qt::NoModifier);
        });
        count([&] { grid.UpdateScrollRange(); });
        count([&] { grid.MouseWheel(-3, Qt::NoModifier, QPoint()); });
        return reads;
    };
    const std::vector<int> small = heightReads(1000);
    const std::vector<int> large = heightReads(100000);
    // Compared step by step, so a single operation that loops over all rows makes the two lists
    // differ.
    EXPECT_EQ(small, large);
    for (int reads : large)
        EXPECT_LT(reads, 1000);
}

// A height set for one row travels with that row. Moving 70000 to 5 shifts the rows between them
// by one, so position 70000 receives the former row 69999 and its default height of 18.
TEST(GridCore, SingleRowHeightsOfALongViewAreKeptApart)
{
    TFakeGrid grid;
    grid.SetRowCount(100000);
    grid.SetRowHeights(70000, 40);
    EXPECT_EQ(grid.GetRowHeights(70000), 40);
    EXPECT_EQ(grid.GetRowHeights(70001), 18);
    grid.MoveRow(70000, 5);
    EXPECT_EQ(grid.GetRowHeights(5), 40);
    EXPECT_EQ(grid.GetRowHeights(70000), 18);
}

// A start cell, one key press, and the cell and scroll position expected afterwards.
struct TKeyCase
{
    const char *Name;
    TGridCoord Start;
    int Key;
    Qt::KeyboardModifiers Shift;
    TGridCoord Expected;
    int ExpectedTopRow;
    int ExpectedLeftCol;
};

// Page down moves by eight rows, one less than the nine visible, so row 9 at the bottom of the old
// page heads the new one. Ctrl+End stops at the scroll limits, 100 - 9 = 91 for the top row and 10
// - 3 = 7 for the left column. Moving down from row 9 needs one more row on screen, so the top row
// becomes 2.
TEST(GridCore, KeyboardNavigation)
{
    // 10 columns, 100 rows; nine rows and three columns fit on screen.
    const TKeyCase cases[] = {
        {"down", {1, 1}, Qt::Key_Down, Qt::NoModifier, {1, 2}, 1, 1},
        {"down past the screen scrolls by one", {1, 9}, Qt::Key_Down, Qt::NoModifier, {1, 10}, 2, 1},
        {"up stops at the first scrollable row", {1, 1}, Qt::Key_Up, Qt::NoModifier, {1, 1}, 1, 1},
        {"page down moves cell and top by a page", {1, 1}, Qt::Key_PageDown, Qt::NoModifier, {1, 9}, 9, 1},
        {"ctrl+end goes to the last cell", {1, 1}, Qt::Key_End, Qt::ControlModifier, {9, 99}, 91, 7},
        {"ctrl+home goes to the first cell", {5, 50}, Qt::Key_Home, Qt::ControlModifier, {1, 1}, 1, 1},
        {"home goes to the first scrollable column", {5, 3}, Qt::Key_Home, Qt::NoModifier, {1, 3}, 1, 1},
        {"end goes to the last column", {1, 3}, Qt::Key_End, Qt::NoModifier, {9, 3}, 1, 7},
        {"right", {1, 1}, Qt::Key_Right, Qt::NoModifier, {2, 1}, 1, 1},
        {"left stops at the fixed column", {1, 1}, Qt::Key_Left, Qt::NoModifier, {1, 1}, 1, 1},
        {"ctrl+down scrolls without moving the cell", {1, 1}, Qt::Key_Down, Qt::ControlModifier, {1, 1}, 2, 1},
        {"tab at the end of a row goes to the next row", {9, 1}, Qt::Key_Tab, Qt::NoModifier, {1, 2}, 1, 1},
        {"shift+tab at the start of a row goes back", {1, 2}, Qt::Key_Tab, Qt::ShiftModifier, {9, 1}, 1, 7},
        {"tab skips a column that is no tab stop", {1, 1}, Qt::Key_Tab, Qt::NoModifier, {3, 1}, 1, 1},
    };
    for (const TKeyCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGrid grid;
        grid.SetColCount(10);
        grid.SetRowCount(100);
        // Column 2 is no tab stop in all the cases, yet the right arrow still lands on it: only
        // the Tab key looks at tab stops.
        grid.SetTabStops(2, false);
        grid.MoveColRow(c.Start.X, c.Start.Y, true, true);
        // KeyDown takes the key by reference and may clear it, so it needs a variable of its own
        // and not the constant table entry.
        int key = c.Key;
        grid.KeyDown(key, c.Shift);
        EXPECT_EQ(grid.Col(), c.Expected.X);
        EXPECT_EQ(grid.Row(), c.Expected.Y);
        EXPECT_EQ(grid.TopRow(), c.ExpectedTopRow);
        EXPECT_EQ(grid.LeftCol(), c.ExpectedLeftCol);
    }
}

// The anchor stays at (1,1) while Shift is held, so two steps down select rows 1 to 3. A plain
// arrow then goes on from the moving end, row 3, and collapses the selection to the single cell
// (1,4).
TEST(GridCore, ShiftArrowsExtendTheSelectionFromTheAnchor)
{
    TFakeGrid grid;
    grid.SetRowCount(20);
    for (int i = 0; i < 2; ++i) {
        int key = Qt::Key_Down;
        grid.KeyDown(key, Qt::ShiftModifier);
    }
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 1, 3}));
    int key = Qt::Key_Down;
    grid.KeyDown(key, Qt::NoModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 4, 1, 4}));
}

TEST(GridCore, KeyDownHandlerAndKeyFilterCanConsumeTheKey)
{
    TFakeGrid grid;
    grid.SetRowCount(20);
    // Setting Key to 0 in the handler consumes it: the grid then skips its own navigation, and the
    // caller sees the 0 through the reference.
    grid.OnKeyDown = [](QObject *, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Down)
            Key = 0;
    };
    int key = Qt::Key_Down;
    grid.KeyDown(key, Qt::NoModifier);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(grid.Row(), 1);
}

// A point and the sizing state expected there; Index is the column or row whose size would change,
// or -1 if none.
struct TSizingCase
{
    const char *Name;
    int X;
    int Y;
    TGridState State;
    int Index;
};

// Column 1 ends at 65 + 64 = 129, so its zone runs from 126 to 133, both included. Cells beyond
// the fixed row or column have no zones, and neither has the line of the fixed column itself.
TEST(GridCore, SizingZonesLieOnTheLinesOfTheFixedCells)
{
    // Column 1 ends at 129, row 1 at 37; the zone reaches 3 pixels before and 4 after.
    const TSizingCase cases[] = {
        {"on the line after column 1", 129, 5, gsColSizing, 1},
        {"first pixel of the zone", 126, 5, gsColSizing, 1},
        {"last pixel of the zone", 133, 5, gsColSizing, 1},
        {"just before the zone", 125, 5, gsNormal, -1},
        {"just after the zone", 134, 5, gsNormal, -1},
        {"columns are not sized in data rows", 129, 30, gsNormal, -1},
        {"on the line after row 1", 5, 37, gsRowSizing, 1},
        {"rows are sized in the fixed column only", 70, 37, gsNormal, -1},
        {"the fixed column's own line sizes nothing", 64, 5, gsNormal, -1},
    };
    for (const TSizingCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGrid grid;
        grid.SetRowCount(20);
        // Both sizing options are on for the whole table, so a gsNormal result comes from the
        // position of the point and not from a missing option.
        grid.SetOptions(grid.Options() + goColSizing + goRowSizing);
        TGridState state = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        grid.CalcSizingState(c.X, c.Y, state, index, pos, ofs, grid.CalcDrawInfo());
        EXPECT_EQ(state, c.State);
        EXPECT_EQ(index, c.Index);
    }
    // The same point that sizes column 1 above does nothing in a grid without goColSizing.
    TFakeGrid plain;
    TGridState state = gsNormal;
    int index = -1, pos = 0, ofs = 0;
    plain.CalcSizingState(129, 5, state, index, pos, ofs, plain.CalcDrawInfo());
    EXPECT_EQ(state, gsNormal);
}

TEST(GridCore, SizingByMouseSetsTheNewExtent)
{
    TFakeGrid grid;
    grid.SetRowCount(20);
    grid.SetOptions(grid.Options() + goColSizing + goRowSizing);
    // The press is one pixel right of the line at 129, and that distance is kept during the drag.
    // Releasing at 150 puts the line at 149, and 149 - 65 gives 84; without the distance the width
    // would jump to 85.
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 130, 5);
    EXPECT_EQ(grid.GridState(), gsColSizing);
    grid.MouseMove(Qt::NoModifier, 150, 5);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 150, 5);
    EXPECT_EQ(grid.GridState(), gsNormal);
    EXPECT_EQ(grid.GetColWidths(1), 84);
    EXPECT_GE(grid.ColWidthChanges, 1);

    // Row 1 covers [19,37) and the press is exactly on its line, so moving to 50 adds 13 pixels:
    // 18 + 13 = 31.
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 5, 37);
    EXPECT_EQ(grid.GridState(), gsRowSizing);
    grid.MouseMove(Qt::NoModifier, 5, 50);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 5, 50);
    EXPECT_EQ(grid.GetRowHeights(1), 31);

    // A size of one pixel or less is refused.
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 5, 51);
    EXPECT_EQ(grid.GridState(), gsRowSizing);
    // Row 1 now ends at 50 and was grabbed one pixel below that. At y = 19 its end would be 18,
    // above its start at 19, so the height stays 31.
    grid.MouseMove(Qt::NoModifier, 5, 19);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 5, 19);
    EXPECT_EQ(grid.GetRowHeights(1), 31);
}

TEST(GridCore, ColumnDragMovesTheColumnWithItsWidthAndTabStop)
{
    TFakeGrid grid;
    grid.SetColCount(6);
    grid.SetRowCount(20);
    grid.SetOptions(grid.Options() + goColMoving);
    grid.SetColWidths(1, 50);
    grid.SetTabStops(1, false);
    // A press in the fixed row over column 1 starts the drag at once, before any mouse movement.
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 70, 5);
    EXPECT_EQ(grid.GridState(), gsColMoving);
    QLine line;
    EXPECT_TRUE(grid.MovingLine(line));
    // Columns: 1 [65,115) 2 [116,180) 3 [181,245)
    grid.MouseMove(Qt::NoModifier, 200, 5);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 200, 5);
    EXPECT_FALSE(grid.MovingLine(line));
    // An assert rather than an expectation, because the next line indexes the vector.
    ASSERT_EQ(grid.ColumnMoves.size(), 1u);
    EXPECT_EQ(grid.ColumnMoves[0], std::make_pair(1, 3));
    EXPECT_EQ(grid.GetColWidths(3), 50);
    // Columns 2 and 3 each moved one place to the left, so position 1 now shows the former column
    // 2 with its default width and its tab stop.
    EXPECT_EQ(grid.GetColWidths(1), 64);
    EXPECT_FALSE(grid.GetTabStops(3));
    EXPECT_TRUE(grid.GetTabStops(1));
    // The current cell travelled with its column.
    EXPECT_EQ(grid.Col(), 3);
}

// Tab stops and widths are kept apart: moving column 2 to 4 must carry the tab stop even though no
// width was ever set, and must not create a width table on the way. Columns 3 and 4 slide to 2 and
// 3.
TEST(GridCore, TabStopsMoveWithTheirColumnWithoutAWidthTable)
{
    TFakeGrid grid;
    grid.SetColCount(6);
    grid.SetTabStops(2, false);
    grid.MoveColumn(2, 4);
    EXPECT_FALSE(grid.HasColWidths());
    EXPECT_FALSE(grid.GetTabStops(4));
    EXPECT_TRUE(grid.GetTabStops(2));
    EXPECT_TRUE(grid.GetTabStops(3));
}

struct TTitleCase
{
    const char *Name;
    bool ColMoving;
    int Answer;   // -1: no handler, 0: set False, 1: set True
    int X;
    int Y;
    int ColTitleClicks;
    int RowTitleClicks;
    TGridState State;
};

// With a handler, its answer decides, against the option in both directions: False stops a drag
// that goColMoving allows, and True starts one without it. Without a handler the option alone
// decides. The fixed corner belongs to neither a column title nor a row title, so even an answer
// of True starts nothing there.
TEST(GridCore, TitleClicksMayAllowOrRefuseTheDrag)
{
    const TTitleCase cases[] = {
        {"column drag without a handler", true, -1, 70, 5, 0, 0, gsColMoving},
        {"handler refuses the drag", true, 0, 70, 5, 1, 0, gsNormal},
        {"handler starts a drag without goColMoving", false, 1, 70, 5, 1, 0, gsColMoving},
        {"no goColMoving, handler leaves it", false, -1, 70, 5, 0, 0, gsNormal},
        {"row title refused", true, 0, 5, 25, 0, 1, gsNormal},
        {"row title allowed", false, 1, 5, 25, 0, 1, gsRowMoving},
        {"the fixed corner fires neither event", true, 1, 5, 5, 0, 0, gsNormal},
    };
    for (const TTitleCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGrid grid;
        grid.SetRowCount(20);
        // ColMoving switches column and row dragging together, so the row cases need no field of
        // their own.
        grid.SetOptions(c.ColMoving ? grid.Options() + goColMoving + goRowMoving : grid.Options());
        int colClicks = 0;
        int rowClicks = 0;
        // Both handlers are installed in every case with an answer, so the two counters also show
        // that the wrong event did not fire.
        if (c.Answer >= 0) {
            grid.OnColTitleClick = [&](QObject *, int ACol, bool &CanColMoving) {
                EXPECT_EQ(ACol, 1);
                ++colClicks;
                CanColMoving = c.Answer == 1;
            };
            grid.OnRowTitleClick = [&](QObject *, int ARow, bool &CanRowMoving) {
                EXPECT_EQ(ARow, 1);
                ++rowClicks;
                CanRowMoving = c.Answer == 1;
            };
        }
        grid.MouseDown(Qt::LeftButton, Qt::NoModifier, c.X, c.Y);
        EXPECT_EQ(colClicks, c.ColTitleClicks);
        EXPECT_EQ(rowClicks, c.RowTitleClicks);
        EXPECT_EQ(grid.GridState(), c.State);
        grid.MouseUp(Qt::LeftButton, Qt::NoModifier, c.X, c.Y);
    }
}

// The exception must reach the caller and still leave no drag behind. If the state stayed at
// gsColMoving, later mouse moves would go on dragging a column after a press that failed.
TEST(GridCore, AFailingMouseDownHandlerCallsOffTheDrag)
{
    TFakeGrid grid;
    grid.SetOptions(grid.Options() + goColMoving);
    grid.OnMouseDown = [](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        throw EQsError(QStringLiteral("按下失败"));
    };
    EXPECT_THROW(grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 70, 5), EQsError);
    QLine line;
    EXPECT_FALSE(grid.MovingLine(line));
    EXPECT_EQ(grid.GridState(), gsNormal);
}

TEST(GridCore, ClickOnTheCurrentCellOpensTheEditorOnlyWhenTheCellCanBeEdited)
{
    TFakeGrid grid;
    grid.SetRowCount(20);
    grid.SetOptions(grid.Options() + goEditing);
    grid.CanEdit = [](int, int) { return false; };
    // Cell (1,1) is current: a click there asks GetCellCanEdit, which refuses.
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 70, 25);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.Editor, nullptr);
    // The click is reported even though the editor was refused.
    EXPECT_EQ(grid.Clicks, 1);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 70, 25);

    grid.CanEdit = [](int, int) { return true; };
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 70, 25);
    EXPECT_TRUE(grid.EditorMode());
    ASSERT_NE(grid.Editor, nullptr);
    EXPECT_EQ(grid.InplaceCol(), 1);
    EXPECT_EQ(grid.Clicks, 2);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 70, 25);

    // Another cell: the current cell moves there (leaving editor mode) and UpdateEdit,
    // asking only CanEditShow, does not open the editor again.
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 140, 45);
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_FALSE(grid.EditorMode());
    EXPECT_EQ(grid.Clicks, 3);
    // Only leaving cell (1,1) wrote back. The refused first click had no editor to write from, and
    // the write happens although the text was never changed.
    EXPECT_EQ(grid.Writes.size(), 1u);
}

TEST(GridCore, ClicksWithoutEditingSelectAndShiftExtends)
{
    TFakeGrid grid;
    grid.SetRowCount(20);
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 140, 45);
    EXPECT_EQ(grid.GridState(), gsSelecting);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 140, 45);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 2, 2}));
    // With default widths (200, 82) is column 3 at [195,259) and row 4 at [76,94). The selection
    // grows from the anchor (2,2) to that cell, while the current column stays 2.
    grid.MouseDown(Qt::LeftButton, Qt::ShiftModifier, 200, 82);
    grid.MouseUp(Qt::LeftButton, Qt::ShiftModifier, 200, 82);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 3, 4}));
    EXPECT_EQ(grid.Col(), 2);
}

// Each tick extends the selection by one row, so twelve ticks take it from row 1 to row 13. The
// first eight stay within the nine visible rows; the other four scroll, moving the top row from 1
// to 5.
TEST(GridCore, SelectingBelowTheScreenScrollsOnEachTimerTick)
{
    TFakeGrid grid;
    grid.SetRowCount(100);
    grid.MouseDown(Qt::LeftButton, Qt::NoModifier, 70, 25);
    ASSERT_EQ(grid.GridState(), gsSelecting);
    grid.MouseMove(Qt::NoModifier, 70, 250);
    for (int tick = 0; tick < 12; ++tick)
        grid.TimerTick();
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 1, 13}));
    EXPECT_EQ(grid.TopRow(), 5);
    grid.MouseUp(Qt::LeftButton, Qt::NoModifier, 70, 250);
    EXPECT_EQ(grid.GridState(), gsNormal);
    // A tick that arrives after the button is released must change nothing.
    grid.TimerTick();
    EXPECT_EQ(grid.Selection().Bottom, 13);
}

TEST(GridCore, EditorIsFilledOnceForItsCellAndWritesBackToThatCell)
{
    TFakeGrid grid;
    grid.SetRowCount(20);
    grid.SetOptions(grid.Options() + goEditing);
    grid.Cells[{1, 1}] = QStringLiteral("甲");
    grid.SetEditorMode(true);
    ASSERT_NE(grid.Editor, nullptr);
    EXPECT_EQ(grid.Editor->Text, QStringLiteral("甲"));
    EXPECT_EQ(grid.Editor->Loads, 1);
    grid.ShowEditor();
    // Showing an editor that is already open on its cell must not load the text again, as that
    // would overwrite what the user has typed.
    EXPECT_EQ(grid.Editor->Loads, 1);

    grid.Editor->Text = QStringLiteral("甲乙");
    grid.SetRow(3);
    EXPECT_FALSE(grid.EditorMode());
    ASSERT_EQ(grid.Writes.size(), 1u);
    // The text goes to the cell the editor was filled for, (1,1), and not to the new current cell
    // (1,3).
    EXPECT_EQ(grid.Writes[0], (TWrite{1, 1, QStringLiteral("甲乙")}));
    EXPECT_EQ(grid.InplaceCol(), -1);
    EXPECT_FALSE(grid.Editor->Visible);

    // With goAlwaysShowEditor the editor follows the current cell, writing back to the
    // cell it was filled for each time.
    grid.SetOptions(grid.Options() + goAlwaysShowEditor);
    grid.SetEditorMode(true);
    grid.Editor->Text = QStringLiteral("丙");
    grid.SetCol(2);
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.Writes.back(), (TWrite{1, 3, QStringLiteral("丙")}));
    EXPECT_EQ(grid.InplaceCol(), 2);
    EXPECT_EQ(grid.InplaceRow(), 3);
}

TEST(GridCore, EditorOpensOnlyWhenItMayShow)
{
    TFakeGrid grid;
    grid.ShowEditor();   // no goEditing
    EXPECT_EQ(grid.Editor, nullptr);
    grid.HideEditor();
    grid.SetOptions(grid.Options() + goEditing);
    grid.Active = false;
    grid.ShowEditor();   // the grid is not the active control
    EXPECT_EQ(grid.Editor, nullptr);
    grid.HideEditor();
    // Active is still false here. Setting goAlwaysShowEditor opens the editor by itself, with
    // neither a ShowEditor call nor an active grid.
    grid.SetOptions(grid.Options() + goAlwaysShowEditor);
    ASSERT_NE(grid.Editor, nullptr);
    EXPECT_EQ(grid.InplaceCol(), 1);
    // Row selection never edits, and drops goAlwaysShowEditor.
    grid.SetOptions(grid.Options() + goRowSelect);
    EXPECT_FALSE(grid.Options().Contains(goAlwaysShowEditor));
    grid.ShowEditor();
    EXPECT_EQ(grid.InplaceCol(), -1);
}

TEST(GridCore, AFailedWriteBackStillForgetsAndHidesTheEditor)
{
    TFakeGrid grid;
    OpenEditor(grid);
    grid.OnWrite = [](int, int, const QString &) { throw EQsError(QStringLiteral("写入失败")); };
    // The error reaches the caller, but the editor must already be detached from its cell;
    // otherwise the next hide would try to write the same text again.
    EXPECT_THROW(grid.HideEdit(), EQsError);
    EXPECT_EQ(grid.InplaceCol(), -1);
    EXPECT_FALSE(grid.Editor->Visible);

    // A move whose write-back fails still completes: current cell and anchor agree.
    grid.SetEditorMode(true);
    EXPECT_THROW(grid.SetRow(5), EQsError);
    // The exception comes out only after the move is complete, so callers that catch it find the
    // grid on row 5 with a one-cell selection.
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 5, 1, 5}));
}

// The write handler calls back into UpdateText while the first write is still running. That inner
// call must not write, or the handler would call itself without end.
TEST(GridCore, AWriteBackThatReturnsToTheEditorWritesOnce)
{
    TFakeGrid grid;
    OpenEditor(grid);
    grid.Editor->Text = QStringLiteral("x");
    // A refused value: the handler puts the old text back and writes back again, as a
    // derived grid does when it restores a refused cell into the editor.
    grid.OnWrite = [&](int, int, const QString &) {
        grid.Editor->Text = QString();
        grid.UpdateText();
    };
    grid.HideEditor();
    EXPECT_EQ(grid.Writes.size(), 1u);
}

TEST(GridCore, EditLimitOfMinusOneForbidsChanges)
{
    TFakeGrid grid;
    grid.SetOptions(grid.Options() + goEditing);
    grid.EditLimit = -1;
    grid.SetEditorMode(true);
    EXPECT_FALSE(grid.CanEditModify());
    grid.HideEditor();
    grid.EditLimit = 10;
    grid.SetEditorMode(true);
    EXPECT_TRUE(grid.CanEditModify());
}

// What happens depends on where the focus goes. Typed text must survive a visit to the editor or
// to another program, while another control in the same program ends the edit with a write-back.
TEST(GridCore, FocusRulesOfTheEditor)
{
    TFakeGrid grid;
    OpenEditor(grid);
    grid.Editor->Text = QStringLiteral("改");

    // Focus to the editor, to nothing (another program) or to a popup keeps the editor.
    grid.FocusLeave(TGridFocusTarget::Editor);
    grid.FocusLeave(TGridFocusTarget::Nothing);
    grid.FocusLeave(TGridFocusTarget::Self);
    EXPECT_TRUE(grid.Editor->Visible);
    EXPECT_TRUE(grid.Writes.empty());
    // Focus back from the editor does not reload it.
    grid.FocusEnter(true);
    // The argument true says that the focus comes from the editor. A second load here would
    // replace the typed text with the stored value.
    EXPECT_EQ(grid.Editor->Loads, 1);

    // Focus to another control writes back and hides; editor mode stays, so focus
    // coming back from elsewhere opens the editor again.
    grid.FocusLeave(TGridFocusTarget::Other);
    EXPECT_FALSE(grid.Editor->Visible);
    ASSERT_EQ(grid.Writes.size(), 1u);
    EXPECT_EQ(grid.Writes[0].Value, QStringLiteral("改"));
    EXPECT_TRUE(grid.EditorMode());
    grid.FocusEnter(false);
    EXPECT_TRUE(grid.Editor->Visible);
    // Hiding detached the editor from its cell, so opening it again loads the cell a second time.
    EXPECT_EQ(grid.Editor->Loads, 2);
}

TEST(GridCore, EnterTogglesEditorModeAndTypingOpensTheEditor)
{
    TFakeGrid grid;
    grid.SetOptions(grid.Options() + goEditing);
    QChar key = QLatin1Char('\r');
    grid.KeyPress(key);
    // The grid uses up the Enter key by clearing the character, so nothing further handles it or
    // types it into the editor.
    EXPECT_TRUE(key.isNull());
    EXPECT_TRUE(grid.EditorMode());
    key = QLatin1Char('\r');
    grid.KeyPress(key);
    EXPECT_FALSE(grid.EditorMode());

    // The cell is filled while the editor is closed, so opening it by typing loads 1 first and
    // then adds the typed 2, giving 12. The first character must neither be lost nor replace the
    // content.
    grid.Cells[{1, 1}] = QStringLiteral("1");
    grid.CharTyped(QLatin1Char('2'));
    EXPECT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.Editor->Text, QStringLiteral("12"));
}

// Negative steps go down, one row per step. With four rows and one fixed row the range is 1 to 3:
// from row 2, five steps down stop at 3, and five steps up stop at 1. A handler that sets Handled
// keeps the grid from moving at all.
TEST(GridCore, MouseWheelMovesTheCurrentRowWithinTheScrollableRows)
{
    TFakeGrid grid;
    grid.SetRowCount(4);
    grid.MouseWheel(-1, Qt::NoModifier, QPoint());
    EXPECT_EQ(grid.Row(), 2);
    grid.MouseWheel(-5, Qt::NoModifier, QPoint());
    EXPECT_EQ(grid.Row(), 3);
    grid.MouseWheel(5, Qt::NoModifier, QPoint());
    EXPECT_EQ(grid.Row(), 1);
    grid.OnMouseWheelDown = [](QObject *, Qt::KeyboardModifiers, const QPoint &, bool &Handled) { Handled = true; };
    grid.MouseWheel(-1, Qt::NoModifier, QPoint());
    EXPECT_EQ(grid.Row(), 1);
}

// The default grid has five columns and rows, so index 5 is the first one out of range.
// AdjustSize(4, -3, true) asks for three rows from row 4 on, where only one is left.
TEST(GridCore, InvalidOperationsRaiseTheirMessages)
{
    const QString outOfRange = QStringLiteral("Grid index out of range");
    TFakeGrid grid;
    EXPECT_EQ(ErrorOf([&] { grid.SetFixedCols(-1); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.SetFixedCols(grid.ColCount()); }),
              QStringLiteral("Fixed column count must be less than column count"));
    EXPECT_EQ(ErrorOf([&] { grid.SetFixedRows(-1); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.SetFixedRows(grid.RowCount()); }),
              QStringLiteral("Fixed row count must be less than row count"));
    EXPECT_EQ(ErrorOf([&] { grid.SetColWidths(5, 10); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.SetColWidths(-1, 10); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.SetRowHeights(5, 10); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.SetTabStops(5, false); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.MoveColRow(5, 1, true, true); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.MoveColRow(1, -1, true, true); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.MoveColumn(1, 7); }), outOfRange);
    EXPECT_EQ(ErrorOf([&] { grid.AdjustSize(4, -3, true); }), QStringLiteral("Too many rows or columns deleted"));
    // Nothing changed.
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.RowCount(), 5);
    // A refused width must not leave an empty width table behind, so the index is checked before
    // anything is created.
    EXPECT_FALSE(grid.HasColWidths());
}

// The fixed count has to stay below the total, so shrinking to one column lowers the fixed columns
// to 0 and brings the current column to 0 as well.
TEST(GridCore, CountsNeverDropBelowOneAndLowerTheFixedCounts)
{
    TFakeGrid grid;
    grid.SetColCount(0);
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.FixedCols(), 0);
    EXPECT_EQ(grid.Col(), 0);
    grid.SetRowCount(-3);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.FixedRows(), 0);
    grid.SetColCount(5);
    grid.SetColWidths(4, 99);
    grid.SetColCount(3);
    grid.SetColCount(5);
    // An entry of a removed column does not come back with a new column.
    EXPECT_EQ(grid.GetColWidths(4), 64);
}

// Rows behind the deleted one move up with their heights: the 50 of row 4 is found at row 3, and
// the 30 of row 2 is gone. The recorded move (2, 5) shows that deletion takes the row to the end
// and then shortens the grid.
TEST(GridCore, DeletingRowsAndColumnsShiftsTheirSizes)
{
    TFakeGrid grid;
    grid.SetRowCount(6);
    grid.SetRowHeights(2, 30);
    grid.SetRowHeights(4, 50);
    grid.DeleteRow(2);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.GetRowHeights(2), 18);
    EXPECT_EQ(grid.GetRowHeights(3), 50);
    ASSERT_EQ(grid.RowMoves.size(), 1u);
    EXPECT_EQ(grid.RowMoves[0], std::make_pair(2, 5));

    grid.SetColWidths(3, 20);
    grid.DeleteColumn(1);
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.GetColWidths(2), 20);
}

TEST(GridCore, AdjustSizeKeepsTheCurrentCellInsideTheGrid)
{
    TFakeGrid grid;
    grid.SetRowCount(10);
    grid.SetRowHeights(8, 33);
    grid.SetRow(8);
    // Takes out rows 7 to 9, including the current row 8, so the current row falls back to the new
    // last row, 7 - 1 = 6.
    grid.AdjustSize(7, -3, true);
    EXPECT_EQ(grid.RowCount(), 7);
    EXPECT_EQ(grid.Row(), 6);
    // Two rows are inserted at index 2, above the current cell. It stays on its own row, which is
    // now 6 + 2 = 8.
    grid.AdjustSize(2, 2, true);
    EXPECT_EQ(grid.RowCount(), 9);
    EXPECT_EQ(grid.Row(), 8);
    grid.SetRowHeights(3, 25);
    // The height of 25 moves on with its row from 3 to 4, and the inserted row 3 starts with the
    // default.
    grid.AdjustSize(3, 1, true);
    EXPECT_EQ(grid.GetRowHeights(3), 18);
    EXPECT_EQ(grid.GetRowHeights(4), 25);
}

// A grid whose row count comes from elsewhere (a data source) and whose form may refuse
// cells.
class TCountedGrid : public TFakeGrid
{
public:
    // The count is read from Rows, so a change of Rows reaches the grid without any call. The grid
    // notices it only when it next asks, which the test brings about with UpdateScrollRange.
    int GetRowCount() const override { return Rows; }
    int Rows = 20;
    bool Refuse = false;
    int Selects = 0;

protected:
    bool SelectCell(int, int) override
    {
        // Counted before the answer, so Selects also shows whether the grid asked at all.
        ++Selects;
        return !Refuse;
    }
};

TEST(GridCore, ACountThatShrankUnderTheCurrentCellPullsItBack)
{
    TCountedGrid grid;
    grid.SetOptions(grid.Options() + goEditing);
    grid.SetRow(15);
    grid.SetCol(3);
    grid.SetEditorMode(true);
    grid.Editor->Text = QStringLiteral("typed");

    grid.Rows = 9;
    grid.UpdateScrollRange();
    // Onto the last row through the move, which leaves editing with its write-back.
    EXPECT_EQ(grid.Row(), 8);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 8, 3, 8}));
    EXPECT_FALSE(grid.EditorMode());
    ASSERT_EQ(grid.Writes.size(), 1u);
    // The write still names row 15, the cell the editor was filled for, although the count is
    // already 9. An override that stores the value has to expect a row past the current end.
    EXPECT_EQ(grid.Writes[0], (TWrite{3, 15, QStringLiteral("typed")}));
    grid.MouseWheel(1, {}, {});
    EXPECT_EQ(grid.Row(), 7);

    // A cell in range stays; a form that refuses the move cannot keep the grid past its end.
    const int selects = grid.Selects;
    grid.UpdateScrollRange();
    // SelectCell may have side effects in a form, so it must not be asked when the current cell is
    // already in range.
    EXPECT_EQ(grid.Selects, selects);
    // Staying inside the grid outranks the refusal: with four rows left the current cell goes to
    // row 3, and the selection anchor goes with it.
    grid.Refuse = true;
    grid.Rows = 4;
    grid.UpdateScrollRange();
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Selection(), (TGridRect{3, 3, 3, 3}));
}

// A list shorter than the row count leaves the remaining rows at the default of 18, and surplus
// entries of a longer list are dropped. Heights count as stored only if some were set and
// SaveCellExtents is on.
TEST(GridCore, StoredRowHeights)
{
    TFakeGrid grid;
    EXPECT_FALSE(grid.StoresRowHeights());
    grid.ReadRowHeights({30, 40});
    EXPECT_EQ(grid.WriteRowHeights(), (QList<int>{30, 40, 18, 18, 18}));
    EXPECT_TRUE(grid.StoresRowHeights());
    grid.ReadRowHeights({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(grid.WriteRowHeights(), (QList<int>{1, 2, 3, 4, 5}));
    grid.SetSaveCellExtents(false);
    EXPECT_FALSE(grid.StoresRowHeights());
    // A new default row height drops the per-row table.
    grid.SetSaveCellExtents(true);
    // SaveCellExtents is back on at this point, so the false that follows comes from the dropped
    // table and not from the switch.
    grid.SetDefaultRowHeight(24);
    EXPECT_FALSE(grid.StoresRowHeights());
    EXPECT_EQ(grid.GetRowHeights(0), 24);
}

TEST(GridCore, DefaultColWidthDropsTheWidthTable)
{
    TFakeGrid grid;
    grid.SetColWidths(2, 10);
    grid.SetDefaultColWidth(80);
    EXPECT_FALSE(grid.HasColWidths());
    EXPECT_EQ(grid.GetColWidths(2), 80);
    // Reading a width outside the grid gives the default and raises no error, unlike SetColWidths,
    // which refuses such an index.
    EXPECT_EQ(grid.GetColWidths(99), 80);
}

} // namespace
