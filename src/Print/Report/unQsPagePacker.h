#pragma once

// The packed form of a prepared page, in which the page store keeps the pages out of memory
// and from which the report file's writer writes them without bringing them back.

#include "unQsPreparedReport.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

// An item's fixed fields, as the page store gives them back (it keeps them in tables of a
// page's looks and places, below). The payload is written from these fields, whether the
// page is in memory or comes straight from the store.
struct TQsPackedItem
{
    quint8 Kind, HAlign, VAlign, Frame, Wrap;
    quint8 Narrow; // the text's units stand as one byte each (all are below 0x100)
    quint8 Pad[2];
    qint32 Font;
    quint32 Color, Background;
    float PenWidth;
    quint32 TextLength; // UTF-16 code units
    quint32 DataLength; // bytes
    double X, Y, W, H;
};
static_assert(std::is_trivially_copyable_v<TQsPackedItem>);

inline TQsPackedItem PackedItemFields(const TQsDisplayItem &It)
{
    TQsPackedItem f{};
    f.Kind = quint8(It.Kind);
    f.HAlign = It.HAlign;
    f.VAlign = It.VAlign;
    f.Frame = It.Frame;
    f.Wrap = It.Wrap;
    f.Font = qint32(It.Font);
    f.Color = It.Color;
    f.Background = It.Background;
    f.PenWidth = It.PenWidth;
    f.TextLength = quint32(It.Text.size());
    f.DataLength = quint32(It.Data.size());
    f.X = It.Rect.x();
    f.Y = It.Rect.y();
    f.W = It.Rect.width();
    f.H = It.Rect.height();
    return f;
}

// A page in the store, as zlib streams at a fast level of its raw bytes (in this machine's
// byte order: the store is read back only by the process that wrote it), the raw length
// first, to inflate into a buffer of the right size, then chunks of the raw bytes in their
// order, each its raw length and its packed one before it: deflated, or (a large picture
// that deflate cannot pack) stored as it is. A page's items repeat a few
// looks (a band's columns) at a few places (its rows), so the raw bytes hold each look and
// each place once, in two tables, and each item as its entries in them, followed by its
// text in UTF-16 and its image bytes:
//   item count, look count, place count (4 bytes each), the looks, the places, the items.
// A text of units all below 0x100 (Latin letters, digits, the marks of a number) stands as
// a byte a unit, half what there is to pack, and its entry's length says so by its top bit.
struct TQsPackedLook
{
    quint8 Kind, HAlign, VAlign, Frame, Wrap, Pad[3];
    qint32 Font;
    quint32 Color, Background;
    float PenWidth;
    double X, W;
};
struct TQsPackedPlace
{
    double Y, H;
};
struct TQsPackedEntry
{
    quint32 Look, Place;
    quint32 TextLength; // UTF-16 code units, with QsPackedNarrowText when they are bytes
    quint32 DataLength; // bytes
};
inline constexpr quint32 QsPackedNarrowText = 0x80000000u;
static_assert(std::is_trivially_copyable_v<TQsPackedLook> && std::is_trivially_copyable_v<TQsPackedPlace>
              && std::is_trivially_copyable_v<TQsPackedEntry>);
// Compared and hashed as bytes: no byte of them is padding.
static_assert(sizeof(TQsPackedLook) == 40 && sizeof(TQsPackedPlace) == 16 && sizeof(TQsPackedEntry) == 16);

// The distinct values of one table of a page, each numbered by its first use.
template <class TValue>
class TQsPackedTable
{
public:
    void Clear()
    {
        Values.clear();
        std::fill(FSlots.begin(), FSlots.end(), -1);
    }
    quint32 IndexOf(const TValue &Value)
    {
        if (2 * (Values.size() + 1) > FSlots.size())
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t slot = Hash(Value) & mask;; slot = (slot + 1) & mask) {
            const int at = FSlots[slot];
            if (at < 0) {
                FSlots[slot] = int(Values.size());
                Values.push_back(Value);
                return quint32(Values.size() - 1);
            }
            if (std::memcmp(&Values[size_t(at)], &Value, sizeof(TValue)) == 0)
                return quint32(at);
        }
    }
    std::vector<TValue> Values;

private:
    static size_t Hash(const TValue &Value)
    {
        quint64 words[sizeof(TValue) / 8];
        std::memcpy(words, &Value, sizeof words);
        quint64 h = 0x9E3779B97F4A7C15ull;
        for (quint64 w : words)
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        return size_t(h ^ (h >> 29));
    }
    void Grow()
    {
        FSlots.assign(std::max<size_t>(64, 2 * FSlots.size()), -1);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = 0; i < Values.size(); ++i) {
            size_t slot = Hash(Values[i]) & mask;
            while (FSlots[slot] >= 0)
                slot = (slot + 1) & mask;
            FSlots[slot] = int(i);
        }
    }
    std::vector<int> FSlots;
};

// The items of a page's raw bytes, each given to Each with its fields (as TQsPackedItem has
// them), its text and its image bytes (neither aligned); false, at the first, when the bytes
// do not hold a whole page, or when Each says so.
template <class TEach>
bool ForEachPackedItem(const char *In, const char *End, TEach &&Each)
{
    quint32 counts[3] = {};
    if (End - In < qsizetype(sizeof counts))
        return false;
    std::memcpy(counts, In, sizeof counts);
    In += sizeof counts;
    const quint32 count = counts[0], looks = counts[1], places = counts[2];
    // Every count is bounded by the bytes there are, before anything is made for it.
    if (qint64(looks) * qint64(sizeof(TQsPackedLook)) + qint64(places) * qint64(sizeof(TQsPackedPlace))
            + qint64(count) * qint64(sizeof(TQsPackedEntry))
        > qint64(End - In))
        return false;
    const char *const lookTable = In;
    In += qsizetype(looks) * qsizetype(sizeof(TQsPackedLook));
    const char *const placeTable = In;
    In += qsizetype(places) * qsizetype(sizeof(TQsPackedPlace));
    for (quint32 i = 0; i < count; ++i) {
        TQsPackedEntry e;
        if (End - In < qsizetype(sizeof e))
            return false;
        std::memcpy(&e, In, sizeof e);
        In += sizeof e;
        const bool narrow = e.TextLength & QsPackedNarrowText;
        e.TextLength &= ~QsPackedNarrowText;
        const qsizetype textBytes = qsizetype(e.TextLength) * (narrow ? 1 : qsizetype(sizeof(char16_t)));
        if (e.Look >= looks || e.Place >= places || End - In < textBytes + qsizetype(e.DataLength))
            return false;
        TQsPackedLook look;
        std::memcpy(&look, lookTable + qsizetype(e.Look) * qsizetype(sizeof look), sizeof look);
        TQsPackedPlace place;
        std::memcpy(&place, placeTable + qsizetype(e.Place) * qsizetype(sizeof place), sizeof place);
        TQsPackedItem f{};
        f.Kind = look.Kind;
        f.HAlign = look.HAlign;
        f.VAlign = look.VAlign;
        f.Frame = look.Frame;
        f.Wrap = look.Wrap;
        f.Narrow = narrow;
        f.Font = look.Font;
        f.Color = look.Color;
        f.Background = look.Background;
        f.PenWidth = look.PenWidth;
        f.TextLength = e.TextLength;
        f.DataLength = e.DataLength;
        f.X = look.X;
        f.Y = place.Y;
        f.W = look.W;
        f.H = place.H;
        if (!Each(f, In, In + textBytes))
            return false;
        In += textBytes + qsizetype(e.DataLength);
    }
    return In == End;
}

// The item count of a page's raw bytes, for room to be made before its items are read.
inline quint32 PackedItemCount(const QByteArray &Raw)
{
    quint32 count = 0;
    if (Raw.size() >= qsizetype(sizeof count))
        std::memcpy(&count, Raw.constData(), sizeof count);
    return std::min<quint32>(count, quint32(Raw.size() / qsizetype(sizeof(TQsPackedEntry))));
}

// The compressor and decompressor stay from page to page: set up anew for every page, their
// tables cost far more than packing the page itself.
class TQsPagePacker
{
public:
    TQsPagePacker() = default;
    TQsPagePacker(const TQsPagePacker &) = delete;
    TQsPagePacker &operator=(const TQsPagePacker &) = delete;
    ~TQsPagePacker();
    // Empty when the page cannot be packed.
    QByteArray Pack(const TQsPreparedPage &P);
    bool Unpack(const QByteArray &Packed, TQsPreparedPage &P);
    // The raw bytes of a packed page, valid until the next call; null when they do not come
    // back whole.
    const QByteArray *Inflate(const QByteArray &Packed);

private:
    libdeflate_compressor *FCompressor = nullptr;
    libdeflate_compressor *FLargeCompressor = nullptr; // for pages of a megabyte or more
    libdeflate_decompressor *FDecompressor = nullptr;
    // Whether a picture's bytes are so packed already that deflating them gains nothing
    // (the pictures of a report, PNG and JPEG, mostly are): they are then stored as they
    // are, which takes no time, where deflate takes the longest over bytes it cannot pack.
    bool Incompressible(const QByteArray &Data);
    static constexpr quint32 kStoredAtLeast = 64 * 1024; // a smaller picture is deflated with its page
    static constexpr size_t kProbeBytes = 4096;
    static constexpr quint32 kStoredChunk = 0x80000000u;

    QByteArray FRaw; // a page's raw bytes on their way to and from the file
    QByteArray FPacked; // a page being packed
    QByteArray FProbe;
    std::vector<std::pair<qsizetype, qsizetype>> FStored; // the pictures of a page stored as they are, in its raw bytes
    TQsPackedTable<TQsPackedLook> FLooks;
    TQsPackedTable<TQsPackedPlace> FPlaces;
    std::vector<TQsPackedEntry> FItems;
};
