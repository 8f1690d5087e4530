/*
 * Answers, from a TCalcBookRowFacts value and a field name, what a calculation-book cell allows
 * and which commands its row enables. The functions change nothing and call no row object; the one
 * thing they share is the constant column table, so an answer is only as current as the facts
 * passed in. The cell functions start from a column's own setting and apply the row's rules to it.
 * The command functions combine the row's kind with clipboard and check flags, and the two paste
 * flags then steer Ctrl+V in CalcBookShortcut.
 */
#include "unQsCalcBookRules.h"

namespace {

bool IsItemLine(const TCalcBookRowFacts &Row)
{
    // Kind has to be tested along with SubSpec: a blank row leaves SubSpec at its default false
    // and would otherwise pass for an item.
    return Row.Kind == TCalcBookRowFacts::rkLine && !Row.SubSpec;
}

bool IsHead(const TCalcBookRowFacts &Row)
{
    return Row.Kind == TCalcBookRowFacts::rkLine && Row.Head;
}

bool IsBlank(const TCalcBookRowFacts &Row)
{
    return Row.Kind == TCalcBookRowFacts::rkItemBlank || Row.Kind == TCalcBookRowFacts::rkSubSpecBlank;
}

} // namespace

const std::vector<TCalcBookColumnSetting> &CalcBookColumnSettings()
{
    // Built on the first call and kept until the program ends, so the pointers
    // CalcBookColumnSetting hands out stay valid.
    static const std::vector<TCalcBookColumnSetting> Settings = {
        {u"Index", true, ecHead, false, cvimClose, 1},
        {u"ListingCode", true, ecSelectAll, false, cvimClose, 3},
        {u"Selected", true, ecSelectAll, false, cvimClose, 3},
        {u"ItemCode", true, ecHead, true, cvimClose, 5},
        {u"ItemName", true, ecHead, true, cvimOpen, 5},
        {u"Section", true, ecHead, true, cvimOpen, 5},
        {u"WorkBook", false, ecTail, false, cvimClose, 3},
        {u"Symbol", true, ecNone, false, cvimClose, 3},
        {u"Quantity", false, ecHead, false, cvimClose, 5},
        {u"ExprNotain", true, ecHead, false, cvimOpen, 3},
        {u"PreQuantity", true, ecSelectAll, false, cvimDontCare, 3},
        {u"Differential", false, ecNone, false, cvimDontCare, 3},
        {u"Units", true, ecHead, true, cvimOpen, 5},
        {u"SumMode", true, ecSelectAll, false, cvimDontCare, 3},
        {u"QuotaSpec", true, ecSelectAll, true, cvimOpen, 3},
        {u"CalcType", true, ecSelectAll, false, cvimDontCare, 3},
        {u"ImpType", true, ecSelectAll, true, cvimOpen, 3},
    };
    return Settings;
}

const TCalcBookColumnSetting *CalcBookColumnSetting(const QString &FieldName)
{
    for (const TCalcBookColumnSetting &Setting : CalcBookColumnSettings())
        if (FieldName == QStringView(Setting.FieldName))
            return &Setting;
    return nullptr;
}

bool CalcBookCellCanEdit(const QString &FieldName, const TCalcBookRowFacts &Row, const QString &CostPattern,
                         bool ColumnCanEdit)
{
    // The rules below only take editing away: a column passed in as not editable stays so on every
    // row.
    bool CanEdit = ColumnCanEdit;
    // Closed whatever the column says; the table lists Index and ListingCode with CanEdit true,
    // and this test overrides it.
    if (FieldName == u"Index" || FieldName == u"ListingCode" || FieldName == u"WorkBook")
        return false;
    // A code typed into the blank row for items makes the item and is looked up on leaving.
    if (FieldName == u"ItemCode" && !IsHead(Row) && Row.Kind != TCalcBookRowFacts::rkItemBlank)
        CanEdit = false;
    if (FieldName == u"ImpType" && CostPattern != u"清单")
        CanEdit = false;
    // On lines that are not expressions the parity of Position decides: at positions 0 and 2 the
    // fields other than PreQuantity keep their setting, at 1 and 3 every field is closed.
    // Expression lines skip this test.
    if (Row.Kind == TCalcBookRowFacts::rkLine && !Row.IsExpr) {
        if (FieldName == u"PreQuantity")
            CanEdit = false;
        else if (Row.Position % 2 != 0)
            CanEdit = false;
    }
    // The quantity shown in place of an expression is never written into the expression.
    if (FieldName == u"ExprNotain" && Row.Kind == TCalcBookRowFacts::rkLine && Row.ExprReadOnly)
        CanEdit = false;
    return CanEdit;
}

bool CalcBookCellIsReadOnly(const QString &FieldName, const TCalcBookRowFacts &Row)
{
    if (FieldName == u"CalcType" || FieldName == u"SumMode" || FieldName == u"ImpType")
        return true;
    // HasSetListingQuota counts for sub-spec lines only; on an item's line QuotaSpec falls through
    // to false.
    if (FieldName == u"QuotaSpec" && Row.Kind == TCalcBookRowFacts::rkLine && Row.SubSpec)
        return !Row.HasSetListingQuota;
    return false;
}

bool IsCoefficientButtonCell(const QString &FieldName, const TCalcBookRowFacts &Row)
{
    // IsItemLine is needed because a sub-spec's SubSpecCount is that of its owner, which would
    // otherwise put the button on the sub-spec's lines too.
    return FieldName == u"ExprNotain" && IsItemLine(Row) && Row.IsExpr && Row.SubSpecCount >= 1 &&
           Row.SumMode == u"汇总计算";
}

bool IsWorkBookCell(const QString &FieldName, const TCalcBookRowFacts &Row)
{
    // IsHead is also true for the first line of a sub-spec, hence the extra SubSpec test.
    return FieldName == u"WorkBook" && ((IsHead(Row) && !Row.SubSpec) || Row.Kind == TCalcBookRowFacts::rkItemBlank);
}

TCorvexButtonStyle CalcBookCellButtonStyle(const QString &FieldName, const TCalcBookRowFacts &Row,
                                           TCorvexButtonStyle Style)
{
    const bool Head = IsHead(Row);
    if (FieldName == u"Units" && Head)
        return cgbsDropDown;
    // The same flag opens QuotaSpec in CalcBookCellIsReadOnly, so a sub-spec's drop-down there
    // appears exactly when the cell is not read-only.
    if ((FieldName == u"QuotaSpec" || FieldName == u"CalcType") && Head && (!Row.SubSpec || Row.HasSetListingQuota))
        return cgbsDropDown;
    if ((FieldName == u"ImpType" || FieldName == u"SumMode") && Head && !Row.SubSpec)
        return cgbsDropDown;
    if (FieldName == u"Selected" && Head)
        return cgbsCheckBox;
    // Not tied to the head row: an expression line further down the item gets the button as well.
    if (IsCoefficientButtonCell(FieldName, Row))
        return cgbsEllipsis;
    return Style;
}

QStringList CalcBookPickList(const QString &FieldName, const TCalcBookRowFacts &Row, const QStringList &Units,
                             const QStringList &Specialties)
{
    if (!IsHead(Row))
        return {};
    if (FieldName == u"Units")
        return Units;
    if (FieldName == u"QuotaSpec") {
        // Works on a copy, so removing an entry for a sub-spec leaves the caller's list whole.
        QStringList List = Specialties;
        if (Row.SubSpec)
            List.removeAll(QStringLiteral("清单"));
        return List;
    }
    if (FieldName == u"ImpType")
        return {QStringLiteral("清单"), QStringLiteral("定额")};
    if (FieldName == u"SumMode")
        return {QStringLiteral("汇总计算"), QStringLiteral("独立计算")};
    if (FieldName == u"CalcType") {
        if (Row.SubSpec)
            return {};
        // ImpType is compared by its stored code, not by the words the pick list shows; another
        // code, such as "Manual", ends at the empty list below.
        if (Row.ImpType == u"Listing")
            return {QStringLiteral("合价"), QStringLiteral("单价"), QStringLiteral("议价")};
        if (Row.ImpType == u"Quota")
            return {QStringLiteral("合价"), QStringLiteral("议价")};
    }
    return {};
}

TMoveStates CalcBookMoveStates(const TCalcBookRowFacts &Row, bool OtherObject)
{
    if (OtherObject)
        return {true, true};
    if (Row.Kind != TCalcBookRowFacts::rkLine)
        return {false, false};
    // With three children, index 0 gives only Down, index 1 both and index 2 only Up; an only
    // child gives neither. The facts must carry the item's place: left at 0 and 0, they disable
    // both moves.
    const int P = Row.ChildIndex;
    const int N = Row.ChildCount;
    if (P == 0 && N <= 1)
        return {false, false};
    if (P != 0 && P == N - 1)
        return {true, false};
    return {P != 0, true};
}

TPasteStates CalcBookPasteStates(const TCalcBookRowFacts &Row, bool ItemClipboardFull, bool SubSpecClipboardFull)
{
    TPasteStates States;
    const bool SubSpecRow = Row.Kind == TCalcBookRowFacts::rkLine && Row.SubSpec;
    // The clipboards set the states first, then the row's kind takes away what it cannot accept.
    // With only sub-specs copied, an item's line gets the menu and PasteSubSpec, while the blank
    // row for items loses both. With both clipboards full, a sub-spec's line keeps the menu and
    // PasteSubSpec but not PasteSubItem.
    States.PasteMenu = ItemClipboardFull || SubSpecClipboardFull;
    States.PasteSubItem = ItemClipboardFull;
    if (!SubSpecClipboardFull) {
        States.PasteSubSpec = false;
        if (SubSpecRow)
            States.PasteMenu = false;
    } else {
        States.PasteSubSpec = true;
    }
    if (SubSpecRow) {
        States.PasteSubItem = false;
    } else if (Row.Kind == TCalcBookRowFacts::rkItemBlank) {
        States.PasteSubSpec = false;
        if (!ItemClipboardFull && SubSpecClipboardFull)
            States.PasteMenu = false;
    } else if (Row.Kind == TCalcBookRowFacts::rkSubSpecBlank) {
        States.PasteSubItem = false;
        if (!SubSpecClipboardFull)
            States.PasteMenu = false;
    }
    return States;
}

bool CalcBookSelectionActionsEnabled(const TCalcBookRowFacts &Row, bool AnyChecked)
{
    // Only the two blank kinds can disable the actions; a row of kind rkNone answers true.
    return !(IsBlank(Row) && !AnyChecked);
}

TDeleteStates CalcBookDeleteStates(const TCalcBookRowFacts &Row, bool AnyItemChecked, bool AnyChecked)
{
    TDeleteStates States;
    // A sub-spec's line enables DeleteItem but not DelSameTypeItems, which needs an item's line or
    // a checked item.
    States.DelSameTypeItems = AnyItemChecked || IsItemLine(Row);
    States.DeleteItem = AnyChecked || Row.Kind == TCalcBookRowFacts::rkLine;
    return States;
}

TCalcBookShortcut CalcBookShortcut(int Key, Qt::KeyboardModifiers Modifiers, bool Editing, bool PasteSubItemEnabled,
                                   bool PasteSubSpecEnabled)
{
    // Alt or Shift held with Ctrl rules the shortcut out, so Ctrl+Shift+C gives None.
    const bool Ctrl = (Modifiers & Qt::ControlModifier) && !(Modifiers & (Qt::AltModifier | Qt::ShiftModifier));
    if (Ctrl && Key == Qt::Key_C)
        return Editing ? TCalcBookShortcut::CopyText : TCalcBookShortcut::CopyItems;
    if (Ctrl && Key == Qt::Key_X)
        return Editing ? TCalcBookShortcut::None : TCalcBookShortcut::CutItems;
    if (Ctrl && Key == Qt::Key_V && !Editing) {
        // Both flags can be true, as on an item's line with both clipboards full; items then go
        // before sub-specs.
        if (PasteSubItemEnabled)
            return TCalcBookShortcut::PasteSubItem;
        if (PasteSubSpecEnabled)
            return TCalcBookShortcut::PasteSubSpec;
        // Kept apart from None so that the caller can tell a Ctrl+V with nothing to paste from a
        // key that is no shortcut.
        return TCalcBookShortcut::PasteNothing;
    }
    if (Key == Qt::Key_Delete && Modifiers == Qt::NoModifier && !Editing)
        return TCalcBookShortcut::DeleteItems;
    return TCalcBookShortcut::None;
}
