#include "qsTestSupport.h"
#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The temporaries that lie beside Target: entries named as its writers name theirs.
QStringList Temporaries(const QString &Target)
{
    const QFileInfo info(Target);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool TemporaryLeft(const QString &Target)
{
    return !Temporaries(Target).isEmpty();
}

TEST(SafeWrite, ReplacesTargetAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("工程.qsf"));
    ASSERT_TRUE(SafeWriteFile(target, "first"));
    ASSERT_TRUE(SafeWriteFile(target, "second"));
    EXPECT_EQ(ReadAll(target), QByteArray("second"));
    EXPECT_FALSE(TemporaryLeft(target));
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
    EXPECT_FALSE(TemporaryLeft(target));

    // A target whose folder is missing fails before anything is touched.
    QString error;
    EXPECT_FALSE(SafeWriteFile(dir.filePath(QStringLiteral("missing/b.xml")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // Asking for more room than any disk has fails at Open.
    TSafeFileWriter huge(target);
    EXPECT_FALSE(huge.Open(std::numeric_limits<qint64>::max() / 2));
    EXPECT_EQ(ReadAll(target), QByteArray("good"));
}

bool WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Whether anything at all lies at path, a dangling link included.
bool Lies(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Putting the new file in place is a rename: the file system needs room for the new file
// beside the old one, not for a second copy of it; a figure the system cannot give is
// no reason to refuse.
TEST(SafeWrite, RoomIsNeededForTheNewFileOnlyAndAnUnknownFigureIsEnough)
{
    const QByteArray data(4096, 'n');
    const struct
    {
        const char *name;
        qint64 free;
        bool written;
    } rows[] = {
        {"the system cannot tell", -1, true},
        {"exactly the new file", 4096, true},
        {"between one and two files", 6144, true},
        {"less than the new file", 4095, false},
        {"nothing", 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("工程.qsf"));
        ASSERT_TRUE(WriteAll(target, QByteArray(4096, 'o')));
        QsTest::TFreeSpaceFigure figure([&](const QString &) { return row.free; });
        TSafeFileWriter writer(target);
        const bool written = writer.Open(data.size()) && writer.Write(data) && writer.Commit();
        EXPECT_EQ(written, row.written) << writer.ErrorString().toStdString();
        EXPECT_EQ(ReadAll(target), row.written ? data : QByteArray(4096, 'o'));
        EXPECT_EQ(writer.NoSpace(), !row.written);
        if (!row.written) {
            EXPECT_TRUE(writer.ErrorString().startsWith(QStringLiteral("磁盘空间不足"))) << writer.ErrorString().toStdString();
        }
        EXPECT_FALSE(Lies(writer.TempPath()));
    }
}

// A real file system with little room: a file system of its own in a child process.
TEST(SafeWrite, OnASmallFileSystemTheOldFileStaysWholeWhateverTheRoom)
{
    const std::optional<QString> answer = QsTest::RunOnSmallFileSystem(512 * 1024, [](const QString &folder) -> QString {
        const QString target = folder + QStringLiteral("/工程.qsf");
        const qint64 size = 100 * 1024;
        if (!SafeWriteFile(target, QByteArray(size, 'a')))
            return QStringLiteral("the first file was not written");
        // Ballast that leaves room for one and a half files.
        const QString ballast = folder + QStringLiteral("/ballast");
        const qint64 ballastSize = QStorageInfo(folder).bytesAvailable() - size * 3 / 2;
        if (!WriteAll(ballast, QByteArray(ballastSize, 'x')))
            return QStringLiteral("no ballast");
        QString error;
        if (!SafeWriteFile(target, QByteArray(size, 'b'), &error))
            return QStringLiteral("refused with room for one and a half files: ") + error;
        if (ReadAll(target) != QByteArray(size, 'b'))
            return QStringLiteral("the second file is not in place");

        // Room for half a file: refused before anything is written.
        const qint64 more = QStorageInfo(folder).bytesAvailable() - size / 2;
        if (!WriteAll(ballast, QByteArray(ballastSize + more, 'x')))
            return QStringLiteral("no more ballast");
        TSafeFileWriter refused(target);
        if (refused.Open(size) || !refused.NoSpace())
            return QStringLiteral("a file larger than the room was not refused as such");

        // A figure that promises room the file system lacks: the write itself fails, and
        // says so.
        QsTest::TFreeSpaceFigure plenty([](const QString &) { return qint64(1) << 40; });
        TSafeFileWriter writer(target);
        const bool written = writer.Open(size) && writer.Write(QByteArray(size, 'c')) && writer.Commit();
        if (written)
            return QStringLiteral("a file larger than the room was written");
        if (!writer.NoSpace() || !writer.ErrorString().startsWith(QStringLiteral("磁盘空间不足")))
            return QStringLiteral("the failed write did not report the lack of room: ") + writer.ErrorString();
        if (ReadAll(target) != QByteArray(size, 'b'))
            return QStringLiteral("the old file was not kept whole");
        if (TemporaryLeft(target))
            return QStringLiteral("the temporary file was left behind");
        return QString();
    });
    if (!answer)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
}

// Every cause of a failed write the file system tells is kept, in the writer's words, by the
// writer, the whole-file write and the copy alike; the old file stays whole and no temporary
// is left. A full file system (ENOSPC), the largest file the process may write (EFBIG), a
// file system mounted read-only (EROFS) and a folder the user may not write (EACCES).
TEST(SafeWrite, EachCauseOfAFailedWriteIsSaidInTheWritersWords)
{
    struct TCase
    {
        const char *Name;
        TWriteFailure Failure;
        QString Message; // followed by the target's name
        // Sets the place up around the old target; false when that cannot be done here.
        std::function<bool(const QString &Folder)> Prepare;
        std::function<void(const std::function<void()> &)> Around = [](const std::function<void()> &Body) { Body(); };
    };
    const QByteArray data(64 * 1024, 'n');
    const QString full = QStringLiteral("磁盘空间不足，无法保存文件：");
    const std::vector<TCase> cases = {
        {"full file system", TWriteFailure::NoSpace, full,
         [](const QString &Folder) {
             // Ballast up to the last bytes: the free-space check passes on a figure
             // that promises room, and the write itself finds the disk full.
             QFile fill(Folder + QStringLiteral("/fill"));
             if (!fill.open(QIODevice::WriteOnly))
                 return false;
             const QByteArray block(4096, 'x');
             while (fill.write(block) == block.size() && fill.flush()) {
             }
             return true;
         }},
        {"largest file", TWriteFailure::NoSpace, full, [](const QString &) { return true; },
         [](const std::function<void()> &Body) { QsTest::WithFileSizeLimit(4096, Body); }},
        {"read-only file system", TWriteFailure::ReadOnly, QStringLiteral("文件是只读的："),
         [](const QString &Folder) { return QsTest::MakeReadOnly(Folder); }},
        {"folder without rights", TWriteFailure::NoRights, QStringLiteral("没有写入权限，无法保存文件："),
         [](const QString &Folder) { return ::chmod(QFile::encodeName(Folder).constData(), 0500) == 0; }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto body = [&](const QString &Folder) -> QString {
            const QString target = Folder + QStringLiteral("/方案.sch");
            const QString copySource = QDir::tempPath() + QStringLiteral("/copy-source-%1").arg(::getpid());
            if (!WriteAll(target, "old") || !WriteAll(copySource, data))
                return QStringLiteral("no old file");
            if (!c.Prepare(Folder))
                return QStringLiteral("skip");
            QsTest::TFreeSpaceFigure plenty([](const QString &) { return qint64(1) << 40; });
            QString problems;
            c.Around([&] {
                TSafeFileWriter writer(target);
                if (writer.Open(data.size()) && writer.Write(data) && writer.Commit())
                    problems += QStringLiteral("the writer wrote; ");
                else if (writer.Failure() != c.Failure || writer.ErrorString() != c.Message + target)
                    problems += QStringLiteral("writer: %1 (%2); ").arg(writer.ErrorString()).arg(int(writer.Failure()));
                QString error;
                TWriteFailure failure = TWriteFailure::None;
                if (SafeWriteFile(target, data, &error, {}, &failure) || failure != c.Failure || error != c.Message + target)
                    problems += QStringLiteral("whole-file write: %1; ").arg(error);
                bool noSpace = false;
                failure = TWriteFailure::None;
                if (SafeCopyFile(copySource, target, &error, &noSpace, {}, &failure) || failure != c.Failure ||
                    noSpace != (c.Failure == TWriteFailure::NoSpace) || error != c.Message + target)
                    problems += QStringLiteral("copy: %1; ").arg(error);
            });
            QFile::remove(copySource);
            if (ReadAll(target) != "old")
                problems += QStringLiteral("the old file changed; ");
            if (TemporaryLeft(target))
                problems += QStringLiteral("a temporary was left; ");
            return problems;
        };
        std::optional<QString> answer;
        if (c.Failure == TWriteFailure::NoRights)
            answer = QsTest::RunWithUserRights([&] {
                QTemporaryDir dir;
                const QString result = body(dir.path());
                ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
                return result;
            });
        else
            answer = QsTest::RunOnSmallFileSystem(256 * 1024, body);
        if (!answer || *answer == QStringLiteral("skip")) {
            std::cout << "[ SKIPPED  ] " << c.Name << ": cannot be made here\n";
            continue;
        }
        EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
    }
}

// A small file is read whole, a file or a pipe beyond the bound is refused; what is read
// takes the room of the file, not of the bound (a settings file's bound is some MB, and
// every settings table, scheme and rule file is read this way).
TEST(SafeWrite, ASmallFileIsReadInTheRoomItTakes)
{
    QTemporaryDir dir;
    constexpr qint64 Limit = 8 << 20;
    const QString small = dir.filePath(QStringLiteral("small.xml"));
    ASSERT_TRUE(WriteAll(small, "<a/>"));
    QByteArray data;
    bool tooLarge = true;
    ASSERT_TRUE(ReadSmallFile(small, Limit, data, nullptr, &tooLarge));
    EXPECT_EQ(data, "<a/>");
    EXPECT_FALSE(tooLarge);
    EXPECT_LT(data.capacity(), 64 * 1024);

    const QString exact = dir.filePath(QStringLiteral("exact.xml"));
    ASSERT_TRUE(WriteAll(exact, QByteArray(1000, 'e')));
    EXPECT_TRUE(ReadSmallFile(exact, 1000, data));
    EXPECT_EQ(data.size(), 1000);
    QString error;
    EXPECT_FALSE(ReadSmallFile(exact, 999, data, &error, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(error, TooLargeFileMessage(exact));
    EXPECT_TRUE(data.isEmpty());

    // A pipe tells no size: it is read up to one byte past the bound.
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const qint64 size : {qint64(300 * 1024), Limit + 1}) {
        SCOPED_TRACE(size);
        std::thread writer([&] {
            QFile out(pipe);
            if (out.open(QIODevice::WriteOnly))
                out.write(QByteArray(size, 'p')); // ends early when the reader stops
        });
        const bool read = ReadSmallFile(pipe, Limit, data, nullptr, &tooLarge);
        writer.join();
        EXPECT_EQ(read, size <= Limit);
        EXPECT_EQ(tooLarge, size > Limit);
        EXPECT_EQ(data.size(), read ? size : 0);
    }
    std::signal(SIGPIPE, previous);
}

// What lies beside the target under the name older builds gave their temporary (the
// target's name and "~") may be another writer's file in progress: it is neither removed nor
// opened, and a link there is not followed.
TEST(SafeWrite, WhatLiesAtTheOldTemporaryNameIsLeftAloneNeverFollowed)
{
    enum class TLeftover { LinkToFile, DanglingLink, LinkToFolder, File, Fifo, Folder };
    const struct
    {
        const char *name;
        TLeftover leftover;
    } rows[] = {
        {"a link to an unrelated file", TLeftover::LinkToFile},
        {"a link to nothing", TLeftover::DanglingLink},
        {"a link to a folder", TLeftover::LinkToFolder},
        {"another writer's file", TLeftover::File},
        {"a named pipe", TLeftover::Fifo},
        {"a folder", TLeftover::Folder},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("工程.qsf"));
        const QString temp = target + QLatin1Char('~');
        const QString unrelated = dir.filePath(QStringLiteral("别人的.txt"));
        ASSERT_TRUE(WriteAll(target, "old"));
        ASSERT_TRUE(WriteAll(unrelated, "unrelated"));
        switch (row.leftover) {
        case TLeftover::LinkToFile:
            ASSERT_TRUE(QFile::link(unrelated, temp));
            break;
        case TLeftover::DanglingLink:
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("不存在.txt")), temp));
            break;
        case TLeftover::LinkToFolder:
            ASSERT_TRUE(QFile::link(dir.path(), temp));
            break;
        case TLeftover::File:
            ASSERT_TRUE(WriteAll(temp, "half a save"));
            break;
        case TLeftover::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(temp).constData(), 0600), 0);
            break;
        case TLeftover::Folder:
            ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/sub")));
            break;
        }
        QString error;
        ASSERT_TRUE(SafeWriteFile(target, "new", &error)) << error.toStdString();
        EXPECT_EQ(ReadAll(target), QByteArray("new"));
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(ReadAll(unrelated), QByteArray("unrelated"));
        EXPECT_TRUE(Lies(temp));
        EXPECT_EQ(Temporaries(target), QStringList{QFileInfo(temp).fileName()});
        if (row.leftover == TLeftover::File) {
            EXPECT_EQ(ReadAll(temp), QByteArray("half a save"));
        }
        EXPECT_FALSE(Lies(dir.filePath(QStringLiteral("不存在.txt"))));
    }
}

// A target that is a link to a file not made yet gets that file; the link stays as the
// user made it. A link into a folder that does not exist is refused with a message.
TEST(SafeWrite, ADanglingLinkAsTargetGetsTheFileItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("版本"))));
    const struct
    {
        const char *name;
        QString link;
        QString linkTarget; // as the link holds it
        QString created;
    } rows[] = {
        {"absolute", dir.filePath(QStringLiteral("a.qsf")), dir.filePath(QStringLiteral("版本/第一版.qsf")),
         dir.filePath(QStringLiteral("版本/第一版.qsf"))},
        {"relative to the link's folder", dir.filePath(QStringLiteral("b.qsf")), QStringLiteral("版本/第二版.qsf"),
         dir.filePath(QStringLiteral("版本/第二版.qsf"))},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(::symlink(QFile::encodeName(row.linkTarget).constData(), QFile::encodeName(row.link).constData()), 0);
        QString error;
        ASSERT_TRUE(SafeWriteFile(row.link, "new", &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(row.link).isSymLink());
        EXPECT_EQ(ReadAll(row.created), QByteArray("new"));
        EXPECT_FALSE(TemporaryLeft(row.link));
        EXPECT_FALSE(TemporaryLeft(row.created));
    }

    // A link to a link to nothing: the last one names the file.
    const QString first = dir.filePath(QStringLiteral("c.qsf"));
    const QString second = dir.filePath(QStringLiteral("版本/当前.qsf"));
    const QString last = dir.filePath(QStringLiteral("版本/第三版.qsf"));
    ASSERT_TRUE(QFile::link(second, first));
    ASSERT_TRUE(QFile::link(last, second));
    ASSERT_TRUE(SafeWriteFile(first, "third"));
    EXPECT_TRUE(QFileInfo(first).isSymLink());
    EXPECT_TRUE(QFileInfo(second).isSymLink());
    EXPECT_EQ(ReadAll(last), QByteArray("third"));

    const QString nowhere = dir.filePath(QStringLiteral("d.qsf"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("没有的文件夹/d.qsf")), nowhere));
    QString error;
    EXPECT_FALSE(SafeWriteFile(nowhere, "new", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("没有的文件夹"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(nowhere).isSymLink());
    EXPECT_FALSE(Lies(dir.filePath(QStringLiteral("没有的文件夹"))));
}

mode_t ModeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A read-only target is refused ("文件是只读的") unless the caller asked, with the user's
// consent, to overwrite it; a replaced file keeps the old one's mode, read-only included.
TEST(SafeWrite, ReadOnlyTargetsNeedConsentAndEveryTargetKeepsItsMode)
{
    const struct
    {
        const char *name;
        mode_t mode;
        bool consent;
        bool written;
    } rows[] = {
        {"read-only, no consent", 0444, false, false},
        {"owner read-only, no consent", 0466, false, false},
        {"read-only, the user agreed", 0444, true, true},
        {"owner read only, the user agreed", 0400, true, true},
        {"writable by the owner only", 0600, false, true},
        {"writable, read by all", 0644, false, true},
        {"writable by the group too", 0664, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("报表.vpx"));
        ASSERT_TRUE(WriteAll(target, "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), row.mode), 0);
        TSafeFileWriter writer(target, {.OverwriteReadOnly = row.consent});
        const bool written = writer.Open(3) && writer.Write("new") && writer.Commit();
        EXPECT_EQ(written, row.written) << writer.ErrorString().toStdString();
        EXPECT_EQ(ReadAll(target), row.written ? QByteArray("new") : QByteArray("old"));
        EXPECT_EQ(ModeOf(target), row.mode);
        EXPECT_EQ(writer.ReadOnlyTarget(), !row.written);
        if (!row.written) {
            EXPECT_TRUE(writer.ErrorString().startsWith(QStringLiteral("文件是只读的"))) << writer.ErrorString().toStdString();
        }
        EXPECT_FALSE(TemporaryLeft(target));
    }
    // The same through the one-call form, and through a link to a read-only file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("History.xml"));
    const QString link = dir.filePath(QStringLiteral("link.xml"));
    ASSERT_TRUE(WriteAll(file, "old"));
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    QString error;
    EXPECT_FALSE(SafeWriteFile(link, "new", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("文件是只读的"))) << error.toStdString();
    EXPECT_TRUE(SafeWriteFile(link, "new", &error, {.OverwriteReadOnly = true})) << error.toStdString();
    EXPECT_EQ(ReadAll(file), QByteArray("new"));
    EXPECT_EQ(ModeOf(file), mode_t(0444));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Two writers of one file (two starts writing the engine's configuration, two copies
// writing the history file) each write through a temporary of their own: neither removes
// the other's file in progress, both succeed, the last rename wins with a whole file, and
// nothing is left beside the target.
TEST(SafeWrite, WritersOfOneFileHaveTemporariesOfTheirOwn)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("firebird.conf"));
    ASSERT_TRUE(WriteAll(target, "old"));
    TSafeFileWriter first(target);
    TSafeFileWriter second(target);
    ASSERT_TRUE(first.Open(5) && first.Write("first"));
    ASSERT_TRUE(second.Open(6) && second.Write("second"));
    EXPECT_NE(first.TempPath(), second.TempPath());
    EXPECT_TRUE(first.TempPath().startsWith(target + QLatin1Char('~')));
    EXPECT_TRUE(Lies(first.TempPath()));
    EXPECT_TRUE(Lies(second.TempPath()));
    ASSERT_TRUE(second.Commit()) << second.ErrorString().toStdString();
    ASSERT_TRUE(first.Commit()) << first.ErrorString().toStdString();
    EXPECT_EQ(ReadAll(target), QByteArray("first"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{QStringLiteral("firebird.conf")});

    // Many writers at once, over and over: every write succeeds, and the file is always
    // one of them whole.
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            const QByteArray data(4096 * (w + 1), char('a' + w));
            for (int round = 0; round < 50; ++round)
                if (!SafeWriteFile(target, data))
                    ++failed;
        });
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(failed.load(), 0);
    const QByteArray last = ReadAll(target);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(last, QByteArray(last.size(), last.front()));
    EXPECT_FALSE(TemporaryLeft(target));
}

// The temporary's name is put together from the target's path as it stands: a folder or
// file name with "%1" or "%2" in it keeps the temporary beside the target; a name as long
// as a file system takes has a temporary that fits.
TEST(SafeWrite, TheTemporaryLiesBesideTheTargetWhateverItsPathHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("第%1版")));
    const QString target = dir.filePath(QStringLiteral("第%1版/计算书%2.xml"));
    TSafeFileWriter writer(target);
    ASSERT_TRUE(writer.Open(3) && writer.Write("new")) << writer.ErrorString().toStdString();
    EXPECT_TRUE(writer.TempPath().startsWith(target + QLatin1Char('~'))) << writer.TempPath().toStdString();
    ASSERT_TRUE(writer.Commit()) << writer.ErrorString().toStdString();
    EXPECT_EQ(ReadAll(target), QByteArray("new"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("第%1版"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("计算书%2.xml")});

    // 84 Chinese characters and ".qsf": 256 bytes less one, the most a name may have.
    const QString longest = dir.filePath(QString(84, QChar(u'楼')) + QStringLiteral(".qs"));
    ASSERT_EQ(QFile::encodeName(QFileInfo(longest).fileName()).size(), 255);
    TSafeFileWriter wide(longest);
    ASSERT_TRUE(wide.Open(3) && wide.Write("new")) << wide.ErrorString().toStdString();
    EXPECT_LE(QFile::encodeName(QFileInfo(wide.TempPath()).fileName()).size(), 255);
    EXPECT_EQ(QFileInfo(wide.TempPath()).absolutePath(), dir.path());
    ASSERT_TRUE(wide.Commit()) << wide.ErrorString().toStdString();
    EXPECT_EQ(ReadAll(longest), QByteArray("new"));
}

// What writers that were killed left beside a target goes at its next write: a temporary
// whose process has ended and that nobody holds. A running writer's stays, and so does one
// whose lock is held (a writer elsewhere that shares the folder).
TEST(SafeWrite, AKilledWritersTemporaryGoesAtTheNextWriteALiveOnesStays)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("工程.qsf"));
    const QString other = dir.filePath(QStringLiteral("工程.qsf.bak"));
    ASSERT_TRUE(WriteAll(target, "old"));
    // A process that has ended, and one that runs.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(running, 0);
    const auto stop = qScopeGuard([running] {
        ::kill(running, SIGKILL);
        ::waitpid(running, nullptr, 0);
    });
    const auto name = [](const QString &Target, pid_t Pid, const char *Mark) {
        return QStringLiteral("%1~%2-%3").arg(Target).arg(Pid).arg(QLatin1String(Mark));
    };
    const QString killed = name(target, ended, "0badf00d");
    const QString held = name(target, ended, "0000beef");
    const QString live = name(target, running, "00c0ffee");
    const QString otherFiles = name(other, ended, "0badf00d");
    for (const QString &path : {killed, held, live, otherFiles})
        ASSERT_TRUE(WriteAll(path, "half"));
    TFileLock lock = TFileLock::TryLock(held);
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(SafeWriteFile(target, "new"));
    EXPECT_EQ(ReadAll(target), QByteArray("new"));
    QStringList left = Temporaries(target);
    left.sort();
    QStringList wanted{QFileInfo(held).fileName(), QFileInfo(live).fileName()};
    wanted.sort();
    EXPECT_EQ(left, wanted);
    EXPECT_TRUE(Lies(otherFiles)) << "another file's temporaries wait for its own write";
    lock.Release();
    EXPECT_EQ(RemoveDeadWritersTemporaries(dir.path()), (QStringList{QFileInfo(otherFiles).fileName(), QFileInfo(held).fileName()}))
        << "by name";
}

// A writer that keeps its lock hands it on with the file: after the rename the file at the
// target is locked, and nobody else's lock is taken from the file it replaced.
TEST(SafeWrite, AKeptLockGoesWithTheNewFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("20240301080000A01100甲.ktconsv"));
    TSafeFileWriter writer(target, {.KeepLock = true});
    ASSERT_TRUE(writer.Open(3) && writer.Write("one"));
    EXPECT_FALSE(TFileLock::TryLock(writer.TempPath()).Held()) << "the temporary is the writer's while it works";
    ASSERT_TRUE(writer.Commit());
    TFileLock lock = writer.TakeLock();
    ASSERT_TRUE(lock.Held());
    EXPECT_FALSE(TFileLock::TryLock(target).Held());
    EXPECT_FALSE(writer.TakeLock().Held()) << "taken once";
    // A write without the lock replaces the file: the new one is nobody's.
    ASSERT_TRUE(SafeWriteFile(target, "two"));
    EXPECT_TRUE(TFileLock::TryLock(target).Held());
    lock.Release();
    TFileLock moved = TFileLock::TryLock(target);
    ASSERT_TRUE(moved.Held());
    TFileLock taken = std::move(moved);
    EXPECT_FALSE(moved.Held());
    EXPECT_TRUE(taken.Held());
    EXPECT_FALSE(TFileLock::TryLock(target).Held());
    EXPECT_FALSE(TFileLock::TryLock(dir.filePath(QStringLiteral("没有.ktconsv"))).Held());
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
