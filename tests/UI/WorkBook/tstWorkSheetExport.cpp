// A work sheet written as an .xlsx workbook, read back through the workbook layer and through
// openpyxl (whose formulas a small evaluator of its own calculates, so that the totals are
// checked against the program's by a second reader); the options dialog and the command
// through their widgets.

#include "fmExportExcel.h"
#include "fmImportExcelTemplate.h"
#include "fmWorkBook.h"
#include "tstQsItemTree.h"
#include "tstQsModalDriver.h"
#include "tstWorkSheetCalcEnv.h"
#include "unWorkSheetExport.h"
#include "unQsImportExcel.h"

#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unProgressService.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsWorkBook.h"
#include "unQsHistoryFile.h"
#include "unQsWorkCell.h"
#include "unQsWorkCellList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "unWorkbook.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The cells of an exported file as openpyxl reads them and its evaluator calculates them;
// an empty object (with Skip set) when python3 or openpyxl is missing.
QJsonObject ReadWithOpenpyxl(const QString &File, QString &Skip)
{
    // Only /usr/bin is searched, because a list of paths given to findExecutable takes the place
    // of PATH. A python3 installed elsewhere therefore counts as missing and leads to a skip.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        Skip = QStringLiteral("python3 is not installed");
        return {};
    }
    QProcess process;
    process.start(python, {QStringLiteral(QS_EXPORT_READBACK_SCRIPT), File});
    // A script that does not start or runs past a minute gives an empty object with Skip left
    // unset. The caller then goes on to its comparisons, where the missing cells fail the test
    // instead of being taken for a missing reader.
    if (!process.waitForFinished(60000))
        return {};
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Only the missing module counts as a reason to skip. Another non-zero exit is a failure of
    // the read-back, and the EXPECT below reports it with the script's own error text.
    if (process.exitCode() != 0 && err.contains(QStringLiteral("No module named 'openpyxl'"))) {
        Skip = QStringLiteral("python3-openpyxl is installed by scripts/setup");
        return {};
    }
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // Output that is not JSON parses to a null document, whose object is empty, so broken output
    // and no output look the same to the caller.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The first sheet of each of Files as LibreOffice converts it to CSV (one start of the
// program for all), one list of fields a line; empty with Skip set when LibreOffice is not
// installed.
QList<QList<QStringList>> ReadWithLibreOffice(const QStringList &Files, QString &Skip)
{
    // The program goes by either name depending on the installation, so the second is tried only
    // when the first is not on PATH.
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty()) {
        Skip = QStringLiteral("LibreOffice (libreoffice-calc-nogui) is not installed: the read-back by it is left out");
        return {};
    }
    // The directory holds the profile, the copies and the converted files. It is declared before
    // the process so that it is destroyed after it, when nothing writes into it any more.
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                          dir.path()};
    // The copies get plain numbered names, so that the name of each converted file is known
    // beforehand (book0.xlsx becomes book0.csv) and two files with the same base name in different
    // folders cannot collide.
    for (int i = 0; i < Files.size(); ++i) {
        const QString copy = dir.filePath(QStringLiteral("book%1.xlsx").arg(i));
        QFile::copy(Files.at(i), copy);
        arguments << copy;
    }
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(office, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    QList<QList<QStringList>> books;
    // The results are collected by the same index as the copies, and a file that failed to convert
    // still adds an empty entry. Entry i thus belongs to Files.at(i).
    for (int i = 0; i < Files.size(); ++i) {
        QFile csv(dir.filePath(QStringLiteral("book%1.csv").arg(i)));
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << process.readAllStandardError().toStdString();
        QList<QStringList> lines;
        // Blank lines are dropped, so a line's index equals its sheet row less one only while no
        // row above it is blank. The split knows nothing of quotes: texts that hold a comma would
        // shift the fields after them.
        for (const QByteArray &line : csv.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                lines.append(QString::fromUtf8(line.trimmed()).split(u','));
        books.append(lines);
    }
    return books;
}

// One column of a test sheet as the tables of cases write it down; Build turns it into a real
// column.
struct TColSpec
{
    // The code other formulas name in square brackets. It is UTF-8, since many of the codes are
    // Chinese.
    const char *Code;
    TQsColType Type;
    // Empty for notes and parameter columns, whose contents come from the rows; only result
    // columns carry a formula.
    const char *Formula;
    // Decimal places of the column, or QsNoRoundingDigits for none. Negative values occur too: the
    // round trip uses -1.
    int Digits;
};

// Gives each test a temporary program folder with a history file and an export folder, and
// replaces the step that opens a finished file by one that records its name. Nothing of the user's
// settings is touched and no spreadsheet program starts. The helpers build sheets from tables,
// export them and read them back; the calculation environment alone is shared by the whole suite.
class WorkSheetExport : public ::testing::Test
{
protected:
    // The environment is set up once for the suite, not for each test, since the function table is
    // read from a file and the function hooks are global.
    static void SetUpTestSuite() { Env.Start(); }
    static void TearDownTestSuite() { Env.Stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The folder and the opener are globals, so their old values are kept here and put back by
        // TearDown; otherwise later tests in the same process would work in a deleted directory.
        FOldProgramFolder = ProgramFolder;
        // The dialog writes the history file of the program folder: the test's own.
        ProgramFolder = Dir.path() + u'/';
        // Opening a file for writing does not create its folder, so this one must exist before
        // WriteHistory runs.
        QDir().mkpath(Dir.filePath(QStringLiteral("系统数据")));
        QDir().mkpath(Dir.filePath(QStringLiteral("导出")));
        // Two folders are on record, the test's own first. The dialog offers the first as its
        // current folder, so tests that just press OK write into the temporary directory and not
        // into /tmp.
        WriteHistory({Dir.filePath(QStringLiteral("导出")) + u'/', QStringLiteral("/tmp/")});
        FOldOpener = WorkSheetExportOpener();
        // The opener reads OpenerFinds when it is called, so a test may change the flag after
        // SetUp. It captures the fixture, which is one more reason why TearDown must take it out
        // again.
        WorkSheetExportOpener() = [this](const QString &File) {
            Opened.append(File);
            return OpenerFinds;
        };
    }
    void TearDown() override
    {
        ProgramFolder = FOldProgramFolder;
        WorkSheetExportOpener() = FOldOpener;
    }

    QString HistoryFile() const { return Dir.filePath(QStringLiteral("系统数据/History.xml")); }
    void WriteHistory(const QStringList &Folders)
    {
        // The folder names go into the XML unescaped, so they must not contain characters such as
        // & or <.
        QFile file(HistoryFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The project list is not used by the export. It is there so that a test can see that
        // rewriting the folder list leaves the other sections as they were.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HISTORY><HISPRJLIST><PATH>a.qsf</PATH></HISPRJLIST>"
                         "<EXPORTEXCEL><EXPORTPATH>";
        for (const QString &folder : Folders)
            xml += "<ITEM>" + folder.toUtf8() + "</ITEM>";
        xml += "</EXPORTPATH></EXPORTEXCEL></HISTORY>\n";
        file.write(xml);
    }
    QStringList History() const
    {
        // The folders come back in the order of the file, which the tests compare because the
        // dialog offers them in that order.
        QStringList folders;
        EXPECT_TRUE(ReadHistorySection(HistoryFile(), {QStringLiteral("EXPORTEXCEL"), QStringLiteral("EXPORTPATH")}, folders));
        return folders;
    }

    static void Build(TQsWorkSheet &Sheet, std::initializer_list<TColSpec> Cols, const QList<QStringList> &Rows)
    {
        // The columns come before the rows, because the cells of a row are addressed by column
        // index when they are filled. Inserting at -1 appends, so the columns stand in the order
        // of the table.
        for (const TColSpec &spec : Cols) {
            auto *col = new TQsWorkCol();
            col->SetCode(QString::fromUtf8(spec.Code));
            col->SetColType(spec.Type);
            col->SetExpr(QString::fromUtf8(spec.Formula));
            col->SetDigits(spec.Digits);
            Sheet.InsertColumn(col, -1);
        }
        // A row may list fewer values than there are columns. The tables give the notes and
        // parameters, which stand first, and leave out the result cells, which Calculate fills. An
        // empty list still adds a row.
        for (const QStringList &values : Rows) {
            TQsWorkRow *row = Sheet.AppendRow();
            for (int i = 0; i < values.size(); ++i)
                row->GetWorkCellList()->Cell(i)->SetExpr(values.at(i));
        }
        Sheet.SetName(QStringLiteral("砖墙工程量"));
        Sheet.Calculate();
    }
    // One notes, three parameter and three result columns, two rows.
    static void BuildPartSheet(TQsWorkSheet &Sheet)
    {
        // The values are chosen for what happens on the way out: 3.335 lies halfway between two
        // roundings and is exported as 3.34, and the cell expression 2*1.5 is exported as the
        // number 3. The result columns cover two digits, three digits and no rounding.
        Build(Sheet,
              {{"部位", ctNotes, "", QsDefaultColDigits},
               {"L", ctParam, "", QsDefaultColDigits},
               {"B", ctParam, "", QsDefaultColDigits},
               {"H", ctParam, "", QsNoRoundingDigits},
               {"面积", ctResult, "[L]*[B]", 2},
               {"体积", ctResult, "[L]*[B]*[H]", 3},
               {"周长", ctResult, "([L]+[B])*2", QsNoRoundingDigits}},
              {{QStringLiteral("一层"), QStringLiteral("3.335"), QStringLiteral("2.125"), QStringLiteral("2*1.5")},
               {QStringLiteral("二层"), QStringLiteral("1.005"), QStringLiteral("2"), QStringLiteral("2.9")}});
    }
    // Sheet, free of errors, exported under Name in the export folder with every result
    // column as a spreadsheet formula, and the file loaded into Book.
    void ExportAndLoad(TQsWorkSheet &Sheet, const QString &Name, TWorkbook &Book)
    {
        // A failed ASSERT ends only this helper, not the test that called it. Callers therefore
        // check the sheet count themselves before they take a sheet out of Book.
        ASSERT_TRUE(Sheet.GetWorkRowList()->IsAllCorrect());
        const QString file = Dir.filePath(QStringLiteral("导出/") + Name);
        QString error;
        QStringList valueOnly;
        // The empty title makes the export use the sheet's own name. The last argument receives
        // the codes of result columns that could only be written as values, and this helper
        // demands that there are none.
        ASSERT_TRUE(ExportWorkSheetToExcel(&Sheet, file, &error, QString(), &valueOnly)) << error.toStdString();
        EXPECT_TRUE(valueOnly.isEmpty());
        ASSERT_TRUE(Book.Load(file, &error)) << error.toStdString();
    }
    // Editor opened, active and on screen at Size, for a new item of a new sub-section.
    static void OpenOnNewItem(TfrmWorkBook &Editor, TQsProject &Project, QSize Size)
    {
        TQsSubSection *section = QsItemTree::AddSection(Project, QStringLiteral("砌筑工程"));
        TQsSubItem *item = QsItemTree::AddQuota(section, QStringLiteral("砖墙"));
        Editor.resize(Size);
        // The window is shown, made active and waited for in this order because the tests click at
        // cell positions and type into focused widgets, and neither works reliably before the
        // window is on screen.
        Editor.OpenForItem(&Project, item);
        Editor.show();
        QApplication::setActiveWindow(&Editor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));
    }
    static double CellValue(TQsWorkSheet &Sheet, int Row, int Col)
    {
        // Row and Col count from 0 in the sheet. In the exported file the same cell is at row Row
        // + 3 and column Col + 1, below the title and the headings: (0, 4) is E3.
        return Sheet.GetWorkRowList()->Row(Row)->GetWorkCellList()->Cell(Col)->GetExpression()->GetValue();
    }

    // Static because the suite-wide set-up functions, which are static themselves, start and stop
    // it.
    static inline QsTest::TWorkSheetCalcEnv Env;
    QTemporaryDir Dir;
    // Stands in for the message boxes: it records their texts and gives the answers a test has
    // queued, so no box waits for a user.
    TScriptedMessageService Messages;
    // Full paths of the files handed to the opener, in order; an empty list after a command means
    // that it did not get as far as opening a file.
    QStringList Opened;
    // What the opener reports back; false plays a desktop without a program for the file.
    bool OpenerFinds = true;

private:
    QString FOldProgramFolder;
    std::function<bool(const QString &)> FOldOpener;
};

} // namespace

TEST_F(WorkSheetExport, LayoutFormulasAndTotalsReadBackByTheWorkbookLayer)
{
    // The expected layout for seven columns and two rows is the title in row 1, the headings in
    // row 2, the data in rows 3 and 4 and the totals in row 5.
    TQsWorkSheet sheet;
    BuildPartSheet(sheet);
    TWorkbook book;
    ExportAndLoad(sheet, QStringLiteral("砖墙.xlsx"), book);
    ASSERT_EQ(book.SheetCount(), 1);
    const TWorksheet &out = *book.Sheet(0);
    EXPECT_EQ(out.Name(), QStringLiteral("Sheet1"));
    // The title spans the seven columns. The label of the total row spans the four columns before
    // the first result column, which leaves E5 to G5 for the sums.
    EXPECT_EQ(out.MergedAreas(), (std::vector<TCellRange>{ParseRange(u"A1:G1"), ParseRange(u"A5:D5")}));
    EXPECT_EQ(out.Text(1, 1), QStringLiteral("砖墙工程量"));
    const QStringList names = {QStringLiteral("部位"), QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("H"),
                               QStringLiteral("面积"), QStringLiteral("体积"), QStringLiteral("周长")};
    for (int c = 1; c <= 7; ++c)
        EXPECT_EQ(out.Text(2, c), names.at(c - 1)) << c;
    // Parameters as the numbers the program calculates with (rounded by their digits).
    EXPECT_EQ(out.Kind(3, 2), TCellKind::Number);
    // 3.335 was typed. The column's digits make it 3.34 before the program calculates, and the
    // file must hold that number or its formulas would give other results.
    EXPECT_DOUBLE_EQ(out.Value(3, 2).toDouble(), 3.34);
    EXPECT_DOUBLE_EQ(out.Value(3, 4).toDouble(), 3);
    EXPECT_EQ(out.Text(3, 1), QStringLiteral("一层"));
    // Result columns live, rounded as the program rounds them, with the program's values.
    EXPECT_EQ(out.Formula(3, 5), QStringLiteral("ROUND(B3*C3,2)"));
    // The references follow the row: the second data row is row 4 of the file, so [L]*[B]*[H]
    // becomes B4*C4*D4, wrapped in ROUND with the column's three digits.
    EXPECT_EQ(out.Formula(4, 6), QStringLiteral("ROUND(B4*C4*D4,3)"));
    EXPECT_EQ(out.Formula(3, 7), QStringLiteral("(B3+C3)*2"));
    // The file stores a calculated value next to each formula, so a reader that does not calculate
    // still shows the program's number.
    EXPECT_DOUBLE_EQ(out.Value(3, 5).toDouble(), CellValue(sheet, 0, 4));
    // The total row.
    EXPECT_EQ(out.Text(5, 1), QStringLiteral("合计"));
    // A total is rounded by the digits of its column, as the cells are; 周长 has no rounding, so its
    // sum in G5 stays bare.
    EXPECT_EQ(out.Formula(5, 5), QStringLiteral("ROUND(SUM(E3:E4),2)"));
    EXPECT_EQ(out.Formula(5, 6), QStringLiteral("ROUND(SUM(F3:F4),3)"));
    EXPECT_EQ(out.Formula(5, 7), QStringLiteral("SUM(G3:G4)"));
    EXPECT_DOUBLE_EQ(out.Value(5, 6).toDouble(), sheet.GetColumnSum(QStringLiteral("体积")));
    // Column 8 is H, the first one past the table: the total row must not run beyond the last
    // result column.
    EXPECT_TRUE(out.IsBlank(5, 5 + 3) && out.Formula(5, 8).isEmpty());

    const TWorkbookStyles &styles = book.Styles();
    EXPECT_DOUBLE_EQ(styles.FontSize(out.Style(1, 1)), 20);
    EXPECT_TRUE(styles.IsBold(out.Style(1, 1)));
    EXPECT_EQ(styles.HAlign(out.Style(1, 1)), THorizontalAlign::Center);
    EXPECT_TRUE(styles.IsBold(out.Style(2, 3)));
    EXPECT_DOUBLE_EQ(styles.FontSize(out.Style(4, 2)), 9);
    EXPECT_EQ(styles.HAlign(out.Style(3, 1)), THorizontalAlign::Left);
    // The number format shows as many decimals as the column rounds to, so two digits give 0.00
    // and three give 0.000. The unrounded column gets no format, since any fixed one would hide
    // digits.
    EXPECT_EQ(styles.NumberFormat(out.Style(3, 5)), QStringLiteral("0.00"));
    EXPECT_EQ(styles.NumberFormat(out.Style(3, 6)), QStringLiteral("0.000"));
    EXPECT_EQ(styles.NumberFormat(out.Style(3, 7)), QString());
    EXPECT_EQ(styles.HAlign(out.Style(5, 5)), THorizontalAlign::Right);
    EXPECT_TRUE(styles.IsBold(out.Style(5, 6)));
}

TEST_F(WorkSheetExport, OpenpyxlReadsTheLayoutAndCalculatesTheProgramsTotals)
{
    // The script is run in the test body here, because GTEST_SKIP leaves only the function it
    // stands in and the whole test is to count as skipped when the reader is missing.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    TQsWorkSheet sheet;
    BuildPartSheet(sheet);
    const QString file = Dir.filePath(QStringLiteral("导出/读回.xlsx"));
    QString error;
    ASSERT_TRUE(ExportWorkSheetToExcel(&sheet, file, &error)) << error.toStdString();
    QProcess process;
    process.start(python, {QStringLiteral(QS_EXPORT_READBACK_SCRIPT), file});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() != 0 && err.contains(QStringLiteral("No module named 'openpyxl'")))
        GTEST_SKIP() << "python3-openpyxl is installed by scripts/setup";
    ASSERT_EQ(process.exitCode(), 0) << err.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    ASSERT_FALSE(out.isEmpty());
    // Cells are keyed by address. This reader gives a formula with its leading "=", while
    // Formula() of the workbook layer gives it without, hence the different expectations in the
    // two tests.
    const QJsonObject cells = out[u"cells"].toObject();
    EXPECT_EQ(out[u"merges"].toVariant().toStringList(), (QStringList{QStringLiteral("A1:G1"), QStringLiteral("A5:D5")}));
    EXPECT_EQ(cells[u"A1"].toString(), QStringLiteral("砖墙工程量"));
    EXPECT_EQ(cells[u"G2"].toString(), QStringLiteral("周长"));
    EXPECT_EQ(cells[u"A5"].toString(), QStringLiteral("合计"));
    EXPECT_EQ(cells[u"E4"].toString(), QStringLiteral("=ROUND(B4*C4,2)"));
    EXPECT_EQ(cells[u"G5"].toString(), QStringLiteral("=SUM(G3:G4)"));
    // What a spreadsheet calculates from the file is what the program calculated.
    const QJsonObject calculated = out[u"calculated"].toObject();
    // The letters of the three result columns; letters[c] belongs to column 4 + c of the sheet.
    const char *letters = "EFG";
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 2; ++r) {
            // For c = 1 and r = 0 this is F3, which is compared with row 0, column 5 of the sheet.
            const QString ref = QChar(letters[c]) + QString::number(r + 3);
            // A tolerance is used because the script evaluates the formula on its own, and the
            // last bits of a double may differ between two evaluators.
            EXPECT_NEAR(calculated[ref].toDouble(), CellValue(sheet, r, 4 + c), 1e-9) << ref.toStdString();
        }
        const QString total = QChar(letters[c]) + QStringLiteral("5");
        EXPECT_NEAR(calculated[total].toDouble(), sheet.GetColumnSum(sheet.GetWorkColList()->Column(4 + c)->GetCode()),
                    1e-9)
            << total.toStdString();
    }
    const QJsonObject styles = out[u"styles"].toObject();
    EXPECT_EQ(styles[u"E3"].toObject()[u"format"].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(styles[u"A1"].toObject()[u"h"].toString(), QStringLiteral("center"));
    EXPECT_DOUBLE_EQ(styles[u"A1"].toObject()[u"size"].toDouble(), 20);
    EXPECT_TRUE(styles[u"D4"].toObject()[u"border"].toBool());
    EXPECT_EQ(styles[u"E5"].toObject()[u"h"].toString(), QStringLiteral("right"));
}

TEST_F(WorkSheetExport, SheetsWithoutLabelColumnsOrSpreadsheetFormulas)
{
    struct Case
    {
        const char *Name;
        // The list only refers to an array, which lives as long as cases because each entry is
        // initialised in place with braces. A copy of a Case would not keep that array alive.
        std::initializer_list<TColSpec> Cols;
        QList<QStringList> Rows;
        // Codes of the result columns the export is expected to write as plain values, in column
        // order.
        QStringList ValueOnly;
        QStringList Merges;
        // Counted from 1 as in the file: the number of rows plus 3, so two rows give 5 and one row
        // gives 4.
        int TotalRow;
        QStringList TotalFormulas; // by column from A
    };
    // In the first case nothing stands before the first result column, so there is no room for a
    // label and the title is the only merged area. In the second, a column coded 1.5 cannot be
    // told from a number in a spreadsheet formula and _CUBE is not in the function table, so R and
    // C become values, while T next to them stays a formula. The totals are formulas in either
    // case.
    const Case cases[] = {
        {"only result columns: no label, the totals from column A",
         {{"R", ctResult, "2+3", 2}, {"S", ctResult, "[R]*2", 1}},
         {{}, {}},
         {},
         {QStringLiteral("A1:B1")},
         5,
         {QStringLiteral("ROUND(SUM(A3:A4),2)"), QStringLiteral("ROUND(SUM(B3:B4),1)")}},
        {"a column code that is no spreadsheet name, a function the table lacks",
         {{"1.5", ctParam, "", 2}, {"L", ctParam, "", 2}, {"R", ctResult, "[1.5]*2", 2},
          {"C", ctResult, "_CUBE([L])", 2}, {"T", ctResult, "[L]*2", 2}},
         {{QStringLiteral("1.5"), QStringLiteral("2")}},
         {QStringLiteral("R"), QStringLiteral("C")},
         {QStringLiteral("A1:E1"), QStringLiteral("A4:B4")},
         4,
         {QStringLiteral(""), QStringLiteral(""), QStringLiteral("ROUND(SUM(C3:C3),2)"),
          QStringLiteral("ROUND(SUM(D3:D3),2)"), QStringLiteral("ROUND(SUM(E3:E3),2)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TQsWorkSheet sheet;
        Build(sheet, c.Cols, c.Rows);
        ASSERT_TRUE(sheet.GetWorkRowList()->IsAllCorrect());
        // Both cases use the same file name. The export function replaces an existing file without
        // asking; the question belongs to the command.
        const QString file = Dir.filePath(QStringLiteral("导出/表.xlsx"));
        QString error;
        QStringList valueOnly;
        // Here a title is passed in, unlike in ExportAndLoad, which leaves it to the sheet's name.
        ASSERT_TRUE(ExportWorkSheetToExcel(&sheet, file, &error, QStringLiteral("题"), &valueOnly)) << error.toStdString();
        EXPECT_EQ(valueOnly, c.ValueOnly);
        TWorkbook book;
        ASSERT_TRUE(book.Load(file, &error));
        const TWorksheet &out = *book.Sheet(0);
        QStringList merges;
        for (const TCellRange &area : out.MergedAreas())
            merges << RangeName(area);
        EXPECT_EQ(merges, c.Merges);
        for (int i = 0; i < c.TotalFormulas.size(); ++i)
            EXPECT_EQ(out.Formula(c.TotalRow, i + 1), c.TotalFormulas.at(i)) << i;
        // Cells without a spreadsheet formula hold the program's value.
        const TQsWorkColList *cols = sheet.GetWorkColList();
        for (int m = 0; m < cols->Count(); ++m) {
            if (cols->Column(m)->GetColType() != ctResult)
                continue;
            for (int r = 0; r < c.Rows.size(); ++r) {
                // This holds for formula cells as well, since they carry their calculated value.
                // Only the check after it separates the two kinds of column.
                EXPECT_EQ(out.Kind(r + 3, m + 1), TCellKind::Number) << m;
                EXPECT_DOUBLE_EQ(out.Value(r + 3, m + 1).toDouble(), CellValue(sheet, r, m)) << m;
                if (c.ValueOnly.contains(cols->Column(m)->GetCode()))
                    EXPECT_EQ(out.Formula(r + 3, m + 1), QString());
                else
                    EXPECT_FALSE(out.Formula(r + 3, m + 1).isEmpty());
            }
        }
    }
}

// What the export writes comes back through the import: the columns with their kinds, the
// formulas and the digits of every result column (the rounding the export wraps around a
// formula), and so the totals, once the rows hold the numbers the file holds.
TEST_F(WorkSheetExport, AnExportedSheetReadsBackThroughTheImport)
{
    struct Case
    {
        const char *Name;
        std::initializer_list<TColSpec> Cols;
        QList<QStringList> Rows;
    };
    // The digits run through none, 0, 2, 3, 4, -1 and 15, since the import has to find each of
    // them again in the ROUND around the formula. In the first row 根数 takes 3.34 / 0.2 = 16.7,
    // which ROUNDUP makes 17, plus 1 gives 18. In the second row 大值 takes 2 * 12 = 24, which ROUND
    // with -1 makes 20.
    const Case cases[] = {
        {"every kind, every rounding, the functions both sides know",
         {{"部位", ctNotes, "", QsDefaultColDigits},
          {"L", ctParam, "", QsDefaultColDigits},
          {"B", ctParam, "", QsDefaultColDigits},
          {"H", ctParam, "", QsNoRoundingDigits},
          {"N", ctParam, "", 0},
          {"面积", ctResult, "[L]*[B]", 2},
          {"体积", ctResult, "[L]*[B]*[H]", 3},
          {"周长", ctResult, "([L]+[B])*2", QsNoRoundingDigits},
          {"根数", ctResult, "_ROUNDUP([L]/0.2,0)+1", 0},
          {"斜长", ctResult, "_SQRT(_POWER([L],2)+_POWER([B],2))", 4},
          {"大值", ctResult, "_MAX([L],[B]*[N])", -1},
          {"角", ctResult, "_ATAN([H]/[L])+_ROUNDDOWN([B],1)", 15}},
         {{QStringLiteral("一层"), QStringLiteral("3.335"), QStringLiteral("2.125"), QStringLiteral("2*1.5"), QStringLiteral("4")},
          {QStringLiteral("二层"), QStringLiteral("11.005"), QStringLiteral("2"), QStringLiteral("2.9"), QStringLiteral("12")},
          {QStringLiteral("屋面"), QStringLiteral("0.4"), QStringLiteral("7.77"), QStringLiteral("0.333"), QStringLiteral("1")}}},
        {"two notes columns, one result over all parameters",
         {{"部位", ctNotes, "", QsDefaultColDigits},
          {"说明", ctNotes, "", QsDefaultColDigits},
          {"长", ctParam, "", QsDefaultColDigits},
          {"宽", ctParam, "", 3},
          {"净面积", ctResult, "[长]*[宽]-_MIN([长],[宽])", 1}},
         {{QStringLiteral("外墙"), QStringLiteral("扣门"), QStringLiteral("6"), QStringLiteral("3.3335")},
          {QString(), QString(), QStringLiteral("4.05"), QStringLiteral("2")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TQsWorkSheet sheet;
        Build(sheet, c.Cols, c.Rows);
        TWorkbook book;
        // ExportAndLoad also fails when a column falls back to values, so the cases may use only
        // functions that the table can translate; a value would leave the import no formula to
        // read.
        ExportAndLoad(sheet, QStringLiteral("往返.xlsx"), book);
        ASSERT_EQ(book.SheetCount(), 1);
        const TWorksheet &out = *book.Sheet(0);
        TQsWorkSheet imported;
        TQsImportExcelViewItemList items;
        // The import takes over the columns, not the rows: the rows are appended further down and
        // are expected to start at index 0. The items hold one entry per column, as the import
        // dialog would list them.
        ReadExcelSheet(out, imported, items);
        EXPECT_EQ(imported.GetName(), sheet.GetName());
        const TQsWorkColList *cols = sheet.GetWorkColList();
        const TQsWorkColList *back = imported.GetWorkColList();
        // These two are ASSERTs because the loops below index both lists by the original's column
        // count.
        ASSERT_EQ(back->Count(), cols->Count());
        ASSERT_EQ(items.Count(), cols->Count());
        for (int m = 0; m < cols->Count(); ++m) {
            const TQsWorkCol *col = cols->Column(m);
            SCOPED_TRACE(col->GetCode().toStdString());
            EXPECT_EQ(back->Column(m)->GetCode(), col->GetCode());
            EXPECT_EQ(back->Column(m)->GetColType(), col->GetColType());
            EXPECT_TRUE(items.ViewItem(m)->GetCanImport());
            if (col->GetColType() != ctResult)
                continue;
            // The formula must come back in column codes and without the rounding: F3 holds
            // ROUND(B3*C3,2), from which the import has to make [L]*[B] here and 2 digits in the
            // check below.
            EXPECT_EQ(back->Column(m)->GetExpr(), col->GetExpr());
            EXPECT_EQ(items.ViewItem(m)->GetAfterImport(), col->GetExpr());
            EXPECT_EQ(back->Column(m)->GetDigits(), col->GetDigits());
            // The opening bracket is part of the test, because 根数 starts with ROUNDUP inside and
            // would otherwise pass without the ROUND the export adds.
            if (col->GetDigits() != QsNoRoundingDigits)
                EXPECT_TRUE(out.Formula(3, m + 1).startsWith(QStringLiteral("ROUND("))) << out.Formula(3, m + 1).toStdString();
        }

        // The rows as the file holds them, typed into the imported sheet (whose parameter
        // columns do not round, as the editor takes them over): the totals of the file and
        // of the original sheet.
        for (int m = 0; m < back->Count(); ++m)
            if (back->Column(m)->GetColType() == ctParam)
                back->Column(m)->SetNoRounding();
        // Rounding of the parameters is off by now, so the numbers of the file, which were rounded
        // before they were written, go into the calculation unchanged.
        for (int r = 0; r < c.Rows.size(); ++r) {
            TQsWorkRow *row = imported.AppendRow();
            for (int m = 0; m < back->Count(); ++m) {
                if (back->Column(m)->GetColType() == ctResult)
                    continue;
                // Numbers are turned into plain text, as a user would type them, and notes are
                // taken as text. What is entered is the file's 3.34 and 3, not the original 3.335
                // and 2*1.5.
                const QString value = out.Kind(r + 3, m + 1) == TCellKind::Number ? FloatToPlainStr(out.Value(r + 3, m + 1).toDouble())
                                                                                  : out.Text(r + 3, m + 1);
                row->GetWorkCellList()->Cell(m)->SetExpr(value);
            }
        }
        imported.Calculate();
        ASSERT_TRUE(imported.GetWorkRowList()->IsAllCorrect());
        // Two rows for title and headings, then the data, then the totals: three rows of data put
        // them in row 6.
        const int totalRow = int(c.Rows.size()) + 3;
        for (int m = 0; m < cols->Count(); ++m) {
            const QString code = cols->Column(m)->GetCode();
            if (cols->Column(m)->GetColType() != ctResult)
                continue;
            SCOPED_TRACE(code.toStdString());
            for (int r = 0; r < c.Rows.size(); ++r)
                EXPECT_DOUBLE_EQ(CellValue(imported, r, m), CellValue(sheet, r, m)) << "row " << r;
            // The totals are compared three ways, the imported sheet and the value stored in the
            // file each against the original sheet.
            EXPECT_DOUBLE_EQ(imported.GetColumnSum(code), sheet.GetColumnSum(code));
            EXPECT_DOUBLE_EQ(out.Value(totalRow, m + 1).toDouble(), sheet.GetColumnSum(code));
        }
    }
}

// The same round trip through the editor's commands: 导出到Excel, then 导入Excel模板 of the
// written file, answered as a user answers the dialogs; the parameters typed in again give
// the results and totals of the exported sheet.
TEST_F(WorkSheetExport, TheEditorReadsBackTheSheetItExported)
{
    TQsProject project;
    TfrmWorkBook editor;
    OpenOnNewItem(editor, project, QSize(1024, 700));
    // The default sheet (a notes, three parameter and three result columns) with a formula
    // and a rounding of its own in every result column.
    TQsWorkSheet *sheet = editor.Sheet();
    TQsWorkColList *cols = sheet->GetWorkColList();
    // The indices below rest on this layout: column 0 for notes, 1 to 3 for the parameters and 4
    // to 6 for the results.
    ASSERT_EQ(cols->Count(), 7);
    const struct
    {
        const char *Formula;
        int Digits;
    } results[] = {{"[参数1]*[参数2]", 3}, {"([参数1]+[参数2])*[参数3]", QsNoRoundingDigits}, {"_MAX([参数1],[参数3])*2", 0}};
    for (int k = 0; k < 3; ++k) {
        cols->Column(4 + k)->SetExpr(QString::fromUtf8(results[k].Formula));
        cols->Column(4 + k)->SetDigits(results[k].Digits);
    }
    // Each row lists the note and the three parameters. The note of the second row is empty, so a
    // blank label is exported too.
    const QList<QStringList> values = {{QStringLiteral("墙"), QStringLiteral("3.335"), QStringLiteral("2.125"), QStringLiteral("1.5")},
                                       {QString(), QStringLiteral("11.005"), QStringLiteral("2"), QStringLiteral("12.75")}};
    for (int r = 0; r < values.size(); ++r)
        for (int c = 0; c < values[r].size(); ++c)
            sheet->GetWorkRowList()->Row(r)->GetWorkCellList()->SetCellExpr(c, values[r][c]);
    // The formulas and cells were set directly on the sheet and not through the editor's boxes, so
    // the change is announced and calculated here, before the sums are taken.
    sheet->NotifyChange(nullptr, ndDown);
    sheet->Calculate();
    // One line per column with code, kind and formula, and the digits for result columns only.
    // Those of the parameters are left out because the import switches their rounding off, which
    // is checked on its own below.
    QStringList before;
    std::vector<double> sums;
    for (int m = 0; m < cols->Count(); ++m) {
        const TQsWorkCol *col = cols->Column(m);
        before << QStringLiteral("%1|%2|%3").arg(col->GetCode()).arg(int(col->GetColType())).arg(col->GetExpr());
        if (col->GetColType() == ctResult) {
            before.last() += QStringLiteral("|%1").arg(col->GetDigits());
            sums.push_back(sheet->GetColumnSum(col->GetCode()));
        }
    }

    // The watch is set before the command is triggered, because trigger does not return while the
    // dialog is open. An unexpected dialog is closed, so that the test fails at its next check
    // instead of hanging.
    QsTest::WhenModal([](QWidget *Modal) {
        if (auto *dialog = qobject_cast<TfmExportExcel *>(Modal)) {
            dialog->edtName->setText(QStringLiteral("往返"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        } else {
            Modal->close();
        }
    });
    editor.actExportExcel->trigger();
    const QString file = Dir.filePath(QStringLiteral("导出/往返.xlsx"));
    // If the export was refused, the recorded messages say why, so they are printed with the
    // failure.
    ASSERT_EQ(Opened, QStringList{file}) << Messages.Texts().join(u'|').toStdString();
    TWorkbook book;
    QString error;
    ASSERT_TRUE(book.Load(file, &error)) << error.toStdString();

    // Takes the place of the file selection dialog and hands the import the file just written.
    editor.OnAskImportFile = [file](QWidget *) { return file; };
    Messages.Clear();
    // The answer must be queued before the command runs, as the question about clearing the table
    // comes up inside it.
    Messages.Answer({mrYes});
    QsTest::WhenModal([](QWidget *Modal) {
        if (auto *dialog = qobject_cast<TfrmImportExcelTemplate *>(Modal))
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        else
            Modal->close();
    });
    editor.actImportExcel->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("此操作将清空表格中的数据，确定继续?")});
    // The sheet and its columns are fetched again after the import instead of relying on the
    // earlier pointers, since the import has rebuilt the table.
    sheet = editor.Sheet();
    cols = sheet->GetWorkColList();
    QStringList after;
    for (int m = 0; m < cols->Count(); ++m) {
        const TQsWorkCol *col = cols->Column(m);
        after << QStringLiteral("%1|%2|%3").arg(col->GetCode()).arg(int(col->GetColType())).arg(col->GetExpr());
        if (col->GetColType() == ctResult)
            after.last() += QStringLiteral("|%1").arg(col->GetDigits());
        else if (col->GetColType() == ctParam)
            EXPECT_EQ(col->GetDigits(), QsNoRoundingDigits) << m;
    }
    EXPECT_EQ(after, before);

    // The parameters the file holds, typed into the grid (Enter on the last row adds the next).
    TQsWorkSheetGrid *grid = editor.cvgWorkSheet;
    // The first character opens the cell's editor, the rest goes there.
    const auto typeIntoCell = [&](int Col, int Row, const QString &Text) {
        // Grid positions count the heading row and a leading column, so both are one higher than
        // the sheet's: column 2, row 1 is 参数1 of the first data row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(Col, Row).center());
        grid->setFocus();
        QsTest::TypeText(grid, Text.left(1));
        // Without an open cell editor there is no widget for the rest of the text, so the typing
        // stops here; the ASSERT leaves only this lambda.
        ASSERT_TRUE(grid->EditorMode());
        QsTest::TypeText(grid->InplaceEditor(), Text.mid(1));
        QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    };
    // The dialogs have taken the activation in the meantime, and the typing below needs the editor
    // to have it again.
    QApplication::setActiveWindow(&editor);
    for (int r = 0; r < values.size(); ++r)
        for (int c = 2; c <= 4; ++c)
            typeIntoCell(c, r + 1, FloatToPlainStr(book.Sheet(0)->Value(r + 3, c).toDouble()));
    // At least two, not exactly two, because Enter on the last filled row may have added an empty
    // one.
    ASSERT_GE(sheet->GetWorkRowList()->Count(), 2);
    ASSERT_TRUE(sheet->GetWorkRowList()->IsAllCorrect());
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(sheet->GetColumnSum(cols->Column(4 + k)->GetCode()), sums[size_t(k)]) << results[k].Formula;
}

TEST(SpreadsheetFormula, WhatTheSpreadsheetCanCalculate)
{
    // The function names the spreadsheet is taken to know; a formula that calls another one is
    // turned down even if its syntax is sound.
    const QStringList known = {QStringLiteral("ROUND"), QStringLiteral("SQRT")};
    // Accepted are a leading "=", function names in lower case and absolute addresses such as
    // $B$3. Turned down is what still carries the program's own notation, such as [1.5], _CUBE or
    // {备注}, and also unknown names, malformed numbers and empty text.
    const struct
    {
        const char *Formula;
        bool Valid;
    } rows[] = {
        {"=B3*C3", true},      {"ROUND(B3*2.5,2)", true}, {"sqrt($B$3)", true},  {"[1.5]*2", false},
        {"_CUBE(B3)", false},  {"CUBE(B3)", false},       {"B3*x", false},       {"{备注}B3", false},
        {"", false},           {"1.5.5*B3", false},       {"参1+1", false},      {"B3*参数", false},
        {"长(B3)", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(IsSpreadsheetFormula(QString::fromUtf8(row.Formula), known), row.Valid) << row.Formula;
    // Given the cells the export made, a formula names no other cell.
    const QStringList cells = {QStringLiteral("B3"), QStringLiteral("C3")};
    // The absolute $C$3 counts as the listed C3. In the next two checks A1 and B4 are sound
    // addresses, yet they are refused because they are not in the list.
    EXPECT_TRUE(IsSpreadsheetFormula(QStringLiteral("ROUND(B3*$C$3,2)"), known, &cells));
    EXPECT_FALSE(IsSpreadsheetFormula(QStringLiteral("A1+1"), known, &cells));
    EXPECT_FALSE(IsSpreadsheetFormula(QStringLiteral("B4*2"), known, &cells));
}

// ---- The options dialog and the command -------------------------------------------------

TEST_F(WorkSheetExport, OptionsDialogChecksNameAndFolderAndRemembersFolders)
{
    // With a trailing "/", exactly as SetUp wrote it into the history; the comparisons are by
    // text, so the slash matters.
    const QString exportFolder = Dir.filePath(QStringLiteral("导出")) + u'/';
    const QString other = Dir.filePath(QStringLiteral("另一个"));
    QDir().mkpath(other);
    {
        TfmExportExcel dialog;
        dialog.show();
        // The two folders from the history file of SetUp.
        ASSERT_EQ(dialog.cbbPath->count(), 2);
        EXPECT_EQ(dialog.cbbPath->currentText(), exportFolder);
        QsTest::TypeText(dialog.edtName, QStringLiteral("墙?"));
        // The preview follows the typing and shows even a name that OK will refuse; the check
        // comes only with the button.
        EXPECT_EQ(dialog.mmExportList->toPlainText(), exportFolder + QStringLiteral("墙?.xlsx"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts().last(), QStringLiteral("Excel文件名不能含有非法字符，请重新输入！"));
        EXPECT_TRUE(dialog.isVisible());
        dialog.edtName->clear();
        // Blanks alone count as an empty name.
        QsTest::TypeText(dialog.edtName, QStringLiteral("   "));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts().last(), QStringLiteral("文件名不能为空！"));
        // The name box should have the focus again after the refusal. Without a window manager the
        // dialog may not be active, and then hasFocus is false whatever the dialog did, so that
        // case is let through.
        EXPECT_TRUE(dialog.edtName->hasFocus() || !dialog.isActiveWindow());

        dialog.edtName->clear();
        QsTest::TypeText(dialog.edtName, QStringLiteral("墙"));
        dialog.cbbPath->setFocus();
        // The whole text is selected so that the typing replaces the folder shown instead of
        // adding to it.
        dialog.cbbPath->lineEdit()->selectAll();
        QsTest::TypeText(dialog.cbbPath->lineEdit(), Dir.filePath(QStringLiteral("没有")));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts().last(), QStringLiteral("路径\"") + Dir.filePath(QStringLiteral("没有")) +
                                               QStringLiteral("\"不存在。\r请输入正确的导出路径。"));
        // A folder typed without a trailing "/" still holds the file.
        dialog.cbbPath->lineEdit()->selectAll();
        QsTest::TypeText(dialog.cbbPath->lineEdit(), other);
        EXPECT_EQ(dialog.mmExportList->toPlainText(), other + QStringLiteral("/墙.xlsx"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.FileName(), other + QStringLiteral("/墙.xlsx"));
    }
    // The new folder first, the others kept; the other sections of the file untouched.
    EXPECT_EQ(History(), (QStringList{other, exportFolder, QStringLiteral("/tmp/")}));
    QFile file(HistoryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<HISPRJLIST><PATH>a.qsf</PATH></HISPRJLIST>"));
    file.close();

    // A folder in the list keeps its place; Cancel writes the list back as well.
    {
        TfmExportExcel dialog;
        dialog.show();
        // Index 2 is /tmp/, the last entry. Choosing it must not move it to the front, as a new
        // folder is.
        dialog.cbbPath->setCurrentIndex(2);
        QsTest::TypeText(dialog.edtName, QStringLiteral("x"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(History(), (QStringList{other, exportFolder, QStringLiteral("/tmp/")}));
}

TEST_F(WorkSheetExport, CommandRefusesErrorsAsksBeforeOverwritingAndOpensTheFile)
{
    TQsWorkSheet broken;
    // The division by zero leaves the sheet with an error. No watch for a dialog is set, because
    // the command has to refuse before it opens one.
    Build(broken, {{"L", ctParam, "", 2}, {"R", ctResult, "[L]/0", 2}}, {{QStringLiteral("2")}});
    ExportWorkSheetCommand(nullptr, &broken, QStringLiteral("坏"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("存在计算错误，不能导出Excel，请检查后再试！")});

    TQsWorkSheet sheet;
    BuildPartSheet(sheet);
    const QString target = Dir.filePath(QStringLiteral("导出/砖墙.xlsx"));
    // Used for three runs, each of which sets a watch anew. The name offered is the one passed to
    // the command, so OK alone leads to the same target every time.
    const auto answerDialog = [](QWidget *Modal) {
        auto *dialog = qobject_cast<TfmExportExcel *>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edtName->text(), QStringLiteral("砖墙"));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    };
    QsTest::WhenModal(answerDialog);
    ExportWorkSheetCommand(nullptr, &sheet, QStringLiteral("砖墙"));
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(Opened, QStringList{target});

    // The file exists: No leaves it as it was, Yes writes it again.
    QFile::resize(target, 10);
    Messages.Clear();
    Messages.Answer({mrNo});
    QsTest::WhenModal(answerDialog);
    ExportWorkSheetCommand(nullptr, &sheet, QStringLiteral("砖墙"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("文件已存在，是否覆盖？")});
    EXPECT_EQ(QFileInfo(target).size(), 10);
    Messages.Answer({mrYes});
    QsTest::WhenModal(answerDialog);
    ExportWorkSheetCommand(nullptr, &sheet, QStringLiteral("砖墙"));
    TWorkbook book;
    EXPECT_TRUE(book.Load(target));
    // One opening from the first export and one from the overwrite; the run answered with No
    // opened nothing.
    EXPECT_EQ(Opened.size(), 2);

    // A sheet some of whose columns have no spreadsheet formula is exported, and the user told.
    TQsWorkSheet cube;
    Build(cube, {{"L", ctParam, "", 2}, {"立方", ctResult, "_CUBE([L])", 2}}, {{QStringLiteral("2")}});
    Messages.Clear();
    QsTest::WhenModal([](QWidget *Modal) {
        auto *dialog = qobject_cast<TfmExportExcel *>(Modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    ExportWorkSheetCommand(nullptr, &cube, QStringLiteral("立方"));
    // A single message, naming the column that was written as values. It does not stop the export,
    // as the third opened file shows.
    ASSERT_EQ(Messages.Texts().size(), 1);
    EXPECT_TRUE(Messages.Texts().first().contains(QStringLiteral("立方"))) << Messages.Texts().first().toStdString();
    EXPECT_EQ(Opened.size(), 3);
}

TEST_F(WorkSheetExport, ProgressRunsToTheEndAndAFailedSaveIsReported)
{
    TRecordingProgressService progress;
    QStringList texts;
    // The same text in a row is recorded once, so the expected list names the stages and does not
    // depend on how many steps a stage reports.
    progress.OnText = [&texts](const QString &Text) {
        if (texts.isEmpty() || texts.last() != Text)
            texts.append(Text);
    };
    TQsWorkSheet sheet;
    BuildPartSheet(sheet);
    QString error;
    ASSERT_TRUE(ExportWorkSheetToExcel(&sheet, Dir.filePath(QStringLiteral("导出/进度.xlsx")), &error));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("开始导出Excel......"), QStringLiteral("导出表格标题......"),
                                  QStringLiteral("导出各列的标题......"), QStringLiteral("正在导出到Excel......"),
                                  QStringLiteral("导出合计行......"), QStringLiteral("导出完毕!")}));
    // The progress window is gone and input is back on after a success; the failing export below
    // is held to the same.
    EXPECT_FALSE(progress.IsShowing());
    EXPECT_TRUE(progress.InputEnabled());

    // A folder that is not there: false with the reason, no window left up, nothing written.
    const QString missing = Dir.filePath(QStringLiteral("没有/表.xlsx"));
    // The missing folder is not created; the save fails and the reason comes back in error.
    EXPECT_FALSE(ExportWorkSheetToExcel(&sheet, missing, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(progress.IsShowing());
    EXPECT_TRUE(progress.InputEnabled());
    EXPECT_FALSE(QFile::exists(missing));
}

namespace {

// 导出到Excel of the real editor with a formula typed into the formula box and not yet
// committed: the check and the file see that formula. One the program cannot calculate is
// refused before anything is asked; one the spreadsheet can read is written as a formula
// over the row's cells; one it cannot read is written as values, and the user told.
TEST_F(WorkSheetExport, TheEditorExportsTheFormulaTypedIntoTheBox)
{
    TQsProject project;
    TfrmWorkBook editor;
    OpenOnNewItem(editor, project, QSize(1100, 600));
    TQsWorkSheetGrid *grid = editor.cvgWorkSheet;
    const auto click = [grid](int Col, int Row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(Col, Row).center());
    };
    // The Return goes to whichever widget has the focus by then, because the typing has moved it
    // from the grid into the cell's editor.
    const auto typeIntoCell = [&](int Col, int Row, const QString &Text) {
        click(Col, Row);
        grid->setFocus();
        QsTest::TypeText(grid, Text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // The first row holds 3 and 4, from which the cases get 3 * 4 = 12 and 3 cubed = 27.
    typeIntoCell(2, 1, QStringLiteral("3"));
    typeIntoCell(3, 1, QStringLiteral("4"));
    // The expected text depends on the digits the default sheet gives its first result column, so
    // it is built from them: 2 digits would give =ROUND(B3*C3,2).
    const int digits = editor.Sheet()->GetWorkColList()->Column(4)->GetDigits();
    const QString rounded =
        digits == QsNoRoundingDigits ? QStringLiteral("=B3*C3") : QStringLiteral("=ROUND(B3*C3,%1)").arg(digits);

    // The refused formulas stand first, since their check wants the export folder to be empty, and
    // later cases write into it.
    const struct
    {
        const char *Formula;
        const char *File;         // empty: refused
        const char *Message;      // the one message, empty for none
        const char *CellFormula;  // E3 as written, empty for a value
        double Value;             // E3 as calculated
    } cases[] = {
        {"[XYZ]+1", "", "存在计算错误，不能导出Excel，请检查后再试！", "", 0},
        {"[参1]+1", "", "存在计算错误，不能导出Excel，请检查后再试！", "", 0},
        {"[参数1]*[参数2]", "乘积", "", "rounded", 12},
        {"_CUBE([参数1])", "立方", "下列结果列的公式无法写成Excel公式，已按计算结果导出：\r结果1", "", 27},
    };
    // The files and their expected values are collected for one check by LibreOffice after the
    // loop, because starting it for each file would be slow.
    QStringList writtenFiles;
    QList<double> values;
    // Outside the loop: a watch for a dialog that never came stays alive a while.
    bool asked = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Formula);
        // The name of the sheet becomes the file name the dialog offers, so pressing OK is enough
        // to get a file named after the case.
        editor.edtWorkSheetName->setText(QString::fromUtf8(c.File));
        // Selects a cell of 结果1, grid column 5, so that the formula box edits that column.
        click(5, 1);
        editor.edtExpr->setFocus();
        editor.edtExpr->selectAll();
        QsTest::TypeText(editor.edtExpr, QString::fromUtf8(c.Formula));
        Messages.Clear();
        Opened.clear();
        asked = false;
        QsTest::WhenModal([&asked](QWidget *Modal) {
            asked = true;
            if (auto *dialog = qobject_cast<TfmExportExcel *>(Modal))
                QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            else
                Modal->close();
        });
        // No Enter and no change of focus come before this: the command itself has to take over
        // the text of the box, which the next check confirms in the column's formula.
        editor.actExportExcel->trigger();
        EXPECT_EQ(editor.Sheet()->GetWorkColList()->Column(4)->GetExpr(), QString::fromUtf8(c.Formula));
        EXPECT_EQ(Messages.Texts(), *c.Message ? QStringList{QString::fromUtf8(c.Message)} : QStringList());
        // After a refusal there must be no dialog, no opened file and no file on disk, and so
        // nothing to read back.
        if (!*c.File) {
            EXPECT_FALSE(asked);
            EXPECT_TRUE(Opened.isEmpty());
            EXPECT_TRUE(QDir(Dir.filePath(QStringLiteral("导出"))).entryList(QDir::Files).isEmpty());
            continue;
        }
        const QString file = Dir.filePath(QStringLiteral("导出/%1.xlsx").arg(QString::fromUtf8(c.File)));
        ASSERT_EQ(Opened, QStringList{file});
        // "rounded" in the table is a marker for the text built above, which is known only at run
        // time. For a column written as values, the expected formula stays empty.
        const QString written = QString::fromUtf8(c.CellFormula) == u"rounded" ? rounded : QString();

        TWorkbook book;
        QString error;
        ASSERT_TRUE(book.Load(file, &error)) << error.toStdString();
        // The first character is cut off because Formula() gives the text without "=".
        EXPECT_EQ(book.Sheet(0)->Formula(3, 5), written.mid(1));
        EXPECT_DOUBLE_EQ(book.Sheet(0)->Value(3, 5).toDouble(), c.Value);

        QString skip;
        const QJsonObject out = ReadWithOpenpyxl(file, skip);
        // A missing reader leaves out only this part; the checks by the workbook layer have
        // already counted.
        if (skip.isEmpty()) {
            const QJsonObject cells = out[u"cells"].toObject();
            if (written.isEmpty()) {
                EXPECT_DOUBLE_EQ(cells[u"E3"].toDouble(), c.Value);
            } else {
                // A formula the reader's own evaluator calculates to the program's value.
                EXPECT_EQ(cells[u"E3"].toString(), written);
                EXPECT_DOUBLE_EQ(out[u"calculated"].toObject()[u"E3"].toDouble(), c.Value);
            }
        } else {
            std::cout << "[ SKIPPED  ] openpyxl read-back: " << skip.toStdString() << std::endl;
        }
        writtenFiles << file;
        values << c.Value;
    }
    QString skip;
    const QList<QList<QStringList>> books = ReadWithLibreOffice(writtenFiles, skip);
    if (!skip.isEmpty()) {
        std::cout << "[ SKIPPED  ] " << skip.toStdString() << std::endl;
        // A plain return, so that the test still counts as passed on the checks made so far.
        return;
    }
    ASSERT_EQ(books.size(), writtenFiles.size());
    for (int i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(writtenFiles.at(i).toStdString());
        ASSERT_GE(books[i].size(), 3);
        ASSERT_GE(books[i][2].size(), 5);
        EXPECT_DOUBLE_EQ(books[i][2][4].toDouble(), values.at(i)) << books[i][2].join(u',').toStdString();
    }
}

// A written file that no program of the desktop opens is still reported: where it is,
// and that nothing could open it.
TEST_F(WorkSheetExport, AFileNoProgramOpensIsReportedWithItsPlace)
{
    TQsWorkSheet sheet;
    BuildPartSheet(sheet);
    // Changed after SetUp but before the command, and the opener reads it when called.
    OpenerFinds = false;
    QsTest::WhenModal([](QWidget *Modal) {
        auto *dialog = qobject_cast<TfmExportExcel *>(Modal);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    ExportWorkSheetCommand(nullptr, &sheet, QStringLiteral("砖墙"));
    const QString target = Dir.filePath(QStringLiteral("导出/砖墙.xlsx"));
    // The failure to open comes after the saving, so the file has to be there all the same.
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("表格已导出到“") + QDir::toNativeSeparators(target) +
                                            QStringLiteral("”。\r本机没有能打开该文件的程序，请用电子表格程序打开它。")});
}

} // namespace
