#pragma once

#include "CorvexGridCore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QLineEdit>
#include <QPointer>

class QPainter;
class TCorvexBaseGrid;

enum TBorderStyle { bsNone, bsSingle };

// Runs the work of one window event of the grid family: a failure of the model is shown
// as an error box and goes no further, so no exception crosses the event loop.
void RunGuarded(const std::function<void()> &work);

// The editor's text while a pasted text is worked through character by character: what
// the characters before the current one left.
struct TTypedText
{
    QString Text;
    int Caret = 0;
    // The selection the next character replaces; none when SelLength is 0.
    int SelStart = 0;
    int SelLength = 0;
};
// The cell's own key rules for one character of a pasted text, worked on State instead of
// the editor: they may change Key, or make their own change of State and drop Key (null).
using TPasteKeyEvent = std::function<void(QObject *Sender, TTypedText &State, QChar &Key)>;
// Piece typed at State's caret, over its selection.
void InsertTyped(TTypedText &State, const QString &Piece);

// The grid's one in-place editor, moved from cell to cell. The grid alone decides when
// it is shown or hidden.
class TCorvexInplaceEdit : public QLineEdit, public IInplaceControls
{
    Q_OBJECT
public:
    explicit TCorvexInplaceEdit(TCorvexBaseGrid *AGrid);

    QString GetText() const override;
    void UpdateContents() override;
    void Hide() override;

    // Puts the caret at Value and remembers that somebody placed it.
    void SetSelStart(int Value);
    bool SelStartSet() const { return FSelStartSet; }
    // Focuses the editor only while it is visible.
    void SetFocus();
    TCorvexBaseGrid *Grid() const { return FGrid; }
    // The grid's edit limit taken by the last UpdateContents: -1 means the cell's text
    // may not be changed, 0 means no limit.
    int EditLimit() const { return FEditLimit; }
    // Puts Text in at the caret (before a selection, which stays unselected text), the
    // caret right after it, and fires the change event as an edit of the user's does.
    // False, and nothing changes, when the cell may not be changed or Text does not fit.
    bool InsertAtCaret(const QString &Text);
    // The most characters a cell's text may have when the grid sets no edit limit.
    static constexpr int DefaultTextLimit = 200000;

    // Fired after every change the user makes to the text (typing, pasting, cutting);
    // loading the editor for a cell does not fire it.
    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    // A pasted text does not fire the key events: each of its characters goes through this
    // one instead, so that it can be put in with one change. Without it the grid's and the
    // editor's key-press events are asked for each character as they come, without the
    // text (enough for rules that map or refuse keys).
    TPasteKeyEvent OnPasteKey;

protected:
    friend class TCorvexBaseGrid;

    virtual void BoundsChanged();
    virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
    virtual void KeyPress(QChar &Key);
    virtual void DblClick();
    // A character the grid received while it had the focus (the grid opened the editor
    // for it): handled as if typed here, without the key-down step.
    void ReceiveChar(QChar Key);
    // What one character does to State when it comes in a pasted text: the key rules of a
    // typed character, then its insertion at the caret. False when a rule refused it.
    virtual bool PasteKey(TTypedText &State, QChar Key);
    // Puts State's text and caret into the editor with one change of the user's.
    void TakeTypedText(const TTypedText &State);

    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    // The change event of an edit made by a key, an input method or a drop fires when
    // the line edit has finished with that edit, so a handler may reload or move the
    // editor (the calculation book rebuilds its rows on every keystroke).
    class TEditScope
    {
    public:
        explicit TEditScope(TCorvexInplaceEdit *editor);
        ~TEditScope();
        TEditScope(const TEditScope &) = delete;
        TEditScope &operator=(const TEditScope &) = delete;

    private:
        TCorvexInplaceEdit *FEditor;
    };

    bool MayModify() const;
    // Does what an unfiltered character does: inserts it, or deletes for Backspace.
    void InsertChar(QChar Key);
    void UserEdited();

    TCorvexBaseGrid *FGrid;
    qint64 FClickTime = 0;
    int FEditLimit = 0;
    int FEditDepth = 0;
    bool FEditPending = false;
    bool FSelStartSet = false;
    bool FPlaced = false;   // shown over its cell by the grid; cleared by Hide
};

// The base of the data-bound grid: a scrolling table of cells painted by the grid
// itself, of which the first rows and columns can be fixed, with one in-place editor.
// Geometry, navigation and the editor's life cycle are those of TCorvexGridCore; this
// class paints and turns the window's events into the core's operations. No exception
// leaves an event handler: a failure is shown as an error box and the grid goes on.
class TCorvexBaseGrid : public QAbstractScrollArea, public TCorvexGridCore
{
    Q_OBJECT
public:
    explicit TCorvexBaseGrid(QWidget *parent = nullptr);
    ~TCorvexBaseGrid() override;

    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &value);
    QColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(const QColor &value);
    bool TabStop() const { return (focusPolicy() & Qt::TabFocus) != 0; }
    void SetTabStop(bool value);

    TCorvexInplaceEdit *InplaceEditor() const { return FInplaceEdit.data(); }
    // The painter of the paint in progress; null outside painting.
    QPainter *Canvas() const { return FCanvas; }
    void Repaint() { InvalidateGrid(); }

protected:
    friend class TCorvexInplaceEdit;

    virtual TCorvexInplaceEdit *CreateEditor();
    virtual void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) = 0;
    // Where the editor of a cell goes; the cell's rectangle unless a derived grid keeps
    // part of the cell free (the tree's +/- box).
    virtual QRect InplaceEditorRect(int ACol, int ARow) const;
    // A text change the user made in the editor; the base writes it back at once, a
    // grid that commits when the cell is left overrides it to do nothing.
    virtual void EditTextChanged();
    // A key pressed in the open editor that goes to the grid instead of the editor (the
    // row selection keys of a data-bound grid); none in the base.
    virtual bool TakesEditorKey(int Key, Qt::KeyboardModifiers Shift) const;

    // Creates the editor on first use.
    TCorvexInplaceEdit *EnsureInplaceEditor();
    // Moves the filled editor over its cell, shows it, and gives it the focus when the
    // grid has it. A derived grid calls it from its UpdateEdit.
    void ShowInplaceEditor();
    void PaintGrid(QPainter &painter, const QRect &clip);

    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    // The repaint of a change of focus: the cells.
    void RepaintForFocus();
    void timerEvent(QTimerEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

    // TCorvexGridCore's window services
    void InvalidateGrid() override;
    void InvalidatePixels(const QRect &area) override;
    void SyncScrollBars() override;
    bool IsActiveControl() const override;
    bool GridFocused() const override;
    bool TakeFocus() override;
    void ReleaseMouseCapture() override;
    void StartScrollTimer() override;
    void StopScrollTimer() override;
    IInplaceControls *InplaceControls() const override;
    IInplaceControls *AttachEditor() override;
    int InplaceMaxLength() const override;
    void DeselectInplaceEditor() override;
    void PlaceInplaceEditor() override;
    void ForwardCharToEditor(QChar Key) override;
    QObject *EventSender() const override;

private:
    void DrawCells(QPainter &painter, const QRect &clip, const TGridDrawInfo &info, int firstCol, int firstRow,
                   int startX, int startY, int stopX, int stopY, const QColor &background,
                   TGridDrawState includeState);
    void DrawLines(QPainter &painter, const TGridDrawInfo &info, bool doHorz, bool doVert, int firstCol,
                   int firstRow, const QRect &bounds, const QColor &color);
    static void DrawFocusRect(QPainter &painter, const QRect &area);
    void UpdateCursor(int X, int Y);
    void FocusFromEditor() { FFocusFromEditor = true; }
    // Where the focus went when the grid lost it to Next; focus lost by the open editor is
    // the grid's loss as well, with one more case that keeps the editor.
    TGridFocusTarget FocusTarget(const QWidget *next) const;
    TGridFocusTarget EditorFocusTarget(const QWidget *next) const;

    QPointer<TCorvexInplaceEdit> FInplaceEdit;
    QPainter *FCanvas = nullptr;
    QBasicTimer FScrollTimer;
    QColor FColor;
    QColor FFixedColor;
    TBorderStyle FBorderStyle = bsSingle;
    int FWheelRemainder = 0;
    bool FSyncingScrollBars = false;
    bool FFocusFromEditor = false;
    bool FMouseReleased = false;
    bool FPaintFailed = false;
    bool FDestroying = false;
};
