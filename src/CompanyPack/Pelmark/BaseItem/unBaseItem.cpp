/*
 * Keeps a tree in which each parent owns its children through unique_ptr, while a child points
 * back to its parent with a plain pointer that frees nothing. Setting the owner and joining the
 * list are two separate steps, and the owner must be set first. Additions meet in InsertChecked
 * and single removals in TakeChecked, so an item is asked before the list changes. Property access
 * is handed to the functions of unEditProps, and Sort takes its order from PropSortOrder.
 */
#include "unBaseItem.h"

#include "unQsError.h"

#include <algorithm>

namespace {

const char kUnit[] = "CompanyPack/Pelmark/BaseItem/unBaseItem";

} // namespace

TBaseItem::TBaseItem() = default;

TBaseItem::~TBaseItem()
{
    FOwner = nullptr;
    // The children go with the list; none of them is asked.
    FChildren.clear();
}

// Add and Insert never set the owner themselves, so an item whose owner is still null or another
// parent does not pass this check.
void TBaseItem::CheckInsertSender(TObject *Sender, int Index)
{
    Q_UNUSED(Index);
    QS_ASSERT(Sender == GetOwner(), QStringLiteral("插入操作的Sender不是对象的Owner"), kUnit);
}

void TBaseItem::AfterInsert(TObject *Sender, int Index)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Index);
}

void TBaseItem::CheckDeleteSender(TObject *Sender)
{
    QS_ASSERT(Sender == GetOwner(), QStringLiteral("删除操作的Sender不是对象的Owner"), kUnit);
}

TObject *TBaseItem::GetObject()
{
    return this;
}

// Copies the fields directly, without going through Expand, Collapse or SetSelected, and leaves
// owner and children alone. A null Source or one of another class changes nothing.
void TBaseItem::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TBaseItem *>(Source);
    if (!source)
        return;
    FExpanded = source->FExpanded;
    FSelected = source->FSelected;
    FTag = source->FTag;
}

// An item without an owner is its own root. The loop relies on the chain of owners ending in null.
TObject *TBaseItem::GetRoot()
{
    TBaseItem *item = this;
    while (item->FOwner)
        item = item->FOwner;
    return item;
}

void TBaseItem::SetOwner(TObject *Item)
{
    // Null has to be told apart before the cast, because dynamic_cast also answers null for an
    // object of the wrong class, which is an error here.
    if (!Item) {
        FOwner = nullptr;
        return;
    }
    auto *owner = dynamic_cast<TBaseItem *>(Item);
    if (!owner)
        throw EQsError(QStringLiteral("Owner不是TBaseItem"));
    FOwner = owner;
}

TObject *TBaseItem::GetOwner() const
{
    return FOwner;
}

// Counts the owners above the item: a root is on layer 0, its child on 1, its grandchild on 2.
int TBaseItem::GetLayer() const
{
    int layer = 0;
    for (const TBaseItem *item = FOwner; item; item = item->FOwner)
        ++layer;
    return layer;
}

bool TBaseItem::GetExpanded() const
{
    return FExpanded;
}

void TBaseItem::Expand(bool Recurse)
{
    FExpanded = true;
    if (Recurse)
        for (const auto &child : FChildren)
            child->Expand(true);
}

void TBaseItem::Collapse(bool Recurse)
{
    FExpanded = false;
    if (Recurse)
        for (const auto &child : FChildren)
            child->Collapse(true);
}

bool TBaseItem::HasChildren() const
{
    return !FChildren.empty();
}

bool TBaseItem::GetSelected() const
{
    return FSelected;
}

void TBaseItem::SetSelected(bool Value)
{
    FSelected = Value;
}

int TBaseItem::GetTag() const
{
    return FTag;
}

void TBaseItem::SetTag(int Value)
{
    FTag = Value;
}

void TBaseItem::GetPropInfo(const QString &Name, TPropDesc &Info) const
{
    FillPropDesc(this, Name, Info);
}

bool TBaseItem::HasProperty(const QString &Name) const
{
    return HasPublishedProp(this, Name);
}

int TBaseItem::GetPropertyList(TEPropertyList &List) const
{
    return EnumEditProperties(this, &List);
}

int TBaseItem::GetPropValue(const QString &Name, QVariant &Value) const
{
    return ReadPropValue(this, Name, Value);
}

int TBaseItem::GetPropEditValue(const QString &Name, QVariant &Value) const
{
    return GetPropValue(Name, Value);
}

int TBaseItem::SetPropValue(const QString &Name, const QVariant &Value)
{
    return WritePropValue(this, Name, Value);
}

int TBaseItem::Add(TObject *Item)
{
    auto *item = dynamic_cast<TBaseItem *>(Item);
    if (!item)
        return -1;
    // A child held twice would be freed twice: adding it again answers where it is.
    if (const int present = IndexOf(item); present >= 0)
        return present;
    const int index = Count();
    InsertChecked(index, item);
    return index;
}

void TBaseItem::Insert(int Index, TObject *Item)
{
    auto *item = dynamic_cast<TBaseItem *>(Item);
    if (!item || IndexOf(item) >= 0)
        return;
    // Count itself is a valid position, the one behind the last child.
    if (Index < 0 || Index > Count())
        Index = Count();
    InsertChecked(Index, item);
}

void TBaseItem::InsertChecked(int Index, TBaseItem *Item)
{
    // The item is taken over only once its check has passed: a refused item stays the
    // caller's.
    Item->CheckInsertSender(this, Index);
    FChildren.insert(FChildren.begin() + Index, std::unique_ptr<TBaseItem>(Item));
    Item->AfterInsert(this, Index);
}

// Index must be valid. The pointer is moved out before the erase, so the erase drops an empty slot
// and the child outlives it; callers that ignore the result free the child once the list is
// already shorter.
std::unique_ptr<TBaseItem> TBaseItem::TakeChecked(int Index)
{
    FChildren[size_t(Index)]->CheckDeleteSender(this);
    std::unique_ptr<TBaseItem> child = std::move(FChildren[size_t(Index)]);
    FChildren.erase(FChildren.begin() + Index);
    return child;
}

void TBaseItem::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TakeChecked(Index);
}

// After an answer of 0 or more the item has been freed, and the caller's pointer must not be used
// again.
int TBaseItem::Remove(TObject *Item)
{
    if (!dynamic_cast<TBaseItem *>(Item))
        return -1;
    const int index = IndexOfChild(Item);
    if (index >= 0)
        TakeChecked(index);
    return index;
}

TObject *TBaseItem::Extract(TObject *Item)
{
    if (!dynamic_cast<TBaseItem *>(Item))
        return nullptr;
    const int index = IndexOfChild(Item);
    if (index < 0)
        return nullptr;
    TBaseItem *child = TakeChecked(index).release();
    // Handed back unowned: its owner would otherwise name a parent that no longer holds it.
    child->SetOwner(nullptr);
    return child;
}

void TBaseItem::Move(int CurIndex, int NewIndex)
{
    const int count = Count();
    if (CurIndex < 0 || CurIndex >= count || NewIndex < 0 || NewIndex >= count || CurIndex == NewIndex)
        return;
    // NewIndex is the item's final position. With A,B,C,D, Move(0, 2) rotates the first three to
    // B,C,A,D, and Move(2, 0) gives C,A,B,D.
    const auto cur = FChildren.begin() + CurIndex;
    const auto target = FChildren.begin() + NewIndex;
    if (CurIndex < NewIndex)
        std::rotate(cur, cur + 1, target + 1);
    else
        std::rotate(target, cur, cur + 1);
}

void TBaseItem::Clear()
{
    while (!FChildren.empty())
        TakeChecked(Count() - 1);
}

int TBaseItem::Count() const
{
    return int(FChildren.size());
}

int TBaseItem::IndexOf(const TObject *Item) const
{
    return IndexOfChild(Item);
}

int TBaseItem::IndexOfChild(const TObject *Item) const
{
    if (!Item)
        return -1;
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (static_cast<const TObject *>(FChildren[i].get()) == Item)
            return int(i);
    return -1;
}

TObject *TBaseItem::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FChildren[size_t(Index)].get();
}

void TBaseItem::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    if (FChildren.size() < 2 || PropNames.isEmpty())
        return;
    std::vector<const IPropAccess *> items;
    items.reserve(FChildren.size());
    for (const auto &child : FChildren)
        items.push_back(child.get());
    // The order names each old position once, so every child is moved exactly once. Nothing is
    // moved before the order is known, so an exception while sorting leaves the list intact.
    const std::vector<qsizetype> order = PropSortOrder(items, PropNames, Descending);
    std::vector<std::unique_ptr<TBaseItem>> sorted;
    sorted.reserve(FChildren.size());
    for (const qsizetype i : order)
        sorted.push_back(std::move(FChildren[size_t(i)]));
    FChildren = std::move(sorted);
}
