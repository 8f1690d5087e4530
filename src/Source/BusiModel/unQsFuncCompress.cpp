/*
 * Packs bytes into a length-prefixed zlib payload and unpacks them again, with or without a cipher
 * step before. InflatePayload tries libdeflate on the whole block first and, if that fails, runs
 * the same block through TPayloadInflater, which raises the precise error. Both ways append to the
 * caller's array and count from the size it had at the start. TPayloadInflater collects the length
 * field, calls Start once it is complete, inflates what follows, and needs a closing Finish,
 * because Feed alone does not notice a stream that stops early.
 */
#include "unQsFuncCompress.h"

#include "unEnCryption.h"
#include "unQsError.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int kLengthSize = 4;
// No deflate stream expands by more than this factor (1032:1 for long runs), plus a few
// bytes of header and trailer for tiny inputs.
constexpr quint64 kMaxInflateRatio = 1032;
constexpr quint64 kRatioSlack = 64;
constexpr qsizetype kInflateChunk = 64 * 1024;
// Ties the plain numbers in the header to zlib's constants, so that the header can do without
// zlib.h.
static_assert(DefaultPayloadLevel == Z_DEFAULT_COMPRESSION && ProjectPayloadLevel == Z_BEST_SPEED);

QString ZlibText(const z_stream &stream, int code)
{
    if (stream.msg)
        return QString::fromLatin1(stream.msg);
    return QStringLiteral("zlib %1").arg(code);
}

quint32 ReadLength(const char *head)
{
    // Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign over the
    // upper bits. The bytes 00 01 00 00 give 256.
    const auto *p = reinterpret_cast<const uchar *>(head);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void WriteLength(char *head, quint32 length)
{
    for (int i = 0; i < kLengthSize; ++i)
        head[i] = char((length >> (8 * i)) & 0xFF);
}

// The plain length a payload of PackedSize bytes states in Head, checked before anything
// is allocated: a damaged length must not ask for gigabytes.
quint32 CheckedPlainLength(const char *Head, qint64 PackedSize)
{
    const quint32 length = ReadLength(Head);
    // A payload shorter than its length field counts as 0 packed bytes. For a PackedSize of 104
    // the stated length may be at most 100 * 1032 + 64 = 103264.
    const quint64 packed = quint64(std::max<qint64>(0, PackedSize - kLengthSize));
    if (length > MaxPayloadPlainSize || length > packed * kMaxInflateRatio + kRatioSlack)
        throw EQsError(QStringLiteral("文件已损坏：记录的数据长度（%1字节）不合理").arg(length));
    return length;
}

struct TFreeCompressor
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
struct TFreeDecompressor
{
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

// A whole payload that libdeflate inflates to exactly its stated length, appended to Out
// with Reserve bytes of room after it; false, with Out as it was, for anything else.
bool InflateWhole(QByteArrayView Block, QByteArray &Out, qsizetype Reserve)
{
    // Not an error yet: InflatePayload then feeds the short block to TPayloadInflater, whose
    // Finish raises. An unreasonable length raises from the next line, before Out is touched.
    if (Block.size() < kLengthSize)
        return false;
    const quint32 length = CheckedPlainLength(Block.data(), Block.size());
    std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> inflater(libdeflate_alloc_decompressor());
    if (!inflater)
        return false;
    const qsizetype start = Out.size();
    // One byte of room beyond the stated length shows a stream that holds more than that.
    Out.reserve(start + qsizetype(length) + std::max<qsizetype>(Reserve, 1));
    Out.resize(start + qsizetype(length) + 1);
    size_t inflated = 0;
    size_t used = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(inflater.get(), Block.data() + kLengthSize, size_t(Block.size() - kLengthSize),
                                      Out.data() + start, size_t(length) + 1, &used, &inflated);
    // Success alone is not enough, because libdeflate also reports it for a stream that fills less
    // than the buffer. With a stated length of 10 the buffer has 11 bytes, so streams of 9 or 11
    // bytes succeed and are turned down here. Bytes after the end of the stream are not checked.
    const bool whole = result == LIBDEFLATE_SUCCESS && inflated == length;
    // On failure Out shrinks back to its old size, so the second attempt appends at the same
    // place.
    Out.resize(whole ? start + qsizetype(length) : start);
    return whole;
}

} // namespace

bool TruncateDevice(QIODevice *Device, qint64 Pos)
{
    if (auto *file = qobject_cast<QFileDevice *>(Device))
        return file->resize(Pos);
    if (auto *buffer = qobject_cast<QBuffer *>(Device)) {
        // Cuts the array behind the device without moving the device's position, so callers seek
        // afterwards. A Pos beyond the end changes nothing here, whereas a file would grow to it.
        buffer->buffer().truncate(Pos);
        return true;
    }
    return false;
}

QByteArray CompressToString(const QByteArray &Source, int Level)
{
    if (quint64(Source.size()) > std::numeric_limits<quint32>::max())
        throw EQsError(QStringLiteral("数据太大，无法压缩"));
    // zlib's scale of levels, its default being 6; libdeflate writes the same header for
    // each level as zlib does.
    const int level = Level == Z_DEFAULT_COMPRESSION ? 6 : Level;
    // Levels outside 0 to 9 never reach libdeflate, which has higher ones of its own; they end in
    // the error below.
    std::unique_ptr<libdeflate_compressor, TFreeCompressor> deflater(
        level >= 0 && level <= 9 ? libdeflate_alloc_compressor(level) : nullptr);
    if (!deflater)
        throw EQsError(QStringLiteral("数据压缩失败（压缩级别%1）").arg(Level));
    // The worst-case size for this input, so the stream fits in one call; the result is cut to the
    // real size afterwards.
    const size_t bound = libdeflate_zlib_compress_bound(deflater.get(), size_t(Source.size()));
    QByteArray result(kLengthSize + qsizetype(bound), Qt::Uninitialized);
    WriteLength(result.data(), quint32(Source.size()));
    const size_t size = libdeflate_zlib_compress(deflater.get(), Source.constData(), size_t(Source.size()),
                                                 result.data() + kLengthSize, bound);
    if (size == 0)
        throw EQsError(QStringLiteral("数据压缩失败"));
    result.resize(kLengthSize + qsizetype(size));
    return result;
}

QByteArray CompressToString(QIODevice *Source)
{
    // A sequential device cannot be rewound, and both reading from 0 and putting the position back
    // need that.
    if (!Source || !Source->isOpen() || Source->isSequential())
        throw EQsError(QStringLiteral("数据压缩失败：源数据不可读"));
    const qint64 saved = Source->pos();
    if (!Source->seek(0))
        throw EQsError(QStringLiteral("数据压缩失败：源数据不可读"));
    const QByteArray all = Source->readAll();
    // readAll returns what it got when reading fails, so only the size shows a partial read. The
    // position is put back before the error is raised.
    const bool complete = all.size() == Source->size();
    Source->seek(saved);
    if (!complete)
        throw EQsError(QStringLiteral("数据压缩失败：源数据读取不完整"));
    return CompressToString(all);
}

struct TPayloadInflater::TStream
{
    // Zeroed because inflateInit reads the allocator fields, where null means zlib's own
    // allocator.
    z_stream Z{};
};

// Out is held by reference and has to outlive the inflater. Nothing else may resize it between
// calls, as the plain length is taken as its size less FStart.
TPayloadInflater::TPayloadInflater(QByteArray &Out, qint64 PackedSize, qsizetype Reserve)
    : FOut(Out), FPacked(PackedSize), FReserve(Reserve), FStart(Out.size())
{
}

TPayloadInflater::~TPayloadInflater()
{
    if (FStream)
        inflateEnd(&FStream->Z);
}

void TPayloadInflater::Start()
{
    FLength = CheckedPlainLength(FHead, FPacked);
    FStream = std::make_unique<TStream>();
    const int code = inflateInit(&FStream->Z);
    if (code != Z_OK) {
        // The reason is fetched before the reset frees the stream. The reset also keeps the
        // destructor from calling inflateEnd on a stream that was not set up.
        const QString reason = ZlibText(FStream->Z, code);
        FStream.reset();
        throw EQsError(QStringLiteral("数据解压失败（%1）").arg(reason));
    }
    FOut.reserve(FStart + qsizetype(FLength) + FReserve);
    FStarted = true;
    FCode = Z_OK;
}

void TPayloadInflater::Inflate(const char *Data, qsizetype Size)
{
    z_stream &stream = FStream->Z;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data));
    stream.avail_in = uInt(Size);
    // One byte of room beyond the stated length shows a stream that holds more than that.
    const qsizetype limit = FStart + qsizetype(FLength) + 1;
    while (!FEnded && stream.avail_in > 0) {
        const qsizetype at = FOut.size();
        // Out grows by what is really produced, at most one chunk per round. For a stated 100000
        // bytes the rooms are 65536 and then 34465, the spare byte included. That byte also leaves
        // room above 0 when all plain bytes are out and just the trailer is still to come.
        const qsizetype room = std::min<qsizetype>(kInflateChunk, limit - at);
        if (room <= 0)
            throw EQsError(QStringLiteral("文件已损坏：解压后的数据长于记录的%1字节").arg(FLength));
        FOut.resize(at + room);
        stream.next_out = reinterpret_cast<Bytef *>(FOut.data() + at);
        stream.avail_out = uInt(room);
        FCode = inflate(&stream, Z_NO_FLUSH);
        // Drops the part of the room that inflate left unused, so the size of FOut again marks
        // where the next bytes go.
        FOut.resize(at + room - qsizetype(stream.avail_out));
        if (FCode == Z_STREAM_END)
            FEnded = true;
        else if (FCode == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the rest of the stream is still to come
        else if (FCode != Z_OK && FCode != Z_BUF_ERROR)
            throw EQsError(QStringLiteral("文件已损坏：数据解压失败（%1）").arg(ZlibText(stream, FCode)));
    }
    // Catches a stream that used the spare byte and then ended or ran out of input, which the
    // check of room does not see.
    if (FOut.size() - FStart > qsizetype(FLength))
        throw EQsError(QStringLiteral("文件已损坏：解压后的数据长于记录的%1字节").arg(FLength));
}

void TPayloadInflater::Feed(const char *Data, qsizetype Size)
{
    // The pieces may split the length field anywhere. After pieces of 3 and 5 bytes, the first
    // byte of the second completes it and the other 4 go to Inflate.
    while (Size > 0 && !FStarted) {
        FHead[FHeadSize++] = *Data++;
        --Size;
        if (FHeadSize == kLengthSize)
            Start();
    }
    // What follows the end of the stream is not looked at.
    if (Size > 0 && !FEnded)
        Inflate(Data, Size);
}

void TPayloadInflater::Finish()
{
    if (!FStarted)
        throw EQsError(QStringLiteral("文件已损坏：压缩数据不完整"));
    const qsizetype plain = FOut.size() - FStart;
    // The right number of bytes is not enough: zlib reports the end only after the checksum in the
    // trailer matched.
    if (FEnded && plain == qsizetype(FLength))
        return;
    throw EQsError(QStringLiteral("文件已损坏：解压后的数据只有%1字节，记录的长度为%2字节").arg(plain).arg(FLength));
}

void InflatePayload(QByteArrayView Block, QByteArray &Out, qsizetype Reserve)
{
    if (InflateWhole(Block, Out, Reserve))
        return;
    // zlib in pieces: it says what is wrong with the payload.
    TPayloadInflater inflater(Out, Block.size(), Reserve);
    inflater.Feed(Block.data(), Block.size());
    inflater.Finish();
}

QByteArray DecompressString(const QByteArray &Block)
{
    QByteArray plain;
    InflatePayload(Block, plain);
    return plain;
}

void DecipherInflateText(TEnCryption &Cipher, QByteArrayView Text, QByteArray &Out, qsizetype Reserve)
{
    InflatePayload(Cipher.DecodeText(Text), Out, Reserve);
}

void DecipherInflateTextInPlace(TEnCryption &Cipher, char *Text, qsizetype Size, QByteArray &Out, qsizetype Reserve)
{
    InflatePayload(Cipher.DecodeTextInPlace(Text, Size), Out, Reserve);
}

void DecipherInflateTail(TEnCryption &Cipher, QIODevice *File)
{
    if (!File || !File->isOpen() || File->isSequential() || !File->isWritable())
        throw EQsError(QStringLiteral("文件不能读写"));
    const qint64 start = File->pos();
    const QByteArray text = File->readAll();
    // A short read has to stop here, or the cut below would drop bytes that were never read.
    if (File->pos() != File->size())
        throw EQsError(QStringLiteral("文件读取不完整"));
    QByteArray plain;
    DecipherInflateText(Cipher, text, plain, 4096);
    // The order matters: the cut removes old text that a shorter result would leave behind it, and
    // the second seek sets the position again after the cut. With 200 bytes of text at 16 and 120
    // plain bytes, the device ends at 136.
    if (!File->seek(start) || !TruncateDevice(File, start) || !File->seek(start) ||
        File->write(plain) != plain.size())
        throw EQsError(QStringLiteral("写文件失败：%1").arg(File->errorString()));
    File->seek(start);
}
