/*
 * Checks the wizard that builds a summary sub-section from the ticked sub-sections of a project.
 * Setup fills the tree with the project as root and its sub-sections below; ticks are kept as a
 * list of ID paths, which SetSummaryChoice maintains and Chosen() returns. OK needs at least one
 * tick, then asks for a name in a modal box and appends the new sub-section to the project.
 * Because the box blocks the click on OK, its handler is set up first.
 */
#include "fmSummaryGuide.h"
#include "tstQsItemTree.h"
#include "tstQsModalDriver.h"
#include "unMessageService.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace QsItemTree;

TEST(SummaryGuide, ChoiceTable)
{
    struct Step { const char *name; QString path; bool ticked; QStringList after; };
    const Step steps[] = {
        {"tick", "1.2", true, {"1.2"}},
        {"tick twice keeps one", "1.2", true, {"1.2"}},
        {"another", "1.3", true, {"1.2", "1.3"}},
        {"untick", "1.2", false, {"1.3"}},
        {"untick what is not there", "1.9", false, {"1.3"}},
    };
    // One list runs through all the steps, so each step starts from the result of the one before
    // and their order matters.
    QStringList chosen;
    for (const Step &s : steps) {
        // Ticking a path twice adds it once, and unticking a path that is not in the list changes
        // nothing.
        SetSummaryChoice(chosen, s.path, s.ticked);
        EXPECT_EQ(chosen, s.after) << s.name;
    }
}

class SummaryGuideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartItemCalculation();
        Project.SetName(QStringLiteral("办公楼"));
        // The first section holds one bill item with the same quota twice.
        for (const char *name : {"土方", "基础", "主体"}) {
            TQsSubSection *section = AddSection(Project, QString::fromUtf8(name));
            // The count is read after the section was added, so it is 1 only on the first pass of
            // the loop.
            if (Sections(Project)->Count() == 1)
                AddListing(section, QStringLiteral("挖基坑土方"))->SetItemCode(QStringLiteral("010101003001"));
            // Two equal quotas in the first section and one in the others: only the first has
            // something to merge.
            for (int i = 0; i < (Sections(Project)->Count() == 1 ? 2 : 1); ++i) {
                TQsSubItem *quota = AddQuota(section, QStringLiteral("挖土方"), QStringLiteral("2*3"));
                quota->SetItemCode(QStringLiteral("A1-1"));
                quota->SetUnits(QStringLiteral("m3"));
            }
        }
        // The items are complete and calculated before the wizard is given the project.
        Recalculate(Project);
        Guide.Setup(&Project);
        Guide.show();
    }

    QTreeWidgetItem *Root() const { return Guide.Tree()->topLevelItem(0); }
    TQsSubSectionList *List() { return Sections(Project); }

    // Presses "生成" and answers the name box with Name (a null text cancels it).
    void Generate(const QString &Name)
    {
        // Set up before the click, which does not return until the name box is closed. A null Name
        // presses Escape; any other is typed over the suggested name and confirmed with Return.
        QsTest::WhenModal([Name](QWidget *box) {
            if (Name.isNull()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            auto *edit = QsTest::Child<QLineEdit>(box, "edtInput");
            EXPECT_EQ(edit->text(), QStringLiteral("汇总分部"));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("输入"));
            edit->setText(Name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::mouseClick(Guide.OkButton(), Qt::LeftButton);
    }

    TScriptedMessageService Messages;
    TQsProject Project;
    // Declared after Project, so it is destroyed before the project it was set up with.
    TfrmSummaryGuide Guide;
};

TEST_F(SummaryGuideTest, TheProjectNodeTicksEverySubSection)
{
    EXPECT_EQ(Guide.windowTitle(), QStringLiteral("工程量汇总分部生成向导"));
    ASSERT_EQ(Root()->childCount(), 3);
    EXPECT_EQ(Root()->text(0), QStringLiteral("办公楼"));
    EXPECT_EQ(Root()->child(1)->text(0), QStringLiteral("基础"));
    EXPECT_TRUE(Guide.MergeBox()->isChecked());

    // The tick on the root passes to its children, and every node adds its own path, which makes
    // three sub-sections and the project.
    Root()->setCheckState(0, Qt::Checked);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Root()->child(i)->checkState(0), Qt::Checked);
    EXPECT_EQ(Guide.Chosen().size(), 4);   // the project's own path too, without effect
    EXPECT_TRUE(Guide.Chosen().contains(Project.GetIDPath()));

    // Unticking one child takes out its path alone; unticking the root afterwards clears what is
    // left.
    Root()->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Guide.Chosen().contains(List()->Section(0)->GetIDPath()));
    Root()->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(Guide.Chosen().isEmpty());
}

TEST_F(SummaryGuideTest, NothingTickedAsksForATickAndACancelledNameKeepsTheWizard)
{
    // Without a tick the wizard shows this message and stays open, and the name box does not
    // appear, so no handler is set up for it.
    QTest::mouseClick(Guide.OkButton(), Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请选择要汇总的分部！")});
    EXPECT_TRUE(Guide.isVisible());

    Root()->child(1)->setCheckState(0, Qt::Checked);
    // The null text cancels the name box: the wizard stays open and no sub-section is added.
    Generate(QString());
    EXPECT_TRUE(Guide.isVisible());
    EXPECT_EQ(List()->Count(), 3);
}

TEST_F(SummaryGuideTest, MergedAndUnmergedSummaries)
{
    Root()->child(0)->setCheckState(0, Qt::Checked);
    Generate(QStringLiteral("汇总一"));
    EXPECT_EQ(Guide.result(), QDialog::Accepted);
    ASSERT_EQ(List()->Count(), 4);
    // The summary is appended behind the three existing sub-sections, hence index 3.
    TQsSubSection *merged = List()->Section(3);
    EXPECT_EQ(merged->GetName(), QStringLiteral("汇总一"));
    EXPECT_EQ(Guide.Created(), merged);

    // The first wizard was closed by its OK, so the run without merging gets one of its own.
    TfrmSummaryGuide plain;
    plain.Setup(&Project);
    plain.show();
    plain.MergeBox()->setChecked(false);
    plain.Tree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    // Return is pressed without typing, so the suggested name is taken over as it stands.
    QsTest::WhenModal([](QWidget *box) { QTest::keyClick(QsTest::Child<QLineEdit>(box, "edtInput"), Qt::Key_Return); });
    QTest::mouseClick(plain.OkButton(), Qt::LeftButton);
    ASSERT_EQ(List()->Count(), 5);
    // Merged: the bill item and one quota; unmerged: each quota copied.
    EXPECT_EQ(merged->Count(), 2);
    // Without merging, the bill item and both equal quotas are copied, 1 + 2 = 3 rows; merging
    // joined the two quotas into one.
    EXPECT_EQ(List()->Section(4)->Count(), 3);
    EXPECT_EQ(List()->Section(4)->GetName(), QStringLiteral("汇总分部"));
}

} // namespace
