/*
 * Checks the project window's grids: the columns each setup function builds, the sort marks that
 * title clicks leave, and column widths carried through a saved project file. The tests use bare
 * grids without a window and look columns up by field name or by index. The width test goes from
 * grid to project to disk, then back into new grids.
 */
#include "CorvexGrid.h"
#include "tstQsItemTree.h"
#include "unMessageService.h"
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookSummaryColWidth.h"
#include "unQsDocument.h"
#include "unQsProjectGrids.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Hidden columns are listed too, so a position here equals the column's index in the grid.
QStringList Titles(const TCorvexGrid &Grid)
{
    QStringList titles;
    for (int i = 0; i < Grid.Columns()->Count(); ++i)
        titles << Grid.Columns()->GetColumn(i)->Title()->Caption();
    return titles;
}

// The tests dereference the result directly, so Field must name a column that the grid's setup
// function has created.
TCorvexColumn *Column(const TCorvexGrid &Grid, const char *Field)
{
    return FindColumnByFieldName(*Grid.Columns(), QString::fromLatin1(Field));
}

TEST(ProjectGrids, TheThreeColumnSets)
{
    TCorvexGrid book, details, summary;
    SetupCalcBookColumns(&book);
    SetupInventoryColumns(&details);
    SetupSummaryColumns(&summary);
    // The whole list is compared, so a moved, added or renamed column fails here.
    EXPECT_EQ(Titles(book), (QStringList{"序号", "清单序号", "选中", "项目编号", "项目名称", "部位", "表格", "变量", "工程量",
                                         "计算式", "审前工程量", "增减量", "单位", "计算方式", "专业", "计价方式", "导出类型"}));
    EXPECT_EQ(Column(book, "ExprNotain")->Width(), ExprWidthVertical);
    for (const char *field : {"WorkBook", "Quantity", "Differential"})
        EXPECT_FALSE(Column(book, field)->CanEdit()) << field;
    EXPECT_TRUE(Column(book, "ItemName")->CanEdit());
    EXPECT_EQ(Column(book, "Quantity")->Alignment(), taRightJustify);
    EXPECT_EQ(Titles(details).size(), 10);
    EXPECT_EQ(Column(details, "ItemCode")->Width(), 111);
    EXPECT_FALSE(Column(summary, "ItemSort")->Visible());
    EXPECT_EQ(Column(summary, "RepeatCount")->Title()->Caption(), QStringLiteral("相同项"));
}

TEST(ProjectGrids, SortMarksOfTheSummaryTitles)
{
    TCorvexGrid summary;
    SetupSummaryColumns(&summary);
    // These are grid indexes that count the hidden column at 1, not positions on the screen.
    const int code = 2, quantity = 4, units = 5;
    struct Step { const char *name; int col; bool sorted; bool descending; QString codeTitle; QString quantityTitle; };
    // The steps share one grid and each starts from the marks the previous one left, so their
    // order matters. A first click sorts descending, and further clicks on the same column reverse
    // it.
    const Step steps[] = {
        {"first click: descending", code, true, true, "项目编号▼", "工程量"},
        {"second: ascending", code, true, false, "项目编号▲", "工程量"},
        {"third: descending again", code, true, true, "项目编号▼", "工程量"},
        {"another column takes the mark", quantity, true, true, "项目编号", "工程量▼"},
        {"单位 does not sort", units, false, false, "项目编号", "工程量▼"},
        {"序号 does not sort", 0, false, false, "项目编号", "工程量▼"},
        {"the hidden 项目类别 does not sort", 1, false, false, "项目编号", "工程量▼"},
    };
    for (const Step &s : steps) {
        const TQsSummarySort sort = SummaryTitleClick(&summary, s.col);
        EXPECT_EQ(sort.Sorted, s.sorted) << s.name;
        // Direction and field are compared only for a click that sorts. For the others, the titles
        // below show that the mark stays on 工程量.
        if (sort.Sorted) {
            EXPECT_EQ(sort.Descending, s.descending) << s.name;
            EXPECT_EQ(sort.Field, summary.Columns()->GetColumn(s.col)->FieldName()) << s.name;
        }
        EXPECT_EQ(Titles(summary).at(code), s.codeTitle) << s.name;
        EXPECT_EQ(Titles(summary).at(quantity), s.quantityTitle) << s.name;
    }
}

TEST(ProjectGrids, WidthsRoundTripThroughTheProjectFile)
{
    QsItemTree::StartItemCalculation();
    TScriptedMessageService messages;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("宽度.qsf"));
    {
        // This scope destroys the first document and its grids before loading, so the widths
        // checked at the end cannot come from objects still in memory.
        TCorvexGrid book, summary;
        SetupCalcBookColumns(&book);
        SetupSummaryColumns(&summary);
        TQsDocument document;
        TQsProject *project = document.GetProject();
        ApplyColumnWidths(*book.Columns(), *project->GetCalcBookColWidth());
        // No difference right after applying proves that the one found further down comes from the
        // SetWidth calls.
        EXPECT_FALSE(ColumnWidthsChanged(*book.Columns(), *project->GetCalcBookColWidth()));
        Column(book, "ItemName")->SetWidth(321);
        Column(book, "Symbol")->SetWidth(150);   // not stored
        Column(summary, "ItemCode")->SetWidth(222);
        EXPECT_TRUE(ColumnWidthsChanged(*book.Columns(), *project->GetCalcBookColWidth()));
        // Storing changes the project in memory only; Save below puts the widths on the disk.
        StoreColumnWidths(*book.Columns(), *project->GetCalcBookColWidth());
        StoreColumnWidths(*summary.Columns(), *project->GetCalcBookSummaryColWidth());
        EXPECT_FALSE(ColumnWidthsChanged(*book.Columns(), *project->GetCalcBookColWidth()));
        int notSaved = -1;
        ASSERT_EQ(document.Save(file, notSaved), dsOk) << document.LastError().toStdString();
    }
    TQsDocument loaded;
    ASSERT_EQ(loaded.LoadFromFile(file), dsOk) << loaded.LastError().toStdString();
    // New grids start with the setup widths, so 321 and 222 below must have come from the file.
    TCorvexGrid book, summary;
    SetupCalcBookColumns(&book);
    SetupSummaryColumns(&summary);
    ApplyColumnWidths(*book.Columns(), *loaded.GetProject()->GetCalcBookColWidth());
    ApplyColumnWidths(*summary.Columns(), *loaded.GetProject()->GetCalcBookSummaryColWidth());
    EXPECT_EQ(Column(book, "ItemName")->Width(), 321);
    // The 150 set before saving is lost because this column is not stored; it keeps the 60 from
    // setup.
    EXPECT_EQ(Column(book, "Symbol")->Width(), 60);
    EXPECT_EQ(Column(summary, "ItemCode")->Width(), 222);
    EXPECT_EQ(Column(summary, "RepeatCount")->Width(), 58);
}

} // namespace
