/*
 * Tests of rule trees that map a set of named conditions to one text. A rule holds branches that
 * each test a condition name and value, and deciding picks one branch per level and goes down
 * until a leaf gives the answer. The tests for deciding build a tree, mostly with Leaf, and run a
 * table of condition sets through ExpectDecisions, which asks Decided for each row. The tests for
 * building check which additions a level takes, when a node turns from inner node to leaf, and
 * access by index or property. The last group covers the whole-number setting, which restricts the
 * stored values and changes how empty leaves decide.
 */
#include "tstCondSupport.h"
#include "unEditProps.h"
#include "unRule.h"
#include "unRuleBranch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Unit name that ExpectAssertion is given together with the message when a branch refuses a second
// condition name.
const QString kBranchUnit = QStringLiteral("CompanyPack/Pelmark/Rule/unRuleBranch");
// Fixed start of the assertion message. The test appends the name of the branch that was asked, so
// the text must match to the last character.
const QString kSecondName = QStringLiteral("分支必须遵循\"branchName相同，branchValue各异\"的规则,本层BranchName: ");

using TConds = std::vector<std::pair<QString, QString>>;

// What a decision gives: nullopt for no decision.
std::optional<QString> Decided(const TRule &rule, const TConds &conds)
{
    TCondSet set(QStringLiteral("PreCond"), QStringLiteral("精度条件"));
    FillConds(set, conds);
    // Starts non-empty so that the check after a failed decision can tell a cleared value from one
    // that was never touched.
    QString value = QStringLiteral("stale");
    if (rule.Decide(&set, value))
        return value;
    EXPECT_EQ(value, QString()) << "a failed decision leaves no value";
    return std::nullopt;
}

// One leaf under Parent (the rule or a branch).
TRuleBranch *Leaf(IRuleBranch &parent, const QString &name, const QString &value, const QString &result)
{
    // The parent keeps the new branch, and the pointer handed back is the one GetBranch gives.
    // SetValue turns a branch into a leaf, so this helper is for end nodes; inner nodes are added
    // with AddBranch directly.
    TRuleBranch *branch = parent.AddBranch(name, value);
    EXPECT_NE(branch, nullptr);
    branch->SetValue(result);
    return branch;
}

// One table row. An expected empty string is a decision with an empty answer and differs from
// nullopt, which means no decision.
struct TDecideRow {
    const char *label;
    TConds conds;
    std::optional<QString> expected;
};

// Each row gets a condition set of its own in Decided, so rows cannot influence one another, and a
// failing row is reported by its label while the rest still run.
void ExpectDecisions(const TRule &rule, const std::vector<TDecideRow> &rows)
{
    for (const TDecideRow &row : rows)
        EXPECT_EQ(Decided(rule, row.conds), row.expected) << row.label;
}

// --- deciding ---

TEST(RuleDecide, RuleWithoutBranchesAnswersItsValue)
{
    TRule rule(QStringLiteral("Qty"), QStringLiteral("工程量"));
    rule.SetValue(QStringLiteral("2"));
    ExpectDecisions(rule, {
        {"empty set", {}, QStringLiteral("2")},
        {"any set", {{"结构", "框架"}, {"ClassName", "TQsSubItem"}}, QStringLiteral("2")},
    });
    QString value;
    // A null condition set is allowed: with no branches to match, the rule's own value is the
    // answer.
    EXPECT_TRUE(rule.Decide(nullptr, value));
    EXPECT_EQ(value, QStringLiteral("2"));
}

TEST(RuleDecide, OneLevelWithFallback)
{
    TRule rule;
    Leaf(rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("1"));
    // ElseCondValue marks the branch taken when no other one in the level matches. It also applies
    // when the set lacks the condition altogether, so an empty set gives 3.
    Leaf(rule, QStringLiteral("结构"), ElseCondValue, QStringLiteral("3"));
    ExpectDecisions(rule, {
        {"match", {{"结构", "框架"}}, QStringLiteral("1")},
        {"other value", {{"结构", "砖混"}}, QStringLiteral("3")},
        {"no such condition", {{"楼层", "框架"}}, QStringLiteral("3")},
        {"empty set", {}, QStringLiteral("3")},
        {"any of several conditions", {{"楼层", "1"}, {"结构", "框架"}}, QStringLiteral("1")},
    });
}

TEST(RuleDecide, LevelsWithoutBacktracking)
{
    // 结构=框架 -> 楼层=1: 5
    // 结构=剪力墙 -> 楼层=1: 9, 楼层=ELSECONDVAL: 8
    // 结构=ELSECONDVAL -> 楼层=1: 6
    TRule rule;
    // Each level settles on one branch before the next level is looked at. For 结构=砖混, 楼层=1 neither
    // named branch fits, so the fallback is taken and its 楼层=1 leaf gives 6.
    TRuleBranch *frame = rule.AddBranch(QStringLiteral("结构"), QStringLiteral("框架"));
    Leaf(*frame, QStringLiteral("楼层"), QStringLiteral("1"), QStringLiteral("5"));
    TRuleBranch *wall = rule.AddBranch(QStringLiteral("结构"), QStringLiteral("剪力墙"));
    Leaf(*wall, QStringLiteral("楼层"), QStringLiteral("1"), QStringLiteral("9"));
    Leaf(*wall, QStringLiteral("楼层"), ElseCondValue, QStringLiteral("8"));
    TRuleBranch *other = rule.AddBranch(QStringLiteral("结构"), ElseCondValue);
    // This level has no fallback, so reaching it with 楼层=2, or with no 楼层 at all, ends without a
    // decision.
    Leaf(*other, QStringLiteral("楼层"), QStringLiteral("1"), QStringLiteral("6"));

    ExpectDecisions(rule, {
        {"both levels match", {{"结构", "框架"}, {"楼层", "1"}}, QStringLiteral("5")},
        {"second level fails after a match; the first level's fallback is not tried",
         {{"结构", "框架"}, {"楼层", "2"}}, std::nullopt},
        {"second level falls back", {{"结构", "剪力墙"}, {"楼层", "7"}}, QStringLiteral("8")},
        {"second level falls back without its condition", {{"结构", "剪力墙"}}, QStringLiteral("8")},
        {"first level falls back, second matches", {{"结构", "砖混"}, {"楼层", "1"}}, QStringLiteral("6")},
        {"first level falls back, second has no match and no fallback", {{"结构", "砖混"}, {"楼层", "2"}},
         std::nullopt},
        {"empty set", {}, std::nullopt},
    });
}

TEST(RuleDecide, NamesAndValuesCompareWithoutCase)
{
    // Both sides of the comparison ignore case: STRUCT=BRICK finds the branch stored as
    // Struct=Brick and gives 2.
    TRule rule;
    Leaf(rule, QStringLiteral("Struct"), QStringLiteral("Frame"), QStringLiteral("1"));
    Leaf(rule, QStringLiteral("Struct"), QStringLiteral("Brick"), QStringLiteral("2"));
    ExpectDecisions(rule, {
        {"value case", {{"Struct", "frame"}}, QStringLiteral("1")},
        {"name case", {{"STRUCT", "BRICK"}}, QStringLiteral("2")},
        {"no fallback", {{"Struct", "wood"}}, std::nullopt},
    });
}

TEST(RuleDecide, FallbackAnywhereInTheLevelGivesWayToAMatch)
{
    TRule rule;
    // The fallback is added first on purpose. A search that stopped at the first usable branch
    // would answer 3 for 结构=框架; the whole level has to be searched for a match before the fallback
    // counts.
    Leaf(rule, QStringLiteral("结构"), ElseCondValue, QStringLiteral("3"));
    Leaf(rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("1"));
    ExpectDecisions(rule, {
        {"match after the fallback", {{"结构", "框架"}}, QStringLiteral("1")},
        {"fallback", {{"结构", "砖混"}}, QStringLiteral("3")},
    });
}

TEST(RuleDecide, InnerBranchLeftWithoutChildrenIsAnEmptyLeaf)
{
    TRule rule;
    TRuleBranch *frame = rule.AddBranch(QStringLiteral("结构"), QStringLiteral("框架"));
    Leaf(*frame, QStringLiteral("楼层"), QStringLiteral("1"), QStringLiteral("5"));
    // The value was given up when the first child was added and does not come back when the last
    // child goes. The branch then decides as a leaf with an empty text, which is still a decision.
    frame->DeleteBranch(0);
    EXPECT_EQ(frame->BranchCount(), 0);
    EXPECT_EQ(frame->GetValue(), QString());
    EXPECT_EQ(Decided(rule, {{"结构", "框架"}}), QString());
}

// A condition set whose texts cannot be read.
class TBrokenCondSet : public TCondSet
{
public:
    // Throws as soon as matching asks for a condition's text, which simulates an error in the
    // middle of a decision.
    QString GetCondText(int) const override { throw EQsError(QStringLiteral("坏的条件")); }
};

TEST(RuleDecide, AFailureWhileDecidingIsNoDecision)
{
    TRule rule;
    Leaf(rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("1"));
    TBrokenCondSet broken;
    // The condition name must be one the rule tests, so that the search has reason to read the
    // text and run into the exception.
    broken.AddCond(QStringLiteral("结构"), QStringLiteral("框架"), QString());
    QString value = QStringLiteral("stale");
    // Decide must turn the exception into a false result and clear the value, so callers need no
    // handler of their own.
    EXPECT_FALSE(rule.Decide(&broken, value));
    EXPECT_EQ(value, QString());
}

// A rule whose fallback applies only while the set holds the level's condition.
class TStrictRule : public TRule
{
protected:
    // Matching of a single branch is the point a derived rule can change; the search through the
    // levels stays with the base class.
    TBranchMatch MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const override
    {
        if (Branch.BranchValue() != ElseCondValue)
            return TRule::MatchBranch(Branch, Conds);
        // With a null set the loop does not run and the fallback is turned down, just as for a set
        // without the condition.
        for (int i = 0; Conds && i < Conds->Count(); ++i)
            if (Conds->GetCondName(i).compare(Branch.BranchName(), Qt::CaseInsensitive) == 0)
                return TBranchMatch::Fallback;
        // With only 楼层=1 in the set, the 结构 fallback ends here, and the rule has no decision where
        // a plain TRule would answer 3.
        return TBranchMatch::None;
    }
};

TEST(RuleDecide, DerivedRulesChooseTheirOwnMatch)
{
    TStrictRule rule;
    Leaf(rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("1"));
    Leaf(rule, QStringLiteral("结构"), ElseCondValue, QStringLiteral("3"));
    ExpectDecisions(rule, {
        {"match", {{"结构", "框架"}}, QStringLiteral("1")},
        {"fallback with the condition", {{"结构", "砖混"}}, QStringLiteral("3")},
        {"no fallback without it", {{"楼层", "1"}}, std::nullopt},
    });
}

// --- building the tree ---

TEST(RuleTree, BranchLevelTestsOneCondition)
{
    TRuleBranch branch(QStringLiteral("结构"), QStringLiteral("框架"));
    // Both values are filled in so that there is something to lose when the first child arrives.
    branch.SetValue(QStringLiteral("4"));
    branch.SetDefValue(QStringLiteral("2"));

    TRuleBranch *first = branch.AddBranch(QStringLiteral("楼层"), QStringLiteral("1"));
    ASSERT_NE(first, nullptr);
    // The first child makes the branch an inner node.
    EXPECT_EQ(branch.GetValue(), QString());
    EXPECT_EQ(branch.GetDefValue(), QString());

    // Adding a name and value that already exist returns the existing child and does not create a
    // duplicate.
    EXPECT_EQ(branch.AddBranch(QStringLiteral("楼层"), QStringLiteral("1")), first);
    TRuleBranch *second = branch.AddBranch(QStringLiteral("楼层"), QStringLiteral("2"));
    EXPECT_EQ(second, branch.GetBranch(1));
    // The level already tests 楼层, so 高度 is refused. The message ends with 结构, the name of the
    // branch being added to, and not with the name its children share.
    ExpectAssertion([&] { branch.AddBranch(QStringLiteral("高度"), QStringLiteral("3")); },
                    kSecondName + QStringLiteral("结构"), kBranchUnit);
    // Neither the repeated pair nor the refused name has added a child.
    EXPECT_EQ(branch.BranchCount(), 2);

    // Names of one level compare without case.
    TRule rule;
    ASSERT_NE(rule.AddBranch(QStringLiteral("Unit"), QStringLiteral("m")), nullptr);
    // Name and value both differ only in case from the first branch, so this too counts as the
    // same branch.
    TRuleBranch *same = rule.AddBranch(QStringLiteral("UNIT"), QStringLiteral("M"));
    EXPECT_EQ(same, rule.GetBranch(0));
    EXPECT_NE(rule.AddBranch(QStringLiteral("unit"), QStringLiteral("t")), nullptr);
    // At the root a second condition name is refused without an assertion.
    EXPECT_EQ(rule.AddBranch(QStringLiteral("ClassName"), QStringLiteral("TQsSubItem")), nullptr);
    EXPECT_EQ(rule.BranchCount(), 2);
}

TEST(RuleTree, SettingAValueMakesALeaf)
{
    // Either setter must drop the children, so the same tree is built for both. The grandchild
    // makes sure a whole subtree can go, not just single leaves.
    for (const bool viaDefValue : {false, true}) {
        TRuleBranch branch(QStringLiteral("结构"), QStringLiteral("框架"));
        TRuleBranch *child = branch.AddBranch(QStringLiteral("楼层"), QStringLiteral("1"));
        child->AddBranch(QStringLiteral("高度"), QStringLiteral("3"));
        branch.AddBranch(QStringLiteral("楼层"), QStringLiteral("2"));
        if (viaDefValue)
            branch.SetDefValue(QStringLiteral("1"));
        else
            branch.SetValue(QStringLiteral("1"));
        EXPECT_EQ(branch.BranchCount(), 0) << viaDefValue;
        EXPECT_EQ(branch.GetBranch(0), nullptr) << viaDefValue;
    }
}

TEST(RuleTree, BranchesByIndex)
{
    TRule rule;
    Leaf(rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("1"));
    // An empty branch value is valid and makes a branch of its own, with the text 结构= and nothing
    // after the equals sign.
    Leaf(rule, QStringLiteral("结构"), QString(), QStringLiteral("2"));

    struct Row {
        int index;
        const char *name;
        const char *value;
        const char *text;
    };
    // The last two rows lie just past the end and below zero. Such indexes give empty texts and a
    // null branch, not an error.
    const Row rows[] = {
        {0, "结构", "框架", "结构=框架"},
        {1, "结构", "", "结构="},
        {2, "", "", ""},
        {-1, "", "", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(rule.GetBranchName(row.index), QString::fromUtf8(row.name)) << row.index;
        EXPECT_EQ(rule.GetBranchValue(row.index), QString::fromUtf8(row.value)) << row.index;
        EXPECT_EQ(rule.GetBranchText(row.index), QString::fromUtf8(row.text)) << row.index;
        EXPECT_EQ(rule.GetBranch(row.index) != nullptr, row.index >= 0 && row.index < 2) << row.index;
    }
    EXPECT_EQ(rule.IndexOfBranch(QStringLiteral("结构"), QStringLiteral("框架")), 0);
    EXPECT_EQ(rule.IndexOfBranch(QStringLiteral("结构"), QStringLiteral("砖混")), -1);

    // Through the interface, the same children.
    IRuleBranch &root = rule;
    IRuleBranch *child = root.GetBranch(0);
    ASSERT_NE(child, nullptr);
    // The interface and the class are different pointer types, so identity is checked through
    // GetObject, which gives the branch object itself.
    EXPECT_EQ(child->GetObject(), rule.GetBranch(0));
    EXPECT_EQ(child->BranchCount(), 0);

    // Indexes out of range are ignored. After the one valid deletion the second branch moves down
    // to index 0, which shows that exactly one was removed.
    rule.DeleteBranch(5);
    rule.DeleteBranch(-1);
    rule.DeleteBranch(0);
    EXPECT_EQ(rule.GetBranchText(0), QStringLiteral("结构="));
    rule.ClearBranches();
    EXPECT_EQ(rule.BranchCount(), 0);
}

// A branch class of its own, as the persisted rules have.
class TTaggedBranch : public TRuleBranch
{
    // A Q_GADGET declared in a source file needs the generated tstRule.moc included at the end of
    // that file.
    Q_GADGET
    QS_GADGET_META
public:
    using TRuleBranch::TRuleBranch;
    // Makes the children of this branch. Without this override the levels below the first would
    // fall back to the base class's branch type.
    std::unique_ptr<TRuleBranch> NewBranch(const QString &BranchName, const QString &BranchValue) const override
    {
        return std::make_unique<TTaggedBranch>(BranchName, BranchValue);
    }
};

class TTaggedRule : public TRule
{
public:
    // Makes only the first level; deeper levels come from the branch's own NewBranch, so both
    // classes must override it to keep one branch type throughout.
    std::unique_ptr<TRuleBranch> NewBranch(const QString &BranchName, const QString &BranchValue) const override
    {
        return std::make_unique<TTaggedBranch>(BranchName, BranchValue);
    }
};

TEST(RuleTree, FactoriesMakeEveryLevel)
{
    TTaggedRule rule;
    TRuleBranch *root = rule.AddBranch(QStringLiteral("a"), QStringLiteral("1"));
    TRuleBranch *child = root->AddBranch(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_NE(dynamic_cast<TTaggedBranch *>(root), nullptr);
    EXPECT_NE(dynamic_cast<TTaggedBranch *>(child), nullptr);
    // The class name must be that of the derived branch, not the inherited one.
    EXPECT_EQ(child->ClassName(), QStringLiteral("TTaggedBranch"));
}

TEST(RuleTree, PublishedProperties)
{
    TRuleBranch branch(QStringLiteral("结构"), QStringLiteral("框架"));
    QString text;
    // Property names are found without regard to case.
    EXPECT_TRUE(GetStrPropByName(&branch, QStringLiteral("branchname"), text));
    EXPECT_EQ(text, QStringLiteral("结构"));
    // BranchName can be read but not written through properties, whereas BranchValue can be
    // changed.
    EXPECT_FALSE(SetStrPropByName(&branch, QStringLiteral("BranchName"), QStringLiteral("x")));
    EXPECT_TRUE(SetStrPropByName(&branch, QStringLiteral("BranchValue"), QStringLiteral("砖混")));
    EXPECT_TRUE(SetStrPropByName(&branch, QStringLiteral("Value"), QStringLiteral("2")));
    EXPECT_EQ(branch.BranchValue(), QStringLiteral("砖混"));
    EXPECT_EQ(branch.GetValue(), QStringLiteral("2"));

    TRule rule(QStringLiteral("Qty"), QStringLiteral("工程量"));
    EXPECT_TRUE(GetStrPropByName(&rule, QStringLiteral("code"), text));
    EXPECT_EQ(text, QStringLiteral("Qty"));
    EXPECT_TRUE(SetStrPropByName(&rule, QStringLiteral("DefValue"), QStringLiteral("-2")));
    EXPECT_EQ(rule.GetDefValue(), QStringLiteral("-2"));
}

// --- rules of whole numbers ---

TEST(RuleWholeNumbers, ValuesMustBeWholeNumbersOrEmpty)
{
    struct Row {
        const char *text;
        bool accepted;
    };
    // A sign and surrounding spaces are accepted, but exponents, inner spaces and Chinese numerals
    // are not. 99999999999 is refused for its size, since a 32-bit int ends at 2147483647.
    const Row rows[] = {
        {"2", true},  {"-3", true},   {"+1", true}, {" 4 ", true}, {"", true},  {"1.5", false},
        {"abc", false}, {"2e1", false}, {"一", false}, {"3 4", false}, {"99999999999", false},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(IsWholeRuleValue(text), row.accepted) << row.text;

        TRule rule;
        rule.SetWholeNumberValues(true);
        TRuleBranch *inner = rule.AddBranch(QStringLiteral("结构"), QStringLiteral("框架"));
        TRuleBranch *leaf = inner->AddBranch(QStringLiteral("楼层"), QStringLiteral("1"));
        leaf->SetValue(QStringLiteral("7"));
        // Unlike a branch, the rule keeps its branches when its own value is set; the checks below
        // still use inner and leaf.
        rule.SetValue(QStringLiteral("7"));
        if (row.accepted) {
            EXPECT_NO_THROW(rule.SetValue(text)) << row.text;
            EXPECT_NO_THROW(leaf->SetDefValue(text)) << row.text;
            // The text is stored as given, so " 4 " keeps its spaces.
            EXPECT_EQ(leaf->GetDefValue(), text) << row.text;
            continue;
        }
        // Tries both setters on the rule and on the leaf, and also SetValue on the inner branch,
        // which would drop its children if the value were accepted.
        for (const auto &set : std::vector<std::function<void()>>{
                 [&] { rule.SetValue(text); }, [&] { rule.SetDefValue(text); }, [&] { leaf->SetValue(text); },
                 [&] { leaf->SetDefValue(text); }, [&] { inner->SetValue(text); }}) {
            try {
                set();
                ADD_FAILURE() << "accepted " << row.text;
            } catch (const EQsError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("规则值必须是整数：“%1”").arg(text));
            }
        }
        // Nothing changed: the inner branch keeps its children.
        EXPECT_EQ(rule.GetValue(), QStringLiteral("7"));
        EXPECT_EQ(leaf->GetValue(), QStringLiteral("7"));
        // A refused value must be rejected before the children are cleared, otherwise a failed
        // call would destroy the subtree.
        EXPECT_EQ(inner->BranchCount(), 1);
    }
}

TEST(RuleWholeNumbers, RefusedThroughPropertyAccessWithAResultCode)
{
    TRule rule;
    rule.SetWholeNumberValues(true);
    TRuleBranch *leaf = rule.AddBranch(QStringLiteral("UnitName"), QStringLiteral("m"));
    leaf->SetValue(QStringLiteral("-2"));
    // Property access reports the refusal as 1 and success as 0, and the exception of the direct
    // setter does not get out.
    EXPECT_EQ(WritePropValue(leaf, QStringLiteral("Value"), QStringLiteral("0.01")), 1);
    EXPECT_EQ(leaf->GetValue(), QStringLiteral("-2"));
    // A number may be passed as well as a text; it is stored as the text -3.
    EXPECT_EQ(WritePropValue(leaf, QStringLiteral("Value"), -3), 0);
    EXPECT_EQ(leaf->GetValue(), QStringLiteral("-3"));
}

TEST(RuleWholeNumbers, TheSettingReachesEveryBranch)
{
    TRule rule;
    TRuleBranch *inner = rule.AddBranch(QStringLiteral("结构"), QStringLiteral("框架"));
    TRuleBranch *leaf = inner->AddBranch(QStringLiteral("楼层"), QStringLiteral("1"));
    leaf->SetValue(QStringLiteral("BGC=0;"));

    // Over a value that is not a whole number the setting is refused and stays off.
    EXPECT_THROW(rule.SetWholeNumberValues(true), EQsError);
    EXPECT_FALSE(rule.WholeNumberValues());
    EXPECT_FALSE(leaf->WholeNumberValues());

    leaf->SetValue(QStringLiteral("3"));
    rule.SetWholeNumberValues(true);
    EXPECT_TRUE(inner->WholeNumberValues());
    EXPECT_TRUE(leaf->WholeNumberValues());
    // Branches added later take it from their parent.
    EXPECT_TRUE(inner->AddBranch(QStringLiteral("楼层"), QStringLiteral("2"))->WholeNumberValues());
    EXPECT_TRUE(rule.AddBranch(QStringLiteral("结构"), ElseCondValue)->WholeNumberValues());

    // Switching off reaches the leaves too, after which they take free text again.
    rule.SetWholeNumberValues(false);
    EXPECT_FALSE(leaf->WholeNumberValues());
    EXPECT_NO_THROW(leaf->SetValue(QStringLiteral("BGC=0;")));
}

TEST(RuleWholeNumbers, DecideNeverAnswersAnotherText)
{
    // 结构=框架 -> 楼层=1: (empty), 楼层=2: 4, 楼层=ELSECONDVAL: -3
    // 结构=砖混: (empty)
    // 结构=ELSECONDVAL -> 楼层=1: 6
    TRule rule(QStringLiteral("Qty"));
    rule.SetWholeNumberValues(true);
    TRuleBranch *frame = rule.AddBranch(QStringLiteral("结构"), QStringLiteral("框架"));
    // No value is set, so this is an empty leaf. With whole numbers on, an empty leaf counts as no
    // answer and its level's fallback is tried.
    frame->AddBranch(QStringLiteral("楼层"), QStringLiteral("1"));
    Leaf(*frame, QStringLiteral("楼层"), QStringLiteral("2"), QStringLiteral("4"));
    Leaf(*frame, QStringLiteral("楼层"), ElseCondValue, QStringLiteral("-3"));
    rule.AddBranch(QStringLiteral("结构"), QStringLiteral("砖混"));
    TRuleBranch *other = rule.AddBranch(QStringLiteral("结构"), ElseCondValue);
    Leaf(*other, QStringLiteral("楼层"), QStringLiteral("1"), QStringLiteral("6"));

    // For 结构=砖混, 楼层=1 the 砖混 leaf is empty, so the first level's fallback is entered and its 楼层=1
    // leaf gives 6. Only an empty leaf gives way like this; a level that fails further down still
    // ends the search.
    ExpectDecisions(rule, {
        {"whole number", {{"结构", "框架"}, {"楼层", "2"}}, QStringLiteral("4")},
        {"empty leaf gives way to its level's fallback", {{"结构", "框架"}, {"楼层", "1"}}, QStringLiteral("-3")},
        {"empty leaf gives way to a fallback with a subtree", {{"结构", "砖混"}, {"楼层", "1"}},
         QStringLiteral("6")},
        {"and fails where the fallback's level fails", {{"结构", "砖混"}, {"楼层", "2"}}, std::nullopt},
    });

    TRule empty;
    empty.SetWholeNumberValues(true);
    QString value;
    // A rule with neither branches nor a value has no decision in whole-number mode.
    EXPECT_FALSE(empty.Decide(nullptr, value));
    // Starts at 99 to show that a failed DecideInt sets the number to 0 and does not leave it
    // alone.
    int digits = 99;
    EXPECT_FALSE(empty.DecideInt(nullptr, digits));
    EXPECT_EQ(digits, 0);

    TCondSet set;
    // No leaf has 楼层=9, so the fallback under 框架 answers and its text -3 comes out as a number.
    FillConds(set, {{"结构", "框架"}, {"楼层", "9"}});
    EXPECT_TRUE(rule.DecideInt(&set, digits));
    EXPECT_EQ(digits, -3);
}

TEST(RuleWholeNumbers, RulesOfTextsKeepTheirTexts)
{
    const QString colours = QStringLiteral("BGC=16777215;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;");
    TRule rule(QStringLiteral("caption"));
    rule.SetValue(colours);
    TCondSet set(QStringLiteral("Color"), QStringLiteral("颜色"));
    QString value;
    EXPECT_TRUE(rule.Decide(&set, value));
    EXPECT_EQ(value, colours);
    int number = 5;
    // The text is a valid answer for Decide but not a number, so DecideInt reports failure and
    // sets 0 without throwing.
    EXPECT_FALSE(rule.DecideInt(&set, number));
    EXPECT_EQ(number, 0);

    // An empty leaf of a text rule is an empty text.
    TRule empty;
    // The same empty rule that fails with whole numbers on succeeds here, so callers must tell an
    // empty answer from no decision by the result, not by the text.
    EXPECT_TRUE(empty.Decide(&set, value));
    EXPECT_EQ(value, QString());
}

} // namespace

#include "tstRule.moc"
