/*
 * Exercises TBaseItem's tree operations and its sort, mostly with TNode children. Insertion takes
 * two steps in a fixed order: the child's owner is set first, then the parent takes it, because
 * Add and Insert raise an assertion when the child names another owner. Once inserted, the child
 * is the parent's to free; Extract is the way to get it back. The resulting order is usually
 * checked by flattening the children into a list of codes, and refused operations by catching the
 * assertion and looking at its text. Each test builds its own tree, so no state passes between
 * tests.
 */
#include "tstPropGadgets.h"
#include "unBaseItem.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace {

// A child made for Parent: its owner set, ready to be inserted.
TNode *NewChild(TBaseItem &parent, const QString &code, int rank = 0, double weight = 0)
{
    auto *node = new TNode(code, rank, weight);
    node->SetOwner(&parent);
    return node;
}

// Flattens the children, in index order, into texts that can be compared with one EXPECT_EQ. A
// child that is not a TNode has no FCode and shows as "-", which keeps its position visible in the
// result.
QStringList Codes(const TBaseItem &parent)
{
    QStringList codes;
    for (int i = 0; i < parent.Count(); ++i) {
        const auto *node = dynamic_cast<const TNode *>(parent.GetItem(i));
        codes << (node ? node->FCode : QStringLiteral("-"));
    }
    return codes;
}

// Runs action and passes only if it raises EAssertionFailed, the message starts with the given
// text and the source unit is named in it. An exception of another type is not caught here and
// fails the calling test.
void ExpectAssertion(const std::function<void()> &action, const QString &message)
{
    try {
        action();
        ADD_FAILURE() << "no assertion failure";
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.Message().startsWith(message)) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CompanyPack/Pelmark/BaseItem/unBaseItem"))) << e.what();
    }
}

// --- tree operations ---

TEST(BaseItemTree, AddAsksTheChildWhetherTheSenderIsItsOwner)
{
    TNode parent, other;
    // A refused Add or Insert does not take the node, so the unique_ptr keeps it until the one
    // call that succeeds, where release() hands it to parent.
    auto stranger = std::make_unique<TNode>(QStringLiteral("x"), 0);
    stranger->SetOwner(&other);
    ExpectAssertion([&] { parent.Add(stranger.get()); }, QStringLiteral("插入操作的Sender不是对象的Owner"));
    ExpectAssertion([&] { parent.Insert(0, stranger.get()); }, QStringLiteral("插入操作的Sender不是对象的Owner"));
    EXPECT_FALSE(parent.HasChildren());
    EXPECT_EQ(parent.Count(), 0);

    stranger->SetOwner(&parent);
    EXPECT_EQ(parent.Add(stranger.release()), 0);
    EXPECT_TRUE(parent.HasChildren());
    EXPECT_EQ(parent.Count(), 1);
}

TEST(BaseItemTree, AddAndInsertRefuseWhatIsNotATreeItem)
{
    TNode parent;
    // A TFont can be passed wherever a TObject is expected but is no tree item, so it reaches the
    // run-time class check. Add and Remove answer it with -1, Extract with nullptr, and Insert
    // does nothing.
    TFont notAnItem;
    EXPECT_EQ(parent.Add(nullptr), -1);
    EXPECT_EQ(parent.Add(&notAnItem), -1);
    parent.Insert(0, nullptr);
    parent.Insert(0, &notAnItem);
    EXPECT_EQ(parent.Remove(&notAnItem), -1);
    EXPECT_EQ(parent.Extract(&notAnItem), nullptr);
    EXPECT_FALSE(parent.HasChildren());
}

TEST(BaseItemTree, InsertOutOfRangeAppends)
{
    TNode parent;
    parent.Add(NewChild(parent, "a"));
    // Count() is the append position. After "a", index -1 gives a,b; the next call asks for 2 + 5
    // = 7 and gives a,b,c. Index 0 then puts "first" in front, 2 puts "middle" between a and b,
    // and Count() itself, 5 by then, appends "last".
    parent.Insert(-1, NewChild(parent, "b"));
    parent.Insert(parent.Count() + 5, NewChild(parent, "c"));
    parent.Insert(0, NewChild(parent, "first"));
    parent.Insert(2, NewChild(parent, "middle"));
    parent.Insert(parent.Count(), NewChild(parent, "last"));
    EXPECT_EQ(Codes(parent), QStringList({"first", "a", "middle", "b", "c", "last"}));
}

TEST(BaseItemTree, AChildIsHeldOnceHoweverOftenItIsAdded)
{
    // Held twice it would be freed twice when the parent goes.
    TNode parent;
    TNode *a = NewChild(parent, "a");
    EXPECT_EQ(parent.Add(a), 0);
    parent.Add(NewChild(parent, "b"));
    // Adding a held child again answers its present index, 0, and does not append it. Insert at 1
    // does not move it either, so the order stays a,b.
    EXPECT_EQ(parent.Add(a), 0);
    parent.Insert(1, a);
    EXPECT_EQ(Codes(parent), QStringList({"a", "b"}));
}

TEST(BaseItemTree, DeleteRemoveAndClear)
{
    TNode parent;
    parent.Add(NewChild(parent, "a"));
    TNode *b = NewChild(parent, "b");
    parent.Add(b);
    parent.Add(NewChild(parent, "c"));

    // With three children the valid indexes are 0 to 2; 3 and -1 are ignored without an assertion.
    parent.Delete(3);
    parent.Delete(-1);
    EXPECT_EQ(parent.Count(), 3);

    // Not a child: -1, and the item is left alone (still usable afterwards).
    TNode loose(QStringLiteral("loose"), 0);
    EXPECT_EQ(parent.Remove(&loose), -1);
    EXPECT_EQ(parent.IndexOf(&loose), -1);
    EXPECT_EQ(loose.FCode, QStringLiteral("loose"));

    EXPECT_EQ(parent.IndexOf(b), 1);
    // Remove answers the index the child had. Unlike Extract it does not hand the child back, so b
    // must not be used after this line.
    EXPECT_EQ(parent.Remove(b), 1);
    EXPECT_EQ(Codes(parent), QStringList({"a", "c"}));

    // Index 0 is deleted twice because the remaining child moves down: the first call takes "a",
    // the second "c".
    parent.Delete(0);
    parent.Delete(0);
    EXPECT_FALSE(parent.HasChildren());
    EXPECT_EQ(parent.Count(), 0);
    // An index without a child gives nullptr, so asking an empty parent for its first child needs
    // no Count() check.
    EXPECT_EQ(parent.GetItem(0), nullptr);

    parent.Add(NewChild(parent, "x"));
    parent.Add(NewChild(parent, "y"));
    parent.Clear();
    EXPECT_FALSE(parent.HasChildren());
}

TEST(BaseItemTree, DeletingAChildWhoseOwnerChangedIsAnAssertion)
{
    TNode parent, other;
    parent.Add(NewChild(parent, "a"));
    TNode *b = NewChild(parent, "b");
    parent.Add(b);
    // parent still holds b, but b now names other as its owner. Delete, Remove and Extract each
    // ask for the owner again, so holding the child is not enough to take it out.
    b->SetOwner(&other);
    const QString deleteMessage = QStringLiteral("删除操作的Sender不是对象的Owner");
    ExpectAssertion([&] { parent.Delete(1); }, deleteMessage);
    ExpectAssertion([&] { parent.Remove(b); }, deleteMessage);
    ExpectAssertion([&] { parent.Extract(b); }, deleteMessage);
    // Clear goes from the last child: it stops at b, before freeing anything.
    ExpectAssertion([&] { parent.Clear(); }, deleteMessage);
    EXPECT_EQ(Codes(parent), QStringList({"a", "b"}));
    // The owner is put back before parent goes out of scope, because parent frees its children
    // then and b has to be its own again.
    b->SetOwner(&parent);
}

TEST(BaseItemTree, ExtractHandsTheChildBackUnowned)
{
    TNode parent;
    parent.Add(NewChild(parent, "a"));
    TNode *b = NewChild(parent, "b");
    parent.Add(b);

    // Extract gives the child up without freeing it, so the caller must take it over; the
    // unique_ptr does that until release() passes it to other below.
    std::unique_ptr<TObject> extracted(parent.Extract(b));
    ASSERT_EQ(extracted.get(), b);
    EXPECT_EQ(b->GetOwner(), nullptr);
    EXPECT_EQ(b->GetLayer(), 0);
    EXPECT_EQ(Codes(parent), QStringList({"a"}));
    // b is no longer a child, so a second Extract finds nothing. The answer is nullptr and not the
    // same pointer again, which would give it two owners.
    EXPECT_EQ(parent.Extract(b), nullptr);

    // It can be inserted elsewhere once its new owner is set.
    TNode other;
    b->SetOwner(&other);
    EXPECT_EQ(other.Add(extracted.release()), 0);
}

TEST(BaseItemTree, MoveOnlyWithinRange)
{
    struct MoveCase
    {
        int from, to;
        QStringList result;
    };
    // The target is the index the child has after the move: 0 to 3 takes out a, leaving b,c,d, and
    // puts it back at 3 for b,c,d,a. Index 4 equals the count, which Insert would accept as an
    // append, but Move refuses it and leaves the order alone.
    const MoveCase cases[] = {
        {0, 3, {"b", "c", "d", "a"}}, {3, 0, {"d", "a", "b", "c"}}, {1, 2, {"a", "c", "b", "d"}},
        {2, 2, {"a", "b", "c", "d"}}, {-1, 0, {"a", "b", "c", "d"}}, {0, 4, {"a", "b", "c", "d"}},
    };
    for (const MoveCase &c : cases) {
        TNode parent;
        for (const char *code : {"a", "b", "c", "d"})
            parent.Add(NewChild(parent, code));
        parent.Move(c.from, c.to);
        EXPECT_EQ(Codes(parent), c.result) << c.from << " -> " << c.to;
    }
}

// root > child > grandChild
struct ThreeLevels
{
    // root has to be declared first: members are initialised in declaration order, child needs
    // root as its owner and grandChild needs child. The two pointers only borrow; once the
    // constructor has added both nodes, they are freed with the tree.
    TNode root;
    TNode *child = NewChild(root, "child");
    TNode *grandChild = NewChild(*child, "grand");
    ThreeLevels()
    {
        root.Add(child);
        child->Add(grandChild);
    }
};

TEST(BaseItemTree, OwnerRootAndLayer)
{
    ThreeLevels tree;
    TNode &root = tree.root;
    TNode *child = tree.child;
    TNode *grandChild = tree.grandChild;

    EXPECT_EQ(root.GetRoot(), &root);
    EXPECT_EQ(root.GetLayer(), 0);
    EXPECT_EQ(child->GetLayer(), 1);
    EXPECT_EQ(grandChild->GetLayer(), 2);
    EXPECT_EQ(grandChild->GetRoot(), &root);
    EXPECT_EQ(grandChild->GetOwner(), child);
    EXPECT_EQ(static_cast<IInterfaceRef *>(grandChild)->GetObject(), grandChild);

    TFont notAnItem;
    try {
        // SetOwner takes a TObject, so a wrong class shows only at run time. It raises EQsError,
        // not an assertion, and the old owner stays in place.
        grandChild->SetOwner(&notAnItem);
        ADD_FAILURE() << "a non-item was accepted as owner";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Owner不是TBaseItem"));
    }
    EXPECT_EQ(grandChild->GetOwner(), child);

    // Setting an owner does not insert.
    TNode loose;
    loose.SetOwner(&root);
    EXPECT_EQ(root.Count(), 1);
    loose.SetOwner(nullptr);
    EXPECT_EQ(loose.GetOwner(), nullptr);
}

TEST(BaseItemTree, ExpandCollapseAndAssign)
{
    ThreeLevels tree;
    TNode &root = tree.root;
    TNode *child = tree.child;
    TNode *grandChild = tree.grandChild;
    EXPECT_FALSE(root.GetExpanded());

    // Without the flag only the item itself expands; with it the whole subtree below follows.
    // Collapse(true) on child likewise goes down to grandChild and never up, so root stays
    // expanded.
    root.Expand(false);
    EXPECT_TRUE(root.GetExpanded());
    EXPECT_FALSE(child->GetExpanded());
    root.Expand(true);
    EXPECT_TRUE(grandChild->GetExpanded());
    child->Collapse(true);
    EXPECT_TRUE(root.GetExpanded());
    EXPECT_FALSE(child->GetExpanded());
    EXPECT_FALSE(grandChild->GetExpanded());

    root.SetSelected(true);
    root.SetTag(42);
    TNode copy(QStringLiteral("copy"), 0);
    // Assign copies the item's own flags and tag. Children, owner and FCode stay as they were in
    // the target, so a copy never shares children with its source.
    copy.Assign(&root);
    EXPECT_TRUE(copy.GetExpanded());
    EXPECT_TRUE(copy.GetSelected());
    EXPECT_EQ(copy.GetTag(), 42);
    EXPECT_FALSE(copy.HasChildren());
    EXPECT_EQ(copy.GetOwner(), nullptr);
    EXPECT_EQ(copy.FCode, QStringLiteral("copy"));
    TFont notAnItem;
    // Assigning from something that is not a tree item changes nothing, so the tag of 42 survives.
    copy.Assign(&notAnItem);
    EXPECT_EQ(copy.GetTag(), 42);
}

TEST(BaseItemTree, TreeFlagsArePublished)
{
    TNode node;
    // 0 means the value was written and 1 that it was refused. Expanded answers 1 because it is
    // read-only as a property; it changes only through Expand and Collapse.
    EXPECT_EQ(node.SetPropValue(QStringLiteral("selected"), QStringLiteral("True")), 0);
    EXPECT_TRUE(node.GetSelected());
    EXPECT_EQ(node.SetPropValue(QStringLiteral("Tag"), QStringLiteral("1")), 0);
    EXPECT_EQ(node.GetTag(), 1);
    EXPECT_EQ(node.SetPropValue(QStringLiteral("Expanded"), true), 1);
    EXPECT_FALSE(node.GetExpanded());
    node.Expand(false);
    QVariant v;
    ASSERT_EQ(node.GetPropValue(QStringLiteral("EXPANDED"), v), 0);
    EXPECT_EQ(v, QVariant(true));
}

// --- sorting ---

TEST(BaseItemSort, SecondKeyDescendingDecidesWithinEqualFirstKeys)
{
    TNode parent;
    const struct { const char *code; int rank; } rows[] = {
        {"b", 2}, {"a", 1}, {"b", 9}, {"a", 3}, {"c", 0}, {"b", 5},
    };
    for (const auto &r : rows)
        parent.Add(NewChild(parent, r.code, r.rank));
    // Flags pair with names by position: Code ascending, Rank descending. The two a rows come out
    // as 3,1 and the three b rows as 9,5,2, though they were added in mixed order.
    parent.Sort({QStringLiteral("Code"), QStringLiteral("Rank")}, {false, true});
    QStringList result;
    for (int i = 0; i < parent.Count(); ++i) {
        const auto *n = static_cast<const TNode *>(parent.GetItem(i));
        result << n->FCode + QString::number(n->FRank);
    }
    EXPECT_EQ(result, QStringList({"a3", "a1", "b9", "b5", "b2", "c0"}));
}

TEST(BaseItemSort, KeysCompareByTheirKind)
{
    struct SortCase
    {
        const char *name;
        QStringList keys;
        // May be shorter than keys; a name beyond its end has no flag of its own.
        QList<bool> descending;
        QStringList codes;
    };
    // Children: code, rank, weight.
    const SortCase cases[] = {
        // Texts by code unit, case-sensitive: upper case before lower case.
        {"textByCode", {"Code"}, {}, {"B10", "a9", "b2"}},
        // Numbers as numbers, not as texts.
        {"numbers", {"Rank"}, {}, {"b2", "a9", "B10"}},
        {"numbersDescending", {"rank"}, {true}, {"B10", "a9", "b2"}},
        {"floatingPoint", {"Weight"}, {}, {"a9", "B10", "b2"}},
        // A name without a flag sorts ascending; a name no child has leaves the order alone.
        {"moreNamesThanFlags", {"NoSuch", "Rank"}, {true}, {"b2", "a9", "B10"}},
        {"noKeys", {}, {}, {"b2", "B10", "a9"}},
    };
    // The children go in as b2, B10, a9, which is the order expected of the row without keys. In
    // the row with one flag for two names, true belongs to "NoSuch", so Rank still sorts
    // ascending: 2, 9, 10.
    for (const SortCase &c : cases) {
        TNode parent;
        parent.Add(NewChild(parent, "b2", 2, 0.25));
        parent.Add(NewChild(parent, "B10", 10, -1.5));
        parent.Add(NewChild(parent, "a9", 9, -2));
        parent.Sort(c.keys, c.descending);
        EXPECT_EQ(Codes(parent), c.codes) << c.name;
    }
}

TEST(BaseItemSort, ChildrenWithoutTheKeySortFirst)
{
    TNode parent;
    parent.Add(NewChild(parent, "r3", 3));
    // TOtherNode has no Rank property and appears as "-" in Codes. Descending order turns the
    // whole comparison round, missing values included, so this child moves from first to last.
    auto *other = new TOtherNode;
    other->SetOwner(&parent);
    parent.Add(other);
    parent.Add(NewChild(parent, "r1", 1));
    parent.Sort({QStringLiteral("Rank")}, {});
    EXPECT_EQ(Codes(parent), QStringList({"-", "r1", "r3"}));
    parent.Sort({QStringLiteral("Rank")}, {true});
    EXPECT_EQ(Codes(parent), QStringList({"r3", "r1", "-"}));
}

TEST(BaseItemSort, ManyChildrenWithTiesAndMissingValuesEndOrdered)
{
    // Enough children for the sort's partitioning, with ties, children of another class
    // and values that compare with nothing: the result must still be ordered.
    TNode parent;
    // The fixed seed repeats the same children on each run, so a failure can be reproduced.
    std::mt19937 random(20240601);
    for (int i = 0; i < 300; ++i) {
        // Of the 300 children, 18 are of the other class (0, 17, up to 289) and 13 have a NaN
        // weight, since child 0 is already taken by this branch. The other 269 share 7 weights and
        // 5 codes, which guarantees ties on the first two keys and brings Rank into play.
        if (i % 17 == 0) {
            auto *other = new TOtherNode;
            other->SetOwner(&parent);
            parent.Add(other);
            continue;
        }
        const double weight = i % 23 == 0 ? std::numeric_limits<double>::quiet_NaN() : double(random() % 7);
        parent.Add(NewChild(parent, QString::number(random() % 5), int(random() % 11), weight));
    }
    parent.Sort({QStringLiteral("Weight"), QStringLiteral("Code"), QStringLiteral("Rank")}, {false, true, false});
    ASSERT_EQ(parent.Count(), 300);

    // Class of a child's weight: 0 none (other class or NaN), 1 a number.
    auto weightOf = [](const TObject *item, double &w) {
        // w is written only when 1 is returned; for 0 it keeps the caller's value and must not be
        // compared.
        const auto *n = dynamic_cast<const TNode *>(item);
        if (!n || std::isnan(n->FWeight))
            return 0;
        w = n->FWeight;
        return 1;
    };
    for (int i = 1; i < parent.Count(); ++i) {
        const TObject *a = parent.GetItem(i - 1);
        const TObject *b = parent.GetItem(i);
        double wa = 0, wb = 0;
        const int ca = weightOf(a, wa), cb = weightOf(b, wb);
        // The class may only rise along the list: once a child with a number has appeared, none
        // without one may follow.
        ASSERT_LE(ca, cb) << i;
        // Later keys count only between two equal numbers. If either weight is missing or the two
        // differ, the pair is settled here and Code and Rank are not looked at.
        if (ca == 0 || cb == 0 || wa != wb) {
            if (ca == 1 && cb == 1) {
                ASSERT_LT(wa, wb) << i;
            }
            continue;
        }
        const auto *na = static_cast<const TNode *>(a);
        const auto *nb = static_cast<const TNode *>(b);
        // Code was sorted descending, hence GE, while Rank is ascending, hence LE below. Both
        // items have class 1 here, which only a TNode can get, so the casts hold.
        ASSERT_GE(na->FCode, nb->FCode) << i;
        if (na->FCode == nb->FCode) {
            ASSERT_LE(na->FRank, nb->FRank) << i;
        }
    }
}

TEST(BaseItemSort, AGetterThatSortsDoesNotDisturbTheSortInProgress)
{
    TBaseItem *parentItem = new TSortingNode(0);
    std::unique_ptr<TBaseItem> parent(parentItem);
    for (int rank : {5, 1, 4, 2, 3}) {
        auto *child = new TSortingNode(rank);
        child->SetOwner(parentItem);
        // The sub-children are added as 2,1, so finding 1 in front at the end proves that the
        // inner sort took place.
        for (int sub : {2, 1}) {
            auto *grandChild = new TSortingNode(sub);
            grandChild->SetOwner(child);
            child->Add(grandChild);
        }
        parentItem->Add(child);
    }
    // The inner sorts run in the middle of this one's comparisons. A sort that kept its keys or
    // flags in one shared place would have them overwritten by the inner call; ranks 1 to 5 in
    // order show that the outer sort went on undisturbed.
    parentItem->Sort({QStringLiteral("Rank")}, {});
    for (int i = 0; i < parentItem->Count(); ++i) {
        const auto *child = static_cast<const TSortingNode *>(parentItem->GetItem(i));
        EXPECT_EQ(child->FRank, i + 1);
        // Each child sorted its own children while its rank was read.
        EXPECT_EQ(static_cast<const TSortingNode *>(child->GetItem(0))->FRank, 1);
    }
}

} // namespace
