/*
 * Keeps a spreadsheet in memory as sheets whose rows hold small cell records. A cell stores
 * indexes into the book's string table and style list instead of texts, so sheets go through their
 * book to read or write a text, a formula or a sheet name. Reads go through CellAt, which creates
 * nothing, while writes go through CellRef, which grows rows as needed. Merged areas sit in one
 * list with two lookup indexes beside it that must change in step with it. Rows up to
 * FStreamedRows have been written out and may no longer be changed; FStreamedRange stands in for
 * them.
 */
#include "unWorkbook.h"
#include "unXlsxXml.h"
#include "unXlsxZip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace {

// The row goes above the lower 16 bits and the column into them, so B3 gives 3 * 65536 + 2 =
// 196610. Keys stay distinct because a column of at most 16384 fits in 16 bits.
quint64 CellKey(int Row, int Column)
{
    return (quint64(quint32(Row)) << 16) | quint32(Column);
}

// Units of a character in a column's width: CJK and other wide characters take two.
int CharacterUnits(QChar Ch)
{
    return Ch.unicode() >= 0x1100 ? 2 : 1;
}

} // namespace

// ---- Page setup --------------------------------------------------------------------------

void TPageSetup::SetMargins(double Left, double Right, double Top, double Bottom, double Header, double Footer)
{
    HasMargins = true;
    LeftMargin = Left;
    RightMargin = Right;
    TopMargin = Top;
    BottomMargin = Bottom;
    HeaderMargin = Header;
    FooterMargin = Footer;
}

namespace {

// The three parts of a header text "&L..&C..&R.."; text before any part code is the centre.
void SplitHeader(const QString &Text, QString Parts[3])
{
    int part = 1;
    qsizetype i = 0;
    while (i < Text.size()) {
        // A lone "&" at the very end has no code after it and is kept as plain text.
        if (Text[i] == u'&' && i + 1 < Text.size()) {
            const QChar code = Text[i + 1];
            if (code == u'L' || code == u'C' || code == u'R') {
                part = code == u'L' ? 0 : code == u'C' ? 1 : 2;
                i += 2;
                continue;
            }
            // Other codes are copied as a pair. Stepping over both characters keeps "&&L" from
            // being read as the start of a left part.
            Parts[part] += Text.mid(i, 2);
            i += 2;
            continue;
        }
        Parts[part] += Text[i];
        ++i;
    }
}

} // namespace

// Splits the header and writes it again in the order left, centre, right, so "Title" with the
// right text "P1" becomes "&CTitle&RP1". An empty text removes the right part. The text goes in
// unescaped, so a part code inside it starts a new part at the next split.
void TPageSetup::SetRightHeader(const QString &Text)
{
    QString parts[3];
    SplitHeader(OddHeader, parts);
    parts[2] = Text;
    QString header;
    if (!parts[0].isEmpty())
        header += QStringLiteral("&L") + parts[0];
    if (!parts[1].isEmpty())
        header += QStringLiteral("&C") + parts[1];
    if (!parts[2].isEmpty())
        header += QStringLiteral("&R") + parts[2];
    OddHeader = header;
}

QString TPageSetup::RightHeader() const
{
    QString parts[3];
    SplitHeader(OddHeader, parts);
    return parts[2];
}

// ---- Worksheet ---------------------------------------------------------------------------

TWorksheet::TWorksheet(TWorkbook *Book, const QString &Name) : FBook(Book), FName(Name) {}

TWorksheet::~TWorksheet() = default;

// Goes through the book because names must be unique there. The call can also rename another
// sheet, see GiveSheetName.
bool TWorksheet::Rename(const QString &Name)
{
    return FBook->GiveSheetName(*this, Name);
}

// Null means that no cell is stored there, which readers treat as blank with style 0. The pointer
// leads into the row's vector and is invalid once a later CellRef makes the vectors grow.
const TCell *TWorksheet::CellAt(int Row, int Column) const
{
    if (Row < 1 || Column < 1 || Row > int(FRows.size()))
        return nullptr;
    const auto &cells = FRows[size_t(Row - 1)].Cells;
    if (Column > int(cells.size()))
        return nullptr;
    return &cells[size_t(Column - 1)];
}

// Rows are stored without gaps from row 1, so asking for row 100 of an empty sheet creates 100 of
// them. Growing may move the rows, so no reference from an earlier call may be kept across this
// one.
TWorksheet::TRowData &TWorksheet::RowRef(int Row)
{
    Q_ASSERT(Row >= 1 && Row <= XlsxMaxRows);
    Q_ASSERT(Row > FStreamedRows); // a streamed row is written out: the save would drop it
    if (Row > int(FRows.size()))
        FRows.resize(size_t(Row));
    return FRows[size_t(Row - 1)];
}

// Fills the row with blank cells up to the column asked for. Callers with nothing to store test
// CellAt first, so that the sheet doesn't grow for nothing.
TCell &TWorksheet::CellRef(int Row, int Column)
{
    Q_ASSERT(Column >= 1 && Column <= XlsxMaxColumns);
    auto &cells = RowRef(Row).Cells;
    if (Column > int(cells.size()))
        cells.resize(size_t(Column));
    return cells[size_t(Column - 1)];
}

// Has no range check of its own; the setters test 1..XlsxMaxColumns before they call it.
TWorksheet::TColumnData &TWorksheet::ColumnRef(int Column)
{
    if (Column > int(FColumns.size()))
        FColumns.resize(size_t(Column));
    return FColumns[size_t(Column - 1)];
}

TCellKind TWorksheet::Kind(int Row, int Column) const
{
    const TCell *cell = CellAt(Row, Column);
    return cell ? cell->Kind : TCellKind::Blank;
}

QVariant TWorksheet::Value(int Row, int Column) const
{
    const TCell *cell = CellAt(Row, Column);
    if (!cell)
        return {};
    switch (cell->Kind) {
    case TCellKind::Blank:
        return {};
    case TCellKind::Number:
        return cell->Number;
    case TCellKind::Boolean:
        return cell->Number != 0;
    // Errors are kept as their text, such as "#NUM!", and come back as a string. Use Kind to tell
    // them from ordinary text.
    case TCellKind::Text:
    case TCellKind::Error:
        return FBook->StringAt(cell->Text);
    }
    return {};
}

QString TWorksheet::Text(int Row, int Column) const
{
    const TCell *cell = CellAt(Row, Column);
    if (cell && cell->Kind == TCellKind::Number)
        return XlsxXml::NumberText(cell->Number);
    if (cell && cell->Kind == TCellKind::Boolean)
        return cell->Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return Value(Row, Column).toString();
}

void TWorksheet::SetValue(int Row, int Column, const QVariant &Value)
{
    if (!Value.isValid() || Value.isNull()) {
        // An empty value for a cell that isn't stored needs no work. A stored one loses its value
        // and formula below but keeps its style.
        if (!CellAt(Row, Column))
            return;
        TCell &cell = CellRef(Row, Column);
        cell.Kind = TCellKind::Blank;
        cell.Text = cell.Formula = 0;
        cell.Number = 0;
        return;
    }
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        // All number types end as a double, which is exact for integers up to 2^53.
        SetNumber(Row, Column, Value.toDouble());
        return;
    case QMetaType::Bool: {
        TCell &cell = CellRef(Row, Column);
        cell.Kind = TCellKind::Boolean;
        cell.Number = Value.toBool() ? 1 : 0;
        cell.Text = cell.Formula = 0;
        return;
    }
    // Types not listed above, dates among them, are stored as the text QVariant makes of them.
    default:
        SetText(Row, Column, Value.toString());
    }
}

void TWorksheet::SetNumber(int Row, int Column, double Value)
{
    TCell &cell = CellRef(Row, Column);
    // NaN and the infinities have no cell number to stand for them, so the cell becomes the error
    // "#NUM!".
    if (!std::isfinite(Value)) {
        cell.Kind = TCellKind::Error;
        cell.Text = FBook->Intern(QStringLiteral("#NUM!"));
    } else {
        cell.Kind = TCellKind::Number;
        cell.Number = Value;
        cell.Text = 0;
    }
    cell.Formula = 0;
}

// Replaces the value and drops any formula but leaves the style. The former text stays in the
// book's table until ReleaseStrings is asked to free it.
void TWorksheet::SetText(int Row, int Column, const QString &Value)
{
    TCell &cell = CellRef(Row, Column);
    cell.Kind = TCellKind::Text;
    cell.Text = FBook->Intern(Value);
    cell.Number = 0;
    cell.Formula = 0;
}

QString TWorksheet::Formula(int Row, int Column) const
{
    const TCell *cell = CellAt(Row, Column);
    return cell && cell->Formula ? FBook->StringAt(cell->Formula) : QString();
}

void TWorksheet::SetFormula(int Row, int Column, const QString &Formula, const QVariant &Cached)
{
    // The cached result must be stored before the formula, because the value setters reset Formula
    // to 0. With an invalid Cached the value already in the cell stays.
    if (Cached.isValid())
        SetValue(Row, Column, Cached);
    QString text = Formula;
    if (text.startsWith(QLatin1Char('=')))
        text.remove(0, 1);
    // An empty formula removes the one a stored cell has and keeps its value; it doesn't create a
    // cell.
    if (text.isEmpty() && !CellAt(Row, Column))
        return;
    CellRef(Row, Column).Formula = text.isEmpty() ? 0 : FBook->Intern(text);
}

QString TWorksheet::FormulaR1C1(int Row, int Column) const
{
    const QString formula = Formula(Row, Column);
    return formula.isEmpty() ? QString() : FormulaToR1C1(formula, Row, Column);
}

// Cells hold formulas in A1 form only, so the text is converted for this cell before it is stored:
// "=RC[-1]*2" set at C3 is kept as "B3*2".
void TWorksheet::SetFormulaR1C1(int Row, int Column, const QString &Formula)
{
    QString text = Formula;
    if (text.startsWith(QLatin1Char('=')))
        text.remove(0, 1);
    SetFormula(Row, Column, FormulaFromR1C1(text, Row, Column));
}

int TWorksheet::Style(int Row, int Column) const
{
    const TCell *cell = CellAt(Row, Column);
    return cell ? int(cell->Style) : 0;
}

void TWorksheet::SetStyle(int Row, int Column, int Style)
{
    // A missing cell already reads as style 0, so the default style needs no cell.
    if (Style == 0 && !CellAt(Row, Column))
        return;
    CellRef(Row, Column).Style = quint32(std::max(0, Style));
}

// Resets value, formula and style together, unlike SetValue with an empty value. The slot in the
// row remains.
void TWorksheet::ClearCell(int Row, int Column)
{
    if (CellAt(Row, Column))
        CellRef(Row, Column) = TCell();
}

// Walks the cells of every row still in memory on each call, so loops should keep the result. A
// cell counts if it has a value, a formula or a style: a number in B2 and a bare style in D5 give
// B2:D5.
TCellRange TWorksheet::UsedRange() const
{
    TCellRange range = FStreamedRange;
    // Starts after the streamed rows, whose extent is already in FStreamedRange.
    for (size_t r = size_t(FStreamedRows); r < FRows.size(); ++r) {
        const auto &cells = FRows[r].Cells;
        int first = 0;
        int last = 0;
        for (size_t c = 0; c < cells.size(); ++c) {
            const TCell &cell = cells[c];
            if (cell.Kind != TCellKind::Blank || cell.Formula || cell.Style) {
                if (!first)
                    first = int(c) + 1;
                last = int(c) + 1;
            }
        }
        if (!first)
            continue;
        const int row = int(r) + 1;
        if (!range.IsValid()) {
            range = {row, first, row, last};
        } else {
            range.LastRow = row;
            range.FirstColumn = std::min(range.FirstColumn, first);
            range.LastColumn = std::max(range.LastColumn, last);
        }
    }
    // Merged areas count even when all their cells are blank.
    for (const TCellRange &merge : FMerges) {
        if (!range.IsValid()) {
            range = merge;
            continue;
        }
        range.FirstRow = std::min(range.FirstRow, merge.FirstRow);
        range.FirstColumn = std::min(range.FirstColumn, merge.FirstColumn);
        range.LastRow = std::max(range.LastRow, merge.LastRow);
        range.LastColumn = std::max(range.LastColumn, merge.LastColumn);
    }
    return range;
}

int TWorksheet::LastRow() const
{
    const TCellRange used = UsedRange();
    return used.IsValid() ? used.LastRow : 0;
}

int TWorksheet::LastColumn() const
{
    const TCellRange used = UsedRange();
    return used.IsValid() ? used.LastColumn : 0;
}

// A stored width of 0 means "not set" and yields the default. SetColumnWidth with 0 or less
// therefore returns a column to the default; hiding it is a separate flag.
double TWorksheet::ColumnWidth(int Column) const
{
    if (Column >= 1 && Column <= int(FColumns.size()) && FColumns[size_t(Column - 1)].Width > 0)
        return FColumns[size_t(Column - 1)].Width;
    return FDefaultColumnWidth;
}

void TWorksheet::SetColumnWidth(int Column, double Width)
{
    if (Column >= 1 && Column <= XlsxMaxColumns)
        ColumnRef(Column).Width = std::max(0.0, Width);
}

bool TWorksheet::ColumnHidden(int Column) const
{
    return Column >= 1 && Column <= int(FColumns.size()) && FColumns[size_t(Column - 1)].Hidden;
}

void TWorksheet::SetColumnHidden(int Column, bool Hidden)
{
    if (Column >= 1 && Column <= XlsxMaxColumns)
        ColumnRef(Column).Hidden = Hidden;
}

double TWorksheet::RowHeight(int Row) const
{
    if (Row >= 1 && Row <= int(FRows.size()) && FRows[size_t(Row - 1)].Height > 0)
        return FRows[size_t(Row - 1)].Height;
    return FDefaultRowHeight;
}

bool TWorksheet::HasRowHeight(int Row) const
{
    return Row >= 1 && Row <= int(FRows.size()) && FRows[size_t(Row - 1)].Height > 0;
}

// Heights are limited to 409 points, the most Excel allows for a row. A height of 0 makes
// RowHeight give the default again and HasRowHeight false.
void TWorksheet::SetRowHeight(int Row, double Height)
{
    if (Row >= 1 && Row <= XlsxMaxRows)
        RowRef(Row).Height = std::clamp(Height, 0.0, 409.0);
}

// Estimates the height in points that the row's texts need: for each filled cell the number of
// lines times the line height, and the largest of these wins. The estimate counts character units
// and doesn't measure glyphs. A row without filled cells gets the default height, and the result
// is capped at 409.
double TWorksheet::ContentHeight(int Row) const
{
    if (Row < 1 || Row > int(FRows.size()))
        return FDefaultRowHeight;
    const auto &cells = FRows[size_t(Row - 1)].Cells;
    const TWorkbookStyles &styles = FBook->Styles();
    double height = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        const TCell &cell = cells[c];
        const int column = int(c) + 1;
        if (cell.Kind == TCellKind::Blank)
            continue;
        // The font size sets the line height, rounded up to quarter points: 12 points give 15.55,
        // which becomes 15.75.
        const double fontSize = styles.FontSize(int(cell.Style));
        // A row of one line at the book's default 11 points is 14.25 points high.
        const double lineHeight = std::ceil(fontSize * 14.25 / 11.0 * 4) / 4;
        // The width of one column says nothing about how text wraps in a merged area, so such a
        // cell counts as a single line.
        if (MergeIndexAt(Row, column) >= 0) {
            height = std::max(height, lineHeight);
            continue;
        }
        const QString text = cell.Kind == TCellKind::Text ? FBook->StringAt(cell.Text) : Text(Row, column);
        int lines = 0;
        // Column widths are in characters of the 11 point font, so a width of 20 holds 10 units at
        // 22 points. The lower limit of 1 keeps the division below from dividing by zero.
        const double width = std::max(1.0, ColumnWidth(column) * 11.0 / fontSize);
        const bool wraps = styles.Wraps(int(cell.Style));
        for (const QStringView paragraph : QStringView(text).tokenize(u'\n')) {
            // Without wrapping, each line break still starts a line, but the width plays no part.
            if (!wraps) {
                ++lines;
                continue;
            }
            int units = 0;
            for (QChar ch : paragraph)
                units += CharacterUnits(ch);
            // Twelve wide characters are 24 units and take 3 lines in a width of 10. An empty
            // paragraph still takes one line.
            lines += std::max(1, int(std::ceil(units / width)));
        }
        height = std::max(height, lines * lineHeight);
    }
    return height > 0 ? std::min(height, 409.0) : FDefaultRowHeight;
}

namespace {

// An area of up to this many cells is indexed cell by cell, a larger one by its bands.
constexpr qint64 SmallMergeCells = 64;
constexpr int MergeBandShift = 5; // bands of 32 rows

// Widened to 64 bits before the multiplication, because a whole sheet has 2^34 cells and would
// overflow an int.
qint64 CellCount(const TCellRange &Range)
{
    return qint64(Range.LastRow - Range.FirstRow + 1) * (Range.LastColumn - Range.FirstColumn + 1);
}

// Rows 1 to 32 are band 0 and row 33 opens band 1.
int BandOf(int Row)
{
    return (Row - 1) >> MergeBandShift;
}

} // namespace

// Adds or removes the lookup entries of one area. FMerges[Index] must hold that area during the
// call, so entries are removed before the slot changes and added after it is filled.
// FMergeIndexLoad follows the number of entries in both indexes.
void TWorksheet::IndexMerge(int Index, bool Add)
{
    const TCellRange &range = FMerges[size_t(Index)];
    // The choice depends on the area's size alone, so a removal looks in the same index the area
    // was added to. Removing by cell is right because areas don't overlap.
    if (CellCount(range) <= SmallMergeCells) {
        for (int r = range.FirstRow; r <= range.LastRow; ++r)
            for (int c = range.FirstColumn; c <= range.LastColumn; ++c) {
                if (Add)
                    FMergeOfCell.insert(CellKey(r, c), Index);
                else
                    FMergeOfCell.remove(CellKey(r, c));
            }
        FMergeIndexLoad += Add ? CellCount(range) : -CellCount(range);
        return;
    }
    FLargeMerges += Add ? 1 : -1;
    for (int band = BandOf(range.FirstRow); band <= BandOf(range.LastRow); ++band) {
        if (Add) {
            FMergeBands[band].push_back(Index);
            ++FMergeIndexLoad;
            continue;
        }
        const auto it = FMergeBands.find(band);
        if (it == FMergeBands.end())
            continue;
        std::erase(*it, Index);
        if (it->empty())
            FMergeBands.erase(it);
        --FMergeIndexLoad;
    }
}

// Looks for a small area by its cell first, then tests the large areas of the row's band. A band
// ignores columns and spans 32 rows, hence the Contains test. Returns -1 outside merged areas.
int TWorksheet::MergeIndexAt(int Row, int Column) const
{
    const auto it = FMergeOfCell.constFind(CellKey(Row, Column));
    if (it != FMergeOfCell.cend())
        return *it;
    const auto band = FMergeBands.constFind(BandOf(Row));
    if (band == FMergeBands.cend())
        return -1;
    for (int index : *band)
        if (FMerges[size_t(index)].Contains(Row, Column))
            return index;
    return -1;
}

std::vector<int> TWorksheet::AreasMeeting(const TCellRange &Range) const
{
    // Through the indexes when the range is small, else over every area.
    std::vector<int> hits;
    // The same area turns up once for each of its cells or bands in the range, so repeated hits
    // are dropped.
    const auto hit = [&hits](int index) {
        if (std::find(hits.begin(), hits.end(), index) == hits.end())
            hits.push_back(index);
    };
    if (CellCount(Range) <= 4096) {
        for (int r = Range.FirstRow; r <= Range.LastRow; ++r)
            for (int c = Range.FirstColumn; c <= Range.LastColumn; ++c) {
                const auto it = FMergeOfCell.constFind(CellKey(r, c));
                if (it != FMergeOfCell.cend())
                    hit(*it);
            }
        for (int band = BandOf(Range.FirstRow); band <= BandOf(Range.LastRow); ++band) {
            const auto it = FMergeBands.constFind(band);
            if (it != FMergeBands.cend())
                for (int index : *it)
                    if (FMerges[size_t(index)].Intersects(Range))
                        hit(index);
        }
    } else {
        for (int i = 0; i < int(FMerges.size()); ++i)
            if (FMerges[size_t(i)].Intersects(Range))
                hits.push_back(i);
    }
    return hits;
}

// Changes the list of areas and leaves the contents of the covered cells alone. An invalid range
// or a single cell is ignored.
void TWorksheet::Merge(const TCellRange &Range)
{
    if (!Range.IsValid() || Range.IsSingleCell())
        return;
    TCellRange merged = Range;
    // Areas that meet the new one become part of it, until no further one meets it.
    bool grown = true;
    // Growing can reach further areas. With B2:C4 and D2:E2 present, merging C4:D4 first grows to
    // B2:D4, which now meets D2:E2 and becomes B2:E4; a third pass finds nothing new and ends the
    // loop.
    while (grown) {
        grown = false;
        for (int index : AreasMeeting(merged)) {
            const TCellRange &area = FMerges[size_t(index)];
            if (!merged.Contains(area)) {
                merged = MakeRange(std::min(area.FirstRow, merged.FirstRow), std::min(area.FirstColumn, merged.FirstColumn),
                                   std::max(area.LastRow, merged.LastRow), std::max(area.LastColumn, merged.LastColumn));
                grown = true;
            }
        }
    }
    // The absorbed areas must go before the new one is added, since both indexes rely on areas
    // that don't overlap.
    Unmerge(merged);
    FMerges.push_back(merged);
    IndexMerge(int(FMerges.size()) - 1);
}

// Removes whole areas, including those that the range meets only in part. The order of the
// remaining areas may change.
void TWorksheet::Unmerge(const TCellRange &Range)
{
    std::vector<int> hits = AreasMeeting(Range);
    if (hits.empty())
        return;
    // Highest index first, so that the move from the end can't disturb an index still to come.
    // With five areas and hits 1 and 3, area 4 moves to place 3, and then that one moves to place
    // 1.
    std::sort(hits.begin(), hits.end(), std::greater<int>());
    for (int index : hits) {
        IndexMerge(index, false);
        const int last = int(FMerges.size()) - 1;
        if (index != last) {
            // The last area takes the freed place; its entries point to it there.
            IndexMerge(last, false);
            FMerges[size_t(index)] = FMerges[size_t(last)];
            FMerges.pop_back();
            IndexMerge(index);
        } else {
            FMerges.pop_back();
        }
    }
}

std::optional<TCellRange> TWorksheet::MergedAreaAt(int Row, int Column) const
{
    const int index = MergeIndexAt(Row, Column);
    if (index < 0)
        return std::nullopt;
    return FMerges[size_t(index)];
}

// The area at the first corner is the only candidate, as no two areas share a cell.
bool TWorksheet::InsideOneMergedArea(const TCellRange &Range) const
{
    const auto area = MergedAreaAt(Range.FirstRow, Range.FirstColumn);
    return area && area->Contains(Range);
}

void TWorksheet::AddRowBreak(int Row)
{
    if (Row <= 1 || Row > XlsxMaxRows)
        return;
    // Inserting at the lower bound keeps the list sorted and free of duplicates, which the binary
    // search in HasRowBreak depends on.
    const auto it = std::lower_bound(FRowBreaks.begin(), FRowBreaks.end(), Row);
    if (it == FRowBreaks.end() || *it != Row)
        FRowBreaks.insert(it, Row);
}

bool TWorksheet::HasRowBreak(int Row) const
{
    return std::binary_search(FRowBreaks.begin(), FRowBreaks.end(), Row);
}

void TWorksheet::AddColumnBreak(int Column)
{
    if (Column <= 1 || Column > XlsxMaxColumns)
        return;
    const auto it = std::lower_bound(FColumnBreaks.begin(), FColumnBreaks.end(), Column);
    if (it == FColumnBreaks.end() || *it != Column)
        FColumnBreaks.insert(it, Column);
}

// Copies values, formulas, styles and the merged areas, but not row heights or column widths.
// StyleCache maps style numbers of the source book to those of this one; share it between calls
// only for the same pair of books.
void TWorksheet::CopyRange(const TWorksheet &From, const TCellRange &Source, int DestRow, int DestColumn,
                           QHash<quint32, int> *StyleCache)
{
    if (!Source.IsValid())
        return;
    const bool sameBook = From.FBook == FBook;
    QHash<quint32, int> localMap;
    QHash<quint32, int> &styleMap = StyleCache ? *StyleCache : localMap;
    const int rowOffset = DestRow - Source.FirstRow;
    const int columnOffset = DestColumn - Source.FirstColumn;
    // Within one sheet the copies are collected first. Written at once, A1:A3 copied to A2 would
    // overwrite A2 before it is read and spread A1 downwards.
    const bool overlapping = &From == this;
    std::vector<std::pair<std::pair<int, int>, TCell>> buffered;
    for (int r = Source.FirstRow; r <= Source.LastRow; ++r) {
        for (int c = Source.FirstColumn; c <= Source.LastColumn; ++c) {
            const TCell *cell = From.CellAt(r, c);
            const int toRow = r + rowOffset;
            const int toColumn = c + columnOffset;
            if (toRow < 1 || toRow > XlsxMaxRows || toColumn < 1 || toColumn > XlsxMaxColumns)
                continue;
            TCell copy;
            if (cell) {
                copy = *cell;
                // Text and style numbers belong to a book. Inside the same book they are copied as
                // they are; otherwise the text is interned here and the style imported once per
                // cache.
                if (!sameBook) {
                    if (copy.Text)
                        copy.Text = FBook->Intern(From.FBook->StringAt(cell->Text));
                    if (copy.Style) {
                        auto it = styleMap.find(cell->Style);
                        if (it == styleMap.end())
                            it = styleMap.insert(cell->Style, FBook->Styles().ImportStyle(From.FBook->Styles(), int(cell->Style)));
                        copy.Style = quint32(*it);
                    }
                }
                // Relative references follow the cell, so "A1*2" copied from B1 to B2 becomes
                // "A2*2". The moved text is interned in this book, which also replaces the source
                // book's index.
                if (copy.Formula) {
                    const QString moved = MoveFormula(From.FBook->StringAt(cell->Formula), r, c, toRow, toColumn);
                    copy.Formula = FBook->Intern(moved);
                }
            } else if (!CellAt(toRow, toColumn)) {
                continue;
            }
            if (overlapping)
                buffered.push_back({{toRow, toColumn}, copy});
            else
                CellRef(toRow, toColumn) = copy;
        }
    }
    for (const auto &[at, cell] : buffered)
        CellRef(at.first, at.second) = cell;
    const TCellRange target = MakeRange(DestRow, DestColumn, Source.LastRow + rowOffset, Source.LastColumn + columnOffset);
    // Collected before the target is unmerged, because within one sheet that step may remove areas
    // of the source. Areas that reach beyond the source range are left out.
    std::vector<TCellRange> merges;
    for (const TCellRange &area : From.FMerges)
        if (Source.Contains(area))
            merges.push_back({area.FirstRow + rowOffset, area.FirstColumn + columnOffset, area.LastRow + rowOffset,
                              area.LastColumn + columnOffset});
    // Old areas at the target must go first, or Merge would join them with the copied ones.
    Unmerge(target);
    for (const TCellRange &area : merges)
        Merge(area);
}

// ---- Workbook ----------------------------------------------------------------------------

TWorkbook::TWorkbook()
{
    Clear();
}

TWorkbook::~TWorkbook() = default;

// Destroys all sheets, so pointers to them are dead afterwards, and leaves a book without any.
// String 0 is reserved for the empty text, which lets a cell use index 0 for "no text" and "no
// formula".
void TWorkbook::Clear()
{
    FSheets.clear();
    FStyles = TWorkbookStyles();
    FStrings.assign(1, QString());
    FFreeStrings.clear();
    FStringIndex.clear();
    FStringIndex.insert(QString(), 0);
    FOtherNames.clear();
    FActiveSheet = 0;
}

// Equal texts share one index. Freed slots are used again before the table grows. There is no
// reference count, so an index stays taken until ReleaseStrings finds it unused.
quint32 TWorkbook::Intern(const QString &Text)
{
    const auto it = FStringIndex.constFind(Text);
    if (it != FStringIndex.cend())
        return *it;
    quint32 index = 0;
    if (!FFreeStrings.empty()) {
        index = FFreeStrings.back();
        FFreeStrings.pop_back();
        FStrings[index] = Text;
    } else {
        index = quint32(FStrings.size());
        FStrings.push_back(Text);
    }
    FStringIndex.insert(Text, index);
    return index;
}

// Frees those candidates that no cell in memory refers to. It marks the texts and formulas of
// every sheet's rows that aren't streamed yet, so an index held outside a cell isn't seen and may
// be given to another text.
void TWorkbook::ReleaseStrings(const std::vector<quint32> &Candidates)
{
    if (Candidates.empty())
        return;
    std::vector<bool> used(FStrings.size(), false);
    used[0] = true;
    for (const auto &sheet : FSheets)
        for (size_t r = size_t(sheet->FStreamedRows); r < sheet->FRows.size(); ++r)
            for (const TCell &cell : sheet->FRows[r].Cells) {
                used[cell.Text] = true;
                used[cell.Formula] = true;
            }
    for (quint32 index : Candidates) {
        if (index >= used.size() || used[index])
            continue;
        used[index] = true; // once, however often it is named
        // The lookup entry must go while the slot still holds its text, as the text is the key.
        FStringIndex.remove(FStrings[index]);
        FStrings[index] = QString();
        FFreeStrings.push_back(index);
    }
}

TWorksheet *TWorkbook::Sheet(int Index) const
{
    return Index >= 0 && Index < int(FSheets.size()) ? FSheets[size_t(Index)].get() : nullptr;
}

TWorksheet *TWorkbook::Sheet(const QString &Name) const
{
    for (const auto &sheet : FSheets)
        if (sheet->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return sheet.get();
    return nullptr;
}

int TWorkbook::IndexOf(const TWorksheet *Sheet) const
{
    for (size_t i = 0; i < FSheets.size(); ++i)
        if (FSheets[i].get() == Sheet)
            return int(i);
    return -1;
}

// Returns the message for the user, or an empty string when the name is acceptable. Self is left
// out of the duplicate test, so a sheet may keep its name or change just its letter case.
QString TWorkbook::CheckSheetName(const QString &Name, const TWorksheet *Self) const
{
    if (Name.trimmed().isEmpty())
        return QStringLiteral("工作表名不能为空。");
    if (Name.size() >= 32)
        return QStringLiteral("工作表名不能超过31个字符。");
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar ch : Name)
        if (forbidden.contains(ch))
            return QStringLiteral("工作表名不能包含下列字符：[ ] : * ? / \\");
    if (Name.startsWith(QLatin1Char('\'')) || Name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("工作表名不能以单引号开始或结束。");
    if (NameTaken(Name, Self))
        return QStringLiteral("工作簿中已有名为“%1”的工作表。").arg(Name);
    return {};
}

bool TWorkbook::NameTaken(const QString &Name, const TWorksheet *Self) const
{
    for (const auto &sheet : FSheets)
        if (sheet.get() != Self && sheet->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Drops control characters, U+FFFE, U+FFFF and surrogates without their partner. A name that
// needed no cleaning is returned even if taken, and a blank one as well; CheckSheetName then
// refuses them.
QString TWorkbook::CleanSheetName(const QString &Name, const TWorksheet *Self) const
{
    QString name;
    name.reserve(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t u = Name[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < Name.size() && Name[i + 1].isLowSurrogate()) {
            name += Name[i];
            name += Name[++i];
        } else if (u >= 0x20 && u != 0xFFFE && u != 0xFFFF && !QChar::isSurrogate(u)) {
            name += Name[i];
        }
    }
    if (name == Name)
        return name;
    // Two names that differ only in what was left out stay two sheets.
    if (name.trimmed().isEmpty() || !NameTaken(name, Self))
        return name;
    // With "Plan" taken, a name that was cleaned to "Plan" becomes "Plan(2)". A name of 31
    // characters is cut to 28 to make room for the suffix.
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        // Cut before the suffix, never between the two halves of a character beyond the
        // Basic Multilingual Plane (an emoji, a rare ideograph).
        qsizetype keep = std::min<qsizetype>(name.size(), 31 - suffix.size());
        if (keep > 0 && keep < name.size() && name.at(keep - 1).isHighSurrogate())
            --keep;
        const QString candidate = name.left(keep) + suffix;
        if (!NameTaken(candidate, Self))
            return candidate;
    }
}

bool TWorkbook::GiveSheetName(TWorksheet &Sheet, const QString &Asked)
{
    const QString name = CleanSheetName(Asked, &Sheet);
    // A sheet that asked for the name as it stands takes it from one that has it only
    // because its own name lost characters; that one moves on to its next free variant.
    TWorksheet *holder = name == Asked ? this->Sheet(name) : nullptr;
    // An empty FAskedName means that the holder asked for exactly this name. It then keeps it, and
    // the check below reports a duplicate.
    if (holder == &Sheet || (holder && holder->FAskedName.isEmpty()))
        holder = nullptr;
    if (!CheckSheetName(name, holder ? holder : &Sheet).isEmpty())
        return false;
    Sheet.FName = name;
    Sheet.FAskedName = name == Asked ? QString() : Asked;
    // Comes after the sheet has taken the name, so the holder finds it in use and picks a variant:
    // a holder shown as "Plan" becomes "Plan(2)".
    if (holder)
        holder->FName = CleanSheetName(holder->FAskedName, holder);
    return true;
}

// A negative index, or one past the last sheet, appends. The book owns the sheet; the returned
// pointer is good until the sheet is deleted or the book cleared.
TWorksheet *TWorkbook::AddSheet(const QString &Name, int Index)
{
    // The sheet is in the book before it is named, so that a sheet that gives its name up
    // to it takes a variant that is not its name either.
    auto sheet = std::make_unique<TWorksheet>(this, QString());
    TWorksheet *result = sheet.get();
    if (Index < 0 || Index >= int(FSheets.size()))
        FSheets.push_back(std::move(sheet));
    else
        FSheets.insert(FSheets.begin() + Index, std::move(sheet));
    if (!GiveSheetName(*result, Name)) {
        QString name;
        // The count already includes the new sheet, so a third sheet with a refused name tries
        // "Sheet3" first and counts up until a name is free.
        int n = int(FSheets.size());
        do
            name = QStringLiteral("Sheet%1").arg(n++);
        while (Sheet(name));
        result->FName = name;
    }
    return result;
}

bool TWorkbook::DeleteSheet(int Index)
{
    if (Index < 0 || Index >= int(FSheets.size()))
        return false;
    FSheets.erase(FSheets.begin() + Index);
    // Names local to a sheet go with it; those of later sheets move down by one.
    std::erase_if(FOtherNames, [Index](const TDefinedName &name) { return name.LocalSheet == Index; });
    for (TDefinedName &name : FOtherNames)
        if (name.LocalSheet > Index)
            --name.LocalSheet;
    // Deleting the last of three sheets while it is active moves the active index from 2 to 1. An
    // empty book has 0.
    if (FActiveSheet >= int(FSheets.size()))
        FActiveSheet = std::max(0, int(FSheets.size()) - 1);
    return true;
}

void TWorkbook::SetActiveSheet(int Index)
{
    if (Index >= 0 && Index < int(FSheets.size()))
        FActiveSheet = Index;
}

QString TWorkbook::LegacyFormatMessage(const QString &File)
{
    return QStringLiteral("“%1”是旧格式的 Excel 工作簿(.xls)，不能读取。\n请在电子表格程序中把它另存为 .xlsx 工作簿后再使用。")
        .arg(QFileInfo(File).fileName());
}

// The extension alone is enough, even if the file doesn't exist. Otherwise the first 8 bytes
// decide, which catches a binary workbook renamed to .xlsx. A file that can't be opened, or is
// shorter than that, counts as not legacy.
bool TWorkbook::IsLegacyWorkbook(const QString &File)
{
    if (File.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return true;
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The compound-document signature of the binary format.
    static const QByteArray signature = QByteArray::fromHex("d0cf11e0a1b11ae1");
    return file.read(8) == signature;
}
