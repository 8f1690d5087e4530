#pragma once

#include "fmFeedback.h"
#include "unMainServicesIntf.h"
#include "unQsClock.h"
#include "unQsCommands.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class TfrmPrjSelQuotaListing;
class TfrmProject;
class TFrmProjectCharacter;
class TQsRibbonBar;

// The auto-save interval in minutes (0: off), from the setting "AutoSaveInterval".
extern int AutoSaveInterval;

// The docked panels of the main window. Their keys are fixed: saved layouts refer to them.
struct TQsDockPanel
{
    const char *Name;      // the docking control's name
    const char *Caption;
    const char *Key;       // object name of the dock widget
    bool VisibleAtStart;
};
inline constexpr TQsDockPanel QsDockPanels[] = {
    {"VirtualKeyBD", "虚拟键盘", "{A938D961-B5FC-4529-87AC-0EF0DFE6271C}", false},
    {"FormalChar", "常用符号", "{B0687D6F-A554-4193-805F-6C3C1557CEC6}", false},
    {"CharMap", "常用字符", "{1418DCA5-F568-42DA-8FA8-ABC4C2462C08}", false},
    {"PrjSelQuotaListing", "清单定额导航", "{AF331E48-81D5-47CC-96AA-91B3C4695426}", true},
    {"ProjectCharacter", "项目特征", "{B21E09A0-74A8-4E13-B136-A1ECEFB5258E}", false},
};

// The main window: the parent of one project window per open project (an MDI area), the
// ribbon with the application menu and the quick-access bar, five docked panels, a status
// bar of two panels (hints; the active project's kind of pricing), the auto-save and
// auto-backup timers. It offers its services to the windows below it (IQsMainServices)
// and installs itself as their provider for its lifetime.
class TfrmMain : public QMainWindow, public IQsMainServices
{
    Q_OBJECT

public:
    // Arguments: the command line after the program's own name. Clock: the timers' clock
    // (the program's own when null).
    explicit TfrmMain(const QStringList &arguments = {}, IQsClock *clock = nullptr, QWidget *parent = nullptr);
    // Frees the project windows, then the clipboards, the environment and the panels.
    ~TfrmMain() override;

    // The start-up of the window, run once right after it was created: clipboards, the
    // environment, the panels, the timers from the settings, the ribbon, the calculator's
    // extra functions, the recent-documents pane.
    void InitMainWindow();

    // ---- Services ---------------------------------------------------------------------
    void OpenProjectFile(const QString &path) override;
    // OpenProjectFile for a path of an existing file; else "该文件不存在!" and false.
    bool OpenExistingProjectFile(const QString &path);
    bool IsFileOpen(const QString &path) const override;
    bool IsProjectNameOpen(const QString &name) const override;
    QString MakeUniqueProjectName(const QString &name) const override;
    void ApplyNotationToOthers(QWidget *sender) override;
    void ApplyCreatorToOthers(QWidget *sender) override;
    QWidget *ActiveProjectWindow() const override;
    void ShowItemCharacters(TQsSubItem *item) override;
    bool GetSpecialtyList(QStringList *list) const override;
    QString SaveFileDlg(QWidget *parent, const QString &caption, const QString &fileName,
                        const QString &filter) override;
    void ClearItemCharacters();

    // Brings the first project window of that file to the front.
    void ActivateProjectWindow(const QString &path);
    // A new project window for the path, opened when the file exists (an empty window with
    // the path as its name otherwise); nullptr when the file could not be read (the window
    // is closed then).
    TfrmProject *OpenCommandLineFile(const QString &path);
    // Offers to restore the projects that the last run left in the auto-save folder.
    void RecoverAutoSavedProjects();
    // The session ends (SIGTERM, SIGINT): every modified project is written to its
    // auto-save copy, which the next start offers, and the program closes as on "退出"
    // without a question.
    void EndSession();
    // The command-line file: the arguments joined with single blanks (an unquoted path with
    // blanks arrives in pieces), as an absolute path; empty without arguments.
    QString GetCmdLineProjectFile() const;

    TfrmProject *ActiveProject() const;
    QList<TfrmProject *> ProjectWindows() const;
    QMdiArea *MdiArea() const { return FMdiArea; }
    TQsRibbonBar *Ribbon() const { return FRibbon; }
    TQsCommandRegistry *Commands() const { return FCommands; }
    QAction *Command(const QString &name) const;

    // ---- Docked panels -----------------------------------------------------------------
    QDockWidget *DockPanel(const QString &name) const;
    QDockWidget *DockPanelByKey(const QString &key) const;
    // Puts the widget into the panel (which takes it); the panel's earlier widget goes.
    void SetPanelWidget(const QString &name, QWidget *widget);
    QWidget *PanelWidget(const QString &name) const;
    // Makes the panel visible; the three input panels join the place where the others of
    // them are docked.
    void ShowPanel(const QString &name);
    // The library navigator and the characteristics panel in their docks; null before the
    // start-up routine made them.
    TfrmPrjSelQuotaListing *Navigator() const;
    TFrmProjectCharacter *CharacterPanel() const;

    // ---- Layouts -----------------------------------------------------------------------
    void SaveLayOut();
    void ResetLayOut();
    void ManageLayOut();
    // Puts the layout file on the window; a damaged one is reported and the current
    // arrangement stays.
    bool LoadLayOut(const QString &path);

    // ---- Windows -----------------------------------------------------------------------
    void CascadeWindows();
    void TileWindowsHorizontally();
    void TileWindowsVertically();
    void MinimizeAllWindows();
    void ArrangeWindowIcons();
    void ShowAbout();

    // ---- Timers ------------------------------------------------------------------------
    // Reads "AutoSaveInterval" and arms the auto-save timer (off for 0).
    void SetupAutoSave();
    // Reads "AutoBackUp", "AutoBackUpInterval" and arms the auto-backup timer.
    void SetupAutoBackup();
    void AutoSaveTick();
    void AutoBackupTick();
    IQsTimer *AutoSaveTimer() const { return FAutoSaveTimer.get(); }
    IQsTimer *AutoBackupTimer() const { return FAutoBackupTimer.get(); }
    int AutoBackupInterval() const { return FAutoBackupInterval; }
    bool AutoBackupBusy() const { return FAutoBackupBusy; }

    // ---- State -------------------------------------------------------------------------
    TQsWindowState CurrentState() const;
    // Applies the enable rules and the status bar's pricing panel.
    void UpdateActions();
    QLabel *PricingPanel() const { return FPricingPanel; }
    bool FirstShowPending() const { return FFirstShow; }
    // The first show's work (command line or recovery); runs once.
    void RunFirstShow();

    // The file dialog of SaveFileDlg (tests answer it).
    std::function<QString(QWidget *parent, const QString &caption, const QString &fileName, const QString &filter)>
        SaveDialog;
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)> OpenDialog;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateCommands();
    // The commands on the active project window and the program's dialogs (their own file).
    void CreateProjectCommands();
    // "记住列宽": the key goes into the settings table in memory, which is then written.
    void StoreRememberColWidth(bool Remember);
    void BuildRibbon();
    void CreateDockedForms();
    void FreeDockedForms();
    TfrmProject *CreateProjectWindow(const QString &caption);
    void OpenFileCommand();
    // "新建": the new project dialog, then a project window for what it collected.
    void NewProjectCommand();
    void SaveCommand(bool saveAs);
    void CloseCommand();
    void UpdateCaption();
    void HookProjectSteps(TfrmProject *window);
    // The navigator follows the project window that comes forward: its edition and
    // pricing kind.
    void ProjectWindowActivated(TfrmProject *window);
    // The first-start arrangement: the navigator below the calculation book takes a share
    // of the window's height, until the user sizes or moves the panels or loads a layout.
    void FitFirstStartLayout();
    // Runs the first show's work once the window is on the screen and has painted.
    void QueueFirstShow();
    // Paints the whole window at once, before work that keeps the event loop busy.
    void PaintNow();

    QStringList FArguments;
    IQsClock *FClock;
    QMdiArea *FMdiArea = nullptr;
    TQsRibbonBar *FRibbon = nullptr;
    TQsCommandRegistry *FCommands = nullptr;
    QLabel *FPricingPanel = nullptr;
    QList<QDockWidget *> FDocks;
    QPointer<TfrmPrjSelQuotaListing> FNavigator;
    QPointer<TFrmProjectCharacter> FCharacters;
    // Set while a project window is being opened: it meets the navigator once its project
    // has been read, not when its empty window first comes forward.
    bool FOpeningProject = false;
    std::unique_ptr<IQsTimer> FAutoSaveTimer;
    std::unique_ptr<IQsTimer> FAutoBackupTimer;
    IQsMainServices *FPreviousServices = nullptr;
    int FAutoBackupInterval = 0;
    bool FAutoBackupBusy = false;
    bool FFirstShow = false;
    bool FFirstShowQueued = false;
    bool FFirstStartLayout = true;
    bool FInitialised = false;
    // What the feedback form held when it last closed unsent.
    TFeedbackDraft FFeedbackDraft;
};
