#pragma once

// The report file's writer: the payload's XML, written from a prepared report's pages (those
// in the page store straight from their packed form), deflated in pieces and put together
// with its header; and the save through the safe writer.

#include "unQsPagePacker.h"
#include "unQsPreparedReport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

// The payload as it is made: a plain buffer that grows, written through a pointer once room
// for a whole element is made (Room with the most the element can take, then Done where
// the writing stopped).
class TQsVpxXmlOut
{
public:
    char *Room(size_t Bytes)
    {
        if (FCapacity - FSize < Bytes)
            Grow(Bytes);
        return FData + FSize;
    }
    void Done(char *End) { FSize = size_t(End - FData); }
    void Append(std::string_view Bytes)
    {
        char *p = Room(Bytes.size());
        std::memcpy(p, Bytes.data(), Bytes.size());
        Done(p + Bytes.size());
    }
    const char *Data() const { return FData; }
    size_t Size() const { return FSize; }
    QByteArrayView View(size_t From, size_t To) const { return QByteArrayView(FData + From, qsizetype(To - From)); }
    // Room for Bytes in all, made at once.
    void Reserve(size_t Bytes)
    {
        if (FCapacity < Bytes)
            Grow(Bytes - FSize);
    }
    // Back to Size bytes, keeping the room.
    void Truncate(size_t Size) { FSize = std::min(FSize, Size); }
    // The bytes, given away: the buffer is empty after it.
    QByteArray Take()
    {
        FBytes.resize(qsizetype(FSize));
        FData = nullptr;
        FSize = FCapacity = 0;
        return std::exchange(FBytes, QByteArray());
    }

private:
    void Grow(size_t Bytes)
    {
        const size_t capacity = std::max({FCapacity * 2, FSize + Bytes, size_t(64 * 1024)});
        FBytes.resize(qsizetype(capacity)); // the bytes past FSize are written before they are read
        FData = FBytes.data();
        FCapacity = capacity;
    }

    QByteArray FBytes;
    char *FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// A page in memory, as the payload holds it.
void VpxPutPage(TQsVpxXmlOut &Out, const TQsPreparedPage &P);
// The root's start tag and the font table, as the payload holds them.
QByteArray VpxFontsXml(const QList<TQsFontSpec> &Fonts);

// Writes the payload page by page, a page in the store straight from its packed form.
class TQsVpxPayloadWriter
{
public:
    explicit TQsVpxPayloadWriter(const TQsPreparedReport &Report, qsizetype *Replaced = nullptr)
        : FReport(Report), FReplaced(Replaced)
    {
    }
    // Appends page Index to Out: from memory when it is there, else from its packed form,
    // with the mark replaced as it would be on its way back, and without bringing it back.
    void Page(TQsVpxXmlOut &Out, int Index);

private:
    const TQsPreparedReport &FReport;
    qsizetype *FReplaced;
    QByteArray FPacked;
    std::u16string FAligned, FMarked;
};

// The XML payload of Report alone.
QByteArray VpxReportXml(const TQsPreparedReport &Report);
// The whole report file of Report; empty, with the reason, when it cannot be made. With
// Check, every piece of it is read back as it is made, and a file that would not read back
// as the pages is refused. Replaced gets the count of characters the file cannot hold
// (written as U+FFFD).
QByteArray VpxReportFile(const TQsPreparedReport &Report, QString &Error, bool Check, qsizetype *Replaced = nullptr);
// Saves Report as the report file FileName, as TQsPreparedReport::SaveToFile says.
bool VpxSaveReport(const TQsPreparedReport &Report, const QString &FileName, QString &Error, bool OverwriteReadOnly);
// What a save says when Count characters could not go into the file and were written as
// U+FFFD.
QString VpxReplacedNotice(qsizetype Count);
