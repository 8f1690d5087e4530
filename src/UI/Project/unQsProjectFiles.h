#pragma once

// The file rules of the project window: the name a save proposes, the checks of a chosen
// name, the names of the copies kept in the backup folder, and the timed backup folder
// with its rotation. No window here: the project window calls these and shows the
// messages.

#include <QString>
#include <QStringList>

inline constexpr QStringView ProjectFileExt = u".qsf";
inline constexpr QStringView NewProjectName = u"新项目";
// The save dialog's filter.
QString ProjectFileFilter();

// Name with its extension replaced by ".qsf" when it has another one (ignoring case); a
// name without extension gets ".qsf" appended.
QString WithProjectExt(const QString &Name);

// The name Save proposes for a new document: the project name when the document's file
// name is "新项目" (ignoring case); otherwise the project name unless it is exactly
// "新项目", else the file name; then given ".qsf".
QString ProposeSaveName(const QString &DocFileName, const QString &ProjectName);

// The folder a file dialog for projects starts in: the folder of ProjectFile when that is
// a path of an existing folder; else the default save folder of the settings
// ("DefSavePath") when it names a folder; else the user's documents folder, or the home
// folder when there is none. Never the folder the program was started from.
QString ProjectStartFolder(const QString &ProjectFile = QString());
// Proposal (a file name) in the folder a save dialog starts in; an absolute path as it is.
QString SaveDialogStart(const QString &Proposal, const QString &ProjectFile = QString());

// Whether the file-name part of a chosen name may stand as a file name: not empty, no
// "/" or "\", not "." or "..", no control character and none of the forbidden characters
// : * ? " < > |.
bool IsValidProjectFileName(const QString &FileNamePart);
// "文件名中不能包含下列任何字符之一：" + "\r" + the nine characters, separated by blanks.
QString SaveAsBadNameMessage();

// A path ending in ".qsf.qsk" or ".qsf.cob" (case-sensitive) names a backup copy; the
// window name is then the file name without the double ending, else empty.
QString BackupCopyWindowName(const QString &Path);

// True when the project's file format version is newer than the program's.
bool IsNewerFileVersion(const QString &FileVersion);
// "打开的工程文件版本格式比本系统高," + "\n\r" + "建议安装最新版本的算量软件!"
QString NewerVersionMessage();

// ---- Timed backup -----------------------------------------------------------------------

// The name of one project's timed backup file: the base name (the document's file name
// part, or the project name while it has no file), a full stop, eight hexadecimal digits
// that tell projects of the same name apart (from Identity: the document's full path, or
// for a document without a file something that stays for the document's life), and
// ".qsf". A base name that cannot stand as a file name becomes "新项目".
QString AutoBackupFileName(const QString &BaseName, const QString &Identity);
// Whether a file name is one AutoBackupFileName makes.
bool IsAutoBackupFileName(const QString &FileName);

// Before a project's first backup file is written into Folder: when Target (a file name in
// Folder) does not exist yet and Count > 0, the timed backup files there that the program
// wrote itself (Written: the paths of the register) lose their oldest ones, by time of last
// change, until Count - 1 remain. A file the register does not name (a user's
// "报价.deadbeef.qsf" too), a hidden file, a link, a folder and Keep (the project's own
// file, however its path is spelled) are never touched. The deleted paths.
QStringList RotateAutoBackups(const QString &Folder, const QString &Target, int Count, const QString &Keep,
                              const QStringList &Written);

// The register of the timed backups the program wrote: one full path a line, in the
// program's data folder (never in the backup folder, which may be shared).
QString AutoBackupRegisterPath();
QStringList ReadAutoBackupRegister();
// True when written.
bool WriteAutoBackupRegister(const QStringList &Paths);

// Makes Target ready to take a timed backup: a link found there (planted in a shared
// folder) is refused, a missing file is created exclusively, without following links,
// readable by its owner only. False when Target cannot be used.
bool PrepareAutoBackupTarget(const QString &Target);

// The folder used when the backup folder setting is missing or cannot be created: the
// program folder's "自动备份/".
QString DefaultAutoBackupFolder();
