/*
 * Exercises TQsBaseItem and the routines beside it, from how an item gets its ID and how it is
 * found again to reading and writing its properties by name and converting text. The tests work on
 * small trees of TTestNode under a TTestProject, whose generator hands out IDs and whose Loading
 * flag stops that, so the expected numbers follow from the order in which nodes are added. Each
 * test builds its own tree and shares nothing with the next. Calls that must raise go through
 * ExpectAssertion or ExpectIDOverflow, and look-ups are checked against known nodes or by
 * comparing TQsIDIndex with the slower walks.
 */
#include "tstQsBusiFixture.h"
#include "unQsError.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A plain owner that is no tree item.
class TPlainOwner : public TObject
{
    // A gadget declared in a source file has its meta-object code in the .moc file included at the
    // end; without that include its meta-object would be undefined at link time.
    Q_GADGET
    QS_GADGET_META
};

// Passes when the action raises EAssertionFailed whose text starts with the given message and also
// names the source file of the assertion. Only the start is compared, so what follows the message
// is free to differ. An exception of another type is not caught here and fails the test by itself.
void ExpectAssertion(const std::function<void()> &action, const QString &message)
{
    try {
        action();
        // Reached only when the action returned normally; the failure is recorded and the test
        // goes on.
        ADD_FAILURE() << "no assertion failure";
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.Message().startsWith(message)) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Source/BusiModel/unQsBaseItem"))) << e.what();
    }
}

// Unlike ExpectAssertion this compares the whole message, so an EQsError raised for another reason
// is not taken for an overflow.
void ExpectIDOverflow(const std::function<void()> &action)
{
    try {
        action();
        ADD_FAILURE() << "no overflow raised";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ID溢出！"));
    }
}

// Project 1 with a node 5 (code a) that holds node 17 (code b); a node 15 beside it.
struct TPathTree
{
    TTestProject Project;
    // The three pointers are borrowed from AddNode and nothing here deletes them; they are for use
    // while the fixture's Project lives.
    TTestNode *Five = nullptr;
    TTestNode *Seventeen = nullptr;
    TTestNode *Fifteen = nullptr;

    TPathTree()
    {
        // While Loading is set, AddNode leaves the ID at 0, so the SetID calls below decide every
        // node's ID. Without it the nodes would first draw numbers from the generator.
        Project.Loading = true;
        Five = Project.AddNode(QStringLiteral("a"));
        Five->SetID(5);
        Seventeen = Five->AddNode(QStringLiteral("b"));
        Seventeen->SetID(17);
        Fifteen = Project.AddNode(QStringLiteral("c"));
        Fifteen->SetID(15);
        // Switched off again so that the tests see the tree as it is after a finished load.
        Project.Loading = false;
    }
};

} // namespace

// ---- IDs --------------------------------------------------------------------------------

TEST(QsBaseItemID, AttachingToAProjectGivesTheNextIDAndAPath)
{
    // The project itself takes ID 1, so the first node gets 2 and its child 3, which makes the
    // child's path 1.2.3.
    TTestProject project;
    EXPECT_EQ(project.GetIDValue(), 1u);
    TTestNode *a = project.AddNode(QStringLiteral("a"));
    TTestNode *b = a->AddNode(QStringLiteral("b"));
    EXPECT_EQ(a->GetID(), QStringLiteral("2"));
    EXPECT_EQ(b->GetIDValue(), 3u);
    EXPECT_EQ(b->GetIDPath(), QStringLiteral("1.2.3"));
    EXPECT_EQ(project.GetIDPath(), QStringLiteral("1"));
    // Set again, an owner takes a fresh ID: IDs are never reused.
    b->SetOwner(a);
    // Even the same owner counts as a new attachment: the item goes from 3 to 4 and the number 3
    // is left unused.
    EXPECT_EQ(b->GetIDValue(), 4u);
}

TEST(QsBaseItemID, AnItemWithoutAProjectKeepsIDZero)
{
    TTestNode loose;
    loose.SetOwner(nullptr);
    EXPECT_EQ(loose.GetIDValue(), 0u);
    EXPECT_EQ(loose.GetIDPath(), QStringLiteral("0"));

    // A tree without a project at its root hands out no IDs, and EnsureID does nothing.
    TTestNode parent;
    // Both levels have ID 0 and a path has one segment for each item, hence 0.0 and not 0.
    TTestNode *child = parent.AddNode(QStringLiteral("x"));
    child->EnsureID();
    EXPECT_EQ(child->GetIDValue(), 0u);
    EXPECT_EQ(child->GetIDPath(), QStringLiteral("0.0"));

    // An owner that is no TQsBaseItem adds no segment, so the path is the item's own 0 alone.
    TPlainOwner plain;
    TTestNode underPlain;
    underPlain.SetOwner(&plain);
    EXPECT_EQ(underPlain.GetIDValue(), 0u);
    EXPECT_EQ(underPlain.GetIDPath(), QStringLiteral("0"));
}

TEST(QsBaseItemID, WhileLoadingIDsComeFromTheFileAndEnsureIDFillsTheGaps)
{
    TTestProject project;
    project.Loading = true;
    TTestNode *stored = project.AddNode(QStringLiteral("stored"));
    TTestNode *missing = project.AddNode(QStringLiteral("missing"));
    EXPECT_EQ(stored->GetIDValue(), 0u);
    EXPECT_EQ(missing->GetIDValue(), 0u);

    // Storing 40 moves the generator's counter to 40, which keeps later IDs clear of those from
    // the file: the next one handed out is 41.
    stored->SetID(40);
    EXPECT_EQ(project.Generator.Counter(), 40u) << "an ID read from a file is noted";
    project.Loading = false;

    missing->EnsureID();
    EXPECT_EQ(missing->GetIDValue(), 41u);
    // This call must not use up a number either: the node added afterwards gets 42, directly after
    // the 41 given to the other item.
    stored->EnsureID();
    EXPECT_EQ(stored->GetIDValue(), 40u) << "an item that has an ID keeps it";
    EXPECT_EQ(project.AddNode(QStringLiteral("new"))->GetIDValue(), 42u);
}

TEST(QsBaseItemID, EnsureIDActsAlsoWhileLoading)
{
    // Loading holds back only the automatic ID on attachment. An explicit EnsureID still draws
    // from the generator, here 2, since the project has 1.
    TTestProject project;
    project.Loading = true;
    TTestNode *node = project.AddNode(QStringLiteral("x"));
    node->EnsureID();
    EXPECT_EQ(node->GetIDValue(), 2u);
}

TEST(QsBaseItemID, AnExhaustedGeneratorRaisesAndTheItemKeepsIDZero)
{
    TTestProject project;
    // With the counter at MaxID - 1 exactly one ID is left. The NextID call below takes it, so the
    // first request of the node is already one too many.
    project.Generator.LoadFromString(QString::number(TQsIDGenerator::MaxID - 1));
    ASSERT_EQ(project.Generator.NextID(), TQsIDGenerator::MaxID);
    TTestNode node;
    ExpectIDOverflow([&] { node.SetOwner(&project); });
    EXPECT_EQ(node.GetIDValue(), 0u);
    // EnsureID does nothing for an item without a project, so the overflow here also shows that
    // the failed SetOwner had already recorded the owner.
    ExpectIDOverflow([&] { node.EnsureID(); });
    EXPECT_EQ(node.GetIDValue(), 0u);

    // While loading nothing is asked of the generator, so nothing overflows.
    project.Loading = true;
    // The same call that raised above now passes, because attaching while Loading makes no request
    // to the exhausted generator.
    node.SetOwner(&project);
    EXPECT_EQ(node.GetIDValue(), 0u);
}

// ---- Look-ups ---------------------------------------------------------------------------

TEST(QsBaseItemLookup, ByIDPath)
{
    TPathTree tree;
    struct TCase
    {
        const char *Path;
        // Null stands for a path that must not be found.
        TObject *Expected;
    } cases[] = {
        {"1", &tree.Project},
        {"1.5", tree.Five},
        {"1.5.17", tree.Seventeen},
        {"1.15", tree.Fifteen},
        {"15.5", nullptr},   // the prefix must be the ID followed by a full stop
        {"1.5.1", nullptr},
        {"1.", nullptr},
        {"1.05", nullptr},   // IDs compare as texts
        {"5", nullptr},      // paths start at the item asked
        {"", nullptr},
    };
    // Segments must match whole: 1.5.1 finds nothing although 17 begins with 1, and 1.15 must not
    // stop at node 5. The path is printed on failure to tell which row it was.
    for (const TCase &c : cases)
        EXPECT_EQ(tree.Project.FindByIDPath(QString::fromLatin1(c.Path)), c.Expected) << c.Path;
    // Asked of node 5, the path starts with that node's own ID and not with the project's.
    EXPECT_EQ(tree.Five->FindByIDPath(QStringLiteral("5.17")), tree.Seventeen);
}

TEST(QsBaseItemLookup, ByIDDepthFirstAndAmongDirectChildren)
{
    TPathTree tree;
    // The search includes the item it starts from, whereas FindChildByID below looks at neither
    // the item itself nor its grandchildren.
    EXPECT_EQ(tree.Project.FindByID(QStringLiteral("1")), &tree.Project);
    EXPECT_EQ(tree.Project.FindByID(QStringLiteral("17")), tree.Seventeen);
    EXPECT_EQ(tree.Project.FindByID(QStringLiteral("15")), tree.Fifteen);
    // IDs are compared as texts, so a leading zero makes a different ID.
    EXPECT_EQ(tree.Project.FindByID(QStringLiteral("017")), nullptr);
    EXPECT_EQ(tree.Project.FindByID(QStringLiteral("99")), nullptr);

    EXPECT_EQ(tree.Project.FindChildByID(QStringLiteral("5")), tree.Five);
    EXPECT_EQ(tree.Project.FindChildByID(QStringLiteral("17")), nullptr) << "a grandchild is no child";
    EXPECT_EQ(tree.Project.FindChildByID(QStringLiteral("1")), nullptr);
}

TEST(QsBaseItemLookup, TheIndexFindsWhatTheWalksFind)
{
    TTestProject project;
    for (int i = 0; i < 4; ++i) {
        // IDs follow the order of creation: the first section is 2, its items 3, 5 and 7, and
        // their specs 4, 6 and 8. The second section then starts at 9, the third at 16 and the
        // fourth at 23.
        TTestNode *section = project.AddNode(QStringLiteral("s%1").arg(i));
        for (int j = 0; j < 3; ++j)
            section->AddNode(QStringLiteral("i%1").arg(j))->AddNode(QStringLiteral("spec"));
    }
    // A damaged file may repeat an ID: the first of the walk is found by ID, the other
    // by its own path.
    project.Loading = true;
    // Placed in the last section, so the walk meets the rightful holder of the ID first.
    TTestNode *repeated = project.Node(3)->AddNode(QStringLiteral("dup"));
    // The copied ID is 14, so two items share it and differ only in their paths, 1.9.14 and
    // 1.23.14.
    repeated->SetID(project.Node(1)->Node(2)->GetIDValue());
    project.Loading = false;

    TQsIDIndex index;
    index.Build(&project);
    // The check calls itself for the children, which needs a named std::function type; a lambda
    // declared with auto could not refer to itself in its own body.
    std::function<void(TQsBaseItem *)> check = [&](TQsBaseItem *item) {
        // Compared with the project's own walk and not with the item, because a repeated ID leads
        // to its first holder. The paths below are unique, so they must give back the very item.
        EXPECT_EQ(index.FindByID(item->GetID()), project.FindByID(item->GetID())) << qPrintable(item->GetID());
        EXPECT_EQ(index.FindByIDPath(item->GetIDPath()), item) << qPrintable(item->GetIDPath());
        EXPECT_EQ(project.FindByIDPath(item->GetIDPath()), item) << qPrintable(item->GetIDPath());
        // Below the top the path is found without its first segment, as the project finds
        // its stored links.
        if (item != &project) {
            const QString path = item->GetIDPath();
            // Cuts the top's segment and its full stop, so 1.9.14 is asked for as 9.14. The view
            // points into the local string, which must outlive the call.
            EXPECT_EQ(index.FindBelowTop(QStringView(path).sliced(path.indexOf(u'.') + 1)), item) << qPrintable(path);
        }
        for (TQsBaseItem *child : item->ChildrenAs<TQsBaseItem>())
            check(child);
    };
    check(&project);
    EXPECT_EQ(index.FindByID(repeated->GetID()), project.Node(1)->Node(2));
    // Four sections of seven items each and the project make 29; the duplicate shares an entry
    // with the first holder of its ID and adds nothing.
    EXPECT_EQ(index.Count(), 4 * 7 + 1);

    // 2.3 names a real section and item, but a full path has to begin with the project's 1.
    for (const char *missing : {"999", "01", "", "1.999", "1.2.999", "2.3", "x"}) {
        EXPECT_EQ(index.FindByID(QString::fromLatin1(missing)), nullptr) << missing;
        EXPECT_EQ(index.FindByIDPath(QString::fromLatin1(missing)), project.FindByIDPath(QString::fromLatin1(missing)))
            << missing;
    }
    // "3" is an item of a section, not one right below the top; "2.03" is no path.
    for (const char *missing : {"999", "3", "", "2.", ".2", "2..3", "2.03", "2.999", "1.2.3"})
        EXPECT_EQ(index.FindBelowTop(QString::fromLatin1(missing)), nullptr) << missing;
}

// An index told which paths it will be asked for holds only their items, and finds each of
// them where the full index finds it: also the item of a repeated ID that is not the first
// of the walk, and nothing for a path that was not expected.
TEST(QsBaseItemLookup, AnIndexOfExpectedPathsFindsThemAsTheFullIndex)
{
    // The project is 1, the sections are 2, 6 and 10, and their items 3 to 5, 7 to 9 and 11 to 13.
    // The duplicate added below takes over ID 4, with the path 1.10.4 beside the original 1.2.4.
    TTestProject project;
    for (int i = 0; i < 3; ++i) {
        TTestNode *section = project.AddNode(QStringLiteral("s%1").arg(i));
        for (int j = 0; j < 3; ++j)
            section->AddNode(QStringLiteral("i%1").arg(j));
    }
    project.Loading = true;
    TTestNode *repeated = project.Node(2)->AddNode(QStringLiteral("dup"));
    repeated->SetID(project.Node(0)->Node(1)->GetIDValue());
    project.Loading = false;
    // Gives the form FindBelowTop takes, such as 2.4 for 1.2.4. It is meant for items below the
    // project: a path without a full stop would come back whole.
    const auto below = [](TQsBaseItem *Item) {
        const QString path = Item->GetIDPath();
        return path.sliced(path.indexOf(u'.') + 1);
    };
    // Holds both carriers of ID 4, a section, and an ordinary item of another section.
    TQsBaseItem *wanted[] = {project.Node(0)->Node(1), repeated, project.Node(1), project.Node(2)->Node(2)};
    TQsIDIndex full;
    full.Build(&project);
    TQsIDIndex some;
    // The expected paths are given before AddTree, since they decide which items of the tree it
    // keeps.
    for (TQsBaseItem *item : wanted)
        some.ExpectPath(item->GetIDPath());
    some.ExpectPath(u"1.x");   // no ID: expects nothing
    some.AddTree(&project);
    // The four wanted items have the IDs 4, 4, 6 and 13, which makes three different ones.
    EXPECT_EQ(some.Count(), 3) << "the repeated ID is one entry";
    for (TQsBaseItem *item : wanted) {
        EXPECT_EQ(some.FindBelowTop(below(item)), item) << qPrintable(item->GetIDPath());
        EXPECT_EQ(some.FindBelowTop(below(item)), full.FindBelowTop(below(item)));
    }
    // Item 7 lies in section 6, which is expected; expecting a section does not bring in its
    // children.
    EXPECT_EQ(some.FindBelowTop(below(project.Node(1)->Node(0))), nullptr) << "not expected";
    EXPECT_NE(full.FindBelowTop(below(project.Node(1)->Node(0))), nullptr);
    // Cleared, it holds every item again.
    some.Clear();
    // Clear drops the expectations as well as the entries, so this AddTree gives the same 13
    // distinct IDs as the full index.
    some.AddTree(&project);
    EXPECT_EQ(some.Count(), full.Count());
}

// ---- Tree operations --------------------------------------------------------------------

TEST(QsBaseItemTree, RootLayerExpandAndCollapse)
{
    TPathTree tree;
    EXPECT_EQ(tree.Seventeen->GetRoot(), &tree.Project);
    EXPECT_EQ(tree.Project.GetRoot(), &tree.Project);
    // The layer counts the tree items above: the project is 0, node 5 is 1 and node 17 is 2.
    EXPECT_EQ(tree.Seventeen->GetLayer(), 2);
    EXPECT_EQ(tree.Project.GetLayer(), 0);

    // An owner that is no tree item ends the climb, is the root, and is not counted.
    TPlainOwner plain;
    TTestNode top;
    top.SetOwner(&plain);
    TTestNode *below = top.AddNode(QStringLiteral("x"));
    EXPECT_EQ(below->GetRoot(), &plain);
    // The top node is layer 0 although it has an owner; counting the plain owner would make this
    // 2.
    EXPECT_EQ(below->GetLayer(), 1);

    EXPECT_TRUE(tree.Seventeen->GetExpanded()) << "expanded after construction";
    // Without the flag only the item itself changes; with it the whole subtree does. Expanding
    // node 5 therefore reaches 17 below it but leaves its sibling 15 collapsed.
    tree.Project.Collapse(false);
    EXPECT_FALSE(tree.Project.GetExpanded());
    EXPECT_TRUE(tree.Five->GetExpanded());
    tree.Project.Collapse(true);
    EXPECT_FALSE(tree.Seventeen->GetExpanded());
    tree.Five->Expand(true);
    EXPECT_TRUE(tree.Seventeen->GetExpanded());
    EXPECT_FALSE(tree.Fifteen->GetExpanded());

    EXPECT_TRUE(tree.Five->HasChildren());
    EXPECT_FALSE(tree.Seventeen->HasChildren());
}

TEST(QsBaseItemTree, CollectByClassNameStopsAtACollectedItem)
{
    TTestProject project;
    TTestNode *section = project.AddNode(QStringLiteral("section"));
    TTestNode *item = section->AddNode(QStringLiteral("item"));
    TTestNode *nested = item->AddNode(QStringLiteral("nested"));
    // Added after the nested node, so a depth-first walk comes to the spec inside that node before
    // this one.
    TTestSpec *spec = item->AddNode<TTestSpec>(QStringLiteral("spec"));
    TTestSpec *deepSpec = nested->AddNode<TTestSpec>(QStringLiteral("deep"));

    // The project and the section are nodes themselves: ask from a plain list instead.
    TQsBaseItemList holder;
    holder.Add(item);
    QList<TObject *> found;
    // Class names match without regard to case. The nested node is a TTestNode too, and its
    // absence from the result shows that the walk stopped at its parent.
    EXPECT_TRUE(holder.CollectByClassName(QStringLiteral("ttestnode"), found));
    EXPECT_EQ(found, QList<TObject *>({item})) << "nothing below a collected item is looked at";

    found.clear();
    EXPECT_TRUE(project.CollectByClassName(QStringLiteral("TTESTSPEC"), found));
    EXPECT_EQ(found, QList<TObject *>({deepSpec, spec})) << "depth first, in list order";

    // Emptied so that the list shows this search alone; finding nothing is reported by the false
    // result.
    found.clear();
    EXPECT_FALSE(project.CollectByClassName(QStringLiteral("TQsSubItem"), found));
    EXPECT_TRUE(found.isEmpty());
}

TEST(QsBaseItemTree, InsertAndDeleteHooksAskForTheOwner)
{
    TTestNode owner, stranger;
    TTestNode child;
    child.SetOwner(&owner);
    // The right sender passes silently: an assertion raised here would escape and fail the test.
    child.CheckInsertSender(&owner, 0);
    child.CheckDeleteSender(&owner);
    ExpectAssertion([&] { child.CheckInsertSender(&stranger, 0); }, QStringLiteral("插入操作的Sender不是对象的Owner"));
    ExpectAssertion([&] { child.CheckDeleteSender(&stranger); }, QStringLiteral("删除操作的Sender不是对象的Owner"));
}

TEST(QsBaseItemTree, AssignAndEquals)
{
    TTestProject project;
    TTestNode *source = project.AddNode(QStringLiteral("A1"), QStringLiteral("土方"));
    source->SetSelected(true);
    // The tag is set on the source only, so a copied tag would show up in the target as 7.
    source->SetTag(7);
    TTestNode *target = project.AddNode(QStringLiteral("old"));
    const quint32 targetID = target->GetIDValue();

    target->Assign(source);
    EXPECT_EQ(target->GetCode(), QStringLiteral("A1"));
    EXPECT_EQ(target->GetName(), QStringLiteral("土方"));
    EXPECT_TRUE(target->GetSelected());
    EXPECT_EQ(target->GetTag(), 0) << "the tag is not copied";
    EXPECT_EQ(target->GetIDValue(), targetID) << "nor is the ID";
    // The two still differ in ID and tag, so neither of these counts for equality.
    EXPECT_TRUE(target->Equals(source));
    EXPECT_TRUE(target->IsSame(source));

    TPlainOwner plain;
    // Assigning an object that is no item leaves the code as it was, and comparing with one gives
    // false, not an exception.
    target->Assign(&plain);
    EXPECT_EQ(target->GetCode(), QStringLiteral("A1"));
    EXPECT_FALSE(target->Equals(&plain));
    target->SetCode(QStringLiteral("a1"));
    EXPECT_FALSE(target->Equals(source)) << "codes compare case-sensitively";
}

// ---- Digits and properties --------------------------------------------------------------

TEST(QsBaseItemProps, DigitsComeFromTheProject)
{
    TTestNode loose;
    // Without a project the answer is -2, the same value the project gives below for a name other
    // than Qty.
    EXPECT_EQ(loose.GetDigits(QStringLiteral("Qty")), -2);
    TTestProject project;
    TTestNode *node = project.AddNode(QStringLiteral("x"))->AddNode(QStringLiteral("y"));
    // The node sits two levels down, so the question has to travel up the owners to reach the
    // project.
    EXPECT_EQ(node->GetDigits(QStringLiteral("Qty")), -3);
    EXPECT_EQ(node->GetDigits(QStringLiteral("Other")), -2);
}

TEST(QsBaseItemProps, PublishedInOrderAndReadByName)
{
    const QMetaObject &mo = TQsBaseItem::staticMetaObject;
    QStringList names;
    // Starting at propertyOffset leaves out inherited properties. The list is compared in order,
    // so moving a property declaration breaks this test as surely as renaming one.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        names << QString::fromLatin1(mo.property(i).name());
    EXPECT_EQ(names, QStringList({"ID", "IDValue", "IDPath", "Code", "Name", "Selected", "Tag", "Expanded", "DispCode"}));

    TTestProject project;
    TTestNode *node = project.AddNode(QStringLiteral("A1"), QStringLiteral("名称"), 4);
    QVariant value;
    // The result is 0 on success and 1 on failure, and names match without regard to case. ID
    // comes back as text, IDValue as a number.
    EXPECT_EQ(node->GetPropValue(QStringLiteral("id"), value), 0);
    EXPECT_EQ(value, QVariant(QStringLiteral("2")));
    EXPECT_EQ(node->GetPropValue(QStringLiteral("IDValue"), value), 0);
    EXPECT_EQ(value, QVariant(2u));
    EXPECT_EQ(node->GetPropValue(QStringLiteral("IDPath"), value), 0);
    EXPECT_EQ(value, QVariant(QStringLiteral("1.2")));
    EXPECT_EQ(node->GetPropValue(QStringLiteral("DispCode"), value), 0);
    EXPECT_EQ(value, QVariant(QStringLiteral("A1")));
    EXPECT_EQ(node->GetPropEditValue(QStringLiteral("Rank"), value), 0) << "a derived class's property";
    EXPECT_EQ(value, QVariant(4));
    EXPECT_EQ(node->GetPropValue(QStringLiteral("Missing"), value), 1);
    // The variant still held 4 from the read before, so a failed read must reset it and not leave
    // the old value standing.
    EXPECT_FALSE(value.isValid());

    TPropDesc info;
    node->GetPropInfo(QStringLiteral("expanded"), info);
    EXPECT_EQ(info.Name, QStringLiteral("Expanded"));
    EXPECT_TRUE(info.ReadOnly);
    // The same record is passed again to show that an unknown name clears the description of
    // Expanded left in it.
    node->GetPropInfo(QStringLiteral("Missing"), info);
    EXPECT_TRUE(info.Name.isEmpty());
    EXPECT_TRUE(node->HasProperty(QStringLiteral("note")));
}

TEST(QsBaseItemProps, WritesMarkTheProjectModifiedOnlyWhenTheyHappen)
{
    TTestProject project;
    TTestNode *node = project.AddNode(QStringLiteral("A1"));
    // A known value to start from, so that the refused write of abc can be seen to leave 3 in
    // place.
    node->SetTag(3);
    struct TCase
    {
        const char *Name;
        QVariant Value;
        // 0 is a write that happened, 1 one that was refused.
        int Result;
    } cases[] = {
        {"Code", QStringLiteral("B2"), 0},
        {"dispcode", QStringLiteral("C3"), 0},
        {"Rank", QStringLiteral("12"), 0},
        {"ID", QStringLiteral("99"), 1},        // read-only
        {"Expanded", false, 1},                 // read-only
        {"Tag", QStringLiteral("abc"), 1},      // does not convert: refused, never raised
        {"Missing", 1, 1},
    };
    for (const TCase &c : cases) {
        // Taken anew for each row, so each write is judged by its own step: one mark for a success
        // and none for a refusal.
        const int marks = project.ModifiedMarks;
        EXPECT_EQ(node->SetPropValue(QString::fromLatin1(c.Name), c.Value), c.Result) << c.Name;
        EXPECT_EQ(project.ModifiedMarks, marks + (c.Result == 0 ? 1 : 0)) << c.Name;
    }
    // DispCode writes through to the code: C3 replaces the B2 stored by the row before it.
    EXPECT_EQ(node->GetCode(), QStringLiteral("C3"));
    // The text 12 was converted to the number, in contrast to abc for the tag.
    EXPECT_EQ(node->GetRank(), 12);
    EXPECT_EQ(node->GetIDValue(), 2u);
    EXPECT_TRUE(node->GetExpanded());
    EXPECT_EQ(node->GetTag(), 3);

    // Outside a project a write simply succeeds.
    TTestNode loose;
    EXPECT_EQ(loose.SetPropValue(QStringLiteral("Name"), QStringLiteral("n")), 0);
}

// ---- The class reference ----------------------------------------------------------------

TEST(QsItemClass, AnItemIsCreatedFromItsClassName)
{
    // The shape of the class factory: class references registered by class name.
    QHash<QString, TQsItemClass> registry;
    // Keys are stored in upper case, so a look-up must raise its name in the same way; that makes
    // the spelling of the class name free.
    for (const TQsItemClass &cls : {TQsItemClass::Of<TTestNode>(), TQsItemClass::Of<TTestSpec>()})
        registry.insert(cls.ClassName().toUpper(), cls);

    const TQsItemClass cls = registry.value(QStringLiteral("ttestspec").toUpper());
    ASSERT_FALSE(cls.IsNull());
    // The caller owns the new item, which starts outside any tree, without an owner and with ID 0.
    std::unique_ptr<TQsBaseItem> item = cls.Create();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ClassName(), QStringLiteral("TTestSpec"));
    // Checks the real type of the object and not just the name it reports.
    EXPECT_NE(dynamic_cast<TTestSpec *>(item.get()), nullptr);
    EXPECT_EQ(item->GetOwner(), nullptr);
    EXPECT_EQ(item->GetIDValue(), 0u);

    EXPECT_TRUE(cls.InheritsFrom(TQsItemClass::Of<TTestNode>()));
    EXPECT_FALSE(TQsItemClass::Of<TTestNode>().InheritsFrom(cls));
    // QHash gives a default-constructed value for an unknown key, here the null class reference.
    // Creating from a null reference gives an empty pointer, so callers have to test for it.
    EXPECT_TRUE(registry.value(QStringLiteral("NONE")).IsNull());
    EXPECT_EQ(TQsItemClass().Create().get(), nullptr);
    EXPECT_TRUE(TQsItemClass().ClassName().isEmpty());
}

// ---- Text routines ----------------------------------------------------------------------

TEST(QsBaseItemText, MakeTimeStamp)
{
    const QDateTime at(QDate(2018, 8, 3), QTime(14, 25, 30, 500));
    // The stamp is 14 digits of date and time, the milliseconds in three hexadecimal digits and
    // the number in three decimal ones: 500 is 1F4 and 7 is 007. In the next case 10 milliseconds
    // become 00A.
    EXPECT_EQ(MakeTimeStamp(at, 7), QStringLiteral("201808031425301F4007"));
    EXPECT_EQ(MakeTimeStamp(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 10)), 998),
              QStringLiteral("2020010203040500A998"));

    static const QRegularExpression form(QStringLiteral("^\\d{14}[0-9A-F]{3}\\d{3}$"));
    // Without arguments the time and the closing number are not known beforehand, so the form and
    // the upper bound are checked on twenty stamps.
    for (int i = 0; i < 20; ++i) {
        const QString stamp = MakeTimeStamp();
        EXPECT_TRUE(form.match(stamp).hasMatch()) << qPrintable(stamp);
        EXPECT_LE(stamp.right(3).toInt(), 998);
    }
}

TEST(QsBaseItemText, FontStyles)
{
    struct TStyleCase
    {
        // Bold is 1 and italic is 2, and their sum 3 is both. Values outside 0 to 3 give empty
        // texts, which differ from the [] of the regular style.
        int Style;
        const char *Text;
        const char *Chinese;
    } styles[] = {
        {0, "[]", "常规"},
        {1, "[fsBold]", "粗体"},
        {2, "[fsItalic]", "斜体"},
        {3, "[fsBold,fsItalic]", "粗斜体"},
        {4, "", ""},
        {-1, "", ""},
    };
    for (const TStyleCase &c : styles) {
        EXPECT_EQ(FontStyleToStr(c.Style), QString::fromUtf8(c.Text)) << c.Style;
        EXPECT_EQ(StyleToChsStyleName(c.Style), QString::fromUtf8(c.Chinese)) << c.Style;
    }

    // Names may come in either order and must match in case; unknown ones are passed over, so
    // underline with italic gives 2. A text with no known name gives 0, the same as regular.
    struct TParseCase
    {
        const char *Text;
        int Style;
    } fromText[] = {
        {"[fsBold]", 1},
        {"[fsItalic,fsBold]", 3},
        {"[fsUnderline,fsItalic]", 2},
        {"[fsbold]", 0},
        {"", 0},
    };
    for (const TParseCase &c : fromText)
        EXPECT_EQ(StrToFontStyle(QString::fromUtf8(c.Text)), c.Style) << c.Text;

    // The style names may stand inside a longer text, as in the third row. 粗斜体 itself contains 斜体,
    // so it must be recognised as 3 before italic alone would give 2.
    TParseCase fromChinese[] = {
        {" 常规 ", 0},
        {"粗斜体", 3},
        {"加粗斜体字", 3},
        {"斜体", 2},
        {"粗体", 1},
        {"常规粗体", 1},   // only the whole text "常规" is regular
        {"标准", 0},
        {"", 0},
    };
    for (const TParseCase &c : fromChinese)
        EXPECT_EQ(ChsStyleNameToStyle(QString::fromUtf8(c.Text)), c.Style) << c.Text;
}

TEST(QsBaseItemText, ExpressionSigns)
{
    struct TCase
    {
        const char *Half;
        const char *Full;
    } cases[] = {
        {"2*3-1/4", "2×3－1÷4"},
        {"(1+2)*[A]", "(1＋2)×[A]"},
        {"长*宽", "长×宽"},
        {"", ""},
    };
    // Every row is converted in both directions, so each of the four signs needs exactly one
    // partner. Brackets, letters and digits stay as they are.
    for (const TCase &c : cases) {
        EXPECT_EQ(ExprSignsToFullWidth(QString::fromUtf8(c.Half)), QString::fromUtf8(c.Full)) << c.Half;
        EXPECT_EQ(ExprSignsToHalfWidth(QString::fromUtf8(c.Full)), QString::fromUtf8(c.Half)) << c.Half;
    }
    // Each direction touches only its own signs.
    EXPECT_EQ(ExprSignsToFullWidth(QStringLiteral("1＋2")), QStringLiteral("1＋2"));
    // The plus is already ASCII and stays, while the × beside it still becomes an asterisk, so
    // mixed texts are converted sign by sign.
    EXPECT_EQ(ExprSignsToHalfWidth(QStringLiteral("1+2×3")), QStringLiteral("1+2*3"));
}

TEST(QsBaseItemText, DisplaySignsStayAsciiInsideAnnotations)
{
    struct TCase
    {
        const char *Stored;
        const char *Shown;
    } cases[] = {
        {"2*3{a+b}", "2×3{a+b}"},
        {"2*3｛a-b｝/2", "2×3｛a-b｝÷2"},
        {"2*3［a*b］-1", "2×3［a*b］－1"},
        // Square brackets name symbols; only their full-width form is an annotation.
        {"[a]*2", "[a]×2"},
        // Signs typed full-width inside an annotation are shown as ASCII.
        {"1{×}＋2", "1{*}＋2"},
        // An annotation left open runs to the end; a stray closing bracket changes nothing.
        {"1{a*b", "1{a*b"},
        {"1}*2", "1}×2"},
        {"", ""},
    };
    // Signs outside an annotation become full-width and signs inside become ASCII. In 1{×}＋2 the
    // bracketed sign turns into an asterisk while the plus outside keeps its width.
    for (const TCase &c : cases)
        EXPECT_EQ(ToDisplaySigns(QString::fromUtf8(c.Stored)), QString::fromUtf8(c.Shown)) << c.Stored;
}

#include "tstQsBaseItem.moc"
