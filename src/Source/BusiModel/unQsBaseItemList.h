#pragma once

// A business item holding an ordered list of child objects behind IList, owning them or
// not. The list operations neither set the children's owner nor ask the insert and delete
// hooks of TQsBaseItem: classes that need those implement IList themselves.

#include "unQsBaseItem.h"

#include <vector>

class TQsBaseItemList : public TQsBaseItem, public IList
{
    Q_GADGET
    QS_GADGET_META

public:
    // A list that does not own its children.
    TQsBaseItemList();
    explicit TQsBaseItemList(bool OwnsItems);
    // Frees the children when the list owns them.
    ~TQsBaseItemList() override;

    bool OwnsItems() const { return FOwnsItems; }

    // IList. Add appends whatever it is given; Insert takes 0..Count, Delete and Move
    // 0..Count-1, and raise EListError (unQsError.h) otherwise; GetItem answers null out of range.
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

    // The first child that is a TQsBaseItem whose GetCode is Code (case-sensitive), or -1.
    int IndexOfCode(const QString &Code) const;

protected:
    // A change notice of a list that holds business children: up to the owner, or down to
    // every child that takes notices, with the list as their sender.
    void PassNotice(quint8 Direction);

private:
    void CheckIndex(int Index, int Limit) const;
    void Release(TObject *Item) const;

    std::vector<TObject *> FItems;
    bool FOwnsItems = false;
};
