#include "unQsClipBoard.h"

#include "unQsBaseItemFactory.h"
#include "unQsError.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"

#include <QSet>

#include <algorithm>

TQsClipBoard::TQsClipBoard(int PasteMode, TQsBaseItemFactory *Factory)
    : FFactory(Factory), FPasteMode(PasteMode)
{
}

TQsClipBoard::~TQsClipBoard() = default;

TQsBaseItemFactory *TQsClipBoard::Factory() const
{
    return FFactory ? FFactory : GlobalBaseItemFactory;
}

void TQsClipBoard::Clear()
{
    FClipClassName.clear();
    FClipOwnerClassName.clear();
    FInsertIndex = -1;
    FCopies.clear();
    FCopySrcRoot = nullptr;
    FIsCutItem = false;
    FMovePending = false;
    FBookMoves.clear();
}

TQsBaseItem *TQsClipBoard::CopyItem(int Index) const
{
    if (Index < 0 || Index >= CopyCount())
        return nullptr;
    return FCopies[size_t(Index)].get();
}

TObject *TQsClipBoard::PastedItem(int Index) const
{
    if (Index < 0 || Index >= PastedCount())
        return nullptr;
    return FPasted[size_t(Index)].Get();
}

int TQsClipBoard::TakeCopies(const QList<TObject *> &Items, bool &AllCopied)
{
    Clear();
    AllCopied = false;
    TObject *first = Items.isEmpty() ? nullptr : Items.first();
    auto *firstItem = dynamic_cast<IQsBaseItem *>(first);
    if (!firstItem)
        return -1;
    TObject *owner = firstItem->GetOwner();
    TObject *root = firstItem->GetRoot();
    if (!owner || !dynamic_cast<IQsProjectServices *>(root))
        return -1;
    FClipClassName = first->ClassName();
    FClipOwnerClassName = owner->ClassName();
    FCopySrcRoot = root;

    TQsBaseItemFactory *factory = Factory();
    AllCopied = true;
    for (TObject *object : Items) {
        if (!object || object->ClassName() != FClipClassName)
            throw EQsError(QStringLiteral("不能复制多个不同类别的对象。"));
        std::unique_ptr<TQsBaseItem> clone = factory ? factory->CreateByName(FClipClassName) : nullptr;
        if (!clone) {
            AllCopied = false;
            continue;
        }
        clone->Assign(object);
        TQsBaseItem *copy = clone.get();
        FCopies.push_back(std::move(clone));
        if (OnAfterCopyItemAssign)
            OnAfterCopyItemAssign(this, object, copy);
    }
    return 0;
}

int TQsClipBoard::Copy(const QList<TObject *> &Items)
{
    bool allCopied = false;
    const int result = TakeCopies(Items, allCopied);
    if (result == 0)
        FIsCutItem = false;
    return result;
}

namespace {

// True when one of Item's owners is among Selected: the item leaves with that owner.
bool HasSelectedOwner(TObject *Item, const QSet<const TObject *> &Selected)
{
    const auto *node = dynamic_cast<const IBaseItem *>(Item);
    for (TObject *owner = node ? node->GetOwner() : nullptr; owner;) {
        if (Selected.contains(owner))
            return true;
        const auto *up = dynamic_cast<const IBaseItem *>(owner);
        owner = up ? up->GetOwner() : nullptr;
    }
    return false;
}

} // namespace

int TQsClipBoard::Cut(const QList<TObject *> &Items)
{
    bool allCopied = false;
    // A class mismatch raises out of here, before anything is removed.
    const int result = TakeCopies(Items, allCopied);
    if (result != 0)
        return result;
    if (!allCopied)
        return -1;

    // Every removal is checked before the first one, so the cut happens whole or not at
    // all. An object listed twice, or below another selected object, is removed once, with
    // what holds it.
    struct TRemoval
    {
        IList *Owner;
        TObject *Item;
    };
    std::vector<TRemoval> removals;
    QSet<const TObject *> selected(Items.cbegin(), Items.cend());
    QSet<const TObject *> planned;
    for (TObject *object : Items) {
        if (planned.contains(object) || HasSelectedOwner(object, selected))
            continue;
        auto *owner = dynamic_cast<IList *>(dynamic_cast<IBaseItem *>(object)->GetOwner());
        if (!owner || owner->IndexOf(object) < 0)
            return -1;
        planned.insert(object);
        removals.push_back({owner, object});
    }
    // The clones keep what a move carries and a copy leaves: the symbols.
    for (int i = 0; i < Items.size(); ++i)
        if (const auto *source = dynamic_cast<const TQsSubItem *>(Items[i]))
            if (auto *clone = dynamic_cast<TQsSubItem *>(FCopies[size_t(i)].get()))
                clone->KeepSymbolsOf(*source);
    KeepBooksOf(Items);
    for (const TRemoval &removal : removals)
        removal.Owner->Remove(removal.Item);
    FIsCutItem = true;
    FMovePending = true;
    return 0;
}

void TQsClipBoard::KeepBooksOf(const QList<TObject *> &Items)
{
    for (int i = 0; i < Items.size(); ++i) {
        const auto *row = dynamic_cast<const TQsSubItem *>(Items[i]);
        TQsWorkBook *book = row ? row->GetWorkBook() : nullptr;
        if (!book)
            continue;
        auto move = std::find_if(FBookMoves.begin(), FBookMoves.end(),
                                 [book](const TBookMove &Move) { return Move.Book.Get() == book; });
        if (move == FBookMoves.end()) {
            TBookMove kept;
            kept.Book = book;
            kept.Content = std::make_unique<TQsWorkBook>();
            kept.Content->Assign(book);
            // The rows it names are about to go; the paste names the new ones.
            kept.Content->ClearLinkedItems();
            FBookMoves.push_back(std::move(kept));
            move = FBookMoves.end() - 1;
        }
        // The same row listed twice is pasted twice, as the copies are.
        move->Copies.push_back(size_t(i));
    }
}

void TQsClipBoard::RelinkBooks(TObject *Root, const std::vector<std::pair<size_t, TObject *>> &Pasted)
{
    auto *project = dynamic_cast<TQsProject *>(Root);
    TQsWorkBookList *books = project ? project->GetWorkBookList() : nullptr;
    for (TBookMove &move : FBookMoves) {
        std::vector<TQsSubItem *> rows;
        for (const auto &[copy, pasted] : Pasted)
            if (std::find(move.Copies.begin(), move.Copies.end(), copy) != move.Copies.end())
                if (auto *row = dynamic_cast<TQsSubItem *>(pasted))
                    rows.push_back(row);
        if (rows.empty())
            continue;
        TQsWorkBook *book = move.Book.Get();
        if (!book || book->GetRoot() != Root) {
            if (!books)
                continue;
            // The book went with the rows, or stays with others in another project: the
            // rows get a book of their own where they are now, with new IDs there.
            auto made = std::make_unique<TQsWorkBook>();
            made->SetOwner(books);
            book = made.get();
            books->Add(made.release());
            book->Assign(move.Content.get());
        }
        for (TQsSubItem *row : rows)
            book->LinkItem(row);
    }
}

int TQsClipBoard::Paste(TObject *Target, bool SelectionPaste, TObject *AfterItem)
{
    FPasteDestRoot = nullptr;
    FSymbolsNotMoved.clear();
    auto *target = dynamic_cast<IQsBaseItem *>(Target);
    if (!target || FCopies.empty() || Target->ClassName() != FClipOwnerClassName)
        return -1;
    TObject *root = target->GetRoot();
    FPasteDestRoot = root;
    auto *list = dynamic_cast<IList *>(Target);
    if (!dynamic_cast<IQsProjectServices *>(root) || !list)
        return -1;

    const int after = AfterItem ? list->IndexOf(AfterItem) : -1;
    FInsertIndex = after >= 0 ? after + 1 : -1;
    FSelectionPaste = SelectionPaste;
    FPasted.clear();

    TQsBaseItemFactory *factory = Factory();
    int inserted = 0;
    // The rows a move's paste made, by the copy each came from.
    std::vector<std::pair<size_t, TObject *>> moved;
    for (size_t c = 0; c < FCopies.size(); ++c) {
        const std::unique_ptr<TQsBaseItem> &copy = FCopies[c];
        std::unique_ptr<TQsBaseItem> item = factory ? factory->CreateByName(FClipClassName) : nullptr;
        if (!item)
            continue;
        // The owner first: it gives the item a new ID of the target's project, and the
        // content assigned after it (sub-rows) is attached under the project as well.
        item->SetOwner(Target);
        item->Assign(copy.get());
        // Appending goes to Count: not every list takes -1 for the end.
        const int index = FInsertIndex < 0 ? list->Count() : FInsertIndex + inserted;
        TQsBaseItem *pasted = item.get();
        list->Insert(index, pasted);
        if (list->IndexOf(pasted) < 0)
            continue; // refused by the list: freed here
        item.release();
        ++inserted;
        if (FMovePending) {
            if (auto *row = dynamic_cast<TQsSubItem *>(pasted))
                if (const auto *clone = dynamic_cast<const TQsSubItem *>(copy.get()))
                    FSymbolsNotMoved << row->TakeSymbolsOf(*clone);
            moved.emplace_back(c, pasted);
        }
        FPasted.emplace_back(pasted);
        if (OnAfterPasteItemAssign)
            OnAfterPasteItemAssign(this, copy.get(), Target, pasted);
    }
    if (inserted > 0 && FMovePending) {
        RelinkBooks(root, moved);
        FMovePending = false;
        FBookMoves.clear();
    }
    return 0;
}
