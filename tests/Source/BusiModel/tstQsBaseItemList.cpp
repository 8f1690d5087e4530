/*
 * Exercises a list of objects that may or may not own its items, the creator row from which new
 * child items are made, and the counter that hands out item IDs. The list tests fill a list with
 * nodes or with objects that count their own destruction, change it, and compare codes, ranks or
 * the number of frees. The creator tests read a row back through its properties and through the
 * IQsItemCreator interface. The generator tests push a counter towards its limit with noted and
 * loaded values. Each test builds its own objects, so their order does not matter.
 */
#include "tstQsBusiFixture.h"
#include "unQsError.h"
#include "unQsItemCreator.h"

#include <gtest/gtest.h>

namespace {

// Counts its own destruction.
class TTracked : public TObject
{
public:
    // The counter belongs to the test and has to outlive the object, since the destructor still
    // writes to it.
    explicit TTracked(int *Freed) : FFreed(Freed) {}
    ~TTracked() override { ++*FFreed; }

private:
    int *FFreed;
};

// Gives the codes in list order, with "-" for an entry that is not a business item, so positions
// stay aligned with the list.
QStringList Codes(const TQsBaseItemList &list)
{
    QStringList codes;
    for (int i = 0; i < list.Count(); ++i) {
        const auto *item = dynamic_cast<const TQsBaseItem *>(list.GetItem(i));
        codes << (item ? item->GetCode() : QStringLiteral("-"));
    }
    return codes;
}

// The new node has no owner yet: the caller must hand it to an owning list or hold it in a smart
// pointer, or it leaks.
TTestNode *Row(const QString &code, int rank = 0)
{
    auto *node = new TTestNode();
    node->SetCode(code);
    node->SetRank(rank);
    return node;
}

} // namespace

// ---- Ownership --------------------------------------------------------------------------

TEST(QsBaseItemList, AnOwningListFreesWhatItDeletesRemovesAndClears)
{
    int freed = 0;
    // Held by a smart pointer so that the list's destructor can be run at a chosen point, before
    // the final counts are checked.
    auto list = std::make_unique<TQsBaseItemList>(true);
    EXPECT_TRUE(list->OwnsItems());
    TTracked *items[5];
    for (auto *&item : items) {
        item = new TTracked(&freed);
        list->Add(item);
    }
    list->Delete(0);
    EXPECT_EQ(freed, 1);
    // The position is 1, not 2, because deleting the first item moved the others down by one.
    EXPECT_EQ(list->Remove(items[2]), 1);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(list->Remove(items[2]), -1) << "no longer there";

    // Extract hands the item back, not freed.
    std::unique_ptr<TObject> extracted(list->Extract(items[1]));
    EXPECT_EQ(extracted.get(), items[1]);
    EXPECT_EQ(list->Extract(items[1]), nullptr);
    EXPECT_EQ(freed, 2);

    list->Clear();
    // Items 3 and 4 were still in the list, so the count goes from 2 to 4; the extracted item is
    // not among them.
    EXPECT_EQ(freed, 4);
    EXPECT_EQ(list->Count(), 0);

    list->Add(new TTracked(&freed));
    list.reset();
    EXPECT_EQ(freed, 5) << "the destructor frees what is left";
    extracted.reset();
    EXPECT_EQ(freed, 6);
}

TEST(QsBaseItemList, ANonOwningListFreesNothing)
{
    int freed = 0;
    // These objects live on the stack, so a list that freed one of them would corrupt memory
    // besides raising the count.
    TTracked a(&freed), b(&freed), c(&freed);
    {
        TQsBaseItemList list;
        EXPECT_FALSE(list.OwnsItems());
        list.Add(&a);
        list.Add(&b);
        list.Add(&c);
        list.Delete(0);
        // After Delete(0) took out a, b stands at 0 and c at 1; removing b then brings c to 0.
        EXPECT_EQ(list.Remove(&b), 0);
        EXPECT_EQ(list.IndexOf(&c), 0);
        list.Add(&a);
        list.Clear();
        list.Add(&b);
    }
    // The inner block has ended with b still in the list, so this covers the list's destructor
    // too. The objects themselves are destroyed after this check and do not disturb it.
    EXPECT_EQ(freed, 0);
}

TEST(QsBaseItemList, ListOperationsNeitherSetTheOwnerNorAskTheHooks)
{
    TQsBaseItemList list(true);
    TTestNode *node = Row(QStringLiteral("a"));
    TTestNode other;
    node->SetOwner(&other);
    // The hooks would refuse a list that is not the owner; the plain list never asks.
    list.Add(node);
    list.Insert(0, Row(QStringLiteral("b")));
    // Has to be read before the next call: the insertion at 0 moved the node to position 1, and
    // Delete(1) frees it.
    EXPECT_EQ(node->GetOwner(), &other);
    list.Delete(1);
    EXPECT_EQ(Codes(list), QStringList({QStringLiteral("b")}));
}

// ---- Positions --------------------------------------------------------------------------

TEST(QsBaseItemList, PositionsOutOfRange)
{
    TQsBaseItemList list(true);
    for (const char *code : {"a", "b", "c"})
        list.Add(Row(QString::fromLatin1(code)));

    // Reading outside the range gives null, while the changing operations below throw EListError.
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(list.Count()), nullptr);
    EXPECT_THROW(list.Delete(list.Count()), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    // Both arguments of Move must be existing positions, here 0 to 2, so the count itself is
    // refused as a target.
    EXPECT_THROW(list.Move(0, 3), EListError);
    EXPECT_THROW(list.Move(-1, 0), EListError);

    // The smart pointer keeps ownership throughout, as neither call may take the item; an accepted
    // one would be freed twice.
    std::unique_ptr<TTestNode> refused(Row(QStringLiteral("x")));
    EXPECT_THROW(list.Insert(-1, refused.get()), EListError);
    // Insert accepts 0 up to the count, which is 3 here, so 4 is the first position too high.
    EXPECT_THROW(list.Insert(4, refused.get()), EListError);
    EXPECT_EQ(list.IndexOf(refused.get()), -1) << "a refused item stays the caller's";

    try {
        // That this throws is already checked above; here the message is checked for the offending
        // index.
        list.Delete(3);
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (3)"));
    }

    // Inserting at the count appends.
    list.Insert(3, Row(QStringLiteral("d")));
    list.Insert(0, Row(QStringLiteral("z")));
    EXPECT_EQ(Codes(list), QStringList({"z", "a", "b", "c", "d"}));
    // The target is the item's final position, counted after it has been taken out: z goes from 0
    // to 4, and in the next move d goes from 3 to 1 while b and c shift up.
    list.Move(0, 4);
    EXPECT_EQ(Codes(list), QStringList({"a", "b", "c", "d", "z"}));
    list.Move(3, 1);
    EXPECT_EQ(Codes(list), QStringList({"a", "d", "b", "c", "z"}));
    list.Move(2, 2);
    EXPECT_EQ(Codes(list), QStringList({"a", "d", "b", "c", "z"}));
}

TEST(QsBaseItemList, IndexOfCodeIsExact)
{
    int freed = 0; // outlives the list, whose destructor frees the tracked item
    TQsBaseItemList list(true);
    list.Add(new TTracked(&freed));   // not a business item: passed over
    list.Add(Row(QStringLiteral("Ab")));
    list.Add(Row(QStringLiteral("ab")));
    // The skipped entry still occupies position 0, so the codes are found at 1 and 2. Letter case
    // counts, unlike in the factory's class names.
    EXPECT_EQ(list.IndexOfCode(QStringLiteral("ab")), 2);
    EXPECT_EQ(list.IndexOfCode(QStringLiteral("Ab")), 1);
    EXPECT_EQ(list.IndexOfCode(QStringLiteral("AB")), -1);
}

// ---- Sorting ----------------------------------------------------------------------------

TEST(QsBaseItemList, SortByPropertyNames)
{
    TQsBaseItemList list(true);
    list.Add(Row(QStringLiteral("b"), 2));
    list.Add(Row(QStringLiteral("a"), 3));
    list.Add(Row(QStringLiteral("b"), 1));
    list.Add(Row(QStringLiteral("B"), 9));
    list.Add(Row(QStringLiteral("a"), 10));

    // The ranks are all different, so their sequence identifies the rows even where codes repeat.
    auto ranks = [&] {
        QList<int> r;
        for (int i = 0; i < list.Count(); ++i)
            r << dynamic_cast<TTestNode *>(list.GetItem(i))->GetRank();
        return r;
    };
    // A key without a flag sorts ascending. With Code descending and no flag for Rank, the order
    // is b with 1 and 2, a with 3 and 10, then B with 9. Sorted as text, rank 10 would come before
    // 2.
    struct TCase
    {
        const char *Name;
        QStringList Keys;
        QList<bool> Descending;
        QList<int> Ranks;
    } cases[] = {
        // Texts by code unit: "B" before "a"; the second key decides only between equals.
        {"code, then rank", {"Code", "Rank"}, {}, {9, 3, 10, 1, 2}},
        {"more names than flags", {"Code", "Rank"}, {true}, {1, 2, 3, 10, 9}},
        {"both descending", {"Code", "Rank"}, {true, true}, {2, 1, 10, 3, 9}},
        {"numbers as numbers", {"Rank"}, {false}, {1, 2, 3, 9, 10}},
    };
    // Each case sorts the order left by the one before. The results do not depend on it, because
    // no two rows are equal under the keys used.
    for (const TCase &c : cases) {
        list.Sort(c.Keys, c.Descending);
        EXPECT_EQ(ranks(), c.Ranks) << c.Name;
    }
}

// ---- Creator rows -----------------------------------------------------------------------

namespace {

// An owning list that also offers a creator row. The row is a member, not an entry of the list, so
// the pointer from GetCreator stays valid as long as this object and must not be deleted by the
// receiver.
class TCreatorOwner : public TQsBaseItemList, public ICreatorSupport
{
    Q_GADGET
    QS_GADGET_META

public:
    TCreatorOwner() : TQsBaseItemList(true) { FCreator.SetOwner(this); }
    TObject *GetCreator() override { return &FCreator; }

private:
    TQsItemCreator FCreator;
};

// Adds nothing but a class of its own, which is enough for Equals to tell it from a plain
// TQsItemCreator.
class TOtherCreator : public TQsItemCreator
{
    Q_GADGET
    QS_GADGET_META
};

} // namespace

TEST(QsItemCreator, NeverShowsACodeOrAName)
{
    TTestProject project;
    TQsItemCreator creator;
    creator.SetOwner(&project);
    creator.SetCode(QStringLiteral("x"));
    creator.SetName(QStringLiteral("y"));
    // The call reports 0, the same result as the reads below, even though the text is dropped; the
    // caller gets no sign of that.
    EXPECT_EQ(creator.SetPropValue(QStringLiteral("Code"), QStringLiteral("x")), 0);
    EXPECT_EQ(creator.SetPropValue(QStringLiteral("DispCode"), QStringLiteral("x")), 0);
    TTestNode source;
    source.SetCode(QStringLiteral("c"));
    source.SetName(QStringLiteral("n"));
    // Assign is another way in for a code and a name, and it must not carry them over either.
    creator.Assign(&source);

    QVariant value;
    for (const char *name : {"Code", "Name", "DispCode"}) {
        EXPECT_EQ(creator.GetPropValue(QString::fromLatin1(name), value), 0);
        // The property is there and holds an empty text; an invalid QVariant would not compare
        // equal.
        EXPECT_EQ(value, QVariant(QString())) << name;
    }
    EXPECT_TRUE(creator.GetCode().isEmpty());
    EXPECT_TRUE(creator.GetName().isEmpty());
    EXPECT_FALSE(creator.GetExpanded());
    creator.Expand(false);
    EXPECT_FALSE(creator.GetExpanded());
    EXPECT_NE(creator.GetIDValue(), 0u) << "a creator row is an item of the project";
}

TEST(QsItemCreator, EqualityByClassAndItemClassName)
{
    TQsItemCreator a, b;
    TOtherCreator other;
    EXPECT_TRUE(a.Equals(&b)) << "neither names a class";
    // Two rows without an item class count as equal; once one of them names a class they differ
    // until the other names the same one.
    a.SetItemClass(TQsItemClass::Of<TTestNode>());
    EXPECT_FALSE(a.Equals(&b));
    b.SetItemClass(TQsItemClass::Of<TTestNode>());
    other.SetItemClass(TQsItemClass::Of<TTestNode>());
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(&other)) << "another creator class";
    b.SetItemClass(TQsItemClass::Of<TTestSpec>());
    EXPECT_FALSE(a.IsSame(&b));

    TTestNode node;
    EXPECT_FALSE(a.Equals(&node));
}

TEST(QsItemCreator, SupportOffersTheRowAndRefusesAnother)
{
    TCreatorOwner owner;
    IQsItemCreator *intf = nullptr;
    // A fatal check, because intf is used through the pointer from here on.
    ASSERT_TRUE(owner.GetCreatorIntf(intf));
    // The interface and the TObject base can lie at different addresses within one object, so the
    // pointer is cast across before comparing.
    EXPECT_EQ(dynamic_cast<TObject *>(intf), owner.GetCreator());
    intf->SetItemClass(TQsItemClass::Of<TTestSpec>());

    // What the editing windows do with a row typed into: make a child of the named class.
    std::unique_ptr<TQsBaseItem> made = intf->GetItemClass().Create();
    EXPECT_EQ(made->ClassName(), QStringLiteral("TTestSpec"));

    TQsItemCreator replacement;
    try {
        owner.SetCreator(&replacement);
        ADD_FAILURE() << "SetCreator accepted";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("不支持设置Creator"));
    }
    // The refused call has left the original row in place.
    EXPECT_EQ(owner.GetCreator(), dynamic_cast<TObject *>(intf));
}

// ---- ID generator -----------------------------------------------------------------------

TEST(QsIDGenerator, CountsUpToTheLimitAndThenAnswersZero)
{
    TQsIDGenerator generator;
    EXPECT_EQ(generator.NextID(), 1u);
    EXPECT_EQ(generator.NextID(), 2u);
    generator.Reset();
    EXPECT_EQ(generator.NextID(), 1u);

    // Loading MaxID - 1 leaves one ID to give. After that the answer is 0, which is not a usable
    // ID, and the counter stays at MaxID instead of wrapping round, as the saved text shows.
    generator.LoadFromString(QString::number(TQsIDGenerator::MaxID - 1));
    EXPECT_EQ(generator.NextID(), 4294967000u);
    EXPECT_EQ(generator.NextID(), 0u);
    EXPECT_EQ(generator.NextID(), 0u);
    EXPECT_EQ(generator.SaveToString(), QStringLiteral("4294967000"));
}

TEST(QsIDGenerator, NotedIDsMoveTheCounterUpOnly)
{
    TQsIDGenerator generator;
    generator.NoteUsedID(40);
    generator.NoteUsedID(7);
    // 40 was noted and the later 7 did not lower it, so the next ID is 41.
    EXPECT_EQ(generator.NextID(), 41u);
    // An ID beyond the generator's range (a damaged file's ID="-1") is no ID it could hand
    // out: it leaves the counter where it is, so the project can still take new items.
    generator.NoteUsedID(4294967200u);
    generator.NoteUsedID(4294967295u);
    EXPECT_EQ(generator.NextID(), 42u);
    // MaxID itself would pin the generator at its end ("ID溢出！" on every insert): a file
    // holding it is as damaged as one holding -1.
    generator.NoteUsedID(TQsIDGenerator::MaxID);
    EXPECT_EQ(generator.NextID(), 43u);
    generator.NoteUsedID(TQsIDGenerator::MaxID - 1);
    EXPECT_EQ(generator.NextID(), TQsIDGenerator::MaxID) << "the last ID it hands out";
    EXPECT_EQ(generator.NextID(), 0u);
}

TEST(QsIDGenerator, LoadFromString)
{
    // Valid says whether the text is accepted without an exception, not whether its number is
    // kept. Accepted are values that fit 32 bits, signed or unsigned: -2147483648 is read as
    // 2147483648 and kept, whereas 4294967296 and -2147483649 lie just outside and throw.
    struct TCase
    {
        const char *Text;
        bool Valid;
        const char *Saved;
    } cases[] = {
        {"3000000000", true, "3000000000"},
        {"0", true, "0"},
        {"4294966999", true, "4294966999"},   // one below MaxID: one more ID to hand out
        {"4294967000", true, "0"},            // MaxID itself would pin the generator
        {"4294967001", true, "0"},            // beyond MaxID: damaged, counted again from 0
        {"4294967295", true, "0"},
        {"-1", true, "0"},                    // the low 32 bits lie beyond MaxID
        {"-2147483648", true, "2147483648"},
        {"4294967296", false, "0"},
        {"-2147483649", false, "0"},
        {"12a", false, "0"},
        {"1.5", false, "0"},
        {"abc", false, "0"},
        {"", false, "0"},
    };
    for (const TCase &c : cases) {
        TQsIDGenerator generator;
        // Starts from a counter that is not 0, so a saved "0" proves that the load reset it. This
        // holds for the rejected texts too: the counter is back at 0 although the call threw.
        generator.NoteUsedID(77);
        if (c.Valid) {
            EXPECT_NO_THROW(generator.LoadFromString(QString::fromLatin1(c.Text))) << c.Text;
        } else {
            try {
                generator.LoadFromString(QString::fromLatin1(c.Text));
                ADD_FAILURE() << "accepted " << c.Text;
            } catch (const EQsError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("TQkIDGenerator LoadFromString Type Error: Not A Integer."));
            }
        }
        EXPECT_EQ(generator.SaveToString(), QString::fromLatin1(c.Saved)) << c.Text;
    }
}

#include "tstQsBaseItemList.moc"
