#pragma once

// The data view of the calculation-book grid: its data object is a sub-section, its rows
// the display lines of the sub-section's items (unQsCalcExprBookRowItem). For every item
// in order: the rows of its display lines (only the first line's while FirstLineOnly),
// then, while it is expanded, the rows of each of its sub-specs, then its blank
// row for new sub-specs; after the last item the blank row for new items. The
// blank rows are the item creators themselves and are listed only while ShowCreatorRows
// is set.
//
// A full Rebuild lays out every row again (a row object is made when it is first asked for);
// RefreshItem makes again only the rows of one item
// (with its sub-specs), for the live path that writes an expression keystroke by
// keystroke, and tells the grid to repaint.

#include "unBaseDataView.h"
#include "unCorvexDataProvider.h"
#include "unQsCalcExprBookRowItem.h"
#include "unQsDblWrapTextHandler.h"

#include <QPointer>

#include <memory>
#include <vector>

// Two rows per display line (notation row, expression row) when set, expression rows only
// when clear. The project window switches it ("显示注释行", setting "ShowNotation").
extern bool ShowNotationRows;
// Blank rows are listed when set ("显示空白行", setting "ShowCreator").
extern bool ShowCreatorRows;

class TQsCalcExprBookDataView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsCalcExprBookDataView();
    ~TQsCalcExprBookDataView() override;

    QString GetViewName() override;
    void GetViewDescription(QString &Text) override;
    int UpdateView() override;
    // The rows are laid out by a rebuild and made when they are first asked for here: a
    // sub-section of 100,000 items makes those that are shown. Every call of the view
    // answers as though all were made.
    TObject *GetRowObject(int Index) override;
    // Links the provider and remembers it as the component whose grid repaints.
    int SetProvider(ICorvexDataProvider *Provider) override;
    TCorvexDataProvider *ProviderComponent() const { return FProviderComponent.data(); }

    // 0 when the rows were built; -1, and no rows, without a data object or when it is no
    // tree item whose root is a business item.
    int Rebuild() override;

    // The width in pixels of the expression column (150 at first); the next rebuild wraps
    // with it.
    int GetWidth() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    // The bytes per display line for the width: 150 gives 24, 330 gives 53, 498 gives 80.
    int CharsPerLine() const;

    // The row list of Item (an item or sub-spec shown in the view); null when none.
    TQsCalcExprBookRowItemList *FindRowList(const TObject *Item) const;
    // The position in the view's rows of the first expression row of Item; -1 when Item is
    // null, no item, or has no rows in the view.
    int FirstExprRowIndex(const TObject *Item) const;
    // The position of the first row of Item's row list in the view's rows; -1 as above.
    int FirstRowIndex(const TObject *Item) const;
    // The items and sub-specs the rows show, each once, in row order; read from the row
    // lists, so it costs the number of items, not of rows.
    QList<TQsSubItem *> ShownItems() const;
    // Frees all row lists and their rows; the view has no rows until the next rebuild.
    void ClearRowLists();
    int RowListCount() const;

    // Where the rows of one item changed: from First on, OldCount rows were replaced by
    // NewCount.
    struct TRowsChange
    {
        int First = -1;
        int OldCount = 0;
        int NewCount = 0;
    };
    // Makes again the rows of Item's item (Item itself or the item a sub-spec
    // belongs to, with its sub-specs and blank row), and those of other items whose
    // shown expression came from others and now reads differently (a summed item, a bill
    // row taking its number from the row below). 0; -1, and nothing changed, when Item has
    // no rows in the view or the sub-section's items have changed since the last rebuild
    // (the caller then rebuilds the whole view). Change, when given, receives Item's block.
    int RebuildItem(const TObject *Item, TRowsChange *Change = nullptr);
    // RebuildItem, or a whole Rebuild where that cannot serve (Change then covers all the
    // rows); then the bound grid takes the new row count and repaints: the whole visible
    // part, since a calculation may have changed the quantities that other rows show.
    // 0, or Rebuild's result.
    int RefreshItem(const TObject *Item, TRowsChange *Change = nullptr);

    // After items of the sub-section came, went or moved (a structural command): the rows
    // of every item that still stands as it did are kept, those of new items made, those of
    // items gone dropped, and made again for the items whose shown expression may come from
    // a changed neighbour (the bill row above a change, the derived ones); then the grid is
    // told. Items are matched by object and ID, compared only, so the rows of an item freed
    // since are never followed to it. A whole Rebuild when there are no rows to keep.
    // 0, or Rebuild's result.
    int RefreshStructure();

    // The wrap handler the view's row lists share.
    TQsDblWrapTextHandler &WrapHandler() { return FWrapHandler; }

private:
    // The rows of one item of the sub-section: its own row list, then the lists of its
    // sub-specs, and where FirstRow .. FirstRow + RowCount lie in the view.
    struct TSpecRows
    {
        std::unique_ptr<TQsCalcExprBookRowItemList> List;
        // The position of its first row within the block.
        int Offset = 0;
        // The sub-spec's ID when its rows were made.
        quint32 ID = 0;
    };
    struct TBlock
    {
        TObject *Child = nullptr;
        int ChildIndex = -1;
        // The child's ID when its rows were made.
        quint32 ChildID = 0;
        std::unique_ptr<TQsCalcExprBookRowItemList> Own;
        std::vector<TSpecRows> Specs;
        int FirstRow = 0;
        int RowCount = 0;
        bool Derived = false;

        // List 0 is the item's own, list k the k-th sub-spec's.
        int ListCount() const { return 1 + int(Specs.size()); }
        TQsCalcExprBookRowItemList *List(int Index) const
        {
            return Index == 0 ? Own.get() : Specs[size_t(Index - 1)].List.get();
        }
        int Offset(int Index) const { return Index == 0 ? 0 : Specs[size_t(Index - 1)].Offset; }
    };
    struct TListPlace
    {
        int Block = -1;
        int List = -1;
    };

    // Makes the lists of Block's child and appends the rows the view lists to Rows.
    void BuildBlock(TBlock &Block, std::vector<TObject *> &Rows);
    void IndexBlock(int BlockIndex);
    struct TPlaceEntry
    {
        const TObject *Item;
        TListPlace Place;
    };
    const TListPlace *FindPlace(const TObject *Item) const;
    void SetPlace(const TObject *Item, const TListPlace &Place);
    void RemovePlace(const TObject *Item);
    // The block whose item Item is, or the item it belongs to; -1 when none.
    int BlockOf(const TObject *Item);
    // Replaces the rows of one block; the blocks after it move.
    void ReplaceBlock(int BlockIndex, TRowsChange *Change);
    // Whether Block still shows Item as it stands: the same item and sub-specs, expanded
    // or not as then.
    static bool BlockStillFits(const TBlock &Block, const TQsSubItem *Item);
    void TellGrid();

    int FWidth = 150;
    QPointer<TCorvexDataProvider> FProviderComponent;
    std::vector<TBlock> FBlocks;
    // Sorted by item.
    std::vector<TPlaceEntry> FPlaces;
    std::vector<TObject *> FRowBuffer;
    TQsDblWrapTextHandler FWrapHandler;
};
