#pragma once

#include "CorvexGrid.h"
#include "UnQsColorList.h"

#include <QPalette>

// The grids' side of the colour rules: a cell's font and background go through the colour
// rule of an element kind ("caption", "CurCell", ...) of the colour list, the program-wide one
// unless another is given. A rule that does not decide, or an entry it skips, leaves the
// cell's own value. A system colour (a negative colour value, as the platform's colour
// constants are) takes the colour of the matching role of the grid's palette; one that no
// role matches leaves the cell's own. The font names of the rules are drawn with their
// installed stand-ins (InstallFontSubstitutes).
bool ApplyGridCellColors(QStringView Kind, TGridFont &Font, QColor &Background,
                         const TQsColorList *List = nullptr, const QPalette *Palette = nullptr);
// The same for the kind the cell's facts choose.
bool ApplyGridCellColors(const TQsCellFacts &Facts, TGridFont &Font, QColor &Background,
                         const TQsColorList *List = nullptr, const QPalette *Palette = nullptr);

// The colour of a colour value: red in the low byte, then green and blue; a system colour
// (the platform's colour index in the low byte of a negative value) from Palette. False for
// a system colour no palette role stands for.
bool WinColorToQColor(int Color, const QPalette &Palette, QColor &Result);

// A row object that tells the colour handler what kind of calculation-book row it is.
class IQsCellColorSource
{
public:
    // Fills RowKind, ItemKind, CalcError and Checked for a cell of the row.
    virtual void GetCellColorFacts(TQsCellFacts &Facts) const = 0;

protected:
    ~IQsCellColorSource() = default;
};

// The cell-parameter handler that the grids share (the calculation book, the project
// survey, the columns of the Excel import, the system precision grid and the settings
// grid): the colour rule of the cell is chosen from what the grid and the row object say
// (title row, current cell, row without object, the fields "Caption", "PropValue", "Index"
// and "ListingCode", blank rows, calculation-book rows by kind and calculation state,
// checked rows, cells that cannot be edited) and applied. Nothing when Sender is no
// TCorvexGrid. Never raises: it runs for every painted cell.
void ApplyCellColors(QObject *Sender, int ACol, int ARow, const QString &FieldName, TGridFont &AFont,
                     QColor &Background, const TQsColorList *List = nullptr);
// The facts ApplyCellColors decides by, for a cell of Grid.
TQsCellFacts GridCellFacts(TCorvexGrid &Grid, int ACol, int ARow, const QString &FieldName);
// ApplyCellColors as a grid's OnGetCellParams, over List (the program-wide list when null,
// looked up at each call).
TGetCellParamsEvent CellColorsHandler(const TQsColorList *List = nullptr);
