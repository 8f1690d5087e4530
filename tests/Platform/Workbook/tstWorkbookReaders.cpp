// Files the layer writes, read by readers that share nothing with it.

#include "qsTestSupport.h"
#include "unWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void FillBook(TWorkbook &Book)
{
    TWorksheet *sheet = Book.AddSheet(QStringLiteral("计算书"));
    TCellStyleSpec title;
    title.Bold = true;
    title.FontSize = 16;
    sheet->SetText(1, 2, QStringLiteral("工程量计算书"));
    sheet->SetStyle(1, 2, Book.Styles().AddStyle(title));
    sheet->Merge(ParseRange(u"B1:D1"));
    TCellStyleSpec number;
    number.NumberFormat = QStringLiteral("0.000");
    sheet->SetNumber(2, 3, 12.5);
    sheet->SetStyle(2, 3, Book.Styles().AddStyle(number));
    sheet->SetText(2, 2, QStringLiteral("墙 <&> 体"));
    sheet->SetValue(2, 4, true);
    for (int r = 3; r <= 5; ++r) {
        sheet->SetNumber(r, 2, r);
        sheet->SetFormula(r, 3, QStringLiteral("B%1*2").arg(r), 2.0 * r);
    }
    sheet->SetFormula(6, 3, QStringLiteral("SUM(C3:C5)"), 24);
    sheet->Merge(ParseRange(u"B7:B9"));
    sheet->SetText(7, 2, QStringLiteral("合并"));
    sheet->SetColumnWidth(2, 30);
    sheet->SetColumnHidden(1, true);
    sheet->SetRowHeight(1, 32);
    sheet->AddRowBreak(4);
    TPageSetup &page = sheet->PageSetup();
    page.PaperSize = 9;
    page.Orientation = TPageSetup::Landscape;
    page.SetMargins(0.394, 0.394, 0.394, 0.394, 0.9, 0);
    page.SetRightHeader(QStringLiteral("第&P页 共&N页"));
    page.PrintArea = QStringLiteral("B1:D9");
    page.PrintTitleRows = QStringLiteral("$1:$3");
    // The first rows go out as a stream, as a long report's do: their texts inline, their
    // formulas written plain; the rest is saved from memory.
    EXPECT_TRUE(sheet->StreamRowsBefore(7));
    Book.AddSheet(QStringLiteral("分部_2"));
}

TEST(WorkbookReaders, OpenpyxlReadsValuesFormulasMergesAndPageSetupBack)
{
    // Debian's own python3 first: that is where python3-openpyxl goes.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("读回.xlsx"));
    TWorkbook book;
    FillBook(book);
    QString error;
    ASSERT_TRUE(book.Save(file, &error)) << error.toStdString();

    QProcess process;
    process.start(python, {QStringLiteral(QS_OPENPYXL_SCRIPT), file});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString()
                                     << "\n(python3-openpyxl is installed by scripts/setup)";
    const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out[u"sheets"].toArray(), (QJsonArray{QStringLiteral("计算书"), QStringLiteral("分部_2")}));
    const QJsonObject cells = out[u"cells"].toObject();
    EXPECT_EQ(cells[u"B1"].toString(), QStringLiteral("工程量计算书"));
    EXPECT_EQ(cells[u"B2"].toString(), QStringLiteral("墙 <&> 体"));
    EXPECT_DOUBLE_EQ(cells[u"C2"].toDouble(), 12.5);
    EXPECT_TRUE(cells[u"D2"].toObject()[u"bool"].toBool());
    // openpyxl gives a formula cell's formula; the shared ones as their own cell's text.
    EXPECT_EQ(cells[u"C3"].toString(), QStringLiteral("=B3*2"));
    EXPECT_EQ(cells[u"C6"].toString(), QStringLiteral("=SUM(C3:C5)"));
    EXPECT_DOUBLE_EQ(cells[u"B5"].toDouble(), 5);
    EXPECT_EQ(out[u"merges"].toArray(), (QJsonArray{QStringLiteral("B1:D1"), QStringLiteral("B7:B9")}));
    EXPECT_TRUE(out[u"bold"].toBool());
    EXPECT_DOUBLE_EQ(out[u"size"].toDouble(), 16);
    EXPECT_EQ(out[u"number_format"].toString(), QStringLiteral("0.000"));
    EXPECT_DOUBLE_EQ(out[u"width_B"].toDouble(), 30);
    EXPECT_TRUE(out[u"hidden_A"].toBool());
    EXPECT_DOUBLE_EQ(out[u"height_1"].toDouble(), 32);
    EXPECT_DOUBLE_EQ(out[u"default_height"].toDouble(), 14.25);
    EXPECT_EQ(out[u"paper"].toInt(), 9);
    EXPECT_EQ(out[u"orientation"].toString(), QStringLiteral("landscape"));
    EXPECT_EQ(out[u"margins"].toArray(), (QJsonArray{0.394, 0.394, 0.394, 0.394, 0.9, 0}));
    EXPECT_FALSE(out[u"gridlines"].toBool());
    EXPECT_EQ(out[u"right_header"].toString(), QStringLiteral("第&P页 共&N页"));
    EXPECT_TRUE(out[u"print_area"].toString().endsWith(QStringLiteral("$B$1:$D$9"))) << out[u"print_area"].toString().toStdString();
    EXPECT_EQ(out[u"print_title_rows"].toString(), QStringLiteral("$1:$3"));
    EXPECT_EQ(out[u"row_breaks"].toArray(), QJsonArray{3});
}

TEST(WorkbookReaders, LibreOfficeReadsEverySheetWithItsChineseText)
{
    if (QsTest::LibreOffice().isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    TWorkbook book;
    FillBook(book);
    ASSERT_TRUE(book.Save(file));
    QString error;
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice({file}, QStringLiteral("csv"), dir.path(), &error,
                                               {QStringLiteral("book-计算书.csv"), QStringLiteral("book-分部_2.csv")}))
        << error.toStdString();
    QFile csv(dir.filePath(QStringLiteral("book-计算书.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << QDir(dir.path()).entryList().join(u' ').toStdString();
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("工程量计算书"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("墙 <&> 体")));
    EXPECT_FALSE(text.contains(u'?'));
    EXPECT_TRUE(text.contains(QStringLiteral("12.500"))); // as its number format shows it
    EXPECT_TRUE(text.contains(QStringLiteral(",24")));     // the formula's value
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("book-分部_2.csv"))));

    // A start that exits as if it went well but leaves a sheet out is no success: it is
    // tried once more with a new profile, and then fails with what LibreOffice said.
    QTemporaryDir other;
    EXPECT_FALSE(QsTest::ConvertWithLibreOffice({file}, QStringLiteral("csv"), other.path(), &error,
                                                {QStringLiteral("book-计算书.csv"), QStringLiteral("book-没有的表.csv")}));
    EXPECT_TRUE(error.contains(QStringLiteral("start 2")) && error.contains(QStringLiteral("book-没有的表.csv")))
        << error.toStdString();
    EXPECT_TRUE(QFileInfo(other.filePath(QStringLiteral("book-计算书.csv"))).size() > 0);
}

} // namespace
