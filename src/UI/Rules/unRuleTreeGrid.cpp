/*
 * Prepares a grid the caller owns and keeps no state: one function adds a column bound to a field,
 * the other sets the tree view, indent, lines and editing options.
 */
#include "unRuleTreeGrid.h"

#include "CorvexGrid.h"
#include "unQsDispRule.h"

TCorvexColumn *AddRuleGridColumn(TCorvexGrid &Grid, const QString &Field, const QString &Caption, int Width,
                                 bool Editable)
{
    TCorvexColumn *column = Grid.Columns()->Add();
    column->SetFieldName(Field);
    column->Title()->SetCaption(Caption);
    column->SetWidth(Width);
    column->SetButtonStyle(cgbsNone);
    // Centring the tree column would hide the indent that tells the levels apart.
    column->SetAlignment(Field == RuleTreeColumn ? taLeftJustify : taCenter);
    column->SetCanEdit(Editable);
    return column;
}

void SetUpRuleTreeGrid(TCorvexGrid &Grid)
{
    Grid.SetFixedCols(0);
    Grid.SetGridViewState(gvTreeGrid);
    Grid.SetDrawExpandCellCol(0);
    Grid.SetIndentBoxLength(8);
    Grid.SetIndentBoxMargin(3);
    Grid.SetIndentLineColor(QColor(0xC0, 0xC0, 0xC0));
    Grid.SetDefaultRowHeight(20);
    Grid.SetMouseDownEnterEditorMode(false);
    Grid.SetInplaceEditorCursor(ecSelectAll);
    // Starts from the options the grid already has, so those not listed here keep their setting.
    TGridOptions options = Grid.Options();
    for (TGridOption o : {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goEditing})
        options += o;
    Grid.SetOptions(options);
}
