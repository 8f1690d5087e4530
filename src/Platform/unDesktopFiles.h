#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The desktop's knowledge of a program and its file types, in the user's data folder (the
// XDG data home): a freedesktop desktop entry ("applications/<Id>.desktop") that opens the
// files with the program, and a shared-MIME package per file type
// ("mime/packages/<name>.xml") that names them, so that file managers and file dialogs show
// the type's description and start the program for it. Files are written only when they
// are missing or say something else, each through the safe writer; failures are silent, as
// a file association is a convenience.

struct TQsFileType
{
    QString Extension;   // ".vpx"; dots are ignored, an empty extension registers nothing
    QString Key;         // the type's key ("DAVAVIZADER"); empty: extension + "_Auto_File"
    QString Description; // "启衡算量报表文件"
    bool Opens = true;   // the program opens it (false: the type is only named)
};

struct TQsDesktopProgram
{
    QString Id;          // the desktop entry's file name without ".desktop"
    QString Name;        // shown by the desktop
    QString ProgramPath; // the program's full path
};

// "application/x-" + the key in small letters, "_" as "-": "application/x-davavizader".
QString FileTypeMimeName(const TQsFileType &Type);

// The text of the MIME package for one type, and of the desktop entry that opens Types.
QByteArray MimePackageText(const TQsFileType &Type);
QByteArray DesktopEntryText(const TQsDesktopProgram &Program, const QList<TQsFileType> &Types);

// The program path as a desktop entry's Exec line wants it: always in quotation marks,
// with the characters that are special there escaped.
QString DesktopExecProgram(const QString &ProgramPath);

// The user's data folder: $XDG_DATA_HOME, or ~/.local/share.
QString XdgDataHome();

// Writes the MIME packages of Types and, when Program has an id, its desktop entry;
// refreshes the desktop's MIME cache when a package changed. Answers the files written.
QStringList RegisterFileTypes(const TQsDesktopProgram &Program, const QList<TQsFileType> &Types);

// The program's locale for numbers, dates and sizes, Qt's own dialogs included: Chinese,
// whatever the system's is. Called before the application object is made (Qt reads the
// system's locale once), and again by the start-up.
// Its character set is UTF-8 whatever the user's: C.UTF-8 takes the place of one that is
// not (none set, "C", or a locale the system has not generated).
void UseChineseLocale();
// The C library's character set (LC_CTYPE) is UTF-8.
bool IsUtf8Codeset();
