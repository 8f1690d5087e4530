/*
 * Arranges the sub-windows of a QMdiArea as tiles, as a cascade or as rows of minimized windows.
 * The rectangle and point functions are pure arithmetic on a count and an area; the commands
 * collect the windows, pass the viewport's rectangle to that arithmetic and apply result i to
 * window i. Both lists must therefore keep the same order.
 */
#include "unMdiArrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Splits [start, start + length) into count pieces that meet exactly.
int Edge(int start, int length, int index, int count)
{
    // The product is taken in 64 bits so that it cannot overflow. Length 100 in 3 pieces gives the
    // edges 0, 33, 66 and 100: rounding leaves no gap, and the last edge is exactly the end.
    return start + int(qint64(length) * index / count);
}

// Hidden windows are left out, so they take up no place in an arrangement.
QList<QMdiSubWindow *> Windows(QMdiArea *area, bool minimized)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area->subWindowList(QMdiArea::CreationOrder))
        if (!window->isHidden() && window->isMinimized() == minimized)
            windows.append(window);
    return windows;
}

} // namespace

QList<QRect> TileRects(int count, const QRect &area, Qt::Orientation orientation)
{
    QList<QRect> rects;
    if (count <= 0 || area.isEmpty())
        return rects;
    const int lanes = std::max(1, int(std::floor(std::sqrt(double(count)))));
    const bool horizontal = orientation == Qt::Horizontal;
    // The lanes (columns for a horizontal tile, rows for a vertical one) run across the
    // area; each lane is cut into its windows along the other direction.
    const int across = horizontal ? area.width() : area.height();
    const int along = horizontal ? area.height() : area.width();
    const int acrossStart = horizontal ? area.left() : area.top();
    const int alongStart = horizontal ? area.top() : area.left();
    for (int lane = 0; lane < lanes; ++lane) {
        // The last lanes take the remainder: 5 windows make 2 lanes, holding 2 and 3.
        const int inLane = count / lanes + (lane >= lanes - count % lanes ? 1 : 0);
        const int a0 = Edge(acrossStart, across, lane, lanes);
        const int a1 = Edge(acrossStart, across, lane + 1, lanes);
        for (int i = 0; i < inLane; ++i) {
            const int b0 = Edge(alongStart, along, i, inLane);
            const int b1 = Edge(alongStart, along, i + 1, inLane);
            // QRect includes both corner points, so the far edges are reduced by one to keep
            // neighbours from overlapping.
            rects.append(horizontal ? QRect(QPoint(a0, b0), QPoint(a1 - 1, b1 - 1))
                                    : QRect(QPoint(b0, a0), QPoint(b1 - 1, a1 - 1)));
        }
    }
    return rects;
}

QList<QRect> CascadeRects(int count, const QRect &area, int step)
{
    QList<QRect> rects;
    if (count <= 0 || area.isEmpty())
        return rects;
    step = std::max(step, 1);
    const QSize size(std::max(area.width() * 3 / 4, std::min(area.width(), 240)),
                     std::max(area.height() * 3 / 4, std::min(area.height(), 180)));
    // The number of steps that fit before a window would leave the area. In 800 x 600 with step 30
    // the size is 600 x 450, so room is min(6, 5) + 1 = 6 and the seventh window starts again at
    // the top left.
    const int room = std::max(1, std::min((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
    for (int i = 0; i < count; ++i) {
        const int offset = (i % room) * step;
        rects.append(QRect(area.topLeft() + QPoint(offset, offset), size));
    }
    return rects;
}

QList<QPoint> IconPositions(int count, const QRect &area, const QSize &iconSize)
{
    QList<QPoint> points;
    if (count <= 0 || iconSize.isEmpty())
        return points;
    const int perRow = std::max(1, area.width() / iconSize.width());
    // Rows fill from the left and stack upwards from the bottom edge; bottom() is the last row
    // inside the area, hence the + 1.
    for (int i = 0; i < count; ++i)
        points.append(QPoint(area.left() + (i % perRow) * iconSize.width(),
                             area.bottom() + 1 - (i / perRow + 1) * iconSize.height()));
    return points;
}

void CascadeSubWindows(QMdiArea *area)
{
    const QList<QMdiSubWindow *> windows = Windows(area, false);
    const int step = area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, area) + 4;
    const QList<QRect> rects = CascadeRects(int(windows.size()), area->viewport()->rect(), step);
    for (int i = 0; i < windows.size(); ++i) {
        windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
        // Raising in list order puts each window above the one before it, whose top and left edges
        // stay visible.
        windows[i]->raise();
    }
}

void TileSubWindows(QMdiArea *area, Qt::Orientation orientation)
{
    const QList<QMdiSubWindow *> windows = Windows(area, false);
    const QList<QRect> rects = TileRects(int(windows.size()), area->viewport()->rect(), orientation);
    for (int i = 0; i < windows.size(); ++i) {
        windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
    }
}

void MinimizeSubWindows(QMdiArea *area)
{
    for (QMdiSubWindow *window : area->subWindowList())
        window->showMinimized();
    // Runs after the loop because it places just the windows that are already minimized.
    ArrangeIcons(area);
}

void ArrangeIcons(QMdiArea *area)
{
    const QList<QMdiSubWindow *> icons = Windows(area, true);
    if (icons.isEmpty())
        return;
    // The first icon's size serves as the grid cell for all of them.
    const QSize iconSize = icons.first()->size();
    const QList<QPoint> points = IconPositions(int(icons.size()), area->viewport()->rect(), iconSize);
    for (int i = 0; i < icons.size(); ++i)
        icons[i]->move(points[i]);
}
