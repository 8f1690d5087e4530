#include "unPrivateTemp.h"

#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// QTemporaryFile's mark in place of the "XXXXXX" of a name pattern.
bool EndsWithTemporaryMark(QStringView Name, qsizetype After)
{
    constexpr qsizetype MarkLength = 6;
    if (Name.size() != After + MarkLength)
        return false;
    for (QChar ch : Name.sliced(After))
        if (!((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')))
            return false;
    return true;
}

// What a run leaves in the folder only while it works, by name: the staging folders of the
// workbook and report exports; the page stores of reports ("qsreport-XXXXXX.pages"), the
// rows a workbook streamed of its sheets ("xlsx-rows-XXXXXX"), the exchange files' and
// tender lists' temporaries (the target's name, "~" and a mark) and the prepared copies
// of projects being read (".sax").
bool IsStagingEntry(const QString &Name, bool IsFolder)
{
    if (IsFolder)
        return Name.startsWith(u"xlsx-") || Name.startsWith(u"export-");
    if (Name.startsWith(u"qsreport-") && Name.endsWith(u".pages"))
        return true;
    if (Name.startsWith(u"xlsx-rows-") && EndsWithTemporaryMark(Name, 10))
        return true;
    const qsizetype tilde = Name.lastIndexOf(u'~');
    if (tilde > 0 && EndsWithTemporaryMark(Name, tilde + 1))
        return true;
    return Name.size() > 4 && Name.endsWith(u".sax");
}

int &ClaimFd()
{
    static int fd = -1;
    return fd;
}

bool &OthersAtClaim()
{
    static bool others = false;
    return others;
}

int OpenRunningMark()
{
    const QByteArray lockPath = QFile::encodeName(JoinPath(PrivateTempFolder(), PrivateTempLockName.toString()));
    return ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The temporaries that older builds' writers left in Folder: the target's name and "~".
QStringList RemoveOlderBuildsTemporaries(const QString &Folder)
{
    QStringList removed;
    const QDir dir(Folder);
    for (const QString &name : dir.entryList({QStringLiteral("*~")}, QDir::Files | QDir::Hidden | QDir::System))
        if (name.size() > 1 && QFile::remove(dir.filePath(name)))
            removed.append(name);
    return removed;
}

} // namespace

bool OtherCopiesRanAtStart()
{
    if (ClaimFd() >= 0)
        return OthersAtClaim();
    const int fd = OpenRunningMark();
    if (fd < 0)
        return false;
    const bool others = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return others;
}

QStringList ClaimPrivateTempFolder(const QStringList &SharedFolders)
{
    int &lockFd = ClaimFd();
    QStringList removed;
    if (lockFd >= 0)
        return removed;
    const QString folder = PrivateTempFolder();
    lockFd = OpenRunningMark();
    if (lockFd < 0)
        return removed;
    const QString state = ProgramStateFolder();
    OthersAtClaim() = ::flock(lockFd, LOCK_EX | LOCK_NB) != 0;
    if (!OthersAtClaim()) {
        // No other copy runs: nothing here is in use.
        const QDir dir(folder);
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const bool isFolder = entry.isDir() && !entry.isSymLink();
            if (!IsStagingEntry(entry.fileName(), isFolder))
                continue;
            const bool gone = isFolder ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
            if (gone)
                removed.append(entry.fileName());
        }
        removed += RemoveDeadWritersTemporaries(folder);
        // A copy that works with another temporary folder may be writing beside the shared
        // files even now: only what writers that have ended left there goes.
        for (const QString &shared : SharedFolders)
            removed += RemoveDeadWritersTemporaries(shared);
        if (!state.isEmpty())
            removed += RemoveOlderBuildsTemporaries(state);
    }
    // A writer that is gone is known by its process number, whoever else runs.
    if (!state.isEmpty())
        removed += RemoveDeadWritersTemporaries(state);
    // Shared from here on (waiting for a copy that is cleaning up just now).
    while (::flock(lockFd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return removed;
}
