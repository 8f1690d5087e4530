// Every shipped Excel template, filled with the sample project's rows by the real exporter
// (the project, the all-sections view, the template from ReportFormsExcelData.FDB) and read
// back by the programs people open the workbooks in: openpyxl, and LibreOffice (its CSV of
// every sheet and its PDF). Each quantity is compared with the project's. A long book's
// export, whose rows go out in streamed blocks, is read back the same way, and stopped by a
// full disk in the middle of its rows.

#include "unReportExport.h"

#include "qsTestSupport.h"
#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unPlatformPaths.h"
#include "unQsAllPrintDataView.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSymbolTable.h"
#include "unUniDACDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct TExpectedRow
{
    QString Index;
    QString Code;
    QString Units;
    double Quantity = 0;
};

struct TExpectedSheet
{
    QString Section;
    std::vector<TExpectedRow> Rows; // in the order printed
    double Sum = 0;
};

enum TShape { CalcBook, MergedSummary, ItemSummary, Cover };

struct TShippedReport
{
    const char *Name;
    const char *Category;
    TShape Shape;
    const char *Title;
};

const TShippedReport Reports[] = {
    {"工程量计算书", "计算书", CalcBook, "工程量计算书"},
    {"工程量计算书_审核", "计算书", CalcBook, "工程量计算书（审核）"},
    {"工程量计算书(无注释)", "计算书", CalcBook, "工程量计算书"},
    {"工程量计算书(横向)", "计算书", CalcBook, "工程量计算书"},
    {"工程量计算书(横向)_审核", "计算书", CalcBook, "工程量计算书（审核）"},
    {"工程量计算书(横向无注释)", "计算书", CalcBook, "工程量计算书"},
    {"分部工程量汇总表", "汇总表", MergedSummary, "分部工程量汇总表"},
    {"分部工程量汇总表(不合并)", "汇总表", ItemSummary, "分部工程量汇总表"},
    {"封面", "封面", Cover, "工程量计算书"},
};

// What the printed book shows of the project, section by section: every item and every
// sub-spec under it for the book, the items alone for the summaries.
std::vector<TExpectedSheet> ExpectedSheets(TQsProject &Project, bool WithSubSpecs)
{
    std::vector<TExpectedSheet> sheets;
    auto *sections = dynamic_cast<IList *>(Project.GetSubSectionList());
    for (int s = 0; sections && s < sections->Count(); ++s) {
        auto *section = dynamic_cast<TQsSubSection *>(sections->GetItem(s));
        if (!section || !section->GetIsPrint())
            continue;
        TExpectedSheet sheet;
        sheet.Section = section->GetName();
        auto add = [&sheet](TQsSubItem *Item) {
            sheet.Rows.push_back({Item->GetIndexCode(), Item->GetItemCode(), Item->GetUnits(), Item->GetQuantity()});
            sheet.Sum += Item->GetQuantity();
        };
        for (int i = 0; i < section->Count(); ++i) {
            TQsSubItem *item = section->Row(i);
            add(item);
            for (int k = 0; WithSubSpecs && k < item->Count(); ++k)
                if (auto *spec = dynamic_cast<TQsSubItem *>(item->GetItem(k)))
                    add(spec);
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

QString CellText(const QJsonArray &Row, int Column)
{
    const QJsonArray cell = Row.at(Column - 1).toArray();
    const QJsonValue value = cell.at(0);
    return value.isDouble() ? FloatToStr(value.toDouble()) : value.toString();
}

int HeadColumn(const QJsonArray &Heads, const QString &Head)
{
    for (int c = 1; c <= Heads.size(); ++c)
        if (CellText(Heads, c) == Head)
            return c;
    return 0;
}

// Splits one CSV line as LibreOffice writes it (comma, double quotes).
QStringList CsvFields(const QString &Line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar ch = Line[i];
        if (quoted) {
            if (ch == u'"' && i + 1 < Line.size() && Line[i + 1] == u'"')
                field += u'"', ++i;
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    fields << field;
    return fields;
}

// The shipped template database, copied where the exporter may open it.
QString CopyTemplates(const QTemporaryDir &Dir)
{
    const QString templates = Dir.filePath(QStringLiteral("ReportFormsExcelData.FDB"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(QS_SHIPPED_TEMPLATE_DB), templates));
    QFile::setPermissions(templates, QFile::ReadOwner | QFile::WriteOwner);
    return templates;
}

// What openpyxl reads of each file (dump_workbooks.py), by file; empty when it failed.
QJsonObject DumpWorkbooks(const QString &Python, const QStringList &Files)
{
    QProcess process;
    process.start(Python, QStringList{QStringLiteral(QS_DUMP_WORKBOOKS_SCRIPT)} + Files);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The sum of the "工程量" column of a sheet LibreOffice wrote as CSV (its heads on line 3).
double CsvQuantitySum(const QString &File)
{
    QFile csv(File);
    if (!csv.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << File.toStdString();
        return NAN;
    }
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
    const qsizetype quantityColumn = lines.size() >= 4 ? CsvFields(lines[2]).indexOf(QStringLiteral("工程量")) : -1;
    if (quantityColumn < 0) {
        ADD_FAILURE() << "no quantity column in " << File.toStdString();
        return NAN;
    }
    double total = 0;
    for (qsizetype l = 3; l < lines.size(); ++l) {
        double number = 0;
        const QStringList fields = CsvFields(lines[l]);
        if (quantityColumn < fields.size() && TryStrToFloat(fields[quantityColumn], number))
            total += number;
    }
    return total;
}

// LibreOffice is there to read the workbooks; where the readers are required (CI) its
// absence fails the test, elsewhere the caller skips.
bool HaveLibreOffice()
{
    if (!QsTest::LibreOffice().isEmpty())
        return true;
    if (QsTest::ReadersRequired())
        ADD_FAILURE() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
    return false;
}

class ShippedExcelTemplates : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        const QString templates = CopyTemplates(FTemplateDir);
        const QString sample = QsTest::ProgramDataPath(QStringLiteral("工程文件/示例工程.qsf"));
        ASSERT_EQ(FDocument.LoadFromFile(sample), dsOk) << FDocument.LastError().toStdString();
        // Calculated as the project window calculates an opened project.
        TQsProject &project = *FDocument.GetProject();
        project.NotifyChange(&FDocument, ndDown);
        project.Calculate();
        if (TQsSymbolTable *symbols = project.GetSymbolTable())
            symbols->EvaluateAll();
        FView.SetDataObject(FDocument.GetProject());
        FExporter.Project = FDocument.GetProject();
        FExporter.View = &FView;
        FExporter.TemplateDatabase = templates;
    }
    void TearDown() override { FreeUniDACFactory(); }

    QTemporaryDir FTemplateDir;
    QTemporaryDir FDir;
    TScriptedMessageService FBoxes;
    TQsDocument FDocument;
    TQsAllPrintDataView FView;
    TReportExporter FExporter;
};

TEST_F(ShippedExcelTemplates, EveryTemplateFillsItsFieldsWithTheSampleProjectsRows)
{
    TQsProject &project = *FDocument.GetProject();
    const std::vector<TExpectedSheet> book = ExpectedSheets(project, true);
    const std::vector<TExpectedSheet> items = ExpectedSheets(project, false);
    ASSERT_GE(book.size(), 2u);

    // As the wizard exports by default: one workbook, one sheet per sub-section.
    QStringList files;
    for (const TShippedReport &report : Reports) {
        const QString name = QString::fromUtf8(report.Name);
        const QString entry = MakeReportEntry(QString::fromUtf8(report.Category), name);
        FExporter.CurrentReportName = [entry] { return entry; };
        FBoxes.Clear();
        EXPECT_TRUE(FExporter.ExportExcelByTemplates({{entry, true}}, ExportShown, FDir.path(), name, true,
                                                     ExcelOneWorkbook | ExcelSheetPerGroup))
            << report.Name;
        EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表已成功导出！")}) << report.Name;
        files << FDir.filePath(name + QStringLiteral(".xlsx"));
    }

    // openpyxl: every field answered, the rows and quantities of the project.
    const QString python = QsTest::Python3();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QJsonObject dumps = DumpWorkbooks(python, files);
    ASSERT_FALSE(dumps.isEmpty());
    std::map<QString, double> sums; // file, sheet -> the sum of its quantity column
    for (int f = 0; f < files.size(); ++f) {
        const TShippedReport &report = Reports[f];
        SCOPED_TRACE(report.Name);
        const QJsonArray sheets = dumps[files[f]].toArray();
        if (report.Shape == Cover) {
            ASSERT_EQ(sheets.size(), 1);
            QStringList texts;
            for (const QJsonValue &row : sheets[0].toObject()[u"rows"].toArray())
                for (int c = 1; c <= row.toArray().size(); ++c)
                    texts << CellText(row.toArray(), c);
            EXPECT_TRUE(texts.contains(QString::fromUtf8(report.Title)));
            EXPECT_TRUE(texts.contains(QStringLiteral("工程名称： ") + project.GetName())) << texts.join(u'|').toStdString();
            EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("[!")));
            continue;
        }
        const std::vector<TExpectedSheet> &expected = report.Shape == CalcBook ? book : items;
        // No sheet beyond the printed sub-sections (none holding only the closing line).
        ASSERT_EQ(sheets.size(), qsizetype(expected.size()));
        for (int s = 0; s < sheets.size(); ++s) {
            const QJsonObject sheet = sheets[s].toObject();
            const QJsonArray rows = sheet[u"rows"].toArray();
            SCOPED_TRACE(sheet[u"name"].toString().toStdString());
            ASSERT_GE(rows.size(), 4);
            // The headings of every sheet, and print titles that repeat them.
            EXPECT_EQ(CellText(rows[0].toArray(), 2), QString::fromUtf8(report.Title));
            EXPECT_EQ(CellText(rows[1].toArray(), 2), QStringLiteral("工程名称： ") + project.GetName());
            const QJsonArray heads = rows[2].toArray();
            EXPECT_EQ(sheet[u"print_title_rows"].toString(), QStringLiteral("$1:$3"));
            EXPECT_TRUE(sheet[u"fit_to_page"].toBool());
            EXPECT_EQ(sheet[u"fit_width"].toInt(), 1);
            EXPECT_TRUE(sheet[u"hidden_A"].toBool());
            EXPECT_EQ(CellText(rows[3].toArray(), 2), expected[size_t(s)].Section);
            const int indexColumn = HeadColumn(heads, QStringLiteral("序号"));
            const int codeColumn = HeadColumn(heads, QStringLiteral("编号"));
            const int unitColumn = HeadColumn(heads, QStringLiteral("单位"));
            const int quantityColumn = HeadColumn(heads, QStringLiteral("工程量"));
            const int notationColumn = HeadColumn(heads, QStringLiteral("注释"));
            ASSERT_TRUE(indexColumn && codeColumn && unitColumn && quantityColumn);
            std::vector<TExpectedRow> found;
            double sum = 0;
            for (int r = 4; r < rows.size(); ++r) {
                const QJsonArray row = rows[r].toArray();
                for (int c = 1; c <= row.size(); ++c)
                    EXPECT_FALSE(CellText(row, c).contains(QStringLiteral("[!"))) << "row " << r + 1;
                if (notationColumn) {
                    EXPECT_FALSE(CellText(row, notationColumn).endsWith(u' ')) << "row " << r + 1;
                }
                const QJsonArray quantity = row.at(quantityColumn - 1).toArray();
                if (quantity.at(1).toString() == u"n") {
                    sum += quantity.at(0).toDouble();
                    // Shown with the digits of the project's text.
                    const QString text = FloatToStr(quantity.at(0).toDouble());
                    const qsizetype point = text.indexOf(u'.');
                    const QString format = point < 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(text.size() - point - 1, u'0');
                    EXPECT_EQ(quantity.at(2).toString(), format) << "row " << r + 1;
                } else {
                    EXPECT_TRUE(quantity.at(0).toString().isEmpty()) << "a quantity as text in row " << r + 1;
                }
                // An item's first line holds its number ("3", "2-1"); the head of the
                // sub-section and the closing line stand in that column too.
                const QString index = CellText(row, indexColumn);
                static const QRegularExpression number(QStringLiteral("^\\d+(-\\d+)*$"));
                if (!number.match(index).hasMatch())
                    continue;
                found.push_back({index, CellText(row, codeColumn), CellText(row, unitColumn), quantity.at(0).toDouble()});
            }
            const TExpectedSheet &want = expected[size_t(s)];
            EXPECT_NEAR(sum, want.Sum, 1e-6 * std::max(1.0, std::fabs(want.Sum)));
            sums[files[f] + u'|' + sheet[u"name"].toString()] = sum;
            if (report.Shape == MergedSummary) {
                // Merged lines: numbered from 1, each with the unit of its items.
                for (size_t k = 0; k < found.size(); ++k) {
                    EXPECT_EQ(found[k].Index, QString::number(k + 1));
                    const auto match = std::find_if(want.Rows.begin(), want.Rows.end(), [&](const TExpectedRow &Row) {
                        return Row.Code == found[k].Code && Row.Units == found[k].Units;
                    });
                    EXPECT_NE(match, want.Rows.end()) << found[k].Code.toStdString() << " " << found[k].Units.toStdString();
                }
                continue;
            }
            ASSERT_EQ(found.size(), want.Rows.size());
            for (size_t k = 0; k < found.size(); ++k) {
                EXPECT_EQ(found[k].Index, want.Rows[k].Index);
                EXPECT_EQ(found[k].Code, want.Rows[k].Code);
                EXPECT_EQ(found[k].Units, want.Rows[k].Units);
                EXPECT_NEAR(found[k].Quantity, want.Rows[k].Quantity, 1e-9) << found[k].Code.toStdString();
            }
        }
    }

    // LibreOffice: one start for every workbook, every sheet as CSV; the same sums.
    if (!HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir csvDir;
    QString error;
    QStringList sheets;
    for (const auto &[key, sum] : sums)
        sheets << QFileInfo(key.section(u'|', 0, 0)).completeBaseName() + u'-' + key.section(u'|', 1) + QStringLiteral(".csv");
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice(files, QStringLiteral("csv"), csvDir.path(), &error, sheets))
        << error.toStdString();
    for (const auto &[key, sum] : sums) {
        const QString file = key.section(u'|', 0, 0);
        const QString sheet = key.section(u'|', 1);
        const double total = CsvQuantitySum(csvDir.filePath(QFileInfo(file).completeBaseName() + u'-' + sheet + QStringLiteral(".csv")));
        EXPECT_NEAR(total, sum, 1e-6 * std::max(1.0, std::fabs(sum))) << key.toStdString();
    }

    // LibreOffice's PDF of the upright and the landscape book: every column on the first
    // page, none alone on a page of its own.
    QTemporaryDir pdfDir;
    const QStringList printed = {files[0], files[3]};
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice(printed, QStringLiteral("pdf"), pdfDir.path(), &error)) << error.toStdString();
    for (const QString &file : printed) {
        const QString pdf = pdfDir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".pdf"));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                 QStringLiteral("1"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        for (const char *head : {"序号", "编号", "工程量", "计算式", "注释"})
            EXPECT_TRUE(page.contains(QString::fromUtf8(head))) << file.toStdString() << ": " << head << "\n" << page.toStdString();
    }
}

// With "一个页签只保存一个分部" off the whole report is one sheet: printed by LibreOffice, every
// page carries the column heads, and no page holds the closing line alone (the last group's
// end breaks no page).
TEST_F(ShippedExcelTemplates, OneSheetPrintsTheHeadsOnEveryPageAndNoPageOfTheClosingLineAlone)
{
    const struct
    {
        const char *Name;
        const char *Category;
        const char *Closing;
    } reports[] = {{"分部工程量汇总表", "汇总表", "编制日期"}, {"工程量计算书", "计算书", "编制人"}};
    QStringList files;
    for (const auto &report : reports) {
        const QString name = QString::fromUtf8(report.Name);
        const QString entry = MakeReportEntry(QString::fromUtf8(report.Category), name);
        FExporter.CurrentReportName = [entry] { return entry; };
        FBoxes.Clear();
        ASSERT_TRUE(FExporter.ExportExcelByTemplates({{entry, true}}, ExportShown, FDir.path(), name, true, ExcelOneWorkbook))
            << report.Name << FBoxes.Texts().join(u'|').toStdString();
        files << FDir.filePath(name + QStringLiteral(".xlsx"));
    }
    const QString python = QsTest::Python3();
    if (!python.isEmpty()) {
        const QJsonObject dumps = DumpWorkbooks(python, files);
        for (const QString &file : files) {
            const QJsonArray sheets = dumps[file].toArray();
            ASSERT_EQ(sheets.size(), 1) << file.toStdString();
            EXPECT_EQ(sheets[0].toObject()[u"print_title_rows"].toString(), QStringLiteral("$1:$3")) << file.toStdString();
        }
    }
    if (!HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir pdfDir;
    QString error;
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice(files, QStringLiteral("pdf"), pdfDir.path(), &error)) << error.toStdString();
    const QString project = FDocument.GetProject()->GetName();
    for (int f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(reports[f].Name);
        const QString pdf = pdfDir.filePath(QFileInfo(files[f]).completeBaseName() + QStringLiteral(".pdf"));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
        while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        // The sample runs over several pages.
        ASSERT_GE(pages.size(), 2);
        for (int p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            const QString &page = pages[p];
            for (const char *head : {"序号", "编号", "单位", "工程量"})
                EXPECT_TRUE(page.contains(QString::fromUtf8(head))) << head << "\n" << page.toStdString();
            // What the page holds besides the heads, the page number and the closing line.
            QStringList body;
            for (const QString &line : page.split(u'\n')) {
                const QString trimmed = line.trimmed();
                if (trimmed.isEmpty() || trimmed.contains(QStringLiteral("序号")) || trimmed.contains(project)
                    || trimmed.contains(QString::fromUtf8(reports[f].Closing))
                    || QRegularExpression(QStringLiteral("^第\\d+页 共\\d+页$")).match(trimmed).hasMatch()
                    || trimmed.startsWith(QStringLiteral("分部工程量汇总表")) || trimmed.startsWith(QStringLiteral("工程量计算书")))
                    continue;
                body << trimmed;
            }
            EXPECT_FALSE(body.isEmpty()) << "a page of the heads and the closing line alone:\n" << page.toStdString();
        }
        EXPECT_TRUE(pages.last().contains(QString::fromUtf8(reports[f].Closing)));
    }
}

// A book long enough that each sheet's rows leave memory in several blocks (of 2,048 rows)
// on their way into the workbook, as a large project's do, exported as the wizard exports
// it: one workbook, a sheet per sub-section.
class LongBookExport : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        FExporter.TemplateDatabase = CopyTemplates(FTemplateDir);
        for (const auto &[name, items] : {std::pair{"基础工程", 2100}, std::pair{"砌筑工程", 200}}) {
            TQsSubSection *section = QsItemTree::AddSection(FProject, QString::fromUtf8(name));
            for (int i = 0; i < items; ++i) {
                // Expressions that wrap over two lines; quantities of 1 to 4 decimals.
                const QString expression = QStringLiteral("%1.%2*%3.5+(%4.25-0.5)*2.4+%5*1.05+_MAX(%6,%7.75)*3.125+%8.3*0.6")
                                               .arg(i % 17 + 1).arg(i % 9).arg(i % 5 + 1).arg(i % 11 + 2).arg(i % 7 + 1)
                                               .arg(i % 13).arg(i % 3 + 1).arg(i % 19 + 1);
                TQsSubItem *row = i % 8 == 0 ? QsItemTree::AddListing(section, QStringLiteral("实心砖墙"), expression)
                                             : QsItemTree::AddQuota(section, QStringLiteral("砖基础"), expression);
                row->SetItemCode(QStringLiteral("0104%1").arg(i, 5, 10, QLatin1Char('0')));
                row->SetUnits(i % 2 ? QStringLiteral("m3") : QStringLiteral("m2"));
                row->SetNotation(QStringLiteral("J-%1 独立基础").arg(i % 40 + 1));
            }
        }
        QsItemTree::Recalculate(FProject);
        FView.SetDataObject(&FProject);
        FExporter.Project = &FProject;
        FExporter.View = &FView;
    }
    void TearDown() override { FreeUniDACFactory(); }

    bool Export()
    {
        return FExporter.ExportExcelByTemplates({{QStringLiteral("【计算书】工程量计算书"), true}}, ExportChecked, FDir.path(),
                                                QStringLiteral("计算书"), true, ExcelOneWorkbook | ExcelSheetPerGroup);
    }
    // The export's files in the private temporary folder: the templates' working copies,
    // the streamed rows, the packages put together.
    static QStringList TemporaryFiles()
    {
        return QDir(PrivateTempFolder()).entryList({QStringLiteral("export-*"), QStringLiteral("xlsx-*")},
                                                   QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir FTemplateDir;
    QTemporaryDir FDir;
    TScriptedMessageService FBoxes;
    TQsProject FProject;
    TQsAllPrintDataView FView;
    TReportExporter FExporter;
};

TEST_F(LongBookExport, EveryQuantityReadsBackFromTheStreamedRows)
{
    const std::vector<TExpectedSheet> expected = ExpectedSheets(FProject, true);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_TRUE(Export()) << FBoxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    // Nothing streamed stays behind in the temporary folder.
    EXPECT_EQ(TemporaryFiles(), QStringList());
    const QString file = FDir.filePath(QStringLiteral("计算书.xlsx"));

    const QString python = QsTest::Python3();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QJsonArray sheets = DumpWorkbooks(python, {file})[file].toArray();
    ASSERT_EQ(sheets.size(), 2);
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonArray rows = sheets[s].toObject()[u"rows"].toArray();
        SCOPED_TRACE(sheets[s].toObject()[u"name"].toString().toStdString());
        if (s == 0) {
            EXPECT_GT(rows.size(), 2 * 2048) << "the first sheet should span several streamed blocks";
        }
        ASSERT_GE(rows.size(), 4);
        const QJsonArray heads = rows[2].toArray();
        const int indexColumn = HeadColumn(heads, QStringLiteral("序号"));
        const int codeColumn = HeadColumn(heads, QStringLiteral("编号"));
        const int unitColumn = HeadColumn(heads, QStringLiteral("单位"));
        const int quantityColumn = HeadColumn(heads, QStringLiteral("工程量"));
        ASSERT_TRUE(indexColumn && codeColumn && unitColumn && quantityColumn);
        // The rows that carry a quantity, in order: one per item, with its number, code and
        // unit, the quantity a number with the digits of the project's text.
        size_t next = 0;
        const std::vector<TExpectedRow> &want = expected[size_t(s)].Rows;
        for (int r = 3; r < rows.size(); ++r) {
            const QJsonArray row = rows[r].toArray();
            const QJsonArray quantity = row.at(quantityColumn - 1).toArray();
            if (quantity.at(1).toString() != u"n")
                continue;
            ASSERT_LT(next, want.size()) << "row " << r + 1;
            const TExpectedRow &item = want[next++];
            EXPECT_EQ(CellText(row, indexColumn), item.Index) << "row " << r + 1;
            EXPECT_EQ(CellText(row, codeColumn), item.Code) << "row " << r + 1;
            EXPECT_EQ(CellText(row, unitColumn), item.Units) << "row " << r + 1;
            EXPECT_DOUBLE_EQ(quantity.at(0).toDouble(), item.Quantity) << "row " << r + 1;
            const QString text = FloatToStr(item.Quantity);
            const qsizetype point = text.indexOf(u'.');
            EXPECT_EQ(quantity.at(2).toString(), point < 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(text.size() - point - 1, u'0'))
                << "row " << r + 1;
        }
        EXPECT_EQ(next, want.size());
    }

    if (!HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir csvDir;
    QString error;
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice({file}, QStringLiteral("csv"), csvDir.path(), &error,
                                               {QStringLiteral("计算书-工程量计算书_1.csv"), QStringLiteral("计算书-工程量计算书_2.csv")}))
        << error.toStdString();
    for (int s = 0; s < 2; ++s) {
        const TExpectedSheet &want = expected[size_t(s)];
        const QString csv = csvDir.filePath(QStringLiteral("计算书-工程量计算书_%1.csv").arg(s + 1));
        EXPECT_NEAR(CsvQuantitySum(csv), want.Sum, 1e-6 * std::max(1.0, std::fabs(want.Sum))) << csv.toStdString();
        // Every quantity as LibreOffice shows it: the project's own text.
        QFile in(csv);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
        const qsizetype quantityColumn = CsvFields(lines.value(2)).indexOf(QStringLiteral("工程量"));
        ASSERT_GE(quantityColumn, 0);
        QStringList shown;
        QStringList project;
        for (qsizetype l = 3; l < lines.size(); ++l) {
            const QString field = CsvFields(lines[l]).value(quantityColumn);
            double number = 0;
            if (TryStrToFloat(field, number))
                shown << field;
        }
        for (const TExpectedRow &item : want.Rows)
            project << FloatToStr(item.Quantity);
        EXPECT_EQ(shown, project);
    }
}

TEST_F(LongBookExport, AFullDiskInTheMiddleOfTheRowsLeavesTheOldFileAndNoTemporaryFile)
{
    ASSERT_TRUE(Export());
    const QString dest = FDir.filePath(QStringLiteral("计算书.xlsx"));
    const qint64 size = QFileInfo(dest).size();
    ASSERT_TRUE(QFile::remove(dest));
    {
        QFile old(dest);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old book");
    }
    FBoxes.Clear();
    // Room for the template's working copy, not for the first sheet's rows: the disk is
    // full while they are streamed.
    QsTest::WithFileSizeLimit(size / 4, [&] { EXPECT_FALSE(Export()); });
    // The rows go to the private temporary folder: that is the disk said to be full.
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表导出失败！\r")
                                          + TemporaryFolderFailureMessage(TWriteFailure::NoSpace, PrivateTempFolder())});
    QFile old(dest);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old book"));
    EXPECT_EQ(TemporaryFiles(), QStringList());
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("计算书.xlsx")});
}

} // namespace
