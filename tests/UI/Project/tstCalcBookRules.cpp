/*
 * Checks the rules that turn a field name and the facts of one row into what a cell or command
 * allows: opening, read-only state, button, pick list, moving, pasting, deleting and shortcuts.
 * The helpers at the top build the facts for each kind of row, and the tests hand them straight to
 * the rule functions, so no grid or window is needed. Where many cases share one call they stand
 * in a table with a name for each, and one loop runs them all. The Chinese literals are values the
 * rules are given or return, so they have to match the rules' own text exactly.
 */
#include "unQsCalcBookRules.h"

#include <gtest/gtest.h>

namespace {

using R = TCalcBookRowFacts;

// Rows of the calculation book as the rules see them.
R ItemLine(int Position, bool IsExpr, const QString &ImpType = "Quota")
{
    R Row;
    Row.Kind = R::rkLine;
    Row.Position = Position;
    // Only the expression line at position 1 is the head. ItemLine(3, true) is an expression line
    // but no head, and ItemLine(1, false) is neither, which lets the cases tell these conditions
    // apart.
    Row.Head = IsExpr && Position == 1;
    Row.IsExpr = IsExpr;
    // Four lines give positions 0 to 3: notation at 0 and 2, expressions at 1 and 3.
    Row.ListCount = 4;
    Row.ImpType = ImpType;
    // Independent calculation is the default here, so a test of the coefficient button has to
    // switch the mode, as SummedItem does.
    Row.SumMode = "独立计算";
    Row.ChildCount = 1;
    return Row;
}
R ItemHead(const QString &ImpType = "Quota") { return ItemLine(1, true, ImpType); }
R NotationLine(int Position = 0) { return ItemLine(Position, false); }
R SubSpecHead(bool HasSetListingQuota = false)
{
    // The empty type replaces the default "Quota", so a sub-spec row is not taken for a quota item
    // by its type.
    R Row = ItemHead("");
    Row.SubSpec = true;
    Row.HasSetListingQuota = HasSetListingQuota;
    return Row;
}
// Sets nothing but the kind; position, head and the other facts keep the defaults of the struct.
R Blank(R::TKind Kind)
{
    R Row;
    Row.Kind = Kind;
    return Row;
}
// Meets both item-level conditions of the coefficient button when SubSpecs is above zero: the
// summed mode and at least one sub-spec. Passing 0 leaves the mode set and takes away only the
// second.
R SummedItem(int SubSpecs)
{
    R Row = ItemHead();
    Row.SumMode = "汇总计算";
    Row.SubSpecCount = SubSpecs;
    return Row;
}

// Whether a cell opens depends on the column setting, the row and the cost pattern together. The
// same head row opens "ImpType" under "清单" but not under "定额", and "ItemCode" opens at position 1
// but not at position 3, although both are expression lines.
TEST(CalcBookRules, CellCanEdit)
{
    struct TCase
    {
        const char *Name;
        QString Field;
        R Row;
        QString CostPattern;
        bool Expected;
    } Cases[] = {
        {"index never", "Index", ItemHead(), "清单", false},
        {"listing code never", "ListingCode", ItemHead(), "清单", false},
        {"work book never", "WorkBook", ItemHead(), "清单", false},
        {"item code on a head row", "ItemCode", ItemHead(), "清单", true},
        {"item code on a notation row", "ItemCode", NotationLine(0), "清单", false},
        {"item code on a further expression row", "ItemCode", ItemLine(3, true), "清单", false},
        {"item code on the blank row for items", "ItemCode", Blank(R::rkItemBlank), "清单", true},
        {"imp type with bill pricing", "ImpType", ItemHead(), "清单", true},
        {"imp type with quota pricing", "ImpType", ItemHead(), "定额", false},
        {"item name on a notation row", "ItemName", NotationLine(0), "清单", true},
        {"item name on an odd row without text", "ItemName", ItemLine(1, false), "清单", false},
        {"pre-quantity on a notation row", "PreQuantity", NotationLine(0), "清单", false},
        {"pre-quantity on an expression row", "PreQuantity", ItemHead(), "清单", true},
        {"expression on a notation row", "ExprNotain", NotationLine(2), "清单", true},
        {"expression on an expression row", "ExprNotain", ItemLine(3, true), "清单", true},
        {"symbol on a head row", "Symbol", ItemHead(), "清单", true},
        // A name typed there makes the new item that defines it.
        {"symbol on the blank row for items", "Symbol", Blank(R::rkItemBlank), "清单", true},
        {"symbol on the blank row for sub-specs", "Symbol", Blank(R::rkSubSpecBlank), "清单", true},
        {"expression on the blank row", "ExprNotain", Blank(R::rkItemBlank), "清单", true},
    };
    for (const TCase &Case : Cases) {
        // All cases fail at the same source line, so the trace is what names the case in the
        // message.
        SCOPED_TRACE(Case.Name);
        const TCalcBookColumnSetting *Setting = CalcBookColumnSetting(Case.Field);
        // An unknown field gives null and the next line reads through the pointer, so this has to
        // stop the test; the cases after it are then not run.
        ASSERT_NE(Setting, nullptr);
        EXPECT_EQ(CalcBookCellCanEdit(Case.Field, Case.Row, Case.CostPattern, Setting->CanEdit), Case.Expected);
    }
    // A column the grid made read-only stays so.
    EXPECT_FALSE(CalcBookCellCanEdit("Quantity", ItemHead(), "清单", CalcBookColumnSetting("Quantity")->CanEdit));
}

// Read-only is a separate question from whether a cell opens or has a button: "ImpType" on an item
// head is read-only here, yet it has a drop-down and CellCanEdit lets it open under "清单".
TEST(CalcBookRules, ReadOnlyAndButtons)
{
    EXPECT_TRUE(CalcBookCellIsReadOnly("CalcType", ItemHead()));
    EXPECT_TRUE(CalcBookCellIsReadOnly("SumMode", ItemHead()));
    EXPECT_TRUE(CalcBookCellIsReadOnly("ImpType", ItemHead()));
    EXPECT_FALSE(CalcBookCellIsReadOnly("QuotaSpec", ItemHead()));
    // For a sub-spec, HasSetListingQuota decides. While it is false the quota spec is read-only
    // and has no drop-down; an item row does not need the flag.
    EXPECT_TRUE(CalcBookCellIsReadOnly("QuotaSpec", SubSpecHead(false)));
    EXPECT_FALSE(CalcBookCellIsReadOnly("QuotaSpec", SubSpecHead(true)));

    // The ellipsis on "ExprNotain" needs an expression line of an item, not a sub-spec, in summed
    // mode with at least one sub-spec. The cgbsAuto cases for that field each break one of these
    // conditions, so a failure points at the condition that was lost. The head is not required:
    // position 3 has the button too. The lambdas are called on the spot and return a changed copy
    // of a helper's row.
    struct TCase
    {
        const char *Name;
        QString Field;
        R Row;
        TCorvexButtonStyle Expected;
    } Cases[] = {
        {"units on a head row", "Units", ItemHead(), cgbsDropDown},
        {"units on a notation row", "Units", NotationLine(), cgbsAuto},
        {"units on a sub-spec head", "Units", SubSpecHead(), cgbsDropDown},
        {"quota spec of an item", "QuotaSpec", ItemHead(), cgbsDropDown},
        {"quota spec of a sub-spec without its quota", "QuotaSpec", SubSpecHead(false), cgbsAuto},
        {"calc type of a sub-spec with its quota", "CalcType", SubSpecHead(true), cgbsDropDown},
        {"imp type of an item", "ImpType", ItemHead(), cgbsDropDown},
        {"sum mode of a sub-spec", "SumMode", SubSpecHead(true), cgbsAuto},
        {"selected on a head row", "Selected", ItemHead(), cgbsCheckBox},
        {"selected on the blank row", "Selected", Blank(R::rkItemBlank), cgbsAuto},
        {"coefficient on a summed item", "ExprNotain", SummedItem(1), cgbsEllipsis},
        {"coefficient on a further expression row", "ExprNotain",
         [] { R Row = SummedItem(2); Row.Position = 3; Row.Head = false; return Row; }(), cgbsEllipsis},
        {"no coefficient without sub-specs", "ExprNotain", SummedItem(0), cgbsAuto},
        {"no coefficient on an independent item", "ExprNotain",
         [] { R Row = SummedItem(2); Row.SumMode = "独立计算"; return Row; }(), cgbsAuto},
        {"no coefficient on a notation row", "ExprNotain",
         [] { R Row = SummedItem(2); Row.IsExpr = false; Row.Position = 0; return Row; }(), cgbsAuto},
        {"no coefficient on a sub-spec", "ExprNotain",
         [] { R Row = SummedItem(2); Row.SubSpec = true; return Row; }(), cgbsAuto},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CalcBookCellButtonStyle(Case.Field, Case.Row), Case.Expected);
    }
}

TEST(CalcBookRules, PickLists)
{
    // These two lists are passed in and come back for "Units" and "QuotaSpec"; the lists expected
    // for the other fields are not taken from them.
    const QStringList Units = {"m", "m2", "m3"};
    const QStringList Specialties = {"清单", "建筑", "装饰"};
    EXPECT_EQ(CalcBookPickList("Units", ItemHead(), Units, Specialties), Units);
    EXPECT_TRUE(CalcBookPickList("Units", NotationLine(), Units, Specialties).isEmpty());
    EXPECT_EQ(CalcBookPickList("QuotaSpec", ItemHead(), Units, Specialties), Specialties);
    // A sub-spec is not offered "清单": of the three specialties passed in, the last two remain, in
    // their order.
    EXPECT_EQ(CalcBookPickList("QuotaSpec", SubSpecHead(true), Units, Specialties), QStringList({"建筑", "装饰"}));
    EXPECT_EQ(CalcBookPickList("ImpType", ItemHead(), Units, Specialties), QStringList({"清单", "定额"}));
    EXPECT_EQ(CalcBookPickList("SumMode", ItemHead(), Units, Specialties), QStringList({"汇总计算", "独立计算"}));
    // The calculation types follow the item's type: three for "Listing", two for "Quota", which
    // lacks "单价", and none for "Manual".
    EXPECT_EQ(CalcBookPickList("CalcType", ItemHead("Listing"), Units, Specialties),
              QStringList({"合价", "单价", "议价"}));
    EXPECT_EQ(CalcBookPickList("CalcType", ItemHead("Quota"), Units, Specialties), QStringList({"合价", "议价"}));
    EXPECT_TRUE(CalcBookPickList("CalcType", ItemHead("Manual"), Units, Specialties).isEmpty());
    // A field without a list gives an empty list, and so does a blank row even for a field that
    // has one.
    EXPECT_TRUE(CalcBookPickList("ItemName", ItemHead(), Units, Specialties).isEmpty());
    EXPECT_TRUE(CalcBookPickList("Units", Blank(R::rkItemBlank), Units, Specialties).isEmpty());
}

TEST(CalcBookRules, ColumnSettingsTable)
{
    // The exact count makes this test fail when a column is added or removed, so the number has to
    // change along with the table.
    EXPECT_EQ(CalcBookColumnSettings().size(), 17u);
    const TCalcBookColumnSetting *Expr = CalcBookColumnSetting("ExprNotain");
    ASSERT_NE(Expr, nullptr);
    EXPECT_TRUE(Expr->CanEdit);
    EXPECT_EQ(Expr->EditorCaret, ecHead);
    EXPECT_EQ(Expr->ImeMode, cvimOpen);
    EXPECT_FALSE(Expr->OwnIme);
    const TCalcBookColumnSetting *Code = CalcBookColumnSetting("ItemCode");
    ASSERT_NE(Code, nullptr);
    // "ItemCode" is the opposite of the expression column above: it has its own input-method
    // setting and keeps the input method closed, where "ExprNotain" opens it.
    EXPECT_TRUE(Code->OwnIme);
    EXPECT_EQ(Code->ImeMode, cvimClose);
    EXPECT_EQ(Code->PickListRows, 5);
    EXPECT_FALSE(CalcBookColumnSetting("WorkBook")->CanEdit);
    EXPECT_EQ(CalcBookColumnSetting("Symbol")->EditorCaret, ecNone);
    // Null is the answer for an unknown field, so callers have to check before they read a
    // setting.
    EXPECT_EQ(CalcBookColumnSetting("Nothing"), nullptr);
}

// Up needs a sibling before the row and down needs one after it. With ChildCount 3, index 0 gives
// {false, true}, index 1 gives {true, true} and index 2 gives {true, false}; a lone child can do
// neither. The Other flag enables both even with default row facts.
TEST(CalcBookCommandStates, MoveUpAndDown)
{
    struct TCase
    {
        const char *Name;
        R Row;
        bool Other;
        TMoveStates Expected;
    } Cases[] = {
        {"no row", R(), false, {false, false}},
        {"blank row", Blank(R::rkItemBlank), false, {false, false}},
        {"only child", [] { R Row = ItemHead(); Row.ChildIndex = 0; Row.ChildCount = 1; return Row; }(), false,
         {false, false}},
        {"first of three", [] { R Row = ItemHead(); Row.ChildIndex = 0; Row.ChildCount = 3; return Row; }(), false,
         {false, true}},
        {"middle of three", [] { R Row = ItemHead(); Row.ChildIndex = 1; Row.ChildCount = 3; return Row; }(), false,
         {true, true}},
        {"last of three", [] { R Row = ItemHead(); Row.ChildIndex = 2; Row.ChildCount = 3; return Row; }(), false,
         {true, false}},
        {"other object", R(), true, {true, true}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CalcBookMoveStates(Case.Row, Case.Other), Case.Expected);
    }
}

// An item row takes items and sub-specs, a sub-spec row takes only sub-specs, and each blank row
// takes only its own kind. The menu state is true exactly when one of the other two is: with both
// kinds available, the blank row for items gives {true, true, false}, but with sub-specs alone it
// gives all false.
TEST(CalcBookCommandStates, Paste)
{
    struct TCase
    {
        const char *Name;
        R Row;
        bool Items;
        bool SubSpecs;
        TPasteStates Expected; // menu, sub-item, sub-spec
    } Cases[] = {
        {"item row, both empty", ItemHead(), false, false, {false, false, false}},
        {"item row, items", ItemHead(), true, false, {true, true, false}},
        {"item row, sub-specs", ItemHead(), false, true, {true, false, true}},
        {"item row, both", ItemHead(), true, true, {true, true, true}},
        {"sub-spec row, items", SubSpecHead(), true, false, {false, false, false}},
        {"sub-spec row, sub-specs", SubSpecHead(), false, true, {true, false, true}},
        {"item blank, sub-specs only", Blank(R::rkItemBlank), false, true, {false, false, false}},
        {"item blank, both", Blank(R::rkItemBlank), true, true, {true, true, false}},
        {"sub-spec blank, items only", Blank(R::rkSubSpecBlank), true, false, {false, false, false}},
        {"sub-spec blank, both", Blank(R::rkSubSpecBlank), true, true, {true, false, true}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CalcBookPasteStates(Case.Row, Case.Items, Case.SubSpecs), Case.Expected);
    }
}

TEST(CalcBookCommandStates, SelectionAndDelete)
{
    EXPECT_TRUE(CalcBookSelectionActionsEnabled(ItemHead(), false));
    EXPECT_FALSE(CalcBookSelectionActionsEnabled(Blank(R::rkItemBlank), false));
    // The second argument is enough by itself to enable the actions on a blank row, which
    // otherwise has nothing to act on.
    EXPECT_TRUE(CalcBookSelectionActionsEnabled(Blank(R::rkItemBlank), true));
    EXPECT_FALSE(CalcBookSelectionActionsEnabled(Blank(R::rkSubSpecBlank), false));

    // The extra parentheses are needed: the preprocessor would otherwise split the macro argument
    // at the comma inside the braces. With both flags false the row alone decides, and an item
    // allows both deletions while a sub-spec allows only the second.
    EXPECT_EQ(CalcBookDeleteStates(ItemHead(), false, false), (TDeleteStates{true, true}));
    EXPECT_EQ(CalcBookDeleteStates(SubSpecHead(), false, false), (TDeleteStates{false, true}));
    EXPECT_EQ(CalcBookDeleteStates(Blank(R::rkItemBlank), false, false), (TDeleteStates{false, false}));
    EXPECT_EQ(CalcBookDeleteStates(Blank(R::rkItemBlank), true, true), (TDeleteStates{true, true}));
    // A blank row adds nothing of its own, so the flags come through unchanged: false and true
    // give {false, true}.
    EXPECT_EQ(CalcBookDeleteStates(Blank(R::rkItemBlank), false, true), (TDeleteStates{false, true}));
}

// Editing is decisive: cut, paste and delete then give None so the editor handles them, while copy
// gives CopyText. Outside the editor items win over sub-specs, so Ctrl+V with both flags set gives
// PasteSubItem. PasteNothing differs from None in that the key still counts as a paste shortcut.
// Delete works without a modifier, but C needs Ctrl.
TEST(CalcBookCommandStates, Shortcuts)
{
    using S = TCalcBookShortcut;
    const auto Ctrl = Qt::ControlModifier;
    struct TCase
    {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        bool Editing;
        bool PasteItems;
        bool PasteSpecs;
        S Expected;
    } Cases[] = {
        {"copy text while editing", Qt::Key_C, Ctrl, true, false, false, S::CopyText},
        {"copy items", Qt::Key_C, Ctrl, false, false, false, S::CopyItems},
        {"cut items outside the editor", Qt::Key_X, Ctrl, false, false, false, S::CutItems},
        {"the editor cuts by itself", Qt::Key_X, Ctrl, true, false, false, S::None},
        {"paste items first", Qt::Key_V, Ctrl, false, true, true, S::PasteSubItem},
        {"paste sub-specs next", Qt::Key_V, Ctrl, false, false, true, S::PasteSubSpec},
        {"nothing to paste", Qt::Key_V, Ctrl, false, false, false, S::PasteNothing},
        {"the editor pastes by itself", Qt::Key_V, Ctrl, true, true, true, S::None},
        {"delete items", Qt::Key_Delete, Qt::NoModifier, false, false, false, S::DeleteItems},
        {"delete in the editor", Qt::Key_Delete, Qt::NoModifier, true, false, false, S::None},
        {"plain c", Qt::Key_C, Qt::NoModifier, false, false, false, S::None},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CalcBookShortcut(Case.Key, Case.Mods, Case.Editing, Case.PasteItems, Case.PasteSpecs),
                  Case.Expected);
    }
}

} // namespace
