#include "unQsSameKindItems.h"

#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"

namespace {

// The list number: the code without its three-digit serial.
constexpr int ListNoLength = 9;

bool SameListNo(const QString &A, const QString &B)
{
    return A.left(ListNoLength).compare(B.left(ListNoLength), Qt::CaseInsensitive) == 0;
}

bool SameCode(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

template <class F>
void ForEachItem(TQsSubSection *Section, F Action)
{
    if (!Section)
        return;
    for (int i = 0; i < Section->Count(); ++i)
        if (TQsSubItem *item = Section->Row(i))
            Action(item);
}

} // namespace

bool IsPlainSubItem(const TQsSubItem *Item)
{
    return Item && !dynamic_cast<const TQsSubSpec *>(Item);
}

bool IsSameType(const TQsSubItem *A, const TQsSubItem *B)
{
    if (!A || !B || A->GetItemCode().isEmpty())
        return false;
    return B->IsListing() ? SameListNo(A->GetItemCode(), B->GetItemCode()) : SameCode(A->GetItemCode(), B->GetItemCode());
}

bool IsRelatedItem(const TQsSubItem *C, const TQsSubItem *R, const QList<TQsSubItem *> &Picked)
{
    if (!C || !R || C->GetItemCode().isEmpty())
        return false;
    for (const TQsSubItem *picked : Picked)
        if (picked == C)
            return false;
    if (C->IsListing() && R->IsListing())
        return SameListNo(C->GetItemCode(), R->GetItemCode());
    if (C->IsQuota() && R->IsQuota())
        return SameCode(C->GetItemCode(), R->GetItemCode());
    return false;
}

void ClearDeleteMarks(TQsSubSection *Section)
{
    ForEachItem(Section, [](TQsSubItem *item) { item->SetDelQDDESelected(false); });
}

int DeleteMarkedItems(TQsSubSection *Section)
{
    if (!Section)
        return 0;
    int removed = 0;
    for (int i = Section->Count() - 1; i >= 0; --i) {
        TQsSubItem *item = Section->Row(i);
        if (item && item->GetDelQDDESelected()) {
            Section->Remove(item);
            ++removed;
        }
    }
    return removed;
}

void TQsSameKindDeletion::Prepare(const QList<TQsSubItem *> &Items, TQsSubSection *Section)
{
    FLastListing = FLastQuota = -1;
    FSection = Section;
    FItems = Items;
    ClearDeleteMarks(Section);
    bool listings = false, quotas = false;
    for (TQsSubItem *item : std::as_const(FItems)) {
        item->SetDelQDDESelected(true);
        if (IsPlainSubItem(item))
            (item->IsListing() ? listings : quotas) = true;
    }
    FBothKinds = listings && quotas;
    FMode = quotas && !listings ? TQsSameKindMode::Quota : TQsSameKindMode::Listing;
    ChooseReference();
    ForEachItem(Section, [this](TQsSubItem *item) {
        for (const TQsSubItem *picked : std::as_const(FItems))
            if (IsSameType(item, picked)) {
                item->SetDelQDDESelected(true);
                break;
            }
    });
}

void TQsSameKindDeletion::SetMode(TQsSameKindMode Mode)
{
    FMode = Mode;
    ChooseReference();
}

QList<TQsSubItem *> TQsSameKindDeletion::PickedOfMode() const
{
    QList<TQsSubItem *> items;
    for (TQsSubItem *item : FItems)
        if (IsPlainSubItem(item) && item->IsListing() == (FMode == TQsSameKindMode::Listing))
            items.append(item);
    return items;
}

TQsSubItem *TQsSameKindDeletion::Reference() const
{
    const QList<TQsSubItem *> items = PickedOfMode();
    return FRefIndex >= 0 && FRefIndex < items.size() ? items.at(FRefIndex) : nullptr;
}

void TQsSameKindDeletion::SetReferenceIndex(int Index)
{
    if (Index < 0 || Index >= PickedOfMode().size())
        return;
    FRefIndex = Index;
    (FMode == TQsSameKindMode::Listing ? FLastListing : FLastQuota) = Index;
}

void TQsSameKindDeletion::ChooseReference()
{
    const int count = int(PickedOfMode().size());
    const int remembered = FMode == TQsSameKindMode::Listing ? FLastListing : FLastQuota;
    FRefIndex = count == 0 ? -1 : (remembered >= 0 && remembered < count ? remembered : 0);
}

QList<TQsSubItem *> TQsSameKindDeletion::RelatedItems() const
{
    QList<TQsSubItem *> related;
    const TQsSubItem *reference = Reference();
    ForEachItem(FSection, [&](TQsSubItem *item) {
        if (IsRelatedItem(item, reference, FItems))
            related.append(item);
    });
    return related;
}

bool TQsSameKindDeletion::AllRelatedMarked() const
{
    for (const TQsSubItem *item : RelatedItems())
        if (!item->GetDelQDDESelected())
            return false;
    return true;
}

int TQsSameKindDeletion::Finish()
{
    const bool listing = FMode == TQsSameKindMode::Listing;
    ForEachItem(FSection, [&](TQsSubItem *item) {
        if (item->IsListing() == listing)
            return;
        bool unmark = item->GetItemCode().isEmpty();
        for (const TQsSubItem *picked : std::as_const(FItems))
            unmark = unmark || IsSameType(item, picked);
        if (unmark)
            item->SetDelQDDESelected(false);
    });
    if (listing)
        // The quotas under a deleted list item go with it; those before the first stay.
        ForEachItem(FSection, [](TQsSubItem *item) {
            if (item->IsQuota()) {
                const TQsSubItem *owner = item->GetPrevListing();
                item->SetDelQDDESelected(owner && owner->GetDelQDDESelected());
            }
        });
    const int removed = DeleteMarkedItems(FSection);
    FItems.clear();
    return removed;
}

void TQsSameKindDeletion::Cancel()
{
    ClearDeleteMarks(FSection);
    FSection = nullptr;
    FRefIndex = -1;
}
