/*
 * Checks the conversions between cell references as text and as numbers, from column letters
 * through addresses and ranges to whole formulas in A1 and R1C1 form. The letter and formula
 * tables are run in both directions, so a fault in either converter shows up against the same row.
 */
#include "unCellRef.h"

#include <gtest/gtest.h>

namespace {

TEST(CellRef, ColumnLettersBothWays)
{
    const struct {
        int Column;
        const char *Letters;
    } cases[] = {{1, "A"}, {18, "R"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto &c : cases) {
        EXPECT_EQ(ColumnLetters(c.Column), QString::fromLatin1(c.Letters));
        EXPECT_EQ(ColumnNumber(QString::fromLatin1(c.Letters)), c.Column);
    }
    // 16384 (XFD) is the last column. One step outside on either side gives an empty text, and the
    // way back answers 0.
    EXPECT_TRUE(ColumnLetters(0).isEmpty());
    EXPECT_TRUE(ColumnLetters(16385).isEmpty());
    EXPECT_EQ(ColumnNumber(u"XFE"), 0);
    EXPECT_EQ(ColumnNumber(u"A1"), 0);
}

TEST(CellRef, AddressesAndRanges)
{
    const TCellAddress a = ParseCellAddress(u"$B$7");
    EXPECT_EQ(a.Row, 7);
    EXPECT_EQ(a.Column, 2);
    EXPECT_TRUE(a.RowAbsolute && a.ColumnAbsolute);
    EXPECT_FALSE(ParseCellAddress(u"B0").IsValid());
    EXPECT_FALSE(ParseCellAddress(u"B1048577").IsValid());
    EXPECT_FALSE(ParseCellAddress(u"7B").IsValid());
    // Corners given in the wrong order are sorted: D9:B2 becomes rows 2 to 9, columns 2 to 4.
    EXPECT_EQ(ParseRange(u"D9:B2"), (TCellRange{2, 2, 9, 4}));
    EXPECT_EQ(RangeName(TCellRange{2, 2, 9, 4}, true), QStringLiteral("$B$2:$D$9"));
    EXPECT_EQ(RangeName(TCellRange{3, 3, 3, 3}), QStringLiteral("C3"));
    EXPECT_EQ(QuotedSheetName(QStringLiteral("Sheet1")), QStringLiteral("Sheet1"));
    EXPECT_EQ(QuotedSheetName(QStringLiteral("计算书")), QStringLiteral("'计算书'"));
    EXPECT_EQ(QuotedSheetName(QStringLiteral("it's")), QStringLiteral("'it''s'"));
}

TEST(CellRef, FormulasBetweenA1AndR1C1)
{
    // Row and Column are the cell that holds the formula. From row 3, column 3, B3 is the same row
    // and one column left, so RC[-1].
    const struct {
        const char *A1;
        int Row;
        int Column;
        const char *R1C1;
    } cases[] = {
        {"B3*2", 3, 3, "RC[-1]*2"},
        {"SUM(B1:B9)", 10, 2, "SUM(R[-9]C:R[-1]C)"},
        {"$A$1+A1", 2, 2, "R1C1+R[-1]C[-1]"},
        {"$A1+A$1", 2, 2, "R[-1]C1+R1C[-1]"},
        {"\"B2\"&C2", 2, 1, "\"B2\"&RC[2]"},
        {"'My Sheet'!B2+Sheet2!C3", 1, 1, "'My Sheet'!R[1]C[1]+Sheet2!R[2]C[2]"},
        {"LOG10(A2)+ROUND(A2,2)", 2, 2, "LOG10(RC[-1])+ROUND(RC[-1],2)"},
        {"1E5+A2", 2, 1, "1E5+RC"},
    };
    for (const auto &c : cases) {
        const QString a1 = QString::fromUtf8(c.A1);
        const QString r1c1 = QString::fromUtf8(c.R1C1);
        EXPECT_EQ(FormulaToR1C1(a1, c.Row, c.Column), r1c1) << c.A1;
        EXPECT_EQ(FormulaFromR1C1(r1c1, c.Row, c.Column), a1) << c.R1C1;
    }
    // Lower-case R1C1 as a user may type it, and a reference that leaves the sheet.
    EXPECT_EQ(FormulaFromR1C1(QStringLiteral("rc[-1]*2"), 5, 3), QStringLiteral("B5*2"));
    // Five rows above row 2 would be row -3.
    EXPECT_EQ(FormulaFromR1C1(QStringLiteral("R[-5]C"), 2, 1), QStringLiteral("#REF!"));
    // Moving from row 2, column 3 to row 5, column 4 shifts A2 by three rows and one column.
    EXPECT_EQ(MoveFormula(QStringLiteral("A2*$B$1"), 2, 3, 5, 4), QStringLiteral("B5*$B$1"));
}

} // namespace
