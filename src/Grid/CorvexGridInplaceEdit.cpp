// The grid's in-place editor: its button, the pick list, the calendar, check-box keys, and
// text that arrives in one piece (pasted, dropped, composed) checked like typed text.

#include "CorvexGrid.h"

#include "unImeControl.h"
#include "unMessageService.h"
#include "unSheetClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <qdrawutil.h>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 SearchPause = 2000;   // ms after which a typed character starts a new search
// Further characters past this length are dropped, but they still restart the pause and repeat the
// search with the text so far.
constexpr int SearchLimit = 32;
constexpr int MinItemHeight = 11;
constexpr int ListExtra = 4;           // pixels of border around the pick list's rows

// The short date of the program: four-digit years, whatever the desktop's settings.
const QString &ShortDateFormat()
{
    // CloseUp writes the chosen day in this format, and DateOfText reads it back with a pattern of
    // the same order and separator. Change the two together, or the calendar would open on today
    // instead of on the day in the cell.
    static const QString format = QStringLiteral("yyyy-MM-dd");
    return format;
}

// Maps the grid's button kind for a cell to the editor's own style. Both cgbsNone and cgbsAuto end
// as Plain, an editor without a button.
TCorvexEditStyle StyleOfButton(TCorvexButtonStyle style)
{
    switch (style) {
    case cgbsCheckBox: return TCorvexEditStyle::CheckBox;
    case cgbsEllipsis: return TCorvexEditStyle::Ellipsis;
    case cgbsDropDown: return TCorvexEditStyle::PickList;
    case cgbsDateTime: return TCorvexEditStyle::Calendar;
    case cgbsNone:
    case cgbsAuto: break;
    }
    return TCorvexEditStyle::Plain;
}

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so both have
// to be tested.
bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A popup that shows without taking the keyboard focus from the editor: tool-tip windows
// are never activated.
void MakePopup(QWidget *popup)
{
    // The window flags turn the child widget into a window of its own, so it can reach past the
    // edges of the cell and the grid. The editor stays its parent and deletes it.
    popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->hide();
}

// Null on either side gives false, so the result of QApplication::focusWidget() can be passed as
// it comes. isAncestorOf does not cross from one window into another, which is why a popup has to
// be tested as the outer widget itself and is not found by asking the editor.
bool Contains(const QWidget *outer, const QWidget *inner)
{
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

} // namespace

// ---------------------------------------------------------------------------------------
// TPopupListBox

TPopupListBox::TPopupListBox(TCorvexGridInplaceEdit *Editor)
    : QListWidget(Editor)
    , FEditor(Editor)
{
    MakePopup(this);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

int TPopupListBox::ItemHeight() const
{
    // The rows never cut their text short, whatever the font.
    return std::max(MinItemHeight, fontMetrics().height());
}

// Adds a typed character to the search text and selects the first item that begins with it,
// ignoring case. True means the key is used up, even when no item matches; the selection then
// stays where it was. The pause counts from the last character: "a" at 0 ms and "b" at 1500 ms
// search for "ab", but "c" at 4000 ms comes 2500 ms later and starts a new search. Backspace and
// Escape empty the search text.
bool TPopupListBox::SearchKey(QChar Key, qint64 NowMSecs)
{
    if (Key == QLatin1Char('\b') || Key.unicode() == 0x1b) {
        FSearchText.clear();
        return true;
    }
    if (Key.unicode() < 0x20 || Key.unicode() > 0xF8F5)
        return false;
    if (NowMSecs - FSearchTime > SearchPause)
        FSearchText.clear();
    FSearchTime = NowMSecs;
    if (FSearchText.size() < SearchLimit)
        FSearchText += Key;
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(FSearchText, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            break;
        }
    return true;
}

// Moves the selected row for a navigation key and reports whether the key was one. The cell's text
// is not touched here; that waits for CloseUp.
bool TPopupListBox::NavigationKey(int Key)
{
    const int last = count() - 1;
    // An empty list still uses up its navigation keys, so they do not move the text cursor behind
    // the open list.
    if (last < 0)
        return Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_PageUp || Key == Qt::Key_PageDown
            || Key == Qt::Key_Home || Key == Qt::Key_End;
    // A page is one row less than fits, so one row of the old page stays in view, and it is at
    // least one row. With a viewport of 100 pixels and rows of 16, that is 6 - 1 = 5.
    const int page = std::max(1, viewport()->height() / ItemHeight() - 1);
    // A current row that is not selected counts as no row. From -1, Down gives row 0, and a
    // PageDown of 5 rows gives row 4.
    const int current = currentItem() && currentItem()->isSelected() ? currentRow() : -1;
    int next = current;
    switch (Key) {
    case Qt::Key_Up: next = current < 0 ? 0 : current - 1; break;
    case Qt::Key_Down: next = current + 1; break;
    case Qt::Key_PageUp: next = current < 0 ? 0 : current - page; break;
    case Qt::Key_PageDown: next = current + page; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = last; break;
    default: return false;
    }
    // Steps past either end stop at the first or last row; the selection does not wrap around.
    setCurrentRow(std::clamp(next, 0, last));
    return true;
}

void TPopupListBox::mouseReleaseEvent(QMouseEvent *e)
{
    // The base class handles the release first, so the selection is settled before CloseUp reads
    // it. A release outside the rows closes the list without taking an item.
    QListWidget::mouseReleaseEvent(e);
    const bool inside = viewport()->rect().contains(e->position().toPoint());
    RunGuarded([&]() { FEditor->CloseUp(inside); });
}

void TPopupListBox::keyPressEvent(QKeyEvent *e)
{
    // Keys reach the list only if something gave it the focus after all.
    RunGuarded([&]() {
        if (IsEnterKey(e->key()) || e->key() == Qt::Key_Escape) {
            FEditor->CloseUp(e->key() != Qt::Key_Escape);
            return;
        }
        const QString text = e->text();
        if (NavigationKey(e->key()) || (text.size() == 1 && SearchKey(text.at(0), QDateTime::currentMSecsSinceEpoch())))
            return;
        QListWidget::keyPressEvent(e);
    });
}

// ---------------------------------------------------------------------------------------
// TPopupMonthCalendar

TPopupMonthCalendar::TPopupMonthCalendar(TCorvexGridInplaceEdit *Editor)
    : QCalendarWidget(Editor)
    , FEditor(Editor)
{
    MakePopup(this);
    // MakePopup changes the focus policy of the calendar alone. Its inner widgets have policies of
    // their own, and a click on one of them could otherwise take the focus from the editor and so
    // start its focusOutEvent.
    for (QWidget *child : findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    if (auto *view = findChild<QTableView *>()) {
        // Both are watched because wheel events arrive at the viewport of a scroll area, while
        // keys go to the view itself.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // A click on a day (never on the day names or the month buttons) takes that day.
    connect(this, &QCalendarWidget::clicked, this, [this]() { RunGuarded([this]() { FEditor->CloseUp(true); }); });
    SetCtl3D(true);
}

// The margin equals the width of the frame that paintEvent draws, 2 pixels for the shaded panel
// and 1 for the plain line, so the calendar's inner widgets do not cover the frame.
void TPopupMonthCalendar::SetCtl3D(bool Value)
{
    FCtl3D = Value;
    const int border = Value ? 2 : 1;
    setContentsMargins(border, border, border, border);
    resize(minimumSizeHint());
    update();
}

// Moves the selected day; the cell gets it when the list is closed with acceptance. A month step
// that lands on a missing day takes the last day of that month, so PageUp on 31 March gives 28 or
// 29 February. False leaves the key to the caller, which lets digits still edit the text while the
// calendar is open.
bool TPopupMonthCalendar::NavigationKey(int Key)
{
    const QDate date = selectedDate();
    QDate next;
    switch (Key) {
    case Qt::Key_Left: next = date.addDays(-1); break;
    case Qt::Key_Right: next = date.addDays(1); break;
    case Qt::Key_Up: next = date.addDays(-7); break;
    case Qt::Key_Down: next = date.addDays(7); break;
    case Qt::Key_PageUp: next = date.addMonths(-1); break;
    case Qt::Key_PageDown: next = date.addMonths(1); break;
    case Qt::Key_Home: next = QDate(date.year(), date.month(), 1); break;
    case Qt::Key_End: next = QDate(date.year(), date.month(), date.daysInMonth()); break;
    default: return false;
    }
    setSelectedDate(next);
    return true;
}

void TPopupMonthCalendar::paintEvent(QPaintEvent *e)
{
    QCalendarWidget::paintEvent(e);
    QPainter painter(this);
    if (FCtl3D) {
        qDrawShadePanel(&painter, rect(), palette(), false, 2);
    } else {
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it
        // is made one pixel smaller to keep them visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

bool TPopupMonthCalendar::eventFilter(QObject *Watched, QEvent *e)
{
    if (e->type() == QEvent::Wheel) {
        // The wheel moves the date by one day: down to the next, up to the previous.
        const int delta = static_cast<QWheelEvent *>(e)->angleDelta().y();
        // A purely horizontal scroll has a vertical delta of 0 and changes nothing. The size of
        // the delta does not matter: one event is one day.
        if (delta != 0)
            setSelectedDate(selectedDate().addDays(delta < 0 ? 1 : -1));
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (IsEnterKey(key) || key == Qt::Key_Escape) {
            RunGuarded([&]() { FEditor->CloseUp(key != Qt::Key_Escape); });
            return true;
        }
    }
    return QCalendarWidget::eventFilter(Watched, e);
}

// ---------------------------------------------------------------------------------------
// TCorvexGridInplaceEdit

TCorvexGridInplaceEdit::TCorvexGridInplaceEdit(TCorvexGrid *AGrid)
    : TCorvexInplaceEdit(AGrid)
    , FCorvexGrid(AGrid)
{
    // The button is as wide as a scroll bar, and DropDown relies on that when it reserves room for
    // the pick list's own scroll bar.
    FButtonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Without tracking, moves would arrive only while a mouse button is held, and the cursor could
    // not change between arrow and text beam over the button.
    setMouseTracking(true);
}

TCorvexGridInplaceEdit::~TCorvexGridInplaceEdit()
{
    // DropDown installs the editor as a filter of the whole application, and the editor can be
    // destroyed while its list is still open.
    qApp->removeEventFilter(this);
}

// A Plain editor gets an empty rectangle. It contains no point, so the mouse handlers need no
// separate test for an editor without a button.
QRect TCorvexGridInplaceEdit::ButtonRect() const
{
    if (FEditStyle == TCorvexEditStyle::Plain)
        return QRect();
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(0, 0, FButtonWidth, height());
    return QRect(width() - FButtonWidth, 0, FButtonWidth, height());
}

// The answer follows the current edit style and not the window that is really open. An open list
// therefore has to be closed before the style changes.
QWidget *TCorvexGridInplaceEdit::ActiveList() const
{
    switch (FEditStyle) {
    case TCorvexEditStyle::PickList: return FPickList;
    case TCorvexEditStyle::Calendar: return FCalendar;
    default: return nullptr;
    }
}

bool TCorvexGridInplaceEdit::MayModify() const
{
    return FCorvexGrid && FCorvexGrid->EditorMayModify();
}

// The pick list and the calendar are created when first needed and then kept for later cells. The
// text margins depend on the style, so BoundsChanged has to run after it is set.
void TCorvexGridInplaceEdit::SetEditStyle(TCorvexEditStyle Value)
{
    if (FEditStyle == Value)
        return;
    FEditStyle = Value;
    if (Value == TCorvexEditStyle::PickList && !FPickList)
        FPickList = new TPopupListBox(this);
    if (Value == TCorvexEditStyle::Calendar && !FCalendar)
        FCalendar = new TPopupMonthCalendar(this);
    BoundsChanged();
    update();
}

void TCorvexGridInplaceEdit::UpdateContents()
{
    if (!FCorvexGrid) {
        TCorvexInplaceEdit::UpdateContents();
        return;
    }
    const int col = FCorvexGrid->Col();
    const int row = FCorvexGrid->Row();
    // This comes before the style change, because CloseUp finds the list through the style. In the
    // other order, the list of the previous cell would stay on the screen with the application
    // filter still installed.
    CloseUp(false);
    SetEditStyle(StyleOfButton(FCorvexGrid->GetCellButtonStyle(col, row)));
    setReadOnly(FCorvexGrid->GetCellReadOnly(col, row));
    FCorvexGrid->RememberEditorRow();
    TCorvexInplaceEdit::UpdateContents();
    // Last: the read-only switch of the line edit sets its input-method state itself.
    FCorvexGrid->SwitchImeForCell(col, row);
}

void TCorvexGridInplaceEdit::BoundsChanged()
{
    // The line edit keeps 2 pixels around its text by itself; the button takes its side.
    const int button = FEditStyle == TCorvexEditStyle::Plain ? 0 : FButtonWidth;
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(button, 0, 0, 0);
    else
        setTextMargins(0, 0, button, 0);
}

// Replaces the whole text as if the user had edited it. setText would clear the undo history and
// the modified flag, while inserting over a full selection keeps the change as an edit. The same
// text again is no edit and does nothing.
void TCorvexGridInplaceEdit::ReplaceTextByUser(const QString &Text)
{
    if (text() == Text)
        return;
    // insert cuts off what goes past the maximum length. With a limit of 5, an item of 8
    // characters raises the limit to 8, and it stays raised afterwards.
    setMaxLength(std::max<int>(maxLength(), Text.size()));
    selectAll();
    insert(Text);
}

// ---- Lists ----------------------------------------------------------------------------

quint32 TCorvexGridInplaceEdit::FillPickList()
{
    quint32 rows = FCorvexGrid->DefaultDropDownRows();
    if (!FCorvexGrid->OnPickListGetOption)
        return rows;
    const int col = FCorvexGrid->Col();
    if (const TCorvexColumn *column = FCorvexGrid->ColumnOf(col))
        rows = column->DropDownRows();
    QStringList items;
    for (int i = 0; i < FPickList->count(); ++i)
        items << FPickList->item(i)->text();
    const QStringList before = items;
    FCorvexGrid->OnPickListGetOption(FCorvexGrid, col, FCorvexGrid->Row(), FCorvexGrid->FieldNameOf(col), items, rows);
    // The list is rebuilt only when the items differ. Clearing it loses the current row, which an
    // unchanged list keeps.
    if (items != before && FPickList) {
        FPickList->clear();
        FPickList->addItems(items);
    }
    return rows;
}

// Reads the day the calendar opens on. Only the part before the first space counts, so "2024-3-5
// 14:30" is read as "2024-3-5". Empty text, or text in neither format, gives today.
QDate TCorvexGridInplaceEdit::DateOfText() const
{
    const QString date = text().trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char *format : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate parsed = QDate::fromString(date, QLatin1String(format));
        if (parsed.isValid())
            return parsed;
    }
    return QDate::currentDate();
}

// Fills, sizes and places the list that belongs to the edit style, then shows it. The editor keeps
// the focus, and HandleKey passes the keys on to the list. Does nothing if a list is open already
// or the style has none.
void TCorvexGridInplaceEdit::DropDown()
{
    QWidget *list = ActiveList();
    if (FListVisible || !list || !FCorvexGrid)
        return;
    if (FEditStyle == TCorvexEditStyle::PickList) {
        FPickList->setFont(font());
        FPickList->setPalette(palette());
        // The limit is applied before the conversion to int, so a huge unsigned count such as
        // 4294967295 becomes 10000 and not a negative number.
        const int rows = int(std::min<quint32>(FillPickList(), 10000));
        const int itemHeight = FPickList->ItemHeight();
        int widest = 0;
        for (int i = 0; i < FPickList->count(); ++i) {
            QListWidgetItem *entry = FPickList->item(i);
            // The rows must really have the height that the list's size is computed from below, or
            // the last one would be cut or leave a gap.
            entry->setSizeHint(QSize(0, itemHeight));
            widest = std::max(widest, FPickList->fontMetrics().horizontalAdvance(entry->text()));
            if (entry->text() == text())
                FPickList->setCurrentRow(i);
        }
        const int shown = std::min(FPickList->count(), rows);
        const int frame = 2 * FPickList->frameWidth();
        const int scroll = FPickList->count() > rows ? FButtonWidth : 0;
        // The list is at least as wide as the cell and grows for its widest text. For a cell of
        // 120, a frame of 2, a scroll bar of 17 and a widest text of 150, the client width is
        // max(101, 158) = 158 and the list is 177 wide. With 8 rows of 16 shown, its height is 8 *
        // 16 + 4 = 132.
        const int client = std::max(width() - frame - scroll, widest + 2 * ListExtra);
        FPickList->resize(client + frame + scroll, shown * itemHeight + ListExtra);
    } else {
        FCalendar->setFont(font());
        FCalendar->setPalette(palette());
        FCalendar->setSelectedDate(DateOfText());
        FCalendar->resize(FCalendar->minimumSizeHint());
    }
    // Below the cell, or above it where the screen ends.
    QPoint where = mapToGlobal(QPoint(0, height()));
    // QRect::bottom() is the last row of pixels inside, hence the + 1. On a screen whose bottom is
    // 1079, a list at 1000 with a height of 80 ends at 1080 and still fits; with a height of 81 it
    // goes above the cell.
    if (const QScreen *display = screen(); display && where.y() + list->height() > display->geometry().bottom() + 1)
        where.setY(mapToGlobal(QPoint(0, 0)).y() - list->height());
    list->move(where);
    list->show();
    list->raise();
    FListVisible = true;
    // While the list is open, eventFilter has to see mouse presses in the program's other widgets,
    // too. CloseUp takes the filter away again.
    qApp->installEventFilter(this);
    update();
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

// Closes the open list and, if Accept is set, writes its choice into the text. It may be called at
// any time: without an open list it does no more than take the focus back from the list. A pick
// list without a selected row leaves the text alone.
void TCorvexGridInplaceEdit::CloseUp(bool Accept)
{
    QWidget *list = ActiveList();
    // The focus is fetched back before the list is hidden. Otherwise Qt would choose a new focus
    // widget, and a focus that leaves the grid ends the editing.
    if (list && Contains(list, QApplication::focusWidget()) && isVisible())
        setFocus(Qt::OtherFocusReason);
    if (!FListVisible || !list)
        return;
    StopTracking();
    FListDrag = false;
    QString chosen;
    bool hasChoice = false;
    if (FEditStyle == TCorvexEditStyle::PickList && FPickList->currentItem() && FPickList->currentItem()->isSelected()) {
        chosen = FPickList->currentItem()->text();
        hasChoice = true;
    }
    list->hide();
    // The state is reset before the text is written, so code that runs on the text change finds
    // the list closed, and a nested CloseUp returns early.
    FListVisible = false;
    qApp->removeEventFilter(this);
    update();
    if (!Accept)
        return;
    if (FEditStyle == TCorvexEditStyle::PickList) {
        if (hasChoice && MayModify())
            ReplaceTextByUser(chosen);
    } else if (FEditStyle == TCorvexEditStyle::Calendar) {
        ReplaceTextByUser(FCalendar->selectedDate().toString(ShortDateFormat()));
    }
}

bool TCorvexGridInplaceEdit::OverList(const QPoint &GlobalPos) const
{
    const QWidget *list = ActiveList();
    if (!FListVisible || !list)
        return false;
    // For the pick list only the rows count, not its frame or scroll bar; the calendar counts as a
    // whole.
    const QWidget *area = FPickList && list == FPickList ? FPickList->viewport() : list;
    return area->rect().contains(area->mapFromGlobal(GlobalPos));
}

// ---- Keys -----------------------------------------------------------------------------

bool TCorvexGridInplaceEdit::HandleKey(QKeyEvent *e)
{
    const int key = e->key();
    // Enter on the keypad carries the keypad modifier. Left in, it would make the comparison with
    // exactly Ctrl below fail.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool alt = mods.testFlag(Qt::AltModifier);
    if (FEditStyle == TCorvexEditStyle::PickList || FEditStyle == TCorvexEditStyle::Calendar) {
        if ((IsEnterKey(key) || key == Qt::Key_Escape) && FListVisible && !alt) {
            CloseUp(key != Qt::Key_Escape);
            return true;
        }
        if (alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            if (FListVisible)
                CloseUp(true);
            else
                DropDown();
            return true;
        }
        // An open list takes the keys that choose in it; the rest edit as usual.
        if (FListVisible && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            if (FEditStyle == TCorvexEditStyle::Calendar)
                return FCalendar->NavigationKey(key);
            if (FPickList->NavigationKey(key))
                return true;
            // Backspace is mapped by its key code, because the text of the event need not carry
            // it. In an open pick list it clears the search and deletes nothing in the cell.
            const QString typed = key == Qt::Key_Backspace ? QStringLiteral("\b") : e->text();
            if (typed.size() == 1 && FPickList->SearchKey(typed.at(0), QDateTime::currentMSecsSinceEpoch()))
                return true;
        }
    }
    if (FEditStyle == TCorvexEditStyle::Ellipsis && IsEnterKey(key) && mods == Qt::ControlModifier) {
        FCorvexGrid->EditButtonClick();
        return true;
    }
    if (e->matches(QKeySequence::Paste)) {
        int pasteKey = key;
        Qt::KeyboardModifiers shift = mods;
        // A paste is announced to KeyDown like other keys, and KeyDown can cancel it by setting
        // the key to 0. The key is used up either way, so the base editor does not paste past the
        // character checks.
        KeyDown(pasteKey, shift);
        if (pasteKey != 0)
            PasteTyped();
        return true;
    }
    if (IsEnterKey(key) && !mods.testFlag(Qt::ControlModifier) && FCorvexGrid)
        FCorvexGrid->viewport()->update();
    return false;
}

void TCorvexGridInplaceEdit::keyPressEvent(QKeyEvent *e)
{
    // A key whose handling failed is spent: it does not go on to the base editor.
    bool handled = true;
    RunGuarded([&]() { handled = HandleKey(e); });
    if (handled) {
        e->accept();
        return;
    }
    TCorvexInplaceEdit::keyPressEvent(e);
}

void TCorvexGridInplaceEdit::KeyPress(QChar &Key)
{
    if (FEditStyle != TCorvexEditStyle::CheckBox || Key.unicode() < 0x20) {
        TCorvexInplaceEdit::KeyPress(Key);
        return;
    }
    // A check-box cell takes only its own keys, each for the whole character.
    const QChar typed = Key;
    // The character is cleared before the tests, so whichever way the method ends, it is not typed
    // into the cell as text.
    Key = QChar();
    if (!MayModify() || isReadOnly())
        return;
    const QString checked = CheckBoxKeyText(typed, text());
    if (!checked.isNull())
        ReplaceTextByUser(checked);
}

// Gives the text a check-box cell takes for a key, or a null string for a key it does not know.
// Callers test isNull, so an empty but non-null text would still count as an answer. Space turns
// the checked text into the unchecked one, and whatever else the cell holds into the checked one.
QString TCorvexGridInplaceEdit::CheckBoxKeyText(QChar Key, const QString &Text)
{
    const QString yes = CheckedCellText();
    const QString no = UncheckedCellText();
    switch (Key.unicode()) {
    case ' ': return Text == yes ? no : yes;
    case 'T': case 'Y': case 't': case 'y': return yes;
    case 'F': case 'N': case 'f': case 'n': return no;
    default: return {};
    }
}

// The paste counterpart of KeyPress: it works on the collected state and leaves the editor itself
// alone. A recognised key replaces the whole text and puts the cursor behind it with nothing
// selected, so pasting "YN" ends as unchecked. Unknown keys are skipped, and true is still
// returned, so they cause no beep.
bool TCorvexGridInplaceEdit::PasteKey(TTypedText &State, QChar Key)
{
    if (FEditStyle != TCorvexEditStyle::CheckBox)
        return TCorvexInplaceEdit::PasteKey(State, Key);
    const QString checked = CheckBoxKeyText(Key, State.Text);
    if (!checked.isNull())
        State = TTypedText{checked, int(checked.size()), int(checked.size()), 0};
    return true;
}

// Sends the text through ReceiveChar one character at a time. Handling a character can hide the
// editor, so visibility is tested before each one and the rest is dropped once it is gone.
void TCorvexGridInplaceEdit::TypeText(const QString &Text)
{
    for (qsizetype i = 0; i < Text.size() && isVisible(); ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            // No key filter knows characters beyond the basic plane; they pass as the
            // base editor lets them pass.
            if (MayModify() && !isReadOnly())
                insert(Text.mid(i, 2));
            // The pair takes two positions in the string; this skips its second half, which is no
            // character on its own.
            ++i;
            continue;
        }
        // Line breaks and tabs have no place in a cell, and must not act as keys.
        if (c.unicode() < 0x20)
            continue;
        ReceiveChar(c);
    }
}

// Tells whether a copied text holds more than one cell. Spreadsheets end even a single copied cell
// with a line break, so one at the end is ignored: "12\r\n" is one cell, while "1\t2" and
// "12\r\n\r\n" are several. The pair is tested first, because removing just its "\n" would leave a
// "\r" that counts as a separator.
bool IsSeveralCellsText(const QString &Text)
{
    QStringView cell(Text);
    if (cell.endsWith(u"\r\n"))
        cell.chop(2);
    else if (cell.endsWith(u'\n') || cell.endsWith(u'\r'))
        cell.chop(1);
    return std::any_of(cell.begin(), cell.end(), [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
}

void TCorvexGridInplaceEdit::PasteTyped()
{
    PasteData(QGuiApplication::clipboard()->mimeData());
}

// The common way in for the paste key, the menu, a drop and the middle mouse button. A grid
// handler that returns true ends the paste here; otherwise it may have changed the text, which
// decides the rule used below.
void TCorvexGridInplaceEdit::PasteData(const QMimeData *Data)
{
    if (!MayModify() || isReadOnly())
        return;
    QString text = Data ? Data->text() : QString();
    const QString given = text;
    if (FCorvexGrid && FCorvexGrid->OnEditorPaste && FCorvexGrid->OnEditorPaste(FCorvexGrid, Data, text))
        return;
    // Values of several cells joined into one would make another number: "2.5", tab, "4"
    // is not 2.54. A text the grid left as it came goes by the rule of every box of one
    // value (which reads a table copied without text, too).
    if (text == given) {
        if (!QsSheetPaste::OneValuePasteText(Data, text))
            return;
    } else if (IsSeveralCellsText(text)) {
        ShowInformation(QsSheetPaste::SeveralCellsMessage());
        return;
    }
    TypeInOneStep(text);
}

// Runs the characters through the paste filters on a copy of the editor's state and hands over the
// result at the end. The cell changes once, or not at all if the result is too long.
void TCorvexGridInplaceEdit::TypeInOneStep(const QString &Text)
{
    // A mask places each character itself; masked cells are short.
    if (!inputMask().isEmpty()) {
        TypeText(Text);
        return;
    }
    // Text, cursor, start of the selection and its length. Without a selection the start is the
    // cursor itself, so what is typed goes in there.
    TTypedText state{text(), cursorPosition(), hasSelectedText() ? selectionStart() : cursorPosition(),
                     int(selectionLength())};
    bool refused = false;
    // Past what the cell holds the paste is given up at once, whatever the clipboard holds.
    for (qsizetype i = 0; i < Text.size() && state.Text.size() <= maxLength(); ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            // As in TypeText: no key filter knows characters beyond the basic plane.
            InsertTyped(state, Text.mid(i, 2));
            ++i;
            continue;
        }
        if (c.unicode() < 0x20)
            continue;
        if (!PasteKey(state, c))
            refused = true;
    }
    if (refused)
        QApplication::beep();
    if (state.Text.size() > maxLength()) {
        ShowInformation(QStringLiteral("粘贴的内容太长：单元格最多容纳%1个字符。内容未粘贴。").arg(maxLength()));
        return;
    }
    TakeTypedText(state);
}

void TCorvexGridInplaceEdit::inputMethodEvent(QInputMethodEvent *e)
{
    // An event that only updates the composition, or one for a cell that cannot be changed, is
    // left to the base editor.
    if (e->commitString().isEmpty() || !MayModify() || isReadOnly()) {
        TCorvexInplaceEdit::inputMethodEvent(e);
        return;
    }
    RunGuarded([&]() {
        // The composition ends (with what it replaces), the text is typed, and a
        // composition begun by the same event follows.
        QInputMethodEvent ending(QString(), {});
        // The empty commit string lets the base editor remove the replaced range and the
        // composition without inserting the new text, which would go past the key filters.
        ending.setCommitString(QString(), e->replacementStart(), e->replacementLength());
        TCorvexInplaceEdit::inputMethodEvent(&ending);
        TypeText(e->commitString());
        if (!e->preeditString().isEmpty()) {
            QInputMethodEvent composing(e->preeditString(), e->attributes());
            TCorvexInplaceEdit::inputMethodEvent(&composing);
        }
    });
    e->accept();
}

void TCorvexGridInplaceEdit::contextMenuEvent(QContextMenuEvent *e)
{
    bool handled = false;
    RunGuarded([&]() {
        if (OnContextPopup)
            OnContextPopup(this, e->pos(), handled);
    });
    if (handled) {
        e->accept();
        return;
    }
    if (!MayModify() || isReadOnly()) {
        TCorvexInplaceEdit::contextMenuEvent(e);
        return;
    }
    // The menu's paste goes through the key filters too.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // Qt puts the shortcut behind a tab in the action's text. Comparing that part finds the paste
    // entry in whatever language the menu is shown.
    const QString pasteKey = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions())
        if (action->text().endsWith(pasteKey)) {
            // The entry's own connection would paste straight into the line edit, so it has to go
            // before the checked paste is connected.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this]() { RunGuarded([this]() { PasteTyped(); }); });
        }
    menu->exec(e->globalPos());
    e->accept();
}

void TCorvexGridInplaceEdit::dropEvent(QDropEvent *e)
{
    // A move inside the editor carries text that is in the cell already.
    if (!MayModify() || isReadOnly() || e->source() == this || !e->mimeData()->hasText()) {
        TCorvexInplaceEdit::dropEvent(e);
        return;
    }
    const QPoint at = e->position().toPoint();
    RunGuarded([&]() {
        // PasteData takes the cursor and the selection from the editor. Without this, the dropped
        // text would replace the selection instead of going in where it was dropped.
        deselect();
        setCursorPosition(cursorPositionAt(at));
        PasteData(e->mimeData());
    });
    e->acceptProposedAction();
}

// ---- Mouse ----------------------------------------------------------------------------

void TCorvexGridInplaceEdit::SetPressed(bool Value)
{
    if (FPressed == Value)
        return;
    FPressed = Value;
    update(ButtonRect());
}

// FTracking means that the mouse went down on the button and is still held; FPressed, that the
// pointer is over the button as well. FListDrag takes over from both once the pointer has moved
// into the pick list.
void TCorvexGridInplaceEdit::StopTracking()
{
    FTracking = false;
    SetPressed(false);
}

void TCorvexGridInplaceEdit::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !ButtonRect().contains(e->position().toPoint())) {
        TCorvexInplaceEdit::mousePressEvent(e);
        return;
    }
    RunGuarded([this]() {
        if (FListVisible) {
            CloseUp(false);
            return;
        }
        // For the ellipsis style DropDown returns at once, as there is no list; its click is
        // carried out on release.
        FTracking = true;
        SetPressed(true);
        DropDown();
    });
    e->accept();
}

void TCorvexGridInplaceEdit::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    const QPoint global = e->globalPosition().toPoint();
    setCursor(ButtonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
    // The editor received the press, so it gets the moves as well, even over the popup. That is
    // why the list is tested with global positions.
    if (FTracking) {
        SetPressed(ButtonRect().contains(pos));
        // Pressing the button and dragging into the list picks an item.
        if (FEditStyle == TCorvexEditStyle::PickList && OverList(global)) {
            StopTracking();
            FListDrag = true;
        }
    }
    if (FListDrag) {
        // Outside the rows the last item stays current, but releasing the mouse there closes the
        // list without taking it.
        if (OverList(global))
            if (QListWidgetItem *entry = FPickList->itemAt(FPickList->viewport()->mapFromGlobal(global)))
                FPickList->setCurrentItem(entry);
        e->accept();
        return;
    }
    if (FTracking) {
        e->accept();
        return;
    }
    TCorvexInplaceEdit::mouseMoveEvent(e);
}

void TCorvexGridInplaceEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The middle button pastes the desktop's selection: through the same rules as Ctrl+V.
    if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QPoint at = e->position().toPoint();
        RunGuarded([&]() {
            deselect();
            setCursorPosition(cursorPositionAt(at));
            PasteData(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
        });
        e->accept();
        return;
    }
    if (FListDrag) {
        const bool inside = OverList(e->globalPosition().toPoint());
        FListDrag = false;
        RunGuarded([&]() { CloseUp(inside); });
        e->accept();
        return;
    }
    if (!FTracking) {
        TCorvexInplaceEdit::mouseReleaseEvent(e);
        return;
    }
    // Read before StopTracking clears FPressed. If the pointer has left the button by the time of
    // the release, it is no click.
    const bool clicked = FPressed && e->button() == Qt::LeftButton;
    StopTracking();
    if (clicked && FEditStyle == TCorvexEditStyle::Ellipsis && FCorvexGrid)
        RunGuarded([this]() { FCorvexGrid->EditButtonClick(); });
    e->accept();
}

void TCorvexGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press of two quick clicks on the button arrives as a double click; it is used up
    // here so that it does not act on the text.
    if (ButtonRect().contains(e->position().toPoint())) {
        e->accept();
        return;
    }
    TCorvexInplaceEdit::mouseDoubleClickEvent(e);
}

// Plain cells, and grids with their own double-click handler, get the base behaviour. Otherwise an
// ellipsis cell acts as if its button were clicked, and a pick-list cell steps to the next item
// without opening the list.
void TCorvexGridInplaceEdit::DblClick()
{
    if (!FCorvexGrid)
        return;
    if (FEditStyle == TCorvexEditStyle::Plain || FCorvexGrid->OnDblClick) {
        TCorvexInplaceEdit::DblClick();
        return;
    }
    if (FEditStyle == TCorvexEditStyle::Ellipsis) {
        FCorvexGrid->EditButtonClick();
        return;
    }
    if (FEditStyle != TCorvexEditStyle::PickList)
        return;
    // Each double click writes the next item of the list at once. The next item follows
    // the one the cell shows, so handlers that fill the list anew each time still cycle.
    FillPickList();
    const int count = FPickList->count();
    if (count == 0)
        return;
    int current = -1;
    for (int i = 0; i < count && current < 0; ++i)
        if (FPickList->item(i)->text() == text())
            current = i;
    // If the cell's text is not in the list, the selected row serves as the starting point.
    // Without that too, the first item is next.
    if (current < 0 && FPickList->currentItem() && FPickList->currentItem()->isSelected())
        current = FPickList->currentRow();
    // With the items A, B and C, a cell showing B gets C, and one showing C starts over with A.
    const int next = current < 0 || current >= count - 1 ? 0 : current + 1;
    FPickList->setCurrentRow(next);
    ReplaceTextByUser(FPickList->item(next)->text());
    // ReplaceTextByUser does nothing when the next item equals the text, as in a list of one item,
    // so the change is marked here.
    setModified(true);
    FCorvexGrid->SetEditText(FCorvexGrid->Col(), FCorvexGrid->Row(), GetText());
    selectAll();
}

// ---- Painting and focus ---------------------------------------------------------------

void TCorvexGridInplaceEdit::paintEvent(QPaintEvent *e)
{
    TCorvexInplaceEdit::paintEvent(e);
    if (FEditStyle == TCorvexEditStyle::Plain || FEditStyle == TCorvexEditStyle::CheckBox)
        return;
    const QRect button = ButtonRect();
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    // initFrom sets the rectangle of the whole editor, so it has to be replaced by the button's
    // own.
    option.rect = button;
    option.state |= FPressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (FEditStyle == TCorvexEditStyle::Ellipsis) {
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        // Three black dots on the middle line, a little lower right while pressed.
        const int dot = FButtonWidth > 7 ? FButtonWidth / 8 : 1;
        const int x = button.left() + button.width() / 2 - 1 + (FPressed ? 1 : 0);
        const int y = button.top() + button.height() / 2 - 1 + (FPressed ? 1 : 0);
        for (int offset : {-2 * dot, 0, 2 * dot})
            painter.fillRect(QRect(x + offset, y, dot, dot), Qt::black);
        return;
    }
    if (!ActiveList())
        option.state &= ~QStyle::State_Enabled;
    if (FPressed)
        option.features |= QStyleOptionButton::Flat;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    QStyleOption arrow = option;
    arrow.rect = button.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void TCorvexGridInplaceEdit::focusOutEvent(QFocusEvent *e)
{
    // The release may go to another widget now, and the button would stay drawn as pressed.
    StopTracking();
    RunGuarded([this]() {
        // An open column remembers the input method the user typed it with.
        if (FCorvexGrid && TImeControl::Available()) {
            const int col = FCorvexGrid->InplaceCol() >= 0 ? FCorvexGrid->InplaceCol() : FCorvexGrid->Col();
            if (TCorvexColumn *column = FCorvexGrid->ColumnOf(col); column && column->ImeMode() == cvimOpen)
                column->SetImeName(TImeControl::ActiveName());
        }
        // A focus that has moved into the list itself keeps it open.
        if (FListVisible && !Contains(ActiveList(), QApplication::focusWidget()))
            CloseUp(false);
    });
    // Last: focus that leaves the grid writes the text back and hides the editor.
    TCorvexInplaceEdit::focusOutEvent(e);
}

void TCorvexGridInplaceEdit::hideEvent(QHideEvent *e)
{
    TCorvexInplaceEdit::hideEvent(e);
    // The list is a window of its own and would stay on the screen without its editor.
    RunGuarded([this]() { CloseUp(false); });
}

bool TCorvexGridInplaceEdit::eventFilter(QObject *Watched, QEvent *e)
{
    // A press anywhere but on the editor and its list closes the list.
    if (FListVisible && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        const auto *widget = qobject_cast<const QWidget *>(Watched);
        // A press on the editor is left to mousePressEvent. If the list were closed here first, a
        // press on the button would find it closed and open it again at once.
        if (widget && widget != this && !Contains(ActiveList(), widget))
            RunGuarded([this]() { CloseUp(false); });
    }
    return TCorvexInplaceEdit::eventFilter(Watched, e);
}
