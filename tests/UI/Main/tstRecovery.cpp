#include "tstMainFixture.h"
#include "qsTestSupport.h"

#include "fmProject.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unPlatformPaths.h"
#include "unQsDocument.h"
#include "unQsProject.h"

#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsProjectFiles.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// Auto-save copies that an earlier run left behind: two good ones and a damaged one.
class RecoveryTest : public MainWindowTest
{
protected:
    QStringList LeaveAutoSaves()
    {
        QStringList copies;
        for (const char *name : {"20240301080000A01100甲.ktconsv", "20240301080001A02200乙.ktconsv"}) {
            TQsDocument document;
            document.GetProject()->SetName(QString::fromUtf8(name).mid(20, 1));
            const QString path = JoinPath(AutoSaveFolder(), QString::fromUtf8(name));
            int notSaved = -1;
            EXPECT_EQ(document.SaveCopy(path, notSaved), dsOk);
            copies.append(path);
        }
        FDamaged = JoinPath(AutoSaveFolder(), QStringLiteral("20240301080002A03300坏.ktconsv"));
        WriteAll(FDamaged, "not a project");
        return copies;
    }
    QString FDamaged;
};

} // namespace

TEST_F(RecoveryTest, NoAutoSavesAsksNothing)
{
    TfrmMain *window = Start();
    EXPECT_TRUE(FMessages.Shown().isEmpty());
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
}

TEST_F(RecoveryTest, NoGivesUpEveryCopy)
{
    LeaveAutoSaves();
    FMessages.Answer({mrNo});
    TfrmMain *window = Start();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n甲.qsf\n乙.qsf\n坏.qsf")});
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
    EXPECT_TRUE(AutoSaveFiles().isEmpty());
}

TEST_F(RecoveryTest, YesRestoresEachCopyThatStaysUntilItsProjectIsSavedOrClosed)
{
    const QStringList copies = LeaveAutoSaves();
    FMessages.Answer({mrYes});
    TfrmMain *window = Start();
    // The question, then the damaged copy's report; the copies are all still there.
    EXPECT_EQ(FMessages.Texts(),
              (QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n甲.qsf\n乙.qsf\n坏.qsf"), QStringLiteral("读取文件失败！")}));
    const QList<TfrmProject *> windows = window->ProjectWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("20240301080000A01100甲(恢复)"));
    EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("20240301080001A02200乙(恢复)"));
    for (TfrmProject *recovered : windows) {
        EXPECT_TRUE(recovered->GetDocument()->GetIsNew()) << "a save asks for a file";
        EXPECT_TRUE(recovered->GetDocument()->IsRecovered());
    }
    EXPECT_EQ(windows[0]->GetProject()->GetName(), QStringLiteral("甲"));
    EXPECT_EQ(AutoSaveFiles(), (QStringList{copies[0], copies[1], FDamaged}));

    // The recovered projects go on being auto-saved, into their copies.
    windows[0]->GetProject()->SetName(QStringLiteral("甲改"));
    FClock.Advance(10 * 60000);
    {
        TQsDocument reread;
        ASSERT_EQ(reread.LoadFromFile(copies[0]), dsOk);
        EXPECT_EQ(reread.GetProject()->GetName(), QStringLiteral("甲改"));
    }
    EXPECT_EQ(AutoSaveFiles().size(), 3) << "no copy of a new name";

    // Saved under a file of its own: its copy goes. Closed by the user: its copy goes.
    window->SaveDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        return Path(QStringLiteral("甲.qsf"));
    };
    ASSERT_TRUE(windows[0]->Save());
    EXPECT_FALSE(QFileInfo::exists(copies[0]));
    EXPECT_TRUE(QFileInfo::exists(copies[1]));
    windows[1]->GetProject()->SetModified(true);
    CloseWindow(windows[1], mrNo);
    EXPECT_FALSE(QFileInfo::exists(copies[1]));
    EXPECT_EQ(AutoSaveFiles(), QStringList{FDamaged}) << "the damaged copy waits for the next start";
}

// Copies that an older build left in the temporary folder are offered once with the others,
// and from then on live where a reboot keeps them.
TEST_F(RecoveryTest, CopiesAnOlderBuildLeftInTheTemporaryFolderAreOfferedAndMoved)
{
    const QStringList copies = LeaveAutoSaves();
    QFile::remove(FDamaged);
    const QString old = JoinPath(PrivateTempFolder(), QStringLiteral("20240301070000A01100旧.ktconsv"));
    {
        TQsDocument document;
        document.GetProject()->SetName(QStringLiteral("旧"));
        int notSaved = -1;
        ASSERT_EQ(document.SaveCopy(old, notSaved), dsOk);
    }
    FMessages.Answer({mrYes});
    TfrmMain *window = Start();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n旧.qsf\n甲.qsf\n乙.qsf")});
    const QList<TfrmProject *> windows = window->ProjectWindows();
    ASSERT_EQ(windows.size(), 3);
    EXPECT_EQ(windows[0]->GetProject()->GetName(), QStringLiteral("旧"));
    const QString moved = JoinPath(AutoSaveFolder(), QFileInfo(old).fileName());
    EXPECT_EQ(windows[0]->GetDocument()->GetAutoSavePath(), moved);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(AutoSaveFiles(), (QStringList{moved, copies[0], copies[1]}));
}

namespace {

constexpr char KilledRunState[] = "QS_KILLED_RUN_STATE";

} // namespace

// The run that is killed, in a process of its own (started by the test below): a project
// opened and typed into through the keys, its auto-save written on the clock; then it waits
// to be killed.
TEST_F(RecoveryTest, DISABLED_ChangesAProjectAndIsKilled)
{
    qputenv("XDG_STATE_HOME", qgetenv(KilledRunState));
    TfrmProject *window = StartOnAChangedProject();
    ASSERT_NE(window, nullptr);
    FClock.Advance(10 * 60000);
    ASSERT_TRUE(QFileInfo::exists(window->GetDocument()->GetAutoSavePath()));
    std::printf("READY\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// A power loss: the project was changed and auto-saved, the process killed, and the boot
// emptied the temporary folder. The next start asks, and Yes brings the change back.
TEST_F(RecoveryTest, AChangeAutoSavedBeforeAKillComesBackAfterTheTemporaryFolderIsEmptied)
{
    QTemporaryDir temp;
    QTemporaryDir state;
    ASSERT_TRUE(temp.isValid() && state.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(KilledRunState), state.path());
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    // The run's own engine folders: its process dies holding their files.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), state.filePath(QStringLiteral("lock")));
    environment.remove(QStringLiteral("FIREBIRD"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=RecoveryTest.DISABLED_ChangesAProjectAndIsKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    bool ready = false;
    QElapsedTimer clock;
    clock.start();
    QByteArray said;
    while (!ready && clock.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(500);
        said += child.readAll();
        ready = said.contains("READY\n");
    }
    ASSERT_TRUE(ready) << said.toStdString();
    ASSERT_GT(child.processId(), 0);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    // The boot empties the temporary folder.
    ASSERT_TRUE(QDir(temp.path()).removeRecursively());
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", savedState); });
    FMessages.Answer({mrYes});
    TfrmMain *window = Start();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n东区.qsf")});
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    TfrmProject *recovered = window->ProjectWindows().first();
    EXPECT_TRUE(recovered->windowTitle().endsWith(QStringLiteral("东区(恢复)"))) << recovered->windowTitle().toStdString();
    EXPECT_EQ(recovered->GetProject()->GetSections()->Section(0)->Row(0)->StoredCalcExpression(), QStringLiteral("2*3+5"));
    FMain.reset();
}

// ---- The timers -------------------------------------------------------------------------------

TEST_F(MainWindowTest, AutoSaveWritesTheOpenProjectsOnTheClock)
{
    TfrmMain *window = Start();
    window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲")));
    window->OpenCommandLineFile(Path(QStringLiteral("新.qsf")));   // new: never auto-saved
    ASSERT_EQ(window->ProjectWindows().size(), 2);
    const QString autoSave = window->ProjectWindows().first()->GetDocument()->GetAutoSavePath();
    FClock.Advance(10 * 60000 - 1);
    EXPECT_FALSE(QFileInfo::exists(autoSave));
    FClock.Advance(1);
    EXPECT_TRUE(QFileInfo::exists(autoSave));
    EXPECT_EQ(AutoSaveFiles(), QStringList{autoSave});
    // The copy goes with its window.
    CloseWindow(window->ProjectWindows().first());
    EXPECT_FALSE(QFileInfo::exists(autoSave));
}

// A copy that cannot be written: one box "自动保存错误。" with the reason, none on the ticks
// that fail after it, and a box again once a copy was written and the next one fails.
TEST_F(MainWindowTest, AutoSaveFailuresAreToldOncePerRun)
{
    TfrmMain *window = Start();
    window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲")));
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    const QString autoSave = window->ProjectWindows().first()->GetDocument()->GetAutoSavePath();
    FMessages.Clear();
    qint64 room = 0;
    QsTest::TFreeSpaceFigure figure([&room](const QString &) { return room; });
    const auto errorBoxes = [this] {
        QStringList texts;
        for (const TMessageRequest &box : FMessages.Shown())
            texts << QString::number(int(box.Kind)) + QLatin1Char(' ') + box.Text;
        return texts;
    };
    FClock.Advance(10 * 60000);
    ASSERT_EQ(FMessages.Shown().size(), 1) << errorBoxes().join(u'|').toStdString();
    EXPECT_EQ(FMessages.Shown()[0].Kind, TMsgKind::Error);
    EXPECT_TRUE(FMessages.Shown()[0].Text.startsWith(QStringLiteral("自动保存错误。\n磁盘空间不足")))
        << FMessages.Shown()[0].Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(autoSave));
    FClock.Advance(3 * 10 * 60000);
    EXPECT_EQ(FMessages.Shown().size(), 1) << "the same run of failures is told once";

    room = -1;   // the file system cannot tell: written
    FClock.Advance(10 * 60000);
    EXPECT_TRUE(QFileInfo::exists(autoSave));
    EXPECT_EQ(FMessages.Shown().size(), 1);
    room = 0;
    FClock.Advance(10 * 60000);
    EXPECT_EQ(FMessages.Shown().size(), 2) << "a new run of failures";
    CloseWindow(window->ProjectWindows().first());
}

TEST_F(MainWindowTest, TimerSettingsAsATable)
{
    const struct
    {
        const char *Name;
        TSettings Settings;
        bool AutoSave;
        qint64 AutoSaveMs;
        bool AutoBackup;
        qint64 AutoBackupMs;
    } rows[] = {
        {"no keys", {}, false, 0, false, 0},
        {"interval 0", {{"AutoSaveInterval", "0"}}, false, 0, false, 0},
        {"not a number", {{"AutoSaveInterval", "十"}}, false, 0, false, 0},
        {"long interval", {{"AutoSaveInterval", "50000"}}, true, 3000000000LL, false, 0},
        {"backup off", {{"AutoBackUp", "否"}, {"AutoBackUpInterval", "5"}}, false, 0, false, 0},
        {"backup without interval", {{"AutoBackUp", "是"}}, false, 0, false, 0},
        {"backup at 0 never ticks", {{"AutoBackUp", "是"}, {"AutoBackUpInterval", "0"}}, false, 0, false, 0},
        {"backup every 5", {{"AutoBackUp", "是"}, {"AutoBackUpInterval", "5"}}, false, 0, true, 300000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        WriteSettings(row.Settings);
        TfrmMain *window = Start();
        EXPECT_EQ(window->AutoSaveTimer()->IsActive(), row.AutoSave);
        if (row.AutoSave) {
            EXPECT_EQ(window->AutoSaveTimer()->Interval(), row.AutoSaveMs);
        }
        EXPECT_EQ(window->AutoBackupTimer()->IsActive(), row.AutoBackup);
        if (row.AutoBackup) {
            EXPECT_EQ(window->AutoBackupTimer()->Interval(), row.AutoBackupMs);
        }
        FMain.reset();
    }
}

TEST_F(MainWindowTest, AutoBackupRunsOnceAtATimeAndGoesOnAfterAFailure)
{
    const QString folder = Path(QStringLiteral("备份"));
    WriteSettings({{QStringLiteral("AutoBackUp"), QStringLiteral("是")},
                   {QStringLiteral("AutoBackUpInterval"), QStringLiteral("2")},
                   {QStringLiteral("AutoBackUpDirectory"), folder}});
    TfrmMain *window = Start();
    window->OpenProjectFile(MakeProject(QStringLiteral("楼.qsf"), QStringLiteral("楼")));
    window->OpenCommandLineFile(Path(QStringLiteral("未存.qsf")));
    window->ProjectWindows().last()->GetProject()->SetName(QStringLiteral("未存工程"));
    FClock.Advance(2 * 60000);
    // One backup file per project, its name told apart from other projects' of that name.
    const QStringList backups = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(backups.size(), 2);
    EXPECT_TRUE(backups.filter(QRegularExpression(QStringLiteral("^楼\\.[0-9a-f]{8}\\.qsf$"))).size() == 1) << backups.join(' ').toStdString();
    EXPECT_TRUE(backups.filter(QRegularExpression(QStringLiteral("^未存工程\\.[0-9a-f]{8}\\.qsf$"))).size() == 1);
    EXPECT_FALSE(window->AutoBackupBusy());
    EXPECT_TRUE(window->AutoBackupTimer()->IsActive());
    EXPECT_TRUE(window->ProjectWindows().last()->GetDocument()->GetIsNew()) << "the backup is a copy";

    // The folder cannot be made: the backups go to the program's own backup folder, and
    // the timer goes on.
    QDir(folder).removeRecursively();
    WriteAll(folder, "a file where the folder should be");
    FMessages.Clear();
    FClock.Advance(2 * 60000);
    EXPECT_TRUE(FMessages.Texts().isEmpty());
    EXPECT_EQ(QDir(DefaultAutoBackupFolder()).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(window->AutoBackupBusy());
    EXPECT_TRUE(window->AutoBackupTimer()->IsActive());
}

TEST_F(MainWindowTest, ChangedSettingsRearmTheTimersAtOnce)
{
    WriteSettings({{QStringLiteral("AutoBackUp"), QStringLiteral("是")}, {QStringLiteral("AutoBackUpInterval"), QStringLiteral("5")}});
    TfrmMain *window = Start();
    ASSERT_TRUE(window->AutoBackupTimer()->IsActive());
    WriteSettings({{QStringLiteral("AutoBackUp"), QStringLiteral("否")}, {QStringLiteral("AutoSaveInterval"), QStringLiteral("3")}});
    LoadSysStbFile();
    window->SetupAutoBackup();
    window->SetupAutoSave();
    EXPECT_FALSE(window->AutoBackupTimer()->IsActive());
    EXPECT_EQ(window->AutoBackupInterval(), 0);
    EXPECT_TRUE(window->AutoSaveTimer()->IsActive());
    EXPECT_EQ(window->AutoSaveTimer()->Interval(), 3 * 60000);
    EXPECT_TRUE(FMessages.Shown().isEmpty());
}
