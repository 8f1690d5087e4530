#include "unQsImportExcel.h"

#include "unQsExcelFuncTranslate.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"
#include "unTextUtils.h"
#include "unWorkbook.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString SameRowPrefix = QStringLiteral("RC[");
// A total row ("=SUM(R[-8]C:R[-1]C)") repeats nothing of the rows above it.
const QString SumOfRowsPrefix = QStringLiteral("=SUM(R[");
// The pump is called after this many cells.
constexpr int PumpInterval = 512;

// The text of a cell as the header rules read it: its stored value; a formula that has no
// stored value gives its formula, with "=".
QString HeaderText(const TWorksheet &Sheet, int Row, int Column)
{
    if (!Sheet.IsBlank(Row, Column))
        return Sheet.Text(Row, Column);
    const QString formula = Sheet.Formula(Row, Column);
    return formula.isEmpty() ? QString() : u'=' + formula;
}

// The text of a merged area: its first cell holds it.
QString MergedText(const TWorksheet &Sheet, const TCellRange &Area)
{
    return HeaderText(Sheet, Area.FirstRow, Area.FirstColumn);
}

// A column without a formula has nothing that could fail to import.
bool CanImportColumn(TQsWorkCol &Col)
{
    return Col.GetExpr().trimmed().isEmpty() || Col.CheckExpr();
}

} // namespace

// ---- View items ---------------------------------------------------------------------

TQsImportExcelViewItem::TQsImportExcelViewItem(TQsWorkCol *Col) : FCol(Col) {}

void TQsImportExcelViewItem::SetWorkCol(TQsWorkCol *Col)
{
    FCol = Col;
}

QString TQsImportExcelViewItem::GetColName() const
{
    return FCol ? FCol->GetCode() : QString();
}

void TQsImportExcelViewItem::SetColName(const QString &Value)
{
    if (FCol)
        FCol->SetCode(Value);
}

QString TQsImportExcelViewItem::GetSort() const
{
    return FCol ? FCol->GetChsColType() : QString();
}

QString TQsImportExcelViewItem::GetAfterImport() const
{
    if (!FCanImport)
        return ImportNotSupportedText;
    return FCol ? FCol->GetExpr() : QString();
}

TQsImportExcelViewItemList::TQsImportExcelViewItemList() : TQsBaseItemList(true) {}

// ---- Header -------------------------------------------------------------------------

void MakeImportNamesUnique(QStringList &Names)
{
    // The names given so far, by their key without regard to case, and for every key the
    // name its last search ended at: names never leave, so the next repeat goes on from
    // there instead of walking the whole chain of "_重复" again.
    QHash<QString, QString> taken;
    QHash<QString, QString> lastOf;
    const auto keyOf = [](const QString &Name) { return Name.toCaseFolded(); };
    taken.reserve(Names.size());
    for (QString &name : Names) {
        const QString base = keyOf(name);
        const auto last = lastOf.constFind(base);
        QString candidate = last == lastOf.constEnd() ? name : *last;
        // A repeat takes the name it repeats, as written there, followed by "_重复".
        for (auto it = taken.constFind(keyOf(candidate)); it != taken.constEnd(); it = taken.constFind(keyOf(candidate)))
            candidate = *it + ImportDuplicateSuffix;
        taken.insert(keyOf(candidate), candidate);
        lastOf.insert(base, candidate);
        name = candidate;
    }
}

QString ImportColumnName(const QString &Text)
{
    // A code is named in formulas as "[code]": brackets in it would end the reference.
    QString name = Text;
    name.replace(u'[', u'［');
    name.replace(u']', u'］');
    return name;
}

TQsExcelSheetHeader ReadExcelSheetHeader(const TWorksheet &Sheet)
{
    TQsExcelSheetHeader header;
    const TCellRange used = Sheet.UsedRange();
    if (!used.IsValid())
        return header;
    const int top = used.FirstRow;
    header.LastRow = used.LastRow;
    header.StartRow = top;
    // A work sheet takes so many columns at most; the rest of a wider sheet stays behind.
    const int lastColumn = int(std::min<qint64>(used.LastColumn, qint64(used.FirstColumn) + ImportMaxColumns - 1));
    header.DroppedColumns = used.LastColumn - lastColumn;

    // The title: the first merged cell of the header row.
    for (int c = used.FirstColumn; c <= lastColumn; ++c)
        if (const auto area = Sheet.MergedAreaAt(top, c)) {
            header.Title = MergedText(Sheet, *area);
            break;
        }

    // Names from the header row; merged cells there belong to the title.
    QList<int> empty;
    for (int c = used.FirstColumn; c <= lastColumn; ++c) {
        header.Columns.append(c);
        header.Names.append(Sheet.MergedAreaAt(top, c) ? QString() : HeaderText(Sheet, top, c));
        if (header.Names.last().isEmpty())
            empty.append(header.Names.size() - 1);
    }

    // Names still empty come from the rows below, from cells not merged across columns,
    // until the end of the first row that holds a formula without a stored value.
    int marked = 0;
    for (int r = top + 1; r <= used.LastRow && marked == 0 && !empty.isEmpty(); ++r) {
        QList<int> still;
        for (int i : empty) {
            const int c = header.Columns.at(i);
            const auto area = Sheet.MergedAreaAt(r, c);
            if (area && area->FirstColumn != area->LastColumn) {
                still.append(i);
                continue;
            }
            const QString text = area ? MergedText(Sheet, *area) : HeaderText(Sheet, r, c);
            if (text.isEmpty()) {
                still.append(i);
                continue;
            }
            if (text.startsWith(u'=')) {
                marked = r;
                still.append(i);
            } else {
                header.Names[i] = text;
            }
        }
        empty = still;
    }
    if (marked > 0)
        header.StartRow = marked;

    for (QString &name : header.Names)
        name = name.isEmpty() ? ImportEmptyColumnName : ImportColumnName(name);
    // Codes are unique without regard to case, so "b" after "B" is a repeat as well.
    MakeImportNamesUnique(header.Names);
    return header;
}

// ---- Formula translation ------------------------------------------------------------

QString TranslateExcelFormula(TQsWorkSheet &Sheet, int Index, const QString &R1C1)
{
    QString text = R1C1;
    if (text.startsWith(u'='))
        text.remove(0, 1);
    // The offsets of the same-row references, each once, in order of appearance.
    QStringList offsets;
    for (qsizetype at = text.indexOf(SameRowPrefix); at >= 0; at = text.indexOf(SameRowPrefix, at + 1)) {
        // "RC[" inside a longer reference ("R[1]C[2]" has none; "XRC[" is no reference).
        if (at > 0 && (text.at(at - 1).isLetterOrNumber() || text.at(at - 1) == u']'))
            continue;
        const qsizetype close = text.indexOf(u']', at + SameRowPrefix.size());
        if (close < 0)
            continue;
        const QString offset = text.mid(at + SameRowPrefix.size(), close - at - SameRowPrefix.size());
        if (!offsets.contains(offset))
            offsets.append(offset);
    }
    TQsWorkColList *cols = Sheet.GetWorkColList();
    QList<std::pair<QString, QString>> entries; // offset, code
    for (qsizetype k = offsets.size() - 1; k >= 0; --k) {
        bool ok = false;
        const int offset = offsets.at(k).toInt(&ok);
        if (!ok)
            continue;
        TQsWorkCol *col = cols->Column(Index + offset);
        if (!col || offset == 0)
            continue;
        if (col->GetColType() == ctNotes)
            col->SetColType(ctParam);
        entries.prepend({offsets.at(k), col->GetCode()});
    }
    if (entries.isEmpty())
        return QString();
    for (const auto &[offset, code] : entries)
        text.replace(SameRowPrefix + offset + u']', u'[' + code + u']');
    return text;
}

bool SplitWholeRounding(const QString &Formula, QString &Inner, int &Digits)
{
    static const QString Head = QStringLiteral("ROUND(");
    const QString text = Formula.trimmed();
    if (!text.startsWith(Head, Qt::CaseInsensitive) || !text.endsWith(u')'))
        return false;
    // The bracket that closes ROUND's must be the last character; the digits follow the
    // last comma at its own depth. Codes in square brackets and texts in quotation marks
    // are passed over whole.
    int depth = 0;
    qsizetype comma = -1;
    const qsizetype open = Head.size() - 1;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'[' || c == u'"') {
            const qsizetype close = text.indexOf(c == u'[' ? u']' : u'"', i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth == 0 && i != text.size() - 1)
                return false;
        } else if (c == u',' && depth == 1) {
            comma = i;
        }
    }
    if (depth != 0 || comma < 0)
        return false;
    const QString inner = text.mid(open + 1, comma - open - 1).trimmed();
    bool ok = false;
    const int digits = text.mid(comma + 1, text.size() - 2 - comma).trimmed().toInt(&ok);
    if (!ok || inner.isEmpty() || digits == QsNoRoundingDigits || !TQsWorkCol::IsValidDigits(digits))
        return false;
    Inner = inner;
    Digits = digits;
    return true;
}

// ---- Sheets -------------------------------------------------------------------------

namespace {

// The columns and their view items in the order notes, parameters, results, each kind
// keeping its order.
void OrderByKind(TQsWorkSheet &Sheet, TQsImportExcelViewItemList &Items)
{
    TQsWorkColList *cols = Sheet.GetWorkColList();
    std::vector<TQsWorkCol *> order;
    std::vector<TQsImportExcelViewItem *> views;
    for (TQsColType kind : {ctNotes, ctParam, ctResult})
        for (int i = 0; i < cols->Count(); ++i)
            if (cols->Column(i)->GetColType() == kind) {
                order.push_back(cols->Column(i));
                views.push_back(Items.ViewItem(i));
            }
    for (size_t k = 0; k < order.size(); ++k) {
        cols->Move(cols->IndexOf(order[k]), int(k));
        Items.Move(Items.IndexOf(views[k]), int(k));
    }
}

void InsertNewColumn(TQsWorkSheet &Sheet, TQsImportExcelViewItemList &Items, int Index, TQsColType Kind)
{
    auto col = std::make_unique<TQsWorkCol>();
    col->SetCode(Sheet.GetWorkColList()->MakeUniqueCode(ImportNewColumnName));
    col->SetColType(Kind);
    TQsWorkCol *made = col.get();
    Sheet.InsertColumn(col.release(), Index);
    auto item = std::make_unique<TQsImportExcelViewItem>(made);
    item->SetCanImport(CanImportColumn(*made));
    if (Index < 0)
        Items.Add(item.release());
    else
        Items.Insert(Index, item.release());
}

// Every kind present: a column of each missing kind where it belongs.
void AddMissingKinds(TQsWorkSheet &Sheet, TQsImportExcelViewItemList &Items)
{
    TQsWorkColList *cols = Sheet.GetWorkColList();
    int expected = ctNotes;
    for (int i = 0; i < cols->Count(); ++i) {
        const int kind = cols->Column(i)->GetColType();
        if (kind == expected) {
            ++expected;
        } else if (kind > expected) {
            InsertNewColumn(Sheet, Items, i, TQsColType(expected));
            ++expected;
        }
    }
    for (; expected <= ctResult; ++expected)
        InsertNewColumn(Sheet, Items, -1, TQsColType(expected));
}

} // namespace

void ReadExcelSheet(const TWorksheet &Source, TQsWorkSheet &Target, TQsImportExcelViewItemList &Items,
                    const TQsExcelFuncTranslate *Functions, const std::function<void()> &Pump, int *DroppedColumns)
{
    if (!Functions)
        Functions = GlobalExcelFuncTranslate;
    Target.SetCode(Source.Name());
    const TQsExcelSheetHeader header = ReadExcelSheetHeader(Source);
    if (DroppedColumns)
        *DroppedColumns = header.DroppedColumns;
    Target.SetName(header.Title);
    Items.Clear();
    while (Target.GetWorkColList()->Count() > 0)
        Target.DeleteColumn(Target.GetWorkColList()->Column(0));
    for (const QString &name : header.Names) {
        auto col = std::make_unique<TQsWorkCol>();
        col->SetCode(name);
        col->SetColType(ctNotes);
        Target.InsertColumn(col.release(), -1);
    }

    int cells = 0;
    std::vector<QString> before(size_t(header.Names.size()));
    for (int i = 0; i < header.Names.size(); ++i) {
        const int c = header.Columns.at(i);
        QString next = header.StartRow + 1 <= header.LastRow ? Source.FormulaR1C1(header.StartRow + 1, c) : QString();
        for (int g = header.StartRow + 1; g <= header.LastRow; ++g) {
            if (Pump && ++cells % PumpInterval == 0)
                Pump();
            const QString current = next;
            next = g + 1 <= header.LastRow ? Source.FormulaR1C1(g + 1, c) : QString();
            if (current.isEmpty())
                continue;
            const QString r1c1 = u'=' + current;
            if (r1c1.startsWith(SumOfRowsPrefix, Qt::CaseInsensitive) || current != next)
                continue;
            QString formula = TranslateExcelFormula(Target, i, r1c1);
            if (Functions)
                formula = Functions->ExcelToProgram(formula);
            TQsWorkCol *col = Target.GetWorkColList()->Column(i);
            // A result calculates what the sheet calculates: rounded as the sheet rounds
            // the whole formula, else not at all.
            QString inner;
            int digits = QsNoRoundingDigits;
            if (SplitWholeRounding(formula, inner, digits))
                formula = inner;
            col->SetExpr(formula);
            if (!formula.isEmpty()) {
                col->SetColType(ctResult);
                col->SetDigits(digits);
            }
            before[size_t(i)] = Source.Formula(g, c);
            break;
        }
    }
    TQsWorkColList *cols = Target.GetWorkColList();
    for (int i = 0; i < cols->Count(); ++i) {
        TQsWorkCol *col = cols->Column(i);
        auto item = std::make_unique<TQsImportExcelViewItem>(col);
        if (col->GetColType() == ctResult)
            item->SetBeforeImport(before[size_t(i)]);
        item->SetCanImport(CanImportColumn(*col));
        Items.Add(item.release());
    }
    OrderByKind(Target, Items);
    AddMissingKinds(Target, Items);
}
