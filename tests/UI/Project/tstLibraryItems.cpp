/*
 * Checks how a row of the quota or list library becomes an item of a sub-section.
 * NewSubItemFromLibrary makes an item that stands in no sub-section yet; PutLibraryItem then
 * places it according to the command and the cursor row, and returns the item that holds the
 * result, which after a replace can be the one that was there before. Most tests compare the item
 * codes in section order, or item pointers where two items could look alike. The last test covers
 * the marking of measure items, which needs no sub-section.
 */
#include "tstQsItemTree.h"
#include "unQsLibraryItems.h"

#include <gtest/gtest.h>

namespace {

using namespace QsItemTree;
using K = TQsRowKind;
using C = TLibraryItemCommand;

// The blanks around the code and the name are deliberate, as the item made from this row must have
// them trimmed. The last value tells a quota row (true) from a list-item row (false).
const TLibraryRow Quota{QStringLiteral(" A1-5 "), QStringLiteral("建筑"), QStringLiteral(" 人工挖基坑 "), QStringLiteral("m3"), true};
const TLibraryRow Listing{QStringLiteral("010101003"), QStringLiteral("清单"), QStringLiteral("挖基坑土方"), QStringLiteral("m3"), false};

// Returns the codes in section order, so a single comparison shows where an item landed, which one
// is gone and how a new one was numbered.
QStringList Codes(TQsSubSection *Section)
{
    QStringList codes;
    for (int i = 0; i < Section->Count(); ++i)
        codes << Section->Row(i)->GetItemCode();
    return codes;
}

TEST(LibraryItems, NewItemsFromLibraryRows)
{
    auto quota = NewSubItemFromLibrary(Quota, QStringLiteral("2013"));
    ASSERT_TRUE(quota);
    EXPECT_TRUE(quota->IsQuota());
    EXPECT_EQ(quota->GetItemCode(), QStringLiteral("A1-5"));
    // The quota text is the trimmed code and the trimmed name joined by a bar.
    EXPECT_EQ(quota->GetQuota(), QStringLiteral("A1-5|人工挖基坑"));
    EXPECT_EQ(quota->GetItemName(), QStringLiteral("人工挖基坑"));
    EXPECT_EQ(quota->GetUnits(), QStringLiteral("m3"));
    EXPECT_EQ(quota->GetListingYear(), QStringLiteral("2013"));

    auto listing = NewSubItemFromLibrary(Listing, QStringLiteral("2008"));
    EXPECT_TRUE(listing->IsListing());
    // A list item starts with its nine-digit library number followed by 000. The real serial is
    // given when it is placed: the append case below ends with 002.
    EXPECT_EQ(listing->GetItemCode(), QStringLiteral("010101003000"));
    EXPECT_EQ(listing->GetQuota(), QStringLiteral("010101003000|挖基坑土方"));
    EXPECT_EQ(listing->GetListNo(), QStringLiteral("010101003"));

    TLibraryRow blank = Quota;
    // A name of nothing but blanks counts as empty, and the result is then a null pointer instead
    // of an item.
    blank.Name = QStringLiteral("  ");
    EXPECT_FALSE(NewSubItemFromLibrary(blank, QString()));
}

// L1 (with the sub-spec S1), Q1, L2 in one sub-section.
class LibraryPutTest : public ItemTreeTest
{
protected:
    // Both list items carry serial 001, each under its own nine-digit number, so the next item of
    // either number is expected to get 002. One test calls this again for each of its cases, so it
    // must be able to run more than once on the same fixture.
    void SetUp() override
    {
        ItemTreeTest::SetUp();
        L1 = AddListing(Section, "挖基坑土方");
        L1->SetCompCode("001");
        L1->SetItemCode("010101003001");
        S1 = AddSubSpec(L1, "2");
        Q1 = AddQuota(Section, "人工挖沟槽");
        Q1->SetItemCode("A1-4");
        L2 = AddListing(Section, "回填方");
        L2->SetCompCode("001");
        L2->SetItemCode("010103001001");
    }

    // Makes the item and places it in one step, with 2013 as the listing year. The result is the
    // item that landed, which need not be the one made here.
    TQsSubItem *Put(C Command, const TLibraryRow &Row, TQsCurrentRow At)
    {
        return PutLibraryItem(Command, NewSubItemFromLibrary(Row, "2013"), At, Section);
    }

    // Each SetUp call points these at newly added items, so a pointer read before such a call must
    // not be used after it.
    TQsSubItem *L1, *Q1, *L2;
    TQsSubSpec *S1;
};

TEST_F(LibraryPutTest, AppendInsertAndReplaceByCursorRow)
{
    // The item pointers in the table are null because the items exist only after SetUp has run;
    // the loop fills them in.
    struct Case { const char *name; C command; TLibraryRow row; TQsCurrentRow at; QStringList codes; };
    // In the first case the cursor is on S1, which belongs to L1. The quota rows of L1 end with Q1
    // at index 1, so the new quota lands at index 2, before L2.
    const Case cases[] = {
        {"append a quota on a sub-spec row: behind its bill's quota rows", C::Append, Quota, {K::SubSpec, nullptr},
         {"010101003001", "A1-4", "A1-5", "010103001001"}},
        {"append a quota on the last item: the end", C::Append, Quota, {K::SubItem, nullptr},
         {"010101003001", "A1-4", "010103001001", "A1-5"}},
        {"append a quota on the blank row: the end", C::Append, Quota, {K::SubItemCreator, nullptr},
         {"010101003001", "A1-4", "010103001001", "A1-5"}},
        {"append a list item: always the end, numbered", C::Append, Listing, {K::SubItem, nullptr},
         {"010101003001", "A1-4", "010103001001", "010101003002"}},
        {"insert on an item: before it", C::Insert, Quota, {K::SubItem, nullptr},
         {"010101003001", "A1-5", "A1-4", "010103001001"}},
        {"insert on a sub-spec row: the end", C::Insert, Quota, {K::SubSpec, nullptr},
         {"010101003001", "A1-4", "010103001001", "A1-5"}},
        {"replace on the blank row appends", C::Replace, Quota, {K::SubItemCreator, nullptr},
         {"010101003001", "A1-4", "010103001001", "A1-5"}},
        {"replace a quota", C::Replace, Quota, {K::SubItem, nullptr}, {"010101003001", "A1-5", "010103001001"}},
    };
    for (const Case &c : cases) {
        SetUp();   // a fresh sub-section for each row
        // Cleared after the set-up and before the command, so that the flag checked below can come
        // only from the placing.
        Project.SetModified(false);
        TQsCurrentRow at = c.at;
        // The cursor's item is S1 for a sub-spec row. For an item row it is L2 if the case name
        // contains "last" or the library row is the list item, and otherwise Q1, so rewording a
        // case name can move the cursor. The blank row keeps its null item.
        if (at.Kind == K::SubSpec)
            at.Item = S1;
        else if (at.Kind == K::SubItem)
            at.Item = std::string(c.name).find("last") != std::string::npos || c.row.No == Listing.No ? L2 : Q1;
        TQsSubItem *landed = Put(c.command, c.row, at);
        EXPECT_EQ(Codes(Section), c.codes) << c.name;
        ASSERT_NE(landed, nullptr) << c.name;
        // The returned item must also stand in the sub-section, not merely exist.
        EXPECT_GE(Section->IndexOf(landed), 0) << c.name;
        EXPECT_TRUE(Project.GetModified()) << c.name;
    }
}

// "插入" places as the book's 插入子目 does: a list item inserted on a quota row goes before
// that quota's bill row, a quota inserted on a bill row behind its quota row.
TEST_F(LibraryPutTest, AnInsertNeverPartsABillRowFromItsQuota)
{
    // The bill row of Q1 is L1 at index 0, so the new list item takes index 0 and moves L1 to 1
    // and Q1 to 2.
    TQsSubItem *bill = Put(C::Insert, Listing, {K::SubItem, Q1});
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(Section->IndexOf(bill), 0);
    // L1 already has Q1 behind it, so the new quota goes to index 3, after Q1 and before L2.
    TQsSubItem *quota = Put(C::Insert, Quota, {K::SubItem, L1});
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ((QList<TQsSubItem *>{Section->Row(1), Section->Row(2), Section->Row(3), Section->Row(4)}),
              (QList<TQsSubItem *>{L1, Q1, quota, L2}));
}

TEST_F(LibraryPutTest, ReplaceKeepsAListItemOfTheSameNumber)
{
    Project.SetModified(false);
    // Same number, but another spec, unit and name, so the checks show which values the replace
    // takes over: the unit changes while the code with its serial and the name stay.
    TLibraryRow same = Listing;
    same.Spec = QStringLiteral("房建");
    same.Unit = QStringLiteral("m2");
    same.Name = QStringLiteral("别的名称");
    EXPECT_EQ(Put(C::Replace, same, {K::SubItem, L1}), L1);
    EXPECT_EQ(L1->GetItemCode(), QStringLiteral("010101003001"));
    EXPECT_EQ(L1->GetItemName(), QStringLiteral("挖基坑土方"));
    EXPECT_EQ(L1->GetUnits(), QStringLiteral("m2"));
    EXPECT_TRUE(Project.GetModified());
    // L1 was updated in place; the item made from the library row did not join the sub-section.
    EXPECT_EQ(Section->Count(), 3);

    // Another number: code and name change and the serial is numbered in the sub-section.
    TLibraryRow other = Listing;
    // L2 already holds 010103001001, so L1 has to become 010103001002.
    other.No = QStringLiteral("010103001");
    EXPECT_EQ(Put(C::Replace, other, {K::SubItem, L1}), L1);
    EXPECT_EQ(L1->GetItemCode(), QStringLiteral("010103001002"));
    EXPECT_EQ(L1->GetItemName(), QStringLiteral("挖基坑土方"));
}

TEST_F(LibraryPutTest, TheCursorGoesToTheItemMadeNotToAnEqualOneBelow)
{
    // The same library quota already stands further down; the new one goes behind L1's
    // quota row.
    TQsSubItem *below = Put(C::Append, Quota, {K::SubItem, L2});
    // Before this call the order is L1, Q1, L2, below. The new item goes in at index 2, which
    // moves L2 to 3 and below from 3 to 4.
    TQsSubItem *made = Put(C::Append, Quota, {K::SubItem, L1});
    ASSERT_NE(made, below);
    EXPECT_EQ(made->GetQuota(), below->GetQuota());   // the same library row
    EXPECT_EQ(Section->IndexOf(made), 2);
    EXPECT_EQ(Section->IndexOf(below), 4);
}

TEST(LibraryItems, MeasureItemsOf2013)
{
    // Gives the type name for a code, here the first four digits of the list number: 0117 is the
    // measure type, and other codes get an ordinary one.
    auto names = [](const QString &code) { return code == "0117" ? QStringLiteral("措施项目") : QStringLiteral("土石方工程"); };
    struct Case { const char *name; QString no; QString year; bool measure; };
    // The first and last cases share the number 011701001, so only the listing year can make their
    // results differ.
    const Case cases[] = {
        {"2013 measure type", "011701001", "2013", true},
        {"2013 other type", "010101001", "2013", false},
        {"2008 never", "011701001", "2008", false},
    };
    for (const Case &c : cases) {
        TLibraryRow row = Listing;
        row.No = c.no;
        auto item = NewSubItemFromLibrary(row, c.year);
        MarkMeasureItem(item.get(), names);
        EXPECT_EQ(item->GetIsCSXM(), c.measure) << c.name;
    }
}

} // namespace
