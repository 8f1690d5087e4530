/*
 * Checks the file-side rules of a project window: which name a save proposes, which names are
 * accepted, and how automatic backups are named, rotated and created. The naming tests compare
 * returned strings only, while the last two work on real files in a temporary folder.
 * AutoBackupFileName links the backup tests, since its result must be recognized by
 * IsAutoBackupFileName, listed for RotateAutoBackups and accepted by PrepareAutoBackupTarget.
 * Rotation depends on modification times and on a list of written paths, so that test sets both
 * itself.
 */
#include "unQsProjectFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates or truncates the file and leaves one byte in it. A failed ASSERT_TRUE here returns from
// this helper only; the calling test goes on.
void Touch(const QString &Path)
{
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("x");
}

// Hidden entries and folders are included and sorted by name, so two calls can be compared to show
// that nothing was added or removed. Contents are not compared.
QStringList Entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(ProjectFiles, SaveNameProposal)
{
    // With no document file the project name decides, and its last suffix gives way to .qsf: "a.b"
    // becomes "a.qsf", while "东区.QSF" keeps its own spelling. A document file "新项目" yields the
    // bare project name without an extension. For "x_新" the project name wins unless it is "新项目".
    struct TCase
    {
        QString DocFile;
        QString Project;
        QString Expected;
    } Cases[] = {
        {"", "a.b", "a.qsf"},
        {"", "东区", "东区.qsf"},
        {"", "东区.QSF", "东区.QSF"},
        {"新项目", "东区", "东区"},
        {"新项目", "新项目", "新项目"},
        {"x_新", "新项目", "x_新.qsf"},
        {"x_新", "楼", "楼.qsf"},
        {"/d/y.qsf", "新项目", "/d/y.qsf"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.DocFile.toStdString() + "|" + Case.Project.toStdString());
        EXPECT_EQ(ProposeSaveName(Case.DocFile, Case.Project), Case.Expected);
    }
    EXPECT_EQ(WithProjectExt("a"), "a.qsf");
    EXPECT_EQ(WithProjectExt("a."), "a.qsf");
    // A dot in the folder part does not count as an extension.
    EXPECT_EQ(WithProjectExt("dir.x/a"), "dir.x/a.qsf");
    EXPECT_EQ(ProjectFileFilter(), "工程量计算式项目文件 (*.qsf)");
}

TEST(ProjectFiles, FileNameChecks)
{
    for (const QString &Good : {QString("东区.qsf"), QString("a b.qsf"), QString("x_新.qsf"), QString("東區住宅.qsf"),
                                QString("廣東大廈.qsf"), QStringLiteral("图\U00020000.qsf"), QStringLiteral("楼\U0001F600.qsf")})
        EXPECT_TRUE(IsValidProjectFileName(Good)) << Good.toStdString();
    // The NUL is appended as a QChar because a QString built from a char literal would end at it.
    for (const QString &Bad : {QString(""), QString("."), QString(".."), QString("a/b.qsf"), QString("a\\b.qsf"),
                               QString("a:b.qsf"), QString("a*b.qsf"), QString("a?.qsf"), QString("a\"b.qsf"),
                               QString("<a>.qsf"), QString("a|b.qsf"), QString("a\tb.qsf"), QString("a\nb.qsf"),
                               QString(QChar(0x7F)) + ".qsf", QStringLiteral("東區") + QChar(u'\0') + ".qsf"})
        EXPECT_FALSE(IsValidProjectFileName(Bad)) << Bad.toStdString();
    EXPECT_EQ(SaveAsBadNameMessage(), "文件名中不能包含下列任何字符之一：\r\\ / : * ? \" < > |");
}

TEST(ProjectFiles, BackupCopiesAndVersions)
{
    // Both endings have to be there: .qsk or .cob comes off first, then .qsf in lower case.
    // Anything else gives an empty name.
    EXPECT_EQ(BackupCopyWindowName("/b/x.qsf.qsk"), "x");
    EXPECT_EQ(BackupCopyWindowName("/b/东区.qsf.cob"), "东区");
    EXPECT_EQ(BackupCopyWindowName("/b/x.qsf"), "");
    EXPECT_EQ(BackupCopyWindowName("/b/x.QSF.qsk"), "");
    EXPECT_EQ(BackupCopyWindowName("/b/x.qsk"), "");
    EXPECT_TRUE(IsNewerFileVersion("1.00.0006"));
    // 1.00.0005 is the boundary: an equal version is not newer.
    EXPECT_FALSE(IsNewerFileVersion("1.00.0005"));
    EXPECT_FALSE(IsNewerFileVersion("1.00.0004"));
    EXPECT_FALSE(IsNewerFileVersion("1.00.0000"));
    EXPECT_EQ(NewerVersionMessage(), "打开的工程文件版本格式比本系统高,\n\r建议安装最新版本的算量软件!");
}

TEST(ProjectFiles, AutoBackupNamesOfProjectsNeverCollide)
{
    const QString A = AutoBackupFileName("x.qsf", "/one/x.qsf");
    const QString B = AutoBackupFileName("x.qsf", "/two/x.qsf");
    EXPECT_NE(A, B);
    // The same name and identity must give the same file name again, otherwise a later backup of
    // one project would not find its earlier file.
    EXPECT_EQ(A, AutoBackupFileName("x.qsf", "/one/x.qsf"));
    EXPECT_TRUE(A.startsWith("x.")) << A.toStdString();
    EXPECT_TRUE(A.endsWith(".qsf"));
    EXPECT_TRUE(IsAutoBackupFileName(A));
    EXPECT_TRUE(AutoBackupFileName("东区", "id").startsWith("东区."));
    // A project name that cannot stand as a file name never leaves the folder.
    const QString Odd = AutoBackupFileName("../../etc/passwd", "id");
    EXPECT_FALSE(Odd.contains('/'));
    EXPECT_FALSE(IsAutoBackupFileName("x.qsf"));
    EXPECT_FALSE(IsAutoBackupFileName("notes.txt"));
}

TEST(ProjectFiles, RotationDeletesOnlyItsOwnBackupsOldestFirst)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString F = Dir.path() + "/";
    // Five backups the program wrote, "e" the oldest and "a" the newest.
    QStringList Written;
    const QDateTime Now = QDateTime::currentDateTime();
    // Age is raised before use, so "a" is 60 seconds old and "e" 300, which fixes the deletion
    // order whatever the speed of the test.
    int Age = 0;
    for (const char *Name : {"a", "B", "c", "d", "e"}) {
        Written << F + AutoBackupFileName(Name, Name);
        Touch(Written.last());
        // setFileTime needs an open file, and ReadWrite opens it without truncating.
        QFile File(Written.last());
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.setFileTime(Now.addSecs(-60 * ++Age), QFileDevice::FileModificationTime));
    }
    // Files of the user's whose names match the pattern, a hidden one the register names,
    // a folder, and the project's own file, named in the register through a linked folder.
    Touch(F + "综合楼.20241231.qsf");
    Touch(F + "报价.deadbeef.qsf");
    Touch(F + "readme.txt");
    const QString Hidden = F + ".x.0badcafe.qsf";
    Touch(Hidden);
    // The folder bears a genuine backup name and is registered below, so being a folder is what
    // must protect it.
    ASSERT_TRUE(QDir(F).mkdir(AutoBackupFileName("folder", "folder")));
    const QString Own = F + AutoBackupFileName("own", "keep");
    Touch(Own);
    ASSERT_TRUE(QFile::link(Dir.path(), Dir.path() + "-link"));
    // The link lies beside the temporary folder, not in it, so QTemporaryDir does not clean it up
    // and the test removes it at the end.
    const QString OwnByLink = Dir.path() + "-link/" + QFileInfo(Own).fileName();
    // These entries are newer than "a" to "e". If rotation counted one as a backup, the sum would
    // change from 5 + 1 - 3 = 3 deletions to 4. The last entry names a file that does not exist.
    Written << Hidden << F + AutoBackupFileName("folder", "folder") << OwnByLink << F + "报价.deadbeef.qsf.gone";

    const QString Target = F + AutoBackupFileName("new", "new");
    const QStringList Deleted = RotateAutoBackups(F, Target, 3, Own, Written);
    // Count 3: the three oldest go ("e", "d", "c"), the new file makes the third.
    ASSERT_EQ(Deleted.size(), 3);
    EXPECT_EQ(QFileInfo(Deleted.at(0)).fileName(), AutoBackupFileName("e", "e"));
    EXPECT_EQ(QFileInfo(Deleted.at(1)).fileName(), AutoBackupFileName("d", "d"));
    EXPECT_EQ(QFileInfo(Deleted.at(2)).fileName(), AutoBackupFileName("c", "c"));
    EXPECT_TRUE(QFileInfo::exists(Written.at(0)));
    EXPECT_TRUE(QFileInfo::exists(Written.at(1)));
    for (const char *Kept : {"综合楼.20241231.qsf", "报价.deadbeef.qsf", "readme.txt"})
        EXPECT_TRUE(QFileInfo::exists(F + QString::fromUtf8(Kept))) << Kept;
    EXPECT_TRUE(QFileInfo::exists(Hidden));
    EXPECT_TRUE(QFileInfo(F + AutoBackupFileName("folder", "folder")).isDir());
    EXPECT_TRUE(QFileInfo::exists(Own));

    // The second run for the same project: its file exists, nothing is deleted.
    Touch(Target);
    const QStringList Before = Entries(F);
    EXPECT_TRUE(RotateAutoBackups(F, Target, 3, Own, Written).isEmpty());
    EXPECT_EQ(Entries(F), Before);
    // No count, nothing deleted.
    EXPECT_TRUE(RotateAutoBackups(F, F + AutoBackupFileName("other", "other"), 0, Own, Written).isEmpty());
    QFile::remove(Dir.path() + "-link");
}

// A link planted at a backup's name is never written through; a missing name is made
// exclusively.
TEST(ProjectFiles, ABackupTargetIsNeverALink)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString F = Dir.path() + "/";
    Touch(F + "victim.txt");
    const QString Planted = F + AutoBackupFileName("东区", "id");
    ASSERT_TRUE(QFile::link(F + "victim.txt", Planted));
    EXPECT_FALSE(PrepareAutoBackupTarget(Planted));
    // A dangling link looks absent to QFileInfo::exists, which follows links, so an existence
    // check alone would take this name for a free one. Opening it for writing would create
    // nothing-yet.txt.
    ASSERT_TRUE(QFile::link(F + "nothing-yet.txt", F + "dangling.0badcafe.qsf"));
    EXPECT_FALSE(PrepareAutoBackupTarget(F + "dangling.0badcafe.qsf"));
    EXPECT_FALSE(QFileInfo::exists(F + "nothing-yet.txt"));
    const QString Fresh = F + AutoBackupFileName("西区", "id");
    EXPECT_TRUE(PrepareAutoBackupTarget(Fresh));
    EXPECT_TRUE(QFileInfo(Fresh).isFile());
    // The mask keeps the two read bits for group and others; both must be clear, because a backup
    // holds the user's project.
    EXPECT_EQ(QFileInfo(Fresh).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // An ordinary file already at the name is accepted, so the next backup can reuse it.
    EXPECT_TRUE(PrepareAutoBackupTarget(Fresh));
}

} // namespace
