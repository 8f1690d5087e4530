/*
 * Drives the project window's commands and checks the results in both the model and the views. A
 * typical test queues scripted replies (Answers for input boxes, Messages for message boxes),
 * selects a tree node, runs an action by its name, then compares sub-section names, tree, grids
 * and the modified flag. Replies have to be queued before the command runs, since the command asks
 * for them while it runs. The first half covers the sub-section tree and its pop-up; the second
 * covers the details and summary grids, title sorting and column widths. Some tests call the
 * wiring or open a second window, to reach paths the plain action run does not.
 */
#include "tstProjectWindowCommands.h"

#include "UnQsColorList.h"
#include "qsTestSupport.h"
#include "unGridCellColors.h"
#include "unQsCalcBookGrid.h"
#include "unQsClipBoard.h"

#include <QTabWidget>
#include <QTest>

namespace {

// The expected tree as text, two spaces of indent for a level: project, sub-section, list item. A
// list item reads code|name, the same form SelectNode takes without the indent. Later tests also
// use the size of this list (5), so a change here moves their counts.
const QStringList OpenedTree = {
    QStringLiteral("样例"),
    QStringLiteral("  土方工程"),
    QStringLiteral("    010101001|平整场地"),
    QStringLiteral("  砌筑工程"),
    QStringLiteral("    010301001|砖基础"),
};

TEST_F(ProjectCommandsTest, TheTreeListsSubSectionsAndListItemsAndShowsTheFirstSubSection)
{
    EXPECT_EQ(Tree(), OpenedTree);
    EXPECT_EQ(CurrentNode(), QStringLiteral("土方工程"));
    EXPECT_EQ(Window->ShownSubSection(), Section(0));
    // Quota items stand in the details, not in the tree; sub-specs nowhere.
    EXPECT_EQ(DetailColumn(QStringLiteral("ItemName")),
              (QStringList{QStringLiteral("平整场地"), QStringLiteral("挖土"), QStringLiteral("回填")}));
    EXPECT_FALSE(Project()->GetModified());
}

TEST_F(ProjectCommandsTest, SelectingNodesBindsTheViews)
{
    // The node chosen is a list item, yet the window shows the sub-section that owns it,
    // Section(1).
    ASSERT_TRUE(SelectNode(QStringLiteral("010301001|砖基础")));
    EXPECT_EQ(Window->ShownSubSection(), Section(1));
    EXPECT_EQ(DetailColumn(QStringLiteral("ItemName")), QStringList{QStringLiteral("砖基础")});
    EXPECT_EQ(SummaryColumn(QStringLiteral("ItemName")), QStringList{QStringLiteral("砖基础")});
    // A list item's node cannot be edited; the project's node can.
    EXPECT_EQ(Window->tvSubSection->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_TRUE(SelectNode(QStringLiteral("样例")));
    // The project node belongs to no sub-section, so the shown one becomes null and both grids
    // empty instead of keeping the rows of the last selection.
    EXPECT_EQ(Window->ShownSubSection(), nullptr);
    EXPECT_TRUE(DetailColumn(QStringLiteral("ItemName")).isEmpty());
    EXPECT_TRUE(SummaryColumn(QStringLiteral("ItemName")).isEmpty());
    EXPECT_NE(Window->tvSubSection->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ProjectCommandsTest, EachSubSectionCommandChangesTheProjectAndTheTree)
{
    // One command run from a freshly opened project: which node is selected, what the input box
    // answers, and what must hold afterwards.
    struct TCase
    {
        const char *Name;
        const char *Select;
        const char *Command;
        // Replies for the input boxes, in order; a null QString stands for a cancelled box, and an
        // empty list means that no reply is needed.
        QStringList Answers;
        QStringList Sections;   // afterwards
        const char *Current;    // the node selected afterwards
        // Expected modified flag. It stays false when a name is cancelled, when the command does
        // not apply to the node, and when a move has nowhere to go.
        bool Modified;
    };
    // Where a new sub-section lands depends on the command: add appends, so 装饰工程 comes last
    // although the first node is selected, while insert goes in front of the selected node, so 基础
    // takes index 1 before 砌筑工程.
    const TCase Cases[] = {
        {"add", "土方工程", "actAddSection", {QStringLiteral("装饰工程")},
         {QStringLiteral("土方工程"), QStringLiteral("砌筑工程"), QStringLiteral("装饰工程")}, "装饰工程", true},
        {"add cancelled", "土方工程", "actAddSection", {QString()},
         {QStringLiteral("土方工程"), QStringLiteral("砌筑工程")}, "土方工程", false},
        {"insert", "砌筑工程", "actInsertSection", {QStringLiteral("基础")},
         {QStringLiteral("土方工程"), QStringLiteral("基础"), QStringLiteral("砌筑工程")}, "基础", true},
        {"insert is not offered on the project", "样例", "actInsertSection", {QStringLiteral("基础")},
         {QStringLiteral("土方工程"), QStringLiteral("砌筑工程")}, "样例", false},
        {"move down", "土方工程", "actMoveDown", {},
         {QStringLiteral("砌筑工程"), QStringLiteral("土方工程")}, "土方工程", true},
        {"move the last down", "砌筑工程", "actMoveDown", {},
         {QStringLiteral("土方工程"), QStringLiteral("砌筑工程")}, "砌筑工程", false},
        {"move up", "砌筑工程", "actMoveUp", {},
         {QStringLiteral("砌筑工程"), QStringLiteral("土方工程")}, "砌筑工程", true},
        {"rename", "砌筑工程", "actReName", {QStringLiteral("砖石工程")},
         {QStringLiteral("土方工程"), QStringLiteral("砖石工程")}, "砖石工程", true},
        {"rename the project", "样例", "actReName", {QStringLiteral("办公楼")},
         {QStringLiteral("土方工程"), QStringLiteral("砌筑工程")}, "办公楼", true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Every row expects the two original sub-sections and a clear modified flag at its start,
        // so the changes of the previous row must be dropped before a node is selected.
        Reopen();
        ASSERT_TRUE(SelectNode(QString::fromUtf8(Case.Select)));
        Answers = Case.Answers;
        // The result of Run is not checked here, because one row runs a command that is not
        // offered on the selected node.
        Run(Case.Command);
        EXPECT_EQ(SectionNames(), Case.Sections);
        EXPECT_EQ(CurrentNode(), QString::fromUtf8(Case.Current));
        EXPECT_EQ(Project()->GetModified(), Case.Modified);
        // The tree holds what the project holds.
        QStringList Nodes;
        for (int I = 0; I < Window->tvSubSection->topLevelItem(0)->childCount(); ++I)
            Nodes << Window->tvSubSection->topLevelItem(0)->child(I)->text(0);
        EXPECT_EQ(Nodes, Case.Sections);
        // Covers the row that renames the project: its sub-section names stay as they were, so the
        // root node has to be compared by itself.
        EXPECT_EQ(Window->tvSubSection->topLevelItem(0)->text(0), Project()->GetName());
    }
}

TEST_F(ProjectCommandsTest, TheInputBoxesOfAddInsertAndRename)
{
    // One cancelled reply for each of the four boxes below. Since nothing gets renamed, the rename
    // boxes still offer the original names.
    Answers = {QString(), QString(), QString(), QString()};
    Run("actAddSection");
    Run("actInsertSection");
    Run("actReName");
    ASSERT_TRUE(SelectNode(QStringLiteral("样例")));
    Run("actReName");
    // Entries read caption/prompt/initial value. Add and insert propose 未命名分部, the renames propose
    // the current name. The comparison is exact, so the colon and trailing space in the insert
    // prompt count.
    EXPECT_EQ(Asked, (QStringList{QStringLiteral("增加分部/请输入分部名称/未命名分部"),
                                  QStringLiteral("插入分部/请输入分部名称: /未命名分部"),
                                  QStringLiteral("重命名分部/请输入分部名称/土方工程"),
                                  QStringLiteral("重命名工程名称/请输入工程名称/样例")}));
}

TEST_F(ProjectCommandsTest, DeletingTheFirstSubSectionEmptiesTheViewsAnotherShowsTheOneBefore)
{
    // Answering No comes first: both sub-sections and the clear flag must survive, which leaves
    // the same starting point for the Yes below.
    Messages.Answer({mrNo});
    Run("actDeleteSection");
    EXPECT_EQ(SectionNames().size(), 2);
    EXPECT_FALSE(Project()->GetModified());
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("是否要删除该分部！")});

    Messages.Answer({mrYes});
    Run("actDeleteSection");
    EXPECT_EQ(SectionNames(), QStringList{QStringLiteral("砌筑工程")});
    // No sub-section stood before the deleted one, so nothing is shown, although 砌筑工程 is still in
    // the project.
    EXPECT_EQ(Window->ShownSubSection(), nullptr);
    EXPECT_TRUE(DetailColumn(QStringLiteral("ItemName")).isEmpty());
    EXPECT_TRUE(Project()->GetModified());
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("样例"), QStringLiteral("  砌筑工程"),
                                   QStringLiteral("    010301001|砖基础")}));

    // Brings back both sub-sections, so that the second one can be deleted with another before it.
    Reopen();
    ASSERT_TRUE(SelectNode(QStringLiteral("砌筑工程")));
    Messages.Answer({mrYes});
    Run("actDeleteSection");
    EXPECT_EQ(Window->ShownSubSection(), Section(0));
    // The three rows of 土方工程: one list item and its two quota items.
    EXPECT_EQ(DetailColumn(QStringLiteral("ItemName")).size(), 3);

    // The project node is not deleted, and nothing is asked.
    Messages.Clear();
    ASSERT_TRUE(SelectNode(QStringLiteral("样例")));
    Run("actDeleteSection");
    EXPECT_TRUE(Messages.Texts().isEmpty());
    EXPECT_EQ(SectionNames().size(), 1);
}

TEST_F(ProjectCommandsTest, PastedSubSectionsAreNamedOneByOneAndACancelledOneGoes)
{
    // Nothing copied yet: the command is off, and run anyway it says so.
    EXPECT_FALSE(Run("actPasteSection"));
    // Calls the handler directly, past the disabled action, to reach its own check for an empty
    // clipboard.
    Window->Wiring()->PasteSection();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("您还没有复制分部或是分部已被清空！")});
    EXPECT_FALSE(Project()->GetModified());

    Run("actCopySection");
    Answers = {QStringLiteral("土方工程二")};
    Run("actPasteSection");
    // With a sub-section selected the copy goes right after it, at index 1, and not to the end.
    EXPECT_EQ(SectionNames(), (QStringList{QStringLiteral("土方工程"), QStringLiteral("土方工程二"),
                                           QStringLiteral("砌筑工程")}));
    EXPECT_EQ(Asked.last(), QStringLiteral("粘贴分部/分部名称/土方工程"));
    EXPECT_EQ(CurrentNode(), QStringLiteral("土方工程二"));
    EXPECT_TRUE(Project()->GetModified());
    // The copy is a sub-section of its own, with its items.
    EXPECT_NE(Section(1), Section(0));
    // Three rows as in the source: the quota items were copied along with the list item.
    EXPECT_EQ(Section(1)->Count(), 3);

    // On the project node the copy goes to the end; a cancelled name removes it again.
    ASSERT_TRUE(SelectNode(QStringLiteral("样例")));
    Answers = {QString()};
    Run("actPasteSection");
    // Three is the count after the first paste; a fourth would mean that the cancelled copy stayed
    // behind.
    EXPECT_EQ(SectionNames().size(), 3);
    // The surviving copy adds two nodes, itself and its one list item, so 5 + 2 = 7. Its quota
    // items add none, as they are not in the tree.
    EXPECT_EQ(Tree().size(), OpenedTree.size() + 2);
}

// The window's own boxes: a sub-section name with a file-name character is refused and asked
// again, since the name later names export and backup files.
TEST_F(ProjectCommandsTest, TypedNamesAreCheckedForFileNameCharacters)
{
    TScriptedInputService Input;
    TfrmProject Fresh;
    ASSERT_TRUE(Fresh.OpenFile(Path));
    // The first reply is refused for its slash and brings up the box again; the second is
    // accepted, with its outer spaces trimmed.
    Input.Answer({QStringLiteral("砖/石"), QStringLiteral(" 砖石 ")});
    ASSERT_TRUE(Fresh.RunCommand(QStringLiteral("actAddSection")));
    EXPECT_EQ(Messages.Texts(), QStringList{QString::fromUtf16(SFileNameCharacters)});
    ASSERT_EQ(Input.Asked().size(), 2);
    EXPECT_EQ(Input.Asked().at(0).Caption, QStringLiteral("增加分部"));
    // The second box starts from the refused text, so the user can correct it instead of typing it
    // anew.
    EXPECT_EQ(Input.Asked().at(1).Value, QStringLiteral("砖/石"));
    // Index 2 because add appends after the two sub-sections of the file.
    EXPECT_EQ(Fresh.GetProject()->GetSections()->Section(2)->GetName(), QStringLiteral("砖石"));
}

TEST_F(ProjectCommandsTest, EditingANodeRenamesRefusingEmptyAndFileNameCharacters)
{
    QTreeWidgetItem *Node = Window->tvSubSection->topLevelItem(0)->child(1);
    // setText makes the tree widget emit itemChanged, as a finished in-place edit does, so no
    // editor has to be opened.
    Node->setText(0, QStringLiteral(" 砖石工程 "));
    EXPECT_EQ(Section(1)->GetName(), QStringLiteral("砖石工程"));
    EXPECT_TRUE(Project()->GetModified());

    // The accepted rename has set the flag; it is cleared so that a refused name which marks the
    // project would be noticed.
    Project()->SetModified(false);
    for (const QString &Bad : {QString(), QStringLiteral("砖/石")}) {
        // Fetched again in each pass, so the test does not rely on the tree keeping the same item
        // object after an edit.
        Node = Window->tvSubSection->topLevelItem(0)->child(1);
        Node->setText(0, Bad);
        // A refused text is replaced in the node by the last good name; otherwise tree and project
        // would disagree.
        EXPECT_EQ(Node->text(0), QStringLiteral("砖石工程"));
        EXPECT_EQ(Section(1)->GetName(), QStringLiteral("砖石工程"));
    }
    // One message for each refused name, and none for the accepted rename before them.
    EXPECT_EQ(Messages.Shown().size(), 2);
    EXPECT_FALSE(Project()->GetModified());
}

TEST_F(ProjectCommandsTest, ExpansionIsKeptWithTheItems)
{
    // Looks the node up on every call, because a rebuild may replace the item objects and a kept
    // pointer could dangle.
    const auto Node = [this](int Index) { return Window->tvSubSection->topLevelItem(0)->child(Index); };
    // The second node's state is recorded, not assumed: the rebuild must leave it alone whatever
    // it is.
    const bool Second = Section(1)->GetExpanded();
    Node(0)->setExpanded(true);
    // The state is written to the sub-section at once; that is where it can outlive the nodes of
    // the tree.
    EXPECT_TRUE(Section(0)->GetExpanded());
    Window->RebuildSectionTree();
    EXPECT_TRUE(Node(0)->isExpanded());
    EXPECT_EQ(Node(1)->isExpanded(), Second);
    Node(0)->setExpanded(false);
    EXPECT_FALSE(Section(0)->GetExpanded());
    Window->RebuildSectionTree();
    EXPECT_FALSE(Node(0)->isExpanded());
}

// The tree's pop-up: which entries show for which node, and paste by the clipboard.
TEST_F(ProjectCommandsTest, TheTreePopUpFollowsTheNode)
{
    // Returns the visible names in the order they were passed in, so the expected lists below must
    // follow the order of All.
    const auto Visible = [this](std::initializer_list<const char *> Names) {
        QStringList Shown;
        for (const char *Name : Names)
            if (Window->ProjectAction(QString::fromLatin1(Name))->isVisible())
                Shown << QString::fromLatin1(Name);
        return Shown;
    };
    const auto All = {"actReName", "actTotalSection", "actAddSection", "actPasteSection", "actDeleteSection",
                      "actInsertSection", "actCopySection", "actMoveUp", "actMoveDown"};
    struct TCase
    {
        const char *Node;
        QStringList Visible;
    };
    // The project node lacks the entries that need a sub-section to act on (delete, insert, copy,
    // move), and a list item's node shows none of the nine.
    const TCase Cases[] = {
        {"样例", {"actReName", "actTotalSection", "actAddSection", "actPasteSection"}},
        {"土方工程", {"actReName", "actTotalSection", "actAddSection", "actPasteSection", "actDeleteSection",
                      "actInsertSection", "actCopySection", "actMoveUp", "actMoveDown"}},
        {"010101001|平整场地", {}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Node);
        ASSERT_TRUE(SelectNode(QString::fromUtf8(Case.Node)));
        // Has to follow the selection, since the entries are set up for the node that is current
        // at this moment.
        Window->Wiring()->PrepareSectionMenu();
        EXPECT_EQ(Visible(All), Case.Visible);
    }
    ASSERT_TRUE(SelectNode(QStringLiteral("土方工程")));
    Window->Wiring()->PrepareSectionMenu();
    // Visible and enabled are separate: paste is shown on a sub-section even with nothing copied,
    // but greyed out until a copy is made.
    EXPECT_FALSE(Window->ProjectAction(QStringLiteral("actPasteSection"))->isEnabled());
    Run("actCopySection");
    Window->Wiring()->PrepareSectionMenu();
    EXPECT_TRUE(Window->ProjectAction(QStringLiteral("actPasteSection"))->isEnabled());
}

// ---- The details and the summary -------------------------------------------------------------

TEST_F(ProjectCommandsTest, TheDetailsShowNumbersKindsAndRoundedPreQuantities)
{
    // One number and one text that is not a number: 1.23456 is shown rounded as 1.23, while 约5 has
    // to come through unchanged.
    Section(0)->Row(0)->SetPreQuantity(QStringLiteral("1.23456"));
    Section(0)->Row(1)->SetPreQuantity(QStringLiteral("约5"));
    ChoosePage(Window->CvgInvetory);
    TCorvexDataProvider *Details = Window->Wiring()->InventoryProvider();
    EXPECT_EQ(Column(Details, QStringLiteral("Index")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(Column(Details, QStringLiteral("ImpType")),
              (QStringList{QStringLiteral("清单"), QStringLiteral("定额"), QStringLiteral("定额")}));
    // Just the first two rows are compared, as the third was given no pre-quantity here.
    EXPECT_EQ(Column(Details, QStringLiteral("PreQuantity")).mid(0, 2),
              (QStringList{QStringLiteral("1.23"), QStringLiteral("约5")}));
    // Nothing in the summary can be edited.
    bool CanEdit = true;
    // CanEdit starts as true, so the check passes only if the handler really clears it.
    Window->cvgSummary->OnGetCellCanEdit(Window->cvgSummary, 2, 1, QStringLiteral("ItemCode"), CanEdit);
    EXPECT_FALSE(CanEdit);
}

TEST_F(ProjectCommandsTest, TheTitlesOfDetailsAndSummaryTakeTheCaptionRule)
{
    TQsColorList Colors;
    ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
    TQsColorList *Saved = GlobalColorList;
    GlobalColorList = &Colors;
    for (TCorvexGrid *Grid : {Window->CvgInvetory, Window->cvgSummary}) {
        SCOPED_TRACE(Grid->objectName().toStdString());
        TGridFont Rule = Grid->GridFont();
        // Magenta is a start value for an output parameter: if GetCellParams left the background
        // untouched, it would stay magenta and not match the colour of the rule.
        QColor RuleBackground = Qt::magenta;
        ASSERT_TRUE(ApplyGridCellColors(u"caption", Rule, RuleBackground, &Colors));
        TGridFont Font = Grid->GridFont();
        QColor Background = Qt::magenta;
        // Row 0 is the title row; the first data row is 1, which the second call below uses.
        Grid->GetCellParams(2, 0, Font, Background);
        EXPECT_EQ(Background, RuleBackground);
        // Data rows keep the grid's own.
        Font = Grid->GridFont();
        Background = Qt::magenta;
        Grid->GetCellParams(2, 1, Font, Background);
        EXPECT_NE(Background, RuleBackground);
    }
    GlobalColorList = Saved;
}

TEST_F(ProjectCommandsTest, SummaryTitleClicksSortWithMarks)
{
    TCorvexGrid *Grid = Window->cvgSummary;
    TQsProjectWiring *Wiring = Window->Wiring();
    const int Code = ColumnOf(Grid, QStringLiteral("ItemCode"));
    const int Quantity = ColumnOf(Grid, QStringLiteral("ItemQuantity"));
    const auto Title = [&](int Col) { return Grid->Columns()->GetColumn(Col)->Title()->Caption(); };
    // Reads the codes from the provider, so the order of the data itself is checked and not just
    // the mark in the title.
    const auto Codes = [&] { return Column(Wiring->SummaryProvider(), QStringLiteral("ItemCode")); };

    ChoosePage(Grid);
    // The first click on a column sorts descending (▼), the next ascending (▲), and a third
    // returns to descending.
    Wiring->SummaryTitleClicked(Code);
    EXPECT_EQ(Title(Code), QStringLiteral("项目编号▼"));
    const QStringList Descending = Codes();
    ASSERT_EQ(Descending.size(), 3);
    // Makes sure that the codes differ; with equal codes the reversed list below would prove
    // nothing.
    EXPECT_GT(Descending.first(), Descending.last());
    Wiring->SummaryTitleClicked(Code);
    EXPECT_EQ(Title(Code), QStringLiteral("项目编号▲"));
    QStringList Ascending = Descending;
    std::reverse(Ascending.begin(), Ascending.end());
    EXPECT_EQ(Codes(), Ascending);
    Wiring->SummaryTitleClicked(Code);
    EXPECT_EQ(Title(Code), QStringLiteral("项目编号▼"));
    EXPECT_EQ(Codes(), Descending);

    // Another column starts descending again, whatever the direction of the last one, and the mark
    // leaves the old title.
    Wiring->SummaryTitleClicked(Quantity);
    EXPECT_EQ(Title(Quantity), QStringLiteral("工程量▼"));
    EXPECT_EQ(Title(Code), QStringLiteral("项目编号"));

    // 单位 and 序号 do not sort.
    const QStringList Before = Titles(Grid);
    const QStringList Order = Codes();
    Wiring->SummaryTitleClicked(ColumnOf(Grid, QStringLiteral("ItemUnits")));
    Wiring->SummaryTitleClicked(ColumnOf(Grid, QStringLiteral("Index")));
    EXPECT_EQ(Titles(Grid), Before);
    EXPECT_EQ(Codes(), Order);
}

TEST_F(ProjectCommandsTest, AMouseClickOnASummaryTitleSorts)
{
    Window->resize(1200, 600);
    Window->show();
    Window->activateWindow();
    // The click below goes through real widget events and the cell's position on screen, so the
    // window must be up first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Window->pgProject->setCurrentWidget(Window->cvgSummary);
    TCorvexGrid *Grid = Window->cvgSummary;
    const int Code = ColumnOf(Grid, QStringLiteral("ItemCode"));
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->CellRect(Code, 0).center());
    EXPECT_EQ(Grid->Columns()->GetColumn(Code)->Title()->Caption(), QStringLiteral("项目编号▼"));
    // A click on a data row sorts nothing.
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->CellRect(Code, 1).center());
    // The mark tells it: a click taken as a title click would have turned ▼ into ▲.
    EXPECT_EQ(Grid->Columns()->GetColumn(Code)->Title()->Caption(), QStringLiteral("项目编号▼"));
}

// ---- Column widths --------------------------------------------------------------------------

TEST_F(ProjectCommandsTest, ColumnWidthsGoThroughTheProjectFile)
{
    TCorvexGrid *Book = Window->cvgCalcBook;
    Book->Columns()->GetColumn(ColumnOf(Book, QStringLiteral("ItemName")))->SetWidth(250);
    Book->Columns()->GetColumn(ColumnOf(Book, QStringLiteral("Symbol")))->SetWidth(99);
    Window->cvgSummary->Columns()->GetColumn(ColumnOf(Window->cvgSummary, QStringLiteral("ItemCode")))->SetWidth(140);
    EXPECT_TRUE(Window->ColumnWidthsChanged());
    // Saves to the path the window was opened from, which is read again below.
    Main.SaveAnswers << Path;
    Messages.Answer({mrYes});
    ASSERT_TRUE(Window->Save());

    // Opened again in a window with room for them, the widths are those of the file (the
    // book keeps no width of the symbol column).
    TfrmProject Reopened;
    ASSERT_TRUE(Reopened.OpenFile(Path));
    // Checks the value read from the file first, apart from what the grid makes of it.
    EXPECT_EQ(Reopened.GetProject()->GetCalcBookColWidth()->ItemNameWidth, 250);
    Reopened.resize(1900, 900);
    Reopened.show();
    // Lets the pending show and resize events be handled, so the columns are fitted before their
    // widths are read.
    QCoreApplication::processEvents();
    TCorvexGrid *Again = Reopened.cvgCalcBook;
    EXPECT_EQ(Again->Columns()->GetColumn(ColumnOf(Again, QStringLiteral("ItemName")))->StoredWidth(), 250);
    // The symbol column comes back with 60, not with the 99 set above.
    EXPECT_EQ(Again->Columns()->GetColumn(ColumnOf(Again, QStringLiteral("Symbol")))->StoredWidth(), 60);
    EXPECT_EQ(Reopened.cvgSummary->Columns()
                  ->GetColumn(ColumnOf(Reopened.cvgSummary, QStringLiteral("ItemCode")))
                  ->StoredWidth(),
              140);
    // Taking over the widths of the file does not count as a change by the user.
    EXPECT_FALSE(Reopened.ColumnWidthsChanged());
}

TEST_F(ProjectCommandsTest, TheExpressionWidthMarksTheProjectOnlyWhenItChanges)
{
    Window->SetExprColumnWidthHorizontal();
    EXPECT_TRUE(Project()->GetModified());
    EXPECT_EQ(Project()->GetCalcBookColWidth()->ExprNotainWidth, 498);
    Project()->SetModified(false);
    // The same width a second time: 498 is already stored, so the flag must stay clear. The
    // vertical layout then stores 330, a real change, and sets it again.
    Window->SetExprColumnWidthHorizontal();
    EXPECT_FALSE(Project()->GetModified());
    Window->SetExprColumnWidthVertical();
    EXPECT_TRUE(Project()->GetModified());
    EXPECT_EQ(Project()->GetCalcBookColWidth()->ExprNotainWidth, 330);
}

} // namespace
