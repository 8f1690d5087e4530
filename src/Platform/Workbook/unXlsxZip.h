#pragma once

// Writing the .xlsx package as a stream: a deflater whose output can be continued by
// another one's (each part ends on a byte boundary without closing the stream), and a zip
// writer that takes an entry's compressed bytes as they come. A sheet's rows are
// compressed while the sheet is built and copied into the package as they are, so a long
// sheet is never held, nor written out, uncompressed.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

namespace XlsxZip {

// The level the package's parts are compressed at: zlib's fastest, which reads back the same
// at some more bytes than its default and at a third of its time.
constexpr int PackageLevel = 1;

// Raw deflate output to a device. Parts written through Finish(false) end on a byte
// boundary with the stream still open, so that bytes of another stream may follow them
// and be read as one; Finish(true) ends the stream.
class TDeflater
{
public:
    explicit TDeflater(int Level = PackageLevel);
    ~TDeflater();
    TDeflater(const TDeflater &) = delete;
    TDeflater &operator=(const TDeflater &) = delete;

    bool Write(const char *Data, qint64 Size, QIODevice *Out);
    bool Finish(bool Last, QIODevice *Out);

    quint32 Crc() const { return FCrc; }
    quint64 Size() const { return FSize; }             // bytes taken in
    quint64 CompressedSize() const { return FCompressed; } // bytes given out

private:
    bool Run(const char *Data, qint64 Size, int Flush, QIODevice *Out);
    struct TState;
    std::unique_ptr<TState> FState;
    quint32 FCrc = 0;
    quint64 FSize = 0;
    quint64 FCompressed = 0;
};

// A device that compresses what is written to it into Out (for the XML writer).
class TDeflateDevice : public QIODevice
{
public:
    TDeflateDevice(TDeflater *Deflater, QIODevice *Out) : FDeflater(Deflater), FOut(Out) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Data, qint64 Size) override { return FDeflater->Write(Data, Size, FOut) ? Size : -1; }

private:
    TDeflater *FDeflater;
    QIODevice *FOut;
};

// The CRC of two pieces one after the other, from each one's CRC (zlib's combine).
quint32 CombineCrc(quint32 First, quint32 Second, quint64 SecondSize);

// A zip archive written front to back: each entry's local header is written first and
// completed once its data is in. Entries and the archive stay under 4 GB (no zip64).
class TZipWriter
{
public:
    bool Open(const QString &Path);
    QIODevice *Device() { return &FFile; }
    QString ErrorString() const { return FError.isEmpty() ? FFile.errorString() : FError; }

    // An entry whose deflated bytes the caller writes to Device() and whose CRC and sizes
    // it gives at the end.
    bool BeginEntry(const QByteArray &Name);
    bool EndEntry(quint32 Crc, quint64 CompressedSize, quint64 Size);
    // A whole entry from memory.
    bool AddEntry(const QByteArray &Name, const QByteArray &Data);
    // Writes the central directory and closes the file.
    bool Close();

private:
    struct TEntry
    {
        QByteArray Name;
        quint32 Crc = 0;
        quint64 CompressedSize = 0;
        quint64 Size = 0;
        quint64 Offset = 0;
    };
    bool Fail(const QString &Message);
    QFile FFile;
    std::vector<TEntry> FEntries;
    quint16 FTime = 0;
    quint16 FDate = 0;
    QString FError;
};

} // namespace XlsxZip
