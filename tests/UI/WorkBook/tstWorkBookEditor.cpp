// The work book editor through its real window: opening, typing into the grid and the
// formula box, the close query, the row and column commands, generating items and the
// paste of spreadsheet cells from the clipboard's forms.

#include "fmColProperty.h"
#include "fmInputBoxes.h"
#include "fmModiExpr.h"
#include "fmWorkBook.h"
#include "tstQsItemTree.h"
#include "tstClipboardData.h"
#include "tstQsModalDriver.h"
#include "../../Grid/tstPaintedTexts.h"
#include "unNumberText.h"

#include "unMessageService.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkCell.h"
#include "unQsWorkCellList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

using namespace QsItemTree;

// What a sheet holds, as a user sees it: the name, every column (code, kind, units,
// digits, formula) and every cell's expression.
QStringList Snapshot(TQsWorkSheet *Sheet)
{
    QStringList lines{Sheet->GetName()};
    const TQsWorkColList *cols = Sheet->GetWorkColList();
    for (int i = 0; i < cols->Count(); ++i) {
        const TQsWorkCol *col = cols->Column(i);
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(col->GetCode())
                     .arg(int(col->GetColType()))
                     .arg(col->GetUnits())
                     .arg(col->GetDigits())
                     .arg(col->GetExpr());
    }
    const TQsWorkRowList *rows = Sheet->GetWorkRowList();
    for (int r = 0; r < rows->Count(); ++r) {
        QStringList cells;
        const TQsWorkCellList *list = rows->Row(r)->GetWorkCellList();
        for (int c = 0; c < list->Count(); ++c)
            cells << list->Cell(c)->GetWorkCol()->GetCode() + u'=' + list->Cell(c)->GetExpr();
        lines << cells.join(u';');
    }
    return lines;
}

class WorkBookEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartItemCalculation();
        Section = AddSection(Project, QStringLiteral("砌筑工程"));
        Before = AddQuota(Section, QStringLiteral("前"), QStringLiteral("1"));
        Item = AddQuota(Section, QStringLiteral("砖墙"), QStringLiteral("2"));
        After = AddQuota(Section, QStringLiteral("后"), QStringLiteral("3"));
        Recalculate(Project);
        Editor = std::make_unique<TfrmWorkBook>();
        Editor->resize(1100, 600);
        Editor->OnClipboardData = [this]() -> const QMimeData * { return &Clip; };
    }
    void TearDown() override { Editor.reset(); }

    void Open(TObject *Of)
    {
        Editor->OpenForItem(&Project, Of);
        Editor->show();
        QApplication::setActiveWindow(Editor.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor.get()));
    }
    TQsWorkSheetGrid *Grid() const { return Editor->cvgWorkSheet; }
    TQsWorkSheet *Sheet() const { return Editor->Sheet(); }
    TQsWorkBookList *Books() const { return Project.GetWorkBookList(); }
    QString Expr(int Row, int Col) const { return Sheet()->GetWorkRowList()->Row(Row)->GetWorkCellList()->GetCellExpr(Col); }
    QString Value(int Row, int Col) const
    {
        return Sheet()->GetWorkRowList()->Row(Row)->GetWorkCellList()->GetCellValue(Col);
    }
    void Click(int GridCol, int GridRow, Qt::MouseButton Button = Qt::LeftButton, Qt::KeyboardModifiers Keys = {})
    {
        const QRect rect = Grid()->CellRect(GridCol, GridRow);
        ASSERT_FALSE(rect.isEmpty()) << GridCol << "," << GridRow;
        QTest::mouseClick(Grid()->viewport(), Button, Keys, rect.center());
    }
    // A cell typed into as a user does: a click, the characters (the first opens the
    // editor), then Enter.
    void TypeIntoCell(int GridCol, int GridRow, const QString &Text)
    {
        Click(GridCol, GridRow);
        Grid()->setFocus();
        QsTest::TypeText(Grid(), Text.left(1));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(Grid()->EditorMode());
        QsTest::TypeText(editor, Text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The formula box of a cell: clicked, retyped, Enter.
    void TypeIntoFormulaBox(int GridCol, int GridRow, const QString &Text)
    {
        Click(GridCol, GridRow);
        QTest::mouseClick(Editor->edtExpr, Qt::LeftButton);
        Editor->edtExpr->setFocus();
        Editor->edtExpr->selectAll();
        QTest::keyClick(Editor->edtExpr, Qt::Key_Delete);
        QsTest::TypeText(Editor->edtExpr, Text);
        QTest::keyClick(Editor->edtExpr, Qt::Key_Return);
    }
    // A default book of the project (seven columns, two rows) whose sheet is Name, linked
    // to Item.
    TQsWorkBook *BookOfItem(const QString &Name)
    {
        auto *book = new TQsWorkBook();
        book->SetOwner(Books());
        Books()->Add(book);
        book->InitDefaultBook();
        book->GetFirstSheet()->SetName(Name);
        book->AddLinkedItem(Item);
        Item->SetWorkBook(book);
        Item->SetWorkBookIDPath(book->GetIDPath());
        return book;
    }
    // A book with data: 长 and 宽 with a product, two rows, linked to Item.
    TQsWorkBook *LinkedBook()
    {
        TQsWorkBook *book = BookOfItem(QStringLiteral("墙"));
        TQsWorkSheet *sheet = book->GetFirstSheet();
        TQsWorkColList *cols = sheet->GetWorkColList();
        cols->Column(1)->SetCode(QStringLiteral("长"));
        cols->Column(2)->SetCode(QStringLiteral("宽"));
        cols->Column(4)->SetExpr(QStringLiteral("[长]*[宽]"));
        TQsWorkRowList *rows = sheet->GetWorkRowList();
        rows->Row(0)->GetWorkCellList()->SetCellExpr(0, QStringLiteral("外墙"));
        rows->Row(0)->GetWorkCellList()->SetCellExpr(1, QStringLiteral("3"));
        rows->Row(0)->GetWorkCellList()->SetCellExpr(2, QStringLiteral("4"));
        rows->Row(1)->GetWorkCellList()->SetCellExpr(1, QStringLiteral("2"));
        rows->Row(1)->GetWorkCellList()->SetCellExpr(2, QStringLiteral("5"));
        book->NotifyChange(nullptr, ndDown);
        book->Calculate();
        return book;
    }
    QStringList SectionNames() const
    {
        QStringList names;
        for (int i = 0; i < Section->Count(); ++i)
            names << Section->Row(i)->GetItemName();
        return names;
    }

    TQsProject Project;
    TQsSubSection *Section = nullptr;
    TQsSubItem *Before = nullptr;
    TQsSubItem *Item = nullptr;
    TQsSubItem *After = nullptr;
    TScriptedMessageService Messages;
    QMimeData Clip;
    std::unique_ptr<TfrmWorkBook> Editor;
};

// An item without a book gets the default book at once (7 columns, 2 rows, the total row
// below them); closing untouched asks nothing and leaves no orphan book behind.
TEST_F(WorkBookEditor, OpeningWithoutABookMakesTheDefaultBook)
{
    Open(Item);
    ASSERT_EQ(Books()->Count(), 1);
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("表格输入器"));
    EXPECT_EQ(Sheet()->GetWorkColList()->Count(), 7);
    EXPECT_EQ(Sheet()->GetWorkRowList()->Count(), 2);
    EXPECT_EQ(Grid()->ColCount(), 8);
    EXPECT_EQ(Grid()->RowCount(), 4);   // title, two rows, total
    EXPECT_EQ(Grid()->GetTitleText(0, 0), QStringLiteral("序号"));
    EXPECT_EQ(Grid()->GetTitleText(1, 0), QStringLiteral("注释1"));
    EXPECT_EQ(Grid()->GetTitleText(7, 0), QStringLiteral("结果3"));
    EXPECT_EQ(Grid()->GetCellText(0, 3), QStringLiteral("3"));
    EXPECT_TRUE(Editor->IsTotalRow(3));
    EXPECT_FALSE(Grid()->GetCellCanEdit(2, 3));
    EXPECT_FALSE(Grid()->GetCellCanEdit(5, 1));   // a result column
    EXPECT_TRUE(Grid()->GetCellCanEdit(2, 1));
    EXPECT_FALSE(Editor->Modified());
    // The total row has no cell of its own: the formula box empties and locks.
    Click(2, 3);
    EXPECT_TRUE(Editor->edtExpr->isReadOnly());
    EXPECT_TRUE(Editor->edtExpr->text().isEmpty());

    Editor->actExit->trigger();
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_TRUE(Messages.Shown().isEmpty());
    EXPECT_EQ(Books()->Count(), 0);
    EXPECT_EQ(Item->GetWorkBook(), nullptr);
}

// Keys into the grid and the formula box: a cell is written and its row calculated, a
// column formula reaches every row and the total, and Enter on the last parameter column
// of the last row appends a row, from the grid editor and from the formula box alike.
TEST_F(WorkBookEditor, TypingCellsFormulasAndEnterOnTheLastRow)
{
    Open(Item);
    TypeIntoCell(2, 1, QStringLiteral("3"));
    EXPECT_EQ(Expr(0, 1), QStringLiteral("3"));
    EXPECT_TRUE(Editor->Modified());
    TypeIntoCell(3, 1, QStringLiteral("2*2"));
    EXPECT_EQ(Expr(0, 2), QStringLiteral("2*2"));
    EXPECT_EQ(Grid()->GetCellText(3, 1), QStringLiteral("4"));

    TypeIntoFormulaBox(5, 1, QStringLiteral("[参数1]*[参数2]"));
    EXPECT_EQ(Sheet()->GetWorkColList()->Column(4)->GetExpr(), QStringLiteral("[参数1]*[参数2]"));
    EXPECT_EQ(Value(0, 4), QStringLiteral("12"));
    EXPECT_EQ(Editor->Book()->GetColumnSum(QStringLiteral("结果1")), 12);

    // The formula box's Enter on the last parameter column of the last row.
    TypeIntoFormulaBox(4, 2, QStringLiteral("7"));
    EXPECT_EQ(Expr(1, 3), QStringLiteral("7"));
    EXPECT_EQ(Sheet()->GetWorkRowList()->Count(), 3);
    EXPECT_EQ(Grid()->Row(), 3);
    EXPECT_EQ(Grid()->Col(), 1);
    EXPECT_EQ(Grid()->RowCount(), 5);

    // The grid editor's Enter there appends a row too.
    TypeIntoCell(4, 3, QStringLiteral("5"));
    EXPECT_EQ(Expr(2, 3), QStringLiteral("5"));
    EXPECT_EQ(Sheet()->GetWorkRowList()->Count(), 4);
    EXPECT_EQ(Grid()->RowCount(), 6);
    // Elsewhere Enter only moves on.
    TypeIntoCell(2, 1, QStringLiteral("6"));
    EXPECT_EQ(Sheet()->GetWorkRowList()->Count(), 4);
    EXPECT_EQ(Value(0, 4), QStringLiteral("24"));

    // The sheet name box names the sheet.
    Editor->edtWorkSheetName->setFocus();
    QsTest::TypeText(Editor->edtWorkSheetName, QStringLiteral(" 外墙 "));
    EXPECT_EQ(Sheet()->GetName(), QStringLiteral("外墙"));
}

// "Yes" at the close query gives the book back as it was opened, whatever was changed;
// "No" keeps the window open with the changes.
TEST_F(WorkBookEditor, YesAtTheCloseQueryRestoresTheOpenedBook)
{
    TQsWorkBook *book = LinkedBook();
    const QStringList opened = Snapshot(book->GetFirstSheet());
    Open(Item);
    ASSERT_EQ(Editor->Book(), book);
    EXPECT_EQ(Editor->edtWorkSheetName->text(), QStringLiteral("墙"));
    TypeIntoCell(2, 1, QStringLiteral("9"));
    TypeIntoFormulaBox(5, 1, QStringLiteral("[长]+[宽]"));
    Click(0, 2);
    Messages.Answer({mrYes});
    Editor->actDeleteRow->trigger();
    Editor->edtWorkSheetName->setText(QStringLiteral("改过"));
    ASSERT_NE(Snapshot(Sheet()), opened);

    Messages.Answer({mrNo});
    Editor->actExit->trigger();
    EXPECT_TRUE(Editor->isVisible());
    ASSERT_EQ(Messages.Shown().size(), 2);
    EXPECT_EQ(Messages.Shown().last().Text,
              QStringLiteral("当前表格数据已被修改，\r\n是否丢弃当前表格数据不重新生成子目直接退出？"));

    Messages.Answer({mrYes});
    QTest::keyClick(Editor.get(), Qt::Key_Escape);
    EXPECT_FALSE(Editor->isVisible());
    ASSERT_EQ(Books()->Count(), 1);
    EXPECT_EQ(Snapshot(book->GetFirstSheet()), opened);
    EXPECT_EQ(book->IndexOfLinkedItem(Item), 0);
    book->NotifyChange(nullptr, ndDown);
    book->Calculate();
    EXPECT_EQ(book->GetColumnSum(QStringLiteral("结果1")), 22);

    // Every opening takes its own backup: a second round restores the same book again.
    Open(Item);
    TypeIntoCell(3, 2, QStringLiteral("8"));
    Messages.Answer({mrYes});
    Editor->actExit->trigger();
    EXPECT_EQ(Snapshot(book->GetFirstSheet()), opened);
}

// Generation in both modes, the items named by sheet name and column code, put where the
// opening item was; a second generation replaces the items in place.
TEST_F(WorkBookEditor, GenerationInBothModesAndRegenerationInPlace)
{
    TQsWorkBook *book = LinkedBook();
    book->GetFirstSheet()->GetWorkColList()->Column(5)->SetExpr(QStringLiteral("[长]+[宽]"));
    book->GetFirstSheet()->GetWorkColList()->Column(4)->SetUnits(QStringLiteral("m2"));
    // The opening item stands for a new book here: its book is made by the editor.
    book->ClearLinkedItems();
    Books()->Remove(book);

    Open(Item);
    ASSERT_EQ(Books()->Count(), 1);
    TypeIntoCell(2, 1, QStringLiteral("3"));
    TypeIntoCell(3, 1, QStringLiteral("4"));
    TypeIntoFormulaBox(5, 1, QStringLiteral("[参数1]*[参数2]"));
    TypeIntoFormulaBox(6, 1, QStringLiteral("[参数1]+[参数2]"));
    TypeIntoCell(2, 2, QStringLiteral("2"));
    TypeIntoCell(3, 2, QStringLiteral("5"));
    Editor->edtWorkSheetName->setText(QStringLiteral("墙"));
    // The opening item is replaced: asked first.
    Messages.Answer({mrYes});
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_EQ(Editor->result(), int(QDialog::Accepted));
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("该操作会覆盖原有的子目，是否确定？"),
                                             QStringLiteral("成功生成子目（不含子规格）！")}));
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("前"), QStringLiteral("墙结果1"), QStringLiteral("墙结果2"),
                                           QStringLiteral("后")}));
    TQsWorkBook *made = Books()->GetBook(0);
    ASSERT_EQ(made->LinkedItemCount(), 2);
    TQsSubItem *first = Section->Row(1);
    EXPECT_EQ(first->GetWorkBook(), made);
    EXPECT_EQ(first->GetQuota(), QStringLiteral("墙结果1"));
    EXPECT_EQ(first->ReadCalcExpression(), QStringLiteral("(3*4)+(2*5)"));
    Recalculate(Project);
    EXPECT_DOUBLE_EQ(first->GetQuantity(), 22);

    // Again, with one sub-spec per row: the two items give way to two new ones
    // in their place.
    Open(first);
    EXPECT_EQ(Editor->Book(), made);
    Messages.Clear();
    Messages.Answer({mrYes});
    Editor->actGenSubItemWithSubspec->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("该操作会覆盖原有的子目，是否确定？"),
                                             QStringLiteral("成功生成子目（含子规格）！")}));
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("前"), QStringLiteral("墙结果1"), QStringLiteral("墙结果2"),
                                           QStringLiteral("后")}));
    EXPECT_EQ(Books()->Count(), 1);
    ASSERT_EQ(made->LinkedItemCount(), 2);
    TQsSubItem *renewed = Section->Row(1);
    EXPECT_NE(renewed, first);
    EXPECT_EQ(made->GetLinkedItem(0), renewed);
    ASSERT_EQ(renewed->Count(), 2);
    EXPECT_EQ(renewed->SubSpec(0)->ReadCalcExpression(), QStringLiteral("(3*4)"));
    EXPECT_EQ(renewed->SubSpec(1)->ReadCalcExpression(), QStringLiteral("(2*5)"));
    EXPECT_DOUBLE_EQ(renewed->GetQuantity(), 22);
}

// A book whose items stand in two sub-sections (one moved by a cut and a paste) replaces
// both: the generated item takes the place of the one that opened it, and the other
// sub-section keeps no item of the book with the old quantity.
TEST_F(WorkBookEditor, RegenerationReplacesTheBooksItemsInEverySubSection)
{
    TQsWorkBook *book = LinkedBook();
    TQsSubSection *footings = AddSection(Project, QStringLiteral("基础"));
    TQsSubItem *moved = AddQuota(footings, QStringLiteral("墙结果1"), QStringLiteral("22"));
    AddQuota(footings, QStringLiteral("垫层"), QStringLiteral("4"));
    book->LinkItem(moved);
    Recalculate(Project);
    Open(Item);
    Messages.Answer({mrYes});
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_EQ(Editor->result(), int(QDialog::Accepted));
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("前"), QStringLiteral("墙结果1"), QStringLiteral("后")}));
    ASSERT_EQ(footings->Count(), 1);
    EXPECT_EQ(footings->Row(0)->GetItemName(), QStringLiteral("垫层"));
    ASSERT_EQ(Books()->Count(), 1);
    ASSERT_EQ(book->LinkedItemCount(), 1);
    EXPECT_EQ(book->GetLinkedItem(0), Section->Row(1));
}

// The item a sheet generates is the sheet's total as its total row shows it, in either
// mode, where the columns round each row (2.2×2.2×0.4×12 = 23.232 shows 23.23) and where a
// result reads another rounded result: the rows' shown values add up, each term keeping its
// figures as a remark.
TEST_F(WorkBookEditor, TheGeneratedItemIsTheTotalTheSheetShows)
{
    TQsWorkBook *book = BookOfItem(QStringLiteral("独立基础J1"));
    TQsWorkSheet *sheet = book->GetFirstSheet();
    TQsWorkColList *cols = sheet->GetWorkColList();
    cols->Column(4)->SetExpr(QStringLiteral("[参数1]*[参数2]*[参数3]*12"));
    cols->Column(5)->SetExpr(QStringLiteral("[结果1]*2"));
    const char *const cells[2][3] = {{"2.2", "2.2", "0.4"}, {"1.2", "1.2", "0.3"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            sheet->GetWorkRowList()->Row(r)->GetWorkCellList()->SetCellExpr(c + 1, QString::fromLatin1(cells[r][c]));

    struct TCase
    {
        int Digits;
        int Mode;
        const char *Totals[2]; // as the total row shows them
        const char *Expression; // of the first item in mode 0
    };
    const TCase cases[] = {
        {2, 0, {"28.41", "56.82"}, "23.23[2.2*2.2*0.4*12]+5.18[1.2*1.2*0.3*12]"},
        {2, 1, {"28.41", "56.82"}, nullptr},
        {0, 0, {"28", "56"}, "23[2.2*2.2*0.4*12]+5[1.2*1.2*0.3*12]"},
        {0, 1, {"28", "56"}, nullptr},
        {1, 0, {"28.4", "56.8"}, nullptr},
        {1, 1, {"28.4", "56.8"}, nullptr},
        // More digits than the item keeps: the item is the total rounded once, never the
        // sum of rows rounded each (23.23 + 5.18 = 28.41 against 28.416).
        {3, 0, {"28.416", "56.832"}, nullptr},
        {3, 1, {"28.416", "56.832"}, nullptr},
        {4, 0, {"28.416", "56.832"}, nullptr},
        {4, 1, {"28.416", "56.832"}, nullptr},
        {QsNoRoundingDigits, 0, {"28.416", "56.832"}, nullptr},
        {QsNoRoundingDigits, 1, {"28.416", "56.832"}, nullptr},
    };
    TObject *opening = Item;
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "digits " << c.Digits << ", mode " << c.Mode);
        for (int col : {4, 5})
            cols->Column(col)->SetDigits(c.Digits);
        book->NotifyChange(nullptr, ndDown);
        book->Calculate();
        Open(opening);
        Grid()->viewport()->repaint();
        const int totalRow = TfrmWorkBook::GridRowOf(sheet->GetWorkRowList()->Count());
        ASSERT_TRUE(Editor->IsTotalRow(totalRow));
        QStringList shown;
        for (int gridCol : {5, 6}) {
            QTest::mouseMove(Grid()->viewport(), Grid()->CellRect(gridCol, totalRow).center());
            shown << Grid()->viewport()->toolTip();
        }
        ASSERT_EQ(shown, (QStringList{QString::fromLatin1(c.Totals[0]), QString::fromLatin1(c.Totals[1])}));

        Messages.Clear();
        Messages.Answer({mrYes});
        (c.Mode == 0 ? Editor->actGenSubItemWithoutSubspec : Editor->actGenSubItemWithSubspec)->trigger();
        ASSERT_EQ(Editor->result(), int(QDialog::Accepted)) << Messages.Texts().join(u'\n').toStdString();
        Recalculate(Project);
        ASSERT_EQ(SectionNames(), QStringList({QStringLiteral("前"), QStringLiteral("独立基础J1结果1"),
                                               QStringLiteral("独立基础J1结果2"), QStringLiteral("后")}));
        for (int i = 0; i < 2; ++i) {
            TQsSubItem *made = Section->Row(1 + i);
            EXPECT_EQ(made->CalcError(), ceCorrect);
            // The total as shown, to the item's own digits.
            double expected = 0;
            ASSERT_TRUE(TryRoundByDigits(qint8(made->GetDigits(QStringLiteral("Qty"))), StrToFloat(shown[i]), expected));
            EXPECT_EQ(FloatToStr(made->GetQuantity()), FloatToStr(expected)) << qPrintable(made->ReadCalcExpression());
            EXPECT_EQ(made->Count(), c.Mode == 0 ? 0 : 2);
        }
        if (c.Expression)
            EXPECT_EQ(Section->Row(1)->ReadCalcExpression(), QString::fromUtf8(c.Expression));
        opening = Section->Row(1);
    }

    // Figures that the rounding leaves as they are stay the expression itself.
    for (int col : {4, 5})
        cols->Column(col)->SetDigits(3);
    book->NotifyChange(nullptr, ndDown);
    book->Calculate();
    Open(opening);
    Messages.Answer({mrYes});
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_EQ(Section->Row(1)->ReadCalcExpression(), QStringLiteral("(2.2*2.2*0.4*12)+(1.2*1.2*0.3*12)"));
}

// A refused generation links nothing and removes nothing: a calculation error, nothing
// to generate, and the user's No to replacing the items.
TEST_F(WorkBookEditor, ARefusedGenerationLinksNothing)
{
    Open(Item);
    const QStringList items = SectionNames();
    Messages.Clear();
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("没有子目可生成！")});

    TypeIntoFormulaBox(5, 1, QStringLiteral("[参数1]*"));
    TypeIntoCell(2, 1, QStringLiteral("3"));
    Messages.Clear();
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("存在计算错误，不能生成子目，请检查后再试！")});
    EXPECT_TRUE(Editor->isVisible());
    EXPECT_FALSE(Editor->Book()->HasLinkedItems());
    EXPECT_EQ(Item->GetWorkBook(), nullptr);
    EXPECT_EQ(SectionNames(), items);

    TypeIntoFormulaBox(5, 1, QStringLiteral("[参数1]*2"));
    Messages.Clear();
    Messages.Answer({mrNo});
    Editor->actGenSubItemWithSubspec->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("该操作会覆盖原有的子目，是否确定？")});
    EXPECT_FALSE(Editor->Book()->HasLinkedItems());
    EXPECT_EQ(SectionNames(), items);
    EXPECT_TRUE(Editor->isVisible());

    // Leaving then asks, and the unlinked book goes with the window.
    Messages.Answer({mrYes});
    Editor->actExit->trigger();
    EXPECT_EQ(Messages.Shown().last().Text, QStringLiteral("当前表格数据还没有生成子目，\r\n是否丢弃当前表格数据直接退出？"));
    EXPECT_EQ(Books()->Count(), 0);
}

// The row commands by the row-number column: a click selects a row, delete asks, the last
// row deleted leaves one empty row and no formulas; copied rows paste below.
TEST_F(WorkBookEditor, RowCommandsFollowTheRowSelection)
{
    LinkedBook();
    Open(Item);
    Click(0, 1);
    EXPECT_TRUE(Sheet()->GetWorkRowList()->Row(0)->GetSelected());
    EXPECT_EQ(Editor->CellRuleName(3, 1), QStringLiteral("selected"));
    Editor->actCopyRow->trigger();
    Click(2, 2);
    EXPECT_FALSE(Sheet()->GetWorkRowList()->Row(0)->GetSelected());
    Editor->UpdateActions();
    ASSERT_TRUE(Editor->actPasteRow->isEnabled());
    Editor->actPasteRow->trigger();
    ASSERT_EQ(Sheet()->GetWorkRowList()->Count(), 3);
    EXPECT_EQ(Expr(2, 0), QStringLiteral("外墙"));
    EXPECT_EQ(Value(2, 4), QStringLiteral("12"));

    // Dragging down the row-number column selects the rows in between.
    QTest::mousePress(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(0, 1).center());
    QMouseEvent move(QEvent::MouseMove, Grid()->CellRect(0, 3).center(), Grid()->viewport()->mapToGlobal(Grid()->CellRect(0, 3).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Grid()->viewport(), &move);
    QTest::mouseRelease(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(0, 3).center());
    EXPECT_EQ(Editor->SelectedRows().size(), 3);
    Messages.Answer({mrYes});
    Editor->actDeleteRow->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("是否删除当前选中行？"));
    ASSERT_EQ(Sheet()->GetWorkRowList()->Count(), 1);
    EXPECT_TRUE(Sheet()->GetWorkColList()->Column(4)->GetExpr().isEmpty());
    EXPECT_EQ(Grid()->RowCount(), 3);
    EXPECT_EQ(Grid()->Row(), 1);

    // Insert before the current row, append after the last.
    Editor->actInsertRow->trigger();
    Editor->actAddRow->trigger();
    EXPECT_EQ(Sheet()->GetWorkRowList()->Count(), 3);
    EXPECT_EQ(Grid()->Row(), 3);
}

// Column deletion asks by the kinds chosen and gives a sheet back every kind it lost; a
// column title click selects that column for the command.
TEST_F(WorkBookEditor, DeletingColumnsRestoresMissingKinds)
{
    Open(Item);
    // Only one result column left: 结果1 renamed away, 结果2 and 结果3 deleted.
    TQsWorkColList *cols = Sheet()->GetWorkColList();
    cols->Column(4)->SetCode(QStringLiteral("甲"));
    cols->Column(5)->SetCode(QStringLiteral("结果1"));
    Click(6, 0);
    ASSERT_TRUE(cols->Column(5)->GetSelected());
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, Grid()->CellRect(7, 0).center());
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, Grid()->CellRect(5, 0).center());
    ASSERT_EQ(Editor->SelectedCols().size(), 3);
    Messages.Answer({mrYes});
    Editor->actColDelete->trigger();
    EXPECT_EQ(Messages.Texts().last(),
              QStringLiteral("确定删除当前选中列?\r\n所有结果列的公式有引用到当前列的都需要手动修改计算公式！"));
    ASSERT_EQ(cols->Count(), 5);
    EXPECT_EQ(cols->Column(4)->GetCode(), QStringLiteral("结果1"));
    EXPECT_EQ(cols->Column(4)->GetColType(), ctResult);
    EXPECT_EQ(Grid()->ColCount(), 6);

    // The notes column alone: the plain question, and a notes column comes back.
    Click(1, 0);
    Messages.Answer({mrYes});
    Editor->actColDelete->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("确定删除当前选中列?"));
    EXPECT_EQ(cols->Column(0)->GetCode(), QStringLiteral("注释1"));
    EXPECT_EQ(cols->Column(0)->GetColType(), ctNotes);
    EXPECT_EQ(cols->Count(), 5);
    // Every row keeps one cell per column.
    for (int r = 0; r < Sheet()->GetWorkRowList()->Count(); ++r)
        EXPECT_EQ(Sheet()->GetWorkRowList()->Row(r)->GetWorkCellList()->Count(), 5);
}

// Columns added, inserted and edited through the column property dialog: a new column of
// the current column's kind goes after the last of its kind or at the current column, and a
// rename reaches the result formulas; Cancel adds nothing.
TEST_F(WorkBookEditor, ColumnsThroughThePropertyDialog)
{
    Open(Item);
    TQsWorkColList *cols = Sheet()->GetWorkColList();
    cols->Column(4)->SetExpr(QStringLiteral("[参数1]*[参数2]"));
    const auto answer = [](const QString &Name) {
        QsTest::WhenModal([Name](QWidget *Modal) {
            auto *dialog = qobject_cast<TfrmColProperty *>(Modal);
            ASSERT_NE(dialog, nullptr);
            dialog->NameEdit()->setText(Name);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
    };
    Click(2, 1);
    answer(QStringLiteral("参数4"));
    Editor->actColAdd->trigger();
    ASSERT_EQ(cols->Count(), 8);
    EXPECT_EQ(cols->Column(4)->GetCode(), QStringLiteral("参数4"));
    EXPECT_EQ(cols->Column(4)->GetColType(), ctParam);
    EXPECT_EQ(Grid()->Col(), 5);   // the cursor on the new column
    EXPECT_EQ(Grid()->GetTitleText(5, 0), QStringLiteral("参数4"));

    Click(3, 1);
    answer(QStringLiteral("宽"));
    Editor->actColInsert->trigger();
    ASSERT_EQ(cols->Count(), 9);
    EXPECT_EQ(cols->Column(2)->GetCode(), QStringLiteral("宽"));
    EXPECT_EQ(cols->Column(3)->GetCode(), QStringLiteral("参数2"));

    // A code that differs only in case from another is refused by the dialog; Cancel then.
    Click(2, 1);
    QsTest::WhenModal([](QWidget *Modal) {
        auto *dialog = qobject_cast<TfrmColProperty *>(Modal);
        ASSERT_NE(dialog, nullptr);
        dialog->NameEdit()->setText(QStringLiteral("参数4"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        dialog->reject();
    });
    Editor->actColEdit->trigger();
    EXPECT_EQ(cols->Column(1)->GetCode(), QStringLiteral("参数1"));

    answer(QStringLiteral("长"));
    Editor->actColEdit->trigger();
    EXPECT_EQ(cols->Column(1)->GetCode(), QStringLiteral("长"));
    EXPECT_EQ(cols->FindByCode(QStringLiteral("结果1"))->GetExpr(), QStringLiteral("[长]*[参数2]"));
    EXPECT_EQ(Grid()->GetTitleText(2, 0), QStringLiteral("长"));
    // Every row keeps one cell per column, bound in column order.
    for (int r = 0; r < Sheet()->GetWorkRowList()->Count(); ++r) {
        const TQsWorkCellList *cells = Sheet()->GetWorkRowList()->Row(r)->GetWorkCellList();
        ASSERT_EQ(cells->Count(), cols->Count());
        for (int c = 0; c < cells->Count(); ++c)
            EXPECT_EQ(cells->Cell(c)->GetWorkCol(), cols->Column(c));
    }
}

// A new table: without linked items after a question; with them the choice dialog, whose
// second choice starts a new book and leaves the old one with its items.
TEST_F(WorkBookEditor, NewTableAsksOrOffersTheChoice)
{
    Open(Item);
    TypeIntoCell(2, 1, QStringLiteral("3"));
    Messages.Answer({mrNo});
    Editor->actNewWorkBook->trigger();
    EXPECT_EQ(Expr(0, 1), QStringLiteral("3"));
    Messages.Answer({mrYes});
    Editor->actNewWorkBook->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("确定要新建表格并清空原表格的数据吗？"));
    EXPECT_EQ(Expr(0, 1), QString());
    Editor->actExit->trigger();   // asks (modified) and takes the default No: still open
    Messages.Answer({mrYes});
    Editor->actExit->trigger();

    TQsWorkBook *book = LinkedBook();
    Open(Item);
    QsTest::WhenModal([](QWidget *Modal) {
        auto *choice = qobject_cast<TfrmRadio *>(Modal);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->windowTitle(), QStringLiteral("新建空表格"));
        EXPECT_EQ(choice->Items(), QStringList({QStringLiteral("覆盖原表格子目"), QStringLiteral("新增表格子目")}));
        EXPECT_EQ(choice->ItemIndex(), 0);
        choice->Button(1)->click();
        QTest::mouseClick(choice->YesButton(), Qt::LeftButton);
    });
    Editor->actNewWorkBook->trigger();
    ASSERT_NE(Editor->Book(), book);
    EXPECT_EQ(Books()->Count(), 2);
    EXPECT_EQ(Sheet()->GetWorkColList()->Count(), 7);
    EXPECT_EQ(book->GetFirstSheet()->GetName(), QStringLiteral("墙"));
    // Generated items of the new book are appended; the old book keeps its item.
    TypeIntoFormulaBox(5, 1, QStringLiteral("2"));
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_EQ(SectionNames().last(), QStringLiteral("结果1"));
    EXPECT_EQ(SectionNames().size(), 4);
    EXPECT_EQ(book->IndexOfLinkedItem(Item), 0);
}

// The popup menu follows the selection: rows hide the column items, columns the row
// items; the paste item shows only over a notes or parameter cell with a block on the
// clipboard.
TEST_F(WorkBookEditor, PopupMenuFollowsTheSelection)
{
    Open(Item);
    Clip.setData(QStringLiteral("application/x-qt-windows-mime;value=\"Biff8\""), QByteArray("x"));
    Clip.setText(QStringLiteral("1\t2\r\n"));
    Click(0, 1, Qt::RightButton);
    Editor->PreparePopupMenu();
    EXPECT_TRUE(Editor->mnuDeleteRow->isVisible());
    EXPECT_FALSE(Editor->mnuAddCol->isVisible());
    EXPECT_FALSE(Editor->mnuEditFormula->isVisible());
    Click(3, 0, Qt::RightButton);
    Editor->PreparePopupMenu();
    EXPECT_FALSE(Editor->mnuDeleteRow->isVisible());
    EXPECT_TRUE(Editor->mnuAddCol->isVisible());
    EXPECT_TRUE(Editor->mnuPasteExcel->isVisible());
    Click(1, 2, Qt::RightButton);   // a notes cell: a block with a label column
    Editor->PreparePopupMenu();
    EXPECT_TRUE(Editor->mnuPasteExcel->isVisible());
    EXPECT_EQ(Editor->CellRuleName(1, 1), QStringLiteral("ParamCol"));
    EXPECT_EQ(Editor->CellRuleName(2, 1), QString());
    EXPECT_EQ(Editor->CellRuleName(5, 1), QStringLiteral("ResultCol"));
    EXPECT_EQ(Editor->CellRuleName(3, 3), QStringLiteral("SumRow"));
    Click(5, 1, Qt::RightButton);   // a result cell
    Editor->PreparePopupMenu();
    EXPECT_FALSE(Editor->mnuPasteExcel->isVisible());
    EXPECT_TRUE(Editor->mnuEditFormula->isVisible());
    // Text from a text editor is pasted as a table of its own; an empty clipboard offers
    // nothing.
    Clip.clear();
    Clip.setText(QStringLiteral("1\t2"));
    Click(2, 1, Qt::RightButton);
    Editor->PreparePopupMenu();
    EXPECT_TRUE(Editor->mnuPasteExcel->isVisible());
    Clip.clear();
    Editor->PreparePopupMenu();
    EXPECT_FALSE(Editor->mnuPasteExcel->isVisible());
}

// Esc in a cell drops what was typed there: the formula box shows the cell again, and no
// later commit of the box (leaving it, 退出表格, 不含子规格) writes the dropped text.
TEST_F(WorkBookEditor, EscInACellDropsTheTypingForEveryLaterCommit)
{
    TQsWorkBook *book = LinkedBook();
    TQsWorkColList *cols = book->GetFirstSheet()->GetWorkColList();
    cols->Column(5)->SetExpr(QStringLiteral("[长]+[参数3]"));
    book->NotifyChange(nullptr, ndDown);
    book->Calculate();
    const QStringList opened = Snapshot(book->GetFirstSheet());
    const auto typeAndEscape = [this] {
        Click(4, 1);   // 参数3, empty
        Grid()->setFocus();
        QsTest::TypeText(Grid(), QStringLiteral("9"));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(Grid()->EditorMode());
        QsTest::TypeText(editor, QStringLiteral("9"));
        EXPECT_EQ(Editor->edtExpr->text(), QStringLiteral("99"));
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(Editor->isVisible());
        EXPECT_FALSE(Grid()->EditorMode());
        EXPECT_EQ(Editor->edtExpr->text(), QString());
        EXPECT_EQ(Expr(0, 3), QString());
    };

    // Into the formula box and out again.
    Open(Item);
    typeAndEscape();
    QTest::mouseClick(Editor->edtExpr, Qt::LeftButton);
    Editor->edtExpr->setFocus();
    Editor->edtWorkSheetName->setFocus();
    EXPECT_EQ(Expr(0, 3), QString());
    EXPECT_EQ(Editor->Book()->GetColumnSum(QStringLiteral("结果2")), 5);
    EXPECT_FALSE(Editor->Modified());

    // 退出表格: nothing was changed, so nothing is asked and the book stays as opened.
    Editor->actExit->trigger();
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_TRUE(Messages.Shown().isEmpty());
    EXPECT_EQ(Snapshot(book->GetFirstSheet()), opened);

    // 不含子规格: the items are made from the cells as they were.
    Open(Item);
    typeAndEscape();
    Messages.Answer({mrYes});
    Editor->actGenSubItemWithoutSubspec->trigger();
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_EQ(Snapshot(book->GetFirstSheet()), opened);
    Recalculate(Project);
    ASSERT_EQ(book->LinkedItemCount(), 2);
    auto *second = dynamic_cast<TQsSubItem *>(book->GetLinkedItem(1));
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->GetQuantity(), 5);
}

// Text typed into the formula box itself is the user's: Enter commits it, and Esc there
// gives the box back the cell.
TEST_F(WorkBookEditor, EscInTheFormulaBoxRestoresItAndEnterCommits)
{
    LinkedBook();
    Open(Item);
    Click(2, 1);
    Editor->edtExpr->setFocus();
    Editor->edtExpr->selectAll();
    QsTest::TypeText(Editor->edtExpr, QStringLiteral("7"));
    QTest::keyClick(Editor->edtExpr, Qt::Key_Escape);
    EXPECT_TRUE(Editor->isVisible());
    EXPECT_EQ(Editor->edtExpr->text(), QStringLiteral("3"));
    Editor->edtWorkSheetName->setFocus();
    EXPECT_EQ(Expr(0, 1), QStringLiteral("3"));
    EXPECT_FALSE(Editor->Modified());
    TypeIntoFormulaBox(2, 1, QStringLiteral("7"));
    EXPECT_EQ(Expr(0, 1), QStringLiteral("7"));
    EXPECT_EQ(Editor->Book()->GetColumnSum(QStringLiteral("结果1")), 38);
}

// A paste into the formula box, by the keys or by its menu's 粘贴, over the box's text:
// one cell goes in (its line end dropped), also one copied only as an HTML table; several
// cells, in text or in a table, and a clipboard without text are refused with the grids'
// messages, and the box and the cell keep what they had.
TEST_F(WorkBookEditor, TheFormulaBoxTakesOnePastedValueAndRefusesSeveral)
{
    const QString refusal = QStringLiteral("剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。");
    const QString noText = QStringLiteral("剪贴板中没有可以粘贴的文字。内容未粘贴。");
    const auto table = [](const char *Rows) {
        return QStringLiteral("<table>") + QString::fromLatin1(Rows) + QStringLiteral("</table>");
    };
    const struct
    {
        const char *Name;
        QString Text; // null for no text form
        QString Html; // null for none
        bool Picture;
        QString Stored; // the cell's expression after Enter
        QString Message;
    } cases[] = {
        {"two cells", QStringLiteral("1\t2"), {}, false, QStringLiteral("3"), refusal},
        {"two rows of two cells", QStringLiteral("5.5\t6\r\n7\t8.25\r\n"), {}, false, QStringLiteral("3"), refusal},
        {"a column", QStringLiteral("3\n4"), {}, false, QStringLiteral("3"), refusal},
        {"one spreadsheet cell", QStringLiteral("4.5\r\n"), {}, false, QStringLiteral("4.5"), {}},
        {"a table of one cell only", {}, table("<tr><td>2*6</td></tr>"), false, QStringLiteral("2*6"), {}},
        {"a table of two cells only", {}, table("<tr><td>1</td><td>2</td></tr>"), false, QStringLiteral("3"), refusal},
        {"a picture only", {}, {}, true, QStringLiteral("3"), noText},
    };
    // The paste as the user gives it: Ctrl+V, or the box's context menu and its 粘贴.
    const std::function<void(QLineEdit *)> ways[] = {
        [](QLineEdit *Box) { QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier); },
        [](QLineEdit *Box) {
            // Shared: the timer must not outlive what it writes to, should the menu not run it.
            auto picked = std::make_shared<bool>(false);
            QTimer::singleShot(0, Box, [picked] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                for (QAction *action : menu->actions())
                    if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
                        EXPECT_TRUE(action->isEnabled());
                        *picked = true;
                        menu->close();
                        action->trigger();
                    }
                if (!*picked)
                    menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, Box->rect().center(), Box->mapToGlobal(Box->rect().center()));
            QApplication::sendEvent(Box, &event);
            EXPECT_TRUE(*picked) << "no 粘贴 in the box's menu";
        },
    };
    LinkedBook();
    Open(Item);
    QLineEdit *box = Editor->edtExpr;
    for (const auto &way : ways)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Name);
            Sheet()->GetWorkRowList()->Row(0)->GetWorkCellList()->SetCellExpr(1, QStringLiteral("3"));
            Click(2, 1);
            ASSERT_EQ(box->text(), QStringLiteral("3"));
            QTest::mouseClick(box, Qt::LeftButton);
            box->setFocus();
            box->selectAll();
            QsTest::SetClipboard(c.Text, c.Html, c.Picture);
            Messages.Clear();
            way(box);
            EXPECT_EQ(Messages.Texts(), c.Message.isEmpty() ? QStringList{} : QStringList{c.Message});
            EXPECT_EQ(box->text(), c.Message.isEmpty() ? c.Stored : QStringLiteral("3"));
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_EQ(Expr(0, 1), c.Stored);
        }
    QGuiApplication::clipboard()->clear();
}

// The expression editor's list keeps its selection to itself: Ctrl+A there and 取消 leave
// the sheet's columns unselected, and 删除列 then deletes the one column of the cursor.
TEST_F(WorkBookEditor, TheExpressionEditorsListSelectionIsItsOwn)
{
    Open(Item);
    TQsWorkColList *cols = Sheet()->GetWorkColList();
    Click(5, 1);
    bool shown = false;
    QsTest::WhenModal([&shown](QWidget *Modal) {
        auto *dialog = qobject_cast<TfrmModiExpr *>(Modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        dialog->ParamGrid()->setFocus();
        QTest::keyClick(dialog->ParamGrid(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(dialog->ParamGrid()->GetRowSelected(1));
        EXPECT_TRUE(dialog->ParamGrid()->GetRowSelected(6));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseDClick(Editor->edtExpr, Qt::LeftButton);
    ASSERT_TRUE(shown);
    for (int i = 0; i < cols->Count(); ++i)
        EXPECT_FALSE(cols->Column(i)->GetSelected()) << i;
    EXPECT_NE(Editor->CellRuleName(3, 0), QStringLiteral("selected"));

    Click(3, 1);
    ASSERT_EQ(Editor->SelectedCols().size(), 1);
    Messages.Answer({mrYes});
    Editor->actColDelete->trigger();
    ASSERT_EQ(cols->Count(), 6);
    EXPECT_EQ(cols->FindByCode(QStringLiteral("参数2")), nullptr);
    EXPECT_NE(cols->FindByCode(QStringLiteral("结果3")), nullptr);
}

// An item whose symbol others read gives it to the first generated item: the reader keeps
// its value; the question names what cannot be kept.
TEST_F(WorkBookEditor, GenerationHandsTheReplacedItemsSymbolOn)
{
    Item->SetSymbol(QStringLiteral("墙面积"));
    TQsSubSpec *spec = AddSubSpec(Item, QStringLiteral("1"), QStringLiteral("墙段"));
    TQsSubItem *reader = AddQuota(Section, QStringLiteral("抹灰"), QStringLiteral("墙面积*2"));
    TQsSubItem *specReader = AddQuota(Section, QStringLiteral("勾缝"), QStringLiteral("墙段+1"));
    Q_UNUSED(spec);
    Recalculate(Project);
    LinkedBook();
    Open(Item);
    Messages.Answer({mrYes});
    Editor->actGenSubItemWithoutSubspec->trigger();
    ASSERT_FALSE(Messages.Shown().isEmpty());
    EXPECT_EQ(Messages.Shown().first().Text,
              QStringLiteral("该操作会覆盖原有的子目，是否确定？\r\n\r\n原子目的符号[墙面积]由生成的第一个子目接替。"
                             "\r\n下列符号将不再存在，引用它们的子目将无法计算：[墙段]（1个子目引用）"));
    EXPECT_EQ(Section->IndexOf(Item), -1);
    TQsSubItem *made = Section->Row(1);
    EXPECT_EQ(made->GetItemName(), QStringLiteral("墙结果1"));
    EXPECT_EQ(made->GetSymbol(), QStringLiteral("墙面积"));
    Recalculate(Project);
    EXPECT_DOUBLE_EQ(made->GetQuantity(), 22);
    EXPECT_DOUBLE_EQ(reader->GetQuantity(), 44);
    EXPECT_NE(specReader->ReadCalcError(), QsCheckErr::ceCorrect);
}

// ---- Pasting spreadsheet cells ----------------------------------------------------------

TEST(SheetPaste, SplittingAndValues)
{
    using QsSheetPaste::SplitText;
    EXPECT_EQ(SplitText(QString(), QStringLiteral("\t")), QStringList());
    EXPECT_EQ(SplitText(QStringLiteral("a\tb\t"), QStringLiteral("\t")), QStringList({"a", "b"}));
    EXPECT_EQ(SplitText(QStringLiteral("a\t\tb"), QStringLiteral("\t")), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitText(QStringLiteral("\t"), QStringLiteral("\t")), QStringList({""}));
    EXPECT_EQ(QsSheetPaste::TextValues(QStringLiteral("1\t2\r\n3\t4\r\n")),
              QList<QStringList>({{"1", "2"}, {"3", "4"}}));
    EXPECT_EQ(QsSheetPaste::TextValues(QStringLiteral("1\t2\n3\n")), QList<QStringList>({{"1", "2"}, {"3"}}));
    const struct
    {
        const char *Value;
        const char *Expr;
    } values[] = {{"12", "12"},
                  {"2.50", "2.5"},
                  {" -3 ", "-3"},
                  {"1,234.5", "1234.5"},
                  {"1,234,567.891", "1234567.891"},
                  {"-1,234", "-1234"},
                  {"12,345.", "12345"},
                  {"1,23", ""},
                  {"1234,567", ""},
                  {"1,,234", ""},
                  {",234", ""},
                  {"50%", ""},
                  {"墙", ""},
                  {"1e3", "1000"},
                  {"", ""}};
    for (const auto &row : values)
        EXPECT_EQ(QsSheetPaste::PastedExpr(QString::fromUtf8(row.Value)), QString::fromUtf8(row.Expr)) << row.Value;
    // What the cells of an HTML table show: tags dropped, references read, blanks run
    // together, a cell spanning columns followed by empty places.
    EXPECT_EQ(QsSheetPaste::HtmlCellTexts(QStringLiteral(
                  "<table><tr><td class=x><font face=\"宋体\">外 &amp; 内</font></td><td>1,234.50</td></tr>"
                  "<tr><td>a<br>b</td><td colspan=\"2\">&#x5899;&#20307;&nbsp;</td><td>&bogus; &lt;3</td></tr>"
                  "<tr><td>\n  &nbsp; </td></tr></table>")),
              (QList<QStringList>{{QStringLiteral("外 & 内"), QStringLiteral("1,234.50")},
                                  {QStringLiteral("a b"), QStringLiteral("墙体"), QString(), QStringLiteral("&bogus; <3")},
                                  {QString()}}));
    EXPECT_EQ(QsSheetPaste::WindowsFormatName(QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\"")),
              QStringLiteral("XML Spreadsheet"));
    EXPECT_EQ(QsSheetPaste::WindowsFormatName(
                  QStringLiteral("application/x-openoffice-biff-12;windows_formatname=\"Biff12\"")),
              QStringLiteral("Biff12"));
    EXPECT_EQ(QsSheetPaste::WindowsFormatName(QStringLiteral("text/plain")), QString());
}

// The three forms a spreadsheet puts a block in: the size from XML Spreadsheet, else from
// the HTML table, the values from the tab-separated text.
class SheetPasteForms : public WorkBookEditor
{
protected:
    // A sheet of one notes and three parameter columns: the default book.
    void PasteOnSecondParam()
    {
        Open(Item);
        Click(3, 1);
        ASSERT_TRUE(Editor->CanPasteExcel());
        Editor->actPasteExcelExecute();
    }
    void ExpectBlockInParams2To5()
    {
        const TQsWorkColList *cols = Sheet()->GetWorkColList();
        EXPECT_EQ(Sheet()->CountOfType(ctParam), 5);
        EXPECT_EQ(cols->Column(4)->GetCode(), QStringLiteral("参数4"));
        EXPECT_EQ(cols->Column(5)->GetCode(), QStringLiteral("参数5"));
        EXPECT_EQ(cols->Column(5)->GetDigits(), QsNoRoundingDigits);
        ASSERT_EQ(Sheet()->GetWorkRowList()->Count(), 3);
        EXPECT_EQ(Expr(0, 2), QStringLiteral("1"));
        EXPECT_EQ(Expr(0, 5), QStringLiteral("4"));
        EXPECT_EQ(Expr(1, 3), QStringLiteral("2.5"));
        EXPECT_EQ(Expr(1, 4), QString());   // an empty cell empties its target
        EXPECT_EQ(Expr(2, 2), QStringLiteral("1234.5"));
        EXPECT_EQ(Expr(2, 5), QStringLiteral("12"));
        EXPECT_EQ(Expr(0, 1), QString());   // left of the block nothing changes
        EXPECT_EQ(Grid()->ColCount(), 1 + 9);
        EXPECT_EQ(Grid()->Row(), 1);
        EXPECT_EQ(Grid()->Col(), 3);
        EXPECT_TRUE(Editor->Modified());
    }
    const QString Text = QStringLiteral("1\t2\t3\t4\r\n5\t2.5\t\t7\r\n1,234.5\t0\t9\t12\r\n");
};

TEST_F(SheetPasteForms, XmlSpreadsheetGivesTheSize)
{
    Clip.setData(QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\""),
                 QByteArray("<?xml version=\"1.0\"?><Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
                            "<Worksheet ss:Name=\"Sheet1\"><Table ss:ExpandedColumnCount=\"4\" ss:ExpandedRowCount=\"3\">"
                            "</Table></Worksheet></Workbook>"));
    Clip.setText(Text);
    PasteOnSecondParam();
    ExpectBlockInParams2To5();
}

TEST_F(SheetPasteForms, HtmlTableGivesTheSizeAndClearsTheBlock)
{
    Clip.setHtml(QStringLiteral("<html><body><table><tr><td>1</td><td>2</td><td>3</td><td>4</td></tr>"
                                "<tr><td>5</td><td>2.5</td><td>墙</td><td>7</td></tr>"
                                "<tr><td>x</td><td>0</td><td>9</td><td>12</td></tr></table></body></html>"));
    Clip.setText(Text);
    Open(Item);
    Sheet()->GetWorkRowList()->Row(1)->GetWorkCellList()->SetCellExpr(3, QStringLiteral("99"));
    Click(3, 1);
    ASSERT_TRUE(Editor->CanPasteExcel());
    Editor->pmWorkBook->show();
    Editor->mnuPasteExcel->trigger();
    Editor->pmWorkBook->hide();
    ExpectBlockInParams2To5();
    int rows = 0;
    int cols = 0;
    QsSheetPaste::HtmlTableSize(QStringLiteral("<table><tr><td>1</td></tr><tr><td>1</td><td>2</td></tr></table>"), rows, cols);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 2);
}

TEST_F(SheetPasteForms, TextAloneWithABiffFormat)
{
    Clip.setData(QStringLiteral("application/x-openoffice-biff-8;windows_formatname=\"Biff8\""), QByteArray("x"));
    Clip.setText(Text);
    PasteOnSecondParam();
    ExpectBlockInParams2To5();
}

// A form that claims far more than the text holds: the block is what the text fills. Pasted
// with Ctrl+V from the system clipboard, as a user does.
TEST_F(SheetPasteForms, AClaimedHugeBlockGrowsTheSheetOnlyByTheText)
{
    Editor->OnClipboardData = nullptr;
    auto *data = new QMimeData();
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\""),
                  QByteArray("<?xml version=\"1.0\"?><Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
                             "<Worksheet ss:Name=\"Sheet1\"><Names/><Table ss:ExpandedColumnCount=\"20000\" "
                             "ss:ExpandedRowCount=\"1000000\"></Table></Worksheet></Workbook>"));
    data->setText(Text);
    QApplication::clipboard()->setMimeData(data);
    Open(Item);
    Click(3, 1);
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
    ExpectBlockInParams2To5();
    EXPECT_TRUE(Messages.Shown().isEmpty());
    QApplication::clipboard()->clear();
}

// What other spreadsheets and text editors put on the system clipboard, pasted with Ctrl+V
// on the editor at the sizes of a laptop's and an old office monitor's screen: the number a
// spreadsheet keeps beside its shown text, a text table alone, and the refusals that say why.
class SheetPasteFromTheDesktop : public SheetPasteForms, public ::testing::WithParamInterface<QSize>
{
protected:
    void SetUp() override
    {
        SheetPasteForms::SetUp();
        Editor->OnClipboardData = nullptr;
        Editor->resize(GetParam());
    }
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        SheetPasteForms::TearDown();
    }
    // The clipboard's content, replaced as a copy in another program replaces it.
    static void Copy(const QString &Text, const QString &Html = QString())
    {
        auto *data = new QMimeData();
        if (!Text.isEmpty())
            data->setText(Text);
        if (!Html.isEmpty())
            data->setHtml(Html);
        QApplication::clipboard()->setMimeData(data);
    }
    void PasteAt(int GridCol, int GridRow)
    {
        Click(GridCol, GridRow);
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
    }
};

INSTANTIATE_TEST_SUITE_P(Screens, SheetPasteFromTheDesktop, ::testing::Values(QSize(1366, 768), QSize(1024, 768)),
                         [](const ::testing::TestParamInfo<QSize> &Info) {
                             return std::to_string(Info.param.width()) + "x" + std::to_string(Info.param.height());
                         });

TEST_P(SheetPasteFromTheDesktop, AShownNumberIsPastedAsShownAndTheSpreadsheetsOwnValueStandsForOtherTexts)
{
    // Two rows of a spreadsheet: thousands separators, a percentage, a rounded display, an
    // empty cell, and a cell spanning two columns.
    const QString html = QStringLiteral(
        "<html><body><table cellspacing=\"0\" border=\"0\"><colgroup width=\"85\"></colgroup>"
        "<tr><td height=\"17\" align=\"right\" sdval=\"1234.5\" sdnum=\"2052;0;#,##0.00\">1,234.50</td>"
        "<td align=\"right\" sdval=\"0.5\" sdnum=\"2052;0;0%\">50%</td>"
        "<td align=\"right\" SDVAL=\"3.14159\" sdnum=\"2052;0;0.00\">3.14</td></tr>"
        "<tr><td></td><td colspan=2 align=\"right\" sdval=\"-2000\">(2,000)</td></tr>"
        "</table></body></html>");
    const QString text = QStringLiteral("1,234.50\t50%\t3.14\n\t(2,000)\t\n");
    Open(Item);
    Copy(text, html);
    PasteAt(2, 1);
    EXPECT_EQ(Expr(0, 1), QStringLiteral("1234.5"));
    EXPECT_EQ(Expr(0, 2), QStringLiteral("0.5"));
    EXPECT_EQ(Expr(0, 3), QStringLiteral("3.14")); // shown as 3.14: the book pastes 3.14 as well
    EXPECT_EQ(Expr(1, 1), QString());
    EXPECT_EQ(Expr(1, 2), QStringLiteral("-2000"));
    EXPECT_EQ(Expr(1, 3), QString());
    EXPECT_TRUE(Messages.Shown().isEmpty());
    // Excel's own attribute in its HTML form: x:num with the value, or bare when the
    // shown text is the number.
    Copy(QStringLiteral("1,234.50\t7\n"),
         QStringLiteral("<table><tr><td x:num=\"1234.5\">1,234.50</td><td x:num>7</td></tr></table>"));
    PasteAt(3, 2);
    EXPECT_EQ(Expr(1, 2), QStringLiteral("1234.5"));
    EXPECT_EQ(Expr(1, 3), QStringLiteral("7"));
    // Values unquoted or in single quotation marks; a cell spanning three columns, the places
    // it covers without a value.
    EXPECT_EQ(QsSheetPaste::HtmlRawValues(QStringLiteral("<table><tr><td sdval=1.5>1.50</td><td>a</td>"
                                                         "<td colspan=\"3\" sdval='2'>2</td></tr></table>")),
              (QList<QStringList>{{QStringLiteral("1.5"), QString(), QStringLiteral("2"), QString(), QString()}}));
}


// Blocks as the spreadsheets put them on the clipboard as HTML: every cell's shown text and
// raw value where it stands in the table as a browser lays it out.
TEST(SheetPasteHtml, EveryCellStandsWhereTheTableShowsIt)
{
    const struct
    {
        const char *Case;
        const char *Html;
        QList<QStringList> Texts;
        QList<QStringList> Raw;
    } cases[] = {
        {"a label merged down two rows, two decimals shown (LibreOffice)",
         "<table cellspacing=\"0\" border=\"0\"><colgroup width=\"85\"></colgroup><tr>"
         "<td rowspan=\"2\" height=\"34\" align=\"left\" valign=middle>基础</td>"
         "<td align=\"right\" sdval=\"3.125\" sdnum=\"2052;0;0.00\">3.13</td>"
         "<td align=\"right\" sdval=\"4.5\" sdnum=\"2052;0;0.00\">4.50</td></tr>"
         "<tr><td align=\"right\" sdval=\"1.255\" sdnum=\"2052;0;0.00\">1.26</td>"
         "<td align=\"right\" sdval=\"2\" sdnum=\"2052;0;0.00\">2.00</td></tr></table>",
         {{"基础", "3.13", "4.50"}, {"", "1.26", "2.00"}},
         {{"", "3.125", "4.5"}, {"", "1.255", "2"}}},
        {"header cells and no closing tags (Excel, HTML's own leave-outs)",
         "<table border=0 x:str><col width=72><tr height=18><th>名称<th>长<tr><td>墙<td class=xl65 x:num=\"2.345\">2.35"
         "<tr><td>柱<td x:num>3</table>",
         {{"名称", "长"}, {"墙", "2.35"}, {"柱", "3"}},
         {{"", ""}, {"", "2.345"}, {"", ""}}},
        {"a cell over two rows and two columns in the middle",
         "<table><tr><td>a<td rowspan=2 colspan=2 x:num=\"7\">b<td>c<tr><td>d<td>e</table>",
         {{"a", "b", "", "c"}, {"d", "", "", "e"}},
         {{"", "7", "", ""}, {"", "", "", ""}}},
        {"the last column covered from the row above",
         "<table><tr><td>a</td><td rowspan=\"2\">b</td></tr><tr><td>c</td></tr></table>",
         {{"a", "b"}, {"c", ""}},
         {{"", ""}, {"", ""}}},
        {"a span ends with its row group; a zero span fills it",
         "<table><thead><tr><td rowspan=3>h<td>x</thead><tbody><tr><td rowspan=0>y<td>z<tr><td>w</tbody></table>",
         {{"h", "x"}, {"y", "z"}, {"", "w"}},
         {{"", ""}, {"", ""}, {"", ""}}},
        {"a table inside a cell is that cell's text",
         "<table><tr><td>外<table><tr><td>内1<td>内2</table></td><td>2</td></tr></table>",
         {{"外 内1 内2", "2"}},
         {{"", ""}}},
        {"the Windows clipboard's header, a charset it does not have, comments and styles",
         "Version:0.9\r\nStartHTML:00000097\r\n<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">"
         "<style>td {mso-number-format:General}</style></head><body><!--StartFragment-->"
         "<table><tr><td>混凝土<!-- a note --></td><td x:num=\"1234.5\">1,234.50</td></tr></table><!--EndFragment--></body></html>",
         {{"混凝土", "1,234.50"}},
         {{"", "1234.5"}}},
        {"no table", "<p>1\t2</p>", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const QString html = QString::fromUtf8(c.Html);
        EXPECT_EQ(QsSheetPaste::HtmlCellTexts(html), c.Texts);
        EXPECT_EQ(QsSheetPaste::HtmlRawValues(html), c.Raw);
        int rows = -1;
        int cols = -1;
        QsSheetPaste::HtmlTableSize(html, rows, cols);
        EXPECT_EQ(rows, c.Texts.size());
        EXPECT_EQ(cols, c.Texts.isEmpty() ? 0 : c.Texts.first().size());
    }
}

// The block of the cases above pasted from the notes column: a merged label, header cells
// and left-out closing tags put every value in the cell it stood in, as shown.
TEST_P(SheetPasteFromTheDesktop, MergedCellsAndLeftOutTagsPutEveryValueWhereItStood)
{
    Open(Item);
    // LibreOffice: the text form and the HTML; the label covers the second row's first cell.
    Copy(QStringLiteral("基础\t3.13\t4.50\n\t1.26\t2.00\n"),
         QStringLiteral("<table><tr><td rowspan=\"2\">基础</td><td sdval=\"3.125\">3.13</td><td sdval=\"4.5\">4.50</td></tr>"
                        "<tr><td sdval=\"1.255\">1.26</td><td sdval=\"2\">2.00</td></tr></table>"));
    PasteAt(1, 1);
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    const QList<QStringList> merged{{"基础", "3.13", "4.5"}, {"", "1.26", "2"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Expr(r, c), merged[r][c]) << r << "," << c;

    // A web page's or an old spreadsheet's HTML alone: header cells, no closing tags, a
    // label over two rows, a percentage and a bracketed negative kept beside their shown text.
    Copy(QString(), QStringLiteral("<table><tr><th>墙<td x:num=\"2.345\">2.35<td x:num=\"0.5\">50%"
                                   "<tr><td rowspan=2>柱<td x:num=1.5>1.50<td>3<tr><td>4<td x:num=\"-2000\">(2,000)</table>"));
    PasteAt(1, 1);
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    ASSERT_EQ(Sheet()->GetWorkRowList()->Count(), 3);
    const QList<QStringList> bare{{"墙", "2.35", "0.5"}, {"柱", "1.5", "3"}, {"", "4", "-2000"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Expr(r, c), bare[r][c]) << r << "," << c;
}

// One copied cell (12.345 shown as 12.3) gives one value wherever it goes: the calculation
// book's cell editor, a parameter cell of the work book by the block paste and by a paste
// into its open cell editor.
TEST_P(SheetPasteFromTheDesktop, ACopiedCellGivesTheValueItShowsEverywhere)
{
    const QString html = QStringLiteral("<table><tr><td sdval=\"12.345\" sdnum=\"2052;0;0.0\">12.3</td></tr></table>");
    Copy(QStringLiteral("12.3\n"), html);
    QString text;
    EXPECT_TRUE(QsSheetPaste::OneValuePasteText(QApplication::clipboard()->mimeData(), text));
    EXPECT_EQ(text, QStringLiteral("12.3"));
    Open(Item);
    PasteAt(2, 1);
    EXPECT_EQ(Expr(0, 1), QStringLiteral("12.3"));
    // Typed over in the open editor of 参数2, the paste taking the selection.
    Click(3, 1);
    Grid()->setFocus();
    QsTest::TypeText(Grid(), QStringLiteral("9"));
    ASSERT_TRUE(Grid()->EditorMode());
    QWidget *cell = QApplication::focusWidget();
    ASSERT_EQ(cell, Grid()->InplaceEditor());
    QTest::keyClick(cell, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Grid()->InplaceEditor()->text(), QStringLiteral("12.3"));
    QTest::keyClick(Grid()->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(Expr(0, 2), QStringLiteral("12.3"));
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
}

TEST_P(SheetPasteFromTheDesktop, ATextTableIsPastedAndEveryRefusalSaysWhy)
{
    Open(Item);
    EXPECT_EQ(Editor->size(), GetParam());
    // A text editor's table, lines ending in "\n": the values go into the parameter
    // columns from the current one, the sheet grows by the rows and columns it needs.
    Copy(QStringLiteral("1\t2\t3\n4.5\t\t6\n7\n"));
    PasteAt(3, 1);
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    ASSERT_EQ(Sheet()->GetWorkRowList()->Count(), 3);
    EXPECT_EQ(Sheet()->CountOfType(ctParam), 4);
    EXPECT_EQ(Expr(0, 2), QStringLiteral("1"));
    EXPECT_EQ(Expr(0, 4), QStringLiteral("3"));
    EXPECT_EQ(Expr(1, 2), QStringLiteral("4.5"));
    EXPECT_EQ(Expr(1, 3), QString());
    EXPECT_EQ(Expr(2, 2), QStringLiteral("7"));
    EXPECT_EQ(Grid()->Row(), 1);
    EXPECT_EQ(Grid()->Col(), 3);
    EXPECT_TRUE(Editor->Modified());

    // Refused with the reason, the sheet as it was.
    const QStringList before = Snapshot(Sheet());
    const int resultCol = 1 + Sheet()->CountOfType(ctNotes) + Sheet()->CountOfType(ctParam);
    const struct
    {
        const char *Name;
        QString Text;
        int GridCol, GridRow;
        QString Message;
        QString Html = {};
    } refusals[] = {
        {"a result cell", QStringLiteral("1\t2"), resultCol, 1,
         QStringLiteral("表格数据只能粘贴到注释列和参数列，请先选中注释列或参数列中的单元格。")},
        {"the total row", QStringLiteral("1\t2"), 2, 4, QStringLiteral("请先选中注释列或参数列中要粘贴到的单元格。")},
        {"texts for parameter columns", QStringLiteral("墙体\t砖\n"), 2, 1,
         QStringLiteral("“墙体”不是数字，不能粘贴到第1行的“参数1”：参数列只能粘贴数字。（共有2个单元格不能粘贴。）"
                        "\r\n表格未粘贴，原有的数据未改变。")},
        {"a thousands separator out of place", QStringLiteral("5\n1,23\t5"), 2, 1,
         QStringLiteral("“1,23”不是数字，不能粘贴到第2行的“参数1”：参数列只能粘贴数字。\r\n表格未粘贴，原有的数据未改变。")},
        {"empty values only", QStringLiteral("\t\t\n"), 2, 1, QStringLiteral("剪贴板中没有可粘贴的内容。")},
        {"an empty clipboard", QString(), 2, 1, QStringLiteral("剪贴板中没有可粘贴的表格数据。")},
        {"a table without cells", QString(), 2, 1, QStringLiteral("剪贴板中没有可粘贴的内容。"),
         QStringLiteral("<table></table>")},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.Name);
        Messages.Clear();
        Copy(refusal.Text, refusal.Html);
        PasteAt(refusal.GridCol, refusal.GridRow);
        EXPECT_EQ(Messages.Texts(), QStringList{refusal.Message});
        EXPECT_EQ(Snapshot(Sheet()), before);
    }
}

// Ctrl+V into a cell editor that is open with a value typed and selected, as a user pastes
// over it: several cells go in as the block they are, whatever parts them, one cell
// replaces the selection; what cannot be taken is refused with the cell named, the sheet
// and the editor as they were.
TEST_P(SheetPasteFromTheDesktop, PastesIntoAnOpenCellEditorAreNeverJoined)
{
    struct TCell
    {
        int Row, Col;
        const char *Expr;
    };
    const QString refusedL1 = QStringLiteral("“L1”不是数字，不能粘贴到第1行的“参数1”：参数列只能粘贴数字。"
                                             "（共有2个单元格不能粘贴。）\r\n表格未粘贴，原有的数据未改变。");
    const struct
    {
        const char *Name;
        QString Text;
        QString Html;
        int GridCol;
        QString Message;      // empty: pasted without a word
        QString EditorText;   // the open editor's text after the paste; empty: closed
        std::vector<TCell> Cells;
    } cases[] = {
        {"two cells parted by a tab", QStringLiteral("2.5\t4"), {}, 2, {}, {}, {{0, 1, "2.5"}, {0, 2, "4"}}},
        {"rows of cells", QStringLiteral("5.5\t6\n7\t8.25\n"), {}, 2, {}, {},
         {{0, 1, "5.5"}, {0, 2, "6"}, {1, 1, "7"}, {1, 2, "8.25"}}},
        {"thousands separators", QStringLiteral("1,234.50\t2\r\n1,234,567.891\t4\r\n"), {}, 3, {}, {},
         {{0, 2, "1234.5"}, {0, 3, "2"}, {1, 2, "1234567.891"}, {1, 3, "4"}}},
        {"an HTML table alone", {},
         QStringLiteral("<table><tr><td x:num=\"0.35\">35%</td><td>1,234.5</td></tr><tr><td>2</td><td> 3 </td></tr></table>"),
         2, {}, {}, {{0, 1, "0.35"}, {0, 2, "1234.5"}, {1, 1, "2"}, {1, 2, "3"}}},
        {"a label column onto 注释1", QStringLiteral("L1\t4.5\t0.2\t0.4\nL2\t3.6\t0.2\t0.35\n"), {}, 1, {}, {},
         {{0, 0, "L1"}, {0, 1, "4.5"}, {0, 2, "0.2"}, {0, 3, "0.4"}, {1, 0, "L2"}, {1, 1, "3.6"}, {1, 2, "0.2"}, {1, 3, "0.35"}}},
        {"a label column onto 参数1", QStringLiteral("L1\t4.5\t0.2\t0.4\nL2\t3.6\t0.2\t0.35\n"), {}, 2, refusedL1,
         QStringLiteral("9"), {}},
        {"one spreadsheet cell with its line end", QStringLiteral("1,234.50\r\n"), {}, 2, {}, QStringLiteral("1234.5"), {}},
        {"one cell with its value beside", QStringLiteral("50%\n"),
         QStringLiteral("<table><tr><td sdval=\"0.5\">50%</td></tr></table>"), 2, {}, QStringLiteral("0.5"), {}},
        {"one label", QStringLiteral("外墙\n"), {}, 1, {}, QStringLiteral("外墙"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh default book, with values the paste must not lose: 旧 and 8 in the first
        // row, 4 in 参数2 of the second.
        Open(AddQuota(Section, QString::fromUtf8(c.Name), QStringLiteral("1")));
        TQsWorkRowList *rows = Sheet()->GetWorkRowList();
        rows->Row(0)->GetWorkCellList()->SetCellExpr(0, QStringLiteral("旧"));
        rows->Row(0)->GetWorkCellList()->SetCellExpr(1, QStringLiteral("8"));
        rows->Row(1)->GetWorkCellList()->SetCellExpr(2, QStringLiteral("4"));
        Sheet()->GetWorkRowList()->Row(0)->Calculate();
        Grid()->Repaint();
        Messages.Clear();
        Copy(c.Text, c.Html);
        Click(c.GridCol, 1);
        Grid()->setFocus();
        QsTest::TypeText(Grid(), QStringLiteral("9"));
        ASSERT_TRUE(Grid()->EditorMode());
        QWidget *cell = QApplication::focusWidget();
        ASSERT_EQ(cell, Grid()->InplaceEditor());
        QTest::keyClick(cell, Qt::Key_Home, Qt::ShiftModifier);
        const QStringList before = Snapshot(Sheet());
        QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Messages.Texts().join(u'|'), c.Message);
        if (!c.EditorText.isEmpty()) {
            ASSERT_TRUE(Grid()->EditorMode());
            EXPECT_EQ(Grid()->InplaceEditor()->text(), c.EditorText);
            EXPECT_EQ(Snapshot(Sheet()), before) << "nothing written while the cell is open";
            // Enter writes what the editor holds; after a refusal Esc drops the typing.
            QTest::keyClick(Grid()->InplaceEditor(), c.Message.isEmpty() ? Qt::Key_Return : Qt::Key_Escape);
            if (c.Message.isEmpty())
                EXPECT_EQ(Expr(0, c.GridCol - 1), c.EditorText);
        }
        for (const TCell &expected : c.Cells)
            EXPECT_EQ(Expr(expected.Row, expected.Col), QString::fromUtf8(expected.Expr))
                << expected.Row << "," << expected.Col;
        // The values outside the block are where they were.
        const auto outside = [&](int Row, int Col) {
            return std::none_of(c.Cells.begin(), c.Cells.end(), [&](const TCell &t) { return t.Row == Row && t.Col == Col; })
                && !(c.Message.isEmpty() && !c.EditorText.isEmpty() && Row == 0 && Col == c.GridCol - 1);
        };
        if (outside(0, 0))
            EXPECT_EQ(Expr(0, 0), QStringLiteral("旧"));
        if (outside(0, 1))
            EXPECT_EQ(Expr(0, 1), QStringLiteral("8"));
        if (outside(1, 2))
            EXPECT_EQ(Expr(1, 2), QStringLiteral("4"));
        Grid()->SetEditorMode(false);
        Editor->hide();
    }
}

// Ctrl+V on the grid and 粘贴Excel数据 with the cell editor closed: a clipboard with only an
// HTML table, a block with a label column pasted onto 注释1 from the menu, and a block that
// would reach a result column placed among the parameter columns, refused with its cell.
TEST_P(SheetPasteFromTheDesktop, BlocksOfLabelsAndHtmlAlonePasteOntoTheGrid)
{
    Open(AddQuota(Section, QStringLiteral("基础"), QStringLiteral("1")));
    Copy({}, QStringLiteral("<html><body><table><tr><td>1,234.5</td><td>&nbsp;2</td></tr>"
                            "<tr><td><b>3</b></td><td>4.25</td></tr></table></body></html>"));
    PasteAt(2, 1);
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    EXPECT_EQ(Expr(0, 1), QStringLiteral("1234.5"));
    EXPECT_EQ(Expr(0, 2), QStringLiteral("2"));
    EXPECT_EQ(Expr(1, 1), QStringLiteral("3"));
    EXPECT_EQ(Expr(1, 2), QStringLiteral("4.25"));

    Copy(QStringLiteral("L1\t4.5\t0.2\nL2\t3.6\t0.2\n"));
    Click(1, 1, Qt::RightButton);
    Editor->PreparePopupMenu();
    ASSERT_TRUE(Editor->mnuPasteExcel->isVisible());
    Editor->mnuPasteExcel->trigger();
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    EXPECT_EQ(Expr(0, 0), QStringLiteral("L1"));
    EXPECT_EQ(Expr(0, 1), QStringLiteral("4.5"));
    EXPECT_EQ(Expr(1, 0), QStringLiteral("L2"));
    EXPECT_EQ(Expr(1, 2), QStringLiteral("0.2"));
    Editor->hide();

    // A book whose 结果1 stands between 长 and 宽.
    TQsWorkSheet *sheet = LinkedBook()->GetFirstSheet();
    TQsWorkColList *cols = sheet->GetWorkColList();
    QList<TQsWorkCol *> order;
    for (int i : {0, 1, 4, 2, 3, 5, 6})
        order << cols->Column(i);
    ASSERT_TRUE(sheet->ReorderColumns(order));
    Open(Item);
    ASSERT_EQ(Sheet(), sheet);
    const QStringList before = Snapshot(Sheet());
    Copy(QStringLiteral("7\t8\n"));
    PasteAt(2, 2);
    EXPECT_EQ(Messages.Texts(),
              QStringList{QStringLiteral("第2行的“结果1”是结果列，不能粘贴“8”。\r\n表格未粘贴，原有的数据未改变。")});
    EXPECT_EQ(Snapshot(Sheet()), before);
    // An empty value there passes over the result cell, which keeps its formula.
    Messages.Clear();
    Copy(QStringLiteral("7\t\t9\n"));
    PasteAt(2, 2);
    EXPECT_TRUE(Messages.Shown().isEmpty()) << Messages.Texts().join(u'|').toStdString();
    EXPECT_EQ(Expr(1, 1), QStringLiteral("7"));
    EXPECT_EQ(Expr(1, 3), QStringLiteral("9"));
    EXPECT_EQ(Value(1, 2), QStringLiteral("63"));
}

TEST(SheetPaste, TheClaimedSizeAndWhatTheTextHolds)
{
    const struct
    {
        const char *Xml;
        int Rows;
        int Cols;
    } forms[] = {
        {"<Workbook><Worksheet><Table ss:ExpandedRowCount=\"2147483647\" ss:ExpandedColumnCount=\"16384\"/></Worksheet></Workbook>",
         2147483647, 16384},
        {"<Workbook><Worksheet><Table ss:ExpandedRowCount=\"99999999999\" ss:ExpandedColumnCount=\"-3\"/></Worksheet></Workbook>", 0, 0},
        {"<Workbook><Styles/><Worksheet><Names/><Table ss:ExpandedRowCount=\"3\" ss:ExpandedColumnCount=\"4\"/></Worksheet></Workbook>", 3, 4},
        {"<Workbook><Worksheet><Other/></Worksheet><Worksheet><Table ss:ExpandedRowCount=\"3\"/></Worksheet></Workbook>", 0, 0},
        {"<Workbook><Worksheet><Table ss:ExpandedRowCount=\"5\"", 0, 0},
        {"not xml", 0, 0},
    };
    for (const auto &form : forms) {
        int rows = -1;
        int cols = -1;
        QsSheetPaste::XmlSpreadsheetSize(QByteArray(form.Xml), rows, cols);
        EXPECT_EQ(rows, form.Rows) << form.Xml;
        EXPECT_EQ(cols, form.Cols) << form.Xml;
    }
    const struct
    {
        const char *Text;
        qint64 Rows;
        qint64 Cols;
    } texts[] = {{"", 0, 0}, {"1\t2\r\n3\r\n", 2, 2}, {"1\t\r\n", 1, 2}, {"a\n\nb\n", 3, 1}, {"\t\t\t", 1, 4}};
    for (const auto &text : texts) {
        qint64 rows = -1;
        qint64 cols = -1;
        QsSheetPaste::TextCapacity(QString::fromUtf8(text.Text), rows, cols);
        EXPECT_EQ(rows, text.Rows) << text.Text;
        EXPECT_EQ(cols, text.Cols) << text.Text;
    }
}

// A block beyond 10,000 rows is pasted only after the user agreed: No leaves the sheet as
// it was.
TEST_F(SheetPasteForms, ALargeBlockAsksFirst)
{
    QString text;
    for (int i = 0; i < 10001; ++i)
        text += QStringLiteral("1\r\n");
    Clip.setData(QStringLiteral("application/x-qt-windows-mime;value=\"Biff8\""), QByteArray("x"));
    Clip.setText(text);
    Open(Item);
    const QStringList before = Snapshot(Sheet());
    Click(3, 1);
    Messages.Answer({mrNo});
    Editor->actPasteExcel->trigger();
    EXPECT_EQ(Messages.Texts(),
              QStringList{QStringLiteral("要粘贴的数据有10001行1列，粘贴可能需要较长时间并占用大量内存，是否继续？")});
    EXPECT_EQ(Snapshot(Sheet()), before);
    Messages.Answer({mrYes});
    Editor->actPasteExcel->trigger();
    EXPECT_EQ(Sheet()->GetWorkRowList()->Count(), 10001);
    EXPECT_EQ(Expr(10000, 2), QStringLiteral("1"));
}

// The claim of 2,147,483,647 rows and 20,000 columns with a text of one line, pasted in a
// child process whose memory and processor time are bounded: it ends in time and within
// the memory, with one value written. Address-sanitized builds reserve more address space
// than any bound, so there the test only runs the paste in place.
TEST_F(SheetPasteForms, AClaimedBlockPastesWithinBoundedMemoryAndTime)
{
    Clip.setData(QStringLiteral("application/x-qt-windows-mime;value=\"XML Spreadsheet\""),
                 QByteArray("<Workbook><Worksheet><Table ss:ExpandedRowCount=\"2147483647\" "
                            "ss:ExpandedColumnCount=\"20000\"/></Worksheet></Workbook>"));
    Clip.setText(QStringLiteral("5\r\n"));
    Open(Item);
    Click(3, 1);
    const auto paste = [this] {
        Editor->actPasteExcelExecute();
        return Sheet()->GetWorkRowList()->Count() == 2 && Sheet()->CountOfType(ctParam) == 3 && Expr(0, 2) == u"5";
    };
#if defined(__SANITIZE_ADDRESS__)
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(paste());
    EXPECT_LT(clock.elapsed(), 10000);
    std::cout << "[ SKIPPED  ] the memory bound: an address-sanitized build reserves more than any bound" << std::endl;
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit memory{rlim_t(1) << 31, rlim_t(1) << 31};
        const rlimit time{10, 11};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &time);
        bool ok = false;
        try {
            ok = paste();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// An expression of 100,000 characters pasted into a parameter cell being typed in: the
// cell stores it whole.
TEST_F(WorkBookEditor, AHundredThousandCharactersPasteIntoAParameterCell)
{
    Open(Item);
    Click(2, 1);
    Grid()->setFocus();
    QsTest::TypeText(Grid(), QStringLiteral("1"));
    ASSERT_TRUE(Grid()->EditorMode());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_EQ(editor, Grid()->InplaceEditor());
    QString pasted;
    for (int i = 0; pasted.size() < 100000 - 8; ++i)
        pasted += QStringLiteral("+%1.25").arg(i % 100);
    pasted += QLatin1Char('+') + QString(100000 - pasted.size() - 1, QLatin1Char('0'));
    ASSERT_EQ(pasted.size(), 100000);
    const QString expected = QLatin1Char('1') + pasted;
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Grid()->InplaceEditor()->text(), expected);
    // The formula box follows the cell.
    EXPECT_EQ(Editor->edtExpr->text(), expected);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Expr(0, 1), expected);
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

// The sheet at the screens people use, with parameters, products and sums wider than
// their columns: every number painted, the total row's too, is whole inside its cell, and
// a sum's tool tip has the whole of it.
TEST_F(WorkBookEditor, NoNumberOfTheSheetIsPaintedCut)
{
    TQsWorkBook *book = LinkedBook();
    TQsWorkRowList *rows = book->GetFirstSheet()->GetWorkRowList();
    rows->Row(0)->GetWorkCellList()->SetCellExpr(1, QStringLiteral("9109.94893308"));
    rows->Row(0)->GetWorkCellList()->SetCellExpr(2, QStringLiteral("741.2242385"));
    rows->Row(1)->GetWorkCellList()->SetCellExpr(1, QStringLiteral("123456.789"));
    book->NotifyChange(nullptr, ndDown);
    book->Calculate();
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        Editor->resize(size);
        Open(Item);
        Grid()->viewport()->repaint();
        int numbers = 0;
        bool sumShown = false;
        const QString sum = FloatToStr(Editor->Book()->GetColumnSum(QStringLiteral("结果1")));
        for (const TPaintedText &text : PaintedTexts(Grid()->viewport())) {
            const bool mark = !text.Text.isEmpty() && text.Text == QString(text.Text.size(), QLatin1Char('#'));
            if (!mark && !IsNumberText(text.Text))
                continue;
            ++numbers;
            sumShown = sumShown || text.Text == sum || mark;
            EXPECT_TRUE(ShownWhole(text)) << text.Text.toStdString() << " at " << size.width();
        }
        EXPECT_GT(numbers, 6) << size.width();
        EXPECT_TRUE(sumShown) << sum.toStdString();
        const int totalRow = TfrmWorkBook::GridRowOf(rows->Count());
        ASSERT_TRUE(Editor->IsTotalRow(totalRow));
        QTest::mouseMove(Grid()->viewport(), Grid()->CellRect(5, totalRow).center());
        EXPECT_EQ(Grid()->viewport()->toolTip(), sum);
    }
}

} // namespace
