#include "tstQsReportFixture.h"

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
