#pragma once

// The cell rules of the calculation-book grid and the command states that follow its
// current row, as plain functions of what a row is. The project window fills a
// TCalcBookRowFacts from the row object under a cell and asks these functions; the tests
// ask them the same way, case by case.

#include "CorvexGrid.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the grid rules need to know of one row of the calculation book.
struct TCalcBookRowFacts
{
    enum TKind : quint8 {
        rkNone,         // no row object (past the rows, the title)
        rkLine,         // a display line of an item or sub-spec
        rkItemBlank,    // the blank row that makes list and quota items
        rkSubSpecBlank, // an item's blank row that makes sub-specs
    };
    TKind Kind = rkNone;
    // rkLine: the row's item is a sub-spec (else a list or quota item).
    bool SubSpec = false;
    // rkLine: the first line of the item (its code shows here).
    bool Head = false;
    // rkLine: an expression line (else a notation line or a line without text).
    bool IsExpr = false;
    // rkLine: an expression line that shows the item's quantity, not its expression (a
    // collapsed item, or one summed from its sub-specs while their expression
    // is not shown): its cell cannot be edited.
    bool ExprReadOnly = false;
    // rkLine: position in the item's row list, counted from 0, and the list's length.
    int Position = 0;
    int ListCount = 0;
    // The item's ImpType: "Listing", "Quota" or "Manual"; empty for a sub-spec.
    QString ImpType;
    // The item's SumMode ("汇总计算" or "独立计算").
    QString SumMode;
    // Number of sub-specs of the item (of a sub-spec: of its owner).
    int SubSpecCount = 0;
    // A sub-spec's "HasSetListingQuota" flag.
    bool HasSetListingQuota = false;
    // The item, or the blank row, is checked.
    bool Checked = false;
    // Position of the item among its owner's children, and their number.
    int ChildIndex = 0;
    int ChildCount = 0;
};

// The per-column settings of the calculation-book grid.
struct TCalcBookColumnSetting
{
    const char16_t *FieldName;
    bool CanEdit;
    TEditorCursorState EditorCaret;
    bool OwnIme;
    TCvImeMode ImeMode;
    int PickListRows;
};
const std::vector<TCalcBookColumnSetting> &CalcBookColumnSettings();
// The setting of a field; nullptr for a field the table does not list.
const TCalcBookColumnSetting *CalcBookColumnSetting(const QString &FieldName);

// Whether a cell can be edited, starting from the column's own setting. CostPattern is the
// project's pricing kind ("清单" lets ImpType be edited).
bool CalcBookCellCanEdit(const QString &FieldName, const TCalcBookRowFacts &Row, const QString &CostPattern,
                         bool ColumnCanEdit);
// Fields changed through their pick list only, and the library specialty of a
// sub-spec without its own listing quota.
bool CalcBookCellIsReadOnly(const QString &FieldName, const TCalcBookRowFacts &Row);
// The button of a cell; Style is the column's style, returned where no rule chooses.
TCorvexButtonStyle CalcBookCellButtonStyle(const QString &FieldName, const TCalcBookRowFacts &Row,
                                           TCorvexButtonStyle Style = cgbsAuto);
// The coefficient button: an expression line of a list or quota item summed from at least
// one sub-spec.
bool IsCoefficientButtonCell(const QString &FieldName, const TCalcBookRowFacts &Row);
// The work book cell: on the head row of a list or quota item and on the blank row for new
// items a click, F2 or Enter opens the item's work book.
bool IsWorkBookCell(const QString &FieldName, const TCalcBookRowFacts &Row);
// The pick list of a cell: only head rows offer one. Units are the codes of the option
// "单位列表"; Specialties the navigator's (without "清单" on a sub-spec's row).
QStringList CalcBookPickList(const QString &FieldName, const TCalcBookRowFacts &Row, const QStringList &Units,
                             const QStringList &Specialties);

// ---- Command states --------------------------------------------------------------------

struct TMoveStates
{
    bool Up = false;
    bool Down = false;
    bool operator==(const TMoveStates &) const = default;
};
// "上移" and "下移" by the current row. OtherObject: the row object is of no known kind.
TMoveStates CalcBookMoveStates(const TCalcBookRowFacts &Row, bool OtherObject = false);

struct TPasteStates
{
    bool PasteMenu = false;    // the main window's "粘贴" menu
    bool PasteSubItem = false; // "粘贴子目"
    bool PasteSubSpec = false; // "粘贴子规格"
    bool operator==(const TPasteStates &) const = default;
};
TPasteStates CalcBookPasteStates(const TCalcBookRowFacts &Row, bool ItemClipboardFull, bool SubSpecClipboardFull);

// "剪切" and "复制" of the current row: disabled on a blank row while nothing is checked.
bool CalcBookSelectionActionsEnabled(const TCalcBookRowFacts &Row, bool AnyChecked);

struct TDeleteStates
{
    bool DelSameTypeItems = false; // "actDelSameTypeItems"
    bool DeleteItem = false;       // "actDeleteItem"
    bool operator==(const TDeleteStates &) const = default;
};
// AnyItemChecked: a list or quota item is checked; AnyChecked: an item or sub-spec.
TDeleteStates CalcBookDeleteStates(const TCalcBookRowFacts &Row, bool AnyItemChecked, bool AnyChecked);

// What a key does outside the editor, or in it, by the shortcut table of the grid.
enum class TCalcBookShortcut {
    None,
    CopyText,      // the focused control copies its selected text
    CopyItems,     // "复制子目/子规格"
    CutItems,      // "剪切子目/子规格"
    PasteSubItem,  // "粘贴子目"
    PasteSubSpec,  // "粘贴子规格"
    PasteNothing,  // Ctrl+V where the row takes none of the copied items (or none are copied)
    DeleteItems,   // "删除子目/子规格"
};
// Ctrl+C, Ctrl+X, Ctrl+V and Delete. Outside editor mode Ctrl+X cuts the checked items as
// Ctrl+C copies them; in editor mode the editor keeps cut, paste and delete.
TCalcBookShortcut CalcBookShortcut(int Key, Qt::KeyboardModifiers Modifiers, bool Editing, bool PasteSubItemEnabled,
                                   bool PasteSubSpecEnabled);
