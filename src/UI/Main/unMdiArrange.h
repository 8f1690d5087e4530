#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QMdiArea;

// The arrangements of the window menu over the project windows of a main window. The
// geometry is computed by plain functions (tested as tables); the Apply functions place the
// sub-windows. Tiling covers the whole area without overlap; minimised windows keep their
// icons and are left out.
//
// Tiling horizontally stacks the windows one above the other, each as wide as its column;
// tiling vertically sets them side by side, each as high as its row. Up to three windows
// share one column (row); n windows use floor(sqrt(n)) columns (rows), the later ones
// holding one window more when n does not divide evenly.

QList<QRect> TileRects(int count, const QRect &area, Qt::Orientation orientation);
// Each window one step right of and below the one before, all of one size; the offsets
// start again at the corner when the next one would not fit.
QList<QRect> CascadeRects(int count, const QRect &area, int step);
// Icons along the bottom of the area from left to right, rows building upwards.
QList<QPoint> IconPositions(int count, const QRect &area, const QSize &iconSize);

void CascadeSubWindows(QMdiArea *area);
void TileSubWindows(QMdiArea *area, Qt::Orientation orientation);
void MinimizeSubWindows(QMdiArea *area);
void ArrangeIcons(QMdiArea *area);
