#pragma once

// The tree grid of the rule dialogs: the rule's levels indented in the first column, one
// title row, the editor opened by a key rather than a click.

#include <QString>

class TCorvexColumn;
class TCorvexGrid;

// A column of the grid: the tree column ("COL") left-aligned, the others centred.
TCorvexColumn *AddRuleGridColumn(TCorvexGrid &Grid, const QString &Field, const QString &Caption, int Width,
                                 bool Editable);
// The tree view, the indent and the lines of the rule grids.
void SetUpRuleTreeGrid(TCorvexGrid &Grid);
