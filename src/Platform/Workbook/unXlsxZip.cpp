/*
 * Compresses data with zlib as raw deflate and writes it into a zip archive held in a QFile.
 * TDeflater keeps one stream open and tallies CRC and byte counts as data passes; TZipWriter
 * writes a local header with zeroed CRC and sizes, lets the compressed bytes follow, then seeks
 * back to fill them in. The order is Open, then BeginEntry, data and EndEntry per entry (or
 * AddEntry alone), then Close, which builds the central directory from the entries gathered. The
 * file position is shared state: an entry's data must follow straight after its header.
 */
#include "unXlsxZip.h"

#include <QDateTime>
#include <QIODevice>

#include <zlib.h>

#include <limits>

namespace XlsxZip {

struct TDeflater::TState
{
    // Zeroed because deflateInit2 reads the allocator fields; null there selects zlib's own.
    z_stream Stream{};
    bool Ready = false;
};

TDeflater::TDeflater(int Level) : FState(std::make_unique<TState>())
{
    // Raw deflate (negative window bits): the zip entry holds no zlib header.
    FState->Ready = deflateInit2(&FState->Stream, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    FCrc = quint32(crc32(0, nullptr, 0));
}

TDeflater::~TDeflater()
{
    if (FState->Ready)
        deflateEnd(&FState->Stream);
}

// The outer loop runs at least once, so Finish can pass no data and still have its flush carried
// out.
bool TDeflater::Run(const char *Data, qint64 Size, int Flush, QIODevice *Out)
{
    if (!FState->Ready)
        return false;
    z_stream &stream = FState->Stream;
    char buffer[1 << 16];
    qint64 left = Size;
    const char *at = Data;
    do {
        // zlib counts in 32 bits: a long piece goes in slices.
        const uInt slice = uInt(std::min<qint64>(left, qint64(1) << 30));
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(at));
        stream.avail_in = slice;
        // Only the last slice carries the caller's flush: 2.5 GiB goes as two slices of 1 GiB with
        // Z_NO_FLUSH, then 0.5 GiB with Flush.
        const int flush = left == slice ? Flush : Z_NO_FLUSH;
        // A completely filled buffer may mean more output is waiting, so deflate is called again
        // until it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            const int result = deflate(&stream, flush);
            // Z_BUF_ERROR is let through: it only says that no progress was possible, as when the
            // round before filled the buffer exactly.
            if (result == Z_STREAM_ERROR)
                return false;
            const qint64 made = qint64(sizeof buffer - stream.avail_out);
            if (made > 0 && Out->write(buffer, made) != made)
                return false;
            FCompressed += quint64(made);
        } while (stream.avail_out == 0);
        at += slice;
        left -= slice;
    } while (left > 0);
    return true;
}

bool TDeflater::Write(const char *Data, qint64 Size, QIODevice *Out)
{
    if (Size <= 0)
        return true;
    for (qint64 done = 0; done < Size;) {
        const uInt slice = uInt(std::min<qint64>(Size - done, qint64(1) << 30));
        FCrc = quint32(crc32(FCrc, reinterpret_cast<const Bytef *>(Data + done), slice));
        done += slice;
    }
    FSize += quint64(Size);
    return Run(Data, Size, Z_NO_FLUSH, Out);
}

bool TDeflater::Finish(bool Last, QIODevice *Out)
{
    // Z_SYNC_FLUSH pushes out all pending output and adds an empty stored block, which gives the
    // byte boundary; Z_FINISH marks the final block.
    return Run(nullptr, 0, Last ? Z_FINISH : Z_SYNC_FLUSH, Out);
}

quint32 CombineCrc(quint32 First, quint32 Second, quint64 SecondSize)
{
    // SecondSize is the uncompressed length of the second piece, since the CRC covers uncompressed
    // bytes.
    return quint32(crc32_combine64(First, Second, z_off64_t(SecondSize)));
}

namespace {

void Put16(QByteArray &Out, quint32 Value)
{
    Out.append(char(Value & 0xFF));
    Out.append(char((Value >> 8) & 0xFF));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04.
void Put32(QByteArray &Out, quint32 Value)
{
    Put16(Out, Value & 0xFFFF);
    Put16(Out, Value >> 16);
}

// The comparisons use >= because 0xFFFFFFFF itself is the zip64 marker in a 32-bit field.
constexpr quint64 ZipLimit = std::numeric_limits<quint32>::max();
constexpr quint32 Utf8Names = 0x0800;
constexpr quint32 Deflated = 8;
constexpr quint32 Version = 20;

} // namespace

bool TZipWriter::Fail(const QString &Message)
{
    FError = Message;
    return false;
}

bool TZipWriter::Open(const QString &Path)
{
    FEntries.clear();
    FError.clear();
    FFile.setFileName(Path);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    // DOS date: years since 1980, month, day. 2024-03-15 gives (44 << 9) | (3 << 5) | 15 = 22639.
    // A clock set before 1980 is clamped, as the year field cannot go negative.
    FDate = quint16(((std::max(1980, date.year()) - 1980) << 9) | (date.month() << 5) | date.day());
    // DOS time keeps seconds in steps of two, so 30 seconds is stored as 15.
    FTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    return true;
}

bool TZipWriter::BeginEntry(const QByteArray &Name)
{
    // Taken before the header is written: EndEntry and the central directory both refer to the
    // header's start.
    const qint64 offset = FFile.pos();
    if (quint64(offset) >= ZipLimit)
        return Fail(QStringLiteral("工作簿超过 4 GB，无法写出。"));
    FEntries.push_back({Name, 0, 0, 0, quint64(offset)});
    QByteArray header;
    Put32(header, 0x04034b50);
    Put16(header, Version);
    Put16(header, Utf8Names);
    Put16(header, Deflated);
    Put16(header, FTime);
    Put16(header, FDate);
    Put32(header, 0); // CRC and sizes: written at the entry's end
    Put32(header, 0);
    Put32(header, 0);
    Put16(header, quint32(Name.size()));
    Put16(header, 0);
    header.append(Name);
    return FFile.write(header) == header.size();
}

bool TZipWriter::EndEntry(quint32 Crc, quint64 CompressedSize, quint64 Size)
{
    if (FEntries.empty())
        return false;
    if (CompressedSize >= ZipLimit || Size >= ZipLimit)
        return Fail(QStringLiteral("工作簿的一部分超过 4 GB，无法写出。"));
    TEntry &entry = FEntries.back();
    entry.Crc = Crc;
    entry.CompressedSize = CompressedSize;
    entry.Size = Size;
    QByteArray sizes;
    Put32(sizes, Crc);
    Put32(sizes, quint32(CompressedSize));
    Put32(sizes, quint32(Size));
    const qint64 end = FFile.pos();
    // The CRC sits 14 bytes into the header: 4 for the signature and 2 each for version, flags,
    // method, time and date. Seeking back to the end lets the next entry follow this one's data.
    return FFile.seek(qint64(entry.Offset) + 14) && FFile.write(sizes) == sizes.size() && FFile.seek(end);
}

bool TZipWriter::AddEntry(const QByteArray &Name, const QByteArray &Data)
{
    if (!BeginEntry(Name))
        return false;
    TDeflater deflater;
    if (!deflater.Write(Data.constData(), Data.size(), &FFile) || !deflater.Finish(true, &FFile))
        return false;
    return EndEntry(deflater.Crc(), deflater.CompressedSize(), deflater.Size());
}

bool TZipWriter::Close()
{
    const qint64 start = FFile.pos();
    QByteArray directory;
    for (const TEntry &entry : FEntries) {
        Put32(directory, 0x02014b50);
        Put16(directory, (3 << 8) | Version); // made on a Unix-like system
        Put16(directory, Version);
        Put16(directory, Utf8Names);
        Put16(directory, Deflated);
        Put16(directory, FTime);
        Put16(directory, FDate);
        Put32(directory, entry.Crc);
        Put32(directory, quint32(entry.CompressedSize));
        Put32(directory, quint32(entry.Size));
        Put16(directory, quint32(entry.Name.size()));
        Put16(directory, 0); // extra field
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        // The upper half of the external attributes holds the Unix mode: a regular file,
        // rw-r--r--.
        Put32(directory, quint32(0100644) << 16);
        Put32(directory, quint32(entry.Offset));
        directory.append(entry.Name);
    }
    // The entry count stays below 0xFFFF, which is the zip64 marker in its 16-bit field.
    if (quint64(start) + quint64(directory.size()) >= ZipLimit || FEntries.size() >= 0xFFFF)
        return Fail(QStringLiteral("工作簿超过 4 GB，无法写出。"));
    Put32(directory, 0x06054b50);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, quint32(FEntries.size()));
    Put16(directory, quint32(FEntries.size()));
    // The buffer already holds 12 bytes of the end record (a signature and four 16-bit fields);
    // taking them off leaves the size of the central directory alone.
    Put32(directory, quint32(directory.size() - 4 - 2 - 2 - 2 - 2));
    Put32(directory, quint32(start));
    Put16(directory, 0);
    // The flush drains Qt's write buffer, so a late error such as a full disk is returned here.
    if (FFile.write(directory) != directory.size() || !FFile.flush())
        return false;
    FFile.close();
    return FFile.error() == QFileDevice::NoError;
}

} // namespace XlsxZip
