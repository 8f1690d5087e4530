/*
 * Condenses sub-items into summary lines: items that agree in code, name, units, import type and
 * calculation type, regardless of case, share one line that adds up their quantities, counts them
 * and collects their sections. AddSubItem looks for the line by scanning, AddSubItems through a
 * temporary hash index, and both leave the merging to MergeSubItem. The list must be set as a
 * line's owner before the line is inserted, and lines are checked before they are deleted or
 * extracted.
 */
#include "unQsSummary.h"

#include "unQsError.h"
#include "unQsSubItem.h"
#include "unTextUtils.h"

#include <QMultiHash>

namespace {

// What one merged item adds to a line's locations.
QString LocationText(const TQsSubItem *Item)
{
    // The semicolon ends every entry, so locations can simply be joined: items from sections A,
    // none and B give A;无;B;.
    const QString section = Item->GetSection();
    return (section.isEmpty() ? QStringLiteral("无") : section) + QLatin1Char(';');
}

bool SameLine(const TQsSummaryItem *Line, const TQsSubItem *Item)
{
    // Quantity and section are left out on purpose of the match, since they are what a line
    // accumulates.
    return SameText(Line->ItemCode(), Item->GetItemCode()) && SameText(Line->ItemName(), Item->GetItemName())
        && SameText(Line->ItemUnits(), Item->GetUnits()) && SameText(Line->ImpType(), Item->GetImpType())
        && SameText(Line->CalcType(), Item->GetCalcType());
}

// The five texts a line is matched by, folded unit by unit as the comparison without regard
// to case folds them; equal lines give equal keys (a match is still confirmed by SameLine).
QString LineKey(const QString &Code, const QString &Name, const QString &Units, const QString &ImpType,
                const QString &CalcType)
{
    QString key;
    // The 5 makes room for the separator after each text.
    key.reserve(Code.size() + Name.size() + Units.size() + ImpType.size() + CalcType.size() + 5);
    for (const QString *text : {&Code, &Name, &Units, &ImpType, &CalcType}) {
        for (const QChar c : *text)
            key.append(c.toCaseFolded());
        // Keeps the borders between texts: code AB with name C must not give the same key as code
        // A with name BC.
        key.append(QChar(0x1F));
    }
    return key;
}

} // namespace

struct TQsSummaryList::TLineIndex
{
    // Maps a key to line positions, several if need be, as the list may already hold equal lines.
    // Positions go stale when lines are removed or inserted in between, so the index lives only
    // for one AddSubItems call.
    QMultiHash<QString, int> Lines;
};

TQsSummaryList::TQsSummaryList() : TQsBaseItemList(true) {}

TQsSummaryItem *TQsSummaryList::CheckedLine(TObject *Item)
{
    auto *line = dynamic_cast<TQsSummaryItem *>(Item);
    // A wrong type gives null, which callers pass over quietly, while a wrong owner throws.
    if (line && line->GetOwner() != this)
        throw EQsError(QStringLiteral("该参数父项不是自身,链接有问题，无法新增!"));
    return line;
}

void TQsSummaryList::CheckBusinessItem(TObject *Item) const
{
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(QStringLiteral("TQsSubSectionList的子项必须是TQnBaseItem或其派生类!"));
}

int TQsSummaryList::Add(TObject *Item)
{
    TQsSummaryItem *line = CheckedLine(Item);
    if (!line)
        return -1;
    const int index = Count();
    Insert(index, line);
    // Looked up again because Insert ignores a line already held: adding the line at position 0 of
    // three a second time returns 0, not 3.
    return IndexOf(line);
}

void TQsSummaryList::Insert(int Index, TObject *Item)
{
    TQsSummaryItem *line = CheckedLine(Item);
    // A line is held once: inserting it again would free it twice.
    if (!line || IndexOf(line) >= 0)
        return;
    if (Index < 0 || Index > Count())
        Index = Count();
    line->CheckInsertSender(this, Index);
    // The qualified call reaches the inherited insertion; an unqualified one would call this
    // method again.
    TQsBaseItemList::Insert(Index, line);
    line->AfterInsert(this, Index);
}

void TQsSummaryList::Delete(int Index)
{
    auto *line = dynamic_cast<TQsBaseItem *>(GetItem(Index));
    if (!line)
        RaiseListIndexError(Index);
    line->CheckDeleteSender(this);
    TQsBaseItemList::Delete(Index);
}

int TQsSummaryList::Remove(TObject *Item)
{
    CheckBusinessItem(Item);
    const int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

TObject *TQsSummaryList::Extract(TObject *Item)
{
    CheckBusinessItem(Item);
    if (IndexOf(Item) < 0)
        return nullptr;
    // The cast needs no test of its own, since CheckBusinessItem has already proved the type.
    static_cast<TQsBaseItem *>(Item)->CheckDeleteSender(this);
    return TQsBaseItemList::Extract(Item);
}

void TQsSummaryList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

int TQsSummaryList::FindLine(TQsSubItem *Item) const
{
    if (!Item)
        return -1;
    // With several equal lines the lowest position wins; AddSubItems has to keep to the same
    // choice.
    for (int i = 0; i < Count(); ++i) {
        const TQsSummaryItem *line = Line(i);
        if (line && SameLine(line, Item))
            return i;
    }
    return -1;
}

void TQsSummaryList::AddSubItem(TQsSubItem *Item)
{
    // FindLine gives -1 when nothing matches, and Line must answer that with null for MergeSubItem
    // to start a new line.
    if (Item)
        MergeSubItem(Item, Line(FindLine(Item)));
}

void TQsSummaryList::AddSubItems(std::span<TQsSubItem *const> Items)
{
    // Indexing the present lines once spares a scan of the whole list for every item.
    TLineIndex index;
    for (int i = 0; i < Count(); ++i)
        if (const TQsSummaryItem *line = Line(i))
            index.Lines.insert(LineKey(line->ItemCode(), line->ItemName(), line->ItemUnits(), line->ImpType(),
                                       line->CalcType()),
                               i);
    for (TQsSubItem *item : Items) {
        if (!item)
            continue;
        const QString key =
            LineKey(item->GetItemCode(), item->GetItemName(), item->GetUnits(), item->GetImpType(), item->GetCalcType());
        // The first matching line, as FindLine gives it.
        int found = -1;
        for (auto it = index.Lines.constFind(key); it != index.Lines.cend() && it.key() == key; ++it)
            if ((found < 0 || it.value() < found) && SameLine(Line(it.value()), item))
                found = it.value();
        const int before = Count();
        MergeSubItem(item, Line(found));
        // A new line is appended, hence its position Count() - 1. Indexing it at once lets later
        // items of the same batch merge into it.
        if (found < 0 && Count() > before)
            index.Lines.insert(key, Count() - 1);
    }
}

void TQsSummaryList::MergeSubItem(TQsSubItem *Item, TQsSummaryItem *Found)
{
    const QString location = LocationText(Item);
    if (Found) {
        // Items of quantity 2 in section A and 3.5 without a section end as one line with count 2,
        // quantity 5.5 and locations A;无;.
        Found->SetRepeatCount(Found->RepeatCount() + 1);
        Found->SetItemQuantity(Found->ItemQuantity() + Item->GetQuantity());
        Found->SetItemSection(Found->ItemSection() + location);
        return;
    }
    auto line = std::make_unique<TQsSummaryItem>();
    line->SetItemQuantity(Item->GetQuantity());
    line->SetItemUnits(Item->GetUnits());
    line->SetItemCode(Item->GetItemCode());
    line->SetItemName(Item->GetItemName());
    line->SetImpType(Item->GetImpType());
    line->SetCalcType(Item->GetCalcType());
    line->SetItemSection(location);
    line->SetRepeatCount(1);
    // Must come before Add, which throws for a line with another owner.
    line->SetOwner(this);
    Add(line.get());
    // Given up only after Add has returned: if Add refuses the line, the unique_ptr still frees
    // it, and once the list holds it, it must not be freed here.
    line.release();
}
