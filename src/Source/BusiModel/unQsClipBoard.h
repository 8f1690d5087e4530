#pragma once

// The program's own clipboard for business items: a copy or cut of items of one class, pasted
// as new clones into another owner of the class the items came from. It never touches the
// system clipboard.

#include "unGuardedPtr.h"
#include "unQsBaseItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TQsBaseItemFactory;
class TQsClipBoard;
class TQsWorkBook;

using TQsAfterCopyItemAssignEvent =
    std::function<void(TQsClipBoard *Sender, TObject *ACopySrcItem, TObject *ACopyDestItem)>;
using TQsAfterPasteItemAssignEvent =
    std::function<void(TQsClipBoard *Sender, TObject *ACopySrcItem, TObject *AOwnerItem, TObject *APasteItem)>;

class TQsClipBoard
{
public:
    // Clones are made by Factory, or by the program-wide factory when it is null. PasteMode is
    // kept for the window that made the clipboard (the work-book editor's is 1).
    explicit TQsClipBoard(int PasteMode = 0, TQsBaseItemFactory *Factory = nullptr);
    ~TQsClipBoard();
    TQsClipBoard(const TQsClipBoard &) = delete;
    TQsClipBoard &operator=(const TQsClipBoard &) = delete;

    // Empties the clipboard: no class names, no copies, InsertIndex -1, no source root.
    void Clear();

    // Replaces the content by clones of Items, which must all be of one class and belong to
    // a project. 0 done; -1 for an empty selection, a first object that is no business item,
    // has no owner or is outside a project (the clipboard is then left empty). An object of
    // another class than the first raises "不能复制多个不同类别的对象。"; the clones taken up
    // to it stay. A class the factory cannot create is skipped.
    int Copy(const QList<TObject *> &Items);
    // Copy, then the objects are removed from their owners (an owning owner frees them).
    // A cut is a move: the first paste after it gives the rows the symbols they defined
    // (theirs and their sub-specs') and the work books they took their quantity from; a
    // later paste of the same clones is a copy and gives neither, so that one symbol is not
    // defined twice and one book does not feed two sets of rows. A book whose every linked
    // row is cut leaves the project with them (a cut never pasted takes it along, as it
    // takes the rows); the clipboard keeps what the book held until the paste.
    // Nothing is removed unless every object was cloned and every owner can remove it: a
    // cut that copied only part of the selection (a raised class mismatch, a skipped class)
    // or cannot remove an object answers -1, or raises, with the selection left in place;
    // the clones taken stay as after a copy.
    int Cut(const QList<TObject *> &Items);
    // Inserts new clones of the copies into Target after AfterItem, or at the end when
    // AfterItem is null or not in Target. -1 when Target is null, no business item or no
    // list, the clipboard holds no copies, Target is not of the class the copies' owner was,
    // or Target is outside a project. The copies stay for the next paste. The first paste
    // of a cut links the rows to their books again: to the book itself while it is still in
    // the target's project, else to a copy of it made in that project.
    int Paste(TObject *Target, bool SelectionPaste, TObject *AfterItem);

    QString ClipClassName() const { return FClipClassName; }
    QString ClipOwnerClassName() const { return FClipOwnerClassName; }
    // The project the copies came from, and the root of the last paste target; null once
    // that project has been freed.
    TObject *CopySrcRoot() const { return FCopySrcRoot.Get(); }
    TObject *PasteDestRoot() const { return FPasteDestRoot.Get(); }
    int CopyCount() const { return int(FCopies.size()); }
    bool IsEmpty() const { return FCopies.empty(); }
    // The clones, owned by the clipboard; null out of range.
    TQsBaseItem *CopyItem(int Index) const;
    // The items the last paste made, in order; an item freed since answers null.
    int PastedCount() const { return int(FPasted.size()); }
    TObject *PastedItem(int Index) const;
    int InsertIndex() const { return FInsertIndex; }
    bool SelectionPaste() const { return FSelectionPaste; }
    bool IsCutItem() const { return FIsCutItem; }
    // A cut whose rows have not been pasted yet: the next paste moves them.
    bool MovePending() const { return FMovePending; }
    // The symbols of the moved rows that the last paste did not take: names defined where
    // the rows went, which stay with the rows that define them there.
    const QStringList &SymbolsNotMoved() const { return FSymbolsNotMoved; }
    int PasteMode() const { return FPasteMode; }

    TQsAfterCopyItemAssignEvent OnAfterCopyItemAssign;
    TQsAfterPasteItemAssignEvent OnAfterPasteItemAssign;

private:
    TQsBaseItemFactory *Factory() const;
    // The copy steps shared by Copy and Cut; AllCopied tells whether every object was cloned.
    int TakeCopies(const QList<TObject *> &Items, bool &AllCopied);
    // The work books of the rows about to be cut, as they are now.
    void KeepBooksOf(const QList<TObject *> &Items);
    // The books of the rows the move's paste made (Pasted[i] from copy i), linked again.
    void RelinkBooks(TObject *Root, const std::vector<std::pair<size_t, TObject *>> &Pasted);

    // A work book that cut rows took their quantity from.
    struct TBookMove
    {
        // The book, while rows not cut keep it in its project; null once it went.
        TGuardedPtr<TQsWorkBook> Book;
        // What it held at the cut, outside any project, with no linked rows.
        std::unique_ptr<TQsWorkBook> Content;
        // The copies of the rows it fed.
        std::vector<size_t> Copies;
    };

    TQsBaseItemFactory *FFactory;
    int FPasteMode;
    QString FClipClassName;
    QString FClipOwnerClassName;
    TGuardedPtr<TObject> FCopySrcRoot;
    TGuardedPtr<TObject> FPasteDestRoot;
    std::vector<std::unique_ptr<TQsBaseItem>> FCopies;
    std::vector<TGuardedPtr<TObject>> FPasted;
    std::vector<TBookMove> FBookMoves;
    int FInsertIndex = -1;
    bool FSelectionPaste = true;
    bool FIsCutItem = false;
    bool FMovePending = false;
    QStringList FSymbolsNotMoved;
};
