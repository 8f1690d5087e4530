#pragma once

// Prepared pages: display lists in page pixels (96 dpi), the same on every machine, drawn
// by the renderer and stored in the report file ".vpx" (unQsVpxFormat.h).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class TQsPageStore;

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

    // False, with the reason, when the report holds more than a report file may (its
    // bounds, unQsVpxFormat.h); such a report is not saved.
    bool WithinFileBounds(QString &Why) const;

    // The text of every text item of a page, in list order, one per line (for find).
    QString PageText(int Index) const;

    // Pages in memory now, and pages brought back from the store so far (for tests and
    // benchmarks).
    int ResidentPageCount() const;
    qint64 RestoredPageCount() const;
    // What the pages in memory hold, as the window counts it (see QsPreparedWindowBytes).
    qint64 ResidentBytes() const;
    // What went wrong with the temporary file of the pages, empty while nothing did: a page
    // that could not be written there (a full temporary folder above all; that page stays
    // in memory, and so do the ones after it), or one that did not come back whole. Whoever
    // makes pages stops at the first; whoever prints or writes them refuses once PagesLost.
    QString StoreError() const;
    // A page did not come back from the temporary file whole: it is empty now.
    bool PagesLost() const;

private:
    // Brings page Index into memory and lets the oldest other pages go beyond the window.
    void Touch(int Index) const;

    // The report file's writer writes the pages in the store straight from their packed
    // form, without bringing them back.
    friend class TQsVpxPayloadWriter;
    mutable std::vector<TQsPreparedPage> FPages;
    mutable std::unique_ptr<TQsPageStore> FStore;
    QList<TQsFontSpec> FFonts;
    QHash<QString, int> FFontIndex;
};

// Pages kept in memory at most.
inline constexpr int QsPreparedPageWindow = 96;
// What the pages kept in memory may hold at most, their items, texts and pictures counted
// (a picture shared with another page not): pages of large pictures or long texts leave
// the window sooner. The page being read or made and the page asked for stay either way.
inline constexpr qint64 QsPreparedWindowBytes = qint64(96) << 20;
// What a page holds in memory as the window counts it: its items, their texts and the
// pictures of its own.
qint64 PageHeldBytes(const TQsPreparedPage &Page);
