#pragma once

// The three grids of the project window: their column sets, the column widths each project
// stores for the calculation book and the summary, and the summary's sort by a title click
// with its "▼"/"▲" marks.

#include <QString>
#include <QStringList>

class TCorvexGrid;
class TQsSubItem;
class TCorvexGridColumns;
class TQsCalcBookColWidth;
class TQsCalcBookSummaryColWidth;

// The expression column's widths of the two page orientations.
inline constexpr int ExprWidthHorizontal = 498;
inline constexpr int ExprWidthVertical = 330;

// The columns of the calculation book, the list and quota details and the summary, in their
// order with titles, widths and alignments; the columns a grid had go first.
void SetupCalcBookColumns(TCorvexGrid *Grid);

// The pre-audit quantity as the book and the details show it: a number rounded to the
// item's quantity digits in the shortest general form, any other text as it stands.
QString ShownPreQuantity(TQsSubItem &Item);
// The item's difference between its quantity and its pre-audit quantity, as text.
QString ShownDifferential(TQsSubItem &Item);
void SetupInventoryColumns(TCorvexGrid *Grid);
void SetupSummaryColumns(TCorvexGrid *Grid);

// The project's widths: every column of a mapped field stores its width (a hidden one the
// width it shows with) or takes the stored one. Columns of other fields keep their own.
void StoreColumnWidths(const TCorvexGridColumns &Columns, TQsCalcBookColWidth &Widths);
void StoreColumnWidths(const TCorvexGridColumns &Columns, TQsCalcBookSummaryColWidth &Widths);
void ApplyColumnWidths(TCorvexGridColumns &Columns, const TQsCalcBookColWidth &Widths);
void ApplyColumnWidths(TCorvexGridColumns &Columns, const TQsCalcBookSummaryColWidth &Widths);
// A calculation-book column of a mapped field differs from its stored width.
bool ColumnWidthsChanged(const TCorvexGridColumns &Columns, const TQsCalcBookColWidth &Widths);

// The sort a title click asks for.
struct TQsSummarySort
{
    bool Sorted = false;
    QString Field;
    bool Descending = false;
};

inline constexpr QChar SortMarkDescending = u'▼';
inline constexpr QChar SortMarkAscending = u'▲';

// A click on the title of column Col (Titles and Fields by column): ▼ becomes ▲ (ascending),
// ▲ becomes ▼ (descending), no mark gets ▼ (descending) and the other titles but the first
// lose theirs. The first column, "ItemSort" and "ItemUnits" do not sort.
TQsSummarySort SummaryTitleClick(QStringList &Titles, const QStringList &Fields, int Col);
// The same on a grid's column titles.
TQsSummarySort SummaryTitleClick(TCorvexGrid *Grid, int Col);
