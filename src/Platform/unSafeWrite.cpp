#include "unSafeWrite.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFreeSpaceProbe &Probe()
{
    static TFreeSpaceProbe probe;
    return probe;
}

// The file a target names: through a link, and a link to a link, to the last one's file,
// which need not exist yet. A link's relative text counts from the link's own folder.
QString LinkedFilePath(const QString &target, QString &error)
{
    constexpr int MaxLinks = 40;
    QString path = target;
    for (int links = 0;; ++links) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (links == MaxLinks) {
            error = QStringLiteral("链接层次过多，无法保存文件：%1").arg(target);
            return QString();
        }
        QByteArray text(st.st_size > 0 ? qsizetype(st.st_size) + 1 : 4096, Qt::Uninitialized);
        const ssize_t n = ::readlink(native.constData(), text.data(), size_t(text.size()));
        if (n <= 0 || n >= text.size()) {
            error = QStringLiteral("无法读取链接：%1").arg(path);
            return QString();
        }
        text.truncate(n);
        QString next = QFile::decodeName(text);
        if (!next.startsWith(QLatin1Char('/'))) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0)
                next.prepend(path.left(slash + 1));
        }
        path = next;
    }
}

} // namespace

TWriteFailure WriteFailureOf(int error)
{
    switch (error) {
    case 0:
        return TWriteFailure::None;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TWriteFailure::NoSpace;
    case EROFS:
        return TWriteFailure::ReadOnly;
    case EACCES:
    case EPERM:
        return TWriteFailure::NoRights;
    default:
        return TWriteFailure::Other;
    }
}

QString WriteFailureMessage(TWriteFailure Cause, const QString &File)
{
    switch (Cause) {
    case TWriteFailure::NoSpace:
        return QStringLiteral("磁盘空间不足，无法保存文件：%1").arg(File);
    case TWriteFailure::ReadOnly:
        return QStringLiteral("文件是只读的：%1").arg(File);
    case TWriteFailure::NoRights:
        return QStringLiteral("没有写入权限，无法保存文件：%1").arg(File);
    case TWriteFailure::None:
    case TWriteFailure::Other:
        break;
    }
    return QString();
}

QString TemporaryFolderFailureMessage(TWriteFailure Cause, const QString &Folder)
{
    switch (Cause) {
    case TWriteFailure::NoSpace:
        return QStringLiteral("磁盘空间不足，无法写入临时文件夹：%1").arg(Folder);
    case TWriteFailure::ReadOnly:
        return QStringLiteral("临时文件夹是只读的，无法写入：%1").arg(Folder);
    case TWriteFailure::NoRights:
        return QStringLiteral("没有写入权限，无法写入临时文件夹：%1").arg(Folder);
    case TWriteFailure::None:
    case TWriteFailure::Other:
        break;
    }
    return QString();
}

TSafeFileWriter::TSafeFileWriter(const QString &target, TSafeWriteOptions options)
    : FTarget(target), FPath(target), FOptions(options)
{
}

TSafeFileWriter::~TSafeFileWriter()
{
    if (FFile)
        Abort();
}

TFreeSpaceProbe SetFreeDiskSpaceProbe(TFreeSpaceProbe probe)
{
    return std::exchange(Probe(), std::move(probe));
}

qint64 FreeDiskSpace(const QString &path)
{
    if (Probe())
        return Probe()(path);
    QFileInfo info(path);
    QString probe = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    QStorageInfo storage(probe);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool TSafeFileWriter::Fail(const QString &message, int error)
{
    FFailure = WriteFailureOf(error);
    if (FFailure == TWriteFailure::None)
        FFailure = TWriteFailure::Other;
    if (FFile && FFile->error() == QFileDevice::ResourceError)
        FFailure = TWriteFailure::NoSpace;
    FError = FFailure == TWriteFailure::Other ? message : WriteFailureMessage(FFailure, FTarget);
    return false;
}

bool TSafeFileWriter::Open(qint64 expectedSize)
{
    if (FFile)
        Abort();
    FError.clear();
    FTempPath.clear();
    FFailed = false;
    FReadOnly = false;
    FFailure = TWriteFailure::None;
    QString linkError;
    FPath = LinkedFilePath(FTarget, linkError);
    if (FPath.isEmpty()) {
        FPath = FTarget;
        return Fail(linkError);
    }
    const QString folder = QFileInfo(FPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return Fail(QStringLiteral("文件夹不存在：%1").arg(folder));
    // The new file keeps who may read and write the one it replaces, before any data is in
    // it. A read-only target is replaced only by consent, and then stays read-only: the
    // mode only matters to later openings, not to the descriptor written here.
    struct stat target;
    const bool replacing = ::stat(QFile::encodeName(FPath).constData(), &target) == 0 && S_ISREG(target.st_mode);
    if (replacing && IsReadOnlyFile(QFileInfo(FPath)) && !FOptions.OverwriteReadOnly) {
        FReadOnly = true;
        return Fail(QString(), EROFS);
    }
    if (expectedSize > 0) {
        const qint64 free = FreeDiskSpace(folder);
        if (free >= 0 && free < expectedSize)
            return Fail(QString(), ENOSPC);
    }

    int fd = -1;
    if (!OpenTemporary(replacing ? mode_t(S_IRUSR | S_IWUSR) : mode_t(0666), fd))
        return false;
    if (replacing && ::fchmod(fd, target.st_mode & 0777) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(TempPath()).constData());
        return Fail(QStringLiteral("无法设置临时文件的权限：%1").arg(TempPath()), error);
    }
    FFile = std::make_unique<QFile>();
    if (!FFile->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        FFile.reset();
        ::close(fd);
        ::unlink(QFile::encodeName(TempPath()).constData());
        return Fail(QStringLiteral("无法打开临时文件：%1").arg(TempPath()));
    }
    return true;
}

QString WriterTemporaryPath(const QString &Target, quint32 Mark)
{
    // Put together, not filled in: a "%1" of the target's own path stays as it is.
    const QString suffix = QLatin1Char('~') + QString::number(::getpid()) + QLatin1Char('-')
                           + QStringLiteral("%1").arg(Mark, 8, 16, QLatin1Char('0'));
    const qsizetype slash = Target.lastIndexOf(QLatin1Char('/'));
    QString name = Target.mid(slash + 1);
    const qsizetype room = NAME_MAX - QFile::encodeName(suffix).size();
    while (!name.isEmpty() && QFile::encodeName(name).size() > room)
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
    return Target.left(slash + 1) + name + suffix;
}

bool TSafeFileWriter::OpenTemporary(mode_t mode, int &fd)
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // A name no other writer has: the process and a random mark. Nothing else that lies
    // beside the target is touched, since it may be another writer's file in progress;
    // what killed writers of this target left goes.
    RemoveDeadWritersTemporaries(QFileInfo(FPath).absolutePath(), FPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        FTempPath = WriterTemporaryPath(FPath, QRandomGenerator::global()->generate());
        fd = ::open(QFile::encodeName(FTempPath).constData(), Flags, mode);
        if (fd >= 0) {
            // Marked as this writer's while it works; a new file, which nobody else holds.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    const QString tried = FTempPath;
    FTempPath.clear();
    return Fail(QStringLiteral("无法创建临时文件：%1").arg(tried), error);
}

QIODevice *TSafeFileWriter::Device()
{
    return FFile.get();
}

bool TSafeFileWriter::Write(const QByteArray &data)
{
    if (!FFile || FFailed)
        return false;
    errno = 0;
    if (FFile->write(data) != data.size()) {
        const int error = errno;
        FFailed = true;
        Fail(QStringLiteral("写文件失败：%1").arg(TempPath()), error);
        // The room the partial file takes is given back at once.
        Abort();
        return false;
    }
    return true;
}

bool TSafeFileWriter::Commit()
{
    if (!FFile) {
        if (FError.isEmpty())
            FError = QStringLiteral("文件未打开：%1").arg(FTarget);
        return false;
    }
    bool ok = !FFailed && FFile->error() == QFileDevice::NoError;
    int error = 0;
    errno = 0;
    if (ok && !FFile->flush()) {
        error = errno;
        ok = false;
    }
    if (ok && ::fsync(FFile->handle()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        if (FError.isEmpty())
            Fail(QStringLiteral("写文件失败：%1").arg(TempPath()), error);
        Abort();
        return false;
    }
    const qint64 written = FFile->size();
    // The lock stays with the file through the rename: a descriptor of its own holds it.
    if (FOptions.KeepLock)
        FLock = TFileLock(::fcntl(FFile->handle(), F_DUPFD_CLOEXEC, 0));
    FFile->close();
    // Checking the written size catches a short write the device did not report.
    if (QFileInfo(TempPath()).size() != written) {
        Fail(QStringLiteral("写文件失败：%1").arg(TempPath()));
        Abort();
        return false;
    }
    const QByteArray from = QFile::encodeName(TempPath());
    const QByteArray to = QFile::encodeName(FPath);
    if (std::rename(from.constData(), to.constData()) != 0) {
        Fail(QStringLiteral("无法替换文件：%1").arg(FTarget), errno);
        Abort();
        return false;
    }
    FFile.reset();
    FTempPath.clear();
    // The rename is an entry of the folder: until the folder is on disk, a power loss may
    // bring the old file back. A file system that cannot sync a folder has nothing to sync.
    const int folder = ::open(QFile::encodeName(QFileInfo(FPath).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void TSafeFileWriter::Abort()
{
    if (!FFile)
        return;
    if (FFile->isOpen())
        FFile->close();
    FFile.reset();
    FLock.Release();
    if (!FTempPath.isEmpty())
        ::unlink(QFile::encodeName(FTempPath).constData());
}

TFileLock &TFileLock::operator=(TFileLock &&Other) noexcept
{
    if (this != &Other) {
        Release();
        FFd = std::exchange(Other.FFd, -1);
    }
    return *this;
}

TFileLock TFileLock::TryLock(const QString &Path)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TFileLock();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return TFileLock();
    }
    return TFileLock(fd);
}

void TFileLock::Release()
{
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
}

QStringList RemoveDeadWritersTemporaries(const QString &Folder, const QString &Target)
{
    // The target's name, "~", the process number and eight hexadecimal digits.
    static const QRegularExpression pattern(QStringLiteral("^.+~([1-9][0-9]{0,9})-[0-9a-f]{8}$"));
    QStringList removed;
    if (Folder.isEmpty())
        return removed;
    // The temporaries of one target start with its name as its writers cut it.
    QString prefix;
    if (!Target.isEmpty()) {
        prefix = QFileInfo(WriterTemporaryPath(Target, 0)).fileName();
        prefix.truncate(prefix.lastIndexOf(QLatin1Char('~')) + 1);
    }
    const QDir dir(Folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || (!prefix.isEmpty() && match.capturedStart(1) != prefix.size()))
            continue;
        bool ok = false;
        const qlonglong pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid > std::numeric_limits<pid_t>::max() || pid_t(pid) == ::getpid())
            continue;
        // No such process: it has ended. A process of another user's answers EPERM and
        // counts as running.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QString path = dir.filePath(name);
        const TFileLock lock = TFileLock::TryLock(path);
        if (lock.Held() && ::unlink(QFile::encodeName(path).constData()) == 0)
            removed.append(name);
    }
    return removed;
}

bool SafeWriteFile(const QString &target, const QByteArray &data, QString *error, TSafeWriteOptions options,
                   TWriteFailure *failure)
{
    TSafeFileWriter writer(target, options);
    const bool ok = writer.Open(data.size()) && writer.Write(data) && writer.Commit();
    if (!ok && error)
        *error = writer.ErrorString();
    if (failure)
        *failure = ok ? TWriteFailure::None : writer.Failure();
    return ok;
}

bool IsReadOnlyFile(const QFileInfo &info)
{
    return info.exists() && (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable());
}

bool SafeCopyFile(const QString &Source, const QString &Target, QString *Error, bool *NoSpace, TSafeWriteOptions Options,
                  TWriteFailure *Failure)
{
    if (NoSpace)
        *NoSpace = false;
    if (Failure)
        *Failure = TWriteFailure::None;
    QFile source(Source);
    if (!source.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = source.errorString();
        if (Failure)
            *Failure = TWriteFailure::Other;
        return false;
    }
    TSafeFileWriter writer(Target, Options);
    bool ok = writer.Open(source.size());
    while (ok && !source.atEnd()) {
        const QByteArray piece = source.read(1 << 20);
        if (piece.isEmpty()) {
            writer.Abort();
            if (Error)
                *Error = source.errorString();
            if (Failure)
                *Failure = TWriteFailure::Other;
            return false;
        }
        ok = writer.Write(piece);
    }
    if (ok)
        ok = writer.Commit();
    if (!ok) {
        if (NoSpace)
            *NoSpace = writer.NoSpace();
        if (Error)
            *Error = writer.ErrorString();
        if (Failure)
            *Failure = writer.Failure();
    }
    return ok;
}

bool SameFileContents(const QString &A, const QString &B)
{
    QFile a(A);
    QFile b(B);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray piece = a.read(1 << 20);
        if (piece.isEmpty() || b.read(piece.size()) != piece)
            return false;
    }
    return b.atEnd();
}

QString TooLargeFileMessage(const QString &FileName)
{
    return QStringLiteral("文件“%1”已损坏或不是本程序的文件：它远大于这类文件。").arg(FileName);
}

bool ReadSmallFile(const QString &FileName, qint64 Limit, QByteArray &Data, QString *Error, bool *TooLarge)
{
    Data.clear();
    if (TooLarge)
        *TooLarge = false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("无法打开文件“%1”").arg(FileName);
        return false;
    }
    // Read as far as the file goes and never beyond one byte past the limit, in pieces of
    // what is there: a buffer as large as the limit is not set aside for every small file.
    // A device that cannot tell its size (a pipe) is read a block at a time.
    const qint64 wanted = Limit + 1;
    bool tooLarge = file.size() > Limit;
    while (!tooLarge && Data.size() < wanted) {
        const qint64 there = file.isSequential() ? qint64(64) * 1024 : std::max<qint64>(file.size() - Data.size(), 0) + 1;
        const QByteArray piece = file.read(std::min(wanted - Data.size(), there));
        if (piece.isEmpty())
            break;
        Data += piece;
        tooLarge = Data.size() > Limit;
    }
    if (tooLarge) {
        Data.clear();
        if (TooLarge)
            *TooLarge = true;
        if (Error)
            *Error = TooLargeFileMessage(FileName);
        return false;
    }
    return true;
}
