#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;

// The saved arrangements of the main window's docked panels: named layouts are the files
// ProgramFolder + "系统数据/布局文件/" + name + ".cfg", the default one is
// ProgramFolder + "系统数据/OriginalDocking.cfg". A file holds what QMainWindow::saveState
// writes; the panels are known in it by their fixed keys (their object names).

QString LayoutFolderPath();
QString DefaultLayoutPath();
// The file of a layout name; empty when the name cannot be a file name in the folder
// ("/", "\", "..", control characters, an empty name).
QString LayoutPathOf(const QString &name);
// Every ".cfg" file (extension in any case) of the layout folder and, after each folder's
// own files, of its sub-folders, as full paths; file names in name order. Empty for a
// missing folder.
QStringList ListLayoutFiles();
// The name a layout file is listed under: its file name without the last four characters.
QString LayoutDisplayName(const QString &path);

// Writes the window's arrangement to the file through the safe writer (folders made as
// needed); false with the reason in Error.
bool SaveLayoutFile(QMainWindow *window, const QString &path, QString *error = nullptr);
// Puts the file's arrangement on the window. A file that cannot be read or is no
// arrangement leaves the window as it is: false with the reason in Error.
bool LoadLayoutFile(QMainWindow *window, const QString &path, QString *error = nullptr);

// The version number the main window saves its arrangements with.
inline constexpr int LayoutStateVersion = 1;
