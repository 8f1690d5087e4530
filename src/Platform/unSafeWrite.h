#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

#include <sys/types.h>

// Files are never written in place: the data goes to a temporary file beside the target,
// is flushed to disk, and only then is the temporary renamed over the target, whose
// permissions it has taken over, and the rename is made lasting (the folder is synced). A
// failure at any step leaves the previous file whole and removes the temporary.
//
// Every writer's temporary has a name of its own: the target's name, "~", the writer's
// process number, "-" and a random mark (WriterTemporaryPath), created exclusively without
// following links, and locked (flock) by the writer while it is at work. Two writers of one
// file, in one program or in two copies of it, never touch each other's file in progress;
// the last rename wins, with a whole file. What writers that were killed left beside the
// target goes at the next write of it (RemoveDeadWritersTemporaries).
//
// A target that is a link is written where the link leads (through a chain of links, to
// the last one's file, which is created when it does not exist yet); the link stays.
//
// A read-only target is refused ("文件是只读的") unless the caller asked to overwrite it,
// which it does only after the user agreed; the new file then stays read-only as the old
// one was. Every replaced file keeps the old one's mode.
// Why a write failed, as far as the file system told: what the user is told depends on it.
enum class TWriteFailure {
    None,
    // The disk, the user's quota or the largest file the file system takes is full.
    NoSpace,
    // The target is read-only, or the file system that holds it is mounted read-only.
    ReadOnly,
    // The user may not write there (the folder's rights, or the file system's).
    NoRights,
    // Anything else: the message says what.
    Other,
};

// The cause an errno value names.
TWriteFailure WriteFailureOf(int error);
// What the user is told about a write of File that failed for Cause, as the project save
// says it: "磁盘空间不足，无法保存文件：…", "文件是只读的：…", "没有写入权限，无法保存文件：…";
// empty for None and Other, whose messages are the writer's own.
QString WriteFailureMessage(TWriteFailure Cause, const QString &File);
// What the user is told when the private temporary folder Folder, where exports are put
// together and long reports keep their pages, took no more for Cause: the folder is named,
// since the target's own disk is not at fault: "磁盘空间不足，无法写入临时文件夹：…",
// "临时文件夹是只读的，无法写入：…", "没有写入权限，无法写入临时文件夹：…"; empty for None
// and Other.
QString TemporaryFolderFailureMessage(TWriteFailure Cause, const QString &Folder);

struct TSafeWriteOptions
{
    // The user agreed to replace a read-only target.
    bool OverwriteReadOnly = false;
    // The lock on the temporary is kept past Commit, on the file then at the target
    // (TakeLock): the running copy's mark on a file that is its own (an auto-save copy).
    bool KeepLock = false;
};

// An exclusive lock (flock) on a file, held as long as the object lives or until it is
// released; moving the object hands the lock on. A lock goes with the file, not its name:
// a file renamed stays locked, one put in its place by a rename is not.
class TFileLock
{
public:
    TFileLock() = default;
    explicit TFileLock(int Descriptor) : FFd(Descriptor) {}
    ~TFileLock() { Release(); }
    TFileLock(TFileLock &&Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TFileLock &operator=(TFileLock &&Other) noexcept;
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // Locks the file at Path unless someone holds a lock on it already (another process,
    // or another lock of this one): then, and when it cannot be opened, the lock answered
    // is not held. A link is not followed.
    static TFileLock TryLock(const QString &Path);
    bool Held() const { return FFd >= 0; }
    void Release();

private:
    int FFd = -1;
};

class TSafeFileWriter
{
public:
    explicit TSafeFileWriter(const QString &target, TSafeWriteOptions options = {});
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter &) = delete;
    TSafeFileWriter &operator=(const TSafeFileWriter &) = delete;

    // Opens the temporary file. ExpectedSize, when known, is checked against the free
    // space of the target's file system before anything is written: putting the file in
    // place is a rename, so room for the new file is all it needs. A file system that
    // cannot tell its free space is taken to have room.
    bool Open(qint64 expectedSize = 0);
    QIODevice *Device();
    // A failed write removes the temporary at once.
    bool Write(const QByteArray &data);
    // Flushes, syncs and renames the temporary over the target, then syncs the target's
    // folder, so that a power loss after the save cannot bring the old file back.
    bool Commit();
    // Removes the temporary; the target stays as it was.
    void Abort();

    // Where the file is written: the target, or the file its links lead to. Known once
    // Open has run.
    const QString &FilePath() const { return FPath; }
    // This writer's temporary (WriterTemporaryPath); empty before Open made it.
    const QString &TempPath() const { return FTempPath; }
    // With KeepLock, after a Commit: the lock on the file now at the target. Not held
    // otherwise, and on a second call.
    TFileLock TakeLock() { return std::move(FLock); }
    const QString &Target() const { return FTarget; }
    const QString &ErrorString() const { return FError; }
    // The failure was the file system's lack of room: too little free space for the new
    // file, or a write, flush or sync that found the disk (or the user's quota, or the
    // largest file the system takes) full. ErrorString then starts with "磁盘空间不足".
    bool NoSpace() const { return FFailure == TWriteFailure::NoSpace; }
    // The target is read-only and the caller did not ask to overwrite it. ErrorString then
    // starts with "文件是只读的".
    bool ReadOnlyTarget() const { return FReadOnly; }
    // What made the last step fail; ErrorString then starts with WriteFailureMessage's
    // text for every cause but Other.
    TWriteFailure Failure() const { return FFailure; }

private:
    bool Fail(const QString &message, int error = 0);

    bool OpenTemporary(mode_t mode, int &fd);

    QString FTarget;
    QString FPath;
    QString FTempPath;
    TSafeWriteOptions FOptions;
    QString FError;
    std::unique_ptr<QFile> FFile;
    TFileLock FLock;
    bool FFailed = false;
    bool FReadOnly = false;
    TWriteFailure FFailure = TWriteFailure::None;
};

// The name a writer gives its temporary: the target's, "~", this process's number, "-" and
// Mark in eight hexadecimal digits. A target's name too long for that is cut (whole
// characters) so that the temporary's name fits the file system's bound.
QString WriterTemporaryPath(const QString &Target, quint32 Mark);

// Removes from Folder the temporaries that writers left there when their process ended
// before they were done (killed, or crashed); with Target, only those of that file. Each
// bears its writer's process number: one whose process runs still, that another user's
// process may own, or whose lock someone holds (a writer on another machine that shares
// the folder) stays. Answers the names removed.
QStringList RemoveDeadWritersTemporaries(const QString &Folder, const QString &Target = QString());

// Writes the whole data through TSafeFileWriter; the message of a failure goes to error.
bool SafeWriteFile(const QString &target, const QByteArray &data, QString *error = nullptr,
                   TSafeWriteOptions options = {}, TWriteFailure *failure = nullptr);

// Free bytes on the file system that holds path (its folder when the file does not exist);
// -1 when the system cannot tell.
qint64 FreeDiskSpace(const QString &path);
// Tests put a figure of their own in place of the file system's; an empty probe puts the
// file system's back. Answers the probe it replaces.
using TFreeSpaceProbe = std::function<qint64(const QString &path)>;
TFreeSpaceProbe SetFreeDiskSpaceProbe(TFreeSpaceProbe probe);

// The file exists and its owner may not write it. Checked on the permission bits as well,
// so that a program run with the rights to write anything still sees a file the user
// marked read-only.
bool IsReadOnlyFile(const QFileInfo &info);

// Copies the file Source over Target through TSafeFileWriter, in pieces; false with the
// reason in Error, NoSpace set when the file system lacked room and Failure set to the
// cause. Options go to the writer (OverwriteReadOnly once the user agreed to replace a
// read-only target).
bool SafeCopyFile(const QString &Source, const QString &Target, QString *Error = nullptr, bool *NoSpace = nullptr,
                  TSafeWriteOptions Options = {}, TWriteFailure *Failure = nullptr);

// Both files can be read and hold the same bytes.
bool SameFileContents(const QString &A, const QString &B);

// Reads a whole small file (a settings table, a scheme, a rule file): one that is larger
// than Limit is refused before anything is read, as no such file is ever that large (a
// damaged or foreign one, or one made to exhaust the reader). False with the reason in
// Error: the file cannot be opened, or it is too large (TooLarge then set).
bool ReadSmallFile(const QString &FileName, qint64 Limit, QByteArray &Data, QString *Error = nullptr,
                   bool *TooLarge = nullptr);
// The message for a file refused as too large: damaged, or none of the program's own.
QString TooLargeFileMessage(const QString &FileName);
