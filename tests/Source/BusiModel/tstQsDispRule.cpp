/*
 * Loads a TQsRule into a TQsRuleRoot, reads and edits the resulting nodes by property name, and
 * checks what arrives back in the rule. Edits stay in the nodes until MakeValues copies them over,
 * so each test loads, edits, calls MakeValues and then looks at the rule. One test takes a rule
 * with a single value, the other a two-level rule with a default branch on both levels.
 */
#include "unQsDispRule.h"

#include "UnQsRule.h"
#include "tstQsRuleSupport.h"
#include "unRuleBranch.h"

#include <gtest/gtest.h>

namespace {

// A failed read is reported through EXPECT_EQ, which does not stop the test; the caller goes on
// with whatever is in the QVariant.
QVariant Read(const TQsRuleNode &Node, const QString &Name)
{
    QVariant value;
    EXPECT_EQ(Node.GetPropValue(Name, value), 0) << Name.toStdString();
    return value;
}

// The cast gives nullptr for a null item as well as for an item of another type.
TQsRuleNode *Child(const TQsRuleNode &Node, int Index)
{
    return dynamic_cast<TQsRuleNode *>(Node.GetItem(Index));
}

// A rule without branches is the root alone: its name in the tree column, its own value
// and default, both written back by MakeValues.
TEST(RuleEditingTree, ARuleWithoutBranchesIsOneLeafRoot)
{
    TQsRule rule(QStringLiteral("Qty"), QStringLiteral("工程量精度"));
    rule.SetWholeNumberValues(true);
    rule.SetDefValue(QStringLiteral("-2"));
    rule.SetValue(QStringLiteral("-3"));
    TQsRuleRoot root;
    root.LoadFromRule(&rule);
    EXPECT_EQ(root.Count(), 0);
    EXPECT_TRUE(root.CondList().isEmpty());
    EXPECT_EQ(Read(root, QStringLiteral("col")).toString(), QStringLiteral("工程量精度"));
    EXPECT_EQ(Read(root, QStringLiteral("Value")).toString(), QStringLiteral("-3"));
    EXPECT_EQ(Read(root, QStringLiteral("DefValue")).toString(), QStringLiteral("-2"));
    EXPECT_EQ(Read(root, QStringLiteral("Code")).toString(), QStringLiteral("Qty"));

    // The property was read as "Value" above and is written here in lower case: the case of the
    // name does not matter. 0 means accepted, -1 refused.
    EXPECT_EQ(root.SetPropValue(QStringLiteral("value"), QStringLiteral("1")), 0);
    EXPECT_EQ(root.SetPropValue(QStringLiteral("Name"), QStringLiteral("x")), -1);
    root.MakeValues();
    EXPECT_EQ(rule.GetValue(), QStringLiteral("1"));
    EXPECT_EQ(rule.GetDefValue(), QStringLiteral("-2"));
}

// 结构: 框架 -> 楼层 {高层: 3, ELSECONDVAL: 2}; 砖<混>&石: 1; ELSECONDVAL: 0.
TEST(RuleEditingTree, BranchesBecomeNodesAndLeavesWriteBack)
{
    TQsRule rule;
    RuleTest::BuildTwoLevelRule(rule);
    TQsRuleRoot root;
    root.LoadFromRule(&rule);
    ASSERT_EQ(root.Count(), 3);
    EXPECT_EQ(root.CondList(), QStringList{QStringLiteral("结构")});
    EXPECT_EQ(Read(root, QStringLiteral("COL")).toString(), QStringLiteral("结构"));

    TQsRuleNode *frame = Child(root, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetExpanded());
    EXPECT_EQ(Read(*frame, QStringLiteral("COL")).toString(), QStringLiteral("框架"));
    // A condition column and the condition's own name both answer the branch value.
    EXPECT_EQ(Read(*frame, QStringLiteral("COL0")).toString(), QStringLiteral("框架"));
    EXPECT_EQ(Read(*frame, QStringLiteral("结构")).toString(), QStringLiteral("框架"));
    QVariant unknown;
    // 1, not 0: this node carries a value of 结构 only, while 楼层 is decided one level below it.
    EXPECT_EQ(frame->GetPropValue(QStringLiteral("楼层"), unknown), 1);
    EXPECT_EQ(root.CondNameToColumn(QStringLiteral("结构")), QStringLiteral("COL0"));
    // The root has one condition, COL0, so COL7 belongs to none and comes back unchanged.
    EXPECT_EQ(frame->ColumnToCondName(QStringLiteral("COL7")), QStringLiteral("COL7"));
    // Values of inner nodes cannot be edited.
    EXPECT_EQ(frame->SetPropValue(QStringLiteral("Value"), QStringLiteral("5")), -1);
    EXPECT_EQ(root.SetPropValue(QStringLiteral("Value"), QStringLiteral("5")), -1);

    TQsRuleNode *high = Child(*frame, 0);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(Read(*high, QStringLiteral("Value")).toString(), QStringLiteral("3"));
    EXPECT_EQ(Read(*high, QStringLiteral("DefValue")).toString(), QStringLiteral("2"));
    EXPECT_EQ(high->SetPropValue(QStringLiteral("Value"), QStringLiteral("4")), 0);
    EXPECT_EQ(high->SetPropValue(QStringLiteral("DefValue"), QStringLiteral("1")), 0);
    // Index 2 is the ELSECONDVAL leaf of the root, whose value goes from 0 to -1.
    Child(root, 2)->SetPropValue(QStringLiteral("Value"), QStringLiteral("-1"));

    // Nothing reaches the rule before MakeValues.
    EXPECT_EQ(RuleTest::Decided(rule, {{"结构", "框架"}, {"楼层", "高层"}}), QStringLiteral("3"));
    root.MakeValues();
    EXPECT_EQ(RuleTest::Decided(rule, {{"结构", "框架"}, {"楼层", "高层"}}), QStringLiteral("4"));
    EXPECT_EQ(rule.Branch(0)->Child(0)->GetDefValue(), QStringLiteral("1"));
    // 木 matches neither named branch, so the edited default answers.
    EXPECT_EQ(RuleTest::Decided(rule, {{"结构", "木"}}), QStringLiteral("-1"));
    EXPECT_EQ(RuleTest::Decided(rule, {{"结构", "砖<混>&石"}}), QStringLiteral("1"));

    // Loading again starts afresh, with one condition list.
    root.LoadFromRule(&rule);
    EXPECT_EQ(root.Count(), 3);
    EXPECT_EQ(root.CondList().size(), 1);
}

} // namespace
