#pragma once

#include "unQsPreparedReport.h"
#include "unQsVpxDevices.h"
#include "unQsVpxFormat.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Reading the payload through QXmlStreamReader costs far more than inflating it. The engine
// writes one form only: each element on a line of its own, its attributes in a fixed order
// in double quotes, text escaped as the writer escapes it, pictures in Base64. TQsVpxFastReader reads
// that form straight from the inflated bytes. Whatever it does not recognise as that form
// (another order, a comment, a reference it does not write, a value or page beyond a bound)
// it does not judge: it stops where the page began and the general reader takes over from
// there, so that every file reads, or is refused, exactly as the general reader has it.
// Its bounds are the format's, counted from each element's first byte; the general reader's
// are the same with room for what its XML reader reads ahead, so never tighter.
class TQsVpxFastReader
{
public:
    enum TResult { Read, Stopped };

    // Over a whole payload in memory, or over the inflating stream.
    explicit TQsVpxFastReader(const QByteArray &Whole) : FBuf(Whole), FEof(true) {}
    explicit TQsVpxFastReader(TQsVpxInflateDevice *Stream) : FStream(Stream) {}

    // Reads the root and the font table; Stopped with nothing taken when the payload does
    // not begin as the engine writes it.
    TResult ReadHead(QList<TQsFontSpec> &Fonts);
    TResult ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done);
    // Where the general reader is to take over after Stopped: the offset in the payload and
    // the line (from 1) that stands there.
    qint64 ResumeOffset() const { return FResumeOffset; }
    qint64 ResumeLine() const { return FResumeLine; }
    // Over the stream: whether the payload from the start to ResumeOffset, as a stream read
    // again gives it with the adler32 Adler, is what this reader was given. The bytes from
    // ResumeOffset on are still in hand, and the stream's check covers all it gave.
    bool SameBefore(quint32 Adler) const;

private:
    static constexpr qint64 kElementBytes = QsVpxElementBytes;
    static constexpr qint64 kImageBytes = QsVpxImageElementBytes;
    static constexpr qint64 kHeadBytes = 1 << 20;
    static constexpr qint64 kChunk = 256 * 1024;

    // Brings more bytes into the buffer, dropping those before FPos, except those of the
    // page being read, from where the general reader would take over; false at the end.
    bool More()
    {
        if (FEof)
            return false;
        const qsizetype done = std::min<qsizetype>(FPos, qsizetype(FResumeOffset - FBase));
        if (done > 0 && (done >= (1 << 20) || done == FBuf.size())) {
            // Moved down in place, so that the buffer keeps its memory: one that gives up its
            // front is made anew as it grows, each time of memory the system must clear.
            char *const data = FBuf.data();
            std::memmove(data, data + done, size_t(FBuf.size() - done));
            FBuf.truncate(FBuf.size() - done);
            FBase += done;
            FPos -= done;
        }
        const qsizetype old = FBuf.size();
        FBuf.resize(old + kChunk);
        const qint64 got = FStream->read(FBuf.data() + old, kChunk);
        FBuf.resize(old + std::max<qint64>(got, 0));
        if (got <= 0) {
            FEof = true;
            return false;
        }
        return true;
    }
    qsizetype Avail() const { return FBuf.size() - FPos; }
    // The offset from FPos of the first C at or after From, reading on while fewer than
    // Allowance bytes from FPos are in hand; -1 when there is none within them.
    qsizetype Find(char C, qsizetype From, qint64 Allowance)
    {
        for (;;) {
            const qsizetype avail = Avail();
            if (From < avail) {
                const void *hit = std::memchr(FBuf.constData() + FPos + From, C, size_t(avail - From));
                if (hit)
                    return static_cast<const char *>(hit) - (FBuf.constData() + FPos);
                From = avail;
            }
            if (avail >= Allowance || !More())
                return -1;
        }
    }
    // Skips the breaks and spaces before the next element, within Allowance.
    bool SkipSpace(qint64 Allowance)
    {
        for (;;) {
            const char *p = FBuf.constData() + FPos;
            const char *const end = FBuf.constData() + FBuf.size();
            while (p < end && (*p == '\n' || *p == ' ' || *p == '\t')) {
                FLine += *p == '\n';
                ++p;
            }
            FSkipped += p - (FBuf.constData() + FPos);
            FPos = p - FBuf.constData();
            if (FPos < FBuf.size())
                return FSkipped < Allowance;
            if (FSkipped >= Allowance || !More())
                return false;
        }
    }
    // Decodes UTF-8 (the references the engine writes resolved) into Out, which has room
    // for End - P units (no text takes more units than it has bytes); the units written, or
    // -1 on anything else: a byte XML does not allow, another reference, a sequence that is
    // not UTF-8.
    static qsizetype Decode(const char *P, const char *End, char16_t *Out, bool Content, qint64 &Lines);
    // An attribute's value as it stands in the buffer, decoded only where it must be.
    struct TValue
    {
        const char *Begin, *End;
        int Slot;
    };
    // The attributes Names, in that order, of the start tag in [P, End) whose name has been
    // read.
    bool Attributes(const char *&P, const char *End, std::initializer_list<std::string_view> Names, TValue *Values);
    // The value decoded, a view into FValues.
    bool Text(const TValue &V, QStringView &Out)
    {
        qint64 lines = 0;
        std::u16string &value = FValues[V.Slot];
        value.resize(size_t(V.End - V.Begin));
        const qsizetype n = Decode(V.Begin, V.End, value.data(), false, lines);
        if (n < 0)
            return false;
        value.resize(size_t(n));
        Out = QStringView(value.data(), qsizetype(value.size()));
        return true;
    }
    // The checks of the general reader, with the engine's forms of a number and a colour
    // read from the bytes, and every other through the same conversion as there.
    bool Num(const TValue &V, double &Out, double Min = -QsVpxMaxCoord, double Max = QsVpxMaxCoord);
    bool Whole(const TValue &V, int &Out, int Min, int Max);
    bool Color(const TValue &V, QRgb &Out, bool AllowEmpty);
    bool ReadPage(TQsPreparedPage &Page, int FontCount);

    QByteArray FBuf;
    qsizetype FPos = 0;
    qint64 FBase = 0; // the payload's offset of FBuf[0]
    qint64 FLine = 1;
    qint64 FSkipped = 0;
    bool FEof = false;
    TQsVpxInflateDevice *FStream = nullptr;
    qint64 FResumeOffset = 0;
    qint64 FResumeLine = 1;
    std::u16string FValues[16];
    std::u16string FText; // a short text, decoded
    // A text of more bytes than this is decoded where it goes.
    static constexpr qsizetype kLongText = 4096;
};
