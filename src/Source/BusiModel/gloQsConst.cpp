#include "gloQsConst.h"

#include "unCalcObj.h"
#include "unQsError.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

QString ProgramFolder;
QString TempFolder;
QString CurrentLibraryName;

bool DispSubSpecSumExpr = false;
bool RememberCheckState = true;
bool EncryptProjectFile = true;
bool CompressProjectFile = true;

TCalcObj *NameValueCalcObj = nullptr;

namespace {

const char *const kUnit = "BusiModel/gloQsConst";

bool IsControlChar(QChar ch)
{
    return ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F);
}

// The nearest path at or above Path that exists, so that the free space of a target whose
// folders are still to be made is that of the file system they will be made on.
QString NearestExistingPath(const QString &path)
{
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            return QString();
        probe = parent;
    }
    return probe;
}

// True when another open file holds a lock on the file open at fd: a whole-file flock()
// lock, or a record lock (fcntl) of another process or another open file.
bool HasForeignLock(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

} // namespace

// ---- Paths --------------------------------------------------------------------------------

bool IsSafePathName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name.contains(u"..") || name.contains(u'/') || name.contains(u'\\'))
        return false;
    for (QChar ch : name)
        if (IsControlChar(ch))
            return false;
    return true;
}

QString SystemDataFilePath(QStringView fileName)
{
    if (!IsSafePathName(fileName))
        return QString();
    return ProgramFolder + SystemDataFolder.toString() + fileName.toString();
}

QString LayoutFilePath(QStringView fileName)
{
    if (!IsSafePathName(fileName))
        return QString();
    return ProgramFolder + SystemDataFolder.toString() + LayoutFolder.toString() + fileName.toString();
}

QString LibraryFolderPath(QStringView libraryName)
{
    if (!IsSafePathName(libraryName))
        return QString();
    return ProgramFolder + LibraryFolder.toString() + libraryName.toString() + QLatin1Char('/');
}

QString CurrentLibraryDbPath()
{
    const QString folder = LibraryFolderPath(CurrentLibraryName);
    return folder.isEmpty() ? QString() : folder + LibraryDbName.toString();
}

// ---- File checks --------------------------------------------------------------------------

bool IsValidFileName(const QString &name)
{
    constexpr QStringView refused = u"\"/:<>?\\|";
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            // A character beyond the basic plane (an ideograph of the extensions, an
            // emoji) is a character like any other; no control character lies there.
            ++i;
            continue;
        }
        // Half of a pair is no character: a file name cannot hold it as it stands.
        if (c.isSurrogate() || c.category() == QChar::Other_Control || refused.contains(c))
            return false;
    }
    return true;
}

bool HasEnoughDiskSpace(const QString &fileName, const QString &targetPath)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQsError(QStringLiteral("无法读取文件：") + fileName);
    const qint64 size = file.size();
    file.close();

    const QString volume = NearestExistingPath(targetPath);
    if (volume.isEmpty())
        return false;
    const qint64 free = FreeDiskSpace(volume);
    return free < 0 || free >= size;
}

bool IsLocalPath(const QString &path)
{
    return !(path.contains(QLatin1String("\\\\")) || path.startsWith(QLatin1Char('\\')) ||
             path.contains(QLatin1String("//")));
}

bool IsSubDirectory(const QFileInfo &entry)
{
    const QString name = entry.fileName();
    return entry.isDir() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool IsFileInUse(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return false;
    // A folder cannot be opened as a file, so it is as good as in use for a caller that
    // means to replace it.
    if (info.isDir())
        return true;
    const QByteArray native = QFile::encodeName(fileName);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return true;
    const bool locked = HasForeignLock(fd);
    ::close(fd);
    return locked;
}

void SameQuotaMarker(int style, QString &text)
{
    switch (style) {
    case 0:
        text = u'{' + SameQuotaWord.toString() + u'}';
        break;
    case 1:
        text = u'｛' + SameQuotaWord.toString() + u'｝';
        break;
    case 2:
        text = u'[' + SameQuotaWord.toString() + u']';
        break;
    default:
        break;
    }
}

// ---- Start-up and shut-down ---------------------------------------------------------------

void InitQsConstUnit()
{
    QS_ASSERT(GlobalCalcObj != nullptr, QStringLiteral("全局计算器尚未创建"), kUnit);
    GlobalCalcObj->SetStripRemarks(false);
    if (!NameValueCalcObj) {
        NameValueCalcObj = new TCalcObj;
        NameValueCalcObj->SetRecordVariables(true);
    }
    DispSubSpecSumExpr = false;
    RememberCheckState = true;
    EncryptProjectFile = true;
    CompressProjectFile = true;
}

void FreeQsConstUnit()
{
    delete NameValueCalcObj;
    NameValueCalcObj = nullptr;
    ProgramFolder.clear();
    TempFolder.clear();
    CurrentLibraryName.clear();
}
