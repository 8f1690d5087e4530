#include "unQsStreamPieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr size_t kWindowBytes = 32 * 1024;
// The marker after an open piece: at most a byte for the stored block's three bits and the
// padding, then its length and the length's complement.
constexpr size_t kMarkerBytes = 1 + 4;

// Where a piece's last block lies, in bits from the piece's start, and the bytes it
// inflates after.
struct TLastBlock
{
    size_t Begin = 0;
    size_t End = 0;
    size_t Before = 0;
};

// Inflates from Z's input into Buffer a block at a time; every byte must be the next of
// Expected (Done of them given so far, Length in all). Stops at the end of the stream, or,
// when Open, at the first block's end where the input is all taken; At is called at every
// block's end with the input taken so far in bits and whether the block was the last.
template <class TAt>
bool InflateBlocks(z_stream &Z, QByteArray &Buffer, const char *Expected, size_t &Done, size_t Length, bool Open,
                   const TAt &At)
{
    const Bytef *const start = Z.next_in;
    Buffer.resize(256 * 1024);
    for (;;) {
        Z.next_out = reinterpret_cast<Bytef *>(Buffer.data());
        Z.avail_out = uInt(Buffer.size());
        const int rc = inflate(&Z, Z_BLOCK);
        const size_t got = size_t(Buffer.size()) - Z.avail_out;
        if (got > Length - Done || (got != 0 && std::memcmp(Buffer.constData(), Expected + Done, got) != 0))
            return false;
        Done += got;
        if (rc == Z_STREAM_END)
            return !Open;
        // Any other call makes progress, or the input ends before the stream does.
        if (rc != Z_OK)
            return false;
        // At a block's end fewer than eight bits of the last byte taken are left unread.
        if (Z.data_type & 128) {
            At(size_t(Z.next_in - start) * 8 - size_t(Z.data_type & 7), (Z.data_type & 64) != 0);
            if (Open && Z.avail_in == 0)
                return true;
        }
    }
}

} // namespace

struct TQsStreamPieceMaker::TImpl
{
    libdeflate_compressor *Compressor = nullptr;
    z_stream Inflate{};
    bool InflateOk = false;
    QByteArray Inflated;

    bool InflateWhole(const char *Data, size_t Length, const TQsStreamPiece &Piece, TLastBlock &Last);
    static void Seal(TQsStreamPiece &Piece, const TLastBlock &Last);
    bool InflateSealed(const char *Data, size_t Length, const TQsStreamPiece &Piece, const TLastBlock &Last);
};

TQsStreamPieceMaker::TQsStreamPieceMaker(int Level) : F(std::make_unique<TImpl>())
{
    F->Compressor = libdeflate_alloc_compressor(Level);
    F->InflateOk = inflateInit2(&F->Inflate, -15) == Z_OK;
}

TQsStreamPieceMaker::~TQsStreamPieceMaker()
{
    if (F->Compressor)
        libdeflate_free_compressor(F->Compressor);
    if (F->InflateOk)
        inflateEnd(&F->Inflate);
}

bool TQsStreamPieceMaker::Make(const char *Data, size_t Length, bool Last, TQsStreamPiece &Piece, QString &Why)
{
    Why = QStringLiteral("压缩失败");
    if (!F->Compressor)
        return false;
    Piece.Adler = libdeflate_adler32(1, Data, Length);
    const size_t bound = libdeflate_deflate_compress_bound(F->Compressor, Length) + kMarkerBytes;
    if (size_t(Piece.Bytes.size()) < bound)
        Piece.Bytes.resize(qsizetype(bound));
    Piece.Size = libdeflate_deflate_compress(F->Compressor, Data, Length, Piece.Bytes.data(), bound);
    if (Piece.Size == 0)
        return false;
    Why = QStringLiteral("压缩数据无效或长度不符");
    TLastBlock last;
    if (!F->InflateWhole(Data, Length, Piece, last))
        return false;
    if (!Last) {
        TImpl::Seal(Piece, last);
        if (!F->InflateSealed(Data, Length, Piece, last))
            return false;
    }
    Why.clear();
    return true;
}

// The piece inflates to exactly its bytes and ends the stream there; its last block is noted.
bool TQsStreamPieceMaker::TImpl::InflateWhole(const char *Data, size_t Length, const TQsStreamPiece &Piece,
                                              TLastBlock &Last)
{
    z_stream &z = Inflate;
    if (!InflateOk || inflateReset(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Piece.Bytes.constData()));
    z.avail_in = uInt(Piece.Size);
    size_t done = 0;
    size_t begin = 0, before = 0; // of the block being inflated
    bool last = false;
    const bool ok = InflateBlocks(z, Inflated, Data, done, Length, false, [&](size_t At, bool Final) {
        if (Final) {
            Last = {begin, At, before};
            last = true;
        }
        begin = At;
        before = done;
    });
    return ok && last && done == Length && z.avail_in == 0 && (Last.End + 7) / 8 == Piece.Size;
}

// The last block becomes an ordinary one; after it come a stored block, not the last (three
// bits of zero), the padding to the byte, and its length of none with the complement.
void TQsStreamPieceMaker::TImpl::Seal(TQsStreamPiece &Piece, const TLastBlock &Last)
{
    auto *b = reinterpret_cast<uchar *>(Piece.Bytes.data());
    b[Last.Begin / 8] &= uchar(~(1u << (Last.Begin % 8)));
    if (Last.End % 8 != 0)
        b[Last.End / 8] &= uchar((1u << (Last.End % 8)) - 1);
    size_t n = (Last.End + 3 + 7) / 8;
    if (n > Piece.Size)
        b[n - 1] = 0;
    for (const uchar c : {0x00, 0x00, 0xff, 0xff})
        b[n++] = c;
    Piece.Size = n;
}

// From where the last block begins, after the bytes before it, the sealed piece gives the
// rest of its bytes and leaves the stream open at its end, at a byte boundary.
bool TQsStreamPieceMaker::TImpl::InflateSealed(const char *Data, size_t Length, const TQsStreamPiece &Piece,
                                               const TLastBlock &Last)
{
    z_stream &z = Inflate;
    if (inflateReset(&z) != Z_OK)
        return false;
    const auto *in = reinterpret_cast<const Bytef *>(Piece.Bytes.constData()) + Last.Begin / 8;
    if (const int skip = int(Last.Begin % 8); skip != 0 && inflatePrime(&z, 8 - skip, *in++ >> skip) != Z_OK)
        return false;
    const size_t window = std::min(Last.Before, kWindowBytes);
    if (window != 0
        && inflateSetDictionary(&z, reinterpret_cast<const Bytef *>(Data + Last.Before - window), uInt(window)) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(in);
    z.avail_in = uInt(reinterpret_cast<const Bytef *>(Piece.Bytes.constData()) + Piece.Size - in);
    size_t done = Last.Before;
    bool final = false;
    const bool ok = InflateBlocks(z, Inflated, Data, done, Length, true, [&](size_t, bool Final) { final |= Final; });
    return ok && !final && done == Length && z.avail_in == 0 && (z.data_type & 7) == 0;
}
