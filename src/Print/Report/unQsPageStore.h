#pragma once

#include "unQsPagePacker.h"
#include "unQsPreparedReport.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class QTemporaryFile;

// The pages of a prepared report beyond the window of those in memory: packed, in a
// temporary file of the report's own in the private temporary folder, each brought back
// when it is asked for. The pages themselves stay in the report's list (their size and paper
// with them); a page out of memory has no items there.
class TQsPageStore
{
public:
    TQsPageStore();
    ~TQsPageStore();
    TQsPageStore(const TQsPageStore &) = delete;
    TQsPageStore &operator=(const TQsPageStore &) = delete;

    // Brings page Index of Pages into memory and lets the oldest other pages go beyond the
    // window (the last page stays: it is the one being made).
    void Touch(std::vector<TQsPreparedPage> &Pages, int Index);
    // Page Index, in memory, was handed out to be changed: it is written again when it leaves.
    void Changed(int Index) { FStates[size_t(Index)].Dirty = true; }
    // Replaces Mark by Text in the texts of the pages List names: now in those in memory, and
    // in the others as they come back (or are written from the store).
    void ReplaceMark(std::vector<TQsPreparedPage> &Pages, QChar Mark, const QString &Text, const std::vector<int> &List);

    // Pages of Count in memory (a page the store has not seen yet is).
    int ResidentCount(size_t Count) const;
    // What the pages in memory hold, as measured when each was last complete.
    qint64 HeldBytes() const { return FHeld; }
    qint64 Restored() const { return FRestored; }
    const QString &Error() const { return FError; }
    bool Lost() const { return FLost; }

    // For the report file's writer, which writes a page out of memory from its packed form
    // without bringing it back: whether page Index is in memory, and the raw bytes of one
    // that is not (valid until the next call; Packed is the room they are read into). Null,
    // with the page counted lost, when they do not come back whole.
    bool Resident(int Index) const { return size_t(Index) >= FStates.size() || FStates[size_t(Index)].Resident; }
    const QByteArray *StoredRaw(int Index, QByteArray &Packed);
    // Whether the mark is still to be replaced in page Index, and the mark and its text.
    bool Marked(int Index) const { return FStates[size_t(Index)].Marked; }
    QChar Mark() const { return FMark; }
    const QString &MarkText() const { return FMarkText; }
    // A page did not come back whole: it is empty, never half, and whoever prints or writes
    // the pages hears of it.
    void Lose();

private:
    struct TState
    {
        qint64 Offset = -1;  // in the file; -1 while never written
        quint32 Length = 0;  // packed bytes
        quint32 Raw = 0;     // bytes before packing
        bool Resident = true;
        bool Dirty = true;   // changed since it was written
        bool Marked = false; // the mark is to be replaced when it comes back
        qint64 Held = 0;     // what the page holds in memory, as last measured
    };

    // Page Index measured again into FHeld.
    void Measure(const std::vector<TQsPreparedPage> &Pages, int Index);

    void Evict(std::vector<TQsPreparedPage> &Pages, int Index);
    void Fail(int Cause);
    int Handle();
    bool Append(const QByteArray &Packed, qint64 &At);
    bool Read(qint64 At, QByteArray &Packed);

    std::vector<TState> FStates;
    std::deque<int> FResident;
    std::unique_ptr<QTemporaryFile> FFile;
    qint64 FEnd = 0; // the bytes the file holds, every one of them written
    QChar FMark;
    QString FMarkText;
    bool FFailed = false; // the file cannot be written: every page stays in memory
    bool FLost = false;   // a page did not come back whole
    QString FError;       // what went wrong first
    qint64 FRestored = 0; // pages brought back from the file
    qint64 FHeld = 0;     // what the pages in memory hold, as measured
    TQsPagePacker FPacker;
};
