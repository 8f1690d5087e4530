// The work book cell of the calculation book: a click opens the work book editor over the
// item, maximised and modal; the items it generates are calculated into the project,
// which is marked modified; closing without generating changes nothing.

#include "tstProjectWindowFixture.h"

#include "fmWorkBook.h"
#include "tstCorvexGridFixture.h"
#include "qsTestSupport.h"
#include "tstQsModalDriver.h"
#include "unQsCalcBookGrid.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace {

class ProjectWorkBook : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ShowNotationRows = true;
        ShowCreatorRows = true;
        OpenWindow(WriteProject(QStringLiteral("东区.qsf")));
        Window->GetProject()->SetModified(false);
    }
    void OpenWindow(const QString &Path)
    {
        Window = std::make_unique<TfrmProject>();
        ASSERT_TRUE(Window->OpenFile(Path));
        Window->resize(1400, 700);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    void TearDown() override
    {
        Window.reset();
        ProjectWindowTest::TearDown();
    }
    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    int Col(const QString &Field) const
    {
        for (int c = 0; c < Grid()->ColCount(); ++c)
            if (Grid()->FieldOfCol(c) == Field)
                return c;
        return -1;
    }
    TQsSubItem *Item(int Index) const { return Window->ShownSubSection()->Row(Index); }
    // One field of every row of the book, as the grid's provider gives it.
    QStringList Column(const QString &Field) const
    {
        QStringList Texts;
        for (int Row = 0; Row < Window->cdpCalcBook->GetRowCount(); ++Row) {
            QString Text;
            Window->cdpCalcBook->GetText(Row, Field, Text);
            Texts << Text;
        }
        return Texts;
    }
    int HeadRow(const TObject *Of) const
    {
        return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Of));
    }
    // Clicks the work book cell of Row; Work runs in the editor while it is shown.
    void ClickWorkBookCell(int Row, std::function<void(TfrmWorkBook *)> Work)
    {
        bool ran = false;
        QsTest::WhenModal([&](QWidget *Modal) {
            auto *editor = qobject_cast<TfrmWorkBook *>(Modal);
            ASSERT_NE(editor, nullptr);
            ran = true;
            EXPECT_TRUE(editor->windowState() & Qt::WindowMaximized);
            editor->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
            Work(editor);
            if (editor->isVisible())
                editor->close();
        });
        const QRect Cell = Grid()->CellRect(Col(QStringLiteral("WorkBook")), Row);
        ASSERT_FALSE(Cell.isEmpty());
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Cell.center());
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        QTest::qWait(20);
    }
    // Two cells and a formula typed into the editor's grid and formula box.
    static void FillSheet(TfrmWorkBook *Editor)
    {
        TQsWorkSheetGrid *grid = Editor->cvgWorkSheet;
        const auto typeInto = [grid](int GridCol, int GridRow, const QString &Text) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(GridCol, GridRow).center());
            grid->setFocus();
            TypeChars(grid, Text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        typeInto(2, 1, QStringLiteral("3"));
        typeInto(3, 1, QStringLiteral("4"));
        typeInto(2, 2, QStringLiteral("5"));
        typeInto(3, 2, QStringLiteral("2"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(5, 1).center());
        Editor->edtExpr->setFocus();
        TypeChars(Editor->edtExpr, QStringLiteral("[参数1]*[参数2]"));
        QTest::keyClick(Editor->edtExpr, Qt::Key_Return);
    }

    std::unique_ptr<TfrmProject> Window;
};

TEST_F(ProjectWorkBook, AClickOnTheCellOpensTheEditorAndGeneratesIntoTheProject)
{
    TQsProject *Project = Window->GetProject();
    const int Head = HeadRow(Item(0));
    Messages.Answer({mrYes});
    ClickWorkBookCell(Head, [](TfrmWorkBook *Editor) {
        EXPECT_EQ(Editor->Sheet()->GetWorkColList()->Count(), 7);
        FillSheet(Editor);
        Editor->edtWorkSheetName->setText(QStringLiteral("墙"));
        Editor->actGenSubItemWithoutSubspec->trigger();
    });
    // The opening item gave way to the generated one, calculated as a typed expression.
    TQsSubSection *Section = Window->ShownSubSection();
    ASSERT_EQ(Section->Count(), 2);
    TQsSubItem *Made = Item(0);
    EXPECT_EQ(Made->GetItemName(), QStringLiteral("墙结果1"));
    EXPECT_DOUBLE_EQ(Made->GetQuantity(), 22);
    EXPECT_EQ(Grid()->GetCellText(Col(QStringLiteral("Quantity")), HeadRow(Made)), QStringLiteral("22"));
    EXPECT_TRUE(Project->GetModified());
    ASSERT_EQ(Project->GetWorkBookList()->Count(), 1);
    EXPECT_EQ(Made->GetWorkBook(), Project->GetWorkBookList()->GetBook(0));

    // A second opening of the generated item finds its book; leaving without changes keeps
    // the book, its items and the project's state.
    Project->SetModified(false);
    ClickWorkBookCell(HeadRow(Made), [Made](TfrmWorkBook *Editor) {
        EXPECT_EQ(Editor->Book(), Made->GetWorkBook());
        EXPECT_EQ(Editor->Sheet()->GetName(), QStringLiteral("墙"));
        Editor->actExit->trigger();
    });
    EXPECT_EQ(Project->GetWorkBookList()->Count(), 1);
    EXPECT_EQ(Item(0), Made);
    EXPECT_FALSE(Project->GetModified());
}

// The blank row for new items opens a new book; the generated items are appended, and an
// editor left without generating leaves no book in the project.
TEST_F(ProjectWorkBook, TheBlankRowAppendsAndLeavesNoOrphanBook)
{
    TQsProject *Project = Window->GetProject();
    const int Blank = Grid()->RowCount() - 1;
    Messages.Answer({mrYes});
    ClickWorkBookCell(Blank, [](TfrmWorkBook *Editor) {
        FillSheet(Editor);
        Editor->actExit->trigger();
    });
    EXPECT_EQ(Project->GetWorkBookList()->Count(), 0);
    EXPECT_EQ(Window->ShownSubSection()->Count(), 2);

    ClickWorkBookCell(Grid()->RowCount() - 1, [](TfrmWorkBook *Editor) {
        FillSheet(Editor);
        Editor->actGenSubItemWithSubspec->trigger();
    });
    ASSERT_EQ(Window->ShownSubSection()->Count(), 3);
    EXPECT_EQ(Item(0)->GetItemName(), QStringLiteral("挖土"));
    EXPECT_EQ(Item(2)->GetItemName(), QStringLiteral("结果1"));
    EXPECT_EQ(Item(2)->Count(), 2);
    EXPECT_DOUBLE_EQ(Item(2)->GetQuantity(), 22);
    EXPECT_EQ(Project->GetWorkBookList()->Count(), 1);
}

// Generating over an item whose symbol another item reads: the first generated item takes
// the symbol over, so the reader keeps a value, in the window and after saving and reopening.
TEST_F(ProjectWorkBook, TheReaderOfAReplacedItemsSymbolKeepsItsValueAfterReopening)
{
    Window.reset();
    const QString path = Folder + QStringLiteral("场地.qsf");
    {
        TQsDocument Doc;
        TQsProject *Project = Doc.GetProject();
        Project->SetName(QStringLiteral("场地"));
        TQsSubSection *Section = QsItemTree::AddSection(*Project, QStringLiteral("土方工程"));
        QsItemTree::AddQuota(Section, QStringLiteral("平整场地"), QStringLiteral("10"), QStringLiteral("平整面积"));
        QsItemTree::AddQuota(Section, QStringLiteral("人工平整场地"), QStringLiteral("平整面积"));
        QsItemTree::Recalculate(*Project);
        int NotSaved = 1;
        ASSERT_EQ(Doc.Save(path, NotSaved), 0);
    }
    OpenWindow(path);
    ASSERT_DOUBLE_EQ(Item(1)->GetQuantity(), 10);
    Messages.Answer({mrYes});
    ClickWorkBookCell(HeadRow(Item(0)), [](TfrmWorkBook *Editor) {
        FillSheet(Editor);
        Editor->actGenSubItemWithoutSubspec->trigger();
    });
    ASSERT_EQ(Window->ShownSubSection()->Count(), 2);
    EXPECT_EQ(Item(0)->GetItemName(), QStringLiteral("结果1"));
    EXPECT_EQ(Item(0)->GetSymbol(), QStringLiteral("平整面积"));
    EXPECT_DOUBLE_EQ(Item(1)->GetQuantity(), 22);
    EXPECT_EQ(Item(1)->ReadCalcError(), ceCorrect);
    ASSERT_TRUE(Window->Save());
    Window.reset();

    OpenWindow(path);
    ASSERT_EQ(Window->ShownSubSection()->Count(), 2);
    EXPECT_EQ(Item(0)->GetSymbol(), QStringLiteral("平整面积"));
    EXPECT_DOUBLE_EQ(Item(0)->GetQuantity(), 22);
    EXPECT_DOUBLE_EQ(Item(1)->GetQuantity(), 22);
    EXPECT_EQ(Item(1)->ReadCalcError(), ceCorrect);
}

// The sample project's 平整场地, replaced from its work book cell by either kind of
// generation: the editor frees the item while it is still up and then shows its box, whose
// event loop paints the book and runs the main window's idle update. The rows have gone
// over to the new item by then, and stay on it once the editor has closed.
TEST_F(ProjectWorkBook, GenerationFromTheSampleLeavesNoRowOnAFreedItem)
{
    const struct
    {
        const char *Name;
        QAction *TfrmWorkBook::*Command;
        QString Done;
        int Specs;
    } Cases[] = {
        {"without sub-specs", &TfrmWorkBook::actGenSubItemWithoutSubspec, QStringLiteral("成功生成子目（不含子规格）！"), 0},
        {"with sub-specs", &TfrmWorkBook::actGenSubItemWithSubspec, QStringLiteral("成功生成子目（含子规格）！"), 2},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Window.reset();
        const QString Path = Folder + QStringLiteral("示例工程.qsf");
        QFile::remove(Path);
        ASSERT_TRUE(QFile::copy(QsTest::ProgramDataPath(QStringLiteral("工程文件/示例工程.qsf")), Path));
        QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
        OpenWindow(Path);
        TQsSubSection *Section = Window->ShownSubSection();
        ASSERT_NE(Section, nullptr);
        int At = -1;
        for (int I = 0; I < Section->Count() && At < 0; ++I)
            if (Section->Row(I)->GetItemName() == u"平整场地")
                At = I;
        ASSERT_GE(At, 0);
        const int Count = Section->Count();
        TQsSubItem *Replaced = Section->Row(At);

        Messages.Clear();
        QStringList ShownAtTheBox;
        Messages.WhileShown = [&](const TMessageRequest &Request) {
            ReadAsAnEventLoopWould(*Window);
            if (Request.Text == Case.Done) {
                EXPECT_EQ(ItemsOfRows(*Window), ItemsOf(Section));
                ShownAtTheBox = Column(QStringLiteral("ItemName"));
            }
        };
        Messages.Answer({mrYes});
        ClickWorkBookCell(HeadRow(Replaced), [&Case](TfrmWorkBook *Editor) {
            FillSheet(Editor);
            (Editor->*Case.Command)->trigger();
        });
        Messages.WhileShown = nullptr;
        ASSERT_TRUE(Messages.Texts().contains(Case.Done)) << Messages.Texts().join(u'|').toStdString();

        // The new item in the old one's place; the rows are the sub-section's items.
        ASSERT_EQ(Section->Count(), Count);
        TQsSubItem *Made = Section->Row(At);
        EXPECT_TRUE(Made->GetItemName().endsWith(QStringLiteral("结果1"))) << Made->GetItemName().toStdString();
        EXPECT_EQ(Made->Count(), Case.Specs);
        EXPECT_DOUBLE_EQ(Made->GetQuantity(), 22);
        EXPECT_EQ(ItemsOfRows(*Window), ItemsOf(Section));
        EXPECT_TRUE(ShownAtTheBox.contains(Made->GetItemName()));
        EXPECT_FALSE(ShownAtTheBox.contains(QStringLiteral("平整场地")));
        EXPECT_EQ(Grid()->GetCellText(Col(QStringLiteral("Quantity")), HeadRow(Made)), QStringLiteral("22"));
        ReadAsAnEventLoopWould(*Window);
    }
}

} // namespace
