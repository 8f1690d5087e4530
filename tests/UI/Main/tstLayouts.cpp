#include "tstMainFixture.h"

#include "fmManageLayout.h"
#include "fmPrjSelQuotaListing.h"
#include "fmProject.h"
#include "unLayoutFiles.h"
#include "unQsHistory.h"
#include "unQsRibbon.h"

#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unQnWorkDirReader.h"
#include "unQsDocument.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

namespace {

class LayoutTest : public MainWindowTest
{
protected:
    QString Layout(const QString &name) const { return LayoutFolderPath() + name + QStringLiteral(".cfg"); }
    QStringList Listed(const TfrmManageLayout &dialog) const
    {
        QStringList names;
        for (int i = 0; i < dialog.lstBoxLayout->count(); ++i)
            names.append(dialog.lstBoxLayout->item(i)->text());
        return names;
    }
    // What a user sees of the panels: shown or not, where, floating, tabbed with which.
    static QStringList Arrangement(const TfrmMain &window)
    {
        QStringList panels;
        for (const TQsDockPanel &panel : QsDockPanels) {
            QDockWidget *dock = window.DockPanel(QString::fromLatin1(panel.Name));
            QStringList tabs;
            for (const QDockWidget *other : window.tabifiedDockWidgets(dock))
                tabs.append(other->windowTitle());
            tabs.sort();
            panels.append(QStringLiteral("%1 %2 %3 %4 [%5]")
                              .arg(dock->windowTitle())
                              .arg(dock->isHidden() ? u"hidden" : u"shown")
                              .arg(int(window.dockWidgetArea(dock)))
                              .arg(dock->isFloating())
                              .arg(tabs.join(u',')));
        }
        return panels;
    }
    void Select(TfrmManageLayout &dialog, const QString &name) const
    {
        const QList<QListWidgetItem *> found = dialog.lstBoxLayout->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        dialog.lstBoxLayout->setCurrentItem(found.first());
    }
};

} // namespace

TEST_F(LayoutTest, NamesAreCheckedBeforeTheyBecomeFiles)
{
    TfrmMain *window = Start();
    const struct
    {
        const char *Answer;
        const char *File;         // what is written, below the layout folder; empty for nothing
        const char *Message;      // the last box
    } rows[] = {
        {"布局一", "布局一.cfg", "保存布局成功！"},
        {"  两边  ", "两边.cfg", "保存布局成功！"},
        {"旧.cfg", "旧.cfg.cfg", "保存布局成功！"},
        {"..", nullptr, "不能用作文件名"},
        {"a\tb", nullptr, "不能用作文件名"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Answer);
        FMessages.Clear();
        FInput.Answer({QString::fromUtf8(row.Answer)});
        window->Command(QStringLiteral("actSaveLayOut"))->trigger();
        ASSERT_FALSE(FMessages.Texts().isEmpty());
        EXPECT_TRUE(FMessages.Texts().last().contains(QString::fromUtf8(row.Message))) << FMessages.Texts().last().toStdString();
        if (row.File) {
            EXPECT_TRUE(QFileInfo::exists(LayoutFolderPath() + QString::fromUtf8(row.File)));
        }
    }
    // Names with "/" and the other file-name characters are refused by the box itself.
    FMessages.Clear();
    FInput.Answer({QStringLiteral("上/下"), QString()});
    window->Command(QStringLiteral("actSaveLayOut"))->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList{QString::fromUtf16(SFileNameCharacters)});
    EXPECT_EQ(QDir(LayoutFolderPath()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("两边.cfg"), QStringLiteral("布局一.cfg"), QStringLiteral("旧.cfg.cfg")}));
    EXPECT_EQ(LayoutDisplayName(Layout(QStringLiteral("旧.cfg"))), QStringLiteral("旧.cfg"));
}

TEST_F(LayoutTest, SavedLayoutsComeBackAndADamagedOneChangesNothing)
{
    TfrmMain *window = Start();
    QDockWidget *characters = window->DockPanel(QStringLiteral("ProjectCharacter"));
    characters->show();
    FInput.Answer({QStringLiteral("有特征")});
    window->SaveLayOut();
    characters->hide();

    EXPECT_TRUE(window->LoadLayOut(Layout(QStringLiteral("有特征"))));
    EXPECT_FALSE(characters->isHidden());

    // Damaged and foreign files: one report each, the arrangement as it was.
    characters->hide();
    const QStringList before = Arrangement(*window);
    for (const QByteArray &bytes : {QByteArray("not a layout"), QByteArray(), ReadAll(Layout(QStringLiteral("有特征"))).left(20)}) {
        WriteAll(Layout(QStringLiteral("坏")), bytes);
        FMessages.Clear();
        EXPECT_FALSE(window->LoadLayOut(Layout(QStringLiteral("坏"))));
        ASSERT_EQ(FMessages.Shown().size(), 1);
        EXPECT_EQ(FMessages.Shown().first().Kind, TMsgKind::Error);
        EXPECT_EQ(Arrangement(*window), before) << bytes.size();
    }

    // Reset: nothing without the default file; the default when there is one.
    FMessages.Clear();
    window->ResetLayOut();
    EXPECT_TRUE(FMessages.Shown().isEmpty());
    EXPECT_TRUE(characters->isHidden());
    ASSERT_TRUE(QFile::copy(Layout(QStringLiteral("有特征")), DefaultLayoutPath()));
    window->Command(QStringLiteral("actResetLayOut"))->trigger();
    EXPECT_FALSE(characters->isHidden());
}

// A layout file with one byte changed crashed the window inside restoreState (the area
// index, bytes 13-16 of the bare arrangement, became 0x08000003). Now the file is refused
// with the damaged-layout message, the arrangement stays, and the window goes on: both for
// a file written before the check (the bare arrangement) and for one with it.
TEST_F(LayoutTest, ADamagedDefaultLayoutIsRefusedNotHandedToTheWindow)
{
    TfrmMain *window = Start();
    const QByteArray bare = window->saveState(LayoutStateVersion);
    ASSERT_EQ(bare.at(13), '\0');
    ASSERT_EQ(bare.at(16), '\3') << "the bottom area";
    QByteArray damagedBare = bare;
    damagedBare[13] = '\x08';
    FInput.Answer({QStringLiteral("默认")});
    window->SaveLayOut();
    QByteArray damagedChecked = ReadAll(Layout(QStringLiteral("默认")));
    ASSERT_TRUE(damagedChecked.startsWith("QSLAYOUT"));
    damagedChecked[13] = char(damagedChecked[13] ^ 0x08);
    QByteArray damagedBody = ReadAll(Layout(QStringLiteral("默认")));
    damagedBody[44 + 13] = '\x08';

    const QStringList before = Arrangement(*window);
    for (const QByteArray &bytes : {damagedBare, damagedChecked, damagedBody}) {
        WriteAll(DefaultLayoutPath(), bytes);
        FMessages.Clear();
        window->Command(QStringLiteral("actResetLayOut"))->trigger();
        ASSERT_EQ(FMessages.Shown().size(), 1);
        EXPECT_EQ(FMessages.Shown().first().Kind, TMsgKind::Error);
        EXPECT_TRUE(FMessages.Texts().first().contains(SDamagedLayout.toString())) << FMessages.Texts().first().toStdString();
        EXPECT_TRUE(FMessages.Texts().first().contains(QStringLiteral("窗体布局保持不变")));
        EXPECT_EQ(Arrangement(*window), before);
    }
    // The bare arrangement unchanged still loads: files of earlier versions keep working.
    WriteAll(DefaultLayoutPath(), bare);
    FMessages.Clear();
    window->Command(QStringLiteral("actResetLayOut"))->trigger();
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

// Every truncation and a change of every byte of a saved layout, with the check and bare:
// nothing crashes, a checked file is refused whatever is changed, and a bare arrangement
// is either refused or loads.
TEST_F(LayoutTest, NoDamagedLayoutCrashesTheWindow)
{
    TfrmMain *window = Start();
    // Tabbed, floating and hidden panels: every kind of item the arrangement holds.
    window->tabifyDockWidget(window->DockPanel(QStringLiteral("PrjSelQuotaListing")),
                             window->DockPanel(QStringLiteral("CharMap")));
    window->DockPanel(QStringLiteral("CharMap"))->show();
    window->DockPanel(QStringLiteral("FormalChar"))->show();
    window->DockPanel(QStringLiteral("FormalChar"))->setFloating(true);
    const QByteArray bare = window->saveState(LayoutStateVersion);
    const QByteArray checked = LayoutFileBytes(bare);
    QStringList names;
    for (const TQsDockPanel &panel : QsDockPanels)
        names.append(QString::fromLatin1(panel.Key));
    QString why;
    ASSERT_TRUE(IsSoundLayoutState(bare, names, &why)) << why.toStdString();
    const QString path = Layout(QStringLiteral("坏"));
    QDir().mkpath(LayoutFolderPath());
    int bareLoaded = 0;
    int bareCases = 0;
    const auto load = [&](const QByteArray &bytes) {
        WriteAll(path, bytes);
        QString error;
        const bool loaded = LoadLayoutFile(window, path, &error);
        if (!loaded) {
            EXPECT_TRUE(error.startsWith(SDamagedLayout.toString())) << error.toStdString();
        }
        return loaded;
    };
    for (qsizetype size = 0; size < checked.size(); ++size)
        EXPECT_FALSE(load(checked.left(size))) << "checked, cut at " << size;
    for (qsizetype size = 0; size < bare.size(); ++size, ++bareCases)
        bareLoaded += load(bare.left(size));
    for (qsizetype at = 0; at < checked.size(); ++at) {
        for (const quint8 change : {quint8(0x08), quint8(0xFF), quint8(0x01)}) {
            QByteArray bytes = checked;
            bytes[at] = char(bytes[at] ^ change);
            EXPECT_FALSE(load(bytes)) << "checked, byte " << at << " ^ " << int(change);
            if (at < bare.size()) {
                QByteArray changed = bare;
                changed[at] = char(changed[at] ^ change);
                bareLoaded += load(changed);
                ++bareCases;
            }
        }
    }
    // Most bare changes are refused; the window is whole after all of them.
    EXPECT_LT(bareLoaded, bareCases / 2);
    EXPECT_TRUE(load(checked));
    EXPECT_TRUE(load(bare));
    for (const TQsDockPanel &panel : QsDockPanels)
        EXPECT_NE(window->DockPanel(QString::fromLatin1(panel.Name)), nullptr);
}

// The arrangement QMainWindow writes for every way the panels can stand passes the
// structure check and comes back as it was saved.
TEST_F(LayoutTest, EveryArrangementOfThePanelsPassesTheCheckAndComesBack)
{
    TfrmMain *window = Start();
    QDockWidget *navigator = window->DockPanel(QStringLiteral("PrjSelQuotaListing"));
    QDockWidget *characters = window->DockPanel(QStringLiteral("ProjectCharacter"));
    QDockWidget *keyboard = window->DockPanel(QStringLiteral("VirtualKeyBD"));
    QDockWidget *symbols = window->DockPanel(QStringLiteral("FormalChar"));
    characters->show();
    keyboard->show();
    symbols->show();
    window->addDockWidget(Qt::LeftDockWidgetArea, characters);
    window->splitDockWidget(characters, keyboard, Qt::Vertical);
    window->tabifyDockWidget(navigator, symbols);
    window->DockPanel(QStringLiteral("CharMap"))->show();
    window->DockPanel(QStringLiteral("CharMap"))->setFloating(true);
    FInput.Answer({QStringLiteral("各处")});
    window->SaveLayOut();
    const QStringList saved = Arrangement(*window);

    window->addDockWidget(Qt::BottomDockWidgetArea, characters);
    window->DockPanel(QStringLiteral("CharMap"))->setFloating(false);
    symbols->hide();
    ASSERT_NE(Arrangement(*window), saved);
    QString error;
    ASSERT_TRUE(LoadLayoutFile(window, Layout(QStringLiteral("各处")), &error)) << error.toStdString();
    EXPECT_EQ(Arrangement(*window), saved);
}

TEST_F(LayoutTest, TheShippedDefaultLayoutFitsTheWindow)
{
    TfrmMain *window = Start();
    const QString shipped = QsTest::ProgramDataPath(SystemDataFolder.toString() + DefaultLayoutFileName.toString());
    const QByteArray bytes = ReadAll(shipped);
    ASSERT_FALSE(bytes.isEmpty());
    // It carries its check, as every layout the program writes.
    QByteArray state;
    QString why;
    EXPECT_TRUE(bytes.startsWith("QSLAYOUT"));
    EXPECT_TRUE(LayoutStateOfFile(bytes, state, &why)) << why.toStdString();
    EXPECT_EQ(state.size(), bytes.size() - 44);
    // The panels are named in it by their keys (the state stores names as UTF-16).
    for (const TQsDockPanel &panel : QsDockPanels) {
        QByteArray key;
        for (QChar ch : QString::fromLatin1(panel.Key))
            key.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xff));
        EXPECT_TRUE(bytes.contains(key)) << panel.Name;
    }
    window->DockPanel(QStringLiteral("ProjectCharacter"))->show();
    EXPECT_TRUE(window->LoadLayOut(shipped));
    for (const TQsDockPanel &panel : QsDockPanels)
        EXPECT_EQ(!window->DockPanel(QString::fromLatin1(panel.Name))->isHidden(), panel.VisibleAtStart) << panel.Name;
}

TEST_F(LayoutTest, ALayoutSavedBeforeThePanelsHeldTheirFormsStillLoads)
{
    // The default layout as it shipped while the navigator's and the characteristics'
    // docks were empty: the panels are found by their keys whatever they hold now.
    TfrmMain *window = Start();
    const QByteArray earlier = ReadAll(QsTest::TestDataPath(QStringLiteral("Layouts/EarlierDefault.cfg")));
    ASSERT_FALSE(earlier.isEmpty());
    WriteAll(Layout(QStringLiteral("旧布局")), earlier);
    QDockWidget *navigator = window->DockPanel(QStringLiteral("PrjSelQuotaListing"));
    navigator->hide();
    window->DockPanel(QStringLiteral("ProjectCharacter"))->show();
    EXPECT_TRUE(window->LoadLayOut(Layout(QStringLiteral("旧布局"))));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
    for (const TQsDockPanel &panel : QsDockPanels)
        EXPECT_EQ(!window->DockPanel(QString::fromLatin1(panel.Name))->isHidden(), panel.VisibleAtStart) << panel.Name;
    EXPECT_EQ(window->dockWidgetArea(navigator), Qt::BottomDockWidgetArea);
    EXPECT_EQ(navigator->widget(), window->Navigator());
}

TEST_F(LayoutTest, TheDialogActsOnTheListedFilesAndReportsFailures)
{
    Start();
    QDir().mkpath(LayoutFolderPath() + QStringLiteral("旧版"));
    for (const QString &name : {QStringLiteral("甲.cfg"), QStringLiteral("乙.CFG"), QStringLiteral("旧版/丙.cfg"),
                                QStringLiteral("说明.txt")})
        WriteAll(LayoutFolderPath() + name, "layout " + name.toUtf8());
    TfrmManageLayout dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("布局文件管理"));
    EXPECT_EQ(Listed(dialog), (QStringList{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙")}));

    // Nothing selected: every command says so.
    dialog.lstBoxLayout->setCurrentItem(nullptr);
    for (QAction *action : {dialog.actRename, dialog.actDelete, dialog.actLoad, dialog.actSetDefault}) {
        FMessages.Clear();
        action->trigger();
        EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("请先选择一个布局！")}) << action->text().toStdString();
    }

    // Rename onto a name that is there: reported, both files unchanged.
    Select(dialog, QStringLiteral("甲"));
    FMessages.Clear();
    FInput.Answer({QStringLiteral("乙")});
    dialog.RenameLayout();
    EXPECT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts().first().contains(QStringLiteral("乙")));
    EXPECT_EQ(ReadAll(LayoutFolderPath() + QStringLiteral("甲.cfg")), QByteArray("layout 甲.cfg"));
    EXPECT_EQ(ReadAll(LayoutFolderPath() + QStringLiteral("乙.CFG")), QByteArray("layout 乙.CFG"));
    // ... onto a new name: the file moves, in its own folder.
    Select(dialog, QStringLiteral("丙"));
    FInput.Answer({QStringLiteral("丁")});
    dialog.RenameLayout();
    EXPECT_TRUE(QFileInfo::exists(LayoutFolderPath() + QStringLiteral("旧版/丁.cfg")));
    EXPECT_EQ(Listed(dialog), (QStringList{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丁")}));

    // Delete asks; No keeps the file.
    Select(dialog, QStringLiteral("甲"));
    FMessages.Clear();
    FMessages.Answer({mrNo, mrYes});
    dialog.DeleteLayout();
    EXPECT_TRUE(QFileInfo::exists(LayoutFolderPath() + QStringLiteral("甲.cfg")));
    dialog.DeleteLayout();
    EXPECT_FALSE(QFileInfo::exists(LayoutFolderPath() + QStringLiteral("甲.cfg")));
    EXPECT_EQ(FMessages.Texts(), (QStringList{QStringLiteral("确认要删除该布局？"), QStringLiteral("确认要删除该布局？")}));

    // Set as default: a copy over the default file; a failure is reported, not called success.
    Select(dialog, QStringLiteral("乙"));
    FMessages.Clear();
    FMessages.Answer({mrYes});
    dialog.SetDefaultLayout();
    EXPECT_EQ(FMessages.Texts().last(), QStringLiteral("设置成功！"));
    EXPECT_EQ(ReadAll(DefaultLayoutPath()), QByteArray("layout 乙.CFG"));
    QFile::remove(DefaultLayoutPath());
    QDir().mkpath(DefaultLayoutPath());   // a folder where the file should be
    FMessages.Clear();
    FMessages.Answer({mrYes});
    dialog.SetDefaultLayout();
    ASSERT_EQ(FMessages.Shown().size(), 2);
    EXPECT_EQ(FMessages.Shown().last().Kind, TMsgKind::Error);
    EXPECT_NE(FMessages.Texts().last(), QStringLiteral("设置成功！"));

    // Load names the listed file, also one in a sub-folder.
    Select(dialog, QStringLiteral("丁"));
    FMessages.Answer({mrYes});
    dialog.LoadLayout();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Result(), LayoutFolderPath() + QStringLiteral("旧版/丁.cfg"));
}

TEST_F(LayoutTest, AnEmptyOrMissingFolderListsNothing)
{
    Start();
    EXPECT_TRUE(ListLayoutFiles().isEmpty());
    QDir().mkpath(LayoutFolderPath());
    TfrmManageLayout dialog;
    EXPECT_EQ(dialog.lstBoxLayout->count(), 0);
    FMessages.Clear();
    dialog.actLoad->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("请先选择一个布局！")});
}

// ---- The recent-documents pane -------------------------------------------------------------

TEST_F(MainWindowTest, TheRecentPaneIsRefilledAndDropsVanishedFiles)
{
    TfrmMain *window = Start();
    const QString first = MakeProject(QStringLiteral("一.qsf"), QStringLiteral("一"));
    const QString second = MakeProject(QStringLiteral("二.qsf"), QStringLiteral("二"));
    window->OpenProjectFile(first);
    window->OpenProjectFile(second);
    TQsApplicationMenu *menu = window->Ribbon()->ApplicationMenu();
    window->Ribbon()->ShowApplicationMenu();
    ASSERT_EQ(menu->RecentCount(), 2);
    EXPECT_EQ(menu->RecentDisplay(0), QStringLiteral("二.qsf"));
    EXPECT_EQ(menu->RecentPath(1), first);
    menu->hide();

    // Chosen: the window comes forward (it is open); a vanished file is dropped with a box.
    window->ActivateProjectWindow(second);
    window->Ribbon()->ShowApplicationMenu();
    menu->ActivateRecent(1);
    EXPECT_EQ(window->ActiveProject()->GetDocument()->GetFileName(), first);
    EXPECT_EQ(WorkDirReader->Paths(), (QStringList{first, second}));

    CloseWindow(window->ActiveProject());
    QFile::remove(first);
    window->Ribbon()->ShowApplicationMenu();
    ASSERT_EQ(menu->RecentPath(0), first);
    FMessages.Clear();
    menu->ActivateRecent(0);
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("该文件不存在!")});
    EXPECT_EQ(WorkDirReader->Paths(), QStringList{second});
    EXPECT_FALSE(ReadAll(DataPath(QStringLiteral("History.xml"))).contains("一.qsf"));
    EXPECT_EQ(menu->RecentCount(), 1) << "the pane is refilled";
}
