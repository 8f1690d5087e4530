#pragma once

#include "unQsError.h"

#include <QChar>
#include <QLine>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>

#include <functional>
#include <initializer_list>
#include <map>

class QObject;
class TCorvexInplaceEdit;

// A set over an enumeration kept as bits, bit n standing for the value of ordinal n, the
// way the grid's option and state sets are stored.
template <typename TEnum, typename TBits>
class TGridSet
{
public:
    constexpr TGridSet() = default;
    constexpr TGridSet(std::initializer_list<TEnum> values)
    {
        for (TEnum value : values)
            FBits = TBits(FBits | Bit(value));
    }
    static constexpr TGridSet FromBits(TBits bits)
    {
        TGridSet result;
        result.FBits = bits;
        return result;
    }
    constexpr TBits Bits() const { return FBits; }
    constexpr bool Contains(TEnum value) const { return (FBits & Bit(value)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr TGridSet &operator+=(TEnum value)
    {
        FBits = TBits(FBits | Bit(value));
        return *this;
    }
    constexpr TGridSet &operator-=(TEnum value)
    {
        FBits = TBits(FBits & ~Bit(value));
        return *this;
    }
    friend constexpr TGridSet operator+(TGridSet set, TEnum value) { return set += value; }
    friend constexpr TGridSet operator-(TGridSet set, TEnum value) { return set -= value; }
    friend constexpr TGridSet operator*(TGridSet a, TGridSet b) { return FromBits(TBits(a.FBits & b.FBits)); }
    friend constexpr bool operator==(TGridSet a, TGridSet b) { return a.FBits == b.FBits; }

private:
    static constexpr TBits Bit(TEnum value) { return TBits(TBits(1) << int(value)); }
    TBits FBits = 0;
};

enum TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking
};
using TGridOptions = TGridSet<TGridOption, quint16>;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TGridSet<TGridDrawStateItem, quint8>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

enum TGridScrollDirectionItem { sdLeft, sdRight, sdUp, sdDown };
using TGridScrollDirection = TGridSet<TGridScrollDirectionItem, quint8>;

// Where the keyboard focus went when the grid lost it.
enum class TGridFocusTarget {
    Nothing,    // no window of the program (another application became active)
    Editor,     // the grid's own in-place editor
    Self,       // still the grid (a popup menu opened over it)
    Other       // another control of the program
};

struct TGridCoord
{
    int X = 0;
    int Y = 0;
    friend bool operator==(const TGridCoord &, const TGridCoord &) = default;
};

// Cells from (Left, Top) to (Right, Bottom), both corners included.
struct TGridRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGridRect &, const TGridRect &) = default;
};

// Screen layout of one axis for the current top-left cell and client size, in pixels
// from the client's edge. Cells end where their grid line begins; a cell of extent -1
// takes no pixels at all, not even its line.
struct TGridAxisDrawInfo
{
    int EffectiveLineWidth = 0;
    int FixedBoundary = 0;       // end of the fixed cells and their lines
    int GridBoundary = 0;        // end of the cells on screen, at most the client extent
    int GridExtent = 0;          // the client extent
    int LastFullVisibleCell = 0;
    int FullVisBoundary = 0;     // end of the last fully visible cell and its line
    int FixedCellCount = 0;
    int FirstGridCell = 0;       // the first scrollable cell on screen
    int GridCellCount = 0;
};

struct TGridDrawInfo
{
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
};

class EInvalidGridOperation : public EQsError
{
public:
    using EQsError::EQsError;
};

// What the grid needs of its in-place editor.
class IInplaceControls
{
public:
    virtual ~IInplaceControls() = default;
    virtual QString GetText() const = 0;
    // Clears the text, then takes the edit mask, the edit text and the maximum length
    // for the grid's current cell.
    virtual void UpdateContents() = 0;
    virtual void Hide() = 0;
};

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TSelectCellEvent = std::function<void(QObject *Sender, int ACol, int ARow, bool &CanSelect)>;
using TDrawCellEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QRect &Rect, TGridDrawState State)>;
using TColTitleClickEvent = std::function<void(QObject *Sender, int ACol, bool &CanColMoving)>;
using TRowTitleClickEvent = std::function<void(QObject *Sender, int ARow, bool &CanRowMoving)>;
// Key is a Qt key code; setting it to 0 consumes the key.
using TKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
// Setting Key to the null character drops it.
using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
using TMouseEvent = std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseWheelUpDownEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, const QPoint &MousePos, bool &Handled)>;

// Sizes along one axis: absent until a single entry is set, then a default with the
// entries that differ from it. A grid of 100,000 rows costs nothing until rows are sized
// one by one, and moving or deleting rows touches only the entries that exist.
class TGridExtents
{
public:
    bool Exists() const { return FExists; }
    // The entry, or Fallback while the table is absent.
    int Get(int index, int fallback) const;
    // Creates the table (every entry Default) on first use.
    void Set(int index, int value, int defaultValue);
    void Drop();
    // Forgets the entries at and past Count.
    void Truncate(int count);
    // The entry at From goes to To; the ones between shift by one towards From.
    void Move(int from, int to);
    // Amount > 0 opens Amount default entries at Index; Amount < 0 removes -Amount.
    void Adjust(int index, int amount);

private:
    bool FExists = false;
    int FDefault = 0;
    std::map<int, int> FValues;
};

// The grid without pixels: geometry (column widths, row heights, fixed rows and
// columns, the cells on screen, hit tests of cells and sizing zones), navigation,
// selection, sizing and moving by mouse, and the life cycle of the in-place editor.
// TCorvexBaseGrid derives from it and adds the window; the operations a derived grid
// overrides are the virtuals below.
//
// Geometry only ever walks the cells on screen, starting at the top-left cell, and reads
// every count and extent through the overridable getters, so a derived grid may answer
// them from its data source, and a view of 100,000 rows paints as fast as one of ten.
class TCorvexGridCore
{
public:
    TCorvexGridCore();
    TCorvexGridCore(const TCorvexGridCore &) = delete;
    TCorvexGridCore &operator=(const TCorvexGridCore &) = delete;
    virtual ~TCorvexGridCore();

    int Col() const { return FCurrent.X; }
    void SetCol(int value);
    int Row() const { return FCurrent.Y; }
    void SetRow(int value);
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);

    int ColCount() const { return GetColCount(); }
    int RowCount() const { return GetRowCount(); }
    int FixedCols() const { return GetFixedCols(); }
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int value);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    void SetRowHeights(int index, int value);
    bool HasColWidths() const { return FColWidths.Exists(); }
    bool HasRowHeights() const { return FRowHeights.Exists(); }
    bool GetTabStops(int index) const;
    void SetTabStops(int index, bool value);

    // Sizes read through these everywhere, so a derived grid answers them from elsewhere.
    virtual int GetRowHeights(int index) const;
    virtual int GetColCount() const;
    virtual void SetColCount(int value);
    virtual int GetFixedCols() const;
    virtual void SetFixedCols(int value);
    virtual int GetRowCount() const;
    virtual void SetRowCount(int value);
    virtual int GetColWidths(int index) const;
    virtual void SetColWidths(int index, int value);
    virtual void SetDefaultColWidth(int value);

    int LeftCol() const { return FTopLeft.X; }
    void SetLeftCol(int value);
    int TopRow() const { return FTopLeft.Y; }
    void SetTopRow(int value);
    int VisibleColCount() const;
    int VisibleRowCount() const;
    TGridRect Selection() const;
    void SetSelection(const TGridRect &value);
    TGridState GridState() const { return FGridState; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value);
    bool SaveCellExtents() const { return FSaveCellExtents; }
    void SetSaveCellExtents(bool value) { FSaveCellExtents = value; }
    // The cell the editor was last filled for; -1 when none.
    int InplaceCol() const { return FInplaceCol; }
    int InplaceRow() const { return FInplaceRow; }

    // The cell under a client point; both -1 when the point is outside the cells.
    TGridCoord MouseCoord(int X, int Y) const;
    // The cell's pixels without its grid lines; empty when the cell is not on screen.
    QRect CellRect(int ACol, int ARow) const;
    QRect BoxRect(int ALeft, int ATop, int ARight, int ABottom) const;
    TGridDrawInfo CalcDrawInfo() const;
    // The top-left cell that makes Coord the last fully visible cell.
    TGridCoord CalcMaxTopLeft(const TGridCoord &Coord, const TGridDrawInfo &DrawInfo) const;
    // The largest top-left cell, the one that shows the last row and column.
    TGridCoord MaxTopLeft() const;
    // Re-reads the counts: pulls the current cell back onto the last row or column when
    // the counts shrank under it, clamps the top-left cell and resets the scroll bars. A
    // grid whose row count comes from elsewhere calls it after that count changed.
    void UpdateScrollRange();

    int ClientWidth() const { return FClientWidth; }
    int ClientHeight() const { return FClientHeight; }
    void SetClientSize(int width, int height);

    // The moving line of a running column or row drag and the sizing line of a running
    // resize, in client pixels; false when none is drawn.
    bool MovingLine(QLine &line) const;
    bool SizingLine(QLine &line) const;

    // Stored form: "RowHeights" is stored while SaveCellExtents is set and per-row
    // heights exist, one value per stored row.
    bool StoresRowHeights() const;
    QList<int> WriteRowHeights() const;
    // One value per row in order; rows past the list get DefaultRowHeight and values
    // past the last row are ignored.
    void ReadRowHeights(const QList<int> &values);

    TColTitleClickEvent OnColTitleClick;
    TRowTitleClickEvent OnRowTitleClick;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnTopLeftChanged;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;

    // Entry points of the window's events.
    virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick = false);
    virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
    virtual void KeyPress(QChar &Key);
    void KeyUp(int &Key, Qt::KeyboardModifiers Shift);
    // A character typed while the grid itself has the focus: with goEditing it opens
    // the editor and goes to it, otherwise it is the grid's key press.
    void CharTyped(QChar Key);
    // Steps > 0 are notches away from the user (wheel up).
    void MouseWheel(int Steps, Qt::KeyboardModifiers Shift, const QPoint &MousePos);
    // The 60 ms timer of selecting and dragging, with the last mouse point seen.
    void TimerTick();
    void FocusEnter(bool FromEditor);
    void FocusLeave(TGridFocusTarget Target);

protected:
    friend class TCorvexInplaceEdit;

    // Overridable operations, in the order the data-bound grid knows them.
    virtual void MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show);
    virtual void UpdateEdit();
    virtual void CalcSizingState(int X, int Y, TGridState &State, int &Index, int &SizingPos, int &SizingOfs,
                                 const TGridDrawInfo &FixedInfo) const;
    virtual bool CanEditShow();
    virtual void UpdateText();
    virtual void HideEdit();
    virtual void HideEditor();
    virtual void ShowEditor();
    virtual bool SelectCell(int ACol, int ARow);
    virtual void DeleteColumn(int ACol);
    virtual void DeleteRow(int ARow);
    virtual bool GetCellCanEdit(int ACol, int ARow) = 0;

    // Hooks of editing, moving, sizing and scrolling, with their default behaviour.
    virtual QString GetEditText(int ACol, int ARow);
    virtual void SetEditText(int ACol, int ARow, const QString &Value);
    virtual QString GetEditMask(int ACol, int ARow);
    // 0: no limit; -1: the cell's text may not be changed.
    virtual int GetEditLimit();
    virtual bool CanEditAcceptKey(QChar Key);
    virtual bool CanGridAcceptKey(int Key, Qt::KeyboardModifiers Shift);
    virtual bool CanEditModify() const { return FCanEditModify; }
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void SizeChanged(int OldColCount, int OldRowCount);
    virtual void TopLeftChanged();
    virtual void TimedScroll(TGridScrollDirection Direction);
    virtual bool BeginColumnDrag(int &Origin, int &Destination, const QPoint &MousePt);
    virtual bool CheckColumnDrag(int &Origin, int &Destination, const QPoint &MousePt);
    virtual bool EndColumnDrag(int &Origin, int &Destination, const QPoint &MousePt);
    virtual bool BeginRowDrag(int &Origin, int &Destination, const QPoint &MousePt);
    virtual bool CheckRowDrag(int &Origin, int &Destination, const QPoint &MousePt);
    virtual bool EndRowDrag(int &Origin, int &Destination, const QPoint &MousePt);
    virtual bool DoMouseWheelDown(Qt::KeyboardModifiers Shift, const QPoint &MousePos);
    virtual bool DoMouseWheelUp(Qt::KeyboardModifiers Shift, const QPoint &MousePos);
    virtual void Click();
    virtual void DblClick();

    // Steps that derived grids build their own operations from.
    void FocusCell(int ACol, int ARow, bool MoveAnchor);
    // MoveColRow that leaves an open editor where it is: its text still goes back to the
    // cell it was opened on when it closes.
    void MoveColRowKeepEditor(int ACol, int ARow, bool MoveAnchor, bool Show);
    void MoveAnchor(const TGridCoord &NewAnchor);
    void MoveTopLeft(int ALeft, int ATop);
    void ClampInView(const TGridCoord &Coord);
    void SelectionMoved(const TGridRect &OldSel);
    void MoveColumn(int FromIndex, int ToIndex);
    void MoveRow(int FromIndex, int ToIndex);
    void ChangeSize(int NewColCount, int NewRowCount);
    // Inserts (Amount > 0) or deletes (Amount < 0) rows or columns at Index.
    void AdjustSize(int Index, int Amount, bool Rows);
    void InvalidateCell(int ACol, int ARow);
    void InvalidateCol(int ACol);
    void InvalidateRow(int ARow);
    void InvalidateGridRect(const TGridRect &ARect);
    // The current cell onto the last row or column when it lies past them (through
    // MoveColRow, with its events), the anchor with it.
    void PullCurrentIntoRange();
    TGridCoord CalcCoordFromPoint(int X, int Y, const TGridDrawInfo &DrawInfo) const;
    QObject *Sender() const { return EventSender(); }

    // What the window answers (a test fake answers them without one).
    virtual void InvalidateGrid() = 0;
    virtual void InvalidatePixels(const QRect &area) = 0;
    virtual void SyncScrollBars() = 0;
    virtual bool IsActiveControl() const = 0;
    virtual bool GridFocused() const = 0;
    // Takes the focus; false when the grid cannot take it.
    virtual bool TakeFocus() = 0;
    virtual void ReleaseMouseCapture() = 0;
    virtual void StartScrollTimer() = 0;
    virtual void StopScrollTimer() = 0;
    virtual IInplaceControls *InplaceControls() const = 0;
    // Creates the editor (CreateEditor) and makes it a child of the grid.
    virtual IInplaceControls *AttachEditor() = 0;
    virtual int InplaceMaxLength() const = 0;
    // Caret at the end, nothing selected.
    virtual void DeselectInplaceEditor() = 0;
    // A filled editor follows its cell after a scroll or resize (hidden while the cell
    // is off screen).
    virtual void PlaceInplaceEditor() = 0;
    // Hands a typed character to the editor when it is on screen.
    virtual void ForwardCharToEditor(QChar Key) = 0;
    virtual QObject *EventSender() const = 0;

private:
    void Initialize();
    int AxisExtent(bool vertical, int index) const;
    void CalcFixedAxis(TGridAxisDrawInfo &axis, bool vertical) const;
    void CalcAxis(TGridAxisDrawInfo &axis, bool vertical) const;
    int CalcMaxCell(const TGridAxisDrawInfo &axis, bool vertical, int start) const;
    int LinePos(const TGridAxisDrawInfo &axis, bool vertical, int line) const;
    bool AxisSpan(const TGridAxisDrawInfo &axis, bool vertical, int lo, int hi, int &from, int &to,
                  bool includeLine) const;
    QRect GridRectToScreenRect(const TGridRect &rect, bool includeLine) const;
    void TopLeftMoved(const TGridCoord &oldTopLeft);
    void FillEditor(IInplaceControls *editor);
    void MoveAndScroll(int mouse, int cellHit, TGridDrawInfo &drawInfo, bool vertical, const QPoint &mousePt);
    void DrawMove();
    void EraseMove();
    int ResizeLine(const TGridAxisDrawInfo &axis, bool vertical) const;
    void CheckIndex(int index, int count) const;

    TGridExtents FColWidths;
    TGridExtents FTabStops;
    TGridExtents FRowHeights;
    TGridOptions FOptions;
    TScrollStyle FScrollBars = ssBoth;
    TGridState FGridState = gsNormal;
    TGridCoord FTopLeft;
    TGridCoord FCurrent;
    TGridCoord FAnchor;
    QPoint FHitTest;
    int FColCount = 5;
    int FRowCount = 5;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 18;
    int FGridLineWidth = 1;
    int FSizingIndex = -1;
    int FSizingPos = 0;
    int FSizingOfs = 0;
    int FMoveIndex = -1;
    int FMovePos = -1;
    int FInplaceCol = -1;
    int FInplaceRow = -1;
    int FClientWidth = 0;
    int FClientHeight = 0;
    bool FCanEditModify = false;
    bool FDefaultDrawing = true;
    bool FSaveCellExtents = true;
    bool FEditorMode = false;
    bool FMoveDrawn = false;
    bool FUpdatingText = false;
    bool FKeepEditorOnMove = false;
};
