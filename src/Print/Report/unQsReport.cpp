#include "unQsReport.h"

#include "unFontLineBox.h"
#include "unInstallFontSubstitutes.h"
#include "unNumberText.h"
#include "unProgressService.h"
#include "unQsHeapTopKept.h"
#include "unQsReportRenderer.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>

namespace {

// Stand for [TotalPages#] until the page count is known and for [Page#] until the band is
// placed.
constexpr char16_t kTotalPagesMark = 0xE000;
constexpr char16_t kPageMark = 0xE001;
// The smallest size a text shrinks to in order to fit its cell.
constexpr double kMinShrinkPt = 4;

enum class TSegKind : quint8 { Literal, Field, Page, TotalPages, Date, Continued };

struct TSeg
{
    TSegKind Kind;
    QString Text; // the literal, or the field name
};

// "[name]" fields, the built-ins, "[[" for a literal "["; an unclosed "[" is literal.
std::vector<TSeg> ParseText(const QString &Text)
{
    std::vector<TSeg> segs;
    QString literal;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'[') {
            literal += c;
            continue;
        }
        if (i + 1 < n && Text[i + 1] == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        const qsizetype close = Text.indexOf(u']', i + 1);
        if (close < 0) {
            literal += Text.mid(i);
            break;
        }
        if (!literal.isEmpty()) {
            segs.push_back({TSegKind::Literal, literal});
            literal.clear();
        }
        const QString name = Text.mid(i + 1, close - i - 1);
        if (name == u"Page#")
            segs.push_back({TSegKind::Page, QString()});
        else if (name == u"TotalPages#")
            segs.push_back({TSegKind::TotalPages, QString()});
        else if (name == u"Date")
            segs.push_back({TSegKind::Date, QString()});
        else if (name == u"Continued#")
            segs.push_back({TSegKind::Continued, QString()});
        else
            segs.push_back({TSegKind::Field, name});
        i = close;
    }
    if (!literal.isEmpty())
        segs.push_back({TSegKind::Literal, literal});
    return segs;
}

QRgb ToRgb(const QColor &C)
{
    return C.isValid() ? C.rgba() : 0;
}

// A template object made ready for printing: its font in the report's table and its text
// cut into fields once; where it stands in its band.
struct TCompiledObject
{
    const TQsReportObject *Obj;
    int Font = 0;
    TQsFontSpec Spec;
    std::vector<TSeg> Segs;
    bool Constant = true;  // the text has no field and no built-in
    bool Fill = false;     // spans the band from its top to its bottom
    bool AtBottom = false; // reaches the band's bottom
    std::vector<int> Above; // objects above it that overlap it across
    TQsDisplayItem Item;    // its display item as the template has it, made once
};

struct TCompiledBand
{
    const TQsReportBand *Band = nullptr;
    std::vector<TCompiledObject> Objects;
    std::vector<int> Order; // objects by their tops
};

QFont MakeFont(const TQsFontSpec &F)
{
    QFont font(F.Name);
    font.setPointSizeF(F.Size);
    font.setBold(F.Style & fsBoldBit);
    font.setItalic(F.Style & fsItalicBit);
    font.setUnderline(F.Style & fsUnderlineBit);
    return font;
}

// A 96-dpi device, so that texts are measured in page pixels whatever the screen.
QPaintDevice *PageDevice()
{
    static QImage *image = [] {
        auto *i = new QImage(1, 1, QImage::Format_RGB32);
        i->setDotsPerMeterX(3780); // 96 dpi
        i->setDotsPerMeterY(3780);
        return i;
    }();
    return image;
}

// Text measures of one font in page pixels.
class TMeasure
{
public:
    explicit TMeasure(const TQsFontSpec &Spec)
        : FFont(MakeFont(Spec), PageDevice()), FMetrics(MakeFont(Spec), PageDevice()),
          FLine(FontLineBox(MakeFont(Spec), PageDevice()))
    {
        for (char16_t c = 0x20; c < 0x7F; ++c)
            FAsciiMax = std::max(FAsciiMax, FMetrics.horizontalAdvance(QChar(c)));
        for (char16_t c : {u'国', u'＋', u'×', u'÷', u'－', u'（'})
            FWideMax = std::max(FWideMax, FMetrics.horizontalAdvance(QChar(c)));
        FWideMax *= 1.05;
    }

    // The height of Lines lines as they are drawn, in the faces that draw them (a Latin
    // face's Chinese comes from another, taller one).
    // A line's pitch is its height and leading; the lines drawn on whole pixels may need more.
    double Height(qsizetype Lines) const
    {
        return std::max(double(Lines) * (FLine.Height() + FLine.Leading), FLine.BlockHeight(Lines));
    }

    // The width of one line; a line that surely fits by the widest of its characters is not
    // measured, and a number no greater than Room is given for it.
    double Width(QStringView Line, double Room) const
    {
        double bound = 0;
        for (QChar c : Line) {
            const char16_t u = c.unicode();
            if (u < 0x7F)
                bound += FAsciiMax;
            else if (u >= 0x2E80 || u == 0xD7 || u == 0xF7)
                bound += FWideMax;
            else
                return Advance(Line);
        }
        return bound <= Room ? bound : Advance(Line);
    }

    double WidestLine(const QString &Text) const
    {
        double widest = 0;
        for (QStringView line : QStringView(Text).split(u'\n'))
            widest = std::max(widest, Advance(line));
        return widest;
    }

    // A line's advance as its layout gives it; a simple line's (as the renderer places it)
    // without a layout.
    double Advance(QStringView Line) const
    {
        double advance = 0;
        if (FTexts.SimpleAdvance(FFont, this, Line, advance))
            return advance;
        return FMetrics.horizontalAdvance(Line.toString());
    }

    // Breaks Text into lines no wider than Room, between characters of Chinese text and at
    // blanks of Latin text. A book wraps the same names in the same columns over and over:
    // what a text became in a room is kept (a bounded number of them).
    QString Wrap(const QString &Text, double Room) const
    {
        if (Room <= 0)
            return Text;
        const TWrapKey key{Text, Room};
        if (const auto kept = FWrapped.constFind(key); kept != FWrapped.constEnd())
            return *kept;
        if (FWrapped.size() >= kWrappedKept)
            FWrapped.clear();
        const QString out = WrapAnew(Text, Room);
        FWrapped.insert(key, out);
        return out;
    }

private:
    QString WrapAnew(const QString &Text, double Room) const
    {
        QString out;
        const QStringList paragraphs = Text.split(u'\n');
        for (qsizetype p = 0; p < paragraphs.size(); ++p) {
            if (p)
                out += u'\n';
            const QString &para = paragraphs[p];
            if (Width(para, Room) <= Room) {
                out += para;
                continue;
            }
            QString line;
            double width = 0;
            qsizetype lastBlank = -1;
            for (QChar c : para) {
                const double w = FMetrics.horizontalAdvance(c);
                if (!line.isEmpty() && width + w > Room) {
                    if (lastBlank > 0 && c.unicode() < 0x2E80 && c != u' ') {
                        out += line.left(lastBlank);
                        out += u'\n';
                        line = line.mid(lastBlank + 1);
                    } else {
                        out += line;
                        out += u'\n';
                        line.clear();
                    }
                    width = Advance(line);
                    lastBlank = -1;
                    if (c == u' ' && line.isEmpty())
                        continue; // a blank at a break is not carried to the next line
                }
                if (c == u' ')
                    lastBlank = line.size();
                line += c;
                width += w;
            }
            out += line;
        }
        return out;
    }

    struct TWrapKey
    {
        QString Text;
        double Room;
        bool operator==(const TWrapKey &) const = default;
        friend size_t qHash(const TWrapKey &K, size_t Seed = 0) noexcept { return qHashMulti(Seed, K.Text, K.Room); }
    };
    static constexpr qsizetype kWrappedKept = 4096;

    QFont FFont; // on the page device
    QFontMetricsF FMetrics;
    TFontLineBox FLine;
    mutable TQsTextLayoutCache FTexts;
    double FAsciiMax = 0;
    double FWideMax = 0;
    mutable QHash<TWrapKey, QString> FWrapped;
};

// Thrown when the pages that leave memory can no longer be kept (the temporary folder is
// full): the preparation stops there.
struct TPagesNotKept
{
};

class TPreparer
{
public:
    TPreparer(TQsReport &Report, const QDate &Date) : FReport(Report), FTpl(Report.Template()), FOut(Report.Prepared())
    {
        FDateText = (Date.isValid() ? Date : QDate::currentDate()).toString(QStringLiteral("yyyy-MM-dd"));
    }

    bool Run(QString &Error);

private:
    // A band made ready to be placed: its display items with band-relative positions.
    struct TBandCopy
    {
        std::vector<TQsDisplayItem> Items;
        std::vector<quint8> Edges; // per item: 1 top on the band's top edge, 2 bottom on its bottom edge
        std::vector<quint8> Frames; // per item: its frame lines before PutBand left some out
        double Height = 0;
        bool HasMarks = false;     // a text holds the page number or the page count
    };

    void Compile();
    const TCompiledBand *Band(TQsBandKind Kind) const
    {
        const TCompiledBand &b = FBands[int(Kind)];
        return b.Band ? &b : nullptr;
    }
    const TMeasure *Measure(int Font);
    void StartPage();
    void EndPage();
    void NewPage()
    {
        // Headers and footers are no blocks.
        const bool blocks = std::exchange(FBlocks, false);
        EndPage();
        StartPage();
        FBlocks = blocks;
    }
    // Expands, measures and lays out a band at the current record.
    TBandCopy MakeBand(const TCompiledBand &B, bool Continued = false);
    // Puts a band copy on the page at Y. While blocks are placed, a frame line is drawn only
    // on a block's outer edge: Top/Bottom tell whether the copy opens or closes its block
    // on this page.
    void PutBand(TBandCopy &Copy, double Y, bool Top = true, bool Bottom = true);
    // Places a band at the current position, starting a new page when it does not fit.
    void PrintBand(const TCompiledBand *B);
    void PlaceBlock(std::vector<TBandCopy> &Block);
    void BreakPage();
    QString Expand(const TCompiledObject &C, bool Continued);
    // Fits a text into its cell: a line wider than the cell shrinks the font, and when
    // even the smallest font is too wide the text wraps. Returns the text height needed
    // (0: one line, which any cell shows).
    double FitText(const TCompiledObject &C, TQsDisplayItem &It, bool Marks);
    bool RunMaster(QString &Error);
    void RunDetail(TQsUserDataset *Detail);
    double FreshPageRoom() const;

    TQsReport &FReport;
    const TQsReportTemplate &FTpl;
    TQsPreparedReport &FOut;
    TCompiledBand FBands[QsBandKindCount];
    std::vector<std::unique_ptr<TMeasure>> FMeasures; // by font index, made when first asked
    bool FCanMeasure = false;
    QString FDateText;
    QRectF FContent;
    TQsPreparedPage *FPage = nullptr;
    int FPageNo = 0;
    double FY = 0;
    double FLimit = 0;
    double FFirstFree = 0;   // FY after the headers of the page
    bool FPageHasData = false;
    bool FInMaster = false;
    bool FInDetail = false;
    bool FBlocks = false; // detail records are being placed as blocks
    // The master band stands on this page with none of its details after it yet: a page
    // break now takes it along (from this item on).
    int FMasterItems = -1;
    double FMasterY = 0;
    bool FMasterMoved = false; // the next page prints the master band as its own record
    std::vector<std::pair<int, int>> FDeferred; // (page, item) holding the total-pages mark
    std::vector<double> FNeed, FTop, FHeight, FShift; // MakeBand's, per object of the band
    std::vector<bool> FCollapsed;
};

const TMeasure *TPreparer::Measure(int Font)
{
    if (!FCanMeasure || Font < 0)
        return nullptr;
    if (size_t(Font) < FMeasures.size() && FMeasures[size_t(Font)])
        return FMeasures[size_t(Font)].get();
    if (size_t(Font) >= FMeasures.size())
        FMeasures.resize(size_t(Font) + 1);
    auto &m = FMeasures[size_t(Font)];
    if (!m)
        m = std::make_unique<TMeasure>(FOut.Fonts()[Font]);
    return m.get();
}

void TPreparer::Compile()
{
    FCanMeasure = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    for (const TQsReportBand &band : FTpl.Bands) {
        TCompiledBand &cb = FBands[int(band.Kind)];
        cb.Band = &band;
        for (const TQsReportObject &o : band.Objects) {
            TCompiledObject c;
            c.Obj = &o;
            c.Item = ObjectDisplayItem(o);
            if (o.Kind == TQsObjectKind::Text) {
                c.Spec = ObjectFontSpec(o);
                c.Font = FOut.FontIndex(c.Spec);
                // The text is made for every copy of the band.
                c.Item.Text.clear();
                c.Item.Font = c.Font;
                c.Segs = ParseText(o.Text);
                for (const TSeg &s : c.Segs)
                    if (s.Kind != TSegKind::Literal)
                        c.Constant = false;
            }
            const QRectF r = o.Kind == TQsObjectKind::Line ? QRectF(o.Rect.topLeft(), o.Rect.bottomRight()).normalized() : o.Rect;
            c.Fill = r.top() <= 0.5 && r.bottom() >= band.Height - 0.5;
            c.AtBottom = r.bottom() >= band.Height - 0.5;
            cb.Objects.push_back(std::move(c));
        }
        // What lies above each object (and overlaps it across), for moving it with them.
        for (size_t i = 0; i < cb.Objects.size(); ++i) {
            TCompiledObject &c = cb.Objects[i];
            if (c.Fill)
                continue;
            const QRectF &ri = c.Obj->Rect;
            for (size_t j = 0; j < cb.Objects.size(); ++j) {
                const TCompiledObject &d = cb.Objects[j];
                const QRectF &rj = d.Obj->Rect;
                if (j == i || d.Fill || rj.bottom() > ri.top() + 0.5)
                    continue;
                if (rj.right() > ri.left() + 0.5 && rj.left() < ri.right() - 0.5)
                    c.Above.push_back(int(j));
            }
        }
        // Objects in the order of their tops, so that what is above is laid out first.
        for (size_t i = 0; i < cb.Objects.size(); ++i)
            cb.Order.push_back(int(i));
        std::stable_sort(cb.Order.begin(), cb.Order.end(), [&cb](int a, int b) {
            return cb.Objects[size_t(a)].Obj->Rect.top() < cb.Objects[size_t(b)].Obj->Rect.top();
        });
    }
}

QString TPreparer::Expand(const TCompiledObject &C, bool Continued)
{
    if (C.Constant)
        return C.Segs.empty() ? QString() : C.Segs.front().Text;
    QString text;
    for (const TSeg &s : C.Segs) {
        switch (s.Kind) {
        case TSegKind::Literal: text += s.Text; break;
        case TSegKind::Page: text += QChar(kPageMark); break;
        case TSegKind::TotalPages: text += QChar(kTotalPagesMark); break;
        case TSegKind::Date: text += FDateText; break;
        case TSegKind::Continued:
            if (Continued)
                text += QStringLiteral("(续)");
            break;
        case TSegKind::Field: {
            QVariant value;
            if (FReport.OnGetValue)
                FReport.OnGetValue(s.Text, value);
            text += FormatReportValue(value, C.Obj->Format, C.Obj->HideZero);
            break;
        }
        }
    }
    return text;
}

double TPreparer::FitText(const TCompiledObject &C, TQsDisplayItem &It, bool Marks)
{
    const TMeasure *m = Measure(C.Font);
    // A text without a width is not bounded across.
    if (C.Obj->Rect.width() <= 0)
        m = nullptr;
    if (!m || It.Text.isEmpty())
        return It.Text.contains(u'\n') ? (It.Text.count(u'\n') + 1) * 15.0 + 2 : 0;
    const double room = std::max(1.0, C.Obj->Rect.width() - 2 * QsReportTextGap);
    const bool marks = Marks;
    if (C.Obj->WordWrap) {
        // Wrapped here, once: the renderer draws the lines as they stand.
        It.Text = m->Wrap(It.Text, room);
        It.Wrap = false;
    } else if (!marks) {
        // A line wider than its cell prints smaller rather than losing its ends.
        double widest = 0;
        const QStringView text(It.Text);
        for (qsizetype from = 0;;) {
            const qsizetype end = text.indexOf(u'\n', from);
            widest = std::max(widest, m->Width(text.mid(from, end < 0 ? -1 : end - from), room));
            if (end < 0)
                break;
            from = end + 1;
        }
        if (widest > room) {
            TQsFontSpec spec = C.Spec;
            const double minimum = std::min(spec.Size, kMinShrinkPt);
            spec.Size = std::max(minimum, std::floor(spec.Size * room / widest * 2) / 2);
            int font = FOut.FontIndex(spec);
            const TMeasure *small = Measure(font);
            while (spec.Size > minimum && small->WidestLine(It.Text) > room) {
                spec.Size = std::max(minimum, spec.Size - 0.5);
                font = FOut.FontIndex(spec);
                small = Measure(font);
            }
            It.Font = font;
            m = small;
            if (m->WidestLine(It.Text) > room)
                It.Text = m->Wrap(It.Text, room); // even the smallest size is too wide
        }
    }
    const qsizetype lines = It.Text.count(u'\n') + 1;
    return lines > 1 ? m->Height(lines) + 2 : 0;
}

TPreparer::TBandCopy TPreparer::MakeBand(const TCompiledBand &B, bool Continued)
{
    TBandCopy copy;
    const double h0 = B.Band->Height;
    const size_t n = B.Objects.size();
    copy.Items.resize(n);
    copy.Edges.resize(n);
    // The band's measures, in buffers kept from band to band.
    FNeed.assign(n, 0);
    FTop.assign(n, 0);
    FHeight.assign(n, 0);
    FShift.assign(n, 0);
    FCollapsed.assign(n, false);
    std::vector<double> &need = FNeed, &top = FTop, &height = FHeight, &shift = FShift;
    std::vector<bool> &collapsed = FCollapsed;
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
        const TCompiledObject &c = B.Objects[i];
        TQsDisplayItem &it = copy.Items[i];
        it = c.Item;
        if (c.Obj->Kind != TQsObjectKind::Text)
            continue;
        it.Text = Expand(c, Continued);
        const bool marks = it.Text.contains(QChar(kPageMark)) || it.Text.contains(QChar(kTotalPagesMark));
        if (marks)
            copy.HasMarks = true;
        // Nothing but blanks (what trimming would leave empty).
        if (c.Obj->CollapseIfEmpty && std::all_of(it.Text.cbegin(), it.Text.cend(), [](QChar C) { return C.isSpace(); })) {
            collapsed[i] = true;
            changed = true;
            continue;
        }
        need[i] = FitText(c, it, marks);
        if (need[i] > c.Obj->Rect.height() + 0.01)
            changed = true;
    }
    double bandHeight = h0;
    if (changed) {
        // Objects move down with what grows above them and up with what collapses; the
        // band grows to its tallest text and shrinks by what collapsed. Objects that reach
        // the band's bottom follow its new height.
        double growth = 0;
        bool anyStacked = false;
        for (int i : B.Order) {
            const TCompiledObject &c = B.Objects[size_t(i)];
            if (c.Fill)
                continue;
            const QRectF &r = c.Obj->Rect;
            double s = 0;
            bool first = true;
            for (int j : c.Above) {
                const double d = shift[size_t(j)] + height[size_t(j)] - B.Objects[size_t(j)].Obj->Rect.height();
                s = first ? d : std::max(s, d);
                first = false;
            }
            shift[size_t(i)] = s;
            top[size_t(i)] = r.top() + s;
            height[size_t(i)] = collapsed[size_t(i)] ? 0 : std::max(r.height(), need[size_t(i)]);
            const double g = s + height[size_t(i)] - r.height();
            growth = anyStacked ? std::max(growth, g) : g;
            anyStacked = true;
        }
        bandHeight = std::max(0.0, h0 + growth);
        for (size_t i = 0; i < n; ++i)
            if (B.Objects[i].Fill && !collapsed[i])
                bandHeight = std::max(bandHeight, need[i]);
        for (size_t i = 0; i < n; ++i) {
            const TCompiledObject &c = B.Objects[i];
            TQsDisplayItem &it = copy.Items[i];
            if (c.Obj->Kind == TQsObjectKind::Line)
                continue;
            if (c.Fill) {
                it.Rect.setTop(0);
                it.Rect.setHeight(collapsed[i] ? 0 : bandHeight);
            } else {
                it.Rect.moveTop(top[i]);
                it.Rect.setHeight(c.AtBottom && !collapsed[i] ? std::max(0.0, bandHeight - top[i]) : height[i]);
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const QRectF &r = copy.Items[i].Rect;
        copy.Edges[i] = quint8((r.top() <= 0.5 ? 1 : 0) | (r.bottom() >= bandHeight - 0.5 ? 2 : 0));
    }
    if (changed) {
        // Collapsed objects print nothing.
        size_t k = 0;
        for (size_t i = 0; i < n; ++i)
            if (!collapsed[i]) {
                if (k != i) {
                    copy.Items[k] = std::move(copy.Items[i]);
                    copy.Edges[k] = copy.Edges[i];
                }
                ++k;
            }
        copy.Items.resize(k);
        copy.Edges.resize(k);
    }
    copy.Height = bandHeight;
    return copy;
}

void TPreparer::PutBand(TBandCopy &Copy, double Y, bool Top, bool Bottom)
{
    const double x0 = FContent.left();
    const QString page = QString::number(FPageNo);
    Copy.Frames.resize(Copy.Items.size());
    for (size_t i = 0; i < Copy.Items.size(); ++i) {
        TQsDisplayItem &it = Copy.Items[i];
        it.Rect.translate(x0, Y);
        Copy.Frames[i] = it.Frame;
        if (it.Kind == TQsItemKind::Text) {
            if (FBlocks && (!Top || !(Copy.Edges[i] & 1)))
                it.Frame &= quint8(~flTop);
            if (FBlocks && (!Bottom || !(Copy.Edges[i] & 2)))
                it.Frame &= quint8(~flBottom);
            if (Copy.HasMarks) {
                it.Text.replace(QChar(kPageMark), page);
                if (it.Text.contains(QChar(kTotalPagesMark)))
                    FDeferred.emplace_back(FPageNo - 1, int(FPage->Items.size()));
            }
        }
        FPage->Items.push_back(std::move(it));
    }
}

void TPreparer::StartPage()
{
    const TQsPageSetup &ps = FTpl.Page;
    FPage = &FOut.AddPage(ps.PageWidthPx(), ps.PageHeightPx(), ps.Paper, ps.Orientation == TQsOrientation::Landscape);
    if (!FOut.StoreError().isEmpty())
        throw TPagesNotKept();
    FPage->Items.reserve(256);
    ++FPageNo;
    if (FPageNo % 20 == 1)
        ShowMsgText(QStringLiteral("正在准备报表第 %1 页，请稍候....").arg(FPageNo), FPageNo % 100);
    FY = FContent.top();
    const TCompiledBand *footer = Band(TQsBandKind::PageFooter);
    FLimit = FContent.bottom() - (footer ? footer->Band->Height : 0);
    auto put = [this](const TCompiledBand &B, bool Continued = false) {
        TBandCopy copy = MakeBand(B, Continued);
        PutBand(copy, FY);
        FY += copy.Height;
    };
    if (FPageNo == 1)
        if (const TCompiledBand *title = Band(TQsBandKind::ReportTitle))
            put(*title);
    if (const TCompiledBand *header = Band(TQsBandKind::PageHeader))
        put(*header);
    if (FPageNo > 1) {
        const TCompiledBand *mh = Band(TQsBandKind::MasterHeader);
        if (FInMaster && mh && mh->Band->ReprintOnNewPage)
            put(*mh);
        // The master record whose details go on here is named again.
        const TCompiledBand *md = Band(TQsBandKind::MasterData);
        if (FInDetail && md && (FMasterMoved || md->Band->ReprintOnNewPage))
            put(*md, !FMasterMoved);
        const TCompiledBand *dh = Band(TQsBandKind::DetailHeader);
        if (FInDetail && dh && dh->Band->ReprintOnNewPage)
            put(*dh);
    }
    FMasterItems = -1;
    FMasterMoved = false;
    FFirstFree = FY;
    FPageHasData = false;
}

void TPreparer::EndPage()
{
    if (const TCompiledBand *footer = Band(TQsBandKind::PageFooter)) {
        TBandCopy copy = MakeBand(*footer);
        PutBand(copy, FContent.bottom() - copy.Height);
    }
}

double TPreparer::FreshPageRoom() const
{
    double used = 0;
    for (TQsBandKind kind : {TQsBandKind::PageHeader, TQsBandKind::MasterHeader, TQsBandKind::MasterData, TQsBandKind::DetailHeader})
        if (const TCompiledBand *b = Band(kind); b && (kind == TQsBandKind::PageHeader || b->Band->ReprintOnNewPage))
            used += b->Band->Height;
    return FLimit - FContent.top() - used;
}

void TPreparer::PrintBand(const TCompiledBand *B)
{
    if (!B)
        return;
    TBandCopy copy = MakeBand(*B);
    // A band taller than a whole page is placed at the top of a page and cut there.
    if (FY + copy.Height > FLimit + 1e-6 && FY > FFirstFree + 1e-6)
        NewPage();
    PutBand(copy, FY);
    FY += copy.Height;
}

void TPreparer::BreakPage()
{
    // A master band with nothing of its own after it yet goes along to the next page.
    if (FMasterItems >= 0 && FMasterY > FFirstFree + 1e-6) {
        FPage->Items.resize(size_t(FMasterItems));
        std::erase_if(FDeferred, [this](const std::pair<int, int> &D) {
            return D.first == FPageNo - 1 && D.second >= FMasterItems;
        });
        FY = FMasterY;
        FMasterMoved = true;
    }
    NewPage();
}

void TPreparer::PlaceBlock(std::vector<TBandCopy> &Block)
{
    const size_t n = Block.size();
    double total = 0;
    for (const TBandCopy &b : Block)
        total += b.Height;
    const double fresh = FreshPageRoom();
    // A block that does not fit goes whole onto the next page when it fits there.
    if (FY + total > FLimit + 1e-6 && FY > FFirstFree + 1e-6 && total <= fresh + 1e-6)
        BreakPage();
    size_t prevStart = 0;
    for (size_t k = 0; k < n; ++k) {
        const double h = Block[k].Height;
        bool breakHere = FY + h > FLimit + 1e-6 && FY > FFirstFree + 1e-6;
        // The last record never goes alone onto the next page: the one before it goes too.
        if (!breakHere && n >= 3 && k == n - 2 && FY + h + Block[k + 1].Height > FLimit + 1e-6
            && h + Block[k + 1].Height <= fresh + 1e-6)
            breakHere = true;
        if (breakHere) {
            if (k > 0) {
                // The record before closes its block on this page.
                const TBandCopy &prev = Block[k - 1];
                for (size_t i = 0; i < prev.Frames.size(); ++i)
                    if ((prev.Edges[i] & 2) && (prev.Frames[i] & flBottom))
                        FPage->Items[prevStart + i].Frame |= flBottom;
            }
            BreakPage();
        }
        prevStart = FPage->Items.size();
        PutBand(Block[k], FY, k == 0 || breakHere, k + 1 == n);
        FMasterItems = -1;
        FY += h;
        FPageHasData = true;
    }
}

void TPreparer::RunDetail(TQsUserDataset *Detail)
{
    FInDetail = true;
    PrintBand(Band(TQsBandKind::DetailHeader));
    const TCompiledBand *data = Band(TQsBandKind::DetailData);
    bool first = true;
    std::vector<TBandCopy> block;
    while (!Detail->Eof()) {
        if (!first && data->Band->StartNewPage && FPageHasData)
            NewPage();
        block.clear();
        block.push_back(MakeBand(*data));
        Detail->Next();
        while (!Detail->Eof() && Detail->Continues()) {
            block.push_back(MakeBand(*data));
            Detail->Next();
        }
        FBlocks = bool(Detail->OnCheckContinues);
        PlaceBlock(block);
        FBlocks = false;
        first = false;
    }
    FInDetail = false;
    FMasterItems = -1;
    PrintBand(Band(TQsBandKind::DetailFooter));
}

bool TPreparer::RunMaster(QString &Error)
{
    const TCompiledBand *master = Band(TQsBandKind::MasterData);
    const TCompiledBand *detail = Band(TQsBandKind::DetailData);
    TQsUserDataset *masterDs = master ? FReport.FindDataset(master->Band->DataSet) : nullptr;
    TQsUserDataset *detailDs = detail ? FReport.FindDataset(detail->Band->DataSet) : nullptr;
    if (master && !masterDs) {
        Error = QStringLiteral("报表的数据集“%1”不存在。").arg(master->Band->DataSet);
        return false;
    }
    if (detail && !detailDs) {
        Error = QStringLiteral("报表的数据集“%1”不存在。").arg(detail->Band->DataSet);
        return false;
    }
    if (!master) {
        // A detail band alone lists its dataset once.
        if (detailDs) {
            detailDs->First();
            RunDetail(detailDs);
        }
        return true;
    }
    masterDs->First();
    bool any = false;
    while (!masterDs->Eof()) {
        bool detailEmpty = false;
        if (detailDs) {
            detailDs->First();
            detailEmpty = detailDs->Eof();
        }
        if (!detailEmpty || !detailDs || master->Band->PrintIfDetailEmpty) {
            if (!any) {
                PrintBand(Band(TQsBandKind::MasterHeader));
                FInMaster = true;
                any = true;
            }
            if (master->Band->StartNewPage && FPageHasData)
                NewPage();
            TBandCopy copy = MakeBand(*master);
            if (FY + copy.Height > FLimit + 1e-6 && FY > FFirstFree + 1e-6)
                NewPage();
            FMasterItems = int(FPage->Items.size());
            FMasterY = FY;
            PutBand(copy, FY);
            FY += copy.Height;
            FPageHasData = true;
            if (detailDs)
                RunDetail(detailDs);
        }
        masterDs->Next();
    }
    FInMaster = false;
    if (any)
        PrintBand(Band(TQsBandKind::MasterFooter));
    return true;
}

bool TPreparer::Run(QString &Error)
{
    FOut.Clear();
    Compile();
    FContent = FTpl.Page.ContentRectPx();
    try {
        StartPage();
        if (!RunMaster(Error)) {
            FOut.Clear();
            return false;
        }
        PrintBand(Band(TQsBandKind::ReportSummary));
        EndPage();
    } catch (const TPagesNotKept &) {
        // None of it is shown, printed or written: the pages it has are not all there.
        Error = FOut.StoreError();
        FOut.Clear();
        return false;
    }
    // The second pass: the page count is known now.
    std::vector<int> pages;
    for (const auto &[page, item] : FDeferred)
        if (pages.empty() || pages.back() != page)
            pages.push_back(page);
    FOut.ReplaceMark(QChar(kTotalPagesMark), QString::number(FPageNo), pages);
    if (FOut.PagesLost()) {
        Error = FOut.StoreError();
        FOut.Clear();
        return false;
    }
    return true;
}

} // namespace

TQsDisplayItem ObjectDisplayItem(const TQsReportObject &O)
{
    TQsDisplayItem it;
    it.Rect = O.Rect;
    it.Color = ToRgb(O.Color);
    it.PenWidth = float(O.FrameWidth);
    switch (O.Kind) {
    case TQsObjectKind::Text:
        it.Kind = TQsItemKind::Text;
        it.Text = O.Text;
        it.HAlign = quint8(O.HAlign);
        it.VAlign = quint8(O.VAlign);
        it.Wrap = O.WordWrap;
        it.Background = ToRgb(O.Background);
        it.Frame = O.Frame;
        break;
    case TQsObjectKind::Line: it.Kind = TQsItemKind::Line; break;
    case TQsObjectKind::Rect:
        it.Kind = TQsItemKind::Rect;
        it.Background = ToRgb(O.Background);
        break;
    case TQsObjectKind::Picture:
        it.Kind = TQsItemKind::Image;
        it.Text = O.ImageType;
        it.Data = O.ImageData;
        break;
    }
    return it;
}

TQsFontSpec ObjectFontSpec(const TQsReportObject &O)
{
    return {O.FontName, O.FontSize,
            quint8((O.Bold ? fsBoldBit : 0) | (O.Italic ? fsItalicBit : 0) | (O.Underline ? fsUnderlineBit : 0))};
}

QString FormatReportValue(const QVariant &Value, const QString &Format, bool HideZero)
{
    if (!Value.isValid() || Value.isNull())
        return QString();
    const int type = Value.typeId();
    // A text with no format prints as it is (what most fields of a book are).
    if (type == QMetaType::QString && Format.isEmpty() && !HideZero)
        return *static_cast<const QString *>(Value.constData());
    const bool numeric = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                         || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::ULongLong;
    double number = 0;
    bool isNumber = numeric;
    if (numeric)
        number = Value.toDouble();
    else if (type == QMetaType::QString && (HideZero || Format.startsWith(u"num:")))
        isNumber = TryStrToFloat(Value.toString().trimmed(), number);
    if (HideZero && isNumber && number == 0)
        return QString();
    if (Format.startsWith(u"num:") && isNumber) {
        const int digits = Format.mid(4).toInt();
        return QString::number(number, 'f', digits);
    }
    if (Format.startsWith(u"date:")) {
        const QString pattern = Format.mid(5);
        if (type == QMetaType::QDate)
            return Value.toDate().toString(pattern);
        if (type == QMetaType::QDateTime)
            return Value.toDateTime().toString(pattern);
        if (type == QMetaType::QString) {
            const QDate d = QDate::fromString(Value.toString().left(10), Qt::ISODate);
            if (d.isValid())
                return d.toString(pattern);
        }
    }
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(number);
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::QDate: return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    default: return Value.toString();
    }
}

TQsReport::TQsReport()
{
    InstallFontSubstitutes();
}

bool TQsReport::LoadFromFile(const QString &FileName, QString &Error)
{
    TQsReportTemplate tpl;
    if (!tpl.LoadFromFile(FileName, Error))
        return false;
    FTemplate = std::move(tpl);
    FFileName = FileName;
    return true;
}

void TQsReport::SetTemplate(const TQsReportTemplate &Template, const QString &FileName)
{
    FTemplate = Template;
    FFileName = FileName;
}

void TQsReport::AddCategory(const QString &Category)
{
    for (const TQsVariableCategory &c : FVariables)
        if (c.Name == Category)
            return;
    FVariables.append({Category, {}});
}

void TQsReport::AddVariable(const QString &Category, const QString &FullName)
{
    AddCategory(Category);
    for (TQsVariableCategory &c : FVariables)
        if (c.Name == Category) {
            c.Variables.append(FullName);
            return;
        }
}

void TQsReport::AddDataset(TQsUserDataset *Dataset)
{
    if (Dataset && std::find(FDatasets.begin(), FDatasets.end(), Dataset) == FDatasets.end())
        FDatasets.push_back(Dataset);
}

TQsUserDataset *TQsReport::FindDataset(const QString &UserName) const
{
    for (TQsUserDataset *d : FDatasets)
        if (d->UserName().compare(UserName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

bool TQsReport::PrepareReport(QString *Error)
{
    TProgressScope progress(QStringLiteral("正在准备报表，请稍候...."), 100, !KeepInputWhilePreparing);
    const TQsHeapTopKept heap;
    TPreparer preparer(*this, FDate);
    QString err;
    const bool ok = preparer.Run(err);
    if (Error)
        *Error = err;
    return ok;
}
