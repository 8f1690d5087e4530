/*
 * Inflates a zlib stream on demand for a reader, checking it against the claimed length, an
 * adjustable limit and the stamp of its source file. A read first asks zlib for output and fetches
 * the next chunk of the file only once zlib has used up its input. Failure is kept: after it every
 * further readData gives -1. The second device joins line breaks, a run of bytes and another
 * device into one sequence.
 */
#include "unQsVpxDevices.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

TQsVpxFileStamp TQsVpxFileStamp::Of(int Handle)
{
    // A negative handle, or one fstat refuses, leaves the stamp with Handle -1, which Changed
    // takes as nothing to watch.
    TQsVpxFileStamp stamp;
    struct stat st;
    if (Handle >= 0 && ::fstat(Handle, &st) == 0) {
        stamp.Handle = Handle;
        stamp.Size = qint64(st.st_size);
        stamp.Modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

bool TQsVpxFileStamp::Changed() const
{
    if (Handle < 0)
        return false;
    const TQsVpxFileStamp now = Of(Handle);
    // A file that can no longer be queried counts as changed too.
    return now.Handle < 0 || now.Size != Size || now.Modified != Modified;
}

TQsVpxInflateDevice::TQsVpxInflateDevice(const QByteArray &Data, qint64 Offset, quint32 Claimed)
    : FData(Data), FClaimed(Claimed)
{
    // inflateInit reads the allocator and input fields, so they must be set before it: null
    // allocators select zlib's own.
    std::memset(&FZ, 0, sizeof FZ);
    FFailed = inflateInit(&FZ) != Z_OK;
    FZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(FData.constData()) + Offset);
    FZ.avail_in = uInt(FData.size() - Offset);
    open(QIODevice::ReadOnly);
}

TQsVpxInflateDevice::TQsVpxInflateDevice(QIODevice *Source, qint64 Offset, quint32 Claimed, const TQsVpxFileStamp &Stamp)
    : FSource(Source), FStamp(Stamp), FClaimed(Claimed)
{
    std::memset(&FZ, 0, sizeof FZ);
    // No input is set here: avail_in stays 0, so the first read goes to Refill.
    FFailed = inflateInit(&FZ) != Z_OK || !FSource->seek(Offset);
    open(QIODevice::ReadOnly);
}

TQsVpxInflateDevice::~TQsVpxInflateDevice()
{
    inflateEnd(&FZ);
}

qint64 TQsVpxInflateDevice::readData(char *Out, qint64 MaxSize)
{
    if (FFailed || FEnded || MaxSize <= 0)
        return FFailed ? -1 : 0;
    if (FProduced >= FLimit) {
        FFailed = FOverLimit = true;
        return -1;
    }
    const qint64 room = std::min(qint64(FClaimed), FLimit) - FProduced;
    char probe;
    // At the claim, one more byte may only show that the stream ends there.
    const bool probing = FProduced == qint64(FClaimed);
    FZ.next_out = reinterpret_cast<Bytef *>(probing ? &probe : Out);
    qint64 most = std::min<qint64>(std::min<qint64>(MaxSize, room), 1 << 20);
    // Cut at the mark, so that zlib's running check can be taken exactly there: with the mark at
    // 100 and 60 produced, at most 40 bytes come.
    if (FMarkAt > FProduced)
        most = std::min(most, FMarkAt - FProduced);
    FZ.avail_out = uInt(probing ? 1 : most);
    const uInt before = FZ.avail_out;
    int rc = Z_OK;
    while (FZ.avail_out == before) {
        // zlib may still hold output when it has taken all its input: it is asked
        // first, and given the file's next piece only when it needs one.
        rc = inflate(&FZ, Z_NO_FLUSH);
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        if (FZ.avail_out != before)
            break;
        // With the input used up, only a new chunk keeps the loop going; with input left,
        // Z_BUF_ERROR means no progress can be made.
        if (FZ.avail_in == 0 ? !Refill() : rc == Z_BUF_ERROR)
            break;
    }
    const qint64 got = qint64(before - FZ.avail_out);
    if (probing && got) {
        FFailed = true; // more than claimed
        return -1;
    }
    FProduced += got;
    if (rc == Z_STREAM_END) {
        FEnded = true;
        // Refill serves as a test here: if it brings another chunk, bytes follow the stream's end.
        if (FProduced != qint64(FClaimed) || FZ.avail_in != 0 || Refill())
            FFailed = true;
    } else if (rc != Z_OK || (got == 0 && FZ.avail_in == 0)) {
        FFailed = true; // damaged or truncated
    }
    if (FFailed)
        return -1;
    // FServed trails FProduced on a failed read, as only bytes really handed out are counted.
    if (got > 0) {
        FServed += got;
        FServedAdler = quint32(FZ.adler); // zlib's check of all it gave so far
        if (FProduced == FMarkAt) {
            FMarkAdler = FServedAdler;
            FMarked = true;
        }
    }
    return got;
}

bool TQsVpxInflateDevice::Refill()
{
    if (!FSource)
        return false;
    if (FData.size() != kChunk)
        FData.resize(kChunk);
    const qint64 got = FSource->read(FData.data(), kChunk);
    // Looked at after the read: whatever wrote over the file had stamped it before its bytes
    // could be read.
    if (FStamp.Changed()) {
        FChanged = FFailed = true;
        return false;
    }
    if (got <= 0)
        return false;
    FZ.next_in = reinterpret_cast<Bytef *>(FData.data());
    FZ.avail_in = uInt(got);
    return true;
}

// With three line breaks left and a lead of "ab", a read of four gives the breaks and 'a'; 'b'
// opens the next read.
qint64 TQsVpxResumeDevice::readData(char *Out, qint64 MaxSize)
{
    qint64 done = 0;
    if (FLines > 0 && done < MaxSize) {
        const qint64 n = std::min(FLines, MaxSize - done);
        std::memset(Out + done, '\n', size_t(n));
        FLines -= n;
        done += n;
    }
    if (FLeadPos < FLead.size() && done < MaxSize) {
        const qint64 n = std::min<qint64>(FLead.size() - FLeadPos, MaxSize - done);
        std::memcpy(Out + done, FLead.constData() + FLeadPos, size_t(n));
        FLeadPos += n;
        done += n;
    }
    while (done < MaxSize) {
        const qint64 got = FRest->read(Out + done, MaxSize - done);
        // After some bytes, an end or error of FRest is held back, and the next read asks again.
        if (got <= 0)
            return done > 0 ? done : got;
        done += got;
    }
    return done;
}
