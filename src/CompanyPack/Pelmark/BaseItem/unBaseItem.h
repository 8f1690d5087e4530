#pragma once

// The tree node of the core library and the interfaces through which trees are walked.
// Nothing here is reference counted: every item has exactly one owner that frees it, and
// an interface pointer only gives access. Ask an object for an interface with dynamic_cast.

#include "unEditProps.h"
#include "unObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class IInterfaceRef
{
public:
    // The object that implements the interface.
    virtual TObject *GetObject() = 0;

protected:
    ~IInterfaceRef() = default;
};

class IBaseItem
{
public:
    virtual void Assign(const TObject *Source) = 0;
    // Whether Item equals this one by the class's own comparison.
    virtual bool IsSame(const TObject *Item) const = 0;
    virtual TObject *GetRoot() = 0;
    virtual void SetOwner(TObject *Item) = 0;
    virtual TObject *GetOwner() const = 0;
    virtual int GetLayer() const = 0;
    virtual bool GetExpanded() const = 0;
    virtual void Expand(bool Recurse) = 0;
    virtual void Collapse(bool Recurse) = 0;
    virtual bool HasChildren() const = 0;
    virtual bool GetSelected() const = 0;
    virtual void SetSelected(bool Value) = 0;
    virtual int GetTag() const = 0;
    virtual void SetTag(int Value) = 0;

protected:
    ~IBaseItem() = default;
};

// The child list of a node. Whether the list owns what it holds is the implementer's rule;
// an owning list takes an item over only when Add or Insert accepts it, and Extract hands
// the item back to the caller.
class IList
{
public:
    virtual int Add(TObject *Item) = 0;
    virtual void Insert(int Index, TObject *Item) = 0;
    virtual void Delete(int Index) = 0;
    virtual int Remove(TObject *Item) = 0;
    virtual TObject *Extract(TObject *Item) = 0;
    virtual void Move(int CurIndex, int NewIndex) = 0;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual int IndexOf(const TObject *Item) const = 0;
    virtual TObject *GetItem(int Index) const = 0;
    // By the properties named, each descending where its flag says so (see PropSortOrder).
    virtual void Sort(const QStringList &PropNames, const QList<bool> &Descending) = 0;

protected:
    ~IList() = default;
};

// A tree node: an owner (not owned), the children it owns, Expanded, Selected and Tag.
// A child is inserted only after its owner has been set to the parent, and is freed only
// through its parent's list operations or with its parent.
class TBaseItem : public TObject, public IInterfaceRef, public IList, public IPropAccess, public IBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool Expanded READ GetExpanded)
    Q_PROPERTY(bool Selected READ GetSelected WRITE SetSelected)
    Q_PROPERTY(int Tag READ GetTag WRITE SetTag)

public:
    TBaseItem();
    TBaseItem(const TBaseItem &) = delete;
    TBaseItem &operator=(const TBaseItem &) = delete;
    // Frees the children without asking them (CheckDeleteSender).
    ~TBaseItem() override;

    // Asked on an item before Sender inserts it at Index; Sender must be its owner.
    virtual void CheckInsertSender(TObject *Sender, int Index);
    virtual void AfterInsert(TObject *Sender, int Index);
    // Asked before Sender deletes, removes, extracts or clears the item; Sender must be its
    // owner.
    virtual void CheckDeleteSender(TObject *Sender);

    // IInterfaceRef
    TObject *GetObject() override;

    // IBaseItem. Assign copies Expanded, Selected and Tag of another TBaseItem; IsSame is
    // left to every class that is instantiated.
    void Assign(const TObject *Source) override;
    TObject *GetRoot() override;
    // Null or a TBaseItem ("Owner不是TBaseItem" otherwise); does not insert the item.
    void SetOwner(TObject *Item) override;
    TObject *GetOwner() const override;
    int GetLayer() const override;
    bool GetExpanded() const override;
    void Expand(bool Recurse) override;
    void Collapse(bool Recurse) override;
    bool HasChildren() const override;
    bool GetSelected() const override;
    void SetSelected(bool Value) override;
    int GetTag() const override;
    void SetTag(int Value) override;

    // IPropAccess over the published properties (GetPropEditValue answers GetPropValue).
    void GetPropInfo(const QString &Name, TPropDesc &Info) const override;
    bool HasProperty(const QString &Name) const override;
    int GetPropertyList(TEPropertyList &List) const override;
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    int GetPropEditValue(const QString &Name, QVariant &Value) const override;
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    // IList. The items must be TBaseItem objects; the list owns those it accepts.
    // Add answers -1 for anything else; Insert out of 0..Count appends; Delete, Move and
    // GetItem ignore indexes out of range; Remove answers the former index or -1.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    // The child, no longer owned by the list nor naming it as owner; null when not a child.
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    // From the last child to the first, each asked before it is freed.
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

private:
    int IndexOfChild(const TObject *Item) const;
    void InsertChecked(int Index, TBaseItem *Item);
    std::unique_ptr<TBaseItem> TakeChecked(int Index);

    TBaseItem *FOwner = nullptr;
    std::vector<std::unique_ptr<TBaseItem>> FChildren;
    bool FExpanded = false;
    bool FSelected = false;
    int FTag = 0;
};
