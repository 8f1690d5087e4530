/*
 * Runs the main window through its life: start-up, settings fallback, opening and saving projects,
 * ribbon and dock panels, closing, the about box and shortcuts. A test calls Start(), which
 * returns the window held by FMain, then triggers commands by name and reads the result from the
 * window, its projects and globals such as SysStbFile, WorkDirReader and AutoSaveInterval. Those
 * globals belong to the window's lifetime, while the program units, GlobalCalcObj among them, are
 * up before Start() and outlive FMain.reset(). Message boxes are answered and recorded through
 * FMessages, and the file dialog is replaced by the SaveDialog callback, so no test waits for a
 * person.
 */
#include "tstMainFixture.h"

#include "fmAbout.h"
#include "fmProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "fmMsg.h"
#include "unAppStartup.h"
#include "unQsHistory.h"
#include "unQsRibbon.h"

#include "UnQsColorList.h"
#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unOptionList.h"
#include "unProgressService.h"
#include "unQnWorkDirReader.h"
#include "unQsClipBoard.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsStbFile.h"
#include "unQsCalcExprBookDataView.h"

#include <QAction>
#include <QMenu>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Returns the subset of names whose command exists and is enabled, in the order given. A name that
// Command() does not know is dropped just like a disabled one, so an equal list also proves that
// each command exists, whereas an empty result does not tell the two cases apart.
QStringList EnabledCommands(const TfrmMain &window, const QStringList &names)
{
    QStringList enabled;
    for (const QString &name : names)
        if (QAction *action = window.Command(name); action && action->isEnabled())
            enabled.append(name);
    return enabled;
}

} // namespace

// ---- The entry sequence ------------------------------------------------------------------

TEST_F(MainWindowTest, StartUpBuildsTheEnvironmentAndShutDownFreesIt)
{
    // These checks come before Start() on purpose: they show that the units do not depend on the
    // window.
    EXPECT_TRUE(ProgramUnitsUp());
    EXPECT_NE(ProgressWindow(), nullptr);
    EXPECT_NE(QsHistoryPrj, nullptr);
    // The cast turns the window pointer into its interface pointer before the comparison. With
    // several base classes the two addresses may differ, so the service has to be compared as an
    // IProgressService.
    EXPECT_EQ(ProgressService(), static_cast<IProgressService *>(ProgressWindow()));
    ASSERT_NE(GlobalCalcObj, nullptr) << "the business units are up before the window";

    TfrmMain *window = Start();
    EXPECT_EQ(MainServices(), window);
    // Settings, option lists, colour rules, recent projects, clipboards.
    ASSERT_NE(SysStbFile, nullptr);
    EXPECT_EQ(SysStbFile->GetFileName(), DataPath(SettingsFileName.toString()));
    ASSERT_NE(GlobalOptionList, nullptr);
    ASSERT_NE(GlobalOptionList->FindOption(QStringLiteral("单位列表")), nullptr);
    EXPECT_GT(GlobalOptionList->FindOption(QStringLiteral("单位列表"))->Count(), 0);
    EXPECT_NE(GlobalOptionList->FindOption(QStringLiteral("中文输入法")), nullptr);
    ASSERT_NE(GlobalColorList, nullptr);
    EXPECT_GT(GlobalColorList->Count(), 0);
    ASSERT_NE(WorkDirReader, nullptr);
    EXPECT_EQ(WorkDirReader->FileName(), DataPath(QStringLiteral("History.xml")));
    EXPECT_NE(SectionClipBoard, nullptr);
    EXPECT_NE(SubItemClipBoard, nullptr);
    EXPECT_NE(SubSpecClipBoard, nullptr);
    EXPECT_TRUE(SectionClipBoard->OnAfterPasteItemAssign);
    // The calculator knows the extra functions.
    double value = 0;
    // Calc() reports success as 0 and hands the result back through value, so both are checked: 2
    // to the power of 10 is 1024.
    EXPECT_EQ(GlobalCalcObj->Calc(nullptr, QStringLiteral("_POWER(2,10)"), value), 0);
    EXPECT_EQ(value, 1024);
    // Timers from the settings: auto-save every 10 minutes, no auto-backup.
    EXPECT_EQ(AutoSaveInterval, 10);
    EXPECT_TRUE(window->AutoSaveTimer()->IsActive());
    // The setting is in minutes and the timer in milliseconds: 10 * 60 * 1000 = 600000.
    EXPECT_EQ(window->AutoSaveTimer()->Interval(), 600000);
    EXPECT_FALSE(window->AutoBackupTimer()->IsActive());
    EXPECT_TRUE(window->Command(QStringLiteral("cxRemember"))->isChecked());
    EXPECT_EQ(window->Ribbon()->ActiveTab(), QStringLiteral("首页"));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();

    // The five panels with their keys and captions; only the navigator shows at first.
    const struct
    {
        // Name is the lookup name for DockPanel() and PanelWidget(), Key the one for
        // DockPanelByKey(); both have to lead to the same dock. The rows also stand in the order
        // in which the panels are expected to be freed at shut-down.
        const char *Name;
        const char *Caption;
        const char *Key;
        bool Visible;
    } panels[] = {
        {"VirtualKeyBD", "虚拟键盘", "{A938D961-B5FC-4529-87AC-0EF0DFE6271C}", false},
        {"FormalChar", "常用符号", "{B0687D6F-A554-4193-805F-6C3C1557CEC6}", false},
        {"CharMap", "常用字符", "{1418DCA5-F568-42DA-8FA8-ABC4C2462C08}", false},
        {"PrjSelQuotaListing", "清单定额导航", "{AF331E48-81D5-47CC-96AA-91B3C4695426}", true},
        {"ProjectCharacter", "项目特征", "{B21E09A0-74A8-4E13-B136-A1ECEFB5258E}", false},
    };
    // Collects panel names as their widgets are destroyed, so that both the replacement of one
    // panel's form and the order of the shut-down can be read from it.
    QStringList freed;
    for (const auto &panel : panels) {
        SCOPED_TRACE(panel.Name);
        QDockWidget *dock = window->DockPanelByKey(QString::fromLatin1(panel.Key));
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock, window->DockPanel(QString::fromLatin1(panel.Name)));
        EXPECT_EQ(dock->windowTitle(), QString::fromUtf8(panel.Caption));
        EXPECT_EQ(dock->isVisible(), panel.Visible);
        EXPECT_EQ(window->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
        ASSERT_NE(window->PanelWidget(QString::fromLatin1(panel.Name)), nullptr);
        // The name is captured by value because the signal arrives long after this loop has ended.
        // The widget is not touched in the handler, for by the time destroyed() is emitted only
        // its QObject part is left.
        QObject::connect(window->PanelWidget(QString::fromLatin1(panel.Name)), &QObject::destroyed,
                         [&freed, name = QString::fromLatin1(panel.Name)] { freed.append(name); });
    }
    // A panel's own form goes into its panel, and the earlier one goes.
    auto *form = new QLabel(QStringLiteral("导航"));
    // No events are processed between this call and the checks below, so the earlier widget has to
    // be deleted within the call itself; a deleteLater() would leave freed empty here.
    window->SetPanelWidget(QStringLiteral("PrjSelQuotaListing"), form);
    EXPECT_EQ(window->PanelWidget(QStringLiteral("PrjSelQuotaListing")), form);
    EXPECT_EQ(freed, QStringList{QStringLiteral("PrjSelQuotaListing")});
    // Emptied so that the shut-down list starts from nothing; otherwise the widget replaced above
    // would stand first in it.
    freed.clear();
    // The new form has no connection yet. It reports under the panel's name, which keeps the
    // expected list at five entries, with this panel in fourth place.
    QObject::connect(form, &QObject::destroyed, [&freed] { freed.append(QStringLiteral("PrjSelQuotaListing")); });

    // Shut-down: the environment goes with the window, the panels in their order.
    FMain.reset();
    // Comparing whole lists checks the order and also that each panel's widget is destroyed
    // exactly once.
    EXPECT_EQ(freed, (QStringList{QStringLiteral("VirtualKeyBD"), QStringLiteral("FormalChar"),
                                  QStringLiteral("CharMap"), QStringLiteral("PrjSelQuotaListing"),
                                  QStringLiteral("ProjectCharacter")}));
    EXPECT_EQ(MainServices(), nullptr);
    EXPECT_EQ(SysStbFile, nullptr);
    EXPECT_EQ(GlobalOptionList, nullptr);
    EXPECT_EQ(GlobalColorList, nullptr);
    EXPECT_EQ(WorkDirReader, nullptr);
    EXPECT_EQ(SectionClipBoard, nullptr);
    // GlobalCalcObj outlives the window, so the function hook must be empty by now; a hook left in
    // place could be called after the window's environment is gone.
    EXPECT_FALSE(GlobalCalcObj->OnCalcFunc);
    EXPECT_TRUE(ProgramUnitsUp()) << "the units stay until the entry frees them";
}

TEST_F(MainWindowTest, TheUnitsComeAndGoInOrder)
{
    // The entry's shut-down and a second start-up (the test program keeps them up around).
    FreeProgramUnits();
    EXPECT_FALSE(ProgramUnitsUp());
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(QsHistoryPrj, nullptr);
    EXPECT_EQ(GlobalCalcObj, nullptr);
    EXPECT_EQ(ProgressService(), nullptr);
    // Needed for more than the checks below: the other tests in this process expect the units to
    // be up before they call Start().
    InitProgramUnits();
    EXPECT_TRUE(ProgramUnitsUp());
    EXPECT_NE(GlobalCalcObj, nullptr);
    EXPECT_EQ(StartUpText(), QStringLiteral("正在启动系统，请稍候..."));
}

// A missing or damaged settings file is one error box; the program then runs on the
// settings as shipped (auto-save every 10 minutes, no auto-backup, column widths kept, the
// blank new-item row in the book) and leaves the file as it was.
TEST_F(MainWindowTest, AMissingOrDamagedSettingsFileIsOneErrorBoxThenTheShippedDefaults)
{
    const QString path = DataPath(SettingsFileName.toString());
    // The declaration is well formed, but both elements are left open, so the text breaks off in
    // the middle of the document.
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Settings>\n <SYSDEF>\n";
    // Both cases run in one test because they must end the same way: one error box and the same
    // defaults.
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "damaged");
        // The window of the previous pass goes first, so that its shut-down cannot touch the
        // settings file prepared below. Clearing the messages then lets the count of one box apply
        // to this pass alone.
        FMain.reset();
        FMessages.Clear();
        QFile::remove(path);
        if (!missing) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        // Set to the opposite of the expected default. When it reads true after the project is
        // opened, the program must have set it, and it is not a value left over from an earlier
        // test.
        ShowCreatorRows = false;
        TfrmMain *window = Start();
        // An ASSERT, because the lines below read the first message and would fail on an empty
        // list. The texts are printed on failure to show which boxes came up instead.
        ASSERT_EQ(FMessages.Shown().size(), 1) << FMessages.Texts().join(u'\n').toStdString();
        EXPECT_EQ(FMessages.Shown().first().Kind, TMsgKind::Error);
        EXPECT_TRUE(FMessages.Texts().first().contains(QStringLiteral("Tabulum2009.stb")));
        EXPECT_EQ(AutoSaveInterval, 10);
        EXPECT_TRUE(window->AutoSaveTimer()->IsActive());
        EXPECT_FALSE(window->AutoBackupTimer()->IsActive());
        EXPECT_TRUE(window->Command(QStringLiteral("cxRemember"))->isChecked());
        window->OpenProjectFile(MakeProject(QStringLiteral("新.qsf"), QStringLiteral("新")));
        ASSERT_NE(window->ActiveProject(), nullptr);
        EXPECT_TRUE(ShowCreatorRows);
        // Switching a view setting writes nothing over the file that did not read.
        window->Command(QStringLiteral("cxRemember"))->trigger();
        QFile file(path);
        // The marker "(none)" stands for a file that cannot be opened. In the missing case the
        // file must still be absent, so a newly written default file fails the test; in the
        // damaged case the bytes must be unchanged.
        EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)"),
                  missing ? QByteArray("(none)") : damaged);
    }
}

// ---- Opening projects ----------------------------------------------------------------------

TEST_F(MainWindowTest, TheCommandLineOpensItsProjectOnce)
{
    // A path with a blank that arrives unquoted, in two pieces.
    const QString path = MakeProject(QStringLiteral("工程 甲.qsf"), QStringLiteral("综合楼"));
    // The two arguments are joined again with a single blank: "工程" and "甲.qsf" give the file name
    // "工程 甲.qsf". One window rather than two shows that they were not taken as separate files.
    TfrmMain *window = Start({Path(QStringLiteral("工程")), QStringLiteral("甲.qsf")});
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    TfrmProject *project = window->ActiveProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetProject()->GetName(), QStringLiteral("综合楼"));
    EXPECT_EQ(project->windowTitle(), path);
    EXPECT_EQ(project->GetDocument()->GetFileName(), path);
    EXPECT_FALSE(project->GetDocument()->GetIsNew());
    EXPECT_EQ(project->tvSubSection->topLevelItem(0)->childCount(), 2);
    ASSERT_NE(project->ShownSubSection(), nullptr) << "the first section is shown";
    ASSERT_EQ(project->ShownSubSection()->Count(), 1);
    EXPECT_DOUBLE_EQ(project->ShownSubSection()->Row(0)->GetQuantity(), 6);
    EXPECT_EQ(window->Ribbon()->DocumentName(), path);
    EXPECT_TRUE(window->windowTitle().endsWith(path));
    // The path is entered in the recent list once and in its full form, the same string that
    // serves as window title and document name.
    EXPECT_EQ(WorkDirReader->Paths(), QStringList{path});
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();

    // Opened again, also under another spelling: the window comes forward, no second one.
    window->OpenProjectFile(Path(QStringLiteral("./工程 甲.qsf")));
    // "./工程 甲.qsf" is a different string for the same file, so a plain text comparison of the
    // paths would have opened a second window here.
    EXPECT_EQ(window->ProjectWindows().size(), 1);
    EXPECT_TRUE(window->IsFileOpen(path));
    EXPECT_FALSE(window->IsFileOpen(Path(QStringLiteral("工程 甲.QSF")))) << "file names keep their case";
    EXPECT_TRUE(window->IsProjectNameOpen(QStringLiteral("综合楼")));
    EXPECT_FALSE(window->IsProjectNameOpen(QStringLiteral("别的")));

    // The first-show work is done once, whatever shows the window again.
    window->hide();
    window->show();
    // Lets the work that hangs on the show event, or was posted by it, run before the windows are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->ProjectWindows().size(), 1);
    EXPECT_FALSE(window->FirstShowPending());
}

TEST_F(MainWindowTest, FailedOpensAreRememberedNowhere)
{
    const QString damaged = Path(QStringLiteral("坏.qsf"));
    // The text stops after the data block with its elements still open, so the load has to fail
    // and give the single message below.
    WriteAll(damaged, "<TABULUMDOC><HEADER ENCRYPT=\"T\" COMPRESS=\"T\"><THEDATA><![CDATA[bm90aGluZw==]]>");
    TfrmMain *window = Start();
    window->OpenProjectFile(damaged);
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("读取文件失败！")});
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
    EXPECT_TRUE(WorkDirReader->Paths().isEmpty());
    // The list in memory is checked above; this looks at the history file on disk, so that the
    // failed path does not come back at the next start either.
    EXPECT_FALSE(ReadAll(DataPath(QStringLiteral("History.xml"))).contains("坏.qsf"));

    // A path of no file: an empty window under that name, not in the list either.
    const QString missing = Path(QStringLiteral("新建的.qsf"));
    // Unlike the damaged file, a path without a file is no error: the call returns a window whose
    // document is marked as new. IsFileOpen() knows it by that path although nothing is on disk.
    TfrmProject *project = window->OpenCommandLineFile(missing);
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->windowTitle(), missing);
    EXPECT_TRUE(project->GetDocument()->GetIsNew());
    EXPECT_TRUE(window->IsFileOpen(missing));
    EXPECT_TRUE(WorkDirReader->Paths().isEmpty());
}

TEST_F(MainWindowTest, ServicesForTheProjectWindows)
{
    TfrmMain *window = Start();
    const QString name = Path(QStringLiteral("楼"));
    window->OpenCommandLineFile(name);
    window->OpenCommandLineFile(name + QStringLiteral("_新"));
    // The suffix "_新" is added until the name is free: "楼" is open, "楼_新" is open too, so the
    // result is "楼_新_新". One window alone would not show that the search goes on after the first
    // try.
    EXPECT_EQ(window->MakeUniqueProjectName(name), name + QStringLiteral("_新_新"));
    // A name that no window uses comes back unchanged.
    EXPECT_EQ(window->MakeUniqueProjectName(Path(QStringLiteral("别的"))), Path(QStringLiteral("别的")));
    EXPECT_EQ(window->ActiveProjectWindow(), window->ProjectWindows().last());
    QStringList specialties{QStringLiteral("x")};
    // A null list is refused with false instead of being written to; a real list gives true. The
    // entries themselves are not checked here.
    EXPECT_FALSE(window->GetSpecialtyList(nullptr));
    EXPECT_TRUE(window->GetSpecialtyList(&specialties));

    // Takes the place of the file dialog. The document is new and has no file yet, so the save has
    // to ask, and the path returned here becomes the document's file.
    window->SaveDialog = [&](QWidget *, const QString &caption, const QString &fileName, const QString &filter) {
        EXPECT_EQ(caption, QStringLiteral("保存"));
        EXPECT_TRUE(filter.contains(QStringLiteral("*.qsf")));
        EXPECT_TRUE(fileName.endsWith(QStringLiteral(".qsf")));
        return Path(QStringLiteral("保存的.qsf"));
    };
    window->Command(QStringLiteral("AcSaveQsFile"))->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("保存的.qsf"))));
    EXPECT_EQ(window->Ribbon()->DocumentName(), Path(QStringLiteral("保存的.qsf")));
    // The two windows opened above were never entered in the list, because they had no file. The
    // save creates one, and only then does its path appear.
    EXPECT_EQ(WorkDirReader->Paths(), QStringList{Path(QStringLiteral("保存的.qsf"))});
}

// ---- Commands and their rules ---------------------------------------------------------------

TEST_F(MainWindowTest, CommandsFollowTheWindowState)
{
    TfrmMain *window = Start();
    // Commands that act on an open project window. They are expected to be disabled together and
    // enabled together.
    const QStringList needsWindow{QStringLiteral("AcCloseQsFile"),          QStringLiteral("AcSaveQsFile"),
                                  QStringLiteral("AcSaveAsQsFile"),         QStringLiteral("AcWindowCascade"),
                                  QStringLiteral("AcWindowTileHorizontal"), QStringLiteral("AcWindowTileVertical"),
                                  QStringLiteral("AcWindowMinimizeAll"),    QStringLiteral("AcWindowArrangeAll")};
    const QStringList always{QStringLiteral("AcOpenQsFile"), QStringLiteral("AcExit"), QStringLiteral("HelpAbout1"),
                             QStringLiteral("actSaveLayOut"), QStringLiteral("actShowCharMap")};
    // The states are refreshed by hand, so that the test does not depend on when the program would
    // next do it by itself.
    window->UpdateActions();
    EXPECT_TRUE(EnabledCommands(*window, needsWindow).isEmpty());
    EXPECT_EQ(EnabledCommands(*window, always), always);
    EXPECT_TRUE(window->PricingPanel()->text().isEmpty());

    window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲")));
    window->UpdateActions();
    EXPECT_EQ(EnabledCommands(*window, needsWindow), needsWindow);
    EXPECT_EQ(window->PricingPanel()->text(), QStringLiteral("清单计价"));
    EXPECT_EQ(window->PricingPanel()->width(), 60);

    // No UpdateActions() follows this trigger, unlike the steps above; the checks below hold only
    // if closing the window refreshes the commands itself.
    window->Command(QStringLiteral("AcCloseQsFile"))->trigger();
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
    EXPECT_TRUE(EnabledCommands(*window, needsWindow).isEmpty()) << "closing updates the commands at once";
    EXPECT_TRUE(window->PricingPanel()->text().isEmpty());
}

TEST_F(MainWindowTest, TheRibbonHoldsEveryCommand)
{
    TfrmMain *window = Start();
    TQsRibbonBar *ribbon = window->Ribbon();
    // Tab / group: the buttons' captions.
    const QList<QPair<QString, QStringList>> groups = {
        {QStringLiteral("首页/文件"), {"新建", "打开", "关闭", "保存", "另存为", "打印", "重新计算"}},
        {QStringLiteral("首页/子目/子规格编辑"),
         {"剪切", "复制", "粘帖", "上移", "下移", "定位定额", "选择全部", "取消选择", "插入注释"}},
        {QStringLiteral("首页/计算式"), {"纵向宽度", "横向宽度"}},
        {QStringLiteral("首页/审核"), {"进入审核", "退出审核", "重置审核"}},
        {QStringLiteral("首页/系统"), {"退出"}},
        {QStringLiteral("工程/设置"), {"工程概况", "工程精度", "注释符号"}},
        {QStringLiteral("工程/导出"), {"导出启衡文件", "导出省XML投标清单"}},
        {QStringLiteral("视图/切换视图"), {"清单定额导航", "项目特征", "虚拟键盘", "常用字符", "常用符号"}},
        {QStringLiteral("窗体布局/布局"), {"恢复默认布局", "保存布局", "维护布局"}},
        {QStringLiteral("窗口/多文档窗口"), {"层叠", "水平平铺", "垂直平铺", "全部最小化", "重排窗口"}},
        {QStringLiteral("系统设置/系统设置"), {"界面颜色设置", "系统精度设置", "打印方案管理", "表格模板管理", "系统默认参数设置"}},
        {QStringLiteral("帮助/帮助"), {"关于本系统", "帮助文件", "版本说明", "客户信息反馈", "在线升级"}},
    };
    QStringList tabs;
    // Reads the tabs by index, so the comparison covers their number and order as well as their
    // captions. The small-screen test below relies on the first one being 首页.
    for (int i = 0; i < ribbon->TabCount(); ++i)
        tabs.append(ribbon->TabCaption(i));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("首页"), QStringLiteral("工程"), QStringLiteral("视图"),
                                 QStringLiteral("窗体布局"), QStringLiteral("窗口"), QStringLiteral("系统设置"),
                                 QStringLiteral("帮助")}));
    for (const auto &[place, expected] : groups) {
        SCOPED_TRACE(place.toStdString());
        // Only the first slash separates tab and group, as a group's caption may hold one itself:
        // "首页/子目/子规格编辑" splits into "首页" and "子目/子规格编辑".
        const int slash = place.indexOf(u'/');
        TQsRibbonGroup *group = ribbon->FindGroup(place.left(slash), place.mid(slash + 1));
        ASSERT_NE(group, nullptr);
        QStringList captions;
        for (QToolButton *button : group->Buttons())
            captions.append(button->text());
        // Compares order and number too, so a button added to a group, moved or removed has to be
        // entered in the table above.
        EXPECT_EQ(captions, expected);
    }
    // The sub-menus.
    const auto menuOf = [&](const char *name) {
        // Stays empty when the command is unknown or has no menu. Each expected list has entries,
        // so both cases fail the comparison instead of passing unnoticed.
        QStringList items;
        if (QAction *action = window->Command(QString::fromLatin1(name)); action && action->menu())
            for (QAction *item : action->menu()->actions())
                items.append(item->text());
        return items;
    };
    EXPECT_EQ(menuOf("dxPaste"), (QStringList{QStringLiteral("粘贴子目"), QStringLiteral("粘贴子规格")}));
    EXPECT_EQ(menuOf("dxbrsbtmExportFile"), (QStringList{QStringLiteral("导出启衡工程信息交换文件(*.ss)"),
                                                         QStringLiteral("导出启衡清单算量文件(*.sl)")}));
    EXPECT_EQ(menuOf("dxBarSubItem5"), (QStringList{QStringLiteral("导出省05导则XML投标清单"),
                                                    QStringLiteral("导出省08导则XML投标清单"),
                                                    QStringLiteral("导出省11导则XML投标清单")}));
    QStringList menu;
    // Commands are compared by object name here, which ties each entry to the action behind it and
    // not just to its text.
    for (QAction *action : ribbon->ApplicationMenu()->Actions())
        menu.append(action->objectName());
    EXPECT_EQ(menu, (QStringList{QStringLiteral("AcNewQsFile"), QStringLiteral("AcOpenQsFile"),
                                 QStringLiteral("AcSaveQsFile"), QStringLiteral("AcSaveAsQsFile"),
                                 QStringLiteral("AcPrint"), QStringLiteral("AcCloseQsFile"), QStringLiteral("AcExit")}));
    QStringList quick;
    for (QAction *action : ribbon->QuickAccessBar()->actions())
        quick.append(action->objectName());
    EXPECT_EQ(quick, (QStringList{QStringLiteral("AcNewQsFile"), QStringLiteral("AcOpenQsFile"),
                                  QStringLiteral("AcSaveQsFile")}));
    // Every command has its caption as hint.
    for (QAction *action : window->Commands()->Actions())
        EXPECT_FALSE(action->statusTip().isEmpty()) << action->objectName().toStdString();
}

// On a laptop's screen and an old office monitor, each tab clicked: every group's caption
// shows whole inside the window, and every command of the group is named on a button that a
// click reaches, or in the menu of the group's button when the group is collapsed.
TEST_F(MainWindowTest, EveryRibbonCommandIsNamedAndReachableOnASmallScreen)
{
    TfrmMain *window = Start();
    TQsRibbonBar *ribbon = window->Ribbon();
    // The inner tab bar is fetched so that the tabs can be switched with real mouse clicks rather
    // than through SetActiveTab().
    auto *tabs = ribbon->findChild<QTabBar *>(QStringLiteral("QsRibbonTabs"));
    ASSERT_NE(tabs, nullptr);
    // Whole and inside the window, and nothing over it: a click at its centre lands on it.
    const auto shownWhole = [window](QWidget *widget) {
        // A widget narrower or lower than its size hint has part of its text cut off, even if it
        // is visible and lies inside the window.
        if (!widget->isVisible() || widget->width() < widget->sizeHint().width()
            || widget->height() < widget->sizeHint().height())
            return false;
        // The widget's position is relative to its parent, so it is mapped to window coordinates
        // before it is compared with the window's rectangle.
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // childAt() returns the topmost, innermost child at that point. A widget covered by
        // another one therefore fails, although its rectangle is inside the window.
        return window->rect().contains(place) && window->childAt(place.center()) == widget;
    };
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        window->resize(size);
        // The new size reaches the ribbon's layout through events; without this the groups would
        // be measured at their previous size.
        QCoreApplication::processEvents();
        for (int tab = 0; tab < ribbon->TabCount(); ++tab) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(size.width()).arg(ribbon->TabCaption(tab)).toStdString());
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
            QCoreApplication::processEvents();
            ASSERT_EQ(ribbon->ActiveTab(), ribbon->TabCaption(tab));
            for (TQsRibbonGroup *group : ribbon->Groups(tab)) {
                SCOPED_TRACE(group->Caption().toStdString());
                // Gathers the command names a user can see, either from the open menu or from the
                // buttons. It is compared at the end with the group's full list.
                QStringList named;
                if (group->Size() == TQsRibbonGroup::TSize::Collapsed) {
                    QToolButton *button = group->CollapsedButton();
                    ASSERT_NE(button, nullptr);
                    EXPECT_TRUE(shownWhole(button));
                    EXPECT_EQ(button->text(), group->Caption());
                    // The click drops the menu down; it names each command.
                    QTimer::singleShot(0, button, [&named, button] {
                        // Runs while the menu is open, when the click below has not yet returned.
                        // The names are collected before the menu is closed.
                        for (QAction *action : button->menu()->actions())
                            named.append(action->text());
                        button->menu()->close();
                    });
                    // The click blocks until the menu closes, so the timer that reads and closes
                    // it has to be set beforehand; set afterwards, it would never get its turn.
                    QTest::mouseClick(button, Qt::LeftButton);
                } else {
                    EXPECT_TRUE(shownWhole(group->CaptionLabel()));
                    for (QToolButton *button : group->Buttons()) {
                        EXPECT_TRUE(shownWhole(button)) << button->text().toStdString();
                        // The text is set on an icon-only button as well but not drawn, so the
                        // style has to be checked along with the size.
                        EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << button->text().toStdString();
                        named.append(button->text());
                    }
                }
                QStringList captions;
                for (QToolButton *button : group->Buttons())
                    captions.append(button->text());
                // Buttons() lists the commands of a collapsed group too, which makes one
                // comparison serve both forms. It fails on a missing name as well as on a changed
                // order.
                EXPECT_EQ(named, captions);
            }
        }
        // At either size the home tab's groups keep their captions under their buttons.
        ribbon->SetActiveTab(QStringLiteral("首页"));
        // Lets the tab switch and the layout settle before the group sizes are read.
        QCoreApplication::processEvents();
        for (TQsRibbonGroup *group : ribbon->Groups(0))
            EXPECT_NE(group->Size(), TQsRibbonGroup::TSize::Collapsed) << size.width() << group->Caption().toStdString();
    }
}

TEST_F(MainWindowTest, TheInputPanelsJoinTheOthers)
{
    TfrmMain *window = Start();
    QDockWidget *keyboard = window->DockPanel(QStringLiteral("VirtualKeyBD"));
    QDockWidget *charMap = window->DockPanel(QStringLiteral("CharMap"));
    QDockWidget *symbols = window->DockPanel(QStringLiteral("FormalChar"));
    // All three pointers are used below, so the test stops here if a panel is not found.
    ASSERT_TRUE(keyboard && charMap && symbols);

    // The keyboard's command leaves a hidden panel alone ...
    window->Command(QStringLiteral("actShowVirtualKB"))->trigger();
    // All three input panels are hidden after start-up, so what is visible now comes from this one
    // command.
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_FALSE(charMap->isVisible());
    EXPECT_FALSE(symbols->isVisible());
    // ... the character map's brings the docked ones with it, also the hidden keyboard.
    keyboard->hide();
    window->Command(QStringLiteral("actShowCharMap"))->trigger();
    EXPECT_TRUE(charMap->isVisible());
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_TRUE(symbols->isVisible());
    // Being visible is not enough: the keyboard has to share a tab group with the character map
    // instead of taking its own strip of the window.
    EXPECT_TRUE(window->tabifiedDockWidgets(charMap).contains(keyboard));
    window->Command(QStringLiteral("actShowProjectCharacter"))->trigger();
    EXPECT_TRUE(window->DockPanel(QStringLiteral("ProjectCharacter"))->isVisible());
}

TEST_F(MainWindowTest, ClosingAsksForEveryUnsavedProject)
{
    TfrmMain *window = Start();
    window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲")));
    TfrmProject *project = window->ActiveProject();
    // A project just read from its file has no changes, so the flag is set by hand to bring up the
    // question on closing.
    project->GetProject()->SetModified(true);

    // The answer is laid down before close(), because the question is asked and answered within
    // that call.
    FMessages.Answer({mrCancel});
    EXPECT_FALSE(window->close());
    // The question names the file, "a.qsf", and not the project inside it, which is called 甲.
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("工程 \"a.qsf\" 未保存，是否保存该工程？")});
    EXPECT_EQ(window->ProjectWindows().size(), 1) << "Cancel keeps the project and the program";

    // With No the window closes without saving, so no second question or file dialog is expected.
    FMessages.Answer({mrNo});
    EXPECT_TRUE(window->close());
    // Windows released with deleteLater() are destroyed by an event loop, and none is running
    // here. Delivering the deferred deletes by hand makes the list below show the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
}

TEST_F(MainWindowTest, TheAboutBox)
{
    TfrmAbout about;
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("版本V2.13.04(180801)"));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(about.lblWebsite->text().contains(TfrmAbout::WebAddress()));
    // exec() does not return until the box is closed, so the click is queued first and delivered
    // by the dialog's own event loop.
    QTimer::singleShot(0, &about, [&about] { QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(400, 60)); });
    EXPECT_EQ(about.exec(), QDialog::Rejected) << "a click on the picture closes the box";
    // The same object is run a second time, which also shows that the box can be opened again
    // after it was closed.
    QTimer::singleShot(0, &about, [&about] { QTest::keyClick(&about, Qt::Key_Escape); });
    EXPECT_EQ(about.exec(), QDialog::Rejected);
}

TEST_F(MainWindowTest, ShortcutsReachTheCommandsFromAnyPartOfTheWindow)
{
    TfrmMain *window = Start();
    // No file of this name exists, so the document is new and Ctrl+S has to ask for a file name;
    // that question is how the test notices the command.
    window->OpenCommandLineFile(Path(QStringLiteral("键盘.qsf")));
    window->activateWindow();
    // Qt matches shortcuts against the active window, so the key presses below would do nothing
    // before the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QStringList asked;
    window->SaveDialog = [&](QWidget *, const QString &caption, const QString &, const QString &) {
        asked.append(caption);
        return QString();   // cancelled
    };
    // The keys go to a widget deep inside a project window, not to the main window, to show that
    // the shortcut is found from there and not swallowed on the way.
    QWidget *tree = window->ActiveProject()->tvSubSection;
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_S, Qt::ControlModifier);
    // Exactly one entry: the shortcut ran the command once, and the cancelled dialog did not lead
    // to a second question.
    EXPECT_EQ(asked, QStringList{QStringLiteral("保存")});
    // Alt+F opens the application menu.
    QTest::keyClick(tree, Qt::Key_F, Qt::AltModifier);
    // A mnemonic clicks its button a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Ribbon()->ApplicationMenu()->isVisible(); }, 2000));
    // Sent to the menu itself, because an open popup takes the keyboard, not the tree that had the
    // focus before.
    QTest::keyClick(window->Ribbon()->ApplicationMenu(), Qt::Key_Escape);
    EXPECT_FALSE(window->Ribbon()->ApplicationMenu()->isVisible());
}
