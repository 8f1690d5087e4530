#pragma once

// The report file's payload as sequential devices for its readers: inflated from the file as
// it is read, and, where the fast reader stopped, the general reader's view from there on.

#include <QByteArray>
#include <QIODevice>

#include <zlib.h>

#include <limits>

// The payload as a sequential device, inflated as the XML reader asks for it: never more
// than the header claims, and the stream must end exactly there with nothing after it. The
// compressed bytes are either all in memory or read from a file a piece at a time, so that
// opening a long file reads no more of it than its first pages need.
class TQsVpxInflateDevice : public QIODevice
{
public:
    // Over the bytes of Data from Offset on.
    TQsVpxInflateDevice(const QByteArray &Data, qint64 Offset, quint32 Claimed);
    // Over Source (a file, positioned here at Offset), which must outlive the device.
    TQsVpxInflateDevice(QIODevice *Source, qint64 Offset, quint32 Claimed);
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

protected:
    qint64 readData(char *Out, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The next piece of the file as zlib's input; false at its end (or when it fails to
    // read, which then reads as a truncated stream).
    bool Refill();

    static constexpr qsizetype kChunk = 256 * 1024;
    QIODevice *FSource = nullptr;
    QByteArray FData;
    quint32 FClaimed;
    z_stream FZ;
    qint64 FProduced = 0;
    qint64 FLimit = std::numeric_limits<qint64>::max();
    bool FEnded = false;
    bool FFailed = false;
    bool FOverLimit = false;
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
