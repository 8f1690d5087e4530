#pragma once

#include <QString>
#include <QtGlobal>

// Database files are opened by the Firebird engine inside this process: no server runs and
// nothing goes over the network. Before the first connection the process gets an engine
// configuration of its own (the folder named by FIREBIRD): only the embedded provider
// Engine12, in the multi-process mode (ServerMode = Classic), so that several running
// copies of the program open the same library, formula and template databases at once.
// Without it the client library would fall back to a server on localhost when a file cannot
// be opened, and the stock configuration of the machine decides what runs. The copies
// coordinate through the engine's lock files in one folder they all share (FIREBIRD_LOCK,
// see EngineLockFolder).
//
// Returns false, with a reason in Chinese, when no embedded engine is installed, the
// configuration folder cannot be written or the lock folder cannot be used. Later calls
// after a success do nothing.
bool PrepareEmbeddedEngine(QString *reason = nullptr);

// The installed Firebird 3 folder: the one holding plugins/libEngine12.so, firebird.msg and
// intl/. Empty when there is none.
QString InstalledFirebirdRoot();

// The configuration folder this process hands the engine: in the program's state folder
// (ProgramStateFolder), below the private temporary folder when there is none.
QString EmbeddedEngineFolder();

// The folder of the engine's lock files: FIREBIRD_LOCK when the environment names one, else
// the same folder for every copy this user runs, in the program's state folder (where the
// program's own temporary files never go; below the system temporary folder when there is
// no state folder). Before use it is made with mode 0700 when missing, and refused when it
// is a link or a folder of someone else (for the default, its parent too).
QString EngineLockFolder();

// The engine maps its lock files into memory and writes them through the mapping: a page
// the file system has no room for ends the process (SIGBUS) rather than failing a call.
// Each database's lock table and monitoring area take 1 MB each once written whole, and the
// files of the databases open already grow into the room that is left. An attach asks for
// this much free room on the lock folder's file system first.
inline constexpr qint64 EngineRoomNeeded = 16 * 1024 * 1024;

// The lock folder's file system has EngineRoomNeeded free (or cannot tell). Else false,
// with Reason saying that the disk is full, as the safe writer says it, naming the folder.
bool EngineHasRoom(QString *Reason = nullptr);

// The engine makes its lock files as holes of their full size and fills them through the
// mapping: the pages it has not written yet have no room on the disk. Gives every lock file
// of the lock folder all of its room, so that a disk that fills after the attach cannot end
// the process on the engine's next write; called after each attach and before each
// transaction, also for files the engine has grown since. False, with Reason saying that
// the disk is full as EngineHasRoom says it, when the room cannot be had. A file system
// that cannot give room ahead (no such call) is left as it is.
bool ReserveEngineFiles(QString *Reason = nullptr);
