#pragma once

#include "unObject.h"

#include <QString>
#include <QStringList>

// The recently opened project files, most recent first, at most MaxCount of them. They are
// kept in the section "HISPRJLIST" of the shared "History.xml" (one "PATH" element each) and
// every change is written through at once; nothing is written at shut-down.
//
// Paths are compared as the file system compares them (canonical paths, exact case): two
// spellings of one file are one entry, and the spelling kept is that of the earlier entry.
class TQnWorkDirReader : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    static constexpr int MaxCount = 9;

    // Reads the list from HistoryFilePath().
    TQnWorkDirReader();
    // Reads the list from FileName (tests, and programs with another history file).
    explicit TQnWorkDirReader(const QString &FileName);

    // Replaces the list by the file's; a missing file leaves it as it is. A damaged file is
    // reported once and left as it is: the list then starts empty and is kept in memory only.
    void Load();
    // Writes the list into the file (created when missing); false, with LastError, when the
    // file could not be written or is damaged. A failure to write is told once (a warning)
    // until a later save succeeds.
    bool Save();

    // An existing file goes to the top (moved there when it is listed); the oldest entry
    // drops out past MaxCount. A path of no existing file changes nothing.
    void Add(const QString &Path);
    // Removes the path when it is listed, then saves.
    void Remove(const QString &Path);
    int IndexOf(const QString &Path) const;

    const QStringList &Paths() const { return FPaths; }
    int Count() const { return int(FPaths.size()); }
    const QString &FileName() const { return FFileName; }
    const QString &LastError() const { return FLastError; }

private:
    QString FFileName;
    QStringList FPaths;
    QString FLastError;
    bool FDamaged = false;
    bool FSaveFailing = false;
};

// The recent-projects list of the running program: from InitBusiEnv to FreeBusiEnv.
extern TQnWorkDirReader *WorkDirReader;
