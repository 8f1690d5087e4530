#include "tstQsItemTree.h"
#include "unQsProjectCommands.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace QsItemTree;
using K = TQsRowKind;

// The enabled entries by short names: R refresh, AI/II add/insert item, AS/IS add/insert
// sub-spec, D delete, DS delete same kind, C copy, X cut, PM the paste sub-menu, PI/PS paste
// item / sub-spec.
TQsItemMenuState On(const QStringList &Names)
{
    TQsItemMenuState s;
    const std::pair<const char *, bool TQsItemMenuState::*> fields[] = {
        {"R", &TQsItemMenuState::Refresh},     {"AI", &TQsItemMenuState::AddSubItem},
        {"II", &TQsItemMenuState::InsertSubItem}, {"AS", &TQsItemMenuState::AddSubSpec},
        {"IS", &TQsItemMenuState::InsertSubSpec}, {"D", &TQsItemMenuState::Delete},
        {"DS", &TQsItemMenuState::DelSameType},  {"C", &TQsItemMenuState::Copy},
        {"X", &TQsItemMenuState::Cut},          {"PM", &TQsItemMenuState::PasteMenu},
        {"PI", &TQsItemMenuState::PasteSubItem}, {"PS", &TQsItemMenuState::PasteSubSpec}};
    for (const auto &[name, field] : fields)
        s.*field = Names.contains(QString::fromLatin1(name));
    return s;
}

QStringList Names(const TQsItemMenuState &S)
{
    QStringList names;
    for (const auto &[name, on] : std::initializer_list<std::pair<const char *, bool>>{
             {"R", S.Refresh}, {"AI", S.AddSubItem}, {"II", S.InsertSubItem}, {"AS", S.AddSubSpec},
             {"IS", S.InsertSubSpec}, {"D", S.Delete}, {"DS", S.DelSameType}, {"C", S.Copy}, {"X", S.Cut},
             {"PM", S.PasteMenu}, {"PI", S.PasteSubItem}, {"PS", S.PasteSubSpec}})
        if (on)
            names << QString::fromLatin1(name);
    return names;
}

TEST(ProjectCommands, ItemMenuRulesByRowKindClipboardsAndTicks)
{
    struct Case { const char *name; TQsItemMenuInput in; QStringList on; };
    // in: shown section, current row, item ticked, anything ticked, item clip, spec clip
    const Case cases[] = {
        {"no shown sub-section", {false, K::SubItem, true, true, true, true}, {}},
        {"empty book, nothing copied", {true, K::None, false, false, false, false}, {"R", "AI", "II"}},
        {"no current row, items copied", {true, K::None, false, false, true, false}, {"R", "AI", "II", "PM", "PI"}},
        {"on an item, nothing copied", {true, K::SubItem, false, false, false, false},
         {"R", "AI", "II", "AS", "IS", "D", "DS", "C", "X"}},
        {"on an item, both copied", {true, K::SubItem, false, false, true, true},
         {"R", "AI", "II", "AS", "IS", "D", "DS", "C", "X", "PM", "PI", "PS"}},
        {"on a sub-spec, items copied", {true, K::SubSpec, false, false, true, false},
         {"R", "AI", "II", "AS", "IS", "D", "C", "X"}},
        {"on a sub-spec, sub-specs copied", {true, K::SubSpec, false, false, false, true},
         {"R", "AI", "II", "AS", "IS", "D", "C", "X", "PM", "PS"}},
        {"on a sub-spec with an item ticked", {true, K::SubSpec, true, true, false, false},
         {"R", "AI", "II", "AS", "IS", "D", "DS", "C", "X"}},
        {"item creator, only sub-specs copied", {true, K::SubItemCreator, false, false, false, true},
         {"R", "AI", "II", "C", "X"}},
        {"item creator, items copied", {true, K::SubItemCreator, false, false, true, true},
         {"R", "AI", "II", "C", "X", "PM", "PI"}},
        {"item creator with a sub-spec ticked", {true, K::SubItemCreator, false, true, false, false},
         {"R", "AI", "II", "D", "C", "X"}},
        {"sub-spec creator, nothing copied", {true, K::SubSpecCreator, false, false, true, false},
         {"R", "AI", "II", "AS", "IS", "C", "X"}},
        {"sub-spec creator, sub-specs copied", {true, K::SubSpecCreator, false, false, false, true},
         {"R", "AI", "II", "AS", "IS", "C", "X", "PM", "PS"}},
        {"sub-spec creator, an item ticked", {true, K::SubSpecCreator, true, true, false, false},
         {"R", "AI", "II", "AS", "IS", "D", "DS", "C", "X"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Names(ItemMenuRules(c.in)), Names(On(c.on))) << c.name;
}

TEST(ProjectCommands, SectionMenuRulesByNode)
{
    struct Case { const char *name; TQsNodeKind node; bool clip; TQsSectionMenuState out; };
    const Case cases[] = {
        {"project, nothing copied", TQsNodeKind::Project, false, {true, false, false, true}},
        {"project, a section copied", TQsNodeKind::Project, true, {true, false, true, true}},
        {"sub-section", TQsNodeKind::SubSection, true, {true, true, true, true}},
        {"list item hides all", TQsNodeKind::ListItem, true, {false, false, true, true}},
        {"no node leaves them", TQsNodeKind::None, false, {false, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(SectionMenuRules(c.node, c.clip) == c.out) << c.name;
}

// L1 with sub-specs S1 and S2, Q1, L2; each item shown on two display rows, with the creator
// rows (null) after the sub-specs and at the end.
class ItemCommandTest : public ItemTreeTest
{
protected:
    void SetUp() override
    {
        ItemTreeTest::SetUp();
        L1 = AddListing(Section, "L1", "1");
        S1 = AddSubSpec(L1, "2");
        S2 = AddSubSpec(L1, "3");
        Q1 = AddQuota(Section, "Q1", "4");
        L2 = AddListing(Section, "L2", "5");
        Rows = {L1, L1, S1, S2, nullptr, Q1, Q1, nullptr, L2, nullptr, nullptr};
        Project.SetModified(false);
    }

    TQsSubItem *L1, *Q1, *L2;
    TQsSubSpec *S1, *S2;
    QList<TQsSubItem *> Rows;
};

TEST_F(ItemCommandTest, DeleteTakesASubSpecOnceEvenWhenItsItemIsTicked)
{
    EXPECT_EQ(ItemsToDelete(Rows, Q1), QList<TQsSubItem *>{Q1});   // nothing ticked: the current
    EXPECT_TRUE(ItemsToDelete(Rows, nullptr).isEmpty());
    L1->SetSelected(true);
    S1->SetSelected(true);
    L2->SetSelected(true);
    EXPECT_EQ(ItemsToDelete(Rows, Q1), (QList<TQsSubItem *>{L1, L2}));
    L1->SetSelected(false);
    EXPECT_EQ(ItemsToDelete(Rows, Q1), (QList<TQsSubItem *>{S1, L2}));
}

TEST_F(ItemCommandTest, CopyRefusesTwoKindsAndTakesTheCurrentWithoutTicks)
{
    QList<TQsSubItem *> items;
    EXPECT_TRUE(ItemsToCopy(Rows, S2, items));
    EXPECT_EQ(items, QList<TQsSubItem *>{S2});
    L1->SetSelected(true);
    Q1->SetSelected(true);
    EXPECT_TRUE(ItemsToCopy(Rows, S2, items));
    EXPECT_EQ(items, (QList<TQsSubItem *>{L1, Q1}));   // list and quota items are one class
    S1->SetSelected(true);
    EXPECT_FALSE(ItemsToCopy(Rows, S2, items));
    EXPECT_TRUE(items.isEmpty());

    EXPECT_EQ(ItemsForSameKind(Rows, S2), (QList<TQsSubItem *>{L1, Q1}));
    for (TQsSubItem *item : {L1, Q1, static_cast<TQsSubItem *>(S1)})
        item->SetSelected(false);
    EXPECT_TRUE(ItemsForSameKind(Rows, S2).isEmpty());   // a sub-spec is no list item
    EXPECT_EQ(ItemsForSameKind(Rows, Q1), QList<TQsSubItem *>{Q1});
}

TEST_F(ItemCommandTest, PlacesOfPastesAndInserts)
{
    struct Case { const char *name; TQsCurrentRow row; TQsPlace item, spec, insertItem, insertSpec; };
    const Case cases[] = {
        {"no current row", {K::None, nullptr}, {Section, nullptr, -1}, {}, {Section, nullptr, 0}, {}},
        {"on a list item", {K::SubItem, Q1}, {Section, Q1, -1}, {Q1, nullptr, -1}, {Section, nullptr, 1},
         {Q1, nullptr, -1}},
        {"on a sub-spec", {K::SubSpec, S2}, {}, {L1, S2, -1}, {Section, nullptr, 0}, {L1, nullptr, 1}},
        {"item creator row", {K::SubItemCreator, nullptr}, {Section, nullptr, -1}, {}, {Section, nullptr, -1}, {}},
        // A quota inserted before its bill row joins that bill, behind its quota row.
        {"sub-spec creator of L1", {K::SubSpecCreator, L1}, {}, {L1, nullptr, -1}, {Section, nullptr, 2},
         {L1, nullptr, -1}},
    };
    auto same = [](const TQsPlace &a, const TQsPlace &b) {
        return a.Owner == b.Owner && a.After == b.After && (a.Owner == nullptr || a.Index == b.Index);
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(same(SubItemPastePlace(c.row, Section), c.item)) << c.name << " paste item";
        EXPECT_TRUE(same(SubSpecPastePlace(c.row), c.spec)) << c.name << " paste sub-spec";
        EXPECT_TRUE(same(InsertSubItemPlace(c.row, Section), c.insertItem)) << c.name << " insert item";
        EXPECT_TRUE(same(InsertSubSpecPlace(c.row), c.insertSpec)) << c.name << " insert sub-spec";
    }
    EXPECT_EQ(SubSpecTarget({K::SubSpec, S1}), L1);
    EXPECT_EQ(SubSpecTarget({K::SubItemCreator, nullptr}), nullptr);
}

// A paste never goes in between a bill row and the quota rows below it: on a bill row it
// goes after them, and so does a pasted bill row on one of them; quota rows pasted on a
// quota row join it.
TEST_F(ItemCommandTest, APasteKeepsABillRowWithItsQuotaRows)
{
    TQsSubItem *Q2 = AddQuota(Section, "Q2", "6");
    TQsSubItem *Q3 = AddQuota(Section, "Q3", "7");
    struct Case { const char *name; TQsSubItem *on; bool bills; TQsSubItem *after; };
    const Case cases[] = {
        {"bill row with a quota row", L1, false, Q1},        {"bill row, bills pasted", L1, true, Q1},
        {"bill row with two quota rows", L2, false, Q3},     {"first quota row, bills pasted", Q2, true, Q3},
        {"first quota row, quota rows pasted", Q2, false, Q2}, {"last quota row, bills pasted", Q3, true, Q3},
    };
    for (const Case &c : cases) {
        const TQsPlace place = SubItemPastePlace({K::SubItem, c.on}, Section, c.bills);
        EXPECT_EQ(place.Owner, Section) << c.name;
        EXPECT_EQ(place.After, c.after) << c.name;
    }
    EXPECT_EQ(EndOfQuotaRows(L2), Q3);
    EXPECT_EQ(EndOfQuotaRows(Q3), Q3);
}

// The one placement of every command that puts list or quota items into a sub-section:
// A and B quota rows with no bill above, then L1 with Q1 and Q2, then L2 with none. No bill
// row ever lands among the quota rows of another (an insert may head A and B, which have
// none), and a quota put at a bill row goes behind that bill's quota rows.
TEST_F(ItemTreeTest, NoCommandPartsABillRowFromItsQuotaRows)
{
    for (const char *name : {"A", "B"})
        AddQuota(Section, name, "1");
    AddListing(Section, "L1", "");
    for (const char *name : {"Q1", "Q2"})
        AddQuota(Section, name, "2");
    AddListing(Section, "L2", "3");
    const auto at = [this](const char *Name) {
        for (int i = 0; i < Section->Count(); ++i)
            if (Section->Row(i)->GetItemName() == QLatin1String(Name))
                return i;
        return -1;   // the end
    };
    using W = TQsPlaceWay;
    struct Case { const char *on; W way; bool bill; int index; };
    const Case cases[] = {
        // Inserts (before the row): a bill before the bill row of the group it is aimed
        // into, before the first of the quota rows that stand alone; a quota before a
        // quota row.
        {"A", W::Before, true, 0},  {"B", W::Before, true, 0},  {"L1", W::Before, true, 2},
        {"Q1", W::Before, true, 2}, {"Q2", W::Before, true, 2}, {"L2", W::Before, true, 5},
        {"end", W::Before, true, 6},
        {"A", W::Before, false, 0}, {"L1", W::Before, false, 5}, {"Q1", W::Before, false, 3},
        {"Q2", W::Before, false, 4}, {"L2", W::Before, false, 6},
        // Pastes and library appends (after the row): behind the group.
        {"A", W::After, true, 2},   {"L1", W::After, true, 5},  {"Q1", W::After, true, 5},
        {"L2", W::After, true, 6},
        {"A", W::After, false, 1},  {"L1", W::After, false, 5}, {"Q1", W::After, false, 4},
        {"L2", W::After, false, 6}, {"end", W::After, false, 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupSafeIndex(*Section, at(c.on), c.way, c.bill), c.index)
            << c.on << (c.way == W::Before ? " before" : " after") << (c.bill ? ", a bill" : ", a quota");

    // The insert command: on the rows of the group, and at the top (a sub-spec row, no row).
    TQsSubItem *Q1 = Section->Row(at("Q1"));
    EXPECT_EQ(InsertSubItemPlace({K::SubItem, Q1}, Section, true).Index, 2);
    EXPECT_EQ(InsertSubItemPlace({K::SubItem, Q1}, Section, false).Index, 3);
    EXPECT_EQ(InsertSubItemPlace({K::None, nullptr}, Section, true).Index, 0);
    EXPECT_EQ(InsertSubItemPlace({K::None, nullptr}, Section, false).Index, 0);
    // On the last bill row a quota goes to the end.
    EXPECT_EQ(InsertSubItemPlace({K::SubItem, Section->Row(at("L2"))}, Section, false).Index, -1);
}

TEST(ProjectCommands, BillCodeForm)
{
    for (const char *code : {"040205006", "040205006001"})
        EXPECT_TRUE(IsBillCodeForm(QString::fromLatin1(code))) << code;
    for (const char *code : {"", "04020500", "0402050061", "04020500600", "0402050060012", "04020500A", "4-10",
                             "０４０２０５００６"})
        EXPECT_FALSE(IsBillCodeForm(QString::fromUtf8(code))) << code;
}

TEST_F(ItemCommandTest, MovesStayWithinTheOwnerAndMarkTheProjectModified)
{
    EXPECT_FALSE(CanMoveItem(L2, 1));
    EXPECT_EQ(MoveItem(L2, 1), -1);   // the last item down: nothing
    EXPECT_FALSE(Project.GetModified());
    EXPECT_EQ(MoveItem(Q1, -1), 0);
    EXPECT_TRUE(Project.GetModified());
    EXPECT_EQ(Section->Row(0), Q1);
    EXPECT_FALSE(CanMoveItem(Q1, -1));   // now first: the up command goes off

    Project.SetModified(false);
    EXPECT_EQ(MoveItem(S1, 1), 1);
    EXPECT_EQ(L1->SubSpec(0), S2);
    EXPECT_TRUE(Project.GetModified());
    EXPECT_FALSE(CanMoveItem(S1, 1));
}

} // namespace

namespace {

TEST(ProjectCommands, AnnotationOverwritesCentredAndPadsPastTheRowEnd)
{
    struct Case { const char *name; QString row; int p, l; QString r; QString after; };
    const Case cases[] = {
        {"centred over the selection", "abcdefghij", 2, 6, "XY", "abcdXYghij"},
        {"longer than the selection", "abcdefghij", 2, 2, "XYZ", "abXYZfghij"},
        {"at the start", "abcdef", 0, 0, "X", "Xbcdef"},
        {"past the end: padded", "ab", 5, 2, "XY", "ab   XY"},
        {"an empty notation row", "", 3, 4, "12", "    12"},
        {"running over the end", "abcd", 3, 0, "XYZ", "abcXYZ"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverwriteAnnotation(c.row, c.p, c.l, c.r), c.after) << c.name;
}

TEST(ProjectCommands, EditorColourRuleTable)
{
    struct Case { TQsExprState state; bool exprColumn; const char *rule; };
    const Case cases[] = {
        {TQsExprState::Correct, true, "ExprCorrect"},   {TQsExprState::ExprError, true, "ExprWrong"},
        {TQsExprState::NotANumber, true, "CalcNAN"},    {TQsExprState::ExprError, false, "ExprCorrect"},
        {TQsExprState::NotANumber, false, "ExprCorrect"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorColorRule(c.state, c.exprColumn), QString::fromLatin1(c.rule));
}

} // namespace
