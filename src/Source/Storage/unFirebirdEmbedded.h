#pragma once

#include <QString>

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

// The configuration folder this process hands the engine, below the private temporary folder.
QString EmbeddedEngineFolder();

// The folder of the engine's lock files: FIREBIRD_LOCK when the environment names one, else
// the same folder below the system temporary folder for every copy this user runs. Before
// use it is made with mode 0700 when missing, and refused when it is a link or a folder of
// someone else (for the default, its parent too).
QString EngineLockFolder();
