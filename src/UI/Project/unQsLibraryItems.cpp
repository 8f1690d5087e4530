/*
 * Turns a library row into a list or quota item and decides where in a sub-section it lands. The
 * cursor row is first resolved to a target of section, current item and index. The command then
 * either inserts the new item, whose ownership passes to the section, or copies its fields into
 * the current item and lets the new one be freed. Until the final insert, a negative index stands
 * for the end of the section.
 */
#include "unQsLibraryItems.h"

#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"

namespace {

TQsSubItem *OwnerSubItem(const TQsSubItem *Spec)
{
    return Spec ? dynamic_cast<TQsSubItem *>(Spec->GetOwner()) : nullptr;
}

// Gives null for an item whose owner is not a section, such as a sub-spec under its sub item;
// those go through OwnerSubItem first.
TQsSubSection *SectionOf(const TQsSubItem *Item)
{
    return Item ? dynamic_cast<TQsSubSection *>(Item->GetOwner()) : nullptr;
}

} // namespace

TQsLibraryTarget LibraryTargetOf(const TQsCurrentRow &Row, TQsSubSection *Shown)
{
    TQsLibraryTarget target;
    switch (Row.Kind) {
    case TQsRowKind::SubSpec:
        target.Section = SectionOf(OwnerSubItem(Row.Item));
        break;
    case TQsRowKind::SubItem:
        target.Section = SectionOf(Row.Item);
        // An item outside any section leaves Current null and Index at -1, so neither is ever set
        // without a section.
        if (target.Section) {
            target.Current = Row.Item;
            target.Index = target.Section->IndexOf(Row.Item);
        }
        break;
    case TQsRowKind::SubItemCreator:
        target.Section = Shown;
        break;
    case TQsRowKind::SubSpecCreator:
        target.Section = SectionOf(Row.Item);
        break;
    case TQsRowKind::None:
        break;
    }
    return target;
}

std::unique_ptr<TQsSubItem> NewSubItemFromLibrary(const TLibraryRow &Row, const QString &LibraryYear)
{
    const QString name = Row.Name.trimmed();
    if (name.isEmpty())
        return nullptr;
    auto item = std::make_unique<TQsSubItem>();
    const QString no = Row.No.trimmed();
    // A list number such as "010101001" becomes "010101001000"; the three zeros hold the serial's
    // place and match the comp code set below. A quota number is used as it is.
    const QString code = Row.IsQuota ? no : no + QStringLiteral("000");
    item->SetImpTypeValue(Row.IsQuota ? itQuota : itListing);
    if (!Row.IsQuota)
        item->SetCompCode(QStringLiteral("000"));
    item->SetItemCode(code);
    item->SetQuota(code + QLatin1Char('|') + name);
    item->SetItemName(name);
    item->SetQuotaSpec(Row.Spec.trimmed());
    item->SetUnits(Row.Unit.trimmed());
    item->SetListingYear(LibraryYear);
    return item;
}

int GetAppendIndex(const TQsCurrentRow &Row, const TQsSubItem *Item)
{
    if (!Item || !Item->IsQuota())
        return -1;
    TQsSubItem *reference = nullptr;
    switch (Row.Kind) {
    case TQsRowKind::SubItem:
    case TQsRowKind::SubSpecCreator:
        reference = Row.Item;
        break;
    case TQsRowKind::SubSpec:
        reference = OwnerSubItem(Row.Item);
        break;
    case TQsRowKind::SubItemCreator:
    case TQsRowKind::None:
        break;
    }
    TQsSubSection *section = SectionOf(reference);
    if (!section || dynamic_cast<TQsSubSpec *>(reference))
        return -1;
    const int at = section->IndexOf(reference);
    const int index = at < 0 ? -1 : GroupSafeIndex(*section, at, TQsPlaceWay::After, false);
    // An index at or past the end is reported as -1 too, because PutLibraryItem turns a negative
    // index into the section's count.
    return index < 0 || index >= section->Count() ? -1 : index;
}

void ReplaceSubItem(const TQsSubItem *Source, TQsSubItem *Target)
{
    if (!Source || !Target)
        return;
    const bool sameList = Target->IsListing() && Source->GetListNo() == Target->GetListNo();
    if (!sameList) {
        Target->SetQuota(Source->GetQuota());
        Target->SetItemCode(Source->GetItemCode());
        Target->SetItemName(Source->GetItemName());
        Target->SetCompCode(Source->GetCompCode());
    }
    Target->SetQuotaSpec(Source->GetQuotaSpec());
    Target->SetUnits(Source->GetUnits());
    Target->SetImpTypeValue(Source->GetImpTypeValue());
    // A target without a section still takes the fields and notifies its observers, but is neither
    // numbered nor marked as modified.
    if (TQsSubSection *section = SectionOf(Target)) {
        if (!sameList)
            section->AssignListingSerial(Target);
        section->MarkModified();
    }
    Target->NotifyObservers();
}

TQsSubItem *PutLibraryItem(TLibraryItemCommand Command, std::unique_ptr<TQsSubItem> Item, const TQsCurrentRow &Row,
                           TQsSubSection *Shown)
{
    const TQsLibraryTarget target = LibraryTargetOf(Row, Shown);
    if (!target.Section || !Item)
        return nullptr;
    Item->SetOwner(target.Section);
    int index = -1;
    switch (Command) {
    case TLibraryItemCommand::Append:
        index = GetAppendIndex(Row, Item.get());
        break;
    case TLibraryItemCommand::Insert:
        // Before the current item, as the book's own insert puts it; at the end without one.
        if (target.Index >= 0)
            index = GroupSafeIndex(*target.Section, target.Index, TQsPlaceWay::Before, Item->IsListing());
        break;
    case TLibraryItemCommand::Replace:
        // Without a current item, as on a sub-spec or blank row, a replace falls through with
        // index -1 and adds the new item at the end.
        if (target.Current) {
            ReplaceSubItem(Item.get(), target.Current);
            return target.Current;
        }
        break;
    }
    // Taken before release() empties the unique_ptr, so the caller still gets the pointer once the
    // section has the item.
    TQsSubItem *placed = Item.get();
    // Insert appends for an index outside 0..Count.
    target.Section->Insert(index < 0 ? target.Section->Count() : index, Item.release());
    return placed;
}

void MarkMeasureItem(TQsSubItem *Item, const std::function<QString(const QString &TypeCode)> &ListTypeName)
{
    // Items of another listing year, and calls without a name look-up, keep their flag as it is;
    // this function sets the flag but does not clear it.
    if (!Item || Item->GetListingYear() != QStringLiteral("2013") || !ListTypeName)
        return;
    if (ListTypeName(Item->GetItemCode().left(4)).contains(QStringLiteral("措施")))
        Item->SetIsCSXM(true);
}
