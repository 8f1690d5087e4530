/*
 * Reads a payload with the fast reader until that stops, then with the general reader for good.
 * Resume makes the switch: it opens the payload anew, passes over what was already read, and sets
 * the general reader on the rest. FFast is there before the switch and FGeneral after it, and
 * calls go by which one is present, so ReadHead must come before ReadPages.
 */
#include "unQsVpxPayloadReader.h"

#include "unQsVpxDevices.h"
#include "unQsVpxFastReader.h"
#include "unQsVpxFormat.h"
#include "unQsVpxReader.h"

#include <QBuffer>

#include <algorithm>

TQsVpxPayloadReader::TQsVpxPayloadReader(const QByteArray &Xml) : FXml(Xml), FFast(std::make_unique<TQsVpxFastReader>(Xml))
{
}

// Only the address of Data is kept, and Resume inflates from it again, so Data must outlive the
// reader.
TQsVpxPayloadReader::TQsVpxPayloadReader(const QByteArray &Data, quint32 Claimed) : FData(&Data), FClaimed(Claimed)
{
    FStream = std::make_unique<TQsVpxInflateDevice>(Data, QsVpxHeaderSize, Claimed);
    FFast = std::make_unique<TQsVpxFastReader>(FStream.get());
}

TQsVpxPayloadReader::TQsVpxPayloadReader(QIODevice *File, quint32 Claimed, const TQsVpxFileStamp &Stamp)
    : FFile(File), FClaimed(Claimed), FStamp(Stamp)
{
    FStream = std::make_unique<TQsVpxInflateDevice>(File, QsVpxHeaderSize, Claimed, Stamp);
    FFast = std::make_unique<TQsVpxFastReader>(FStream.get());
}

TQsVpxPayloadReader::~TQsVpxPayloadReader() = default;

bool TQsVpxPayloadReader::ReadHead(QList<TQsFontSpec> &Fonts)
{
    if (FFast->ReadHead(Fonts) == TQsVpxFastReader::Read)
        return true;
    // The general reader starts over at the first byte, so fonts left in the list could stand in
    // it twice.
    Fonts.clear();
    return Resume(0, 1) && FGeneral->ReadHead(Fonts);
}

bool TQsVpxPayloadReader::ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar,
                                    bool &Done)
{
    if (FFast) {
        const size_t before = Pages.size();
        if (FFast->ReadPages(Pages, MaxPages, FontCount, PagesSoFar, Done) == TQsVpxFastReader::Read)
            return true;
        QList<TQsFontSpec> none;
        // The head read here is the empty one that Resume puts before the pages; the real number
        // of fonts still comes in FontCount.
        if (!Resume(FFast->ResumeOffset(), FFast->ResumeLine()) || !FGeneral->ReadHead(none))
            return false;
        // Asked for 10 pages with 4 already read, the general reader may add 6.
        MaxPages -= int(Pages.size() - before);
    }
    return FGeneral->ReadPages(Pages, MaxPages, FontCount, PagesSoFar, Done);
}

const QString &TQsVpxPayloadReader::Detail() const
{
    return FGeneral ? FGeneral->Detail() : FDetail;
}

qint64 TQsVpxPayloadReader::Produced() const
{
    return FStream ? FStream->Produced() : 0;
}

namespace {

const QString kChanged = QStringLiteral("文件在读取时被改动");

} // namespace

bool TQsVpxPayloadReader::Resume(qint64 Offset, qint64 Line)
{
    // Taken out of FFast so that later calls go to the general reader, yet kept to the end of this
    // function for SameBefore.
    const std::unique_ptr<TQsVpxFastReader> fast = std::move(FFast);
    QIODevice *source = nullptr;
    if (FData || FFile) {
        // A file that was written over is refused as it stands: what the fast reader took
        // came from the old one, and what would follow from the new.
        if (FStream->Changed()) {
            FDetail = kChanged;
            return false;
        }
        // The fast reader's stream stays until what it gave is compared.
        const std::unique_ptr<TQsVpxInflateDevice> read = std::move(FStream);
        FStream = FData ? std::make_unique<TQsVpxInflateDevice>(*FData, QsVpxHeaderSize, FClaimed)
                        : std::make_unique<TQsVpxInflateDevice>(FFile, QsVpxHeaderSize, FClaimed, FStamp);
        // Marked before any read, so that the checksum at Offset can be had once the skipping
        // reaches it.
        FStream->MarkAt(Offset);
        char skip[64 * 1024];
        for (qint64 left = Offset; left > 0;) {
            const qint64 got = FStream->read(skip, std::min<qint64>(left, sizeof skip));
            if (got <= 0)
                break;
            left -= got;
        }
        // The bytes skipped are those the fast reader read: else the file changed, even
        // where the system says nothing of it (a copy of the same length that kept the
        // old time).
        quint32 before = 0;
        if (Offset > 0 && (!FStream->AdlerAtMark(before) || !fast->SameBefore(before))) {
            FDetail = kChanged;
            return false;
        }
        source = FStream.get();
    } else {
        FBuffer = std::make_unique<QBuffer>();
        FBuffer->setData(FXml);
        FBuffer->open(QIODevice::ReadOnly);
        FBuffer->seek(Offset);
        source = FBuffer.get();
    }
    if (Offset > 0) {
        FResume = std::make_unique<TQsVpxResumeDevice>(Line - 1, QByteArrayLiteral("<vpx version=\"1\"><fonts></fonts>"), source);
        source = FResume.get();
    }
    FGeneral = std::make_unique<TQsVpxReader>(source, FStream.get());
    return true;
}
