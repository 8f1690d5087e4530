#include "tstProjectWindowFixture.h"

#include "UnQsColorList.h"
#include "qsTestSupport.h"
#include "tstCorvexGridFixture.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcBookViewRows.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsLiveEntryPath.h"

#include <QTreeWidget>

namespace {

// A project window over a saved project, the calculation book showing its first
// sub-section with notation and blank rows, coloured by the program's colour rules.
class ProjectWindowBook : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        FSavedNotation = ShowNotationRows;
        FSavedCreator = ShowCreatorRows;
        ShowNotationRows = true;
        ShowCreatorRows = true;
        FSavedColors = GlobalColorList;
        ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
        GlobalColorList = &Colors;
    }
    void TearDown() override
    {
        Window.reset();
        GlobalColorList = FSavedColors;
        ShowNotationRows = FSavedNotation;
        ShowCreatorRows = FSavedCreator;
        ProjectWindowTest::TearDown();
    }

    void Open(const QString &Path)
    {
        Window = std::make_unique<TfrmProject>();
        ASSERT_TRUE(Window->OpenFile(Path));
        Window->resize(1400, 700);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    int Col(const QString &Field) const
    {
        for (int c = 0; c < Grid()->ColCount(); ++c)
            if (Grid()->FieldOfCol(c) == Field)
                return c;
        return -1;
    }
    QString Cell(const QString &Field, int Row) const { return Grid()->GetCellText(Col(Field), Row); }
    TQsSubItem *Item(int Index) const
    {
        TQsSubSection *Section = Window->ShownSubSection();
        return Section && Index < Section->Count() ? Section->Row(Index) : nullptr;
    }
    // The grid row of an item's first expression row (its head row).
    int HeadRow(const TObject *Item) const
    {
        return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Item));
    }
    // The background the grid paints a cell with.
    QColor Background(const QString &Field, int Row) const
    {
        TGridFont font = Grid()->GridFont();
        QColor background = Qt::magenta;
        Grid()->GetCellParams(Col(Field), Row, font, background);
        return background;
    }
    QColor RuleBackground(QStringView Kind) const
    {
        TGridFont font = Grid()->GridFont();
        QColor background = Qt::magenta;
        EXPECT_TRUE(ApplyGridCellColors(Kind, font, background, &Colors));
        return background;
    }

    TQsColorList Colors;
    std::unique_ptr<TfrmProject> Window;

private:
    bool FSavedNotation = true;
    bool FSavedCreator = true;
    TQsColorList *FSavedColors = nullptr;
};

TEST_F(ProjectWindowBook, OpeningShowsTheCalculatedBook)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    TQsCalcExprBookDataView *View = Window->CalcBookView();
    ASSERT_NE(View, nullptr);
    // Two items of one line each: notation row, head row, the item's blank row; then the
    // sub-section's blank row.
    ASSERT_EQ(View->GetRowCount(), 7);
    EXPECT_EQ(Grid()->RowCount(), 8);
    const int First = HeadRow(Item(0));
    const int Second = HeadRow(Item(1));
    EXPECT_EQ(First, 2);
    EXPECT_EQ(Second, 5);
    EXPECT_EQ(Cell(QStringLiteral("ItemName"), First), QStringLiteral("挖土"));
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), First), QStringLiteral("2×3"));
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), First), QStringLiteral("6"));
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), Second), QStringLiteral("1＋1"));
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), Second), QStringLiteral("2"));
    // The cells take the colour rules of what they show.
    EXPECT_EQ(Background(QStringLiteral("ExprNotain"), Second), RuleBackground(ColorKind::Quota));
    EXPECT_EQ(Background(QStringLiteral("ExprNotain"), Second - 1), RuleBackground(ColorKind::Notation));
    EXPECT_EQ(Background(QStringLiteral("ExprNotain"), 7), RuleBackground(ColorKind::SubItemBlank));

    // The current row's item; none on a blank row.
    Grid()->SetRow(Second);
    EXPECT_EQ(Window->CurrentBookItem(), Item(1));
    Grid()->SetRow(7);
    EXPECT_EQ(Window->CurrentBookItem(), nullptr);

    // A change of the model shows once the rows are made again: of one item, or all.
    Item(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("4*5"));
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook(Item(0));
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), First), QStringLiteral("20"));
    Item(1)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("7"));
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook();
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), Second), QStringLiteral("7"));
}

// Opening another file into the window replaces the project the rows showed: the rows of
// the old project are gone before it is, and a failed load keeps the old rows.
TEST_F(ProjectWindowBook, TheRowsFollowTheDocumentsProject)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    ASSERT_TRUE(Window->OpenFile(WriteProject(QStringLiteral("西区.qsf"))));
    ASSERT_NE(Window->ShownSubSection(), nullptr);
    EXPECT_EQ(Window->CalcBookView()->GetDataObject(), Window->ShownSubSection());
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), HeadRow(Item(0))), QStringLiteral("6"));
}

} // namespace
