#include "fmMain.h"

#include "fmAbout.h"
#include "fmManageLayout.h"
#include "fmCharMap.h"
#include "fmFormalChar.h"
#include "fmKtErrMsg.h"
#include "fmVirtualKeyBd.h"
#include "fmNewGc.h"
#include "fmPrjSelQuotaListing.h"
#include "fmProject.h"
#include "unQsProjectWiring.h"
#include "unQsProjectFiles.h"
#include "unQsCalcBookGrid.h"
#include "fmProjectCharacter.h"
#include "fmSplash.h"
#include "unLayoutFiles.h"
#include "unMdiArrange.h"
#include "unQsHistory.h"
#include "unQsLibraryCommands.h"
#include "unQsInputService.h"
#include "unQsRibbon.h"
#include "unQsApplication.h"
#include "unQsSkin.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQnWorkDirReader.h"
#include "unQsClipBoard.h"
#include "unQsDocument.h"
#include "unQsError.h"
#include "unQsFuncExprCalcObj.h"
#include "unQsProject.h"
#include "unQsStbFile.h"
#include "unQsSubSectionList.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

int AutoSaveInterval = 0;

namespace {

const QString kProjectFilter = QStringLiteral("启衡工程量计算式项目文件 (*.qsf)");
constexpr int kBottomPanelHeight = 265;
// The navigator's share of the window's height on the first start, so that the calculation
// book above it keeps most of the height on a laptop's screen.
constexpr int kNavigatorHeightPercent = 30;
// The characteristics panel's width when it first shows beside the navigator: its grid's
// three columns and the description.
constexpr int kCharacterPanelWidth = 420;
constexpr int kPricingPanelWidth = 60;
// How often the enable rules run while the window is idle.
constexpr int kUpdateEveryMs = 250;

// The ribbon as the commands fill it: tab, group, the commands in display order. A command
// that is not registered (its feature is not there) is left out, and so is a group or a tab
// that is left empty.
struct TRibbonGroupRow
{
    const char *Tab;
    const char *Group;
    std::initializer_list<const char *> Commands;
};
const TRibbonGroupRow kRibbon[] = {
    {"首页", "文件", {"AcNewQsFile", "AcOpenQsFile", "AcCloseQsFile", "AcSaveQsFile", "AcSaveAsQsFile", "AcPrint", "actAutoCalc"}},
    {"首页", "子目/子规格编辑",
     {"acCutObject", "acCopyObject", "dxPaste", "actMoveUp", "actMoveDown", "actLocateDE", "actAllSelected",
      "actAllUnSeletced", "actInsertNote"}},
    {"首页", "计算式", {"actVerWidth", "actHorWidth"}},
    {"首页", "审核", {"actEnterIndicator", "actExitIndicator", "actResetIndicator"}},
    {"首页", "系统", {"AcExit"}},
    {"工程", "设置", {"AcPrjSurvey", "AcPrjPrecisions", "actCalcStyle"}},
    {"工程", "导出", {"dxbrsbtmExportFile", "dxBarSubItem5"}},
    {"视图", "切换视图",
     {"actShowQuotaListGuide", "actShowProjectCharacter", "actShowVirtualKB", "actShowCharMap", "actShowFormalChar"}},
    {"窗体布局", "布局", {"actResetLayOut", "actSaveLayOut", "actManageLayOut"}},
    {"窗口", "多文档窗口",
     {"AcWindowCascade", "AcWindowTileHorizontal", "AcWindowTileVertical", "AcWindowMinimizeAll", "AcWindowArrangeAll"}},
    {"系统设置", "系统设置", {"actColorDefine", "actSystemPrecision", "AcScheme", "actTemplateManage", "actDefParam"}},
    {"帮助", "帮助", {"HelpAbout1", "AcHelpFile", "actUpdateDoc", "AcFeedBack", "actUpdate"}},
};
const char *const kApplicationMenu[] = {"AcNewQsFile", "AcOpenQsFile", "AcSaveQsFile", "AcSaveAsQsFile", "AcPrint",
                                        "AcCloseQsFile"};
const char *const kQuickAccess[] = {"AcNewQsFile", "AcOpenQsFile", "AcSaveQsFile"};
const char *const kInputPanels[] = {"VirtualKeyBD", "FormalChar", "CharMap"};

// The panel forms are made in this order, and freed in the other order the main window
// has always used.
const char *const kCreateOrder[] = {"FormalChar", "VirtualKeyBD", "CharMap", "PrjSelQuotaListing", "ProjectCharacter"};
const char *const kFreeOrder[] = {"VirtualKeyBD", "FormalChar", "CharMap", "PrjSelQuotaListing", "ProjectCharacter"};

TfrmProject *ProjectOf(const QMdiSubWindow *window)
{
    return window ? qobject_cast<TfrmProject *>(window->widget()) : nullptr;
}

// The sub-windows that are open: a closed one is hidden at once and freed a moment later.
QList<QMdiSubWindow *> OpenSubWindows(const QMdiArea *area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area->subWindowList(QMdiArea::CreationOrder))
        if (!window->isHidden())
            windows.append(window);
    return windows;
}

} // namespace

TfrmMain::TfrmMain(const QStringList &arguments, IQsClock *clock, QWidget *parent)
    : QMainWindow(parent), FArguments(arguments), FClock(clock ? clock : &ProgramClock())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ProductTitle());
    setWindowIcon(QsIcon(QStringLiteral("program")));
    setMinimumSize(800, 600);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::South);
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);

    FMdiArea = new QMdiArea(this);
    FMdiArea->setObjectName(QStringLiteral("MDIClient"));
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);

    FRibbon = new TQsRibbonBar(this);
    FRibbon->setObjectName(QStringLiteral("dxMainRibbon"));
    setMenuWidget(FRibbon);
    connect(FRibbon, &TQsRibbonBar::DocumentNameChanged, this, [this] { UpdateCaption(); });
    FCommands = new TQsCommandRegistry(this);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    FPricingPanel = new QLabel(status);
    FPricingPanel->setTextFormat(Qt::PlainText);
    FPricingPanel->setObjectName(QStringLiteral("StatusPanel1"));
    FPricingPanel->setAlignment(Qt::AlignCenter);
    FPricingPanel->setFixedWidth(kPricingPanelWidth);
    status->addPermanentWidget(FPricingPanel);
    setStatusBar(status);

    FAutoSaveTimer = FClock->CreateTimer([this] { AutoSaveTick(); });
    FAutoBackupTimer = FClock->CreateTimer([this] { AutoBackupTick(); });

    connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (TfrmProject *project = ProjectOf(window)) {
            FRibbon->SetDocumentName(project->GetDocument()->GetFileName());
            ProjectWindowActivated(project);
        }
        UpdateActions();
    });
    auto *idle = new QTimer(this);
    idle->setInterval(kUpdateEveryMs);
    connect(idle, &QTimer::timeout, this, &TfrmMain::UpdateActions);
    idle->start();

    FPreviousServices = SetMainServices(this);
    CreateCommands();
    BuildRibbon();
    UpdateActions();
}

TfrmMain::~TfrmMain()
{
    // The project windows go first: they still use the environment.
    for (QMdiSubWindow *window : FMdiArea->subWindowList())
        delete window;
    if (FInitialised) {
        if (SectionClipBoard)
            SectionClipBoard->OnAfterPasteItemAssign = nullptr;
        if (GlobalCalcObj)
            UnhookExtraExprFunctions(GlobalCalcObj);
        FreeClipBoards();
        FreeBusiEnv();
    }
    FreeDockedForms();
    if (QsHistoryPrj)
        QsHistoryPrj->Attach(nullptr, nullptr);
    if (MainServices() == this)
        SetMainServices(FPreviousServices);
}

// ---- Start-up ---------------------------------------------------------------------------------

void TfrmMain::InitMainWindow()
{
    if (FInitialised)
        return;
    FInitialised = true;
    CreateClipBoards();
    // (Every command without a hint shows its caption: the registry gives it that.)
    SectionClipBoard->OnAfterPasteItemAssign = [this](TQsClipBoard *sender, TObject *source, TObject *owner,
                                                      TObject *item) {
        if (TfrmProject *project = ActiveProject())
            project->PasteSection(sender, source, owner, item);
    };
    InitBusiEnv();
    CreateDockedForms();
    FFirstShow = true;
    FitFirstStartLayout();
    SetupAutoSave();
    SetupAutoBackup();
    FRibbon->SetActiveTab(QStringLiteral("首页"));
    if (FNavigator)
        FNavigator->OpenLibrary();
    if (GlobalCalcObj)
        HookExtraExprFunctions(GlobalCalcObj);
    if (QsHistoryPrj)
        QsHistoryPrj->Attach(FRibbon->ApplicationMenu(), [this](const QString &path) { OpenProjectFile(path); });
    // The column-width check follows the settings the program runs on: the file as the
    // start-up read it, or the shipped settings when it did not read (already reported).
    if (QAction *remember = Command(QStringLiteral("cxRemember"))) {
        QString value;
        remember->setChecked(GetSysDefSetting(QStringLiteral("RememberColWidth"), value) && value == SettingYes);
    }
    UpdateActions();
}

void TfrmMain::CreateCommands()
{
    using namespace QsRules;
    TQsCommandRegistry &c = *FCommands;
    CreateProjectCommands();
    connect(c.Add(QStringLiteral("AcOpenQsFile"), QStringLiteral("打开"), Always, QStringLiteral("open"),
                  QKeySequence::Open),
            &QAction::triggered, this, &TfrmMain::OpenFileCommand);
    connect(c.Add(QStringLiteral("AcCloseQsFile"), QStringLiteral("关闭"), HasActiveChild, QStringLiteral("close")),
            &QAction::triggered, this, &TfrmMain::CloseCommand);
    connect(c.Add(QStringLiteral("AcSaveQsFile"), QStringLiteral("保存"), HasActiveChild, QStringLiteral("save"),
                  QKeySequence::Save),
            &QAction::triggered, this, [this] { SaveCommand(false); });
    connect(c.Add(QStringLiteral("AcSaveAsQsFile"), QStringLiteral("另存为"), HasActiveChild, QStringLiteral("saveas")),
            &QAction::triggered, this, [this] { SaveCommand(true); });
    connect(c.Add(QStringLiteral("AcExit"), QStringLiteral("退出"), Always, QStringLiteral("exit")), &QAction::triggered,
            this, &QWidget::close);

    const struct
    {
        const char *Name;
        const char *Caption;
        const char *Icon;
        const char *Panel;
    } panels[] = {
        {"actShowQuotaListGuide", "清单定额导航", "navigator", "PrjSelQuotaListing"},
        {"actShowProjectCharacter", "项目特征", "characters", "ProjectCharacter"},
        {"actShowVirtualKB", "虚拟键盘", "keyboard", "VirtualKeyBD"},
        {"actShowCharMap", "常用字符", "charmap", "CharMap"},
        {"actShowFormalChar", "常用符号", "symbols", "FormalChar"},
    };
    for (const auto &panel : panels)
        connect(c.Add(QString::fromUtf8(panel.Name), QString::fromUtf8(panel.Caption), Always,
                      QString::fromLatin1(panel.Icon)),
                &QAction::triggered, this, [this, name = QString::fromLatin1(panel.Panel)] { ShowPanel(name); });

    connect(c.Add(QStringLiteral("actResetLayOut"), QStringLiteral("恢复默认布局"), Always, QStringLiteral("layoutreset")),
            &QAction::triggered, this, &TfrmMain::ResetLayOut);
    connect(c.Add(QStringLiteral("actSaveLayOut"), QStringLiteral("保存布局"), Always, QStringLiteral("layoutsave")),
            &QAction::triggered, this, &TfrmMain::SaveLayOut);
    connect(c.Add(QStringLiteral("actManageLayOut"), QStringLiteral("维护布局"), Always, QStringLiteral("layoutmanage")),
            &QAction::triggered, this, &TfrmMain::ManageLayOut);

    connect(c.Add(QStringLiteral("AcWindowCascade"), QStringLiteral("层叠"), HasActiveChild, QStringLiteral("cascade")),
            &QAction::triggered, this, &TfrmMain::CascadeWindows);
    connect(c.Add(QStringLiteral("AcWindowTileHorizontal"), QStringLiteral("水平平铺"), HasActiveChild,
                  QStringLiteral("tileh")),
            &QAction::triggered, this, &TfrmMain::TileWindowsHorizontally);
    connect(c.Add(QStringLiteral("AcWindowTileVertical"), QStringLiteral("垂直平铺"), HasActiveChild,
                  QStringLiteral("tilev")),
            &QAction::triggered, this, &TfrmMain::TileWindowsVertically);
    connect(c.Add(QStringLiteral("AcWindowMinimizeAll"), QStringLiteral("全部最小化"), HasActiveChild,
                  QStringLiteral("minimizeall")),
            &QAction::triggered, this, &TfrmMain::MinimizeAllWindows);
    connect(c.Add(QStringLiteral("AcWindowArrangeAll"), QStringLiteral("重排窗口"), HasActiveChild,
                  QStringLiteral("arrange")),
            &QAction::triggered, this, &TfrmMain::ArrangeWindowIcons);

    connect(c.Add(QStringLiteral("HelpAbout1"), QStringLiteral("关于本系统"), Always, QStringLiteral("about")),
            &QAction::triggered, this, &TfrmMain::ShowAbout);
    connect(c.Add(QStringLiteral("AcHelpFile"), QStringLiteral("帮助文件"), Always, QStringLiteral("about"),
                  QKeySequence::HelpContents),
            &QAction::triggered, this,
            [] { OpenProgramDocument(HelpFileName.toString(), QStringLiteral("找不到帮助文件!")); });
    connect(c.Add(QStringLiteral("actUpdateDoc"), QStringLiteral("版本说明"), Always, QStringLiteral("characters")),
            &QAction::triggered, this,
            [] { OpenProgramDocument(VersionNotesFileName.toString(), QStringLiteral("找不到更新说明文件!")); });

    // The column-width check is kept with the settings; it is not shown.
    QAction *remember = c.Add(QStringLiteral("cxRemember"), QStringLiteral("记住列宽"));
    remember->setCheckable(true);
    connect(remember, &QAction::triggered, this, &TfrmMain::StoreRememberColWidth);
}

void TfrmMain::BuildRibbon()
{
    for (const TRibbonGroupRow &row : kRibbon) {
        QList<QAction *> actions;
        for (const char *name : row.Commands)
            if (QAction *action = Command(QString::fromLatin1(name)))
                actions.append(action);
        if (actions.isEmpty())
            continue;
        TQsRibbonGroup *group = FRibbon->AddGroup(FRibbon->AddTab(QString::fromUtf8(row.Tab)), QString::fromUtf8(row.Group));
        for (QAction *action : actions)
            if (QToolButton *button = group->AddAction(action); action->menu())
                button->setPopupMode(QToolButton::InstantPopup);
    }
    for (const char *name : kApplicationMenu)
        if (QAction *action = Command(QString::fromLatin1(name)))
            FRibbon->ApplicationMenu()->AddAction(action);
    if (QAction *exit = Command(QStringLiteral("AcExit"))) {
        FRibbon->ApplicationMenu()->AddSeparator();
        FRibbon->ApplicationMenu()->AddAction(exit);
    }
    for (const char *name : kQuickAccess)
        if (QAction *action = Command(QString::fromLatin1(name)))
            FRibbon->QuickAccessBar()->addAction(action);
    // The window's shortcuts work wherever the focus is.
    addActions(FCommands->Actions());
}

QAction *TfrmMain::Command(const QString &name) const
{
    return FCommands->Find(name);
}

// ---- Docked panels ----------------------------------------------------------------------------

void TfrmMain::CreateDockedForms()
{
    if (!FDocks.isEmpty())
        return;
    QDockWidget *navigator = nullptr;
    QDockWidget *characters = nullptr;
    QList<QDockWidget *> inputs;
    for (const char *name : kCreateOrder) {
        const auto *panel = std::find_if(std::begin(QsDockPanels), std::end(QsDockPanels),
                                         [&](const TQsDockPanel &p) { return qstrcmp(p.Name, name) == 0; });
        auto *dock = new QDockWidget(QString::fromUtf8(panel->Caption), this);
        dock->setObjectName(QString::fromLatin1(panel->Key));
        dock->setProperty("qsPanelName", QString::fromLatin1(panel->Name));
        dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
        QWidget *content = nullptr;
        if (qstrcmp(panel->Name, "PrjSelQuotaListing") == 0) {
            // Lists the editions and opens the default one.
            FNavigator = new TfrmPrjSelQuotaListing(dock);
            content = FNavigator;
            navigator = dock;
        } else if (qstrcmp(panel->Name, "ProjectCharacter") == 0) {
            FCharacters = new TFrmProjectCharacter(dock);
            content = FCharacters;
            characters = dock;
        } else {
            if (qstrcmp(panel->Name, "CharMap") == 0)
                content = new TfrmCharMap(dock);
            else if (qstrcmp(panel->Name, "FormalChar") == 0)
                content = new TfrmFormalChar(dock);
            else
                content = new TfrmVirtualKeyBd(dock);
            inputs.append(dock);
        }
        dock->setWidget(content);
        addDockWidget(Qt::BottomDockWidgetArea, dock);
        FDocks.append(dock);
    }
    if (FNavigator) {
        FNavigator->OnGetActiveProject = [this]() -> TQsProject * {
            const TfrmProject *window = ActiveProject();
            return window ? window->GetProject() : nullptr;
        };
        FNavigator->OnPutLibraryItem = [this](TLibraryItemCommand command, TLibraryGridSource source,
                                              bool fromDoubleClick) {
            if (FNavigator)
                PutNavigatorItem(ActiveProject(), *FNavigator, command, source, fromDoubleClick);
        };
    }
    // The navigator fills the bottom; the characteristics beside it, the three input
    // panels as tabs of one place with them.
    if (navigator && characters)
        splitDockWidget(navigator, characters, Qt::Horizontal);
    for (QDockWidget *input : inputs)
        if (characters)
            tabifyDockWidget(characters, input);
    for (QDockWidget *dock : FDocks) {
        const QString name = dock->property("qsPanelName").toString();
        const auto *panel = std::find_if(std::begin(QsDockPanels), std::end(QsDockPanels),
                                         [&](const TQsDockPanel &p) { return name == QLatin1String(p.Name); });
        dock->setVisible(panel->VisibleAtStart);
    }
    if (navigator && characters)
        resizeDocks({navigator, characters}, {width() * 2 / 3, width() / 3}, Qt::Horizontal);
    // A panel the user moves, docks elsewhere or floats keeps the place given to it.
    for (QDockWidget *dock : FDocks) {
        connect(dock, &QDockWidget::topLevelChanged, this, [this] { FFirstStartLayout = false; });
        connect(dock, &QDockWidget::dockLocationChanged, this, [this] { FFirstStartLayout = false; });
    }
    if (characters)
        connect(characters, &QDockWidget::visibilityChanged, this, [this, characters](bool visible) {
            if (!visible)
                return;
            // Hidden at start, the panel had no width of its own beside the navigator.
            if (!characters->isFloating() && characters->width() < kCharacterPanelWidth)
                resizeDocks({characters}, {kCharacterPanelWidth}, Qt::Horizontal);
            // A panel that comes into view shows the item under the cursor of the window in
            // front, not the one it was last given.
            if (const TfrmProject *project = ActiveProject())
                ShowItemCharacters(project->CurrentSubItem());
        });
}

void TfrmMain::FreeDockedForms()
{
    for (const char *name : kFreeOrder)
        if (QDockWidget *dock = DockPanel(QString::fromLatin1(name)))
            delete dock->widget();
    qDeleteAll(FDocks);
    FDocks.clear();
}

QDockWidget *TfrmMain::DockPanel(const QString &name) const
{
    for (QDockWidget *dock : FDocks)
        if (dock->property("qsPanelName").toString() == name)
            return dock;
    return nullptr;
}

QDockWidget *TfrmMain::DockPanelByKey(const QString &key) const
{
    for (QDockWidget *dock : FDocks)
        if (dock->objectName() == key)
            return dock;
    return nullptr;
}

void TfrmMain::SetPanelWidget(const QString &name, QWidget *widget)
{
    QDockWidget *dock = DockPanel(name);
    if (!dock)
        return;
    QWidget *old = dock->widget();
    dock->setWidget(widget);
    if (old && old != widget)
        delete old;
}

QWidget *TfrmMain::PanelWidget(const QString &name) const
{
    const QDockWidget *dock = DockPanel(name);
    return dock ? dock->widget() : nullptr;
}

void TfrmMain::ShowPanel(const QString &name)
{
    QDockWidget *panel = DockPanel(name);
    if (!panel)
        return;
    const bool isInput = std::any_of(std::begin(kInputPanels), std::end(kInputPanels),
                                     [&](const char *input) { return name == QLatin1String(input); });
    if (isInput) {
        // The other input panels that are docked: hide one, show the wanted one, show the
        // other again, so that the wanted one joins the place where they are docked. The
        // keyboard's command does this only for panels that are showing.
        for (const char *otherName : kInputPanels) {
            QDockWidget *other = DockPanel(QString::fromLatin1(otherName));
            if (!other || other == panel || other->isFloating())
                continue;
            if (name == QLatin1String("VirtualKeyBD") && other->isHidden())
                continue;
            other->hide();
            tabifyDockWidget(other, panel);
            panel->show();
            other->show();
        }
    }
    if (panel->isHidden())
        panel->show();
    panel->raise();
}

TfrmPrjSelQuotaListing *TfrmMain::Navigator() const
{
    return FNavigator.data();
}

TFrmProjectCharacter *TfrmMain::CharacterPanel() const
{
    return FCharacters.data();
}

void TfrmMain::ShowItemCharacters(TQsSubItem *item)
{
    // A hidden panel is not kept up to date: it shows the item the cursor meets after it
    // has been opened.
    QDockWidget *dock = DockPanel(QStringLiteral("ProjectCharacter"));
    if (FCharacters && dock && dock->isVisible())
        FCharacters->ShowCharacters(item);
}

void TfrmMain::ClearItemCharacters()
{
    if (FCharacters)
        FCharacters->ClearCharacters();
}

bool TfrmMain::GetSpecialtyList(QStringList *list) const
{
    if (!list)
        return false;
    list->clear();
    if (FNavigator)
        *list = FNavigator->SpecialtyNames();
    return true;
}

void TfrmMain::ProjectWindowActivated(TfrmProject *window)
{
    if (!window || FOpeningProject)
        return;
    window->FormActivate();
    // The characteristics panel shows the item under the cursor of the window in front.
    ShowItemCharacters(window->CurrentSubItem());
}

// ---- Project windows --------------------------------------------------------------------------

QList<TfrmProject *> TfrmMain::ProjectWindows() const
{
    QList<TfrmProject *> windows;
    for (QMdiSubWindow *window : OpenSubWindows(FMdiArea))
        if (TfrmProject *project = ProjectOf(window))
            windows.append(project);
    return windows;
}

TfrmProject *TfrmMain::ActiveProject() const
{
    const QMdiSubWindow *current = FMdiArea->currentSubWindow();
    return current && !current->isHidden() ? ProjectOf(current) : nullptr;
}

QWidget *TfrmMain::ActiveProjectWindow() const
{
    return ActiveProject();
}

bool TfrmMain::IsFileOpen(const QString &path) const
{
    for (const TfrmProject *window : ProjectWindows())
        if (SameFilePath(window->GetDocument()->GetFileName(), path))
            return true;
    return false;
}

bool TfrmMain::IsProjectNameOpen(const QString &name) const
{
    for (const TfrmProject *window : ProjectWindows())
        if (window->GetProject() && window->GetProject()->GetName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TfrmMain::MakeUniqueProjectName(const QString &name) const
{
    QString result = name;
    for (int i = 0; i < 100 && IsFileOpen(result); ++i)
        result += QStringLiteral("_新");
    return result;
}

void TfrmMain::ApplyNotationToOthers(QWidget *sender)
{
    for (TfrmProject *window : ProjectWindows())
        if (window != sender)
            window->ToggleNotationRows();
}

void TfrmMain::ApplyCreatorToOthers(QWidget *sender)
{
    for (TfrmProject *window : ProjectWindows())
        if (window != sender)
            window->ToggleCreatorRows();
}

void TfrmMain::ActivateProjectWindow(const QString &path)
{
    for (QMdiSubWindow *window : OpenSubWindows(FMdiArea)) {
        TfrmProject *project = ProjectOf(window);
        if (project && SameFilePath(project->GetDocument()->GetFileName(), path)) {
            if (window->isMinimized())
                window->showNormal();
            FMdiArea->setActiveSubWindow(window);
            window->raise();
            return;
        }
    }
}

TfrmProject *TfrmMain::CreateProjectWindow(const QString &caption)
{
    auto *project = new TfrmProject;
    project->setWindowTitle(caption);
    project->SetNavigator(FNavigator);
    // The project goes with the window (its document is a member of the window): the
    // characteristics panel checks that its item still exists, so one of the closed project
    // is forgotten and the panel's commands go off with it.
    if (TFrmProjectCharacter *panel = FCharacters.data())
        connect(project, &QObject::destroyed, panel, &TFrmProjectCharacter::UpdateActions);
    QMdiSubWindow *window = FMdiArea->addSubWindow(project);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(QsIcon(QStringLiteral("program")));
    // A new window fills the area unless the user has arranged the others.
    const QList<QMdiSubWindow *> open = OpenSubWindows(FMdiArea);
    const bool arranged = std::any_of(open.cbegin(), open.cend(),
                                      [&](QMdiSubWindow *other) { return other != window && !other->isMaximized(); });
    if (arranged)
        window->show();
    else
        window->showMaximized();
    FMdiArea->setActiveSubWindow(window);
    return project;
}

void TfrmMain::HookProjectSteps(TfrmProject *window)
{
    TQsProject *project = window ? window->GetProject() : nullptr;
    if (TQsSubSectionList *sections = project ? project->GetSections() : nullptr)
        sections->OnStep = [](TObject *, int) {
            if (IsProgressShowing())
                StepProgress(1);
        };
}

TfrmProject *TfrmMain::OpenCommandLineFile(const QString &path)
{
    const QString fullPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    TfrmProject *window = nullptr;
    bool opened = false;
    {
        const QScopedValueRollback<bool> opening(FOpeningProject, true);
        window = CreateProjectWindow(fullPath.isEmpty() ? QStringLiteral("新项目") : fullPath);
        if (fullPath.isEmpty() || !QFileInfo(fullPath).isFile()) {
            opened = fullPath.isEmpty() || window->OpenFile(fullPath);
        } else {
            // The window is painted before the read (the new project window, and where a
            // menu or a dialog was), then the file is read behind the progress window.
            PaintNow();
            const TProgressScope progress(QStringLiteral("正在打开文件，请稍候...."));
            if (TQsProject *project = window->GetProject())
                project->OnStepSysBar = [](TObject *, const QString &, int step) {
                    if (IsProgressShowing())
                        StepProgress(step);
                };
            opened = window->OpenFile(fullPath);
        }
    }
    if (!opened) {
        // The window has reported it; it goes without asking about a project it never held.
        delete window->parentWidget();
        UpdateActions();
        return nullptr;
    }
    if (!fullPath.isEmpty() && !QFileInfo(fullPath).isFile())
        window->GetDocument()->SetFileName(fullPath);
    FRibbon->SetDocumentName(fullPath);
    HookProjectSteps(window);
    // The navigator takes the project's edition and pricing kind.
    if (window == ActiveProject())
        window->FormActivate();
    UpdateActions();
    return window;
}

void TfrmMain::OpenProjectFile(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    if (IsFileOpen(fullPath)) {
        ActivateProjectWindow(fullPath);
        FRibbon->SetDocumentName(fullPath);
    } else {
        TfrmProject *window = OpenCommandLineFile(fullPath);
        if (!window)
            return;   // reported by the window; nothing is remembered of a failed open
    }
    if (WorkDirReader)
        WorkDirReader->Add(fullPath);
    HookProjectSteps(ActiveProject());
    UpdateActions();
}

QString TfrmMain::GetCmdLineProjectFile() const
{
    const QString joined = FArguments.join(u' ').trimmed();
    return joined.isEmpty() ? QString() : QFileInfo(joined).absoluteFilePath();
}

namespace {

QString RecoveryQuestion(const std::vector<TLeftAutoSaveCopy> &copies)
{
    // The question names the files the user knows.
    QStringList names;
    for (const TLeftAutoSaveCopy &copy : copies)
        names << (copy.Source.isEmpty() ? AutoSaveCopyProjectName(copy.Path) + ProjectFileExt.toString()
                                        : QFileInfo(copy.Source).fileName());
    QString question = QStringLiteral("上次打开工程未保存,是否调入?");
    if (!names.isEmpty())
        question += QStringLiteral("\n\n") + names.join(u'\n');
    return question;
}

} // namespace

void TfrmMain::RecoverAutoSavedProjects()
{
    // Each copy is this start's from here on: its lock keeps other starts off it.
    std::vector<TLeftAutoSaveCopy> copies = LeftAutoSaveCopies();
    if (copies.empty())
        return;
    if (!ConfirmYesNo(RecoveryQuestion(copies))) {
        // The user has chosen to give them up.
        for (const TLeftAutoSaveCopy &copy : copies)
            RemoveAutoSaveCopy(copy.Path);
        return;
    }
    for (TLeftAutoSaveCopy &copy : copies) {
        // A copy that cannot be read stays where it is (offered again, or given up by No).
        TfrmProject *window = OpenCommandLineFile(copy.Path);
        if (!window)
            continue;
        // Named after the project file, and said to be recovered; a save goes to that
        // file when it is known.
        const QString name = copy.Source.isEmpty() ? AutoSaveCopyProjectName(copy.Path)
                                                   : QFileInfo(copy.Source).completeBaseName();
        window->SetNewDocumentName(name + QStringLiteral("(恢复)"));
        // The copy now belongs to the recovered document: it is auto-saved into it and goes
        // when the project has been saved or its window is closed.
        window->GetDocument()->AdoptRecoveryFile(copy.Path, copy.Source, std::move(copy.Lock));
        FRibbon->SetDocumentName(window->windowTitle());
    }
    UpdateActions();
}

QString TfrmMain::SaveFileDlg(QWidget *parent, const QString &caption, const QString &fileName, const QString &filter)
{
    if (SaveDialog)
        return SaveDialog(parent, caption, fileName, filter);
    // The project window asks before it replaces a file.
    return QFileDialog::getSaveFileName(parent ? parent : this, caption, fileName, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

// ---- Commands ---------------------------------------------------------------------------------

void TfrmMain::OpenFileCommand()
{
    // The folder of the project in front, else the default save folder or the documents.
    const TfrmProject *active = ActiveProject();
    const QString folder = ProjectStartFolder(active && active->GetDocument() && !active->GetDocument()->GetIsNew()
                                                  ? active->GetDocument()->GetFileName()
                                                  : QString());
    const QString path = OpenDialog ? OpenDialog(this, QStringLiteral("打开"), folder, kProjectFilter)
                                    : QFileDialog::getOpenFileName(this, QStringLiteral("打开"), folder, kProjectFilter);
    if (path.isEmpty())
        return;
    OpenExistingProjectFile(path);
}

bool TfrmMain::OpenExistingProjectFile(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        ShowInformation(QStringLiteral("该文件不存在!"));
        return false;
    }
    OpenProjectFile(path);
    return true;
}

void TfrmMain::NewProjectCommand()
{
    // The dialog goes when the command ends, whatever the answer; the new window has its own
    // copy of the project by then.
    TfrmNewGC dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TQsProject *source = dialog.Project();
    TfrmProject *window = OpenCommandLineFile(QString());
    if (!window)
        return;
    window->SetNewDocumentName(source->GetName());
    window->InitNewProject(source);
    // The navigator takes the new project's edition and pricing kind.
    window->FormActivate();
    ClearItemCharacters();
    FRibbon->SetDocumentName(window->windowTitle());
    window->cvgCalcBook->setFocus();
    UpdateActions();
}

void TfrmMain::SaveCommand(bool saveAs)
{
    TfrmProject *window = ActiveProject();
    if (!window)
        return;
    if (saveAs ? window->SaveAs() : window->Save())
        FRibbon->SetDocumentName(window->GetDocument()->GetFileName());
}

void TfrmMain::CloseCommand()
{
    // A close the user cancels leaves the window, and the panel showing its item, as they
    // were.
    QMdiSubWindow *window = FMdiArea->currentSubWindow();
    if (window && window->close())
        ClearItemCharacters();
    UpdateActions();
}

void TfrmMain::ShowAbout()
{
    TfrmAbout about(this);
    about.exec();
}

// ---- Layouts ----------------------------------------------------------------------------------

void TfrmMain::SaveLayOut()
{
    QString name;
    if (!InputFileName(QStringLiteral("保存布局"), QStringLiteral("请输入布局名称："), name))
        return;
    const QString path = LayoutPathOf(name);
    if (path.isEmpty()) {
        ShowWarning(QStringLiteral("布局名称“%1”不能用作文件名！").arg(name));
        return;
    }
    QString error;
    if (!SaveLayoutFile(this, path, &error)) {
        ShowError(QStringLiteral("保存布局失败：%1").arg(error));
        return;
    }
    ShowInformation(QStringLiteral("保存布局成功！"));
}

bool TfrmMain::LoadLayOut(const QString &path)
{
    QString error;
    if (LoadLayoutFile(this, path, &error)) {
        // The sizes of the layout stand from now on.
        FFirstStartLayout = false;
        return true;
    }
    ShowError(QStringLiteral("布局文件“%1”不能加载（%2），窗体布局保持不变。").arg(path, error));
    return false;
}

void TfrmMain::ResetLayOut()
{
    if (QFileInfo::exists(DefaultLayoutPath()))
        LoadLayOut(DefaultLayoutPath());
}

void TfrmMain::ManageLayOut()
{
    TfrmManageLayout dialog(this);
    if (dialog.exec() == QDialog::Accepted && QFileInfo(dialog.Result()).isFile())
        LoadLayOut(dialog.Result());
}

// ---- Windows ----------------------------------------------------------------------------------

void TfrmMain::CascadeWindows()
{
    CascadeSubWindows(FMdiArea);
}

void TfrmMain::TileWindowsHorizontally()
{
    TileSubWindows(FMdiArea, Qt::Horizontal);
}

void TfrmMain::TileWindowsVertically()
{
    TileSubWindows(FMdiArea, Qt::Vertical);
}

void TfrmMain::MinimizeAllWindows()
{
    MinimizeSubWindows(FMdiArea);
}

void TfrmMain::ArrangeWindowIcons()
{
    ArrangeIcons(FMdiArea);
}

// ---- Timers -----------------------------------------------------------------------------------

void TfrmMain::SetupAutoSave()
{
    QString value;
    AutoSaveInterval = GetSysDefSetting(QStringLiteral("AutoSaveInterval"), value) ? value.trimmed().toInt() : 0;
    FAutoSaveTimer->SetInterval(MinutesToMs(AutoSaveInterval));
    if (AutoSaveInterval > 0)
        FAutoSaveTimer->Start();
    else
        FAutoSaveTimer->Stop();
}

void TfrmMain::SetupAutoBackup()
{
    FAutoBackupTimer->Stop();
    FAutoBackupTimer->SetInterval(0);
    FAutoBackupInterval = 0;
    QString on;
    QString minutes;
    if (GetSysDefSetting(QStringLiteral("AutoBackUp"), on) && on == SettingYes &&
        GetSysDefSetting(QStringLiteral("AutoBackUpInterval"), minutes)) {
        FAutoBackupInterval = std::max(0, minutes.trimmed().toInt());
        FAutoBackupTimer->SetInterval(MinutesToMs(FAutoBackupInterval));
        FAutoBackupTimer->Start();
    }
}

void TfrmMain::AutoSaveTick()
{
    // Long work under way (an open, a save) leaves its document alone: the next tick saves.
    if (AutoSaveInterval == 0 || IsProgressShowing())
        return;
    // A copy that cannot be written says so once, with its reason; the ticks after it stay
    // quiet until a copy of that project has been written again.
    const QString failed = QStringLiteral("自动保存错误。");
    try {
        const QList<TfrmProject *> windows = ProjectWindows();
        QString savedInto;
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            TQsDocument *document = (*it)->GetDocument();
            const int result = document->AutoSave();
            if (result == TQsDocument::asFailed)
                ShowError(failed + QLatin1Char('\n') + document->LastError());
            else if (result == TQsDocument::asSaved)
                savedInto = QFileInfo(document->GetAutoSavePath()).absolutePath();
        }
        // Where the copies went: a temporary folder is said to be one.
        if (!savedInto.isEmpty()) {
            const QString folder = QDir::toNativeSeparators(IncludeTrailingSlash(savedInto));
            statusBar()->showMessage(SameFilePath(savedInto, PrivateTempFolder())
                                         ? QStringLiteral("已自动保存到临时文件夹（清空后无法恢复）：%1").arg(folder)
                                         : QStringLiteral("已自动保存到：%1").arg(folder));
        }
    } catch (const std::exception &error) {
        ShowError(failed + QLatin1Char('\n') + UnexpectedErrorText(&error));
    }
}

void TfrmMain::AutoBackupTick()
{
    if (FAutoBackupInterval == 0 || FAutoBackupBusy)
        return;
    FAutoBackupBusy = true;
    FAutoBackupTimer->Stop();
    try {
        for (TfrmProject *window : ProjectWindows())
            window->AutoBackup();
    } catch (const std::exception &error) {
        ShowError(UnexpectedErrorText(&error));
    }
    FAutoBackupBusy = false;
    if (FAutoBackupInterval > 0)
        FAutoBackupTimer->Start();
}

// ---- State ------------------------------------------------------------------------------------

TQsWindowState TfrmMain::CurrentState() const
{
    TQsWindowState state;
    state.ChildCount = int(OpenSubWindows(FMdiArea).size());
    const QMdiSubWindow *current = FMdiArea->currentSubWindow();
    state.HasActiveChild = current && !current->isHidden();
    if (const TfrmProject *project = ActiveProject()) {
        state.ActiveIsProject = true;
        state.AuditMode = project->GetAuditMode();
        state.AuditInitPending = project->Wiring()->GetAuditInitPending();
        state.QuotaRowSelected = project->IsQuotaRowSelected();
        state.ExprCellCurrent = project->Wiring()->CanInsertNote();
        state.CanPaste = project->CanPasteItems();
    }
    return state;
}

void TfrmMain::UpdateActions()
{
    const TQsWindowState state = CurrentState();
    FCommands->Update(state);
    const TfrmProject *project = ActiveProject();
    FPricingPanel->setText(state.HasActiveChild && project ? project->GetCostPattern() + QStringLiteral("计价")
                                                           : QString());
}

void TfrmMain::UpdateCaption()
{
    const QString document = FRibbon->DocumentName();
    setWindowTitle(document.isEmpty() ? ProductTitle() : ProductTitle() + QStringLiteral(" - ") + document);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FRibbon->SetColorScheme(OrangeRibbonScheme.toString());
    SetSkin(OrangeSkinName.toString());
    UpdateCaption();
    // The files open once the window has painted, under the progress window.
    if (FFirstShow && !FFirstShowQueued) {
        FFirstShowQueued = true;
        QueueFirstShow();
    }
}

void TfrmMain::QueueFirstShow()
{
    // The window system shows the window some time after show(): its first expose paints
    // it, and the files open after that (a large project read before it left the window
    // black while it loaded).
    QWindow *handle = windowHandle();
    if (handle && !handle->isExposed()) {
        handle->installEventFilter(this);
        return;
    }
    QTimer::singleShot(0, this, &TfrmMain::RunFirstShow);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        // Queued: the expose paints the window when this filter has let it through.
        QTimer::singleShot(0, this, &TfrmMain::RunFirstShow);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A maximised window gets its size from the window system after its first show.
    FitFirstStartLayout();
}

bool TfrmMain::event(QEvent *event)
{
    // A press on the window itself, outside its widgets, is on a panel's separator: the
    // user sizes the panels from now on.
    if (event->type() == QEvent::MouseButtonPress)
        FFirstStartLayout = false;
    return QMainWindow::event(event);
}

void TfrmMain::PaintNow()
{
    if (!isVisible())
        return;
    // Laid out first, so that what is painted is where it stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    repaint();
}

void TfrmMain::FitFirstStartLayout()
{
    if (!FFirstStartLayout)
        return;
    QDockWidget *navigator = DockPanel(QStringLiteral("PrjSelQuotaListing"));
    if (!navigator || navigator->isFloating() || dockWidgetArea(navigator) != Qt::BottomDockWidgetArea)
        return;
    resizeDocks({navigator}, {std::min(kBottomPanelHeight, height() * kNavigatorHeightPercent / 100)}, Qt::Vertical);
}

void TfrmMain::RunFirstShow()
{
    if (!FFirstShow)
        return;
    FFirstShow = false;
    const QString path = GetCmdLineProjectFile();
    // A path of no file is said to be missing, as the open command says it.
    // Once a start: where no lasting folder can be had, the copies live only until the
    // temporary folder is emptied, and the user is told.
    const QString warning = StateFolderWarning();
    if (!warning.isEmpty())
        ShowWarning(warning);
    if (path.isEmpty())
        RecoverAutoSavedProjects();
    else
        OpenExistingProjectFile(path);
    UpdateActions();
}

void TfrmMain::EndSession()
{
    for (TfrmProject *window : ProjectWindows()) {
        if (window->GetProject() && window->GetProject()->GetModified())
            window->GetDocument()->AutoSaveForSessionEnd();
        window->SetCloseWithoutQuestion(true);
    }
    close();
    QApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Each project window asks about its unsaved project; one that is kept open keeps the
    // program running.
    FMdiArea->closeAllSubWindows();
    if (!OpenSubWindows(FMdiArea).isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
