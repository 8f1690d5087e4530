#pragma once

// Cell addresses of a worksheet: column letters, "B7" and "$B$7", ranges "B2:D9", and the
// conversion of formulas between the A1 form and the R1C1 form relative to a cell.

#include <QString>
#include <QStringView>

inline constexpr int XlsxMaxRows = 1048576;
inline constexpr int XlsxMaxColumns = 16384;

// 1 -> "A", 27 -> "AA"; empty for a column outside 1..16384.
QString ColumnLetters(int Column);
// "AA" -> 27 (letters of either case); 0 when the text is no column.
int ColumnNumber(QStringView Letters);

struct TCellAddress
{
    int Row = 0;    // 1-based; 0 when invalid
    int Column = 0; // 1-based
    bool RowAbsolute = false;
    bool ColumnAbsolute = false;
    bool IsValid() const { return Row > 0 && Column > 0; }
};

// "B7", "$B$7", "b7"; invalid for anything else.
TCellAddress ParseCellAddress(QStringView Text);
QString CellName(int Row, int Column, bool Absolute = false);

struct TCellRange
{
    int FirstRow = 0;
    int FirstColumn = 0;
    int LastRow = 0;
    int LastColumn = 0;

    bool IsValid() const { return FirstRow > 0 && FirstColumn > 0 && LastRow >= FirstRow && LastColumn >= FirstColumn; }
    bool Contains(int Row, int Column) const
    {
        return Row >= FirstRow && Row <= LastRow && Column >= FirstColumn && Column <= LastColumn;
    }
    bool Contains(const TCellRange &Other) const
    {
        return Contains(Other.FirstRow, Other.FirstColumn) && Contains(Other.LastRow, Other.LastColumn);
    }
    bool Intersects(const TCellRange &Other) const
    {
        return FirstRow <= Other.LastRow && Other.FirstRow <= LastRow && FirstColumn <= Other.LastColumn
               && Other.FirstColumn <= LastColumn;
    }
    bool IsSingleCell() const { return FirstRow == LastRow && FirstColumn == LastColumn; }
    bool operator==(const TCellRange &) const = default;
};

// Corners in any order are put in order.
TCellRange MakeRange(int Row1, int Column1, int Row2, int Column2);
// "B2:D9", "$B$2:$D$9" or a single cell "B2"; invalid otherwise.
TCellRange ParseRange(QStringView Text);
// "B2:D9", or "B2" for one cell.
QString RangeName(const TCellRange &Range, bool Absolute = false);

// A1 formula (without the leading "=") to R1C1 relative to the cell (Row, Column):
// "B3*2" seen from C3 becomes "RC[-1]*2". Texts in double quotes and function names stay.
QString FormulaToR1C1(const QString &Formula, int Row, int Column);
// The reverse; references that would leave the sheet become "#REF!".
QString FormulaFromR1C1(const QString &Formula, int Row, int Column);
// A1 formula written at (FromRow, FromColumn) moved to (ToRow, ToColumn): relative
// references follow, absolute ones stay (how a shared formula reaches its other cells).
QString MoveFormula(const QString &Formula, int FromRow, int FromColumn, int ToRow, int ToColumn);

// Sheet name as a formula or a defined name writes it: quoted with '' when it holds
// anything but letters, digits and "_" (a Chinese name is quoted as well).
QString QuotedSheetName(const QString &Name);
