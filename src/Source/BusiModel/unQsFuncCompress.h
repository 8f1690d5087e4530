#pragma once

// The payload of the project file and of the exports: a 4-byte little-endian length of the
// plain bytes, then their zlib stream (RFC 1950 header, deflate data, Adler-32 trailer).
// Whole buffers are deflated and inflated by libdeflate (several times faster than zlib, and
// any zlib reader takes its streams); zlib inflates a payload that arrives in pieces, and
// says what is wrong with one that libdeflate refuses.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class QIODevice;
class TEnCryption;

// The largest plain text a payload may announce. A project text is a few megabytes; a
// length beyond this is a damaged file, not a project.
inline constexpr quint32 MaxPayloadPlainSize = 1u << 30;

// The compression level of the project file's payload: the fastest. Any level reads
// back the same, and at the default level compressing took two thirds of a save of a
// large project, for a file only a sixth smaller.
inline constexpr int ProjectPayloadLevel = 1;
// What the exports use: zlib's default level.
inline constexpr int DefaultPayloadLevel = -1;

// The length of the whole source, then its zlib stream at Level (0-9, or -1 for zlib's
// default); the source's position is put back. Raises EQsError when the source cannot be
// read or is too large for the length.
QByteArray CompressToString(QIODevice *Source);
QByteArray CompressToString(const QByteArray &Source, int Level = DefaultPayloadLevel);

// The plain bytes of a payload. The stated length is checked against MaxPayloadPlainSize
// and against what the compressed bytes can possibly hold before anything is allocated;
// the stream is inflated in chunks and must end with exactly that many bytes. Raises
// EQsError for a block shorter than its length field, a length out of bounds, a stream that
// does not inflate, or one that yields fewer or more bytes than stated.
QByteArray DecompressString(const QByteArray &Block);
// DecompressString with the plain bytes appended to Out, which makes room at once for them
// and Reserve bytes more.
void InflatePayload(QByteArrayView Block, QByteArray &Out, qsizetype Reserve = 0);

// The plain bytes of a payload that arrives in pieces, appended to Out as the pieces come:
// the checks and the failures of DecompressString. PackedSize is the size of the whole
// payload, its length field included; Out makes room at once for the stated length and
// Reserve bytes more (what the caller appends after it).
class TPayloadInflater
{
public:
    TPayloadInflater(QByteArray &Out, qint64 PackedSize, qsizetype Reserve = 0);
    ~TPayloadInflater();
    TPayloadInflater(const TPayloadInflater &) = delete;
    TPayloadInflater &operator=(const TPayloadInflater &) = delete;

    void Feed(const char *Data, qsizetype Size);
    // Raises unless the stream ended with exactly the stated number of bytes.
    void Finish();

private:
    void Start();
    void Inflate(const char *Data, qsizetype Size);

    QByteArray &FOut;
    qint64 FPacked;
    qsizetype FReserve;
    qsizetype FStart;
    char FHead[4] = {};
    int FHeadSize = 0;
    quint32 FLength = 0;
    bool FStarted = false;
    bool FEnded = false;
    int FCode = 0;
    struct TStream;
    std::unique_ptr<TStream> FStream;
};

// The project text of an enciphered payload, Text being its Base64 form, appended to Out:
// deciphered into one buffer of the packed bytes, then inflated straight into Out, which
// makes room for the text and Reserve bytes more at once. Raises EQsError as
// DecompressString does, and for a text the cipher refuses.
void DecipherInflateText(TEnCryption &Cipher, QByteArrayView Text, QByteArray &Out, qsizetype Reserve = 0);
// DecipherInflateText of a text that is not needed afterwards: the packed bytes are
// deciphered over the text itself, which is left overwritten, whatever the outcome.
void DecipherInflateTextInPlace(TEnCryption &Cipher, char *Text, qsizetype Size, QByteArray &Out,
                                qsizetype Reserve = 0);

// The bytes from the device's position to its end are Base64 text: they are deciphered
// with Cipher and inflated, the device is cut at that position, the plain bytes are
// written there and the position is put back to their start. The device must be a file
// or a buffer opened for reading and writing. Raises EQsError on any failure; the device
// is cut only after the plain bytes are known.
void DecipherInflateTail(TEnCryption &Cipher, QIODevice *File);
// Cuts a file or a buffer at Pos; false for any other device or when the cut fails.
bool TruncateDevice(QIODevice *Device, qint64 Pos);
