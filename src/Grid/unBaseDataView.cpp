/*
 * Keeps an ordered list of row objects for a grid, along with links to a data object and a data
 * provider. Rows are held as watches, so a row object destroyed elsewhere reads as null while its
 * place in the list remains. Methods that change the list's order or size call RowsChanged after
 * the change and before old row objects are deleted, which happens only if FOwnsRows is set. Row
 * handles pair an index with FGeneration and stop resolving once that number differs.
 */
#include "unBaseDataView.h"

#include "unQsError.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

const char *const LinkErrorText = "DataView报告:Provider和DataView的双向链接设置有问题";

} // namespace

TBaseDataView::TBaseDataView() = default;

TBaseDataView::~TBaseDataView()
{
    // Only a provider that still holds this view is told to let go: one that has since
    // been linked to another view keeps that link.
    if (ICorvexDataProvider *provider = FProvider.Get())
        if (auto *link = dynamic_cast<ICorvexDataViewLink *>(provider)) {
            ICorvexDataView *view = nullptr;
            link->GetDataView(view);
            if (view == static_cast<ICorvexDataView *>(this))
                link->SetDataView(nullptr);
        }
    // The list is emptied before the objects are deleted, so code that runs while they are
    // destroyed finds no rows here.
    std::vector<TObjectWatch> rows;
    rows.swap(FRows);
    for (const TObjectWatch &row : rows)
        FreeRow(row);
}

TObject *TBaseDataView::GetObject()
{
    return this;
}

QString TBaseDataView::GetViewName()
{
    return ClassName();
}

TObject *TBaseDataView::GetDataObject()
{
    return FDataObject.Get();
}

int TBaseDataView::SetDataObject(TObject *Obj)
{
    FDataObject = TObjectWatch(Obj);
    return 0;
}

TObject *TBaseDataView::GetRowObject(int Index)
{
    return HeldRowObject(Index);
}

TObject *TBaseDataView::HeldRowObject(int Index) const
{
    if (Index < 0 || Index >= int(FRows.size()))
        return nullptr;
    return FRows[size_t(Index)].Get();
}

// Puts an object into an existing place whose object is missing or gone; a row that still has one
// is refused. The count and order stay the same, so RowsChanged is not called.
bool TBaseDataView::FillRow(int Index, TObject *Obj)
{
    if (Index < 0 || Index >= int(FRows.size()) || FRows[size_t(Index)].Get())
        return false;
    FRows[size_t(Index)] = TObjectWatch(Obj);
    return true;
}

int TBaseDataView::GetRowCount()
{
    return int(FRows.size());
}

// An index outside the list, negative ones included, appends the row instead of failing.
int TBaseDataView::Insert(int Index, TObject *Obj)
{
    try {
        TObjectWatch row(Obj);
        if (Index < 0 || Index >= int(FRows.size()))
            FRows.push_back(std::move(row));
        else
            FRows.insert(FRows.begin() + Index, std::move(row));
    } catch (...) {
        return -1;
    }
    RowsChanged();
    return 0;
}

int TBaseDataView::Delete(int Index)
{
    if (Index < 0 || Index >= int(FRows.size()))
        return -1;
    // The watch is taken out before the place is erased, so the object can still be deleted after
    // RowsChanged.
    const TObjectWatch row = std::move(FRows[size_t(Index)]);
    FRows.erase(FRows.begin() + Index);
    RowsChanged();
    FreeRow(row);
    return 0;
}

// Returns the place the row had, or -1 if it was not found. An owned row object is deleted with
// its row, so Obj must not be used afterwards.
int TBaseDataView::Remove(TObject *Obj)
{
    const int index = IndexOf(Obj);
    if (index >= 0)
        Delete(index);
    return index;
}

// NewIndex is the row's place after the move. From A, B, C, D, moving 0 to 2 gives B, C, A, D, and
// moving 3 to 1 gives A, D, B, C. The results -1 and -2 tell which index was out of range.
int TBaseDataView::Move(int CurIndex, int NewIndex)
{
    const int count = int(FRows.size());
    if (CurIndex < 0 || CurIndex >= count)
        return -1;
    if (NewIndex < 0 || NewIndex >= count)
        return -2;
    if (CurIndex == NewIndex)
        return 0;
    try {
        const auto cur = FRows.begin() + CurIndex;
        const auto target = FRows.begin() + NewIndex;
        if (CurIndex < NewIndex)
            std::rotate(cur, cur + 1, target + 1);
        else
            std::rotate(target, cur, cur + 1);
    } catch (...) {
        return -3;
    }
    RowsChanged();
    return 0;
}

int TBaseDataView::IndexOf(TObject *Obj)
{
    // A destroyed row never matches: a new object may live at its old address.
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TObjectWatch &row = FRows[i];
        if (Obj ? row.Get() == Obj : row.IsEmpty())
            return int(i);
    }
    return -1;
}

void TBaseDataView::Clear()
{
    AssignRows({});
}

void TBaseDataView::GetViewDescription(QString &Text)
{
    Text.clear();
}

int TBaseDataView::UpdateView()
{
    return 0;
}

// Refuses a provider that is already linked to another view. The check comes before the
// assignment, so the old provider stays when it throws. Null simply removes the link.
int TBaseDataView::SetProvider(ICorvexDataProvider *Provider)
{
    if (!Provider) {
        FProvider = nullptr;
        return 0;
    }
    if (auto *link = dynamic_cast<ICorvexDataViewLink *>(Provider)) {
        ICorvexDataView *view = nullptr;
        link->GetDataView(view);
        if (auto *ref = dynamic_cast<IInterfaceRef *>(view))
            if (ref->GetObject() != this)
                throw EQsError(QString::fromUtf8(LinkErrorText));
    }
    FProvider = Provider;
    return 0;
}

void TBaseDataView::GetProvider(ICorvexDataProvider *&Provider)
{
    Provider = FProvider.Get();
}

TDataRowHandle TBaseDataView::GetRowHandle(int Index) const
{
    if (Index < 0 || Index >= int(FRows.size()))
        return {};
    return {FGeneration, Index};
}

TObject *TBaseDataView::ResolveRowHandle(const TDataRowHandle &Handle) const
{
    if (Handle.Generation != FGeneration || Handle.Index < 0 || Handle.Index >= int(FRows.size()))
        return nullptr;
    return FRows[size_t(Handle.Index)].Get();
}

// Replaces the whole list. After the swap, the spare list holds the previous rows, and these are
// freed only when the new list is in place.
void TBaseDataView::AssignRows(const std::vector<TObject *> &Rows)
{
    // The row list of the rebuild before serves again, so a rebuild of many rows allocates
    // no list of its size.
    std::vector<TObjectWatch> &rows = FSpareRows;
    rows.clear();
    rows.reserve(Rows.size());
    for (TObject *obj : Rows)
        rows.emplace_back(obj);
    rows.swap(FRows);
    RowsChanged();
    if (FOwnsRows) {
        // A row object handed over again stays; every other previous row is freed.
        const std::unordered_set<TObject *> kept(Rows.begin(), Rows.end());
        for (const TObjectWatch &row : rows)
            if (!kept.count(row.Get()))
                FreeRow(row);
    }
    rows.clear();
}

// Replaces a range of rows, with First and Count limited to the list. With 10 rows, First 8 and
// Count 5, Count becomes 2; three new rows then overwrite rows 8 and 9 and add one at the end.
void TBaseDataView::ReplaceRows(int First, int Count, const std::vector<TObject *> &Rows)
{
    const int size = int(FRows.size());
    First = std::clamp(First, 0, size);
    Count = std::clamp(Count, 0, size - First);
    std::vector<TObjectWatch> replaced;
    replaced.reserve(size_t(Count));
    for (int i = First; i < First + Count; ++i)
        replaced.push_back(std::move(FRows[size_t(i)]));
    const auto first = FRows.begin() + First;
    const int common = std::min(Count, int(Rows.size()));
    for (int i = 0; i < common; ++i)
        FRows[size_t(First + i)] = TObjectWatch(Rows[size_t(i)]);
    if (int(Rows.size()) > Count) {
        std::vector<TObjectWatch> added;
        added.reserve(Rows.size() - size_t(Count));
        for (size_t i = size_t(Count); i < Rows.size(); ++i)
            added.emplace_back(Rows[i]);
        FRows.insert(first + Count, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    } else if (int(Rows.size()) < Count) {
        FRows.erase(first + int(Rows.size()), first + Count);
    }
    RowsChanged();
    if (!FOwnsRows)
        return;
    // An object that is handed in again must survive, even if it has moved to another place in the
    // range.
    const std::unordered_set<TObject *> kept(Rows.begin(), Rows.end());
    for (const TObjectWatch &row : replaced)
        if (!kept.count(row.Get()))
            FreeRow(row);
}

// Null is refused by default, but the filter has the last word and is called for null as well.
bool TBaseDataView::AcceptRow(TObject *Obj) const
{
    bool accept = Obj != nullptr;
    if (OnRowFilter)
        OnRowFilter(Obj, accept);
    return accept;
}

void TBaseDataView::FreeRow(const TObjectWatch &Row) const
{
    if (FOwnsRows)
        delete Row.Get();
}
