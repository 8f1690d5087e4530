/*
 * Exercises the path builders, name checks and file checks of the program's global constants
 * against expected answers, mostly as tables run in a loop. The path tests work on two
 * process-wide variables, which their fixture swaps before the test body and puts back after it.
 * The name and path checks need only strings, while the checks on folders, locks and free space
 * work on real entries in a temporary folder that goes when the test ends. Locks are taken through
 * a separately opened descriptor, so that the code under test meets them as it would meet another
 * holder's.
 */
#include "gloQsConst.h"

#include "qsTestSupport.h"
#include "unQsError.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The path variables as the start-up leaves them, put back afterwards.
class ProgramPaths : public ::testing::Test
{
protected:
    // The folder must end with a slash, since names are appended to it directly. The library name
    // starts empty, so a test that needs one sets it itself.
    void SetUp() override
    {
        FSavedProgram = ProgramFolder;
        FSavedLibrary = CurrentLibraryName;
        ProgramFolder = QStringLiteral("/opt/计算书/");
        CurrentLibraryName.clear();
    }
    // GoogleTest runs this even after a fatal assertion in the test body, so a failing test does
    // not pass its paths on to later ones.
    void TearDown() override
    {
        ProgramFolder = FSavedProgram;
        CurrentLibraryName = FSavedLibrary;
    }

private:
    QString FSavedProgram;
    QString FSavedLibrary;
};

// "a..b" is refused although it is no parent reference, so two adjacent full stops are enough. The
// last entry is the UTF-8 form of the control character U+0085; the names must therefore be
// decoded with fromUtf8 before use.
const char *const kUnsafeNames[] = {"", ".", "..", "../etc", "..\\etc", "a/b", "/etc", "a\\b", "a..b",
                                    "a\tb", "a\nb", "a\x7f", "\xc2\x85"};

// Opens a second description of the file, the way another program holding it open would.
class TOtherHandle
{
public:
    // Without O_CREAT the file must already exist. A failed open leaves -1, on which both lock
    // methods return false, so the caller's ASSERT_TRUE stops the test.
    explicit TOtherHandle(const QString &path) : FFd(::open(QFile::encodeName(path).constData(), O_RDWR)) {}
    ~TOtherHandle()
    {
        // Closing the descriptor also ends its locks, so a test releases the file by letting the
        // object go out of scope.
        if (FFd >= 0)
            ::close(FFd);
    }
    // An flock lock belongs to the open file description, not to the process, so it conflicts with
    // a second open made by this same process. LOCK_NB makes a conflict return at once instead of
    // blocking the test.
    bool Flock() const { return ::flock(FFd, LOCK_EX | LOCK_NB) == 0; }
    // This kind of lock belongs to the process and is lost as soon as the process closes any
    // descriptor of the file. A check that opens and closes the file therefore ends it: ask only
    // once for each lock taken.
    bool RecordLock() const
    {
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        // Covers bytes 0 to 9, the whole of the ten-byte file that the test writes. A write lock
        // needs a descriptor open for writing, hence O_RDWR above.
        lock.l_len = 10;
        return ::fcntl(FFd, F_SETLK, &lock) == 0;
    }

private:
    int FFd;
};

// A failed ASSERT_TRUE leaves only this helper, and the calling test runs on with the failure
// recorded. The file is flushed and closed on return, so callers can rely on its size.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(content);
}

} // namespace

TEST_F(ProgramPaths, DataFilesLieBelowTheProgramFolder)
{
    // Must come before the table, because CurrentLibraryDbPath() reads the variable while the rows
    // are being built.
    CurrentLibraryName = QStringLiteral("13清单定额库");
    const struct
    {
        const char *what;
        QString path;
        const char *expected;
    } rows[] = {
        {"settings file", SystemDataFilePath(SettingsFileName), "/opt/计算书/系统数据/Tabulum2009.stb"},
        {"precision file", SystemDataFilePath(PrecisionFileName), "/opt/计算书/系统数据/Precision.prs"},
        {"Excel functions", SystemDataFilePath(ExcelFuncFileName), "/opt/计算书/系统数据/ExcelFuncTrans.xml"},
        {"factory layout", SystemDataFilePath(DefaultLayoutFileName), "/opt/计算书/系统数据/OriginalDocking.cfg"},
        {"saved layout", LayoutFilePath(u"我的布局.cfg"), "/opt/计算书/系统数据/布局文件/我的布局.cfg"},
        {"library folder", LibraryFolderPath(u"13清单定额库"), "/opt/计算书/清单定额库/13清单定额库/"},
        {"current library database", CurrentLibraryDbPath(),
         "/opt/计算书/清单定额库/13清单定额库/清单定额数据库.FDB"},
        {"user sheet templates",
         ProgramFolder + SheetTemplateFolder.toString() + UserTemplateFolder.toString(),
         "/opt/计算书/表格模板/自定义模板/"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.path, QString::fromUtf8(row.expected)) << row.what;
}

TEST_F(ProgramPaths, NamesThatWouldLeaveTheirFolderGiveNoPath)
{
    for (const char *raw : kUnsafeNames) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        EXPECT_FALSE(IsSafePathName(name));
        EXPECT_TRUE(SystemDataFilePath(name).isEmpty());
        EXPECT_TRUE(LayoutFilePath(name).isEmpty());
        EXPECT_TRUE(LibraryFolderPath(name).isEmpty());
        // CurrentLibraryDbPath() takes no argument, so the bad name has to reach it through the
        // global.
        CurrentLibraryName = name;
        EXPECT_TRUE(CurrentLibraryDbPath().isEmpty());
    }
    // Single full stops pass, even a leading one, and so do spaces and the asterisk.
    for (const char *raw : {"13清单定额库", "a.b", ".hidden", "带 空格", "a*b"})
        EXPECT_TRUE(IsSafePathName(QString::fromUtf8(raw))) << raw;
}

TEST(GlobalConstants, FoldersEndWithASlashAndExtensionsBeginWithAFullStop)
{
    for (QStringView folder : {SystemDataFolder, LayoutFolder, LibraryFolder, SheetTemplateFolder,
                               SystemTemplateFolder, UserTemplateFolder}) {
        EXPECT_TRUE(folder.endsWith(u'/')) << qPrintable(folder.toString());
        EXPECT_FALSE(folder.startsWith(u'/')) << qPrintable(folder.toString());
    }
    for (QStringView ext : {AutoSaveExt, LayoutExt, SheetTemplateExt, ExchangeFileExt})
        EXPECT_TRUE(ext.startsWith(u'.') && !ext.contains(u'/')) << qPrintable(ext.toString());
}

// The name's characters are tested: the eight signs and the control characters are
// refused, every other character passes, whatever bytes some code page gives it.
TEST(ConstFileChecks, IsValidFileName)
{
    // An empty name is valid here, although IsSafePathName refuses it. The surrogate rows belong
    // together: U+20000 is stored as 0xD840 followed by 0xDC00 and passes as a pair, while either
    // half alone is refused.
    const struct
    {
        QString name;
        bool valid;
    } rows[] = {
        {QString(), true},
        {QStringLiteral("工程1"), true},
        {QStringLiteral("a*b"), true},
        {QStringLiteral("a b"), true},
        {QStringLiteral("表格.qsf"), true},
        // GBK gives these a second byte of "\" or "|"
        {QStringLiteral("東區住宅"), true},
        {QStringLiteral("廣東大廈"), true},
        {QStringLiteral("瑋"), true},
        {QStringLiteral("億淺墊"), true},
        {QStringLiteral("\u4E57\u6650"), true},
        // beyond GBK and beyond the basic plane
        {QStringLiteral("图\U00020000楼"), true},
        {QStringLiteral("住宅\U0001F600"), true},
        {QStringLiteral("Ω€"), true},
        {QStringLiteral("a\"b"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("a<b"), false},
        {QStringLiteral("a>b"), false},
        {QStringLiteral("a?b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("東區") + QChar(u'\0'), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\x7F"), false},
        {QStringLiteral("a\u0085"), false},
        // half of a pair
        {QStringLiteral("a") + QChar(0xD840), false},
        {QChar(0xDC00) + QStringLiteral("a"), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(IsValidFileName(row.name), row.valid) << row.name.toStdString();
}

TEST(ConstFileChecks, IsLocalPath)
{
    // Doubled separators are refused at the start and further in, as in "/home//user". A single
    // leading slash passes but a single leading backslash does not, and an empty path counts as
    // local.
    const struct
    {
        const char *path;
        bool local;
    } rows[] = {
        {"C:\\工程\\a.qsf", true},  {"c:/工程/a.qsf", true}, {"/home/user/工程", true},
        {"工程/a.qsf", true},        {"", true},             {"\\\\server\\share", false},
        {"\\工程", false},           {"C:\\\\工程", false},  {"C://工程", false},
        {"//server/share", false},   {"/home//user", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(IsLocalPath(QString::fromUtf8(row.path)), row.local) << row.path;
}

TEST(ConstFileChecks, IsSubDirectory)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("13清单定额库")));
    WriteFile(temp.filePath(QStringLiteral("file.txt")), "x");

    // The listing leaves out NoDotAndDotDot on purpose, so "." and ".." are put to the check too.
    // Comparing whole maps also fails if an entry is missing or unexpected.
    QMap<QString, bool> answers;
    for (const QFileInfo &entry : QDir(temp.path()).entryInfoList(QDir::AllEntries | QDir::Hidden))
        answers.insert(entry.fileName(), IsSubDirectory(entry));
    const QMap<QString, bool> expected{{QStringLiteral("."), false},
                                       {QStringLiteral(".."), false},
                                       {QStringLiteral("13清单定额库"), true},
                                       {QStringLiteral("file.txt"), false}};
    EXPECT_EQ(answers, expected);
}

TEST(ConstFileChecks, IsFileInUse)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString file = temp.filePath(QStringLiteral("报表.xlsx"));
    WriteFile(file, "0123456789");

    // A missing file is not in use, whereas a folder, tested below, is reported as in use.
    EXPECT_FALSE(IsFileInUse(temp.filePath(QStringLiteral("missing.xlsx"))));
    EXPECT_FALSE(IsFileInUse(file));
    EXPECT_FALSE(IsFileInUse(file)) << "the trial open leaves no lock behind";
    EXPECT_TRUE(IsFileInUse(temp.path())) << "a folder";
    {
        TOtherHandle other(file);
        ASSERT_TRUE(other.Flock());
        EXPECT_TRUE(IsFileInUse(file)) << "held by flock";
    }
    EXPECT_FALSE(IsFileInUse(file)) << "released";
    {
        TOtherHandle other(file);
        ASSERT_TRUE(other.RecordLock());
        EXPECT_TRUE(IsFileInUse(file)) << "held by a record lock";
    }
    EXPECT_FALSE(IsFileInUse(file));

    // Root may read a file whatever its permission bits say, so this case would fail when run as
    // root.
    if (::geteuid() != 0) {
        QFile::setPermissions(file, QFileDevice::WriteOwner);
        EXPECT_TRUE(IsFileInUse(file)) << "cannot be opened for reading";
    }
}

TEST(ConstFileChecks, HasEnoughDiskSpace)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString empty = temp.filePath(QStringLiteral("empty"));
    const QString small = temp.filePath(QStringLiteral("small"));
    WriteFile(empty, QByteArray());
    WriteFile(small, QByteArray(4096, 'x'));

    EXPECT_TRUE(HasEnoughDiskSpace(empty, temp.filePath(QStringLiteral("target.qsf"))));
    EXPECT_TRUE(HasEnoughDiskSpace(small, temp.filePath(QStringLiteral("target.qsf"))));
    EXPECT_TRUE(HasEnoughDiskSpace(small, temp.filePath(QStringLiteral("新文件夹/更深/target.qsf"))))
        << "folders still to be made lie on the volume of the nearest existing one";
    // A source that does not exist raises an error instead of giving an answer.
    EXPECT_THROW(HasEnoughDiskSpace(temp.filePath(QStringLiteral("missing")), temp.path()), EQsError);
    {
        // A volume that cannot tell its free space is no reason to refuse.
        QsTest::TFreeSpaceFigure unknown([](const QString &) { return qint64(-1); });
        // Taken as a plain number, -1 would be less than the 4096 bytes needed and the answer
        // would be false.
        EXPECT_TRUE(HasEnoughDiskSpace(small, temp.filePath(QStringLiteral("target.qsf"))));
    }

    // A sparse file longer than the free space of its own volume.
    const qint64 free = QStorageInfo(temp.path()).bytesAvailable();
    const QString huge = temp.filePath(QStringLiteral("huge"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing data. With 5 GiB free the file becomes 6 GiB long;
    // the spare 1 GiB keeps the answer stable if some space is freed meanwhile.
    if (!file.resize(free + (qint64(1) << 30)))
        GTEST_SKIP() << "the file system holds no sparse file of that size";
    file.close();
    EXPECT_FALSE(HasEnoughDiskSpace(huge, temp.filePath(QStringLiteral("target.qsf"))));
}

TEST(ConstFileChecks, SameQuotaMarker)
{
    // Styles 0 to 2 replace the text, and any other leaves it as it was. The text starts non-empty
    // so that "unchanged" can be told from "cleared".
    const struct
    {
        int style;
        const char *expected;
    } rows[] = {
        {0, "{同定额}"}, {1, "｛同定额｝"}, {2, "[同定额]"}, {3, "原文"}, {-1, "原文"},
    };
    for (const auto &row : rows) {
        QString text = QStringLiteral("原文");
        SameQuotaMarker(row.style, text);
        EXPECT_EQ(text, QString::fromUtf8(row.expected)) << row.style;
    }
}
