#include "unQsFuncCompress.h"

#include "unEnCryption.h"
#include "unQsError.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>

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

QString ZlibText(const z_stream &stream, int code)
{
    if (stream.msg)
        return QString::fromLatin1(stream.msg);
    return QStringLiteral("zlib %1").arg(code);
}

quint32 ReadLength(const QByteArray &block)
{
    const auto *p = reinterpret_cast<const uchar *>(block.constData());
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void AppendLength(QByteArray &block, quint32 length)
{
    for (int shift = 0; shift < 32; shift += 8)
        block.append(char((length >> shift) & 0xFF));
}

} // namespace

bool TruncateDevice(QIODevice *Device, qint64 Pos)
{
    if (auto *file = qobject_cast<QFileDevice *>(Device))
        return file->resize(Pos);
    if (auto *buffer = qobject_cast<QBuffer *>(Device)) {
        buffer->buffer().truncate(Pos);
        return true;
    }
    return false;
}

QByteArray CompressToString(const QByteArray &Source)
{
    if (quint64(Source.size()) > std::numeric_limits<quint32>::max())
        throw EQsError(QStringLiteral("数据太大，无法压缩"));
    uLongf bound = compressBound(uLong(Source.size()));
    QByteArray result;
    result.reserve(kLengthSize + qsizetype(bound));
    AppendLength(result, quint32(Source.size()));
    result.resize(kLengthSize + qsizetype(bound));
    const int code = compress2(reinterpret_cast<Bytef *>(result.data() + kLengthSize), &bound,
                               reinterpret_cast<const Bytef *>(Source.constData()), uLong(Source.size()),
                               Z_DEFAULT_COMPRESSION);
    if (code != Z_OK)
        throw EQsError(QStringLiteral("数据压缩失败（zlib %1）").arg(code));
    result.resize(kLengthSize + qsizetype(bound));
    return result;
}

QByteArray CompressToString(QIODevice *Source)
{
    if (!Source || !Source->isOpen() || Source->isSequential())
        throw EQsError(QStringLiteral("数据压缩失败：源数据不可读"));
    const qint64 saved = Source->pos();
    if (!Source->seek(0))
        throw EQsError(QStringLiteral("数据压缩失败：源数据不可读"));
    const QByteArray all = Source->readAll();
    const bool complete = all.size() == Source->size();
    Source->seek(saved);
    if (!complete)
        throw EQsError(QStringLiteral("数据压缩失败：源数据读取不完整"));
    return CompressToString(all);
}

QByteArray DecompressString(const QByteArray &Block)
{
    if (Block.size() < kLengthSize)
        throw EQsError(QStringLiteral("文件已损坏：压缩数据不完整"));
    const quint32 length = ReadLength(Block);
    const quint64 packed = quint64(Block.size() - kLengthSize);
    if (length > MaxPayloadPlainSize || length > packed * kMaxInflateRatio + kRatioSlack)
        throw EQsError(QStringLiteral("文件已损坏：记录的数据长度（%1字节）不合理").arg(length));

    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Block.constData() + kLengthSize));
    stream.avail_in = uInt(packed);
    int code = inflateInit(&stream);
    if (code != Z_OK)
        throw EQsError(QStringLiteral("数据解压失败（%1）").arg(ZlibText(stream, code)));

    QByteArray plain;
    plain.reserve(qsizetype(length));
    // One byte of room beyond the stated length shows a stream that holds more than that.
    const qsizetype limit = qsizetype(length) + 1;
    code = Z_OK;
    while (code == Z_OK) {
        const qsizetype at = plain.size();
        const qsizetype room = std::min<qsizetype>(kInflateChunk, limit - at);
        if (room <= 0)
            break;
        plain.resize(at + room);
        stream.next_out = reinterpret_cast<Bytef *>(plain.data() + at);
        stream.avail_out = uInt(room);
        code = inflate(&stream, Z_NO_FLUSH);
        plain.resize(at + room - qsizetype(stream.avail_out));
        if (code == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the input ended before the stream did
    }
    const QString reason = ZlibText(stream, code);
    inflateEnd(&stream);

    if (plain.size() > qsizetype(length))
        throw EQsError(QStringLiteral("文件已损坏：解压后的数据长于记录的%1字节").arg(length));
    if (code == Z_STREAM_END && plain.size() == qsizetype(length))
        return plain;
    if (code == Z_STREAM_END || code == Z_OK || code == Z_BUF_ERROR)
        throw EQsError(QStringLiteral("文件已损坏：解压后的数据只有%1字节，记录的长度为%2字节")
                           .arg(plain.size())
                           .arg(length));
    throw EQsError(QStringLiteral("文件已损坏：数据解压失败（%1）").arg(reason));
}

void DecipherInflateTail(TEnCryption &Cipher, QIODevice *File)
{
    if (!File || !File->isOpen() || File->isSequential() || !File->isWritable())
        throw EQsError(QStringLiteral("文件不能读写"));
    const qint64 start = File->pos();
    const QByteArray text = File->readAll();
    if (File->pos() != File->size())
        throw EQsError(QStringLiteral("文件读取不完整"));
    const QByteArray plain = DecompressString(Cipher.DecodeString(QString::fromLatin1(text)));
    // A buffer grows once to hold the plain text and the little that follows it (the
    // container's closing tags), instead of doubling its way there.
    if (auto *buffer = qobject_cast<QBuffer *>(File))
        buffer->buffer().reserve(start + plain.size() + 4096);
    if (!File->seek(start) || !TruncateDevice(File, start) || !File->seek(start) ||
        File->write(plain) != plain.size())
        throw EQsError(QStringLiteral("写文件失败：%1").arg(File->errorString()));
    File->seek(start);
}
