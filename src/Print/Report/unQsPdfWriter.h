#pragma once

// The renderer's own PDF writer. A page is drawn in page pixels (96 dpi) as the renderer
// draws it on a painter scaled by 3 on a 288-dpi PDF device, and the file carries the same
// page matrix, colours, line widths, caps and glyph positions such a device writes, so that
// its readers show the same text and pictures (how faces go in is unQsPdfFonts's). Pages
// are written as they end: the writer keeps only what the end of the file needs (object
// offsets, the pages' objects, each face's glyphs drawn, the pictures already written).
//
// What a painter would do with its state is followed too: a stroke is native ("S", square
// caps, bevel joins) once the painter has told the device its pen, and the pen's outline
// filled before that, as the device of a painter does.

#include <QByteArray>
#include <QLineF>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>

class QGlyphRun;
class QImage;
class QRawFont;

class TQsPdfWriter
{
public:
    // Out receives the file's bytes in order; its false stops the writing (every later call
    // fails at once).
    using TOut = std::function<bool(const char *Data, size_t Size)>;
    // Creator and Producer name the program in the file's information (Producer empty:
    // Creator's name).
    TQsPdfWriter(TOut Out, const QString &Creator, const QString &Producer = QString());
    ~TQsPdfWriter();
    TQsPdfWriter(const TQsPdfWriter &) = delete;
    TQsPdfWriter &operator=(const TQsPdfWriter &) = delete;

    // A page of WidthPt x HeightPt points (whole points, as the paper's full rectangle).
    void StartPage(int WidthPt, int HeightPt);
    // Ends the page and writes it out. The pen goes back to the painter's first pen (black,
    // 1 pixel), as a painter saved at the page's start and restored at its end.
    bool EndPage();
    // Fonts, the page tree, the cross-reference table and the trailer.
    bool Finish();
    bool Failed() const;
    // Why the writer stopped the writing itself (a text no face could draw); empty where it
    // did not (Out refused the bytes, or nothing failed).
    QString ErrorString() const;

    // Painter state, in page pixels: the pen's colour and width (solid, square caps, bevel
    // joins). Setting the pen the painter has already changes nothing.
    void SetPen(QRgb Color, float Width);
    void FillRect(const QRectF &Rect, QRgb Color);
    void DrawLines(const QLineF *Lines, int Count);
    void DrawRect(const QRectF &Rect); // the outline, no fill
    // Image is written once for each Data (the picture's file bytes) however often drawn.
    void DrawImage(const QRectF &Rect, const QImage &Image, const QByteArray &Data);
    // The glyphs of Run, placed from Origin (page pixels) as a text line drawn there places
    // them, in the pen's colour; Underline draws the font's underline under it, as
    // drawText does for an underlined font. Text is the text the run stands for, Clusters
    // (one for each glyph, in the run's order) where the characters of each glyph's cluster
    // start in it; no clusters: a glyph for each character, or (counts that differ) the run
    // one cluster. Its readers find and copy each cluster's text where its glyphs stand.
    // A run in no usable face (fontconfig found none the font engine could open) stops the
    // writing: its text could be neither seen nor found in the file.
    void DrawGlyphRun(const QPointF &Origin, const QGlyphRun &Run, bool Underline, QStringView Text = {},
                      std::span<const int> Clusters = {});
    // The underline of a line of runs drawn in underlined fonts, as a text line draws it: from
    // the whole pixel of the line's start (From) to that of its end (To, page pixels), at the
    // lowest underline of the runs' fonts under Baseline and as thick as the thickest.
    void DrawUnderline(double From, double To, double Baseline, std::span<const QRawFont> Fonts);

    // The number format of the page streams: up to nine digits, the fraction cut, and a
    // blank after it. Returns the end of what it wrote (at most 24 characters).
    static char *FormatReal(double Value, char *Out);
    // N / 64 (a place of the text lines' fixed point) as FormatReal writes it, without
    // working in floating point (Out has room for 24 characters).
    static char *FormatSixtyFourths(long long N, char *Out);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
