/*
 * Checks the tree in which the colour rules are edited. LoadFromColorList makes one root for each
 * rule, with nodes below it for the branches, and splits each colour text into separate fields.
 * Edits stay in the nodes until MakeValues puts the texts together again and writes them into the
 * rules of the same list. The order is therefore load the list, build the tree, edit, then
 * MakeValues, and the list has to stay alive as long as the tree.
 */
#include "UnQsDispColorRule.h"

#include "UnQsColorList.h"
#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unRuleBranch.h"

#include <gtest/gtest.h>

namespace {

// GetPropValue returns 0 on success. EXPECT is used because ASSERT cannot stand in a function that
// returns a value, so after a failure the caller goes on with whatever value holds.
QVariant Read(const TQsColorNode &Node, const QString &Name)
{
    QVariant value;
    EXPECT_EQ(Node.GetPropValue(Name, value), 0) << Name.toStdString();
    return value;
}

class ColorEditingTree : public ::testing::Test
{
protected:
    // The tree is built from the loaded rules, so the load comes first. If its ASSERT fails,
    // GoogleTest does not run the test body.
    void SetUp() override
    {
        const QString file =
            QsTest::ProgramDataPath(SystemDataFolder.toString() + ColorDefineFileName.toString());
        ASSERT_EQ(Colors.LoadDefineFile(file), 0);
        Roots.LoadFromColorList(&Colors);
    }

    // The code is compared exactly, unlike the lookup in the list, which ignores case. Gives
    // nullptr when no root matches.
    TQsColorRoot *Root(QStringView Code) const
    {
        for (int i = 0; i < Roots.Count(); ++i)
            if (auto *root = dynamic_cast<TQsColorRoot *>(Roots.GetItem(i)); root && root->GetCode() == Code)
                return root;
        return nullptr;
    }
    // Asks the live rule, not the tree, for its text without conditions. The code has to exist, as
    // the lookup result is used unchecked.
    QString Decided(QStringView Code) const
    {
        QString value;
        Colors.FindByName(Code)->DecideDefault(value);
        return value;
    }

    TScriptedMessageService Messages;
    // Declared before Roots, so it is destroyed after the tree that was built from it.
    TQsColorList Colors;
    TQsColorRoots Roots;
};

TEST_F(ColorEditingTree, ShowsEveryRuleWithItsFieldsTakenApart)
{
    ASSERT_EQ(Roots.Count(), Colors.Count());
    EXPECT_TRUE(Roots.GetExpanded());
    EXPECT_EQ(Read(Roots, QStringLiteral("col")).toString(), QStringLiteral("自定义颜色列表"));

    // A rule without branches is a leaf root: BGC=15790320;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;
    TQsColorRoot *caption = Root(u"caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(Read(*caption, QStringLiteral("COL")).toString(), caption->GetName());
    // 15790320 is 0xF0F0F0, a light grey with three equal parts, so the byte order does not matter
    // here.
    EXPECT_EQ(Read(*caption, QStringLiteral("BGC")).toInt(), 15790320);
    EXPECT_EQ(Read(*caption, QStringLiteral("FGC")).toInt(), 0);
    // The field shows the word for the style, while the rule text holds [fsBold].
    EXPECT_EQ(Read(*caption, QStringLiteral("FtStyle")).toString(), QStringLiteral("粗体"));
    EXPECT_EQ(Read(*caption, QStringLiteral("FtName")).toString(), QStringLiteral("宋体"));
    EXPECT_EQ(Read(*caption, QStringLiteral("FtSize")).toInt(), 9);
    EXPECT_EQ(caption->GetDefBGC(), 15790320);

    // A rule with a level: the root's tree column shows the condition, each child its value.
    TQsColorRoot *wrong = Root(u"ExprWrong");
    ASSERT_NE(wrong, nullptr);
    ASSERT_EQ(wrong->Count(), 2);
    EXPECT_EQ(Read(*wrong, QStringLiteral("COL")).toString(), QStringLiteral("编辑状态"));
    auto *editing = dynamic_cast<TQsColorNode *>(wrong->GetItem(0));
    auto *otherwise = dynamic_cast<TQsColorNode *>(wrong->GetItem(1));
    ASSERT_TRUE(editing && otherwise);
    EXPECT_EQ(Read(*editing, QStringLiteral("COL")).toString(), QStringLiteral("编辑中"));
    EXPECT_EQ(Read(*otherwise, QStringLiteral("COL")).toString(), QStringLiteral("ELSECONDVAL"));
    // 13158655 is 0xC8C8FF, the light red background of the error rule.
    EXPECT_EQ(Read(*otherwise, QStringLiteral("BGC")).toInt(), 13158655);
    // The name of the condition itself also works as a field name and gives the value of this
    // branch.
    EXPECT_EQ(Read(*editing, QStringLiteral("编辑状态")).toString(), QStringLiteral("编辑中"));
    // A root with branches has no fields of its own to offer beyond its published ones.
    QVariant value;
    EXPECT_NE(wrong->GetPropValue(QStringLiteral("FtStyle"), value), 0);
}

TEST_F(ColorEditingTree, LeavesTakeEditsAndNodesRefuseThem)
{
    TQsColorRoot *wrong = Root(u"ExprWrong");
    auto *leaf = dynamic_cast<TQsColorNode *>(wrong->GetItem(1));
    struct Case
    {
        const char *Name;
        QVariant Value;
        int Result;
    };
    // The cases run in order on one leaf, so a refused edit has to leave the earlier accepted one
    // in place: 十二 must not disturb size 12, nor "red" the background 255. Numbers are taken as
    // integers or as decimal text.
    const Case cases[] = {
        {"BGC", 255, 0},
        {"FGC", QStringLiteral("65280"), 0},
        {"FtStyle", QStringLiteral("粗斜体"), 0},
        {"FtName", QStringLiteral("黑体"), 0},
        {"FtSize", QStringLiteral("12"), 0},
        {"FtSize", QStringLiteral("十二"), -1},
        {"BGC", QStringLiteral("red"), -1},
        {"Value", QStringLiteral("BGC=1;"), -1},   // a colour-and-font text is not taken here
        {"Value", QStringLiteral("3"), 0},
        {"NoSuchField", 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leaf->SetPropValue(QString::fromLatin1(c.Name), c.Value), c.Result) << c.Name;
    EXPECT_EQ(leaf->GetBGC(), 255);
    EXPECT_EQ(leaf->GetFGC(), 65280);
    EXPECT_EQ(leaf->GetFtStyle(), 3);
    EXPECT_EQ(leaf->GetFtSize(), 12);
    // This root has branches, so its colours belong to the leaves below it and an edit on the root
    // is refused.
    EXPECT_EQ(wrong->SetPropValue(QStringLiteral("BGC"), 1), -1);
}

TEST_F(ColorEditingTree, MakeValuesWritesTheLiveRulesAndReadsBackTheSame)
{
    TQsColorRoot *caption = Root(u"caption");
    caption->SetPropValue(QStringLiteral("BGC"), 16777215);
    caption->SetPropValue(QStringLiteral("FGC"), 0);
    // 常规 stands for no style at all and comes out as FtStyle=[] in the text.
    caption->SetPropValue(QStringLiteral("FtStyle"), QStringLiteral("常规"));
    caption->SetPropValue(QStringLiteral("FtName"), QStringLiteral("宋体"));
    caption->SetPropValue(QStringLiteral("FtSize"), 9);
    // Child 1 is the ELSECONDVAL branch, the one a decision without conditions reads, so Decided()
    // can see this edit.
    auto *leaf = dynamic_cast<TQsColorNode *>(Root(u"ExprWrong")->GetItem(1));
    leaf->SetPropValue(QStringLiteral("BGC"), 255);

    // Nothing reaches the rules before MakeValues.
    EXPECT_TRUE(Decided(u"caption").startsWith(QStringLiteral("BGC=15790320;")));
    Roots.MakeValues();
    EXPECT_EQ(Decided(u"caption"), QStringLiteral("BGC=16777215;FGC=0;FtStyle=[];FtName=宋体;FtSize=9;"));
    // Only the background was edited; FGC=192 comes from the loaded rule and has to pass through
    // the tree unchanged.
    EXPECT_TRUE(Decided(u"ExprWrong").startsWith(QStringLiteral("BGC=255;FGC=192;")));
    // The defaults are never written back.
    EXPECT_TRUE(Colors.FindByName(u"caption")->GetRule()->GetDefValue().startsWith(QStringLiteral("BGC=15790320;")));

    // A fresh tree over the changed rules shows the same fields.
    TQsColorRoots again;
    again.LoadFromColorList(&Colors);
    for (int i = 0; i < again.Count(); ++i) {
        auto *root = dynamic_cast<TQsColorRoot *>(again.GetItem(i));
        if (root->GetCode() != u"caption")
            continue;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(root->Style(), (TQsCellStyle{16777215, 0, 0, QStringLiteral("宋体"), 9}));
    }
}

TEST(ColorEditingTreeColumns, ColumnNamesAndConditionNamesConvert)
{
    TQsColorList colors;
    TQsColorItem *item = colors.AddItem();
    item->SetCode(QStringLiteral("Listing"));
    // Two levels: 状态 then 层, so the inner branches note their condition.
    TRuleBranch *outer = item->GetRule()->AddBranch(QStringLiteral("状态"), QStringLiteral("甲"));
    // Only the inner branch has a value, so the outer one becomes a node and the inner one a leaf
    // with fields.
    outer->AddBranch(QStringLiteral("层"), QStringLiteral("1"))->SetValue(QStringLiteral("BGC=1;FGC=2;FtStyle=[];FtName=宋体;FtSize=9;"));
    TQsColorRoots roots;
    roots.LoadFromColorList(&colors);
    auto *root = dynamic_cast<TQsColorRoot *>(roots.GetItem(0));
    ASSERT_NE(root, nullptr);
    // The root lists the condition of its own level only; 层 belongs to the node below.
    ASSERT_EQ(root->CondList(), QStringList{QStringLiteral("状态")});
    auto *outerNode = dynamic_cast<TQsColorNode *>(root->GetItem(0));
    ASSERT_NE(outerNode, nullptr);
    auto *inner = dynamic_cast<TQsColorNode *>(outerNode->GetItem(0));
    ASSERT_NE(inner, nullptr);
    // The number counts the conditions above the node from 0, so COL0 is 状态. COL7 matches none and
    // comes back unchanged, as does a condition name the node does not know.
    EXPECT_EQ(inner->ColumnToCondName(QStringLiteral("COL0")), QStringLiteral("状态"));
    EXPECT_EQ(inner->ColumnToCondName(QStringLiteral("COL7")), QStringLiteral("COL7"));
    EXPECT_EQ(inner->CondNameToColumn(QStringLiteral("状态")), QStringLiteral("COL0"));
    EXPECT_EQ(inner->CondNameToColumn(QStringLiteral("别的")), QStringLiteral("别的"));
    EXPECT_EQ(inner->GetBGC(), 1);
    // A root answers a condition column it cannot read with the condition's name.
    QVariant value;
    // The call reports failure and still fills in the value, so a caller that wants the heading
    // has to read it in spite of the result.
    EXPECT_NE(root->GetPropValue(QStringLiteral("COL0"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("状态"));
}

} // namespace
