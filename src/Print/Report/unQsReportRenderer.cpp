#include "unQsReportRenderer.h"

#include "unFontLineBox.h"
#include "unInstallFontSubstitutes.h"
#include "unQsFontTables.h"
#include "unQsHeapTopKept.h"
#include "unQsPdfDeflate.h"
#include "unQsPdfWriter.h"
#include "unQsReport.h"
#include "unSafeWrite.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <hb.h>

#include <algorithm>
#include <array>
#include <limits>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <vector>


namespace {


QPageLayout LayoutOf(const TQsPreparedPage &P)
{
    const double wMm = P.Width / QsPxPerMm;
    const double hMm = P.Height / QsPxPerMm;
    const bool landscape = wMm > hMm;
    const QPageSize size(landscape ? QSizeF(hMm, wMm) : QSizeF(wMm, hMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

class TFontCache
{
public:
    // Device, when given, is what the fonts are for (as a painter's font is for its device).
    TFontCache(const QList<TQsFontSpec> &Fonts, double DeviceDpi, const QPaintDevice *Device = nullptr)
        : FFonts(Fonts), FDpi(DeviceDpi), FDevice(Device), FCache(size_t(Fonts.size()))
    {
    }

    const QFont &Font(int Index)
    {
        auto &slot = FCache[size_t(Index)];
        if (!slot.Made) {
            slot.Font = ReportFont(FFonts[Index], FDpi);
            if (FDevice)
                slot.Font = QFont(slot.Font, FDevice);
            slot.Made = true;
        }
        return slot.Font;
    }

private:
    struct TSlot
    {
        QFont Font;
        bool Made = false;
    };
    const QList<TQsFontSpec> &FFonts;
    double FDpi;
    const QPaintDevice *FDevice;
    std::vector<TSlot> FCache;
};

// Of Count characters from the start (Keep 0), from the end (2) or about the middle (1),
// the range of Text [From, To) to keep Count of.
void KeptRange(qsizetype From, qsizetype To, qsizetype Count, int Keep, qsizetype &KeepFrom, qsizetype &KeepTo)
{
    KeepFrom = From;
    KeepTo = To;
    if (To - From <= Count)
        return;
    if (Keep == 0)
        KeepTo = From + Count;
    else if (Keep == 2)
        KeepFrom = To - Count;
    else
        KeepTo = (KeepFrom = From + (To - From - Count) / 2) + Count;
}

// More characters than any text holds.
constexpr double kMostChars = 1 << 30;

bool IsTextBreak(QChar C)
{
    return C == u'\n' || C == QChar::LineSeparator || C == QChar::ParagraphSeparator;
}

// The part of a text item's text that can show on a page of Size, in a font of Points:
// a text is not clipped to its cell, but nothing of it shows beyond its page (and the ink
// of a glyph reaches at most an em or two past its place). Every line stands at least half
// an em below the one before, and every character that moves the pen moves it by an eighth
// of an em at the least (a face's narrowest letters take a fifth); for each such
// character, three that do not (marks, joiners) are let through as well. A line then shows
// at most so many characters of its page's width, and a page so many lines: a text that
// holds more (a report file made to cost its reader) is cut to as many, by its alignment
// (a text aligned to the top keeps its first lines, to the bottom its last, to the middle
// those about its middle, and likewise across), before it is laid out. A text that fits
// on its page, every text of a report the engine made, is drawn as it stands. False when
// nothing is cut.
bool CutToPage(const TQsDisplayItem &It, double Points, const QSizeF &Size, QString &Shown)
{
    const QString &text = It.Text;
    const double em = Points * 96.0 / 72.0;
    if (!(em > 0) || !(Size.width() > 0) || !(Size.height() > 0))
        return false;
    const double reach = 4 * em; // the page with the ink that may reach past it, either way
    const auto atMost = [](double Room, double Step) {
        return qsizetype(std::min(Room / Step, double(kMostChars))) + 1;
    };
    // A line of the page's width, and one of the cell's width (the lines a wrapped text
    // breaks into), in characters; the lines of the page's height. A text aligned about
    // its middle may show from its middle in either direction: it keeps twice as many.
    const int across = It.HAlign == 1 ? 2 : 1, down = It.VAlign == 1 ? 2 : 1;
    const qsizetype line = across * (4 * atMost(Size.width() + reach, em / 8) + 16);
    const qsizetype lines = down * atMost(Size.height() + reach, em / 2);
    if (text.size() <= std::min(line, lines))
        return false;
    if (!It.Wrap) {
        // Most long texts (an expression over a few lines) fit: they are only looked over.
        qsizetype count = 1, longest = 0, from = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (IsTextBreak(text[i])) {
                longest = std::max(longest, i - from);
                from = i + 1;
                ++count;
            }
        if (std::max(longest, text.size() - from) <= line && count <= lines)
            return false;
    } else if (text.size() <= line && text.size() <= lines * 17) {
        return false; // (no run is longer than a line, nor the lines more than the page's)
    }
    const int hKeep = It.HAlign == 2 ? 2 : It.HAlign == 1 ? 1 : 0;
    const int vKeep = It.VAlign == 0 ? 0 : It.VAlign == 2 ? 2 : 1;
    // The pieces of the text that stay on one line: a line between breaks, or for a
    // wrapped text a run between two places it may break, each cut to a line's width.
    QString pieces;
    qsizetype longest = 0;
    bool cut = false;
    const auto take = [&](qsizetype From, qsizetype To) {
        qsizetype from, to;
        KeptRange(From, To, line, hKeep, from, to);
        cut = cut || to - from < To - From;
        pieces += QStringView(text).mid(from, to - from);
        longest = std::max(longest, to - from);
    };
    std::vector<qsizetype> starts; // where each line of pieces begins, in pieces
    if (It.Wrap) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype from = 0;
        for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary()) {
            take(from, at);
            from = at;
        }
        take(from, text.size());
    } else {
        qsizetype from = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && !IsTextBreak(text[i]))
                continue;
            starts.push_back(pieces.size());
            take(from, i);
            if (i < text.size())
                pieces += text[i];
            from = i + 1;
        }
    }
    if (It.Wrap) {
        // A line of a wrapped text holds what fits in its cell's width, or one run that
        // does not: the lines that can show hold no more characters than so many of those.
        const qsizetype perLine = longest + 4 * atMost(std::max(0.0, It.Rect.width()), em / 8) + 16;
        const qsizetype keep = qsizetype(std::min(double(lines) * double(perLine), double(kMostChars)));
        qsizetype from, to;
        KeptRange(0, pieces.size(), keep, vKeep, from, to);
        if (to - from < pieces.size()) {
            pieces = pieces.mid(from, to - from);
            cut = true;
        }
    } else if (qsizetype(starts.size()) > lines) {
        qsizetype first, last;
        KeptRange(0, qsizetype(starts.size()), lines, vKeep, first, last);
        const qsizetype from = starts[size_t(first)];
        // (the break that ends the last line kept goes with the lines after it)
        const qsizetype to = last < qsizetype(starts.size()) ? starts[size_t(last)] - 1 : pieces.size();
        pieces = pieces.mid(from, to - from);
        cut = true;
    }
    if (cut)
        Shown = std::move(pieces);
    return cut;
}

// It, or its text cut to what can show on Page (in Cut).
const TQsDisplayItem &ShownOnPage(const TQsDisplayItem &It, const TQsPreparedReport &Report, const QSizeF &Page,
                                  TQsDisplayItem &Cut)
{
    if (It.Kind != TQsItemKind::Text || It.Font < 0 || It.Font >= Report.Fonts().size())
        return It;
    QString shown;
    if (!CutToPage(It, Report.Fonts()[It.Font].Size, Page, shown))
        return It;
    Cut = It;
    Cut.Text = std::move(shown);
    return Cut;
}

void DrawItems(QPainter &P, const TQsPreparedReport &Report, const TQsPreparedPage &Page, TFontCache &Fonts,
               int HitItem, TQsDrawState &state)
{
    state.StartPage(Page.Items.size());
    const QSizeF size(Page.Width, Page.Height);
    TQsDisplayItem cut;
    for (size_t i = 0; i < Page.Items.size(); ++i) {
        const TQsDisplayItem &it = ShownOnPage(Page.Items[i], Report, size, cut);
        const bool hasFont = it.Kind == TQsItemKind::Text && it.Font >= 0 && it.Font < Report.Fonts().size();
        DrawDisplayItem(P, it, hasFont ? &Fonts.Font(it.Font) : nullptr, int(i) == HitItem, &state);
    }
    DrawWaitingFrames(P, state);
}

// Pages From..To, counted from 1, within the report (0 or less: from the first, to the last);
// false, with Error, when none is left.
bool ClampPageRange(const TQsPreparedReport &Report, int &From, int &To, QString &Error)
{
    const int count = Report.PageCount();
    if (From < 1)
        From = 1;
    if (To < 1 || To > count)
        To = count;
    if (count == 0 || From > To) {
        Error = QStringLiteral("没有可输出的页。");
        return false;
    }
    return true;
}

// Draws pages onto a paged device: the page size follows each page.
bool DrawPages(QPagedPaintDevice &Device, const TQsPreparedReport &Report, int From, int To, QString &Error,
               const std::function<bool(int Done, int Total)> &AfterPage = {})
{
    if (!ClampPageRange(Report, From, To, Error))
        return false;
    const TQsHeapTopKept heap;
    const TQsPdfDeflateScope packing;
    Device.setPageLayout(LayoutOf(Report.Page(From - 1)));
    QPainter painter;
    if (!painter.begin(&Device)) {
        Error = QStringLiteral("无法开始输出。");
        return false;
    }
    const double dpi = Device.logicalDpiY();
    TFontCache fonts(Report.Fonts(), dpi);
    TQsTextLayoutCache texts;
    TQsDrawState state;
    state.Texts = &texts;
    const double scale = Device.logicalDpiX() / 96.0;
    // A page of the size of the page before keeps the layout the device has: the pages of a
    // book are mostly of one size, and a layout is matched against the paper sizes when made.
    QSizeF size = Report.PageSize(From - 1);
    for (int i = From - 1; i < To; ++i) {
        if (i > From - 1) {
            if (Report.PageSize(i) != size) {
                size = Report.PageSize(i);
                Device.setPageLayout(LayoutOf(Report.Page(i)));
            }
            if (!Device.newPage()) {
                Error = QStringLiteral("无法开始新的一页。");
                painter.end();
                return false;
            }
        }
        painter.save();
        painter.scale(scale, scale);
        DrawItems(painter, Report, Report.Page(i), fonts, -1, state);
        painter.restore();
        if (Report.PagesLost()) {
            // A page that did not come back from the temporary file is not printed empty:
            // the job is withdrawn where the printer can, and the output fails.
            Error = Report.StoreError();
            if (auto *printer = dynamic_cast<QPrinter *>(&Device))
                printer->abort();
            painter.end();
            return false;
        }
        if (AfterPage && !AfterPage(i - From + 2, To - From + 1)) {
            Error = QStringLiteral("输出已取消。");
            painter.end();
            return false;
        }
    }
    return painter.end();
}

} // namespace

QFont ReportFont(const TQsFontSpec &Spec, double DeviceDpi)
{
    QFont font(Spec.Name);
    // Sizes are points of a 96-dpi page; the painter's transform does the rest.
    font.setPointSizeF(Spec.Size * 96.0 / (DeviceDpi > 0 ? DeviceDpi : 96.0));
    font.setBold(Spec.Style & fsBoldBit);
    font.setItalic(Spec.Style & fsItalicBit);
    font.setUnderline(Spec.Style & fsUnderlineBit);
    return font;
}

void TQsDrawState::StartPage(size_t Items)
{
    Font = nullptr;
    PenColor = 0;
    PenWidth = -1;
    Edges.Reset(Items);
    Frames.clear();
}

void TQsDrawState::TEdgeSet::Reset(size_t Items)
{
    size_t size = 64;
    while (size < Items * 8)
        size *= 2;
    FUsed = 0;
    if (FSlots.size() < size) {
        FSlots.assign(size, TSlot());
        FMark = 1;
    } else if (++FMark == 0) {
        // The marks went round: every slot is emptied for real, once in four billion pages.
        std::fill(FSlots.begin(), FSlots.end(), TSlot());
        FMark = 1;
    }
}

void TQsDrawState::TEdgeSet::Grow(size_t Size)
{
    std::vector<TSlot> old;
    old.swap(FSlots);
    const quint32 mark = FMark;
    FSlots.assign(Size, TSlot());
    FMark = 1;
    FUsed = 0;
    for (const TSlot &slot : old)
        if (slot.Mark == mark)
            Insert(slot.Edge);
}

bool TQsDrawState::TEdgeSet::Insert(const TEdge &Edge)
{
    // Kept at most half full; a page with more frames than it was made for grows.
    if (FSlots.empty() || (FUsed + 1) * 2 > FSlots.size())
        Grow(std::max<size_t>(64, FSlots.size() * 2));
    const size_t mask = FSlots.size() - 1;
    for (size_t i = qHashMulti(0, Edge.X1, Edge.Y1, Edge.X2, Edge.Y2, Edge.Width) & mask;; i = (i + 1) & mask) {
        TSlot &slot = FSlots[i];
        if (slot.Mark != FMark) {
            slot.Edge = Edge;
            slot.Mark = FMark;
            ++FUsed;
            return true;
        }
        if (slot.Edge == Edge)
            return false;
    }
}

namespace {

constexpr QRgb FrameColor = 0xff000000;

// Where the display items go: a painter, or the renderer's own PDF writer. Both take the
// same calls in the same order, so a PDF page holds what a painter on a PDF device draws.
class TPainterCanvas
{
public:
    explicit TPainterCanvas(QPainter &P) : FP(P) {}
    void SetPen(QRgb Color, float Width)
    {
        QPen pen(QColor::fromRgba(Color));
        pen.setWidthF(Width);
        FP.setPen(pen);
    }
    void FillRect(const QRectF &R, QRgb Color) { FP.fillRect(R, QColor::fromRgba(Color)); }
    void DrawText(const QFont *Font, const QRectF &Box, int Flags, const QString &Text, TQsDrawState *State)
    {
        if (!State || State->Font != Font) {
            FP.setFont(*Font);
            if (State)
                State->Font = Font;
        }
        if (!State || !State->Texts || !State->Texts->Draw(FP, Font, Box, Flags, Text))
            FP.drawText(Box, Flags, Text);
    }
    void DrawLines(const QLineF *Lines, int Count) { FP.drawLines(Lines, Count); }
    void DrawRect(const QRectF &R)
    {
        FP.setBrush(Qt::NoBrush);
        FP.drawRect(R);
    }
    void DrawImage(const QRectF &R, const QImage &Image, const QByteArray &) { FP.drawImage(R, Image); }

private:
    QPainter &FP;
};

class TPdfCanvas
{
public:
    TPdfCanvas(TQsPdfWriter &W, TQsTextLayoutCache &Texts) : FW(W), FTexts(Texts) {}
    void SetPen(QRgb Color, float Width) { FW.SetPen(Color, Width); }
    void FillRect(const QRectF &R, QRgb Color) { FW.FillRect(R, Color); }
    void DrawText(const QFont *Font, const QRectF &Box, int Flags, const QString &Text, TQsDrawState *)
    {
        // An underlined font's line goes under the whole line of runs once its glyphs are
        // drawn, as a text line draws its items' underlines.
        const bool underline = Font->underline();
        FTexts.ForEachRun(*Font, Font, FDirection, Box, Flags, Text, [&](const QGlyphRun &Run, const QPointF &Origin, const TQsRunText &T) {
            FW.DrawGlyphRun(Origin, Run, false, T.Text, T.Clusters);
            if (!underline)
                return;
            FLineFonts.push_back(Run.rawFont());
            if (T.LineEnds) {
                FW.DrawUnderline(T.LineFrom, T.LineTo, T.Baseline, FLineFonts);
                FLineFonts.clear();
            }
        });
    }
    void DrawLines(const QLineF *Lines, int Count) { FW.DrawLines(Lines, Count); }
    void DrawRect(const QRectF &R) { FW.DrawRect(R); }
    void DrawImage(const QRectF &R, const QImage &Image, const QByteArray &Data) { FW.DrawImage(R, Image, Data); }

private:
    TQsPdfWriter &FW;
    TQsTextLayoutCache &FTexts;
    std::vector<QRawFont> FLineFonts;
    // A painter's direction, which it takes from the application when made.
    const Qt::LayoutDirection FDirection = QGuiApplication::layoutDirection();
};

template <class TCanvas>
void SetPen(TCanvas &C, TQsDrawState *State, QRgb Color, float Width)
{
    if (State && State->PenColor == Color && State->PenWidth == Width)
        return;
    C.SetPen(Color, Width);
    if (State) {
        State->PenColor = Color;
        State->PenWidth = Width;
    }
}

template <class TCanvas>
void DrawFramesOn(TCanvas &C, TQsDrawState &State)
{
    std::vector<TQsDrawState::TFrameLine> &frames = State.Frames;
    if (frames.empty())
        return;
    using TLine = TQsDrawState::TFrameLine;
    std::sort(frames.begin(), frames.end(), [](const TLine &A, const TLine &B) {
        return std::tie(A.Width, A.Upright, A.Across, A.From) < std::tie(B.Width, B.Upright, B.Across, B.From);
    });
    std::vector<QLineF> lines;
    lines.reserve(frames.size());
    const auto flush = [&](float Width) {
        if (lines.empty())
            return;
        SetPen(C, &State, FrameColor, Width);
        C.DrawLines(lines.data(), int(lines.size()));
        lines.clear();
    };
    // Lines on one x (or y) that overlap or touch become one; a hair's breadth apart
    // (sums of cell sizes that differ in their last bits) counts as touching.
    constexpr double touching = 1e-6;
    for (size_t i = 0; i < frames.size();) {
        const TLine &first = frames[i];
        double to = first.To;
        size_t j = i + 1;
        while (j < frames.size() && frames[j].Width == first.Width && frames[j].Upright == first.Upright
               && frames[j].Across == first.Across && frames[j].From <= to + touching) {
            to = std::max(to, frames[j].To);
            ++j;
        }
        lines.push_back(first.Upright ? QLineF(first.Across, first.From, first.Across, to)
                                      : QLineF(first.From, first.Across, to, first.Across));
        if (j == frames.size() || frames[j].Width != first.Width)
            flush(first.Width);
        i = j;
    }
    frames.clear();
}

template <class TCanvas>
void DrawItemOn(TCanvas &C, const TQsDisplayItem &It, const QFont *Font, bool Highlight, TQsDrawState *State)
{
    auto setPen = [&](QRgb Color, float Width) { SetPen(C, State, Color, Width); };
    // Whatever paints an area goes over the frames drawn before it: they are drawn first.
    if (State && !State->Frames.empty()
        && (It.Kind != TQsItemKind::Text || qAlpha(It.Background) || Highlight))
        DrawFramesOn(C, *State);
    switch (It.Kind) {
    case TQsItemKind::Text: {
        if (qAlpha(It.Background))
            C.FillRect(It.Rect, It.Background);
        if (Highlight)
            C.FillRect(It.Rect, qRgba(255, 230, 0, 160));
        if (!It.Text.isEmpty() && Font) {
            setPen(It.Color, 1);
            int flags = It.HAlign == 1 ? Qt::AlignHCenter : It.HAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
            flags |= It.VAlign == 0 ? Qt::AlignTop : It.VAlign == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
            if (It.Wrap)
                flags |= Qt::TextWordWrap;
            // The engine fitted the text to its cell with page metrics; a device whose
            // metrics differ a little must not cut its ends off.
            flags |= Qt::TextDontClip;
            const QRectF box = It.Rect.adjusted(QsReportTextGap, 0, -QsReportTextGap, 0);
            C.DrawText(Font, box, flags, It.Text, State);
        }
        if (It.Frame && It.PenWidth > 0) {
            const QRectF &r = It.Rect;
            // A cell that painted over its rectangle draws all its sides again.
            const bool painted = qAlpha(It.Background) || Highlight;
            QLineF lines[4];
            int n = 0;
            const auto side = [&](int Bit, QPointF From, QPointF To) {
                if (!(It.Frame & Bit))
                    return;
                if (State && !State->Edges.Insert({From.x(), From.y(), To.x(), To.y(), It.PenWidth}) && !painted)
                    return;
                if (State) {
                    const bool upright = From.x() == To.x();
                    const auto [from, to] = upright ? std::minmax({From.y(), To.y()}) : std::minmax({From.x(), To.x()});
                    State->Frames.push_back({upright ? From.x() : From.y(), from, to, It.PenWidth, upright});
                    return;
                }
                lines[n++] = QLineF(From, To);
            };
            side(1, r.topLeft(), r.bottomLeft());
            side(2, r.topLeft(), r.topRight());
            side(4, r.topRight(), r.bottomRight());
            side(8, r.bottomLeft(), r.bottomRight());
            if (n > 0) {
                setPen(FrameColor, It.PenWidth);
                C.DrawLines(lines, n);
            }
        }
        break;
    }
    case TQsItemKind::Line: {
        setPen(It.Color, It.PenWidth);
        const QLineF line(It.Rect.topLeft(), It.Rect.bottomRight());
        C.DrawLines(&line, 1);
        break;
    }
    case TQsItemKind::Rect:
        if (qAlpha(It.Background))
            C.FillRect(It.Rect, It.Background);
        if (It.PenWidth > 0) {
            setPen(It.Color, It.PenWidth);
            C.DrawRect(It.Rect);
        }
        break;
    case TQsItemKind::Image: {
        QImage image;
        if (image.loadFromData(It.Data, It.Text == u"png" ? "PNG" : "JPEG"))
            C.DrawImage(It.Rect, image, It.Data);
        break;
    }
    }
}

} // namespace

void DrawWaitingFrames(QPainter &P, TQsDrawState &State)
{
    TPainterCanvas canvas(P);
    DrawFramesOn(canvas, State);
}

void DrawDisplayItem(QPainter &P, const TQsDisplayItem &It, const QFont *Font, bool Highlight, TQsDrawState *State)
{
    TPainterCanvas canvas(P);
    DrawItemOn(canvas, It, Font, Highlight, State);
}

// ---- Texts laid out once -------------------------------------------------------------

struct TQsTextLayoutCache::TImpl
{
    struct TKey
    {
        const void *Font;
        int Flags;
        int Direction;
        double Width, Height;
        QString Text;
        size_t Hash = 0; // of the rest, worked out once: the table asks for it again

        TKey(const void *F, int Fl, int D, double W, double H, const QString &T)
            : Font(F), Flags(Fl), Direction(D), Width(W), Height(H), Text(T), Hash(qHashMulti(0, F, Fl, D, W, H, T))
        {
        }
        bool operator==(const TKey &K) const
        {
            return Hash == K.Hash && Font == K.Font && Flags == K.Flags && Direction == K.Direction && Width == K.Width
                   && Height == K.Height && Text == K.Text;
        }
    };
    struct THash
    {
        size_t operator()(const TKey &K) const noexcept { return K.Hash; }
    };
    // A text as drawText lays it out in a box of the key's size: its lines and where each is
    // drawn from the box's top-left. No layout: drawText draws it itself.
    struct TEntry
    {
        std::unique_ptr<QTextLayout> Layout;
        std::vector<QPointF> Offsets;
    };
    using TMap = std::unordered_map<TKey, TEntry, THash>;
    TMap Newer, Older;
    // The line of each font, by its key.
    std::unordered_map<const void *, TFontLineBox> Lines;

    static TEntry Make(const QFont &Font, const TFontLineBox &Line, Qt::LayoutDirection Direction, const QSizeF &Box,
                       int Flags, const QString &Text, bool Everything);
    const TEntry &Find(const void *FontKey, const QFont &Font, Qt::LayoutDirection Direction, const QSizeF &Box, int Flags,
                       const QString &Text, bool Everything, qint64 &Made, qint64 &Reused);
};

// What qt_format_text (behind QPainter::drawText with a rectangle, Qt 6) does for a painter
// that is not right to left, with no clipping, mnemonics, tab stops or length variants:
// carriage returns and tabs become blanks and line feeds line separators; the text is laid
// out left-aligned in the painter's font, in lines as wide as the box when it wraps and
// unbounded when it does not, each line a leading below the one before and on a whole pixel;
// the block is placed by its height (the lines' ascents and descents) and the vertical
// alignment, and each line by its advance and the horizontal alignment. The renderer's
// tests hold this to what drawText writes into a PDF. Unlike drawText, every line is as tall
// as the font's Line, its baseline as low, whichever of the font's faces its characters
// take: a line of digits in a Latin face stands on the baseline of a Chinese one beside it.
// Everything: a layout for every text, also for what drawText would draw itself (the
// renderer's PDF writer has no drawText to leave it to): a text read right to left is laid
// out in its direction and its lines placed as a left-to-right one's, the first of a text's
// length variants is taken, and flags beyond those above are ignored.
TQsTextLayoutCache::TImpl::TEntry TQsTextLayoutCache::TImpl::Make(const QFont &Font, const TFontLineBox &Line,
                                                                  Qt::LayoutDirection Direction, const QSizeF &Box,
                                                                  int Flags, const QString &Text, bool Everything)
{
    TEntry entry;
    const QFont &font = Font;
    constexpr int handled = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom
                            | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextDontClip;
    // A painter's direction is automatic unless set: the text's own then, and a text read
    // right to left is left to drawText, which places its lines by their leading blanks.
    const Qt::LayoutDirection direction = Direction;
    if (!Everything
        && ((Flags & ~handled) || !(Flags & Qt::TextDontClip) || font.underline() || font.overline() || font.strikeOut()
            || direction == Qt::RightToLeft || (direction == Qt::LayoutDirectionAuto && Text.isRightToLeft())
            || Text.contains(QChar(0x9c))))
        return entry;
    QString text = Everything && Text.contains(QChar(0x9c)) ? Text.left(Text.indexOf(QChar(0x9c))) : Text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\t')
            text[i] = u' ';
        else if (c == u'\n')
            text[i] = QChar::LineSeparator;
    }
    entry.Layout = std::make_unique<QTextLayout>(text, font);
    QTextLayout &layout = *entry.Layout;
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true); // the glyphs stay after endLayout()
    const qreal lineWidth = (Flags & Qt::TextWordWrap) ? qMax<qreal>(0, Box.width()) : 0x01000000;
    const qreal leading = Line.Leading;
    qreal height = -leading;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        height += leading;
        height = qCeil(height); // lines stand on whole pixels
        const qreal ascent = std::max(Line.Ascent, line.ascent());
        line.setPosition(QPointF(0., height + ascent - line.ascent()));
        height += ascent + std::max(Line.Descent, line.descent());
    }
    layout.endLayout();
    qreal yoff = 0;
    if (Flags & Qt::AlignBottom)
        yoff = Box.height() - height;
    else if (Flags & Qt::AlignVCenter)
        yoff = (Box.height() - height) / 2;
    entry.Offsets.reserve(size_t(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const qreal advance = layout.lineAt(i).horizontalAdvance();
        qreal xoff = 0;
        if (Flags & Qt::AlignRight)
            xoff = Box.width() - advance; // no leading blanks to add: the text runs left to right
        else if (Flags & Qt::AlignHCenter)
            xoff = (Box.width() - advance) / 2;
        entry.Offsets.emplace_back(xoff, yoff);
    }
    return entry;
}

TQsTextLayoutCache::TQsTextLayoutCache() : F(std::make_unique<TImpl>())
{
    F->Newer.reserve(size_t(HalfCapacity));
}

const TQsTextLayoutCache::TImpl::TEntry &TQsTextLayoutCache::TImpl::Find(const void *FontKey, const QFont &Font,
                                                                         Qt::LayoutDirection Direction, const QSizeF &Box,
                                                                         int Flags, const QString &Text, bool Everything,
                                                                         qint64 &Made, qint64 &Reused)
{
    const TKey key(FontKey, Flags, int(Direction), Box.width(), Box.height(), Text);
    auto found = Newer.find(key);
    if (found == Newer.end()) {
        if (Newer.size() >= size_t(HalfCapacity)) {
            Older = std::exchange(Newer, TMap());
            Newer.reserve(size_t(HalfCapacity));
        }
        auto older = Older.find(key);
        if (older != Older.end()) {
            found = Newer.emplace(key, std::move(older->second)).first;
            Older.erase(older);
            ++Reused;
        } else {
            auto line = Lines.find(FontKey);
            if (line == Lines.end())
                line = Lines.emplace(FontKey, FontLineBox(Font)).first;
            found = Newer.emplace(key, Make(Font, line->second, Direction, Box, Flags, Text, Everything)).first;
            ++Made;
        }
    } else {
        ++Reused;
    }
    return found->second;
}

// ---- The characters of glyphs ----------------------------------------------------------
//
// Where the characters of a layout's glyphs are. Each run of a line is shaped again as the
// layout shaped it, an item of one script in one face, left to right in the default language,
// by HarfBuzz (the layout's own shaper): the same glyphs come back, and with them the
// characters each stands for. A line whose runs do not come back the same (a face of no
// tables, a run read right to left, a text itemized otherwise) has its glyphs found character
// by character in the layout's own glyph runs.
struct TQsTextLayoutCache::TShaper
{
    struct TFace
    {
        QRawFont Raw;
        hb_font_t *Font;
    };
    std::vector<TFace> Faces;
    hb_buffer_t *Buffer = hb_buffer_create();
    std::vector<std::pair<qsizetype, hb_script_t>> Items; // of the text: where each starts, its script
    // A run's characters, and where its clusters are in Clusters.
    struct TRange
    {
        qsizetype From = 0, To = 0;
        size_t Clusters = 0;
    };
    std::vector<int> Clusters;

    TShaper() = default;
    TShaper(const TShaper &) = delete;
    TShaper &operator=(const TShaper &) = delete;
    ~TShaper()
    {
        for (TFace &f : Faces)
            hb_font_destroy(f.Font);
        hb_buffer_destroy(Buffer);
    }

    hb_font_t *FontOf(const QRawFont &Raw)
    {
        for (const TFace &f : Faces)
            if (f.Raw == Raw)
                return f.Font;
        // The face of the engine's tables, as the layout's shaper reads them.
        hb_face_t *face = hb_face_create_for_tables(
            [](hb_face_t *, hb_tag_t Tag, void *Data) -> hb_blob_t * {
                const char name[5] = {char(Tag >> 24), char(Tag >> 16), char(Tag >> 8), char(Tag), 0};
                auto *table = new QByteArray(static_cast<const QRawFont *>(Data)->fontTable(name));
                if (table->isEmpty()) {
                    delete table;
                    return hb_blob_get_empty();
                }
                return hb_blob_create(table->constData(), unsigned(table->size()), HB_MEMORY_MODE_READONLY, table,
                                      [](void *P) { delete static_cast<QByteArray *>(P); });
            },
            new QRawFont(Raw), [](void *P) { delete static_cast<QRawFont *>(P); });
        hb_font_t *font = hb_font_create(face);
        hb_face_destroy(face);
        Faces.push_back({Raw, font});
        return font;
    }

    // Characters' scripts as asked for (a line asks again for the same ones), by character
    // of the first plane.
    std::vector<hb_script_t> Scripts;
    hb_script_t ScriptOf(hb_unicode_funcs_t *Unicode, char32_t C)
    {
        if (C > 0xffff)
            return hb_unicode_script(Unicode, C);
        if (Scripts.empty())
            Scripts.assign(0x10000, HB_SCRIPT_INVALID);
        hb_script_t &script = Scripts[C];
        if (script == HB_SCRIPT_INVALID)
            script = hb_unicode_script(Unicode, C);
        return script;
    }

    // The text's items as the layout makes them: runs of one script, a character of no script
    // of its own (digits, signs, blanks) taking the one before it (the first ones the one
    // after), a mark its base's; a line separator an item of its own.
    void ItemsOf(QStringView Text)
    {
        Items.clear();
        hb_unicode_funcs_t *unicode = hb_unicode_funcs_get_default();
        qsizetype start = 0;
        hb_script_t script = HB_SCRIPT_COMMON;
        const auto common = [](hb_script_t S) { return S == HB_SCRIPT_COMMON || S == HB_SCRIPT_INHERITED || S == HB_SCRIPT_UNKNOWN; };
        for (qsizetype i = 0; i < Text.size();) {
            const qsizetype at = i;
            char32_t c = Text[i].unicode();
            if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(Text[i], Text[i + 1]), ++i;
            ++i;
            if (c == QChar::LineSeparator) {
                if (at > start)
                    Items.emplace_back(start, script);
                Items.emplace_back(at, HB_SCRIPT_COMMON);
                start = i;
                script = HB_SCRIPT_COMMON;
                continue;
            }
            const hb_script_t next = ScriptOf(unicode, c);
            if (next == script || common(next))
                continue;
            if (common(script)) {
                script = next;
                continue;
            }
            const hb_unicode_general_category_t kind = hb_unicode_general_category(unicode, c);
            if (kind == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || kind == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK
                || kind == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK)
                continue;
            Items.emplace_back(start, script);
            start = at;
            script = next;
        }
        if (start < Text.size() || Items.empty())
            Items.emplace_back(start, script);
    }

    // Text's From..To shaped in Raw as the layout shapes an item: true, with each glyph's
    // cluster (from From) after Clusters, where the glyphs are the run's.
    bool Shape(const QRawFont &Raw, QStringView Text, qsizetype From, qsizetype To, hb_script_t Script, const QList<quint32> &Glyphs)
    {
        hb_font_t *font = FontOf(Raw);
        hb_buffer_clear_contents(Buffer);
        hb_buffer_add_utf16(Buffer, reinterpret_cast<const uint16_t *>(Text.utf16()) + From, int(To - From), 0, int(To - From));
        hb_buffer_set_direction(Buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(Buffer, Script);
        hb_buffer_set_language(Buffer, hb_language_get_default());
        hb_shape(font, Buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(Buffer, &n);
        if (qsizetype(n) != Glyphs.size())
            return false;
        for (unsigned i = 0; i < n; ++i)
            if (infos[i].codepoint != Glyphs[i])
                return false;
        for (unsigned i = 0; i < n; ++i)
            Clusters.push_back(int(infos[i].cluster));
        return true;
    }

    // The runs of a line (of the layout's Text from From to To) shaped again: true, with their
    // characters in Ranges, where every run comes back the same.
    template <class TRuns>
    bool Shaped(QStringView Text, qsizetype From, qsizetype To, const TRuns &Runs, size_t First, size_t Last, std::vector<TRange> &Ranges)
    {
        const size_t kept = Clusters.size();
        qsizetype at = From;
        for (size_t r = First; r < Last; ++r) {
            const QGlyphRun &run = Runs[r].Run;
            if (run.isRightToLeft() || at >= To)
                return Clusters.resize(kept), false;
            auto item = std::upper_bound(Items.begin(), Items.end(), at, [](qsizetype A, const auto &I) { return A < I.first; });
            const hb_script_t script = std::prev(item)->second;
            const qsizetype end = item == Items.end() ? To : std::min(To, item->first);
            const size_t before = Clusters.size();
            if (Shape(run.rawFont(), Text, at, end, script, run.glyphIndexes())) {
                Ranges[r] = {at, end, before};
                at = end;
                continue;
            }
            // The item drawn in several faces (one lacks some of its characters, or another
            // comes first for some): the run ends within it, most likely after a character
            // for each glyph, or where its face lacks a character; else anywhere near.
            const QList<quint32> &glyphs = run.glyphIndexes();
            const auto after = [&](qsizetype From, qsizetype Count) {
                for (; From < end && Count > 0; --Count)
                    From += Text[From].isHighSurrogate() && From + 1 < end && Text[From + 1].isLowSurrogate() ? 2 : 1;
                return From;
            };
            hb_font_t *font = FontOf(run.rawFont());
            qsizetype has = at;
            while (has < end) {
                const qsizetype next = after(has, 1);
                const char32_t c = next - has == 2 ? QChar::surrogateToUcs4(Text[has], Text[has + 1]) : char32_t(Text[has].unicode());
                hb_codepoint_t glyph = 0;
                if (!hb_font_get_nominal_glyph(font, c, &glyph) || glyph == 0)
                    break;
                has = next;
            }
            qsizetype found = -1;
            for (const qsizetype e : {after(at, glyphs.size()), has})
                if (found < 0 && e > at && e < end && Shape(run.rawFont(), Text, at, e, script, glyphs))
                    found = e;
            for (qsizetype e = after(at, 1), last = std::min(end - 1, after(at, 2 * glyphs.size() + 4)); found < 0 && e <= last;
                 e = after(e, 1))
                if (e != has && e != after(at, glyphs.size()) && Shape(run.rawFont(), Text, at, e, script, glyphs))
                    found = e;
            if (found > 0) {
                Ranges[r] = {at, found, before};
                at = found;
                continue;
            }
            return Clusters.resize(kept), false;
        }
        // Nothing but line separators left.
        for (; at < To; ++at)
            if (Text[at] != QChar::LineSeparator)
                return Clusters.resize(kept), false;
        return true;
    }

    // The runs of Line found character by character in the layout's glyph runs of each:
    // a glyph stands for the characters whose runs hold it.
    template <class TRuns>
    void Found(const QTextLine &Line, QStringView Text, const TRuns &Runs, size_t First, size_t Last, std::vector<TRange> &Ranges)
    {
        std::vector<std::vector<std::pair<qsizetype, qsizetype>>> owners(Last - First);
        for (size_t r = First; r < Last; ++r)
            owners[r - First].assign(size_t(Runs[r].Run.glyphIndexes().size()), {-1, -1});
        const qsizetype from = Line.textStart(), to = from + Line.textLength();
        for (qsizetype c = from; c < to; ++c) {
            const qsizetype last = Text[c].isHighSurrogate() && c + 1 < to && Text[c + 1].isLowSurrogate() ? c + 1 : c;
            for (const QGlyphRun &part : Line.glyphRuns(int(c), int(last - c + 1))) {
                const QList<quint32> glyphs = part.glyphIndexes();
                const QList<QPointF> positions = part.positions();
                for (qsizetype g = 0; g < glyphs.size(); ++g)
                    for (size_t r = First; r < Last; ++r) {
                        const QGlyphRun &run = Runs[r].Run;
                        if (!(run.rawFont() == part.rawFont()))
                            continue;
                        const QList<quint32> &mine = run.glyphIndexes();
                        const QList<QPointF> &at = run.positions();
                        for (qsizetype k = 0; k < mine.size(); ++k)
                            if (mine[k] == glyphs[g] && std::abs(at[k].x() - positions[g].x()) < 1 / 16.0
                                && std::abs(at[k].y() - positions[g].y()) < 1 / 16.0) {
                                auto &[first, end] = owners[r - First][size_t(k)];
                                first = first < 0 ? c : std::min(first, c);
                                end = std::max(end, last + 1);
                            }
                    }
            }
            c = last;
        }
        for (size_t r = First; r < Last; ++r) {
            auto &own = owners[r - First];
            qsizetype lo = -1, hi = -1;
            for (const auto &[first, end] : own)
                if (first >= 0) {
                    lo = lo < 0 ? first : std::min(lo, first);
                    hi = std::max(hi, end);
                }
            Ranges[r] = {std::max<qsizetype>(lo, 0), std::max<qsizetype>(hi, 0), Clusters.size()};
            qsizetype previous = std::max<qsizetype>(lo, 0);
            for (const auto &[first, end] : own) {
                if (first >= 0)
                    previous = first;
                Clusters.push_back(int(previous - Ranges[r].From));
            }
        }
    }
};

// ---- Simple texts ---------------------------------------------------------------------
//
// A text of one line, not wrapped, in one face that holds all its characters, each
// character one glyph the face's tables neither substitute nor move (no kerning, no
// ligature or contextual form can touch it, no mark to attach), left to right: a text
// layout gives each glyph the face's advance and puts the glyphs one after the other on the
// line's baseline. Such a text is placed so without a layout. Where the face's tables may act
// on some of its glyphs (faces whose local forms, ligatures or kerning reach digits and Latin
// letters), the text is shaped by HarfBuzz as the layout shapes it, item by item, and placed
// without a layout all the same. The renderer's tests and the book's benchmark hold both to
// the layout's glyphs and positions.

namespace {

bool ShortcutsOn = true;
bool ShortcutsChecked = false;
qint64 ShortcutsMissed = 0;

using QsFontTable::U16;
using QsFontTable::U32;

// The glyphs of a coverage table.
void MarkCoverage(const QByteArray &T, qsizetype At, std::vector<bool> &Glyphs)
{
    const quint16 format = U16(T, At), count = U16(T, At + 2);
    const auto mark = [&](quint32 G) {
        if (G < Glyphs.size())
            Glyphs[G] = true;
    };
    if (format == 1) {
        for (int i = 0; i < count; ++i)
            mark(U16(T, At + 4 + 2 * i));
    } else if (format == 2) {
        for (int i = 0; i < count; ++i) {
            const quint32 from = U16(T, At + 4 + 6 * i), to = U16(T, At + 6 + 6 * i);
            for (quint32 g = from; g <= to && g < Glyphs.size(); ++g)
                Glyphs[g] = true;
        }
    }
}

// The glyphs of Lists lists of coverage tables one after the other from At (each a count,
// then the tables' offsets from the subtable at Subtable).
void MarkCoverageLists(const QByteArray &T, qsizetype Subtable, qsizetype At, int Lists, std::vector<bool> &Glyphs)
{
    for (int list = 0; list < Lists; ++list) {
        const int n = U16(T, At);
        for (int i = 0; i < n; ++i)
            MarkCoverage(T, Subtable + U16(T, At + 2 + 2 * i), Glyphs);
        At += 2 + 2 * n;
    }
}

// The glyphs a lookup subtable may act on: every glyph its coverage tables name (for the
// attachment of marks, only the marks).
void MarkSubtable(const QByteArray &T, qsizetype At, int Type, bool Positioning, std::vector<bool> &Glyphs, int Depth = 0)
{
    if (Depth > 2)
        return;
    const quint16 format = U16(T, At);
    const int extension = Positioning ? 9 : 7;
    const int context = Positioning ? 7 : 5, chained = Positioning ? 8 : 6;
    if (Type == extension) {
        MarkSubtable(T, At + qsizetype(U32(T, At + 4)), U16(T, At + 2), Positioning, Glyphs, Depth + 1);
        return;
    }
    if ((Type == context || Type == chained) && format == 3) {
        if (Type == context) {
            const int n = U16(T, At + 2);
            for (int i = 0; i < n; ++i)
                MarkCoverage(T, At + U16(T, At + 6 + 2 * i), Glyphs);
        } else {
            MarkCoverageLists(T, At, At + 2, 3, Glyphs); // backtrack, input, lookahead
        }
        return;
    }
    if (!Positioning && Type == 4 && format == 1) {
        // A ligature forms only where all its glyphs follow one another: a text without its
        // second glyph keeps its first. A set with a ligature of one glyph is its coverage.
        const int sets = U16(T, At + 4);
        for (int s = 0; s < sets; ++s) {
            const qsizetype set = At + U16(T, At + 6 + 2 * s);
            const int ligatures = U16(T, set);
            bool single = false;
            for (int l = 0; l < ligatures; ++l) {
                const qsizetype ligature = set + U16(T, set + 2 + 2 * l);
                if (U16(T, ligature + 2) < 2)
                    single = true;
                else if (const quint16 second = U16(T, ligature + 4); second < Glyphs.size())
                    Glyphs[second] = true;
            }
            if (single) {
                MarkCoverage(T, At + U16(T, At + 2), Glyphs);
                return;
            }
        }
        return;
    }
    if (!Positioning && Type == 8) { // reverse chained: its coverage, its context
        MarkCoverage(T, At + U16(T, At + 2), Glyphs);
        MarkCoverageLists(T, At, At + 4, 2, Glyphs); // backtrack, lookahead
        return;
    }
    MarkCoverage(T, At + U16(T, At + 2), Glyphs);
}

// A feature a shaper applies to horizontal text read left to right by default.
bool AppliedFeature(const QByteArray &Tag, bool Positioning)
{
    static const char *const substituting[] = {"ccmp", "locl", "rlig", "rclt", "calt", "clig", "liga", "rvrn", "ltra",
                                               "ltrm", "rand", "abvs", "blws", "pres", "psts", "akhn", "nukt", "half", "pref"};
    static const char *const positioning[] = {"kern", "mark", "mkmk", "curs", "dist", "abvm", "blwm"};
    for (const char *t : Positioning ? std::span<const char *const>(positioning) : std::span<const char *const>(substituting))
        if (Tag == t)
            return true;
    return false;
}

// The glyphs that the features a shaper applies to horizontal text by default may touch.
void MarkFeatures(const QByteArray &T, bool Positioning, std::vector<bool> &Glyphs)
{
    if (T.size() < 10)
        return;
    const qsizetype features = U16(T, 6), lookups = U16(T, 8);
    const int featureCount = U16(T, features);
    for (int f = 0; f < featureCount; ++f) {
        if (!AppliedFeature(T.mid(features + 2 + 6 * f, 4), Positioning))
            continue;
        const qsizetype feature = features + U16(T, features + 6 + 6 * f);
        const int n = U16(T, feature + 2);
        for (int k = 0; k < n; ++k) {
            const int index = U16(T, feature + 4 + 2 * k);
            const qsizetype lookup = lookups + U16(T, lookups + 2 + 2 * index);
            const int type = U16(T, lookup);
            const int subtables = U16(T, lookup + 4);
            for (int st = 0; st < subtables; ++st)
                MarkSubtable(T, lookup + U16(T, lookup + 6 + 2 * st), type, Positioning, Glyphs);
        }
    }
}

// Where the default features' lookups of a face may act across glyphs. A lookup of one glyph
// (a substitution of one glyph by others, a glyph's own adjustment) acts on every glyph alone;
// one of several glyphs (a ligature, a pair, a context, an attachment) starts at a glyph its
// coverage names and takes in the glyphs after (or before) it. A text can then be shaped in
// pieces, each ending after a glyph that no lookup of several glyphs names, takes in or skips:
// no such lookup reaches from one piece into the next, and the pieces shaped one by one give
// the glyphs and places of the whole.
struct TLookupReach
{
    std::vector<bool> Joined;   // glyphs a lookup of several glyphs may start at or take in
    std::vector<bool> Replaced; // glyphs a lookup of one glyph may substitute
    bool Joins = false;         // the face has lookups of several glyphs
    bool Unknown = false;       // ... whose reach is not read here (rules by glyph or class)
    quint16 Skips = 0;          // the flags of those lookups (the glyphs they pass over)

    explicit TLookupReach(size_t Glyphs) : Joined(Glyphs, false), Replaced(Glyphs, false) {}

    void Lookup(const QByteArray &T, qsizetype Lookups, int Index, bool Positioning, int Depth)
    {
        if (Depth > 3) {
            Unknown = true;
            return;
        }
        const qsizetype lookup = Lookups + U16(T, Lookups + 2 + 2 * Index);
        const int type = U16(T, lookup), flag = U16(T, lookup + 2), subtables = U16(T, lookup + 4);
        for (int st = 0; st < subtables; ++st)
            Subtable(T, Lookups, lookup + U16(T, lookup + 6 + 2 * st), type, flag, Positioning, Depth);
    }

    void Subtable(const QByteArray &T, qsizetype Lookups, qsizetype At, int Type, int Flag, bool Positioning, int Depth)
    {
        const int format = U16(T, At);
        if (Type == (Positioning ? 9 : 7)) { // extension
            Subtable(T, Lookups, At + qsizetype(U32(T, At + 4)), U16(T, At + 2), Flag, Positioning, Depth + 1);
            return;
        }
        if (Positioning ? Type == 1 : Type <= 3) { // one glyph: substituted or adjusted alone
            if (!Positioning)
                MarkCoverage(T, At + U16(T, At + 2), Replaced);
            return;
        }
        Joins = true;
        Skips |= quint16(Flag);
        const bool context = Positioning ? Type == 7 : Type == 5, chained = Positioning ? Type == 8 : Type == 6;
        if (context || chained) {
            if (format != 3) {
                Unknown = true;
                return;
            }
            qsizetype records = 0;
            if (context) {
                const int n = U16(T, At + 2);
                for (int i = 0; i < n; ++i)
                    MarkCoverage(T, At + U16(T, At + 6 + 2 * i), Joined);
                records = At + 6 + 2 * n;
            } else {
                qsizetype list = At + 2;
                for (int l = 0; l < 3; ++l) { // backtrack, input, lookahead
                    const int n = U16(T, list);
                    for (int i = 0; i < n; ++i)
                        MarkCoverage(T, At + U16(T, list + 2 + 2 * i), Joined);
                    list += 2 + 2 * n;
                }
                records = list + 2;
            }
            // The lookups the context applies reach (and substitute) what they reach.
            const int n = U16(T, context ? At + 4 : records - 2);
            for (int i = 0; i < n; ++i)
                Lookup(T, Lookups, U16(T, records + 4 * i + 2), Positioning, Depth + 1);
            return;
        }
        MarkCoverage(T, At + U16(T, At + 2), Joined);
        if (!Positioning && Type == 4 && format == 1) { // every glyph of every ligature
            const int sets = U16(T, At + 4);
            for (int s = 0; s < sets; ++s) {
                const qsizetype set = At + U16(T, At + 6 + 2 * s);
                const int ligatures = U16(T, set);
                for (int l = 0; l < ligatures; ++l) {
                    const qsizetype ligature = set + U16(T, set + 2 + 2 * l);
                    const int components = U16(T, ligature + 2);
                    for (int c = 1; c < components; ++c)
                        if (const quint16 g = U16(T, ligature + 2 + 2 * c); g < Joined.size())
                            Joined[g] = true;
                }
            }
        } else if (!Positioning && Type == 8) { // reverse chained: its context
            MarkCoverageLists(T, At, At + 4, 2, Joined);
        } else if (Positioning && Type >= 4 && Type <= 6) { // the base, ligature or mark attached to
            MarkCoverage(T, At + U16(T, At + 4), Joined);
        } else if (!(Positioning && (Type == 2 || Type == 3))) { // a pair, a cursive join: their coverage
            Unknown = true;
        }
    }
};

// The glyphs of a face after which its text may be shaped in pieces (see TLookupReach): a
// glyph of none of the lookups of several glyphs, that none of them passes over, and that no
// lookup substitutes where lookups of several glyphs may follow. None where the face's
// lookups vary by its axes.
std::vector<bool> PieceEnds(const QRawFont &Raw, size_t Glyphs)
{
    std::vector<bool> ends(Glyphs, false);
    TLookupReach reach(Glyphs);
    for (const bool positioning : {false, true}) {
        const QByteArray T = Raw.fontTable(positioning ? "GPOS" : "GSUB");
        if (T.size() < 10)
            continue;
        if (U16(T, 2) >= 1 && U32(T, 10) != 0)
            return ends; // feature variations
        const qsizetype features = U16(T, 6), lookups = U16(T, 8);
        const int featureCount = U16(T, features);
        for (int f = 0; f < featureCount; ++f) {
            const QByteArray tag = T.mid(features + 2 + 6 * f, 4);
            if (!AppliedFeature(tag, positioning))
                continue;
            const qsizetype feature = features + U16(T, features + 6 + 6 * f);
            const int n = U16(T, feature + 2);
            for (int k = 0; k < n; ++k)
                reach.Lookup(T, lookups, U16(T, feature + 4 + 2 * k), positioning, 0);
        }
    }
    // Lookups passing over base glyphs, or over marks and ligatures (as the face's classes say).
    if (reach.Unknown || (reach.Skips & 0x2))
        return ends;
    if (!reach.Joins) {
        ends.assign(Glyphs, true);
        return ends;
    }
    const QByteArray gdef = Raw.fontTable("GDEF");
    const qsizetype classes = U16(gdef, 4);
    const auto classOf = [&](quint32 G) -> int {
        if (classes == 0)
            return 0;
        const qsizetype at = classes;
        if (U16(gdef, at) == 1) {
            const quint32 first = U16(gdef, at + 2), count = U16(gdef, at + 4);
            return G >= first && G < first + count ? U16(gdef, at + 6 + 2 * qsizetype(G - first)) : 0;
        }
        if (U16(gdef, at) == 2) {
            const int ranges = U16(gdef, at + 2);
            for (int i = 0; i < ranges; ++i)
                if (G >= U16(gdef, at + 4 + 6 * i) && G <= U16(gdef, at + 6 + 6 * i))
                    return U16(gdef, at + 8 + 6 * i);
        }
        return 0;
    };
    const bool skipsLigatures = reach.Skips & 0x4, skipsMarks = reach.Skips & (0x8 | 0x10 | 0xff00);
    for (size_t g = 0; g < Glyphs; ++g) {
        if (reach.Joined[g] || reach.Replaced[g])
            continue;
        const int kind = (skipsLigatures || skipsMarks) ? classOf(quint32(g)) : 0;
        ends[g] = !(kind == 2 && skipsLigatures) && !(kind == 3 && skipsMarks);
    }
    return ends;
}

// Characters of scripts laid out one glyph after another: Latin, digits and punctuation,
// symbols, CJK ideographs and punctuation, kana, full-width forms. Left out: controls, soft
// hyphens, spaces other than the plain and the ideographic one, marks, and everything read
// right to left or shaped by context.
bool SimpleScript(char16_t C)
{
    return (C >= 0x20 && C <= 0x7e) || (C >= 0xa1 && C <= 0xff && C != 0xad) || (C >= 0x2010 && C <= 0x2027)
           || (C >= 0x2030 && C <= 0x203a) || (C >= 0x2100 && C <= 0x2199) || (C >= 0x2200 && C <= 0x22ff)
           || (C >= 0x2460 && C <= 0x25ff) || (C >= 0x3000 && C <= 0x3029) || (C >= 0x3030 && C <= 0x303f)
           || (C >= 0x3041 && C <= 0x3096) || (C >= 0x30a1 && C <= 0x30fa) || (C >= 0x3200 && C <= 0x33ff)
           || (C >= 0x4e00 && C <= 0x9fff) || (C >= 0xf900 && C <= 0xfaff) || (C >= 0xff01 && C <= 0xff60)
           || (C >= 0xffe0 && C <= 0xffe6);
}

// The scripts an item of simple characters may take: that of none (all of them of no script
// of their own) and those of the characters that have one; and by character, where its
// script is among them (0: none of its own).
struct TSimpleScripts
{
    std::vector<hb_script_t> Scripts{HB_SCRIPT_COMMON};
    std::vector<quint8> Of = std::vector<quint8>(0x10000, 0);

    TSimpleScripts()
    {
        hb_unicode_funcs_t *unicode = hb_unicode_funcs_get_default();
        for (char32_t c = 0; c < 0x10000; ++c) {
            const hb_script_t script = SimpleScript(char16_t(c)) ? hb_unicode_script(unicode, c) : HB_SCRIPT_COMMON;
            if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
                continue;
            auto at = std::find(Scripts.begin(), Scripts.end(), script);
            if (at == Scripts.end() && Scripts.size() < 63)
                at = Scripts.insert(Scripts.end(), script);
            Of[c] = at == Scripts.end() ? quint8(63) : quint8(at - Scripts.begin()); // (63: plain in none)
        }
    }
};

const TSimpleScripts &SimpleScriptsOf()
{
    static const TSimpleScripts scripts;
    return scripts;
}

const std::vector<hb_script_t> &SimpleScripts()
{
    return SimpleScriptsOf().Scripts;
}

} // namespace

// A font's simple characters, found as they are asked for.
struct TQsTextLayoutCache::TSimpleFont
{
    QRawFont Raw;
    bool Usable = false;
    TFontLineBox Line; // of the font, as a layout's lines are placed
    std::vector<bool> Touched; // glyphs the face's tables may substitute or move
    // By character: 0 not looked at, 1 not simple, 2 simple (then its glyph and advance),
    // 3 simple but that the face's tables may act on its glyph (a text of it is shaped).
    std::vector<quint8> State;
    std::vector<quint32> Glyph;
    std::vector<qint32> Advance; // 1/64 pixel
    hb_font_t *Shaper = nullptr;  // the face as the layout shapes with it
    std::vector<qint32> Advances; // by glyph, 1/64 pixel (Unasked: not asked for yet)
    static constexpr qint32 Unasked = std::numeric_limits<qint32>::min();
    // Pieces of texts as the shaper gave them (see PieceEnds), by their script and
    // characters: the book's expressions are made of a few hundred numbers and signs.
    std::vector<bool> Ends;      // by glyph: a piece may end after it
    std::vector<bool> EndsAfter; // by simple character: a piece may end after its glyph
    std::vector<quint64> Plains; // by character: 0 not asked, else see PlainIn
    struct TShapedGlyph
    {
        quint32 Glyph;
        qint32 Advance, XOffset, YOffset; // 1/64 pixel
        int Cluster;                      // from the piece's start
    };
    struct TPieceKey
    {
        hb_script_t Script;
        QString Text;
    };
    struct TPieceView
    {
        hb_script_t Script;
        QStringView Text;
    };
    struct TPieceHash
    {
        using is_transparent = void;
        size_t operator()(const TPieceKey &K) const noexcept { return qHash(QStringView(K.Text), size_t(K.Script)); }
        size_t operator()(const TPieceView &K) const noexcept { return qHash(K.Text, size_t(K.Script)); }
    };
    struct TPieceSame
    {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A &X, const B &Y) const noexcept
        {
            return X.Script == Y.Script && QStringView(X.Text) == QStringView(Y.Text);
        }
    };
    std::unordered_map<TPieceKey, std::vector<TShapedGlyph>, TPieceHash, TPieceSame> Pieces, OlderPieces;
    qint64 LongFound = 0, LongShaped = 0; // pieces of more than 3 characters found kept, and shaped
    // Pieces of up to 3 characters shaped as up to 3 glyphs, in a table of their own (a book
    // has a few hundred of them, looked up for most of its characters); the others, and
    // those the table has no room for, in ShortPieces.
    struct TShortPiece
    {
        quint64 Key = 0; // 0: none
        int Count = 0;
        std::array<TShapedGlyph, 3> Glyphs;
    };
    static constexpr size_t ShortSlots = 2048; // a power of 2, at most half of it taken
    std::vector<TShortPiece> ShortTable;
    size_t ShortTaken = 0;
    std::unordered_map<quint64, std::vector<TShapedGlyph>> ShortPieces;
    static constexpr size_t PiecesKept = 16384;
    // Pieces of one character shaped as one glyph, by script and character, in pages of 256.
    struct TOneGlyph
    {
        TShapedGlyph Shaped;
        quint8 State = 0; // 0 not shaped yet, 1 one glyph, 2 otherwise (then in Pieces)
    };
    using TPage = std::array<TOneGlyph, 256>;
    std::vector<hb_script_t> Scripts; // the scripts met, in the order met
    std::vector<std::vector<std::unique_ptr<TPage>>> OneGlyphs; // by script
    std::vector<TShapedGlyph> Shaped; // the glyphs of the text shaped last

    explicit TSimpleFont(const QFont &Font)
        : Raw(QRawFont::fromFont(Font)), State(0x10000, 0), Glyph(0x10000, 0), Advance(0x10000, 0), EndsAfter(0x10000, false)
    {
        if (!Raw.isValid())
            return;
        // Tables a shaper takes over from the font's own: left to the layout.
        for (const char *tag : {"morx", "mort", "kerx", "kern", "trak"})
            if (!Raw.fontTable(tag).isEmpty())
                return;
        const QByteArray maxp = Raw.fontTable("maxp");
        Touched.assign(size_t(U16(maxp, 4)) + 1, false);
        MarkFeatures(Raw.fontTable("GSUB"), false, Touched);
        MarkFeatures(Raw.fontTable("GPOS"), true, Touched);
        Ends = PieceEnds(Raw, Touched.size());
        const QFontMetricsF fm(Font);
        Line = FontLineBox(Font);
        Usable = Raw.ascent() == fm.ascent() && Raw.descent() == fm.descent();
    }

    TSimpleFont(const TSimpleFont &) = delete;
    TSimpleFont &operator=(const TSimpleFont &) = delete;
    ~TSimpleFont()
    {
        if (Shaper)
            hb_font_destroy(Shaper);
    }

    quint8 Simple(char16_t C)
    {
        quint8 &state = State[C];
        if (state == 0) {
            state = 1;
            if (SimpleScript(C)) {
                const QList<quint32> glyphs = Raw.glyphIndexesForString(QString(QChar(C)));
                if (glyphs.size() == 1 && glyphs[0] != 0 && glyphs[0] < Touched.size()) {
                    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(glyphs);
                    if (advances.size() == 1) {
                        Glyph[C] = glyphs[0];
                        Advance[C] = qRound(advances[0].x() * 64);
                        state = Touched[glyphs[0]] ? 3 : 2;
                        EndsAfter[C] = Ends[glyphs[0]];
                    }
                }
            }
        }
        return state;
    }

    // A glyph's advance as the font engine gives it to the layout's shaper.
    qint32 AdvanceOf(quint32 G)
    {
        if (G >= Advances.size())
            Advances.resize(size_t(G) + 1, Unasked);
        if (Advances[G] == Unasked) {
            const QList<QPointF> advances = Raw.advancesForGlyphIndexes(QList<quint32>{G});
            Advances[G] = advances.isEmpty() ? 0 : qRound(advances[0].x() * 64);
        }
        return Advances[G];
    }

    // Text (one line, no tabs) shaped as the layout shapes it: each item of one script on its
    // own, in the face at the layout's scale (whole pixels to the em), with the advances the
    // font engine gives; its glyphs, their places from the line's start, its advance, and each
    // glyph's cluster after S's clusters.
    // Without Glyphs, only the advance.
    void Shape(TQsTextLayoutCache::TShaper &S, QStringView Text, QList<quint32> *Glyphs, QList<QPointF> *Positions, qint32 &X)
    {
        S.ItemsOf(Text);
        // The glyphs (clusters from the text's start), then the lists filled in one go.
        std::vector<TShapedGlyph> &out = Shaped;
        out.clear();
        X = 0;
        for (size_t k = 0; k < S.Items.size(); ++k) {
            const qsizetype from = S.Items[k].first, to = k + 1 < S.Items.size() ? S.Items[k + 1].first : Text.size();
            const hb_script_t script = S.Items[k].second;
            const size_t scriptAt = ScriptIndex(script);
            if (to - from > 3 && PiecesSeldomKept()) {
                qsizetype run = 0; // characters since the last that ends a piece
                for (qsizetype i = from; i + 1 < to && run < 3; ++i)
                    run = EndsAfter[Text[i].unicode()] ? 0 : run + 1;
                if (run >= 3) {
                    for (const TShapedGlyph &g : ShapePiece(S, script, Text.mid(from, to - from))) {
                        X += g.Advance;
                        if (Glyphs) {
                            out.push_back(g);
                            out.back().Cluster += int(from);
                        }
                    }
                    continue;
                }
            }
            for (qsizetype start = from, i = from; i < to; ++i) {
                // (a tab or carriage return, shaped as it stands, ends no piece)
                const char16_t c = Text[i].unicode();
                if (i + 1 < to && (c == u'\t' || c == u'\r' || !EndsAfter[c]))
                    continue;
                if (i == start) {
                    TOneGlyph &one = OneGlyph(scriptAt, c);
                    if (one.State == 0) {
                        const std::span<const TShapedGlyph> shaped = Piece(S, script, scriptAt, Text.mid(start, 1));
                        one.State = shaped.size() == 1 && shaped[0].Cluster == 0 ? 1 : 2;
                        if (one.State == 1)
                            one.Shaped = shaped[0];
                    }
                    if (one.State == 1) {
                        X += one.Shaped.Advance;
                        if (Glyphs) {
                            out.push_back(one.Shaped);
                            out.back().Cluster = int(start);
                        }
                        start = i + 1;
                        continue;
                    }
                }
                for (const TShapedGlyph &g : Piece(S, script, scriptAt, Text.mid(start, i + 1 - start))) {
                    X += g.Advance;
                    if (Glyphs) {
                        out.push_back(g);
                        out.back().Cluster += int(start);
                    }
                }
                start = i + 1;
            }
        }
        if (!Glyphs)
            return;
        const qsizetype n = qsizetype(out.size());
        Glyphs->resize(n);
        Positions->resize(n);
        quint32 *glyphs = Glyphs->data();
        QPointF *positions = Positions->data();
        const size_t clusters = S.Clusters.size();
        S.Clusters.resize(clusters + size_t(n));
        qint32 x = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const TShapedGlyph &g = out[size_t(i)];
            glyphs[i] = g.Glyph;
            positions[i] = QPointF((x + g.XOffset) / 64.0, Line.Ascent + g.YOffset / 64.0);
            x += g.Advance;
            S.Clusters[clusters + size_t(i)] = g.Cluster;
        }
    }

    size_t ScriptIndex(hb_script_t Script)
    {
        const auto script = std::find(Scripts.begin(), Scripts.end(), Script);
        if (script != Scripts.end())
            return size_t(script - Scripts.begin());
        Scripts.push_back(Script);
        OneGlyphs.emplace_back(256);
        return Scripts.size() - 1;
    }

    // The scripts (bits by SimpleScripts) in which a character the tables may act on is left
    // as it stands: it ends a piece, and shaped alone in the script it comes back as its own
    // glyph with its own advance. A text of untouched characters and of such ones in every
    // script its items may take is the characters' glyphs one after the other.
    quint64 PlainIn(TQsTextLayoutCache::TShaper &S, char16_t C)
    {
        constexpr quint64 asked = quint64(1) << 63;
        if (Plains.empty())
            Plains.assign(0x10000, 0);
        quint64 &plain = Plains[C];
        if (plain == 0) {
            plain = asked;
            const QChar c(C);
            const std::vector<hb_script_t> &scripts = SimpleScripts();
            for (size_t k = 0; EndsAfter[C] && k < scripts.size(); ++k) {
                const std::span<const TShapedGlyph> shaped = Piece(S, scripts[k], ScriptIndex(scripts[k]), QStringView(&c, 1));
                if (shaped.size() == 1 && shaped[0].Glyph == Glyph[C] && shaped[0].Advance == Advance[C]
                    && shaped[0].XOffset == 0 && shaped[0].YOffset == 0 && shaped[0].Cluster == 0)
                    plain |= quint64(1) << k;
            }
        }
        return plain & ~asked;
    }

    TOneGlyph &OneGlyph(size_t Script, char16_t C)
    {
        std::unique_ptr<TPage> &page = OneGlyphs[Script][C >> 8];
        if (!page)
            page = std::make_unique<TPage>();
        return (*page)[C & 0xff];
    }

    // A piece of a text's item shaped on its own (as the shaper shapes an item).
    std::span<const TShapedGlyph> Piece(TQsTextLayoutCache::TShaper &S, hb_script_t Script, size_t ScriptAt, QStringView Text)
    {
        if (Text.size() <= 3) {
            quint64 key = quint64(ScriptAt + 1) << 48;
            for (qsizetype i = 0; i < Text.size(); ++i)
                key |= quint64(Text[i].unicode()) << (16 * i);
            if (ShortTable.empty())
                ShortTable.resize(ShortSlots);
            size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 53) & (ShortSlots - 1);
            while (ShortTable[slot].Key != 0 && ShortTable[slot].Key != key)
                slot = (slot + 1) & (ShortSlots - 1);
            TShortPiece &piece = ShortTable[slot];
            if (piece.Key == key)
                return std::span<const TShapedGlyph>(piece.Glyphs.data(), size_t(piece.Count));
            if (const auto found = ShortPieces.find(key); found != ShortPieces.end())
                return found->second;
            std::vector<TShapedGlyph> shaped = ShapePiece(S, Script, Text);
            if (shaped.size() <= piece.Glyphs.size() && ShortTaken < ShortSlots / 2) {
                ++ShortTaken;
                piece.Key = key;
                piece.Count = int(shaped.size());
                std::copy(shaped.begin(), shaped.end(), piece.Glyphs.begin());
                return std::span<const TShapedGlyph>(piece.Glyphs.data(), size_t(piece.Count));
            }
            if (ShortPieces.size() >= PiecesKept)
                ShortPieces.clear();
            return ShortPieces.emplace(key, std::move(shaped)).first->second;
        }
        if (const auto found = Pieces.find(TPieceView{Script, Text}); found != Pieces.end()) {
            ++LongFound;
            return found->second;
        }
        std::vector<TShapedGlyph> shaped;
        if (const auto older = OlderPieces.find(TPieceView{Script, Text}); older != OlderPieces.end()) {
            ++LongFound;
            shaped = std::move(older->second);
            OlderPieces.erase(older);
        } else {
            ++LongShaped;
            shaped = ShapePiece(S, Script, Text);
        }
        if (Pieces.size() >= PiecesKept)
            OlderPieces = std::exchange(Pieces, {});
        return Pieces.emplace(TPieceKey{Script, Text.toString()}, std::move(shaped)).first->second;
    }

    // Longer pieces come back seldom (the face's tables reach most of the text's characters):
    // the text's items are shaped whole.
    bool PiecesSeldomKept() const { return LongShaped > 4096 && LongShaped > 2 * LongFound; }

    std::vector<TShapedGlyph> ShapePiece(TQsTextLayoutCache::TShaper &S, hb_script_t Script, QStringView Text)
    {
        if (!Shaper) {
            static hb_font_funcs_t *const funcs = [] {
                hb_font_funcs_t *f = hb_font_funcs_create();
                hb_font_funcs_set_glyph_h_advance_func(
                    f, [](hb_font_t *, void *Font, hb_codepoint_t G, void *) -> hb_position_t { return static_cast<TSimpleFont *>(Font)->AdvanceOf(G); },
                    nullptr, nullptr);
                hb_font_funcs_make_immutable(f);
                return f;
            }();
            Shaper = hb_font_create_sub_font(S.FontOf(Raw));
            hb_font_set_funcs(Shaper, funcs, this, nullptr);
            const int ppem = int(Raw.pixelSize());
            hb_font_set_scale(Shaper, ppem * 64, -ppem * 64);
            hb_font_set_ppem(Shaper, unsigned(ppem), unsigned(ppem));
        }
        hb_buffer_clear_contents(S.Buffer);
        hb_buffer_add_utf16(S.Buffer, reinterpret_cast<const uint16_t *>(Text.utf16()), int(Text.size()), 0, int(Text.size()));
        hb_buffer_set_direction(S.Buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(S.Buffer, Script);
        hb_buffer_set_language(S.Buffer, hb_language_get_default());
        hb_shape(Shaper, S.Buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(S.Buffer, &n);
        const hb_glyph_position_t *at = hb_buffer_get_glyph_positions(S.Buffer, nullptr);
        std::vector<TShapedGlyph> glyphs(n);
        for (unsigned i = 0; i < n; ++i)
            glyphs[i] = {infos[i].codepoint, at[i].x_advance, at[i].x_offset, at[i].y_offset, int(infos[i].cluster)};
        return glyphs;
    }
};

TQsTextLayoutCache::~TQsTextLayoutCache() = default;

void TQsTextLayoutCache::SetShortcuts(bool On, bool Checked)
{
    ShortcutsOn = On;
    ShortcutsChecked = Checked;
}

qint64 TQsTextLayoutCache::ShortcutsMissed()
{
    return ::ShortcutsMissed;
}

bool TQsTextLayoutCache::SimpleGlyphs(const QFont &Font, const void *FontKey, QStringView Text, QList<quint32> *Glyphs,
                                      QList<QPointF> *Positions, qint32 &X, bool &Ink, TSimpleFont *&Face)
{
    if (!ShortcutsOn || Font.letterSpacing() != 0 || Font.wordSpacing() != 0 || !Font.kerning() || Text.size() > 4000)
        return false;
    auto found = FSimpleFonts.find(FontKey);
    if (found == FSimpleFonts.end())
        found = FSimpleFonts.emplace(FontKey, std::make_unique<TSimpleFont>(Font)).first;
    TSimpleFont &font = *found->second;
    if (!font.Usable)
        return false;
    const qsizetype n = Text.size();
    bool ink = false, touched = false;
    if (!FShaper)
        FShaper = std::make_unique<TShaper>();
    // The scripts the text's items may take, and those its touched characters are plain in.
    const std::vector<quint8> &scriptOf = SimpleScriptsOf().Of;
    quint64 scripts = 1, plain = ~quint64(0);
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = Text.at(i).unicode();
        if (c == u'\t' || c == u'\r')
            c = u' ';
        const quint8 state = font.Simple(c);
        if (state < 2 || (state == 3 && c != Text.at(i).unicode()))
            return false;
        scripts |= quint64(1) << scriptOf[c];
        if (state == 3) {
            touched = true;
            plain &= font.PlainIn(*FShaper, c);
        }
        ink = ink || (c != u' ' && c != 0x3000);
    }
    const bool shaped = touched && (plain & scripts) != scripts;
    // Glyphs the face's tables may act on: the text shaped, its clusters found with it.
    FShaped = shaped;
    qint32 x = 0;
    if (shaped) {
        FShaper->Clusters.clear();
        font.Shape(*FShaper, Text, Glyphs, Positions, x);
        // (a glyph for each character: said as without clusters)
        FIdentity = Glyphs && FShaper->Clusters.size() == size_t(n);
        for (qsizetype i = 0; FIdentity && i < n; ++i)
            FIdentity = FShaper->Clusters[size_t(i)] == i;
    } else if (Glyphs) {
        Glyphs->resize(n);
        Positions->resize(n);
        quint32 *glyphs = Glyphs->data();
        QPointF *positions = Positions->data();
        for (qsizetype i = 0; i < n; ++i) {
            char16_t c = Text.at(i).unicode();
            if (c == u'\t' || c == u'\r')
                c = u' ';
            glyphs[i] = font.Glyph[c];
            positions[i] = QPointF(x / 64.0, font.Line.Ascent);
            x += font.Advance[c];
        }
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = Text.at(i).unicode();
            x += font.Advance[c == u'\t' || c == u'\r' ? u' ' : c];
        }
    }
    X = x;
    Ink = ink;
    Face = &font;
    return true;
}

bool TQsTextLayoutCache::SimpleAdvance(const QFont &Font, const void *FontKey, QStringView Text, double &Advance)
{
    // (a layout's tab or carriage return is not a blank)
    if (Text.contains(u'\t') || Text.contains(u'\r'))
        return false;
    qint32 x = 0;
    bool ink = false;
    TSimpleFont *face = nullptr;
    if (!SimpleGlyphs(Font, FontKey, Text, nullptr, nullptr, x, ink, face))
        return false;
    Advance = x / 64.0;
    if (ShortcutsChecked) {
        const qreal laid = QFontMetricsF(Font).horizontalAdvance(Text.toString());
        if (laid != Advance) {
            ++::ShortcutsMissed;
            Advance = laid;
        }
    }
    return true;
}

bool TQsTextLayoutCache::SimpleRun(const QFont &Font, const void *FontKey, Qt::LayoutDirection Direction, const QRectF &Box,
                                   int Flags, const QString &Text, QGlyphRun &Run, QPointF &Origin, double &Width)
{
    constexpr int placed = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom
                           | Qt::AlignVCenter | Qt::TextDontClip;
    if ((Flags & ~placed) || Direction == Qt::RightToLeft || Font.underline() || Font.overline() || Font.strikeOut())
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qint32 x = 0, advance = 0;
    bool ink = false;
    TSimpleFont *face = nullptr;
    if (!SimpleGlyphs(Font, FontKey, Text, &glyphs, &positions, x, ink, face))
        return false;
    TSimpleFont &font = *face;
    // The line's advance, blanks at its end included (an unwrapped line keeps them).
    advance = x;
    if (!ink)
        return false;
    const qreal height = font.Line.Height();
    qreal yoff = 0, xoff = 0;
    if (Flags & Qt::AlignBottom)
        yoff = Box.height() - height;
    else if (Flags & Qt::AlignVCenter)
        yoff = (Box.height() - height) / 2;
    const qreal width = advance / 64.0;
    if (Flags & Qt::AlignRight)
        xoff = Box.width() - width;
    else if (Flags & Qt::AlignHCenter)
        xoff = (Box.width() - width) / 2;
    Run.setRawFont(font.Raw);
    Run.setGlyphIndexes(glyphs);
    Run.setPositions(positions);
    Origin = QPointF(Box.x() + xoff, Box.y() + yoff);
    Width = width;
    return true;
}

void TQsTextLayoutCache::ForEachRun(const QFont &Font, const void *FontKey, Qt::LayoutDirection Direction, const QRectF &Box,
                                    int Flags, const QString &Text,
                                    const std::function<void(const QGlyphRun &, const QPointF &, const TQsRunText &)> &Draw)
{
    if (Text.isEmpty())
        return;
    QGlyphRun simple;
    QPointF simpleOrigin;
    double simpleWidth = 0;
    const bool isSimple = SimpleRun(Font, FontKey, Direction, Box, Flags, Text, simple, simpleOrigin, simpleWidth);
    if (isSimple)
        ++FSimple;
    if (isSimple && !ShortcutsChecked) {
        // A glyph for each character, or the shaper's clusters.
        TQsRunText text;
        text.Text = Text;
        if (FShaped && !FIdentity)
            text.Clusters = FShaper->Clusters;
        text.LineFrom = simpleOrigin.x();
        text.LineTo = simpleOrigin.x() + simpleWidth;
        text.Baseline = simpleOrigin.y() + simple.positions().constFirst().y();
        Draw(simple, simpleOrigin, text);
        return;
    }
    const TImpl::TEntry &entry = F->Find(FontKey, Font, Direction, Box.size(), Flags, Text, true, FMade, FReused);
    if (!entry.Layout)
        return;
    if (!FShaper)
        FShaper = std::make_unique<TShaper>();
    TShaper &shaper = *FShaper;
    struct TRun
    {
        QGlyphRun Run;
        QPointF Origin;
    };
    std::vector<TRun> runs;
    std::vector<TQsRunText> texts;
    std::vector<TShaper::TRange> ranges;
    shaper.Clusters.clear();
    const QString laid = entry.Layout->text();
    shaper.ItemsOf(laid);
    for (int i = 0; i < entry.Layout->lineCount(); ++i) {
        const QPointF &off = entry.Offsets[size_t(i)];
        const QPointF origin(Box.x() + off.x(), Box.y() + off.y());
        const QTextLine line = entry.Layout->lineAt(i);
        const size_t first = runs.size();
        for (const QGlyphRun &run : line.glyphRuns())
            runs.push_back({run, origin});
        if (runs.size() == first)
            continue;
        ranges.resize(runs.size());
        const qsizetype from = line.textStart(), to = from + line.textLength();
        if (!shaper.Shaped(laid, from, to, runs, first, runs.size(), ranges))
            shaper.Found(line, laid, runs, first, runs.size(), ranges);
        TQsRunText text;
        text.LineFrom = origin.x() + line.cursorToX(int(from));
        text.LineTo = origin.x() + line.cursorToX(int(to));
        text.Baseline = origin.y() + line.y() + line.ascent();
        for (size_t r = first; r < runs.size(); ++r) {
            text.LineEnds = r + 1 == runs.size();
            texts.push_back(text);
        }
    }
    // (the clusters are all found before any run points into them)
    for (size_t r = 0; r < runs.size(); ++r) {
        const TShaper::TRange &range = ranges[r];
        texts[r].Text = QStringView(laid).mid(range.From, range.To - range.From);
        texts[r].Clusters = std::span<const int>(shaper.Clusters).subspan(range.Clusters, size_t(runs[r].Run.glyphIndexes().size()));
    }
    if (isSimple) {
        // Checked against the layout: the same glyphs of the same face at the same places
        // (the layout may cut the line into runs of its scripts).
        QList<quint32> glyphs;
        std::vector<std::pair<int, int>> at;
        bool same = true;
        // (the layout's face may come from another engine object of the same face)
        const QRawFont &face = simple.rawFont();
        for (const auto &[run, origin] : runs) {
            const QRawFont &f = run.rawFont();
            same = same
                   && (f == face
                       || (f.familyName() == face.familyName() && f.styleName() == face.styleName()
                           && f.pixelSize() == face.pixelSize() && f.weight() == face.weight() && f.style() == face.style()));
            glyphs += run.glyphIndexes();
            for (const QPointF &p : run.positions())
                at.emplace_back(int(origin.x() * 64) + qRound(p.x() * 64), int(origin.y() * 64) + qRound(p.y() * 64));
        }
        same = same && glyphs == simple.glyphIndexes() && at.size() == size_t(glyphs.size());
        for (qsizetype i = 0; same && i < glyphs.size(); ++i) {
            const QPointF p = simple.positions()[i];
            same = at[size_t(i)]
                   == std::pair<int, int>(int(simpleOrigin.x() * 64) + qRound(p.x() * 64), int(simpleOrigin.y() * 64) + qRound(p.y() * 64));
        }
        if (!same)
            ++::ShortcutsMissed;
    }
    for (size_t r = 0; r < runs.size(); ++r)
        Draw(runs[r].Run, runs[r].Origin, texts[r]);
}

bool TQsTextLayoutCache::Draw(QPainter &Painter, const void *FontKey, const QRectF &Box, int Flags, const QString &Text)
{
    if (Text.isEmpty() || !Painter.isActive() || Painter.pen().style() == Qt::NoPen)
        return false;
    if (Painter.transform().type() > QTransform::TxScale)
        return false;
    const TImpl::TEntry &entry =
        F->Find(FontKey, Painter.font(), Painter.layoutDirection(), Box.size(), Flags, Text, false, FMade, FReused);
    if (!entry.Layout)
        return false;
    for (int i = 0; i < entry.Layout->lineCount(); ++i) {
        const QPointF &off = entry.Offsets[size_t(i)];
        entry.Layout->lineAt(i).draw(&Painter, QPointF(Box.x() + off.x(), Box.y() + off.y()));
    }
    return true;
}

TQsReportRenderer::TQsReportRenderer(const TQsPreparedReport &Report) : FReport(Report)
{
    InstallFontSubstitutes();
}

void TQsReportRenderer::DrawPage(QPainter &Painter, int Index, double Scale, const TQsFindHit &Hit) const
{
    if (Index < 0 || Index >= FReport.PageCount())
        return;
    const double dpi = Painter.device() ? Painter.device()->logicalDpiY() : 96;
    TFontCache fonts(FReport.Fonts(), dpi);
    Painter.save();
    Painter.scale(Scale, Scale);
    const TQsPreparedPage &page = FReport.Page(Index);
    Painter.fillRect(QRectF(0, 0, page.Width, page.Height), Qt::white);
    // Laid out as the PDF lays them out: every line of a font on the same baseline.
    TQsTextLayoutCache texts;
    TQsDrawState state;
    state.Texts = &texts;
    DrawItems(Painter, FReport, page, fonts, Hit.Page == Index ? Hit.Item : -1, state);
    Painter.restore();
}

namespace {

// Pages From..To (counted from 1; 0 for no bound) written by the renderer's own PDF writer
// into Writer, as DrawPages draws them on a PDF device at 288 dpi.
bool WritePdfPages(TSafeFileWriter &Writer, const TQsPreparedReport &Report, int From, int To, QString &Error,
                   const std::function<bool(int Done, int Total)> &AfterPage = {})
{
    if (!ClampPageRange(Report, From, To, Error))
        return false;
    const TQsHeapTopKept heap;
    // The file names the program whose report it is, and the program that wrote it (the
    // main program or the report reader) with its version where it has told the application
    // its name and version.
    const QString version = QCoreApplication::applicationVersion();
    const QString writer = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Tabulon2009") : QCoreApplication::applicationName();
    TQsPdfWriter pdf([&](const char *Data, size_t Size) { return Writer.Write(QByteArray::fromRawData(Data, qsizetype(Size))); },
                     QStringLiteral("Tabulon2009"),
                     version.isEmpty() ? QStringLiteral("Tabulon2009") : writer + u' ' + version);
    // The fonts are those of a painter on a PDF device of 288 dpi: a picture of that
    // resolution stands for the device.
    constexpr double dpi = 288;
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    TFontCache fonts(Report.Fonts(), dpi, &device);
    TQsTextLayoutCache texts;
    TQsDrawState state;
    TPdfCanvas canvas(pdf, texts);
    QSizeF size;
    QRect points;
    for (int i = From - 1; i < To; ++i) {
        if (i == From - 1 || Report.PageSize(i) != size) {
            size = Report.PageSize(i);
            points = LayoutOf(Report.Page(i)).fullRectPoints();
        }
        pdf.StartPage(points.width(), points.height());
        const TQsPreparedPage &page = Report.Page(i);
        state.StartPage(page.Items.size());
        TQsDisplayItem cut;
        for (const TQsDisplayItem &item : page.Items) {
            const TQsDisplayItem &it = ShownOnPage(item, Report, QSizeF(page.Width, page.Height), cut);
            const bool hasFont = it.Kind == TQsItemKind::Text && it.Font >= 0 && it.Font < Report.Fonts().size();
            DrawItemOn(canvas, it, hasFont ? &fonts.Font(it.Font) : nullptr, false, &state);
        }
        DrawFramesOn(canvas, state);
        if (Report.PagesLost()) {
            // A page that did not come back from the temporary file is not written empty.
            Error = Report.StoreError();
            return false;
        }
        if (!pdf.EndPage()) {
            Error = pdf.ErrorString();
            return false;
        }
        if (AfterPage && !AfterPage(i - From + 2, To - From + 1)) {
            Error = QStringLiteral("输出已取消。");
            return false;
        }
    }
    if (pdf.Finish())
        return true;
    Error = pdf.ErrorString();
    return false;
}

// The PDF file FileName of pages From..To; a file stopped half way (AfterPage's false) or
// not written whole leaves nothing behind, and Error says why, naming the file once: the
// writer's own failure as the project save says it (a full disk, a read-only file, no
// rights, a replacement that failed: each names its file), else what stopped the pages
// after the file's name.
bool WritePdfFile(const QString &FileName, const TQsPreparedReport &Report, int From, int To, QString &Error,
                  bool OverwriteReadOnly, const std::function<bool(int Done, int Total)> &AfterPage = {})
{
    TSafeFileWriter writer(FileName, {.OverwriteReadOnly = OverwriteReadOnly});
    if (writer.Open() && WritePdfPages(writer, Report, From, To, Error, AfterPage) && writer.Commit())
        return true;
    writer.Abort();
    if (!writer.ErrorString().isEmpty())
        Error = writer.ErrorString();
    else
        Error = QStringLiteral("无法写入文件“%1”：%2").arg(FileName, Error);
    return false;
}

} // namespace

bool TQsReportRenderer::WritePdf(const QString &FileName, QString &Error, int From, int To, bool OverwriteReadOnly) const
{
    return WritePdfFile(FileName, FReport, From, To, Error, OverwriteReadOnly);
}

bool TQsReportRenderer::Print(QPrinter &Printer, const std::function<bool(int Done, int Total)> &AfterPage,
                              QString *Error) const
{
    Printer.setFullPage(true);
    int from = 0, to = 0;
    if (Printer.printRange() == QPrinter::PageRange) {
        from = Printer.fromPage();
        to = Printer.toPage();
    }
    QString error;
    if (Printer.outputFormat() == QPrinter::PdfFormat && !Printer.outputFileName().isEmpty()) {
        // A print to a PDF file is written by the renderer's own writer; a print stopped half
        // way, or one whose pages did not come back, leaves no part of a file behind.
        if (WritePdfFile(Printer.outputFileName(), FReport, from, to, error, false, AfterPage))
            return true;
        if (Error)
            *Error = error;
        return false;
    }
    if (!AfterPage) {
        const bool printed = DrawPages(Printer, FReport, from, to, error);
        if (!printed && FReport.PagesLost() && !Printer.outputFileName().isEmpty())
            QFile::remove(Printer.outputFileName());
        return printed;
    }
    // A print stopped half way is aborted where the printer can withdraw it; a print to a
    // file leaves no part of a file behind.
    bool stopped = false;
    const bool printed = DrawPages(Printer, FReport, from, to, error, [&](int Done, int Total) {
        if (AfterPage(Done, Total))
            return true;
        stopped = true;
        Printer.abort();
        return false;
    });
    if ((stopped || FReport.PagesLost()) && !Printer.outputFileName().isEmpty())
        QFile::remove(Printer.outputFileName());
    return printed;
}

bool TQsReportRenderer::DrawOn(QPagedPaintDevice &Device, QString &Error, int From, int To) const
{
    return DrawPages(Device, FReport, From, To, Error);
}

bool AskPrintSetup(const TQsPreparedReport &Report, QPrinter &Printer, QWidget *Parent)
{
    if (Report.PageCount() == 0)
        return false;
    Printer.setFromTo(1, Report.PageCount());
    QPrintDialog dialog(&Printer, Parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, Report.PageCount());
    return dialog.exec() == QDialog::Accepted;
}

bool PrintReport(const TQsPreparedReport &Report, QPrinter &Printer, bool ShowDialog, QWidget *Parent)
{
    if (Report.PageCount() == 0 || (ShowDialog && !AskPrintSetup(Report, Printer, Parent)))
        return false;
    return TQsReportRenderer(Report).Print(Printer);
}
