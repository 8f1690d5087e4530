#include "unQsVpxLoader.h"

#include "unQsHeapTopKept.h"
#include "unQsVpxDevices.h"
#include "unQsVpxFormat.h"
#include "unQsVpxPayloadReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <vector>

QString VpxDamagedMessage(const QString &FileName)
{
    return QStringLiteral("报表文件“%1”已损坏或不是本程序的报表文件，无法打开。").arg(QFileInfo(FileName).fileName());
}

struct TQsVpxLoader::TImpl
{
    QByteArray Data;
    // The file being read, when it is read as it is inflated: it goes before the reader,
    // which reads from it.
    std::unique_ptr<QFile> File;
    std::unique_ptr<TQsVpxPayloadReader> Reader;
    // While the file is read, the buffers of its pages (a picture's bytes, a page on its way
    // to the store) come from the heap and go back to it, not each from a mapping of its own
    // that the system zeroes anew.
    std::unique_ptr<TQsHeapTopKept> Heap;
    TQsPreparedReport *Report = nullptr;
    QString FileName;
    QString Detail;
    std::vector<int> FontMap; // the file's font ids to the report's
    int Pages = 0;
    qint64 Inflated = 0;
    qint64 Payload = 0;
    bool Done = false;
    bool Failed = false;
};

TQsVpxLoader::TQsVpxLoader() : F(std::make_unique<TImpl>()) {}

TQsVpxLoader::~TQsVpxLoader() = default;

bool TQsVpxLoader::Fail(QString Detail, QString &Error)
{
    if (F->Reader)
        F->Inflated = F->Reader->Produced();
    F->Failed = true;
    F->Detail = std::move(Detail);
    F->Reader.reset();
    F->Data.clear();
    F->File.reset();
    F->Heap.reset();
    if (F->Report)
        F->Report->Clear();
    Error = VpxDamagedMessage(F->FileName) + QStringLiteral("（%1）").arg(F->Detail);
    return false;
}

bool TQsVpxLoader::Open(const QString &FileName, TQsPreparedReport &Report, QString &Error)
{
    Report.Clear();
    F = std::make_unique<TImpl>();
    F->FileName = FileName;
    F->Report = &Report;
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly)) {
        F->Failed = true;
        Error = QStringLiteral("无法打开报表文件“%1”：%2").arg(FileName, file->errorString());
        return false;
    }
    // What the system says of the file as it is opened: it must stay so while it is read.
    const TQsVpxFileStamp stamp = TQsVpxFileStamp::Of(file->handle());
    // The compressed part is never larger than what it may hold, plus zlib's own overhead.
    if (file->size() > qint64(QsVpxMaxPayload) + 1024 * 1024)
        return Fail(QStringLiteral("文件过大"), Error);
    // The header is checked before the rest is read.
    const QByteArray head = file->read(QsVpxHeaderSize);
    const QString fault = VpxHeaderFault(head, file->size() - QsVpxHeaderSize);
    if (!fault.isEmpty())
        return Fail(fault, Error);
    try {
        F->Heap = std::make_unique<TQsHeapTopKept>();
        // What cannot go back to its start (a pipe) is read whole; a file is read as its
        // pages are, so that its first pages show without the rest of it read into memory.
        if (file->isSequential()) {
            QByteArray data = head + file->readAll();
            return OpenData(data, Report, Error, FileName);
        }
        F->Payload = VpxClaimedLength(head);
        F->File = std::move(file);
        F->Reader = std::make_unique<TQsVpxPayloadReader>(F->File.get(), quint32(F->Payload), stamp);
        return ReadHead(Error);
    } catch (const std::bad_alloc &) {
        return Fail(QStringLiteral("内存不足"), Error);
    }
}

bool TQsVpxLoader::ReadHead(QString &Error)
{
    QList<TQsFontSpec> fonts;
    if (!F->Reader->ReadHead(fonts))
        return Fail(F->Reader->Detail(), Error);
    for (const TQsFontSpec &font : fonts)
        F->FontMap.push_back(F->Report->FontIndex(font));
    return true;
}

bool TQsVpxLoader::OpenData(const QByteArray &Data, TQsPreparedReport &Report, QString &Error, const QString &FileName)
{
    Report.Clear();
    F = std::make_unique<TImpl>();
    F->FileName = FileName;
    F->Report = &Report;
    const QString fault = VpxHeaderFault(Data, Data.size() - QsVpxHeaderSize);
    if (!fault.isEmpty())
        return Fail(fault, Error);
    const quint32 claimed = VpxClaimedLength(Data);
    F->Payload = claimed;
    try {
        F->Heap = std::make_unique<TQsHeapTopKept>();
        F->Data = Data;
        F->Reader = std::make_unique<TQsVpxPayloadReader>(F->Data, claimed);
        return ReadHead(Error);
    } catch (const std::bad_alloc &) {
        return Fail(QStringLiteral("内存不足"), Error);
    }
}

bool TQsVpxLoader::ReadPages(int MaxPages, QString &Error)
{
    if (F->Failed || !F->Reader)
        return false;
    if (F->Done)
        return true;
    try {
        // The pages are handed to the report a window's worth at a time, so that those
        // beyond its window go to the store as they are read: what a file costs in memory
        // stays a window of pages, however many it holds. Pages that hold much (large
        // pictures, long texts) go sooner, half the window's bytes at a time.
        std::vector<TQsPreparedPage> pages;
        bool done = false;
        for (int left = MaxPages; left > 0 && !done;) {
            pages.clear();
            qint64 held = 0;
            while (left > 0 && !done && int(pages.size()) < QsPreparedPageWindow && held < QsPreparedWindowBytes / 2) {
                const size_t before = pages.size();
                if (!F->Reader->ReadPages(pages, 1, int(F->FontMap.size()), F->Pages, done))
                    return Fail(F->Reader->Detail(), Error);
                --left;
                for (size_t i = before; i < pages.size(); ++i)
                    held += PageHeldBytes(pages[i]);
            }
            for (TQsPreparedPage &read : pages) {
                TQsPreparedPage &page = F->Report->AddPage(read.Width, read.Height, read.Paper, read.Orientation);
                for (TQsDisplayItem &it : read.Items)
                    if (it.Kind == TQsItemKind::Text)
                        it.Font = F->FontMap[size_t(it.Font)];
                page.Items = std::move(read.Items);
            }
            if (const QString store = F->Report->StoreError(); !store.isEmpty()) {
                // The file is sound; the temporary folder took no more of its pages.
                Fail(store, Error);
                Error = store;
                return false;
            }
        }
        F->Inflated = F->Reader->Produced();
        if (done) {
            F->Done = true;
            F->Reader.reset();
            F->Data.clear();
            F->File.reset();
            F->Heap.reset();
        }
    } catch (const std::bad_alloc &) {
        return Fail(QStringLiteral("内存不足"), Error);
    }
    return true;
}

bool TQsVpxLoader::Done() const
{
    return F->Done;
}

bool TQsVpxLoader::Failed() const
{
    return F->Failed;
}

int TQsVpxLoader::PagesRead() const
{
    return F->Pages;
}

qint64 TQsVpxLoader::InflatedBytes() const
{
    return F->Reader ? F->Reader->Produced() : F->Inflated;
}

qint64 TQsVpxLoader::PayloadBytes() const
{
    return F->Payload;
}

const QString &TQsVpxLoader::Detail() const
{
    return F->Detail;
}
