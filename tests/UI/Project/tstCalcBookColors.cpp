/*
 * Checks how calculation-book cells get their colours and fonts, from the choice of a colour kind
 * to the painted pixels. The fixture builds a small book with correct, wrong and not-a-number
 * items, passes it through View and Provider to a real grid, and hooks the rules loaded into
 * Colors to that grid. The tests look at one path from several points: the kind chosen for a cell,
 * the attributes its rule gives, the rendered image, and the row heights that follow from the
 * fonts. Items are found by their rows in View, so the book must be rebuilt and bound before a row
 * is looked up.
 */
#include "tstCalcBookFixture.h"

#include "CorvexGrid.h"
#include "../../Grid/tstPaintedTexts.h"
#include "qsTestSupport.h"
#include "unFontLineBox.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"

#include <QImage>
#include <QTest>

namespace {

using QsItemTree::AddListing;
using QsItemTree::AddQuota;
using QsItemTree::AddSubSpec;

// Grid columns, in order.
enum TCol { colIndex, colItemName, colExpr, colQuantity };

// A calculation-book grid over a listing that calculates, a quota with an expression
// error, a quota whose value is not a number, and a sub-spec of the listing.
class CalcBookColors : public CalcBookTest
{
protected:
    void SetUp() override
    {
        // The base goes first, as Section, View and Rebuild come from it.
        CalcBookTest::SetUp();
        ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
        Listing = AddListing(Section, QStringLiteral("平整场地"), QStringLiteral("2*3"));
        Wrong = AddQuota(Section, QStringLiteral("挖土方"), QStringLiteral("1+"));
        // Finite, but no number once rounded to hundredths.
        Nan = AddQuota(Section, QStringLiteral("回填"), QStringLiteral("10^307"));
        Spec = AddSubSpec(Listing, QStringLiteral("4"));
        Listing->SetSumMode(QStringLiteral("独立计算"));
        ASSERT_EQ(Rebuild(), 0);
        ASSERT_EQ(Listing->CalcError(), ceCorrect);
        ASSERT_EQ(Wrong->CalcError(), ceExprError);
        // The result is dropped; the call is there for the error state that the next assertion
        // reads. 10^307 still fits a double, whose limit is about 1.8*10^308, but scaled by 100
        // for hundredths it would be 10^309, past that limit.
        Nan->GetQuantity();
        ASSERT_EQ(Nan->CalcError(), ceNAN);

        // The first name is the one the columns below refer to through SetFieldName; for the index
        // it differs from the last argument.
        TCorvexProvFields *fields = Provider.Fields();
        fields->AddField(QStringLiteral("Index"), cdpString, QStringLiteral("IndexCode"));
        fields->AddField(QStringLiteral("ItemName"), cdpString, QStringLiteral("ItemName"));
        fields->AddField(QStringLiteral("ExprNotain"), cdpString, QStringLiteral("ExprNotain"));
        fields->AddField(QStringLiteral("Quantity"), cdpFloat, QStringLiteral("Quantity"));
        Grid = std::make_unique<TCorvexGrid>();
        // The order of these calls has to match TCol, whose values serve as grid column numbers.
        AddColumn(QStringLiteral("Index"), QStringLiteral("序号"), 60);
        AddColumn(QStringLiteral("ItemName"), QStringLiteral("项目名称"), 120);
        AddColumn(QStringLiteral("ExprNotain"), QStringLiteral("计算式"), 330);
        AddColumn(QStringLiteral("Quantity"), QStringLiteral("工程量"), 60);
        Grid->SetFixedCols(0);
        // View, provider and grid are linked in both directions before DataBind, and the binding
        // must succeed before any row can be looked up.
        Provider.SetDataView(&View);
        View.SetProvider(&Provider);
        Grid->SetDataProvider(&Provider);
        Provider.SetComponentView(Grid.get());
        ASSERT_EQ(Provider.DataBind(), 0);
        UseCellColors(*Grid, &Colors);
        Grid->resize(600, 420);
        Grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
        // The current cell lies below the rows looked at.
        Grid->SetCol(colQuantity);
        // The current cell has a kind of its own that wins over the others, so no cell under test
        // may be it. The table of kinds also looks at this last row, but in the expression column;
        // there the choice of colQuantity alone keeps the two apart.
        Grid->SetRow(Grid->DataRowToRow(View.GetRowCount() - 1));
    }
    void TearDown() override
    {
        // The grid goes before the base tears down, so it cannot paint from View in the meantime.
        Grid.reset();
        CalcBookTest::TearDown();
    }

    void AddColumn(const QString &Field, const QString &Caption, int Width)
    {
        TCorvexColumn *column = Grid->Columns()->Add();
        column->SetFieldName(Field);
        column->Title()->SetCaption(Caption);
        column->SetWidth(Width);
    }
    // Offset counts rows from the item's first one. For an item, 0 is the notation row and 1 the
    // expression row; for Spec, 2 is the blank row that follows it. DataRowToRow then turns the
    // view's row into the grid's, which has title rows above.
    int GridRow(const TObject *Item, int Offset = 0) const
    {
        return Grid->DataRowToRow(View.FirstRowIndex(Item) + Offset);
    }
    // Asks for the kind by the cell's facts alone, without painting, so a wrong choice shows apart
    // from a wrong rule.
    QString KindOf(int Col, int Row) const
    {
        return CellColorKind(GridCellFacts(*Grid, Col, Row, Grid->FieldNameOf(Col)));
    }
    // The rule's colour of a kind, as the grid paints it.
    QColor RuleBackground(QStringView Kind) const
    {
        TGridFont font = Grid->GridFont();
        // Magenta comes back if the rule sets no background, and then matches no expected colour
        // by accident.
        QColor background = Qt::magenta;
        EXPECT_TRUE(ApplyGridCellColors(Kind, font, background, &Colors)) << Kind.toString().toStdString();
        return background;
    }

    // The grid's colour hook is given the address of this list, so it is declared before Grid and
    // outlives it.
    TQsColorList Colors;
    TCorvexDataProvider Provider;
    std::unique_ptr<TCorvexGrid> Grid;
    TQsSubItem *Listing = nullptr;
    TQsSubItem *Wrong = nullptr;
    TQsSubItem *Nan = nullptr;
    TQsSubSpec *Spec = nullptr;
};

// The table covers cells to which several kinds could apply. An error or a not-a-number state
// colours the expression cell, while the name or quantity beside it keeps the quota's kind.
TEST_F(CalcBookColors, EachCellTakesTheFirstColourItemThatApplies)
{
    struct Case
    {
        const char *Name;
        int Col;
        int Row;
        QStringView Kind;
    };
    // The second row of an item, the one with its expression; the first holds the notation.
    const auto head = [this](const TObject *Item) { return GridRow(Item, 1); };
    const Case cases[] = {
        {"title row", colExpr, 0, ColorKind::Caption},
        {"listing expression", colExpr, head(Listing), ColorKind::Listing},
        {"listing name", colItemName, head(Listing), ColorKind::Listing},
        {"listing notation", colExpr, GridRow(Listing), ColorKind::Notation},
        {"listing index", colIndex, head(Listing), ColorKind::Index},
        {"sub-spec", colExpr, head(Spec), ColorKind::SubSpec},
        {"expression error", colExpr, head(Wrong), ColorKind::ExprWrong},
        {"name beside an error", colItemName, head(Wrong), ColorKind::Quota},
        {"not a number", colExpr, head(Nan), ColorKind::CalcNAN},
        {"quantity beside not a number", colQuantity, head(Nan), ColorKind::Quota},
        {"blank row for sub-specs", colExpr, GridRow(Spec, 2), ColorKind::SubSpecBlank},
        {"blank row for items", colExpr, Grid->DataRowToRow(View.GetRowCount() - 1), ColorKind::SubItemBlank},
        {"row without object", colExpr, Grid->DataRowToRow(View.GetRowCount()), ColorKind::Default},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KindOf(c.Col, c.Row), c.Kind.toString()) << c.Name;

    // Checked items: every row of theirs shows as checked, the index column keeps its own,
    // and the current cell is always the current cell.
    Wrong->SetSelected(true);
    // The same cell was ExprWrong in the table, so being checked ranks above a calculation error.
    EXPECT_EQ(KindOf(colExpr, head(Wrong)), ColorKind::Selected.toString());
    EXPECT_EQ(KindOf(colExpr, GridRow(Wrong)), ColorKind::Selected.toString());
    EXPECT_EQ(KindOf(colIndex, head(Wrong)), ColorKind::Index.toString());
    // Wrong is still checked here, which shows that the current cell ranks above checked items
    // too.
    Grid->SetCol(colExpr);
    Grid->SetRow(head(Wrong));
    EXPECT_EQ(KindOf(colExpr, head(Wrong)), ColorKind::CurCell.toString());
    // Spec itself is not checked. Checking the object the listing returns as its creator is enough
    // to reach the blank row below the sub-spec.
    dynamic_cast<TQsBaseItem *>(Listing->GetCreator())->SetSelected(true);
    EXPECT_EQ(KindOf(colExpr, GridRow(Spec, 2)), ColorKind::Selected.toString());
}

// The colours of correct, wrong and not-a-number expression cells as the grid paints them.
TEST_F(CalcBookColors, TheGridPaintsCalculationStates)
{
    const QColor correct = RuleBackground(ColorKind::Listing);
    const QColor wrong = RuleBackground(ColorKind::ExprWrong);
    const QColor nan = RuleBackground(ColorKind::CalcNAN);
    // Were these colours equal, the pixel checks below could not tell one state from another.
    ASSERT_NE(wrong, correct);
    ASSERT_NE(nan, wrong);

    QImage image(Grid->viewport()->size(), QImage::Format_ARGB32);
    // Black marks what the grid leaves unpainted, since a fresh QImage has undefined contents.
    image.fill(Qt::black);
    Grid->viewport()->render(&image);
    const auto backgroundAt = [&](int Row) {
        const QRect cell = Grid->CellRect(colExpr, Row);
        // Four pixels from the right edge of a column 330 wide, where these short expressions
        // leave the background bare.
        return image.pixelColor(cell.right() - 4, cell.center().y());
    };
    EXPECT_EQ(backgroundAt(GridRow(Listing, 1)), correct);
    EXPECT_EQ(backgroundAt(GridRow(Wrong, 1)), wrong);
    EXPECT_EQ(backgroundAt(GridRow(Nan, 1)), nan);

    // The font colours of the three states.
    const auto fontOf = [&](int Row) {
        TGridFont font = Grid->GridFont();
        QColor background;
        // Takes the attributes from the grid's own cell query, so the hooked rules are tested
        // together with the grid.
        Grid->GetCellParams(colExpr, Row, font, background);
        return font;
    };
    // FGC holds red in the lowest byte, then green, then blue. 10485760 is 0xA00000, so blue is
    // A0; 22428 is 0x579C, so red is 9C and green 57.
    EXPECT_EQ(fontOf(GridRow(Listing, 1)).Color, QColor(0x00, 0x00, 0xA0));   // FGC=10485760
    EXPECT_TRUE(fontOf(GridRow(Listing, 1)).Font.bold());
    EXPECT_EQ(fontOf(GridRow(Wrong, 1)).Color, QColor(0xC0, 0x00, 0x00));     // FGC=192
    EXPECT_EQ(fontOf(GridRow(Nan, 1)).Color, QColor(0x9C, 0x57, 0x00));       // FGC=22428
    EXPECT_EQ(fontOf(GridRow(Nan, 1)).Font.family(), QStringLiteral("宋体"));
}

// Every row holds a line of each font its cells are painted in, in the face that draws it:
// a rule of a large font makes the rows its kind reaches taller, a bold one keeps them whole,
// and the other rows stay as they were. The rows follow the rules when they change and come
// back with them.
TEST_F(CalcBookColors, EveryRowHoldsALineOfTheFontsItsRulesGive)
{
    const auto heights = [this] {
        std::vector<int> result;
        for (int row = 0; row < Grid->RowCount(); ++row)
            result.push_back(Grid->GetRowHeights(row));
        return result;
    };
    // The baseline under the loaded rules, for the rows a changed rule must leave alone and for
    // the check after each restoring.
    const std::vector<int> shipped = heights();
    // Tells whether a kind colours at least one cell of the row; one is enough to make the whole
    // row taller. The current cell's kind counts for every row below the titles, so heights need
    // not change when the cursor moves.
    const auto reaches = [this](QStringView Kind, int Row) {
        // Any data row may take the current cell.
        if (Kind == ColorKind::CurCell)
            return Row >= Grid->TitleRows();
        for (int col = 0; col < Grid->ColCount(); ++col)
            if (KindOf(col, Row) == Kind)
                return true;
        return false;
    };
    // Taller asks for a strictly greater height. The bold rule keeps the size of 9 points, so its
    // rows may stay equal but must not shrink.
    const struct
    {
        const char *Name;
        QStringView Kind;
        QString Rule;
        bool Taller;
    } rules[] = {
        {"bills in 黑体 16", ColorKind::Listing, QStringLiteral("BGC=16777215;FGC=10485760;FtStyle=[];FtName=黑体;FtSize=16;"), true},
        {"bold quotas at the columns' size", ColorKind::Quota,
         QStringLiteral("BGC=16777215;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;"), false},
        {"bold italic sub-specs in 楷体_GB2312 20", ColorKind::SubSpec,
         QStringLiteral("BGC=16777215;FGC=0;FtStyle=[fsBold,fsItalic];FtName=楷体_GB2312;FtSize=20;"), true},
        {"the current cell in Arial 14", ColorKind::CurCell,
         QStringLiteral("BGC=8388608;FGC=16777215;FtStyle=[];FtName=Arial;FtSize=14;"), true},
        {"titles in 黑体 40 bold", ColorKind::Caption, QStringLiteral("BGC=15790320;FGC=0;FtStyle=[fsBold];FtName=黑体;FtSize=40;"), true},
    };
    for (const auto &rule : rules) {
        SCOPED_TRACE(rule.Name);
        TQsRuleItem *item = Colors.FindByName(rule.Kind);
        ASSERT_NE(item, nullptr);
        // Kept as text, so that the rule can be put back exactly before the next one is tried.
        const QString before = item->GetRule()->GetValue();
        item->GetRule()->SetValue(rule.Rule);
        // Has to follow each SetValue, here and at the restoring, so that the heights read next
        // belong to the new text.
        ColorRulesChanged();
        int reached = 0;
        for (int row = 0; row < Grid->RowCount(); ++row) {
            if (!reaches(rule.Kind, row)) {
                EXPECT_EQ(Grid->GetRowHeights(row), shipped[size_t(row)]) << row;
                continue;
            }
            ++reached;
            if (rule.Taller)
                EXPECT_GT(Grid->GetRowHeights(row), shipped[size_t(row)]) << row;
            else
                EXPECT_GE(Grid->GetRowHeights(row), shipped[size_t(row)]) << row;
        }
        // Without a row of this kind the loop would pass having proved nothing about the rule.
        EXPECT_GE(reached, 1);
        // What the user sees: each text in a row that holds its line, nothing of it cut off.
        int texts = 0;
        for (const TPaintedText &text : PaintedTexts(Grid->viewport())) {
            const QPoint center = text.Clip.center().toPoint();
            // A painted text carries no row number, so the row is found from the middle of its
            // clip rectangle; a negative one would mean a text outside the rows.
            const int row = Grid->MouseCoord(center.x(), center.y()).Y;
            ASSERT_GE(row, 0) << text.Text.toStdString();
            ++texts;
            // A row needs the line's height and a margin above and below: a line of 27 pixels with
            // a margin of 2 would need 31.
            EXPECT_GE(Grid->GetRowHeights(row), FontLineBox(text.Font, Grid.get()).PixelHeight() + 2 * Grid->CellMargin())
                << text.Text.toStdString() << " in " << text.Font.family().toStdString() << " on row " << row;
            EXPECT_TRUE(ShownWholeUpright(text)) << text.Text.toStdString() << " on row " << row;
        }
        // Guards against an empty or nearly empty painting, which would pass the loop unchecked.
        EXPECT_GT(texts, 10);
        item->GetRule()->SetValue(before);
        ColorRulesChanged();
        // Rows must also shrink back, not just grow, once the old rule returns.
        EXPECT_EQ(heights(), shipped);
    }
}

// Each part of a rule stands by itself: an unreadable colour or size falls back to the column's
// own, while the readable parts of the same text still apply.
TEST_F(CalcBookColors, DamagedEntriesKeepTheGridsOwnAttributes)
{
    TQsColorList damaged;
    TQsColorItem *item = damaged.AddItem();
    // Quota is the kind of the name cell of Wrong queried below, so this entry is the one that
    // applies.
    item->SetCode(QStringLiteral("Quota"));
    item->GetRule()->SetValue(QStringLiteral("BGC=红;FGC=255;FtStyle=[fsItalic];FtName=;FtSize=abc;"));
    Grid->OnGetCellParams = CellColorsHandler(&damaged);
    TGridFont font = Grid->GridFont();
    // Eleven points and yellow go in as marks. Neither may come out, as the query starts from the
    // column's attributes and not from what the caller passed.
    font.Font.setPointSize(11);
    QColor background = Qt::yellow;
    Grid->GetCellParams(colItemName, GridRow(Wrong, 1), font, background);
    EXPECT_EQ(background, Grid->Columns()->GetColumn(colItemName)->Color());
    // 255 fills the lowest byte, which is red.
    EXPECT_EQ(font.Color, QColor(0xFF, 0x00, 0x00));
    EXPECT_TRUE(font.Font.italic());
    EXPECT_EQ(font.Font.pointSize(), Grid->Columns()->GetColumn(colItemName)->Font().Font.pointSize());

    // A system colour takes the palette's role; one no role stands for keeps the cell's.
    QColor color = Qt::yellow;
    QPalette palette;
    // An unlikely colour, so that a match proves it came from this palette and not from the
    // application's.
    palette.setColor(QPalette::Active, QPalette::Base, QColor(1, 2, 3));
    EXPECT_TRUE(WinColorToQColor(int(0xFF000005u), palette, color));   // the window colour
    EXPECT_EQ(color, QColor(1, 2, 3));
    // The high byte may be FF or 80; both forms carry index 5 and are accepted.
    EXPECT_TRUE(WinColorToQColor(int(0x80000005u), palette, color));
    // Set back to yellow, so that the last check can show that two refused values left the colour
    // untouched.
    color = Qt::yellow;
    EXPECT_FALSE(WinColorToQColor(-1, palette, color));
    // Index 0x63, which is 99, has the form of a system colour but no palette role.
    EXPECT_FALSE(WinColorToQColor(int(0xFF000063u), palette, color));
    EXPECT_EQ(color, QColor(Qt::yellow));
}

// A sender that is not a grid, or none at all, must be ignored without a crash; the yellow
// background shows that nothing was written.
TEST_F(CalcBookColors, NothingHappensForAnotherSender)
{
    TGridFont font = Grid->GridFont();
    QColor background = Qt::yellow;
    QObject other;
    ApplyCellColors(&other, colExpr, 1, QStringLiteral("ExprNotain"), font, background, &Colors);
    EXPECT_EQ(background, QColor(Qt::yellow));
    ApplyCellColors(nullptr, colExpr, 1, QStringLiteral("ExprNotain"), font, background, &Colors);
    EXPECT_EQ(background, QColor(Qt::yellow));
}

} // namespace
