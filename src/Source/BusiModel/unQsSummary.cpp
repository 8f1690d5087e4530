#include "unQsSummary.h"

#include "unQsError.h"
#include "unQsSubItem.h"
#include "unTextUtils.h"

namespace {

// What one merged item adds to a line's locations.
QString LocationText(const TQsSubItem *Item)
{
    const QString section = Item->GetSection();
    return (section.isEmpty() ? QStringLiteral("无") : section) + QLatin1Char(';');
}

} // namespace

TQsSummaryList::TQsSummaryList() : TQsBaseItemList(true) {}

TQsSummaryItem *TQsSummaryList::CheckedLine(TObject *Item)
{
    auto *line = dynamic_cast<TQsSummaryItem *>(Item);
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
    const QString code = Item->GetItemCode();
    const QString name = Item->GetItemName();
    const QString units = Item->GetUnits();
    const QString impType = Item->GetImpType();
    const QString calcType = Item->GetCalcType();
    for (int i = 0; i < Count(); ++i) {
        const TQsSummaryItem *line = Line(i);
        if (line && SameText(line->ItemCode(), code) && SameText(line->ItemName(), name)
            && SameText(line->ItemUnits(), units) && SameText(line->ImpType(), impType)
            && SameText(line->CalcType(), calcType))
            return i;
    }
    return -1;
}

void TQsSummaryList::AddSubItem(TQsSubItem *Item)
{
    if (!Item)
        return;
    const QString location = LocationText(Item);
    if (TQsSummaryItem *line = Line(FindLine(Item))) {
        line->SetRepeatCount(line->RepeatCount() + 1);
        line->SetItemQuantity(line->ItemQuantity() + Item->GetQuantity());
        line->SetItemSection(line->ItemSection() + location);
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
    line->SetOwner(this);
    Add(line.get());
    line.release();
}
