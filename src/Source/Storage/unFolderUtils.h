#pragma once

#include <QString>
#include <QStringList>

// Folder and file-list routines for the libraries of files (sheet templates and their
// categories, report templates and print schemes, layouts, backups). Nothing here asks
// the user anything or raises for a missing folder: the answer is false or an empty list.

enum TSpecialFolder {
    sfDesktop,
    sfDocuments,
    sfAppData, // the user's data folder (XDG data home)
    sfDrives,  // the computer's drives: there is no such folder, the path is empty
};

QString GetSpecialFolderPath(TSpecialFolder folder);

// Copies the folder tree Source to the path Dest: the copy bears the name Dest, and an
// existing Dest takes the copied files over its own. False when Source is no folder, or
// when Dest is Source or lies inside it.
bool CopyFolder(const QString &source, const QString &dest);
// True for the folders no delete or move may touch: an empty path, the root "/", the
// user's home folder and the program folder (each compared after resolving links and
// "..", so "/home/u/../u" counts too).
bool IsProtectedFolder(const QString &folder);

// Moves the folder tree Source to the path Dest. False when Source is no folder or a
// protected one, when the
// two paths are the same text without regard to case, or when Dest lies inside Source.
// Source is only removed once its copy is complete.
bool MoveFolder(const QString &source, const QString &dest);
// Moves the folder to the desktop trash, from where the user can restore it. A protected
// folder is refused.
bool DeleteFolder(const QString &folder);

// Fills List with the files of Folder whose extension is one of Extensions, a list split
// at "|" whose entries may be masks, bare extensions or file names (".wbt", "*.wbt" and
// "a.wbt" all mean ".wbt"); ".*" means every file. Folders and hidden files are never
// listed, extensions match without regard to case and each only once. Results are
// grouped by extension; with Recurse the files of the visible sub-folders follow the
// folder's own within each group. Names are bare unless FullPath is set.
void ListFilesByExt(QStringList &list, const QString &folder, const QString &extensions, bool fullPath,
                    bool recurse);
// Fills List with the visible sub-folders of Folder, with Folder in front when FullPath.
void ListSubFolders(QStringList &list, const QString &folder, bool fullPath);
// The visible sub-folders of folder by name, sorted by name (without regard to case unless
// asked): the categories of the template libraries, the folders of the scheme library.
QStringList SortedSubFolders(const QString &folder, Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);

// The file name of Path without its folder and without the extension after its last
// full stop; "/" and "\" both end a folder name.
QString ExtractFileNameNoExt(const QString &path);
