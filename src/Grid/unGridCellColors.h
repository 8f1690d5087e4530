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

// What the colour rules of a row's cells depend on besides their column (the title rows,
// rows without object, a calculation-book row's kind, state and check mark...): rows of
// one key take the same rules.
QString RowColorsKey(TCorvexGrid &Grid, int ARow);
// The fonts the rules of List give the cells of Grid's row ARow, in each column shown: as
// the cells are now, as the current cell, and in the grid's font as a selected row draws.
QList<QFont> RowColorFonts(TCorvexGrid &Grid, int ARow, const TQsColorList *List = nullptr);
// Grid's cells take the colour rules of List (CellColorsHandler), and its rows the height
// of the rules' fonts (RowColorsKey, RowColorFonts).
void UseCellColors(TCorvexGrid &Grid, const TQsColorList *List = nullptr);
// The same for a grid whose own cell handler colours its cells by the rules of a few kinds:
// its title rows hold the fonts of TitleKinds, its other rows those of RowKinds (each row all
// of them, as any cell may take any).
void UseRowColorKinds(TCorvexGrid &Grid, const QStringList &TitleKinds, const QStringList &RowKinds,
                      const TQsColorList *List = nullptr);
// The colour rules changed: every grid measures its rows anew and repaints.
void ColorRulesChanged();
