/*
 * Checks which rows the plain and the composite data view build from a list or a tree, in what
 * order, and what remains of them after a failure. A typical test sets up TTestRow objects, hands
 * them to a view with SetDataObject, calls Rebuild and compares RowCodes of the view with a
 * space-separated text of codes. Rebuild has to follow SetDataObject, because setting the object
 * alone leaves the old rows in place. Filters go into OnRowFilter before the rebuild that should
 * meet them. The tests between the two views change rows already built, by index or by object.
 */
#include "tstGridModel.h"
#include "unCompDataView.h"
#include "unPlainDataView.h"
#include "unQsError.h"

#include <gtest/gtest.h>

namespace {

QStringList Split(const char *codes)
{
    // An empty text gives an empty list and not a list holding one empty code, so "" can stand for
    // no items, no refusals or no expected rows.
    return QString::fromUtf8(codes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A filter that refuses the rows whose codes (as RowCodes writes them) are listed.
TRowFilterEvent Refusing(const QStringList &refused)
{
    // The list is captured by value, because callers pass a temporary that is gone when Rebuild
    // runs the filter. For a row not listed, Accept keeps the value the view passed in.
    return [refused](TObject *Obj, bool &Accept) {
        if (refused.contains(RowCode(Obj)))
            Accept = false;
    };
}

} // namespace

// ---- The plain view ---------------------------------------------------------------------

struct TPlainCase
{
    // Becomes the last part of the test's name, so it may hold neither spaces nor punctuation.
    const char *Name;
    const char *Items;        // codes of the list's items; "-" stands for a null item
    int Creator;              // 0 none offered, 1 a creator object, 2 the list answers null
    bool ShowCreatorRow;
    const char *Refused;      // codes the filter refuses ("+L" is the list's creator)
    const char *Expected;
};

class PlainViewRows : public ::testing::TestWithParam<TPlainCase>
{
};

TEST_P(PlainViewRows, ListsTheAcceptedItemsThenTheCreator)
{
    const TPlainCase &c = GetParam();
    TTestRow list(QStringLiteral("L"));
    for (const QString &code : Split(c.Items)) {
        if (code == QLatin1String("-"))
            list.Add(nullptr);
        else
            list.AddRow(code);
    }
    // For 0 and 2 nothing is made, and GetCreator of the list answers null.
    if (c.Creator == 1)
        list.MakeCreator();

    TPlainDataView view;
    view.SetShowCreatorRow(c.ShowCreatorRow);
    // An empty Refused leaves OnRowFilter unset, so these cases show what the view accepts by
    // itself.
    if (*c.Refused)
        view.OnRowFilter = Refusing(Split(c.Refused));
    view.SetDataObject(&list);
    EXPECT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(RowCodes(view), Split(c.Expected));
}

// The creator row is offered to the filter like an item, but after the items. With "a b c" and "b"
// refused, a and c are taken, then the creator, which gives "a c +L"; with "+L" refused the three
// items stay alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainViewRows,
    ::testing::Values(TPlainCase{"ItemsOnly", "a b c", 1, false, "", "a b c"},
                      TPlainCase{"CreatorLast", "a b c", 1, true, "", "a b c +L"},
                      TPlainCase{"FilterRefusesCreator", "a b c", 1, true, "+L", "a b c"},
                      TPlainCase{"FilterRefusesItem", "a b c", 1, true, "b", "a c +L"},
                      TPlainCase{"NullItemsSkipped", "a - c", 0, false, "", "a c"},
                      TPlainCase{"NullCreatorGivesNoRow", "a b", 2, true, "", "a b"},
                      TPlainCase{"EmptyListShowsOnlyCreator", "", 1, true, "", "+L"}),
    [](const ::testing::TestParamInfo<TPlainCase> &info) { return std::string(info.param.Name); });

TEST(PlainView, ListWithoutCreatorSupportShowsNoCreatorRow)
{
    // A plain TQsBaseItemList lacks the ICreatorSupport that TTestRow adds, so ShowCreatorRow
    // finds nothing to ask for a creator.
    TQsBaseItemList list;
    TTestRow a(QStringLiteral("a"));
    list.Add(&a);
    TPlainDataView view;
    view.SetShowCreatorRow(true);
    view.SetDataObject(&list);
    EXPECT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(RowCodes(view), Split("a"));
}

TEST(PlainView, FilterMayAcceptANullItem)
{
    TTestRow list(QStringLiteral("L"));
    list.AddRow(QStringLiteral("a"));
    list.Add(nullptr);
    TPlainDataView view;
    // The filter is called for null items too and has the last word: a null is refused unless the
    // filter sets Accept. A filter that reads Obj must therefore be ready for null.
    view.OnRowFilter = [](TObject *, bool &Accept) { Accept = true; };
    view.SetDataObject(&list);
    EXPECT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(RowCodes(view), Split("a -"));
    EXPECT_EQ(view.IndexOf(nullptr), 1);
}

TEST(PlainView, DataObjectWithoutListGivesNoRows)
{
    TTestRow list(QStringLiteral("L"));
    list.AddRow(QStringLiteral("a"));
    TPlainDataView view;
    view.SetShowCreatorRow(true);
    view.SetDataObject(&list);
    // Rows must exist at this point, or the zero counts below would not show that a failed rebuild
    // drops them.
    ASSERT_EQ(view.Rebuild(), 0);

    TBareObject bare;
    view.SetDataObject(&bare);
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);

    view.SetDataObject(nullptr);
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);
}

TEST(PlainView, ExceptionWhileRebuildingEmptiesTheRows)
{
    TTestRow list(QStringLiteral("L"));
    list.AddRow(QStringLiteral("a"));
    list.AddRow(QStringLiteral("b"));
    list.MakeCreator();
    TPlainDataView view;
    view.SetShowCreatorRow(true);
    view.SetDataObject(&list);
    ASSERT_EQ(view.Rebuild(), 0);
    ASSERT_EQ(view.GetRowCount(), 3);

    // The two codes raise at different stages: "b" when one item has already been taken, "+L" when
    // the items are done and the creator's turn has come.
    for (const char *failing : {"b", "+L"}) {
        SCOPED_TRACE(failing);
        const QString code = QString::fromUtf8(failing);
        view.OnRowFilter = [code](TObject *Obj, bool &) {
            if (RowCode(Obj) == code)
                throw EQsError(QStringLiteral("过滤失败"));
        };
        // The plain view turns the exception into -1 and drops the rows, whereas the composite
        // view lets it through and keeps them.
        EXPECT_EQ(view.Rebuild(), -1);
        EXPECT_EQ(view.GetRowCount(), 0);
        view.OnRowFilter = nullptr;
        // Brings the three rows back, so the next pass again has something to lose.
        ASSERT_EQ(view.Rebuild(), 0);
    }
}

TEST(PlainView, SettingTheDataObjectAloneKeepsTheRows)
{
    TTestRow first(QStringLiteral("F"));
    first.AddRow(QStringLiteral("a"));
    first.AddRow(QStringLiteral("b"));
    TTestRow second(QStringLiteral("S"));
    second.AddRow(QStringLiteral("x"));

    TPlainDataView view;
    view.SetDataObject(&first);
    view.Rebuild();
    // Until the next Rebuild the rows still point at the children of first, which must stay alive
    // that long.
    view.SetDataObject(&second);
    EXPECT_EQ(view.GetDataObject(), &second);
    EXPECT_EQ(RowCodes(view), Split("a b"));
    view.Rebuild();
    EXPECT_EQ(RowCodes(view), Split("x"));
}

TEST(PlainView, NameDescriptionAndUpdate)
{
    TPlainDataView plain;
    TCompDataView comp;
    EXPECT_EQ(plain.GetViewName(), QStringLiteral("TPlainDataView"));
    EXPECT_EQ(comp.GetViewName(), QStringLiteral("TCompDataView"));
    // Starts non-empty, so the check shows that the view clears the text rather than leaving it
    // alone.
    QString text = QStringLiteral("x");
    plain.GetViewDescription(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(plain.UpdateView(), 0);
    EXPECT_EQ(plain.GetObject(), &plain);
}

// ---- Row list operations ----------------------------------------------------------------

class RowListOps : public ThreeRowsView
{
protected:
    // Not a child of List, so a Rebuild of View drops it again.
    TTestRow Extra{QStringLiteral("x")};
};

TEST_F(RowListOps, InsertPlacesOrAppends)
{
    struct TCase
    {
        int Index;
        const char *Expected;
    };
    // With three rows, 0 and 2 place the new row before the one that stood there; -1, the row
    // count 3 and the larger 7 append it.
    for (const TCase &c : {TCase{0, "x a b c"}, TCase{2, "a b x c"}, TCase{-1, "a b c x"}, TCase{3, "a b c x"},
                           TCase{7, "a b c x"}}) {
        SCOPED_TRACE(c.Index);
        View.Rebuild();
        EXPECT_EQ(View.Insert(c.Index, &Extra), 0);
        EXPECT_EQ(RowCodes(View), Split(c.Expected));
    }
}

TEST_F(RowListOps, MoveChecksBothIndexesInOrder)
{
    struct TCase
    {
        int Cur;
        int New;
        int Result;
        const char *Expected;
    };
    // A bad Cur gives -1 and a bad New gives -2. Cur is tested first, so -1 to 9 answers -1. New
    // is the row's place after the move: taking a from "a b c" leaves "b c", and putting it at 2
    // gives "b c a". Equal indexes succeed and change nothing.
    for (const TCase &c : {TCase{2, 2, 0, "a b c"}, TCase{5, 0, -1, "a b c"}, TCase{0, 5, -2, "a b c"},
                           TCase{-1, 9, -1, "a b c"}, TCase{0, 2, 0, "b c a"}, TCase{2, 0, 0, "c a b"},
                           TCase{1, 2, 0, "a c b"}}) {
        SCOPED_TRACE(testing::Message() << c.Cur << "->" << c.New);
        // Restores "a b c", so that a case does not start from the order the last one left.
        View.Rebuild();
        EXPECT_EQ(View.Move(c.Cur, c.New), c.Result);
        EXPECT_EQ(RowCodes(View), Split(c.Expected));
    }
}

TEST_F(RowListOps, DeleteRemoveIndexOfAndClear)
{
    TObject *b = List.GetItem(1);
    EXPECT_EQ(View.IndexOf(b), 1);
    EXPECT_EQ(View.IndexOf(&Extra), -1);
    EXPECT_EQ(View.Delete(3), -1);
    EXPECT_EQ(View.Delete(-1), -1);
    EXPECT_EQ(View.Remove(&Extra), -1);
    // Remove answers the index the row had, here 1, or -1 if it is absent; Delete answers 0 on
    // success.
    EXPECT_EQ(View.Remove(b), 1);
    EXPECT_EQ(RowCodes(View), Split("a c"));
    EXPECT_EQ(View.Delete(0), 0);
    EXPECT_EQ(RowCodes(View), Split("c"));
    // The plain view never owns its rows: the business objects stay with their list.
    EXPECT_EQ(List.Count(), 3);
    View.Clear();
    EXPECT_EQ(View.GetRowCount(), 0);
    // An index past the end gives null and does not raise.
    EXPECT_EQ(View.GetRowObject(0), nullptr);
    EXPECT_EQ(List.Row(2)->GetCode(), QStringLiteral("c"));
}

// ---- The composite view -----------------------------------------------------------------

// root (creator +root)
//   a (creator +a): a1, a2 (a2 holds a21)
//   b: b1
struct TCompCase
{
    const char *Name;
    const char *Collapsed;    // codes of the collapsed nodes; every other node is expanded
    const char *Refused;
    const char *Expected;
};

class CompViewRows : public ::testing::TestWithParam<TCompCase>
{
};

TEST_P(CompViewRows, ListsTheTreeInPreOrder)
{
    const TCompCase &c = GetParam();
    TTestRow root(QStringLiteral("root"));
    root.MakeCreator();
    TTestRow *a = root.AddRow(QStringLiteral("a"));
    a->MakeCreator();
    a->AddRow(QStringLiteral("a1"));
    // AddRow returns the new child, so the chained call puts a21 below a2 and not beside it.
    a->AddRow(QStringLiteral("a2"))->AddRow(QStringLiteral("a21"));
    root.AddRow(QStringLiteral("b"))->AddRow(QStringLiteral("b1"));

    const QStringList collapsed = Split(c.Collapsed);
    // A std::function, because the lambda has to call itself by name. The walk goes on below a
    // collapsed node, so deeper codes can be named as well.
    std::function<void(TTestRow *)> apply = [&](TTestRow *node) {
        if (collapsed.contains(node->GetCode()))
            node->Collapse(false);
        for (int i = 0; i < node->Count(); ++i)
            apply(node->Row(i));
    };
    apply(&root);

    TCompDataView view;
    if (*c.Refused)
        view.OnRowFilter = Refusing(Split(c.Refused));
    view.SetDataObject(&root);
    EXPECT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(RowCodes(view), Split(c.Expected));
}

// A node comes before its children, and its creator row closes its block: +a follows a21 and
// stands before b. Collapsing a node hides its children and its creator row, but just where the
// node has a row itself. So with a both collapsed and refused, a1, a2, a21 and +a still appear,
// while a collapsed a that is accepted gives a single row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompViewRows,
    ::testing::Values(
        TCompCase{"CollapsedRootAlone", "root", "", "root"},
        TCompCase{"AllExpanded", "", "", "root a a1 a2 a21 +a b b1 +root"},
        TCompCase{"CollapsedChildren", "a b", "", "root a b +root"},
        TCompCase{"RefusedRootIsWalkedThrough", "root a b", "root", "a b +root"},
        TCompCase{"RefusedCollapsedNodeShowsItsChildren", "a", "a", "root a1 a2 a21 +a b b1 +root"},
        TCompCase{"RefusedCreator", "", "+a +root", "root a a1 a2 a21 b b1"},
        TCompCase{"CollapsedInnerNode", "a2", "", "root a a1 a2 +a b b1 +root"}),
    [](const ::testing::TestParamInfo<TCompCase> &info) { return std::string(info.param.Name); });

TEST(CompView, WithoutDataObjectGivesNoRows)
{
    TTestRow root(QStringLiteral("root"));
    TCompDataView view;
    view.SetDataObject(&root);
    ASSERT_EQ(view.Rebuild(), 0);
    // The data object itself is a row here, unlike in the plain view, so a root without children
    // gives one row.
    ASSERT_EQ(view.GetRowCount(), 1);
    view.SetDataObject(nullptr);
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);
}

TEST(CompView, ObjectWithoutTreeOperationsIsASingleRow)
{
    TBareObject bare;
    TCompDataView view;
    view.SetDataObject(&bare);
    // The plain view answers -1 for the same kind of object.
    EXPECT_EQ(view.Rebuild(), 0);
    ASSERT_EQ(view.GetRowCount(), 1);
    EXPECT_EQ(view.GetRowObject(0), &bare);
}

TEST(CompView, ExceptionWhileRebuildingKeepsThePreviousRows)
{
    TTestRow root(QStringLiteral("root"));
    root.AddRow(QStringLiteral("a"));
    root.AddRow(QStringLiteral("b"));
    TCompDataView view;
    view.SetDataObject(&root);
    ASSERT_EQ(view.Rebuild(), 0);
    // Added after the first rebuild, so the old rows "root a b" differ from a finished new list,
    // which would have c, and from one broken off at b, which would stop at "root a".
    root.AddRow(QStringLiteral("c"));

    view.OnRowFilter = [](TObject *Obj, bool &) {
        if (RowCode(Obj) == QLatin1String("b"))
            throw EQsError(QStringLiteral("过滤失败"));
    };
    try {
        view.Rebuild();
        FAIL() << "the filter's exception must reach the caller";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("过滤失败"));
    }
    EXPECT_EQ(RowCodes(view), Split("root a b"));
}
