#include "unQsPageStore.h"

#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QTemporaryFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>

TQsPageStore::TQsPageStore() = default;
TQsPageStore::~TQsPageStore() = default;

// The message names the temporary folder: the disk that is full is that one's.
void TQsPageStore::Fail(int Cause)
{
    FFailed = true;
    if (!FError.isEmpty())
        return;
    const QString folder = PrivateTempFolder();
    FError = TemporaryFolderFailureMessage(WriteFailureOf(Cause), folder);
    if (FError.isEmpty())
        FError = Cause ? QStringLiteral("报表的页无法写入临时文件夹：%1（%2）")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(Cause)))
                       : QStringLiteral("报表的页无法写入临时文件夹：%1").arg(folder);
}

int TQsPageStore::Handle()
{
    if (!FFile && !FFailed) {
        FFile = std::make_unique<QTemporaryFile>(PrivateTempFolder() + QStringLiteral("qsreport-XXXXXX.pages"));
        errno = 0;
        if (!FFile->open()) {
            const int cause = errno;
            FFile.reset();
            Fail(cause);
        }
    }
    return FFile ? FFile->handle() : -1;
}

// The file is written and read past QFile's buffer: a write the system refused is known
// at once, and never taken for a page on disk.
bool TQsPageStore::Append(const QByteArray &Packed, qint64 &At)
{
    const int fd = Handle();
    if (fd < 0)
        return false;
    At = FEnd;
    qint64 done = 0;
    while (done < Packed.size()) {
        const ssize_t n = ::pwrite(fd, Packed.constData() + done, size_t(Packed.size() - done), off_t(At + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file system that takes no byte more and says nothing is full as well.
            Fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    FEnd = At + done;
    return true;
}

void TQsPageStore::Lose()
{
    FLost = true;
    if (FError.isEmpty())
        FError = QStringLiteral("报表的页无法从临时文件夹读回：%1").arg(PrivateTempFolder());
}

bool TQsPageStore::Read(qint64 At, QByteArray &Packed)
{
    const int fd = FFile ? FFile->handle() : -1;
    qint64 done = 0;
    while (fd >= 0 && done < Packed.size()) {
        const ssize_t n = ::pread(fd, Packed.data() + done, size_t(Packed.size() - done), off_t(At + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return fd >= 0 && done == Packed.size();
}

void TQsPageStore::Evict(std::vector<TQsPreparedPage> &Pages, int Index)
{
    TState &st = FStates[size_t(Index)];
    TQsPreparedPage &page = Pages[size_t(Index)];
    if (st.Dirty || st.Offset < 0) {
        const QByteArray packed = FPacker.Pack(page);
        qint64 at = -1;
        if (packed.isEmpty()) {
            Fail(0);
            return;
        }
        if (!Append(packed, at))
            return; // no room for it on disk: the page stays, and so do the ones after it

        st.Offset = at;
        st.Length = quint32(packed.size());
        st.Dirty = false;
    }
    std::vector<TQsDisplayItem>().swap(page.Items);
    st.Resident = false;
    FHeld -= st.Held;
    st.Held = 0;
}

qint64 PageHeldBytes(const TQsPreparedPage &Page)
{
    qint64 bytes = qint64(Page.Items.capacity()) * qint64(sizeof(TQsDisplayItem));
    for (const TQsDisplayItem &it : Page.Items) {
        bytes += it.Text.capacity() * qint64(sizeof(QChar));
        if (it.Data.isDetached())
            bytes += it.Data.capacity();
    }
    return bytes;
}

void TQsPageStore::Measure(const std::vector<TQsPreparedPage> &Pages, int Index)
{
    TState &st = FStates[size_t(Index)];
    FHeld -= st.Held;
    st.Held = PageHeldBytes(Pages[size_t(Index)]);
    FHeld += st.Held;
}

void TQsPageStore::Touch(std::vector<TQsPreparedPage> &Pages, int Index)
{
    if (FStates.size() < Pages.size()) {
        // The page that was the last is complete now that another follows.
        const size_t first = FStates.size();
        if (first > 0 && FStates[first - 1].Resident)
            Measure(Pages, int(first - 1));
        // Pages read from a report file arrive in memory all at once.
        for (size_t i = first; i < Pages.size(); ++i) {
            FStates.emplace_back();
            FResident.push_back(int(i));
            Measure(Pages, int(i));
        }
    }
    TState &st = FStates[size_t(Index)];
    if (!st.Resident) {
        TQsPreparedPage &page = Pages[size_t(Index)];
        QByteArray packed(qsizetype(st.Length), Qt::Uninitialized);
        if (!Read(st.Offset, packed) || !FPacker.Unpack(packed, page)) {
            page.Items.clear();
            Lose();
        }
        if (st.Marked)
            for (TQsDisplayItem &it : page.Items)
                if (it.Kind == TQsItemKind::Text)
                    it.Text.replace(FMark, FMarkText);
        st.Resident = true;
        FResident.push_back(Index);
        ++FRestored;
        Measure(Pages, Index);
    }
    size_t staying = 0;
    while (!FFailed && FResident.size() > staying
           && (FResident.size() > size_t(QsPreparedPageWindow) || FHeld > QsPreparedWindowBytes)) {
        const int oldest = FResident.front();
        FResident.pop_front();
        // The last page stays too: it is the one being made (a viewer that shows the pages
        // while they are made brings others back meanwhile).
        if (oldest == Index || oldest == int(Pages.size()) - 1) {
            FResident.push_back(oldest);
            ++staying;
            continue;
        }
        Evict(Pages, oldest);
        if (FFailed)
            FResident.push_front(oldest);
    }
}

int TQsPageStore::ResidentCount(size_t Count) const
{
    int n = 0;
    for (size_t i = 0; i < Count; ++i)
        if (Resident(int(i)))
            ++n;
    return n;
}

void TQsPageStore::ReplaceMark(std::vector<TQsPreparedPage> &Pages, QChar Mark, const QString &Text,
                               const std::vector<int> &List)
{
    FMark = Mark;
    FMarkText = Text;
    for (int p : List) {
        if (p < 0 || p >= int(Pages.size()))
            continue;
        TState &st = FStates[size_t(p)];
        if (!st.Resident) {
            st.Marked = true;
            continue;
        }
        for (TQsDisplayItem &it : Pages[size_t(p)].Items)
            if (it.Kind == TQsItemKind::Text)
                it.Text.replace(Mark, Text);
        st.Dirty = true;
    }
}

const QByteArray *TQsPageStore::StoredRaw(int Index, QByteArray &Packed)
{
    const TState &st = FStates[size_t(Index)];
    Packed.resize(qsizetype(st.Length));
    const QByteArray *raw = Read(st.Offset, Packed) ? FPacker.Inflate(Packed) : nullptr;
    if (!raw)
        Lose();
    return raw;
}
