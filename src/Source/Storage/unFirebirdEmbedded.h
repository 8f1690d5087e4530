#pragma once

#include <QString>

// Database files are opened by the Firebird engine inside this process: no server runs and
// nothing goes over the network. Before the first connection the process gets an engine
// configuration of its own (the folder named by FIREBIRD): only the embedded provider
// Engine12, in the mode where one process holds a file at a time. Without it the client
// library would fall back to a server on localhost when a file cannot be opened, and the
// stock configuration of the machine decides what runs. The engine's lock files go to a
// per-user folder (FIREBIRD_LOCK), unless the environment already names one.
//
// Returns false, with a reason in Chinese, when no embedded engine is installed or the
// configuration folder cannot be written. Later calls after a success do nothing.
bool PrepareEmbeddedEngine(QString *reason = nullptr);

// The installed Firebird 3 folder: the one holding plugins/libEngine12.so, firebird.msg and
// intl/. Empty when there is none.
QString InstalledFirebirdRoot();

// The configuration folder this process hands the engine, below the private temporary folder.
QString EmbeddedEngineFolder();
