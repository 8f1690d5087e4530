#include "unQsCalcPool.h"

#include "unQsBaseItem.h"
#include "unQsError.h"

#include <algorithm>

void TQsCalcPool::CheckIndex(int Index, int Limit) const
{
    if (Index < 0 || Index > Limit)
        RaiseListIndexError(Index);
}

void TQsCalcPool::Counted(TObject *Item)
{
    ++FCounts[Item];
}

void TQsCalcPool::Uncounted(TObject *Item)
{
    const auto it = FCounts.find(Item);
    if (it != FCounts.end() && --it.value() <= 0)
        FCounts.erase(it);
}

TObject *TQsCalcPool::TakeAt(int Index)
{
    TObject *item = FItems[size_t(Index)];
    FItems.erase(FItems.begin() + Index);
    Uncounted(item);
    return item;
}

int TQsCalcPool::Add(TObject *Item)
{
    FItems.push_back(Item);
    Counted(Item);
    FAdded = true;
    return int(FItems.size()) - 1;
}

int TQsCalcPool::AddUnique(TObject *Item)
{
    return Contains(Item) ? -1 : Add(Item);
}

void TQsCalcPool::Insert(int Index, TObject *Item)
{
    CheckIndex(Index, Count());
    FItems.insert(FItems.begin() + Index, Item);
    Counted(Item);
}

void TQsCalcPool::Delete(int Index)
{
    CheckIndex(Index, Count() - 1);
    TakeAt(Index);
}

int TQsCalcPool::Remove(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        TakeAt(index);
    return index;
}

TObject *TQsCalcPool::Extract(TObject *Item)
{
    const int index = IndexOf(Item);
    return index < 0 ? nullptr : TakeAt(index);
}

void TQsCalcPool::Move(int CurIndex, int NewIndex)
{
    CheckIndex(CurIndex, Count() - 1);
    CheckIndex(NewIndex, Count() - 1);
    TObject *item = FItems[size_t(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, item);
}

void TQsCalcPool::Clear()
{
    FItems.clear();
    FCounts.clear();
}

int TQsCalcPool::Count() const
{
    return int(FItems.size());
}

int TQsCalcPool::IndexOf(const TObject *Item) const
{
    if (!Contains(Item))
        return -1;
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return int(it - FItems.begin());
}

TObject *TQsCalcPool::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[size_t(Index)];
}

void TQsCalcPool::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}

int TQsCalcPool::Resolve()
{
    if (FItems.empty())
        return 0;
    int n = 0;
    do {
        n = Count();
        FAdded = false;
        // From the last to the first: what the calculations append lies beyond n - 1
        // and waits for the next pass.
        for (int i = n - 1; i >= 0; --i) {
            TObject *item = GetItem(i);
            auto *calculable = dynamic_cast<IQsCalculable *>(item);
            if (!calculable)
                continue;
            calculable->Calculate();
            if (!calculable->GetCalculated())
                continue;
            // A calculation may itself have changed the pool; take the item out where
            // it now stands.
            if (GetItem(i) == item)
                TakeAt(i);
            else
                Remove(item);
        }
    } while (FAdded || (!FItems.empty() && Count() != n));
    if (FItems.empty())
        return 0;
    // The last pass neither calculated nor added anything: what is left waits on itself
    // (a circle of symbols) or on a symbol nobody defines, and stays uncalculated.
    Clear();
    return -1;
}
