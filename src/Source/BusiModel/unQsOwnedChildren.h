#pragma once

// Owning child lists of the business items: a child that joins a list only once the list
// holds it, and the list of plain pointers that a sub-section keeps of its rows and the
// sub-section list of its sections.

#include "unQsBaseItem.h"
#include "unQsError.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

// Appends Child to List and hands its ownership over once the list holds it; a failure
// after the list took it (a hook of the list raising) leaves it with the list, never freed
// twice. A list that offers AddNew takes the child through it: a child still held by its
// unique_ptr is held by no list, so the list need not look for it among its children.
template <class TList, class TChild>
void QsAddOwned(TList &List, std::unique_ptr<TChild> &Child)
{
    TChild *raw = Child.get();
    int index = -1;
    try {
        if constexpr (requires { List.AddNew(raw); })
            index = List.AddNew(raw);
        else
            index = List.Add(raw);
    } catch (...) {
        if (List.IndexOf(raw) >= 0)
            Child.release();
        throw;
    }
    if ((index >= 0 && List.GetItem(index) == raw) || List.IndexOf(raw) >= 0)
        Child.release();
}

// The owning child list of a sub-section (its rows) and of the sub-section list (its
// sections): plain pointers in display order. The holder runs the hooks and notices of its
// own list operations; this keeps the pointers and frees what it holds. The holder calls
// FreeAll from its own destructor, while the children can still climb to the project.
template <class T>
class TQsOwnedChildren
{
public:
    TQsOwnedChildren() = default;
    TQsOwnedChildren(const TQsOwnedChildren &) = delete;
    TQsOwnedChildren &operator=(const TQsOwnedChildren &) = delete;
    ~TQsOwnedChildren() { FreeAll(); }

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // A caller that walks the list in order (a print, an export numbering its rows) asks for
    // the child after the one found last: it is looked at first, so that such a walk does
    // not search the list once a child.
    int IndexOf(const TObject *Item) const
    {
        const size_t hint = FHint.load(std::memory_order_relaxed);
        for (size_t k = hint; k < hint + 2 && k < FItems.size(); ++k)
            if (static_cast<const TObject *>(FItems[k]) == Item) {
                FHint.store(k, std::memory_order_relaxed);
                return int(k);
            }
        for (size_t i = 0; i < FItems.size(); ++i)
            if (static_cast<const TObject *>(FItems[i]) == Item) {
                FHint.store(i, std::memory_order_relaxed);
                return int(i);
            }
        return -1;
    }
    // The same answer as IndexOf, looking outwards from Near first: a child that moved by a
    // few places since it was last found costs a few steps, not a scan of the list.
    int IndexNear(const TObject *Item, int Near) const
    {
        const int count = Count();
        if (count == 0)
            return -1;
        if (Near < 0 || Near >= count)
            Near = std::clamp(Near, 0, std::max(count - 1, 0));
        for (int below = Near, above = Near + 1; below >= 0 || above < count; --below, ++above) {
            if (below >= 0 && static_cast<const TObject *>(FItems[size_t(below)]) == Item)
                return below;
            if (above < count && static_cast<const TObject *>(FItems[size_t(above)]) == Item)
                return above;
        }
        return -1;
    }
    // Null out of range.
    T *At(int Index) const { return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Index must lie in 0..Count.
    void InsertAt(int Index, T *Item) { FItems.insert(FItems.begin() + Index, Item); }
    // Off the list, not freed; Index must be valid.
    T *TakeAt(int Index)
    {
        T *item = FItems[size_t(Index)];
        FItems.erase(FItems.begin() + Index);
        return item;
    }
    // Both indexes within 0..Count-1, else the list's index error.
    void MoveItem(int CurIndex, int NewIndex)
    {
        if (CurIndex < 0 || CurIndex >= Count())
            RaiseListIndexError(CurIndex);
        if (NewIndex < 0 || NewIndex >= Count())
            RaiseListIndexError(NewIndex);
        T *item = TakeAt(CurIndex);
        InsertAt(NewIndex, item);
    }
    // The children in the order Order lists their indexes.
    void Reorder(const std::vector<qsizetype> &Order)
    {
        std::vector<T *> sorted;
        sorted.reserve(FItems.size());
        for (const qsizetype i : Order)
            sorted.push_back(FItems[size_t(i)]);
        FItems = std::move(sorted);
    }
    // Last to first, without the delete hooks; each child is off the list before it is
    // freed, so that nothing it reaches on its way out sees a freed sibling.
    void FreeAll()
    {
        while (!FItems.empty()) {
            T *item = FItems.back();
            FItems.pop_back();
            delete item;
        }
    }

    // Frees the children, then holds a copy of each child of Source, attached to Owner
    // before it is assigned.
    void AssignCopies(TObject *Owner, const TQsOwnedChildren &Source)
    {
        FreeAll();
        for (T *sourceItem : Source.FItems) {
            auto item = std::make_unique<T>();
            item->SetOwner(Owner);
            FItems.push_back(item.get());
            item.release()->Assign(sourceItem);
        }
    }
    // Equal child by child, position by position.
    bool ItemsEqual(const TQsOwnedChildren &Other) const
    {
        if (Other.FItems.size() != FItems.size())
            return false;
        for (size_t i = 0; i < FItems.size(); ++i)
            if (!FItems[i]->Equals(Other.FItems[i]))
                return false;
        return true;
    }
    void EnsureIDs()
    {
        for (T *item : FItems)
            item->EnsureID();
    }
    void CheckDeleteSenders(TObject *Sender)
    {
        for (T *item : FItems)
            item->CheckDeleteSender(Sender);
    }
    // A change notice of Holder: up to Holder's owner, or down to every child, Holder
    // being the sender. By index: a child told may send notices of its own, never change
    // the list.
    void PassNotice(TQsBaseItem *Holder, quint8 Direction)
    {
        if (Direction == ndUp) {
            TQsBaseItem *ownerItem = Holder->OwnerItem();
            auto *owner = ownerItem ? ownerItem->AsChangeNotify() : dynamic_cast<IQsChangeNotify *>(Holder->GetOwner());
            if (owner)
                owner->NotifyChange(Holder, ndUp);
            return;
        }
        for (int i = 0; i < Count(); ++i)
            At(i)->NotifyChange(Holder, ndDown);
    }
    void SymbolChangedAll(const QString &Symbol)
    {
        for (int i = 0; i < Count(); ++i)
            At(i)->SymbolChanged(Symbol);
    }

private:
    std::vector<T *> FItems;
    mutable std::atomic<size_t> FHint{0}; // where IndexOf found a child last
};
