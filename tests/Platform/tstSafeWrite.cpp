#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SafeWrite, ReplacesTargetAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("工程.qsf"));
    ASSERT_TRUE(SafeWriteFile(target, "first"));
    ASSERT_TRUE(SafeWriteFile(target, "second"));
    EXPECT_EQ(ReadAll(target), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(target + QLatin1Char('~')));
}

TEST(SafeWrite, FailureLeavesPreviousFileWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.xml"));
    ASSERT_TRUE(SafeWriteFile(target, "good"));
    {
        TSafeFileWriter writer(target);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("half of the new"));
        // Dropped without Commit: the writer removes its temporary.
    }
    EXPECT_EQ(ReadAll(target), QByteArray("good"));
    EXPECT_FALSE(QFileInfo::exists(target + QLatin1Char('~')));

    // A target whose folder is missing fails before anything is touched.
    QString error;
    EXPECT_FALSE(SafeWriteFile(dir.filePath(QStringLiteral("missing/b.xml")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // Asking for more room than any disk has fails at Open.
    TSafeFileWriter huge(target);
    EXPECT_FALSE(huge.Open(std::numeric_limits<qint64>::max() / 2));
    EXPECT_EQ(ReadAll(target), QByteArray("good"));
}

TEST(PlatformPaths, PrivateTempFolderIsOwnedAndClosed)
{
    const QString folder = PrivateTempFolder();
    ASSERT_TRUE(folder.endsWith(QLatin1Char('/')));
    QFileInfo info(folder);
    ASSERT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST(PlatformPaths, JoinPathUsesOneSlash)
{
    EXPECT_EQ(JoinPath(QStringLiteral("/a/"), QStringLiteral("/系统数据")), QStringLiteral("/a/系统数据"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a"), QStringLiteral("b/c")), QStringLiteral("/a/b/c"));
    EXPECT_EQ(JoinPath(QString(), QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(IncludeTrailingSlash(QStringLiteral("/x")), QStringLiteral("/x/"));
}

} // namespace
