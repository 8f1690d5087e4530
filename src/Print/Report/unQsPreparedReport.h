#pragma once

// Prepared pages: display lists in page pixels (96 dpi), the same on every machine, drawn
// by the renderer and stored in the report file ".vpx":
//
//   bytes  "QSVPX" 0x1A, the version byte (1), the length of the XML payload (4 bytes,
//          little-endian), then the zlib stream of the UTF-8 XML:
//   <vpx version="1"><fonts><f id= name= size= style=/>...</fonts>
//     <page w= h= paper= orient=><t x= y= w= h= f= ha= va= wrap= fc= bg= frame= fw=>text</t>
//       <l x1= y1= x2= y2= w= c=/><r x= y= w= h= lw= c= fill=/><i type= x= y= w= h=>base64</i>
//     </page>...</vpx>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Font style bits.
enum TQsFontStyle : quint8 { fsBoldBit = 1, fsItalicBit = 2, fsUnderlineBit = 4 };

struct TQsFontSpec
{
    QString Name;
    double Size = 9; // points
    quint8 Style = 0;

    friend bool operator==(const TQsFontSpec &A, const TQsFontSpec &B)
    {
        return A.Name == B.Name && A.Size == B.Size && A.Style == B.Style;
    }
};

enum class TQsItemKind : quint8 { Text, Line, Rect, Image };

// One entry of a display list. Text: Rect, Font, alignment (0 left/top, 1 centre, 2
// right/bottom), Wrap, Color, Background (alpha 0: none), Frame bits, PenWidth, Text.
// Line: from Rect's top-left to its bottom-right, PenWidth, Color. Rect: Rect, PenWidth
// (0: no outline), Color, Background. Image: Rect, ImageType, Data.
struct TQsDisplayItem
{
    TQsItemKind Kind = TQsItemKind::Text;
    quint8 HAlign = 0;
    quint8 VAlign = 1;
    quint8 Frame = 0;
    bool Wrap = false;
    int Font = 0;
    QRgb Color = 0xff000000;
    QRgb Background = 0;
    float PenWidth = 1;
    QRectF Rect;
    QString Text;        // text; the image type for an image
    QByteArray Data;     // image bytes (shared between the pages that repeat an image)
};

struct TQsPreparedPage
{
    double Width = 0;   // pixels
    double Height = 0;
    QString Paper;
    quint8 Orientation = 0; // 0 portrait, 1 landscape
    std::vector<TQsDisplayItem> Items;
};

// The pages of a report. Pages are kept as a stream: only a window of the latest pages
// added or asked for stays in memory, the others wait, packed, in a temporary file of the
// report's own and come back when asked for, so that a report of tens of thousands of pages
// takes no more memory than one of a few hundred. A page reference stays valid until
// QsPreparedPageWindow other pages have been added or asked for; the last page's, until a
// page is added after it (so the page being made may be filled while others are read).
class TQsPreparedReport
{
public:
    TQsPreparedReport();
    ~TQsPreparedReport();
    TQsPreparedReport(TQsPreparedReport &&) noexcept;
    TQsPreparedReport &operator=(TQsPreparedReport &&) noexcept;
    // A copy streams its pages through a store of its own.
    TQsPreparedReport(const TQsPreparedReport &Other);
    TQsPreparedReport &operator=(const TQsPreparedReport &Other);

    void Clear();
    int PageCount() const { return int(FPages.size()); }
    const TQsPreparedPage &Page(int Index) const;
    // A page's size in pixels, kept beside the page index: asking for it brings no page
    // back from the store.
    QSizeF PageSize(int Index) const
    {
        const TQsPreparedPage &page = FPages[size_t(Index)];
        return QSizeF(page.Width, page.Height);
    }
    // A page to change (kept when it leaves memory).
    TQsPreparedPage &Page(int Index);
    TQsPreparedPage &AddPage(double Width, double Height, const QString &Paper, quint8 Orientation);
    // Replaces Mark by Text in the texts of the given pages, now for the pages in memory and
    // as each of the others comes back (the page count, known once every page is made).
    void ReplaceMark(QChar Mark, const QString &Text, const std::vector<int> &Pages);

    const QList<TQsFontSpec> &Fonts() const { return FFonts; }
    // The index of a font in the table, added when new.
    int FontIndex(const TQsFontSpec &Font);

    // The report file. Save goes through the safe writer (a read-only file is replaced
    // only with OverwriteReadOnly, the user's consent). Load refuses anything damaged
    // with our message and leaves the report empty.
    // The file is read back before it replaces the old one, and again once on the disk.
    // A character no XML file can hold (a control character other than tab, line feed and
    // carriage return, U+FFFE, U+FFFF, half of a surrogate pair) is written as U+FFFD: the
    // save then succeeds with VpxReplacedNotice in Error, which the caller shows once.
    bool SaveToFile(const QString &FileName, QString &Error, bool OverwriteReadOnly = false) const;
    bool LoadFromFile(const QString &FileName, QString &Error);
    QByteArray SaveToData() const;
    bool LoadFromData(const QByteArray &Data, QString &Error);

    // The XML payload alone (what the reference files under tests/data hold).
    QByteArray ToXml() const;
    bool FromXml(const QByteArray &Xml, QString &Error);

    // False, with the reason, when the report holds more than a report file may (the
    // bounds below); such a report is not saved.
    bool WithinFileBounds(QString &Why) const;

    // The text of every text item of a page, in list order, one per line (for find).
    QString PageText(int Index) const;

    // Pages in memory now, and pages brought back from the store so far (for tests and
    // benchmarks).
    int ResidentPageCount() const;
    qint64 RestoredPageCount() const;
    // What went wrong with the temporary file of the pages, empty while nothing did: a page
    // that could not be written there (a full temporary folder above all; that page stays
    // in memory, and so do the ones after it), or one that did not come back whole. Whoever
    // makes pages stops at the first; whoever prints or writes them refuses once PagesLost.
    QString StoreError() const;
    // A page did not come back from the temporary file whole: it is empty now.
    bool PagesLost() const;

private:
    bool WriteTo(class QIODevice &Out, QString &Error) const;
    // Brings page Index into memory and lets the oldest other pages go beyond the window.
    void Touch(int Index) const;
    void Evict(int Index) const;
    // The whole report file; empty, with the reason, when it cannot be made. With Check,
    // every piece of it is read back as it is made, and a file that would not read back as
    // the pages is refused. Replaced gets the count of characters the file cannot hold
    // (written as U+FFFD).
    QByteArray FileBytes(QString &Error, bool Check, qsizetype *Replaced = nullptr) const;
    QByteArray MakeFile(QString &Error, bool Check, qsizetype *Replaced) const;

    struct TStore;
    // Writes the payload page by page, a page in the store straight from its packed form.
    struct TPayloadWriter;
    mutable std::vector<TQsPreparedPage> FPages;
    mutable std::unique_ptr<TStore> FStore;
    QList<TQsFontSpec> FFonts;
    QHash<QString, int> FFontIndex;
};

// While many pages are made or written, each page allocates and frees buffers at the top of
// the heap (the page streams of the PDF engine, the pages going to and from the store), and
// the C library would give the top back to the system and take it again for every page:
// more than half the work of a long PDF. While one of these lives the top is kept; it is
// given back once at the end.
class TQsHeapTopKept
{
public:
    TQsHeapTopKept();
    ~TQsHeapTopKept();
    TQsHeapTopKept(const TQsHeapTopKept &) = delete;
    TQsHeapTopKept &operator=(const TQsHeapTopKept &) = delete;
};

// Pages kept in memory at most.
inline constexpr int QsPreparedPageWindow = 96;

// The report file's bounds: what the engine writes, and so all that it reads. A file that
// claims more is refused before anything is allocated; one that holds more is refused at
// the first excess, before the rest is inflated.
inline constexpr quint32 QsVpxMaxPayload = 1024u * 1024u * 1024u; // 1 GiB of XML
inline constexpr int QsVpxMaxPages = 100000;
inline constexpr int QsVpxMaxFonts = 10000;
inline constexpr int QsVpxMaxItemsPerPage = 20000;  // a dense A3 page holds a few thousand
inline constexpr int QsVpxMaxTextLength = 65536;    // characters of one text item
inline constexpr int QsVpxMaxImageBytes = 16 << 20; // one picture
// What one page may hold in all: characters of its texts and bytes of its pictures.
inline constexpr qint64 QsVpxMaxPageText = 1 << 20;
inline constexpr qint64 QsVpxMaxPageImageBytes = 32 << 20;
// How many bytes of XML one compressed byte may give (the engine's reports pack 3 to 7 to
// 1), beyond an allowance that any report may take whatever it packs to (a page of one
// repeated character packs far tighter).
inline constexpr qint64 QsVpxMaxInflation = 100;
inline constexpr qint64 QsVpxInflationAllowance = 16 << 20;
inline constexpr quint8 QsVpxVersion = 1;
// The payload is deflated in pieces of about this many bytes, cut after the page that
// fills one.
inline constexpr size_t QsVpxPieceBytes = size_t(1) << 20;

// Reads a report file a few pages at a time, so that a viewer shows the first pages while
// the rest comes in: the header and the font table on opening, then pages as asked. Every
// failure (a damaged, truncated or lying file, or memory running out) gives the
// damaged-file message and leaves the report empty.
class TQsVpxLoader
{
public:
    TQsVpxLoader();
    ~TQsVpxLoader();
    TQsVpxLoader(const TQsVpxLoader &) = delete;
    TQsVpxLoader &operator=(const TQsVpxLoader &) = delete;

    // Report is cleared first and filled as the pages are read; it must outlive the loader
    // or be given to a new Open.
    bool Open(const QString &FileName, TQsPreparedReport &Report, QString &Error);
    bool OpenData(const QByteArray &Data, TQsPreparedReport &Report, QString &Error,
                  const QString &FileName = QString());
    // Appends up to MaxPages more pages; true once all are read as well.
    bool ReadPages(int MaxPages, QString &Error);
    bool Done() const;
    bool Failed() const;
    int PagesRead() const;
    // How much of the payload has been inflated so far, of how much the file holds.
    qint64 InflatedBytes() const;
    qint64 PayloadBytes() const;
    // What was wrong with the file, without the message around it.
    const QString &Detail() const;

private:
    bool Fail(const QString &Detail, QString &Error);
    // The font table, after the header.
    bool ReadHead(QString &Error);

    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The message for every damaged or foreign report file.
QString VpxDamagedMessage(const QString &FileName);
// What a save says when Count characters could not go into the file and were written as
// U+FFFD.
QString VpxReplacedNotice(qsizetype Count);
