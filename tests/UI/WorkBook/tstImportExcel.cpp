// Spreadsheet sheets read as work sheet columns: sheets made by the workbook layer (saved and
// read again, so equal formulas down a column come back from shared formulas) and a workbook
// written by openpyxl; the import dialog through its real widgets.

#include "fmImportExcelTemplate.h"
#include "tstQsModalDriver.h"
#include "tstWorkSheetCalcEnv.h"
#include "unQsImportExcel.h"

#include "CorvexGrid.h"
#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"
#include "unQsWorkSheetList.h"
#include "unWorkbook.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The calculation environment is started once and shared by all tests of the suite, while the
// folder and the recorded messages are new for each test, so files and message counts do not carry
// over.
class ImportExcel : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Env.Start(); }
    static void TearDownTestSuite() { Env.Stop(); }
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // Saves Book and reads it again, so that the import sees what a file holds.
    QString SaveBook(TWorkbook &Book, const QString &Name)
    {
        const QString file = Dir.filePath(Name);
        QString error;
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failed save the path is still returned.
        EXPECT_TRUE(Book.Save(file, &error)) << error.toStdString();
        return file;
    }

    // One ReadExcelSheet call fills both members, and they run in parallel: view item i describes
    // column i of the work sheet, columns made by the import included.
    struct TRead
    {
        TQsWorkSheet Sheet;
        TQsImportExcelViewItemList Items;
    };
    static std::unique_ptr<TRead> Read(const TWorksheet &Source)
    {
        auto read = std::make_unique<TRead>();
        ReadExcelSheet(Source, read->Sheet, read->Items);
        return read;
    }
    static std::unique_ptr<TRead> ReadFile(const QString &File, int SheetIndex = 0)
    {
        // The workbook ends with this function, so whatever the tests read later has to be held by
        // the result itself.
        TWorkbook book;
        QString error;
        EXPECT_TRUE(book.Load(File, &error)) << error.toStdString();
        // A sheet index the book does not have gives null, which is why callers assert the result
        // before using it.
        return book.Sheet(SheetIndex) ? Read(*book.Sheet(SheetIndex)) : nullptr;
    }

    // "code:kind:formula" for every column, in order.
    static QStringList Describe(const TQsWorkSheet &Sheet)
    {
        // A column without a formula ends in a bare colon, as in "L:参数:", while a result column
        // reads "S:结果:[L]*[B]". Comparing the whole list checks order, names, kinds and formulas
        // at once.
        QStringList out;
        const TQsWorkColList *cols = Sheet.GetWorkColList();
        for (int i = 0; i < cols->Count(); ++i)
            out << cols->Column(i)->GetCode() + u':' + cols->Column(i)->GetChsColType() + u':' + cols->Column(i)->GetExpr();
        return out;
    }

    // L, B and S = A*B in rows 2..5, with a total row below.
    static void FillLbs(TWorksheet &Sheet)
    {
        Sheet.SetText(1, 1, QStringLiteral("L"));
        Sheet.SetText(1, 2, QStringLiteral("B"));
        Sheet.SetText(1, 3, QStringLiteral("S"));
        // Each row stores the value that belongs to its formula: row 2 holds 2*2 = 4 and row 5
        // holds 5*2 = 10, so the total below is 4+6+8+10 = 28.
        for (int r = 2; r <= 5; ++r) {
            Sheet.SetNumber(r, 1, r);
            Sheet.SetNumber(r, 2, 2);
            Sheet.SetFormula(r, 3, QStringLiteral("A%1*B%1").arg(r), r * 2.0);
        }
        // This formula differs from the run above it; the column is still expected to be
        // recognised by its repeated formula.
        Sheet.SetFormula(6, 3, QStringLiteral("SUM(C2:C5)"), 28.0);
    }

    static inline QsTest::TWorkSheetCalcEnv Env;
    QTemporaryDir Dir;
    TScriptedMessageService Messages;
};

} // namespace

TEST_F(ImportExcel, RepeatedFormulaBecomesResultOverParameterColumns)
{
    TWorkbook book;
    FillLbs(*book.AddSheet(QStringLiteral("面积")));
    const QString file = SaveBook(book, QStringLiteral("lbs.xlsx"));
    // The workbook layer writes the run C2:C5 as one shared formula.
    QFile zip(file);
    ASSERT_TRUE(zip.exists());
    auto read = ReadFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Sheet.GetCode(), QStringLiteral("面积"));
    EXPECT_EQ(read->Sheet.GetName(), QString());
    // Columns come out as notes, then parameters, then results. L and B become parameters because
    // the formula of S refers to them, and a notes column is made because the sheet brings none.
    EXPECT_EQ(Describe(read->Sheet), (QStringList{QStringLiteral("新建列:注释:"), QStringLiteral("L:参数:"),
                                                  QStringLiteral("B:参数:"), QStringLiteral("S:结果:[L]*[B]")}));
    ASSERT_EQ(read->Items.Count(), 4);
    // S is the third column of the sheet but item 3 here, since the made notes column takes index
    // 0.
    const TQsImportExcelViewItem *s = read->Items.ViewItem(3);
    EXPECT_EQ(s->GetColName(), QStringLiteral("S"));
    EXPECT_EQ(s->GetSort(), QStringLiteral("结果"));
    // The text before the import is the formula of the first row that has one, with cell
    // references; the text after it has column names in their place.
    EXPECT_EQ(s->GetBeforeImport(), QStringLiteral("A2*B2"));
    EXPECT_EQ(s->GetAfterImport(), QStringLiteral("[L]*[B]"));
    EXPECT_TRUE(s->GetCanImport());
    EXPECT_EQ(read->Items.ViewItem(0)->GetColName(), QStringLiteral("新建列"));
    EXPECT_EQ(read->Items.ViewItem(1)->GetBeforeImport(), QString());
}

TEST_F(ImportExcel, ColumnKindsFromTheRowsBelow)
{
    struct Case
    {
        const char *Name;
        std::function<void(TWorksheet &)> Fill;
        QStringList Expected;
        // Checked only as far as the list goes, so an empty list leaves the flags of that case
        // unchecked.
        QList<bool> CanImport; // by column, after ordering
    };
    // Writes the names side by side; row and first are 1-based and default to A1.
    const auto header = [](TWorksheet &s, QStringList names, int row = 1, int first = 1) {
        for (int i = 0; i < names.size(); ++i)
            s.SetText(row, first + i, names.at(i));
    };
    const Case cases[] = {
        {"formula in one row only stays notes",
         [&](TWorksheet &s) {
             // One formula row is no repetition, so L, B and S are all notes. Parameter and result
             // are then missing and one of each is made; the second new column gets the suffix
             // because the first already took the name.
             header(s, {QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("S")});
             s.SetNumber(2, 1, 1);
             s.SetFormula(2, 3, QStringLiteral("A2*B2"));
         },
         {QStringLiteral("L:注释:"), QStringLiteral("B:注释:"), QStringLiteral("S:注释:"), QStringLiteral("新建列:参数:"),
          QStringLiteral("新建列_重复:结果:")},
         {true, true, true, true, true}},
        {"formula changing from row to row stays notes",
         [&](TWorksheet &s) {
             header(s, {QStringLiteral("L"), QStringLiteral("S")});
             // The references move along with the row, but the factor changes from 2 to 3, so the
             // two rows do not hold the same column formula.
             s.SetFormula(2, 2, QStringLiteral("A2*2"));
             s.SetFormula(3, 2, QStringLiteral("A3*3"));
         },
         {QStringLiteral("L:注释:"), QStringLiteral("S:注释:"), QStringLiteral("新建列:参数:"),
          QStringLiteral("新建列_重复:结果:")},
         {}},
        {"a total row is no column formula",
         [&](TWorksheet &s) {
             header(s, {QStringLiteral("L"), QStringLiteral("S")});
             // Seen from their own cells both sums cover the same three cells above, so they count
             // as equal; they are still not taken because they add up their own column.
             s.SetFormula(5, 2, QStringLiteral("SUM(B2:B4)"));
             s.SetFormula(6, 2, QStringLiteral("SUM(B3:B5)"));
         },
         {QStringLiteral("L:注释:"), QStringLiteral("S:注释:"), QStringLiteral("新建列:参数:"),
          QStringLiteral("新建列_重复:结果:")},
         {}},
        {"an absolute reference is kept and cannot be imported",
         [&](TWorksheet &s) {
             header(s, {QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("S")});
             // $B$1 names a fixed cell instead of the cell in the same row, so it is kept as R1C2
             // and does not make B a parameter. B stays notes, which also means that no notes
             // column has to be made.
             for (int r = 2; r <= 3; ++r)
                 s.SetFormula(r, 3, QStringLiteral("A%1*$B$1").arg(r));
         },
         {QStringLiteral("B:注释:"), QStringLiteral("L:参数:"), QStringLiteral("S:结果:[L]*R1C2")},
         {true, true, false}},
        {"a quotient of two columns can be imported",
         [&](TWorksheet &s) {
             header(s, {QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("比")});
             for (int r = 2; r <= 3; ++r)
                 s.SetFormula(r, 3, QStringLiteral("A%1/B%1").arg(r));
         },
         {QStringLiteral("新建列:注释:"), QStringLiteral("L:参数:"), QStringLiteral("B:参数:"),
          QStringLiteral("比:结果:[L]/[B]")},
         {true, true, true, true}},
        {"function names mapped one at a time, codes in brackets untouched",
         [&](TWorksheet &s) {
             // A column called TAN tests the renaming: replacing the bare text TAN would also hit
             // ATAN and the reference [TAN], giving A_TAN and [_TAN].
             header(s, {QStringLiteral("TAN"), QStringLiteral("B"), QStringLiteral("角")});
             for (int r = 2; r <= 3; ++r)
                 s.SetFormula(r, 3, QStringLiteral("ATAN(A%1)+TAN(B%1)+SQRT(A%1)").arg(r));
         },
         {QStringLiteral("新建列:注释:"), QStringLiteral("TAN:参数:"), QStringLiteral("B:参数:"),
          QStringLiteral("角:结果:_ATAN([TAN])+_TAN([B])+_SQRT([TAN])")},
         {true, true, true, true}},
        {"a function the program lacks cannot be imported",
         [&](TWorksheet &s) {
             // TRUNC has no counterpart, so it keeps its name without the underscore. The column
             // is still a result column; only its import flag is off.
             header(s, {QStringLiteral("L"), QStringLiteral("S")});
             for (int r = 2; r <= 3; ++r)
                 s.SetFormula(r, 2, QStringLiteral("TRUNC(A%1,2)").arg(r));
         },
         {QStringLiteral("新建列:注释:"), QStringLiteral("L:参数:"), QStringLiteral("S:结果:TRUNC([L],2)")},
         {true, true, false}},
        {"a rounding of the whole formula is the column's digits; one inside a formula is not",
         [&](TWorksheet &s) {
             header(s, {QStringLiteral("L"), QStringLiteral("整"), QStringLiteral("内")});
             for (int r = 2; r <= 3; ++r) {
                 // Rounding around the whole formula drops out of the text, leaving [L]*([L]+1).
                 // In the next column the rounding is only one factor, so it stays in the formula
                 // and blocks the import.
                 s.SetFormula(r, 2, QStringLiteral("ROUND(A%1*(A%1+1),3)").arg(r));
                 s.SetFormula(r, 3, QStringLiteral("ROUND(A%1,2)*2").arg(r));
             }
         },
         {QStringLiteral("新建列:注释:"), QStringLiteral("L:参数:"), QStringLiteral("整:结果:[L]*([L]+1)"),
          QStringLiteral("内:结果:ROUND([L],2)*2")},
         {true, true, true, false}},
        {"rounding up and down, as the banner offers",
         [&](TWorksheet &s) {
             header(s, {QStringLiteral("L"), QStringLiteral("上"), QStringLiteral("下")});
             for (int r = 2; r <= 3; ++r) {
                 // Unlike ROUND, these two remain in the formula as functions and keep the number
                 // of digits as their second argument.
                 s.SetFormula(r, 2, QStringLiteral("ROUNDUP(A%1,2)").arg(r));
                 s.SetFormula(r, 3, QStringLiteral("ROUNDDOWN(A%1*2,0)").arg(r));
             }
         },
         {QStringLiteral("新建列:注释:"), QStringLiteral("L:参数:"), QStringLiteral("上:结果:_ROUNDUP([L],2)"),
          QStringLiteral("下:结果:_ROUNDDOWN([L]*2,0)")},
         {true, true, true, true}},
        {"a used range that starts at C3",
         [&](TWorksheet &s) {
             // The names start in C3, so D is the second used column, not the fourth. Matching
             // letters to names has to allow for that offset: D4*E4 becomes [L]*[B].
             header(s, {QStringLiteral("备注"), QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("S")}, 3, 3);
             for (int r = 4; r <= 6; ++r) {
                 s.SetText(r, 3, QStringLiteral("墙"));
                 s.SetFormula(r, 6, QStringLiteral("D%1*E%1").arg(r));
             }
         },
         {QStringLiteral("备注:注释:"), QStringLiteral("L:参数:"), QStringLiteral("B:参数:"),
          QStringLiteral("S:结果:[L]*[B]")},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkbook book;
        c.Fill(*book.AddSheet(QStringLiteral("表")));
        // Every case overwrites the same file; nothing keeps it open, since ReadFile has closed
        // its workbook by then.
        auto read = ReadFile(SaveBook(book, QStringLiteral("case.xlsx")));
        ASSERT_TRUE(read);
        EXPECT_EQ(Describe(read->Sheet), c.Expected);
        // One view item per column, made columns included; the indexing below depends on it.
        ASSERT_EQ(read->Items.Count(), read->Sheet.GetWorkColList()->Count());
        for (int i = 0; i < c.CanImport.size(); ++i) {
            EXPECT_EQ(read->Items.ViewItem(i)->GetCanImport(), c.CanImport.at(i)) << i;
            if (!c.CanImport.at(i)) {
                // The view item shows this refusal where the formula would stand, while the work
                // sheet column keeps its converted formula, as the expected lists show.
                EXPECT_EQ(read->Items.ViewItem(i)->GetAfterImport(), QStringLiteral("暂不支持！"));
            }
        }
    }
}

// The digits a result column takes: those of a rounding around the whole formula, none
// without one (the sheet calculates the formula unrounded).
TEST(ImportRounding, TheWholeFormulasRoundingGivesTheDigits)
{
    // A match needs ROUND whose own bracket closes at the very end, a non-empty first argument and
    // a whole number of digits: 15 passes, 16 and 1.5 do not. Commas inside [a,b] or inside an
    // inner call do not separate the arguments, and two roundings joined by + fail because the
    // first bracket closes early.
    const struct
    {
        const char *Formula;
        const char *Inner; // null: not a rounding of the whole formula
        int Digits;
    } rows[] = {
        {"ROUND([L]*[B],2)", "[L]*[B]", 2},
        {"round( [L] , -1 )", "[L]", -1},
        {"ROUND(_MAX([L],[B]),0)", "_MAX([L],[B])", 0},
        {"ROUND(_POWER([L],2),15)", "_POWER([L],2)", 15},
        {"ROUND([a,b]*2,1)", "[a,b]*2", 1},
        {"ROUND([L],2)*2", nullptr, 0},
        {"ROUND([L],2)+ROUND([B],2)", nullptr, 0},
        {"ROUND([L],16)", nullptr, 0},
        {"ROUND([L],1.5)", nullptr, 0},
        {"ROUND([L],[B])", nullptr, 0},
        {"ROUND([L])", nullptr, 0},
        {"ROUND(,2)", nullptr, 0},
        {"ROUNDUP([L],2)", nullptr, 0},
        {"ROUND(([L],2)", nullptr, 0},
        {"[L]*2", nullptr, 0},
    };
    for (const auto &row : rows) {
        // The start value shows whether a refusal leaves the caller's text alone, since the else
        // branch expects to find it again.
        QString inner = QStringLiteral("unchanged");
        int digits = 99;
        const bool split = SplitWholeRounding(QString::fromUtf8(row.Formula), inner, digits);
        EXPECT_EQ(split, row.Inner != nullptr) << row.Formula;
        if (row.Inner) {
            EXPECT_EQ(inner, QString::fromUtf8(row.Inner)) << row.Formula;
            EXPECT_EQ(digits, row.Digits) << row.Formula;
        } else {
            EXPECT_EQ(inner, QStringLiteral("unchanged")) << row.Formula;
        }
    }
}

TEST_F(ImportExcel, HeaderNamesTitlesAndStartRow)
{
    struct Case
    {
        const char *Name;
        std::function<void(TWorksheet &)> Fill;
        const char *Title;
        QStringList Names;
        int StartRow;
    };
    // A name is the first filled cell found going down the column. A formula without a stored
    // value ends the search, leaves the column with the empty name and gives StartRow; without
    // such a formula StartRow is 1.
    const Case cases[] = {
        {"repeats and an empty header",
         [](TWorksheet &s) {
             s.SetText(1, 1, QStringLiteral("B"));
             s.SetText(1, 2, QStringLiteral("B"));
             // Names are compared ignoring case, so this is the third B: B and B_重复 are both taken
             // and it ends with two suffixes.
             s.SetText(1, 3, QStringLiteral("b"));
             // No value is stored with this formula, so the search in column D stops at row 2. The
             // text in row 3 comes too late to be the name, and StartRow becomes 2.
             s.SetFormula(2, 4, QStringLiteral("A2"));
             s.SetText(3, 4, QStringLiteral("迟到"));
         },
         "", {QStringLiteral("B"), QStringLiteral("B_重复"), QStringLiteral("B_重复_重复"), QStringLiteral("空列")}, 2},
        {"a title merged across A1:C1, the names from row 2",
         [](TWorksheet &s) {
             s.SetText(1, 1, QStringLiteral("砖墙"));
             // The range is given as row, column, row, column. A merge over the full width makes
             // row 1 the title instead of a name for column A.
             s.Merge(TCellRange{1, 1, 1, 3});
             s.SetText(2, 1, QStringLiteral("L"));
             s.SetText(2, 2, QStringLiteral("B"));
             s.SetText(2, 3, QStringLiteral("S"));
         },
         "砖墙", {QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("S")}, 1},
        {"a header row merged down is skipped for the names",
         [](TWorksheet &s) {
             s.SetText(1, 1, QStringLiteral("标题"));
             s.Merge(TCellRange{1, 1, 1, 2});
             s.SetText(2, 1, QStringLiteral("横跨"));
             // This merge spans the full width too, so row 2 gives no names either; the title
             // remains that of row 1.
             s.Merge(TCellRange{2, 1, 2, 2});
             s.SetText(3, 1, QStringLiteral("L"));
             s.SetText(3, 2, QStringLiteral("B"));
         },
         "标题", {QStringLiteral("L"), QStringLiteral("B")}, 1},
        {"a formula header: its stored value, else its formula, which marks the row",
         [](TWorksheet &s) {
             // The stored value serves as the name, so this formula neither ends the search nor
             // sets StartRow.
             s.SetFormula(1, 1, QStringLiteral("\"长\"&\"度\""), QStringLiteral("长度"));
             s.SetText(3, 2, QStringLiteral("宽"));
             // Without a stored value, this cell leaves column C unnamed and marks row 3, although
             // the name of column B stands in the same row.
             s.SetFormula(3, 3, QStringLiteral("A3*B3"));
             s.SetText(4, 3, QStringLiteral("迟到"));
         },
         "", {QStringLiteral("长度"), QStringLiteral("宽"), QStringLiteral("空列")}, 3},
        {"brackets, which would end a reference, in their full-width forms; a repeat of a repeat",
         [](TWorksheet &s) {
             s.SetText(1, 1, QStringLiteral("[L]"));
             s.SetText(1, 2, QStringLiteral("B"));
             s.SetText(1, 3, QStringLiteral("B_重复"));
             s.SetText(1, 4, QStringLiteral("b"));
         },
         "", {QStringLiteral("［L］"), QStringLiteral("B"), QStringLiteral("B_重复"), QStringLiteral("B_重复_重复")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkbook book;
        c.Fill(*book.AddSheet(QStringLiteral("表")));
        // The header is read from the book in memory, with no saving in between, so merges and
        // missing values reach it exactly as set above.
        const TQsExcelSheetHeader header = ReadExcelSheetHeader(*book.Sheet(0));
        EXPECT_EQ(header.Title, QString::fromUtf8(c.Title));
        EXPECT_EQ(header.Names, c.Names);
        EXPECT_EQ(header.StartRow, c.StartRow);
    }
}

// Repeated names as the rule gives them, each name compared with all before it, and in
// one pass for as many columns as a sheet may bring.
TEST_F(ImportExcel, RepeatedNamesAreMadeUniqueInOnePass)
{
    // A repeat takes the earlier name, spelling included, plus the suffix, and is compared
    // onwards: "b" meets B and becomes B_重复, which is taken as well, so it ends as B_重复_重复. The
    // fourth name starts with one suffix and gains two more.
    QStringList names{QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("B_重复"),
                      QStringLiteral("空列"), QStringLiteral("空列")};
    MakeImportNamesUnique(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("B_重复"), QStringLiteral("B_重复_重复"),
                                  QStringLiteral("B_重复_重复_重复"), QStringLiteral("空列"), QStringLiteral("空列_重复")}));
    QStringList wide(ImportMaxColumns, ImportEmptyColumnName);
    MakeImportNamesUnique(wide);
    // Column n carries n-1 suffixes, so the last of 256 has 255. The set below confirms that no
    // two names are equal.
    EXPECT_EQ(wide.last().size(), ImportEmptyColumnName.size() + (ImportMaxColumns - 1) * ImportDuplicateSuffix.size());
    EXPECT_EQ(QSet<QString>(wide.begin(), wide.end()).size(), ImportMaxColumns);
}

// A sheet with cells in A1 and XFD1 brings its first 256 columns; the dialog says what it
// left out.
TEST_F(ImportExcel, AWideSheetBringsItsFirstColumnsAndTheDialogSaysSo)
{
    TWorkbook book;
    TWorksheet *sheet = book.AddSheet(QStringLiteral("宽表"));
    sheet->SetText(1, 1, QStringLiteral("L"));
    // XlsxMaxColumns is 16384, column XFD, so the used range is as wide as a sheet can be with
    // only two header cells filled.
    sheet->SetText(1, XlsxMaxColumns, QStringLiteral("末"));
    sheet->SetText(2, 1, QStringLiteral("1"));
    const QString file = SaveBook(book, QStringLiteral("宽表.xlsx"));
    const TQsExcelSheetHeader header = ReadExcelSheetHeader(*book.Sheet(0));
    ASSERT_EQ(header.Names.size(), ImportMaxColumns);
    // 16384 - 256 = 16128, the number the dialog's message names below.
    EXPECT_EQ(header.DroppedColumns, XlsxMaxColumns - ImportMaxColumns);
    EXPECT_EQ(header.Names.at(1), ImportEmptyColumnName);
    EXPECT_EQ(header.Names.at(2), ImportEmptyColumnName + ImportDuplicateSuffix);

    TfrmImportExcelTemplate dialog;
    // Clearing first leaves only the messages that this reading shows, so the list can be compared
    // as a whole.
    Messages.Clear();
    ASSERT_TRUE(dialog.ReadWorkbook(file));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("工作表[宽表]只导入了前256列，其后的16128列未导入。")});
    ASSERT_NE(dialog.PickedColumns(), nullptr);
    // The columns read, and one parameter and one result column made for the missing kinds.
    EXPECT_EQ(dialog.PickedColumns()->Count(), ImportMaxColumns + 2);
}

TEST_F(ImportExcel, WorkbookWrittenByOpenpyxl)
{
    const QString file = QsTest::TestDataPath(QStringLiteral("WorkBook/import_openpyxl.xlsx"));
    // The file comes from a script that needs openpyxl; without it the test is skipped instead of
    // failing.
    if (!QFile::exists(file))
        GTEST_SKIP() << "made by tests/data/WorkBook/make_import_openpyxl.py";
    auto wall = ReadFile(file, 0);
    ASSERT_TRUE(wall);
    // The sheet's tab name becomes the code and the title above the headers becomes the name,
    // which stays empty for a sheet without a title.
    EXPECT_EQ(wall->Sheet.GetCode(), QStringLiteral("墙体"));
    EXPECT_EQ(wall->Sheet.GetName(), QStringLiteral("砖墙工程量"));
    EXPECT_EQ(Describe(wall->Sheet), (QStringList{QStringLiteral("部位:注释:"), QStringLiteral("L:参数:"),
                                                  QStringLiteral("B:参数:"), QStringLiteral("H:参数:"),
                                                  QStringLiteral("V:结果:[L]*[B]*[H]")}));
    // The first formula stands in row 3, below the title and the header row.
    EXPECT_EQ(wall->Items.ViewItem(4)->GetBeforeImport(), QStringLiteral("B3*C3*D3"));

    auto misc = ReadFile(file, 1);
    ASSERT_TRUE(misc);
    EXPECT_EQ(Describe(misc->Sheet),
              (QStringList{QStringLiteral("单行:注释:"), QStringLiteral("X:参数:"), QStringLiteral("Y:参数:"),
                           QStringLiteral("角:结果:_ATAN([X])+_TAN([Y])"), QStringLiteral("比:结果:[X]/[Y]"),
                           QStringLiteral("绝对:结果:[X]*R1C2")}));
    // Only the last column is refused, because its absolute reference stays in the formula as
    // R1C2; the notes column and the quotient can be imported.
    const QList<bool> can = {true, true, true, true, true, false};
    for (int i = 0; i < can.size(); ++i)
        EXPECT_EQ(misc->Items.ViewItem(i)->GetCanImport(), can.at(i)) << i;
}

// ---- The dialog -------------------------------------------------------------------------

TEST_F(ImportExcel, DialogRefusesMissingLegacyAndDamagedFiles)
{
    const QString legacy = Dir.filePath(QStringLiteral("旧.xls"));
    const QString damaged = Dir.filePath(QStringLiteral("坏.xlsx"));
    // Both files hold the same bytes, so the different messages expected below can only come from
    // their names: .xls is reported as the legacy format, .xlsx as a file that cannot be opened.
    for (const QString &name : {legacy, damaged}) {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a workbook");
    }
    TfrmImportExcelTemplate dialog;
    EXPECT_FALSE(dialog.ReadWorkbook(Dir.filePath(QStringLiteral("无.xlsx"))));
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("文件不存在，无法导入公式!"));
    EXPECT_FALSE(dialog.ReadWorkbook(legacy));
    EXPECT_EQ(Messages.Texts().last(), TWorkbook::LegacyFormatMessage(legacy));
    EXPECT_FALSE(dialog.ReadWorkbook(damaged));
    EXPECT_TRUE(Messages.Texts().last().startsWith(QStringLiteral("无法打开文件"))) << Messages.Texts().last().toStdString();
    // Exactly one message per refusal, and no refused file leaves a sheet to choose.
    EXPECT_EQ(Messages.Shown().size(), 3);
    EXPECT_EQ(dialog.cbbSheets->count(), 0);
}

TEST_F(ImportExcel, DialogPicksSheetsRenamesThroughTheGridAndKeepsAnUnchangedReading)
{
    TWorkbook book;
    FillLbs(*book.AddSheet(QStringLiteral("面积")));
    TWorksheet *second = book.AddSheet(QStringLiteral("体积"));
    second->SetText(1, 1, QStringLiteral("甲"));
    const QString file = SaveBook(book, QStringLiteral("两表.xlsx"));

    TfrmImportExcelTemplate dialog;
    ASSERT_TRUE(dialog.ReadWorkbook(file));
    // Counts real readings of a file; the checks further down use it to tell a kept reading from a
    // new one.
    EXPECT_EQ(dialog.ReadCount(), 1);
    ASSERT_EQ(dialog.cbbSheets->count(), 2);
    EXPECT_EQ(dialog.cbbSheets->currentText(), QStringLiteral("面积"));
    ASSERT_NE(dialog.PickedColumns(), nullptr);
    EXPECT_EQ(dialog.PickedColumns()->Count(), 4);
    dialog.show();
    // The cells are clicked by position later, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TCorvexGrid *grid = dialog.cvgCols;
    // Grid column 1 holds the name and column 4 the formula after import. Rows below the fixed
    // ones follow the column list, so offset 3 is S.
    EXPECT_EQ(grid->GetCellText(1, grid->FixedRows() + 3), QStringLiteral("S"));
    EXPECT_EQ(grid->GetCellText(4, grid->FixedRows() + 3), QStringLiteral("[L]*[B]"));

    // Rename L to 长 in the grid: the formula of S follows.
    const auto rename = [&](int DataRow, const QString &Text) {
        // A click on the name cell, F2, the name typed, Enter.
        const QRect cell = grid->CellRect(1, grid->FixedRows() + DataRow);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClick(grid, Qt::Key_F2);
        // The ASSERTs here leave only the lambda, not the test, so the expectations after a rename
        // still run.
        ASSERT_TRUE(grid->EditorMode());
        QLineEdit *editor = grid->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QsTest::TypeText(editor, Text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    // Row 1 is L, because the made notes column takes row 0.
    rename(1, QStringLiteral("长"));
    EXPECT_EQ(dialog.PickedColumns()->Column(1)->GetCode(), QStringLiteral("长"));
    EXPECT_EQ(dialog.PickedColumns()->Column(3)->GetExpr(), QStringLiteral("[长]*[B]"));
    EXPECT_EQ(grid->GetCellText(4, grid->FixedRows() + 3), QStringLiteral("[长]*[B]"));
    // A name another column has (in any case) and the empty name are refused.
    Messages.Clear();
    // Three refusals in turn: "s" equals S when case is ignored, the empty name, and a name whose
    // brackets would break references written as [name].
    rename(2, QStringLiteral("s"));
    rename(2, QString());
    rename(2, QStringLiteral("[B]"));
    EXPECT_EQ(Messages.Texts(), (QStringList{QStringLiteral("列名不能重复!"), QStringLiteral("列名不能为空!"),
                                             QStringLiteral("列名不能含有“[”或“]”!")}));
    EXPECT_EQ(dialog.PickedColumns()->Column(2)->GetCode(), QStringLiteral("B"));
    // Only the name can be edited.
    grid->SetCol(4);
    EXPECT_FALSE(grid->GetCellCanEdit(4, grid->FixedRows() + 3));
    EXPECT_TRUE(grid->GetCellCanEdit(1, grid->FixedRows() + 3));

    // The same file again is not read again, and the rename stays.
    ASSERT_TRUE(dialog.ReadWorkbook(file));
    EXPECT_EQ(dialog.ReadCount(), 1);
    EXPECT_EQ(dialog.PickedColumns()->Column(1)->GetCode(), QStringLiteral("长"));

    // Picking the second sheet in the combo box.
    dialog.cbbSheets->setFocus();
    // The key changes the selection as a user would, and PickedColumns has to follow to the second
    // sheet. Its single column has no formula, so it is a notes column and stands first.
    QTest::keyClick(dialog.cbbSheets, Qt::Key_Down);
    EXPECT_EQ(dialog.cbbSheets->currentText(), QStringLiteral("体积"));
    EXPECT_EQ(dialog.PickedColumns()->Column(0)->GetCode(), QStringLiteral("甲"));

    // OK asks first; No keeps the dialog open, Yes closes it with OK.
    Messages.Answer({mrNo});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("此操作将清空表格中的数据，确定继续?"));
    Messages.Answer({mrYes});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A changed file is read again.
    second->SetText(1, 2, QStringLiteral("乙"));
    SaveBook(book, QStringLiteral("两表.xlsx"));
    ASSERT_TRUE(dialog.ReadWorkbook(file));
    EXPECT_EQ(dialog.ReadCount(), 2);
    // The made notes column belongs to the first sheet, so a new reading returns to that sheet;
    // the second one would start with 甲.
    EXPECT_EQ(dialog.PickedColumns()->Column(0)->GetCode(), QStringLiteral("新建列"));
}
