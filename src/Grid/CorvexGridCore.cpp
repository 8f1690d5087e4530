/*
 * Keeps the state of a cell grid and the rules for changing it, while painting, scroll bars and
 * focus are reached through calls such as InvalidateGrid and SyncScrollBars. FCurrent and FAnchor
 * are two opposite corners of the selection, and FTopLeft is the first scrolling cell on screen.
 * Pixel positions are not kept: CalcDrawInfo works them out from counts, extents and FTopLeft, so
 * a result is stale after a scroll. New counts and extents end in UpdateScrollRange, which brings
 * the current cell and FTopLeft back into range. A mouse press sets FGridState, mouse moves and
 * timer ticks act on it, and the release carries out the resize or move and returns it to
 * gsNormal.
 */
#include "CorvexGridCore.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const QString IndexOutOfRangeText = QStringLiteral("Grid index out of range");
const QString FixedColTooBigText = QStringLiteral("Fixed column count must be less than column count");
const QString FixedRowTooBigText = QStringLiteral("Fixed row count must be less than row count");
const QString TooManyDeletedText = QStringLiteral("Too many rows or columns deleted");

// Callers rely on this not returning: the code after each check runs only with valid values.
[[noreturn]] void InvalidOp(const QString &text)
{
    throw EInvalidGridOperation(text);
}

// The cell's new index after the cell at FromIndex moved to ToIndex.
void MoveAdjust(int &cellPos, int fromIndex, int toIndex)
{
    // The moved cell lies inside the range tested below as well, so it has to be dealt with first.
    if (cellPos == fromIndex) {
        cellPos = toIndex;
        return;
    }
    const int lo = std::min(fromIndex, toIndex);
    const int hi = std::max(fromIndex, toIndex);
    // Cells between the two places close the gap by one. Moving 2 to 5 turns 3, 4, 5 into 2, 3, 4;
    // moving 5 to 2 turns 2, 3, 4 into 3, 4, 5. Cells outside keep their index.
    if (cellPos >= lo && cellPos <= hi)
        cellPos += fromIndex > toIndex ? 1 : -1;
}

// Puts two corners in order, since the anchor may lie on either side of the current cell.
TGridRect NormalRect(const TGridCoord &a, const TGridCoord &b)
{
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

constexpr int SizingZone = 7;    // pixels around a grid line that start a resize
constexpr int MinimumExtent = 1; // a resize to this or less is refused

} // namespace

// ---------------------------------------------------------------------------------------
// TGridExtents

int TGridExtents::Get(int index, int fallback) const
{
    // Until the first Set the caller's own default counts; after that the default captured by that
    // Set does.
    if (!FExists)
        return fallback;
    const auto found = FValues.find(index);
    return found == FValues.end() ? FDefault : found->second;
}

// Holds only the entries that differ from the default, so storing the default erases an entry. The
// first call creates the table and fixes its default; the argument of later calls is ignored until
// Drop. Even a first call with the default value makes the table exist.
void TGridExtents::Set(int index, int value, int defaultValue)
{
    if (!FExists) {
        FExists = true;
        FDefault = defaultValue;
    }
    if (value == FDefault)
        FValues.erase(index);
    else
        FValues[index] = value;
}

// FDefault may stay as it is, because the next Set overwrites it once FExists is false.
void TGridExtents::Drop()
{
    FExists = false;
    FValues.clear();
}

// Removes the entries at Count and above. The table goes on existing, with its default, even when
// it ends up empty.
void TGridExtents::Truncate(int count)
{
    FValues.erase(FValues.lower_bound(count), FValues.end());
}

// Renumbers the entries between the two places the way MoveAdjust renumbers cells. Moving 1 to 3
// with the entries 1: 50 and 2: 70 gives 3: 50 and 1: 70. An index without an entry has the
// default, which needs no moving.
void TGridExtents::Move(int from, int to)
{
    if (from == to || FValues.empty())
        return;
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    // The entries are taken out first and put back afterwards; renumbering them in place would
    // overwrite neighbours not yet read.
    std::vector<std::pair<int, int>> moved;
    // No step in the loop head: erase returns the next entry.
    for (auto it = FValues.lower_bound(lo); it != FValues.end() && it->first <= hi;) {
        int index = it->first;
        MoveAdjust(index, from, to);
        moved.emplace_back(index, it->second);
        it = FValues.erase(it);
    }
    for (const auto &[index, value] : moved)
        FValues[index] = value;
}

// Makes room for Amount new indexes at Index, or with a negative Amount removes that many from
// Index on. With Index 2 and Amount -3 the entries 2 to 4 are erased and the entry at 5 becomes 2.
void TGridExtents::Adjust(int index, int amount)
{
    if (amount == 0 || FValues.empty())
        return;
    if (amount < 0)
        FValues.erase(FValues.lower_bound(index), FValues.lower_bound(index - amount));
    // For a deletion the shift starts behind the erased block, for an insertion at Index itself.
    const int from = amount < 0 ? index - amount : index;
    std::vector<std::pair<int, int>> shifted;
    // As in Move, all entries leave the map before any goes back, so a shifted key cannot hit one
    // still waiting.
    for (auto it = FValues.lower_bound(from); it != FValues.end();) {
        shifted.emplace_back(it->first + amount, it->second);
        it = FValues.erase(it);
    }
    for (const auto &[key, value] : shifted)
        FValues[key] = value;
}

// ---------------------------------------------------------------------------------------
// Construction and properties

TCorvexGridCore::TCorvexGridCore()
    : FOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect})
{
    // Initialize reads FOptions, so the options have to be set in the initializer list.
    Initialize();
}

TCorvexGridCore::~TCorvexGridCore() = default;

// Puts the top-left cell, the current cell and the anchor on the first cell that is not fixed. The
// fields are set directly: SelectCell is not asked and an open editor is not closed.
void TCorvexGridCore::Initialize()
{
    FTopLeft = {GetFixedCols(), FFixedRows};
    FCurrent = FTopLeft;
    FAnchor = FCurrent;
    // With row selection the anchor stands in the last column, so that Selection spans the whole
    // row.
    if (FOptions.Contains(goRowSelect))
        FAnchor.X = GetColCount() - 1;
}

void TCorvexGridCore::CheckIndex(int index, int count) const
{
    // A negative index is refused as well: it names no cell.
    if (index < 0 || index >= count)
        InvalidOp(IndexOutOfRangeText);
}

// Goes the same way as a move by the user, so a new value also moves the anchor, scrolls the cell
// into view and ends in Click.
void TCorvexGridCore::SetCol(int value)
{
    if (Col() != value)
        FocusCell(value, Row(), true);
}

void TCorvexGridCore::SetRow(int value)
{
    if (Row() != value)
        FocusCell(Col(), value, true);
}

void TCorvexGridCore::SetEditorMode(bool value)
{
    if (!value) {
        HideEditor();
        return;
    }
    ShowEditor();
    // ShowEditor only asks for the editor; when CanEditShow says no there may be none to deselect.
    if (InplaceControls())
        DeselectInplaceEditor();
}

void TCorvexGridCore::SetOptions(TGridOptions value)
{
    if (FOptions == value)
        return;
    // Row selection rules out the permanent editor; CanEditShow would refuse to show it in any
    // case.
    if (value.Contains(goRowSelect))
        value -= goAlwaysShowEditor;
    FOptions = value;
    if (!FEditorMode) {
        if (value.Contains(goAlwaysShowEditor))
            ShowEditor();
        else
            HideEditor();
    }
    // Moving to the cell it is already on makes MoveColRow stretch the selection over the row.
    // FOptions must hold the new set by now, because MoveColRow reads goRowSelect from it.
    if (value.Contains(goRowSelect))
        MoveColRow(Col(), Row(), true, false);
    SyncScrollBars();
    InvalidateGrid();
}

// A new count sends the current cell and the scroll position back to the first free cell through
// Initialize. The value is checked before anything is stored, so a refused one leaves the grid as
// it was.
void TCorvexGridCore::SetFixedRows(int value)
{
    if (FFixedRows == value)
        return;
    if (value < 0)
        InvalidOp(IndexOutOfRangeText);
    // At least one row has to remain that is not fixed, or there would be no cell for Initialize
    // to stand on.
    if (value >= GetRowCount())
        InvalidOp(FixedRowTooBigText);
    FFixedRows = value;
    Initialize();
    UpdateScrollRange();
    InvalidateGrid();
}

// Discards all individual heights. The table remembers the default it was created with, so without
// Drop the rows would go on using the old one.
void TCorvexGridCore::SetDefaultRowHeight(int value)
{
    FRowHeights.Drop();
    FDefaultRowHeight = value;
    RowHeightsChanged();
    InvalidateGrid();
}

void TCorvexGridCore::SetGridLineWidth(int value)
{
    if (FGridLineWidth == value)
        return;
    FGridLineWidth = std::max(0, value);
    UpdateScrollRange();
    InvalidateGrid();
}

void TCorvexGridCore::SetRowHeights(int index, int value)
{
    CheckIndex(index, FRowCount);
    // An equal value is skipped only when the table exists. Otherwise the call goes through and
    // creates it, which ties the rows to the present default and lets StoresRowHeights report
    // them.
    if (FRowHeights.Get(index, FDefaultRowHeight) == value && FRowHeights.Exists())
        return;
    FRowHeights.Set(index, value, FDefaultRowHeight);
    RowHeightsChanged();
    InvalidateGrid();
}

// Tab stops share the extents table as 1 and 0. The fallback is 1, so a column is a stop until it
// is switched off.
bool TCorvexGridCore::GetTabStops(int index) const
{
    return FTabStops.Get(index, 1) != 0;
}

void TCorvexGridCore::SetTabStops(int index, bool value)
{
    CheckIndex(index, FColCount);
    FTabStops.Set(index, value ? 1 : 0, 1);
}

// An index past the last row gives the default height instead of an error, unlike the setter.
int TCorvexGridCore::GetRowHeights(int index) const
{
    if (!FRowHeights.Exists() || index >= FRowCount)
        return FDefaultRowHeight;
    return FRowHeights.Get(index, FDefaultRowHeight);
}

int TCorvexGridCore::GetColCount() const
{
    return FColCount;
}

// Keeps at least one column.
void TCorvexGridCore::SetColCount(int value)
{
    if (FColCount == value)
        return;
    value = std::max(1, value);
    // The fixed columns shrink first so that one free column remains: going from 5 columns with 3
    // fixed to 3 columns makes 2 fixed. SetFixedCols checks against the old count, which is still
    // in force here, and resets the current cell and the scroll position.
    if (value <= GetFixedCols())
        SetFixedCols(value - 1);
    ChangeSize(value, GetRowCount());
    if (FOptions.Contains(goRowSelect)) {
        // The last column is a different one now, and a selected row must reach it.
        FAnchor.X = GetColCount() - 1;
        InvalidateGrid();
    }
}

int TCorvexGridCore::GetFixedCols() const
{
    return FFixedCols;
}

void TCorvexGridCore::SetFixedCols(int value)
{
    if (FFixedCols == value)
        return;
    if (value < 0)
        InvalidOp(IndexOutOfRangeText);
    if (value >= GetColCount())
        InvalidOp(FixedColTooBigText);
    FFixedCols = value;
    Initialize();
    UpdateScrollRange();
    InvalidateGrid();
}

int TCorvexGridCore::GetRowCount() const
{
    return FRowCount;
}

void TCorvexGridCore::SetRowCount(int value)
{
    if (FRowCount == value)
        return;
    value = std::max(1, value);
    // Same order as for columns: fixed rows give way before the count drops.
    if (value <= FFixedRows)
        SetFixedRows(value - 1);
    ChangeSize(GetColCount(), value);
}

int TCorvexGridCore::GetColWidths(int index) const
{
    if (!FColWidths.Exists() || index >= FColCount)
        return FDefaultColWidth;
    return FColWidths.Get(index, FDefaultColWidth);
}

void TCorvexGridCore::SetColWidths(int index, int value)
{
    CheckIndex(index, FColCount);
    if (FColWidths.Get(index, FDefaultColWidth) == value && FColWidths.Exists())
        return;
    FColWidths.Set(index, value, FDefaultColWidth);
    InvalidateGrid();
    ColWidthsChanged();
}

void TCorvexGridCore::SetDefaultColWidth(int value)
{
    // Drops the widths for the same reason as SetDefaultRowHeight drops the heights.
    FColWidths.Drop();
    FDefaultColWidth = value;
    ColWidthsChanged();
    InvalidateGrid();
}

void TCorvexGridCore::SetLeftCol(int value)
{
    if (FTopLeft.X != value)
        MoveTopLeft(value, FTopLeft.Y);
}

void TCorvexGridCore::SetTopRow(int value)
{
    if (FTopLeft.Y != value)
        MoveTopLeft(FTopLeft.X, value);
}

// Counts the scrolling columns that fit completely, without the fixed ones. CalcAxis starts
// LastFullVisibleCell at the first scrolling cell, so a single column wider than the window still
// counts as one.
int TCorvexGridCore::VisibleColCount() const
{
    const TGridDrawInfo info = CalcDrawInfo();
    return info.Horz.LastFullVisibleCell - LeftCol() + 1;
}

int TCorvexGridCore::VisibleRowCount() const
{
    const TGridDrawInfo info = CalcDrawInfo();
    return info.Vert.LastFullVisibleCell - TopRow() + 1;
}

TGridRect TCorvexGridCore::Selection() const
{
    return NormalRect(FCurrent, FAnchor);
}

// The rectangle's top-left cell becomes the anchor and its bottom-right cell the current one.
// SelectCell is not asked, nothing scrolls and the editor is not touched.
void TCorvexGridCore::SetSelection(const TGridRect &value)
{
    const TGridRect oldSel = Selection();
    FAnchor = {value.Left, value.Top};
    FCurrent = {value.Right, value.Bottom};
    SelectionMoved(oldSel);
}

void TCorvexGridCore::SetScrollBars(TScrollStyle value)
{
    if (FScrollBars == value)
        return;
    FScrollBars = value;
    SyncScrollBars();
}

void TCorvexGridCore::SetDefaultDrawing(bool value)
{
    if (FDefaultDrawing == value)
        return;
    FDefaultDrawing = value;
    InvalidateGrid();
}

void TCorvexGridCore::SetClientSize(int width, int height)
{
    if (FClientWidth == width && FClientHeight == height)
        return;
    FClientWidth = std::max(0, width);
    FClientHeight = std::max(0, height);
    // A larger window lets more cells fit before the end, so the largest top-left cell falls and
    // the grid may have to scroll back.
    UpdateScrollRange();
    // UpdateScrollRange reaches the editor only when FTopLeft changes; the new size can matter
    // without that.
    if (FEditorMode)
        PlaceInplaceEditor();
}

// ---------------------------------------------------------------------------------------
// Geometry

int TCorvexGridCore::AxisExtent(bool vertical, int index) const
{
    return vertical ? GetRowHeights(index) : GetColWidths(index);
}

// Fills in what does not depend on how many cells fit. CalcAxis builds on FixedBoundary and
// EffectiveLineWidth, so this has to run first for each axis.
void TCorvexGridCore::CalcFixedAxis(TGridAxisDrawInfo &axis, bool vertical) const
{
    const TGridOptions lineOptions = vertical ? TGridOptions{goFixedHorzLine, goHorzLine}
                                              : TGridOptions{goFixedVertLine, goVertLine};
    // Lines take up room as soon as either the fixed or the normal line option of this axis is on;
    // with both off, cells touch.
    axis.EffectiveLineWidth = (lineOptions * FOptions).IsEmpty() ? 0 : FGridLineWidth;
    axis.FixedCellCount = vertical ? FFixedRows : GetFixedCols();
    axis.FirstGridCell = vertical ? FTopLeft.Y : FTopLeft.X;
    axis.GridCellCount = vertical ? GetRowCount() : GetColCount();
    axis.GridExtent = vertical ? FClientHeight : FClientWidth;
    axis.FixedBoundary = 0;
    // Two fixed rows of 20 with a line width of 1 put the boundary at 42.
    for (int i = 0; i < axis.FixedCellCount; ++i)
        axis.FixedBoundary += AxisExtent(vertical, i) + axis.EffectiveLineWidth;
}

// Adds up cells from the first scrolling one until the window is full. With no fixed cells, a
// window of 100, cells of 30 and lines of 1, the ends are 31, 62, 93 and 124: cell 2 is the last
// full one, FullVisBoundary is 93 and GridBoundary is cut to 100.
void TCorvexGridCore::CalcAxis(TGridAxisDrawInfo &axis, bool vertical) const
{
    axis.GridBoundary = axis.FixedBoundary;
    axis.FullVisBoundary = axis.FixedBoundary;
    // Stands even if the first cell does not fit, so the last visible cell never comes before the
    // first.
    axis.LastFullVisibleCell = axis.FirstGridCell;
    for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        axis.GridBoundary += AxisExtent(vertical, i) + axis.EffectiveLineWidth;
        // The line after a cell may fall outside: a cell counts as fully visible when its own
        // pixels fit.
        if (axis.GridBoundary > axis.GridExtent + axis.EffectiveLineWidth) {
            axis.GridBoundary = axis.GridExtent;
            break;
        }
        axis.LastFullVisibleCell = i;
        axis.FullVisBoundary = axis.GridBoundary;
    }
}

// Computed anew from the current fields on each call. Code that scrolls has to call it again
// before using cell or boundary values.
TGridDrawInfo TCorvexGridCore::CalcDrawInfo() const
{
    TGridDrawInfo info;
    CalcFixedAxis(info.Horz, false);
    CalcFixedAxis(info.Vert, true);
    CalcAxis(info.Horz, false);
    CalcAxis(info.Vert, true);
    return info;
}

int TCorvexGridCore::CalcMaxCell(const TGridAxisDrawInfo &axis, bool vertical, int start) const
{
    // Walks back from Start until the cells no longer fit below the fixed cells.
    int result = start;
    // With a window of 100, a fixed boundary of 21, cells of 30, lines of 1 and Start 9, this runs
    // 101, 70, 39, 8. At 8 it is below 21, so cell 7 no longer fits and the result is 8.
    int line = axis.GridExtent + axis.EffectiveLineWidth;
    for (int i = start; i >= axis.FixedCellCount; --i) {
        const int extent = AxisExtent(vertical, i);
        // A hidden cell takes no room and is passed over, so it does not become the result unless
        // Start itself is hidden and nothing else is found.
        if (extent <= 0)
            continue;
        line -= extent + axis.EffectiveLineWidth;
        if (line < axis.FixedBoundary) {
            // When Start is hidden and the first cell with a size is already too large, that cell
            // is returned, as the hidden one would show nothing of it.
            if (result == start && AxisExtent(vertical, start) <= 0)
                result = i;
            break;
        }
        result = i;
    }
    return result;
}

TGridCoord TCorvexGridCore::CalcMaxTopLeft(const TGridCoord &Coord, const TGridDrawInfo &DrawInfo) const
{
    return {CalcMaxCell(DrawInfo.Horz, false, Coord.X), CalcMaxCell(DrawInfo.Vert, true, Coord.Y)};
}

TGridCoord TCorvexGridCore::MaxTopLeft() const
{
    const TGridDrawInfo info = CalcDrawInfo();
    TGridCoord result = CalcMaxTopLeft({GetColCount() - 1, GetRowCount() - 1}, info);
    // The results serve as upper bounds for std::clamp, which requires that they are not below the
    // lower ones, the fixed counts.
    result.X = std::max(result.X, GetFixedCols());
    result.Y = std::max(result.Y, FFixedRows);
    return result;
}

TGridCoord TCorvexGridCore::CalcCoordFromPoint(int X, int Y, const TGridDrawInfo &DrawInfo) const
{
    // Finds the cell on one axis. The grid line after a cell belongs to that cell, and a point
    // behind the last cell gives -1. With one fixed column of 20, a line of 1 and column 5
    // scrolled to the front, pixel 20 is column 0 and pixel 21 is column 5.
    const auto locate = [this](const TGridAxisDrawInfo &axis, bool vertical, int n) {
        // A point before the grid's edge lies in no cell.
        if (n < 0)
            return -1;
        int start = axis.FirstGridCell;
        int stop = axis.GridCellCount - 1;
        int line = axis.FixedBoundary;
        // The fixed cells are counted from pixel 0; the scrolling ones continue at FixedBoundary
        // with FirstGridCell, whatever was scrolled off between them.
        if (n < axis.FixedBoundary) {
            start = 0;
            stop = axis.FixedCellCount - 1;
            line = 0;
        }
        for (int i = start; i <= stop; ++i) {
            line += AxisExtent(vertical, i) + axis.EffectiveLineWidth;
            if (n < line)
                return i;
        }
        return -1;
    };
    return {locate(DrawInfo.Horz, false, X), locate(DrawInfo.Vert, true, Y)};
}

TGridCoord TCorvexGridCore::MouseCoord(int X, int Y) const
{
    TGridCoord result = CalcCoordFromPoint(X, Y, CalcDrawInfo());
    // A miss on one axis voids both, so the caller gets a real cell or none. Drags use
    // CalcCoordFromPoint instead, because they need one axis even when the other misses.
    if (result.X < 0 || result.Y < 0)
        result = {-1, -1};
    return result;
}

int TCorvexGridCore::LinePos(const TGridAxisDrawInfo &axis, bool vertical, int line) const
{
    // The pixel where cell Line starts; -1 when it starts past the client edge.
    int result = 0;
    int start = 0;
    if (line >= axis.FixedCellCount) {
        // A cell scrolled off at the front has no position either.
        if (line < axis.FirstGridCell)
            return -1;
        result = axis.FixedBoundary;
        start = axis.FirstGridCell;
    }
    for (int i = start; i < line; ++i) {
        result += AxisExtent(vertical, i) + axis.EffectiveLineWidth;
        if (result > axis.GridExtent)
            return -1;
    }
    return result;
}

// Turns a range of cells on one axis into pixels, cut to what is on screen, and returns false when
// nothing of it shows. From and To have meaning only when the result is true.
bool TCorvexGridCore::AxisSpan(const TGridAxisDrawInfo &axis, bool vertical, int lo, int hi, int &from, int &to,
                               bool includeLine) const
{
    if (lo > hi || hi < 0 || lo >= axis.GridCellCount)
        return false;
    lo = std::max(lo, 0);
    hi = std::min(hi, axis.GridCellCount - 1);
    // Cells scrolled off before the first one on screen.
    if (lo >= axis.FixedCellCount && lo < axis.FirstGridCell) {
        if (hi < axis.FirstGridCell)
            return false;
        lo = axis.FirstGridCell;
    }
    // The range starts in the fixed cells and ends among the scrolled-off ones. With one fixed row
    // and row 5 in front, rows 0 to 3 come down to row 0.
    if (hi >= axis.FixedCellCount && hi < axis.FirstGridCell)
        hi = axis.FixedCellCount - 1;
    // Past the screen only the partly visible cell counts, so a span of every row of
    // a long view costs no more than one screen.
    if (hi > axis.LastFullVisibleCell && hi >= axis.FixedCellCount) {
        hi = std::max(lo, std::min(axis.LastFullVisibleCell + 1, axis.GridCellCount - 1));
        // When the last full cell ends right at the window edge, the next one starts beyond it and
        // is dropped again.
        if (hi > lo && LinePos(axis, vertical, hi) < 0)
            --hi;
    }
    from = LinePos(axis, vertical, lo);
    const int lastPos = LinePos(axis, vertical, hi);
    if (from < 0 || lastPos < 0)
        return false;
    // A partly visible cell ends at the window edge. The line is added only on request, since
    // repainting needs it and a cell's own rectangle does not.
    to = std::min(lastPos + AxisExtent(vertical, hi), axis.GridExtent);
    if (includeLine)
        to += axis.EffectiveLineWidth;
    // Hidden cells give no span and count as not on screen.
    return to > from;
}

QRect TCorvexGridCore::GridRectToScreenRect(const TGridRect &rect, bool includeLine) const
{
    const TGridDrawInfo info = CalcDrawInfo();
    // A rectangle that begins behind the partly visible cell has nothing to show, so the walk over
    // its cells is saved.
    if (rect.Left > info.Horz.LastFullVisibleCell + 1 || rect.Top > info.Vert.LastFullVisibleCell + 1)
        return QRect();
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!AxisSpan(info.Horz, false, rect.Left, rect.Right, left, right, includeLine)
        || !AxisSpan(info.Vert, true, rect.Top, rect.Bottom, top, bottom, includeLine))
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

QRect TCorvexGridCore::BoxRect(int ALeft, int ATop, int ARight, int ABottom) const
{
    return GridRectToScreenRect({ALeft, ATop, ARight, ABottom}, false);
}

QRect TCorvexGridCore::CellRect(int ACol, int ARow) const
{
    return BoxRect(ACol, ARow, ACol, ARow);
}

// Brings the current cell and the anchor back after the counts have shrunk. MoveColRow is tried
// first so that SelectCell, the editor and scrolling get their turn; the position is forced only
// when that leaves the current cell outside.
void TCorvexGridCore::PullCurrentIntoRange()
{
    const int lastCol = GetColCount() - 1;
    const int lastRow = GetRowCount() - 1;
    const TGridCoord inRange{std::max(0, std::min(FCurrent.X, lastCol)), std::max(0, std::min(FCurrent.Y, lastRow))};
    if (!(inRange == FCurrent)) {
        // The move leaves editor mode; an editor open on a row that went writes nothing
        // there (the derived grid finds its row gone).
        MoveColRow(inRange.X, inRange.Y, true, true);
        // A form that refuses the cell cannot keep the grid on cells that are gone.
        if (FCurrent.X > lastCol || FCurrent.Y > lastRow) {
            FCurrent = inRange;
            FAnchor = inRange;
            if (FOptions.Contains(goRowSelect))
                FAnchor.X = lastCol;
            InvalidateGrid();
        }
    }
    // The anchor is limited separately: it can lie outside while the current cell does not.
    FAnchor.X = std::min(FAnchor.X, std::max(0, lastCol));
    FAnchor.Y = std::min(FAnchor.Y, std::max(0, lastRow));
}

void TCorvexGridCore::UpdateScrollRange()
{
    // This comes first because the move may scroll, and FTopLeft is compared and limited below.
    PullCurrentIntoRange();
    const TGridCoord maxTopLeft = MaxTopLeft();
    const TGridCoord oldTopLeft = FTopLeft;
    FTopLeft.X = std::clamp(FTopLeft.X, GetFixedCols(), maxTopLeft.X);
    FTopLeft.Y = std::clamp(FTopLeft.Y, FFixedRows, maxTopLeft.Y);
    if (!(FTopLeft == oldTopLeft))
        TopLeftMoved(oldTopLeft);
    else
        SyncScrollBars();
}

// Gives the painter the line that marks where a dragged row or column would land, or false when
// there is none to draw or the target is off screen. Dragging column 2 over column 5 marks the
// right side of 5.
bool TCorvexGridCore::MovingLine(QLine &line) const
{
    if (!FMoveDrawn || (FGridState != gsColMoving && FGridState != gsRowMoving))
        return false;
    const bool vertical = FGridState == gsRowMoving;
    const TGridDrawInfo info = CalcDrawInfo();
    int from = 0, to = 0;
    if (!AxisSpan(vertical ? info.Vert : info.Horz, vertical, FMovePos, FMovePos, from, to, false))
        return false;
    // The line marks the side of the target cell where the dragged one will land.
    const int pos = FMovePos > FMoveIndex ? to : from;
    line = vertical ? QLine(0, pos, FClientWidth, pos) : QLine(pos, 0, pos, FClientHeight);
    return true;
}

bool TCorvexGridCore::SizingLine(QLine &line) const
{
    if (FGridState == gsColSizing)
        line = QLine(FSizingPos, 0, FSizingPos, FClientHeight);
    else if (FGridState == gsRowSizing)
        line = QLine(0, FSizingPos, FClientWidth, FSizingPos);
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Stored form

bool TCorvexGridCore::StoresRowHeights() const
{
    // Heights exist as a table only after one was set, so a grid on its default height stores
    // none.
    return FSaveCellExtents && FRowHeights.Exists();
}

// Writes one value for each row, defaults included, so that the position in the list is the row's
// index.
QList<int> TCorvexGridCore::WriteRowHeights() const
{
    QList<int> values;
    values.reserve(FRowCount);
    for (int i = 0; i < FRowCount; ++i)
        values.append(GetRowHeights(i));
    return values;
}

// Works on the present row count, which has to be set beforehand. A short list leaves the
// remaining rows at the default and surplus values are ignored.
void TCorvexGridCore::ReadRowHeights(const QList<int> &values)
{
    for (int i = 0; i < FRowCount; ++i)
        FRowHeights.Set(i, i < values.size() ? values[i] : FDefaultRowHeight, FDefaultRowHeight);
    RowHeightsChanged();
    InvalidateGrid();
}

// ---------------------------------------------------------------------------------------
// Moving the current cell, the anchor and the top-left cell

void TCorvexGridCore::MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    // An invalid target is an error, whereas a refusal by SelectCell just below ends the move
    // silently. In both cases nothing has changed yet.
    if (ACol < 0 || ARow < 0 || ACol >= GetColCount() || ARow >= GetRowCount())
        InvalidOp(IndexOutOfRangeText);
    if (!SelectCell(ACol, ARow))
        return;
    const TGridRect oldSel = Selection();
    const TGridCoord oldCurrent = FCurrent;
    // Set before the editor closes. The write-back still reaches the old cell, because UpdateText
    // goes by FInplaceCol and FInplaceRow.
    FCurrent = {ACol, ARow};
    // The editor's text goes back to its own cell; when that write fails the move still
    // completes, so anchor and selection never disagree with the current cell.
    std::exception_ptr failure;
    // A permanent editor stays open here and is taken to the new cell by a later UpdateEdit.
    if (!FOptions.Contains(goAlwaysShowEditor) && !FKeepEditorOnMove) {
        try {
            HideEditor();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Without range selection the anchor follows the current cell whatever the caller asked for.
    if (MoveAnchor || !FOptions.Contains(goRangeSelect)) {
        FAnchor = FCurrent;
        if (FOptions.Contains(goRowSelect))
            FAnchor.X = GetColCount() - 1;
    }
    // A selected row runs from the first free column to the last. With 6 columns, one of them
    // fixed, a move to column 3 gives the current column 1 and the anchor column 5.
    if (FOptions.Contains(goRowSelect))
        FCurrent.X = GetFixedCols();
    if (Show)
        ClampInView(FCurrent);
    SelectionMoved(oldSel);
    // Both cells are repainted in addition to the selection: when the current cell and the anchor
    // swap corners the rectangle stays the same and SelectionMoved does nothing.
    InvalidateCell(oldCurrent.X, oldCurrent.Y);
    InvalidateCell(FCurrent.X, FCurrent.Y);
    // The caller learns of the failed write-back only now that the fields agree with each other.
    if (failure)
        std::rethrow_exception(failure);
}

void TCorvexGridCore::MoveColRowKeepEditor(int ACol, int ARow, bool MoveAnchor, bool Show)
{
    // The flag goes back to its former value even when the move throws.
    QScopedValueRollback keep(FKeepEditorOnMove, true);
    MoveColRow(ACol, ARow, MoveAnchor, Show);
}

// The complete move: the editor follows and Click is raised. Both also happen when SelectCell
// refuses the cell; an exception from the move skips them.
void TCorvexGridCore::FocusCell(int ACol, int ARow, bool MoveAnchor)
{
    MoveColRow(ACol, ARow, MoveAnchor, true);
    UpdateEdit();
    Click();
}

void TCorvexGridCore::MoveAnchor(const TGridCoord &NewAnchor)
{
    // The range grows only when range selection is on and editing is off. With any other
    // combination the current cell moves instead and takes the anchor along.
    if ((FOptions * TGridOptions{goRangeSelect, goEditing}) == TGridOptions{goRangeSelect}) {
        const TGridRect oldSel = Selection();
        FAnchor = NewAnchor;
        if (FOptions.Contains(goRowSelect))
            FAnchor.X = GetColCount() - 1;
        // Scrolls to the cell that was asked for, not to FAnchor, which row selection has put in
        // the last column and which would pull the view sideways.
        ClampInView(NewAnchor);
        SelectionMoved(oldSel);
    } else {
        MoveColRow(NewAnchor.X, NewAnchor.Y, true, true);
    }
}

void TCorvexGridCore::MoveTopLeft(int ALeft, int ATop)
{
    const TGridCoord maxTopLeft = MaxTopLeft();
    ALeft = std::clamp(ALeft, GetFixedCols(), maxTopLeft.X);
    ATop = std::clamp(ATop, FFixedRows, maxTopLeft.Y);
    // Compared after limiting, so scrolling on at the end of the grid neither repaints nor
    // notifies.
    if (ALeft == FTopLeft.X && ATop == FTopLeft.Y)
        return;
    const TGridCoord oldTopLeft = FTopLeft;
    FTopLeft = {ALeft, ATop};
    TopLeftMoved(oldTopLeft);
}

void TCorvexGridCore::TopLeftMoved(const TGridCoord &)
{
    SyncScrollBars();
    InvalidateGrid();
    TopLeftChanged();
}

// Scrolls as little as needed. A cell before the first visible one becomes the first; a cell
// behind the last full one becomes the last, for which CalcMaxTopLeft walks back from it. If two
// rows fit, going down to row 9 puts row 8 on top.
void TCorvexGridCore::ClampInView(const TGridCoord &Coord)
{
    const TGridDrawInfo info = CalcDrawInfo();
    if (Coord.X > info.Horz.LastFullVisibleCell || Coord.Y > info.Vert.LastFullVisibleCell || Coord.X < LeftCol()
        || Coord.Y < TopRow()) {
        const TGridCoord oldTopLeft = FTopLeft;
        const TGridCoord maxTopLeft = CalcMaxTopLeft(Coord, info);
        // Cells of the fixed rows and columns are always on screen.
        if (Coord.X >= GetFixedCols()) {
            if (Coord.X < LeftCol())
                FTopLeft.X = Coord.X;
            else if (Coord.X > info.Horz.LastFullVisibleCell)
                FTopLeft.X = maxTopLeft.X;
        }
        if (Coord.Y >= FFixedRows) {
            if (Coord.Y < TopRow())
                FTopLeft.Y = Coord.Y;
            else if (Coord.Y > info.Vert.LastFullVisibleCell)
                FTopLeft.Y = maxTopLeft.Y;
        }
        if (!(FTopLeft == oldTopLeft))
            TopLeftMoved(oldTopLeft);
    }
}

void TCorvexGridCore::SelectionMoved(const TGridRect &OldSel)
{
    const TGridRect newSel = Selection();
    if (OldSel == newSel)
        return;
    // One rectangle around both selections is repainted, grid lines included.
    InvalidatePixels(GridRectToScreenRect(OldSel, true) | GridRectToScreenRect(newSel, true));
}

void TCorvexGridCore::InvalidateCell(int ACol, int ARow)
{
    InvalidateGridRect({ACol, ARow, ACol, ARow});
}

void TCorvexGridCore::InvalidateCol(int ACol)
{
    InvalidateGridRect({ACol, 0, ACol, GetRowCount() - 1});
}

void TCorvexGridCore::InvalidateRow(int ARow)
{
    InvalidateGridRect({0, ARow, GetColCount() - 1, ARow});
}

void TCorvexGridCore::InvalidateGridRect(const TGridRect &ARect)
{
    const QRect pixels = GridRectToScreenRect(ARect, true);
    if (!pixels.isEmpty())
        InvalidatePixels(pixels);
}

// ---------------------------------------------------------------------------------------
// Sizes and moves of rows and columns

void TCorvexGridCore::ChangeSize(int NewColCount, int NewRowCount)
{
    const int oldColCount = FColCount;
    const int oldRowCount = FRowCount;
    // Fits tables, current cell and scroll position to the counts in force. It runs for the new
    // size and once more for the old one when the first run throws.
    const auto apply = [this]() {
        FColWidths.Truncate(FColCount);
        FTabStops.Truncate(FColCount);
        FRowHeights.Truncate(FRowCount);
        TGridCoord coord = FCurrent;
        coord.Y = std::min(coord.Y, GetRowCount() - 1);
        coord.X = std::min(coord.X, GetColCount() - 1);
        // This move closes the editor, whose write-back can throw; that is one way for the size
        // change to fail.
        if (!(coord == FCurrent))
            MoveColRow(coord.X, coord.Y, true, true);
        // A selected range collapses to the current cell, even if both its corners still exist;
        // with row selection it spans the row again.
        if (!(coord == FAnchor))
            MoveAnchor(coord);
        InvalidateGrid();
        UpdateScrollRange();
    };
    // The counts must be in place before apply runs, since the range checks in MoveColRow and the
    // scroll limits read them.
    FColCount = NewColCount;
    FRowCount = NewRowCount;
    if (FFixedCols > NewColCount)
        FFixedCols = NewColCount - 1;
    if (FFixedRows > NewRowCount)
        FFixedRows = NewRowCount - 1;
    try {
        apply();
    } catch (...) {
        // The size could not be changed: go back to the old one.
        FColCount = oldColCount;
        FRowCount = oldRowCount;
        try {
            apply();
        } catch (...) {
        }
        InvalidateGrid();
        throw;
    }
    // Reached only when the new size has held, and told the old counts.
    SizeChanged(oldColCount, oldRowCount);
}

// Inserts Amount rows or columns at Index, or deletes -Amount of them from Index on. Unlike a new
// count, this shifts extents and the current cell along with the lines behind Index.
void TCorvexGridCore::AdjustSize(int Index, int Amount, bool Rows)
{
    if (Amount == 0)
        return;
    int &count = Rows ? FRowCount : FColCount;
    const int newCount = count + Amount;
    // A deletion must not reach past the end. With 10 rows and Index 8, Amount -2 leaves 8 and is
    // allowed, while -3 would leave 7 and is refused.
    if (newCount < Index || Index < 0)
        InvalidOp(TooManyDeletedText);
    const int oldColCount = FColCount;
    const int oldRowCount = FRowCount;
    TGridCoord current = FCurrent;
    int &pos = Rows ? current.Y : current.X;
    if (Rows) {
        FRowHeights.Adjust(Index, Amount);
    } else {
        FColWidths.Adjust(Index, Amount);
        FTabStops.Adjust(Index, Amount);
    }
    // One row or column stays even when all were deleted.
    count = std::max(1, newCount);
    if (Rows && FFixedRows >= count)
        FFixedRows = count - 1;
    if (!Rows && FFixedCols >= count)
        FFixedCols = count - 1;
    if (pos >= Index) {
        // A current cell inside the deleted block goes to the cell that moves up into Index, and
        // one behind it shifts along. Deleting 3 rows at 4 takes row 5 to 4 and row 9 to 6.
        if (Amount < 0 && pos < Index - Amount)
            pos = Index;
        else
            pos += Amount;
    }
    // Deleting the last rows where the current cell stood leaves it on the new last one.
    current.X = std::clamp(current.X, 0, GetColCount() - 1);
    current.Y = std::clamp(current.Y, 0, GetRowCount() - 1);
    InvalidateGrid();
    // SizeChanged is called while FCurrent still holds the old position; the move that follows may
    // run hooks which need the new size.
    SizeChanged(oldColCount, oldRowCount);
    if (!(current == FCurrent))
        MoveColRow(current.X, current.Y, true, true);
    // Also puts the current cell in range when SelectCell refused the move above.
    UpdateScrollRange();
}

void TCorvexGridCore::MoveColumn(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex)
        return;
    CheckIndex(FromIndex, GetColCount());
    CheckIndex(ToIndex, GetColCount());
    // Widths and tab stops are two tables; each moves on its own so that neither keeps
    // the entry of the column that went away.
    FColWidths.Move(FromIndex, ToIndex);
    FTabStops.Move(FromIndex, ToIndex);
    // The current cell, the anchor and the editor's cell stay with the column they stood on, so
    // text still in the editor is written back to the column it came from.
    MoveAdjust(FCurrent.X, FromIndex, ToIndex);
    MoveAdjust(FAnchor.X, FromIndex, ToIndex);
    if (FInplaceCol >= 0)
        MoveAdjust(FInplaceCol, FromIndex, ToIndex);
    InvalidateGrid();
    ColumnMoved(FromIndex, ToIndex);
    // Without individual widths all columns are equally wide, and the move leaves the layout
    // unchanged.
    if (FColWidths.Exists())
        ColWidthsChanged();
    UpdateEdit();
}

void TCorvexGridCore::MoveRow(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex)
        return;
    CheckIndex(FromIndex, GetRowCount());
    CheckIndex(ToIndex, GetRowCount());
    // The heights move before RowMoved is called, so a hook already finds each row at its new
    // place with its own height.
    FRowHeights.Move(FromIndex, ToIndex);
    MoveAdjust(FCurrent.Y, FromIndex, ToIndex);
    MoveAdjust(FAnchor.Y, FromIndex, ToIndex);
    if (FInplaceRow >= 0)
        MoveAdjust(FInplaceRow, FromIndex, ToIndex);
    InvalidateGrid();
    RowMoved(FromIndex, ToIndex);
    if (FRowHeights.Exists())
        RowHeightsChanged();
    UpdateEdit();
}

// Takes the column to the end and cuts the end off, so the others close up with their widths and
// tab stops, and ColumnMoved is called unless it was already last. The only column left cannot be
// deleted, as SetColCount keeps one.
void TCorvexGridCore::DeleteColumn(int ACol)
{
    MoveColumn(ACol, GetColCount() - 1);
    SetColCount(GetColCount() - 1);
}

void TCorvexGridCore::DeleteRow(int ARow)
{
    // As for columns, the row travels to the end before the count drops, and a single row stays.
    MoveRow(ARow, GetRowCount() - 1);
    SetRowCount(GetRowCount() - 1);
}

// ---------------------------------------------------------------------------------------
// The in-place editor

bool TCorvexGridCore::CanEditShow()
{
    // FEditorMode is only the wish for an editor. It shows when editing is on, rows are not
    // selected as a whole, and the grid is active or the editor is permanent.
    return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && FEditorMode
        && (FOptions.Contains(goAlwaysShowEditor) || IsActiveControl());
}

void TCorvexGridCore::FillEditor(IInplaceControls *editor)
{
    // Records which cell the editor's text belongs to. UpdateText writes there, even after the
    // current cell has moved on.
    FInplaceCol = Col();
    FInplaceRow = Row();
    editor->UpdateContents();
    FCanEditModify = InplaceMaxLength() != -1;
}

// Brings the editor to the current cell when it may show: attaches one if there is none, leaves it
// alone if it is already there, and otherwise writes the old cell back before loading the new one.
// A write-back that throws leaves the new cell unloaded.
void TCorvexGridCore::UpdateEdit()
{
    if (!CanEditShow())
        return;
    IInplaceControls *editor = InplaceControls();
    if (!editor) {
        editor = AttachEditor();
        if (editor)
            FillEditor(editor);
        return;
    }
    if (FInplaceCol == Col() && FInplaceRow == Row())
        return;
    HideEdit();
    // A hook run by the write-back may have taken the editor away.
    if (IInplaceControls *current = InplaceControls())
        FillEditor(current);
}

void TCorvexGridCore::UpdateText()
{
    // A write-back that leads back here (a refused value restored into the editor and
    // the editor placed anew) writes nothing twice.
    if (FUpdatingText || FInplaceCol == -1 || FInplaceRow == -1)
        return;
    IInplaceControls *editor = InplaceControls();
    if (!editor)
        return;
    QScopedValueRollback guard(FUpdatingText, true);
    SetEditText(FInplaceCol, FInplaceRow, editor->GetText());
}

// Writes the text back and hides the editor, but leaves FEditorMode as it is, so a later
// UpdateEdit can show it again. HideEditor ends the mode as well.
void TCorvexGridCore::HideEdit()
{
    if (!InplaceControls())
        return;
    // Runs on success and on failure alike. With the cell forgotten, text whose write-back failed
    // is not written a second time by the next hide.
    const auto forget = [this]() {
        FInplaceCol = -1;
        FInplaceRow = -1;
        // Asked for anew, because the write-back may have removed the editor.
        if (IInplaceControls *editor = InplaceControls())
            editor->Hide();
    };
    try {
        UpdateText();
    } catch (...) {
        forget();
        throw;
    }
    forget();
}

void TCorvexGridCore::HideEditor()
{
    // Cleared before the write-back, so that an UpdateEdit called from there finds CanEditShow
    // false and does not open the editor again.
    FEditorMode = false;
    HideEdit();
}

void TCorvexGridCore::ShowEditor()
{
    FEditorMode = true;
    UpdateEdit();
}

// MoveColRow asks this before it changes anything; the core itself accepts every cell.
bool TCorvexGridCore::SelectCell(int, int)
{
    return true;
}

QString TCorvexGridCore::GetEditText(int, int)
{
    return QString();
}

// The core holds no cell text, so what UpdateText hands over is dropped here.
void TCorvexGridCore::SetEditText(int, int, const QString &)
{
}

QString TCorvexGridCore::GetEditMask(int, int)
{
    return QString();
}

int TCorvexGridCore::GetEditLimit()
{
    return 0;
}

bool TCorvexGridCore::CanEditAcceptKey(QChar)
{
    return true;
}

bool TCorvexGridCore::CanGridAcceptKey(int, Qt::KeyboardModifiers)
{
    return true;
}

// ---------------------------------------------------------------------------------------
// Hooks with a default behaviour

void TCorvexGridCore::ColumnMoved(int, int)
{
}

void TCorvexGridCore::RowMoved(int, int)
{
}

// The scroll range comes first so that the editor is placed by a valid top-left cell. UpdateEdit
// does nothing when the editor is already on the current cell, hence the separate call to place it
// at its new size.
void TCorvexGridCore::ColWidthsChanged()
{
    UpdateScrollRange();
    UpdateEdit();
    if (FEditorMode)
        PlaceInplaceEditor();
}

void TCorvexGridCore::RowHeightsChanged()
{
    UpdateScrollRange();
    UpdateEdit();
    if (FEditorMode)
        PlaceInplaceEditor();
}

void TCorvexGridCore::SizeChanged(int, int)
{
}

void TCorvexGridCore::TopLeftChanged()
{
    // Scrolling moves the editor's cell on screen although the cell itself is the same.
    if (FEditorMode)
        PlaceInplaceEditor();
    if (OnTopLeftChanged)
        OnTopLeftChanged(Sender());
}

// Moves the anchor one cell per call in the given directions and stops at the fixed cells and at
// the grid's end. The scrolling itself comes from MoveAnchor bringing that cell into view.
void TCorvexGridCore::TimedScroll(TGridScrollDirection Direction)
{
    TGridCoord newAnchor = FAnchor;
    const TGridCoord maxAnchor = {GetColCount() - 1, GetRowCount() - 1};
    if (Direction.Contains(sdLeft) && FAnchor.X > GetFixedCols())
        --newAnchor.X;
    if (Direction.Contains(sdRight) && FAnchor.X < maxAnchor.X)
        ++newAnchor.X;
    if (Direction.Contains(sdUp) && FAnchor.Y > FFixedRows)
        --newAnchor.Y;
    if (Direction.Contains(sdDown) && FAnchor.Y < maxAnchor.Y)
        ++newAnchor.Y;
    if (!(newAnchor == FAnchor))
        MoveAnchor(newAnchor);
}

// The drag hooks get the dragged index and the target by reference, so an override can redirect
// the drag as well as refuse it by returning false.
bool TCorvexGridCore::BeginColumnDrag(int &, int &, const QPoint &)
{
    return true;
}

bool TCorvexGridCore::CheckColumnDrag(int &, int &, const QPoint &)
{
    return true;
}

bool TCorvexGridCore::EndColumnDrag(int &, int &, const QPoint &)
{
    return true;
}

bool TCorvexGridCore::BeginRowDrag(int &, int &, const QPoint &)
{
    return true;
}

bool TCorvexGridCore::CheckRowDrag(int &, int &, const QPoint &)
{
    return true;
}

bool TCorvexGridCore::EndRowDrag(int &, int &, const QPoint &)
{
    return true;
}

// The wheel moves the current row and does not merely scroll, so each step goes through SetRow. A
// handler that sets the flag replaces this. The result is true even on the last row, where nothing
// moves.
bool TCorvexGridCore::DoMouseWheelDown(Qt::KeyboardModifiers Shift, const QPoint &MousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(Sender(), Shift, MousePos, handled);
    if (!handled && Row() < GetRowCount() - 1)
        SetRow(Row() + 1);
    return true;
}

bool TCorvexGridCore::DoMouseWheelUp(Qt::KeyboardModifiers Shift, const QPoint &MousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(Sender(), Shift, MousePos, handled);
    // The way up ends at the first row that is not fixed.
    if (!handled && Row() > FFixedRows)
        SetRow(Row() - 1);
    return true;
}

void TCorvexGridCore::Click()
{
    if (OnClick)
        OnClick(Sender());
}

void TCorvexGridCore::DblClick()
{
    if (OnDblClick)
        OnDblClick(Sender());
}

void TCorvexGridCore::CalcSizingState(int X, int Y, TGridState &State, int &Index, int &SizingPos, int &SizingOfs,
                                      const TGridDrawInfo &FixedInfo) const
{
    State = gsNormal;
    Index = -1;
    // Looks for a cell's end near the mouse on one axis and, when found, fills in all four
    // results.
    const auto axisState = [&](const TGridAxisDrawInfo &axis, bool vertical, int pos, TGridState newState) {
        int line = axis.FixedBoundary;
        int range = axis.EffectiveLineWidth;
        int back = 0;
        // A thin line gets a wider grip, set around it. With a line width of 1, Back is 3, so for
        // an edge at 100 the pixels 97 to 104 count.
        if (range < SizingZone) {
            range = SizingZone;
            back = (range - axis.EffectiveLineWidth) >> 1;
        }
        for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
            line += AxisExtent(vertical, i);
            if (line > axis.GridBoundary)
                break;
            if (pos >= line - back && pos <= line - back + range) {
                State = newState;
                SizingPos = line;
                // The distance from mouse to edge is kept for the whole drag, so the line does not
                // jump when the drag begins.
                SizingOfs = line - pos;
                Index = i;
                return;
            }
            line += axis.EffectiveLineWidth;
        }
        // The last cell may be cut off and its edge out of reach. The window's edge then stands in
        // for it, with a grip on the inner side only.
        if (axis.GridBoundary == axis.GridExtent && pos >= axis.GridExtent - back && pos <= axis.GridExtent
            && axis.LastFullVisibleCell + 1 < axis.GridCellCount) {
            State = newState;
            SizingPos = axis.GridExtent;
            SizingOfs = axis.GridExtent - pos;
            Index = axis.LastFullVisibleCell + 1;
        }
    };
    if ((FOptions * TGridOptions{goColSizing, goRowSizing}).IsEmpty())
        return;
    // Columns are sized in the fixed rows, rows in the fixed columns.
    if (X > FixedInfo.Horz.FixedBoundary && FOptions.Contains(goColSizing)) {
        if (Y >= FixedInfo.Vert.FixedBoundary)
            return;
        axisState(FixedInfo.Horz, false, X, gsColSizing);
    } else if (Y > FixedInfo.Vert.FixedBoundary && FOptions.Contains(goRowSizing)) {
        if (X >= FixedInfo.Horz.FixedBoundary)
            return;
        axisState(FixedInfo.Vert, true, Y, gsRowSizing);
    }
}

// The size the cell would have if it ended at FSizingPos. With a boundary of 21, column 1 in
// front, columns of 50 and lines of 1, column 2 starts at 72, so a position of 112 gives 40. It is
// negative when the mouse is before the cell's start.
int TCorvexGridCore::ResizeLine(const TGridAxisDrawInfo &axis, bool vertical) const
{
    int start = axis.FixedBoundary;
    for (int i = axis.FirstGridCell; i < FSizingIndex; ++i)
        start += AxisExtent(vertical, i) + axis.EffectiveLineWidth;
    return FSizingPos - start;
}

// ---------------------------------------------------------------------------------------
// Mouse

void TCorvexGridCore::DrawMove()
{
    // Only sets the flag and asks for a repaint; the position comes from MovingLine.
    FMoveDrawn = true;
    InvalidateGrid();
}

void TCorvexGridCore::EraseMove()
{
    if (!FMoveDrawn)
        return;
    FMoveDrawn = false;
    InvalidateGrid();
}

void TCorvexGridCore::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick)
{
    FHitTest = QPoint(X, Y);
    bool moveDrawn = false;
    // The open text is written back before the press has any effect, so if that throws no drag or
    // selection begins. FEditorMode survives for a later UpdateEdit.
    HideEdit();
    // If TakeFocus reports true but the grid is not the active control, the press ends before any
    // state is set.
    if (TakeFocus() && !IsActiveControl()) {
        ReleaseMouseCapture();
        return;
    }
    if (Button == Qt::LeftButton && DoubleClick) {
        DblClick();
    } else if (Button == Qt::LeftButton) {
        const TGridDrawInfo info = CalcDrawInfo();
        // Tested before the cells, because the grips lie on top of the title cells. When a resize
        // starts, the method returns without raising OnMouseDown.
        CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, info);
        if (FGridState != gsNormal) {
            InvalidateGrid();
            return;
        }
        const TGridCoord cellHit = CalcCoordFromPoint(X, Y, info);
        const int fixedCols = GetFixedCols();
        if (cellHit.X >= fixedCols && cellHit.Y >= FFixedRows) {
            if (FOptions.Contains(goEditing)) {
                // A press on the cell that is already current opens the editor; a press on another
                // cell only moves there.
                if (cellHit.X == FCurrent.X && cellHit.Y == FCurrent.Y) {
                    if (GetCellCanEdit(cellHit.X, cellHit.Y))
                        ShowEditor();
                } else {
                    MoveColRow(cellHit.X, cellHit.Y, true, true);
                    // The move has ended editor mode unless the editor is permanent, so this shows
                    // one for goAlwaysShowEditor, or again at the old cell when SelectCell
                    // refused.
                    UpdateEdit();
                }
                Click();
            } else {
                FGridState = gsSelecting;
                // The timer keeps the selection growing while the mouse rests outside the cells.
                StartScrollTimer();
                if (Shift.testFlag(Qt::ShiftModifier))
                    MoveAnchor(cellHit);
                else
                    MoveColRow(cellHit.X, cellHit.Y, true, true);
            }
        } else if (cellHit.Y >= 0 && cellHit.Y < FFixedRows && cellHit.X >= fixedCols) {
            // The handler gets the option's value and may change it, so it decides for this one
            // title whether a drag can start.
            bool canColMoving = FOptions.Contains(goColMoving);
            if (OnColTitleClick)
                OnColTitleClick(Sender(), cellHit.X, canColMoving);
            if (canColMoving) {
                FMoveIndex = cellHit.X;
                FMovePos = FMoveIndex;
                // The hook may put another column or target into the two fields before the drag
                // begins.
                if (BeginColumnDrag(FMoveIndex, FMovePos, QPoint(X, Y))) {
                    FGridState = gsColMoving;
                    DrawMove();
                    moveDrawn = true;
                    StartScrollTimer();
                }
            }
        } else if (cellHit.X >= 0 && cellHit.X < fixedCols && cellHit.Y >= FFixedRows) {
            bool canRowMoving = FOptions.Contains(goRowMoving);
            if (OnRowTitleClick)
                OnRowTitleClick(Sender(), cellHit.Y, canRowMoving);
            if (canRowMoving) {
                FMoveIndex = cellHit.Y;
                FMovePos = FMoveIndex;
                if (BeginRowDrag(FMoveIndex, FMovePos, QPoint(X, Y))) {
                    FGridState = gsRowMoving;
                    DrawMove();
                    moveDrawn = true;
                    StartScrollTimer();
                }
            }
        }
    }
    try {
        if (OnMouseDown)
            OnMouseDown(Sender(), Button, Shift, X, Y);
    } catch (...) {
        // The press ends here: the drag it started is called off and its line erased.
        if (moveDrawn) {
            EraseMove();
            StopScrollTimer();
            FGridState = gsNormal;
        }
        throw;
    }
}

// Finds the drop target of a drag on one axis, scrolling one cell when the mouse is outside the
// scrolling cells. Mouse moves and timer ticks both come here, so the drag goes on while the mouse
// rests.
void TCorvexGridCore::MoveAndScroll(int mouse, int cellHit, TGridDrawInfo &drawInfo, bool vertical,
                                    const QPoint &mousePt)
{
    const TGridAxisDrawInfo *axis = vertical ? &drawInfo.Vert : &drawInfo.Horz;
    // Nothing to do while the target is unchanged, or when it is already the first or last
    // possible one and the mouse points beyond it.
    if (cellHit == FMovePos || (FMovePos == axis->FixedCellCount && mouse < axis->FixedBoundary)
        || (FMovePos == axis->GridCellCount - 1 && mouse > axis->GridBoundary))
        return;
    if (mouse < axis->FixedBoundary) {
        if (FMovePos > axis->FixedCellCount) {
            if (vertical)
                MoveTopLeft(FTopLeft.X, FTopLeft.Y - 1);
            else
                MoveTopLeft(FTopLeft.X - 1, FTopLeft.Y);
            // The scroll has made the layout stale, and the visible cells are read from it right
            // below.
            drawInfo = CalcDrawInfo();
            axis = vertical ? &drawInfo.Vert : &drawInfo.Horz;
        }
        cellHit = axis->FirstGridCell;
    } else if (mouse >= axis->FullVisBoundary) {
        // The target first goes to the last full cell, and only from there does the view scroll.
        // With cell 7 the last full one and the target at 5, one call gives 7, and the next
        // scrolls and gives 8 if all cells are the same size.
        if (FMovePos == axis->LastFullVisibleCell && FMovePos < axis->GridCellCount - 1) {
            if (vertical)
                MoveTopLeft(FTopLeft.X, FTopLeft.Y + 1);
            else
                MoveTopLeft(FTopLeft.X + 1, FTopLeft.Y);
            drawInfo = CalcDrawInfo();
            axis = vertical ? &drawInfo.Vert : &drawInfo.Horz;
        }
        cellHit = axis->LastFullVisibleCell;
    } else if (cellHit < 0) {
        cellHit = FMovePos;
    }
    const bool accepted = vertical ? CheckRowDrag(FMoveIndex, cellHit, mousePt)
                                   : CheckColumnDrag(FMoveIndex, cellHit, mousePt);
    // A refused target leaves the line at the last accepted one.
    if (accepted)
        FMovePos = cellHit;
    DrawMove();
}

void TCorvexGridCore::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    // TimerTick works from this point while the mouse does not move.
    FHitTest = QPoint(X, Y);
    TGridDrawInfo info = CalcDrawInfo();
    switch (FGridState) {
    case gsSelecting: {
        const TGridCoord cellHit = CalcCoordFromPoint(X, Y, info);
        // CalcCoordFromPoint goes on counting past the window, so a distant point could hit a
        // distant cell. Only the cell after the last full one is accepted; further ones are
        // reached by the timer, one cell at a time.
        if (cellHit.X >= GetFixedCols() && cellHit.Y >= FFixedRows && cellHit.X <= info.Horz.LastFullVisibleCell + 1
            && cellHit.Y <= info.Vert.LastFullVisibleCell + 1 && (cellHit.X != FAnchor.X || cellHit.Y != FAnchor.Y))
            MoveAnchor(cellHit);
        break;
    }
    case gsColMoving:
    case gsRowMoving: {
        // A drag follows the mouse along its own axis, wherever the mouse is across it
        // (a column title dragged along the title row).
        const TGridCoord cellHit = CalcCoordFromPoint(X, Y, info);
        if (FGridState == gsColMoving)
            MoveAndScroll(X, cellHit.X, info, false, QPoint(X, Y));
        else
            MoveAndScroll(Y, cellHit.Y, info, true, QPoint(X, Y));
        break;
    }
    case gsRowSizing:
    case gsColSizing:
        // A press at 98 for an edge at 100 has the offset 2, so moving the mouse to 110 puts the
        // line at 112.
        FSizingPos = (FGridState == gsRowSizing ? Y : X) + FSizingOfs;
        InvalidateGrid();
        break;
    case gsNormal:
        break;
    }
    if (OnMouseMove)
        OnMouseMove(Sender(), Shift, X, Y);
}

void TCorvexGridCore::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // Whatever happens below, the grid is back to normal afterwards.
    struct TStateReset
    {
        TCorvexGridCore *Grid;
        // Being a destructor, this also runs when a hook or handler below throws.
        ~TStateReset() { Grid->FGridState = gsNormal; }
    } reset{this};
    switch (FGridState) {
    case gsSelecting:
        // The release point may differ from the last move, so it is taken in first. This raises
        // OnMouseMove as well.
        MouseMove(Shift, X, Y);
        StopScrollTimer();
        UpdateEdit();
        Click();
        break;
    case gsRowSizing:
    case gsColSizing: {
        const TGridDrawInfo info = CalcDrawInfo();
        const bool columns = FGridState == gsColSizing;
        const int newSize = ResizeLine(columns ? info.Horz : info.Vert, !columns);
        // Back to normal before the new size is applied, so that a repaint meanwhile finds no
        // sizing line.
        FGridState = gsNormal;
        InvalidateGrid();
        // A drag cannot hide a row or column: a size of 1, 0 or less is dropped and the old one
        // stays.
        if (newSize > MinimumExtent) {
            if (columns)
                SetColWidths(FSizingIndex, newSize);
            else
                SetRowHeights(FSizingIndex, newSize);
        }
        break;
    }
    case gsColMoving:
    case gsRowMoving: {
        const bool columns = FGridState == gsColMoving;
        // The line and the timer go before the hook is asked, so they are gone even if it refuses
        // or throws.
        EraseMove();
        StopScrollTimer();
        const bool ended = columns ? EndColumnDrag(FMoveIndex, FMovePos, QPoint(X, Y))
                                   : EndRowDrag(FMoveIndex, FMovePos, QPoint(X, Y));
        FGridState = gsNormal;
        // The hook may have changed both places; when they are equal the line was dropped where it
        // came from.
        if (ended && FMoveIndex != FMovePos) {
            if (columns)
                MoveColumn(FMoveIndex, FMovePos);
            else
                MoveRow(FMoveIndex, FMovePos);
        }
        UpdateEdit();
        break;
    }
    case gsNormal:
        // MouseDown has hidden the editor. If editor mode is still on, this brings it back.
        UpdateEdit();
        break;
    }
    if (OnMouseUp)
        OnMouseUp(Sender(), Button, Shift, X, Y);
}

void TCorvexGridCore::MouseWheel(int Steps, Qt::KeyboardModifiers Shift, const QPoint &MousePos)
{
    // Only one of the two loops runs, depending on the sign, and each step moves one row.
    for (; Steps > 0; --Steps)
        DoMouseWheelUp(Shift, MousePos);
    for (; Steps < 0; ++Steps)
        DoMouseWheelDown(Shift, MousePos);
}

void TCorvexGridCore::TimerTick()
{
    // A tick that arrives when no selection or drag is going on is ignored.
    if (FGridState != gsSelecting && FGridState != gsRowMoving && FGridState != gsColMoving)
        return;
    const QPoint point = FHitTest;
    TGridDrawInfo info = CalcDrawInfo();
    const TGridCoord cellHit = CalcCoordFromPoint(point.x(), point.y(), info);
    switch (FGridState) {
    case gsColMoving:
        MoveAndScroll(point.x(), cellHit.X, info, false, point);
        break;
    case gsRowMoving:
        MoveAndScroll(point.y(), cellHit.Y, info, true, point);
        break;
    default: {
        // The axes are judged separately, so a mouse beyond a corner scrolls diagonally.
        TGridScrollDirection direction;
        if (point.x() < info.Horz.FixedBoundary)
            direction += sdLeft;
        else if (point.x() > info.Horz.FullVisBoundary)
            direction += sdRight;
        if (point.y() < info.Vert.FixedBoundary)
            direction += sdUp;
        else if (point.y() > info.Vert.FullVisBoundary)
            direction += sdDown;
        if (!direction.IsEmpty())
            TimedScroll(direction);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Keyboard and focus

void TCorvexGridCore::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // The handler may set the key to 0 to keep the grid from acting on it.
    if (OnKeyDown)
        OnKeyDown(Sender(), Key, Shift);
    if (Key == 0)
        return;
    if (!CanGridAcceptKey(Key, Shift)) {
        Key = 0;
        return;
    }
    const TGridDrawInfo info = CalcDrawInfo();
    // A page is one less than the number of full cells, so one stays in sight: with rows 1 to 10
    // visible, a page down moves by 9 and row 10 comes to the top. At least 1, so that paging gets
    // on even with a single cell.
    const int pageWidth = std::max(1, info.Horz.LastFullVisibleCell - LeftCol());
    const int pageHeight = std::max(1, info.Vert.LastFullVisibleCell - TopRow());
    const bool rowSelect = FOptions.Contains(goRowSelect);
    const int fixedCols = GetFixedCols();
    const int colCount = GetColCount();
    const int rowCount = GetRowCount();
    // The cases below work on copies and may overshoot; the limits are applied once at the end.
    TGridCoord newCurrent = FCurrent;
    TGridCoord newTopLeft = FTopLeft;
    bool moveAnchor = !Shift.testFlag(Qt::ShiftModifier);
    if (Shift.testFlag(Qt::ControlModifier)) {
        switch (Key) {
        // Scrolls by a row and leaves the current cell where it is, even if it goes out of view.
        case Qt::Key_Up: --newTopLeft.Y; break;
        case Qt::Key_Down: ++newTopLeft.Y; break;
        case Qt::Key_Left:
            if (!rowSelect) {
                newCurrent.X -= pageWidth;
                newTopLeft.X -= pageWidth;
            }
            break;
        case Qt::Key_Right:
            if (!rowSelect) {
                newCurrent.X += pageWidth;
                newTopLeft.X += pageWidth;
            }
            break;
        case Qt::Key_PageUp: newCurrent.Y = TopRow(); break;
        case Qt::Key_PageDown: newCurrent.Y = info.Vert.LastFullVisibleCell; break;
        case Qt::Key_Home:
            newCurrent.X = fixedCols;
            newCurrent.Y = FFixedRows;
            break;
        case Qt::Key_End:
            newCurrent.X = colCount - 1;
            newCurrent.Y = rowCount - 1;
            break;
        default: break;
        }
    } else {
        switch (Key) {
        case Qt::Key_Up: --newCurrent.Y; break;
        case Qt::Key_Down: ++newCurrent.Y; break;
        case Qt::Key_Left:
            // With row selection the current column is pinned, so the arrow scrolls sideways
            // instead.
            if (rowSelect)
                --newTopLeft.X;
            else
                --newCurrent.X;
            break;
        case Qt::Key_Right:
            if (rowSelect)
                ++newTopLeft.X;
            else
                ++newCurrent.X;
            break;
        case Qt::Key_PageDown:
            // Current and top row move by the same amount, so the current row keeps its place on
            // screen until the end of the grid is near.
            newCurrent.Y += pageHeight;
            newTopLeft.Y += pageHeight;
            break;
        case Qt::Key_PageUp:
            newCurrent.Y -= pageHeight;
            newTopLeft.Y -= pageHeight;
            break;
        case Qt::Key_Home:
            if (rowSelect)
                newCurrent.Y = FFixedRows;
            else
                newCurrent.X = fixedCols;
            break;
        case Qt::Key_End:
            if (rowSelect)
                newCurrent.Y = rowCount - 1;
            else
                newCurrent.X = colCount - 1;
            break;
        case Qt::Key_Tab:
            if (!Shift.testFlag(Qt::AltModifier)) {
                const bool backwards = Shift.testFlag(Qt::ShiftModifier);
                // Shift means backwards here and must not extend the selection.
                moveAnchor = true;
                // Stops at the next tab stop, or after one full lap at the same column.
                for (int guard = 0; guard <= colCount * 2; ++guard) {
                    if (backwards) {
                        if (--newCurrent.X < fixedCols) {
                            newCurrent.X = colCount - 1;
                            if (--newCurrent.Y < FFixedRows)
                                newCurrent.Y = rowCount - 1;
                        }
                    } else if (++newCurrent.X >= colCount) {
                        newCurrent.X = fixedCols;
                        if (++newCurrent.Y >= rowCount)
                            newCurrent.Y = FFixedRows;
                    }
                    if (GetTabStops(newCurrent.X) || newCurrent.X == FCurrent.X)
                        break;
                }
            }
            break;
        // The current cell is unchanged, so no FocusCell follows below to close the editor again.
        case Qt::Key_F2: SetEditorMode(true); break;
        default: break;
        }
    }
    const TGridCoord maxTopLeft = MaxTopLeft();
    newTopLeft.X = std::clamp(newTopLeft.X, fixedCols, maxTopLeft.X);
    newTopLeft.Y = std::clamp(newTopLeft.Y, FFixedRows, maxTopLeft.Y);
    // Scrolls before the current cell moves; FocusCell then corrects the view if the cell is still
    // not visible.
    if (newTopLeft.X != LeftCol() || newTopLeft.Y != TopRow())
        MoveTopLeft(newTopLeft.X, newTopLeft.Y);
    // The inner maximum keeps the bounds in the order std::clamp requires.
    newCurrent.X = std::clamp(newCurrent.X, fixedCols, std::max(fixedCols, colCount - 1));
    newCurrent.Y = std::clamp(newCurrent.Y, FFixedRows, std::max(FFixedRows, rowCount - 1));
    // A key that leads nowhere new raises no Click and leaves the editor alone.
    if (newCurrent.X != Col() || newCurrent.Y != Row())
        FocusCell(newCurrent.X, newCurrent.Y, moveAnchor);
}

void TCorvexGridCore::KeyPress(QChar &Key)
{
    if (OnKeyPress)
        OnKeyPress(Sender(), Key);
    // Return switches the editor on and off, except when it is permanent. The emptied character
    // tells the caller that it was used.
    if (!FOptions.Contains(goAlwaysShowEditor) && Key == QLatin1Char('\r')) {
        if (FEditorMode)
            HideEditor();
        else
            ShowEditor();
        Key = QChar();
    }
}

void TCorvexGridCore::KeyUp(int &Key, Qt::KeyboardModifiers Shift)
{
    if (OnKeyUp)
        OnKeyUp(Sender(), Key, Shift);
}

void TCorvexGridCore::CharTyped(QChar Key)
{
    // Backspace and characters from the space upwards start editing. Other control characters,
    // such as Return, go on to KeyPress, which toggles the editor.
    if (FOptions.Contains(goEditing) && (Key == QLatin1Char('\b') || Key.unicode() >= 0x20)) {
        // Shown before the character is passed on, so that the editor is already on the current
        // cell when it arrives.
        ShowEditor();
        ForwardCharToEditor(Key);
        return;
    }
    KeyPress(Key);
}

void TCorvexGridCore::FocusEnter(bool FromEditor)
{
    // Focus coming back from the grid's own editor changes nothing here.
    if (FromEditor)
        return;
    InvalidateGridRect(Selection());
    // FocusLeave has hidden the editor without ending editor mode, so it opens again if that mode
    // was on.
    UpdateEdit();
}

void TCorvexGridCore::FocusLeave(TGridFocusTarget Target)
{
    InvalidateGridRect(Selection());
    // Focus that leaves the program keeps the editor; so does a popup over the grid.
    if (Target == TGridFocusTarget::Other)
        HideEdit();
}
