// Every shipped Excel template, filled with the sample project's rows by the real exporter
// (the project, the all-sections view, the template from ReportFormsExcelData.FDB) and read
// back by the programs people open the workbooks in: openpyxl, and LibreOffice (its CSV of
// every sheet and its PDF). Each quantity is compared with the project's.

#include "unReportExport.h"

#include "qsTestSupport.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unNumberText.h"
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

class ShippedExcelTemplates : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        const QString templates = FTemplateDir.filePath(QStringLiteral("ReportFormsExcelData.FDB"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QS_SHIPPED_TEMPLATE_DB), templates));
        QFile::setPermissions(templates, QFile::ReadOwner | QFile::WriteOwner);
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
    QProcess process;
    process.start(python, QStringList{QStringLiteral(QS_DUMP_WORKBOOKS_SCRIPT)} + files);
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QJsonObject dumps = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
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
    if (QsTest::LibreOffice().isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)";
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    QTemporaryDir csvDir;
    QString error;
    ASSERT_TRUE(QsTest::ConvertWithLibreOffice(files, QStringLiteral("csv"), csvDir.path(), &error)) << error.toStdString();
    for (const auto &[key, sum] : sums) {
        const QString file = key.section(u'|', 0, 0);
        const QString sheet = key.section(u'|', 1);
        QFile csv(csvDir.filePath(QFileInfo(file).completeBaseName() + u'-' + sheet + QStringLiteral(".csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
        ASSERT_GE(lines.size(), 4);
        const QStringList heads = CsvFields(lines[2]);
        const qsizetype quantityColumn = heads.indexOf(QStringLiteral("工程量"));
        ASSERT_GE(quantityColumn, 0) << lines[2].toStdString();
        double total = 0;
        for (qsizetype l = 3; l < lines.size(); ++l) {
            double number = 0;
            const QStringList fields = CsvFields(lines[l]);
            if (quantityColumn < fields.size() && TryStrToFloat(fields[quantityColumn], number))
                total += number;
        }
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

} // namespace
