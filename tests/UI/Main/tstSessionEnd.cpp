// The end of a desktop session: the program, sent SIGTERM with a modified project, writes
// its auto-save copy and exits; the next start finds the copy with what was typed.

#include "tstMainFixture.h"

#include "fmProject.h"
#include "unPlatformPaths.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unSessionSignals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char ChildSwitch[] = "QS_SESSION_END_CHILD";

class SessionEnd : public MainWindowTest
{
};

} // namespace

// The program's part, run in a child process of the test below: the signals read as the
// entry reads them, a project opened and typed into through the keys, then the event loop.
TEST_F(SessionEnd, ChildTypesThenWaitsForTheSignal)
{
    if (!qEnvironmentVariableIsSet(ChildSwitch))
        GTEST_SKIP() << "run by SessionEnd.SigTermWritesTheAutoSaveCopyAndExits";
    BlockSessionSignals();
    TQsSessionSignals sessionSignals([this](int) { FMain->EndSession(); });
    TfrmProject *window = StartOnAChangedProject();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->GetProject()->GetModified());
    std::printf("READY %s\n", AutoSaveFolder().toUtf8().constData());
    std::fflush(stdout);
    QTimer::singleShot(20000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    // What follows the event loop in the entry; the copies are the next start's.
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(SessionEnd, SigTermWritesTheAutoSaveCopyAndExits)
{
    if (qEnvironmentVariableIsSet(ChildSwitch))
        GTEST_SKIP();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildSwitch), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SessionEnd.ChildTypesThenWaitsForTheSignal")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QString folder;
    QElapsedTimer clock;
    clock.start();
    while (folder.isEmpty() && clock.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(500);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("READY ")))
                folder = line.mid(6);
        }
    }
    ASSERT_FALSE(folder.isEmpty()) << child.readAll().toStdString();
    ::kill(pid_t(child.processId()), SIGTERM);
    clock.restart();
    EXPECT_TRUE(child.waitForFinished(5000)) << "still running after SIGTERM";
    EXPECT_LT(clock.elapsed(), 5000);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    const QStringList copies = QDir(folder).entryList({QStringLiteral("*.ktconsv")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << folder.toStdString();
    TQsDocument document;
    ASSERT_EQ(document.LoadFromFile(QDir(folder).filePath(copies.first())), 0);
    EXPECT_EQ(document.GetProject()->GetSections()->Section(0)->Row(0)->StoredCalcExpression(), QStringLiteral("2*3+5"));
}
