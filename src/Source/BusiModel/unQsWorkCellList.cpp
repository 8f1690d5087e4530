/*
 * Holds the cells of one work-sheet row and evaluates them in an order that respects the formulas
 * between them. Calculate takes that order from SortByDependency and runs the cells one by one,
 * while GetValue gives out finished results under a column code. Look-ups go through the column a
 * cell is bound to, so a cell without one is passed over. A change notice clears the calculated
 * flag, which the next Calculate sets again.
 */
#include "unQsWorkCellList.h"

#include "unNumberText.h"
#include "unQsSAXHandler.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <memory>

using namespace WorkRowXml;

TQsWorkCellList::TQsWorkCellList() : TQsBaseItemList(true) {}

TQsWorkCell *TQsWorkCellList::InsertCell(int Index, TQsWorkCol *Col)
{
    // The unique_ptr keeps the cell until the list has taken it, so an exception while binding or
    // inserting frees it. Any negative Index appends.
    auto cell = std::make_unique<TQsWorkCell>();
    cell->SetOwner(this);
    cell->SetWorkCol(Col);
    if (Index < 0)
        Add(cell.get());
    else
        Insert(Index, cell.get());
    return cell.release();
}

int TQsWorkCellList::IndexOfColID(const QString &ID) const
{
    // Asking a cell for its column may search the tree by a stored path. An exception there ends
    // the whole search as not found, including the cells after it.
    try {
        for (int i = 0; i < Count(); ++i) {
            const TQsWorkCell *cell = Cell(i);
            const TQsWorkCol *col = cell ? cell->GetWorkCol() : nullptr;
            if (col && col->GetID() == ID)
                return i;
        }
    } catch (const std::exception &) {
    }
    return -1;
}

int TQsWorkCellList::IndexOfColCode(const QString &Code) const
{
    for (int i = 0; i < Count(); ++i) {
        const TQsWorkCell *cell = Cell(i);
        const TQsWorkCol *col = cell ? cell->GetWorkCol() : nullptr;
        if (col && SameText(col->GetCode(), Code))
            return i;
    }
    return -1;
}

TQsWorkCell *TQsWorkCellList::FindByColCode(const QString &Code) const
{
    return Cell(IndexOfColCode(Code));
}

void TQsWorkCellList::SetCellExpr(int Index, const QString &Text)
{
    if (TQsWorkCell *cell = Cell(Index))
        cell->SetExpr(Text);
}

QString TQsWorkCellList::GetCellExpr(int Index) const
{
    const TQsWorkCell *cell = Cell(Index);
    return cell ? cell->GetExpr() : QString();
}

QString TQsWorkCellList::GetCellValue(int Index) const
{
    const TQsWorkCell *cell = Cell(Index);
    return cell ? cell->GetValueText() : QString();
}

// Slots without a cell do not count against the row, so an empty list is correct.
bool TQsWorkCellList::IsAllCorrect() const
{
    for (int i = 0; i < Count(); ++i)
        if (const TQsWorkCell *cell = Cell(i); cell && cell->GetCalcError() != ceCorrect)
            return false;
    return true;
}

QString TQsWorkCellList::GetExcelRef(const QString &Name, int RowIndex, int ColumnOffset, int RowOffset) const
{
    const TQsWorkCell *cell = FindByColCode(Name);
    TQsWorkCol *col = cell ? cell->GetWorkCol() : nullptr;
    if (!col)
        return Name;
    // RowIndex is zero-based and Excel rows start at 1. For the first column, RowIndex 0,
    // ColumnOffset 1 and RowOffset 2 give "B3".
    return col->ExcelLetters(ColumnOffset) + QString::number(RowIndex + RowOffset + 1);
}

void TQsWorkCellList::SortByDependency(std::vector<int> &Order) const
{
    const int count = Count();
    if (int(Order.size()) < count)
        throw EQsError(QStringLiteral("无法排序,动态数组分配空间不足!"));
    enum TVisit : quint8 { vsNew, vsInProgress, vsDone };
    // With cell 0 naming cell 2 and cell 2 naming cell 1, visiting 0 descends to 2, then to 1, and
    // Order becomes 1, 2, 0. If cells 0 and 1 name each other, the second meeting with 0 returns
    // at once and Order becomes 1, 0.
    std::vector<TVisit> state(size_t(count), vsNew);
    int next = 0;
    // Depth first, post-order: a cell is placed after every cell its formula names. A
    // cell met again while in progress closes a cycle, which is cut there.
    const auto visit = [&](const auto &self, int i) -> void {
        if (state[size_t(i)] != vsNew)
            return;
        state[size_t(i)] = vsInProgress;
        QStringList names;
        if (const TQsWorkCell *cell = Cell(i))
            ExtractBracketNames(cell->GetColExpr(), names);
        // Names that match no column code are ignored here; they add no dependency.
        for (const QString &name : names)
            if (const int k = IndexOfColCode(name); k >= 0)
                self(self, k);
        // Only the first Count() entries are written; a longer Order keeps its tail.
        Order[size_t(next++)] = i;
        state[size_t(i)] = vsDone;
    };
    for (int i = 0; i < count; ++i)
        visit(visit, i);
}

bool TQsWorkCellList::GetValue(const QString &Name, double &Value)
{
    const TQsWorkCell *cell = FindByColCode(Name);
    // A cell in calculation (a reference cycle), one not calculated yet and a notes cell
    // have no value: the calculator then treats the name as undefined.
    if (!cell || cell->GetInCalc() || !cell->GetCalculated())
        return false;
    // The value is read back from the shown text, so a formula works with what the sheet displays.
    // An empty text counts as 0, and a text that is no number leaves the name without a value.
    const QString text = cell->GetValueText();
    if (text.isEmpty()) {
        Value = 0;
        return true;
    }
    return TryStrToFloat(text, Value);
}

IScript *TQsWorkCellList::GetSubScript(const QString &Name)
{
    Q_UNUSED(Name);
    return nullptr;
}

int TQsWorkCellList::Calculate()
{
    // Set before the cells run and kept even when one of them throws, so the flag means that a
    // pass was made, not that each cell succeeded.
    FCalculated = true;
    try {
        std::vector<int> order(size_t(Count()), 0);
        SortByDependency(order);
        for (const int i : order)
            if (TQsWorkCell *cell = Cell(i); cell && !cell->GetCalculated())
                cell->Calculate();
    } catch (const std::exception &) {
        // The rest of the row stays uncalculated and shows its error state.
    }
    return 0;
}

void TQsWorkCellList::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    // Upwards, only this list's flag and its owners are told, and the cells keep their state.
    // Downwards, the notice goes to the cells and not to the owner.
    if (Direction == ndUp) {
        if (auto *owner = dynamic_cast<IQsChangeNotify *>(GetOwner()))
            owner->NotifyChange(this, ndUp);
        return;
    }
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkCell *cell = Cell(i))
            cell->NotifyChange(this, ndDown);
}

void TQsWorkCellList::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkCellList *>(Source);
    if (!source || source == this)
        return;
    // The self-assignment test above has to come first, since clearing would otherwise destroy the
    // cells about to be copied.
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        const TQsWorkCell *from = source->Cell(i);
        if (!from)
            continue;
        auto cell = std::make_unique<TQsWorkCell>();
        cell->SetOwner(this);
        // The cell joins the list before its content is copied, so an exception in the copy leaves
        // it in the list, not leaked.
        Add(cell.get());
        cell.release()->Assign(from);
    }
}

int TQsWorkCellList::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    // An empty list is written with one blank cell element, which SaxStartElement skips, so it
    // reads back empty.
    if (Count() == 0)
        WriteBlankElement(Stream, this, u": Write Blank WorkCell Error!", WorkCell);
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkCell *cell = Cell(i))
            WriteChildElement(Stream, this, u": Write WorkCell Error!", WorkCell, cell);
    return 0;
}

int TQsWorkCellList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                     TObject *&Child)
{
    Child = nullptr;
    // An empty tag name stands for the list's own element and carries its attributes. Other tags
    // are children, and unknown ones are accepted without a Child.
    if (TagName.isEmpty()) {
        SetID(RequiredID(Attributes, WorkCellList));
        return saOk;
    }
    if (IsTag(TagName, WorkCell))
        return IsBlankElement(Attributes) ? saOk : QsReadChildElement<TQsWorkCell>(*this, Attributes, Child);
    return saOk;
}

int TQsWorkCellList::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkCellList) ? eaPop : eaKeep;
    return 0;
}
