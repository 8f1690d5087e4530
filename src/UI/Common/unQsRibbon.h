#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;

// A captioned group of a ribbon page: a row of large buttons (icon above, caption below)
// with the group's caption under them. Each button shows one action, so the ribbon, the
// menus and the shortcuts always agree.
class TQsRibbonGroup : public QFrame
{
    Q_OBJECT

public:
    TQsRibbonGroup(const QString &caption, QWidget *parent = nullptr);

    QToolButton *AddAction(QAction *action);
    // A button that opens Menu; Name is its object name.
    QToolButton *AddMenuButton(const QString &name, const QString &caption, const QIcon &icon, QMenu *menu);
    void AddWidget(QWidget *widget);
    QString Caption() const;
    // The buttons of the group's commands (not the button of a collapsed group).
    QList<QToolButton *> Buttons() const;

    // How much room the group takes: large buttons with their names under the icons, small
    // icons with their names beside them three to a column, or one button named after the
    // group that drops the commands down as a menu. Every size shows the group's caption
    // and the name of every command.
    enum class TSize { Large, Medium, Collapsed };
    void SetSize(TSize size);
    TSize Size() const { return FSize; }
    // The button of the collapsed group; null until the group first collapses.
    QToolButton *CollapsedButton() const { return FCollapsed; }
    // The caption under the buttons (hidden while the group is collapsed).
    QLabel *CaptionLabel() const { return FCaption; }
    // How many buttons of medium size stand one above the other.
    static int MediumRows();

private:
    QToolButton *AddButton();
    void FillCollapsedMenu();

    QGridLayout *FButtons;
    QList<QWidget *> FItems;
    QLabel *FCaption;
    QToolButton *FCollapsed = nullptr;
    QMenu *FCollapsedMenu = nullptr;
    TSize FSize = TSize::Large;
};

// The application menu: the file commands on the left and the pane "最近文档" on the
// right. It is rebuilt by its owner every time it opens (AboutToShow); a chosen entry of the
// pane is reported by its index (RecentActivated). Keyboard: arrows move, Enter chooses,
// 1 to 9 open a recent entry, Esc closes.
class TQsApplicationMenu : public QFrame
{
    Q_OBJECT

public:
    explicit TQsApplicationMenu(QWidget *parent = nullptr);

    void AddAction(QAction *action);
    void AddSeparator();
    QList<QAction *> Actions() const { return FActions; }

    QString RecentHeader() const;
    void ClearRecent();
    // Display is what the pane shows (the file name), Path the entry's full text.
    void AddRecent(const QString &display, const QString &path);
    int RecentCount() const;
    QString RecentDisplay(int index) const;
    QString RecentPath(int index) const;
    // Closes the menu and reports the entry, as a click on it does.
    void ActivateRecent(int index);

    // Asks the owner to refill the pane, then shows the menu below the point.
    void Popup(const QPoint &globalPos);

signals:
    void AboutToShow();
    void RecentActivated(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void MoveFocus(int delta);

    QVBoxLayout *FCommands;
    QList<QAction *> FActions;
    QList<QToolButton *> FCommandButtons;
    QLabel *FRecentHeader;
    QListWidget *FRecent;
};

// The ribbon of a main window: a quick-access bar ("常用"), the application button with its
// menu, a tab bar over a stack of pages, each page a row of captioned groups.
class TQsRibbonBar : public QWidget
{
    Q_OBJECT

public:
    explicit TQsRibbonBar(QWidget *parent = nullptr);

    int AddTab(const QString &caption);
    int TabCount() const;
    QString TabCaption(int index) const;
    int TabIndex(const QString &caption) const;
    void SetActiveTab(const QString &caption);
    QString ActiveTab() const;
    TQsRibbonGroup *AddGroup(int tab, const QString &caption);
    QList<TQsRibbonGroup *> Groups(int tab) const;
    // The group of that caption on that tab, or nullptr.
    TQsRibbonGroup *FindGroup(const QString &tab, const QString &caption) const;

    QToolButton *ApplicationButton() const { return FAppButton; }
    TQsApplicationMenu *ApplicationMenu() const { return FAppMenu; }
    QToolBar *QuickAccessBar() const { return FQuickAccess; }

    // The name of the document shown by the window (its file); the owner shows it in the
    // window caption.
    void SetDocumentName(const QString &name);
    QString DocumentName() const { return FDocumentName; }

    // "Orange" is the one scheme there is; an unknown name keeps the current one.
    bool SetColorScheme(const QString &name);
    QString ColorScheme() const { return FColorScheme; }

    // Shows the application menu under its button.
    void ShowApplicationMenu();

    // The groups of the shown page made to fit its width: from the right, large buttons
    // become small ones with their names beside them, then groups collapse into drop-down
    // buttons.
    void FitGroups();

signals:
    void DocumentNameChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FitPageHeight();

    QToolButton *FAppButton;
    TQsApplicationMenu *FAppMenu;
    QToolBar *FQuickAccess;
    QTabBar *FTabs;
    QStackedWidget *FPages;
    QList<QList<TQsRibbonGroup *>> FGroups;
    QString FDocumentName;
    QString FColorScheme;
    bool FFitting = false;
};
