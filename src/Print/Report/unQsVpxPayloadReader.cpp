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

TQsVpxPayloadReader::TQsVpxPayloadReader(const QByteArray &Data, quint32 Claimed) : FData(&Data), FClaimed(Claimed)
{
    FStream = std::make_unique<TQsVpxInflateDevice>(Data, QsVpxHeaderSize, Claimed);
    FFast = std::make_unique<TQsVpxFastReader>(FStream.get());
}

TQsVpxPayloadReader::TQsVpxPayloadReader(QIODevice *File, quint32 Claimed) : FFile(File), FClaimed(Claimed)
{
    FStream = std::make_unique<TQsVpxInflateDevice>(File, QsVpxHeaderSize, Claimed);
    FFast = std::make_unique<TQsVpxFastReader>(FStream.get());
}

TQsVpxPayloadReader::~TQsVpxPayloadReader() = default;

bool TQsVpxPayloadReader::ReadHead(QList<TQsFontSpec> &Fonts)
{
    if (FFast->ReadHead(Fonts) == TQsVpxFastReader::Read)
        return true;
    Fonts.clear();
    Resume(0, 1);
    return FGeneral->ReadHead(Fonts);
}

bool TQsVpxPayloadReader::ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar,
                                    bool &Done)
{
    if (FFast) {
        const size_t before = Pages.size();
        if (FFast->ReadPages(Pages, MaxPages, FontCount, PagesSoFar, Done) == TQsVpxFastReader::Read)
            return true;
        Resume(FFast->ResumeOffset(), FFast->ResumeLine());
        QList<TQsFontSpec> none;
        if (!FGeneral->ReadHead(none))
            return false;
        MaxPages -= int(Pages.size() - before);
    }
    return FGeneral->ReadPages(Pages, MaxPages, FontCount, PagesSoFar, Done);
}

const QString &TQsVpxPayloadReader::Detail() const
{
    return FGeneral ? FGeneral->Detail() : FNoDetail;
}

qint64 TQsVpxPayloadReader::Produced() const
{
    return FStream ? FStream->Produced() : 0;
}

void TQsVpxPayloadReader::Resume(qint64 Offset, qint64 Line)
{
    FFast.reset();
    QIODevice *source = nullptr;
    if (FData || FFile) {
        FStream = FData ? std::make_unique<TQsVpxInflateDevice>(*FData, QsVpxHeaderSize, FClaimed)
                        : std::make_unique<TQsVpxInflateDevice>(FFile, QsVpxHeaderSize, FClaimed);
        char skip[64 * 1024];
        for (qint64 left = Offset; left > 0;) {
            const qint64 got = FStream->read(skip, std::min<qint64>(left, sizeof skip));
            if (got <= 0)
                break;
            left -= got;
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
}
