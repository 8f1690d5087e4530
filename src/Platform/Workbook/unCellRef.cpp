/*
 * Converts spreadsheet cell references between numbers and text, and rewrites the references
 * inside formulas. Rows and columns count from 1, with 0 or a default-built address standing for
 * unreadable input. Both formula directions run through one scanner, RewriteReferences, which
 * copies everything else unchanged and asks a callback about each name-like start. Moving a
 * formula chains them: A1 form to R1C1 form at the old cell, then back to A1 form at the new one.
 */
#include "unCellRef.h"

#include <QRegularExpression>

// Base 26 without a zero digit, hence the -1 before both the remainder and the division. Column 28
// gives 27 % 26 = 1 (B), then 27 / 26 = 1 (A), so "AB"; 52 gives "AZ". A column out of range gives
// an empty text.
QString ColumnLetters(int Column)
{
    if (Column < 1 || Column > XlsxMaxColumns)
        return {};
    QString letters;
    while (Column > 0) {
        const int digit = (Column - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        Column = (Column - 1) / 26;
    }
    return letters;
}

// The inverse of ColumnLetters, ignoring case: "AB" is 1 * 26 + 2 = 28. Answers 0 for anything
// that is no column.
int ColumnNumber(QStringView Letters)
{
    if (Letters.isEmpty() || Letters.size() > 3)
        return 0;
    int column = 0;
    for (QChar ch : Letters) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        column = column * 26 + (u - u'A' + 1);
    }
    return column <= XlsxMaxColumns ? column : 0;
}

// Reads one whole address such as "B7" or "$B$7"; each $ is optional and noted separately.
// Anything left over makes the result a default address, so callers test IsValid() before using
// it.
TCellAddress ParseCellAddress(QStringView Text)
{
    TCellAddress address;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    bool columnAbsolute = false;
    if (i < n && Text[i] == u'$') {
        columnAbsolute = true;
        ++i;
    }
    const qsizetype lettersStart = i;
    while (i < n && Text[i].isLetter() && Text[i].unicode() < 128)
        ++i;
    const int column = ColumnNumber(Text.mid(lettersStart, i - lettersStart));
    bool rowAbsolute = false;
    if (i < n && Text[i] == u'$') {
        rowAbsolute = true;
        ++i;
    }
    const qsizetype digitsStart = i;
    qint64 row = 0;
    // Stopping once the row passes the limit keeps a long run of digits from overflowing; the
    // range check below then rejects it.
    while (i < n && Text[i] >= u'0' && Text[i] <= u'9' && row <= XlsxMaxRows) {
        row = row * 10 + (Text[i].unicode() - u'0');
        ++i;
    }
    if (i != n || i == digitsStart || column == 0 || row < 1 || row > XlsxMaxRows)
        return address;
    address.Row = int(row);
    address.Column = column;
    address.RowAbsolute = rowAbsolute;
    address.ColumnAbsolute = columnAbsolute;
    return address;
}

// Expects a valid cell: a column out of range would leave only the row number, as ColumnLetters
// answers nothing.
QString CellName(int Row, int Column, bool Absolute)
{
    if (Absolute)
        return QLatin1Char('$') + ColumnLetters(Column) + QLatin1Char('$') + QString::number(Row);
    return ColumnLetters(Column) + QString::number(Row);
}

// The corners may come in any order: C5 and A2 give rows 2 to 5 and columns 1 to 3.
TCellRange MakeRange(int Row1, int Column1, int Row2, int Column2)
{
    return {std::min(Row1, Row2), std::min(Column1, Column2), std::max(Row1, Row2), std::max(Column1, Column2)};
}

// A lone address serves as both corners. Each side needs letters and digits, so "A:C" gives the
// default range, as does a second colon.
TCellRange ParseRange(QStringView Text)
{
    const qsizetype colon = Text.indexOf(u':');
    const TCellAddress first = ParseCellAddress(colon < 0 ? Text : Text.left(colon));
    const TCellAddress last = colon < 0 ? first : ParseCellAddress(Text.mid(colon + 1));
    if (!first.IsValid() || !last.IsValid())
        return {};
    return MakeRange(first.Row, first.Column, last.Row, last.Column);
}

QString RangeName(const TCellRange &Range, bool Absolute)
{
    const QString first = CellName(Range.FirstRow, Range.FirstColumn, Absolute);
    if (Range.IsSingleCell())
        return first;
    return first + QLatin1Char(':') + CellName(Range.LastRow, Range.LastColumn, Absolute);
}

namespace {

bool IsNameChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'$';
}

// Walks a formula and hands every cell reference (outside texts and quoted sheet names, not a
// function or sheet name) to Convert, which answers its replacement.
template <typename Match>
QString RewriteReferences(const QString &Formula, Match &&TryReference)
{
    QString out;
    out.reserve(Formula.size() + 8);
    const qsizetype n = Formula.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = Formula[i];
        if (ch == u'"' || ch == u'\'') {
            // A text, or a quoted sheet name; a doubled quote stands for itself.
            const QChar quote = ch;
            qsizetype j = i + 1;
            while (j < n) {
                if (Formula[j] == quote) {
                    if (j + 1 < n && Formula[j + 1] == quote) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote; an unclosed one takes the rest of the formula, and min
            // keeps the index within it.
            j = std::min(j + 1, n);
            out += QStringView(Formula).mid(i, j - i);
            i = j;
            continue;
        }
        const bool startsName = ch.isLetter() || ch == u'$' || ch == u'_';
        // A reference can start only where a name starts: the A in "2A1" follows a name character
        // and is copied as it is.
        if (startsName && (i == 0 || !IsNameChar(Formula[i - 1]))) {
            qsizetype consumed = 0;
            QString replacement;
            if (TryReference(i, consumed, replacement)) {
                const qsizetype end = i + consumed;
                // The name before ( is a function and the one before ! a sheet, even when it looks
                // like a cell: LOG10( and S1! stay, while the A1 in S1!A1 is still rewritten.
                const bool followed = end < n && (IsNameChar(Formula[end]) || Formula[end] == u'(' || Formula[end] == u'!');
                if (!followed) {
                    out += replacement;
                    i = end;
                    continue;
                }
            }
            // Copies the whole rejected name, so that its tail is never tried as a reference of
            // its own.
            qsizetype j = i;
            while (j < n && IsNameChar(Formula[j]))
                ++j;
            out += QStringView(Formula).mid(i, j - i);
            i = j;
            continue;
        }
        if (ch.isDigit()) {
            qsizetype j = i;
            while (j < n && (Formula[j].isDigit() || Formula[j] == u'.'))
                ++j;
            // The exponent belongs to the number only if digits follow: 1.5E+3 is copied in one
            // piece.
            if (j < n && (Formula[j] == u'e' || Formula[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (Formula[k] == u'+' || Formula[k] == u'-'))
                    ++k;
                if (k < n && Formula[k].isDigit()) {
                    while (k < n && Formula[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            out += QStringView(Formula).mid(i, j - i);
            i = j;
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

// Only a coarse filter; ParseCellAddress decides whether the row and column are in range.
const QRegularExpression &A1Pattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\$?[A-Za-z]{1,3}\\$?[0-9]{1,7}"));
    return pattern;
}

// The captured groups keep their brackets, which is how FormulaFromR1C1 tells an offset from a
// fixed number; an empty group means the formula's own row or column.
const QRegularExpression &R1C1Pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[Rr](\\[-?[0-9]{1,7}\\]|[0-9]{1,7})?[Cc](\\[-?[0-9]{1,5}\\]|[0-9]{1,5})?"));
    return pattern;
}

// Anchored, so the match must begin exactly at At; otherwise a reference further on would be found
// and the consumed length would count from the wrong place.
bool MatchAt(const QRegularExpression &Pattern, const QString &Text, qsizetype At, QRegularExpressionMatch &Match)
{
    Match = Pattern.match(Text, At, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return Match.hasMatch();
}

// "[n]" relative, "n" absolute, "" the same row or column.
QString R1C1Part(QChar Letter, int Value, bool Absolute, int Base)
{
    // Tested before the comparison with Base: a fixed row 5 seen from row 5 must stay R5, since a
    // bare R would move with the formula.
    if (Absolute)
        return Letter + QString::number(Value);
    if (Value == Base)
        return QString(Letter);
    return Letter + QLatin1Char('[') + QString::number(Value - Base) + QLatin1Char(']');
}

} // namespace

// Row and Column are the cell holding the formula. From C5, A$4 becomes R4C[-2].
QString FormulaToR1C1(const QString &Formula, int Row, int Column)
{
    return RewriteReferences(Formula, [&](qsizetype At, qsizetype &Consumed, QString &Replacement) {
        QRegularExpressionMatch match;
        if (!MatchAt(A1Pattern(), Formula, At, match))
            return false;
        const TCellAddress address = ParseCellAddress(match.capturedView(0));
        if (!address.IsValid())
            return false;
        Consumed = match.capturedLength(0);
        Replacement = R1C1Part(u'R', address.Row, address.RowAbsolute, Row)
                      + R1C1Part(u'C', address.Column, address.ColumnAbsolute, Column);
        return true;
    });
}

// Row and Column are the cell that will hold the formula. In E6, R4C[-2] becomes C$4: column 5 - 2
// = 3, row fixed at 4.
QString FormulaFromR1C1(const QString &Formula, int Row, int Column)
{
    return RewriteReferences(Formula, [&](qsizetype At, qsizetype &Consumed, QString &Replacement) {
        QRegularExpressionMatch match;
        if (!MatchAt(R1C1Pattern(), Formula, At, match))
            return false;
        auto part = [](QStringView text, int base, bool &absolute) {
            absolute = false;
            if (text.isEmpty())
                return base;
            if (text.front() == u'[')
                return base + text.mid(1, text.size() - 2).toInt();
            absolute = true;
            return text.toInt();
        };
        bool rowAbsolute = false;
        bool columnAbsolute = false;
        const int row = part(match.capturedView(1), Row, rowAbsolute);
        const int column = part(match.capturedView(2), Column, columnAbsolute);
        Consumed = match.capturedLength(0);
        // An offset can lead off the sheet, such as R[-2]C in row 1; the reference is still
        // consumed, and the error text takes its place.
        if (row < 1 || row > XlsxMaxRows || column < 1 || column > XlsxMaxColumns) {
            Replacement = QStringLiteral("#REF!");
            return true;
        }
        Replacement = (columnAbsolute ? QStringLiteral("$") : QString()) + ColumnLetters(column)
                      + (rowAbsolute ? QStringLiteral("$") : QString()) + QString::number(row);
        return true;
    });
}

// Relative references shift with the cell and fixed ones stay: A1+$B$1 moved from C1 to D3 passes
// through RC[-2]+R1C2 and comes out as B3+$B$1.
QString MoveFormula(const QString &Formula, int FromRow, int FromColumn, int ToRow, int ToColumn)
{
    // Also keeps the text exactly as written, since the round trip would turn a1 into A1.
    if (FromRow == ToRow && FromColumn == ToColumn)
        return Formula;
    return FormulaFromR1C1(FormulaToR1C1(Formula, FromRow, FromColumn), ToRow, ToColumn);
}

// Only ASCII letters, digits and underscores, not starting with a digit, go unquoted; an empty
// name becomes two quotes. An inner quote is doubled, as RewriteReferences reads it: Year's end
// gives 'Year''s end'.
QString QuotedSheetName(const QString &Name)
{
    bool plain = !Name.isEmpty() && !Name.front().isDigit();
    for (QChar ch : Name)
        if (!(ch.unicode() < 128 && (ch.isLetterOrNumber() || ch == u'_')))
            plain = false;
    if (plain)
        return Name;
    QString quoted = Name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
