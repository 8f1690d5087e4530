/*
 * Implements an ordered child list over a vector of raw pointers, where a flag set at construction
 * decides whether removed children are freed. Delete, Remove and Clear pass each pointer to
 * Release, while Extract gives it back unfreed. Sort rearranges the same pointers, and PassNotice
 * relays change notices between the owner and the children.
 */
#include "unQsBaseItemList.h"

#include "unQsError.h"

#include <algorithm>

TQsBaseItemList::TQsBaseItemList() = default;

TQsBaseItemList::TQsBaseItemList(bool OwnsItems) : FOwnsItems(OwnsItems) {}

TQsBaseItemList::~TQsBaseItemList()
{
    TQsBaseItemList::Clear();
}

// Limit is itself allowed: Insert passes Count() so that appending works, while Delete and Move
// pass Count() - 1, which is -1 for an empty list and so refuses every index.
void TQsBaseItemList::CheckIndex(int Index, int Limit) const
{
    if (Index < 0 || Index > Limit)
        RaiseListIndexError(Index);
}

void TQsBaseItemList::Release(TObject *Item) const
{
    if (FOwnsItems)
        delete Item;
}

// Neither null nor a repeated pointer is refused. An owning list must hold a child only once,
// because Release deletes per entry.
int TQsBaseItemList::Add(TObject *Item)
{
    FItems.push_back(Item);
    return int(FItems.size()) - 1;
}

void TQsBaseItemList::Insert(int Index, TObject *Item)
{
    CheckIndex(Index, Count());
    FItems.insert(FItems.begin() + Index, Item);
}

void TQsBaseItemList::Delete(int Index)
{
    CheckIndex(Index, Count() - 1);
    TObject *item = FItems[size_t(Index)];
    // The entry goes before the child is freed, so a destructor that looks at the list does not
    // meet its own dying object.
    FItems.erase(FItems.begin() + Index);
    Release(item);
}

int TQsBaseItemList::Remove(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

TObject *TQsBaseItemList::Extract(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    FItems.erase(FItems.begin() + index);
    return Item;
}

void TQsBaseItemList::Move(int CurIndex, int NewIndex)
{
    CheckIndex(CurIndex, Count() - 1);
    CheckIndex(NewIndex, Count() - 1);
    TObject *item = FItems[size_t(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    // NewIndex counts in the list without the item: moving 0 to 2 in A, B, C, D leaves B, C, D and
    // then gives B, C, A, D.
    FItems.insert(FItems.begin() + NewIndex, item);
}

void TQsBaseItemList::Clear()
{
    // The list is empty before the first child is freed, so a child's destructor never
    // finds itself or a freed sibling in it.
    std::vector<TObject *> items;
    items.swap(FItems);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        Release(*it);
}

int TQsBaseItemList::Count() const
{
    return int(FItems.size());
}

int TQsBaseItemList::IndexOf(const TObject *Item) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TObject *TQsBaseItemList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[size_t(Index)];
}

void TQsBaseItemList::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    if (FItems.size() < 2 || PropNames.isEmpty())
        return;
    std::vector<const IPropAccess *> items;
    items.reserve(FItems.size());
    // A child without IPropAccess is kept as null, so that positions here match those in FItems,
    // which the sorted order refers to.
    for (TObject *item : FItems)
        items.push_back(dynamic_cast<const IPropAccess *>(item));
    const std::vector<qsizetype> order = PropSortOrder(items, PropNames, Descending);
    std::vector<TObject *> sorted;
    sorted.reserve(FItems.size());
    for (const qsizetype i : order)
        sorted.push_back(FItems[size_t(i)]);
    FItems = std::move(sorted);
}

int TQsBaseItemList::IndexOfCode(const QString &Code) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        // Children of other kinds are skipped but still count in the position answered.
        const auto *item = dynamic_cast<const TQsBaseItem *>(FItems[i]);
        if (item && item->GetCode() == Code)
            return int(i);
    }
    return -1;
}

void TQsBaseItemList::PassNotice(quint8 Direction)
{
    if (Direction == ndUp) {
        if (auto *owner = dynamic_cast<IQsChangeNotify *>(GetOwner()))
            owner->NotifyChange(this, ndUp);
        return;
    }
    // Any direction but ndUp ends here. Count() is asked again on each pass, so a child that
    // shortens the list while notified causes no read past its end.
    for (int i = 0; i < Count(); ++i)
        if (auto *child = dynamic_cast<IQsChangeNotify *>(GetItem(i)))
            child->NotifyChange(this, ndDown);
}
