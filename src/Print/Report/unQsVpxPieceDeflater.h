#pragma once

// The payload goes into the report file as one zlib stream made of pieces deflated apart, on
// as many threads as the cores allow (TQsStreamPieceMaker), and joined in order; the
// stream's head and its adler32, combined from the pieces', are written around them. Each
// piece is inflated again as it is made and compared with the payload it was made of; before
// a file is said to be saved, every piece's pages are read back by the reader too and must
// come out as they went in, on the thread that deflated it: no second pass over the whole
// file.

#include "unQsPreparedReport.h"
#include "unQsStreamPieces.h"
#include "unQsVpxWriter.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TQsVpxPiece
{
    // The font table, then the piece's pages: the reader reads them as a payload of their
    // own; only the bytes from From on are the piece's part of the file's payload (all of
    // them in the first piece).
    TQsVpxXmlOut Xml;
    size_t From = 0;
    size_t PagesFrom = 0;         // where the pages begin in Xml
    std::vector<size_t> PageEnds; // in Xml
    int FirstPage = 0;
    bool Last = false;
    bool CheckFonts = false;
    // Made by the worker.
    TQsStreamPiece Stream;
    size_t Length = 0; // of its part of the payload
    bool Ok = false;
    QString Why;
    bool Done = false;
};

// Deflates pieces on worker threads, in the order handed over; checks them when asked to.
class TQsVpxPieceDeflater
{
public:
    // Where the system gives no thread, the pieces are deflated as they are handed over.
    TQsVpxPieceDeflater(int Threads, const QList<TQsFontSpec> &Fonts, bool Check);
    ~TQsVpxPieceDeflater();
    TQsVpxPieceDeflater(const TQsVpxPieceDeflater &) = delete;
    TQsVpxPieceDeflater &operator=(const TQsVpxPieceDeflater &) = delete;

    void Add(TQsVpxPiece *Piece);
    void Wait(TQsVpxPiece *Piece);

    // The threads to deflate on: the cores this process may run on, up to four.
    static int ThreadCount();

private:
    struct TWorker;

    void Work();
    void Run(TWorker &W, TQsVpxPiece &P) const;
    bool CheckPages(TWorker &W, TQsVpxPiece &P) const;

    const QList<TQsFontSpec> &FFonts;
    const bool FCheck;
    std::mutex FMutex;
    std::condition_variable FWork, FFinished;
    std::deque<TQsVpxPiece *> FQueue;
    bool FStop = false;
    std::vector<std::thread> FThreads;
    std::unique_ptr<TWorker> FInline;
};
