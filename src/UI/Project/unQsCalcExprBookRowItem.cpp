/*
 * Turns one item's expression and notation into the grid rows that show them, and turns edits of
 * those rows back into the item's texts. A row list copies both texts from its item, wraps them to
 * the column width, and either makes the rows at once (Build) or only counts them (Prepare) and
 * makes them when a row is first needed. A row holds its piece of text and a pointer to its list,
 * through which it reaches the item for other values. An edit changes the row's piece, then the
 * list joins the pieces of its rows and writes the whole to the item.
 */
#include "unQsCalcExprBookRowItem.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsExprTransMaker.h"
#include "unQsSubItem.h"
#include "unQsSubSpec.h"
#include "unTextUtils.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// The property whose value is the row's expression or its notation, whichever of the two the row
// holds.
const QString kExprNotain = QStringLiteral("ExprNotain");

// Count blanks, shared: the notation rows of items without notation are blanks as long as
// the expression, and most such texts are short.
QString Blanks(int Count)
{
    static QList<QString> cache;
    if (Count >= 256)
        return QString(Count, u' ');
    // The entries are filled in one go, so entry n is exactly n blanks: a Count of 24 returns a
    // shared string, a Count of 300 is made afresh above.
    if (cache.isEmpty())
        for (int i = 0; i < 256; ++i)
            cache.append(QString(i, u' '));
    return cache[Count];
}

// Each ASCII character as an expression shows it (its signs full-width).
const char16_t *DisplaySignMap()
{
    // Built once, on the first call. It must give the same signs as the conversion used for
    // wrapping, or the lines counted by Prepare would differ from the lines made later.
    static const auto map = [] {
        std::array<char16_t, 128> chars{};
        for (char16_t c = 0; c < 128; ++c)
            chars[c] = ExprSignToFullWidth(QChar(c)).unicode();
        return chars;
    }();
    return map.data();
}

// WriteOwnProp refuses these kinds, so that a text value goes on to the item instead of the row.
bool IsTextKind(TTypeKind Kind)
{
    return Kind == tkString || Kind == tkLString || Kind == tkWString || Kind == tkUString || Kind == tkChar ||
           Kind == tkWChar;
}

} // namespace

// ---- TQsRowMemory -----------------------------------------------------------------------

// Under the address sanitizer every object has memory of its own, so that it sees each
// one's life.
#if !defined(__SANITIZE_ADDRESS__)
namespace {

// The memory of freed objects of one size, kept for the next ones.
class TSizedPool
{
public:
    static constexpr std::size_t BlockSlots = 512;

    // A slot is at least a pointer wide, since a free slot stores the link to the next one, and is
    // rounded up to the strictest alignment so that slots laid end to end stay aligned. With an
    // alignment of 16, a size of 100 gives slots of 112 bytes.
    explicit TSizedPool(std::size_t Size)
        : FSize(Size),
          FSlotSize((std::max(Size, sizeof(void *)) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                    alignof(std::max_align_t))
    {
    }

    std::size_t Size() const { return FSize; }

    void *Take()
    {
        // An empty free list gets a new block, whose 512 slots are all put on the list; the last
        // slot of the block is therefore the first to be handed out.
        if (!FFree) {
            FBlocks.push_back(std::make_unique<std::byte[]>(FSlotSize * BlockSlots));
            std::byte *block = FBlocks.back().get();
            for (std::size_t i = 0; i < BlockSlots; ++i)
                Give(block + i * FSlotSize);
        }
        void *slot = FFree;
        // The first bytes of a free slot are the link, so it has to be read before the caller
        // builds an object over it.
        FFree = *static_cast<void **>(slot);
        return slot;
    }

    // Ptr must be a slot of this pool whose object has already been destroyed: its first bytes are
    // overwritten with the link. The block itself is not returned to the system.
    void Give(void *Ptr)
    {
        *static_cast<void **>(Ptr) = FFree;
        FFree = Ptr;
    }

private:
    std::size_t FSize;
    std::size_t FSlotSize;
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    void *FFree = nullptr;
};

// The pool of a size; null beyond the few sizes there are. Never destroyed: an object
// freed during the program's exit still has its pool.
TSizedPool *PoolOf(std::size_t Size)
{
    static std::vector<TSizedPool> *const pools = [] {
        auto *list = new std::vector<TSizedPool>;
        // The reserved room is what keeps pool addresses valid: PoolOf hands out pointers into the
        // vector, so it must not reallocate.
        list->reserve(4);
        return list;
    }();
    for (TSizedPool &pool : *pools)
        if (pool.Size() == Size)
            return &pool;
    // A size refused here is refused from then on, because pools are not removed. So operator new
    // and operator delete reach the same decision for the same size.
    if (pools->size() == pools->capacity())
        return nullptr;
    return &pools->emplace_back(Size);
}

} // namespace
#endif

void *TQsRowMemory::operator new(std::size_t Size)
{
#if defined(__SANITIZE_ADDRESS__)
    return ::operator new(Size);
#else
    // Size is that of the complete object, so a derived class of another size gets a pool of its
    // own, or the global heap once there is no room for a further pool.
    TSizedPool *pool = PoolOf(Size);
    return pool ? pool->Take() : ::operator new(Size);
#endif
}

void TQsRowMemory::operator delete(void *Ptr, std::size_t Size)
{
    // Giving a null pointer to the pool would write the link through it.
    if (!Ptr)
        return;
#if !defined(__SANITIZE_ADDRESS__)
    // This has to mirror operator new: memory from a pool must go back to that pool, and memory
    // from the global heap must not enter one. It relies on Size being the value that was passed
    // at allocation.
    if (TSizedPool *pool = PoolOf(Size)) {
        pool->Give(Ptr);
        return;
    }
#endif
    ::operator delete(Ptr, Size);
}

// ---- TQsCalcExprBookRowItem -------------------------------------------------------------

TQsCalcExprBookRowItem::TQsCalcExprBookRowItem() = default;

TQsCalcExprBookRowItem::~TQsCalcExprBookRowItem() = default;

// Null for a row that was not attached to a list or was extracted from one; the getters below then
// answer with empty values.
TQsCalcExprBookRowItemList *TQsCalcExprBookRowItem::RowList() const
{
    return FRowList;
}

TObject *TQsCalcExprBookRowItem::GetOwner() const
{
    return FRowList;
}

// Null for every row but the head row, the expression row of the first display line. This is how
// the item's columns stay blank beside its further lines.
const TQsSubItem *TQsCalcExprBookRowItem::HeadItem() const
{
    return FHeadRow ? GetSubItem() : nullptr;
}

TQsSubItem *TQsCalcExprBookRowItem::GetSubItem() const
{
    const TQsCalcExprBookRowItemList *list = RowList();
    return list ? list->Item() : nullptr;
}

QString TQsCalcExprBookRowItem::GetItemClassName() const
{
    const TQsSubItem *item = GetSubItem();
    return item ? item->ClassName() : QString();
}

bool TQsCalcExprBookRowItem::IsLastRow() const
{
    const TQsCalcExprBookRowItemList *list = RowList();
    return list && list->Count() > 0 && list->Row(list->Count() - 1) == this;
}

// While only the first line is listed, the expression cell shows the quantity, so text typed there
// would not be an expression.
bool TQsCalcExprBookRowItem::IsExprReadOnly() const
{
    const TQsCalcExprBookRowItemList *list = RowList();
    return FIsExpr && list && list->FirstLineOnly();
}

bool TQsCalcExprBookRowItem::ShowsSubSpecSum() const
{
    const TQsCalcExprBookRowItemList *list = RowList();
    return FIsExpr && list && list->ShowsSubSpecSum();
}

bool TQsCalcExprBookRowItem::GetIsCalcCorrect() const
{
    return GetCalcError() == ceCorrect;
}

// Rounding the value is what finds one that is no number: the state is read after it.
TQsCalcError TQsCalcExprBookRowItem::GetCalcError() const
{
    TQsSubItem *item = GetSubItem();
    if (!item)
        return ceCorrect;
    // Called for its effect on the item's state, not for its result.
    item->GetQuantity();
    return item->CalcError();
}

QString TQsCalcExprBookRowItem::GetSection() const
{
    const TQsSubItem *item = HeadItem();
    return item ? item->GetSection() : QString();
}

QString TQsCalcExprBookRowItem::GetQuota() const
{
    const TQsSubItem *item = HeadItem();
    return item ? item->GetQuota() : QString();
}

QString TQsCalcExprBookRowItem::GetItemCode() const
{
    const TQsSubItem *item = HeadItem();
    return item ? item->GetItemCode() : QString();
}

QString TQsCalcExprBookRowItem::GetItemName() const
{
    const TQsSubItem *item = HeadItem();
    return item ? item->GetItemName() : QString();
}

QString TQsCalcExprBookRowItem::GetUnits() const
{
    const TQsSubItem *item = HeadItem();
    return item ? item->GetUnits() : QString();
}

// The quota text is split at its first bar: "A1|Wall" gives the code "A1" and the name "Wall".
// Without a bar the code is empty and the whole text is the name.
QString TQsCalcExprBookRowItem::GetQuotaCode() const
{
    const QString quota = GetQuota();
    const qsizetype bar = quota.indexOf(u'|');
    return bar < 0 ? QString() : quota.left(bar);
}

QString TQsCalcExprBookRowItem::GetQuotaName() const
{
    const QString quota = GetQuota();
    const qsizetype bar = quota.indexOf(u'|');
    return bar < 0 ? quota : quota.mid(bar + 1);
}

// Rows other than the head row answer 0, as does a row without an item.
double TQsCalcExprBookRowItem::GetQuantity() const
{
    TQsSubItem *item = FHeadRow ? GetSubItem() : nullptr;
    return item ? item->GetQuantity() : 0;
}

QString TQsCalcExprBookRowItem::GetIndexCode() const
{
    const TQsSubItem *item = GetSubItem();
    return item ? item->GetIndexCode() : QString();
}

int TQsCalcExprBookRowItem::GetItemIndex() const
{
    const TQsCalcExprBookRowItemList *list = RowList();
    return list ? list->IndexOf(this) : -1;
}

// Besides returning the text it brings FIsExpr in line with the text the row holds, even though it
// is const. ByteOffsetOf depends on this.
QString TQsCalcExprBookRowItem::GetExprNotain() const
{
    const bool hasExpr = !FCalcExprText.isEmpty();
    const bool hasNotation = !FNotationText.isEmpty();
    // Equal flags mean that the row has neither text or both. The answer is then empty and FIsExpr
    // stays as it was.
    if (hasExpr == hasNotation)
        return QString();
    if (hasNotation) {
        FIsExpr = false;
        return FNotationText;
    }
    FIsExpr = true;
    if (IsExprReadOnly())
        return FloatToStr(GetQuantity());
    return GetCalcExpr();
}

// The row's kind decides which text is replaced, and the join then writes the item's whole
// expression or notation, not just this line. False, with nothing changed, when the line shows a
// quantity or a sum of sub-specs instead of stored text.
bool TQsCalcExprBookRowItem::WriteExprNotain(const QString &Value)
{
    if (IsExprReadOnly() || ShowsSubSpecSum())
        return false;
    if (FIsExpr) {
        SetCalcExpr(Value);
        JoinCalcExpr();
    } else {
        FNotationText = Value;
        JoinNotation();
    }
    return true;
}

QString TQsCalcExprBookRowItem::GetCalcExpr() const
{
    return ToDisplaySigns(FCalcExprText);
}

// The row keeps the half-width form that the item stores, and GetCalcExpr converts back for
// display. Clearing the other text keeps the row to one kind, without which GetExprNotain would
// answer with an empty string.
void TQsCalcExprBookRowItem::SetCalcExpr(const QString &Value)
{
    FCalcExprText = ExprSignsToHalfWidth(Value);
    FNotationText.clear();
    FIsExpr = true;
}

void TQsCalcExprBookRowItem::SetNotation(const QString &Value)
{
    FNotationText = Value;
    FCalcExprText.clear();
    FIsExpr = false;
}

void TQsCalcExprBookRowItem::JoinCalcExpr()
{
    if (TQsCalcExprBookRowItemList *list = RowList())
        list->JoinCalcExpr();
}

void TQsCalcExprBookRowItem::JoinNotation()
{
    if (TQsCalcExprBookRowItemList *list = RowList())
        list->JoinNotation();
}

int TQsCalcExprBookRowItem::GetLayer() const
{
    const TQsSubItem *item = GetSubItem();
    return item ? item->GetLayer() : -1;
}

bool TQsCalcExprBookRowItem::GetExpanded() const
{
    const TQsSubItem *item = GetSubItem();
    return item && item->GetExpanded();
}

void TQsCalcExprBookRowItem::Expand(bool Recurse)
{
    if (TQsSubItem *item = GetSubItem())
        item->Expand(Recurse);
}

void TQsCalcExprBookRowItem::Collapse(bool Recurse)
{
    if (TQsSubItem *item = GetSubItem())
        item->Collapse(Recurse);
}

bool TQsCalcExprBookRowItem::HasChildren() const
{
    const TQsSubItem *item = GetSubItem();
    return item && item->HasChildren();
}

bool TQsCalcExprBookRowItem::GetSelected() const
{
    const TQsSubItem *item = GetSubItem();
    return item && item->GetSelected();
}

// The flag is set on the item as well, and GetSelected reads it from there, so all rows of one
// item show the same selection.
void TQsCalcExprBookRowItem::SetSelected(bool Value)
{
    TQsBaseItem::SetSelected(Value);
    if (TQsSubItem *item = GetSubItem())
        item->SetSelected(Value);
}

// The row's own texts are answered on every row. Other names need a row that shows the item's
// fields: the row's published properties come first, then the item's. Returns 0 when the value was
// found, and 1 with an empty value on a row that shows no item fields.
int TQsCalcExprBookRowItem::GetPropValue(const QString &Name, QVariant &Value) const
{
    if (SameText(Name, kExprNotain)) {
        Value = GetExprNotain();
        return 0;
    }
    if (SameText(Name, u"Notation")) {
        Value = FNotationText;
        return 0;
    }
    if (SameText(Name, u"CalcExpr")) {
        Value = GetCalcExpr();
        return 0;
    }
    Value = QVariant();
    if (!FShowsItemFields)
        return 1;
    if (HasPublishedProp(this, Name))
        return ReadOwnProp(Name, Value);
    const TQsSubItem *item = GetSubItem();
    return item ? item->GetPropValue(Name, Value) : 1;
}

// Stricter than GetPropValue: a row without item fields offers only its expression or notation for
// editing.
int TQsCalcExprBookRowItem::GetPropEditValue(const QString &Name, QVariant &Value) const
{
    if (!SameText(Name, kExprNotain) && !FShowsItemFields) {
        Value = QVariant();
        return 1;
    }
    return GetFieldValue(Name, Value);
}

int TQsCalcExprBookRowItem::GetFieldValue(const QString &Name, QVariant &Value) const
{
    return GetPropValue(Name, Value);
}

int TQsCalcExprBookRowItem::SetPropValue(const QString &Name, const QVariant &Value)
{
    if (Name == kExprNotain)
        return WriteExprNotain(Value.toString()) ? 0 : 1;
    if (!FShowsItemFields)
        return 1;
    // Anything but 0 here, including a refused text property or a failed conversion, sends the
    // value on to the item.
    if (WriteOwnProp(Name, Value) == 0)
        return 0;
    TQsSubItem *item = GetSubItem();
    return item ? item->SetPropValue(Name, Value) : 1;
}

int TQsCalcExprBookRowItem::ReadOwnProp(const QString &Name, QVariant &Value) const
{
    return ReadPropValue(this, Name, Value);
}

// Only non-text published properties are written on the row itself. A conversion that throws
// counts as not written, so no exception gets out to the grid.
int TQsCalcExprBookRowItem::WriteOwnProp(const QString &Name, const QVariant &Value)
{
    QMetaProperty prop;
    if (!FindPropInfo(this, Name, prop) || IsTextKind(PropTypeKind(prop)))
        return 1;
    try {
        return WritePropValue(this, Name, Value);
    } catch (const std::exception &) {
        return 1;
    }
}

// The row's own child list stays empty: the tree grid only asks a head row how many
// sub-specs its item has.
int TQsCalcExprBookRowItem::Add(TObject *Item)
{
    Q_UNUSED(Item);
    return -1;
}

void TQsCalcExprBookRowItem::Insert(int Index, TObject *Item)
{
    Q_UNUSED(Index);
    Q_UNUSED(Item);
}

void TQsCalcExprBookRowItem::Delete(int Index)
{
    Q_UNUSED(Index);
}

int TQsCalcExprBookRowItem::Remove(TObject *Item)
{
    Q_UNUSED(Item);
    return -1;
}

TObject *TQsCalcExprBookRowItem::Extract(TObject *Item)
{
    Q_UNUSED(Item);
    return nullptr;
}

void TQsCalcExprBookRowItem::Move(int CurIndex, int NewIndex)
{
    Q_UNUSED(CurIndex);
    Q_UNUSED(NewIndex);
}

void TQsCalcExprBookRowItem::Clear() {}

// Answers with the item's count although GetItem returns null for every index, so callers must not
// walk the children through the row.
int TQsCalcExprBookRowItem::Count() const
{
    const TQsSubItem *item = FHeadRow ? GetSubItem() : nullptr;
    return item ? item->Count() : 0;
}

int TQsCalcExprBookRowItem::IndexOf(const TObject *Item) const
{
    Q_UNUSED(Item);
    return -1;
}

TObject *TQsCalcExprBookRowItem::GetItem(int Index) const
{
    Q_UNUSED(Index);
    return nullptr;
}

void TQsCalcExprBookRowItem::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}

// Without an item only the row kind is filled in. The remaining facts keep the caller's values.
void TQsCalcExprBookRowItem::GetCellColorFacts(TQsCellFacts &Facts) const
{
    TQsSubItem *item = GetSubItem();
    Facts.RowKind = FIsExpr ? TQsCellRowKind::ExprRow : TQsCellRowKind::NotationRow;
    if (!item)
        return;
    // Sub-specs share one fixed kind; other items are told apart by their own type.
    Facts.ItemKind = dynamic_cast<const TQsSubSpec *>(item) ? QStringLiteral("TQsSubSpec") : item->GetImpType();
    Facts.CalcError = GetCalcError();
    Facts.Checked = item->GetSelected();
}

// ---- TQsCalcExprBookRowItemList ---------------------------------------------------------

TQsCalcExprBookRowItemList::TQsCalcExprBookRowItemList(int Width) : FWidth(Width) {}

// Rows still in the list are freed with it. An extracted row is no longer the list's to free.
TQsCalcExprBookRowItemList::~TQsCalcExprBookRowItemList()
{
    Clear();
}

// With a view the handler is shared by all its lists, so a wrap result holds only until the next
// list wraps; MakeRows must copy the lines out before that. A list without a view makes its own
// handler on first use.
TQsDblWrapTextHandler &TQsCalcExprBookRowItemList::WrapHandler()
{
    if (FView)
        return FView->WrapHandler();
    if (!FOwnHandler)
        FOwnHandler = std::make_unique<TQsDblWrapTextHandler>();
    return *FOwnHandler;
}

// Resets the list and copies all that the layout depends on. The texts and FRowsPerLine are fixed
// here, so a later change of the item or of ShowNotationRows does not alter the row count until
// the list is built or prepared again.
bool TQsCalcExprBookRowItemList::TakeItem(TObject *Item)
{
    Clear();
    FItem = dynamic_cast<TQsSubItem *>(Item);
    FLineCount = 0;
    FFirstLineOnly = false;
    FDerived = false;
    FSubSpecSum = false;
    FSourceExpression.clear();
    FSourceNotation.clear();
    FRowsPerLine = ShowNotationRows ? 2 : 1;
    if (!FItem)
        return false;
    const bool isSpec = dynamic_cast<TQsSubSpec *>(FItem) != nullptr;
    // A sub-spec always shows all its lines: it is listed only below an expanded
    // item, and a collapse that reached it through its item hides nothing of its own.
    FFirstLineOnly = !isSpec && (!FItem->GetExpanded() || (FItem->IsSummed() && !DispSubSpecSumExpr));
    // Set for an expanded summed item whose expression is put together from its sub-specs;
    // WriteExprNotain refuses to overwrite it.
    FSubSpecSum = !isSpec && !FFirstLineOnly && FItem->IsSummed();
    FSourceExpression = FItem->GetCalcExpression();
    FSourceNotation = FItem->GetNotation();
    // Lines that stand for the quantity read it from the item whenever they are shown.
    FDerived = !FFirstLineOnly && FSourceExpression != FItem->StoredCalcExpression();
    return true;
}

// Makes the rows at once. Returns -1, with the list left empty, when Item is null or no sub-item.
int TQsCalcExprBookRowItemList::Build(TObject *Item)
{
    if (!TakeItem(Item))
        return -1;
    MakeRows(WrapItem(false));
    return 0;
}

// Finds only the number of lines, which is enough for Count and ListedRowCount. MakePendingRows
// makes the row objects later.
int TQsCalcExprBookRowItemList::Prepare(TObject *Item)
{
    if (!TakeItem(Item))
        return -1;
    WrapItem(true);
    FRowsPending = true;
    return 0;
}

// Every method that touches FRows by index or changes it has to come through here first, or rely
// on IndexOf, which finds nothing while rows are pending. The rows come from the texts saved by
// TakeItem, not from the item's present ones, so they match the count already given out.
void TQsCalcExprBookRowItemList::MakePendingRows() const
{
    if (!FRowsPending)
        return;
    // The same texts, the same width, the same handler settings: the same lines.
    auto *self = const_cast<TQsCalcExprBookRowItemList *>(this);
    const int lines = FLineCount;
    const TQsDblWrapTextHandler *wrapped = self->WrapItem(false);
    // The count made the view's rows: the lines must be as many.
    Q_ASSERT(FLineCount == lines);
    FRowsPending = false;
    // The promised count wins, since the view has already laid out its rows by it.
    self->FLineCount = lines;
    self->MakeRows(wrapped);
}

// Sets FLineCount, which is at least 1 so that an item without texts still has a row. The returned
// handler holds the wrapped lines only if CountOnly is false. Null means that nothing was wrapped.
const TQsDblWrapTextHandler *TQsCalcExprBookRowItemList::WrapItem(bool CountOnly)
{
    TQsDblWrapTextHandler &handler = WrapHandler();
    handler.Clear();
    if (CountOnly && FWidth != 0) {
        // Counted on the texts as they stand: the expression read in the signs it shows.
        handler.AddLineWidth(FWidth);
        FLineCount = std::max(handler.CountLines(FSourceNotation, FSourceExpression, DisplaySignMap()), 1);
        return &handler;
    }
    // Wrapped with every sign full-width, so that no line shown (with ASCII signs inside
    // its annotations) is longer than the column.
    const QString expression = ExprSignsToDisplay(FSourceExpression);
    QString notation = FSourceNotation;
    // The notation is filled with blanks up to the byte length of the expression: 30 bytes against
    // 10 adds 20 blanks. JoinNotation cuts them off again before the item is written.
    const int missing = GbkLength(expression) - GbkLength(notation);
    if (missing > 0)
        notation = notation.isEmpty() ? Blanks(missing) : notation + QString(missing, u' ');
    // Width 0 means no wrapping: one line, and the null result makes MakeRows leave the rows
    // without text.
    if (FWidth == 0) {
        FLineCount = 1;
        return nullptr;
    }
    handler.AddLineWidth(FWidth);
    handler.SetCountOnly(CountOnly);
    handler.WrapTexts(notation, expression);
    handler.SetCountOnly(false);
    // The longer side decides: three notation lines over two expression lines give three display
    // lines.
    FLineCount = std::max({handler.NotationLineCount(), handler.ExpressionLineCount(), 1});
    return &handler;
}

void TQsCalcExprBookRowItemList::Attach(TQsCalcExprBookRowItem *Row)
{
    Row->FRowList = this;
}

// Wrapped may be the shared handler, so its lines are copied into the rows here. Clear also ends
// the pending state, so Count then goes by the rows that exist.
void TQsCalcExprBookRowItemList::MakeRows(const TQsDblWrapTextHandler *Wrapped)
{
    Clear();
    const int rowCount = FLineCount * FRowsPerLine;
    // The expression row is the last of its line, so the head row is row 1 with notation rows and
    // row 0 without them.
    const int headIndex = FRowsPerLine - 1;
    // Line Index of Lines; a side that came out empty has one empty line.
    const auto lineOf = [](const QStringList &Lines, int Index, QString &Line) {
        if (Index < Lines.size())
            Line = Lines[Index];
        else if (Index == 0)
            Line.clear();
        else
            return false;
        return true;
    };
    // The display lines are the stored expression sign for sign, so each line's stored
    // form is the piece of it in the same place (the whole of it for one line); a text
    // whose lines do not add up to it (a zero character dropped) is converted line by line.
    qsizetype shown = 0;
    if (Wrapped)
        for (const QString &text : Wrapped->WrappedExpression())
            shown += text.size();
    // Cutting the pieces from the source keeps the stored signs exactly. For a source of 50
    // characters shown in lines of 20, 22 and 8, the sum matches and the pieces start at 0, 20 and
    // 42.
    const bool piecesOfSource = shown == FSourceExpression.size();
    qsizetype offset = 0;
    FRows.reserve(rowCount);
    QString line;
    for (int i = 0; i < rowCount; ++i) {
        auto *row = new TQsCalcExprBookRowItem();
        Attach(row);
        FRows.append(row);
        const int index = i / FRowsPerLine;
        const bool exprRow = i % FRowsPerLine == FRowsPerLine - 1;
        if (Wrapped) {
            if (!exprRow) {
                if (lineOf(Wrapped->WrappedNotation(), index, line))
                    row->SetNotation(line);
            } else if (lineOf(Wrapped->WrappedExpression(), index, line)) {
                if (piecesOfSource) {
                    row->FCalcExprText =
                        line.size() == FSourceExpression.size() ? FSourceExpression : FSourceExpression.mid(offset, line.size());
                    row->FNotationText.clear();
                    row->FIsExpr = true;
                    offset += line.size();
                } else {
                    row->SetCalcExpr(line);
                }
            }
        }
        if (i == headIndex) {
            row->FHeadRow = true;
            row->FShowsItemFields = true;
        }
    }
}

int TQsCalcExprBookRowItemList::CharsPerLine() const
{
    return TQsDblWrapTextHandler::CharCountOfWidth(FWidth);
}

// All rows are counted, but a collapsed item lists only those of its first line: three lines with
// notation rows make 6 rows, of which 2 are listed.
int TQsCalcExprBookRowItemList::ListedRowCount() const
{
    return FFirstLineOnly ? std::min(Count(), FRowsPerLine) : Count();
}

TQsCalcExprBookRowItem *TQsCalcExprBookRowItemList::Row(int Index) const
{
    MakePendingRows();
    return Index >= 0 && Index < Count() ? FRows[Index] : nullptr;
}

TQsCalcExprBookRowItem *TQsCalcExprBookRowItemList::FirstExprRow() const
{
    MakePendingRows();
    for (TQsCalcExprBookRowItem *row : FRows)
        if (row->GetIsExpr())
            return row;
    return nullptr;
}

// The GBK byte position at which Row's text starts within the item's whole expression or notation.
// Only earlier rows of the same kind count: after expression rows of 24 and 22 bytes the third
// starts at 46. Returns -1 for a row that is not in this list.
int TQsCalcExprBookRowItemList::ByteOffsetOf(const TQsCalcExprBookRowItem *Row) const
{
    const int index = IndexOf(Row);
    if (index < 0)
        return -1;
    // Called so that GetIsExpr answers for the text the row holds now.
    Row->GetExprNotain();
    const bool kind = Row->GetIsExpr();
    int offset = 0;
    for (int i = 0; i < index; ++i) {
        const QString text = FRows[i]->GetExprNotain();
        if (FRows[i]->GetIsExpr() == kind)
            offset += GbkLength(text);
    }
    return offset;
}

// Notation rows add nothing, as their expression text is empty. Lines that are not listed are
// joined too, so no part of the expression is lost.
void TQsCalcExprBookRowItemList::JoinCalcExpr()
{
    if (!FItem)
        return;
    MakePendingRows();
    QString joined;
    for (const TQsCalcExprBookRowItem *row : FRows)
        joined += row->CalcExprText();
    FItem->SetCalcExpression(joined);
}

void TQsCalcExprBookRowItemList::JoinNotation()
{
    if (!FItem)
        return;
    MakePendingRows();
    QString joined;
    for (const TQsCalcExprBookRowItem *row : FRows)
        joined += row->NotationText();
    qsizetype end = joined.size();
    // Cuts trailing blanks and control characters, among them the padding added for wrapping. A
    // notation of nothing but blanks becomes empty.
    while (end > 0 && joined[end - 1].unicode() <= u' ')
        --end;
    joined.truncate(end);
    FItem->SetNotation(joined);
}

// The list owns the row from here on. A row already in the list is refused, since it would be
// freed twice.
int TQsCalcExprBookRowItemList::Add(TObject *Item)
{
    auto *row = dynamic_cast<TQsCalcExprBookRowItem *>(Item);
    if (!row || IndexOf(row) >= 0)
        return -1;
    // Pending rows have to exist before the append: making them later starts with Clear, which
    // would delete the added row.
    MakePendingRows();
    Attach(row);
    FRows.append(row);
    return Count() - 1;
}

void TQsCalcExprBookRowItemList::Insert(int Index, TObject *Item)
{
    auto *row = dynamic_cast<TQsCalcExprBookRowItem *>(Item);
    if (!row || IndexOf(row) >= 0)
        return;
    MakePendingRows();
    // An index out of range appends the row.
    if (Index < 0 || Index > Count())
        Index = Count();
    Attach(row);
    FRows.insert(Index, row);
}

void TQsCalcExprBookRowItemList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    MakePendingRows();
    TQsCalcExprBookRowItem *row = FRows[Index];
    // Taken out before it is freed, so the list does not hold a dangling pointer while the
    // destructor runs.
    FRows.remove(Index);
    delete row;
}

int TQsCalcExprBookRowItemList::Remove(TObject *Item)
{
    const int index = IndexOf(Item);
    // An item that was not found gives -1, which Delete ignores.
    Delete(index);
    return index;
}

// Hands ownership to the caller. The cleared link means that the row no longer reaches the item
// and its edits are no longer joined into it.
TObject *TQsCalcExprBookRowItemList::Extract(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    TQsCalcExprBookRowItem *row = FRows[index];
    FRows.remove(index);
    row->FRowList = nullptr;
    return row;
}

// The row ends up at NewIndex and those between shift by one. In A B C D, moving 1 to 3 gives A C
// D B, and moving 3 to 1 gives A D B C. Indexes out of range change nothing.
void TQsCalcExprBookRowItemList::Move(int CurIndex, int NewIndex)
{
    MakePendingRows();
    if (CurIndex < 0 || CurIndex >= Count() || NewIndex < 0 || NewIndex >= Count() || CurIndex == NewIndex)
        return;
    const auto cur = FRows.begin() + CurIndex;
    const auto target = FRows.begin() + NewIndex;
    if (CurIndex < NewIndex)
        std::rotate(cur, cur + 1, target + 1);
    else
        std::rotate(target, cur, cur + 1);
}

// Frees the rows and drops pending ones, but keeps the item, the saved texts and the line count.
// MakeRows relies on that, as it clears first and then reads them.
void TQsCalcExprBookRowItemList::Clear()
{
    FRowsPending = false;
    while (!FRows.isEmpty()) {
        TQsCalcExprBookRowItem *row = FRows.last();
        FRows.removeLast();
        delete row;
    }
}

// While rows are pending the count is worked out: 3 lines with two rows each give 6, without
// making a row.
int TQsCalcExprBookRowItemList::Count() const
{
    return FRowsPending ? FLineCount * FRowsPerLine : int(FRows.size());
}

// Compares addresses only, so Item is not dereferenced.
int TQsCalcExprBookRowItemList::IndexOf(const TObject *Item) const
{
    // A row not made yet was never handed out.
    if (FRowsPending || !Item)
        return -1;
    for (qsizetype i = 0; i < FRows.size(); ++i)
        if (FRows[i] == Item)
            return int(i);
    return -1;
}

TObject *TQsCalcExprBookRowItemList::GetItem(int Index) const
{
    return Row(Index);
}

// Sorting does nothing: the rows must stay in line order, because both joins put the item's text
// together in that order.
void TQsCalcExprBookRowItemList::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}
