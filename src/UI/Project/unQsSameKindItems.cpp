#include "unQsSameKindItems.h"

#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"

namespace {

// The list number: the code without its three-digit serial.
constexpr int ListNoLength = 9;

// Views, not copies: every item of a sub-section of 100,000 is compared with the picked
// ones. Texts equal without regard to case are of one length (the comparison folds each
// UTF-16 unit on its own), so most codes are told apart by their lengths alone.
bool SameCode(QStringView A, QStringView B)
{
    return A.size() == B.size() && A.compare(B, Qt::CaseInsensitive) == 0;
}

bool SameListNo(QStringView A, QStringView B)
{
    return SameCode(A.left(ListNoLength), B.left(ListNoLength));
}

// IsSameType of an item whose code is Code against an item whose code is Of.
bool SameTypeAs(QStringView Code, QStringView Of, bool OfListing)
{
    return !Code.isEmpty() && (OfListing ? SameListNo(Code, Of) : SameCode(Code, Of));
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
    return A && B && SameTypeAs(A->GetItemCode(), B->GetItemCode(), B->IsListing());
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
    // By index: the walk knows where each item stands, and a search for it in a long
    // sub-section would cost a pass per item.
    for (int i = Section->Count() - 1; i >= 0; --i) {
        TQsSubItem *item = Section->Row(i);
        if (item && item->GetDelQDDESelected()) {
            Section->Delete(i);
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
    FPickedCodes.clear();
    for (const TQsSubItem *item : Items)
        if (item)
            FPickedCodes.push_back({item->GetItemCode(), item->IsListing()});
    // One pass over the sub-section: every mark is cleared or set, and the items of the
    // picked kinds are kept, so that what follows reads them instead of the sub-section.
    FSameKind.clear();
    ForEachItem(Section, [this](TQsSubItem *item) {
        const bool same = OfPickedKind(item);
        // Written only where it changes: most items keep theirs unmarked.
        if (item->GetDelQDDESelected() != same)
            item->SetDelQDDESelected(same);
        if (same)
            FSameKind.append(item);
    });
    bool listings = false, quotas = false;
    for (TQsSubItem *item : std::as_const(FItems)) {
        item->SetDelQDDESelected(true);
        if (IsPlainSubItem(item))
            (item->IsListing() ? listings : quotas) = true;
    }
    FBothKinds = listings && quotas;
    FMode = quotas && !listings ? TQsSameKindMode::Quota : TQsSameKindMode::Listing;
    ChooseReference();
}

bool TQsSameKindDeletion::OfPickedKind(const TQsSubItem *Item) const
{
    const QString &code = Item->GetItemCode();
    for (const TPickedCode &picked : FPickedCodes)
        if (SameTypeAs(code, picked.Code, picked.Listing))
            return true;
    return false;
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
    // An item related to a picked reference is of its kind, so Prepare kept it.
    QList<TQsSubItem *> related;
    const TQsSubItem *reference = Reference();
    for (TQsSubItem *item : FSameKind)
        if (IsRelatedItem(item, reference, FItems))
            related.append(item);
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
    // Only the items Prepare marked, the picked ones and those of the tree (which are of
    // the picked kinds) can carry a mark: the others need no unmarking.
    auto unmarkOtherKind = [&](TQsSubItem *item) {
        if (item->IsListing() != listing && (item->GetItemCode().isEmpty() || OfPickedKind(item)))
            item->SetDelQDDESelected(false);
    };
    for (TQsSubItem *item : std::as_const(FSameKind))
        unmarkOtherKind(item);
    for (TQsSubItem *item : std::as_const(FItems))
        unmarkOtherKind(item);
    if (listing) {
        // The quotas under a deleted list item go with it; those before the first stay.
        // Walking down, the list item a quota stands under is the last one passed.
        const TQsSubItem *owner = nullptr;
        ForEachItem(FSection, [&owner](TQsSubItem *item) {
            if (item->IsListing())
                owner = item;
            else if (item->IsQuota())
                item->SetDelQDDESelected(owner && owner->GetDelQDDESelected());
        });
    }
    const int removed = DeleteMarkedItems(FSection);
    FItems.clear();
    FSameKind.clear();
    FPickedCodes.clear();
    return removed;
}

void TQsSameKindDeletion::Cancel()
{
    ClearDeleteMarks(FSection);
    FSection = nullptr;
    FRefIndex = -1;
    FSameKind.clear();
}
