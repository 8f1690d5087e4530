// Programs killed while they write leave their temporary files behind: the next copy to
// start alone removes every one of them, and leaves those of a copy that still runs.

#include "unPlatformPaths.h"
#include "unPrivateTemp.h"
#include "unQsHistoryFile.h"
#include "unSafeWrite.h"
#include "unWorkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <utility>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The start's claim, made in a child as a starting copy makes it.
void ClaimInChild(const QStringList &SharedFolders)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ClaimPrivateTempFolder(SharedFolders);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Forks a child that runs Work over and over; it tells once through the pipe when it is
// well under way. Answers the child, -1 when the fork failed.
pid_t StartWriter(const std::function<void(int Told)> &Work)
{
    int told[2];
    if (::pipe(told) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        for (;;)
            Work(told[1]);
    }
    ::close(told[1]);
    char byte = 0;
    (void)!::read(told[0], &byte, 1);
    ::close(told[0]);
    return child;
}

// Files and folders in Folder whose names start with Prefix.
QStringList Entries(const QString &Folder, const QString &Prefix)
{
    return QDir(Folder).entryList({Prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Kills Child as soon as an entry whose name starts with Prefix is in Folder (the writer
// is at work on it then), or after a few seconds.
void KillAtWork(pid_t Child, const QString &Folder, const QString &Prefix)
{
    for (int waited = 0; waited < 20000 && Entries(Folder, Prefix).isEmpty(); ++waited)
        ::usleep(250);
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
}

void Kill(pid_t Child)
{
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
}

TEST(KilledWriters, WhatTheyLeftGoesAtTheNextStartAndARunningCopysStays)
{
    QTemporaryDir shared; // the settings folder, where the history file lies
    const QString history = shared.filePath(QStringLiteral("History.xml"));
    ASSERT_TRUE(WriteHistorySection(history, {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {}));
    const QString temp = PrivateTempFolder();

    // The Excel export, killed while its package is put together from the rows it streamed.
    for (int round = 0; round < 3; ++round) {
        const pid_t child = StartWriter([&, told = true](int Told) mutable {
            TWorkbook book;
            TWorksheet *sheet = book.AddSheet(QStringLiteral("计算书"));
            for (int row = 1; row <= 3000; ++row) {
                for (int column = 1; column <= 8; ++column)
                    sheet->SetText(row, column, QStringLiteral("第%1行第%2列").arg(row).arg(column));
                if (row % 500 == 0) {
                    sheet->StreamRowsBefore(row);
                    if (std::exchange(told, false))
                        (void)!::write(Told, "x", 1);
                }
            }
            book.Save(shared.filePath(QStringLiteral("pk.xlsx")));
        });
        ASSERT_GT(child, 0);
        KillAtWork(child, temp, QStringLiteral("xlsx-rows-"));
    }
    EXPECT_FALSE(Entries(temp, QStringLiteral("xlsx-rows-")).isEmpty()) << "no kill left the rows of a sheet";

    // History writes, killed until one has left its temporary beside the file: a long list
    // keeps each write at work a while.
    for (int round = 0; round < 20 && Entries(shared.path(), QStringLiteral("History.xml~")).isEmpty(); ++round) {
        const pid_t child = StartWriter([&, n = 0](int Told) mutable {
            if (n == 0)
                (void)!::write(Told, "x", 1);
            QStringList paths;
            for (int i = 0; i < 20000; ++i)
                paths << QStringLiteral("/项目/第%1次/%2.qsf").arg(n).arg(i);
            ++n;
            WriteHistorySection(history, {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), paths);
        });
        ASSERT_GT(child, 0);
        KillAtWork(child, shared.path(), QStringLiteral("History.xml~"));
    }
    EXPECT_FALSE(Entries(shared.path(), QStringLiteral("History.xml~")).isEmpty()) << "no kill left a temporary";

    // A copy that runs on with a temporary folder of its own is writing the history file.
    const pid_t running = StartWriter([](int Told) {
        (void)!::write(Told, "x", 1);
        ::pause();
    });
    ASSERT_GT(running, 0);
    const QString its = QStringLiteral("%1~%2-00c0ffee").arg(history).arg(running);
    {
        QFile file(its);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    ClaimInChild({shared.path()});
    EXPECT_EQ(Entries(temp, QStringLiteral("xlsx-")), QStringList());
    EXPECT_EQ(Entries(shared.path(), QStringLiteral("History.xml~")), QStringList{QFileInfo(its).fileName()});
    QStringList values;
    EXPECT_TRUE(ReadHistorySection(history, {QStringLiteral("HISPRJLIST")}, values)) << "the history file is whole";

    Kill(running);
    ClaimInChild({shared.path()});
    EXPECT_EQ(Entries(shared.path(), QStringLiteral("History.xml~")), QStringList()) << "its copy has ended now";
}

// Auto-saves cut short leave their partial copies in the state folder: they go at the next
// start even while another copy runs (each bears its writer's process number); what older
// builds left there (the copy's name and "~") goes once no other copy runs. A copy being
// written by a running program stays.
TEST(KilledWriters, PartialAutoSaveCopiesInTheStateFolderGoAtTheNextStart)
{
    const QString state = ProgramStateFolder();
    ASSERT_FALSE(state.isEmpty());
    const QString copy = JoinPath(state, QStringLiteral("20240301080000A01100甲.ktconsv"));
    const QString partial = copy + QStringLiteral("~");
    for (int round = 0; round < 20 && Entries(state, QFileInfo(partial).fileName()).isEmpty(); ++round) {
        const pid_t child = StartWriter([&, told = true](int Told) mutable {
            if (std::exchange(told, false))
                (void)!::write(Told, "x", 1);
            TSafeFileWriter writer(copy);
            if (writer.Open())
                for (int piece = 0; piece < 64 && writer.Write(QByteArray(256 * 1024, 'c')); ++piece) {
                }
            writer.Commit();
        });
        ASSERT_GT(child, 0);
        KillAtWork(child, state, QFileInfo(partial).fileName());
    }
    ASSERT_FALSE(Entries(state, QFileInfo(partial).fileName()).isEmpty()) << "no kill left a partial copy";
    QFile::remove(copy);
    // An older build's, and one a running copy is writing.
    {
        QFile old(partial);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    const pid_t running = StartWriter([](int Told) {
        (void)!::write(Told, "x", 1);
        ::pause();
    });
    ASSERT_GT(running, 0);
    const QString its = QStringLiteral("%1~%2-00c0ffee").arg(copy).arg(running);
    {
        QFile file(its);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        // Another copy of the program runs.
        QFile mark(JoinPath(PrivateTempFolder(), PrivateTempLockName.toString()));
        ASSERT_TRUE(mark.open(QIODevice::ReadWrite));
        ASSERT_EQ(::flock(mark.handle(), LOCK_SH), 0);
        ClaimInChild({});
        QStringList left = Entries(state, QFileInfo(partial).fileName());
        left.sort();
        EXPECT_EQ(left, (QStringList{QFileInfo(partial).fileName(), QFileInfo(its).fileName()}));
    }
    ClaimInChild({});
    EXPECT_EQ(Entries(state, QFileInfo(partial).fileName()), QStringList{QFileInfo(its).fileName()});
    Kill(running);
    ClaimInChild({});
    EXPECT_EQ(Entries(state, QFileInfo(partial).fileName()), QStringList());
}

} // namespace
