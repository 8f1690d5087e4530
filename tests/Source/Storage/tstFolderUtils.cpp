/*
 * Checks the listing, copying, moving and deleting of folders and the cutting of file names, on
 * real files in a temporary folder. Each fixture test gets a tree of its own in which a file's
 * content is its own relative path, so comparing content tells which source file ended up in a
 * place. Several copy and move tests take a sorted snapshot of the tree first and compare the
 * result, or the untouched source, with it. Two tests also redirect environment variables and put
 * them back before they end, because those belong to the whole process.
 */
#include "unFolderUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The ASSERT returns from this function only: the calling test is marked as failed but runs on.
// Parent folders are made first, so a test can name a file in a folder that does not exist yet.
void WriteFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(content);
}

// A file that cannot be opened reads as "(missing)", so a comparison with expected content fails
// with a telling text and a missing file is not mistaken for an empty one.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Every file below folder as a sorted list of relative paths, hidden ones included.
QStringList TreeOf(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, so two equal trees compare equal only after sorting. Empty
    // folders leave no trace in the list.
    files.sort();
    return files;
}

// A small library folder:
//   a.wbt  B.WBT  c.txt  noext  .hidden.wbt  dir.wbt/  sub/d.wbt  sub/e.fr3
//   sub/deeper/g.wbt  .hsub/f.wbt
class FolderLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test works on an
        // invalid folder.
        ASSERT_TRUE(FTemp.isValid());
        // The tree sits one level below the temporary folder, which leaves room beside it for
        // targets outside the tree. Its name is not ASCII, so every path built from it also goes
        // through the file name encoding.
        FRoot = FTemp.filePath(QStringLiteral("库"));
        for (const char *file : {"a.wbt", "B.WBT", "c.txt", "noext", ".hidden.wbt", "sub/d.wbt", "sub/e.fr3",
                                 "sub/deeper/g.wbt", ".hsub/f.wbt"})
            WriteFile(Path(QString::fromUtf8(file)), file);
        QDir().mkpath(Path(QStringLiteral("dir.wbt")));
    }

    QString Path(const QString &relative) const { return FRoot + QLatin1Char('/') + relative; }
    // A path beside the tree, never inside it unless the text itself leads there; copy and move
    // targets need this, since a target within the source is refused.
    QString Other(const QString &relative) const { return FTemp.filePath(relative); }

    QTemporaryDir FTemp;
    QString FRoot;
};

} // namespace

TEST_F(FolderLibrary, ListFilesByExtension)
{
    struct Row
    {
        const char *name;
        const char *extensions;
        bool recurse;
        QStringList expected;
    };
    // Results follow the order of the entries, not the alphabet: "*.txt|x.fr3|  .wbt" gives c.txt
    // before a.wbt, and nothing for .fr3, because e.fr3 lies in sub and that row does not recurse.
    // Hidden files and the folder dir.wbt appear in no row.
    const Row rows[] = {
        {"bare extension, letter case aside", ".wbt", false, {"a.wbt", "B.WBT"}},
        {"entries differing in case count once", ".wbt|.WBT|*.Wbt", false, {"a.wbt", "B.WBT"}},
        {"mask, file name and bare extension alike", "*.txt|x.fr3|  .wbt", false, {"c.txt", "a.wbt", "B.WBT"}},
        {"every file", ".*", false, {"a.wbt", "B.WBT", "c.txt", "noext"}},
        {"every file replaces the others", ".wbt|*.*|.fr3", false, {"a.wbt", "B.WBT", "c.txt", "noext"}},
        {"grouped by extension, sub-folders after the folder", ".fr3|.wbt", true,
         {"e.fr3", "a.wbt", "B.WBT", "d.wbt", "g.wbt"}},
        {"every file, recursively", ".*", true, {"a.wbt", "B.WBT", "c.txt", "noext", "d.wbt", "e.fr3", "g.wbt"}},
        {"entry without a full stop", "wbt", false, {}},
        {"entry that is only a full stop", "abc.", false, {}},
        {"no entry at all", "", false, {}},
        {"nothing matches", ".xls", true, {}},
    };
    for (const Row &row : rows) {
        // The list starts with a stale entry, so a function that appended to it, or returned early
        // without clearing it, would fail the comparison.
        QStringList list{QStringLiteral("left over")};
        ListFilesByExt(list, FRoot, QString::fromUtf8(row.extensions), false, row.recurse);
        EXPECT_EQ(list, row.expected) << row.name;
    }
}

TEST_F(FolderLibrary, FullPathsAndFolderTexts)
{
    QStringList list;
    ListFilesByExt(list, FRoot, QStringLiteral(".wbt"), true, true);
    EXPECT_EQ(list, (QStringList{Path("a.wbt"), Path("B.WBT"), Path("sub/d.wbt"), Path("sub/deeper/g.wbt")}));

    ListFilesByExt(list, FRoot + QLatin1Char('/'), QStringLiteral(".fr3"), true, true);
    EXPECT_EQ(list, QStringList{Path("sub/e.fr3")}) << "a folder given with its slash";

    // The list still holds e.fr3 from the call before, so an empty result shows that it is cleared
    // even when there is no folder to read.
    ListFilesByExt(list, QString(), QStringLiteral(".wbt"), true, true);
    EXPECT_TRUE(list.isEmpty()) << "empty folder text";
    ListFilesByExt(list, Other("missing"), QStringLiteral(".wbt"), true, true);
    EXPECT_TRUE(list.isEmpty()) << "missing folder";
}

TEST_F(FolderLibrary, LinkedFolderBackIntoTheTreeIsListedOnce)
{
    // The link makes the tree endless for a walk that follows it: sub/loop/a.wbt is a.wbt again,
    // and sub/loop/sub/loop starts over.
    ASSERT_TRUE(QFile::link(FRoot, Path("sub/loop")));
    QStringList list;
    ListFilesByExt(list, FRoot, QStringLiteral(".wbt"), false, true);
    EXPECT_EQ(list, (QStringList{"a.wbt", "B.WBT", "d.wbt", "g.wbt"}));
}

TEST_F(FolderLibrary, ListSubFolders)
{
    QStringList list{QStringLiteral("left over")};
    ListSubFolders(list, FRoot, false);
    EXPECT_EQ(list, (QStringList{"dir.wbt", "sub"})) << "hidden folders are left out";
    ListSubFolders(list, FRoot, true);
    EXPECT_EQ(list, (QStringList{Path("dir.wbt"), Path("sub")}));
    ListSubFolders(list, QString(), true);
    EXPECT_TRUE(list.isEmpty());
    ListSubFolders(list, Other("missing"), true);
    EXPECT_TRUE(list.isEmpty());
}

TEST(ExtractFileNameNoExt, Table)
{
    // Only the last full stop of the last path part counts: "分部分项.v2.fr3" keeps ".v2", and the one
    // in "dir.x/name" is ignored. A backslash separates folders as a slash does, while a colon
    // stays part of the name. With ".hidden" nothing precedes the full stop, so the result is
    // empty.
    const std::pair<const char *, const char *> rows[] = {
        {"/库/报表/分部分项.v2.fr3", "分部分项.v2"},
        {"name", "name"},
        {"name.wbt", "name"},
        {"scheme\\默认方案.sch", "默认方案"},
        {"dir.x/name", "name"},
        {"/a/b/", ""},
        {".hidden", ""},
        {"a:b.wbt", "a:b"},
        {"", ""},
    };
    for (const auto &[path, name] : rows)
        EXPECT_EQ(ExtractFileNameNoExt(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

TEST_F(FolderLibrary, CopyFolderCopiesTheWholeTree)
{
    const QStringList before = TreeOf(FRoot);
    ASSERT_TRUE(CopyFolder(FRoot + QLatin1Char('/'), Other("copy/")));
    // This snapshot covers files only, hidden ones included; the empty folder dir.wbt needs the
    // separate check that follows.
    EXPECT_EQ(TreeOf(Other("copy")), before);
    EXPECT_TRUE(QFileInfo(Other("copy/dir.wbt")).isDir()) << "empty folders come along";
    EXPECT_EQ(ReadFile(Other("copy/sub/deeper/g.wbt")), QByteArray("sub/deeper/g.wbt"));
    EXPECT_EQ(TreeOf(FRoot), before) << "the source stays";
}

TEST_F(FolderLibrary, CopyFolderOverAnExistingFolderReplacesItsFiles)
{
    // The old content differs from the source's, so the test can see that the file was replaced.
    // The file own.txt has no counterpart in the source and must survive.
    WriteFile(Other("target/a.wbt"), "old");
    WriteFile(Other("target/own.txt"), "own");
    ASSERT_TRUE(CopyFolder(FRoot, Other("target")));
    EXPECT_EQ(ReadFile(Other("target/a.wbt")), QByteArray("a.wbt"));
    EXPECT_EQ(ReadFile(Other("target/own.txt")), QByteArray("own"));
    EXPECT_FALSE(TreeOf(Other("target")).join(QLatin1Char(' ')).contains(QStringLiteral(".copy-")))
        << "no temporary copy is left behind";
}

TEST_F(FolderLibrary, CopyFolderRefusals)
{
    EXPECT_FALSE(CopyFolder(Other("missing"), Other("copy")));
    // A refused copy must not leave an empty target folder behind.
    EXPECT_FALSE(QFileInfo::exists(Other("copy")));
    EXPECT_FALSE(CopyFolder(Path("a.wbt"), Other("copy"))) << "a file is no folder";
    EXPECT_FALSE(CopyFolder(FRoot, FRoot));
    EXPECT_FALSE(CopyFolder(FRoot, Path("sub/inside"))) << "a copy into its own tree never ends";
    EXPECT_FALSE(QFileInfo::exists(Path("sub/inside")));
}

TEST_F(FolderLibrary, MoveFolder)
{
    const QStringList before = TreeOf(FRoot);
    ASSERT_TRUE(MoveFolder(FRoot, Other("moved")));
    EXPECT_FALSE(QFileInfo::exists(FRoot));
    EXPECT_EQ(TreeOf(Other("moved")), before);
}

TEST_F(FolderLibrary, MoveFolderIntoAnExistingFolderMerges)
{
    WriteFile(Other("target/own.txt"), "own");
    WriteFile(Other("target/a.wbt"), "old");
    ASSERT_TRUE(MoveFolder(FRoot, Other("target")));
    EXPECT_FALSE(QFileInfo::exists(FRoot));
    EXPECT_EQ(ReadFile(Other("target/a.wbt")), QByteArray("a.wbt"));
    EXPECT_EQ(ReadFile(Other("target/own.txt")), QByteArray("own"));
    EXPECT_EQ(ReadFile(Other("target/sub/e.fr3")), QByteArray("sub/e.fr3"));
}

TEST_F(FolderLibrary, MoveFolderRefusalsLeaveTheFolderAlone)
{
    const QStringList before = TreeOf(FRoot);
    EXPECT_FALSE(MoveFolder(FRoot, FRoot));
    // Refused by comparing the path texts, even where the file system tells upper and lower case
    // apart.
    EXPECT_FALSE(MoveFolder(FRoot, FRoot.toUpper())) << "the same text without regard to case";
    EXPECT_FALSE(MoveFolder(FRoot, Path("sub/inside")));
    EXPECT_FALSE(MoveFolder(Other("missing"), Other("moved")));
    EXPECT_EQ(TreeOf(FRoot), before);
    EXPECT_FALSE(QFileInfo::exists(Path("sub/inside")));
}

TEST_F(FolderLibrary, DeleteFolderGoesToTheTrash)
{
    // The trash of a private data home on the same file system as the folder.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Other("data-home")));
    QDir().mkpath(Other("data-home"));

    EXPECT_FALSE(DeleteFolder(Other("missing")));
    const bool deleted = DeleteFolder(Path("sub/"));

    // The variable is restored before the first ASSERT, since a failed one leaves the test at once
    // and later tests would inherit the scratch data home. A null value means it was unset, which
    // differs from set but empty.
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);

    ASSERT_TRUE(deleted);
    EXPECT_FALSE(QFileInfo::exists(Path("sub")));
    EXPECT_TRUE(QFileInfo::exists(Path("a.wbt")));
    EXPECT_EQ(ReadFile(Other("data-home/Trash/files/sub/deeper/g.wbt")), QByteArray("sub/deeper/g.wbt"))
        << "the folder can be restored from the trash";
}

TEST_F(FolderLibrary, ProtectedFoldersAreNeverDeletedOrMoved)
{
    // Only the predicate is asked about the root and the home folder; the program folder
    // points at a scratch folder here, so a broken guard could only lose that.
    const QByteArray savedProgram = qgetenv("QS_PROGRAM_FOLDER");
    const QString program = Other("program");
    QDir().mkpath(program + QStringLiteral("/系统数据"));
    qputenv("QS_PROGRAM_FOLDER", QFile::encodeName(program));

    struct Case { QString path; bool guarded; };
    // Paths are judged by where they lead, not by their spelling: a trailing slash, a double slash
    // or a detour through ".." changes nothing. The guard covers the program folder itself but not
    // the folders inside it.
    const Case cases[] = {
        {QString(), true},
        {QStringLiteral("  "), true},
        {QStringLiteral("/"), true},
        {QStringLiteral("//"), true},
        {QDir::homePath(), true},
        {QDir::homePath() + QStringLiteral("/"), true},
        {program, true},
        {program + QStringLiteral("/../program/"), true},
        {program + QStringLiteral("/系统数据"), false},
        {FRoot, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsProtectedFolder(c.path), c.guarded) << qPrintable(c.path);

    // From here on the real operations run, but only on the scratch program folder and an empty
    // path. Checks are EXPECT throughout, so the test always reaches the restoring of the variable
    // below.
    EXPECT_FALSE(DeleteFolder(program));
    EXPECT_FALSE(MoveFolder(program, Other("moved-program")));
    EXPECT_FALSE(DeleteFolder(QString()));
    EXPECT_TRUE(QFileInfo(program).isDir());
    EXPECT_FALSE(QFileInfo::exists(Other("moved-program")));

    if (savedProgram.isNull())
        qunsetenv("QS_PROGRAM_FOLDER");
    else
        qputenv("QS_PROGRAM_FOLDER", savedProgram);
}
