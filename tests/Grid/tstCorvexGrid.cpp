// The grid control's columns, titles, cell queries and drawing.

#include "tstCorvexGridFixture.h"
#include "qsTestSupport.h"
#include "tstPaintedTexts.h"
#include "unCompDataView.h"
#include "unFontLineBox.h"
#include "unGridCellColors.h"

#include <QFontDatabase>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

QImage Render(TCorvexGrid *grid)
{
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32);
    grid->viewport()->render(&image);
    return image;
}

// A point well inside a cell, clear of its text.
QColor CellColor(const QImage &image, const QRect &cell)
{
    return image.pixelColor(cell.right() - 2, cell.bottom() - 1);
}

TEST(CorvexGridRows, TheRowCountComesFromTheProvider)
{
    TCorvexGrid grid;
    EXPECT_EQ(grid.RowCount(), 3);   // no provider: the title row and two blank rows
    TTestRow list;
    TPlainDataView view;
    TCorvexDataProvider provider;
    provider.SetDataView(&view);
    view.SetProvider(&provider);
    view.SetDataObject(&list);
    provider.SetComponentView(&grid);
    grid.SetDataProvider(&provider);
    provider.DataBind();
    EXPECT_EQ(grid.RowCount(), 3);
    for (int i = 0; i < 10; ++i)
        list.AddRow(QString::number(i));
    provider.RefreshView();
    EXPECT_EQ(grid.RowCount(), 11);
    grid.SetTitleRows(2);
    EXPECT_EQ(grid.RowCount(), 12);
    EXPECT_EQ(grid.RowToDataRow(2), 0);
    EXPECT_EQ(grid.DataRowToRow(0), 2);
    // Setting the count through the base grid does not stick.
    grid.SetRowCount(4);
    EXPECT_EQ(grid.RowCount(), 12);
}

TEST(CorvexGridNumbers, WhatReadsAsANumber)
{
    for (const char *number : {"0", "9109.94893308", "-741.2242385", "+3", ".5", "5.", "1,234,567.25", "12%", "1.5E+20",
                               "2e-7", " 42 "})
        EXPECT_TRUE(IsNumberText(QString::fromUtf8(number))) << number;
    for (const char *other : {"", "-", ".", "1,23", "1,2345", "12m2", "2*3", "1.2.3", "e5", "1e", "是", "３", "0x1F"})
        EXPECT_FALSE(IsNumberText(QString::fromUtf8(other))) << other;
}

// A number wider than its room is drawn smaller, down to three quarters of its size, or
// as a row of "#" no wider than the room; other texts are left to the clip.
TEST(CorvexGridNumbers, AWideNumberShrinksOrTurnsIntoTheMark)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(10);
    const QString number = QStringLiteral("9109.94893308");
    const qreal wide = QFontMetricsF(font, &image).horizontalAdvance(number);
    const auto width = [&](const TCellTextFit &fit) { return QFontMetricsF(fit.Font, &image).horizontalAdvance(fit.Text); };

    TCellTextFit fit = FitCellText(number, font, int(wide) + 1, &image);
    EXPECT_EQ(fit.Text, number);
    EXPECT_EQ(fit.Font, font);

    fit = FitCellText(number, font, int(wide * 0.9), &image);
    EXPECT_EQ(fit.Text, number);
    EXPECT_FALSE(fit.Overflow);
    EXPECT_LT(fit.Font.pointSizeF(), font.pointSizeF());
    EXPECT_GE(fit.Font.pointSizeF(), 0.75 * font.pointSizeF());
    EXPECT_LE(width(fit), wide * 0.9);

    for (const int room : {int(wide * 0.6), 20, 1}) {
        fit = FitCellText(number, font, room, &image);
        EXPECT_TRUE(fit.Overflow) << room;
        EXPECT_FALSE(fit.Text.isEmpty() && room >= 20) << room;
        EXPECT_EQ(fit.Text, QString(fit.Text.size(), QLatin1Char('#'))) << room;
        EXPECT_LE(width(fit), room) << room;
        EXPECT_EQ(fit.Font, font);
    }

    fit = FitCellText(QStringLiteral("一段很长很长的说明文字"), font, 20, &image);
    EXPECT_EQ(fit.Text, QStringLiteral("一段很长很长的说明文字"));
    EXPECT_FALSE(fit.Overflow);
}

// What the grid paints: in a column of any width, a number is painted whole inside its
// cell, smaller or as "#", and the tool tip has the whole of it.
TEST_F(CorvexGridFixture, ANumberIsNeverPaintedCut)
{
    const double prices[] = {9109.94893308, -741.2242385, 12.5, 0.000123456789, 123456789012.25, 7};
    for (int i = 0; i < 6; ++i)
        RowObject(i)->SetPrice(prices[i]);
    for (const TAlignment alignment : {taRightJustify, taLeftJustify, taCenter})
        for (int width = 20; width <= 140; width += 15) {
            TCorvexColumn *price = Grid->Columns()->GetColumn(colPrice);
            price->SetAlignment(alignment);
            price->SetWidth(width);
            Grid->Repaint();
            int numbers = 0;
            for (const TPaintedText &text : PaintedTexts(ViewPort())) {
                const bool mark = !text.Text.isEmpty() && text.Text == QString(text.Text.size(), QLatin1Char('#'));
                if (!mark && !IsNumberText(text.Text))
                    continue;
                ++numbers;
                EXPECT_TRUE(ShownWhole(text)) << text.Text.toStdString() << " at width " << width;
            }
            // The six prices and the six quantities, each whole or as the mark.
            EXPECT_EQ(numbers, 12) << width;
        }
    // The narrowest column shows the mark; the tool tip the price.
    Grid->Columns()->GetColumn(colPrice)->SetWidth(40);
    Grid->Repaint();
    bool marked = false;
    for (const TPaintedText &text : PaintedTexts(ViewPort()))
        marked = marked || text.Text.startsWith(QLatin1Char('#'));
    EXPECT_TRUE(marked);
    QTest::mouseMove(ViewPort(), Center(colPrice, 1));
    EXPECT_EQ(ViewPort()->toolTip(), Grid->GetCellText(colPrice, 1));
    EXPECT_TRUE(Grid->GetCellText(colPrice, 1).startsWith(QStringLiteral("9109.948933")));
}

// Every row holds a line of the faces its cells are drawn in, whatever the face: the bottom
// of a bracket or of a Chinese character is never cut off by the row ("]" reading as "1"),
// in a face taller than the rows' 18 pixels (Noto Sans CJK), at a larger size, and in a
// Latin face whose Chinese another face draws; also where a colour rule gives the face in
// bold (to the titles and the current cell, which any row may hold) and the grid's own is
// small. A new font measures the rows anew.
TEST_F(CorvexGridFixture, EveryRowHoldsALineOfItsFacesWhole)
{
    const int noto = QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/NotoSansCJKsc-Subset.otf")));
    const int bitmap = QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/QsTestBitmap-16.bdf")));
    const auto removeFaces = qScopeGuard([&] {
        QFontDatabase::removeApplicationFont(noto);
        QFontDatabase::removeApplicationFont(bitmap);
    });
    ASSERT_GE(noto, 0);
    const QString texts[] = {QStringLiteral("×2.3]"), QStringLiteral("实线率0.4]"), QStringLiteral("人工挖沟槽 三类土 深2m内"),
                             QStringLiteral("[长]*[高]*[厚]"), QStringLiteral("gjpqy_()"), QStringLiteral("默认分部")};
    for (int i = 0; i < 6; ++i)
        RowObject(i)->SetWhenText(texts[i]);
    const struct
    {
        const char *Name;
        QString Family;
        int Pixels;
        int Points;   // the size of a colour rule that gives the face, in place of the grid
    } faces[] = {
        {"Noto Sans CJK at 12 px", QStringLiteral("Noto Sans CJK SC"), 12, 0},
        {"Noto Sans CJK at 18 px", QStringLiteral("Noto Sans CJK SC"), 18, 0},
        {"a Latin bitmap face, its Chinese from another face", QStringLiteral("QsTest Bitmap"), 16, 0},
        {"a small face: the rows keep their height", QStringLiteral("Noto Sans CJK SC"), 8, 0},
        {"Noto Sans CJK at 16 points of a colour rule", QStringLiteral("Noto Sans CJK SC"), 0, 16},
        {"the largest size of a colour rule", QStringLiteral("Noto Sans CJK SC"), 0, 40},
    };
    TQsColorList rules;
    for (const QStringView kind : {ColorKind::Caption, ColorKind::CurCell})
        rules.AddItem()->SetCode(kind.toString());
    for (const auto &face : faces) {
        SCOPED_TRACE(face.Name);
        QFont font(face.Family);
        QFont grid = font;
        if (face.Points > 0) {
            font.setPointSize(face.Points);
            grid.setPixelSize(8);
            for (int i = 0; i < rules.Count(); ++i) {
                TQsCellStyle style;
                style.FontName = face.Family;
                style.FontSize = face.Points;
                style.FontStyle = 1;   // bold
                rules.GetItem(i)->GetRule()->SetValue(MakeColorValue(style));
            }
            UseCellColors(*Grid, &rules);
        } else {
            font.setPixelSize(face.Pixels);
            grid = font;
        }
        Grid->setFont(grid);
        QFont bold = font;
        bold.setBold(true);
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TCorvexColumn *column = Grid->Columns()->GetColumn(i);
            column->SetFont({grid, column->Font().Color});
            column->Title()->SetFont({face.Points > 0 ? grid : bold, column->Title()->Font().Color});
        }
        Grid->Repaint();
        QCoreApplication::processEvents();
        const int line = std::max(FontLineBox(font, Grid).PixelHeight(), FontLineBox(bold, Grid).PixelHeight());
        const int least = std::max(Grid->DefaultRowHeight(), line + 2 * Grid->CellMargin());
        for (int row = 0; row < Grid->RowCount(); ++row)
            EXPECT_EQ(Grid->GetRowHeights(row), least) << row;
        if (face.Pixels > 0 && face.Pixels <= 8)
            EXPECT_EQ(least, 18);
        int shown = 0;
        for (const TPaintedText &text : PaintedTexts(ViewPort())) {
            ++shown;
            EXPECT_TRUE(ShownWholeUpright(text)) << text.Text.toStdString() << " on the baseline " << text.Baseline
                                                 << " of a row from " << text.Clip.top() << " to " << text.Clip.bottom();
        }
        EXPECT_GE(shown, face.Points > 0 ? 6 : 6 + 6);
    }
}

TEST_F(CorvexGridFixture, ColumnsAndTitlesAreLaidOut)
{
    ASSERT_EQ(Grid->ColCount(), 6);
    EXPECT_EQ(Grid->GetColWidths(colCode), 80);
    EXPECT_EQ(Grid->GetColWidths(colNote), 120);
    EXPECT_EQ(Grid->CellRect(colQty, 0).left(), 81);
    EXPECT_EQ(Grid->GetTitleText(colPrice, 0), QStringLiteral("单价"));
    EXPECT_EQ(Grid->GetCellText(colCode, 1), QStringLiteral("a"));
    EXPECT_EQ(Grid->GetCellText(colDone, 2), QStringLiteral("是"));
    EXPECT_EQ(Grid->GetCellText(colWhen, 1), QStringLiteral("2024-03-05"));
    // A grid column without a column item shows nothing.
    EXPECT_EQ(Grid->GetCellText(7, 1), QString());
    EXPECT_TRUE(Grid->Columns()->GetColumn(colCode)->Title()->Font().Font.bold());

    // A hidden column keeps its stored width and takes no pixels.
    TCorvexColumn *qty = Grid->Columns()->GetColumn(colQty);
    qty->SetVisible(false);
    EXPECT_EQ(qty->Width(), -1);
    EXPECT_EQ(Grid->GetColWidths(colQty), -1);
    EXPECT_FALSE(Grid->GetTabStops(colQty));
    EXPECT_EQ(Grid->CellRect(colPrice, 0).left(), 81);
    qty->SetWidth(-1);
    qty->SetVisible(true);
    EXPECT_EQ(Grid->GetColWidths(colQty), 60);
    EXPECT_TRUE(Grid->GetTabStops(colQty));

    // The titles are drawn in the title colour, the cells in the column colour; the
    // current cell and the rows the provider reports selected white on navy.
    Grid->Columns()->GetColumn(colNote)->Title()->SetColor(QColor(200, 0, 0));
    Grid->Columns()->GetColumn(colNote)->SetColor(QColor(0, 200, 0));
    RowObject(3)->SetSelected(true);
    Grid->SetCol(colNote);
    Grid->SetRow(2);
    const QImage image = Render(Grid);
    EXPECT_EQ(CellColor(image, Grid->CellRect(colNote, 0)), QColor(200, 0, 0));
    EXPECT_EQ(CellColor(image, Grid->CellRect(colNote, 1)), QColor(0, 200, 0));
    EXPECT_EQ(CellColor(image, Grid->CellRect(colNote, 2)), QColor(0, 0, 128));
    EXPECT_EQ(CellColor(image, Grid->CellRect(colNote, 4)), QColor(0, 0, 128));
    EXPECT_EQ(CellColor(image, Grid->CellRect(colNote, 5)), QColor(0, 200, 0));
}

TEST_F(CorvexGridFixture, CellParametersGoThroughOneHook)
{
    // The colour rules plug in here: the handler sees each cell's field and may change its
    // font and background.
    QStringList fields;
    Grid->OnGetCellParams = [&](QObject *, int ACol, int ARow, const QString &FieldName, TGridFont &AFont,
                                QColor &Background) {
        if (ARow == 3 && ACol == colCode) {
            fields << FieldName;
            Background = QColor(10, 20, 30);
            AFont.Color = QColor(250, 250, 0);
        }
    };
    const QImage image = Render(Grid);
    EXPECT_EQ(fields, QStringList{QStringLiteral("Code")});
    EXPECT_EQ(CellColor(image, Grid->CellRect(colCode, 3)), QColor(10, 20, 30));
}

TEST_F(CorvexGridFixture, UserSizedAndDraggedColumnsGoBackIntoTheColumns)
{
    Grid->SetOptions(Grid->Options() + goColSizing + goColMoving);
    const QRect title = Grid->CellRect(colCode, 0);
    const QPoint line(title.left() + title.width(), title.center().y());
    QTest::mousePress(ViewPort(), Qt::LeftButton, {}, line);
    QTest::mouseMove(ViewPort(), line + QPoint(15, 0));
    QTest::mouseMove(ViewPort(), line + QPoint(30, 0));
    QTest::mouseRelease(ViewPort(), Qt::LeftButton, {}, line + QPoint(30, 0));
    EXPECT_EQ(Grid->Columns()->GetColumn(colCode)->Width(), 110);

    QTest::mousePress(ViewPort(), Qt::LeftButton, {}, Center(colQty, 0));
    QTest::mouseMove(ViewPort(), Center(colDone, 0));
    QTest::mouseRelease(ViewPort(), Qt::LeftButton, {}, Center(colDone, 0));
    EXPECT_EQ(Grid->Columns()->GetColumn(colDone)->FieldName(), QStringLiteral("Qty"));
    EXPECT_EQ(Grid->Columns()->GetColumn(colQty)->FieldName(), QStringLiteral("Price"));
    EXPECT_EQ(Grid->GetCellText(colDone, 1), QStringLiteral("10"));
    EXPECT_EQ(Grid->GetColWidths(colDone), 60);

    // The form may veto the drag when the title is clicked.
    Grid->OnColTitleClick = [](QObject *, int, bool &CanColMoving) { CanColMoving = false; };
    QTest::mousePress(ViewPort(), Qt::LeftButton, {}, Center(colCode, 0));
    QTest::mouseMove(ViewPort(), Center(colPrice, 0));
    QTest::mouseRelease(ViewPort(), Qt::LeftButton, {}, Center(colPrice, 0));
    EXPECT_EQ(Grid->Columns()->GetColumn(colCode)->FieldName(), QStringLiteral("Code"));
}

TEST_F(CorvexGridFixture, ColumnsCopyAndFindByFieldName)
{
    TCorvexGridColumns copy;
    copy.Assign(*Grid->Columns());
    ASSERT_EQ(copy.Count(), 6);
    EXPECT_EQ(copy.GetColumn(colDone)->ButtonStyle(), cgbsCheckBox);
    EXPECT_EQ(copy.GetColumn(colDone)->Title()->Caption(), QStringLiteral("完成"));
    EXPECT_EQ(copy.GetColumn(6), nullptr);
    copy.Move(colNote, 0);
    copy.GetColumn(0)->SetWidth(33);
    Grid->SetColumns(copy);
    EXPECT_EQ(Grid->GetColWidths(0), 33);
    EXPECT_EQ(Grid->GetCellText(0, 1), QStringLiteral("ma"));
    EXPECT_EQ(FindColumnByFieldName(*Grid->Columns(), QStringLiteral("Done")), Grid->Columns()->GetColumn(4));
    EXPECT_EQ(FindColumnByFieldName(*Grid->Columns(), QStringLiteral("done")), nullptr);
    EXPECT_EQ(Grid->Columns()->GetColumn(0)->GetDisplayName(), QStringLiteral("Note"));
    EXPECT_EQ(TCorvexColumn().GetDisplayName(), QStringLiteral("TCorvexColumn"));
}

TEST(CorvexGridColumns, ImeModeOfOlderGridsFollowsUserIme)
{
    struct TCase
    {
        const char *Name;
        QString Version;
        bool UserIme;
        TCvImeMode Stored;
        TCvImeMode Expected;
    };
    const TCase cases[] = {
        {"made at run time, own input method", QString(), true, cvimClose, cvimOpen},
        {"made at run time, no own input method", QString(), false, cvimOpen, cvimClose},
        {"stored by 1.0.0", QStringLiteral("1.0.0"), true, cvimDontCare, cvimOpen},
        {"stored by 1.0.1", QStringLiteral("1.0.1"), true, cvimClose, cvimClose},
        {"stored by 1.0.1, no preference", QStringLiteral("1.0.1"), false, cvimDontCare, cvimDontCare},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TCorvexGrid grid;
        grid.SetVersion(c.Version);
        TCorvexColumn *column = grid.Columns()->Add();
        column->SetUserIme(c.UserIme);
        column->SetImeMode(c.Stored);
        EXPECT_EQ(column->ImeMode(), c.Expected);
        EXPECT_EQ(grid.Version(), QStringLiteral("1.0.1"));
    }
    TCorvexColumn loose;
    loose.SetImeMode(cvimClose);
    EXPECT_EQ(loose.ImeMode(), cvimClose);
}

TEST(CorvexGridFixedCols, TheFixedColumnsStayBelowTheColumnCount)
{
    TCorvexGrid grid;
    grid.setObjectName(QStringLiteral("cvgBook"));
    // The first column takes the grid down to one column and so to no fixed column.
    for (int i = 0; i < 4; ++i)
        grid.Columns()->Add();
    ASSERT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.FixedCols(), 0);
    const auto message = [&](int value) {
        try {
            grid.SetFixedCols(value);
        } catch (const EInvalidGridOperation &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(-1), QStringLiteral("控件cvgBook属性出错,FidxedCols小于0"));
    EXPECT_EQ(message(5), QStringLiteral("控件cvgBook属性出错,FidxedCols大于ColCount"));
    // All columns fixed would leave no cell to stand on.
    EXPECT_EQ(message(4), QStringLiteral("控件cvgBook属性出错,FidxedCols大于ColCount"));
    EXPECT_EQ(grid.FixedCols(), 0);
    EXPECT_EQ(message(3), QString());
    EXPECT_EQ(grid.FixedCols(), 3);
    EXPECT_EQ(grid.Col(), 3);
    // Fewer columns take the fixed count down with them.
    grid.Columns()->Delete(0);
    grid.Columns()->Delete(0);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.FixedCols(), 1);
    grid.Columns()->Clear();
    EXPECT_EQ(grid.FixedCols(), 0);
}

TEST_F(CorvexGridFixture, CellQueriesOfferTheirDefaultToTheForm)
{
    // Title rows and fixed columns are never editable by default; the form has the last word.
    EXPECT_FALSE(Grid->GetCellCanEdit(colCode, 0));
    EXPECT_TRUE(Grid->GetCellCanEdit(colCode, 1));
    Grid->Columns()->GetColumn(colQty)->SetCanEdit(false);
    EXPECT_FALSE(Grid->GetCellCanEdit(colQty, 1));
    Grid->OnGetCellCanEdit = [](QObject *, int, int ARow, const QString &FieldName, bool &NewCanEdit) {
        if (FieldName == QLatin1String("Qty") && ARow == 2)
            NewCanEdit = true;
    };
    EXPECT_TRUE(Grid->GetCellCanEdit(colQty, 2));
    EXPECT_FALSE(Grid->GetCellCanEdit(colQty, 3));

    EXPECT_EQ(Grid->GetCellButtonStyle(colDone, 1), cgbsCheckBox);
    EXPECT_EQ(Grid->GetCellButtonStyle(9, 1), cgbsNone);
    Grid->OnGetCellButtonStyle = [](QObject *, int, int ARow, const QString &, TCorvexButtonStyle &Style) {
        if (ARow == 1)
            Style = cgbsEllipsis;
    };
    EXPECT_EQ(Grid->GetCellButtonStyle(colCode, 1), cgbsEllipsis);

    Grid->OnDrawCellText = [](QObject *, int, int, const QString &FieldName, QString &Text) {
        Text = FieldName + QLatin1Char(':') + Text;
    };
    EXPECT_EQ(Grid->GetCellText(colCode, 2), QStringLiteral("Code:b"));
    // The edit text has its own event.
    EXPECT_EQ(Grid->GetCellEditText(colCode, 2), QStringLiteral("b"));
    EXPECT_EQ(Grid->GetRowSelected(1), false);
    RowObject(0)->SetSelected(true);
    EXPECT_EQ(Grid->GetRowSelected(1), true);
    EXPECT_EQ(Grid->GetInplaceEditorCursor(colCode, 1), ecNone);
    Grid->Columns()->GetColumn(colCode)->SetInplaceEditorCursor(ecHead);
    EXPECT_EQ(Grid->GetInplaceEditorCursor(colCode, 1), ecHead);
}

TEST_F(CorvexGridFixture, TheGridLetsGoOfItsProviderAndTheProviderOfTheGrid)
{
    TCorvexDataProvider other;
    auto grid = std::make_unique<TCorvexGrid>();
    grid->SetDataProvider(&Provider);
    // Destroying a grid that is not the provider's view leaves the provider's link alone.
    grid.reset();
    EXPECT_EQ(Provider.GetICvuComponentView(), Grid);
    {
        TCorvexGrid linked;
        linked.SetDataProvider(&other);
        other.SetComponentView(&linked);
    }
    EXPECT_EQ(other.GetICvuComponentView(), nullptr);
}

// A tree: the root "R" with "a" (children "a1", "a2", the last with "a21") and "b".
class CorvexTreeGrid : public CorvexGridFixture
{
protected:
    void SetUp() override
    {
        CorvexGridFixture::SetUp();
        A = Root.AddRow(QStringLiteral("a"));
        A->AddRow(QStringLiteral("a1"));
        A->AddRow(QStringLiteral("a2"))->AddRow(QStringLiteral("a21"));
        Root.AddRow(QStringLiteral("b"));
        Root.Expand(false);
        A->Expand(false);
        A->Row(1)->Collapse(false);
        Grid->SetGridViewState(gvTreeGrid);
        Tree.SetDataObject(&Root);
        Bind(&Tree);
    }

    QStringList Codes()
    {
        QStringList codes;
        for (int row = 1; row < Grid->RowCount(); ++row)
            codes << Grid->GetCellText(colCode, row);
        return codes;
    }

    TTestRow Root{QStringLiteral("R")};
    TTestRow *A = nullptr;
    TCompDataView Tree;
};

TEST_F(CorvexTreeGrid, RowsAreIndentedByTheirLayer)
{
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "a1", "a2", "b"}));
    EXPECT_EQ(Grid->RootObjectLayer(), 0);   // taken from the first row when the provider was set
    const int unit = Grid->IndentUnit();
    EXPECT_EQ(unit, 14);
    Grid->SetRootObjectLayer(3);
    EXPECT_EQ(Grid->IndentOfLayer(3), 0);
    EXPECT_EQ(Grid->IndentOfLayer(5), 2 * unit);
    EXPECT_EQ(Grid->IndentOfLayer(1), 0);
    Grid->SetGridViewState(gvExpandGrid);
    EXPECT_EQ(Grid->IndentOfLayer(5), 0);
    Grid->SetGridViewState(gvTreeGrid);
    Grid->SetRootObjectLayer(0);

    // The box of "a" (expanded) and of "a2" (collapsed) is drawn in the indent colour;
    // "a1" has no children and no box.
    Grid->SetIndentLineColor(QColor(255, 0, 255));
    Grid->SetCol(colNote);
    const QImage image = Render(Grid);
    const QRect boxA = Grid->ExpandBoxRect(Grid->CellRect(colCode, 2), 1);
    EXPECT_EQ(boxA.left(), Grid->CellRect(colCode, 2).left() + unit + 3);
    EXPECT_EQ(image.pixelColor(boxA.topLeft()), QColor(255, 0, 255));
    const QRect boxA1 = Grid->ExpandBoxRect(Grid->CellRect(colCode, 3), 2);
    EXPECT_NE(image.pixelColor(boxA1.topLeft()), QColor(255, 0, 255));
    const QRect boxA2 = Grid->ExpandBoxRect(Grid->CellRect(colCode, 4), 2);
    EXPECT_EQ(image.pixelColor(boxA2.topLeft()), QColor(255, 0, 255));
    // "+": the vertical stroke through the middle; "-" has none.
    const QPoint middle(boxA2.left() + boxA2.width() / 2, boxA2.top() + 2);
    EXPECT_EQ(image.pixelColor(middle), QColor(255, 0, 255));
    EXPECT_NE(image.pixelColor(QPoint(boxA.left() + boxA.width() / 2, boxA.top() + 2)), QColor(255, 0, 255));
}

TEST_F(CorvexTreeGrid, TheBoxAndTheKeysOpenAndCloseARow)
{
    const QRect boxA = Grid->ExpandBoxRect(Grid->CellRect(colCode, 2), 1);
    QTest::mouseClick(ViewPort(), Qt::LeftButton, {}, boxA.center());
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "b"}));
    EXPECT_FALSE(A->GetExpanded());
    EXPECT_EQ(Grid->Row(), 1);   // the current cell stays
    QTest::mouseClick(ViewPort(), Qt::LeftButton, {}, boxA.bottomRight());
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "a1", "a2", "b"}));

    // Left of the box nothing happens.
    QTest::mouseClick(ViewPort(), Qt::LeftButton, {}, QPoint(boxA.left() - 2, boxA.center().y()));
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "a1", "a2", "b"}));
    EXPECT_EQ(Grid->Row(), 1);

    // A row without children has no box, but a press there still flips its flag.
    TTestRow *a1 = A->Row(0);
    const bool wasExpanded = a1->GetExpanded();
    const QRect boxA1 = Grid->ExpandBoxRect(Grid->CellRect(colCode, 3), 2);
    QTest::mouseClick(ViewPort(), Qt::LeftButton, {}, boxA1.center());
    EXPECT_NE(a1->GetExpanded(), wasExpanded);
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "a1", "a2", "b"}));

    // Alt+Right and Alt+Left on the current row.
    Grid->SetRow(4);
    QTest::keyClick(Grid, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "a1", "a2", "a21", "b"}));
    EXPECT_EQ(Grid->Col(), colCode);
    Grid->SetRow(2);
    QTest::keyClick(Grid, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(Codes(), (QStringList{"R", "a", "b"}));
}

TEST_F(CorvexTreeGrid, CollapsingBringsTheCurrentRowBackIntoTheGrid)
{
    Grid->SetRow(5);   // "b", the last row
    Grid->SetRow(4);   // "a2"
    A->Row(1)->Expand(false);
    Provider.RefreshView();
    Grid->SetRow(6);   // "b" again, now the last of six
    const QRect boxRoot = Grid->ExpandBoxRect(Grid->CellRect(colCode, 1), 0);
    QTest::mouseClick(ViewPort(), Qt::LeftButton, {}, boxRoot.center());
    EXPECT_EQ(Codes(), (QStringList{"R"}));
    EXPECT_EQ(Grid->RowCount(), 2);
    EXPECT_EQ(Grid->Row(), 1);
}

TEST_F(CorvexTreeGrid, TheBoxKeepsItsFillOnTheCurrentAndSelectedRows)
{
    Grid->SetIndentBGColor(QColor(250, 250, 210));
    Grid->SetCol(colCode);
    Grid->SetRow(2);                   // "a", expanded: the current row
    A->Row(1)->SetSelected(true);      // "a2", collapsed: a selected row
    const QImage image = Render(Grid);
    for (int row : {2, 4}) {
        const QRect cell = Grid->CellRect(colCode, row);
        const QRect box = Grid->ExpandBoxRect(cell, Grid->GetRowLayer(row));
        // Inside the box, clear of its strokes, and in the area around it.
        EXPECT_EQ(image.pixelColor(box.left() + 2, box.top() + 2), QColor(250, 250, 210)) << row;
        EXPECT_EQ(image.pixelColor(box.right() - 2, box.bottom() - 2), QColor(250, 250, 210)) << row;
        EXPECT_EQ(image.pixelColor(box.left() - 1, box.center().y()), QColor(250, 250, 210)) << row;
        // The rest of the cell is the current or selected row's navy.
        EXPECT_EQ(CellColor(image, cell), QColor(0, 0, 128)) << row;
    }
}

TEST_F(CorvexTreeGrid, TheEditorLeavesTheBoxVisible)
{
    OpenEditor(colCode, 3);   // "a1", layer 2
    const QRect cell = Grid->CellRect(colCode, 3);
    EXPECT_EQ(Editor()->geometry().left(), cell.left() + 2 * Grid->IndentUnit() + Grid->IndentUnit() + 1);
    EXPECT_EQ(Editor()->geometry().right(), cell.right());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("a1"));
}

} // namespace

TEST_F(CorvexGridFixture, TheFocusFrameShowsOnTheCurrentCellsColour)
{
    // The frame inverts what lies under it, so it shows on the navy of the current cell and
    // on whatever colour a form gives it.
    struct Row { const char *name; QColor background; bool light; };
    const Row rows[] = {
        {"navy, the current cell's own colour", QColor(), true},
        {"white from the form", QColor(255, 255, 255), false},
        {"black from the form", QColor(0, 0, 0), true},
    };
    Grid->SetCol(colNote);
    Grid->SetRow(3);
    for (const Row &row : rows) {
        Grid->OnGetCellParams = [&](QObject *, int ACol, int ARow, const QString &, TGridFont &, QColor &Background) {
            if (row.background.isValid() && ACol == Grid->Col() && ARow == Grid->Row())
                Background = row.background;
        };
        const QImage image = Render(Grid);
        const QRect cell = Grid->CellRect(colNote, 3);
        const QColor inside = CellColor(image, cell);
        int shown = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor edge = image.pixelColor(x, cell.top());
            if (row.light ? qGray(edge.rgb()) > qGray(inside.rgb()) + 128 : qGray(edge.rgb()) + 128 < qGray(inside.rgb()))
                ++shown;
        }
        EXPECT_GE(shown, cell.width() / 3) << row.name;
    }
    // A grid without the focus draws no frame.
    Other->setFocus();
    Grid->OnGetCellParams = nullptr;
    const QImage image = Render(Grid);
    const QRect cell = Grid->CellRect(colNote, 3);
    for (int x = cell.left(); x <= cell.right(); ++x)
        EXPECT_EQ(image.pixelColor(x, cell.top()), QColor(0, 0, 128)) << x;
}

TEST_F(CorvexGridFixture, ColumnsMovedInCodeKeepTheirWidths)
{
    // Code (80) and Note (120) change places; each keeps its own width, in the column and in
    // the grid, rather than taking over the width that stood at its new position.
    TCorvexGridColumns *columns = Grid->Columns();
    TCorvexColumn *code = columns->GetColumn(colCode);
    TCorvexColumn *note = columns->GetColumn(colNote);
    const int codeWidth = code->Width();
    const int noteWidth = note->Width();
    ASSERT_NE(codeWidth, noteWidth);
    columns->Move(colCode, colNote);
    EXPECT_EQ(code->Width(), codeWidth);
    EXPECT_EQ(note->Width(), noteWidth);
    EXPECT_EQ(Grid->GetColWidths(columns->IndexOf(code)), codeWidth);
    EXPECT_EQ(Grid->GetColWidths(columns->IndexOf(note)), noteWidth);
}
