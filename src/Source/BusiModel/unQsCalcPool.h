#pragma once

// The project's calculation pool: the items whose calculation had to wait because an
// input (the item behind a symbol, the quota row below a bill row) was not calculated yet.
// The project empties it before each calculation and resolves it afterwards. It never
// owns the items it lists, and it is not stored.

#include "unBaseItem.h"
#include "unObject.h"

#include <QHash>

#include <vector>

class TQsCalcPool : public TObject, public IList
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsCalcPool() = default;
    TQsCalcPool(const TQsCalcPool &) = delete;
    TQsCalcPool &operator=(const TQsCalcPool &) = delete;

    // IList over the waiting items, none of them freed here. Add appends (an item already
    // waiting too: pool through AddUnique, or Resolve may never see a pass without
    // change) and sets the added flag; Insert does not set it. Insert takes 0..Count,
    // Delete and Move 0..Count-1 and raise EListError otherwise; GetItem answers null out
    // of range; Sort does nothing.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

    bool Contains(const TObject *Item) const { return FCounts.contains(Item); }
    // The project's AddToCalcPool: -1 when Item is already waiting, else Add.
    int AddUnique(TObject *Item);
    // Set by Add, cleared at the start of every pass of Resolve.
    bool GetAdded() const { return FAdded; }

    // Calculates the waiting items in passes, each from the last to the first, removing
    // those that end calculated, until a pass changes nothing. 0 when the pool was empty
    // or has been emptied so; -1 when items remain that cannot be calculated (a circle
    // of symbols, a symbol nobody defines): the pool is then emptied.
    virtual int Resolve();

private:
    void CheckIndex(int Index, int Limit) const;
    void Counted(TObject *Item);
    void Uncounted(TObject *Item);
    TObject *TakeAt(int Index);

    std::vector<TObject *> FItems;
    // How often each item stands in the list, for a membership test without a scan.
    QHash<const TObject *, int> FCounts;
    bool FAdded = false;
};
