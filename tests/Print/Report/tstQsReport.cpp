#include "tstQsReportFixture.h"

#include "../../Grid/tstPaintedTexts.h"
#include "../tstQsOneChineseFace.h"
#include "qsTestSupport.h"
#include "unQsReportRenderer.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace QsReportTest;

namespace {

// A report over a master dataset "M" and a detail dataset "D" whose bands print their
// kind and the record numbers.
class ReportFixture : public ::testing::Test
{
protected:
    TQsReport Report;
    TCountDataset Master{QStringLiteral("M"), 2};
    TCountDataset Detail{QStringLiteral("D"), 2};

    void SetUp() override
    {
        Report.AddDataset(&Master.Dataset);
        Report.AddDataset(&Detail.Dataset);
        Report.OnGetValue = [this](const QString &Name, QVariant &Value) {
            if (Name == u"m")
                Value = Master.Dataset.RecNo();
            else if (Name == u"d")
                Value = Detail.Dataset.RecNo();
        };
    }

    void Prepare()
    {
        QString error;
        ASSERT_TRUE(Report.PrepareReport(&error)) << error.toStdString();
    }
};

TEST_F(ReportFixture, BandsPrintInTheirOrder)
{
    auto &bands = Report.Template().Bands;
    bands = {MakeBand(TQsBandKind::ReportTitle, "RT"),   MakeBand(TQsBandKind::PageHeader, "PH"),
             MakeBand(TQsBandKind::MasterHeader, "MH"),  MakeBand(TQsBandKind::MasterData, "M[m]", 20, "M"),
             MakeBand(TQsBandKind::DetailHeader, "DH"),  MakeBand(TQsBandKind::DetailData, "D[m].[d]", 20, "D"),
             MakeBand(TQsBandKind::DetailFooter, "DF"),  MakeBand(TQsBandKind::MasterFooter, "MF"),
             MakeBand(TQsBandKind::ReportSummary, "RS"), MakeBand(TQsBandKind::PageFooter, "PF")};
    Prepare();
    ASSERT_EQ(Report.Prepared().PageCount(), 1);
    EXPECT_EQ(PageTexts(Report.Prepared(), 0),
              QStringList({"RT", "PH", "MH", "M0", "DH", "D0.0", "D0.1", "DF", "M1", "DH", "D1.0", "D1.1", "DF",
                           "MF", "RS", "PF"}));
    // Stacked down the page; the page footer sits at the bottom of the printable area.
    const auto &items = Report.Prepared().Page(0).Items;
    const QRectF content = Report.Template().Page.ContentRectPx();
    EXPECT_DOUBLE_EQ(items[0].Rect.top(), content.top());
    EXPECT_DOUBLE_EQ(items[1].Rect.top(), content.top() + 20);
    EXPECT_DOUBLE_EQ(items.back().Rect.bottom(), content.bottom());
}

struct OverflowCase
{
    const char *Name;
    int Rows;
    bool Reprint;
    int Pages;
    int HeadersOnPage2;
};

class PageOverflow : public ReportFixture, public ::testing::WithParamInterface<OverflowCase>
{
};

// A4 portrait with 10 mm margins has 1046.9 px of room; the page header and footer take
// 30 px each and the detail header 20 px, so page 1 holds 47 rows of 20 px below a master
// band of 20 px, a later page 48 rows with a repeated header and 49 without.
TEST_P(PageOverflow, StartsNewPagesAndRepeatsHeaders)
{
    const OverflowCase &c = GetParam();
    Master.Count = [] { return 1; };
    Detail.Count = [&c] { return c.Rows; };
    auto header = MakeBand(TQsBandKind::DetailHeader, "DH");
    header.ReprintOnNewPage = c.Reprint;
    Report.Template().Bands = {MakeBand(TQsBandKind::PageHeader, "PH", 30), MakeBand(TQsBandKind::MasterData, "M", 20, "M"),
                               header, MakeBand(TQsBandKind::DetailData, "[d]", 20, "D"),
                               MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页", 30)};
    Prepare();
    const TQsPreparedReport &r = Report.Prepared();
    ASSERT_EQ(r.PageCount(), c.Pages);
    // Nothing below the footer's top except the footer, on every page.
    const double footerTop = Report.Template().Page.ContentRectPx().bottom() - 30;
    for (int p = 0; p < r.PageCount(); ++p) {
        const QStringList texts = PageTexts(r, p);
        EXPECT_EQ(texts.first(), "PH");
        EXPECT_EQ(texts.last(), QStringLiteral("第 %1 页").arg(p + 1));
        for (size_t i = 0; i + 1 < r.Page(p).Items.size(); ++i)
            EXPECT_LE(r.Page(p).Items[i].Rect.bottom(), footerTop + 1e-6) << "page " << p;
    }
    if (c.Pages > 1) {
        EXPECT_EQ(PageTexts(r, 1).count("DH"), c.HeadersOnPage2);
        // Row numbers run on without a gap or a repeat.
        QStringList rows;
        for (const QString &t : AllTexts(r))
            if (!t.isEmpty() && t[0].isDigit())
                rows << t;
        ASSERT_EQ(rows.size(), c.Rows);
        EXPECT_EQ(rows.last(), QString::number(c.Rows - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageOverflow,
                         ::testing::Values(OverflowCase{"Fits", 47, true, 1, 0},
                                           OverflowCase{"OneOver", 48, true, 2, 1},
                                           OverflowCase{"HeaderNotRepeated", 48, false, 2, 0},
                                           OverflowCase{"ThreePagesRepeated", 47 + 48 + 1, true, 3, 1},
                                           OverflowCase{"ThreePagesPlain", 47 + 49 + 1, false, 3, 0}),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(ReportFixture, DetailRestartsForEveryMasterRecordAndEmptyDetailsAreSkipped)
{
    // Master record r has r detail records.
    Master.Count = [] { return 4; };
    Detail.Count = [this] { return Master.Dataset.RecNo(); };
    Report.Template().Bands = {MakeBand(TQsBandKind::MasterData, "M[m]", 20, "M"),
                               MakeBand(TQsBandKind::DetailData, "D[m].[d]", 20, "D")};
    Prepare();
    EXPECT_EQ(AllTexts(Report.Prepared()), QStringList({"M1", "D1.0", "M2", "D2.0", "D2.1", "M3", "D3.0", "D3.1", "D3.2"}));
    EXPECT_EQ(Detail.Firsts, 4);

    Report.Template().FindBand(TQsBandKind::MasterData)->PrintIfDetailEmpty = true;
    Prepare();
    EXPECT_EQ(AllTexts(Report.Prepared()).first(), "M0");
}

TEST_F(ReportFixture, StartNewPageGivesEveryMasterRecordItsOwnPage)
{
    Master.Count = [] { return 3; };
    Detail.Count = [] { return 1; };
    Report.Template().Bands = {MakeBand(TQsBandKind::MasterData, "M[m]", 20, "M"),
                               MakeBand(TQsBandKind::DetailData, "D", 20, "D")};
    Report.Template().Bands[0].StartNewPage = true;
    Prepare();
    ASSERT_EQ(Report.Prepared().PageCount(), 3);
    EXPECT_EQ(PageTexts(Report.Prepared(), 2), QStringList({"M2", "D"}));
}

TEST_F(ReportFixture, TotalPagesIsFilledInOnEveryPage)
{
    Master.Count = [] { return 1; };
    Detail.Count = [] { return 120; };
    Report.Template().Bands = {MakeBand(TQsBandKind::MasterData, "M", 20, "M"),
                               MakeBand(TQsBandKind::DetailData, "[d]", 20, "D"),
                               MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页", 20)};
    Prepare();
    const int pages = Report.Prepared().PageCount();
    ASSERT_EQ(pages, 3);
    for (int p = 0; p < pages; ++p)
        EXPECT_EQ(PageTexts(Report.Prepared(), p).last(), QStringLiteral("第 %1 页 共 3 页").arg(p + 1));
}

TEST_F(ReportFixture, FieldsLiteralsAndMissingVariables)
{
    Report.SetReportDate(QDate(2024, 3, 9));
    Report.OnGetValue = [](const QString &Name, QVariant &Value) {
        if (Name == u"分部_名称")
            Value = QStringLiteral("土石方工程");
    };
    Report.Template().Bands = {MakeBand(TQsBandKind::ReportTitle, "[分部_名称]|[没有_这个]|[[x]|[Date]|[open")};
    Prepare();
    EXPECT_EQ(PageTexts(Report.Prepared(), 0), QStringList({"土石方工程||[x]|2024-03-09|[open"}));
}

TEST_F(ReportFixture, ADataBandWithoutItsDatasetIsRefused)
{
    Report.Template().Bands = {MakeBand(TQsBandKind::MasterData, "M", 20, "NoSuch")};
    QString error;
    EXPECT_FALSE(Report.PrepareReport(&error));
    EXPECT_TRUE(error.contains("NoSuch"));
    EXPECT_EQ(Report.Prepared().PageCount(), 0);
}

TEST_F(ReportFixture, WordWrapBreaksLongTextsToTheObjectWidth)
{
    auto band = MakeBand(TQsBandKind::ReportTitle, QStringLiteral("工程量计算书工程量计算书工程量计算书工程量计算书"), 60);
    band.Objects[0].Rect.setWidth(100);
    band.Objects[0].WordWrap = true;
    Report.Template().Bands = {band};
    Prepare();
    const QString text = PageTexts(Report.Prepared(), 0).first();
    EXPECT_GT(text.count('\n'), 1);
    EXPECT_EQ(QString(text).remove('\n'), band.Objects[0].Text);
}


// A band grows to its tallest text: a wrapped name pushes the band, and every object that
// reaches the band's bottom follows it; nothing of the text is lost.
TEST_F(ReportFixture, ABandGrowsToItsTallestText)
{
    TQsReportBand band = MakeBand(TQsBandKind::ReportTitle, QStringLiteral("人工挖基坑 三类土 深2m内 人工挖基坑 三类土 深2m内"), 20);
    band.Objects[0].Rect.setWidth(90);
    band.Objects[0].WordWrap = true;
    TQsReportObject side = TextObj(QStringLiteral("m3"), 40, 20);
    side.Rect.moveLeft(90);
    side.Frame = flAll;
    band.Objects.push_back(side);
    TQsReportBand after = MakeBand(TQsBandKind::ReportSummary, QStringLiteral("next"), 20);
    Report.Template().Bands = {band, after};
    Prepare();
    const auto &items = Report.Prepared().Page(0).Items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_GE(items[0].Text.count(u'\n'), 2);
    EXPECT_EQ(QString(items[0].Text).remove(u'\n').remove(u' '), QString(band.Objects[0].Text).remove(u' '));
    const double grown = items[0].Rect.height();
    EXPECT_GT(grown, 40);
    EXPECT_DOUBLE_EQ(items[1].Rect.height(), grown);
    EXPECT_DOUBLE_EQ(items[2].Rect.top(), items[0].Rect.top() + grown);
}

// A printed row holds every line of its cells in the faces that draw them, and its cells
// stand on one baseline: with Noto Sans CJK as the Chinese face (taller than the Latin
// metrics of a template's font), the wrapped second line of a name stays above the row's
// bottom rule, and a quantity in a Latin face sits on the line of the Chinese beside it, in
// the preview (and the reader, which draws its pages so) and in the PDF's glyphs.
TEST_F(ReportFixture, APrintedRowHoldsItsLinesOnOneBaseline)
{
    const TQsOneChineseFace noto(QStringLiteral("Noto Sans CJK SC"),
                                 QsTest::TestDataPath(QStringLiteral("Print/fonts/NotoSansCJKsc-Subset.otf")));
    ASSERT_TRUE(noto.Holds());
    // A Latin face of ASCII alone, its Chinese drawn by the Chinese face.
    const int bitmap = QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/QsTestBitmap-16.bdf")));
    const QString latin = QStringLiteral("QsTest Bitmap");
    QFont::insertSubstitution(latin, QStringLiteral("Noto Sans CJK SC"));
    const auto removeBitmap = qScopeGuard([&] {
        QFont::removeSubstitutions(latin);
        QFontDatabase::removeApplicationFont(bitmap);
    });
    ASSERT_GE(bitmap, 0);
    TQsReportBand band;
    band.Kind = TQsBandKind::ReportTitle;
    band.Height = 16;
    const struct
    {
        const char16_t *Text;
        const char16_t *Font;
        double Size;
        double Width;
        bool Wrap;
    } cells[] = {{u"人工挖沟槽 三类土 深2m内", u"宋体", 9, 90, true},
                 {u"12.500", u"QsTest Bitmap", 12, 60, false},
                 {u"立方米", u"QsTest Bitmap", 12, 60, false},
                 {u"m3", u"宋体", 9, 30, false},
                 {u"深2m内", u"宋体", 9, 50, false},
                 {u"人工挖沟槽 三类土 深2m内", u"QsTest Bitmap", 12, 120, true}};
    double left = 0;
    for (const auto &cell : cells) {
        TQsReportObject o = TextObj(QString::fromUtf16(cell.Text), cell.Width, band.Height);
        o.Rect.moveLeft(left);
        o.FontName = QString::fromUtf16(cell.Font);
        o.FontSize = cell.Size;
        o.WordWrap = cell.Wrap;
        o.Frame = flAll;
        left += cell.Width;
        band.Objects.push_back(o);
    }
    Report.Template().Bands = {band};
    Prepare();
    const TQsPreparedReport &report = Report.Prepared();
    const std::vector<TQsDisplayItem> &items = report.Page(0).Items;
    ASSERT_EQ(items.size(), std::size(cells));
    ASSERT_GE(items[0].Text.count(u'\n'), 1) << items[0].Text.toStdString();
    ASSERT_GE(items.back().Text.count(u'\n'), 1) << items.back().Text.toStdString();
    for (const TQsDisplayItem &it : items)
        EXPECT_DOUBLE_EQ(it.Rect.height(), items[0].Rect.height()) << it.Text.toStdString();
    // Where each cell's text stands and reaches: its baselines, its ink's top and bottom.
    struct TDrawn
    {
        std::vector<double> Baselines;
        double Top = 1e9, Bottom = -1e9;
    };
    const auto expectHeld = [&](const char *Where, const std::vector<TDrawn> &Drawn) {
        SCOPED_TRACE(Where);
        for (size_t i = 0; i < items.size(); ++i) {
            const TDrawn &d = Drawn[i];
            ASSERT_FALSE(d.Baselines.empty()) << i;
            EXPECT_GE(d.Top, items[i].Rect.top() - 0.01) << items[i].Text.toStdString();
            EXPECT_LE(d.Bottom, items[i].Rect.bottom() + 0.01) << items[i].Text.toStdString();
        }
        // Digits beside Chinese in one font; Latin letters beside Chinese in another.
        for (const auto &[a, b] : {std::pair(1, 2), std::pair(3, 4)})
            if (!Drawn[a].Baselines.empty() && !Drawn[b].Baselines.empty())
                EXPECT_NEAR(Drawn[a].Baselines.front(), Drawn[b].Baselines.front(), 0.02)
                    << items[a].Text.toStdString() << " / " << items[b].Text.toStdString();
        for (const size_t i : {size_t(0), std::size(cells) - 1})
            EXPECT_EQ(Drawn[i].Baselines.size(), size_t(items[i].Text.count(u'\n') + 1)) << i;
    };
    const auto cellAt = [&](double X) {
        for (size_t i = 0; i < items.size(); ++i)
            if (X >= items[i].Rect.left() && X < items[i].Rect.right())
                return i;
        return items.size();
    };
    const auto add = [](TDrawn &D, double Baseline, const QRectF &Ink) {
        if (D.Baselines.empty() || std::abs(D.Baselines.back() - Baseline) > 0.01)
            D.Baselines.push_back(Baseline);
        if (!Ink.isEmpty()) {
            D.Top = std::min(D.Top, Ink.top());
            D.Bottom = std::max(D.Bottom, Ink.bottom());
        }
    };

    // The preview's painter.
    {
        TTextRecordingDevice device(QSize(int(report.Page(0).Width), int(report.Page(0).Height)));
        QPainter painter(&device);
        TQsReportRenderer(report).DrawPage(painter, 0, 1);
        painter.end();
        std::vector<TDrawn> drawn(items.size());
        for (const TPaintedText &t : device.Texts()) {
            const size_t i = cellAt(t.Left);
            ASSERT_LT(i, items.size()) << t.Text.toStdString();
            const QRectF ink = QFontMetricsF(t.Font).tightBoundingRect(t.Text).translated(0, t.Baseline);
            add(drawn[i], t.Baseline, ink);
        }
        expectHeld("preview", drawn);
    }
    // The PDF's glyphs, as its writer takes them, from fonts of a 288-dpi device.
    {
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(288 / 0.0254));
        device.setDotsPerMeterY(qRound(288 / 0.0254));
        TQsTextLayoutCache texts;
        std::vector<TDrawn> drawn(items.size());
        std::vector<QFont> fonts; // each font is known by its address, as the writer's are
        for (const TQsFontSpec &spec : report.Fonts())
            fonts.emplace_back(ReportFont(spec, 288), &device);
        for (size_t i = 0; i < items.size(); ++i) {
            const QFont &font = fonts[size_t(items[i].Font)];
            const QRectF box = items[i].Rect.adjusted(QsReportTextGap, 0, -QsReportTextGap, 0);
            texts.ForEachRun(font, &font, Qt::LeftToRight, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                             items[i].Text, [&](const QGlyphRun &Run, const QPointF &Origin, const TQsRunText &) {
                                 const QRawFont raw = Run.rawFont();
                                 for (qsizetype g = 0; g < Run.glyphIndexes().size(); ++g) {
                                     const QPointF at = Origin + Run.positions()[g];
                                     add(drawn[i], at.y(), raw.boundingRect(Run.glyphIndexes()[g]).translated(at));
                                 }
                             });
        }
        expectHeld("PDF", drawn);
    }
}

// A blank text marked collapse takes no room: what lies below it moves up, the band shrinks.
TEST_F(ReportFixture, ABlankCollapsingTextTakesNoRoom)
{
    TQsReportBand band;
    band.Kind = TQsBandKind::DetailData;
    band.DataSet = QStringLiteral("D");
    band.Height = 34;
    TQsReportObject notation = TextObj(QStringLiteral("[n]"), 200, 15);
    notation.CollapseIfEmpty = true;
    TQsReportObject expr = TextObj(QStringLiteral("e[d]"), 200, 19);
    expr.Rect.moveTop(15);
    TQsReportObject code = TextObj(QStringLiteral("c"), 50, 34);
    code.Rect.moveLeft(200);
    band.Objects = {notation, expr, code};
    Report.Template().Bands = {band};
    Report.OnGetValue = [this](const QString &Name, QVariant &Value) {
        if (Name == u"n")
            Value = Detail.Dataset.RecNo() == 0 ? QStringLiteral("注释") : QStringLiteral("   ");
        else if (Name == u"d")
            Value = Detail.Dataset.RecNo();
    };
    Prepare();
    const auto &items = Report.Prepared().Page(0).Items;
    ASSERT_EQ(items.size(), 5u); // the second notation prints nothing
    const double top = items[0].Rect.top();
    EXPECT_EQ(items[3].Text, QStringLiteral("e1"));
    EXPECT_DOUBLE_EQ(items[3].Rect.top(), top + 34);
    EXPECT_DOUBLE_EQ(items[4].Rect.height(), 19); // the code cell follows the shrunk band
}

// A number wider than its cell prints in a smaller font, whole.
TEST_F(ReportFixture, ANumberWiderThanItsCellShrinksAndKeepsEveryDigit)
{
    TQsReportBand band = MakeBand(TQsBandKind::ReportTitle, QStringLiteral("1248.63827174"), 20);
    band.Objects[0].Rect.setWidth(50);
    band.Objects[0].HAlign = TQsHAlign::Right;
    TQsReportObject fits = TextObj(QStringLiteral("1.5"), 50, 20);
    fits.Rect.moveLeft(50);
    band.Objects.push_back(fits);
    Report.Template().Bands = {band};
    Prepare();
    const TQsPreparedReport &r = Report.Prepared();
    const auto &items = r.Page(0).Items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Text, QStringLiteral("1248.63827174"));
    EXPECT_LT(r.Fonts()[items[0].Font].Size, 9);
    EXPECT_DOUBLE_EQ(r.Fonts()[items[1].Font].Size, 9);
    QFont font(r.Fonts()[items[0].Font].Name);
    font.setPointSizeF(r.Fonts()[items[0].Font].Size);
    QImage page(1, 1, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780);
    EXPECT_LE(QFontMetricsF(font, &page).horizontalAdvance(items[0].Text), 50 - 2 * QsReportTextGap + 0.01);
}

// Records of a block (the lines of one item) stay together and are framed as one; a block
// that does not fit goes to the next page, where its sub-section is named again with (续);
// a block taller than a page never leaves its last record alone on the next page.
TEST_F(ReportFixture, BlocksStayTogetherAndTheMasterIsNamedAgain)
{
    // Blocks of 3 records (d = 0, 3, 6, ... start a block), 40 px each.
    Master.Count = [] { return 1; };
    int records = 12;
    Detail.Count = [&records] { return records; };
    int blockSize = 3;
    Detail.Dataset.OnCheckContinues = [&blockSize](TQsUserDataset &D, bool &C) { C = D.RecNo() % blockSize != 0; };
    TQsReportBand master = MakeBand(TQsBandKind::MasterData, QStringLiteral("分部[Continued#]"), 20, QStringLiteral("M"));
    master.ReprintOnNewPage = true;
    TQsReportBand detail = MakeBand(TQsBandKind::DetailData, QStringLiteral("d[d]"), 40, QStringLiteral("D"));
    detail.Objects[0].Frame = flAll;
    Report.Template().Page.TopMm = Report.Template().Page.BottomMm = 10;
    Report.Template().Page.SetPaper(QStringLiteral("B5"));
    Report.Template().Bands = {master, detail};
    const double room = Report.Template().Page.ContentRectPx().height();
    // Enough records for two pages and more; blocks of 3 are 120 px.
    records = int(room / 40) + 6;
    Prepare();
    const TQsPreparedReport &r = Report.Prepared();
    ASSERT_GE(r.PageCount(), 2);
    EXPECT_EQ(PageTexts(r, 1).first(), QStringLiteral("分部(续)"));
    EXPECT_EQ(PageTexts(r, 0).first(), QStringLiteral("分部"));
    for (int p = 0; p < r.PageCount(); ++p) {
        const QStringList texts = PageTexts(r, p);
        // Every page begins a block: its first record is d0, d3, d6, ...
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts[1].mid(1).toInt() % 3, 0) << p;
    }
    const auto &items = r.Page(0).Items;
    // Inside a block no line between records; the block is closed at its ends.
    EXPECT_EQ(items[1].Frame, flLeft | flRight | flTop);
    EXPECT_EQ(items[2].Frame, flLeft | flRight);
    EXPECT_EQ(items[3].Frame, flLeft | flRight | flBottom);

    // One block taller than a page: it is cut, but never before its last record alone.
    blockSize = 1000;
    for (int extra = 0; extra < 4; ++extra) {
        records = int((room - 20) / 40) + 1 + extra;
        Prepare();
        const QStringList last = PageTexts(Report.Prepared(), Report.Prepared().PageCount() - 1);
        EXPECT_GE(last.size() - 1, 2) << extra; // the reprinted master, then two records at least
    }
}

struct FormatCase
{
    const char *Name;
    QVariant Value;
    const char *Format;
    bool HideZero;
    const char *Expected;
};

class Formats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(Formats, ValuesPrintAsTheirFormatSays)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(FormatReportValue(c.Value, QString::fromUtf8(c.Format), c.HideZero), QString::fromUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    ::testing::Values(FormatCase{"Plain", QVariant(12.5), "", false, "12.5"},
                      FormatCase{"PlainLong", QVariant(1.0 / 3), "", false, "0.333333333333333"},
                      FormatCase{"Digits", QVariant(12.5), "num:2", false, "12.50"},
                      FormatCase{"DigitsRound", QVariant(2.345), "num:1", false, "2.3"},
                      FormatCase{"DigitsOfText", QVariant(QStringLiteral("7")), "num:3", false, "7.000"},
                      FormatCase{"DigitsOfWords", QVariant(QStringLiteral("m3")), "num:2", false, "m3"},
                      FormatCase{"HideZero", QVariant(0.0), "num:2", true, ""},
                      FormatCase{"HideZeroText", QVariant(QStringLiteral("0")), "", true, ""},
                      FormatCase{"ZeroShown", QVariant(0), "", false, "0"},
                      FormatCase{"Date", QVariant(QDate(2024, 1, 5)), "date:yyyy年M月d日", false, "2024年1月5日"},
                      FormatCase{"DateText", QVariant(QStringLiteral("2024-01-05")), "date:dd.MM.yyyy", false,
                                 "05.01.2024"},
                      FormatCase{"DateDefault", QVariant(QDate(2024, 1, 5)), "", false, "2024-01-05"},
                      FormatCase{"Bool", QVariant(true), "", false, "是"},
                      FormatCase{"Invalid", QVariant(), "num:2", false, ""}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
