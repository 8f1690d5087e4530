#pragma once

#include <QString>

// The folder that holds the program's data folders (系统数据/, 报表/, 表格模板/, ...),
// ending with "/". Built or unpacked, that is the folder of the executable; installed
// read-only, the shipped data is copied once into the user's data folder (XDG data home)
// and that copy is used. The environment variable QS_PROGRAM_FOLDER overrides both.
QString DetectProgramFolder();

// The private temporary folder of this user (mode 0700) below the system temporary
// folder, ending with "/"; created on first use. What a run needs only while it works
// lives here: the system may empty the folder at every boot, or keep it in memory.
QString PrivateTempFolder();

// One of the user's XDG base folders: the environment variable Variable when it names an
// absolute path (a relative one is ignored), else UnderHome below the home folder
// (".local/share", ".local/state").
QString XdgBaseFolder(const char *Variable, const QString &UnderHome);

// The program's folder in the user's state folder ($XDG_STATE_HOME when it names an
// absolute path, else ~/.local/state), "Tabulon2009" below it, ending with "/": what has to
// outlive a reboot without being a document of the user's (the auto-save copies, the
// database engine's lock files). Made with mode 0700 when missing, missing parents too.
// A link the user owns to a folder the user owns (one on another disk) is used as that
// folder. Empty when it cannot be used: it cannot be made, this process may not write in
// it, or what lies there is no folder, someone else's, or a link to what is not the
// user's own folder; Problem (when given) then says why, in the user's words.
QString ProgramStateFolder(QString *Problem = nullptr);
// Where the program's state folder is looked for, whether or not it can be used.
QString ProgramStateFolderPath();

// Where the auto-save copies of the open projects are written, ending with "/": the
// program's state folder, which a power loss does not empty; the private temporary folder
// when there is no state folder to use.
QString AutoSaveFolder();

// What the start tells the user when the state folder cannot be used: the folder, why, where
// the auto-save copies go instead and what that means after a crash. Empty when it serves.
QString StateFolderWarning();

// How a folder meant for this user alone stands (MakeOwnFolder).
enum class TOwnFolder {
    Ready,
    // It could not be made.
    NotMade,
    // What lies there is a link, no folder, or someone else's.
    NotOwn,
    // Others may use it, and its rights could not be taken back.
    NotRestricted,
};
// Folder as a folder of this user alone: made with mode 0700 when missing (its parent must
// exist), its rights taken back to the user's when others have some.
TOwnFolder MakeOwnFolder(const QString &Folder);

// Joins path pieces with exactly one "/" between them.
QString JoinPath(const QString &a, const QString &b);
// The folder text with a trailing "/".
QString IncludeTrailingSlash(const QString &folder);

// The path as the file system names the file: the canonical path of an existing file
// (links resolved), else the cleaned absolute path.
QString FileSystemPath(const QString &path);
// Whether two paths name the same file as the file system compares them: canonical paths,
// exact case. Empty paths name nothing.
bool SameFilePath(const QString &a, const QString &b);
