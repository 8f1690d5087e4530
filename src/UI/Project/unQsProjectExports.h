#pragma once

// The project window's four exports: the provincial tender bill lists (2005, 2008, 2011),
// the tender-list file ".sl" and the engineering information exchange file ".ss".
//
// Each export checks the project name (not the ".sl" one), has the project calculated when
// it is not and asks before it writes items in error or not calculated, lets the user
// choose the file (the proposed name, one filter, the extension appended when the name has
// none), asks before it replaces a file, writes the document into a private temporary file
// behind the progress window, checks the room on the target's file system and puts the
// file in place through the safe writer, so a failure or a full disk leaves the old target
// whole; a read-only target the user agreed to replace is replaced and stays read-only.
// The temporary file is removed however the export ends. The project is not changed. The
// save dialog opens in the folder of the last export of the same kind.

#include <QString>
#include <QList>
#include <QStringList>

class QWidget;
class TQsProject;
class TQsSubItem;

enum class TQsProjectExport { Bill2005, Bill2008, Bill2011, TenderList, Exchange };

// What the save dialog of an export is given.
struct TQsExportDialogSpec
{
    QString Caption;
    QString ProposedName;
    QString Filter;
    QString Extension; // ".xml", ".sl" or ".ss"
};
TQsExportDialogSpec ExportDialogSpec(TQsProjectExport Export, const QString &ProjectName);

// "无法导出文件，项目名称中不能包含下列任何字符之一:" and the nine characters, each followed
// by a blank, then "。".
QString ExportBadNameMessage();
// The chosen name, with the export's extension appended when it has none.
QString WithExportExtension(const QString &FileName, const QString &Extension);

// The items (and sub-specs) whose quantity is not a good figure: in error or not
// calculated. Each entry is "【sub-section】code name"; at most Limit entries, Total gets
// how many there are.
QStringList ItemsWithoutQuantity(TQsProject *Project, int Limit, int *Total = nullptr);
// Items as a message lists them: one "【sub-section】code name" a line (the expression for an
// item without a name), the first five, then "……共n项" when there are more.
QString ItemLines(const QList<TQsSubItem *> &Items);
// Has the project calculated when it is not; when items have no good quantity, asks Lead,
// the list of them (as ItemLines) and Question, No the default. False when the user says no.
// The exports ask "导出时其工程量将写为0"; a print asks before its preview opens.
bool ConfirmItemsWithoutQuantity(TQsProject *Project, const QString &Lead, const QString &Question);

// The folder the export's save dialog opens in: the folder of the last export of that
// kind while it exists, else ProjectFolder (the folder of the project's file; empty for a
// project not saved yet), else the default save folder of the settings or the user's
// documents (ProjectStartFolder).
QString ExportStartFolder(TQsProjectExport Export, const QString &ProjectFolder);
// Keeps Folder as the one of the last export of that kind, in the history file; false when
// that file could not be written (a damaged one is left alone).
bool RememberExportFolder(TQsProjectExport Export, const QString &Folder);

// Runs one export of Project from Window; true when a file was written. ProjectFolder is
// where the project's file lies (empty for a new project).
bool RunProjectExport(QWidget *Window, TQsProject *Project, TQsProjectExport Export,
                      const QString &ProjectFolder = QString());
