/*
 * Keeps the user's symbol pages as an XML document in memory and treats that document as the only
 * model: tabs and grid cells are copies rebuilt from it. Nodes are found by position, so tab n
 * must stand for the nth page element and FSelIndex for the nth entry of the current page. An edit
 * therefore changes the document first, then the tabs with their signals blocked, and ends in
 * ShowPage, which redraws the grid and clears the selection. Choosing a cell records the entry and
 * places the preview; preview, button and Enter key then meet in InsertSelected.
 */
#include "fmCharMap.h"

#include "CorvexGrid.h"
#include "fmInsertChar.h"
#include "fmNewSpec.h"
#include "fmProject.h"
#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsInputTarget.h"
#include "unQsXmlDocFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Ten rows are the least a page shows. The 22 units of 20 pixels make a full page 440 pixels wide,
// shared out among columns as wide as the page's entries are long.
constexpr int kGridRows = 10;
constexpr int kGridWidthUnits = 22;
constexpr int kPixelsPerUnit = 20;
constexpr int kRowHeight = 24;
constexpr int kPreviewFontPixels = 48;

// Not ASCII, so FileName decodes it as UTF-8, while the element and attribute names below are read
// as Latin-1.
const char kFileName[] = "用户特殊符号配置.xml";
// The document element of a file the panel makes itself.
const char kRootName[] = "UserSpecialChars";
const char kPage[] = "CharPage";
const char kEntry[] = "CharVal";
const char kName[] = "Name";
const char kLength[] = "Length";

// Collects the direct children named Tag in document order. The list is a snapshot, so callers may
// insert or remove nodes while holding it, but its elements are handles to the document's own
// nodes, and a change made through them changes the document.
QList<QDomElement> ChildElements(const QDomElement &Parent, const char *Tag)
{
    QList<QDomElement> list;
    for (QDomElement child = Parent.firstChildElement(QString::fromLatin1(Tag)); !child.isNull();
         child = child.nextSiblingElement(QString::fromLatin1(Tag)))
        list.append(child);
    return list;
}

} // namespace

// A missing attribute reads as an empty text, which is no number and gives 1. Blanks around the
// number are ignored: " 3 " gives 3, "12" gives 9 and "0" gives 1.
int CharPageLength(const QDomElement &Page)
{
    bool ok = false;
    const qlonglong length = Page.attribute(QString::fromLatin1(kLength)).trimmed().toLongLong(&ok);
    if (!ok)
        return 1;
    // Clamped while still 64 bits wide, so the cast to int cannot cut a large number down to a
    // wrong one.
    return int(std::clamp<qlonglong>(length, 1, 9));
}

// The clamp also keeps the divisor from being zero. The division rounds down, so columns never
// exceed the 440 pixels: length 5 gives 4 columns of 100 pixels, 400 in all.
int CharMapColumns(int Length)
{
    return kGridWidthUnits / std::clamp(Length, 1, 9);
}

int CharMapColumnWidth(int Length)
{
    return std::clamp(Length, 1, 9) * kPixelsPerUnit;
}

// ---- TQsCharPreview ---------------------------------------------------------------------

TQsCharPreview::TQsCharPreview(QWidget *Parent) : QLabel(Parent)
{
    setObjectName(QStringLiteral("stextChar"));
    setToolTip(QStringLiteral("单击鼠标左键或按下Enter键即可输入字符"));
    setAlignment(Qt::AlignCenter);
    // A child widget does not paint its palette's Window colour by itself; without this the grid
    // would show through behind the glyphs.
    setAutoFillBackground(true);
    QFont font = this->font();
    font.setPixelSize(kPreviewFontPixels);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setCursor(Qt::PointingHandCursor);
    // Hidden explicitly, so that showing the panel does not show the preview along with it;
    // sgCharSelectCell shows it once an entry is chosen.
    hide();
}

void TQsCharPreview::mousePressEvent(QMouseEvent *Event)
{
    Event->accept();
    if (Event->button() == Qt::LeftButton)
        Pressed();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent. Both go
// through Pressed, which alone decides whether a press counts.
void TQsCharPreview::mouseDoubleClickEvent(QMouseEvent *Event)
{
    Event->accept();
    if (Event->button() == Qt::LeftButton)
        Pressed();
}

void TQsCharPreview::Pressed()
{
    // The first click of a double click has put the entry in already; its second press
    // does not put it in again.
    const bool secondOfDouble = FLastPress.isValid() && FLastPress.elapsed() < QApplication::doubleClickInterval();
    // Restarted by ignored presses too, so the gap is measured from the previous press, not from
    // the last one that counted. With an interval of 400 ms, presses at 0, 300 and 600 ms insert
    // once; one at 1100 ms inserts again.
    FLastPress.start();
    if (!secondOfDouble && OnClick)
        OnClick();
}

// ---- TfrmCharMap ------------------------------------------------------------------------

TfrmCharMap::TfrmCharMap(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frmCharMap"));
    const auto tool = [this](const char *Name, const char *Text) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(Name));
        button->setText(QString::fromUtf8(Text));
        button->setToolTip(QString::fromUtf8(Text));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    };
    tbNewSpec = tool("tbNewSpec", "添加新的分类");
    tbDelSpec = tool("tbDelSpec", "删除分类");
    tbInsert = tool("tbInsert", "添加新字符");
    tbDelete = tool("tbDelete", "删除字符");
    connect(tbNewSpec, &QToolButton::clicked, this, &TfrmCharMap::tbNewSpecClick);
    connect(tbDelSpec, &QToolButton::clicked, this, &TfrmCharMap::tbDelSpecClick);
    connect(tbInsert, &QToolButton::clicked, this, &TfrmCharMap::tbInsertClick);
    connect(tbDelete, &QToolButton::clicked, this, &TfrmCharMap::tbDeleteClick);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(2);
    for (QToolButton *button : {tbNewSpec, tbDelSpec, tbInsert, tbDelete})
        tools->addWidget(button);
    tools->addStretch(1);

    tcChar = new QTabBar(this);
    tcChar->setObjectName(QStringLiteral("tcChar"));
    tcChar->setDocumentMode(true);
    tcChar->setExpanding(false);
    tcChar->setUsesScrollButtons(true);
    tcChar->setFocusPolicy(Qt::TabFocus);
    // QTabBar also emits this when tabs are added or removed. Code that rebuilds the tabs blocks
    // the signal and calls ShowPage itself, so the page is not drawn while tabs and document
    // disagree.
    connect(tcChar, &QTabBar::currentChanged, this, [this] { ShowPage(); });

    sgChar = new QTableWidget(kGridRows, kGridWidthUnits, this);
    sgChar->setObjectName(QStringLiteral("sgChar"));
    sgChar->horizontalHeader()->hide();
    // The style's own minimum may be wider than 20 pixels and would then stretch the columns of a
    // page of length 1.
    sgChar->horizontalHeader()->setMinimumSectionSize(kPixelsPerUnit);
    sgChar->verticalHeader()->hide();
    sgChar->verticalHeader()->setDefaultSectionSize(kRowHeight);
    sgChar->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A bar that is always there keeps the width left for the columns independent of the number of
    // rows, so FittingColumns does not change its answer because a page grew longer.
    sgChar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sgChar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgChar->setSelectionMode(QAbstractItemView::SingleSelection);
    sgChar->setTabKeyNavigation(false);
    QFont gridFont = sgChar->font();
    gridFont.setPixelSize(16);
    sgChar->setFont(gridFont);
    sgChar->installEventFilter(this);
    // Follows the keyboard as well as the mouse. The cellPressed connection below is needed
    // besides, because pressing the cell that is already current changes nothing here, yet must
    // bring back a preview hidden by scrolling.
    connect(sgChar, &QTableWidget::currentCellChanged, this,
            [this](int Row, int Col, int, int) { sgCharSelectCell(Row, Col); });
    connect(sgChar, &QTableWidget::cellPressed, this, &TfrmCharMap::sgCharSelectCell);
    // The preview stands over its cell; it goes when the cells move under it.
    connect(sgChar->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { stextChar->hide(); });
    connect(sgChar->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { stextChar->hide(); });

    cmdInsert = new QPushButton(QStringLiteral("插入(&I)"), this);
    cmdInsert->setObjectName(QStringLiteral("cmdInsert"));
    cmdOK = new QPushButton(QStringLiteral("保存"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdExit = new QPushButton(QStringLiteral("退出"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->hide();
    connect(cmdInsert, &QPushButton::clicked, this, &TfrmCharMap::InsertSelected);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmCharMap::cmdOKClick);
    // Either way ends in FormClose: closing the dock through eventFilter, closing a panel without
    // a dock through closeEvent.
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        if (FDock)
            FDock->close();
        else
            close();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdInsert);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdExit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addLayout(tools);
    layout->addWidget(tcChar);
    layout->addWidget(sgChar, 1);
    layout->addLayout(buttons);

    // A child of the panel rather than of the grid, so it can reach beyond the grid's edge; its
    // position is therefore in panel coordinates.
    stextChar = new TQsCharPreview(this);
    stextChar->OnClick = [this] { InsertSelected(); };
    UpdateTools();
}

TfrmCharMap::~TfrmCharMap() = default;

QString TfrmCharMap::FileName() const
{
    return SystemDataFilePath(QString::fromUtf8(kFileName));
}

// Loads only when no document is held. A panel shown again after being hidden keeps its unsaved
// edits, while one that went through FormClose reads the file anew.
void TfrmCharMap::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    WatchDock();
    // The widest page (22 units of 20 pixels) with the scroll bar and the margins.
    WidenDockToFit(this, kGridWidthUnits * kPixelsPerUnit + sgChar->verticalScrollBar()->sizeHint().width() + 16);
    if (!FLoaded)
        FormShow();
}

void TfrmCharMap::closeEvent(QCloseEvent *Event)
{
    FormClose();
    QWidget::closeEvent(Event);
}

// Called at each show, since the panel can be put into a dock, or moved to another, after
// construction. The filter is taken off the former dock, whose closing would otherwise still drop
// the document. Only a dock that is the direct parent counts; otherwise FDock becomes null.
void TfrmCharMap::WatchDock()
{
    auto *dock = qobject_cast<QDockWidget *>(parentWidget());
    if (dock == FDock)
        return;
    if (FDock)
        FDock->removeEventFilter(this);
    FDock = dock;
    if (FDock)
        FDock->installEventFilter(this);
}

bool TfrmCharMap::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only closing the dock closes the panel; a dock hidden to be tabbed or stacked again
    // keeps what the panel holds.
    if (Watched == FDock && Event->type() == QEvent::Close)
        FormClose();
    // A page that no longer fits the width (or gets room for more columns) is laid out anew,
    // the chosen entry kept.
    if (Watched == sgChar && Event->type() == QEvent::Resize && FLoaded) {
        const QDomElement page = CurrentPage();
        if (FittingColumns(page.isNull() ? 1 : CharPageLength(page)) != FColumns) {
            // The index is worked out with the old FColumns, before ShowPage replaces it. Going
            // from 22 to 11 columns, row 1, column 3 is entry 25, which then stands at row 2,
            // column 3.
            const int chosen = sgChar->currentRow() * FColumns + sgChar->currentColumn();
            const bool wasChosen = sgChar->currentRow() >= 0 && sgChar->currentColumn() >= 0;
            ShowPage();
            // The signals are live again here, so the new current cell runs sgCharSelectCell,
            // which restores FSelIndex and the preview that ShowPage cleared.
            if (wasChosen)
                sgChar->setCurrentCell(chosen / FColumns, chosen % FColumns);
        }
    }
    if (Watched == sgChar && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            InsertSelected();
            // Consumes the key so the grid does not handle it as well; other keys go on to it.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmCharMap::FormShow()
{
    FReadFailed = false;
    FModified = false;
    QDomDocument document;
    const QString path = FileName();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QString error;
        if (!LoadSettingsDocument(path, document, error)) {
            ShowInformation(QStringLiteral("常用字符文件无法读取，本次不能修改和保存：\r") + error);
            // Replaces whatever the failed read left behind, so the check below starts an empty
            // document. FReadFailed then keeps every edit and the save away from the file.
            document = QDomDocument();
            FReadFailed = true;
        }
    }
    if (document.documentElement().isNull())
        document = NewSettingsDocument(QString::fromLatin1(kRootName));
    FDocument = document;
    // FRoot is a handle into FDocument, not a copy: pages added or removed through it are what
    // cmdOKClick saves.
    FRoot = FDocument.documentElement();
    FLoaded = true;
    {
        // One tab for each page element in document order, the match CurrentPage relies on.
        // Blocked so that ShowPage runs once at the end rather than for half-built tabs.
        const QSignalBlocker block(tcChar);
        while (tcChar->count() > 0)
            tcChar->removeTab(0);
        for (const QDomElement &page : Pages())
            tcChar->addTab(page.attribute(QString::fromLatin1(kName)));
        tcChar->setCurrentIndex(tcChar->count() > 0 ? 0 : -1);
    }
    ShowPage();
}

// With FRoot null, Pages is empty, so the final ShowPage clears the grid and turns the editing
// tools off. FTarget is left alone, so the grid last used is still known when the panel is opened
// again.
void TfrmCharMap::FormClose()
{
    FDocument = QDomDocument();
    FRoot = QDomElement();
    FLoaded = false;
    FModified = false;
    FReadFailed = false;
    {
        const QSignalBlocker block(tcChar);
        while (tcChar->count() > 0)
            tcChar->removeTab(0);
    }
    ShowPage();
}

QList<QDomElement> TfrmCharMap::Pages() const
{
    return FRoot.isNull() ? QList<QDomElement>() : ChildElements(FRoot, kPage);
}

// Finds the page by the tab's position, not its name. Null when there is no tab or no document;
// callers test for that.
QDomElement TfrmCharMap::CurrentPage() const
{
    const QList<QDomElement> pages = Pages();
    const int index = tcChar->currentIndex();
    return index >= 0 && index < pages.size() ? pages.at(index) : QDomElement();
}

QList<QDomElement> TfrmCharMap::EntriesOf(const QDomElement &Page)
{
    return Page.isNull() ? QList<QDomElement>() : ChildElements(Page, kEntry);
}

QStringList TfrmCharMap::PageEntries() const
{
    QStringList texts;
    for (const QDomElement &entry : EntriesOf(CurrentPage()))
        texts.append(entry.text());
    return texts;
}

int TfrmCharMap::PageCount() const
{
    return int(Pages().size());
}

int TfrmCharMap::FittingColumns(int Length) const
{
    // The page's columns, fewer where the panel is narrower than they are: the entries then
    // run on in the rows below, and no column is cut at the right.
    const int room = sgChar->viewport()->width() / CharMapColumnWidth(Length);
    return std::clamp(room, 1, CharMapColumns(Length));
}

void TfrmCharMap::ShowPage()
{
    stextChar->hide();
    // Without the blocker, resetting the current cell would call sgCharSelectCell in the middle of
    // the rebuild, with counts of the former page. The selection fields are reset by hand at the
    // end instead.
    const QSignalBlocker block(sgChar);
    sgChar->clearContents();
    sgChar->setCurrentCell(-1, -1);
    const QDomElement page = CurrentPage();
    const QList<QDomElement> entries = EntriesOf(page);
    FEntryCount = int(entries.size());
    const int length = page.isNull() ? 1 : CharPageLength(page);
    FColumns = FittingColumns(length);
    sgChar->setColumnCount(FColumns);
    for (int c = 0; c < FColumns; ++c)
        sgChar->setColumnWidth(c, CharMapColumnWidth(length));
    // Ten rows, more when the page has more entries, and a free cell after the last one.
    sgChar->setRowCount(std::max(kGridRows, FEntryCount / FColumns + 1));
    // Filled row by row: with 11 columns entry 25 goes to row 2, column 3. Cells after the last
    // entry get no item, and the table owns those it is given.
    for (int n = 0; n < FEntryCount; ++n) {
        auto *cell = new QTableWidgetItem(entries.at(n).text());
        cell->setTextAlignment(Qt::AlignCenter);
        sgChar->setItem(n / FColumns, n % FColumns, cell);
    }
    FLastSelText.clear();
    FSelIndex = -1;
    UpdateTools();
}

// Depends on FLoaded, FReadFailed, the current tab and FSelIndex, so it has to run after any of
// them changes. The save button does not follow FModified; cmdOKClick simply returns when nothing
// was changed.
void TfrmCharMap::UpdateTools()
{
    const bool editable = FLoaded && !FReadFailed;
    const bool hasPage = !CurrentPage().isNull();
    tbNewSpec->setEnabled(editable);
    tbDelSpec->setEnabled(editable && hasPage);
    tbInsert->setEnabled(editable && hasPage);
    tbDelete->setEnabled(editable && FSelIndex >= 0);
    cmdOK->setEnabled(editable);
}

void TfrmCharMap::sgCharSelectCell(int Row, int Col)
{
    const QTableWidgetItem *cell = Row >= 0 && Col >= 0 ? sgChar->item(Row, Col) : nullptr;
    FLastSelText = cell ? cell->text() : QString();
    // The reverse of the layout in ShowPage. With 7 columns, row 2, column 3 is index 17; on a
    // page of 17 entries that is the free cell after the last one, so nothing is selected.
    const int index = Row * FColumns + Col;
    if (Row < 0 || Col < 0 || index >= FEntryCount) {
        FSelIndex = -1;
        stextChar->hide();
        UpdateTools();
        return;
    }
    FSelIndex = index;
    // Over the cell, 20 pixels for each byte of the entry in the code page (40 for a
    // Chinese character), wide enough for the large glyphs.
    const QRect rect = sgChar->visualItemRect(sgChar->item(Row, Col));
    const QPoint topLeft = sgChar->viewport()->mapTo(this, rect.topLeft());
    stextChar->setText(FLastSelText);
    const int width = std::max(kPixelsPerUnit * GbkLength(FLastSelText),
                               stextChar->fontMetrics().horizontalAdvance(FLastSelText) + 8);
    const int height = stextChar->fontMetrics().height() + 4;
    QRect place(topLeft, QSize(width, height));
    // Kept inside the panel when the cell lies at its right or bottom edge.
    place.moveRight(std::min(place.right(), this->width() - 1));
    place.moveBottom(std::min(place.bottom(), this->height() - 1));
    // Left and top are corrected last, so a preview larger than the panel shows its beginning. In
    // a panel 300 wide, a preview 60 wide at 280 has its right edge at 339; it is moved to 299 and
    // starts at 240.
    place.moveLeft(std::max(place.left(), 0));
    place.moveTop(std::max(place.top(), 0));
    stextChar->setGeometry(place);
    stextChar->show();
    stextChar->raise();
    UpdateTools();
}

// A grid that FocusedGridOf reports replaces the remembered one; otherwise the remembered one is
// used, provided it still exists and lies in the active window. Without an active project window
// nothing happens.
void TfrmCharMap::InsertSelected()
{
    const QString entry = FSelIndex >= 0 ? FLastSelText : QString();
    TfrmProject *window = ActiveProjectForm();
    if (!window)
        return;
    if (TCorvexGrid *grid = FocusedGridOf(window))
        FTarget = grid;
    // A grid remembered from another window is not the one in front.
    TCorvexGrid *target = FTarget.Get();
    if (target && window->isAncestorOf(target))
        InsertIntoGrid(target, entry);
}

void TfrmCharMap::tbNewSpecClick()
{
    if (!FLoaded || FReadFailed)
        return;
    TfrmNewSpec dialog(this);
    dialog.exec();
    // The result of the dialog is judged by the name alone: an empty one means nothing is to be
    // added.
    const QString name = dialog.SpecName();
    if (name.isEmpty())
        return;
    for (int i = 0; i < tcChar->count(); ++i)
        if (tcChar->tabText(i).compare(name, Qt::CaseInsensitive) == 0) {
            ShowInformation(QStringLiteral("已经存在相同的类别名称！"));
            return;
        }
    QDomElement page = FDocument.createElement(QString::fromLatin1(kPage));
    page.setAttribute(QString::fromLatin1(kName), name);
    page.setAttribute(QString::fromLatin1(kLength), dialog.SpecLength());
    // Read before the tabs change, as it depends on the current index. The new page takes the
    // current one's place: with A, B, C and B current, N gives A, N, B, C. With no page yet it is
    // appended as tab 0.
    const QDomElement current = CurrentPage();
    int index = tcChar->currentIndex();
    if (current.isNull()) {
        FRoot.appendChild(page);
        index = tcChar->count();
    } else {
        FRoot.insertBefore(page, current);
    }
    FModified = true;
    {
        const QSignalBlocker block(tcChar);
        tcChar->insertTab(index, name);
        tcChar->setCurrentIndex(index);
    }
    ShowPage();
}

void TfrmCharMap::tbDelSpecClick()
{
    QDomElement page = CurrentPage();
    if (page.isNull() || FReadFailed)
        return;
    if (!ConfirmYesNo(QStringLiteral("是否删除当前的字符分类？"), true, TMsgKind::Information))
        return;
    const int index = tcChar->currentIndex();
    FRoot.removeChild(page);
    FModified = true;
    {
        const QSignalBlocker block(tcChar);
        tcChar->removeTab(index);
        // The page that moved into the gap becomes current, or the last one if the end was
        // deleted: of three tabs, deleting index 2 selects 1. Deleting the only tab gives -1, an
        // empty grid.
        tcChar->setCurrentIndex(index < tcChar->count() ? index : tcChar->count() - 1);
    }
    ShowPage();
}

void TfrmCharMap::tbInsertClick()
{
    QDomElement page = CurrentPage();
    if (page.isNull() || FReadFailed)
        return;
    TfrmInsertChar dialog(this);
    dialog.exec();
    const QString text = dialog.CharText();
    if (text.isEmpty())
        return;
    // Counts UTF-16 code units, so a character outside the basic plane takes 2 of the page's
    // length.
    if (text.size() > CharPageLength(page)) {
        ShowInformation(QStringLiteral("插入的字符超出本分类的长度限制！"));
        return;
    }
    const QList<QDomElement> entries = EntriesOf(page);
    for (const QDomElement &entry : entries)
        if (entry.text() == text) {
            ShowInformation(QStringLiteral("本分类中已经包含该字符！"));
            return;
        }
    QDomElement entry = FDocument.createElement(QString::fromLatin1(kEntry));
    entry.appendChild(FDocument.createTextNode(text));
    // Goes in before the selected entry, or at the end when none is selected. The list was taken
    // before the insertion, so FSelIndex still fits it.
    if (FSelIndex >= 0 && FSelIndex < entries.size())
        page.insertBefore(entry, entries.at(FSelIndex));
    else
        page.appendChild(entry);
    FModified = true;
    ShowPage();
}

void TfrmCharMap::tbDeleteClick()
{
    QDomElement page = CurrentPage();
    const QList<QDomElement> entries = EntriesOf(page);
    // Covers a missing page too, since its entry list is empty.
    if (FSelIndex < 0 || FSelIndex >= entries.size() || FReadFailed)
        return;
    if (!ConfirmYesNo(QStringLiteral("是否删除当前选择的字符？"), true, TMsgKind::Information))
        return;
    // Kept because ShowPage resets FSelIndex. The row still exists afterwards thanks to the free
    // cell: with 22 columns and 221 entries, deleting index 220 at row 10 leaves 220 entries and
    // 220 / 22 + 1 = 11 rows.
    const int row = FSelIndex / FColumns;
    const int col = FSelIndex % FColumns;
    page.removeChild(entries.at(FSelIndex));
    FModified = true;
    ShowPage();
    // The cell stays selected and shows the entry that moved into it, if any.
    {
        const QSignalBlocker block(sgChar);
        sgChar->setCurrentCell(row, col);
    }
    sgCharSelectCell(row, col);
}

// Without changes nothing is written, so merely opening the panel creates no file. After a failed
// save FModified stays true and the button can be tried again.
void TfrmCharMap::cmdOKClick()
{
    if (!FLoaded || FReadFailed || !FModified)
        return;
    QString error;
    if (!SaveSettingsDocument(FileName(), FDocument, error)) {
        ShowInformation(QStringLiteral("常用字符未能保存：\r") + error);
        return;
    }
    FModified = false;
}
