#include "unQsReportRenderer.h"

#include "unFontLineBox.h"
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
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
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

void DrawItems(QPainter &P, const TQsPreparedReport &Report, const TQsPreparedPage &Page, TFontCache &Fonts,
               int HitItem, TQsDrawState &state)
{
    state.StartPage(Page.Items.size());
    for (size_t i = 0; i < Page.Items.size(); ++i) {
        const TQsDisplayItem &it = Page.Items[i];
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
        const bool underline = Font->underline();
        FTexts.ForEachRun(*Font, Font, FDirection, Box, Flags, Text,
                          [&](const QGlyphRun &Run, const QPointF &Origin, QStringView Line) { FW.DrawGlyphRun(Origin, Run, underline, Line); });
    }
    void DrawLines(const QLineF *Lines, int Count) { FW.DrawLines(Lines, Count); }
    void DrawRect(const QRectF &R) { FW.DrawRect(R); }
    void DrawImage(const QRectF &R, const QImage &Image, const QByteArray &Data) { FW.DrawImage(R, Image, Data); }

private:
    TQsPdfWriter &FW;
    TQsTextLayoutCache &FTexts;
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

// ---- Simple texts ---------------------------------------------------------------------
//
// A text of one line, not wrapped, in one face that holds all its characters, each
// character one glyph the face's tables neither substitute nor move (no kerning, no
// ligature or contextual form can touch it, no mark to attach), left to right: a text
// layout gives each glyph the face's advance and puts the glyphs one after the other on the
// line's baseline. Such a text is placed so without a layout; the renderer's tests and the
// book's benchmark hold it to the layout's glyphs and positions.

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

// The glyphs that the features a shaper applies to horizontal text by default may touch.
void MarkFeatures(const QByteArray &T, bool Positioning, std::vector<bool> &Glyphs)
{
    if (T.size() < 10)
        return;
    static const char *const substituting[] = {"ccmp", "locl", "rlig", "rclt", "calt", "clig", "liga", "rvrn",
                                               "abvs", "blws", "pres", "psts", "akhn", "nukt", "half", "pref"};
    static const char *const positioning[] = {"kern", "mark", "mkmk", "curs", "dist", "abvm", "blwm"};
    const qsizetype features = U16(T, 6), lookups = U16(T, 8);
    const int featureCount = U16(T, features);
    for (int f = 0; f < featureCount; ++f) {
        const QByteArray tag = T.mid(features + 2 + 6 * f, 4);
        bool applied = false;
        if (Positioning) {
            for (const char *t : positioning)
                applied = applied || tag == t;
        } else {
            for (const char *t : substituting)
                applied = applied || tag == t;
        }
        if (!applied)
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

} // namespace

// A font's simple characters, found as they are asked for.
struct TQsTextLayoutCache::TSimpleFont
{
    QRawFont Raw;
    bool Usable = false;
    TFontLineBox Line; // of the font, as a layout's lines are placed
    std::vector<bool> Touched; // glyphs the face's tables may substitute or move
    // By character: 0 not looked at, 1 not simple, 2 simple (then its glyph and advance).
    std::vector<quint8> State;
    std::vector<quint32> Glyph;
    std::vector<qint32> Advance; // 1/64 pixel

    explicit TSimpleFont(const QFont &Font)
        : Raw(QRawFont::fromFont(Font)), State(0x10000, 0), Glyph(0x10000, 0), Advance(0x10000, 0)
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
        const QFontMetricsF fm(Font);
        Line = FontLineBox(Font);
        Usable = Raw.ascent() == fm.ascent() && Raw.descent() == fm.descent();
    }

    bool Simple(char16_t C)
    {
        quint8 &state = State[C];
        if (state == 0) {
            state = 1;
            if (SimpleScript(C)) {
                const QList<quint32> glyphs = Raw.glyphIndexesForString(QString(QChar(C)));
                if (glyphs.size() == 1 && glyphs[0] != 0 && glyphs[0] < Touched.size() && !Touched[glyphs[0]]) {
                    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(glyphs);
                    if (advances.size() == 1) {
                        Glyph[C] = glyphs[0];
                        Advance[C] = qRound(advances[0].x() * 64);
                        state = 2;
                    }
                }
            }
        }
        return state == 2;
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

bool TQsTextLayoutCache::SimpleRun(const QFont &Font, const void *FontKey, Qt::LayoutDirection Direction, const QRectF &Box,
                                   int Flags, const QString &Text, QGlyphRun &Run, QPointF &Origin)
{
    constexpr int placed = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop | Qt::AlignBottom
                           | Qt::AlignVCenter | Qt::TextDontClip;
    if (!ShortcutsOn || (Flags & ~placed) || Direction == Qt::RightToLeft || Font.underline() || Font.overline()
        || Font.strikeOut() || Font.letterSpacing() != 0 || Font.wordSpacing() != 0 || !Font.kerning() || Text.size() > 4000)
        return false;
    auto found = FSimpleFonts.find(FontKey);
    if (found == FSimpleFonts.end())
        found = FSimpleFonts.emplace(FontKey, std::make_unique<TSimpleFont>(Font)).first;
    TSimpleFont &font = *found->second;
    if (!font.Usable)
        return false;
    const qsizetype n = Text.size();
    QList<quint32> glyphs(n);
    QList<QPointF> positions(n);
    qint32 x = 0, advance = 0;
    bool ink = false;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = Text.at(i).unicode();
        if (c == u'\t' || c == u'\r')
            c = u' ';
        if (!font.Simple(c))
            return false;
        glyphs[i] = font.Glyph[c];
        positions[i] = QPointF(x / 64.0, font.Line.Ascent);
        x += font.Advance[c];
        ink = ink || (c != u' ' && c != 0x3000);
    }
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
    return true;
}

void TQsTextLayoutCache::ForEachRun(const QFont &Font, const void *FontKey, Qt::LayoutDirection Direction, const QRectF &Box,
                                    int Flags, const QString &Text,
                                    const std::function<void(const QGlyphRun &, const QPointF &, QStringView)> &Draw)
{
    if (Text.isEmpty())
        return;
    QGlyphRun simple;
    QPointF simpleOrigin;
    const bool isSimple = SimpleRun(Font, FontKey, Direction, Box, Flags, Text, simple, simpleOrigin);
    if (isSimple)
        ++FSimple;
    if (isSimple && !ShortcutsChecked) {
        Draw(simple, simpleOrigin, Text);
        return;
    }
    const TImpl::TEntry &entry = F->Find(FontKey, Font, Direction, Box.size(), Flags, Text, true, FMade, FReused);
    if (!entry.Layout)
        return;
    struct TRun
    {
        QGlyphRun Run;
        QPointF Origin;
        QStringView Line; // the text of its line
    };
    std::vector<TRun> runs;
    for (int i = 0; i < entry.Layout->lineCount(); ++i) {
        const QPointF &off = entry.Offsets[size_t(i)];
        const QPointF origin(Box.x() + off.x(), Box.y() + off.y());
        const QTextLine line = entry.Layout->lineAt(i);
        const QStringView text = QStringView(Text).mid(line.textStart(), line.textLength());
        for (const QGlyphRun &run : line.glyphRuns())
            runs.push_back({run, origin, text});
    }
    if (isSimple) {
        // Checked against the layout: the same glyphs of the same face at the same places
        // (the layout may cut the line into runs of its scripts).
        QList<quint32> glyphs;
        std::vector<std::pair<int, int>> at;
        bool same = true;
        for (const auto &[run, origin, line] : runs) {
            same = same && run.rawFont() == simple.rawFont();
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
    for (const auto &[run, origin, line] : runs)
        Draw(run, origin, line);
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
    InstallReportFontSubstitutes();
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
        for (const TQsDisplayItem &it : page.Items) {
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
