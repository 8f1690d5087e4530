#pragma once

// Print schemes and the template library on disk.
//
// A print scheme (".sch") is a plain text file with one print-list entry ("【" category "】"
// name) per line, in print order, lines ended by CR LF. Schemes are written in GBK without a
// byte-order mark, which is what other copies of the program read; an entry that GBK cannot
// hold is kept by writing that file as UTF-8 with a byte-order mark. The reader takes a
// byte-order mark (UTF-8, UTF-16) when there is one and GBK otherwise.
//
// The template library is a folder of category folders holding ".fr3" templates, with the
// default template "default.fr3" at its top, which also marks a folder as a template library.

#include <QString>
#include <QStringList>

#include <functional>

// The report folder's scheme library: ReportFolder() + "打印方案库/".
QString SchemeLibraryFolder();

namespace QsPrintConst {
inline const QString SchemeFolderName = QStringLiteral("打印方案库/");
} // namespace QsPrintConst

// The lines of a scheme file, empty lines left out. False with the reason when the file
// cannot be read.
bool ReadSchemeFile(const QString &FileName, QStringList &Lines, QString *Error = nullptr);
// The bytes of a scheme: GBK without a byte-order mark, or UTF-8 with one when GBK cannot
// hold a line.
QByteArray EncodeSchemeLines(const QStringList &Lines);
QStringList DecodeSchemeBytes(const QByteArray &Bytes);
// Writes through the safe writer; the folder is created when missing.
bool WriteSchemeFile(const QString &FileName, const QStringList &Lines, QString *Error = nullptr);

// The index of Entry among Lines, compared without regard to case; -1 when absent.
int IndexOfEntry(const QStringList &Lines, const QString &Entry);

// The templates of a category folder: their file names without ".fr3", sorted the same way.
QStringList TemplateNames(const QString &CategoryFolder);

// Every ".sch" file of the scheme library and of its sub-folders (at any depth), full paths.
QStringList ListSchemeFiles(const QString &Library);

// A renamed template: every scheme line equal to OldEntry (without regard to case) becomes
// NewEntry where it stands, so the print order stays; only files that held the entry are
// written. Changed counts the files written; the result lists the files that could not be
// read or written (empty when all went well).
QStringList RenameEntryInSchemes(const QString &Library, const QString &OldEntry, const QString &NewEntry,
                                 int *Changed = nullptr);

// A backup folder that does not exist yet beside the program: Base, else Base + "1",
// Base + "2", ...
QString UniqueBackupFolder(const QString &Base);

// Replaces the template library Library by a copy of the library folder Source. Every step
// is checked: the old library is moved to a backup folder of its own (UniqueBackupFolder of
// ProgramFolder + "bak"), the new one copied and checked for its default template; a failing
// step puts the old library back from the backup. On success the backup goes to the trash.
// False with the message for the user in Error (which says where the old library is when
// it could not be put back).
// Copy copies a folder tree (CopyTemplateLibrary; tests put a failing one). SkippedLinks
// gets the links the copy left out.
using TQsFolderCopy = std::function<bool(const QString &Source, const QString &Dest)>;
bool ImportTemplateLibrary(const QString &Source, const QString &Library, QString &Error,
                           const TQsFolderCopy &Copy = TQsFolderCopy(), QStringList *SkippedLinks = nullptr);

// Copies what of the folder Source belongs to a template library into Dest: its folders
// (categories and theirs), the template files in them and the variable dictionary at the
// top, without following links: every link is left out and listed in SkippedLinks (relative
// to Source). False when a file or folder could not be made.
bool CopyTemplateLibrary(const QString &Source, const QString &Dest, QStringList *SkippedLinks = nullptr);

// Whether Folder is Parent or lies inside it (paths compared as the file system names them).
bool FolderIsInside(const QString &Folder, const QString &Parent);

// Deletes a template file; a read-only file (the user marked it so) is kept. False when the
// file stays.
bool DeleteTemplateFile(const QString &FileName);

// Copies Source over Target through the safe writer (so a failed copy leaves Target whole).
bool CopyFileSafely(const QString &Source, const QString &Target, QString *Error = nullptr);
