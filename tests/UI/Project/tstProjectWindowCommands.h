#pragma once

// A project window on a small saved project, with the clipboards of the program, names and
// codes answered by script, and read-backs of its tree and grids.

#include "tstProjectWindowFixture.h"

#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unQsInputService.h"
#include "unQsProjectActions.h"
#include "unQsProjectWiring.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"

#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

class ProjectCommandsTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        // 土方工程: 平整场地 (list, 010101001), 挖土 (quota, with a sub-spec 1+1), 回填 (quota);
        // 砌筑工程: 砖基础 (list, 010301001).
        TQsDocument Doc;
        TQsProject *Project = Doc.GetProject();
        Project->SetName(QStringLiteral("样例"));
        TQsSubSection *Earth = QsItemTree::AddSection(*Project, QStringLiteral("土方工程"));
        TQsSubItem *Listing = QsItemTree::AddListing(Earth, QStringLiteral("平整场地"), QStringLiteral("10*2"));
        Listing->SetItemCode(QStringLiteral("010101001"));
        TQsSubItem *Dig = QsItemTree::AddQuota(Earth, QStringLiteral("挖土"), QStringLiteral("2*3"));
        Dig->SetItemCode(QStringLiteral("1-1"));
        QsItemTree::AddSubSpec(Dig, QStringLiteral("1+1"));
        TQsSubItem *Fill = QsItemTree::AddQuota(Earth, QStringLiteral("回填"), QStringLiteral("4"));
        Fill->SetItemCode(QStringLiteral("1-8"));
        TQsSubSection *Brick = QsItemTree::AddSection(*Project, QStringLiteral("砌筑工程"));
        QsItemTree::AddListing(Brick, QStringLiteral("砖基础"), QStringLiteral("3"))->SetItemCode(QStringLiteral("010301001"));
        QsItemTree::Recalculate(*Project);
        Path = Folder + QStringLiteral("样例.qsf");
        int NotSaved = 1;
        ASSERT_EQ(Doc.Save(Path, NotSaved), 0);
        Reopen();
    }
    // A new window on the saved file, with empty clipboards and nothing asked yet.
    void Reopen()
    {
        Window.reset();
        FreeClipBoards();
        CreateClipBoards();
        Answers.clear();
        Asked.clear();
        Messages.Clear();
        Window = std::make_unique<TfrmProject>();
        Main.Active = Window.get();
        ASSERT_TRUE(Window->OpenFile(Path));
        Window->Wiring()->AskName = [this](const QString &Caption, const QString &Prompt, QString &Name) {
            return Answer(Caption, Prompt, Name);
        };
        Window->Wiring()->AskCode = Window->Wiring()->AskName;
        Window->Wiring()->LookupCode = nullptr;
    }
    void TearDown() override
    {
        Window.reset();
        FreeClipBoards();
        ProjectWindowTest::TearDown();
    }

    // Answers from Answers (a null text cancels); each box is recorded as "caption/prompt/default".
    bool Answer(const QString &Caption, const QString &Prompt, QString &Name)
    {
        Asked << Caption + u'/' + Prompt + u'/' + Name;
        const QString Text = Answers.isEmpty() ? QString() : Answers.takeFirst();
        if (Text.isNull())
            return false;
        Name = Text;
        return true;
    }

    TQsProject *Project() const { return Window->GetProject(); }
    TQsSubSection *Section(int Index) const { return Project()->GetSections()->Section(Index); }
    QStringList SectionNames() const
    {
        QStringList Names;
        for (int I = 0; I < Project()->GetSections()->Count(); ++I)
            Names << Section(I)->GetName();
        return Names;
    }
    // The tree as indented lines: the project, "  " sub-sections, "    " list items.
    QStringList Tree() const
    {
        QStringList Lines;
        for (QTreeWidgetItemIterator It(Window->tvSubSection); *It; ++It) {
            int Depth = 0;
            for (QTreeWidgetItem *P = (*It)->parent(); P; P = P->parent())
                ++Depth;
            Lines << QString(Depth * 2, u' ') + (*It)->text(0);
        }
        return Lines;
    }
    QString CurrentNode() const
    {
        const QTreeWidgetItem *Node = Window->tvSubSection->currentItem();
        return Node ? Node->text(0) : QString();
    }
    bool SelectNode(const QString &Text)
    {
        for (QTreeWidgetItemIterator It(Window->tvSubSection); *It; ++It)
            if ((*It)->text(0) == Text) {
                Window->tvSubSection->setCurrentItem(*It);
                return true;
            }
        return false;
    }
    // As the ribbon runs a command: false when it does not apply now.
    bool Run(const char *Name) { return Window->RunCommand(QString::fromLatin1(Name)); }
    // One column of a grid's rows as its provider shows them.
    static QStringList Column(TCorvexDataProvider *Provider, const QString &Field)
    {
        QStringList Texts;
        for (int Row = 0; Row < Provider->GetRowCount(); ++Row) {
            QString Text;
            Provider->GetText(Row, Field, Text);
            Texts << Text;
        }
        return Texts;
    }
    // The page chosen as a user chooses it: the window shown and the page's tab clicked (a
    // hidden page is filled when it is chosen).
    void ChoosePage(QWidget *Page) const
    {
        if (!Window->isVisible()) {
            Window->resize(1200, 600);
            Window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        }
        QTabBar *Tabs = Window->pgProject->tabBar();
        QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(Window->pgProject->indexOf(Page)).center());
        EXPECT_EQ(Window->pgProject->currentWidget(), Page);
    }
    // A column of the details or the summary as a user sees it: its page chosen, read, and
    // the page shown before chosen again.
    QStringList PageColumn(TCorvexGrid *Page, const QString &Field) const
    {
        QWidget *Shown = Window->pgProject->currentWidget();
        ChoosePage(Page);
        TQsProjectWiring *Wiring = Window->Wiring();
        const QStringList Texts =
            Column(Page == Window->cvgSummary ? Wiring->SummaryProvider() : Wiring->InventoryProvider(), Field);
        if (Shown != Page)
            ChoosePage(Shown);
        return Texts;
    }
    QStringList DetailColumn(const QString &Field) const { return PageColumn(Window->CvgInvetory, Field); }
    QStringList SummaryColumn(const QString &Field) const { return PageColumn(Window->cvgSummary, Field); }
    QStringList Titles(TCorvexGrid *Grid) const
    {
        QStringList List;
        for (int I = 0; I < Grid->Columns()->Count(); ++I)
            List << Grid->Columns()->GetColumn(I)->Title()->Caption();
        return List;
    }
    int ColumnOf(TCorvexGrid *Grid, const QString &Field) const
    {
        for (int I = 0; I < Grid->Columns()->Count(); ++I)
            if (Grid->Columns()->GetColumn(I)->FieldName() == Field)
                return I;
        return -1;
    }

    QString Path;
    std::unique_ptr<TfrmProject> Window;
    QStringList Answers;
    QStringList Asked;
};
