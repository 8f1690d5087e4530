/*
 * Checks the search for items of the same kind and the dialog that deletes them. A table test
 * covers the rules of IsSameType and IsRelatedItem; the other tests drive TFrmDeleteQDDE over a
 * fixed section. Prepare takes the picked items and the section, the tree offers the related items
 * with check boxes, and each tick is kept as a mark on the item itself. OK asks for confirmation
 * through the scripted message service, so an answer has to be queued before the click, and the
 * names left in the section show what was deleted.
 */
#include "fmDeleteQDDE.h"
#include "tstQsItemTree.h"
#include "unMessageService.h"
#include "unQsSameKindItems.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace QsItemTree;

// Without a name the code serves as the name too, which suits the table test, where only codes
// matter.
TQsSubItem *Item(TQsSubSection *Section, TQsImpType Type, const QString &Code, const QString &Name = QString())
{
    TQsSubItem *item = AddRow(Section, Type, Name.isEmpty() ? Code : Name);
    item->SetItemCode(Code);
    return item;
}

// Lists the names in row order, so a comparison shows both which items are left and that their
// order is unchanged.
QStringList Names(TQsSubSection *Section)
{
    QStringList names;
    for (int i = 0; i < Section->Count(); ++i)
        names << Section->Row(i)->GetItemName();
    return names;
}

// Walks the tree from the top, parents before children, and adds the check state to each text: +
// for ticked, - for unticked, ~ for partly ticked.
QStringList NodeTexts(const QTreeWidget *Tree)
{
    QStringList texts;
    // The iterator's constructor takes a non-const tree, hence the cast; the loop itself only
    // reads.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(Tree)); *it; ++it)
        texts << (*it)->text(0) + ((*it)->checkState(0) == Qt::Checked ? "+" : (*it)->checkState(0) == Qt::Unchecked ? "-" : "~");
    return texts;
}

TEST(SameKind, KindAndRelationTable)
{
    TQsProject project;
    TQsSubSection *section = AddSection(project);
    TQsSubItem *l1 = Item(section, itListing, "010101001001");
    TQsSubItem *l2 = Item(section, itListing, "010101001002");
    TQsSubItem *l3 = Item(section, itListing, "010101002001");
    TQsSubItem *lLower = Item(section, itListing, "010101001abc");
    TQsSubItem *q1 = Item(section, itQuota, "A1-1");
    TQsSubItem *q1Lower = Item(section, itQuota, "a1-1");
    TQsSubItem *q2 = Item(section, itQuota, "A1-10");
    TQsSubItem *blank = Item(section, itListing, "");
    // A quota whose code looks like a list number. It tells the two functions apart: it is of the
    // same type as l1 below, but it is not related to it.
    TQsSubItem *qListNo = Item(section, itQuota, "010101001999");

    struct Case { const char *name; TQsSubItem *a; TQsSubItem *b; bool same; };
    // List numbers are compared by their first nine characters: 010101001001 and 010101001002
    // share 010101001, while 010101002001 differs in the ninth. Quota codes must match as a whole,
    // without regard to case, so A1-1 does not match A1-10.
    const Case same[] = {
        {"serial differs", l2, l1, true},
        {"within the nine characters", l3, l1, false},
        {"case of the list number", lLower, l1, true},
        {"quota code ignoring case", q1Lower, q1, true},
        {"quota code must match whole", q2, q1, false},
        {"empty code never", blank, l1, false},
        {"a quota against a list number", qListNo, l1, true},   // the kind of B decides
    };
    for (const Case &c : same)
        EXPECT_EQ(IsSameType(c.a, c.b), c.same) << c.name;

    // An item in this list is not reported as a relative, since the dialog shows the picked items
    // in a list of their own.
    const QList<TQsSubItem *> picked{l1};
    const Case related[] = {
        {"the list item with another serial", l2, l1, true},
        {"the picked item itself", l1, l1, false},
        {"another list number", l3, l1, false},
        {"a quota is no list item", qListNo, l1, false},
        {"empty code", blank, l1, false},
        {"quotas of one code", q1Lower, q1, true},
    };
    for (const Case &c : related)
        EXPECT_EQ(IsRelatedItem(c.a, c.b, picked), c.same) << c.name;
}

// Q0 before the first list item; L1 and L2 of one list number with quotas under them; L3 of
// another number; a quota of Q1's code under L3; an item without a code.
class SameKindDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartItemCalculation();
        // The section is a flat list in which a quota belongs to the nearest list item above it,
        // so the order of these calls decides which quotas are deleted along with a list item.
        Section = AddSection(Project, "基础");
        Q0 = Item(Section, itQuota, "A1-1", "Q0");
        L1 = Item(Section, itListing, "010101001001", "L1");
        Q1 = Item(Section, itQuota, "A1-1", "Q1");
        Q2 = Item(Section, itQuota, "A1-2", "Q2");
        L2 = Item(Section, itListing, "010101001002", "L2");
        Q3 = Item(Section, itQuota, "A1-3", "Q3");
        L3 = Item(Section, itListing, "010101002001", "L3");
        Q4 = Item(Section, itQuota, "a1-1", "Q4");
        Blank = Item(Section, itListing, "", "Blank");
        Other = AddSection(Project, "其他");
        // These two match the picked codes but lie in another section, so they show that the
        // deletion stays within the section passed to Prepare.
        Item(Other, itListing, "010101001003", "O1");
        Item(Other, itQuota, "A1-1", "O2");
    }

    // Runs the dialog's OK with the confirmation answered Yes.
    void Confirm(TFrmDeleteQDDE &Form)
    {
        // The answer must be waiting before the click, because the question is asked while the
        // click is being handled.
        Messages.Answer({mrYes});
        QTest::mouseClick(Form.OkButton(), Qt::LeftButton);
    }

    TScriptedMessageService Messages;
    TQsProject Project;
    TQsSubSection *Section = nullptr, *Other = nullptr;
    // Set in SetUp. After a confirmed deletion the tests compare names and leave these pointers
    // alone, as the items behind them may be gone.
    TQsSubItem *Q0, *L1, *Q1, *Q2, *L2, *Q3, *L3, *Q4, *Blank;
};

TEST_F(SameKindDialogTest, ListModeDeletesTheListItemsOfTheNumberWithTheirQuotas)
{
    TFrmDeleteQDDE form;
    form.Prepare({L1}, Section);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("删除同类清单"));
    // Only list items were picked, so there is no other mode to switch to and both buttons are
    // disabled.
    EXPECT_FALSE(form.ListingButton()->isEnabled());
    EXPECT_FALSE(form.QuotaButton()->isEnabled());
    EXPECT_EQ(form.PickedList()->item(0)->text(), QStringLiteral("010101001001 | L1"));
    // L1 is missing from the tree because it was picked. L3 is missing because its number differs
    // within the first nine characters.
    EXPECT_EQ(NodeTexts(form.Tree()), (QStringList{"所有关联清单项+", "010101001002 | L2+"}));

    Confirm(form);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("确定删除同类清单及清单下的定额？")});
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // L1 goes with Q1 and Q2, and L2 with Q3. Q0 stands above the first list item, belongs to none
    // and stays.
    EXPECT_EQ(Names(Section), (QStringList{"Q0", "L3", "Q4", "Blank"}));
    EXPECT_EQ(Names(Other), (QStringList{"O1", "O2"}));
}

TEST_F(SameKindDialogTest, UntickedItemsStayAndNoKeepsTheDialogOpen)
{
    TFrmDeleteQDDE form;
    form.Prepare({L1}, Section);
    form.show();
    QTreeWidgetItem *l2Node = form.Tree()->topLevelItem(0)->child(0);
    // Unticking the node clears the mark on the item at once, before OK is pressed. As L2 is the
    // only child, the root loses its tick as well.
    l2Node->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(L2->GetDelQDDESelected());
    EXPECT_EQ(form.Tree()->topLevelItem(0)->checkState(0), Qt::Unchecked);

    // Answering No must leave the dialog open and all nine items in place, so that the same form
    // can be confirmed afterwards.
    Messages.Answer({mrNo});
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Section->Count(), 9);

    Confirm(form);
    // The unticked L2 keeps its quota Q3; only the picked L1 and its two quotas are deleted.
    EXPECT_EQ(Names(Section), (QStringList{"Q0", "L2", "Q3", "L3", "Q4", "Blank"}));
}

TEST_F(SameKindDialogTest, QuotaModeDeletesEveryQuotaOfTheCodeOnly)
{
    TFrmDeleteQDDE form;
    form.Prepare({Q1}, Section);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("删除同类定额"));
    EXPECT_TRUE(form.QuotaButton()->isChecked());
    EXPECT_FALSE(form.QuotaButton()->isEnabled());
    // Q4 is found although its code is written in lower case and it stands under another list
    // item. Q1 itself appears only among the picked items.
    EXPECT_EQ(NodeTexts(form.Tree()), (QStringList{"所有关联定额项+", "A1-1 | Q0+", "a1-1 | Q4+"}));
    Confirm(form);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("确定删除同类定额？")});
    EXPECT_EQ(Names(Section), (QStringList{"L1", "Q2", "L2", "Q3", "L3", "Blank"}));
}

TEST_F(SameKindDialogTest, BothKindsLetTheUserSwitchAndTheRootTicksAll)
{
    TFrmDeleteQDDE form;
    // With both kinds picked the dialog opens in list mode, and its list of picked items holds
    // only the one of that kind, L3.
    form.Prepare({Q1, L3}, Section);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("删除同类清单"));
    EXPECT_TRUE(form.ListingButton()->isEnabled());
    EXPECT_EQ(form.PickedList()->count(), 1);
    EXPECT_TRUE(form.Tree()->topLevelItemCount() == 0);   // L3 has no relative

    // Switching the mode fills the picked list and the tree again, so the root node is fetched
    // only after this click.
    QTest::mouseClick(form.QuotaButton(), Qt::LeftButton);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("删除同类定额"));
    EXPECT_EQ(form.PickedList()->item(0)->text(), QStringLiteral("A1-1 | Q1"));
    QTreeWidgetItem *root = form.Tree()->topLevelItem(0);
    // Ticking or unticking the root passes to its children and on to the marks of their items,
    // here Q0 and Q4.
    root->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Q0->GetDelQDDESelected());
    EXPECT_FALSE(Q4->GetDelQDDESelected());
    root->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Q4->GetDelQDDESelected());
    Confirm(form);
    // Quota mode: the picked list item is unmarked and stays; the quotas of A1-1 go.
    EXPECT_EQ(Names(Section), (QStringList{"L1", "Q2", "L2", "Q3", "L3", "Blank"}));
}

TEST_F(SameKindDialogTest, MarksOfAnEarlierRunNeverDeleteAnItemTheUserDidNotPick)
{
    {
        // A run on the item without a code, cancelled: the original kept it marked.
        TFrmDeleteQDDE form;
        form.Prepare({Blank}, Section);
        form.show();
        EXPECT_TRUE(Blank->GetDelQDDESelected());
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(Blank->GetDelQDDESelected());
    }
    // L2 is neither picked below nor related to L3, so it may survive only if its old mark is
    // dropped before the deletion.
    L2->SetDelQDDESelected(true);   // a mark left behind by any other path
    TFrmDeleteQDDE form;
    form.Prepare({L3}, Section);
    form.show();
    Confirm(form);
    // Only L3 and the quota below it, Q4, are gone.
    EXPECT_EQ(Names(Section), (QStringList{"Q0", "L1", "Q1", "Q2", "L2", "Q3", "Blank"}));
}

TEST_F(SameKindDialogTest, LocatingFollowsTheTreeAndEmptyPicksDeleteNothing)
{
    TFrmDeleteQDDE form;
    QList<TQsSubItem *> located;
    // Set before Prepare, so the single entry expected below also shows that filling the tree did
    // not report L2 a second time.
    form.OnLocateItem = [&](TQsSubItem *item, QTreeWidgetItem *) { located << item; };
    form.Prepare({L1}, Section);
    form.show();
    form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(0));
    EXPECT_EQ(located, QList<TQsSubItem *>{L2});

    TFrmDeleteQDDE empty;
    empty.Prepare({}, Section);
    empty.show();
    EXPECT_EQ(empty.PickedList()->count(), 0);
    // OK is pressed with a Yes waiting, and still nothing is deleted, because no item was picked.
    Confirm(empty);
    EXPECT_EQ(Section->Count(), 9);
}

} // namespace
