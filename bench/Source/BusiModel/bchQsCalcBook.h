#pragma once

// A calculation book shaped like the ones estimators bring from their own spreadsheets:
// sub-sections of a fixed number of rows, every eighth row a bill row, expressions of 5
// to 40 terms (22 on average, about 360 characters: products of dimensions, _MAX and _MIN
// terms, bracketed sums, remarks, a fifth of the terms subtracted), about 28 % of the rows
// defining a symbol and a third of the rows using the symbol of an earlier row: mostly one
// of the 30 rows before it, some far back and so in another sub-section, in chains up to
// ten rows deep.
//
// The same numbers always give the same book.

#include <QString>

#include <cstdint>
#include <vector>

class TQsProject;
class TQsSubItem;

struct TQsCalcBookShape
{
    int Items = 1000;
    int RowsPerSection = 40;
};

struct TQsCalcBookStats
{
    int Symbols = 0;
    int Users = 0;
    // Users whose symbol belongs to a row of another sub-section.
    int CrossSectionUsers = 0;
    int LongestChain = 0;
    double AverageTerms = 0;
    double AverageLength = 0;
};

// Fills an empty project with the book; answers its rows in order.
std::vector<TQsSubItem *> BuildCalcBook(TQsProject &Project, const TQsCalcBookShape &Shape,
                                        TQsCalcBookStats *Stats = nullptr);
