/*
 * Keeps an ordered vector of owned conditions and offers two ways into it: by name, and by
 * position or object address through the list interface. Names are resolved by IndexOfCond and the
 * positional getters go through CondAt, so an absent entry shows up as -1 or null, which the text
 * getters turn into an empty text. Conditions the set builds itself come from NewCond, while Add
 * and Insert take over objects built elsewhere.
 */
#include "unCondSet.h"

#include "unQsError.h"

#include <algorithm>

namespace {

const char kUnit[] = "CompanyPack/Pelmark/Condition/unCondSet";

} // namespace

TCondSet::TCondSet(const QString &Code, const QString &Name) : FCode(Code), FName(Name) {}

TCondSet::~TCondSet() = default;

std::unique_ptr<TCond> TCondSet::NewCond() const
{
    // MakeCond and Assign both build through this virtual factory, so a derived set that overrides
    // it changes the kind of condition in both places.
    return std::make_unique<TCond>();
}

std::unique_ptr<TCond> TCondSet::MakeCond(const QString &Name, const QString &Value, const QString &DefValue) const
{
    std::unique_ptr<TCond> cond = NewCond();
    cond->SetName(Name);
    cond->SetValue(Value);
    cond->SetDefValue(DefValue);
    return cond;
}

int TCondSet::AddCond(const QString &Name, const QString &Value, const QString &DefValue)
{
    return InsertCond(Count(), Name, Value, DefValue);
}

int TCondSet::InsertCond(int Index, const QString &Name, const QString &Value, const QString &DefValue)
{
    // The name is tested before anything is built, so a refused call leaves the set as it was.
    if (IndexOfCond(Name) >= 0)
        return -1;
    if (Index < 0 || Index >= Count())
        Index = Count();
    FConds.insert(FConds.begin() + Index, MakeCond(Name, Value, DefValue));
    return Index;
}

void TCondSet::DeleteCond(const QString &Name)
{
    const int index = IndexOfCond(Name);
    if (index >= 0)
        FConds.erase(FConds.begin() + index);
}

int TCondSet::IndexOfCond(const QString &Name) const
{
    for (size_t i = 0; i < FConds.size(); ++i)
        if (FConds[i]->GetName() == Name)
            return int(i);
    return -1;
}

QString TCondSet::GetValue(const QString &Name) const
{
    // An absent name gives -1, which CondAt treats as out of range and answers with null, so no
    // separate test is needed.
    const TCond *cond = CondAt(IndexOfCond(Name));
    return cond ? cond->GetValue() : QString();
}

bool TCondSet::SetValue(const QString &Name, const QString &Value)
{
    const int index = IndexOfCond(Name);
    if (index < 0)
        return false;
    FConds[size_t(index)]->SetValue(Value);
    return true;
}

QString TCondSet::GetDefValue(const QString &Name) const
{
    const TCond *cond = CondAt(IndexOfCond(Name));
    return cond ? cond->GetDefValue() : QString();
}

QString TCondSet::GetCondName(int Index) const
{
    const TCond *cond = CondAt(Index);
    return cond ? cond->GetName() : QString();
}

QString TCondSet::GetCondValue(int Index) const
{
    const TCond *cond = CondAt(Index);
    return cond ? cond->GetValue() : QString();
}

QString TCondSet::GetCondText(int Index) const
{
    const TCond *cond = CondAt(Index);
    return cond ? CondText(cond->GetName(), cond->GetValue()) : QString();
}

void TCondSet::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TCondSet *>(Source);
    // Assigning a set to itself would free the conditions it is about to copy.
    if (!source || source == this)
        return;
    // The copies are complete before the own conditions go, so a failing copy loses nothing.
    std::vector<std::unique_ptr<TCond>> copies;
    copies.reserve(source->FConds.size());
    for (const auto &cond : source->FConds) {
        std::unique_ptr<TCond> copy = NewCond();
        copy->Assign(cond.get());
        copies.push_back(std::move(copy));
    }
    FCode = source->FCode;
    FName = source->FName;
    // The old conditions are freed here, so pointers obtained earlier through GetItem on this set
    // must not be used afterwards.
    FConds = std::move(copies);
}

void TCondSet::ResetToDefaults()
{
    // Goes through the virtual SetValue, so a derived condition handles the reset like any other
    // change of value.
    for (const auto &cond : FConds)
        cond->SetValue(cond->GetDefValue());
}

TCond *TCondSet::CondAt(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FConds[size_t(Index)].get();
}

TCond *TCondSet::AcceptedCond(TObject *Item) const
{
    if (!Item)
        return nullptr;
    auto *cond = dynamic_cast<TCond *>(Item);
    QS_ASSERT(cond, QStringLiteral("子项必须是TCond或它的派生类！"), kUnit);
    // Taking over a condition twice would free it twice.
    return IndexOf(cond) >= 0 ? nullptr : cond;
}

int TCondSet::Add(TObject *Item)
{
    TCond *cond = AcceptedCond(Item);
    if (!cond)
        return -1;
    // From here on the set's unique_ptr owns the object and the caller must not delete it.
    FConds.emplace_back(cond);
    return Count() - 1;
}

void TCondSet::Insert(int Index, TObject *Item)
{
    TCond *cond = AcceptedCond(Item);
    if (!cond)
        return;
    if (Index < 0 || Index > Count())
        Index = Count();
    FConds.emplace(FConds.begin() + Index, cond);
}

void TCondSet::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    FConds.erase(FConds.begin() + Index);
}

int TCondSet::Remove(TObject *Item)
{
    const int index = IndexOf(Item);
    // Erasing the owning pointer deletes the condition, so Item must not be used once the result
    // is 0 or more.
    if (index >= 0)
        FConds.erase(FConds.begin() + index);
    return index;
}

TObject *TCondSet::Extract(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    // Release must come before erase: erasing a pointer that still owned the condition would
    // delete the object about to be returned.
    TCond *cond = FConds[size_t(index)].release();
    FConds.erase(FConds.begin() + index);
    return cond;
}

void TCondSet::Move(int CurIndex, int NewIndex)
{
    const int count = Count();
    if (CurIndex < 0 || CurIndex >= count)
        RaiseListIndexError(CurIndex);
    if (NewIndex < 0 || NewIndex >= count)
        RaiseListIndexError(NewIndex);
    // Rotating only the stretch between the two positions shifts the conditions there by one and
    // keeps their order. With A, B, C, D, moving 0 to 2 gives B, C, A, D, and moving 3 to 1 gives
    // A, D, B, C.
    const auto cur = FConds.begin() + CurIndex;
    const auto target = FConds.begin() + NewIndex;
    if (CurIndex < NewIndex)
        std::rotate(cur, cur + 1, target + 1);
    else if (CurIndex > NewIndex)
        std::rotate(target, cur, cur + 1);
}

void TCondSet::Clear()
{
    FConds.clear();
}

int TCondSet::Count() const
{
    return int(FConds.size());
}

int TCondSet::IndexOf(const TObject *Item) const
{
    if (!Item)
        return -1;
    // Compares addresses, not names or values, so a different object with equal texts is not
    // found.
    for (size_t i = 0; i < FConds.size(); ++i)
        if (static_cast<const TObject *>(FConds[i].get()) == Item)
            return int(i);
    return -1;
}

TObject *TCondSet::GetItem(int Index) const
{
    return CondAt(Index);
}

void TCondSet::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    if (FConds.size() < 2 || PropNames.isEmpty())
        return;
    std::vector<const IPropAccess *> items;
    items.reserve(FConds.size());
    for (const auto &cond : FConds)
        items.push_back(cond.get());
    const std::vector<qsizetype> order = PropSortOrder(items, PropNames, Descending);
    std::vector<std::unique_ptr<TCond>> sorted;
    sorted.reserve(FConds.size());
    // Each entry of order is an old position, listed in the new sequence: 2, 0, 1 puts the third
    // condition first. Every position must occur exactly once, because a repeated one would move
    // an emptied pointer and a missing one would lose its condition when FConds is replaced.
    for (const qsizetype i : order)
        sorted.push_back(std::move(FConds[size_t(i)]));
    FConds = std::move(sorted);
}
