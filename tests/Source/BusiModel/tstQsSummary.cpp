/*
 * Checks the summary list, which folds items of the same kind into one line holding their total
 * quantity, their number and their locations, and which also sorts and manages those lines. The
 * fixture turns plain row data into free items it keeps alive and feeds them to List one by one or
 * as a batch; Column then reads a property back from the lines in list order. Other tests skip
 * merging and put hand-made lines into the list, where a line must already name that list as its
 * owner before it is added.
 */
#include "unQsError.h"
#include "unQsSubItem.h"
#include "unQsSummary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Rows are written as brace lists, so the order of these fields matters: swapping two texts would
// still compile and quietly change what a test means. The texts are read as UTF-8.
struct TRowData
{
    const char *code;
    const char *name;
    const char *units;
    TQsImpType impType;
    const char *calcType;
    const char *section;
    double quantity;
};

// Free rows (no project: quantities are rounded to hundredths) made from their data.
class Summary : public ::testing::Test
{
protected:
    // The fixture keeps the item and hands out a plain pointer. It stays valid while FRows grows,
    // since only the unique_ptrs move, not the items.
    TQsSubItem *Row(const TRowData &Data)
    {
        auto row = std::make_unique<TQsSubItem>();
        row->SetItemCode(QString::fromUtf8(Data.code));
        row->SetItemName(QString::fromUtf8(Data.name));
        row->SetUnits(QString::fromUtf8(Data.units));
        row->SetImpTypeValue(Data.impType);
        row->SetCalcType(QString::fromUtf8(Data.calcType));
        row->SetSection(QString::fromUtf8(Data.section));
        // The quantity is stored directly, so no expression has to be calculated for a free item.
        row->SetStoredValue(Data.quantity);
        FRows.push_back(std::move(row));
        return FRows.back().get();
    }

    // One by one, or all at once through the index of the lines (the two must agree).
    void AddAll(std::initializer_list<TRowData> Rows, bool AtOnce = false)
    {
        // The items are all made before the first is added, so both ways of adding start from the
        // same rows in the same order.
        std::vector<TQsSubItem *> rows;
        for (const TRowData &data : Rows)
            rows.push_back(Row(data));
        if (AtOnce) {
            List.AddSubItems(rows);
            return;
        }
        for (TQsSubItem *row : rows)
            List.AddSubItem(row);
    }

    QStringList Column(const char *PropName) const
    {
        QStringList values;
        for (int i = 0; i < List.Count(); ++i) {
            QVariant value;
            // Reading by property name rather than by getter lets one helper serve any column. A
            // misspelt name fails here instead of giving an empty text.
            EXPECT_EQ(List.Line(i)->GetPropValue(QString::fromLatin1(PropName), value), 0);
            values << value.toString();
        }
        return values;
    }

    TQsSummaryList List;

private:
    std::vector<std::unique_ptr<TQsSubItem>> FRows;
};

// A line owned by List, with a code.
TQsSummaryItem *NewLine(TQsSummaryList &List, const QString &Code)
{
    auto *line = new TQsSummaryItem;
    // Setting the owner does not put the line into the list; the caller still has to call Add or
    // Insert, which refuse a line with another owner.
    line->SetOwner(&List);
    line->SetItemCode(Code);
    return line;
}

} // namespace

// ---- Merging -----------------------------------------------------------------------------

TEST_F(Summary, ALineTakesTheFirstItemOfItsKind)
{
    AddAll({{"010101001001", "平整场地", "m2", itListing, "合价", "一层", 12.5}});
    ASSERT_EQ(List.Count(), 1);
    const TQsSummaryItem *line = List.Line(0);
    EXPECT_EQ(line->ItemCode(), QStringLiteral("010101001001"));
    EXPECT_EQ(line->ItemName(), QStringLiteral("平整场地"));
    EXPECT_EQ(line->ItemUnits(), QStringLiteral("m2"));
    EXPECT_EQ(line->ImpType(), QStringLiteral("Listing"));
    EXPECT_EQ(line->CalcType(), QStringLiteral("合价"));
    // A semicolon follows each location, even a single one.
    EXPECT_EQ(line->ItemSection(), QStringLiteral("一层;"));
    EXPECT_EQ(line->ItemQuantity(), 12.5);
    EXPECT_EQ(line->RepeatCount(), 1);
    EXPECT_EQ(line->GetOwner(), &List);
    EXPECT_TRUE(line->ItemSort().isEmpty());

    // Null merges nothing.
    List.AddSubItem(nullptr);
    EXPECT_EQ(List.Count(), 1);
}

TEST_F(Summary, ItemsMergeWhenTheirFiveTextsAgreeInAnyCase)
{
    // Compared with each case below: 2 + 3 makes 5 when the two merge, and 2 stays when they
    // don't. Code, name, unit, kind and calculation type decide; the location does not.
    const TRowData first = {"A-1", "Slab", "m3", itQuota, "合价", "", 2};
    const struct
    {
        const char *name;
        TRowData other;
        bool merges;
    } cases[] = {
        {"equal", {"A-1", "Slab", "m3", itQuota, "合价", "", 3}, true},
        {"unit in another case", {"A-1", "Slab", "M3", itQuota, "合价", "", 3}, true},
        {"code and name in another case", {"a-1", "SLAB", "m3", itQuota, "合价", "", 3}, true},
        {"another calculation type", {"A-1", "Slab", "m3", itQuota, "单价", "", 3}, false},
        {"another kind", {"A-1", "Slab", "m3", itListing, "合价", "", 3}, false},
        {"another unit", {"A-1", "Slab", "m2", itQuota, "合价", "", 3}, false},
        {"another code", {"A-2", "Slab", "m3", itQuota, "合价", "", 3}, false},
        {"another name", {"A-1", "Slab2", "m3", itQuota, "合价", "", 3}, false},
    };
    // Both ways of adding run over the same table, so a difference between the direct search and
    // the batch index shows up as a failure in one of them.
    for (const bool atOnce : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (atOnce ? ", all at once" : ", one by one"));
        // List is shared by all rounds of this test; lines left from the previous case would spoil
        // the counts.
        List.Clear();
        AddAll({first, c.other}, atOnce);
        ASSERT_EQ(List.Count(), c.merges ? 1 : 2);
        EXPECT_EQ(List.Line(0)->RepeatCount(), c.merges ? 2 : 1);
        EXPECT_EQ(List.Line(0)->ItemQuantity(), c.merges ? 5 : 2);
        // The line keeps the texts of its first item.
        EXPECT_EQ(List.Line(0)->ItemUnits(), QStringLiteral("m3"));
        EXPECT_EQ(List.FindLine(Row(c.other)), c.merges ? 0 : 1);
    }
}

TEST_F(Summary, AllAtOnceFindsLinesAlreadyThereAndFoldsLettersBeyondAscii)
{
    // This line exists before the batch starts, so the batch has to look among existing lines as
    // well as those it makes itself.
    AddAll({{"Φ12", "钢筋", "t", itQuota, "合价", "A", 1}});
    AddAll({{"φ12", "钢筋", "T", itQuota, "合价", "B", 2},
            {"Q2", "垫层", "m3", itQuota, "合价", "C", 4},
            {"Φ12", "钢筋", "t", itQuota, "合价", "", 3},
            {"q2", "垫层", "M3", itQuota, "合价", "D", 5},
            {"Φ12", "钢筋", "t", itListing, "合价", "E", 6}},
           true);
    // The three Φ12 quotas share a line despite φ and T, the two Q2 rows share another, and the
    // listing coded Φ12 gets its own because its kind differs.
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(List.Line(0)->ItemSection(), QStringLiteral("A;B;无;"));
    EXPECT_EQ(List.Line(0)->RepeatCount(), 3);
    // 1 from the line already there plus 2 and 3 from the batch.
    EXPECT_DOUBLE_EQ(List.Line(0)->ItemQuantity(), 6);
    EXPECT_EQ(List.Line(1)->ItemSection(), QStringLiteral("C;D;"));
    EXPECT_EQ(List.Line(2)->ItemSection(), QStringLiteral("E;"));
}

TEST_F(Summary, LocationsOfMergedItemsAreListedInOrder)
{
    AddAll({{"Q1", "垫层", "m3", itQuota, "合价", "A", 1.25},
            {"Q2", "other", "m3", itQuota, "合价", "X", 7},
            {"Q1", "垫层", "m3", itQuota, "合价", "", 2},
            {"Q1", "垫层", "m3", itQuota, "合价", "B", 0.5}});
    ASSERT_EQ(List.Count(), 2);
    const TQsSummaryItem *line = List.Line(0);
    // An item without a location is listed as 无, so the number of entries still matches the repeat
    // count.
    EXPECT_EQ(line->ItemSection(), QStringLiteral("A;无;B;"));
    EXPECT_EQ(line->RepeatCount(), 3);
    // 1.25 + 2 + 0.5; the Q2 row standing between them goes to its own line.
    EXPECT_DOUBLE_EQ(line->ItemQuantity(), 3.75);
    EXPECT_EQ(List.Line(1)->ItemSection(), QStringLiteral("X;"));
    EXPECT_EQ(Column("ItemCode"), (QStringList{"Q1", "Q2"})) << "in the order of each kind's first item";
}

TEST_F(Summary, AddsTheRoundedQuantities)
{
    // Outside a project an item's quantity is rounded to hundredths as it is read.
    AddAll({{"Q", "n", "m", itQuota, "合价", "", 1.004}, {"Q", "n", "m", itQuota, "合价", "", 2.006}});
    // 1.004 is read as 1.00 and 2.006 as 2.01.
    EXPECT_DOUBLE_EQ(List.Line(0)->ItemQuantity(), 3.01);
}

// ---- Sorting -----------------------------------------------------------------------------

TEST_F(Summary, SortsByCodeDescendingAndByQuantityAsNumbers)
{
    AddAll({{"B2", "b", "m", itQuota, "合价", "", 10},
            {"A1", "a", "m", itQuota, "合价", "", 9},
            {"C3", "c", "m", itQuota, "合价", "", 100},
            {"a1", "lower", "m", itQuota, "合价", "", 9.5}});
    // The second list runs parallel to the keys; true means descending for the key at the same
    // place.
    List.Sort({QStringLiteral("ItemCode")}, {true});
    // Ordinal comparison: lower-case letters after upper-case ones.
    EXPECT_EQ(Column("ItemCode"), (QStringList{"a1", "C3", "B2", "A1"}));
    // As texts, "10" and "100" would come before "9"; as numbers the order is 9, 9.5, 10, 100.
    List.Sort({QStringLiteral("ItemQuantity")}, {false});
    EXPECT_EQ(Column("ItemCode"), (QStringList{"A1", "a1", "B2", "C3"}));
    List.Sort({QStringLiteral("ItemQuantity")}, {true});
    EXPECT_EQ(Column("ItemCode"), (QStringList{"C3", "B2", "a1", "A1"}));
    // A second key decides between lines equal in the first.
    List.Sort({QStringLiteral("ItemUnits"), QStringLiteral("ItemName")}, {false, true});
    // The unit is "m" on every line, so the first key ties throughout and the descending name
    // decides.
    EXPECT_EQ(Column("ItemName"), (QStringList{"lower", "c", "b", "a"}));
}

// ---- The list ----------------------------------------------------------------------------

TEST_F(Summary, TakesOnlyItsOwnLines)
{
    TQsSummaryList other;
    // The list refuses this line and so does not take it over; the test has to free it.
    auto foreign = std::make_unique<TQsSummaryItem>();
    foreign->SetOwner(&other);
    AddAll({{"Q", "n", "m", itQuota, "合价", "", 1}});
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "Insert" : "Add");
        try {
            if (insert)
                List.Insert(0, foreign.get());
            else
                List.Add(foreign.get());
            FAIL() << "no failure";
        } catch (const EQsError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("该参数父项不是自身,链接有问题，无法新增!"));
        }
        // The refusal comes before any change, so the list still holds just its one line.
        EXPECT_EQ(List.Count(), 1);
        EXPECT_EQ(List.IndexOf(foreign.get()), -1);
    }
    // Having no owner counts as having the wrong one.
    auto unowned = std::make_unique<TQsSummaryItem>();
    EXPECT_THROW(List.Add(unowned.get()), EQsError);

    // What is no summary line is not taken.
    TQsSubItem item;
    // Objects of another type and null are turned down without an exception: Add answers -1 and
    // Insert does nothing.
    EXPECT_EQ(List.Add(nullptr), -1);
    EXPECT_EQ(List.Add(&item), -1);
    List.Insert(0, &item);
    List.Insert(0, nullptr);
    EXPECT_EQ(List.Count(), 1);
}

TEST_F(Summary, InsertPlacesLinesAndAppendsOutOfRange)
{
    // Step by step: b; a b; a b d, as -1 appends; a b d e, as 99 appends too; then c goes in at
    // index 2.
    List.Add(NewLine(List, QStringLiteral("b")));
    List.Insert(0, NewLine(List, QStringLiteral("a")));
    List.Insert(-1, NewLine(List, QStringLiteral("d")));
    List.Insert(99, NewLine(List, QStringLiteral("e")));
    List.Insert(2, NewLine(List, QStringLiteral("c")));
    EXPECT_EQ(Column("ItemCode"), (QStringList{"a", "b", "c", "d", "e"}));
    // A line is held once.
    List.Insert(0, List.Line(4));
    EXPECT_EQ(List.Count(), 5);
    // Adding a line already held answers its present index instead of making a second entry.
    EXPECT_EQ(List.Add(List.Line(1)), 1);
    EXPECT_EQ(List.Count(), 5);
}

TEST_F(Summary, RemovesDeletesExtractsAndClears)
{
    for (const char *code : {"a", "b", "c", "d"})
        List.Add(NewLine(List, QString::fromLatin1(code)));
    // Four lines give the valid indexes 0 to 3.
    EXPECT_THROW(List.Delete(4), EListError);
    EXPECT_THROW(List.Delete(-1), EListError);
    List.Delete(0);
    EXPECT_EQ(Column("ItemCode"), (QStringList{"b", "c", "d"}));

    TObject plain;
    // The cast gives both elements the same type, which the loop's brace list needs.
    for (TObject *stranger : {&plain, static_cast<TObject *>(nullptr)}) {
        try {
            List.Remove(stranger);
            FAIL() << "no failure";
        } catch (const EQsError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TQsSubSectionList的子项必须是TQnBaseItem或其派生类!"));
        }
        EXPECT_THROW(List.Extract(stranger), EQsError);
    }
    // A summary line that isn't in the list is an ordinary miss, answered with -1 or null, unlike
    // the wrong type or null above, which throw.
    TQsSummaryItem absent;
    EXPECT_EQ(List.Remove(&absent), -1);
    EXPECT_EQ(List.Extract(&absent), nullptr);

    EXPECT_EQ(List.Remove(List.Line(1)), 1);
    // Extract hands the line over without destroying it, so the caller must own it from here.
    std::unique_ptr<TObject> extracted(List.Extract(List.Line(0)));
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(Column("ItemCode"), (QStringList{"d"}));

    // A line whose owner was changed behind the list's back trips the delete hook.
    List.Line(0)->SetOwner(nullptr);
    EXPECT_THROW(List.Delete(0), EAssertionFailed);
    // The failed delete leaves the line in place, so its owner can be restored before Clear.
    EXPECT_EQ(List.Count(), 1);
    List.Line(0)->SetOwner(&List);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

TEST(SummaryItem, PublishesItsFieldsByName)
{
    TQsSummaryItem line;
    EXPECT_EQ(line.GetOwner(), nullptr);
    EXPECT_EQ(line.RepeatCount(), 1);
    const struct
    {
        const char *name;
        QVariant value;
    } cases[] = {
        {"ItemSort", QStringLiteral("s")},   {"ItemCode", QStringLiteral("c")},
        {"ItemName", QStringLiteral("n")},   {"ItemQuantity", 2.5},
        {"ItemUnits", QStringLiteral("m")},  {"ItemSection", QStringLiteral("A;")},
        {"RepeatCount", 4},                  {"ImpType", QStringLiteral("Quota")},
        {"CalcType", QStringLiteral("合价")}, {"PrjName", QStringLiteral("工程")},
        {"SubName", QStringLiteral("分部")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // 0 means the name was found and the value taken.
        ASSERT_EQ(line.SetPropValue(name, c.value), 0);
        QVariant value;
        // Set under the published spelling and read in lower case: names are matched without
        // regard to case.
        ASSERT_EQ(line.GetPropValue(name.toLower(), value), 0);
        EXPECT_EQ(value, c.value);
    }
    TPropDesc info;
    line.GetPropInfo(QStringLiteral("ItemQuantity"), info);
    EXPECT_EQ(info.Kind, tkFloat);
    EXPECT_EQ(line.GetPrjName(), QStringLiteral("工程"));
}
