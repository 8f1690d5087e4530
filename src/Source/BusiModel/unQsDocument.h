#pragma once

// The project of one project window and its file (".qsf"). On disk the PROJECT element
// travels inside the container "TABULUMDOC": its "HEADER" carries the flags ENCRYPT and
// COMPRESS, and as written the project text is compressed, enciphered under the project
// file key and kept as Base64 text in "<THEDATA><![CDATA[...]]></THEDATA>". A container
// whose flags are not both "T" holds the PROJECT element itself inside "HEADER".
//
// Load and save report by status, never by exception; LastError holds the reason of the
// last failure (never shown by the document itself, except the two save messages below).

#include "unObject.h"
#include "unQsSAXHandler.h"
#include "unSafeWrite.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QObject;
class TQsProject;

enum TQsDocStatus : int {
    dsOk = 0,
    dsFailed = 1,
    // Save: the target is read-only and the caller did not say the user agreed to replace
    // it; nothing was written.
    dsReadOnlyTarget = 2,
};

// What the project window shows when a load fails.
inline constexpr QStringView SLoadFileFailed = u"读取文件失败！";
// Shown by Save itself when the new file could not be put in place, or when the target's
// file system lacks room for it.
inline constexpr QStringView SSaveCopyFailed =
    u"复制文件错误,保存失败!\r请使用\"另存为\"功能将文件保存到有读写权限的磁盘.";
inline constexpr QStringView SSaveNoDiskSpace =
    u"磁盘空间不足,保存失败!\r请使用\"另存为\"功能将文件保存到有足够空间的磁盘.";
// The two header failures of a save; the writer's own text follows after a carriage return.
inline constexpr QStringView SWriteHeaderAttrError = u"Write 文件根Header属性错误。";
inline constexpr QStringView SWriteHeaderEndError = u"Write 文件根Header结尾错误。";

inline constexpr QStringView PreparedLoadExt = u".sax";
// Plain copies of project files the project window keeps: ProgramFolder + "工程文件/工程备份/"
// + the file name + ".qsk".
inline constexpr QStringView ProjectFileFolder = u"工程文件/";
inline constexpr QStringView ProjectBackupFolder = u"工程备份/";
inline constexpr QStringView ProjectBackupExt = u".qsk";
// The copy of every opened project file, beside the ".qsk" copies.
inline constexpr QStringView ProjectOpenedCopyExt = u".cob";

class TQsDocument : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
    Q_PROPERTY(bool IsNew READ GetIsNew WRITE SetIsNew)

public:
    // Owner is the project window; it is kept and never used.
    explicit TQsDocument(QObject *Owner = nullptr);
    // Deletes the auto-save copy (fixing its name first if none was fixed) and frees the
    // project.
    ~TQsDocument() override;
    TQsDocument(const TQsDocument &) = delete;
    TQsDocument &operator=(const TQsDocument &) = delete;

    // A successful load replaces the project by the one read: ask again afterwards.
    TQsProject *GetProject() const { return FProject.get(); }
    QObject *GetOwner() const { return FOwner; }

    const QString &GetFileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }
    bool GetIsNew() const { return FIsNew; }
    void SetIsNew(bool Value) { FIsNew = Value; }
    const QString &LastError() const { return FLastError; }

    // ---- Loading ------------------------------------------------------------------------
    // First step. Copies FileName into the private temporary folder under its prepared
    // name and, when the header says enciphered and compressed (any case), unwraps the
    // payload there into a plain container; TempName is then that copy. A file that needs
    // no unwrapping gives an empty TempName and the caller reads FileName itself. FileName
    // is only read; a file that already lies in the temporary folder under its prepared
    // name is refused.
    int PrepareLoad(const QString &FileName, QString &TempName);
    // Second step: reads a plain container into a fresh project, which becomes the
    // document's project only when the whole file was read and it held one PROJECT
    // element; on any failure the document's project stays as it was. Done is -1 until the
    // parse has run to its end, 0 after.
    int LoadFromSax(const QString &FileName, int &Done);
    // Both steps, the prepared copy removed afterwards. FileName and IsNew are left to the
    // caller, as after the two steps.
    int LoadFromFile(const QString &FileName);

    // The prepared name of FileName: the private temporary folder, and the file name part
    // with every occurrence of its extension, in any case, replaced by ".sax". Empty when
    // the file name part cannot stand as a name in that folder.
    static QString PreparedLoadName(const QString &FileName);

    // ---- Saving -------------------------------------------------------------------------
    // Writes the project to FileName (through a link, to the file it leads to, which is
    // made when it does not exist yet) through the temporary file beside it (its name and
    // "~"), which replaces the file only when it is complete and takes over its
    // permissions; any failure leaves the previous file whole. NotSaved is 0 when FileName
    // now holds the project, else 1.
    // A read-only target is replaced only with OverwriteReadOnly (the user agreed);
    // otherwise the answer is dsReadOnlyTarget. Too little room for the new file (seen
    // before it is written, or by the write itself), and a replacement that fails, show
    // their message and answer dsOk with NotSaved 1. A completed save sets IsNew false.
    int Save(const QString &FileName, int &NotSaved, bool OverwriteReadOnly = false);
    // Writes the project to FileName as Save does, but as a copy: IsNew and FileName stay
    // as they are (timed backups, auto-saves). A read-only target is replaced.
    int SaveCopy(const QString &FileName, int &NotSaved);

    // ---- Auto-save ----------------------------------------------------------------------
    // A document with a file of its own, or one recovered from an auto-save file, saves a
    // copy under GetAutoSavePath, showing nothing itself: the answer says how it went, and
    // LastError holds the reason of a failure. A failure after a failure is told apart from
    // the first of a run, so that the caller reports each run of failures once.
    enum TAutoSaveResult : int { asSaved = 0, asSkipped = 1, asFailed = 2, asFailedAgain = 3 };
    int AutoSave();
    // At the end of a session (SIGTERM, SIGINT): the copy is written even of a document that
    // never had a file, and it stays when the document is freed, so that the next start
    // offers it.
    int AutoSaveForSessionEnd();
    // Takes the auto-save file of an earlier run, from which this document was just read,
    // as its own auto-save file: auto-saves go on into it while the document is new, and
    // it is removed only when the project has been saved to a file of its own or the
    // document is freed (its window closed by the user). Source is the project file the
    // copy was made of, when known; Lock, the lock the recovery took on the copy, which
    // the document holds from now on.
    void AdoptRecoveryFile(const QString &Path, const QString &Source = QString(), TFileLock Lock = {});
    bool IsRecovered() const { return FRecovered; }
    // The project file the recovered copy was made of; empty when not known (a copy of an
    // older build's, or of a project that never had a file).
    const QString &RecoveredFrom() const { return FRecoveredFrom; }
    // Fixed on the first call and kept for the document's life: the auto-save folder
    // (AutoSaveFolder, which a reboot keeps), a time stamp ("yyyyMMddHHmmss", the
    // milliseconds as three upper-case hexadecimal digits, a random 000-998) and the file
    // name part of FileName with its extension changed to ".ktconsv". While the program
    // runs, the copy there is locked (TFileLock): another start neither offers nor removes
    // it. Beside it, the note of the project file it is a copy of (AutoSaveSourcePath).
    QString GetAutoSavePath();

private:
    int SaveToFile(const QString &Target, int &NotSaved, bool OverwriteReadOnly, TFileLock *Lock = nullptr);
    // Writes the auto-save copy (locked, with its note); LastError names the folder and the
    // cause of a failure.
    int SaveAutoSaveCopy();
    int Fail(const QString &Message);
    int UnwrapContainer(QIODevice &File, bool &Unwrapped);
    // Reads a project through Parse into a fresh project and takes it over on success.
    int LoadProject(const std::function<TQsSaxLoadResult(TObject *Reader)> &Parse, int &Done);

    QObject *FOwner;
    std::unique_ptr<TQsProject> FProject;
    QString FFileName;
    QString FAutoSavePath;
    // The lock on the auto-save copy, and the project file its note names.
    TFileLock FAutoSaveLock;
    QString FNotedSource;
    QString FRecoveredFrom;
    QString FLastError;
    TWriteFailure FLastFailure = TWriteFailure::None;
    // The size of the project text last read or written: the next save makes room for
    // about that much at once instead of growing the text step by step.
    qsizetype FTextSizeHint = 0;
    bool FIsNew = true;
    bool FRecovered = false;
    bool FKeepAutoSave = false;
    // An auto-save is under way: the save shows no box of its own.
    bool FQuietSave = false;
    bool FAutoSaveFailing = false;
};

// An auto-save copy that an earlier run left, for the recovery at start: locked by this run
// from when it was found (so that no other start offers it as well) until it is given up or
// a recovered document takes the lock over.
struct TLeftAutoSaveCopy
{
    QString Path;
    // The project file it was made of, when its note says so.
    QString Source;
    TFileLock Lock;
};

// The auto-save copies that earlier runs left: those of the auto-save folder, in the order
// of their names. A copy whose program still runs (its lock is held) is not among them. The
// copies an older build wrote into the private temporary folder are moved there first, when
// no other copy of the program ran at this one's start (an older build does not lock its
// copy); one that cannot be moved is listed where it lies, after the others. A move that
// was cut short (the copy in both places) is finished, not listed twice.
std::vector<TLeftAutoSaveCopy> LeftAutoSaveCopies();

// The note beside an auto-save copy: the path of the project file it is a copy of.
QString AutoSaveSourcePath(const QString &Copy);
// Removes an auto-save copy and its note.
void RemoveAutoSaveCopy(const QString &Copy);
// The name of the project file an auto-save copy was made of, without its extension: the
// copy's name without its time stamp (the copy's whole base name when it has no stamp or
// nothing after it).
QString AutoSaveCopyProjectName(const QString &Copy);
// What the user is told when an auto-save copy could not be written into Folder for Cause;
// empty for None and Other, whose messages are the writer's own.
QString AutoSaveFailureMessage(TWriteFailure Cause, const QString &Folder);

// ProgramFolder + "工程文件/工程备份/" + the file name part of FileName + Ext (".qsk" or
// ".cob"); empty when that name cannot stand as a name in the folder.
QString ProjectBackupPath(const QString &FileName, QStringView Ext = ProjectBackupExt);
// Copies FileName to its backup path (folders created as needed, the previous backup
// replaced safely). False with the reason in Error when it cannot.
bool BackupProjectFile(const QString &FileName, QString *Error = nullptr, QStringView Ext = ProjectBackupExt);
