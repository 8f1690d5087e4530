#pragma once

#include <QString>

// The project's counter from which every item ID comes. It only counts up, so an ID is
// never handed out twice within a project; it is saved in the project file as text.
class TQsIDGenerator
{
public:
    // The last ID ever handed out; above it NextID answers 0.
    static constexpr quint32 MaxID = 4294967000u;

    // The next ID (the first is 1), or 0 once the counter stands at MaxID or above.
    quint32 NextID();
    void Reset() { FCounter = 0; }
    // An ID in use that did not come from this generator (read from a file): the counter
    // moves up to it, so that NextID never repeats it. An ID of MaxID or above is ignored:
    // taken up, it would leave the generator exhausted, and a damaged file (ID="-1", or an
    // ID of exactly MaxID) must not leave its project without IDs for every later insert.
    void NoteUsedID(quint32 ID);
    quint32 Counter() const { return FCounter; }

    QString SaveToString() const;
    // A decimal integer from -2147483648 to 4294967295; its low 32 bits become the
    // counter, unless they reach MaxID: such a counter is damaged (or pinned) and starts
    // again at 0, so that the IDs read after it (NoteUsedID) set it. Anything else resets the
    // counter and raises EConvertError.
    void LoadFromString(const QString &S);

private:
    quint32 FCounter = 0;
};
