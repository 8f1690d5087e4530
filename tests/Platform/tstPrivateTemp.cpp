// What killed runs leave in the private temporary folder goes at the next start, unless
// another copy runs.

#include "unPlatformPaths.h"
#include "unPrivateTemp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

void Touch(const QString &Path)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The claim as a starting copy makes it, in a child of its own; answers how many entries
// it removed, or -1 when the child failed.
int ClaimInChild(int HoldFd = -1, int OtherEnd = -1)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (OtherEnd >= 0)
            ::close(OtherEnd);
        const char count = char(ClaimPrivateTempFolder().size());
        (void)!::write(answer[1], &count, 1);
        char go;
        if (HoldFd >= 0) // runs on until told to end
            (void)!::read(HoldFd, &go, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    char count = -1;
    const bool got = ::read(answer[0], &count, 1) == 1;
    ::close(answer[0]);
    if (HoldFd < 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return got ? count : -1;
}

TEST(PrivateTemp, StagingLeftByKilledRunsGoesWhenNoOtherCopyRuns)
{
    const QString folder = PrivateTempFolder();
    const QStringList staging{"xlsx-a1B2c3/book.xlsx", "export-Zz9yX8/报表.xls", "qsreport-Q1w2E3.pages",
                              "xlsx-rows-k2L9mQ",      "清单.xml~Zx81Qa",          "东区.sax"};
    const QStringList kept{"东区.qsf.autosave", "20260101120000123456东区.ktconsv", "firebird/lock", "notes.txt",
                           "notes~1.txt", "清单.xml~"};

    // A copy runs on while another one is killed: what that one left stays, as the running
    // copy's own work would.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    EXPECT_EQ(ClaimInChild(hold[0], hold[1]), 0);
    for (const QString &path : staging + kept)
        Touch(JoinPath(folder, path));
    EXPECT_EQ(ClaimInChild(), 0);
    for (const QString &path : staging)
        EXPECT_TRUE(QFileInfo::exists(JoinPath(folder, path))) << path.toStdString();
    ::close(hold[1]); // the other copy ends
    ::close(hold[0]);
    while (::wait(nullptr) > 0) {
    }

    // The first copy to start alone removes the staging entries, and nothing else.
    EXPECT_EQ(ClaimInChild(), int(staging.size()));
    for (const QString &path : staging)
        EXPECT_FALSE(QFileInfo::exists(JoinPath(folder, path.section(u'/', 0, 0)))) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(JoinPath(folder, path))) << path.toStdString();
}

} // namespace
