#pragma once

#include <QByteArray>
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
// needed), with its check; false with the reason in Error.
bool SaveLayoutFile(QMainWindow *window, const QString &path, QString *error = nullptr);
// Puts the file's arrangement on the window. A file that cannot be read, fails its check
// or is no sound arrangement of this window's panels leaves the window as it is: false
// with the reason in Error. Nothing that has not passed these checks reaches
// QMainWindow::restoreState, which trusts what it reads.
bool LoadLayoutFile(QMainWindow *window, const QString &path, QString *error = nullptr);

// The reason LoadLayoutFile gives for a file that is damaged or no layout of ours.
inline constexpr QStringView SDamagedLayout = u"文件不是本程序保存的布局，或已损坏";

// A layout file is the window's saved arrangement behind a check: "QSLAYOUT", the length
// of the arrangement (4 bytes, most significant first), its SHA-256 digest (32 bytes) and
// the arrangement. Files written before the check are the bare arrangement.
QByteArray LayoutFileBytes(const QByteArray &state);
// The arrangement a file's bytes hold: behind a check that must match, or bare. False
// with the reason for a check that fails.
bool LayoutStateOfFile(const QByteArray &bytes, QByteArray &state, QString *error = nullptr);
// Whether State is an arrangement as QMainWindow::saveState writes it, of the panels
// named DockNames (each at most once), with every count, index, size and marker within
// what such a window writes, and nothing after it.
bool IsSoundLayoutState(const QByteArray &state, const QStringList &dockNames, QString *error = nullptr);

// The version number the main window saves its arrangements with.
inline constexpr int LayoutStateVersion = 1;
