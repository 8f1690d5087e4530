#pragma once

// The data-bound grid of every form that shows business objects: columns bound to the
// fields of a data provider, title rows, tree rows with their +/- box, check-box cells,
// row selection kept in the row objects, and per-cell colours, fonts, buttons, edit
// rules and input-method settings, each taken from the column first and then offered to
// an event of the owning form. Its in-place editor adds a button, a pick list and a
// calendar to the base editor.

#include "CorvexBaseGrid.h"
#include "unCorvexProviderIntf.h"
#include "unGuardedPtr.h"
#include "unObject.h"

#include <QCalendarWidget>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QListWidget>
#include <QMetaObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class TCorvexColumn;
class TCorvexGrid;
class TCorvexGridColumns;
class TCorvexGridInplaceEdit;

namespace CorvexGridTypes {
Q_NAMESPACE

enum TAlignment : quint8 { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

// cgbsNone and cgbsAuto are plain text cells; a check-box cell holds "是" or "否".
enum TCorvexButtonStyle : quint8 { cgbsNone, cgbsAuto, cgbsCheckBox, cgbsEllipsis, cgbsDropDown, cgbsDateTime };
Q_ENUM_NS(TCorvexButtonStyle)

// Where the caret goes when the editor opens on a cell.
enum TEditorCursorState : quint8 { ecHead, ecTail, ecSelectAll, ecNone };
Q_ENUM_NS(TEditorCursorState)

enum TGridViewState : quint8 { gvNormal, gvTreeGrid, gvExpandGrid };
Q_ENUM_NS(TGridViewState)

enum TCvImeMode : quint8 { cvimOpen, cvimClose, cvimDontCare };
Q_ENUM_NS(TCvImeMode)

enum TCvgIndentOption : quint8 { cgiShowVerLine };
Q_ENUM_NS(TCvgIndentOption)

// Where a cell's default input-method name comes from.
enum TCvGridImeSrc : quint8 { cvCurrentIme, cvGridIme };
Q_ENUM_NS(TCvGridImeSrc)

} // namespace CorvexGridTypes

using CorvexGridTypes::TAlignment;
using enum CorvexGridTypes::TAlignment;
using CorvexGridTypes::TCorvexButtonStyle;
using enum CorvexGridTypes::TCorvexButtonStyle;
using CorvexGridTypes::TEditorCursorState;
using enum CorvexGridTypes::TEditorCursorState;
using CorvexGridTypes::TGridViewState;
using enum CorvexGridTypes::TGridViewState;
using CorvexGridTypes::TCvImeMode;
using enum CorvexGridTypes::TCvImeMode;
using CorvexGridTypes::TCvgIndentOption;
using enum CorvexGridTypes::TCvgIndentOption;
using CorvexGridTypes::TCvGridImeSrc;
using enum CorvexGridTypes::TCvGridImeSrc;

using TCvgIndentOptions = TGridSet<TCvgIndentOption, quint8>;

// The two texts of a check-box cell, "是" and "否".
QString CheckedCellText();
QString UncheckedCellText();

// How a cell shows a number that is wider than the cell: in a smaller size of its font
// down to three quarters of it, else as a row of "#" as wide as the cell (the tool tip
// has the whole number). A number is never cut. Any other text is shown as it is, and the
// cell clips it.
struct TCellTextFit
{
    QString Text;
    QFont Font;
    bool Overflow = false;   // Text is the row of "#"
};
// A plain number as cells show them: a sign, digits with thousands commas and a decimal
// point, an exponent, a percent sign.
bool IsNumberText(QStringView Text);
// Device is the one the text is drawn on (its resolution sizes the font).
TCellTextFit FitCellText(const QString &Text, const QFont &Font, int Width, QPaintDevice *Device);

// A font with the colour its text is drawn in, as titles, columns and cells carry it.
struct TGridFont
{
    QFont Font;
    QColor Color;
    friend bool operator==(const TGridFont &, const TGridFont &) = default;
};

// ---- Events ---------------------------------------------------------------------------
// Every handler receives the grid as Sender; ACol and ARow are grid coordinates.

using TDrawTitleTextEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName, QString &Text)>;
using TDrawCellTextEvent = TDrawTitleTextEvent;
using TGetEditTextEvent = TDrawTitleTextEvent;
using TSetEditTextEvent = TDrawTitleTextEvent;
using TGetInplaceEditorCursorEvent =
    std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName, TEditorCursorState &ACursorState)>;
using TBeforeChangedEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                               const QString &OldValue, QString &NewValue, bool &CanChange)>;
using TAfterChangedEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                              const QString &OldValue, const QString &NewValue)>;
using TSelectNextCellEvent =
    std::function<void(QObject *Sender, int ACurCol, int ACurRow, int &ANextCol, int &ANextRow)>;
using TAfterSelectCell = std::function<void(QObject *Sender, int AOldCol, int AOldRow, int ANewCol, int ANewRow)>;
// The items are not cleared before the handler runs: it fills them.
using TPickListGetOptionEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                                   QStringList &APickList, quint32 &ADropDownRow)>;
using TGetCellButtonStyleEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                                    TCorvexButtonStyle &NewButtonStyle)>;
using TGetCellUserImeEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                                TCvImeMode &NewImeMode, QString &NewImeName)>;
using TGetCellParamsEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                               TGridFont &AFont, QColor &Background)>;
using TGetCellIsReadOnlyEvent =
    std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName, bool &NewReadOnly)>;
using TGetCellCanEditEvent =
    std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName, bool &NewCanEdit)>;
using TGetCellEditMaskEvent =
    std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName, QString &NewEditMask)>;
using TEditorButtonClickEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                                   QString &Value, bool &SetDataChanged)>;
using TGetCanEditAcceptKeyEvent =
    std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName, QChar Key, bool &CanAccept)>;
// Key is a Qt key code.
using TGetCanGridAcceptKeyEvent = std::function<void(QObject *Sender, int ACol, int ARow, const QString &FieldName,
                                                     int Key, Qt::KeyboardModifiers Shift, bool &CanAccept)>;
using TGetGridRowLayerEvent = std::function<void(QObject *Sender, int ARow, int &ALayer)>;
using TGetGridRowSelectedEvent = std::function<void(QObject *Sender, int ARow, bool &ASelected)>;
using TGetGridRowExpandedEvent = std::function<void(QObject *Sender, int ARow, int &AExpanded)>;
using TGetRowHeightsEvent = std::function<void(QObject *Sender, int ARow, int &ARowHeight)>;
// The fonts a row's cells may be drawn in besides the grid's, its columns' and their titles'
// (those a colour rule gives them): Key names what they depend on, so that rows of one key
// take the same fonts (empty: no others); Fonts lists them for a row of that key.
using TGetRowFontKeyEvent = std::function<void(QObject *Sender, int ARow, QString &Key)>;
using TGetRowFontsEvent = std::function<void(QObject *Sender, int ARow, QList<QFont> &Fonts)>;
using TCanDrawExpandCellEvent = std::function<void(QObject *Sender, int ACol, int ARow, bool &CanDrawExpandBox)>;
// Handled set to true keeps the editor's own menu away.
using TEditorContextPopupEvent = std::function<void(QObject *Sender, const QPoint &MousePos, bool &Handled)>;
// A paste or drop into the open cell editor, before the editor takes it: true when the grid
// dealt with it itself (took it as a block of its cells, or refused it with its own
// message). Text is what the editor puts in otherwise; the handler may change it.
using TEditorPasteEvent = std::function<bool(QObject *Sender, const QMimeData *Data, QString &Text)>;

// True when a pasted text holds more than one cell: a tab or a line break is left once the
// one line end that ends even a single copied cell is dropped.
bool IsSeveralCellsText(const QString &Text);

// ---- Columns --------------------------------------------------------------------------

// The title of one column.
class TCorvexColumnTitle
{
public:
    explicit TCorvexColumnTitle(TCorvexColumn *Column);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    const TGridFont &Font() const { return FFont; }
    // A new title font redoes the whole layout.
    void SetFont(const TGridFont &Value);
    // Caption, font, colour and alignment.
    void Assign(const TCorvexColumnTitle &Source);
    TCorvexColumn *Column() const { return FColumn; }

private:
    template <class T>
    void Change(T &Field, const T &Value, bool AllColumns);

    TCorvexColumn *FColumn;
    TAlignment FAlignment = taCenter;
    QString FCaption;
    QColor FColor;
    TGridFont FFont;
};

// One column, bound to a provider field by name.
class TCorvexColumn : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(CorvexGridTypes::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(CorvexGridTypes::TCorvexButtonStyle ButtonStyle READ ButtonStyle WRITE SetButtonStyle)
    Q_PROPERTY(bool CanEdit READ CanEdit WRITE SetCanEdit)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(quint32 DropDownRows READ DropDownRows WRITE SetDropDownRows)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(CorvexGridTypes::TEditorCursorState InplaceEditorCursor READ InplaceEditorCursor WRITE
                   SetInplaceEditorCursor)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool UserIme READ UserIme WRITE SetUserIme)
    Q_PROPERTY(CorvexGridTypes::TCvImeMode ImeMode READ ImeMode WRITE SetImeMode)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    // A column of a grid's collection takes the grid's font and colours.
    explicit TCorvexColumn(TCorvexGridColumns *Collection = nullptr);
    TCorvexColumn(const TCorvexColumn &) = delete;
    TCorvexColumn &operator=(const TCorvexColumn &) = delete;
    ~TCorvexColumn() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) { FAlignment = Value; }
    TCorvexButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TCorvexButtonStyle Value) { FButtonStyle = Value; }
    bool CanEdit() const { return FCanEdit; }
    void SetCanEdit(bool Value) { FCanEdit = Value; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value) { FColor = Value; }
    QString EditMask() const { return FEditMask; }
    void SetEditMask(const QString &Value) { FEditMask = Value; }
    quint32 DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(quint32 Value) { FDropDownRows = Value; }
    const TGridFont &Font() const { return FFont; }
    // Stores the font; the grid measures its rows anew.
    void SetFont(const TGridFont &Value);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value);
    TEditorCursorState InplaceEditorCursor() const { return FInplaceEditorCursor; }
    void SetInplaceEditorCursor(TEditorCursorState Value) { FInplaceEditorCursor = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TCorvexColumnTitle *Title() const { return FTitle.get(); }
    void SetTitle(const TCorvexColumnTitle &Value) { FTitle->Assign(Value); }
    bool UserIme() const { return FUserIme; }
    void SetUserIme(bool Value) { FUserIme = Value; }
    // Grids stored before version 1.0.1 knew only UserIme: for them (and for grids made at
    // run time, whose stored version is empty) the mode is derived from it.
    TCvImeMode ImeMode() const;
    void SetImeMode(TCvImeMode Value) { FImeMode = Value; }
    QString ImeName() const { return FImeName; }
    void SetImeName(const QString &Value) { FImeName = Value; }
    bool Visible() const { return FVisible; }
    // A change shows or hides the grid column (the whole layout is redone).
    void SetVisible(bool Value);
    // The stored width, or -1 while the column is hidden.
    int Width() const { return FVisible ? FWidth : -1; }
    // -1 keeps the stored width, so a hidden column loaded with -1 keeps its last width.
    void SetWidth(int Value);
    int StoredWidth() const { return FWidth; }

    TCorvexGridColumns *Collection() const { return FCollection; }
    TCorvexGrid *Grid() const;
    // The position in the collection; -1 outside one.
    int Index() const;
    void SetIndex(int Value);
    // FieldName, or the class name while it is empty.
    QString GetDisplayName() const;
    // Every property, the title and the font.
    void Assign(const TCorvexColumn &Source);

protected:
    friend class TCorvexColumnTitle;
    friend class TCorvexGridColumns;
    // The defaults a new column takes from its grid.
    void RestoreDefaults();
    // Repaints this column, or redoes the layout of all of them.
    void Changed(bool AllItems);

private:
    TCorvexGridColumns *FCollection;
    TAlignment FAlignment = taLeftJustify;
    TCorvexButtonStyle FButtonStyle = cgbsAuto;
    bool FCanEdit = true;
    QColor FColor;
    QString FEditMask;
    quint32 FDropDownRows = 5;
    TGridFont FFont;
    QString FFieldName;
    TEditorCursorState FInplaceEditorCursor = ecNone;
    bool FReadOnly = false;
    std::unique_ptr<TCorvexColumnTitle> FTitle;
    bool FUserIme = false;
    TCvImeMode FImeMode = cvimDontCare;
    QString FImeName;
    bool FVisible = true;
    int FWidth = 100;
};

// The columns of a grid (owned), or a free-standing collection that is assigned to and
// from a grid's columns.
class TCorvexGridColumns
{
public:
    explicit TCorvexGridColumns(TCorvexGrid *Grid = nullptr);
    TCorvexGridColumns(const TCorvexGridColumns &) = delete;
    TCorvexGridColumns &operator=(const TCorvexGridColumns &) = delete;
    ~TCorvexGridColumns();

    TCorvexGrid *Grid() const { return FGrid; }
    int Count() const { return int(FItems.size()); }
    // Null outside the collection.
    TCorvexColumn *GetColumn(int Index) const;
    TCorvexColumn *Add();
    void Delete(int Index);
    void Clear();
    void Move(int FromIndex, int ToIndex);
    int IndexOf(const TCorvexColumn *Column) const;
    // Replaces every column by a copy of Source's.
    void Assign(const TCorvexGridColumns &Source);

    // Change notices are dropped while updates are open (the layout is redone anyway).
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }
    // One column changed (repaint it), or all of them (Item null: redo the layout).
    void Update(TCorvexColumn *Item);

private:
    TCorvexGrid *FGrid;
    std::vector<std::unique_ptr<TCorvexColumn>> FItems;
    int FUpdateCount = 0;
};

// The first column whose field name is FieldName exactly, or null.
TCorvexColumn *FindColumnByFieldName(const TCorvexGridColumns &Columns, const QString &FieldName);

// ---- The in-place editor --------------------------------------------------------------

// How the editor of a cell edits, from the cell's button style.
enum class TCorvexEditStyle : quint8 { Plain, CheckBox, Ellipsis, PickList, Calendar };

// The pick list: a pop-up window below the cell that never takes the keyboard focus; the
// editor keeps it and hands the list its keys.
class TPopupListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TPopupListBox(TCorvexGridInplaceEdit *Editor);

    // Backspace and Esc clear the search text; a character selects the first item that
    // begins with the characters typed so far (ignoring case), a pause of more than two
    // seconds starting a new search. False for a key the search does not take.
    bool SearchKey(QChar Key, qint64 NowMSecs);
    QString SearchText() const { return FSearchText; }
    int ItemHeight() const;
    // Up, Down, Page Up, Page Down, Home and End; false for any other key.
    bool NavigationKey(int Key);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TCorvexGridInplaceEdit *FEditor;
    QString FSearchText;
    qint64 FSearchTime = 0;
};

// The calendar: a pop-up month calendar below the cell, which the editor also keeps the
// keyboard focus from.
class TPopupMonthCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit TPopupMonthCalendar(TCorvexGridInplaceEdit *Editor);

    // A 2-pixel raised border when on, a plain 1-pixel border when off.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    // The arrows step a day or a week, the page keys a month; false for any other key.
    bool NavigationKey(int Key);

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    TCorvexGridInplaceEdit *FEditor;
    bool FCtl3D = true;
};

class TCorvexGridInplaceEdit : public TCorvexInplaceEdit
{
    Q_OBJECT
public:
    explicit TCorvexGridInplaceEdit(TCorvexGrid *AGrid);
    ~TCorvexGridInplaceEdit() override;

    TCorvexGrid *CorvexGrid() const { return FCorvexGrid; }
    // Style, read-only state, the edit mask and text of the grid's current cell, and the
    // input method of the cell.
    void UpdateContents() override;

    TCorvexEditStyle EditStyle() const { return FEditStyle; }
    int ButtonWidth() const { return FButtonWidth; }
    // Empty for the plain style.
    QRect ButtonRect() const;
    bool ButtonPressed() const { return FPressed; }
    // Created with the first cell of their style.
    TPopupListBox *PickList() const { return FPickList; }
    TPopupMonthCalendar *Calendar() const { return FCalendar; }
    QWidget *ActiveList() const;
    bool ListVisible() const { return FListVisible; }
    // Opens the active list below the cell (above it when it would leave the screen).
    void DropDown();
    // Closes the active list; with Accept its choice becomes the editor's text.
    void CloseUp(bool Accept);

    QString ImeName() const { return FImeName; }
    void SetImeName(const QString &Value) { FImeName = Value; }
    // Replaces the whole text as an edit of the user's, so the change event follows; the
    // same text changes nothing.
    void ReplaceTextByUser(const QString &Text);
    // The clipboard's text put in at the caret as the keys would type it (Ctrl+V, the
    // context menu's paste and the windows' paste commands). A text of several cells goes
    // to the grid's paste event, which may take it as a block; else it is refused with a
    // message: it is never joined into one value.
    void PasteTyped();

    TEditorContextPopupEvent OnContextPopup;

protected:
    void BoundsChanged() override;
    void KeyPress(QChar &Key) override;
    bool PasteKey(TTypedText &State, QChar Key) override;
    void DblClick() override;

    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    friend class TPopupListBox;

    void SetEditStyle(TCorvexEditStyle Value);
    bool MayModify() const;
    // Text that arrives in one piece (pasted, dropped, committed by an input method) is
    // handled character by character as if typed, through every key filter.
    void TypeText(const QString &Text);
    // A pasted or dropped text: every character through the cell's key rules as TypeText
    // does, worked on a copy of the text, which then goes in with one change. A text longer
    // than the cell holds is not put in; the user is told.
    void TypeInOneStep(const QString &Text);
    // A paste or drop of Data at the caret: the grid's paste event first, then a single
    // cell's text typed in one step, or the refusal of several cells.
    void PasteData(const QMimeData *Data);
    // The text a check-box cell takes for Key (a null text for a key it does not know).
    static QString CheckBoxKeyText(QChar Key, const QString &Text);
    // Fires the pick-list event into the list; answers the number of rows to show.
    quint32 FillPickList();
    bool HandleKey(QKeyEvent *e);
    void StopTracking();
    void SetPressed(bool Value);
    bool OverList(const QPoint &GlobalPos) const;
    QDate DateOfText() const;

    TCorvexGrid *FCorvexGrid;
    TCorvexEditStyle FEditStyle = TCorvexEditStyle::Plain;
    int FButtonWidth = 0;
    TPopupListBox *FPickList = nullptr;
    TPopupMonthCalendar *FCalendar = nullptr;
    QString FImeName;
    bool FListVisible = false;
    bool FTracking = false;
    bool FPressed = false;
    bool FListDrag = false;   // the button was pressed and the mouse dragged into the list
};

// ---- The grid -------------------------------------------------------------------------

class TCorvexGrid : public TCorvexBaseGrid, public ICorvexComponentView
{
    Q_OBJECT
public:
    explicit TCorvexGrid(QWidget *parent = nullptr);
    // Unlinks itself from its provider, then frees its columns.
    ~TCorvexGrid() override;

    TCvGridImeSrc ImeSrc() const { return FImeSrc; }
    void SetImeSrc(TCvGridImeSrc Value) { FImeSrc = Value; }
    TCorvexGridColumns *Columns() const { return FColumns.get(); }
    // Copies Value's columns.
    void SetColumns(const TCorvexGridColumns &Value);
    // Always "1.0.1"; what SetVersion stores (the version a stored grid was written with)
    // only decides how its columns read their input-method mode.
    QString Version() const { return QStringLiteral("1.0.1"); }
    void SetVersion(const QString &Value) { FStoredVersion = Value; }
    QString StoredVersion() const { return FStoredVersion; }
    int TitleRows() const { return FTitleRows; }
    void SetTitleRows(int Value);
    // Vertical inset of cell texts, check boxes and +/- boxes; 0 stores 2.
    int CellMargin() const { return FCellMargin; }
    void SetCellMargin(int Value);
    quint32 DefaultDropDownRows() const { return FDefaultDropDownRows; }
    void SetDefaultDropDownRows(quint32 Value) { FDefaultDropDownRows = Value; }
    // Left inset of cell texts; 0 stores 2.
    int Space() const { return FSpace; }
    void SetSpace(int Value) { FSpace = quint16(Value == 0 ? 2 : Value); }
    TGridViewState GridViewState() const { return FGridViewState; }
    void SetGridViewState(TGridViewState Value);
    bool CellAutoShowHint() const { return FCellAutoShowHint; }
    void SetCellAutoShowHint(bool Value) { FCellAutoShowHint = Value; }
    bool MouseDownEnterEditorMode() const { return FMouseDownEnterEditorMode; }
    void SetMouseDownEnterEditorMode(bool Value) { FMouseDownEnterEditorMode = Value; }
    TEditorCursorState InplaceEditorCursor() const { return FInplaceEditorCursor; }
    void SetInplaceEditorCursor(TEditorCursorState Value) { FInplaceEditorCursor = Value; }
    TCvgIndentOptions IndentOptions() const { return FIndentOptions; }
    void SetIndentOptions(TCvgIndentOptions Value);
    QColor IndentLineColor() const { return FIndentLineColor; }
    void SetIndentLineColor(const QColor &Value) { FIndentLineColor = Value; }
    QColor IndentBGColor() const { return FIndentBGColor; }
    void SetIndentBGColor(const QColor &Value) { FIndentBGColor = Value; }
    int IndentBoxLength() const { return FIndentBoxLength; }
    void SetIndentBoxLength(int Value) { FIndentBoxLength = Value; }
    int IndentBoxMargin() const { return FIndentBoxMargin; }
    void SetIndentBoxMargin(int Value) { FIndentBoxMargin = Value; }
    int RootObjectLayer() const { return FRootObjectLayer; }
    void SetRootObjectLayer(int Value) { FRootObjectLayer = Value; }
    int DrawExpandCellCol() const { return FDrawExpandCellCol; }
    void SetDrawExpandCellCol(int Value);
    // The colour of the grid's font (the font itself is the widget's).
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &Value);
    TGridFont GridFont() const { return {font(), FFontColor}; }
    // The grid's own input-method state and name, set by the cell switches.
    TCvImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TCvImeMode Value);
    QString ImeName() const { return FImeName; }
    void SetImeName(const QString &Value) { FImeName = Value; }

    ICorvexDataProvider *DataProvider() const { return FDataProvider.Get(); }
    // Stores the reference alone, as a stored form's link does (RootObjectLayer stays).
    void SetDataProviderReference(ICorvexDataProvider *Value) { FDataProvider = Value; }
    TCorvexGridInplaceEdit *InplaceEditor() const;

    int RowToDataRow(int ARow) const { return ARow - FTitleRows; }
    int DataRowToRow(int ADataRow) const { return ADataRow + FTitleRows; }
    int ColToColumnIndex(int ACol) const { return ACol; }
    int ColumnIndexToCol(int AIndex) const { return AIndex; }
    // The column item of a grid column; null when there is none.
    TCorvexColumn *ColumnOf(int ACol) const;
    // The field name of a grid column; empty without a column.
    QString FieldNameOf(int ACol) const;

    // Cell queries, in grid coordinates: each computes its default and offers it to its
    // event, whose answer is final.
    virtual QString GetTitleText(int ACol, int ARow);
    virtual QString GetCellText(int ACol, int ARow);
    virtual int GetRowLayer(int ARow);
    virtual bool GetRowSelected(int ARow);
    // 1 expanded, -1 collapsed, 0 not a node.
    virtual int GetRowExpanded(int ARow);
    virtual TCorvexButtonStyle GetCellButtonStyle(int ACol, int ARow);
    virtual void GetCellUserIme(int ACol, int ARow, QString &ImeName, TCvImeMode &ImeMode);
    // AFont and Background arrive with the painter's current values.
    virtual void GetCellParams(int ACol, int ARow, TGridFont &AFont, QColor &Background);
    virtual bool GetCellReadOnly(int ACol, int ARow);
    bool GetCellCanEdit(int ACol, int ARow) override;
    TEditorCursorState GetInplaceEditorCursor(int ACol, int ARow);
    bool CanDrawExpandCell(int ACol, int ARow);
    QString GetCellEditText(int ACol, int ARow) { return GetEditText(ACol, ARow); }
    QString GetCellEditMask(int ACol, int ARow) { return GetEditMask(ACol, ARow); }
    // The indent in pixels of a row of Layer in the tree column.
    int IndentOfLayer(int Layer) const;
    // The width of one indent step: the +/- box with its margins.
    int IndentUnit() const { return 2 * FIndentBoxMargin + FIndentBoxLength; }
    // The +/- box of a data row in the tree column whose cell lies at CellRect.
    QRect ExpandBoxRect(const QRect &CellRect, int Layer) const;

    // Writes Value to a cell through the provider, with the change events (the commit).
    // The editor's own text goes to the row object the editor was opened on: when a
    // rebuild of the rows has taken that object away, the text is dropped.
    void SetEditText(int ACol, int ARow, const QString &Value) override;

    // Called by the editor's "..." button.
    virtual void EditButtonClick();
    virtual void ColumnsChanged();
    virtual void ApplyColumnLayout();
    // The next cell right of (ACol, ARow), row by row, that can be edited; the cell itself
    // when there is none.
    virtual void GetNextEditableCell(int ACol, int ARow, int &NextRow, int &NextCol);
    virtual void DoChange();
    // Opens or closes the input method for a cell as its column asks.
    void SwitchImeForCell(int ACol, int ARow);

    // ICorvexComponentView
    int DataBind() override;
    int RefreshView() override;
    int SetProvider(ICorvexDataProvider *Provider) override { return SetDataProvider(Provider); }
    void GetProvider(ICorvexDataProvider *&Provider) override { Provider = GetDataProvider(); }
    // Stores the provider; RootObjectLayer becomes the layer of its first row object.
    virtual int SetDataProvider(ICorvexDataProvider *Provider);
    virtual ICorvexDataProvider *GetDataProvider() { return FDataProvider.Get(); }

    // Computed from the provider: its rows below the title rows, or the title rows and two
    // blank rows while it has none. Setting it has no lasting effect.
    int GetRowCount() const override;
    void SetRowCount(int value) override;
    // DefaultRowHeight, or TextRowHeight or RowFontsHeight where that is taller; then
    // OnGetRowHeights.
    int GetRowHeights(int index) const override;
    // The least height of a row: a line of text in the faces that draw it (the grid's font,
    // its columns' and their titles'), CellMargin above and below, so that no face's
    // Chinese loses its bottom to the clip.
    int TextRowHeight() const;
    // The same for the fonts OnGetRowFonts gives the row (0 when it gives none): measured
    // once per key of OnGetRowFontKey, which is all a row costs when it is painted.
    int RowFontsHeight(int ARow) const;
    // A font of the grid, of a column or of the rules that draw its cells changed: the rows
    // are measured anew.
    void FontsChanged();
    int GetFixedCols() const override { return FFixedCols; }
    // Raises EInvalidGridOperation below 0 and at or above the column count.
    void SetFixedCols(int value) override;

    bool EditorMayModify() const { return CanEditModify(); }
    bool LayoutLocked() const { return FLayoutLock > 0; }
    // The layout lock, as a count: the last release redoes the layout.
    void BeginLayout();
    void EndLayout();
    // Runs Work under the layout lock, which is released whatever happens.
    void RunInLayout(const std::function<void()> &Work);

    TDrawCellEvent OnDrawCell;
    TDrawTitleTextEvent OnDrawTitleText;
    TDrawCellTextEvent OnDrawCellText;
    TGetEditTextEvent OnGetEditText;
    TSetEditTextEvent OnSetEditText;
    TGetInplaceEditorCursorEvent OnGetInplaceEditorCursor;
    TNotifyEvent OnChange;
    TBeforeChangedEvent OnBeforeChanged;
    TAfterChangedEvent OnAfterChanged;
    TSelectNextCellEvent OnSelectNextCell;
    TSelectCellEvent OnSelectCell;
    TAfterSelectCell OnAfterSelectCell;
    TPickListGetOptionEvent OnPickListGetOption;
    TGetCellButtonStyleEvent OnGetCellButtonStyle;
    TGetCellUserImeEvent OnGetCellUserIme;
    TGetCellParamsEvent OnGetCellParams;
    TGetCellIsReadOnlyEvent OnGetCellIsReadOnly;
    TGetCellCanEditEvent OnGetCellCanEdit;
    TGetCellEditMaskEvent OnGetCellEditMask;
    TEditorButtonClickEvent OnEditButtonClick;
    TGetCanEditAcceptKeyEvent OnGetCanEditAcceptKey;
    TGetCanGridAcceptKeyEvent OnGetCanGridAcceptKey;
    TGetGridRowLayerEvent OnGetGridRowLayer;
    TGetGridRowSelectedEvent OnGetGridRowSelected;
    TGetGridRowExpandedEvent OnGetGridRowExpanded;
    TGetRowHeightsEvent OnGetRowHeights;
    TGetRowFontKeyEvent OnGetRowFontKey;
    TGetRowFontsEvent OnGetRowFonts;
    TCanDrawExpandCellEvent OnCanDrawExpandCell;
    TEditorPasteEvent OnEditorPaste;

protected:
    friend class TCorvexGridInplaceEdit;
    friend class TCorvexGridColumns;

    TCorvexInplaceEdit *CreateEditor() override;
    void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) override;
    // Right of the +/- box in the tree column.
    QRect InplaceEditorRect(int ACol, int ARow) const override;
    // The grid writes when the cell is left, never on a keystroke.
    void EditTextChanged() override {}

    void MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show) override;
    void UpdateEdit() override;
    bool CanEditShow() override;
    bool SelectCell(int ACol, int ARow) override;
    QString GetEditText(int ACol, int ARow) override;
    QString GetEditMask(int ACol, int ARow) override;
    bool CanEditAcceptKey(QChar Key) override;
    bool CanGridAcceptKey(int Key, Qt::KeyboardModifiers Shift) override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void ColWidthsChanged() override;
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick = false) override;
    void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) override;
    void KeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    void KeyPress(QChar &Key) override;
    // Ctrl+A, Ctrl+I and Ctrl+Z select rows also from inside the open editor.
    bool TakesEditorKey(int Key, Qt::KeyboardModifiers Shift) const override;

    void focusInEvent(QFocusEvent *e) override;
    // A new font of the grid (its own or the application's) measures the rows anew.
    void changeEvent(QEvent *e) override;

    // The move Enter makes from an open editor: to the next editable cell, as
    // OnSelectNextCell may choose it.
    void SelectNextEditableCell();

private:
    // The row object the editor was filled for, so its text never reaches another row.
    struct TEditorRow
    {
        bool Taken = false;   // the editor was filled for a row that had an object
        TObjectWatch Object;
    };

    void LayoutChanged();
    // The pixels that hold a line of each of Fonts.
    int FontsLineHeight(const QList<QFont> &Fonts) const;
    void DrawCellText(QPainter &painter, const QRect &rect, const QString &text, TAlignment alignment) const;
    // Draws the indent area of a tree cell and answers where the area ends.
    int DrawIndentArea(QPainter &painter, const QRect &cell, int ARow);
    void RememberEditorRow();
    // The grid row the editor's object is on now; false when it is gone.
    bool LocateEditorRow(int &ARow);
    void Commit(int ACol, int ARow, const QString &Value, bool FromEditor);
    void PlaceEditorCaret(int ACol, int ARow);
    void SetAllRowsSelected(bool Value);
    bool IsRowSelectionKey(int Key, Qt::KeyboardModifiers Shift) const;
    bool ToggleCheckBoxCell(int ACol, int ARow);
    bool PressTreeBox(int ACol, int ARow, int X, int Y);
    // Mode as SetRowExpanded takes it; false when the current row is no row of a tree.
    bool ExpandCurrentRow(int Mode);
    void AfterRowsExpanded();
    void ShiftSelectRows(int ARow);

    QString FStoredVersion;
    quint16 FCellMargin = 2;
    mutable int FTextRowHeight = 0; // 0: measured when next asked
    mutable QHash<QString, int> FRowFontsHeights; // RowFontsHeight by row font key
    quint16 FSpace = 2;
    bool FCellAutoShowHint = true;
    bool FMouseDownEnterEditorMode = false;
    quint32 FDefaultDropDownRows = 5;
    TCvGridImeSrc FImeSrc = cvCurrentIme;
    TCvgIndentOptions FIndentOptions{cgiShowVerLine};
    TGridViewState FGridViewState = gvNormal;
    int FDrawExpandCellCol = 0;
    QColor FIndentLineColor;
    QColor FIndentBGColor;
    int FIndentBoxLength = 8;
    int FIndentBoxMargin = 3;
    int FRootObjectLayer = 0;
    TEditorCursorState FInplaceEditorCursor = ecNone;
    int FTitleRows = 1;
    quint8 FLayoutLock = 0;
    quint8 FUpdateLock = 0;
    int FFixedCols = 1;
    QColor FFontColor;
    TCvImeMode FImeMode = cvimDontCare;
    QString FImeName;
    std::unique_ptr<TCorvexGridColumns> FColumns;
    TGuardedPtr<ICorvexDataProvider> FDataProvider;
    TEditorRow FEditorRow;
    int FEditorFills = 0;        // counts the fillings of the editor
    int FCaretPlacedFill = -1;   // the filling whose caret the grid has placed
    bool FSelectAccepted = false;
};

