/*
 * Works out from the current row, the ticks and the clipboard which menu entries are on, which
 * items a command acts on and where new or pasted items go. The item lists start from Ticked and
 * mostly fall back to the current item when no tick applies. Places for items go through
 * GroupSafeIndex, which keeps a bill row and the quota rows below it together. Kinds and positions
 * are found through GetOwner: a sub-spec is owned by its item, an item by its sub-section.
 * MoveItem is the function here that reorders a list and marks its sub-section as modified.
 */
#include "unQsProjectCommands.h"

#include "unQsProjectExports.h"

#include "unBaseItem.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"
#include "unQsSymbolTable.h"
#include "unQsSymbolUses.h"

#include <QSet>

#include <algorithm>

namespace {

// A null item counts as no sub-spec, because dynamic_cast of null gives null.
bool IsSpec(const TQsSubItem *Item)
{
    return dynamic_cast<const TQsSubSpec *>(Item) != nullptr;
}

// The list item a sub-spec belongs to.
TQsSubItem *OwnerSubItem(const TQsSubItem *Spec)
{
    return Spec ? dynamic_cast<TQsSubItem *>(Spec->GetOwner()) : nullptr;
}

// Serves items and sub-specs alike: the sub-section or the item that owns them is used through
// IList. Null when there is no item or its owner is no list.
IList *OwnerList(const TQsSubItem *Item)
{
    return Item ? dynamic_cast<IList *>(Item->GetOwner()) : nullptr;
}

} // namespace

// Keeps the order of the rows and takes an item once, however many rows it fills: rows A, A, null,
// B with A and B ticked give A, B.
QList<TQsSubItem *> Ticked(const QList<TQsSubItem *> &RowItems)
{
    // Every item of a large sub-section may be ticked: each is looked up in a set, never in
    // the list made so far.
    QList<TQsSubItem *> ticked;
    QSet<const TQsSubItem *> seen;
    for (TQsSubItem *item : RowItems)
        if (item && item->GetSelected() && !seen.contains(item)) {
            seen.insert(item);
            ticked.append(item);
        }
    return ticked;
}

// Later assignments override earlier ones, so the order matters: general values first, then those
// of the row kind, then the ticks. On a blank sub-spec row with only an item on the clipboard,
// PasteMenu starts true, PasteSubItem is turned off, and PasteMenu is then turned off too.
TQsItemMenuState ItemMenuRules(const TQsItemMenuInput &In)
{
    TQsItemMenuState s;
    if (!In.HasShownSection)
        return s;   // no rows: every item command is off

    s.Refresh = s.AddSubItem = s.InsertSubItem = true;
    s.PasteMenu = In.SubItemClip || In.SubSpecClip;
    s.PasteSubItem = In.SubItemClip;

    switch (In.Current) {
    case TQsRowKind::SubItem:
    case TQsRowKind::SubSpec:
        s.Delete = s.AddSubSpec = s.InsertSubSpec = s.Copy = s.Cut = true;
        s.PasteSubSpec = In.SubSpecClip;
        if (In.Current == TQsRowKind::SubSpec) {
            s.PasteSubItem = false;
            if (!In.SubSpecClip)
                s.PasteMenu = false;
        }
        break;
    case TQsRowKind::SubItemCreator:
        s.Copy = s.Cut = true;
        // A new sub-spec needs a list or quota item above it.
        s.AddSubSpec = s.InsertSubSpec = s.PasteSubSpec = false;
        if (!In.SubItemClip)
            s.PasteMenu = false;
        break;
    case TQsRowKind::SubSpecCreator:
        s.Copy = s.Cut = true;
        s.AddSubSpec = s.InsertSubSpec = true;
        s.PasteSubItem = false;
        s.PasteSubSpec = In.SubSpecClip;
        if (!In.SubSpecClip)
            s.PasteMenu = false;
        break;
    case TQsRowKind::None:
        break;
    }
    // Ticks count here whatever row is current, so deleting is possible from a blank row while
    // something is ticked. This replaces the Delete value set in the switch.
    if (In.Current != TQsRowKind::None) {
        const bool onItem = In.Current == TQsRowKind::SubItem || In.Current == TQsRowKind::SubSpec;
        s.DelSameType = In.SubItemTicked || In.Current == TQsRowKind::SubItem;
        s.Delete = In.AnyTicked || onItem;
    }
    return s;
}

TQsSectionMenuState SectionMenuRules(TQsNodeKind Node, bool SectionClip)
{
    TQsSectionMenuState s;
    s.PasteEnabled = SectionClip;
    switch (Node) {
    // Returns before Changed is set, so the visibility of the entries is left alone; PasteEnabled
    // still applies.
    case TQsNodeKind::None:
        return s;
    case TQsNodeKind::Project:
        s.ProjectEntriesVisible = true;
        break;
    case TQsNodeKind::SubSection:
        s.ProjectEntriesVisible = s.SectionEntriesVisible = true;
        break;
    case TQsNodeKind::ListItem:
        break;
    }
    s.Changed = true;
    return s;
}

// Ticks take precedence over the current item. With item A, its sub-spec A1 and sub-spec B1 of an
// unticked item B ticked, the result is A, B1.
QList<TQsSubItem *> ItemsToDelete(const QList<TQsSubItem *> &RowItems, TQsSubItem *Current)
{
    const QList<TQsSubItem *> ticked = Ticked(RowItems);
    if (ticked.isEmpty())
        return Current ? QList<TQsSubItem *>{Current} : QList<TQsSubItem *>{};
    // The ticked items are gathered in a pass of their own, so the outcome does not depend on
    // whether a sub-spec comes before or after its item.
    QSet<const TQsSubItem *> items;
    for (TQsSubItem *item : ticked)
        if (!IsSpec(item))
            items.insert(item);
    // A sub-spec goes with its item when that is taken; deleting it again would
    // free it twice.
    QList<TQsSubItem *> ordered;
    for (TQsSubItem *item : ticked)
        if (!IsSpec(item) || !items.contains(OwnerSubItem(item)))
            ordered.append(item);
    return ordered;
}

// False means that items and sub-specs are ticked together, and Items is then empty. True with an
// empty Items means there was nothing to copy, so the caller has to check both.
bool ItemsToCopy(const QList<TQsSubItem *> &RowItems, TQsSubItem *Current, QList<TQsSubItem *> &Items)
{
    Items = Ticked(RowItems);
    if (Items.isEmpty()) {
        if (Current)
            Items.append(Current);
        return true;
    }
    const bool spec = IsSpec(Items.first());
    for (const TQsSubItem *item : std::as_const(Items))
        if (IsSpec(item) != spec) {
            Items.clear();
            return false;
        }
    return true;
}

// Ticked sub-specs are passed over; if no item remains, the current one is used unless it is a
// sub-spec. This matches the condition for DelSameType in ItemMenuRules.
QList<TQsSubItem *> ItemsForSameKind(const QList<TQsSubItem *> &RowItems, TQsSubItem *Current)
{
    QList<TQsSubItem *> items;
    for (TQsSubItem *item : Ticked(RowItems))
        if (!IsSpec(item))
            items.append(item);
    if (items.isEmpty() && Current && !IsSpec(Current))
        items.append(Current);
    return items;
}

// The sub-specs of each item are included, since they go with it. An item with symbol A and
// sub-specs with B, A and no symbol gives A, B.
QStringList SymbolsDefinedBy(const QList<TQsSubItem *> &Items)
{
    QStringList symbols;
    const auto take = [&symbols](const TQsSubItem *Item) {
        if (const QString symbol = Item->GetSymbol(); !symbol.isEmpty() && !symbols.contains(symbol))
            symbols << symbol;
    };
    for (TQsSubItem *item : Items) {
        if (!item)
            continue;
        take(item);
        for (int k = 0; k < item->Count(); ++k)
            if (const TQsSubSpec *spec = item->SubSpec(k))
                take(spec);
    }
    return symbols;
}

// The symbol index supplies the users as a set without order; the walk through the sub-sections
// then brings them into project order and yields them as items.
QList<TQsSubItem *> SymbolUsers(TQsProject *Project, const QStringList &Symbols, const QList<TQsSubItem *> &Items)
{
    if (!Project || Symbols.isEmpty())
        return {};
    QSet<const TObject *> users;
    for (const QString &symbol : Symbols)
        for (const TObject *user : Project->GetSymbolUses().UsersOf(symbol))
            users.insert(user);
    // Uses inside the given items and their sub-specs do not count, only those by the rest of the
    // project.
    for (TQsSubItem *item : Items) {
        if (!item)
            continue;
        users.remove(item);
        for (int k = 0; k < item->Count(); ++k)
            users.remove(item->SubSpec(k));
    }
    QList<TQsSubItem *> found;
    TQsSubSectionList *sections = Project->GetSections();
    // Stops before the next sub-section once all users are found; a user that is no row or
    // sub-spec of a sub-section makes the walk run to the end.
    for (int s = 0; sections && s < sections->Count() && found.size() < users.size(); ++s) {
        const TQsSubSection *section = sections->Section(s);
        for (int i = 0; section && i < section->Count(); ++i) {
            TQsSubItem *row = section->Row(i);
            if (!row)
                continue;
            if (users.contains(row))
                found << row;
            for (int k = 0; k < row->Count(); ++k)
                if (TQsSubSpec *spec = row->SubSpec(k); spec && users.contains(spec))
                    found << spec;
        }
    }
    return found;
}

QString SymbolRenameQuestion(const QString &Old, const QString &New, const QList<TQsSubItem *> &Users)
{
    // An empty new name means the symbol is removed, which needs other wording. Below, each arg()
    // fills the lowest-numbered marker left, so the order must stay name, count, change.
    const QString change = New.isEmpty() ? QStringLiteral("去掉后") : QStringLiteral("改为 %1 后").arg(New);
    return QStringLiteral("变量名 %1 被以下%2项引用，%3它们将无法计算：\r").arg(Old).arg(Users.size()).arg(change)
           + ItemLines(Users) + QStringLiteral("\r是否仍要修改变量名？");
}

QString DeleteWithUsersQuestion(const QStringList &Symbols, const QList<TQsSubItem *> &Users)
{
    return QStringLiteral("要删除的子目定义的变量名 %1 被以下%2项引用，删除后它们将无法计算：\r")
               .arg(Symbols.join(u'、'))
               .arg(Users.size())
           + ItemLines(Users) + QStringLiteral("\r是否要删除子目/子规格！");
}

bool IsBillCodeForm(const QString &Code)
{
    if (Code.size() != 9 && Code.size() != 12)
        return false;
    // Comparing with '0' and '9' admits ASCII digits only; QChar::isDigit would also accept digits
    // of other scripts.
    for (const QChar ch : Code)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

// Gives Item itself when no quota row follows it, and null for null.
TQsSubItem *EndOfQuotaRows(TQsSubItem *Item)
{
    TQsSubItem *last = Item;
    for (TQsSubItem *next = last ? last->GetNextRow() : nullptr; next && next->IsQuota(); next = next->GetNextRow())
        last = next;
    return last;
}

// Gives the index at which rows can go in without splitting a group; Bills tells that the new rows
// are bill rows. Take bill B1 at 0, quotas Q1 and Q2 at 1 and 2, and bill B2 at 3. After Q1, a
// quota goes to 2 but a bill to 3; before Q2, a quota goes to 2 but a bill to 0, ahead of B1.
int GroupSafeIndex(const TQsSubSection &Section, int At, TQsPlaceWay Way, bool Bills)
{
    const int count = Section.Count();
    TQsSubItem *row = At >= 0 && At < count ? Section.Row(At) : nullptr;
    if (!row)
        return count;
    // A bill row takes the quota rows right below it for its number and its place in the
    // bill list; no item may come in between.
    const auto afterQuotaRows = [&Section, row] { return Section.IndexOf(EndOfQuotaRows(row)) + 1; };
    if (Way == TQsPlaceWay::After)
        return row->IsListing() || Bills ? afterQuotaRows() : At + 1;
    // Quota rows put at a bill row become its last quota rows: the bill keeps the number it
    // takes from the first.
    if (row->IsListing())
        return Bills ? At : afterQuotaRows();
    if (!Bills)
        return At;
    // Climbs to the first quota row of the group. With quota rows at 1 and 2 under a bill at 0,
    // starting from 2 ends at 1, and the result is 0.
    int first = At;
    while (first > 0 && Section.Row(first - 1) && Section.Row(first - 1)->IsQuota())
        --first;
    // Before the bill row the quota rows belong to; quota rows with no bill above it heads.
    return first > 0 ? first - 1 : 0;
}

TQsPlace SubItemPastePlace(const TQsCurrentRow &Row, TQsSubSection *Shown, bool PastesBillRow)
{
    switch (Row.Kind) {
    case TQsRowKind::None:
        return {Shown, nullptr, -1};
    case TQsRowKind::SubItemCreator:
        return {Shown, nullptr, -1};
    case TQsRowKind::SubItem: {
        // The sub-section comes from the item's owner, not from Shown; an item that cannot be
        // found there gives an empty place.
        auto *section = Row.Item ? dynamic_cast<TQsSubSection *>(Row.Item->GetOwner()) : nullptr;
        const int at = section ? section->IndexOf(Row.Item) : -1;
        if (at < 0)
            return {};
        // The clipboard pastes after an item: the one before the place.
        return {section, section->Row(GroupSafeIndex(*section, at, TQsPlaceWay::After, PastesBillRow) - 1), -1};
    }
    case TQsRowKind::SubSpec:
    case TQsRowKind::SubSpecCreator:
        break;   // items do not go between sub-specs
    }
    return {};
}

// On a sub-spec the place names its item and the sub-spec to paste after; on an item or its blank
// sub-spec row it names the item alone, which Row.Item must hold in both cases.
TQsPlace SubSpecPastePlace(const TQsCurrentRow &Row)
{
    switch (Row.Kind) {
    case TQsRowKind::SubSpecCreator:
    case TQsRowKind::SubItem:
        return {Row.Item, nullptr, -1};
    case TQsRowKind::SubSpec:
        return {OwnerSubItem(Row.Item), Row.Item, -1};
    case TQsRowKind::None:
    case TQsRowKind::SubItemCreator:
        break;
    }
    return {};
}

TQsPlace InsertSubItemPlace(const TQsCurrentRow &Row, TQsSubSection *Shown, bool InsertsBill)
{
    if (!Shown)
        return {};
    int at = -1;
    switch (Row.Kind) {
    case TQsRowKind::SubItemCreator:
        return {Shown, nullptr, -1};
    // A blank sub-spec row carries its item in Row.Item, so the new item goes before that one.
    case TQsRowKind::SubSpecCreator:
    case TQsRowKind::SubItem:
        at = Shown->IndexOf(Row.Item);
        break;
    case TQsRowKind::SubSpec:
    case TQsRowKind::None:
        break;
    }
    // Without an item of the sub-section to go before: at the top.
    if (at < 0)
        return {Shown, nullptr, 0};
    const int index = GroupSafeIndex(*Shown, at, TQsPlaceWay::Before, InsertsBill);
    // The end is expressed as -1, as for the blank item row above. A quota inserted at a bill that
    // is the last of 4 rows gets index 4, which becomes -1.
    return {Shown, nullptr, index < Shown->Count() ? index : -1};
}

// Null means that the row has no item to take a sub-spec, as on the blank item row, where
// ItemMenuRules also turns those commands off.
TQsSubItem *SubSpecTarget(const TQsCurrentRow &Row)
{
    switch (Row.Kind) {
    case TQsRowKind::SubItem:
    case TQsRowKind::SubSpecCreator:
        return Row.Item;
    case TQsRowKind::SubSpec:
        return OwnerSubItem(Row.Item);
    case TQsRowKind::None:
    case TQsRowKind::SubItemCreator:
        break;
    }
    return nullptr;
}

TQsPlace InsertSubSpecPlace(const TQsCurrentRow &Row)
{
    TQsSubItem *target = SubSpecTarget(Row);
    if (!target)
        return {};
    // Taking the index of the current sub-spec puts the new one before it; from the other rows it
    // goes to the end.
    if (Row.Kind == TQsRowKind::SubSpec)
        return {target, nullptr, target->IndexOf(Row.Item)};
    return {target, nullptr, -1};
}

// Allows one step up or down within the owner's list, so a sub-spec cannot leave its item. The
// first entry with Delta -1 would land on -1 and is refused.
bool CanMoveItem(const TQsSubItem *Item, int Delta)
{
    const IList *list = OwnerList(Item);
    if (!list)
        return false;
    const int index = list->IndexOf(Item);
    const int to = index + Delta;
    return index >= 0 && (Delta == -1 || Delta == 1) && to >= 0 && to < list->Count();
}

// Returns the new index, or -1 when the move is refused. CanMoveItem has already made sure that
// the owner list exists and both indexes lie within it.
int MoveItem(TQsSubItem *Item, int Delta)
{
    if (!CanMoveItem(Item, Delta))
        return -1;
    IList *list = OwnerList(Item);
    const int index = list->IndexOf(Item);
    list->Move(index, index + Delta);
    // The order is stored with the project.
    auto *section = dynamic_cast<TQsSubSection *>(Item->GetOwner());
    // A sub-spec is owned by its item, so its sub-section is found one level further up.
    if (!section)
        if (const TQsSubItem *owner = OwnerSubItem(Item))
            section = dynamic_cast<TQsSubSection *>(owner->GetOwner());
    if (section)
        section->MarkModified();
    return index + Delta;
}

// Writes R over the text, centred in the L characters from P. With P 2, L 6 and R "xy", it starts
// at 2 + (6 - 2) / 2 = 4, and "abcdefgh" becomes "abcdxygh". If R is longer than L, it starts at P
// and runs past the range.
QString OverwriteAnnotation(const QString &RowText, int P, int L, const QString &R)
{
    const int at = std::max(0, P) + std::max(0, (L - int(R.size())) / 2);
    QString text = RowText;
    // A short row is filled with spaces up to the start; otherwise left(at) would return less than
    // asked and R would land too far left.
    if (text.size() < at)
        text += QString(at - text.size(), u' ');
    return text.left(at) + R + text.mid(at + R.size());
}

// The two error states count only in the expression column; elsewhere the result is the normal
// colour whatever the state.
QString EditorColorRule(TQsExprState State, bool InExprColumn)
{
    if (InExprColumn && State == TQsExprState::ExprError)
        return QStringLiteral("ExprWrong");
    if (InExprColumn && State == TQsExprState::NotANumber)
        return QStringLiteral("CalcNAN");
    return QStringLiteral("ExprCorrect");
}
