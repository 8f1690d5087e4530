#pragma once

#include "unQsPreparedReport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include "unQsVpxDevices.h"

#include <memory>
#include <vector>

class QBuffer;
class QIODevice;
class TQsVpxFastReader;
class TQsVpxReader;

// Reads the payload with the fast reader for as long as it is in the engine's form, and with
// the general reader from where it is not.
class TQsVpxPayloadReader
{
public:
    // Over a whole payload in memory.
    explicit TQsVpxPayloadReader(const QByteArray &Xml);
    // Over the payload of a file's bytes, inflated as it is read.
    TQsVpxPayloadReader(const QByteArray &Data, quint32 Claimed);
    // Over the payload of a file (which must outlive the reader), read as it is inflated;
    // the file must stay as Stamp has it.
    TQsVpxPayloadReader(QIODevice *File, quint32 Claimed, const TQsVpxFileStamp &Stamp = {});
    ~TQsVpxPayloadReader();
    TQsVpxPayloadReader(const TQsVpxPayloadReader &) = delete;
    TQsVpxPayloadReader &operator=(const TQsVpxPayloadReader &) = delete;

    bool ReadHead(QList<TQsFontSpec> &Fonts);
    bool ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done);
    const QString &Detail() const;
    qint64 Produced() const;

private:
    // The general reader takes over at Offset of the payload, where line Line stands; from
    // the start, it reads the payload as it is. The payload is inflated again from its start
    // for it, and what comes before Offset must be what the fast reader was given: false,
    // with the reason, when the file was written over meanwhile.
    bool Resume(qint64 Offset, qint64 Line);

    QByteArray FXml;
    const QByteArray *FData = nullptr;
    QIODevice *FFile = nullptr;
    quint32 FClaimed = 0;
    TQsVpxFileStamp FStamp;
    std::unique_ptr<TQsVpxInflateDevice> FStream;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<TQsVpxResumeDevice> FResume;
    std::unique_ptr<TQsVpxFastReader> FFast;
    std::unique_ptr<TQsVpxReader> FGeneral;
    QString FDetail; // what stopped the reader before the general reader took over
};
