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
#include <QString>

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

class TQsPreparedReport
{
public:
    void Clear();
    int PageCount() const { return int(FPages.size()); }
    const TQsPreparedPage &Page(int Index) const { return FPages[size_t(Index)]; }
    TQsPreparedPage &Page(int Index) { return FPages[size_t(Index)]; }
    TQsPreparedPage &AddPage(double Width, double Height, const QString &Paper, quint8 Orientation);

    const QList<TQsFontSpec> &Fonts() const { return FFonts; }
    // The index of a font in the table, added when new.
    int FontIndex(const TQsFontSpec &Font);

    // The report file. Save goes through the safe writer (a read-only file is replaced
    // only with OverwriteReadOnly, the user's consent). Load refuses anything damaged
    // with our message and leaves the report empty.
    bool SaveToFile(const QString &FileName, QString &Error, bool OverwriteReadOnly = false) const;
    bool LoadFromFile(const QString &FileName, QString &Error);
    QByteArray SaveToData() const;
    bool LoadFromData(const QByteArray &Data, QString &Error);

    // The XML payload alone (what the reference files under tests/data hold).
    QByteArray ToXml() const;
    bool FromXml(const QByteArray &Xml, QString &Error);

    // The text of every text item of a page, in list order, one per line (for find).
    QString PageText(int Index) const;

private:
    bool WriteTo(class QIODevice &Out, QString &Error) const;

    std::vector<TQsPreparedPage> FPages;
    QList<TQsFontSpec> FFonts;
    QHash<QString, int> FFontIndex;
};

// The report file's limits: a file claiming more is refused before anything is allocated.
inline constexpr quint32 QsVpxMaxPayload = 1024u * 1024u * 1024u; // 1 GiB of XML
inline constexpr int QsVpxMaxPages = 200000;
inline constexpr int QsVpxMaxFonts = 10000;
inline constexpr quint8 QsVpxVersion = 1;

// The message for every damaged or foreign report file.
QString VpxDamagedMessage(const QString &FileName);
