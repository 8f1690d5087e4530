#pragma once

// The report file's payload as sequential devices for its readers: inflated from the file as
// it is read, and, where the fast reader stopped, the general reader's view from there on.

#include <QByteArray>
#include <QIODevice>

#include <zlib.h>

#include <limits>

// What the system says of an open file: its length and the time it was last written, to
// tell a file written over in place while it is read (a copy over it, a synchronising
// folder, a network share) from the file that was opened.
struct TQsVpxFileStamp
{
    int Handle = -1; // none: nothing is watched
    qint64 Size = -1;
    qint64 Modified = 0; // nanoseconds
    static TQsVpxFileStamp Of(int Handle);
    // The file behind Handle is no longer as it was stamped.
    bool Changed() const;
};

// The payload as a sequential device, inflated as the XML reader asks for it: never more
// than the header claims, and the stream must end exactly there with nothing after it. The
// compressed bytes are either all in memory or read from a file a piece at a time, so that
// opening a long file reads no more of it than its first pages need.
class TQsVpxInflateDevice : public QIODevice
{
public:
    // Over the bytes of Data from Offset on.
    TQsVpxInflateDevice(const QByteArray &Data, qint64 Offset, quint32 Claimed);
    // Over Source (a file, positioned here at Offset), which must outlive the device; the file
    // must stay as Stamp has it.
    TQsVpxInflateDevice(QIODevice *Source, qint64 Offset, quint32 Claimed, const TQsVpxFileStamp &Stamp = {});
    ~TQsVpxInflateDevice() override;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return FEnded || FFailed; }
    bool Failed() const { return FFailed; }
    // What one element may still take from here on: the XML reader gathers an element's
    // text whole before it hands it over, so its size is bounded here, as it is inflated.
    void AllowMore(qint64 Bytes) { FLimit = FProduced + Bytes; }
    bool OverLimit() const { return FOverLimit; }
    // The stream ended where the claim said, with no bytes after it.
    bool Complete() const { return FEnded && !FFailed; }
    qint64 Produced() const { return FProduced; }
    // The file was written over while it was read: the stream fails at the next piece.
    bool Changed() const { return FChanged; }
    // The bytes handed out so far (a read that failed hands out none), and their adler32.
    qint64 Served() const { return FServed; }
    quint32 ServedAdler() const { return FServedAdler; }
    // No read inflates past At at once, and the adler32 of the payload up to At is kept once
    // it is reached (true, with it, from then on).
    void MarkAt(qint64 At) { FMarkAt = At; }
    bool AdlerAtMark(quint32 &Adler) const
    {
        Adler = FMarkAdler;
        return FMarked;
    }

protected:
    qint64 readData(char *Out, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The next piece of the file as zlib's input; false at its end (or when it fails to
    // read, which then reads as a truncated stream).
    bool Refill();

    static constexpr qsizetype kChunk = 256 * 1024;
    QIODevice *FSource = nullptr;
    TQsVpxFileStamp FStamp;
    QByteArray FData;
    quint32 FClaimed;
    z_stream FZ;
    qint64 FProduced = 0;
    qint64 FServed = 0;
    quint32 FServedAdler = 1;
    qint64 FMarkAt = -1;
    quint32 FMarkAdler = 1;
    bool FMarked = false;
    qint64 FLimit = std::numeric_limits<qint64>::max();
    bool FEnded = false;
    bool FFailed = false;
    bool FOverLimit = false;
    bool FChanged = false;
};

// A QIODevice that gives Lines line breaks, then Lead, then what Rest gives: the general
// reader's view of the payload from a point where the fast reader stopped, its lines
// counted as in the whole payload.
class TQsVpxResumeDevice : public QIODevice
{
public:
    TQsVpxResumeDevice(qint64 Lines, QByteArray Lead, QIODevice *Rest) : FLines(Lines), FLead(std::move(Lead)), FRest(Rest)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return FLines == 0 && FLeadPos == FLead.size() && FRest->atEnd(); }

protected:
    // Every read is filled as far as the three parts reach, as a read of the whole payload
    // would be: the XML reader takes a first read of fewer than four bytes for the end of
    // the document, and a short read at a seam must not tell it anything a whole read
    // would not.
    qint64 readData(char *Out, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FLines;
    QByteArray FLead;
    qsizetype FLeadPos = 0;
    QIODevice *FRest;
};
