/*
 * Builds the ribbon from ordinary Qt widgets: a quick-access row, a file button with its popup,
 * tabs, and a page of groups for each tab. Tabs, pages and group lists share one index, so they
 * must grow together, as they do in AddTab. A resize of the bar or a change of tab runs FitGroups,
 * which makes the groups of the current page large and then shrinks them from the right until the
 * page fits. Ribbon, popup and collapsed groups show the caller's own actions, so an action
 * enabled or disabled once changes everywhere.
 */
#include "unQsRibbon.h"

#include "unPlainToolTip.h"
#include "unQsSkin.h"

#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
// Pixels the bar's layout leaves free at the bottom, where paintEvent draws the band.
constexpr int kBandHeight = 3;
} // namespace

// ---- Groups --------------------------------------------------------------------------------

TQsRibbonGroup::TQsRibbonGroup(const QString &caption, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("QsRibbonGroup"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 1);
    layout->setSpacing(0);
    FButtons = new QGridLayout;
    FButtons->setHorizontalSpacing(1);
    FButtons->setVerticalSpacing(0);
    layout->addLayout(FButtons, 1);
    FCaption = new QLabel(caption, this);
    FCaption->setObjectName(QStringLiteral("QsRibbonGroupCaption"));
    FCaption->setAlignment(Qt::AlignCenter);
    layout->addWidget(FCaption);
}

QToolButton *TQsRibbonGroup::AddAction(QAction *action)
{
    QToolButton *button = AddButton();
    // The default action gives the button its text, icon, tips and enabled state and keeps them in
    // step; SetSize sets only the look.
    button->setDefaultAction(action);
    return button;
}

QToolButton *TQsRibbonGroup::AddButton()
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    // Reached with the Tab key but not by a click, so using the ribbon with the mouse leaves the
    // focus where the user was working.
    button->setFocusPolicy(Qt::TabFocus);
    AddWidget(button);
    return button;
}

QToolButton *TQsRibbonGroup::AddMenuButton(const QString &name, const QString &caption, const QIcon &icon, QMenu *menu)
{
    QToolButton *button = AddButton();
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(icon);
    button->setMenu(menu);
    // The button has no action of its own, so a press anywhere on it opens the menu without delay.
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

void TQsRibbonGroup::AddWidget(QWidget *widget)
{
    widget->setParent(this);
    FItems.append(widget);
    // Lays out the whole group again: a cell depends on the item's place in the list and on the
    // size in force, and a new button still needs the style of that size.
    SetSize(FSize);
}

QString TQsRibbonGroup::Caption() const
{
    return FCaption->text();
}

QList<QToolButton *> TQsRibbonGroup::Buttons() const
{
    QList<QToolButton *> buttons;
    // Other widgets given to AddWidget are skipped; SetSize places them in the grid but leaves
    // their look alone.
    for (QWidget *item : FItems)
        if (auto *button = qobject_cast<QToolButton *>(item))
            buttons.append(button);
    return buttons;
}

int TQsRibbonGroup::MediumRows()
{
    // SetSize lets a large button span this many rows, and FitPageHeight multiplies the height of
    // a medium button by it, so both must use the same number.
    return 3;
}

void TQsRibbonGroup::SetSize(TSize size)
{
    // The collapsed button is made at the first collapse and then kept, hidden in the other sizes;
    // a group that has always had room has none.
    if (size == TSize::Collapsed && !FCollapsed) {
        FCollapsed = new QToolButton(this);
        FCollapsed->setObjectName(QStringLiteral("QsRibbonGroupCollapsed"));
        FCollapsed->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        FCollapsed->setIconSize(QSize(kLargeIcon, kLargeIcon));
        FCollapsed->setAutoRaise(true);
        FCollapsed->setFocusPolicy(Qt::TabFocus);
        FCollapsed->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        FCollapsed->setPopupMode(QToolButton::InstantPopup);
        FCollapsed->setText(Caption());
        FCollapsed->setToolTip(Caption());
        FCollapsedMenu = new QMenu(FCollapsed);
        FCollapsed->setMenu(FCollapsedMenu);
        // Filled at each opening, so the menu shows the buttons the group holds at that moment.
        connect(FCollapsedMenu, &QMenu::aboutToShow, this, &TQsRibbonGroup::FillCollapsedMenu);
    }
    FSize = size;
    const QList<QToolButton *> buttons = Buttons();
    for (QToolButton *button : buttons) {
        // Hidden, not removed: the collapsed menu is built from these buttons.
        button->setVisible(size != TSize::Collapsed);
        // A large button: the icon above its name, the group's whole height; a medium one:
        // a small icon with its name beside it, three to a column.
        const bool large = size != TSize::Medium;
        button->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
        button->setIconSize(large ? QSize(kLargeIcon, kLargeIcon) : QSize(kSmallIcon, kSmallIcon));
        button->setMinimumWidth(large ? 52 : 0);
        button->setSizePolicy(QSizePolicy::Preferred, large ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    }
    // The items laid out anew in the grid of this size.
    for (QWidget *item : FItems)
        FButtons->removeWidget(item);
    // Taken out as well, since its column follows the number of items, which may have grown.
    if (FCollapsed)
        FButtons->removeWidget(FCollapsed);
    // Medium items fill the grid column by column: index 4 goes to row 4 % 3 = 1 and column 4 / 3
    // = 1. In the other sizes each item has a column to itself, over all the rows.
    for (int i = 0; i < FItems.size(); ++i) {
        if (size == TSize::Medium)
            FButtons->addWidget(FItems.at(i), i % MediumRows(), i / MediumRows(), Qt::AlignLeft | Qt::AlignVCenter);
        else
            FButtons->addWidget(FItems.at(i), 0, i, MediumRows(), 1);
    }
    FCaption->setVisible(size != TSize::Collapsed);
    if (FCollapsed) {
        // The column after the last possible item column, so it shares no cell with an item in any
        // size.
        FButtons->addWidget(FCollapsed, 0, int(FItems.size()), MediumRows(), 1);
        FCollapsed->setVisible(size == TSize::Collapsed);
        // Taken again at each layout, so the collapsed button follows the first button's icon.
        if (!buttons.isEmpty())
            FCollapsed->setIcon(buttons.first()->icon());
    }
    // Measured at once by the bar: the button hints changed with their style.
    FButtons->invalidate();
    layout()->invalidate();
    layout()->activate();
    updateGeometry();
}

void TQsRibbonGroup::FillCollapsedMenu()
{
    // The same actions as the buttons, so that enabled states and shortcuts agree.
    FCollapsedMenu->clear();
    for (QToolButton *button : Buttons()) {
        // The menu is asked for first, so a button with both a menu and an action becomes a
        // submenu; one with neither is left out.
        if (QMenu *menu = button->menu()) {
            // addMenu answers the menu's own action, so the button's text and icon are put on
            // that. The submenu is the same menu the button opens, not a copy.
            QAction *sub = FCollapsedMenu->addMenu(menu);
            sub->setText(button->text());
            sub->setIcon(button->icon());
        } else if (QAction *action = button->defaultAction()) {
            FCollapsedMenu->addAction(action);
        }
    }
}

// ---- Application menu ------------------------------------------------------------------------

TQsApplicationMenu::TQsApplicationMenu(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("QsAppMenu"));
    setFrameShape(QFrame::StyledPanel);
    auto *commands = new QWidget(this);
    commands->setObjectName(QStringLiteral("QsAppMenuCommands"));
    commands->setAttribute(Qt::WA_StyledBackground);
    FCommands = new QVBoxLayout(commands);
    FCommands->setContentsMargins(4, 6, 4, 6);
    FCommands->setSpacing(1);
    // The stretch must stay last: AddAction and AddSeparator insert at count() - 1, just before
    // it, which keeps the commands packed at the top in the order added.
    FCommands->addStretch();

    auto *recent = new QWidget(this);
    auto *recentLayout = new QVBoxLayout(recent);
    recentLayout->setContentsMargins(6, 6, 6, 6);
    FRecentHeader = new QLabel(QStringLiteral("最近文档"), recent);
    FRecentHeader->setObjectName(QStringLiteral("QsRecentHeader"));
    FRecent = new QListWidget(recent);
    FRecent->setObjectName(QStringLiteral("QsRecentList"));
    FRecent->setFrameShape(QFrame::NoFrame);
    FRecent->setMinimumWidth(300);
    recentLayout->addWidget(FRecentHeader);
    recentLayout->addWidget(FRecent, 1);
    connect(FRecent, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { ActivateRecent(FRecent->row(item)); });
    connect(FRecent, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { ActivateRecent(FRecent->row(item)); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(commands);
    layout->addWidget(recent, 1);
    resize(520, 330);
}

void TQsApplicationMenu::AddAction(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kLargeIcon, kLargeIcon));
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumWidth(150);
    // A tool button does not close the popup as a menu entry would, so the popup is hidden when
    // the action fires.
    connect(button, &QToolButton::triggered, this, [this] { hide(); });
    FCommands->insertWidget(FCommands->count() - 1, button);
    FActions.append(action);
    FCommandButtons.append(button);
}

void TQsApplicationMenu::AddSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line is not entered in FCommandButtons, so MoveFocus does not stop on it.
    FCommands->insertWidget(FCommands->count() - 1, line);
}

QString TQsApplicationMenu::RecentHeader() const
{
    return FRecentHeader->text();
}

void TQsApplicationMenu::ClearRecent()
{
    FRecent->clear();
}

void TQsApplicationMenu::AddRecent(const QString &display, const QString &path)
{
    const int number = FRecent->count() + 1;
    // The name, and below it the folder, so that projects of one name are told apart.
    const QString folder = QFileInfo(path).absolutePath();
    // The first nine carry the digit that opens them in keyPressEvent; from the tenth on the name
    // stands alone.
    const QString first = number <= 9 ? QStringLiteral("%1  %2").arg(number).arg(display) : display;
    auto *item = new QListWidgetItem(first + QStringLiteral("\n    ") + folder, FRecent);
    // Path and name are kept as data, because the text shown also holds the number and the folder
    // and could not be taken apart reliably.
    item->setData(Qt::UserRole, path);
    item->setData(Qt::UserRole + 1, display);
    item->setToolTip(PlainToolTip(path));
    item->setStatusTip(path);
    item->setIcon(QsIcon(QStringLiteral("program")));
}

int TQsApplicationMenu::RecentCount() const
{
    return FRecent->count();
}

QString TQsApplicationMenu::RecentDisplay(int index) const
{
    // QListWidget answers null for an index outside the list, which gives an empty text here and
    // in RecentPath.
    const QListWidgetItem *item = FRecent->item(index);
    return item ? item->data(Qt::UserRole + 1).toString() : QString();
}

QString TQsApplicationMenu::RecentPath(int index) const
{
    const QListWidgetItem *item = FRecent->item(index);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TQsApplicationMenu::ActivateRecent(int index)
{
    // Hidden before the signal, so that receivers run with the popup already closed. They get the
    // row and can read its path with RecentPath.
    hide();
    emit RecentActivated(index);
}

void TQsApplicationMenu::Popup(const QPoint &globalPos)
{
    // Sent before the popup is placed and shown, so a receiver can still refill the recent list
    // for this opening.
    emit AboutToShow();
    QPoint at = globalPos;
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // Moves the popup back from the right and bottom edges: with the area's right edge at 1919
        // and a width of 520, x is at most 1399. A point that lies on no screen is used as given.
        at.setX(std::min(at.x(), area.right() - width()));
        at.setY(std::min(at.y(), area.bottom() - height()));
    }
    move(at);
    show();
    activateWindow();
    // keyPressEvent goes by which button has the focus, so one is given it at once.
    if (!FCommandButtons.isEmpty())
        FCommandButtons.first()->setFocus(Qt::PopupFocusReason);
}

void TQsApplicationMenu::MoveFocus(int delta)
{
    // Disabled buttons are left out first, so the step counts enabled ones only.
    QList<QToolButton *> enabled;
    for (QToolButton *button : FCommandButtons)
        if (button->isEnabled())
            enabled.append(button);
    if (enabled.isEmpty())
        return;
    const int current = enabled.indexOf(qobject_cast<QToolButton *>(focusWidget()));
    // Wraps at both ends: with 5 enabled buttons, -1 from the first gives (0 - 1 + 5) % 5 = 4, the
    // last. Adding the size keeps the remainder from going negative. When no enabled command has
    // the focus, delta is ignored and the first gets it.
    const int next = current < 0 ? 0 : (current + delta + enabled.size()) % enabled.size();
    enabled.at(next)->setFocus(Qt::TabFocusReason);
}

void TQsApplicationMenu::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused child has not taken arrive here, so what they do depends on whether that
    // child is a command button or lies on the recent side.
    const bool inCommands = FCommandButtons.contains(qobject_cast<QToolButton *>(focusWidget()));
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (inCommands) {
            MoveFocus(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        break;
    case Qt::Key_Right:
        if (inCommands && FRecent->count() > 0) {
            FRecent->setFocus(Qt::TabFocusReason);
            // A row that was current before stays so; only a list without one starts at the top.
            if (!FRecent->currentItem())
                FRecent->setCurrentRow(0);
            return;
        }
        break;
    case Qt::Key_Left:
        if (!inCommands && !FCommandButtons.isEmpty()) {
            // The focus is outside the commands here, so a step of 0 lands on the first enabled
            // one.
            MoveFocus(0);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QToolButton *>(focusWidget()); button && inCommands) {
            button->click();
            return;
        }
        break;
    default:
        // Key 3 gives index 2, the entry numbered 3. Digits on the keypad carry a modifier of
        // their own and are not taken, and a digit past the end of the list goes on to the base
        // class.
        if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9 && event->modifiers() == Qt::NoModifier) {
            const int index = event->key() - Qt::Key_1;
            if (index < FRecent->count()) {
                ActivateRecent(index);
                return;
            }
        }
        break;
    }
    QFrame::keyPressEvent(event);
}

// ---- Ribbon bar ------------------------------------------------------------------------------

TQsRibbonBar::TQsRibbonBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QsRibbon"));
    // A subclass of QWidget needs this for a style sheet's background to be painted.
    setAttribute(Qt::WA_StyledBackground);

    FQuickAccess = new QToolBar(QStringLiteral("常用"), this);
    FQuickAccess->setObjectName(QStringLiteral("QsQuickAccess"));
    FQuickAccess->setIconSize(QSize(kSmallIcon, kSmallIcon));
    FQuickAccess->setMovable(false);
    FQuickAccess->setFloatable(false);
    FQuickAccess->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FQuickAccess->setStyleSheet(QStringLiteral("QToolBar { border: none; background: transparent; }"));

    FAppButton = new QToolButton(this);
    FAppButton->setObjectName(QStringLiteral("QsAppButton"));
    FAppButton->setText(QStringLiteral("文件(&F)"));
    FAppButton->setToolTip(QStringLiteral("新建、打开、保存、打印和最近文档 (Alt+F)"));
    FAppButton->setFocusPolicy(Qt::TabFocus);
    FAppMenu = new TQsApplicationMenu(this);
    connect(FAppButton, &QToolButton::clicked, this, &TQsRibbonBar::ShowApplicationMenu);

    FTabs = new QTabBar(this);
    FTabs->setObjectName(QStringLiteral("QsRibbonTabs"));
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    FTabs->setFocusPolicy(Qt::TabFocus);
    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("QsRibbonPages"));
    FPages->setFixedHeight(86);
    // The groups fit whatever width the window gives (FitGroups): the page sets no least width.
    FPages->setMinimumWidth(1);
    // Qt calls these two in the order they are connected, and that order matters: the page must
    // have changed before FitGroups asks for the current one.
    connect(FTabs, &QTabBar::currentChanged, FPages, &QStackedWidget::setCurrentIndex);
    connect(FTabs, &QTabBar::currentChanged, this, [this] { FitGroups(); });

    auto *quickRow = new QHBoxLayout;
    quickRow->setContentsMargins(4, 0, 4, 0);
    auto *quickCaption = new QLabel(QStringLiteral("常用"), this);
    quickCaption->setStyleSheet(QStringLiteral("color: #7a6a5a;"));
    quickRow->addWidget(quickCaption);
    quickRow->addWidget(FQuickAccess);
    quickRow->addStretch();

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(4, 0, 4, 0);
    tabRow->setSpacing(8);
    tabRow->addWidget(FAppButton, 0, Qt::AlignBottom);
    tabRow->addWidget(FTabs, 0, Qt::AlignBottom);
    tabRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, kBandHeight);
    layout->setSpacing(1);
    layout->addLayout(quickRow);
    layout->addLayout(tabRow);
    layout->addWidget(FPages);
    FColorScheme = OrangeRibbonScheme.toString();
}

int TQsRibbonBar::AddTab(const QString &caption)
{
    // The caption is the key of a tab, so asking for one that exists answers its index and adds
    // nothing.
    const int existing = TabIndex(caption);
    if (existing >= 0)
        return existing;
    auto *page = new QWidget(FPages);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    layout->addStretch();
    // Page and group list go in before the tab: the first tab added becomes current at once, which
    // runs FitGroups, and that needs both.
    FPages->addWidget(page);
    FGroups.append(QList<TQsRibbonGroup *>());
    return FTabs->addTab(caption);
}

int TQsRibbonBar::TabCount() const
{
    return FTabs->count();
}

QString TQsRibbonBar::TabCaption(int index) const
{
    return FTabs->tabText(index);
}

int TQsRibbonBar::TabIndex(const QString &caption) const
{
    for (int i = 0; i < FTabs->count(); ++i)
        if (FTabs->tabText(i) == caption)
            return i;
    return -1;
}

void TQsRibbonBar::SetActiveTab(const QString &caption)
{
    const int index = TabIndex(caption);
    if (index >= 0)
        FTabs->setCurrentIndex(index);
}

QString TQsRibbonBar::ActiveTab() const
{
    return FTabs->tabText(FTabs->currentIndex());
}

TQsRibbonGroup *TQsRibbonBar::AddGroup(int tab, const QString &caption)
{
    // This also catches the -1 that TabIndex answers for an unknown caption; the caller then gets
    // null instead of a group.
    if (tab < 0 || tab >= FPages->count())
        return nullptr;
    QWidget *page = FPages->widget(tab);
    // The cast relies on AddTab, which gives each page a QHBoxLayout.
    auto *layout = static_cast<QHBoxLayout *>(page->layout());
    auto *group = new TQsRibbonGroup(caption, page);
    // Groups stand left to right, each followed by a separator, before the stretch.
    const int at = layout->count() - 1;
    // With two groups in place the layout holds 5 entries, two groups, two lines and the stretch,
    // so a third group goes to 4 and its line to 5, and the stretch stays last.
    layout->insertWidget(at, group);
    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("color: #e0d0bc;"));
    layout->insertWidget(at + 1, line);
    FGroups[tab].append(group);
    return group;
}

QList<TQsRibbonGroup *> TQsRibbonBar::Groups(int tab) const
{
    return tab >= 0 && tab < FGroups.size() ? FGroups.at(tab) : QList<TQsRibbonGroup *>();
}

TQsRibbonGroup *TQsRibbonBar::FindGroup(const QString &tab, const QString &caption) const
{
    // An unknown tab has the index -1, for which Groups answers an empty list, so the result is
    // null.
    for (TQsRibbonGroup *group : Groups(TabIndex(tab)))
        if (group->Caption() == caption)
            return group;
    return nullptr;
}

void TQsRibbonBar::SetDocumentName(const QString &name)
{
    if (name == FDocumentName)
        return;
    FDocumentName = name;
    emit DocumentNameChanged(name);
}

bool TQsRibbonBar::SetColorScheme(const QString &name)
{
    // One scheme is known; another name is refused and leaves the present one in force.
    if (name != OrangeRibbonScheme)
        return false;
    FColorScheme = name;
    update();
    return true;
}

void TQsRibbonBar::ShowApplicationMenu()
{
    // The lower left corner of the button in screen coordinates, so the popup opens right under
    // it.
    FAppMenu->Popup(FAppButton->mapToGlobal(QPoint(0, FAppButton->height())));
}

void TQsRibbonBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitGroups();
}

void TQsRibbonBar::FitGroups()
{
    const int tab = FPages->currentIndex();
    QWidget *page = FPages->currentWidget();
    if (!page || tab < 0 || tab >= FGroups.size())
        return;
    // Measuring lays the page out, which may resize the bar: that resize is this fit's own.
    if (FFitting)
        return;
    FFitting = true;
    const QList<TQsRibbonGroup *> &groups = FGroups.at(tab);
    FitPageHeight();
    const int available = width();
    const auto needed = [page] {
        // The hint is measured afresh each time; a cached one would date from before the last
        // SetSize and stop the shrinking too late or too early.
        page->layout()->invalidate();
        page->layout()->activate();
        return page->layout()->sizeHint().width();
    };
    // Each fit starts from large, so groups that shrank in a narrow window grow back in a wider
    // one.
    for (TQsRibbonGroup *group : groups)
        group->SetSize(TQsRibbonGroup::TSize::Large);
    // Two passes from right to left, each ending as soon as the page fits. With groups A, B and C
    // the steps are C, B, A to medium and then C, B, A to collapsed, so none collapses while
    // another is still large. If the page is too wide even then, all stay collapsed.
    for (const auto size : {TQsRibbonGroup::TSize::Medium, TQsRibbonGroup::TSize::Collapsed})
        for (auto it = groups.crbegin(); it != groups.crend() && needed() > available; ++it)
            (*it)->SetSize(size);
    FFitting = false;
}

void TQsRibbonBar::FitPageHeight()
{
    // A large button, or a column of medium ones, with the caption under it, in the face
    // and the style in use: whatever the face, no name and no caption is cut at the bottom.
    QWidget *page = FPages->currentWidget();
    // A child of the page, so that it takes the page's font and style. It is in no layout, is not
    // shown, and goes at the end of this method. The page is not null, as FitGroups has checked
    // it.
    QToolButton probe(page);
    probe.setText(QStringLiteral("重新计算"));
    probe.setIcon(QsIcon(QStringLiteral("program")));
    probe.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    probe.setIconSize(QSize(kLargeIcon, kLargeIcon));
    const int large = probe.sizeHint().height();
    probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    probe.setIconSize(QSize(kSmallIcon, kSmallIcon));
    const int medium = probe.sizeHint().height() * TQsRibbonGroup::MediumRows();
    QLabel caption(QStringLiteral("子目/子规格编辑"), page);
    // The name real group captions carry, so that style sheet rules for them count in the measure
    // too.
    caption.setObjectName(QStringLiteral("QsRibbonGroupCaption"));
    // The margins of a group and of its page (the page's border comes on top).
    const int height = std::max(large, medium) + caption.sizeHint().height() + 3 + 2;
    // The style must be applied before frameWidth is read, as a style sheet can change the frame.
    FPages->ensurePolished();
    // 86 is the least height: with a frame of 1 pixel, 80 becomes 82 and is raised to 86, while
    // 100 becomes 102 and stands.
    FPages->setFixedHeight(std::max(86, height + 2 * FPages->frameWidth()));
}

void TQsRibbonBar::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Two of the three pixels in the bottom margin: in a bar 150 high the band covers rows 147 and
    // 148, and row 149 stays free.
    PaintRibbonBand(painter, QRect(0, height() - kBandHeight, width(), kBandHeight - 1));
}
