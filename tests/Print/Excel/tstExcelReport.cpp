// The Excel template engine over the small templates of tests/data/Excel (written by
// tools/ExcelTemplates through the workbook layer).

#include "unExcelReportBuilder.h"

#include "qsTestSupport.h"
#include "unBaseDataView.h"
#include "unEditProps.h"
#include "unProgressService.h"
#include "unQsError.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A row with a few named values.
class TRow : public TObject, public IPropAccess
{
public:
    explicit TRow(QVariantMap Values) : FValues(std::move(Values)) {}
    void GetPropInfo(const QString &, TPropDesc &) const override {}
    bool HasProperty(const QString &Name) const override { return FValues.contains(Name); }
    int GetPropertyList(TEPropertyList &) const override { return 0; }
    int GetPropValue(const QString &Name, QVariant &Value) const override
    {
        if (!FValues.contains(Name))
            return 1;
        Value = FValues.value(Name);
        return 0;
    }
    int GetPropEditValue(const QString &Name, QVariant &Value) const override { return GetPropValue(Name, Value); }
    int SetPropValue(const QString &, const QVariant &) override { return 1; }

private:
    QVariantMap FValues;
};

class TListView : public TBaseDataView
{
public:
    int Rebuild() override { return 0; }
};

class TRows
{
public:
    TRows &Add(const QVariantMap &Values)
    {
        FRows.push_back(std::make_unique<TRow>(Values));
        FView.Insert(FView.GetRowCount(), FRows.back().get());
        return *this;
    }
    ICorvexDataView *View() { return &FView; }

private:
    std::vector<std::unique_ptr<TRow>> FRows;
    TListView FView;
};

QString Template(const char *Name)
{
    return QsTest::TestDataPath(QStringLiteral("Excel/") + QLatin1String(Name));
}

// Builds into a working copy of the template (as the export does) and loads the result.
class ExcelReport : public ::testing::Test
{
protected:
    std::unique_ptr<TWorkbook> Build(const char *TemplateName, ICorvexDataView *View, int Bits,
                                     const QString &SheetName = QStringLiteral("报表"), int Sections = 0)
    {
        const QString copy = FDir.filePath(QStringLiteral("work-%1.xlsx").arg(++FCount));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(Template(TemplateName), copy));
        FResult = FDir.filePath(QStringLiteral("result.xlsx"));
        FBuilder.SetFirstSheetNumber(1);
        FBuilder.SetSectionCount(Sections);
        FBuilder.SetSheetName(SheetName);
        FBuilder.Build(View, copy, false, Bits, FResult);
        auto book = std::make_unique<TWorkbook>();
        QString error;
        EXPECT_TRUE(book->Load(FResult, &error)) << error.toStdString();
        return book;
    }
    // Column B, C, ... of every output row, joined by "|", rows by "/".
    static QString Rows(const TWorksheet *Sheet, int Columns = 2)
    {
        QStringList rows;
        for (int r = 1; r <= Sheet->LastRow(); ++r) {
            QStringList cells;
            for (int c = 2; c < 2 + Columns; ++c)
                cells << Sheet->Text(r, c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('/'));
    }

    QTemporaryDir FDir;
    TExcelReportBuilder FBuilder;
    QString FResult;
    int FCount = 0;
};

TEST_F(ExcelReport, PlainTemplateWritesTitleEveryDataRowAndSummary)
{
    TRows rows;
    rows.Add({{"Code", "A1"}, {"Qty", 2.5}, {"PrjName", QStringLiteral("教学楼")}})
        .Add({{"Code", "A2"}, {"Qty", 4.0}, {"PrjName", QStringLiteral("教学楼")}});
    int dataRowAsked = 0;
    FBuilder.OnDataRow = [&](ICorvexDataView *, int) { return ++dataRowAsked, true; };
    QList<int> columns;
    TRecordingProgressService progress;
    bool inputOffWhileBuilding = true;
    FBuilder.OnFieldValue = [&](const QString &Name, QVariant &, int Column, TObject *) {
        if (Name == u"Col")
            columns << Column;
        inputOffWhileBuilding &= progress.IsShowing() && !progress.InputEnabled();
    };
    auto book = Build("plain.xlsx", rows.View(), ExcelOwnWorkbook | ExcelFitHeights);
    ASSERT_EQ(book->SheetCount(), 1); // the template sheet is gone
    const TWorksheet *sheet = book->Sheet(0);
    EXPECT_EQ(sheet->Name(), QStringLiteral("报表"));
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // The title reads the first row; page bands never reach the output; the summary the last.
    EXPECT_EQ(Rows(sheet), QStringLiteral("计算书 教学楼 完|%1/A1|2.5/A2|4/合计|4").arg(today));
    EXPECT_EQ(sheet->Kind(2, 3), TCellKind::Number); // a placeholder alone keeps the number
    EXPECT_TRUE(sheet->IsBlank(2, 4));                // a picture placeholder is emptied
    EXPECT_EQ(dataRowAsked, 0);                       // no groups: the callback is not asked
    EXPECT_EQ(columns, (QList<int>{5, 5}));           // "_Dyn": the output column
    // Column A is emptied and hidden; the page is set up.
    EXPECT_TRUE(sheet->IsBlank(2, 1));
    EXPECT_TRUE(sheet->ColumnHidden(1));
    const TPageSetup &page = sheet->PageSetup();
    EXPECT_EQ(page.PaperSize, 9);
    EXPECT_EQ(page.Orientation, TPageSetup::Portrait);
    EXPECT_DOUBLE_EQ(page.LeftMargin, 0.394);
    EXPECT_DOUBLE_EQ(page.HeaderMargin, 0.1);
    EXPECT_DOUBLE_EQ(page.FooterMargin, 0);
    EXPECT_EQ(page.PrintArea, QStringLiteral("B1:E4"));
    EXPECT_EQ(page.RightHeader(), QStringLiteral("第&P页 共&N页"));
    EXPECT_FALSE(page.PrintGridlines);
    // The template's heights and widths came along.
    EXPECT_GE(sheet->RowHeight(1), 30);
    EXPECT_DOUBLE_EQ(sheet->ColumnWidth(2), 20);
    // The progress window said what it builds, kept input off, and is gone.
    EXPECT_TRUE(progress.Text().startsWith(QStringLiteral("正在构造Excel报表...")));
    EXPECT_FALSE(progress.IsShowing());
    EXPECT_TRUE(progress.InputEnabled());
    EXPECT_TRUE(inputOffWhileBuilding); // nothing can close the window that started it
}

TEST_F(ExcelReport, ALongReportIsWrittenAsAStreamWithEveryRowInItsPlace)
{
    // Far more rows than one batch: the early ones leave memory while the report is built.
    TRows rows;
    constexpr int count = 5000;
    for (int i = 1; i <= count; ++i)
        rows.Add({{"Code", QStringLiteral("第%1项").arg(i)}, {"Qty", i * 0.5}});
    int streamedWhileBuilding = 0;
    FBuilder.OnFieldValue = [&](const QString &, QVariant &, int, TObject *) {
        streamedWhileBuilding = std::max(streamedWhileBuilding, FBuilder.Report().OutputSheet()->StreamedRows());
    };
    auto book = Build("plain.xlsx", rows.View(), ExcelOwnWorkbook | ExcelFitHeights);
    EXPECT_GT(streamedWhileBuilding, 2000);
    const TWorksheet *sheet = book->Sheet(0);
    ASSERT_EQ(sheet->LastRow(), count + 2);
    double sum = 0;
    for (int i = 1; i <= count; ++i) {
        ASSERT_EQ(sheet->Text(i + 1, 2), QStringLiteral("第%1项").arg(i));
        sum += sheet->Value(i + 1, 3).toDouble();
    }
    EXPECT_DOUBLE_EQ(sum, 0.5 * count * (count + 1) / 2);
    EXPECT_EQ(sheet->Text(count + 2, 2), QStringLiteral("合计"));
    EXPECT_EQ(sheet->PageSetup().PrintArea, QStringLiteral("B1:E%1").arg(count + 2));
}

TEST_F(ExcelReport, BandsWithoutFieldsAndPageBands)
{
    TRows rows;
    rows.Add({{"Code", "x"}}).Add({{"Code", "y"}});
    // A data band without placeholders writes nothing; title and summary are copied.
    auto book = Build("static.xlsx", rows.View(), ExcelOwnWorkbook, QStringLiteral("工程封面"));
    const TWorksheet *sheet = book->Sheet(0);
    EXPECT_EQ(Rows(sheet, 1), QStringLiteral("标题/结束"));
    EXPECT_TRUE(sheet->PageSetup().RightHeader().isEmpty()); // "封面": no page numbers
}

TEST_F(ExcelReport, LevelFootersReadTheLastRowOfTheGroupThatEnds)
{
    TRows rows;
    rows.Add({{"Section", "S1"}, {"Sub", "a"}, {"Code", "1"}, {"Qty", 1}})
        .Add({{"Section", "S1"}, {"Sub", "a"}, {"Code", "2"}, {"Qty", 2}})
        .Add({{"Section", "S1"}, {"Sub", "b"}, {"Code", "3"}, {"Qty", 3}})
        .Add({{"Section", "S2"}, {"Sub", "c"}, {"Code", "4"}, {"Qty", 4}});
    auto book = Build("levels.xlsx", rows.View(), ExcelOwnWorkbook);
    const QStringList expected = {
        QStringLiteral("标题|"),
        QStringLiteral("S1|a"), QStringLiteral("1|1"), QStringLiteral("2|2"),
        // Sub changes (level 1): only the first footer block, of the group that ended.
        QStringLiteral("小计 a|"),
        QStringLiteral("S1|b"), QStringLiteral("3|3"),
        // Section changes (level 2): both blocks, with the values of the group that ended.
        QStringLiteral("小计 b|"), QStringLiteral("合计 S1|"),
        QStringLiteral("S2|c"), QStringLiteral("4|4"),
        // The end of the report: both blocks, of the last row.
        QStringLiteral("小计 c|"), QStringLiteral("合计 S2|"),
        QStringLiteral("总计|"),
    };
    EXPECT_EQ(Rows(book->Sheet(0)), expected.join(QLatin1Char('/')));
}

TEST_F(ExcelReport, TheDataRowCallbackSkipsRowsOfAGroupedReport)
{
    TRows rows;
    rows.Add({{"Section", "S1"}, {"Sub", "a"}, {"Code", "head"}}).Add({{"Section", "S1"}, {"Sub", "a"}, {"Code", "1"}});
    FBuilder.OnDataRow = [](ICorvexDataView *, int Row) { return Row != 0; };
    auto book = Build("levels.xlsx", rows.View(), ExcelOwnWorkbook);
    EXPECT_EQ(Rows(book->Sheet(0), 1), QStringLiteral("标题/S1/1/小计 a/合计 S1/总计"));
}

TEST_F(ExcelReport, EqualValuesMergeDownAColumnWithinTheLeftColumnsBlock)
{
    TRows rows;
    rows.Add({{"Code", "A"}, {"Name", "x"}, {"Qty", 1}})
        .Add({{"Code", "A"}, {"Name", "x"}, {"Qty", 2}})
        .Add({{"Code", "B"}, {"Name", "x"}, {"Qty", 3}})
        .Add({{"Code", "B"}, {"Name", "y"}, {"Qty", 4}});
    auto book = Build("merge.xlsx", rows.View(), ExcelOwnWorkbook);
    const TWorksheet *sheet = book->Sheet(0);
    std::vector<TCellRange> merges = sheet->MergedAreas();
    std::sort(merges.begin(), merges.end(), [](const TCellRange &a, const TCellRange &b) {
        return std::tie(a.FirstColumn, a.FirstRow) < std::tie(b.FirstColumn, b.FirstRow);
    });
    // Code: A A | B B. Name: x x merged inside Code's first block; the third x starts
    // Code's second block, so it stands alone.
    EXPECT_EQ(merges, (std::vector<TCellRange>{ParseRange(u"B1:B2"), ParseRange(u"B3:B4"), ParseRange(u"C1:C2")}));
    EXPECT_EQ(Rows(sheet, 3), QStringLiteral("A|x|1/||2/B|x|3/|y|4"));
}

TEST_F(ExcelReport, GroupEndsBreakPagesOrStartSheets)
{
    TRows rows;
    for (const char *section : {"S1", "S1", "S2", "S3"})
        rows.Add({{"Section", section}, {"Code", section}});
    {
        auto book = Build("breaks.xlsx", rows.View(), ExcelOwnWorkbook | ExcelGroupPageBreak);
        const TWorksheet *sheet = book->Sheet(0);
        EXPECT_EQ(Rows(sheet, 1), QStringLiteral("标题/S1/S1/S1/S2/S2/S3/S3"));
        // No break after the last group: what follows it stays on its page. The title rows
        // head every page of the one sheet.
        EXPECT_EQ(sheet->RowBreaks(), (std::vector<int>{5, 7}));
        EXPECT_EQ(sheet->PageSetup().PrintTitleRows, QStringLiteral("$1:$1"));
    }
    {
        // A sheet per group, named base_1, base_2, ... up to the section count, each headed
        // by the title band as the first one is.
        auto book = Build("breaks.xlsx", rows.View(), ExcelOwnWorkbook | ExcelSheetPerGroup | ExcelGroupPageBreak,
                          QStringLiteral("分部"), 3);
        ASSERT_EQ(book->SheetCount(), 3);
        EXPECT_EQ(book->Sheet(0)->Name(), QStringLiteral("分部_1"));
        EXPECT_EQ(book->Sheet(1)->Name(), QStringLiteral("分部_2"));
        EXPECT_EQ(book->Sheet(2)->Name(), QStringLiteral("分部_3"));
        EXPECT_EQ(Rows(book->Sheet(0), 1), QStringLiteral("标题/S1/S1/S1"));
        EXPECT_EQ(Rows(book->Sheet(1), 1), QStringLiteral("标题/S2/S2"));
        EXPECT_EQ(Rows(book->Sheet(2), 1), QStringLiteral("标题/S3/S3"));
        EXPECT_EQ(book->Sheet(1)->PageSetup().PrintTitleRows, QStringLiteral("$1:$3"));
        EXPECT_DOUBLE_EQ(book->Sheet(1)->PageSetup().HeaderMargin, 0.9);
        EXPECT_TRUE(book->Sheet(1)->RowBreaks().empty());
    }
    {
        // A section count above the groups (sub-sections without rows): no sheet after the
        // last group's.
        auto book = Build("breaks.xlsx", rows.View(), ExcelOwnWorkbook | ExcelSheetPerGroup | ExcelGroupPageBreak,
                          QStringLiteral("分部"), 5);
        ASSERT_EQ(book->SheetCount(), 3);
        EXPECT_EQ(Rows(book->Sheet(2), 1), QStringLiteral("标题/S3/S3"));
    }
    {
        // A section count below the groups: the last groups stay on the last sheet.
        auto book = Build("breaks.xlsx", rows.View(), ExcelOwnWorkbook | ExcelSheetPerGroup, QStringLiteral("分部"), 2);
        ASSERT_EQ(book->SheetCount(), 2);
        EXPECT_EQ(Rows(book->Sheet(1), 1), QStringLiteral("标题/S2/S2/S3/S3"));
    }
}

TEST_F(ExcelReport, SheetNamesTheWorkbookRefusesLeaveTheSheetsName)
{
    TRows rows;
    rows.Add({{"Section", "S1"}, {"Code", "1"}});
    const struct {
        QString Base;
        int Bits;
        bool Kept;
    } cases[] = {
        {QString(31, u'表'), 0, true},
        {QString(32, u'表'), 0, false},
        {QStringLiteral("a/b"), 0, false},
        {QStringLiteral("a[1]"), 0, false},
        {QString(29, u'表'), ExcelSheetPerGroup, true},  // "_1" makes 31
        {QString(30, u'表'), ExcelSheetPerGroup, false}, // "_1" makes 32
    };
    for (const auto &c : cases) {
        auto book = Build("breaks.xlsx", rows.View(), ExcelOwnWorkbook | c.Bits, c.Base, 1);
        const QString name = book->Sheet(0)->Name();
        const QString wanted = c.Bits ? c.Base + QStringLiteral("_1") : c.Base;
        EXPECT_EQ(name == wanted, c.Kept) << c.Base.toStdString() << " -> " << name.toStdString();
        EXPECT_FALSE(name.isEmpty());
    }
}

TEST_F(ExcelReport, MergedBlocksOfThePagingColumnAreNeverSplitByPageBreaks)
{
    TRows rows;
    for (int i = 1; i <= 8; ++i)
        rows.Add({{"Code", QString::number(i)}, {"Qty", i}, {"Name", "n"}});
    auto book = Build("blocks.xlsx", rows.View(), ExcelOwnWorkbook);
    const TWorksheet *sheet = book->Sheet(0);
    // Blocks of two 100-point rows; a portrait page holds 768.018 points: three blocks.
    EXPECT_EQ(sheet->RowBreaks(), (std::vector<int>{7, 13}));
    EXPECT_TRUE(sheet->InsideOneMergedArea(ParseRange(u"B7:B8")));
}

TEST_F(ExcelReport, HeightsFollowLongTextButNeverShrinkBelowTheTemplate)
{
    TRows rows;
    rows.Add({{"Code", QString(60, u'长')}, {"Qty", 1}}).Add({{"Code", "短"}, {"Qty", 2}});
    auto book = Build("plain.xlsx", rows.View(), ExcelOwnWorkbook | ExcelFitHeights);
    const TWorksheet *sheet = book->Sheet(0);
    EXPECT_GT(sheet->RowHeight(2), 18 * 3);
    // Fitted in column B a short row may come out lower; later columns never lower it.
    EXPECT_LE(sheet->RowHeight(3), 18);
    auto plain = Build("plain.xlsx", rows.View(), ExcelOwnWorkbook);
    EXPECT_DOUBLE_EQ(plain->Sheet(0)->RowHeight(2), 18); // without bit 16 heights stay
}

TEST_F(ExcelReport, SeveralReportsGoIntoOneWorkbookWithStylesOnce)
{
    TRows rows;
    rows.Add({{"Code", "A1"}, {"Qty", 1}});
    FBuilder.ResetResult();
    const QString first = FDir.filePath(QStringLiteral("first.xlsx"));
    const QString second = FDir.filePath(QStringLiteral("second.xlsx"));
    QFile::copy(Template("plain.xlsx"), first);
    QFile::copy(Template("plain.xlsx"), second);
    const QString result = FDir.filePath(QStringLiteral("all.xlsx"));
    FBuilder.SetSheetName(QStringLiteral("一"));
    FBuilder.Build(rows.View(), first, false, ExcelOneWorkbook, result);
    TWorkbook once;
    ASSERT_TRUE(once.Load(result));
    FBuilder.SetSheetName(QStringLiteral("二"));
    FBuilder.Build(rows.View(), second, true, ExcelOneWorkbook, result);
    TWorkbook book;
    ASSERT_TRUE(book.Load(result));
    ASSERT_EQ(book.SheetCount(), 2);
    EXPECT_EQ(book.Sheet(0)->Name(), QStringLiteral("一"));
    EXPECT_EQ(book.Sheet(1)->Name(), QStringLiteral("二"));
    EXPECT_EQ(book.Sheet(1)->PageSetup().Orientation, TPageSetup::Landscape);
    EXPECT_EQ(book.Sheet(0)->Style(2, 2), book.Sheet(1)->Style(2, 2));
    // The second report's styles are the first one's: the template's, and the number
    // format its quantity took.
    EXPECT_EQ(book.Styles().Count(), once.Styles().Count());
    EXPECT_EQ(book.Styles().NumberFormat(book.Sheet(1)->Style(3, 3)), QStringLiteral("0"));
    // The working copies are gone.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(ExcelReport, FailuresLeaveNoProgressWindowAndGiveTheirMessage)
{
    TRows rows;
    rows.Add({{"Section", "S1"}, {"Code", "1"}}).Add({{"Section", "S2"}, {"Code", "2"}});
    TRecordingProgressService progress;
    const QString copy = FDir.filePath(QStringLiteral("bad.xlsx"));
    QFile::copy(Template("badfooter.xlsx"), copy);
    FBuilder.SetSheetName(QStringLiteral("报表"));
    EXPECT_THROW(FBuilder.Build(rows.View(), copy, false, ExcelOwnWorkbook, FDir.filePath(QStringLiteral("out.xlsx"))), EQsError);
    EXPECT_FALSE(progress.IsShowing());
    EXPECT_TRUE(progress.InputEnabled());
    // A legacy template is refused with the message to use .xlsx.
    const QString legacy = FDir.filePath(QStringLiteral("模板.xls"));
    QFile::copy(Template("plain.xlsx"), legacy);
    try {
        FBuilder.Build(rows.View(), legacy, false, ExcelOwnWorkbook, FDir.filePath(QStringLiteral("out.xlsx")));
        ADD_FAILURE() << "a legacy template was read";
    } catch (const EQsError &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral(".xlsx")));
    }
}

TEST_F(ExcelReport, BandSearchFindsBandsOnlyWithinItsWindow)
{
    TExcelReport report;
    report.SetBits(ExcelOwnWorkbook);
    const QString copy = FDir.filePath(QStringLiteral("levels-copy.xlsx"));
    QFile::copy(Template("levels.xlsx"), copy);
    report.Open(copy);
    int first = 0;
    int last = 0;
    EXPECT_TRUE(report.FindBand(QStringLiteral("Data"), -1, 300, first, last));
    EXPECT_EQ(first, 3);
    EXPECT_FALSE(report.FindBand(QStringLiteral("Data"), -1, 2, first, last));
    EXPECT_FALSE(report.FindBand(QStringLiteral("data"), -1, 300, first, last)); // exact, case-sensitive
    EXPECT_TRUE(report.FindBand(QStringLiteral("GroupFoot"), 1, 300, first, last));
    EXPECT_EQ(std::pair(first, last), std::pair(4, 4));
    EXPECT_TRUE(report.FindBand(QStringLiteral("GroupFoot"), 2, 300, first, last));
    EXPECT_EQ(std::pair(first, last), std::pair(4, 5));
    EXPECT_EQ(report.HighestFooterLevel(), 2);
    EXPECT_TRUE(report.HasGroups());
    report.CloseProgress();
    EXPECT_EQ(TExcelReportBuilder::BareFieldName(QStringLiteral("[!Name_Dyn_CGM1")), QStringLiteral("Name"));
    EXPECT_EQ(TExcelReportBuilder::BareFieldName(QStringLiteral("[!Code_CAM")), QStringLiteral("Code"));
}

} // namespace
