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
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <string_view>

#include <sys/stat.h>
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
    // Named after the project's file, and said to be recovered.
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("甲(恢复)"));
    EXPECT_EQ(windows[1]->windowTitle(), QStringLiteral("乙(恢复)"));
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
// Where the killed run keeps its project file (else in its temporary folder).
constexpr char KilledRunProjects[] = "QS_KILLED_RUN_PROJECTS";
// The killed run kills itself once its copy is written.
constexpr char KilledRunKillsItself[] = "QS_KILLED_RUN_KILLS_ITSELF";
// What the start after the kill is to see: "recovered" or "warned".
constexpr char StartAfterTheKillSees[] = "QS_START_AFTER_THE_KILL_SEES";

QString OneLine(QString Text)
{
    return Text.replace(u'\n', u' ');
}

} // namespace

// The run that is killed, in a process of its own (started by the tests below): a project
// opened and typed into through the keys, its auto-save written on the clock; it tells what
// it was told and where its copy went, then waits to be killed.
TEST_F(RecoveryTest, DISABLED_ChangesAProjectAndIsKilled)
{
    qputenv("XDG_STATE_HOME", qgetenv(KilledRunState));
    TfrmProject *window = StartOnAChangedProject(qEnvironmentVariable(KilledRunProjects));
    ASSERT_NE(window, nullptr);
    FClock.Advance(10 * 60000);
    ASSERT_TRUE(QFileInfo::exists(window->GetDocument()->GetAutoSavePath()));
    for (const QString &text : FMessages.Texts())
        std::printf("SAID %s\n", OneLine(text).toUtf8().constData());
    std::printf("STATUS %s\n", FMain->statusBar()->currentMessage().toUtf8().constData());
    std::printf("READY\n");
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet(KilledRunKillsItself))
        ::raise(SIGKILL);
    for (;;)
        ::pause();
}

// The start after the kill, in a process of its own: every question answered Yes. Either
// the change comes back, and 保存 puts it into the file it came from, or the start says
// that the state folder cannot be used, and what that meant for the copy.
TEST_F(RecoveryTest, DISABLED_StartsAfterTheKill)
{
    qputenv("XDG_STATE_HOME", qgetenv(KilledRunState));
    const QString source = qEnvironmentVariable(KilledRunProjects) + QStringLiteral("/东区.qsf");
    TfrmMain *window = Start();
    if (qEnvironmentVariable(StartAfterTheKillSees) == u"warned") {
        ASSERT_EQ(FMessages.Texts().size(), 1) << FMessages.Texts().join(u'|').toStdString();
        const QString warning = FMessages.Texts().first();
        EXPECT_TRUE(warning.startsWith(QStringLiteral("无法使用保存工作状态的文件夹：") + ProgramStateFolderPath()))
            << warning.toStdString();
        EXPECT_TRUE(warning.contains(QStringLiteral("未保存的修改将无法恢复"))) << warning.toStdString();
        EXPECT_EQ(FMessages.Shown().first().Kind, TMsgKind::Warning);
        EXPECT_TRUE(window->ProjectWindows().isEmpty());
        return;
    }
    ASSERT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n东区.qsf")});
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    TfrmProject *recovered = window->ProjectWindows().first();
    EXPECT_EQ(recovered->windowTitle(), QStringLiteral("东区(恢复)"));
    EXPECT_EQ(recovered->GetProject()->GetSections()->Section(0)->Row(0)->StoredCalcExpression(), QStringLiteral("2*3+5"));
    const QString copy = recovered->GetDocument()->GetAutoSavePath();

    // 保存: the dialog opens on the file the project came from; replacing it is agreed.
    QString offered;
    window->SaveDialog = [&](QWidget *, const QString &, const QString &Start, const QString &) {
        offered = Start;
        return Start;
    };
    FMessages.Clear();
    ASSERT_TRUE(recovered->Save());
    EXPECT_EQ(offered, source);
    EXPECT_EQ(FMessages.Texts(), (QStringList{QStringLiteral("原文件已经存在，是否覆盖原文件！"), QStringLiteral("保存成功！")}));
    TQsDocument saved;
    ASSERT_EQ(saved.LoadFromFile(source), dsOk);
    EXPECT_EQ(saved.GetProject()->GetSections()->Section(0)->Row(0)->StoredCalcExpression(), QStringLiteral("2*3+5"));
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy has served";
    EXPECT_FALSE(recovered->windowTitle().contains(QStringLiteral("(恢复)"))) << recovered->windowTitle().toStdString();
}

namespace {

// The killed run's process, on a temporary folder and a state home of its own, up to the
// point where it waits to be killed.
class TKilledRun
{
public:
    TKilledRun()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(KilledRunState), FState.path());
        environment.insert(QStringLiteral("TMPDIR"), FTemp.path());
        // The run's own engine folders: its process dies holding their files.
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), FState.filePath(QStringLiteral("lock")));
        environment.remove(QStringLiteral("FIREBIRD"));
        FChild.setProcessEnvironment(environment);
        FChild.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FChild.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=RecoveryTest.DISABLED_ChangesAProjectAndIsKilled")});
    }
    ~TKilledRun() { Kill(); }
    QString State() const { return FState.path(); }
    QString Temporary() const { return FTemp.path(); }
    // Waits until the run has written its copy; what it said on the way.
    bool Ready(QByteArray &Said)
    {
        if (!FTemp.isValid() || !FState.isValid() || !FChild.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!Said.contains("READY\n") && clock.elapsed() < 60000 && FChild.state() == QProcess::Running) {
            FChild.waitForReadyRead(500);
            Said += FChild.readAll();
        }
        return Said.contains("READY\n");
    }
    void Kill()
    {
        if (FChild.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(FChild.processId()), SIGKILL);
        FChild.waitForFinished(10000);
    }

private:
    QTemporaryDir FTemp;
    QTemporaryDir FState;
    QProcess FChild;
};

} // namespace

// A power loss: the project was changed and auto-saved, the process killed, and the boot
// emptied the temporary folder. The next start asks, and Yes brings the change back.
TEST_F(RecoveryTest, AChangeAutoSavedBeforeAKillComesBackAfterTheTemporaryFolderIsEmptied)
{
    TKilledRun run;
    QByteArray said;
    ASSERT_TRUE(run.Ready(said)) << said.toStdString();
    EXPECT_TRUE(said.contains("STATUS 已自动保存到：" + QFile::encodeName(run.State()) + "/Tabulon2009/\n")) << said.toStdString();
    run.Kill();

    // The boot empties the temporary folder.
    ASSERT_TRUE(QDir(run.Temporary()).removeRecursively());
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(run.State()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", savedState); });
    FMessages.Answer({mrYes});
    TfrmMain *window = Start();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n东区.qsf")});
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    TfrmProject *recovered = window->ProjectWindows().first();
    EXPECT_EQ(recovered->windowTitle(), QStringLiteral("东区(恢复)"));
    EXPECT_EQ(recovered->GetProject()->GetSections()->Section(0)->Row(0)->StoredCalcExpression(), QStringLiteral("2*3+5"));
    FMain.reset();
}

// The same kill and boot with the state folder where the user cannot keep it, or keeps it
// on another disk through a link: the change comes back from the link's folder; elsewhere the
// killed run and the start after it say that the state folder cannot be used, naming it, and
// the run's status says its copy went to the temporary folder. Each run is a process of
// its own, as a user starts the program.
TEST_F(RecoveryTest, AKillAndABootWithTheStateFolderOutOfReachOrOnAnotherDisk)
{
    enum class TPlace { Link, OthersFolder, ReadOnly };
    const struct
    {
        const char *Name;
        TPlace Place;
        const char *Sees;
    } cases[] = {
        {"a link of the user's to a folder on another disk", TPlace::Link, "recovered"},
        {"a folder of another user's", TPlace::OthersFolder, "warned"},
        {"a read-only disk", TPlace::ReadOnly, "warned"},
    };
    QsTest::TChildCases children;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Place == TPlace::OthersFolder && ::geteuid() != 0)
            continue;   // only the superuser gives a folder to someone else
        // Both runs, the kill and the boot between them; Root is where the state home lies.
        const auto runs = [&](const QString &Root) -> QString {
            QTemporaryDir temp;
            QTemporaryDir own;   // the projects and the engine's lock folder
            const QString state = Root + QStringLiteral("/state");
            const QString place = state + QStringLiteral("/Tabulon2009");
            switch (c.Place) {
            case TPlace::Link: {
                const QString disk = own.filePath(QStringLiteral("另一块盘"));
                if (!QDir().mkpath(disk) || !QDir().mkpath(state) || !QFile::link(disk, place))
                    return QStringLiteral("no link");
                break;
            }
            case TPlace::OthersFolder:
                if (!QDir().mkpath(place) || ::chown(QFile::encodeName(place).constData(), 65534, 65534) != 0)
                    return QStringLiteral("no folder of another user's");
                break;
            case TPlace::ReadOnly:
                if (!QDir().mkpath(place) || ::chmod(QFile::encodeName(place).constData(), 0700) != 0
                    || !QsTest::MakeReadOnly(Root))
                    return QStringLiteral("the disk could not be made read-only");
                break;
            }
            const QStringList set{QString::fromLatin1(KilledRunState) + u'=' + state,
                                  QString::fromLatin1(KilledRunProjects) + u'=' + own.path(),
                                  QString::fromLatin1(KilledRunKillsItself) + QStringLiteral("=1"),
                                  QStringLiteral("TMPDIR=") + temp.path(),
                                  QStringLiteral("FIREBIRD_LOCK=") + own.filePath(QStringLiteral("lock")),
                                  QString::fromLatin1(StartAfterTheKillSees) + u'=' + QString::fromLatin1(c.Sees)};
            const QStringList unset{QStringLiteral("FIREBIRD")};
            const QString killed = QsTest::RunTestInChild(QStringLiteral("RecoveryTest.DISABLED_ChangesAProjectAndIsKilled"), set, unset);
            if (!killed.contains(QStringLiteral("READY\n")))
                return QStringLiteral("the killed run: ") + killed;
            const bool warned = c.Sees == std::string_view("warned");
            if (warned != killed.contains(QStringLiteral("SAID 无法使用保存工作状态的文件夹：") + place + u'/'))
                return QStringLiteral("the killed run's start: ") + killed;
            const QString status = warned ? QStringLiteral("STATUS 已自动保存到临时文件夹（清空后无法恢复）：")
                                          : QStringLiteral("STATUS 已自动保存到：") + place + u'/';
            if (!killed.contains(status))
                return QStringLiteral("the killed run's status: ") + killed;
            // The boot empties the temporary folder.
            if (!QDir(temp.path()).removeRecursively() || !QDir().mkpath(temp.path()))
                return QStringLiteral("the temporary folder could not be emptied");
            return QsTest::RunTestInChild(QStringLiteral("RecoveryTest.DISABLED_StartsAfterTheKill"), set, unset);
        };
        if (c.Place == TPlace::ReadOnly) {
            children.Check(c.Name, QsTest::RunOnSmallFileSystem(4 * 1024 * 1024, runs));
        } else {
            QTemporaryDir root;
            EXPECT_EQ(runs(root.path()), QString());
        }
    }
}

// A copy of the program runs with unsaved work: its copy is its own. Another start neither
// offers it nor removes it; once that copy has been killed, the next start offers it.
TEST_F(RecoveryTest, ARunningCopysAutoSaveIsNeitherOfferedNorRemoved)
{
    TKilledRun run;
    QByteArray said;
    ASSERT_TRUE(run.Ready(said)) << said.toStdString();
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(run.State()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", savedState); });
    const QStringList copies = AutoSaveFiles();
    ASSERT_EQ(copies.size(), 1);
    const QByteArray before = ReadAll(copies.first());

    FMessages.Answer({mrNo});
    TfrmMain *window = Start();
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join(u'|').toStdString();
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
    EXPECT_EQ(AutoSaveFiles(), copies);
    EXPECT_EQ(ReadAll(copies.first()), before);
    FMain.reset();

    run.Kill();
    FMessages.Clear();
    FMessages.Answer({mrNo});
    Start();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n东区.qsf")});
    EXPECT_TRUE(AutoSaveFiles().isEmpty()) << "given up by No";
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
    // The folder and the cause, as every full disk is told; no advice to save elsewhere.
    EXPECT_EQ(FMessages.Shown()[0].Text, QStringLiteral("自动保存错误。\n磁盘空间不足，无法写入自动保存的文件夹：") + AutoSaveFolder());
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
