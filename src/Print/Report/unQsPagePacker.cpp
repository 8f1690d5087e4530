/*
 * Turns a prepared page into one compact byte block and back again. Packing gathers the distinct
 * looks and places of the items, lays out the raw bytes in a buffer, then deflates them in chunks,
 * leaving out large pictures that a probe finds not worth deflating. Reading back inflates the
 * chunks into that same raw buffer, from which the items are rebuilt or the bytes handed out
 * directly. Since packing and inflating share the buffers, one object serves one page at a time,
 * and raw bytes handed out last only until the next call.
 */
#include "unQsPagePacker.h"

#include <libdeflate.h>

#include <limits>

TQsPagePacker::~TQsPagePacker()
{
    if (FCompressor)
        libdeflate_free_compressor(FCompressor);
    if (FLargeCompressor)
        libdeflate_free_compressor(FLargeCompressor);
    if (FDecompressor)
        libdeflate_free_decompressor(FDecompressor);
}

// Works in two passes: the first numbers looks and places and adds up the exact raw size, the
// second writes into a buffer of that size. Both must count the same bytes for an item, so a
// change to the layout belongs in both, and in ForEachPackedItem, which reads it.
QByteArray TQsPagePacker::Pack(const TQsPreparedPage &P)
{
    FLooks.Clear();
    FPlaces.Clear();
    FItems.clear();
    FItems.reserve(P.Items.size());
    qsizetype size = qsizetype(3 * sizeof(quint32));
    for (const TQsDisplayItem &it : P.Items) {
        const TQsPackedItem f = PackedItemFields(it);
        // Zeroed as a whole, padding included, because the table compares and hashes looks as
        // bytes; stray bytes there would make equal looks count as different.
        TQsPackedLook look{};
        look.Kind = f.Kind;
        look.HAlign = f.HAlign;
        look.VAlign = f.VAlign;
        look.Frame = f.Frame;
        look.Wrap = f.Wrap;
        look.Font = f.Font;
        look.Color = f.Color;
        look.Background = f.Background;
        look.PenWidth = f.PenWidth;
        look.X = f.X;
        look.W = f.W;
        const TQsPackedPlace place{f.Y, f.H};
        // All units are ORed together, so one comparison tells whether any has a bit above the low
        // byte: 0x41 with 0x4E2D gives 0x4E6D, hence a wide text. An empty text leaves 0 and
        // counts as narrow.
        char16_t all = 0;
        for (const QChar c : it.Text)
            all |= c.unicode();
        const bool narrow = all < 0x100;
        FItems.push_back({FLooks.IndexOf(look), FPlaces.IndexOf(place), f.TextLength | (narrow ? QsPackedNarrowText : 0),
                          f.DataLength});
        size += qsizetype(sizeof(TQsPackedEntry)) + it.Text.size() * (narrow ? 1 : qsizetype(sizeof(char16_t))) + it.Data.size();
    }
    // Only now are the tables complete. A page of one item with five digits and no picture comes
    // to 12 + 40 + 16 + 16 + 5 = 89 bytes.
    size += qsizetype(FLooks.Values.size() * sizeof(TQsPackedLook) + FPlaces.Values.size() * sizeof(TQsPackedPlace));
    // The raw length is stored in 32 bits, so a larger page is refused rather than written with a
    // truncated length.
    if (size > qsizetype(std::numeric_limits<quint32>::max()))
        return QByteArray();
    QByteArray &Raw = FRaw;
    Raw.resize(size);
    char *out = Raw.data();
    const quint32 counts[3] = {quint32(P.Items.size()), quint32(FLooks.Values.size()), quint32(FPlaces.Values.size())};
    std::memcpy(out, counts, sizeof counts);
    out += sizeof counts;
    // The tables of a blank page are empty and may have no memory at all: nothing is copied
    // from them.
    if (!FLooks.Values.empty())
        std::memcpy(out, FLooks.Values.data(), FLooks.Values.size() * sizeof(TQsPackedLook));
    out += FLooks.Values.size() * sizeof(TQsPackedLook);
    if (!FPlaces.Values.empty())
        std::memcpy(out, FPlaces.Values.data(), FPlaces.Values.size() * sizeof(TQsPackedPlace));
    out += FPlaces.Values.size() * sizeof(TQsPackedPlace);
    for (size_t i = 0; i < P.Items.size(); ++i) {
        const TQsDisplayItem &it = P.Items[i];
        const TQsPackedEntry &f = FItems[i];
        std::memcpy(out, &f, sizeof f);
        out += sizeof f;
        const qsizetype units = it.Text.size();
        if (f.TextLength & QsPackedNarrowText) {
            const char16_t *text = reinterpret_cast<const char16_t *>(it.Text.constData());
            for (qsizetype k = 0; k < units; ++k)
                out[k] = char(text[k]);
            out += units;
        } else if (units) {
            std::memcpy(out, it.Text.constData(), size_t(units) * sizeof(char16_t));
            out += size_t(units) * sizeof(char16_t);
        }
        if (f.DataLength) {
            std::memcpy(out, it.Data.constData(), f.DataLength);
            // Offsets are noted in the order of writing, so they ascend, which the chunk loop
            // below relies on. The size test comes first: it spares small pictures the probe and
            // guarantees the probe enough bytes for its samples.
            if (f.DataLength >= kStoredAtLeast && Incompressible(it.Data))
                FStored.emplace_back(out - Raw.constData(), qsizetype(f.DataLength));
            out += f.DataLength;
        }
    }
    // A page of a megabyte or more (large pictures, long texts) packs at the next level,
    // whose matcher takes a long repeat at twice the speed; the others, whose repeats are
    // short, pack quicker at the first.
    const bool large = size >= (1 << 20);
    // A reference to the member, so that a compressor allocated here is kept for later pages.
    libdeflate_compressor *&compressor = large ? FLargeCompressor : FCompressor;
    if (!compressor && !(compressor = libdeflate_alloc_compressor(large ? 2 : 1)))
        return QByteArray();
    const quint32 n = quint32(size);
    // Packed into a buffer kept from page to page, and handed out in a block of its size:
    // a page that packs small (one of large pictures that repeat) takes no room for the
    // most it could have packed to. The pictures that do not pack go as they are, the
    // rest around them deflated.
    FPacked.resize(qsizetype(sizeof n));
    std::memcpy(FPacked.data(), &n, sizeof n);
    // Appends one chunk: room is made for the worst case, the bytes are packed straight into it,
    // and the buffer is then cut back to what was used. An empty stretch writes no chunk, as when
    // a stored picture ends the page.
    const auto chunk = [&](qsizetype From, qsizetype Length, bool Stored) {
        if (Length == 0)
            return true;
        const size_t bound = Stored ? size_t(Length) : libdeflate_zlib_compress_bound(compressor, size_t(Length));
        const qsizetype at = FPacked.size();
        FPacked.resize(at + qsizetype(2 * sizeof(quint32) + bound));
        char *const head = FPacked.data() + at;
        size_t made = size_t(Length);
        if (Stored)
            std::memcpy(head + 2 * sizeof(quint32), Raw.constData() + From, size_t(Length));
        else if (!(made = libdeflate_zlib_compress(compressor, Raw.constData() + From, size_t(Length), head + 2 * sizeof(quint32), bound)))
            return false;
        const quint32 fields[2] = {quint32(Length), quint32(made) | (Stored ? kStoredChunk : 0)};
        std::memcpy(head, fields, sizeof fields);
        FPacked.resize(at + qsizetype(2 * sizeof(quint32) + made));
        return true;
    };
    qsizetype from = 0;
    // With 200000 raw bytes and a stored picture of 70000 at 1000, the chunks are 0 to 1000
    // deflated, 1000 to 71000 stored, and 71000 to 200000 deflated after the loop.
    for (const auto &[at, length] : FStored) {
        if (!chunk(from, at - from, false) || !chunk(at, length, true))
            return QByteArray();
        from = at + length;
    }
    FStored.clear();
    if (!chunk(from, size - from, false))
        return QByteArray();
    return QByteArray(FPacked.constData(), FPacked.size());
}

// Data must hold at least kProbeBytes. If no compressor can be had the answer is false, and the
// picture is deflated with the rest.
bool TQsPagePacker::Incompressible(const QByteArray &Data)
{
    if (!FCompressor && !(FCompressor = libdeflate_alloc_compressor(1)))
        return false;
    // A sample from its start and one from its middle: a picture's own compression leaves
    // nothing for deflate to find, a run of one byte halves at once.
    const size_t sample = kProbeBytes;
    const size_t bound = libdeflate_zlib_compress_bound(FCompressor, sample);
    FProbe.resize(qsizetype(bound));
    for (const qsizetype at : {qsizetype(0), (Data.size() - qsizetype(sample)) / 2}) {
        const size_t made = libdeflate_zlib_compress(FCompressor, Data.constData() + at, sample, FProbe.data(), bound);
        // Both samples must save no more than a sixteenth: of 4096 bytes, 3840 or more must
        // remain. One sample that packs better is enough to have the whole picture deflated.
        if (made == 0 || made < sample - sample / 16)
            return false;
    }
    return true;
}

const QByteArray *TQsPagePacker::Inflate(const QByteArray &Packed)
{
    quint32 n = 0;
    if (Packed.size() < qsizetype(sizeof n))
        return nullptr;
    std::memcpy(&n, Packed.constData(), sizeof n);
    if (!FDecompressor && !(FDecompressor = libdeflate_alloc_decompressor()))
        return nullptr;
    FRaw.resize(qsizetype(n));
    // The chunks, each its raw length and its packed one (the top bit: stored as it is).
    const char *in = Packed.constData() + sizeof n;
    const char *const end = Packed.constData() + Packed.size();
    qsizetype done = 0;
    while (in < end) {
        quint32 fields[2];
        if (end - in < qsizetype(sizeof fields))
            return nullptr;
        std::memcpy(fields, in, sizeof fields);
        in += sizeof fields;
        const bool stored = fields[1] & kStoredChunk;
        const qsizetype raw = qsizetype(fields[0]), packed = qsizetype(fields[1] & ~kStoredChunk);
        // Checked before anything is copied: the chunk may neither overrun the raw buffer nor
        // reach past the packed bytes, and a stored one must have equal lengths.
        if (raw > qsizetype(n) - done || packed > end - in || (stored && packed != raw))
            return nullptr;
        // Given a place for the count, libdeflate reports success for a stream shorter than
        // expected too, so the count is compared as well.
        size_t got = 0;
        if (stored)
            std::memcpy(FRaw.data() + done, in, size_t(raw));
        else if (libdeflate_zlib_decompress(FDecompressor, in, size_t(packed), FRaw.data() + done, size_t(raw), &got)
                     != LIBDEFLATE_SUCCESS
                 || got != size_t(raw))
            return nullptr;
        in += packed;
        done += raw;
    }
    // Chunks that end early leave part of the buffer unfilled, so only an exact total counts as a
    // whole page.
    return done == qsizetype(n) ? &FRaw : nullptr;
}

// On false the page may already hold some of its items, or still its old ones if inflating failed;
// the caller has to clear them, as TQsPageStore::Touch does.
bool TQsPagePacker::Unpack(const QByteArray &Packed, TQsPreparedPage &P)
{
    const QByteArray *raw = Inflate(Packed);
    if (!raw)
        return false;
    P.Items.clear();
    P.Items.reserve(PackedItemCount(*raw));
    // Text and picture bytes point into the shared raw buffer, so each item takes its own copies.
    return ForEachPackedItem(raw->constData(), raw->constData() + raw->size(),
                             [&](const TQsPackedItem &f, const char *Text, const char *Data) {
                                 TQsDisplayItem &it = P.Items.emplace_back();
                                 it.Kind = TQsItemKind(f.Kind);
                                 it.HAlign = f.HAlign;
                                 it.VAlign = f.VAlign;
                                 it.Frame = f.Frame;
                                 it.Wrap = f.Wrap;
                                 it.Font = f.Font;
                                 it.Color = f.Color;
                                 it.Background = f.Background;
                                 it.PenWidth = f.PenWidth;
                                 it.Rect = QRectF(f.X, f.Y, f.W, f.H);
                                 if (f.TextLength && f.Narrow)
                                     it.Text = QString::fromLatin1(Text, qsizetype(f.TextLength));
                                 else if (f.TextLength)
                                     it.Text = QString(reinterpret_cast<const QChar *>(Text), qsizetype(f.TextLength));
                                 if (f.DataLength)
                                     it.Data = QByteArray(Data, qsizetype(f.DataLength));
                                 return true;
                             });
}
