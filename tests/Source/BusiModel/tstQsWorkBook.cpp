// Work sheets, books and their lists: column operations that keep the rows in step, sums,
// linked items, and the project-file form read back.

#include "tstQsBusiFixture.h"

#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unGuardedPtr.h"
#include "unMessageService.h"
#include "unQsSAXHandler.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkBookXml.h"
#include "unQsWorkRowXml.h"
#include "unQsWorkSheet.h"
#include "unQsWorkSheetList.h"
#include "unQsXmlFunc.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The column codes from left to right, so that one comparison covers which columns exist and in
// what order.
QStringList ColumnCodes(const TQsWorkSheet *Sheet)
{
    QStringList codes;
    for (int i = 0; i < Sheet->GetWorkColList()->Count(); ++i)
        codes.append(Sheet->GetWorkColList()->Column(i)->GetCode());
    return codes;
}

// Every row has one cell per column, the cell at k bound to the column at k.
void ExpectRowsInStep(const TQsWorkSheet *Sheet)
{
    const TQsWorkColList *cols = Sheet->GetWorkColList();
    for (int r = 0; r < Sheet->GetWorkRowList()->Count(); ++r) {
        const TQsWorkCellList *cells = Sheet->GetWorkRowList()->Row(r)->GetWorkCellList();
        // Leaves this helper on a different count, since the loop below would otherwise ask for
        // columns that do not exist. The calling test goes on after such a failure.
        ASSERT_EQ(cells->Count(), cols->Count()) << "row " << r;
        for (int c = 0; c < cells->Count(); ++c)
            EXPECT_EQ(cells->Cell(c)->GetWorkCol(), cols->Column(c)) << "row " << r << " cell " << c;
    }
}

// Writes one object as a child element named Tag and returns the bytes, which lets a test look at
// the text or load it again.
QByteArray ElementText(IQsXmlStorable *Object, const TObject *Writer, QStringView Tag)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteChildElement(&buffer, Writer, u": Write Error!", Tag, Object);
    return bytes;
}

// A column that belongs to no sheet yet; the caller hands it to a sheet, which places it and gives
// each row a cell for it.
TQsWorkCol *NewCol(const QString &Code, TQsColType Type)
{
    auto *col = new TQsWorkCol();
    col->SetCode(Code);
    col->SetColType(Type);
    return col;
}

} // namespace

// Gives each test a project with an attached, empty book list, and starts the business units if
// nobody has done so before. Helpers build books, fill cells by column code and take the books
// through their file form.
class WorkBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether this fixture started the units, so that TearDown does not free units
        // that were already running.
        FStarted = GlobalCalcObj == nullptr;
        if (FStarted)
            InitBusiUnits();
        Books = AttachBookList();
    }
    // Runs before the members are destroyed, so the project and its books go after the units are
    // freed; their destruction must not depend on them.
    void TearDown() override
    {
        if (FStarted)
            FreeBusiUnits();
    }

    // Puts a new list into the project, which holds it from then on; the caller has to keep the
    // returned pointer in Books.
    TQsWorkBookList *AttachBookList()
    {
        auto *list = new TQsWorkBookList();
        list->SetOwner(&Project);
        Project.Add(list);
        return list;
    }
    // The book joins the list before its default content is made. The result has one sheet of
    // seven columns and two rows.
    TQsWorkBook *AddBook(const QString &Name)
    {
        auto *book = new TQsWorkBook();
        book->SetOwner(Books);
        Books->Add(book);
        book->SetName(Name);
        book->InitDefaultBook();
        return book;
    }
    // Finds the cell by column code, because several tests move columns. The code has to exist in
    // that row: the index found is passed on unchecked.
    static void SetCell(TQsWorkSheet *Sheet, int Row, const QString &Code, const QString &Text)
    {
        TQsWorkCellList *cells = Sheet->GetWorkRowList()->Row(Row)->GetWorkCellList();
        cells->SetCellExpr(cells->IndexOfColCode(Code), Text);
    }
    // Sends the change notice down through the book first, then calculates, so that edits made
    // since the last run show up in the totals.
    static void Recalculate(TQsWorkBook *Book)
    {
        Book->NotifyChange(nullptr, ndDown);
        Book->Calculate();
    }
    QByteArray SaveBooks() { return ElementText(Books, Books, WorkBookXml::WorkBookList); }
    // Frees the book list and reads Text into a new list of the project, as a project file
    // is read.
    TQsWorkBookList *LoadBooks(const QByteArray &text)
    {
        // Books points to a freed list after this line, until the next one replaces it. Pointers a
        // test took to the old books or sheets are invalid as well.
        Project.Remove(Books);
        Books = AttachBookList();
        // Set just for the time of the reading and cleared before the result is checked, so later
        // steps of the test work on a project in its normal state.
        Project.Loading = true;
        const TQsSaxLoadResult result = SaxLoadDocument(text, Books);
        Project.Loading = false;
        // EXPECT and not ASSERT, because this function returns a value; the text is printed to
        // show what could not be read.
        EXPECT_TRUE(result.Ok()) << result.ErrorText.toStdString() << "\n" << text.toStdString();
        return Books;
    }

    TScriptedMessageService Messages;
    TTestProject Project;
    // Not owned: the project holds the list, and LoadBooks exchanges it.
    TQsWorkBookList *Books = nullptr;

private:
    bool FStarted = false;
};

// ---- Layout -------------------------------------------------------------------------------

TEST_F(WorkBookTest, DefaultBookHasSevenColumnsAndTwoRows)
{
    TQsWorkSheet *sheet = AddBook(QStringLiteral("b"))->GetFirstSheet();
    EXPECT_EQ(ColumnCodes(sheet), QStringList({"注释1", "参数1", "参数2", "参数3", "结果1", "结果2", "结果3"}));
    // Column 1 is the first parameter, which keeps its digits; column 4 is the first result, which
    // rounds to two places.
    EXPECT_EQ(sheet->GetWorkColList()->Column(1)->GetDigits(), QsNoRoundingDigits);
    EXPECT_EQ(sheet->GetWorkColList()->Column(4)->GetDigits(), 2);
    EXPECT_EQ(sheet->GetWorkRowList()->Count(), 2);
    ExpectRowsInStep(sheet);
}

TEST_F(WorkBookTest, NewColumnJoinsTheRunOfItsType)
{
    // Expected is the index at which the new column must end up.
    struct Case {
        const char *Name;
        bool DefaultLayout;
        TQsColType Type;
        int Index; // -1: InsertColumnAt is not used
        int Expected;
    };
    // The default layout has notes at 0, parameters at 1 to 3 and results at 4 to 6. A result
    // asked for at 1 would split the parameters, so it goes behind the last result, to 7.
    const Case cases[] = {
        {"parameter after 参数3", true, ctParam, -1, 4},
        {"notes after 注释1", true, ctNotes, -1, 1},
        {"into a sheet without columns", false, ctResult, -1, 0},
        {"at 1 of another type goes after 结果3", true, ctResult, 1, 7},
        {"at 2 of the same type goes there", true, ctParam, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new book for each case, so a column added by one case does not shift the indexes of
        // the next.
        TQsWorkBook *book = AddBook(QString::fromUtf8(c.Name));
        TQsWorkSheet *sheet = book->GetFirstSheet();
        if (!c.DefaultLayout)
            sheet->ApplyColumns(nullptr); // two rows without cells
        TQsWorkCol *col = NewCol(QStringLiteral("新列"), c.Type);
        if (c.Index < 0)
            sheet->AddColumnOfType(col);
        else
            sheet->InsertColumnAt(c.Index, col);
        // Looks for the object itself, as its code says nothing about where the sheet put it.
        EXPECT_EQ(sheet->GetWorkColList()->IndexOf(col), c.Expected);
        ExpectRowsInStep(sheet);
    }
}

TEST_F(WorkBookTest, DeleteAndReorderKeepCellsWithTheirColumns)
{
    TQsWorkSheet *sheet = AddBook(QStringLiteral("b"))->GetFirstSheet();
    // The 7 marks the cell of 参数3, so the checks can tell whether a cell moved together with its
    // column.
    SetCell(sheet, 0, QStringLiteral("参数3"), QStringLiteral("7"));
    sheet->DeleteColumn(sheet->GetWorkColList()->FindByCode(QStringLiteral("参数2")));
    EXPECT_EQ(ColumnCodes(sheet), QStringList({"注释1", "参数1", "参数3", "结果1", "结果2", "结果3"}));
    ExpectRowsInStep(sheet);
    // 参数3 moved from index 3 to 2 when the column before it went, and its cell had to move with
    // it.
    EXPECT_EQ(sheet->GetWorkRowList()->Row(0)->GetWorkCellList()->GetCellExpr(2), QStringLiteral("7"));

    TQsWorkColList *cols = sheet->GetWorkColList();
    // The columns named come first, in the order given; those not named follow in their old order.
    sheet->ReorderColumns({cols->Column(5), cols->Column(0)});
    EXPECT_EQ(ColumnCodes(sheet), QStringList({"结果3", "注释1", "参数1", "参数3", "结果1", "结果2"}));
    ExpectRowsInStep(sheet);
    // 参数3 is now at index 3, behind 结果3, 注释1 and 参数1.
    EXPECT_EQ(sheet->GetWorkRowList()->Row(0)->GetWorkCellList()->GetCellExpr(3), QStringLiteral("7"));
}

TEST_F(WorkBookTest, DeleteColumnWithAMismatchedRowLeavesTheSheetWhole)
{
    TQsWorkSheet *sheet = AddBook(QStringLiteral("b"))->GetFirstSheet();
    TQsWorkColList *cols = sheet->GetWorkColList();
    // The second row's cell at 参数1 is bound to another column.
    sheet->GetWorkRowList()->Row(1)->GetWorkCellList()->Cell(1)->SetWorkCol(cols->Column(2));
    // Row 0 matches the column and row 1 does not, so the mismatch is met after a good row.
    EXPECT_EQ(RaisedMessage([&] { sheet->DeleteColumn(cols->Column(1)); }),
              QStringLiteral("删除列出错, 找到的单元格与列不对应！"));
    EXPECT_EQ(cols->Count(), 7);
    // Row 0 would be down to 6 cells if cells were removed while the rows are still being checked;
    // all rows have to be checked first.
    EXPECT_EQ(sheet->GetWorkRowList()->Row(0)->GetWorkCellList()->Count(), 7);
    EXPECT_EQ(sheet->GetWorkRowList()->Row(1)->GetWorkCellList()->Count(), 7);
}

TEST_F(WorkBookTest, RenameColumnRefsReplacesWholeReferencesIgnoringCase)
{
    TQsWorkSheet *sheet = AddBook(QStringLiteral("b"))->GetFirstSheet();
    TQsWorkCol *result = sheet->GetWorkColList()->FindByCode(QStringLiteral("结果1"));
    TQsWorkCol *notes = sheet->GetWorkColList()->FindByCode(QStringLiteral("注释1"));
    // [参数10] begins with the same characters as [参数1], so a plain text replacement would damage
    // it.
    result->SetExpr(QStringLiteral("[参数1]*[参数2]+[参数1]+[参数10]"));
    notes->SetExpr(QStringLiteral("[参数1]"));
    sheet->RenameColumnRefs(QStringLiteral("参数1"), QStringLiteral("长度"));
    EXPECT_EQ(result->GetExpr(), QStringLiteral("[长度]*[参数2]+[长度]+[参数10]"));
    EXPECT_EQ(notes->GetExpr(), QStringLiteral("[参数1]")); // only result formulas

    // The formula has small letters and the rename asks for capitals; the reference must still be
    // found.
    result->SetExpr(QStringLiteral("[abc]*2"));
    sheet->RenameColumnRefs(QStringLiteral("ABC"), QStringLiteral("d"));
    EXPECT_EQ(result->GetExpr(), QStringLiteral("[d]*2"));

    // With no column given, the code of an existing column counts as taken. The next check passes
    // the column that has the code, which may keep it.
    EXPECT_FALSE(sheet->IsColCodeFree(nullptr, QStringLiteral("参数2")));
    EXPECT_TRUE(sheet->IsColCodeFree(sheet->GetWorkColList()->Column(2), QStringLiteral("参数2")));
}

// ---- Totals -------------------------------------------------------------------------------

TEST_F(WorkBookTest, ColumnSumSkipsTextsThatAreNoNumbers)
{
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    TQsWorkSheet *sheet = book->GetFirstSheet();
    // Makes a third row that stays blank, so the sum also meets a row without a number.
    sheet->AppendRow();
    SetCell(sheet, 0, QStringLiteral("参数1"), QStringLiteral("1.5"));
    SetCell(sheet, 1, QStringLiteral("参数1"), QStringLiteral("1/0")); // shows "错误"
    Recalculate(book);
    EXPECT_EQ(sheet->GetWorkRowList()->Row(1)->GetWorkCellList()->GetCellValue(1), QStringLiteral("错误"));
    EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("参数1")), 1.5);
    // An unknown column code adds up to 0 and does not raise.
    EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("无此列")), 0);
}

TEST_F(WorkBookTest, SheetTotalComesFromItsRowsRoundedByTheColumn)
{
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    TQsWorkSheet *sheet = book->GetFirstSheet();
    sheet->GetWorkColList()->FindByCode(QStringLiteral("结果1"))->SetExpr(QStringLiteral("[参数1]*[参数2]"));
    // The products are 7, 1.2345 and 0.9993; unrounded they would add up to 9.2338.
    const char *rows[][2] = {{"2", "3.5"}, {"1.2345", "1"}, {"0.3331", "3"}};
    sheet->AppendRow();
    for (int r = 0; r < 3; ++r) {
        SetCell(sheet, r, QStringLiteral("参数1"), QString::fromLatin1(rows[r][0]));
        SetCell(sheet, r, QStringLiteral("参数2"), QString::fromLatin1(rows[r][1]));
    }
    Recalculate(book);
    // The cells round to hundredths: 7 + 1.23 + 1 = 9.23.
    EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("结果1")), 9.23);
    // The book has one sheet, so its total and the sheet's must be equal.
    EXPECT_DOUBLE_EQ(sheet->GetColumnSum(QStringLiteral("结果1")), 9.23);
    // Parameters are not rounded.
    EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("参数1")), 3.5676);

    // The first product rises from 7 to 8, so the total must rise by exactly 1; a total kept from
    // the first calculation would still be 9.23.
    SetCell(sheet, 0, QStringLiteral("参数2"), QStringLiteral("4"));
    Recalculate(book);
    EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("结果1")), 10.23);
}

// A row out of step with the columns (a cell bound elsewhere, a cell missing) still counts
// the cells bound to the column, wherever they stand.
TEST_F(WorkBookTest, ColumnSumFindsCellsOfRowsOutOfStep)
{
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    TQsWorkSheet *sheet = book->GetFirstSheet();
    TQsWorkColList *cols = sheet->GetWorkColList();
    sheet->AppendRow();
    // 参数1 gets 1, 2 and 3 in the three rows.
    for (int r = 0; r < 3; ++r)
        SetCell(sheet, r, QStringLiteral("参数1"), QString::number(r + 1));
    SetCell(sheet, 1, QStringLiteral("参数2"), QStringLiteral("10"));
    // Row 0: the cells of 参数1 and 参数2 swap their columns; row 2 loses its last cell.
    TQsWorkCellList *first = sheet->GetWorkRowList()->Row(0)->GetWorkCellList();
    // The two bindings change but the texts stay: the 1 now belongs to 参数2, and the blank cell
    // behind it to 参数1.
    first->Cell(1)->SetWorkCol(cols->Column(2));
    first->Cell(2)->SetWorkCol(cols->Column(1));
    // Index 6 is the cell of 结果3, which neither sum uses; the row is just shorter than the column
    // list.
    sheet->GetWorkRowList()->Row(2)->GetWorkCellList()->Delete(6);
    Recalculate(book);
    // 2 + 3 from the rows left in step; 参数2 gets the 1 of row 0 and the 10 of row 1. Adding by
    // position would give 6 and 10.
    EXPECT_DOUBLE_EQ(sheet->GetColumnSum(QStringLiteral("参数1")), 5);   // row 0's 1 now counts for 参数2
    EXPECT_DOUBLE_EQ(sheet->GetColumnSum(QStringLiteral("参数2")), 11);
}

TEST_F(WorkBookTest, ExcelSumFormulaOnlyForResultColumns)
{
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    for (int i = 0; i < 8; ++i)
        book->GetFirstSheet()->AppendRow();
    // Two default rows and eight added ones make ten. 结果1 is the fifth column, hence E, and the
    // last argument shifts the rows down by two, to 3 through 12.
    EXPECT_EQ(book->GetExcelSumFormula(QStringLiteral("结果1"), 0, 2), QStringLiteral("=Sum(E3:E12)"));
    // 结果2 is the sixth column, F; the shift of one column turns it into G.
    EXPECT_EQ(book->GetExcelSumFormula(QStringLiteral("结果2"), 1, 0), QStringLiteral("=Sum(G1:G10)"));
    EXPECT_EQ(book->GetExcelSumFormula(QStringLiteral("参数1"), 0, 2), QString());
    EXPECT_EQ(book->CountColumnsOfType(ctParam), 3);
}

TEST_F(WorkBookTest, BookWithoutSheetsGetsAnEmptyOne)
{
    // Made without InitDefaultBook, so it starts with no sheet.
    auto *book = new TQsWorkBook();
    book->SetOwner(Books);
    Books->Add(book);
    EXPECT_DOUBLE_EQ(book->GetColumnSum(QStringLiteral("结果1")), 0);
    // Asking for the sum above created the sheet; a caller that only wants to look at a book
    // changes it this way.
    EXPECT_EQ(book->GetSheets()->Count(), 1);
}

// ---- Linked items -------------------------------------------------------------------------

TEST_F(WorkBookTest, UnlinkingTheLastItemFreesTheBookAndGuardsSeeIt)
{
    TTestNode *a = Project.AddNode(QStringLiteral("a"));
    TTestNode *b = Project.AddNode(QStringLiteral("b"));
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    book->AddLinkedItem(a);
    book->AddLinkedItem(b);
    // Turns false once the book is freed, which a plain pointer could not show.
    TGuardedPtr<TQsWorkBook> guard(book);

    // True means that the book has been freed, so null, an item that is not linked and an item
    // that was not the last must all answer false.
    EXPECT_FALSE(book->UnlinkItem(nullptr));
    EXPECT_FALSE(book->UnlinkItem(&Project)); // not linked
    EXPECT_FALSE(book->UnlinkItem(a));
    ASSERT_TRUE(guard);
    EXPECT_EQ(Books->Count(), 1);
    // With the first link gone, the second moves up from 1 to 0.
    EXPECT_EQ(book->IndexOfLinkedItem(b), 0);

    // The last link goes and the book with it; book must not be used below this line, so the
    // checks ask the guard and the list.
    EXPECT_TRUE(book->UnlinkItem(b));
    EXPECT_FALSE(guard);
    EXPECT_EQ(Books->Count(), 0);
}

TEST_F(WorkBookTest, ACopyOutsideTheListIsNeverFreedByUnlinking)
{
    TTestNode *a = Project.AddNode(QStringLiteral("a"));
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    book->AddLinkedItem(a);
    // Lives on the stack and in no list, so freeing it on the last unlink would destroy it twice.
    TQsWorkBook copy;
    copy.Assign(book);
    EXPECT_EQ(copy.GetLinkedItem(0), a);
    // The link is removed as usual, but the answer stays false because nothing was freed.
    EXPECT_FALSE(copy.UnlinkItem(a));
    EXPECT_FALSE(copy.HasLinkedItems());
    EXPECT_EQ(Books->Count(), 1);
}

TEST_F(WorkBookTest, CopiedSheetStandsAloneWhenTheSourceGoes)
{
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    TQsWorkSheet *sheet = book->GetFirstSheet();
    sheet->GetWorkColList()->FindByCode(QStringLiteral("结果1"))->SetExpr(QStringLiteral("[参数1]*2"));
    SetCell(sheet, 0, QStringLiteral("参数1"), QStringLiteral("4"));
    TQsWorkBook copy;
    copy.Assign(book);
    Books->Remove(book); // the source and its columns are freed
    TQsWorkSheet *copied = copy.GetFirstSheet();
    // Compares the cells with the copy's own columns; a cell still bound to a column of the source
    // would point to freed memory.
    ExpectRowsInStep(copied);
    Recalculate(&copy);
    // 4 * 2 shows that the formula came along and works on the copy's cells.
    EXPECT_DOUBLE_EQ(copy.GetColumnSum(QStringLiteral("结果1")), 8);
}

// ---- Project-file form --------------------------------------------------------------------

TEST_F(WorkBookTest, BooksAreWrittenAndReadBackWithEmptyPartsIncluded)
{
    TTestNode *a = Project.AddNode(QStringLiteral("a"));
    TTestNode *gone = Project.AddNode(QStringLiteral("gone"));
    TTestNode *b = Project.AddNode(QStringLiteral("b"));

    TQsWorkBook *full = AddBook(QStringLiteral("墙体 & 柱"));
    TQsWorkSheet *sheet = full->GetFirstSheet();
    sheet->SetName(QStringLiteral("第一页"));
    sheet->GetWorkColList()->FindByCode(QStringLiteral("结果1"))->SetExpr(QStringLiteral("[参数1]*[参数2]"));
    SetCell(sheet, 0, QStringLiteral("参数1"), QStringLiteral("2"));
    SetCell(sheet, 0, QStringLiteral("参数2"), QStringLiteral("3.5"));
    SetCell(sheet, 1, QStringLiteral("注释1"), QStringLiteral("门洞 \"M1\""));
    full->GetSheets()->AddDefaultSheet(); // a sheet without columns or rows
    full->AddLinkedItem(a);
    full->AddLinkedItem(gone);
    full->AddLinkedItem(b);
    Recalculate(full);

    auto *bare = new TQsWorkBook(); // a book without sheets
    bare->SetOwner(Books);
    Books->Add(bare);

    // Saved while all three items exist, so the text holds three links.
    const QByteArray text = SaveBooks();
    Project.Remove(gone); // its path stays in the file and finds nothing
    // Frees the books built above; full, bare and sheet are no longer valid, and the checks go
    // through Books.
    LoadBooks(text);
    ASSERT_EQ(Books->Count(), 2);
    TQsWorkBook *read = Books->GetBook(0);
    EXPECT_EQ(read->GetName(), QStringLiteral("墙体 & 柱"));
    // The link to the removed item is dropped without a gap, so the one after it moves to index 1.
    ASSERT_EQ(read->LinkedItemCount(), 2);
    EXPECT_EQ(read->GetLinkedItem(0), a);
    EXPECT_EQ(read->GetLinkedItem(1), b);

    ASSERT_EQ(read->GetSheets()->Count(), 2);
    TQsWorkSheet *first = read->GetSheets()->GetSheet(0);
    EXPECT_EQ(first->GetName(), QStringLiteral("第一页"));
    EXPECT_EQ(ColumnCodes(first), QStringList({"注释1", "参数1", "参数2", "参数3", "结果1", "结果2", "结果3"}));
    ExpectRowsInStep(first);
    EXPECT_EQ(first->GetWorkRowList()->Row(1)->GetWorkCellList()->GetCellExpr(0), QStringLiteral("门洞 \"M1\""));
    Recalculate(read);
    // 2 * 3.5, from a formula and cells that were both read back.
    EXPECT_DOUBLE_EQ(read->GetColumnSum(QStringLiteral("结果1")), 7);

    TQsWorkSheet *empty = read->GetSheets()->GetSheet(1);
    EXPECT_EQ(empty->GetWorkColList()->Count(), 0);
    EXPECT_EQ(empty->GetWorkRowList()->Count(), 0);
    // Counted through GetSheets, because asking this book for a total would add a sheet to it.
    EXPECT_EQ(Books->GetBook(1)->GetSheets()->Count(), 0);

    // A project without books reopens without any.
    while (Books->Count() > 0)
        Books->Delete(0);
    const QByteArray none = SaveBooks();
    // An empty list is written with one empty book element, which the reader must not turn into a
    // book.
    EXPECT_TRUE(none.contains("<WorkBook/>"));
    LoadBooks(none);
    EXPECT_EQ(Books->Count(), 0);
}

TEST_F(WorkBookTest, SheetWithoutIDEndsTheReadingWithAMessage)
{
    // The outer elements have their IDs, so the sheet is the first place where the reading can
    // fail.
    const QByteArray text = "<WorkBookList ID=\"5\"><WorkBook NM=\"b\" ID=\"6\"><WorkSheetList ID=\"7\">"
                            "<WorkSheet NM=\"x\"></WorkSheet></WorkSheetList></WorkBook></WorkBookList>";
    // Loads directly and not through LoadBooks, which reports a failed reading as a test failure.
    const TQsSaxLoadResult result = SaxLoadDocument(text, Books);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("WorkSheet"))) << result.ErrorText.toStdString();
}

TEST_F(WorkBookTest, FindByIDPathReachesCellsAndColumnsThroughTheBook)
{
    TQsWorkBook *book = AddBook(QStringLiteral("b"));
    TQsWorkSheet *sheet = book->GetFirstSheet();
    TQsWorkCol *col = sheet->GetWorkColList()->Column(3);
    TQsWorkCell *cell = sheet->GetWorkRowList()->Row(1)->GetWorkCellList()->Cell(2);
    // The path starts at the project and leads through the book list down to the column; the same
    // object must come back, not an equal one.
    EXPECT_EQ(Project.FindByIDPath(col->GetIDPath()), col);
    EXPECT_EQ(Project.FindByIDPath(cell->GetIDPath()), cell);
    EXPECT_EQ(book->FindByIDPath(book->GetID()), book);
    // A path may begin with the book's own ID, but FindByID does not answer with the book it is
    // called on.
    EXPECT_EQ(book->FindByID(book->GetID()), nullptr);
}

TEST_F(WorkBookTest, AFailedWriteNamesTheWriter)
{
    TQsWorkSheet *sheet = AddBook(QStringLiteral("b"))->GetFirstSheet();
    QByteArray bytes;
    // Open for reading, so the first write fails without needing a real device.
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    // The message begins with the class of the object being written, which tells the user which
    // part of the project failed.
    EXPECT_EQ(RaisedMessage([&] { sheet->SaveToStream(&readOnly); }),
              QStringLiteral("TQsWorkSheet: Write Attribute Error!"));
}
