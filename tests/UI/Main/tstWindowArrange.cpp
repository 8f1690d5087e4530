/*
 * Checks the window layouts twice: first as plain geometry, then on real project windows. The
 * tiling, cascade and icon functions are called with fixed areas and compared with worked
 * coordinates, and each tiling is also tested as an exact partition of its area. The main window
 * test then uses those same functions to predict where the tile and icon commands put the windows,
 * so it relies on the geometry tests for the numbers themselves.
 */
#include "tstMainFixture.h"

#include "fmProject.h"
#include "unMdiArrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Every rectangle inside the area, none overlapping another, all together covering it.
void ExpectPartition(const QList<QRect> &rects, const QRect &area)
{
    // Summed in 64 bits, so that the products of large areas cannot overflow an int.
    qint64 covered = 0;
    for (int i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(area.contains(rects[i])) << i;
        covered += qint64(rects[i].width()) * rects[i].height();
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " and " << j;
    }
    // With every rectangle inside and no two overlapping, equal sums leave no room for a gap.
    EXPECT_EQ(covered, qint64(area.width()) * area.height());
}

} // namespace

TEST(WindowArrangement, TilingAsATable)
{
    const QRect area(0, 0, 1001, 601);
    const struct
    {
        int Count;
        Qt::Orientation Orientation;
        // The order counts, since window i takes rectangle i. Five tiles run down columns of two
        // and three for Qt::Horizontal, and along rows of two and three for Qt::Vertical. Edges
        // fall at i * size / n rounded down: a width of 1001 in three gives 0, 333, 667 and 1001,
        // hence widths 333, 334 and 334.
        QList<QRect> Expected;
    } rows[] = {
        {1, Qt::Horizontal, {QRect(0, 0, 1001, 601)}},
        {2, Qt::Horizontal, {QRect(0, 0, 1001, 300), QRect(0, 300, 1001, 301)}},
        {3, Qt::Horizontal, {QRect(0, 0, 1001, 200), QRect(0, 200, 1001, 200), QRect(0, 400, 1001, 201)}},
        {5, Qt::Horizontal,
         {QRect(0, 0, 500, 300), QRect(0, 300, 500, 301), QRect(500, 0, 501, 200), QRect(500, 200, 501, 200),
          QRect(500, 400, 501, 201)}},
        {1, Qt::Vertical, {QRect(0, 0, 1001, 601)}},
        {2, Qt::Vertical, {QRect(0, 0, 500, 601), QRect(500, 0, 501, 601)}},
        {3, Qt::Vertical, {QRect(0, 0, 333, 601), QRect(333, 0, 334, 601), QRect(667, 0, 334, 601)}},
        {5, Qt::Vertical,
         {QRect(0, 0, 500, 300), QRect(500, 0, 501, 300), QRect(0, 300, 333, 301), QRect(333, 300, 334, 301),
          QRect(667, 300, 334, 301)}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.Count << (row.Orientation == Qt::Horizontal ? " horizontal" : " vertical"));
        const QList<QRect> rects = TileRects(row.Count, area, row.Orientation);
        EXPECT_EQ(rects, row.Expected);
        ExpectPartition(rects, area);
    }
    // Larger counts and an area away from the origin cover it all the same.
    for (int count : {4, 7, 12, 30})
        for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            SCOPED_TRACE(count);
            ExpectPartition(TileRects(count, QRect(13, 7, 977, 541), orientation), QRect(13, 7, 977, 541));
        }
    // No windows or an empty area gives an empty list, not empty rectangles.
    EXPECT_TRUE(TileRects(0, area, Qt::Horizontal).isEmpty());
    EXPECT_TRUE(TileRects(3, QRect(), Qt::Horizontal).isEmpty());
}

TEST(WindowArrangement, CascadeAndIcons)
{
    const QRect area(0, 0, 800, 600);
    const QList<QRect> cascade = CascadeRects(3, area, 24);
    ASSERT_EQ(cascade.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cascade[i].topLeft(), QPoint(24 * i, 24 * i));
        // Three quarters of the 800 by 600 area on each side.
        EXPECT_EQ(cascade[i].size(), QSize(600, 450));
        EXPECT_TRUE(area.contains(cascade[i]));
    }
    // When the next step would leave the area the offsets start again at the corner.
    const QList<QRect> many = CascadeRects(20, area, 24);
    for (const QRect &rect : many)
        EXPECT_TRUE(area.contains(rect));
    // A height of 450 leaves 150 to move down: step 6 at 144 still fits, step 7 at 168 does not,
    // so window 7 returns to the corner.
    EXPECT_EQ(many[6].topLeft(), QPoint(144, 144));
    EXPECT_EQ(many[7].topLeft(), QPoint(0, 0));

    const QList<QPoint> icons = IconPositions(5, area, QSize(300, 30));
    // Two icons of width 300 fit across 800, and the rows fill from the bottom up: 600 - 30 = 570,
    // then 540 and 510.
    EXPECT_EQ(icons, (QList<QPoint>{{0, 570}, {300, 570}, {0, 540}, {300, 540}, {0, 510}}));
}

TEST_F(MainWindowTest, TheWindowCommandsArrangeTheProjectWindows)
{
    TfrmMain *window = Start();
    for (int i = 0; i < 3; ++i)
        window->OpenProjectFile(MakeProject(QStringLiteral("p%1.qsf").arg(i), QStringLiteral("工程%1").arg(i)));
    QMdiArea *area = window->MdiArea();
    // Creation order keeps index i on the same window, whichever one is active.
    const QList<QMdiSubWindow *> windows = area->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);

    window->TileWindowsHorizontally();
    QList<QRect> expected = TileRects(3, area->viewport()->rect(), Qt::Horizontal);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(windows[i]->isMaximized());
        EXPECT_EQ(windows[i]->geometry(), expected[i]) << i;
    }
    window->TileWindowsVertically();
    expected = TileRects(3, area->viewport()->rect(), Qt::Vertical);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(windows[i]->geometry(), expected[i]) << i;

    // A minimised window keeps its icon and is left out of the tiling.
    windows[1]->showMinimized();
    window->TileWindowsVertically();
    // Two windows are left to tile, so the third one takes the second rectangle.
    expected = TileRects(2, area->viewport()->rect(), Qt::Vertical);
    EXPECT_EQ(windows[0]->geometry(), expected[0]);
    EXPECT_EQ(windows[2]->geometry(), expected[1]);
    EXPECT_TRUE(windows[1]->isMinimized());

    window->MinimizeAllWindows();
    for (QMdiSubWindow *sub : windows)
        EXPECT_TRUE(sub->isMinimized());
    window->ArrangeWindowIcons();
    // The size is read after minimising, when it is that of an icon.
    const QList<QPoint> icons = IconPositions(3, area->viewport()->rect(), windows[0]->size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(windows[i]->pos(), icons[i]) << i;

    // Cascading leaves icons alone, like tiling, and lays out the others.
    window->CascadeWindows();
    for (QMdiSubWindow *sub : windows)
        EXPECT_TRUE(sub->isMinimized());
    for (QMdiSubWindow *sub : windows)
        sub->showNormal();
    window->CascadeWindows();
    // Only the direction of the steps is checked here, not their size.
    EXPECT_LT(windows[0]->pos().x(), windows[1]->pos().x());
    EXPECT_LT(windows[1]->pos().y(), windows[2]->pos().y());
}
