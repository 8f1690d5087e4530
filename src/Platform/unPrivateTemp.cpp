#include "unPrivateTemp.h"

#include "unPlatformPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What a run leaves in the folder only while it works, by name.
bool IsStagingEntry(const QString &Name, bool IsFolder)
{
    if (IsFolder)
        return Name.startsWith(u"xlsx-") || Name.startsWith(u"export-");
    return Name.startsWith(u"qsreport-") && Name.endsWith(u".pages");
}

} // namespace

QStringList ClaimPrivateTempFolder()
{
    static int lockFd = -1;
    QStringList removed;
    if (lockFd >= 0)
        return removed;
    const QString folder = PrivateTempFolder();
    const QByteArray lockPath = QFile::encodeName(JoinPath(folder, PrivateTempLockName.toString()));
    lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return removed;
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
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
    }
    // Shared from here on (waiting for a copy that is cleaning up just now).
    while (::flock(lockFd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return removed;
}
