/*
 * Checks the storage layer against real embedded Firebird files: how a file is attached, cached
 * and refused, how text and numbers travel through bound parameters, and which message each
 * failure shows. Fixture tests build a small database from a script in their own temporary folder,
 * open it through a factory that caches and owns the handles, run queries, then read the recorded
 * message boxes to see what the user would have been told. Queries come back as raw pointers, so
 * most tests hold them in a smart pointer that must let go before the factory does. One test needs
 * a full disk and runs its steps in a child process, since the failure it guards against would end
 * the process. The last tests exercise plain text functions and a setting without opening a
 * database.
 */
#include "tstDatabaseFixture.h"
#include "qsTestSupport.h"
#include "unFirebirdEmbedded.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unUniDACDB.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Eight rows go into "Item", and later tests count on that number. Six codes of the form A1?1
// differ only in their third character, so a wildcard or quote that is not taken literally finds
// too many rows or none. The first COMMIT is needed because Firebird lets statements use new
// tables only once their creation is committed.
const char kItemsSchema[] = R"(
CREATE TABLE "Item" (
  "Code"  VARCHAR(30) NOT NULL,
  "Name"  VARCHAR(100),
  "Qty"   NUMERIC(18, 4),
  CONSTRAINT "PK_Item" PRIMARY KEY ("Code")
);
CREATE TABLE "we""ird" ("x" INTEGER);
COMMIT;
INSERT INTO "Item" VALUES ('A1-1', '人工挖土方 三类土', 12.5);
INSERT INTO "Item" VALUES ('A1-10', '人工挖沟槽 三类土', 3);
INSERT INTO "Item" VALUES ('A1''1', '带单引号的编号', 1);
INSERT INTO "Item" VALUES ('A1%1', '带百分号的编号', 1);
INSERT INTO "Item" VALUES ('A1_1', '带下划线的编号', 1);
INSERT INTO "Item" VALUES ('A1\1', '带反斜杠的编号', 1);
INSERT INTO "Item" VALUES ('A1x1', '普通编号', 1);
INSERT INTO "Item" VALUES ('010101001', '平整场地', 12345678901234.5678);
INSERT INTO "we""ird" VALUES (7);
COMMIT;
)";

// An empty array means the file could not be opened; a file that opens with no content still gives
// a 32-byte digest.
QByteArray FileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Reads from the query's current row, not from its first, and leaves it at the end, so a caller
// that wants the rows again must call First(). A null query gives an empty list.
QStringList Column(TDBQuery *query, const QString &field)
{
    QStringList values;
    for (; query && !query->Eof(); query->Next())
        values << query->AsString(field);
    return values;
}

class DatabaseLayer : public ::testing::Test
{
protected:
    // Each test gets a new factory, so its count of cached handles starts at zero.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FFactory = std::make_unique<TUniDACFactory>();
    }

    // A fresh database of the small test schema, in this test's own folder.
    QString MakeDatabase(const QString &name = QStringLiteral("items.fdb"), bool readOnly = false)
    {
        // The script takes its name from the database, so a test that builds several databases
        // with different names keeps their scripts apart.
        const QString script = QsTest::WriteText(FTemp.path(), name + QStringLiteral(".sql"), QString::fromUtf8(kItemsSchema));
        const QString path = JoinPath(FTemp.path(), name);
        QString error;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one. A failed build therefore still hands back the path.
        EXPECT_TRUE(QsTest::BuildDatabase(path, {script}, readOnly, &error)) << error.toStdString();
        return path;
    }

    // The factory keeps ownership of the result, so callers must not delete it. A failure is
    // recorded here with the text of the boxes shown, but the test goes on, which is why callers
    // assert on the pointer before they use it.
    TUniDACDB *Open(const QString &path)
    {
        TUniDACDB *db = FFactory->GetDB(path);
        EXPECT_NE(db, nullptr) << FBoxes.Texts().join(QLatin1Char('\n')).toStdString();
        return db;
    }

    // Members are destroyed in reverse order: the factory closes its databases first, while the
    // message service still exists and before the folder with the files is removed. Keep FFactory
    // last.
    QTemporaryDir FTemp;
    TScriptedMessageService FBoxes;
    std::unique_ptr<TUniDACFactory> FFactory;
};

TEST_F(DatabaseLayer, OpensFileEmbeddedWithItsOwnEngineConfiguration)
{
    TUniDACDB *db = Open(MakeDatabase());
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->ClassName(), QStringLiteral("TUniDACDB"));

    // Only the embedded provider: a file that cannot be opened never falls back to a server.
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), EmbeddedEngineFolder());
    QFile conf(JoinPath(EmbeddedEngineFolder(), QStringLiteral("firebird.conf")));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(conf.readAll());
    // The line break is part of the match, so the value must end there: a longer provider list
    // beginning with Engine12 would fail the check.
    EXPECT_TRUE(text.contains(QLatin1String("Providers = Engine12\n")));
    EXPECT_TRUE(text.contains(QLatin1String("ServerMode = Classic\n")));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), EngineLockFolder());
    EXPECT_TRUE(QFileInfo(EngineLockFolder()).isDir());
    // Octal 0700: the owner may read, write and enter the folder, and nobody else has access.
    EXPECT_EQ(QsTest::FileMode(EngineLockFolder()), 0700);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

// The engine's folders outlive a reboot and are out of reach of the program's own
// temporary files, which may fill the temporary folder: the state folder holds them.
TEST_F(DatabaseLayer, TheEnginesFoldersAreInTheStateFolder)
{
    // The variable is taken away only long enough to ask for the default folder, and is put back
    // before the first assertion. A fatal assertion returns at once and would otherwise leave
    // later tests in this process without it.
    const QByteArray configured = qgetenv("FIREBIRD_LOCK");
    qunsetenv("FIREBIRD_LOCK");
    const QString lock = EngineLockFolder();
    qputenv("FIREBIRD_LOCK", configured);
    ASSERT_FALSE(ProgramStateFolder().isEmpty());
    EXPECT_EQ(lock, ProgramStateFolder() + QStringLiteral("firebird-lock"));
    EXPECT_EQ(EmbeddedEngineFolder(), ProgramStateFolder() + QStringLiteral("firebird"));
    EXPECT_FALSE(lock.startsWith(PrivateTempFolder()));
    EXPECT_EQ(EngineLockFolder(), QString::fromLocal8Bit(configured)) << "the environment's folder first";
}

// The engine writes its lock files through memory mappings, so that a full disk would end
// the process: every attach, not only the first, asks for the room first and says a full
// disk as the safe writer says it; a file refused so is not cached and opens once there is
// room again.
TEST_F(DatabaseLayer, EveryAttachNeedsRoomForTheEnginesLockFiles)
{
    const QString first = MakeDatabase(QStringLiteral("first.fdb"));
    const QString second = MakeDatabase(QStringLiteral("second.fdb"));
    // The lambda below captures this by reference, so each later assignment changes what the next
    // attach is told about free space.
    qint64 room = EngineRoomNeeded;
    QStringList asked;
    // Set up after both databases are built, so that asked records only what happens from the
    // first Open on.
    const QsTest::TFreeSpaceFigure figure([&](const QString &Path) {
        asked << Path;
        return room;
    });
    TUniDACDB *db = Open(first);
    ASSERT_NE(db, nullptr);
    // One attach asks exactly once, and about the lock folder rather than the folder of the
    // database.
    EXPECT_EQ(asked, QStringList{EngineLockFolder()});

    // One less than the limit is refused, while exactly EngineRoomNeeded was enough above.
    room = EngineRoomNeeded - 1;
    const QString full = QStringLiteral("磁盘空间不足，无法写入数据库引擎的锁文件夹：") + EngineLockFolder();
    EXPECT_EQ(FFactory->GetDB(second), nullptr);
    EXPECT_EQ(FBoxes.Texts(), QStringList{full});
    // Only the first file is counted; the refused one left no entry behind.
    EXPECT_EQ(FFactory->Count(), 1);
    // Connecting again is an attach as well.
    FBoxes.Clear();
    // Connect answers 1 for failure and 0 for success. The handle was connected before this call,
    // and the refused attempt leaves it disconnected, though the same object connects again below.
    EXPECT_EQ(db->Connect(first), 1);
    EXPECT_EQ(FBoxes.Texts(), QStringList{full});
    EXPECT_FALSE(db->Connected());

    room = -1; // a file system that cannot tell counts as one with room
    FBoxes.Clear();
    EXPECT_EQ(db->Connect(first), 0);
    EXPECT_NE(Open(second), nullptr);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

// Run only by the test below, in a process of its own whose engine lock folder lies on a
// small disk (QS_FULL_FILL) that it fills once the database (QS_FULL_DB) is attached.
TEST(DatabaseLayerFullDisk, DISABLED_TheNextStepAfterTheDiskFilled)
{
    // The DISABLED_ prefix keeps this out of ordinary runs. When disabled tests are asked for
    // without these variables, it skips instead of filling some other disk.
    const QString file = qEnvironmentVariable("QS_FULL_DB");
    const QString fill = qEnvironmentVariable("QS_FULL_FILL");
    if (file.isEmpty() || fill.isEmpty())
        GTEST_SKIP();
    TScriptedMessageService boxes;
    TUniDACFactory factory;
    TUniDACDB *db = factory.GetDB(file);
    ASSERT_NE(db, nullptr) << boxes.Texts().join(u'|').toStdString();
    const QString insert = QStringLiteral(R"(INSERT INTO "Item" ("Code", "Name", "Qty") VALUES (?, ?, ?))");
    // This row is written while there is still room, so a failure after the fill cannot be blamed
    // on the attach or on the statement itself.
    ASSERT_TRUE(db->ExecSQL(insert, {QStringLiteral("F-1"), QStringLiteral("装满之前"), 1}));
    // If the lock folder lay on another disk, the ballast would leave it untouched and the test
    // would prove nothing.
    ASSERT_TRUE(EngineLockFolder().startsWith(fill));
    {
        // Blocks of 64 KiB are written until one comes back short or cannot be flushed. The flush
        // matters because QFile buffers: a write can report its full size before the disk has
        // taken the data. The enclosing braces close the file before the free space is measured.
        QFile ballast(JoinPath(fill, QStringLiteral("ballast")));
        ASSERT_TRUE(ballast.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'b');
        while (ballast.write(block) == block.size() && ballast.flush()) {
        }
    }
    // Less than one block may remain, or the loop stopped for some reason other than a full disk.
    ASSERT_LT(FreeDiskSpace(fill), 64 * 1024);

    // The next transactions, statements and queries, the engine's monitoring tables among
    // them (written into its monitoring file): each answered, the process alive.
    QStringList codes{QStringLiteral("F-1")};
    // Thirty-nine rounds, each a transaction of its own, add F-02 to F-40. With F-1 from before
    // the fill that makes forty codes to find at the end.
    for (int i = 2; i <= 40; ++i) {
        ASSERT_EQ(db->StartTransaction(), 0) << boxes.Texts().join(u'|').toStdString();
        codes << QStringLiteral("F-%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(db->ExecSQL(insert, {codes.last(), QStringLiteral("装满之后"), i})) << boxes.Texts().join(u'|').toStdString();
        // Opened inside the running transaction and freed at the end of the round, so Commit runs
        // while this query is still open.
        std::unique_ptr<TDBQuery> monitor(db->OpenQuery(
            QStringLiteral("SELECT COUNT(*) AS N FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID")));
        ASSERT_NE(monitor, nullptr) << boxes.Texts().join(u'|').toStdString();
        db->Commit();
    }
    std::unique_ptr<TDBQuery> query(
        db->OpenQuery(QStringLiteral(R"(SELECT "Code" FROM "Item" WHERE "Code" LIKE 'F-%' ORDER BY "Code")")));
    ASSERT_NE(query, nullptr) << boxes.Texts().join(u'|').toStdString();
    // The list was filled in order of insertion, with F-1 first. Sorted as text, F-1 falls between
    // F-09 and F-10, which is also where ORDER BY puts it.
    codes.sort();
    EXPECT_EQ(Column(query.get(), QStringLiteral("Code")), codes);
    EXPECT_TRUE(boxes.Shown().isEmpty()) << boxes.Texts().join(u'|').toStdString();
}

// The engine writes its lock files through memory mappings: a disk that fills after the
// attach must not end the process on the next transaction (the attach gave the files their
// room on the disk).
TEST_F(DatabaseLayer, ADiskFilledAfterTheAttachLeavesTheProgramAlive)
{
    // The database stays in the test's own folder and only the lock folder goes to the small disk,
    // so the inserts in the child still have room for their pages.
    const QString file = MakeDatabase(QStringLiteral("full.fdb"));
    // The answer has three cases: no value when the small file system could not be set up, which
    // skips the test; an empty string when the child succeeded; and otherwise text that is shown
    // as the reason for the failure.
    const std::optional<QString> answer = QsTest::RunOnSmallFileSystem(48 * 1024 * 1024, [&](const QString &Folder) {
        return QsTest::RunTestInChild(QStringLiteral("DatabaseLayerFullDisk.DISABLED_TheNextStepAfterTheDiskFilled"),
                                      {QStringLiteral("QS_FULL_DB=") + file, QStringLiteral("QS_FULL_FILL=") + Folder,
                                       QStringLiteral("FIREBIRD_LOCK=") + JoinPath(Folder, QStringLiteral("lock"))},
                                      {QStringLiteral("FIREBIRD")});
    });
    if (!answer)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
}

TEST_F(DatabaseLayer, BoundParametersReturnChineseText)
{
    TUniDACDB *db = Open(MakeDatabase());
    ASSERT_NE(db, nullptr);
    // Two names begin with the bound text, those of A1-1 and A1-10, and ORDER BY makes their
    // sequence certain for the comparisons below.
    std::unique_ptr<TDBQuery> query(db->OpenQuery(
        QStringLiteral(R"(SELECT "Code", "Name" FROM "Item" WHERE "Name" STARTING WITH ? ORDER BY "Code")"),
        {QStringLiteral("人工挖")}));
    ASSERT_NE(query, nullptr);
    EXPECT_FALSE(query->IsEmpty());
    EXPECT_EQ(query->RecordCount(), 2);
    EXPECT_EQ(query->AsString(QStringLiteral("code")), QStringLiteral("A1-1")) << "field names without regard to case";
    // AsString and RecordCount above did not move the cursor, so Column still starts at the first
    // row. It leaves the query past the end, which the next checks rely on.
    EXPECT_EQ(Column(query.get(), QStringLiteral("Name")),
              QStringList({QStringLiteral("人工挖土方 三类土"), QStringLiteral("人工挖沟槽 三类土")}));
    EXPECT_TRUE(query->Eof());
    EXPECT_TRUE(query->FieldByName(QStringLiteral("Name")).isNull()) << "past the end reads null";
    query->First();
    EXPECT_EQ(query->AsString(QStringLiteral("Name")), QStringLiteral("人工挖土方 三类土"));
    EXPECT_FALSE(query->HasField(QStringLiteral("Missing")));

    // A value written back through a parameter comes back the same, Chinese and all.
    ASSERT_TRUE(db->ExecSQL(QStringLiteral(R"(INSERT INTO "Item" ("Code", "Name") VALUES (?, ?))"),
                            {QStringLiteral("B1-1"), QStringLiteral("陶瓷地砖楼地面 周长1200mm以内 ²³")}));
    // The new query is opened before reset frees the old one, so for a moment both are open on the
    // same handle.
    query.reset(db->OpenQuery(QStringLiteral(R"(SELECT "Name" FROM "Item" WHERE "Code" = ?)"), {QStringLiteral("B1-1")}));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->AsString(QStringLiteral("Name")), QStringLiteral("陶瓷地砖楼地面 周长1200mm以内 ²³"));
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(DatabaseLayer, CodesWithQuotesPercentAndUnderscoreFindExactlyThemselves)
{
    TUniDACDB *db = Open(MakeDatabase());
    ASSERT_NE(db, nullptr);
    struct Case
    {
        const char *name;
        QString text;
        QStringList equal;      // "Code" = ?
        QStringList contains;   // "Code" LIKE '%' + escaped + '%' ESCAPE '\'
    };
    // For "%" no code is equal, and only A1%1 contains it; without escaping, the pattern would be
    // %%% and match all eight rows. Likewise an unescaped A1_1 would also find A1-1, A1x1 and the
    // others of that form. The last text is bound as a value, so its quotes never become part of
    // the statement and it matches nothing.
    const Case cases[] = {
        {"quote", QStringLiteral("A1'1"), {QStringLiteral("A1'1")}, {QStringLiteral("A1'1")}},
        {"percent", QStringLiteral("%"), {}, {QStringLiteral("A1%1")}},
        {"underscore", QStringLiteral("_"), {}, {QStringLiteral("A1_1")}},
        {"underscore code", QStringLiteral("A1_1"), {QStringLiteral("A1_1")}, {QStringLiteral("A1_1")}},
        {"backslash", QStringLiteral("\\"), {}, {QStringLiteral("A1\\1")}},
        {"plain prefix", QStringLiteral("A1-1"), {QStringLiteral("A1-1")}, {QStringLiteral("A1-1"), QStringLiteral("A1-10")}},
        {"injection", QStringLiteral("' OR '1'='1"), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TDBQuery> equal(
            db->OpenQuery(QStringLiteral(R"(SELECT "Code" FROM "Item" WHERE "Code" = ? ORDER BY "Code")"), {c.text}));
        ASSERT_NE(equal, nullptr);
        EXPECT_EQ(Column(equal.get(), QStringLiteral("Code")), c.equal);
        // Only the searched text is escaped; the outer percent signs are added afterwards so that
        // they stay wildcards. The ESCAPE character must be the backslash that EscapeLikePattern
        // puts in.
        std::unique_ptr<TDBQuery> like(db->OpenQuery(
            QStringLiteral(R"(SELECT "Code" FROM "Item" WHERE "Code" LIKE ? ESCAPE '\' ORDER BY "Code")"),
            {QLatin1Char('%') + EscapeLikePattern(c.text) + QLatin1Char('%')}));
        ASSERT_NE(like, nullptr);
        EXPECT_EQ(Column(like.get(), QStringLiteral("Code")), c.contains);
    }

    // A name that cannot be bound is quoted instead.
    std::unique_ptr<TDBQuery> odd(db->OpenQuery(QStringLiteral("SELECT \"x\" FROM ") + QuoteDBIdentifier(QStringLiteral("we\"ird"))));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->FieldByName(QStringLiteral("x")).toInt(), 7);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(DatabaseLayer, NumericWithMoreThanFifteenDigitsComesBackExactlyAsText)
{
    TUniDACDB *db = Open(MakeDatabase());
    ASSERT_NE(db, nullptr);
    // The value has 18 significant digits, more than a double can hold for certain. The cast lets
    // the engine itself write the digits as text, so no floating-point step comes between.
    std::unique_ptr<TDBQuery> stored(db->OpenQuery(
        QStringLiteral(R"(SELECT "Qty", CAST("Qty" AS VARCHAR(32)) AS "QtyText" FROM "Item" WHERE "Code" = ?)"),
        {QStringLiteral("010101001")}));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->AsString(QStringLiteral("QtyText")), QStringLiteral("12345678901234.5678"));
    // Read plainly the value passes through a double and loses its last digits.
    EXPECT_NE(stored->FieldByName(QStringLiteral("Qty")).toString(), QStringLiteral("12345678901234.5678"));

    // Eighteen digits with either sign, and the smallest step that four decimals allow.
    for (const QString &value : {QStringLiteral("98765432109876.5432"), QStringLiteral("-98765432109876.5432"),
                                 QStringLiteral("0.0001")}) {
        SCOPED_TRACE(value.toStdString());
        // The inner cast makes the parameter a text, so the digits reach the engine as written and
        // only the engine turns them into NUMERIC. A bare parameter would take the numeric type of
        // the column.
        ASSERT_TRUE(db->ExecSQL(QStringLiteral(R"(UPDATE "Item" SET "Qty" = CAST(CAST(? AS VARCHAR(32)) AS NUMERIC(18, 4)) WHERE "Code" = ?)"),
                                {value, QStringLiteral("A1x1")}));
        std::unique_ptr<TDBQuery> back(db->OpenQuery(
            QStringLiteral(R"(SELECT CAST("Qty" AS VARCHAR(32)) AS "QtyText" FROM "Item" WHERE "Code" = ?)"), {QStringLiteral("A1x1")}));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->AsString(QStringLiteral("QtyText")), value);
    }
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(DatabaseLayer, FilesThatCannotBeOpenedGiveTheirMessageAndAreNotCached)
{
    const QString garbage = QsTest::WriteText(FTemp.path(), QStringLiteral("garbage.FDB"),
                                              QString(4096, QLatin1Char('x')));
    const QString shortFile = QsTest::WriteText(FTemp.path(), QStringLiteral("short.FDB"), QStringLiteral("abc"));
    const QString folder = JoinPath(FTemp.path(), QStringLiteral("folder.FDB"));
    QDir().mkpath(folder);
    // A real database whose pages after the first few are overwritten, and one cut short
    // after its header page: the engine itself finds them damaged.
    const QString damaged = MakeDatabase(QStringLiteral("damaged.FDB"));
    const QString truncated = JoinPath(FTemp.path(), QStringLiteral("truncated.FDB"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray data = file.readAll();
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Keeps bytes 0 to 8191 and nothing after them.
        cut.write(data.left(8192));
        // Bytes from 24576 on become 'Z' while the length stays the same, so neither the start of
        // the file nor its size gives the damage away.
        data.replace(3 * 8192, data.size() - 3 * 8192, QByteArray(data.size() - 3 * 8192, 'Z'));
        // Reading left the position at the end of the file; without the seek the damaged copy
        // would be appended after the good pages.
        file.seek(0);
        file.write(data);
    }
    struct Case
    {
        const char *name;
        QString path;
        QString reason;
    };
    // Five of the six share one reason although they fail at different points, from a file of
    // three bytes to a folder with a database's name. The missing file lies below folders that do
    // not exist either.
    const Case cases[] = {
        {"missing", JoinPath(FTemp.path(), QStringLiteral("清单定额库/13清单定额库/清单定额数据库.FDB")),
         QStringLiteral("数据库文件不存在：")},
        {"not a database", garbage, QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
        {"too short", shortFile, QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
        {"a folder", folder, QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
        {"damaged pages", damaged, QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
        {"cut short", truncated, QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
    };
    // Taken before the first attempt to open, so the comparison after the loop covers whatever the
    // failed attaches did to the files.
    const QByteArray garbageBefore = FileDigest(garbage);
    const QByteArray damagedBefore = FileDigest(damaged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FBoxes.Clear();
        EXPECT_EQ(FFactory->GetDB(c.path), nullptr);
        // Fatal, because the next line reads the first box and there must be one.
        ASSERT_EQ(FBoxes.Shown().size(), 1);
        const TMessageRequest &box = FBoxes.Shown().first();
        EXPECT_EQ(box.Title, QStringLiteral("系统错误"));
        EXPECT_EQ(box.Kind, TMsgKind::Error);
        // The path appears exactly as the caller gave it, straight after the reason.
        EXPECT_EQ(box.Text, QStringLiteral("uniDAC连接失败:") + c.reason + c.path);
        EXPECT_FALSE(box.Text.contains(DatabasePassword()));
    }
    EXPECT_EQ(FFactory->Count(), 0);
    EXPECT_EQ(FileDigest(garbage), garbageBefore) << "a file that is not a database is left as it was";
    EXPECT_EQ(FileDigest(damaged), damagedBefore) << "a damaged database is left as it was";

    // A missing file is looked for again on the next call.
    const QString late = JoinPath(FTemp.path(), QStringLiteral("late.fdb"));
    EXPECT_EQ(FFactory->GetDB(late), nullptr);
    // The file appears under the path that has just failed. If the failure had been remembered,
    // the next call would still answer null.
    QFile::copy(MakeDatabase(), late);
    EXPECT_NE(FFactory->GetDB(late), nullptr);
}

TEST_F(DatabaseLayer, FileHeldByAnotherProcessGivesItsMessageAndOpensOnceReleased)
{
    const QString path = MakeDatabase();
    // An engine that holds the file for itself; a copy of this program does not.
    QsTest::TDatabaseHolder holder(path, true);
    ASSERT_TRUE(holder.Started()) << holder.Output().toStdString();

    EXPECT_EQ(FFactory->GetDB(path), nullptr);
    ASSERT_EQ(FBoxes.Shown().size(), 1);
    EXPECT_EQ(FBoxes.Shown().first().Text,
              QStringLiteral("uniDAC连接失败:数据库文件正被其他程序使用，无法打开：") + path);
    // The refused file left no entry, so the Open after the release makes a new attach.
    EXPECT_EQ(FFactory->Count(), 0);

    holder.Release();
    TUniDACDB *db = Open(path);
    ASSERT_NE(db, nullptr);
    std::unique_ptr<TDBQuery> query(db->OpenQuery(QStringLiteral(R"(SELECT COUNT(*) AS "N" FROM "Item")")));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->FieldByName(QStringLiteral("N")).toInt(), 8);
}

TEST_F(DatabaseLayer, EverySpellingOfOneFileSharesOneHandle)
{
    const QString path = MakeDatabase(QStringLiteral("Shared.FDB"));
    TUniDACDB *db = Open(path);
    ASSERT_NE(db, nullptr);
    const QString linked = JoinPath(FTemp.path(), QStringLiteral("link.FDB"));
    ASSERT_TRUE(QFile::link(path, linked));
    QDir().mkpath(JoinPath(FTemp.path(), QStringLiteral("sub")));
    // The last spelling differs in case and names no file at this point, so it is taken for the
    // existing Shared.FDB. Once a file of exactly that name is built below, the same spelling
    // stands for a database of its own.
    for (const QString &spelling : {path, FTemp.path() + QStringLiteral("/sub/../Shared.FDB"),
                                    FTemp.path() + QStringLiteral("//./Shared.FDB"), linked,
                                    FTemp.path() + QStringLiteral("/shared.fdb")}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_EQ(FFactory->GetDB(spelling), db);
        // Find must resolve a spelling in the same way as GetDB, or a database that is already
        // open would look closed to it.
        EXPECT_EQ(FFactory->Find(spelling), db);
    }
    // The handle keeps the path it was first opened with, not the latest spelling asked for.
    EXPECT_EQ(db->Path(), path);
    EXPECT_EQ(FFactory->Count(), 1);

    // Two files whose names differ only in case are two databases here.
    const QString other = MakeDatabase(QStringLiteral("shared.fdb"));
    TUniDACDB *second = Open(other);
    EXPECT_NE(second, db);
    EXPECT_EQ(FFactory->GetDB(path), db);
    EXPECT_EQ(FFactory->Count(), 2);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());

    EXPECT_EQ(GetUniDACFactory(), GetUniDACFactory());
}

TEST_F(DatabaseLayer, StatementErrorsShowOneBoxAndLeaveTheHandleUsable)
{
    TUniDACDB *db = Open(MakeDatabase());
    ASSERT_NE(db, nullptr);

    EXPECT_EQ(db->OpenQuery(QStringLiteral(R"(SELECT "Nothing" FROM "Item")")), nullptr);
    ASSERT_EQ(FBoxes.Shown().size(), 1);
    EXPECT_TRUE(FBoxes.Shown().first().Text.startsWith(QStringLiteral("数据库查询失败失败:")));
    EXPECT_EQ(FBoxes.Shown().first().Title, QStringLiteral("系统错误"));
    // A query that failed to open is not left among the handle's open data sets.
    EXPECT_EQ(db->DataSetCount(), 0);

    FBoxes.Clear();
    const QString insert = QStringLiteral(R"(INSERT INTO "Item" ("Code") VALUES (?))");
    // A1-1 is already in the schema, so the primary key refuses it.
    EXPECT_FALSE(db->ExecSQL(insert, {QStringLiteral("A1-1")})) << "duplicate key";
    ASSERT_EQ(FBoxes.Shown().size(), 1);
    EXPECT_TRUE(FBoxes.Shown().first().Text.startsWith(QStringLiteral("无法执行sql语句:") + insert + QLatin1Char('\r')));

    FBoxes.Clear();
    std::unique_ptr<TDBQuery> query(db->OpenQuery(QStringLiteral(R"(SELECT "Code" FROM "Item" WHERE "Code" = ?)"),
                                                  {QStringLiteral("A1-1")}));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->AsString(QStringLiteral("Code")), QStringLiteral("A1-1"));
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(DatabaseLayer, TransactionsStartOnceCommitAndRollBack)
{
    const QString path = MakeDatabase();
    TUniDACDB *db = Open(path);
    ASSERT_NE(db, nullptr);
    const QString insert = QStringLiteral(R"(INSERT INTO "Item" ("Code", "Name") VALUES (?, ?))");
    // A query that fails gives -1, which no expected count can equal. Each call opens and frees
    // its own query, so none stays open between the steps.
    const auto count = [db]() {
        std::unique_ptr<TDBQuery> q(db->OpenQuery(QStringLiteral(R"(SELECT COUNT(*) AS "N" FROM "Item")")));
        return q ? q->FieldByName(QStringLiteral("N")).toInt() : -1;
    };

    EXPECT_EQ(db->StartTransaction(), 0);
    // Starting again while a transaction runs succeeds but does not nest: the single Rollback
    // below ends it and takes the row with it, back to 8.
    EXPECT_EQ(db->StartTransaction(), 0);
    EXPECT_TRUE(db->InTransaction());
    ASSERT_TRUE(db->ExecSQL(insert, {QStringLiteral("T-1"), QStringLiteral("撤销的行")}));
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(count(), 8);

    EXPECT_EQ(db->StartTransaction(), 0);
    ASSERT_TRUE(db->ExecSQL(insert, {QStringLiteral("T-2"), QStringLiteral("提交的行")}));
    db->Commit();
    db->Commit(); // nothing running: nothing to report
    EXPECT_EQ(count(), 9);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());

    // Committed means on disk: a new connection after this one is gone sees the row.
    FFactory.reset(new TUniDACFactory);
    TUniDACDB *again = Open(path);
    ASSERT_NE(again, nullptr);
    std::unique_ptr<TDBQuery> q(again->OpenQuery(QStringLiteral(R"(SELECT "Name" FROM "Item" WHERE "Code" = ?)"),
                                                 {QStringLiteral("T-2")}));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->AsString(QStringLiteral("Name")), QStringLiteral("提交的行"));
}

TEST_F(DatabaseLayer, CloseAllDataSetsFreesWhatIsStillOpen)
{
    TUniDACDB *db = Open(MakeDatabase());
    ASSERT_NE(db, nullptr);
    // Raw pointers on purpose: the first query is deleted by hand and the second is freed by
    // CloseAllDataSets. A smart pointer on the second would delete it twice.
    TDBQuery *first = db->OpenQuery(QStringLiteral(R"(SELECT "Code" FROM "Item")"));
    TDBQuery *second = db->OpenQuery(QStringLiteral(R"(SELECT "Name" FROM "Item")"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Database(), db);
    EXPECT_EQ(db->DataSetCount(), 2);
    delete first;
    // Deleting a query takes it off its database's list, so CloseAllDataSets does not meet it
    // again.
    EXPECT_EQ(db->DataSetCount(), 1);
    db->CloseAllDataSets();
    EXPECT_EQ(db->DataSetCount(), 0);
    db->EndUse();

    // Queries left open when the factory goes are freed with their handle.
    db->OpenQuery(QStringLiteral(R"(SELECT "Code" FROM "Item")"));
    FFactory.reset();
}

TEST_F(DatabaseLayer, ReadOnlyDatabaseIsNeverWritten)
{
    const QString path = MakeDatabase(QStringLiteral("library.FDB"), true);
    const QByteArray before = FileDigest(path);
    TUniDACDB *db = Open(path);
    ASSERT_NE(db, nullptr);
    std::unique_ptr<TDBQuery> query(db->OpenQuery(QStringLiteral(R"(SELECT "Name" FROM "Item" WHERE "Code" = ?)"),
                                                  {QStringLiteral("A1-1")}));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->AsString(QStringLiteral("Name")), QStringLiteral("人工挖土方 三类土"));
    // Must come before the factory is reset, because the factory frees queries that are still open
    // and this pointer would then delete its query a second time.
    query.reset();
    EXPECT_FALSE(db->ExecSQL(QStringLiteral(R"(DELETE FROM "Item")")));
    ASSERT_EQ(FBoxes.Shown().size(), 1);
    // Closing the connection first means that anything written while detaching would show in the
    // digest as well.
    FFactory.reset();
    EXPECT_EQ(FileDigest(path), before);
}

TEST(DatabaseLayerText, ConnectFailureTextNamesTheCause)
{
    const QString path = QStringLiteral("/库/Formula.FDB");
    struct Case
    {
        const char *engine;
        QString reason;
    };
    // The second and third texts share the words "Error while trying to open file", so only their
    // endings tell a missing file from a denied one. Some engine texts name the file as x, yet the
    // message must carry the path passed in.
    const Case cases[] = {
        {R"(I/O error during "lock" operation for file "/库/Formula.FDB" - Database already opened with engine instance, incompatible with current)",
         QStringLiteral("数据库文件正被其他程序使用，无法打开：")},
        {R"(I/O error during "open" operation for file "x" - Error while trying to open file - No such file or directory)",
         QStringLiteral("数据库文件不存在：")},
        {R"(I/O error during "open" operation for file "x" - Error while trying to open file - Permission denied)",
         QStringLiteral("没有打开数据库文件的权限：")},
        {R"(unsupported on-disk structure for file x; found 11.2, support 12.0)", QStringLiteral("数据库文件的格式版本不受支持：")},
        {R"(file x is not a valid database)", QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
        {R"(I/O error during "read" operation for file "x" - File size is less than expected)",
         QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(ConnectFailureText(path, QString::fromUtf8(c.engine)), QStringLiteral("uniDAC连接失败:") + c.reason + path);
    }
    // Anything else keeps the engine's own words after a Chinese lead.
    EXPECT_EQ(ConnectFailureText(path, QStringLiteral("internal gds software consistency check")),
              QStringLiteral("uniDAC连接失败:无法打开数据库文件：/库/Formula.FDB\ninternal gds software consistency check"));
}

TEST(DatabaseLayerText, LikePatternsAndIdentifiers)
{
    // The backslash is escaped too, so 10%_a\b'c becomes 10\%\_a\\b'c. The single quote stays as
    // it is because the pattern is bound as a parameter and not pasted into the statement.
    EXPECT_EQ(EscapeLikePattern(QStringLiteral("10%_a\\b'c")), QStringLiteral("10\\%\\_a\\\\b'c"));
    EXPECT_EQ(EscapeLikePattern(QStringLiteral("混凝土")), QStringLiteral("混凝土"));
    EXPECT_EQ(QuoteDBIdentifier(QStringLiteral("QuotaList")), QStringLiteral("\"QuotaList\""));
    // An inner double quote is doubled and the whole is wrapped in quotes, the same form the
    // schema uses for its oddly named table.
    EXPECT_EQ(QuoteDBIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST(DatabaseLayerSetting, PasswordIsASettingWithItsDefault)
{
    EXPECT_EQ(DatabasePassword(), QStringLiteral("pinewoods"));
    SetDatabasePassword(QStringLiteral("other"));
    EXPECT_EQ(DatabasePassword(), QStringLiteral("other"));
    // The setting outlives this test, and later tests in the same process connect with it, so it
    // must be put back. The checks above are not fatal, so this line is reached even when one of
    // them fails.
    SetDatabasePassword(QStringLiteral("pinewoods"));
}

} // namespace
