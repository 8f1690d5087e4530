#include "unQsCalcExprBookDataView.h"

#include "unCorvexDataProvider.h"
#include "unQsItemCreator.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"

bool ShowNotationRows = true;
bool ShowCreatorRows = true;

TQsCalcExprBookDataView::TQsCalcExprBookDataView() = default;

TQsCalcExprBookDataView::~TQsCalcExprBookDataView()
{
    // The base view's rows are the row lists' rows: let it drop them first.
    Clear();
}

QString TQsCalcExprBookDataView::GetViewName()
{
    return QStringLiteral("TQsCalcExprBookDataView");
}

void TQsCalcExprBookDataView::GetViewDescription(QString &Text)
{
    Text.clear();
}

int TQsCalcExprBookDataView::UpdateView()
{
    return 0;
}

int TQsCalcExprBookDataView::SetProvider(ICorvexDataProvider *Provider)
{
    const int result = TBaseDataView::SetProvider(Provider);
    FProviderComponent = dynamic_cast<TCorvexDataProvider *>(Provider);
    return result;
}

TObject *TQsCalcExprBookDataView::GetRowObject(int Index)
{
    if (TObject *row = HeldRowObject(Index))
        return row;
    if (Index < 0 || Index >= GetRowCount())
        return nullptr;
    // A row not made yet: its block's rows are made, all of them, and put in their places.
    const auto after = std::upper_bound(FBlocks.begin(), FBlocks.end(), Index,
                                        [](int Row, const TBlock &Block) { return Row < Block.FirstRow; });
    if (after == FBlocks.begin())
        return nullptr;
    const TBlock &block = *(after - 1);
    if (Index >= block.FirstRow + block.RowCount)
        return nullptr;
    for (int i = 0; i < block.ListCount(); ++i) {
        const TQsCalcExprBookRowItemList *list = block.List(i);
        const int first = block.FirstRow + block.Offset(i);
        const int listed = i == 0 ? list->ListedRowCount() : list->Count();
        for (int k = 0; k < listed; ++k)
            FillRow(first + k, list->Row(k));
    }
    return HeldRowObject(Index);
}

int TQsCalcExprBookDataView::CharsPerLine() const
{
    return TQsDblWrapTextHandler::CharCountOfWidth(FWidth);
}

void TQsCalcExprBookDataView::BuildBlock(TBlock &Block, std::vector<TObject *> &Rows)
{
    Block.Specs.clear();
    Block.FirstRow = int(Rows.size());
    // The lists are laid out, their rows made when they are first asked for (GetRowObject):
    // the view holds no object for them until then.
    const auto makeList = [&](TObject *Item, bool AllRows, bool &Built) {
        auto list = std::make_unique<TQsCalcExprBookRowItemList>(FWidth);
        list->SetView(this);
        Built = list->Prepare(Item) == 0;
        const int listed = AllRows ? list->Count() : list->ListedRowCount();
        Rows.insert(Rows.end(), size_t(listed), nullptr);
        return list;
    };

    bool built = false;
    if (const auto *child = dynamic_cast<const TQsBaseItem *>(Block.Child))
        Block.ChildID = child->GetIDValue();
    Block.Own = makeList(Block.Child, false, built);
    Block.Derived = Block.Own->ShowsDerivedExpression();
    // An item of the sub-section is answered through its own class, which costs no casts
    // to its interfaces; anything else through the interfaces.
    if (TQsSubItem *item = built ? Block.Own->Item() : nullptr) {
        if (item->GetExpanded())
            for (int i = 0; i < item->Count(); ++i) {
                const int offset = int(Rows.size()) - Block.FirstRow;
                bool specBuilt = false;
                Block.Specs.push_back(TSpecRows{makeList(item->SubSpec(i), true, specBuilt), offset, item->SubSpec(i)->GetIDValue()});
            }
        if (ShowCreatorRows)
            if (TObject *creator = item->GetCreator())
                Rows.push_back(creator);
    } else {
        const auto *node = dynamic_cast<const IBaseItem *>(Block.Child);
        if (!node || node->GetExpanded())
            if (const auto *children = dynamic_cast<const IList *>(Block.Child))
                for (int i = 0; i < children->Count(); ++i)
                    if (auto *spec = dynamic_cast<TQsSubItem *>(children->GetItem(i))) {
                        const int offset = int(Rows.size()) - Block.FirstRow;
                        bool specBuilt = false;
                        Block.Specs.push_back(TSpecRows{makeList(spec, true, specBuilt), offset});
                    }
    }
    Block.RowCount = int(Rows.size()) - Block.FirstRow;
}

void TQsCalcExprBookDataView::IndexBlock(int BlockIndex)
{
    const TBlock &block = FBlocks[size_t(BlockIndex)];
    for (int i = 0; i < block.ListCount(); ++i)
        if (const TQsSubItem *item = block.List(i)->Item())
            SetPlace(item, TListPlace{BlockIndex, i});
}

// The places are a list sorted by item, which a rebuild fills and sorts once and which
// keeps its room from one rebuild to the next.
const TQsCalcExprBookDataView::TListPlace *TQsCalcExprBookDataView::FindPlace(const TObject *Item) const
{
    const auto found = std::lower_bound(FPlaces.begin(), FPlaces.end(), Item,
                                        [](const TPlaceEntry &Entry, const TObject *Key) { return Entry.Item < Key; });
    return found != FPlaces.end() && found->Item == Item ? &found->Place : nullptr;
}

void TQsCalcExprBookDataView::SetPlace(const TObject *Item, const TListPlace &Place)
{
    const auto found = std::lower_bound(FPlaces.begin(), FPlaces.end(), Item,
                                        [](const TPlaceEntry &Entry, const TObject *Key) { return Entry.Item < Key; });
    if (found != FPlaces.end() && found->Item == Item)
        found->Place = Place;
    else
        FPlaces.insert(found, TPlaceEntry{Item, Place});
}

void TQsCalcExprBookDataView::RemovePlace(const TObject *Item)
{
    const auto found = std::lower_bound(FPlaces.begin(), FPlaces.end(), Item,
                                        [](const TPlaceEntry &Entry, const TObject *Key) { return Entry.Item < Key; });
    if (found != FPlaces.end() && found->Item == Item)
        FPlaces.erase(found);
}

int TQsCalcExprBookDataView::Rebuild()
{
    TObject *data = GetDataObject();
    auto *node = dynamic_cast<IBaseItem *>(data);
    if (!node || !dynamic_cast<TQsBaseItem *>(node->GetRoot())) {
        ClearRowLists();
        return -1;
    }
    // The previous rows go first, so that the new ones take the memory they leave, still
    // warm; should making the new ones fail, the view shows no rows rather than freed ones.
    // The lists of blocks, rows and places keep their room from one rebuild to the next.
    ClearRowLists();
    std::vector<TObject *> &rows = FRowBuffer;
    rows.clear();
    if (const auto *list = dynamic_cast<const IList *>(data)) {
        const int count = list->Count();
        FBlocks.reserve(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            TObject *child = list->GetItem(i);
            if (!AcceptRow(child))
                continue;
            TBlock &block = FBlocks.emplace_back();
            block.Child = child;
            block.ChildIndex = i;
            BuildBlock(block, rows);
        }
    }
    if (ShowCreatorRows)
        if (auto *support = dynamic_cast<ICreatorSupport *>(data))
            if (TObject *creator = support->GetCreator())
                rows.push_back(creator);
    AssignRows(rows);
    rows.clear();
    for (int b = 0; b < int(FBlocks.size()); ++b) {
        const TBlock &block = FBlocks[size_t(b)];
        for (int i = 0; i < block.ListCount(); ++i)
            if (const TQsSubItem *item = block.List(i)->Item())
                FPlaces.push_back(TPlaceEntry{item, TListPlace{b, i}});
    }
    std::sort(FPlaces.begin(), FPlaces.end(),
              [](const TPlaceEntry &A, const TPlaceEntry &B) { return A.Item < B.Item; });
    return 0;
}

void TQsCalcExprBookDataView::ClearRowLists()
{
    Clear();
    FPlaces.clear();
    FBlocks.clear();
}

int TQsCalcExprBookDataView::RowListCount() const
{
    int count = 0;
    for (const TBlock &block : FBlocks)
        count += block.ListCount();
    return count;
}

QList<TQsSubItem *> TQsCalcExprBookDataView::ShownItems() const
{
    QList<TQsSubItem *> items;
    items.reserve(qsizetype(FBlocks.size()));
    for (const TBlock &block : FBlocks)
        for (int i = 0; i < block.ListCount(); ++i) {
            const TQsCalcExprBookRowItemList *list = block.List(i);
            if (TQsSubItem *item = list->Item(); item && (i == 0 ? list->ListedRowCount() : list->Count()) > 0)
                items.append(item);
        }
    return items;
}

TQsCalcExprBookRowItemList *TQsCalcExprBookDataView::FindRowList(const TObject *Item) const
{
    if (!Item)
        return nullptr;
    const TListPlace *found = FindPlace(Item);
    if (!found)
        return nullptr;
    return FBlocks[size_t(found->Block)].List(found->List);
}

int TQsCalcExprBookDataView::FirstRowIndex(const TObject *Item) const
{
    if (!Item)
        return -1;
    const TListPlace *found = FindPlace(Item);
    if (!found)
        return -1;
    const TBlock &block = FBlocks[size_t(found->Block)];
    return block.FirstRow + block.Offset(found->List);
}

int TQsCalcExprBookDataView::FirstExprRowIndex(const TObject *Item) const
{
    const TQsCalcExprBookRowItemList *list = FindRowList(Item);
    if (!list)
        return -1;
    const int first = FirstRowIndex(Item);
    for (int i = 0; i < list->ListedRowCount(); ++i)
        if (list->Row(i)->GetIsExpr())
            return first + i;
    return -1;
}

int TQsCalcExprBookDataView::BlockOf(const TObject *Item)
{
    if (!Item)
        return -1;
    const TListPlace *found = FindPlace(Item);
    if (!found) {
        // A sub-spec the view does not list yet (one just made) belongs to the
        // block of its item.
        const auto *spec = dynamic_cast<const TQsSubSpec *>(Item);
        found = spec ? FindPlace(spec->OwnerItem()) : nullptr;
        if (!found)
            return -1;
    }
    // The block must still stand for the same child at the same place of the sub-section,
    // or items have come or gone since the last rebuild.
    const TBlock &block = FBlocks[size_t(found->Block)];
    const auto *children = dynamic_cast<const IList *>(GetDataObject());
    if (!children || children->GetItem(block.ChildIndex) != block.Child)
        return -1;
    return found->Block;
}

void TQsCalcExprBookDataView::ReplaceBlock(int BlockIndex, TRowsChange *Change)
{
    TBlock &block = FBlocks[size_t(BlockIndex)];
    const int first = block.FirstRow;
    const int oldCount = block.RowCount;
    // The old lists stay alive until the view holds the new rows.
    TBlock old;
    old.Own = std::move(block.Own);
    old.Specs.swap(block.Specs);
    std::vector<TObject *> &rows = FRowBuffer;
    rows.clear();
    BuildBlock(block, rows);
    block.FirstRow = first;
    ReplaceRows(first, oldCount, rows);
    rows.clear();
    // The items of the block keep their entries; those no longer in it lose theirs.
    IndexBlock(BlockIndex);
    for (int i = 0; i < old.ListCount(); ++i)
        if (const TQsSubItem *item = old.List(i)->Item())
            if (const TListPlace *place = FindPlace(item)) {
                const bool kept = place->Block == BlockIndex && place->List < block.ListCount() &&
                                  block.List(place->List)->Item() == item;
                if (!kept)
                    RemovePlace(item);
            }
    const int delta = block.RowCount - oldCount;
    if (delta != 0)
        for (size_t i = size_t(BlockIndex) + 1; i < FBlocks.size(); ++i)
            FBlocks[i].FirstRow += delta;
    if (Change)
        *Change = TRowsChange{first, oldCount, block.RowCount};
}

int TQsCalcExprBookDataView::RebuildItem(const TObject *Item, TRowsChange *Change)
{
    const int target = BlockOf(Item);
    if (target < 0)
        return -1;
    std::vector<int> blocks{target};
    // A bill row right above may show a number it takes from this item.
    if (target > 0) {
        const TBlock &above = FBlocks[size_t(target - 1)];
        if (above.Derived || (above.Own->Item() && above.Own->Item()->IsListing()))
            blocks.insert(blocks.begin(), target - 1);
    }
    // Other items whose shown expression is made from other items' values.
    for (int i = 0; i < int(FBlocks.size()); ++i) {
        const TBlock &block = FBlocks[size_t(i)];
        if (!block.Derived || i == target || i == target - 1)
            continue;
        const TQsCalcExprBookRowItemList &own = *block.Own;
        if (own.Item() && own.Item()->GetCalcExpression() != own.SourceExpression())
            blocks.insert(std::upper_bound(blocks.begin(), blocks.end(), i), i);
    }
    for (int index : blocks)
        ReplaceBlock(index, index == target ? Change : nullptr);
    return 0;
}

void TQsCalcExprBookDataView::TellGrid()
{
    if (TCorvexDataProvider *provider = FProviderComponent.data())
        if (ICorvexComponentView *grid = provider->GetICvuComponentView())
            grid->RefreshView();
}

int TQsCalcExprBookDataView::RefreshItem(const TObject *Item, TRowsChange *Change)
{
    int result = RebuildItem(Item, Change);
    if (result != 0) {
        const int oldCount = GetRowCount();
        result = Rebuild();
        if (Change)
            *Change = TRowsChange{0, oldCount, GetRowCount()};
    }
    TellGrid();
    return result;
}

bool TQsCalcExprBookDataView::BlockStillFits(const TBlock &Block, const TQsSubItem *Item)
{
    if (Block.Child != static_cast<const TObject *>(Item) || Block.ChildID != Item->GetIDValue() || !Block.Own ||
        Block.Own->Item() != Item)
        return false;
    const int specs = Item->GetExpanded() ? Item->Count() : 0;
    if (int(Block.Specs.size()) != specs)
        return false;
    for (int i = 0; i < specs; ++i) {
        const TQsSubSpec *spec = Item->SubSpec(i);
        const TSpecRows &rows = Block.Specs[size_t(i)];
        if (!rows.List || rows.List->Item() != spec || rows.ID != spec->GetIDValue())
            return false;
    }
    return true;
}

int TQsCalcExprBookDataView::RefreshStructure()
{
    auto *section = dynamic_cast<TQsSubSection *>(GetDataObject());
    if (!section || FBlocks.empty() || !dynamic_cast<TQsBaseItem *>(section->GetRoot())) {
        const int result = Rebuild();
        TellGrid();
        return result;
    }
    // A command changes the items of one stretch of the sub-section: the blocks before it
    // and after it stand as they did, keep their rows and places and only move; the
    // stretch between is matched again below. Nothing here walks the rows of the blocks
    // kept, so a command costs the number of items, not of rows.
    const int count = section->Count();
    const int oldBlocks = int(FBlocks.size());
    int head = 0;
    int from = 0;
    while (head < oldBlocks && from < count) {
        TQsSubItem *child = section->Row(from);
        if (!AcceptRow(child)) {
            ++from;
            continue;
        }
        const TBlock &block = FBlocks[size_t(head)];
        if (block.ChildIndex != from || !BlockStillFits(block, child))
            break;
        ++head;
        ++from;
    }
    int oldEnd = oldBlocks;
    int to = count;
    int indexShift = 0;
    while (oldEnd > head && to > from) {
        TQsSubItem *child = section->Row(to - 1);
        if (!AcceptRow(child)) {
            --to;
            continue;
        }
        const TBlock &block = FBlocks[size_t(oldEnd - 1)];
        if (!BlockStillFits(block, child))
            break;
        indexShift = (to - 1) - block.ChildIndex;
        --oldEnd;
        --to;
    }

    // The stretch: old blocks head .. oldEnd, rows from .. to of the sub-section. A block of
    // it whose item still stands as it did is kept, the others are made.
    std::vector<TBlock> blocks;
    std::vector<int> kept;
    std::vector<char> taken(size_t(oldEnd - head), 0);
    for (int i = from; i < to; ++i) {
        TQsSubItem *child = section->Row(i);
        if (!AcceptRow(child))
            continue;
        int old = -1;
        if (const TListPlace *place = FindPlace(child); place && place->List == 0 && place->Block >= head &&
                                                        place->Block < oldEnd && !taken[size_t(place->Block - head)] &&
                                                        BlockStillFits(FBlocks[size_t(place->Block)], child))
            old = place->Block;
        TBlock &block = blocks.emplace_back();
        if (old >= 0) {
            taken[size_t(old - head)] = 1;
            block = std::move(FBlocks[size_t(old)]);
        } else {
            block.Child = child;
        }
        block.ChildIndex = i;
        kept.push_back(old);
    }
    // Made again as well: a kept block above a change (a bill row may take its number from
    // the row below it), and derived ones whose source reads differently now.
    const auto remadeAbove = [](const TBlock &Block) {
        const TQsSubItem *item = Block.Own ? Block.Own->Item() : nullptr;
        return Block.Derived || (item && item->IsListing());
    };
    const auto sourceChanged = [](const TBlock &Block) {
        if (!Block.Derived || !Block.Own)
            return false;
        TQsSubItem *item = Block.Own->Item();
        return item && item->GetCalcExpression() != Block.Own->SourceExpression();
    };
    std::vector<char> make(blocks.size(), 0);
    for (size_t j = 0; j < blocks.size(); ++j) {
        if (kept[j] < 0) {
            make[j] = 1;
            continue;
        }
        const bool changeBelow = j + 1 == blocks.size() ? kept[j] + 1 != oldEnd : kept[j + 1] != kept[j] + 1;
        make[j] = (changeBelow && remadeAbove(blocks[j])) || sourceChanged(blocks[j]);
    }
    const bool changed = blocks.empty() ? oldEnd > head : kept.front() != head;

    // The stretch's rows take the place of the old ones; the old lists stay alive until the
    // view holds the new rows.
    const int firstRow = head > 0 ? FBlocks[size_t(head - 1)].FirstRow + FBlocks[size_t(head - 1)].RowCount : 0;
    const int oldRows = oldEnd > head ? FBlocks[size_t(oldEnd - 1)].FirstRow + FBlocks[size_t(oldEnd - 1)].RowCount - firstRow : 0;
    std::vector<TObject *> &rows = FRowBuffer;
    rows.clear();
    std::vector<TBlock> dropped;
    for (size_t j = 0; j < blocks.size(); ++j) {
        TBlock &block = blocks[j];
        if (make[j]) {
            if (kept[j] >= 0) {
                TBlock &old = dropped.emplace_back();
                old.Own = std::move(block.Own);
                old.Specs.swap(block.Specs);
            }
            std::vector<TObject *> made;
            BuildBlock(block, made);
            block.FirstRow = firstRow + int(rows.size());
            rows.insert(rows.end(), made.begin(), made.end());
            continue;
        }
        const int at = block.FirstRow;
        block.FirstRow = firstRow + int(rows.size());
        for (int k = 0; k < block.RowCount; ++k)
            rows.push_back(HeldRowObject(at + k));
    }
    ReplaceRows(firstRow, oldRows, rows);
    const int rowShift = int(rows.size()) - oldRows;
    rows.clear();

    // The places: entries of the stretch go, those after it move with their blocks, and the
    // stretch's items come in again.
    const int blockShift = int(blocks.size()) - (oldEnd - head);
    size_t keptPlaces = 0;
    for (const TPlaceEntry &entry : FPlaces) {
        if (entry.Place.Block >= head && entry.Place.Block < oldEnd)
            continue;
        TPlaceEntry &moved = FPlaces[keptPlaces++];
        moved = entry;
        if (moved.Place.Block >= oldEnd)
            moved.Place.Block += blockShift;
    }
    FPlaces.resize(keptPlaces);
    for (int b = oldEnd; b < oldBlocks; ++b) {
        TBlock &block = FBlocks[size_t(b)];
        block.FirstRow += rowShift;
        block.ChildIndex += indexShift;
    }
    FBlocks.erase(FBlocks.begin() + head, FBlocks.begin() + oldEnd);
    FBlocks.insert(FBlocks.begin() + head, std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    dropped.clear();
    for (int b = head; b < head + int(blocks.size()); ++b) {
        const TBlock &block = FBlocks[size_t(b)];
        for (int i = 0; i < block.ListCount(); ++i)
            if (const TQsSubItem *item = block.List(i)->Item())
                FPlaces.push_back(TPlaceEntry{item, TListPlace{b, i}});
    }
    const auto byItem = [](const TPlaceEntry &A, const TPlaceEntry &B) { return A.Item < B.Item; };
    std::sort(FPlaces.begin() + qsizetype(keptPlaces), FPlaces.end(), byItem);
    std::inplace_merge(FPlaces.begin(), FPlaces.begin() + qsizetype(keptPlaces), FPlaces.end(), byItem);

    // Outside the stretch: the block above it, and derived blocks whose source changed.
    const int stretchEnd = head + int(blocks.size());
    for (int b = 0; b < int(FBlocks.size()); ++b) {
        if (b >= head && b < stretchEnd)
            continue;
        const TBlock &block = FBlocks[size_t(b)];
        if ((b == head - 1 && changed && remadeAbove(block)) || sourceChanged(block))
            ReplaceBlock(b, nullptr);
    }
    TellGrid();
    return 0;
}
