/*
 * Compresses pieces of the payload on worker threads and, when asked, reads each back to see that
 * it gives the same pages. Add queues a piece, a worker takes the oldest and runs it, and Wait
 * returns once its Done is set. Between threads, the queue, the stop flag and Done are guarded by
 * FMutex; the piece itself is the worker's from Add until Wait returns, so the caller must keep it
 * alive and untouched till then.
 */
#include "unQsVpxPieceDeflater.h"

#include "unQsVpxFormat.h"
#include "unQsVpxPayloadReader.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>

struct TQsVpxPieceDeflater::TWorker
{
    TQsStreamPieceMaker Maker{QsVpxFileLevel};
    TQsVpxXmlOut Form;
    std::vector<TQsPreparedPage> Pages;
};

TQsVpxPieceDeflater::TQsVpxPieceDeflater(int Threads, const QList<TQsFontSpec> &Fonts, bool Check)
    : FFonts(Fonts), FCheck(Check)
{
    // Threads that did start are kept when a later one fails; with none, Add does the work itself.
    try {
        for (int i = 0; i < Threads; ++i)
            FThreads.emplace_back([this] { Work(); });
    } catch (const std::system_error &) {
    }
}

TQsVpxPieceDeflater::~TQsVpxPieceDeflater()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWork.notify_all();
    for (std::thread &t : FThreads)
        t.join();
}

void TQsVpxPieceDeflater::Add(TQsVpxPiece *Piece)
{
    if (FThreads.empty()) {
        if (!FInline)
            FInline = std::make_unique<TWorker>();
        Run(*FInline, *Piece);
        Piece->Done = true;
        return;
    }
    {
        std::lock_guard lock(FMutex);
        // Cleared for a piece used again, or Wait could return on its old true.
        Piece->Done = false;
        FQueue.push_back(Piece);
    }
    FWork.notify_one();
}

void TQsVpxPieceDeflater::Wait(TQsVpxPiece *Piece)
{
    std::unique_lock lock(FMutex);
    FFinished.wait(lock, [Piece] { return Piece->Done; });
}

int TQsVpxPieceDeflater::ThreadCount()
{
    int cores = int(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
#endif
    // 16 cores give 4; hardware_concurrency may give 0, which becomes 1.
    return std::clamp(cores, 1, 4);
}

void TQsVpxPieceDeflater::Work()
{
#if defined(__GLIBC__)
    pthread_setname_np(pthread_self(), "vpx-deflate");
#endif
    TWorker worker;
    for (;;) {
        TQsVpxPiece *piece = nullptr;
        {
            std::unique_lock lock(FMutex);
            FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
            // A stop alone does not end the thread: what is queued is finished first.
            if (FQueue.empty())
                return;
            piece = FQueue.front();
            FQueue.pop_front();
        }
        Run(worker, *piece);
        {
            std::lock_guard lock(FMutex);
            piece->Done = true;
        }
        FFinished.notify_all();
    }
}

void TQsVpxPieceDeflater::Run(TWorker &W, TQsVpxPiece &P) const
{
    // Caught here, since an exception leaving a thread would end the program; the piece carries
    // the failure instead.
    try {
        // Taken before CheckPages, which may append a closing tag that belongs to neither the
        // length nor the stream.
        P.Length = P.Xml.Size() - P.From;
        P.Ok = W.Maker.Make(P.Xml.Data() + P.From, P.Length, P.Last, P.Stream, P.Why) && (!FCheck || CheckPages(W, P));
    } catch (const std::bad_alloc &) {
        P.Ok = false;
        P.Why = QStringLiteral("内存不足");
    }
}

bool TQsVpxPieceDeflater::CheckPages(TWorker &W, TQsVpxPiece &P) const
{
    // The reader reads the pages back as they were written.
    if (!P.Last)
        P.Xml.Append("</vpx>\n");
    // No copy is made, so P.Xml must not grow while the reader uses it.
    const QByteArray xml = QByteArray::fromRawData(P.Xml.Data(), qsizetype(P.Xml.Size()));
    TQsVpxPayloadReader reader(xml);
    QList<TQsFontSpec> fonts;
    if (!reader.ReadHead(fonts)) {
        P.Why = reader.Detail();
        return false;
    }
    if (P.CheckFonts && VpxFontsXml(fonts) != VpxFontsXml(FFonts)) {
        P.Why = QStringLiteral("字体表读回时不同");
        return false;
    }
    // A page at a time: what one page took is freed for the next while it is still in the
    // cache, rather than a whole piece's pages being made in fresh memory.
    int pagesSoFar = P.FirstPage;
    bool done = false;
    size_t from = P.PagesFrom;
    size_t k = 0;
    for (;;) {
        W.Pages.clear();
        if (!reader.ReadPages(W.Pages, 1, int(fonts.size()), pagesSoFar, done)) {
            P.Why = reader.Detail();
            return false;
        }
        // A page too many leaves W.Pages filled, which the test after the loop catches.
        if (W.Pages.empty() || k == P.PageEnds.size())
            break;
        W.Form.Truncate(0);
        VpxPutPage(W.Form, W.Pages.front());
        // With PagesFrom 100 and ends 250 and 400, the page at k = 1 is compared with bytes 250 to
        // 400.
        if (W.Form.View(0, W.Form.Size()) != P.Xml.View(from, P.PageEnds[k])) {
            P.Why = QStringLiteral("第 %1 页读回时不同").arg(P.FirstPage + int(k) + 1);
            return false;
        }
        from = P.PageEnds[k++];
    }
    if (!done || !W.Pages.empty() || k != P.PageEnds.size()) {
        P.Why = QStringLiteral("读回 %1 页，写出 %2 页").arg(pagesSoFar).arg(P.FirstPage + int(P.PageEnds.size()));
        return false;
    }
    return true;
}
