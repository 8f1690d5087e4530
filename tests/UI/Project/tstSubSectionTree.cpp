/*
 * Checks the commands of the sub-section tree: adding, inserting, deleting, moving, renaming and
 * pasting. The commands that need a name get it from a TQsNameAsker, a callback that receives a
 * caption, a prompt and a suggested name and returns false to cancel. The fixture's asker takes
 * its answers from Answers and logs each question in Asked, so a test fills Answers before it
 * calls the command. The last test uses the real input box instead and operates it through the
 * modal driver.
 */
#include "tstQsItemTree.h"
#include "unMessageService.h"
#include "unQsClipBoard.h"
#include "unQsSubSectionTree.h"

#include <gtest/gtest.h>

namespace {

using namespace QsItemTree;

// Sub-sections A, B, C, each with a list item; names are answered from a queue (a null text
// cancels) and every question is recorded.
class SubSectionTreeTest : public ItemTreeTest
{
protected:
    void SetUp() override
    {
        StartItemCalculation();
        Project.SetName(QStringLiteral("办公楼"));
        for (const char *name : {"A", "B", "C"})
            AddListing(AddSection(Project, name), QStringLiteral("挖土方"), QStringLiteral("1+2"));
        Recalculate(Project);
        // Building the sections may have set the flag, so it is cleared to let the tests see which
        // commands set it.
        Project.SetModified(false);
        // The name comes in as the suggestion and goes out as the answer, so the question is
        // logged before the name is overwritten. An empty queue yields a null text, which cancels;
        // an empty text that is not null would count as an answer.
        Ask = [this](const QString &caption, const QString &prompt, QString &name) {
            Asked << caption + u'/' + prompt + u'/' + name;
            const QString answer = Answers.isEmpty() ? QString() : Answers.takeFirst();
            if (answer.isNull())
                return false;
            name = answer;
            return true;
        };
    }

    QStringList Names() { return NamesOf(Sections(Project)); }
    static QStringList NamesOf(TQsSubSectionList *List)
    {
        QStringList names;
        for (int i = 0; i < List->Count(); ++i)
            names << List->Section(i)->GetName();
        return names;
    }
    // Looks up the present order at each call, so the same index can mean another sub-section
    // after an insertion, a move or a deletion.
    TQsSubSection *At(int Index) { return Sections(Project)->Section(Index); }

    TScriptedMessageService Messages;
    TQsNameAsker Ask;
    QStringList Answers, Asked;
};

TEST_F(SubSectionTreeTest, AddAndInsertAskForTheName)
{
    // No answer is queued, so the asker cancels: nothing is added and the project stays
    // unmodified.
    EXPECT_EQ(AddSubSection(&Project, Ask), nullptr);   // cancelled
    EXPECT_EQ(Asked, QStringList{"增加分部/请输入分部名称/未命名分部"});
    EXPECT_FALSE(Project.GetModified());

    Answers = {"D"};
    ASSERT_NE(AddSubSection(&Project, Ask), nullptr);
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(Project.GetModified());

    Answers = {"AB", "top"};
    // The new sub-section takes the place of the given one, B at index 1, which moves down.
    InsertSubSection(&Project, At(1), Ask);
    InsertSubSection(&Project, &Project, Ask);   // the project node: at the top
    EXPECT_EQ(Names(), (QStringList{"top", "A", "AB", "B", "C", "D"}));
    EXPECT_EQ(Asked.last(), QStringLiteral("插入分部/请输入分部名称: /未命名分部"));
}

TEST_F(SubSectionTreeTest, DeleteAsksAndNamesTheSubSectionToShow)
{
    // Starts out as a real sub-section, so the null found after the first deletion must have been
    // set by the command.
    TQsSubSection *next = At(2);
    Messages.Answer({mrNo});
    EXPECT_FALSE(DeleteSubSection(&Project, At(0), next));
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("是否要删除该分部！")});

    Messages.Answer({mrYes, mrYes});
    EXPECT_TRUE(DeleteSubSection(&Project, At(0), next));
    EXPECT_EQ(next, nullptr);   // the first: the grids go empty
    // A is gone by now, so index 1 is C, and the one before it is B.
    EXPECT_TRUE(DeleteSubSection(&Project, At(1), next));
    EXPECT_EQ(next, At(0));     // another: the one before it
    EXPECT_EQ(Names(), QStringList{"B"});
    EXPECT_TRUE(Project.GetModified());
    EXPECT_FALSE(DeleteSubSection(&Project, nullptr, next));
}

TEST_F(SubSectionTreeTest, MovesAndRenamesMarkTheProjectModified)
{
    // The last argument is the direction, 1 for down and -1 for up. A move past either end returns
    // false and leaves the flag alone.
    EXPECT_FALSE(MoveSubSection(&Project, At(2), 1));   // the last down: nothing
    EXPECT_FALSE(MoveSubSection(&Project, At(0), -1));
    EXPECT_FALSE(Project.GetModified());
    EXPECT_TRUE(MoveSubSection(&Project, At(1), -1));
    EXPECT_EQ(Names(), (QStringList{"B", "A", "C"}));
    EXPECT_TRUE(Project.GetModified());

    Project.SetModified(false);
    Answers = {"土方工程", "新办公楼"};
    // B is at the top after the move, and its present name is what the asker is offered as the
    // suggestion.
    EXPECT_TRUE(RenameNode(&Project, At(0), Ask));
    EXPECT_TRUE(Project.GetModified());
    EXPECT_TRUE(RenameNode(&Project, &Project, Ask));
    EXPECT_EQ(Project.GetName(), QStringLiteral("新办公楼"));
    EXPECT_EQ(Asked, (QStringList{"重命名分部/请输入分部名称/B", "重命名工程名称/请输入工程名称/办公楼"}));
    EXPECT_FALSE(RenameNode(&Project, At(0)->Row(0), Ask));   // a list item node: nothing
}

TEST_F(SubSectionTreeTest, PasteAsksANamePerSubSectionAndACancelledOneGoesAgain)
{
    TQsClipBoard clip;
    EXPECT_TRUE(PasteSubSections(&clip, &Project, At(0), Ask).isEmpty());
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("您还没有复制分部或是分部已被清空！")});

    // The clipboard keeps A and C after a paste, so the same copy serves both pastes below.
    ASSERT_EQ(clip.Copy({At(0), At(2)}), 0);
    Answers = {"A2", QString()};   // the second name is cancelled
    // Pasting puts the copies behind the given sub-section, B, whereas InsertSubSection puts a new
    // one before it. Only copies whose name was accepted are returned.
    const QList<TQsSubSection *> kept = PasteSubSections(&clip, &Project, At(1), Ask);
    EXPECT_EQ(Asked, (QStringList{"粘贴分部/分部名称/A", "粘贴分部/分部名称/C"}));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Names(), (QStringList{"A", "B", "A2", "C"}));
    // The copy brings its contents along: the one list item that SetUp put into A.
    EXPECT_EQ(kept.first()->Count(), 1);
    EXPECT_TRUE(Project.GetModified());

    // The project node: at the end.
    Answers = {"A3", "C3"};
    PasteSubSections(&clip, &Project, &Project, Ask);
    EXPECT_EQ(Names(), (QStringList{"A", "B", "A2", "C", "A3", "C3"}));
}

} // namespace

#include "tstQsModalDriver.h"

#include <QLineEdit>
#include <QTest>

namespace {

TEST_F(SubSectionTreeTest, TheWindowsAskerIsTheInputBoxThatRefusesFileNameCharacters)
{
    // The handler must be set up before AddSubSection is called, because that call does not return
    // until the box is closed.
    QsTest::WhenModal([](QWidget *box) {
        auto *edit = QsTest::Child<QLineEdit>(box, "edtInput");
        EXPECT_EQ(box->windowTitle(), QStringLiteral("增加分部"));
        edit->setText(QStringLiteral("基础/地下室"));
        QTest::keyClick(edit, Qt::Key_Return);   // refused: stays open
        // This name is accepted, and the blanks around it are removed before the sub-section gets
        // it.
        edit->setText(QStringLiteral(" 基础 "));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    TQsSubSection *added = AddSubSection(&Project, InputBoxAsker(nullptr));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetName(), QStringLiteral("基础"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("文件名中不能包含下列任何字符之一：\r\\ / : * ? \" < > |")});
}

} // namespace
