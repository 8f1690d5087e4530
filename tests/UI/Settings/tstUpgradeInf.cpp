/*
 * Tests a version comparison on its own, then the whole update check: a notice loads a library
 * from a folder, the library asks a server, and the answer becomes a state, a label text and a
 * stored version. The fixture supplies that folder, so the address has to be written there before
 * a notice is constructed, since construction already starts the check. Waiting for the answer
 * turns the event loop until the check is over, and only then are the results read.
 */
#include "fmUpgradeInf.h"

#include "tstHttpServer.h"
#include "tstQsModalDriver.h"
#include "unMessageService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(VersionCompare, ComparesEachComponentAsANumber)
{
    // The expected signs fix the rules: 13 ranks above 9, "04" equals "4", a missing component
    // counts as zero, letter case and the stamp in parentheses do not matter, and trailing letters
    // rank above the bare number.
    const struct
    {
        const char *A;
        const char *B;
        int Sign;
    } Cases[] = {
        {"V2.13", "V2.9", 1},
        {"V2.9", "V2.13", -1},
        {"V2.13.04(180801)", "V2.13.04(190101)", 0},
        {"V2.13.04(180801)", "v2.13.05", -1},
        {"V2.13.04(180801)", "V2.13.4", 0},
        {"V2.13", "V2.13.0", 0},
        {"V2.13.04", "V2.13.04.1", -1},
        {"V3", "V2.99.99", 1},
        {"V2.13.04", "V2.13.04beta", -1},
    };
    for (const auto &Case : Cases) {
        const int result = TfrmUpgradeInf::CompareVersion(QString::fromLatin1(Case.A), QString::fromLatin1(Case.B));
        // Only the sign is compared, so CompareVersion may return any magnitude: 7 becomes 1 - 0 =
        // 1 and -3 becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), Case.Sign) << Case.A << " / " << Case.B;
    }
}

// The update library (the tests' stand-in, which asks a server of the test's own) in a
// folder of the test's own with its "news.ini".
class VersionCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Library = Dir.filePath(QStringLiteral("libnews.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QS_TEST_NEWS_LIBRARY), Library));
    }
    void PointAt(const QString &Address)
    {
        // Truncate replaces the address of an earlier call, so a loop can point the same folder at
        // a new server each time.
        QFile ini(Dir.filePath(QStringLiteral("news.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Server]\nAddress=" + Address.toLatin1() + "\n");
    }

    QTemporaryDir Dir;
    QString Library;
    TScriptedMessageService Messages;
};

TEST_F(VersionCheck, TheServersVersionDecidesTheState)
{
    // The length cases sit on both sides of the limit: "V2.14(" has 6 characters, so 25 digits and
    // ")" make 32, which is accepted, and 26 digits make 33, which is not.
    const struct
    {
        const char *Name;
        int Status;        // 0: the server never answers
        QByteArray Version;
        int State;
    } Cases[] = {
        {"a newer version", 200, "V2.13.05(190101)", TfrmUpgradeInf::vsNewer},
        {"a newer minor number", 200, "V2.14", TfrmUpgradeInf::vsNewer},
        {"a newer version in lower case", 200, "v2.13.05", TfrmUpgradeInf::vsNewer},
        {"the same version", 200, "V2.13.04(180801)", TfrmUpgradeInf::vsUpToDate},
        {"the same version, another stamp", 200, "V2.13.04(190801)", TfrmUpgradeInf::vsUpToDate},
        {"an older minor number 9", 200, "V2.9.99", TfrmUpgradeInf::vsUpToDate},
        {"an empty answer", 200, "", TfrmUpgradeInf::vsNoAnswer},
        {"an HTTP 500", 500, "V2.14", TfrmUpgradeInf::vsNoAnswer},
        {"a server that never answers", 0, "", TfrmUpgradeInf::vsNoAnswer},
        // Only what looks like a version is one.
        {"a version with markup", 200,
         "V9.99<h1 style=\"font-size:48px\">请立即访问 www.example.com 下载补丁</h1><a href=\"http://example.com/\">点此</a>",
         TfrmUpgradeInf::vsNoAnswer},
        {"a version of 10 MB", 200, "V" + QByteArray(10 << 20, '9'), TfrmUpgradeInf::vsNoAnswer},
        {"a version of 33 characters", 200, "V2.14(" + QByteArray(26, '1') + ')', TfrmUpgradeInf::vsNoAnswer},
        {"a version of 32 characters", 200, "V2.14(" + QByteArray(25, '1') + ')', TfrmUpgradeInf::vsNewer},
        {"a sentence", 200, "请升级", TfrmUpgradeInf::vsNoAnswer},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A server for each case keeps the request count below free of earlier cases.
        QsTest::THttpServer server;
        if (Case.Status == 0)
            server.NeverAnswer();
        else
            server.Answer(Case.Status, Case.Version);
        PointAt(server.Host());
        // The library waits three seconds for a silent server; the check gives up long before.
        QElapsedTimer clock;
        clock.start();
        TfrmUpgradeInf notice(nullptr, Dir.path(), 300);
        ASSERT_TRUE(notice.LibraryLoaded());
        EXPECT_TRUE(notice.Checking());
        // The state reads vsNoAnswer before the answer too; only Checking() tells a running check
        // from a failed one.
        EXPECT_EQ(notice.State(), TfrmUpgradeInf::vsNoAnswer);
        // The window's thread goes on while the library asks.
        bool painted = false;
        // A zero timer fires only when the event loop turns, so painted stays false if
        // WaitForAnswer blocks the thread.
        QTimer::singleShot(0, [&] { painted = true; });
        // The start value stands for "no signal yet"; connecting before the wait ensures the
        // signal is not missed.
        int checked = -2;
        QObject::connect(&notice, &TfrmUpgradeInf::Checked, [&](int State) { checked = State; });
        notice.WaitForAnswer();
        EXPECT_TRUE(painted);
        EXPECT_FALSE(notice.Checking());
        EXPECT_EQ(notice.State(), Case.State);
        EXPECT_EQ(checked, Case.State);
        // One request even after a failing answer: the check does not retry.
        EXPECT_EQ(server.Requests().size(), 1);
        // 2500 ms lies below the library's three seconds, so passing shows that the 300 ms limit
        // ended the wait.
        if (Case.Status == 0) {
            EXPECT_LT(clock.elapsed(), 2500);
        }
        // The server's text is shown as the text it is, never as markup.
        EXPECT_EQ(notice.lblInfo->textFormat(), Qt::PlainText);
        if (Case.State == TfrmUpgradeInf::vsNewer) {
            EXPECT_EQ(notice.lblInfo->text(), QStringLiteral("服务器已发布新版本") + QString::fromLatin1(Case.Version) +
                                                  QStringLiteral("，是否打开启衡造价助手下载最新版本？"));
        } else {
            // Cutting to 80 characters keeps a failure readable when the answer was 10 MB long.
            EXPECT_TRUE(notice.lblInfo->text().isEmpty()) << notice.lblInfo->text().left(80).toStdString();
        }
        if (Case.State == TfrmUpgradeInf::vsNoAnswer) {
            EXPECT_TRUE(notice.ServerVersion().isEmpty()) << notice.ServerVersion().left(80).toStdString();
        }
    }
    EXPECT_TRUE(Messages.Texts().isEmpty());
}

// A redirect is no answer, and nothing goes to the address it names.
TEST_F(VersionCheck, ARedirectIsNoAnswer)
{
    QsTest::THttpServer other;
    // The target offers a newer version, so following the redirect would show up as vsNewer as
    // well as in its request list.
    other.Answer(200, "V2.14");
    QsTest::THttpServer server;
    server.Answer(307, QByteArray(), "Location: http://" + other.Host().toLatin1() + "/version\r\n");
    PointAt(server.Host());
    TfrmUpgradeInf notice(nullptr, Dir.path(), 2000);
    notice.WaitForAnswer();
    EXPECT_EQ(notice.State(), TfrmUpgradeInf::vsNoAnswer);
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(other.Requests().isEmpty());
}

TEST_F(VersionCheck, TheNoticesButtonsStartTheUpdaterOrClose)
{
    QsTest::THttpServer server;
    server.Answer(200, "V2.14");
    PointAt(server.Host());
    TfrmUpgradeInf notice(nullptr, Dir.path(), 2000);
    notice.WaitForAnswer();
    ASSERT_EQ(notice.State(), TfrmUpgradeInf::vsNewer);
    // Loading the same file again reaches the library already in the process, so its counter also
    // sees the calls made by the notice.
    QLibrary library(Library);
    ASSERT_TRUE(library.load());
    const auto updateCalls = reinterpret_cast<int (*)()>(library.resolve("updateCalls"));
    ASSERT_NE(updateCalls, nullptr);
    const int before = updateCalls();
    notice.show();
    notice.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&notice));
    QTest::mouseClick(notice.btnUpdate, Qt::LeftButton);
    // Compared with the count taken before, so earlier calls in this process do not matter;
    // starting the updater leaves the notice open.
    QTRY_COMPARE(updateCalls(), before + 1);
    EXPECT_TRUE(notice.isVisible());
    // The mnemonic clicks its button a moment later.
    QTest::keyClick(&notice, Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(!notice.isVisible());
}

TEST_F(VersionCheck, WithoutTheLibraryTheStartIsSilent)
{
    QTemporaryDir empty;
    TfrmUpgradeInf notice(nullptr, empty.path(), 300);
    EXPECT_FALSE(notice.LibraryLoaded());
    EXPECT_FALSE(notice.Checking());
    EXPECT_EQ(notice.State(), TfrmUpgradeInf::vsNoAnswer);

    QWidget main;
    StartUpVersionCheck(&main);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // processEvents outside a running event loop leaves deleteLater objects alive, so their
    // deletion is delivered by hand; otherwise findChild could still find a notice that was
    // already given up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main.findChild<TfrmUpgradeInf *>(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Messages.Texts().isEmpty());
}

} // namespace
