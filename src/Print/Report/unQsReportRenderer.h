#pragma once

// Draws prepared pages with QPainter: on the screen, on a printer and into a PDF file,
// scaling page pixels (96 dpi) to the device.

#include "unQsPreparedReport.h"

#include <QRectF>
#include <QRgb>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class QFont;
class QPainter;
class QPrinter;
class QGlyphRun;
class QTextLine;

// A text found on a page: the page and the index of the text item in its display list.
struct TQsFindHit
{
    int Page = -1;
    int Item = -1;
    bool IsValid() const { return Page >= 0 && Item >= 0; }
};

class TQsReportRenderer
{
public:
    explicit TQsReportRenderer(const TQsPreparedReport &Report);

    // Draws page Index with its top-left corner at the painter's origin; Scale converts
    // page pixels into the painter's units (1 on a 96-dpi device at 100 %). A valid Hit on
    // this page is highlighted.
    void DrawPage(QPainter &Painter, int Index, double Scale, const TQsFindHit &Hit = TQsFindHit()) const;

    // Every page, or pages From..To (counted from 1; 0 for no bound), into a PDF file
    // written through the safe writer; a read-only file is replaced only with
    // OverwriteReadOnly (the user agreed), and stays read-only.
    bool WritePdf(const QString &FileName, QString &Error, int From = 0, int To = 0, bool OverwriteReadOnly = false) const;

    // Prints on a printer that is set up already (the print dialog, or a test's PDF
    // printer), honouring its page range. Every page is drawn once: copies and collation are
    // left to the printer driver, which gets the printer's copy count with the job (a PDF
    // printer writes one copy). False when the printer could not start. AfterPage, when
    // given, hears of every page printed (the pages done, the pages to print); its false
    // stops the print, and the job is aborted.
    // A print to a PDF file is written by the program's own PDF writer, as WritePdf writes;
    // when that file cannot be written whole, Error (if given) says why.
    bool Print(QPrinter &Printer, const std::function<bool(int Done, int Total)> &AfterPage = {},
               QString *Error = nullptr) const;

    // Pages From..To (counted from 1; 0 for no bound) drawn with a painter on Device, the
    // page size following each page, as on a printer. The PDF files the program writes come
    // from its own writer, which is held to what a painter on a PDF device draws.
    bool DrawOn(class QPagedPaintDevice &Device, QString &Error, int From = 0, int To = 0) const;

private:
    const TQsPreparedReport &FReport;
};

// The print dialog over Report's pages, from the first to the last; false when the user
// cancelled it.
bool AskPrintSetup(const TQsPreparedReport &Report, QPrinter &Printer, class QWidget *Parent = nullptr);
// Prints with the print dialog first when ShowDialog; false when the user cancelled it or
// printing failed.
bool PrintReport(const TQsPreparedReport &Report, QPrinter &Printer, bool ShowDialog, class QWidget *Parent = nullptr);

// The font of a display list's font entry for a device of DeviceDpi (sizes are points of
// the 96-dpi page, which the painter's scale maps to the device).
QFont ReportFont(const TQsFontSpec &Spec, double DeviceDpi);

// Draws one display item in page pixels; Font is the item's font (texts; null draws no
// text), Highlight marks a find hit. The designer draws its objects with it too, so they
// look on screen as they print.
// State, when given, holds the font and pen the painter has, so that a page sets each only
// when it changes (a PDF page then carries one font and pen change per change, not per cell),
// and may carry the text layouts kept across the pages of one drawing.
class TQsTextLayoutCache;
struct TQsDrawState
{
    const QFont *Font = nullptr;
    QRgb PenColor = 0;
    float PenWidth = -1;
    TQsTextLayoutCache *Texts = nullptr;
    // The cell frame lines drawn on the page so far: two cells side by side share an edge,
    // and a cell that paints no background over it leaves it to the line there already.
    // An open-addressed table, made for the page's items, that allocates nothing per line;
    // kept from page to page, it is emptied by a new mark rather than cleared.
    struct TEdge
    {
        double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        float Width = 0;
        bool operator==(const TEdge &) const = default;
    };
    class TEdgeSet
    {
    public:
        // Empties the table, with room for the frames of Items cells.
        void Reset(size_t Items);
        // False when the edge was there already.
        bool Insert(const TEdge &Edge);

    private:
        struct TSlot
        {
            TEdge Edge;
            quint32 Mark = 0; // the table's mark when the slot holds an edge of this page
        };
        void Grow(size_t Size);
        std::vector<TSlot> FSlots;
        size_t FUsed = 0;
        quint32 FMark = 1;
    };
    // Makes the state ready for a new page of Items items: the painter's font and pen are
    // unknown again (a page starts from the painter's saved state), its edges none.
    void StartPage(size_t Items);
    TEdgeSet Edges;
    // The cell frame lines waiting to be drawn: a page's frames are mostly the lines of its
    // grid, a cell's side continuing the side of the cell next to it, and the lines that
    // continue one another are drawn as one (with the pen's square ends, the same ink). They
    // wait while only texts are drawn, and are drawn before anything that paints an area, so
    // that what covers what stays as it was.
    struct TFrameLine
    {
        double Across, From, To; // x of an upright line (y of a level one), its extent
        float Width;
        bool Upright;
    };
    std::vector<TFrameLine> Frames;
};
void DrawDisplayItem(QPainter &Painter, const TQsDisplayItem &Item, const QFont *Font, bool Highlight = false,
                     TQsDrawState *State = nullptr);
// Draws the frame lines waiting in State (after a page's last item).
void DrawWaitingFrames(QPainter &Painter, TQsDrawState &State);

// Text laid out once and drawn again: a calculation book prints the same texts in cells of
// the same size page after page (units, codes, names, headings, numbers), and laying a text
// out (itemizing, shaping, breaking) is most of what drawing it costs. Draw lays a text out as
// QPainter::drawText(Box, Flags, Text) does, keeps the layout for the font, the cell's size
// and the flags, and draws it with the same calls drawText makes, so the device receives the
// same glyphs at the same positions (the PDF the same bytes). Fonts are told apart by FontKey,
// which stands for one font object for the cache's whole life (the font the painter has
// when Draw is called). A bounded number of layouts is kept: the older half goes when the
// newer one fills.
// What a run ForEachRun gives stands for: its characters and, for each glyph in the run's
// order, where its cluster starts in them (none: a glyph for each character); and its line's
// pen, from its start to its end (page pixels) on its baseline, for the line's underline.
struct TQsRunText
{
    QStringView Text;
    std::span<const int> Clusters;
    double LineFrom = 0, LineTo = 0, Baseline = 0;
    bool LineEnds = true; // the line's last run
};

class TQsTextLayoutCache
{
public:
    TQsTextLayoutCache();
    ~TQsTextLayoutCache();
    TQsTextLayoutCache(const TQsTextLayoutCache &) = delete;
    TQsTextLayoutCache &operator=(const TQsTextLayoutCache &) = delete;

    // False, having drawn nothing, for what it leaves to drawText (decorated fonts, texts
    // read right to left, flags beyond alignment, word wrap and no clipping, a painter
    // that rotates or shears).
    bool Draw(QPainter &Painter, const void *FontKey, const QRectF &Box, int Flags, const QString &Text);
    // The glyph runs of Text laid out in Box as Draw lays it out for a painter of Font and
    // Direction, each with the point it is drawn from; what Draw leaves to drawText is laid
    // out too, as near to it as a plain layout comes. A simple text (one line in one face that
    // holds all its characters, see SimpleRun) is placed without a layout. Each run
    // comes with the characters its glyphs stand for (from the shaper's clusters).
    void ForEachRun(const QFont &Font, const void *FontKey, Qt::LayoutDirection Direction, const QRectF &Box, int Flags,
                    const QString &Text, const std::function<void(const QGlyphRun &, const QPointF &, const TQsRunText &)> &Draw);
    // The advance of a line of Text in Font as a layout gives it (QFontMetricsF's), worked
    // out as a simple text is placed: false, for the layout to measure, where it is not
    // simple. Checked (see SetShortcuts), the layout's advance, counted where it differs.
    bool SimpleAdvance(const QFont &Font, const void *FontKey, QStringView Text, double &Advance);
    // Simple texts placed without a layout (On), and, Checked, laid out all the same and
    // compared: those placed otherwise than the layout places them are counted (for the
    // tests and the benchmarks; the layout's glyphs are drawn then).
    static void SetShortcuts(bool On, bool Checked = false);
    static qint64 ShortcutsMissed();
    qint64 Simple() const { return FSimple; }

    // Layouts made and layouts drawn again, for tests and benchmarks.
    qint64 Made() const { return FMade; }
    qint64 Reused() const { return FReused; }

    // Layouts kept in each of the two halves. A book's texts that come back (headings,
    // units, names, notations) are a few hundred; the rest (expressions, quantities) are
    // drawn once. A larger cache finds hardly more and holds the glyphs of every layout
    // (about 3 KB each).
    static constexpr int HalfCapacity = 1024;

private:
    struct TImpl;
    struct TSimpleFont;
    struct TShaper;
    bool SimpleGlyphs(const QFont &Font, const void *FontKey, QStringView Text, QList<quint32> *Glyphs,
                      QList<QPointF> *Positions, qint32 &X, bool &Ink, TSimpleFont *&Face);
    bool SimpleRun(const QFont &Font, const void *FontKey, Qt::LayoutDirection Direction, const QRectF &Box, int Flags,
                   const QString &Text, QGlyphRun &Run, QPointF &Origin, double &Width);
    std::unique_ptr<TImpl> F;
    std::unique_ptr<TShaper> FShaper;
    bool FShaped = false;   // the simple text last placed was shaped
    bool FIdentity = false; // ... a glyph for each of its characters
    std::unordered_map<const void *, std::unique_ptr<TSimpleFont>> FSimpleFonts;
    qint64 FMade = 0;
    qint64 FReused = 0;
    qint64 FSimple = 0;
};
