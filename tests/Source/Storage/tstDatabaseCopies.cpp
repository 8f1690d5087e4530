// Several running copies of the program on one library folder: each copy is a process of
// its own with its own database layer, and they share the engine's lock folder.

#include "qsTestSupport.h"
#include "tstDatabaseFixture.h"
#include "unBaseDB.h"
#include "unFirebirdEmbedded.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unUniDACDB.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

const char kLibrarySchema[] = R"(
CREATE TABLE "Item" (
  "Code"  VARCHAR(30) NOT NULL,
  "Name"  VARCHAR(100),
  CONSTRAINT "PK_Item" PRIMARY KEY ("Code")
);
COMMIT;
INSERT INTO "Item" VALUES ('A1-1', '人工挖土方 三类土');
INSERT INTO "Item" VALUES ('A1-10', '人工挖沟槽 三类土');
INSERT INTO "Item" VALUES ('A1-27', '回填土 夯填');
INSERT INTO "Item" VALUES ('A4-5', '现浇混凝土 矩形柱');
COMMIT;
)";

const char kPeerLibrary[] = "QS_PEER_LIBRARY";
const char kPeerFormula[] = "QS_PEER_FORMULA";
const char kAnswer[] = "PEER ";

// The program side of one copy: commands on standard input, one answer line each.
//   search <text>          the codes of the library items whose name holds the text
//   save <id> <code> <str> a formula into the formula database
//   find <id>              the formula's text, or "none"
QString Serve(TUniDACFactory &factory, TScriptedMessageService &boxes, const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    const auto failed = [&boxes]() { return QStringLiteral("error ") + boxes.Texts().join(QLatin1Char('|')); };
    if (command == QLatin1String("search")) {
        TUniDACDB *db = factory.GetDB(qEnvironmentVariable(kPeerLibrary));
        if (!db)
            return failed();
        std::unique_ptr<TDBQuery> query(db->OpenQuery(
            QStringLiteral(R"(SELECT "Code" FROM "Item" WHERE "Name" LIKE ? ESCAPE '\' ORDER BY "Code")"),
            {QStringLiteral("%") + EscapeLikePattern(rest) + QStringLiteral("%")}));
        if (!query)
            return failed();
        QStringList codes;
        for (; !query->Eof(); query->Next())
            codes << query->AsString(QStringLiteral("Code"));
        return QStringLiteral("rows ") + codes.join(QLatin1Char(','));
    }
    TUniDACDB *formulas = factory.GetDB(qEnvironmentVariable(kPeerFormula));
    if (!formulas)
        return failed();
    if (command == QLatin1String("save")) {
        const QStringList parts = rest.split(QLatin1Char(' '));
        if (parts.size() != 3)
            return QStringLiteral("error usage");
        const bool saved = formulas->ExecSQL(
            QStringLiteral(R"(INSERT INTO "Formula" ("FormulaID", "Code", "FormulaName", "FormulaStr") VALUES (?, ?, ?, ?))"),
            {parts.at(0).toInt(), parts.at(1), parts.at(1), parts.at(2)});
        return saved ? QStringLiteral("saved") : failed();
    }
    if (command == QLatin1String("find")) {
        std::unique_ptr<TDBQuery> query(formulas->OpenQuery(
            QStringLiteral(R"(SELECT "FormulaStr" FROM "Formula" WHERE "FormulaID" = ?)"), {rest.toInt()}));
        if (!query)
            return failed();
        return query->Eof() ? QStringLiteral("none") : QStringLiteral("found ") + query->AsString(QStringLiteral("FormulaStr"));
    }
    return QStringLiteral("error unknown command");
}

// One copy of the program: this test program started again, running only the peer below.
class TCopy
{
public:
    TCopy(const QString &library, const QString &formula, const QString &lockFolder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPeerLibrary), library);
        environment.insert(QString::fromLatin1(kPeerFormula), formula);
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder);
        // The copy writes its own engine configuration, as a program started afresh does.
        environment.remove(QStringLiteral("FIREBIRD"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=DatabaseCopyPeer.DISABLED_ServesCommands")});
    }

    ~TCopy()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(20000))
                FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // The copy's answer to one command; empty when it gave none.
    QString Ask(const QString &command)
    {
        FProcess.write((command + QLatin1Char('\n')).toUtf8());
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            while (FProcess.canReadLine()) {
                const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
                if (line.startsWith(QLatin1String(kAnswer)))
                    return line.mid(int(qstrlen(kAnswer)));
            }
            if (FProcess.state() == QProcess::NotRunning)
                return QString();
            FProcess.waitForReadyRead(100);
        }
        return QString();
    }

    // Ends the copy; true when it finished cleanly.
    bool Quit()
    {
        FProcess.closeWriteChannel();
        return FProcess.waitForFinished(30000) && FProcess.exitStatus() == QProcess::NormalExit
               && FProcess.exitCode() == 0;
    }

private:
    QProcess FProcess;
};

class DatabaseCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FFolder = JoinPath(FTemp.path(), QStringLiteral("清单定额库"));
        QDir().mkpath(FFolder);
        QString error;
        // The library as shipped: a database the program only reads. The formulas: one it writes.
        const QString script = QsTest::WriteText(FTemp.path(), QStringLiteral("library.sql"), QString::fromUtf8(kLibrarySchema));
        FLibrary = JoinPath(FFolder, QStringLiteral("清单定额数据库.FDB"));
        ASSERT_TRUE(QsTest::BuildDatabase(FLibrary, {script}, true, &error)) << error.toStdString();
        FFormula = JoinPath(FFolder, QStringLiteral("Formula.FDB"));
        ASSERT_TRUE(QsTest::BuildDatabase(FFormula, {QsTest::ShippedScript(QStringLiteral("系统数据/源/Formula.sql"))},
                                          false, &error))
            << error.toStdString();
        FLock = JoinPath(FTemp.path(), QStringLiteral("lock"));
    }

    QTemporaryDir FTemp;
    QString FFolder;
    QString FLibrary;
    QString FFormula;
    QString FLock;
};

TEST_F(DatabaseCopies, TwoCopiesSearchOneLibraryAndSeeEachOthersFormulas)
{
    TCopy first(FLibrary, FFormula, FLock);
    TCopy second(FLibrary, FFormula, FLock);

    // Both open the library and find the same rows, each while the other holds it open.
    const QString rows = QStringLiteral("rows A1-1,A1-10");
    EXPECT_EQ(first.Ask(QStringLiteral("search 挖")), rows);
    EXPECT_EQ(second.Ask(QStringLiteral("search 挖")), rows);
    EXPECT_EQ(first.Ask(QStringLiteral("search 土")), QStringLiteral("rows A1-1,A1-10,A1-27,A4-5"));

    // A formula one copy saves is found by the other on its next query, both ways.
    EXPECT_EQ(second.Ask(QStringLiteral("find 9001")), QStringLiteral("none"));
    EXPECT_EQ(first.Ask(QStringLiteral("save 9001 TJ L*B*H")), QStringLiteral("saved"));
    EXPECT_EQ(second.Ask(QStringLiteral("find 9001")), QStringLiteral("found L*B*H"));
    EXPECT_EQ(second.Ask(QStringLiteral("save 9002 MJ (A+B)*H/2")), QStringLiteral("saved"));
    EXPECT_EQ(first.Ask(QStringLiteral("find 9002")), QStringLiteral("found (A+B)*H/2"));
    EXPECT_EQ(first.Ask(QStringLiteral("search 柱")), QStringLiteral("rows A4-5"));

    EXPECT_TRUE(first.Quit());
    EXPECT_TRUE(second.Quit());

    // They worked through the one lock folder, made for this user only.
    EXPECT_EQ(QsTest::FileMode(FLock), 0700);
    EXPECT_FALSE(QDir(FLock).entryList(QDir::Files).isEmpty());
}

TEST_F(DatabaseCopies, LockFolderThatIsALinkOrNotAFolderIsRefusedAndWideRightsAreTakenBack)
{
    const QString real = JoinPath(FTemp.path(), QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = JoinPath(FTemp.path(), QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString file = QsTest::WriteText(FTemp.path(), QStringLiteral("plain"), QStringLiteral("x"));
    const QString open = JoinPath(FTemp.path(), QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString refused = QStringLiteral("error uniDAC连接失败:数据库引擎的锁文件夹不是当前用户自己的文件夹（或是一个链接），不能使用：");
    struct Case
    {
        const char *name;
        QString folder;
        QString answer;
    };
    const Case cases[] = {
        {"a link to a folder", link, refused + link},
        {"a plain file", file, refused + file},
        {"a folder others may read", open, QStringLiteral("rows A4-5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCopy copy(FLibrary, FFormula, c.folder);
        EXPECT_EQ(copy.Ask(QStringLiteral("search 柱")), c.answer);
        EXPECT_TRUE(copy.Quit());
    }
    EXPECT_EQ(QsTest::FileMode(open), 0700);
    EXPECT_TRUE(QDir(real).isEmpty()) << "nothing is written through the link";
}

// A lock folder the engine cannot write (on a file system mounted read-only) is named as
// the cause, not the database file the engine could open.
TEST_F(DatabaseCopies, ALockFolderThatCannotBeWrittenIsNamed)
{
    const std::optional<QString> answer = QsTest::RunOnSmallFileSystem(32 * 1024 * 1024, [&](const QString &Folder) -> QString {
        if (!QsTest::MakeReadOnly(Folder))
            return QStringLiteral("not remounted");
        TCopy copy(FLibrary, FFormula, Folder);
        const QString said = copy.Ask(QStringLiteral("search 柱"));
        const QString wanted =
            QStringLiteral("error uniDAC连接失败:数据库引擎的锁文件夹是只读的，无法打开数据库：") + Folder;
        if (said != wanted)
            return said;
        return copy.Quit() ? QString() : QStringLiteral("the copy did not end cleanly");
    });
    if (!answer)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
}

// Run only as a copy started by the tests above.
TEST(DatabaseCopyPeer, DISABLED_ServesCommands)
{
    if (qEnvironmentVariableIsEmpty(kPeerLibrary))
        GTEST_SKIP();
    TScriptedMessageService boxes;
    TUniDACFactory factory;
    std::string line;
    while (std::getline(std::cin, line)) {
        boxes.Clear();
        const QString answer = Serve(factory, boxes, QString::fromStdString(line).trimmed());
        std::cout << kAnswer << answer.toStdString() << std::endl;
    }
}

} // namespace

namespace {

const char kFirstStartFolder[] = "QS_FIRST_START_FOLDER";
// The state home both starts share (the test program's start gives each its own).
const char kFirstStartState[] = "QS_FIRST_START_STATE";

// Starts that meet: each one says it is ready (a file of its own in Folder) and waits for
// the word to go ("go" there), so that both write the engine's folders at one moment.
bool WaitForTheWord(const QString &Folder)
{
    QFile ready(JoinPath(Folder, QStringLiteral("ready-%1").arg(QCoreApplication::applicationPid())));
    if (!ready.open(QIODevice::WriteOnly))
        return false;
    ready.close();
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(JoinPath(Folder, QStringLiteral("go"))))
        if (deadline.hasExpired())
            return false;
        else
            QThread::usleep(200);
    return true;
}

} // namespace

// One first start of the program: the engine's folders made in a state folder that is new,
// at the moment another start makes them, and the library opened and read.
TEST(DatabaseFirstStart, DISABLED_OpensTheLibrary)
{
    qputenv("XDG_STATE_HOME", qgetenv(kFirstStartState));
    ASSERT_TRUE(WaitForTheWord(qEnvironmentVariable(kFirstStartFolder)));
    TScriptedMessageService boxes;
    TUniDACFactory factory;
    TUniDACDB *db = factory.GetDB(qEnvironmentVariable(kPeerLibrary));
    ASSERT_NE(db, nullptr) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    std::unique_ptr<TDBQuery> query(db->OpenQuery(QStringLiteral(R"(SELECT COUNT(*) AS "N" FROM "Item")")));
    ASSERT_NE(query, nullptr) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(query->FieldByName(QStringLiteral("N")).toInt(), 4);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

// Two first starts at the same moment on a new state folder, 20 times: both write the
// engine's configuration and links, and every start opens the library.
TEST_F(DatabaseCopies, TwoFirstStartsAtOnceBothOpenTheLibrary)
{
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QStringList set{QString::fromLatin1(kFirstStartState) + u'=' + folder.filePath(QStringLiteral("state")),
                              QString::fromLatin1(kFirstStartFolder) + u'=' + folder.path(),
                              QString::fromLatin1(kPeerLibrary) + u'=' + FLibrary};
        const QStringList unset{QStringLiteral("FIREBIRD"), QStringLiteral("FIREBIRD_LOCK")};
        QString answers[2];
        std::thread starts[2];
        for (int n = 0; n < 2; ++n)
            starts[n] = std::thread([&, n] {
                answers[n] = QsTest::RunTestInChild(QStringLiteral("DatabaseFirstStart.DISABLED_OpensTheLibrary"), set, unset, 60);
            });
        const QDeadlineTimer deadline(60000);
        while (QDir(folder.path()).entryList({QStringLiteral("ready-*")}, QDir::Files).size() < 2 && !deadline.hasExpired())
            QThread::msleep(5);
        QFile go(folder.filePath(QStringLiteral("go")));
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
        go.close();
        for (std::thread &start : starts)
            start.join();
        EXPECT_EQ(answers[0], QString());
        EXPECT_EQ(answers[1], QString());
        if (!answers[0].isEmpty() || !answers[1].isEmpty())
            break;
    }

    // A state folder that is a link of the user's to a folder on another disk serves the
    // engine as well.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("state"))));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("另一块盘"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("另一块盘")), folder.filePath(QStringLiteral("state/Tabulon2009"))));
    QFile go(folder.filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    EXPECT_EQ(QsTest::RunTestInChild(QStringLiteral("DatabaseFirstStart.DISABLED_OpensTheLibrary"),
                                     {QString::fromLatin1(kFirstStartState) + u'=' + folder.filePath(QStringLiteral("state")),
                                      QString::fromLatin1(kFirstStartFolder) + u'=' + folder.path(),
                                      QString::fromLatin1(kPeerLibrary) + u'=' + FLibrary},
                                     {QStringLiteral("FIREBIRD"), QStringLiteral("FIREBIRD_LOCK")}, 60),
              QString());
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("另一块盘/firebird/firebird.conf"))).isFile());
}
