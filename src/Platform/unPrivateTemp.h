#pragma once

#include <QString>
#include <QStringList>

// Every running copy of the programs holds a shared lock on a file in the private temporary
// folder for as long as it runs. The first copy to start while no other runs takes it
// exclusively first and removes what earlier runs that were killed left there: the
// staging folders of workbook and report exports, the page stores of reports, the rows
// workbooks streamed and every other temporary file the programs make there; and, in each
// of SharedFolders (where files that running copies share are written), the temporaries of
// writers whose process has ended. Auto-save copies (the recovery offers them) and the
// database's folder stay. Answers what it removed.
// In the program's state folder too, what killed writers left goes: their temporaries
// (each with its writer's process number), and, when no other copy runs, the temporaries of
// older builds (the target's name and "~").
QStringList ClaimPrivateTempFolder(const QStringList &SharedFolders = {});

// Whether another copy of the programs held its mark when this one claimed the folder. A
// process that has not claimed it looks now (and counts itself out).
bool OtherCopiesRanAtStart();

// The name of the lock file in the private temporary folder.
inline constexpr QStringView PrivateTempLockName = u".running";
