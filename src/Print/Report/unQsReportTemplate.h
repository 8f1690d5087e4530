#pragma once

// A report template: one page with its paper and margins, and the bands stacked on it, each
// holding the objects it prints. Stored as UTF-8 XML (extension ".fr3"):
//
//   <qsreport version="1">   (text flags: wrap, hideZero, collapse; band flags: startNewPage,
//                              reprintOnNewPage, printIfDetailEmpty)
//     <page paper="A4" orientation="portrait" left="15" top="10" right="10" bottom="10">
//       <band kind="PageHeader" height="40" reprintOnNewPage="1">
//         <text x="0" y="0" w="120" h="20" font="宋体" size="9" frame="ltrb">第 [Page#] 页</text>
//         <line x1="0" y1="20" x2="700" y2="20" width="1"/>
//         <rect x="0" y="0" w="700" h="40" width="1"/>
//         <picture x="0" y="0" w="40" h="40" type="png">(Base64)</picture>
//       </band>
//     </page>
//   </qsreport>
//
// Positions are pixels at 96 dpi inside the band; paper sizes and margins are millimetres.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

// The kinds of bands, in the order in which they are listed and printed.
enum class TQsBandKind : quint8 {
    ReportTitle,
    PageHeader,
    MasterHeader,
    MasterData,
    DetailHeader,
    DetailData,
    DetailFooter,
    MasterFooter,
    ReportSummary,
    PageFooter
};
inline constexpr int QsBandKindCount = 10;

QString BandKindName(TQsBandKind Kind);
// False for a name that is not a band kind.
bool BandKindFromName(const QString &Name, TQsBandKind &Kind);

enum class TQsObjectKind : quint8 { Text, Line, Rect, Picture };

// Frame lines of a text, as bits.
enum TQsFrameLine : quint8 { flLeft = 1, flTop = 2, flRight = 4, flBottom = 8, flAll = 15 };

enum class TQsHAlign : quint8 { Left, Center, Right };
enum class TQsVAlign : quint8 { Top, Center, Bottom };

struct TQsReportObject
{
    TQsObjectKind Kind = TQsObjectKind::Text;
    QString Name;
    // Text, Rect and Picture: the rectangle. Line: from the top-left to the bottom-right
    // corner (a width or height of 0 draws a straight line).
    QRectF Rect;

    // Text: "[name]" fields, the built-ins [Page#], [TotalPages#] and [Date]; "[[" is a
    // literal "[".
    QString Text;
    QString FontName = QStringLiteral("宋体");
    double FontSize = 9;   // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = Qt::black;
    QColor Background;     // invalid: none
    TQsHAlign HAlign = TQsHAlign::Left;
    TQsVAlign VAlign = TQsVAlign::Center;
    bool WordWrap = false;
    quint8 Frame = 0;      // TQsFrameLine bits
    double FrameWidth = 1; // also the pen width of lines and rectangles
    // "num:N" (N decimals), "date:pattern" (a QDate pattern such as "yyyy-MM-dd"); empty
    // for none. Applied to every field value of the text.
    QString Format;
    bool HideZero = false; // a field whose value is the number 0 prints empty
    // A text that comes out blank takes no room: what lies below it in the band moves up
    // and the band shrinks by its height.
    bool CollapseIfEmpty = false;

    // Picture: the PNG or JPEG bytes and their type ("png" or "jpeg").
    QByteArray ImageData;
    QString ImageType;
};

struct TQsReportBand
{
    TQsBandKind Kind = TQsBandKind::MasterData;
    QString Name;
    QString DataSet;              // data bands: the dataset's name
    double Height = 20;           // pixels
    bool StartNewPage = false;    // data bands: every record but the first of a page starts one
    // Header bands: repeated at the top of every following page. A master data band: printed
    // again at the top of a page its details continue onto, where [Continued#] reads "(续)".
    bool ReprintOnNewPage = false;
    bool PrintIfDetailEmpty = false; // master data: printed also when its detail has no record
    std::vector<TQsReportObject> Objects;
};

enum class TQsOrientation : quint8 { Portrait, Landscape };

struct TQsPageSetup
{
    QString Paper = QStringLiteral("A4"); // A4, A3, B5, Letter, or "Custom" with the size below
    double WidthMm = 210;  // of the paper as it stands in portrait
    double HeightMm = 297;
    TQsOrientation Orientation = TQsOrientation::Portrait;
    double LeftMm = 10, TopMm = 10, RightMm = 10, BottomMm = 10;

    // Sets the size of a known paper name; false for an unknown one.
    bool SetPaper(const QString &Name);
    // The page as printed (orientation applied), in pixels at 96 dpi.
    double PageWidthPx() const;
    double PageHeightPx() const;
    QRectF ContentRectPx() const;
};

inline constexpr double QsPxPerMm = 96.0 / 25.4;

class TQsReportTemplate
{
public:
    TQsPageSetup Page;
    // Listed in the order of their kinds; at most one band of each kind.
    std::vector<TQsReportBand> Bands;

    void Clear();
    // The band of a kind, or null.
    TQsReportBand *FindBand(TQsBandKind Kind);
    const TQsReportBand *FindBand(TQsBandKind Kind) const;
    // Adds a band of a kind at its place (or returns the one there is).
    TQsReportBand &EnsureBand(TQsBandKind Kind);

    // Reading checks every element and attribute. A file of a newer version may carry
    // elements and attributes this version does not know: they are skipped. False with the
    // message (file, line, element) for anything else; the template is then left empty.
    bool LoadFromFile(const QString &FileName, QString &Error);
    bool LoadFromData(const QByteArray &Data, QString &Error, const QString &FileName = QString());
    QByteArray SaveToData() const;
    // Through the safe writer.
    bool SaveToFile(const QString &FileName, QString &Error) const;
};

// The version written and the newest one read in full.
inline constexpr int QsReportTemplateVersion = 1;
// Files larger than this are not templates.
inline constexpr qint64 QsMaxTemplateFileSize = 64 * 1024 * 1024;
