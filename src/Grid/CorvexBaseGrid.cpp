#include "CorvexBaseGrid.h"

#include "unMessageService.h"

#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int ScrollInterval = 60;  // ms between the steps of a timed scroll
constexpr int WheelNotch = 120;     // angle delta of one wheel notch

const QColor clSilver(192, 192, 192);
const QColor clGray(128, 128, 128);
const QColor clBlack(0, 0, 0);
const QColor clWhite(255, 255, 255);

QString FailureText(const std::exception &e)
{
    if (const auto *qs = dynamic_cast<const EQsError *>(&e))
        return qs->Message();
    return QString::fromLocal8Bit(e.what());
}

// Runs one event's work; a failure of the model is shown and goes no further, so no
// exception crosses the event loop.
template <typename TWork>
void Guarded(TWork &&work)
{
    try {
        work();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowError(FailureText(e));
    }
}

// The character a key event types, in the form the key filters know: Enter, Esc,
// Backspace and Tab as their control characters, otherwise one printable character.
QChar TypedChar(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter types a line feed, which neither ends editing nor moves on.
        return e->modifiers().testFlag(Qt::ControlModifier) ? QLatin1Char('\n') : QLatin1Char('\r');
    case Qt::Key_Escape: return QChar(0x1b);
    case Qt::Key_Backspace: return QLatin1Char('\b');
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QLatin1Char('\t');
    default: break;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return QChar();
    const QString text = e->text();
    if (text.size() == 1 && text.at(0).isPrint())
        return text.at(0);
    return QChar();
}

// A key as the grid's key handlers take it: Shift+Tab arrives as Tab with Shift.
struct TKeyStroke
{
    int Key;
    Qt::KeyboardModifiers Shift;
    QChar Typed;
};

TKeyStroke ReadKey(const QKeyEvent *e)
{
    TKeyStroke stroke{e->key(), e->modifiers(), TypedChar(e)};
    if (stroke.Key == Qt::Key_Backtab) {
        stroke.Key = Qt::Key_Tab;
        stroke.Shift |= Qt::ShiftModifier;
    }
    return stroke;
}

// Tab and Shift+Tab move between cells only when the grid wants tabs; otherwise they
// move the focus on, as between any two controls.
bool IsCellTab(const QEvent *e, TGridOptions options)
{
    if (e->type() != QEvent::KeyPress || !options.Contains(goTabs))
        return false;
    const auto *key = static_cast<const QKeyEvent *>(e);
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool IsCharKey(QChar key)
{
    return key == QLatin1Char('\b') || key.unicode() >= 0x20;
}

} // namespace

void RunGuarded(const std::function<void()> &work)
{
    Guarded(work);
}

// ---------------------------------------------------------------------------------------
// TCorvexInplaceEdit

TCorvexInplaceEdit::TCorvexInplaceEdit(TCorvexBaseGrid *AGrid)
    : QLineEdit(AGrid ? AGrid->viewport() : nullptr)
    , FGrid(AGrid)
{
    setFrame(false);
    setAutoFillBackground(true);
    hide();
    connect(this, &QLineEdit::textEdited, this, [this]() {
        if (FEditDepth > 0)
            FEditPending = true;
        else
            UserEdited();
    });
}

QString TCorvexInplaceEdit::GetText() const
{
    return text();
}

void TCorvexInplaceEdit::UpdateContents()
{
    clear();
    if (!FGrid)
        return;
    const int col = FGrid->Col();
    const int row = FGrid->Row();
    setInputMask(FGrid->GetEditMask(col, row));
    const QString value = FGrid->GetEditText(col, row);
    FEditLimit = FGrid->GetEditLimit();
    // The limit restrains typing only: a stored text longer than it is shown whole, so
    // leaving the cell never cuts it short.
    const int limit = FEditLimit > 0 ? FEditLimit : DefaultTextLimit;
    setMaxLength(std::max<int>(limit, value.size()));
    setText(value);
}

void TCorvexInplaceEdit::Hide()
{
    FSelStartSet = false;
    FPlaced = false;
    if (!isVisible())
        return;
    // The grid takes the focus before the editor goes, so the focus stays in the grid.
    if (hasFocus() && FGrid)
        FGrid->setFocus(Qt::OtherFocusReason);
    hide();
}

void TCorvexInplaceEdit::SetSelStart(int Value)
{
    deselect();
    setCursorPosition(Value);
    FSelStartSet = true;
}

bool TCorvexInplaceEdit::InsertAtCaret(const QString &Text)
{
    if (Text.isEmpty() || !MayModify() || text().size() + Text.size() > maxLength())
        return false;
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const QString before = text();
    TEditScope scope(this);
    setText(before.left(caret) + Text + before.mid(caret));
    setCursorPosition(caret + int(Text.size()));
    FEditPending = true;
    return true;
}

void TCorvexInplaceEdit::SetFocus()
{
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

bool TCorvexInplaceEdit::MayModify() const
{
    return FGrid && FGrid->CanEditModify();
}

void TCorvexInplaceEdit::BoundsChanged()
{
    // The line edit keeps a margin of 2 pixels around its text by itself.
    setTextMargins(0, 0, 0, 0);
}

void TCorvexInplaceEdit::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (!FGrid)
        return;
    const auto sendToParent = [&]() {
        FGrid->KeyDown(Key, Shift);
        Key = 0;
    };
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    // With goAlwaysShowEditor the arrows leave the cell at the ends of the text.
    const bool forwardMovement = FGrid->Options().Contains(goAlwaysShowEditor);
    const int length = text().size();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
    const bool leftSide = selStart == 0 && (selEnd == 0 || selEnd == length);
    const bool rightSide = (selStart == 0 || selEnd == selStart) && selEnd == length;
    if (FGrid->TakesEditorKey(Key, Shift)) {
        sendToParent();
        return;
    }
    switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        sendToParent();
        break;
    case Qt::Key_Insert:
        if (Shift == Qt::NoModifier)
            sendToParent();
        else if (Shift == Qt::ShiftModifier && !MayModify())
            Key = 0;
        break;
    case Qt::Key_Left:
    case Qt::Key_Home:
        if (forwardMovement && (ctrl || leftSide))
            sendToParent();
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        if (forwardMovement && (ctrl || rightSide))
            sendToParent();
        break;
    case Qt::Key_F2:
        if (FGrid->OnKeyDown)
            FGrid->OnKeyDown(FGrid, Key, Shift);
        if (Key == Qt::Key_F2) {
            deselect();
            end(false);
            Key = 0;
        }
        return;
    case Qt::Key_Tab:
        if (!Shift.testFlag(Qt::AltModifier))
            sendToParent();
        break;
    case Qt::Key_Delete:
        if (ctrl)
            sendToParent();
        else if (!MayModify())
            Key = 0;
        break;
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
    case Qt::Key_Y:
        // Paste, cut, undo and redo change the text like typing does.
        if (ctrl && !MayModify())
            Key = 0;
        break;
    default:
        break;
    }
    if (Key != 0 && FGrid->OnKeyDown)
        FGrid->OnKeyDown(FGrid, Key, Shift);
    if (Key != 0 && OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TCorvexInplaceEdit::KeyPress(QChar &Key)
{
    if (!FGrid)
        return;
    FGrid->KeyPress(Key);
    if (Key.isNull())
        return;
    if (Key.unicode() >= 0x20 && !FGrid->CanEditAcceptKey(Key)) {
        Key = QChar();
        QApplication::beep();
        return;
    }
    switch (Key.unicode()) {
    case '\t':
        Key = QChar();
        break;
    case 0x1b:
        // Esc drops what was typed: the editor takes the cell's text again and editing
        // ends, which writes back the unchanged text.
        Key = QChar();
        if (FGrid->EditorMode()) {
            if (FGrid->InplaceCol() == FGrid->Col() && FGrid->InplaceRow() == FGrid->Row())
                UpdateContents();
            FGrid->HideEditor();
        }
        return;
    case '\r':
        if (hasSelectedText() && selectedText().size() == text().size())
            deselect();
        else
            selectAll();
        Key = QChar();
        break;
    default:
        if (IsCharKey(Key) && !MayModify())
            Key = QChar();
        break;
    }
    if (!Key.isNull() && OnKeyPress)
        OnKeyPress(this, Key);
}

void TCorvexInplaceEdit::DblClick()
{
    if (FGrid)
        FGrid->DblClick();
}

void TCorvexInplaceEdit::ReceiveChar(QChar Key)
{
    TEditScope scope(this);
    KeyPress(Key);
    if (!Key.isNull())
        InsertChar(Key);
}

bool TCorvexInplaceEdit::PasteKey(TTypedText &State, QChar Key)
{
    if (!FGrid)
        return true;
    // The steps of KeyPress for a printable character, on State.
    if (OnPasteKey)
        OnPasteKey(this, State, Key);
    else
        FGrid->KeyPress(Key);
    if (Key.isNull())
        return true;
    if (!FGrid->CanEditAcceptKey(Key))
        return false;
    if (!MayModify())
        return true;
    if (!OnPasteKey && OnKeyPress)
        OnKeyPress(this, Key);
    if (!Key.isNull())
        InsertTyped(State, QString(Key));
    return true;
}

void TCorvexInplaceEdit::TakeTypedText(const TTypedText &State)
{
    const QString before = text();
    if (State.Text == before) {
        setCursorPosition(State.Caret);
        return;
    }
    // Only the part that changed is replaced: one step of the editor's undo, and one
    // layout of the text however long the paste was.
    const qsizetype most = std::min(before.size(), State.Text.size());
    qsizetype head = 0;
    while (head < most && before.at(head) == State.Text.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < most - head && before.at(before.size() - 1 - tail) == State.Text.at(State.Text.size() - 1 - tail))
        ++tail;
    TEditScope scope(this);
    setMaxLength(std::max<int>(maxLength(), int(State.Text.size())));
    setSelection(int(head), int(before.size() - head - tail));
    insert(State.Text.mid(head, State.Text.size() - head - tail));
    setCursorPosition(State.Caret);
    FEditPending = true;
}

void InsertTyped(TTypedText &State, const QString &Piece)
{
    if (State.SelLength > 0) {
        State.Text.remove(State.SelStart, State.SelLength);
        State.Caret = State.SelStart;
        State.SelLength = 0;
    }
    State.Caret = std::clamp(State.Caret, 0, int(State.Text.size()));
    State.Text.insert(State.Caret, Piece);
    State.Caret += int(Piece.size());
    State.SelStart = State.Caret;
}

void TCorvexInplaceEdit::InsertChar(QChar Key)
{
    if (isReadOnly())
        return;
    if (Key == QLatin1Char('\b'))
        backspace();
    else if (Key.unicode() >= 0x20)
        insert(QString(Key));
}

TCorvexInplaceEdit::TEditScope::TEditScope(TCorvexInplaceEdit *editor)
    : FEditor(editor)
{
    ++FEditor->FEditDepth;
}

TCorvexInplaceEdit::TEditScope::~TEditScope()
{
    if (--FEditor->FEditDepth == 0 && FEditor->FEditPending) {
        FEditor->FEditPending = false;
        FEditor->UserEdited();
    }
}

void TCorvexInplaceEdit::UserEdited()
{
    Guarded([this]() {
        if (FGrid)
            FGrid->EditTextChanged();
        if (OnChange)
            OnChange(this);
    });
}

bool TCorvexInplaceEdit::event(QEvent *e)
{
    if (FGrid && IsCellTab(e, FGrid->Options())) {
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    }
    return QLineEdit::event(e);
}

void TCorvexInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    e->accept();
    TEditScope scope(this);
    Guarded([&]() {
        TKeyStroke stroke = ReadKey(e);
        KeyDown(stroke.Key, stroke.Shift);
        QChar ch = stroke.Typed;
        if (!ch.isNull())
            KeyPress(ch);
        if (!stroke.Typed.isNull()) {
            if (ch.isNull())
                return;
            if (ch == stroke.Typed && stroke.Key != 0)
                QLineEdit::keyPressEvent(e);
            else
                InsertChar(ch);
            return;
        }
        if (stroke.Key != 0)
            QLineEdit::keyPressEvent(e);
    });
}

void TCorvexInplaceEdit::mousePressEvent(QMouseEvent *e)
{
    // A click on the editor soon after the click on the grid that opened it makes a
    // double click with that one.
    const qint64 last = FClickTime;
    FClickTime = 0;
    if (e->button() == Qt::LeftButton && last != 0
        && qint64(e->timestamp()) - last < qint64(QApplication::doubleClickInterval())) {
        mouseDoubleClickEvent(e);
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TCorvexInplaceEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    Guarded([this]() { DblClick(); });
}

void TCorvexInplaceEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (!FGrid || FGrid->FDestroying)
        return;
    QWidget *next = QApplication::focusWidget();
    if (next == FGrid) {
        FGrid->FocusFromEditor();
        return;
    }
    // A popup menu over the editor gives the focus back when it closes.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    Guarded([&]() { FGrid->FocusLeave(FGrid->EditorFocusTarget(next)); });
}

void TCorvexInplaceEdit::showEvent(QShowEvent *e)
{
    // Showing or hiding never joins two clicks into a double click.
    FClickTime = 0;
    QLineEdit::showEvent(e);
}

void TCorvexInplaceEdit::hideEvent(QHideEvent *e)
{
    FClickTime = 0;
    QLineEdit::hideEvent(e);
}

void TCorvexInplaceEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    BoundsChanged();
}

void TCorvexInplaceEdit::inputMethodEvent(QInputMethodEvent *e)
{
    if (!MayModify()) {
        e->ignore();
        return;
    }
    if (e->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    // Text from an input method passes the same character filters as typed keys.
    QString committed;
    Guarded([&]() {
        for (QChar c : e->commitString()) {
            if (c.isSurrogate()) {
                committed += c;
                continue;
            }
            KeyPress(c);
            if (!c.isNull())
                committed += c;
        }
    });
    TEditScope scope(this);
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(committed, e->replacementStart(), e->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

void TCorvexInplaceEdit::contextMenuEvent(QContextMenuEvent *e)
{
    if (MayModify()) {
        QLineEdit::contextMenuEvent(e);
        return;
    }
    // A cell that may not be changed offers no cut, paste or delete.
    const bool readOnly = isReadOnly();
    setReadOnly(true);
    QLineEdit::contextMenuEvent(e);
    setReadOnly(readOnly);
}

void TCorvexInplaceEdit::dropEvent(QDropEvent *e)
{
    if (!MayModify()) {
        e->ignore();
        return;
    }
    TEditScope scope(this);
    QLineEdit::dropEvent(e);
}

// ---------------------------------------------------------------------------------------
// TCorvexBaseGrid

TCorvexBaseGrid::TCorvexBaseGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    FColor = palette().color(QPalette::Base);
    FFixedColor = palette().color(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    resize(GetColCount() * DefaultColWidth(), GetRowCount() * DefaultRowHeight());
    SyncScrollBars();
}

TCorvexBaseGrid::~TCorvexBaseGrid()
{
    FDestroying = true;
    FScrollTimer.stop();
    // The editor goes while the grid is still whole, so nothing it does on its way out
    // reaches a grid half taken apart.
    delete FInplaceEdit.data();
}

void TCorvexBaseGrid::SetBorderStyle(TBorderStyle value)
{
    FBorderStyle = value;
    setFrameStyle(value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

void TCorvexBaseGrid::SetColor(const QColor &value)
{
    FColor = value;
    InvalidateGrid();
}

void TCorvexBaseGrid::SetFixedColor(const QColor &value)
{
    FFixedColor = value;
    InvalidateGrid();
}

void TCorvexBaseGrid::SetTabStop(bool value)
{
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

TCorvexInplaceEdit *TCorvexBaseGrid::CreateEditor()
{
    return new TCorvexInplaceEdit(this);
}

QRect TCorvexBaseGrid::InplaceEditorRect(int ACol, int ARow) const
{
    return CellRect(ACol, ARow);
}

void TCorvexBaseGrid::EditTextChanged()
{
    UpdateText();
}

bool TCorvexBaseGrid::TakesEditorKey(int, Qt::KeyboardModifiers) const
{
    return false;
}

TCorvexInplaceEdit *TCorvexBaseGrid::EnsureInplaceEditor()
{
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        if (FInplaceEdit) {
            FInplaceEdit->setParent(viewport());
            FInplaceEdit->hide();
        }
    }
    return FInplaceEdit.data();
}

void TCorvexBaseGrid::ShowInplaceEditor()
{
    TCorvexInplaceEdit *editor = FInplaceEdit.data();
    if (!editor || InplaceCol() != Col() || InplaceRow() != Row())
        return;
    const bool gridHadFocus = hasFocus();
    editor->FPlaced = true;
    PlaceInplaceEditor();
    if (gridHadFocus)
        editor->SetFocus();
}

void TCorvexBaseGrid::PlaceInplaceEditor()
{
    TCorvexInplaceEdit *editor = FInplaceEdit.data();
    if (!editor || InplaceCol() < 0 || InplaceRow() < 0 || !editor->FPlaced)
        return;
    const QRect area = InplaceEditorRect(InplaceCol(), InplaceRow());
    if (area.isEmpty()) {
        // Scrolled off: the editor waits, still filled, until its cell comes back.
        if (editor->hasFocus())
            setFocus(Qt::OtherFocusReason);
        editor->hide();
        return;
    }
    editor->setGeometry(area);
    editor->show();
}

// ---------------------------------------------------------------------------------------
// Painting

void TCorvexBaseGrid::paintEvent(QPaintEvent *e)
{
    QPainter painter(viewport());
    FCanvas = &painter;
    try {
        PaintGrid(painter, e->rect());
        FPaintFailed = false;
    } catch (const std::exception &failure) {
        // Shown once, after the paint: a box inside a paint would paint again and fail again.
        if (!FPaintFailed) {
            FPaintFailed = true;
            const QString text = FailureText(failure);
            QTimer::singleShot(0, this, [text]() { ShowError(text); });
        }
    }
    FCanvas = nullptr;
}

void TCorvexBaseGrid::DrawLines(QPainter &painter, const TGridDrawInfo &info, bool doHorz, bool doVert, int firstCol,
                                int firstRow, const QRect &bounds, const QColor &color)
{
    if (bounds.isEmpty())
        return;
    // The line after each cell of one axis, across the whole of the other.
    const auto drawAxis = [&](bool vertical, int first, int lineWidth) {
        if (lineWidth <= 0)
            return;
        const int count = vertical ? GetRowCount() : GetColCount();
        const int end = vertical ? bounds.bottom() + 1 : bounds.right() + 1;
        int pos = vertical ? bounds.top() : bounds.left();
        for (int index = first; index < count && pos < end; ++index) {
            const int extent = vertical ? GetRowHeights(index) : GetColWidths(index);
            pos += extent;
            if (extent >= 0)
                painter.fillRect(vertical ? QRect(bounds.left(), pos, bounds.width(), lineWidth)
                                          : QRect(pos, bounds.top(), lineWidth, bounds.height()),
                                 color);
            pos += lineWidth;
        }
    };
    if (doVert)
        drawAxis(false, firstCol, info.Horz.EffectiveLineWidth);
    if (doHorz)
        drawAxis(true, firstRow, info.Vert.EffectiveLineWidth);
}

void TCorvexBaseGrid::DrawFocusRect(QPainter &painter, const QRect &area)
{
    // A dotted frame that inverts the pixels under it, so it shows on whatever colour the
    // cell was drawn in (the data-bound grid's navy current cell included).
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(clWhite, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.restore();
}

void TCorvexBaseGrid::DrawCells(QPainter &painter, const QRect &clip, const TGridDrawInfo &info, int firstCol,
                                int firstRow, int startX, int startY, int stopX, int stopY, const QColor &background,
                                TGridDrawState includeState)
{
    const int colCount = GetColCount();
    const int rowCount = GetRowCount();
    const TGridRect sel = Selection();
    const TGridOptions options = Options();
    const bool active = IsActiveControl();
    const bool focusFrame = (options * TGridOptions{goEditing, goAlwaysShowEditor})
            != TGridOptions{goEditing, goAlwaysShowEditor}
        && !options.Contains(goRowSelect);
    const bool highlightFocused = !(options * TGridOptions{goDrawFocusSelected, goRowSelect}).IsEmpty();
    const QColor textColor = palette().color(QPalette::Text);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const QColor shadow = palette().color(QPalette::Mid);
    const QFont gridFont = font();
    const bool edgeLeftRight = options.Contains(goFixedVertLine);
    const bool edgeTopBottom = options.Contains(goFixedHorzLine);
    int y = startY;
    for (int row = firstRow; y < stopY && row < rowCount; ++row) {
        const int height = GetRowHeights(row);
        int x = startX;
        for (int col = firstCol; x < stopX && col < colCount; ++col) {
            const int width = GetColWidths(col);
            const QRect where(x, y, width, height);
            if (width > 0 && height > 0 && where.intersects(clip)) {
                TGridDrawState state = includeState;
                if (active && row == Row() && col == Col())
                    state += gdFocused;
                if (col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom)
                    state += gdSelected;
                QColor brush = background;
                QColor pen = textColor;
                if (state.Contains(gdSelected) && !state.Contains(gdFixed)
                    && (!state.Contains(gdFocused) || highlightFocused)) {
                    brush = highlight;
                    pen = highlightText;
                }
                painter.save();
                painter.setFont(gridFont);
                painter.setBrush(brush);
                painter.setPen(pen);
                if (DefaultDrawing())
                    painter.fillRect(where, brush);
                // The cell under an open editor is drawn too: whatever part of it the
                // editor leaves free (a tree's +/- box) stays visible.
                DrawCell(col, row, where, state);
                painter.restore();
                if (DefaultDrawing() && state.Contains(gdFixed)) {
                    if (edgeTopBottom) {
                        painter.fillRect(QRect(where.left(), where.top(), where.width(), 1), clWhite);
                        painter.fillRect(QRect(where.left(), where.bottom(), where.width(), 1), shadow);
                    }
                    if (edgeLeftRight) {
                        painter.fillRect(QRect(where.left(), where.top(), 1, where.height()), clWhite);
                        painter.fillRect(QRect(where.right(), where.top(), 1, where.height()), shadow);
                    }
                }
                if (DefaultDrawing() && state.Contains(gdFocused) && focusFrame)
                    DrawFocusRect(painter, where);
            }
            x += width + info.Horz.EffectiveLineWidth;
        }
        y += height + info.Vert.EffectiveLineWidth;
    }
}

void TCorvexBaseGrid::PaintGrid(QPainter &painter, const QRect &clip)
{
    const TGridDrawInfo info = CalcDrawInfo();
    const TGridOptions options = Options();
    const TGridAxisDrawInfo &horz = info.Horz;
    const TGridAxisDrawInfo &vert = info.Vert;
    const QRect corner(0, 0, horz.FixedBoundary, vert.FixedBoundary);
    const QRect titles(horz.FixedBoundary, 0, horz.GridBoundary - horz.FixedBoundary, vert.FixedBoundary);
    const QRect rowTitles(0, vert.FixedBoundary, horz.FixedBoundary, vert.GridBoundary - vert.FixedBoundary);
    const QRect data(horz.FixedBoundary, vert.FixedBoundary, horz.GridBoundary - horz.FixedBoundary,
                     vert.GridBoundary - vert.FixedBoundary);

    // Backgrounds first (they show through where no line is drawn), then the lines in
    // the gaps between the cells, then the cells.
    painter.fillRect(clip, FColor);
    painter.fillRect(corner | titles | rowTitles, FFixedColor);
    const QColor lineColor = FColor == clSilver ? clGray : clSilver;
    const bool fixedHorz = options.Contains(goFixedHorzLine);
    const bool fixedVert = options.Contains(goFixedVertLine);
    DrawLines(painter, info, fixedHorz, fixedVert, 0, 0, corner, clBlack);
    DrawLines(painter, info, fixedHorz, fixedVert, LeftCol(), 0, titles, clBlack);
    DrawLines(painter, info, fixedHorz, fixedVert, 0, TopRow(), rowTitles, clBlack);
    DrawLines(painter, info, options.Contains(goHorzLine), options.Contains(goVertLine), LeftCol(), TopRow(), data,
              lineColor);

    DrawCells(painter, clip, info, 0, 0, 0, 0, horz.FixedBoundary, vert.FixedBoundary, FFixedColor, {gdFixed});
    DrawCells(painter, clip, info, LeftCol(), 0, horz.FixedBoundary, 0, horz.GridBoundary, vert.FixedBoundary,
              FFixedColor, {gdFixed});
    DrawCells(painter, clip, info, 0, TopRow(), 0, vert.FixedBoundary, horz.FixedBoundary, vert.GridBoundary,
              FFixedColor, {gdFixed});
    painter.save();
    painter.setClipRect(data & clip);
    DrawCells(painter, clip, info, LeftCol(), TopRow(), horz.FixedBoundary, vert.FixedBoundary, horz.GridBoundary,
              vert.GridBoundary, FColor, {});
    painter.restore();

    if (options.Contains(goRowSelect) && DefaultDrawing() && IsActiveControl()) {
        const QRect focus = BoxRect(Selection().Left, Selection().Top, Selection().Right, Selection().Bottom);
        if (!focus.isEmpty())
            DrawFocusRect(painter, focus);
    }

    QLine line;
    if (MovingLine(line)) {
        painter.setPen(QPen(palette().color(QPalette::Text), 3));
        painter.drawLine(line);
    }
    if (SizingLine(line)) {
        painter.setPen(QPen(clBlack, 1, Qt::DotLine));
        painter.drawLine(line);
    }
}

// ---------------------------------------------------------------------------------------
// Window events

bool TCorvexBaseGrid::event(QEvent *e)
{
    if (IsCellTab(e, Options())) {
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void TCorvexBaseGrid::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    Guarded([this]() { SetClientSize(viewport()->width(), viewport()->height()); });
}

void TCorvexBaseGrid::mousePressEvent(QMouseEvent *e)
{
    FMouseReleased = false;
    if (FInplaceEdit)
        FInplaceEdit->FClickTime = qint64(e->timestamp());
    const QPoint pos = e->position().toPoint();
    Guarded([&]() { MouseDown(e->button(), e->modifiers(), pos.x(), pos.y(), false); });
    e->accept();
}

void TCorvexBaseGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    FMouseReleased = false;
    const QPoint pos = e->position().toPoint();
    Guarded([&]() { MouseDown(e->button(), e->modifiers(), pos.x(), pos.y(), true); });
    e->accept();
}

void TCorvexBaseGrid::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (FMouseReleased && e->buttons() != Qt::NoButton)
        return;
    Guarded([&]() { MouseMove(e->modifiers(), pos.x(), pos.y()); });
    UpdateCursor(pos.x(), pos.y());
}

void TCorvexBaseGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (FMouseReleased) {
        FMouseReleased = false;
        return;
    }
    const QPoint pos = e->position().toPoint();
    Guarded([&]() { MouseUp(e->button(), e->modifiers(), pos.x(), pos.y()); });
    UpdateCursor(pos.x(), pos.y());
}

void TCorvexBaseGrid::UpdateCursor(int X, int Y)
{
    TGridState state = GridState();
    if (state == gsNormal) {
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(X, Y, state, index, pos, ofs, CalcDrawInfo());
    }
    if (state == gsColSizing)
        viewport()->setCursor(Qt::SplitHCursor);
    else if (state == gsRowSizing)
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
}

void TCorvexBaseGrid::wheelEvent(QWheelEvent *e)
{
    FWheelRemainder += e->angleDelta().y();
    const int steps = FWheelRemainder / WheelNotch;
    FWheelRemainder -= steps * WheelNotch;
    const QPoint pos = e->position().toPoint();
    if (steps != 0)
        Guarded([&]() { MouseWheel(steps, e->modifiers(), pos); });
    e->accept();
}

void TCorvexBaseGrid::keyPressEvent(QKeyEvent *e)
{
    TKeyStroke stroke = ReadKey(e);
    Guarded([&]() {
        KeyDown(stroke.Key, stroke.Shift);
        if (!stroke.Typed.isNull())
            CharTyped(stroke.Typed);
    });
    // Esc that nobody consumed goes on to the window (a dialog closes on it).
    if (e->key() == Qt::Key_Escape && stroke.Key != 0)
        e->ignore();
    else
        e->accept();
}

void TCorvexBaseGrid::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    Guarded([&]() { KeyUp(key, e->modifiers()); });
}

void TCorvexBaseGrid::RepaintForFocus()
{
    // The cells show the focus (the current cell); the frame of the styles used here and the
    // scroll bars do not. The whole widget repainted would repaint the scroll bars and,
    // under the frame, the page holding the grid, at every move of the focus between the
    // grid and its editor, which the live entry does at every key.
    viewport()->update();
}

void TCorvexBaseGrid::focusInEvent(QFocusEvent *e)
{
    RepaintForFocus();
    const bool fromEditor = FFocusFromEditor;
    FFocusFromEditor = false;
    Guarded([&]() { FocusEnter(fromEditor); });
}

void TCorvexBaseGrid::focusOutEvent(QFocusEvent *e)
{
    RepaintForFocus();
    // What the widget's own handler does besides repainting.
    if (qApp->autoSipEnabled() && testAttribute(Qt::WA_InputMethodEnabled))
        QGuiApplication::inputMethod()->hide();
    if (FDestroying)
        return;
    const TGridFocusTarget target = FocusTarget(QApplication::focusWidget());
    Guarded([&]() { FocusLeave(target); });
}

TGridFocusTarget TCorvexBaseGrid::FocusTarget(const QWidget *next) const
{
    if (!next)
        return TGridFocusTarget::Nothing;
    if (next == FInplaceEdit.data())
        return TGridFocusTarget::Editor;
    // The grid, its editor and the editor's pop-ups (windows of their own, owned by it).
    for (const QWidget *w = next; w; w = w->parentWidget())
        if (w == this)
            return TGridFocusTarget::Self;
    return TGridFocusTarget::Other;
}

TGridFocusTarget TCorvexBaseGrid::EditorFocusTarget(const QWidget *next) const
{
    // A modal window opened over the grid's window (the file chooser behind a cell's button,
    // a message box) hands the focus back to the editor when it closes: the editor waits
    // for it with its text, as it does while another program has the focus.
    const QWidget *modal = QApplication::activeModalWidget();
    if (next && modal && modal != window() && next->window() == modal)
        return TGridFocusTarget::Nothing;
    return FocusTarget(next);
}

void TCorvexBaseGrid::timerEvent(QTimerEvent *e)
{
    if (e->timerId() != FScrollTimer.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    Guarded([this]() { TimerTick(); });
}

void TCorvexBaseGrid::inputMethodEvent(QInputMethodEvent *e)
{
    // Text composed while the grid itself has the focus opens the editor and goes there.
    const QString committed = e->commitString();
    if (committed.isEmpty() || !Options().Contains(goEditing)) {
        e->ignore();
        return;
    }
    Guarded([&]() {
        ShowEditor();
        if (FInplaceEdit && FInplaceEdit->isVisible()) {
            QInputMethodEvent forwarded(QString(), {});
            forwarded.setCommitString(committed);
            QCoreApplication::sendEvent(FInplaceEdit.data(), &forwarded);
        }
    });
    e->accept();
}

void TCorvexBaseGrid::scrollContentsBy(int, int)
{
    if (FSyncingScrollBars)
        return;
    Guarded([this]() { MoveTopLeft(horizontalScrollBar()->value(), verticalScrollBar()->value()); });
}

// ---------------------------------------------------------------------------------------
// The core's window services

void TCorvexBaseGrid::InvalidateGrid()
{
    viewport()->update();
}

void TCorvexBaseGrid::InvalidatePixels(const QRect &area)
{
    if (!area.isEmpty())
        viewport()->update(area);
}

void TCorvexBaseGrid::SyncScrollBars()
{
    if (FDestroying)
        return;
    QScopedValueRollback guard(FSyncingScrollBars, true);
    const TScrollStyle style = ScrollBars();
    // Setting a policy lays the scroll bars out again, which repaints them: only a change.
    const Qt::ScrollBarPolicy vertical =
        style == ssVertical || style == ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy horizontal =
        style == ssHorizontal || style == ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != vertical)
        setVerticalScrollBarPolicy(vertical);
    if (horizontalScrollBarPolicy() != horizontal)
        setHorizontalScrollBarPolicy(horizontal);
    // The scroll bars count cells: their value is the top-left cell.
    const TGridCoord maxTopLeft = MaxTopLeft();
    const bool tracking = Options().Contains(goThumbTracking);
    // A step set again repaints the bar even when it stays the same: only changes.
    const auto sync = [tracking](QScrollBar *bar, int first, int last, int page, int value) {
        bar->setRange(first, last);
        if (bar->pageStep() != std::max(1, page))
            bar->setPageStep(std::max(1, page));
        if (bar->singleStep() != 1)
            bar->setSingleStep(1);
        bar->setValue(value);
        bar->setTracking(tracking);
    };
    sync(verticalScrollBar(), FixedRows(), maxTopLeft.Y, VisibleRowCount(), TopRow());
    sync(horizontalScrollBar(), FixedCols(), maxTopLeft.X, VisibleColCount(), LeftCol());
}

bool TCorvexBaseGrid::IsActiveControl() const
{
    // The grid is the active control of its window when the window's focus is the grid
    // or lies inside it (its editor), whether or not the window is the active one.
    const QWidget *focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool TCorvexBaseGrid::GridFocused() const
{
    return hasFocus();
}

bool TCorvexBaseGrid::TakeFocus()
{
    if (!isEnabled() || !isVisible() || focusPolicy() == Qt::NoFocus)
        return false;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    return true;
}

void TCorvexBaseGrid::ReleaseMouseCapture()
{
    FMouseReleased = true;
}

void TCorvexBaseGrid::StartScrollTimer()
{
    FScrollTimer.start(ScrollInterval, this);
}

void TCorvexBaseGrid::StopScrollTimer()
{
    FScrollTimer.stop();
}

IInplaceControls *TCorvexBaseGrid::InplaceControls() const
{
    return FInplaceEdit.data();
}

IInplaceControls *TCorvexBaseGrid::AttachEditor()
{
    return EnsureInplaceEditor();
}

int TCorvexBaseGrid::InplaceMaxLength() const
{
    return FInplaceEdit ? FInplaceEdit->EditLimit() : 0;
}

void TCorvexBaseGrid::DeselectInplaceEditor()
{
    if (FInplaceEdit) {
        FInplaceEdit->deselect();
        FInplaceEdit->end(false);
    }
}

void TCorvexBaseGrid::ForwardCharToEditor(QChar Key)
{
    if (FInplaceEdit && FInplaceEdit->isVisible())
        FInplaceEdit->ReceiveChar(Key);
}

QObject *TCorvexBaseGrid::EventSender() const
{
    return const_cast<TCorvexBaseGrid *>(this);
}
