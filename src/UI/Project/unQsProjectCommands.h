#pragma once

// The project window's item and sub-section commands as plain rules: which entries of the
// tree's and the calculation book's pop-up menus show and are enabled, which items a
// delete, copy or cut takes, where a paste, an insert or a move puts them. The window reads
// its state into the structures below and applies what the functions answer, so every
// case is a row of a table in the tests.

#include <QList>
#include <QString>
#include <QStringList>

class TObject;
class TQsProject;
class TQsSubItem;
class TQsSubSection;

// What the current row of the calculation book stands for.
enum class TQsRowKind { None, SubItem, SubSpec, SubItemCreator, SubSpecCreator };

struct TQsItemMenuInput
{
    bool HasShownSection = false;
    TQsRowKind Current = TQsRowKind::None;
    bool SubItemTicked = false;    // a list or quota item is ticked
    bool AnyTicked = false;        // a list or quota item or a sub-spec is ticked
    bool SubItemClip = false;      // the sub-item clipboard holds something
    bool SubSpecClip = false;      // the sub-spec clipboard holds something
};

// The entries of the calculation book's pop-up that depend on the state; the others
// (expand, collapse, tick all, the view switches) are always enabled.
struct TQsItemMenuState
{
    bool Refresh = false;
    bool AddSubItem = false;
    bool InsertSubItem = false;
    bool AddSubSpec = false;
    bool InsertSubSpec = false;
    bool Delete = false;
    bool DelSameType = false;
    bool Copy = false;
    bool Cut = false;
    bool PasteMenu = false;
    bool PasteSubItem = false;
    bool PasteSubSpec = false;

    bool operator==(const TQsItemMenuState &) const = default;
};

TQsItemMenuState ItemMenuRules(const TQsItemMenuInput &Input);

// The node of the sub-section tree the pop-up opens on.
enum class TQsNodeKind { None, Project, SubSection, ListItem };

struct TQsSectionMenuState
{
    // Rename, summary, add and paste; and insert, delete, copy and the two moves.
    bool ProjectEntriesVisible = false;
    bool SectionEntriesVisible = false;
    bool PasteEnabled = false;
    bool Changed = false;   // false: a pop-up on no node leaves the entries as they were

    bool operator==(const TQsSectionMenuState &) const = default;
};

TQsSectionMenuState SectionMenuRules(TQsNodeKind Node, bool SectionClip);

// ---- Items the commands take ------------------------------------------------------------

// RowItems: the items of the display rows in row order (an item may come more than once,
// and null stands for a creator row; the window gives each item once). Current: the item of the current row, or null.

// The ticked items of RowItems, each once, in row order.
QList<TQsSubItem *> Ticked(const QList<TQsSubItem *> &RowItems);

// Delete: every ticked list or quota item once, every ticked sub-spec once unless
// its item is taken too; the current item when nothing is ticked.
QList<TQsSubItem *> ItemsToDelete(const QList<TQsSubItem *> &RowItems, TQsSubItem *Current);

// Copy and cut: the ticked items in row order, each once, all of one class; the current item
// when nothing is ticked. False when two classes are ticked (the caller says "不能复制多个
// 不同类别的对象！" or "不能剪切多个不同类别的对象！").
bool ItemsToCopy(const QList<TQsSubItem *> &RowItems, TQsSubItem *Current, QList<TQsSubItem *> &Items);

// Delete-same-kind: the ticked list and quota items, or the current one when none is ticked
// (a sub-spec's own item is not taken).
QList<TQsSubItem *> ItemsForSameKind(const QList<TQsSubItem *> &RowItems, TQsSubItem *Current);

// The symbols Items define, theirs and their sub-specs', each once.
QStringList SymbolsDefinedBy(const QList<TQsSubItem *> &Items);
// The items and sub-specs of Project, in the order of the book, whose last calculation read
// one of Symbols; Items themselves and their sub-specs left out.
QList<TQsSubItem *> SymbolUsers(TQsProject *Project, const QStringList &Symbols, const QList<TQsSubItem *> &Items);
// The questions before a change that leaves Users without the symbol they read (the users
// as ItemLines lists them): a rename of Old to New (New empty: the name taken away), a delete
// of the items that define Symbols.
QString SymbolRenameQuestion(const QString &Old, const QString &New, const QList<TQsSubItem *> &Users);
QString DeleteWithUsersQuestion(const QStringList &Symbols, const QList<TQsSubItem *> &Users);

// A code of the form of a bill code: nine digits (the list number), or twelve (the list
// number and its three-digit serial).
bool IsBillCodeForm(const QString &Code);

// ---- Where things go --------------------------------------------------------------------

// A place in an owner's list: After null appends (Index -1) unless Index says where.
struct TQsPlace
{
    TObject *Owner = nullptr;   // null: the command does nothing
    TObject *After = nullptr;
    int Index = -1;             // for inserts: the index in Owner, -1 to append
};

// The current row: its kind, its item (for creator rows the item the creator belongs to:
// the sub item of a sub-spec creator, null for the sub-item creator).
struct TQsCurrentRow
{
    TQsRowKind Kind = TQsRowKind::None;
    TQsSubItem *Item = nullptr;
};

// The last of the quota rows right below Item, or Item when a bill row or nothing follows.
TQsSubItem *EndOfQuotaRows(TQsSubItem *Item);
// Where list or quota items go that a command puts before (an insert) or after (a paste,
// a library append) the row At of Section (Bills: they hold a bill row); Count for the
// end. A bill row and the quota rows right below it stay together: bill rows put among them
// go before that bill row (an insert) or after its last quota row (a paste); an insert
// among quota rows that have no bill row above goes before the first of them. Quota rows
// put at a bill row go after its last quota row, so that the bill keeps the number it
// takes from the first.
enum class TQsPlaceWay { Before, After };
int GroupSafeIndex(const TQsSubSection &Section, int At, TQsPlaceWay Way, bool Bills);
// Paste of list or quota items into the shown sub-section: after the current item, as
// GroupSafeIndex puts them (PastesBillRow: the items pasted hold a bill row).
TQsPlace SubItemPastePlace(const TQsCurrentRow &Row, TQsSubSection *Shown, bool PastesBillRow = false);
// Paste of sub-specs.
TQsPlace SubSpecPastePlace(const TQsCurrentRow &Row);
// Insert of a new list or quota item (InsertsBill: a list item): before the current item,
// as GroupSafeIndex puts it; appended on the sub-item creator row; before its sub item on
// a sub-spec creator row; at the top on a sub-spec row or without a current row.
TQsPlace InsertSubItemPlace(const TQsCurrentRow &Row, TQsSubSection *Shown, bool InsertsBill = false);
// The sub item that add and insert of a sub-spec work on, or null.
TQsSubItem *SubSpecTarget(const TQsCurrentRow &Row);
// Insert of a new sub-spec: before the current one; appended on the sub item's
// own row or its creator row.
TQsPlace InsertSubSpecPlace(const TQsCurrentRow &Row);

// Moves Item one place up (-1) or down (+1) among its owner's items. Answers the new index,
// or -1 when it did not move (first up, last down, no owner). A move marks the project
// modified.
int MoveItem(TQsSubItem *Item, int Delta);
// Whether the main window's up and down commands apply to Item where it stands now.
bool CanMoveItem(const TQsSubItem *Item, int Delta);

// ---- Calculate and annotate, the editor's colour ----------------------------------------

// The notation row above an expression gets the annotation R over the selection: P is the
// display length of the editor text before the selection, L that of the selected text; R
// goes centred under the selection, at P + max(0, (L - length of R) / 2). A row shorter
// than that place is padded with blanks first, so R never slides left onto other text.
QString OverwriteAnnotation(const QString &RowText, int P, int L, const QString &R);

// The state of an expression row's calculation.
enum class TQsExprState { Correct, ExprError, NotANumber };
// The colour rule of the in-place editor: "ExprWrong" or "CalcNAN" for a failing
// expression while the expression column is current, else "ExprCorrect". The caller takes
// the state of the current row, so the colour is that of the expression being edited.
QString EditorColorRule(TQsExprState State, bool InExprColumn);
