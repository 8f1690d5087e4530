// Programs killed while they write leave their temporary files behind: the next copy to
// start alone removes every one of them, and leaves those of a copy that still runs.

#include "unPlatformPaths.h"
#include "unPrivateTemp.h"
#include "unQsHistoryFile.h"
#include "unWorkbook.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <utility>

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

void Kill(pid_t Child, int AfterMs)
{
    ::usleep(useconds_t(AfterMs) * 1000);
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
}

// Files and folders in Folder whose names start with Prefix.
QStringList Entries(const QString &Folder, const QString &Prefix)
{
    return QDir(Folder).entryList({Prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(KilledWriters, WhatTheyLeftGoesAtTheNextStartAndARunningCopysStays)
{
    QTemporaryDir shared; // the settings folder, where the history file lies
    const QString history = shared.filePath(QStringLiteral("History.xml"));
    ASSERT_TRUE(WriteHistorySection(history, {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"), {}));
    const QString temp = PrivateTempFolder();

    // The Excel export, killed while its sheets' rows are streamed and its package is put
    // together.
    for (int round = 0; round < 12; ++round) {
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
        Kill(child, QRandomGenerator::global()->bounded(40));
    }
    EXPECT_FALSE(Entries(temp, QStringLiteral("xlsx-")).isEmpty()) << "no kill left a file of the export";

    // History writes, killed until one has left its temporary beside the file.
    for (int round = 0; round < 300 && Entries(shared.path(), QStringLiteral("History.xml~")).isEmpty(); ++round) {
        const pid_t child = StartWriter([&, n = 0](int Told) mutable {
            if (n == 0)
                (void)!::write(Told, "x", 1);
            WriteHistorySection(history, {QStringLiteral("HISPRJLIST")}, QStringLiteral("PATH"),
                                {QStringLiteral("/项目/%1.qsf").arg(++n)});
        });
        ASSERT_GT(child, 0);
        Kill(child, QRandomGenerator::global()->bounded(10));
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

    Kill(running, 0);
    ClaimInChild({shared.path()});
    EXPECT_EQ(Entries(shared.path(), QStringLiteral("History.xml~")), QStringList()) << "its copy has ended now";
}

} // namespace
