#pragma once

#include "CorvexGrid.h"
#include "UnQsColorList.h"

// The grids' side of the colour rules: a cell's font and background go through the colour
// rule of an element kind ("caption", "CurCell", ...) of the colour list, the program-wide one
// unless another is given. A rule that does not decide, or an entry it skips, leaves the
// cell's own value; system colours stay the grid's.
bool ApplyGridCellColors(QStringView Kind, TGridFont &Font, QColor &Background,
                         const TQsColorList *List = nullptr);
// The same for the kind the cell's facts choose.
bool ApplyGridCellColors(const TQsCellFacts &Facts, TGridFont &Font, QColor &Background,
                         const TQsColorList *List = nullptr);
