#include "tstProjectWindowCommands.h"

#include "fmDeleteQDDE.h"
#include "fmHideGridCol.h"
#include "fmSummaryGuide.h"
#include "tstCorvexGridFixture.h"
#include "tstQsModalDriver.h"

#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsCalcExprBookRowItem.h"
#include "unQsClipBoard.h"
#include "unQsItemCreator.h"

#include <QClipboard>
#include <functional>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// The calculation book of 土方工程 with notation and blank rows: 平整场地, 挖土 with its
// sub-spec "1+1" and its blank row, 回填, the blank row of the sub-section.
class ProjectItemCommands : public ProjectCommandsTest
{
protected:
    void SetUp() override
    {
        FNotation = ShowNotationRows;
        FCreator = ShowCreatorRows;
        ShowNotationRows = true;
        ShowCreatorRows = true;
        ProjectCommandsTest::SetUp();
    }
    void TearDown() override
    {
        ProjectCommandsTest::TearDown();
        ShowNotationRows = FNotation;
        ShowCreatorRows = FCreator;
    }

    TQsSubItem *Row(int Index) const { return Section(0)->Row(Index); }
    TQsSubSpec *Spec(TQsSubItem *Item, int Index) const { return dynamic_cast<TQsSubSpec *>(Item->GetItem(Index)); }
    // What the book shows, one entry per item: the item's name, "·expression" for a
    // sub-spec, "+" for a blank row of a sub-spec list, "+项" for the sub-section's.
    QStringList Book() const
    {
        QStringList Lines;
        const TObject *Last = nullptr;
        TCorvexDataProvider *Provider = Window->cdpCalcBook;
        for (int I = 0; I < Provider->GetRowCount(); ++I) {
            TObject *Object = Provider->GetRowDataObj(I);
            if (auto *Creator = dynamic_cast<TQsItemCreator *>(Object)) {
                Lines << (Creator->GetItemClass().ClassName() == u"TQsSubSpec" ? QStringLiteral("+")
                                                                               : QStringLiteral("+项"));
                Last = Object;
                continue;
            }
            auto *RowItem = dynamic_cast<TQsCalcExprBookRowItem *>(Object);
            TQsSubItem *Item = RowItem ? RowItem->GetSubItem() : nullptr;
            if (!Item || Item == Last)
                continue;
            Last = Item;
            Lines << (dynamic_cast<TQsSubSpec *>(Item) ? u'·' + Item->GetCalcExpression() : Item->GetItemName());
        }
        return Lines;
    }
    // The grid's current row on the first row of Item, or on the blank row of Owner's list
    // (Owner null: the sub-section's).
    void GoTo(const TObject *Item)
    {
        const int Row = Window->CalcBookView()->FirstRowIndex(Item);
        ASSERT_GE(Row, 0);
        Window->cvgCalcBook->SetRow(Window->cvgCalcBook->DataRowToRow(Row));
    }
    void GoToBlank(const TQsSubItem *Owner)
    {
        TCorvexDataProvider *Provider = Window->cdpCalcBook;
        for (int I = 0; I < Provider->GetRowCount(); ++I)
            if (auto *Creator = dynamic_cast<TQsItemCreator *>(Provider->GetRowDataObj(I)))
                if (Owner ? Creator->GetOwner() == Owner : Creator->GetOwner() == Section(0)) {
                    Window->cvgCalcBook->SetRow(Window->cvgCalcBook->DataRowToRow(I));
                    return;
                }
        FAIL() << "no blank row";
    }
    // The window on screen and active, for keys and the in-place editor.
    void ShowActive()
    {
        Window->resize(1200, 600);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    QStringList DetailNames() const { return DetailColumn(QStringLiteral("ItemName")); }

    const QStringList Opened = {QStringLiteral("平整场地"), QStringLiteral("+"), QStringLiteral("挖土"),
                                QStringLiteral("·1+1"), QStringLiteral("+"), QStringLiteral("回填"),
                                QStringLiteral("+"), QStringLiteral("+项")};

private:
    bool FNotation = true;
    bool FCreator = true;
};

TEST_F(ProjectItemCommands, TheBookShowsTheFirstSubSection)
{
    EXPECT_EQ(Book(), Opened);
}

// New items: each command once, where it puts the item, what it asked.
TEST_F(ProjectItemCommands, AddAndInsertPutNewItemsWhereTheRowSays)
{
    struct TCase
    {
        const char *Name;
        std::function<void()> Place;
        const char *Command;
        QStringList Book;
        const char *Asked;
    };
    const TCase Cases[] = {
        {"add item", [this] { GoTo(Row(1)); }, "actAddSubItem",
         {"平整场地", "+", "挖土", "·1+1", "+", "回填", "+", "新项", "+", "+项"}, "增加子目/请输入清单/定额编号：/未命名子目"},
        {"insert item", [this] { GoTo(Row(2)); }, "actInsertSubItem",
         {"平整场地", "+", "挖土", "·1+1", "+", "新项", "+", "回填", "+", "+项"}, "插入子目/输入清单/定额编号：/未命名子目"},
        {"insert item on a sub-spec row goes to the top", [this] { GoTo(Spec(Row(1), 0)); }, "actInsertSubItem",
         {"新项", "+", "平整场地", "+", "挖土", "·1+1", "+", "回填", "+", "+项"}, "插入子目/输入清单/定额编号：/未命名子目"},
        {"insert item on the sub-section's blank row appends", [this] { GoToBlank(nullptr); }, "actInsertSubItem",
         {"平整场地", "+", "挖土", "·1+1", "+", "回填", "+", "新项", "+", "+项"}, "插入子目/输入清单/定额编号：/未命名子目"},
        {"insert item on a sub-spec blank row goes before its item", [this] { GoToBlank(Row(1)); }, "actInsertSubItem",
         {"平整场地", "+", "新项", "+", "挖土", "·1+1", "+", "回填", "+", "+项"}, "插入子目/输入清单/定额编号：/未命名子目"},
        {"add sub-spec", [this] { GoTo(Row(1)); }, "actAddSubSpec",
         {"平整场地", "+", "挖土", "·1+1", "·", "+", "回填", "+", "+项"}, "增加子规格/请输入定额编号/项目名称：/未命名子规格"},
        {"insert sub-spec before the current one", [this] { GoTo(Spec(Row(1), 0)); }, "actInsertSubSpec",
         {"平整场地", "+", "挖土", "·", "·1+1", "+", "回填", "+", "+项"}, "插入子规格/输入定额编号/项目名称：/未命名子规格"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Reopen();
        Case.Place();
        Answers = {QStringLiteral("新项")};
        Run(Case.Command);
        QStringList Expected;
        for (const QString &Line : Case.Book)
            Expected << Line;
        EXPECT_EQ(Book(), Expected);
        EXPECT_EQ(Asked, QStringList{QString::fromUtf8(Case.Asked)});
        EXPECT_TRUE(Project()->GetModified());
    }
    // A code the library lacks becomes both code and name; cancelling makes nothing.
    Reopen();
    Answers = {QStringLiteral("9-99")};
    Run("actAddSubItem");
    TQsSubItem *Added = Row(3);
    EXPECT_EQ(Added->GetItemName(), QStringLiteral("9-99"));
    EXPECT_EQ(Added->GetQuota(), QStringLiteral("9-99"));
    EXPECT_EQ(DetailNames().size(), 4);
    Reopen();
    Answers = {QString()};
    Run("actAddSubItem");
    EXPECT_EQ(Book(), Opened);
    EXPECT_FALSE(Project()->GetModified());
}

TEST_F(ProjectItemCommands, ALibraryCodeFillsTheNewItem)
{
    Window->Wiring()->LookupCode = [](const QString &Code, TQsSubItem *Item) {
        if (Code != u"010101002")
            return false;
        Item->SetItemCode(Code + QStringLiteral("001"));
        Item->SetItemName(QStringLiteral("挖一般土方"));
        Item->SetImpType(QStringLiteral("Listing"));
        return true;
    };
    Answers = {QStringLiteral("010101002")};
    Run("actAddSubItem");
    EXPECT_EQ(Row(3)->GetItemName(), QStringLiteral("挖一般土方"));
    // A list item gets its node in the tree.
    EXPECT_TRUE(Tree().contains(QStringLiteral("    010101002001|挖一般土方")));
}

// A command on the book's page leaves a hidden summary for later: the click on the summary's
// tab shows the items as they are now, and a command while the summary shows rebuilds it.
TEST_F(ProjectItemCommands, TheSummaryShowsWhatTheCommandsLeft)
{
    const auto SummaryNames = [this] { return Column(Window->Wiring()->SummaryProvider(), QStringLiteral("ItemName")); };
    ASSERT_TRUE(SummaryColumn(QStringLiteral("ItemName")).contains(QStringLiteral("平整场地")));
    GoTo(Row(0));
    Messages.Answer({mrYes});
    ASSERT_TRUE(Run("actDeleteItem"));
    EXPECT_TRUE(SummaryNames().isEmpty()) << "hidden, it holds nothing";
    ChoosePage(Window->cvgSummary);
    EXPECT_FALSE(SummaryNames().contains(QStringLiteral("平整场地")));
    EXPECT_TRUE(SummaryNames().contains(QStringLiteral("回填")));

    // The summary shown: the next command rebuilds it at once.
    Window->pgProject->setCurrentWidget(Window->cvgCalcBook);
    GoTo(Row(Section(0)->Count() - 1));
    Window->pgProject->setCurrentWidget(Window->cvgSummary);
    Messages.Answer({mrYes});
    ASSERT_TRUE(Run("actDeleteItem"));
    EXPECT_FALSE(SummaryNames().contains(QStringLiteral("回填")));
}

TEST_F(ProjectItemCommands, DeleteTakesTheTickedItemsOnceAfterAsking)
{
    // A ticked sub-spec under a ticked item goes with the item, once.
    Row(1)->SetSelected(true);
    Spec(Row(1), 0)->SetSelected(true);
    GoTo(Row(0));
    Messages.Answer({mrNo});
    Run("actDeleteItem");
    EXPECT_EQ(Book(), Opened);
    EXPECT_FALSE(Project()->GetModified());
    Messages.Answer({mrYes});
    Run("actDeleteItem");
    EXPECT_EQ(Messages.Texts(), (QStringList{QStringLiteral("是否要删除子目/子规格！"), QStringLiteral("是否要删除子目/子规格！")}));
    EXPECT_EQ(Book(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("+"), QStringLiteral("回填"),
                                   QStringLiteral("+"), QStringLiteral("+项")}));
    EXPECT_EQ(DetailNames(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("回填")}));
    EXPECT_TRUE(Project()->GetModified());

    // Nothing ticked: the current row's item; the list item's node leaves the tree.
    GoTo(Row(0));
    Messages.Answer({mrYes});
    Run("actDeleteItem");
    EXPECT_EQ(DetailNames(), QStringList{QStringLiteral("回填")});
    EXPECT_TRUE(Tree().filter(QStringLiteral("|平整场地")).isEmpty());
}

TEST_F(ProjectItemCommands, CopyAndCutRefuseTwoKinds)
{
    Row(0)->SetSelected(true);
    Spec(Row(1), 0)->SetSelected(true);
    Run("actCopyItem");
    Run("actCutItem");
    EXPECT_EQ(Messages.Texts(), (QStringList{QStringLiteral("不能复制多个不同类别的对象！"),
                                             QStringLiteral("不能剪切多个不同类别的对象！")}));
    EXPECT_TRUE(SubItemClipBoard->IsEmpty());
    EXPECT_TRUE(SubSpecClipBoard->IsEmpty());
    EXPECT_EQ(Book(), Opened);
    EXPECT_FALSE(Project()->GetModified());
}

TEST_F(ProjectItemCommands, CopyThenPasteBehindTheCurrentItem)
{
    GoTo(Row(0));
    Run("actCopyItem");
    // The quantity went to the system clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("20"));
    EXPECT_FALSE(Project()->GetModified());
    GoTo(Row(2));
    Run("actPasteSubItem");
    EXPECT_EQ(Book(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("+"), QStringLiteral("挖土"),
                                   QStringLiteral("·1+1"), QStringLiteral("+"), QStringLiteral("回填"),
                                   QStringLiteral("+"), QStringLiteral("平整场地"), QStringLiteral("+"),
                                   QStringLiteral("+项")}));
    EXPECT_NE(Row(3), Row(0));
    EXPECT_TRUE(Project()->GetModified());
    EXPECT_EQ(Tree().filter(QStringLiteral("|平整场地")).size(), 2);

    // On a sub-spec row, list and quota items are not pasted.
    Project()->SetModified(false);
    GoTo(Spec(Row(1), 0));
    Run("actPasteSubItem");
    EXPECT_EQ(Section(0)->Count(), 4);
    EXPECT_FALSE(Project()->GetModified());
}

TEST_F(ProjectItemCommands, SubSpecsPasteOntoTheBlankRowOfTheirItem)
{
    GoTo(Spec(Row(1), 0));
    Run("actCopyItem");
    EXPECT_FALSE(SubSpecClipBoard->IsEmpty());
    GoToBlank(Row(2));
    Run("actPasteSubSpec");
    EXPECT_EQ(Row(2)->Count(), 1);
    EXPECT_EQ(Book().mid(5, 3), (QStringList{QStringLiteral("回填"), QStringLiteral("·1+1"), QStringLiteral("+")}));
    EXPECT_TRUE(Project()->GetModified());
    // The sub-spec and the item that sums it are calculated in their new place, as a
    // calculation of the whole project leaves them.
    EXPECT_TRUE(Spec(Row(2), 0)->GetCalculated());
    EXPECT_TRUE(Row(2)->GetCalculated());
    const double Pasted = Row(2)->ReadQuantity();
    Project()->NotifyChange(nullptr, ndDown);
    Project()->Calculate();
    EXPECT_DOUBLE_EQ(Row(2)->ReadQuantity(), Pasted);
}

TEST_F(ProjectItemCommands, CutOfSubSpecsRecalculatesTheirItemAtOnce)
{
    TQsSubItem *Dig = Row(1);
    const double Before = Dig->ReadQuantity();
    GoTo(Spec(Dig, 0));
    Run("actCutItem");
    EXPECT_EQ(Dig->Count(), 0);
    EXPECT_FALSE(SubSpecClipBoard->IsEmpty());
    EXPECT_TRUE(Project()->GetModified());
    // Its quantity is what a full calculation gives now.
    const double After = Dig->ReadQuantity();
    Dig->NotifyChange(Dig, ndDown);
    Project()->Calculate();
    EXPECT_DOUBLE_EQ(After, Dig->ReadQuantity());
    EXPECT_NE(Before, After);

    // A cut list item leaves the book, the details and the tree; a paste brings it back.
    GoTo(Row(0));
    Run("actCutItem");
    EXPECT_EQ(DetailNames(), (QStringList{QStringLiteral("挖土"), QStringLiteral("回填")}));
    EXPECT_TRUE(Tree().filter(QStringLiteral("|平整场地")).isEmpty());
    GoToBlank(nullptr);
    Run("actPasteSubItem");
    EXPECT_EQ(DetailNames(), (QStringList{QStringLiteral("挖土"), QStringLiteral("回填"), QStringLiteral("平整场地")}));
}

TEST_F(ProjectItemCommands, MovesGoOnePlaceAndTheLastDoesNotGoDown)
{
    GoTo(Row(2));
    Run("actItemMoveDown");
    EXPECT_EQ(Book(), Opened);
    EXPECT_FALSE(Project()->GetModified());
    EXPECT_FALSE(Window->Wiring()->CanMoveDown());

    Run("actItemMoveUp");
    EXPECT_EQ(DetailNames(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("回填"), QStringLiteral("挖土")}));
    EXPECT_TRUE(Project()->GetModified());
    // The cursor went with the item; now second, it can go either way.
    EXPECT_EQ(Window->CurrentBookItem(), Section(0)->Row(1));
    EXPECT_TRUE(Window->Wiring()->CanMoveUp());
    EXPECT_TRUE(Window->Wiring()->CanMoveDown());
    Run("actItemMoveUp");
    EXPECT_FALSE(Window->Wiring()->CanMoveUp());
}

TEST_F(ProjectItemCommands, TickAllAndCollapseAll)
{
    Run("actAllSelected");
    for (int I = 0; I < Section(0)->Count(); ++I)
        EXPECT_TRUE(Row(I)->GetSelected());
    Run("actAllUnSelected");
    EXPECT_FALSE(Row(1)->GetSelected());

    Window->cvgCalcBook->SetRow(Window->cvgCalcBook->RowCount() - 1);
    Run("ActAllCollapse");
    // The sub-specs go from view; each item keeps its blank row.
    EXPECT_EQ(Book(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("+"), QStringLiteral("挖土"),
                                   QStringLiteral("+"), QStringLiteral("回填"), QStringLiteral("+"),
                                   QStringLiteral("+项")}));
    EXPECT_LT(Window->cvgCalcBook->Row(), Window->cvgCalcBook->RowCount());
    EXPECT_TRUE(Project()->GetModified());
    Run("ActAllExpand");
    EXPECT_EQ(Book(), Opened);
}

// The book's pop-up through the window: the row kind, the clipboards and the ticks.
TEST_F(ProjectItemCommands, TheBookPopUpFollowsRowClipboardsAndTicks)
{
    const auto Enabled = [this] {
        QStringList On;
        for (const char *Name : {"actAddSubSpec", "actDeleteItem", "actDelSameTypeItems", "actCopyItem",
                                 "actPasteSubItem", "actPasteSubSpec"})
            if (Window->ProjectAction(QString::fromLatin1(Name))->isEnabled())
                On << QString::fromLatin1(Name);
        if (Window->Wiring()->Actions()->mniPasteItem->isEnabled())
            On << QStringLiteral("paste menu");
        return On;
    };
    struct TCase
    {
        const char *Name;
        std::function<void()> Prepare;
        QStringList Enabled;
    };
    const TCase Cases[] = {
        {"list item, empty clipboards", [this] { GoTo(Row(0)); },
         {"actAddSubSpec", "actDeleteItem", "actDelSameTypeItems", "actCopyItem"}},
        {"sub-spec, a sub-spec copied", [this] {
             GoTo(Spec(Row(1), 0));
             Run("actCopyItem");
         },
         {"actAddSubSpec", "actDeleteItem", "actCopyItem", "actPasteSubSpec", "paste menu"}},
        {"sub-section blank row, an item copied and one ticked", [this] {
             GoTo(Row(0));
             Run("actCopyItem");
             Row(2)->SetSelected(true);
             GoToBlank(nullptr);
         },
         {"actDeleteItem", "actDelSameTypeItems", "actCopyItem", "actPasteSubItem", "paste menu"}},
        {"sub-spec blank row, only an item copied", [this] {
             GoTo(Row(0));
             Run("actCopyItem");
             GoToBlank(Row(1));
         },
         {"actAddSubSpec", "actCopyItem"}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Reopen();
        Case.Prepare();
        Window->Wiring()->PrepareItemMenu();
        QStringList Expected;
        for (const QString &Name : Case.Enabled)
            Expected << Name;
        EXPECT_EQ(Enabled(), Expected);
    }
    // Without a shown sub-section every item command is off.
    ASSERT_TRUE(SelectNode(QStringLiteral("样例")));
    Window->Wiring()->PrepareItemMenu();
    EXPECT_EQ(Enabled(), QStringList());
    EXPECT_FALSE(Window->ProjectAction(QStringLiteral("actAddSubItem"))->isEnabled());
}

TEST_F(ProjectItemCommands, TheViewSwitchesOfThePopUp)
{
    const int Rows = Window->cdpCalcBook->GetRowCount();
    Run("actShowOrHideNotation");
    EXPECT_FALSE(ShowNotationRows);
    EXPECT_LT(Window->cdpCalcBook->GetRowCount(), Rows);
    Window->Wiring()->PrepareItemMenu();
    EXPECT_FALSE(Window->ProjectAction(QStringLiteral("actShowOrHideNotation"))->isChecked());
    Run("actShowOrHideCreator");
    EXPECT_FALSE(ShowCreatorRows);
    EXPECT_EQ(Book(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("挖土"), QStringLiteral("·1+1"),
                                   QStringLiteral("回填")}));
    // The listing-code column.
    TCorvexGrid *Grid = Window->cvgCalcBook;
    const bool Shown = Grid->Columns()->GetColumn(ColumnOf(Grid, QStringLiteral("ListingCode")))->Visible();
    Run("acShowOrHideListingCode");
    EXPECT_NE(Grid->Columns()->GetColumn(ColumnOf(Grid, QStringLiteral("ListingCode")))->Visible(), Shown);
    Window->Wiring()->PrepareItemMenu();
    EXPECT_NE(Window->ProjectAction(QStringLiteral("acShowOrHideListingCode"))->isChecked(), Shown);
}

TEST_F(ProjectItemCommands, TheBooksKeysRunTheItemCommands)
{
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    TQsCalcBookGrid *Grid = Window->cvgCalcBook;
    Grid->setFocus();
    GoTo(Row(0));
    QTest::keyClick(Grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(SubItemClipBoard->IsEmpty());
    GoTo(Row(2));
    QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(DetailNames().size(), 4);
    Messages.Answer({mrYes});
    QTest::keyClick(Grid, Qt::Key_Delete);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("是否要删除子目/子规格！")});
    EXPECT_EQ(DetailNames().size(), 3);
}

// Ctrl+V pastes the book's items only while the system clipboard holds what the book's
// copy or cut put there: after another program's copy it says what it cannot paste and
// pastes nothing, the items copied before it included.
TEST_F(ProjectItemCommands, CtrlVAfterAnotherProgramsCopyPastesNoItems)
{
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    TQsCalcBookGrid *Grid = Window->cvgCalcBook;
    Grid->setFocus();
    GoTo(Row(0));
    QTest::keyClick(Grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(SubItemClipBoard->IsEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("20"));
    GoTo(Row(2));
    QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Section(0)->Count(), 4);
    EXPECT_TRUE(Messages.Texts().isEmpty());

    struct TCase
    {
        const char *Name;
        std::function<void()> Copy;
        QString Message;
    };
    const TCase cases[] = {
        {"two spreadsheet cells", [] { QGuiApplication::clipboard()->setText(QStringLiteral("2.5\t4")); },
         QStringLiteral("剪贴板里是其他程序复制的内容“2.5 4”，不是计算书复制的子目，不能粘贴为子目。"
                        "要把文字粘贴到单元格里，请先进入单元格编辑。")},
        {"a long text on lines",
         [] { QGuiApplication::clipboard()->setText(QStringLiteral("垫层 C15混凝土\n100厚，每边宽出基础100mm\n")); },
         QStringLiteral("剪贴板里是其他程序复制的内容“垫层 C15混凝土 100厚，每边宽出基…”，不是计算书复制的子目，"
                        "不能粘贴为子目。要把文字粘贴到单元格里，请先进入单元格编辑。")},
        {"nothing that is text", [] { QGuiApplication::clipboard()->clear(); },
         QStringLiteral("剪贴板里没有计算书复制的子目，不能粘贴。")},
        {"the book's own quantity copied again by another program",
         [] { QGuiApplication::clipboard()->setText(QStringLiteral("20")); },
         QStringLiteral("剪贴板里是其他程序复制的内容“20”，不是计算书复制的子目，不能粘贴为子目。"
                        "要把文字粘贴到单元格里，请先进入单元格编辑。")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.Clear();
        Project()->SetModified(false);
        c.Copy();
        GoTo(Row(2));
        QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Messages.Texts(), QStringList{c.Message});
        EXPECT_EQ(Section(0)->Count(), 4);
        EXPECT_FALSE(Project()->GetModified());
        EXPECT_FALSE(Grid->EditorMode());
    }

    // The menu's "粘贴子目" follows the same rule; a cut puts the book's mark on the
    // clipboard again, and Ctrl+V pastes once more.
    Messages.Clear();
    GoTo(Row(2));
    Run("actPasteSubItem");
    EXPECT_EQ(Section(0)->Count(), 4);
    EXPECT_EQ(Messages.Texts().size(), 1);
    Messages.Clear();
    GoTo(Row(3));
    QTest::keyClick(Grid, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Section(0)->Count(), 3);
    GoTo(Row(0));
    QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Section(0)->Count(), 4);
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

// "定位定额" needs the code line of a quota item on the book's page.
TEST_F(ProjectItemCommands, AQuotaRowIsTheCodeLineOfAQuotaItem)
{
    TQsCalcBookGrid *Grid = Window->cvgCalcBook;
    const auto On = [&](const TObject *Item, int Offset) {
        Grid->SetRow(Grid->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Item) + Offset));
        return Window->IsQuotaRowSelected();
    };
    EXPECT_TRUE(On(Row(2), 0));
    EXPECT_FALSE(On(Row(2), -1)) << "its notation line";
    EXPECT_FALSE(On(Row(0), 0)) << "a list item";
    EXPECT_FALSE(On(Spec(Row(1), 0), 0)) << "a sub-spec";
    GoToBlank(nullptr);
    EXPECT_FALSE(Window->IsQuotaRowSelected());
    On(Row(2), 0);
    Window->pgProject->setCurrentWidget(Window->CvgInvetory);
    EXPECT_FALSE(Window->IsQuotaRowSelected()) << "another page";
}

TEST_F(ProjectItemCommands, CopyExpressionAndResultGoToTheSystemClipboard)
{
    GoTo(Row(2));
    Run("actCopyResult");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("4"));
    GoTo(Row(0));
    Run("actCopyExpr");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("10×2"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("计算式已复制到系统剪贴板。")});
    // A blank row has neither.
    Messages.Clear();
    GoToBlank(nullptr);
    Run("actCopyExpr");
    EXPECT_TRUE(Messages.Texts().isEmpty());
}

TEST_F(ProjectItemCommands, ChoosingAListItemNodePutsTheCursorOnIt)
{
    ASSERT_TRUE(SelectNode(QStringLiteral("010301001|砖基础")));
    EXPECT_EQ(Window->ShownSubSection(), Section(1));
    EXPECT_EQ(Window->CurrentBookItem(), Section(1)->Row(0));
}

// ---- The dialogs behind the commands ---------------------------------------------------------

// A run of the same-kind deletion that was cancelled leaves no mark that a later run could
// delete by.
TEST_F(ProjectItemCommands, SameKindDeletionAfterACancelledRun)
{
    Row(2)->SetItemCode(QStringLiteral("1-1"));   // 回填 of the same kind as 挖土
    Window->RefreshCalcBook();
    GoTo(Row(1));
    QsTest::WhenModal([](QWidget *Dialog) { static_cast<QDialog *>(Dialog)->reject(); });
    Run("actDelSameTypeItems");
    EXPECT_EQ(Section(0)->Count(), 3);
    EXPECT_FALSE(Project()->GetModified());

    // Now 回填 alone is ticked: in quota mode it goes, and 挖土, marked by the cancelled run, stays.
    Row(2)->SetItemCode(QStringLiteral("1-8"));
    Row(2)->SetSelected(true);
    GoTo(Row(0));
    Messages.Answer({mrYes});
    QsTest::WhenModal([](QWidget *Dialog) {
        auto *Form = static_cast<TFrmDeleteQDDE *>(Dialog);
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("删除同类定额"));
        QTest::mouseClick(Form->OkButton(), Qt::LeftButton);
    });
    Run("actDelSameTypeItems");
    EXPECT_EQ(DetailNames(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("挖土")}));
    EXPECT_EQ(Book().first(), QStringLiteral("平整场地"));
    EXPECT_TRUE(Project()->GetModified());
}

TEST_F(ProjectItemCommands, TheSummaryWizardAddsASubSectionToTheTree)
{
    QsTest::WhenModal([](QWidget *Dialog) {
        auto *Guide = static_cast<TfrmSummaryGuide *>(Dialog);
        Guide->Tree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        QsTest::WhenModal(
            [](QWidget *Box) {
                auto *Edit = QsTest::Child<QLineEdit>(Box, "edtInput");
                Edit->setText(QStringLiteral("汇总"));
                QTest::keyClick(Edit, Qt::Key_Return);
            },
            Guide);
        QTest::mouseClick(Guide->OkButton(), Qt::LeftButton);
    });
    Run("actTotalSection");
    EXPECT_EQ(SectionNames().last(), QStringLiteral("汇总"));
    EXPECT_TRUE(Tree().contains(QStringLiteral("  汇总")));
    EXPECT_TRUE(Project()->GetModified());
}

TEST_F(ProjectItemCommands, TheColumnDialogHidesBookColumns)
{
    QsTest::WhenModal([](QWidget *Dialog) {
        auto *Form = static_cast<TfrmHideGridCol *>(Dialog);
        for (int I = 0; I < Form->List()->count(); ++I)
            if (Form->List()->item(I)->text() == QStringLiteral("部位"))
                Form->List()->item(I)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(Form->OkButton(), Qt::LeftButton);
    });
    Run("actHideGridCol");
    EXPECT_FALSE(Window->cvgCalcBook->Columns()->GetColumn(ColumnOf(Window->cvgCalcBook, QStringLiteral("Section")))->Visible());
}

TEST_F(ProjectItemCommands, CalculateAndAnnotateWritesTheValueAboveTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(ShowActive());
    TQsCalcBookGrid *Grid = Window->cvgCalcBook;
    const int Head = Grid->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Row(0)));
    OpenEditorAtEnd(Grid, ColumnOf(Grid, QStringLiteral("ExprNotain")), Head);
    Grid->Editor()->selectAll();
    Window->Wiring()->PrepareEditorMenu();
    ASSERT_TRUE(Window->ProjectAction(QStringLiteral("actCalc"))->isEnabled());
    QsTest::WhenModal([](QWidget *Dialog) { static_cast<QDialog *>(Dialog)->accept(); });
    Run("actCalc");
    // The notation row above holds the value, centred under the five display columns of
    // "10×2" (the full-width sign counts two).
    QString Notation;
    Window->cdpCalcBook->GetText(Grid->RowToDataRow(Head) - 1, QStringLiteral("ExprNotain"), Notation);
    EXPECT_EQ(Notation.trimmed(), QStringLiteral("20"));
    EXPECT_EQ(Notation.indexOf(QStringLiteral("20")), 1);

    // Nothing selected: the command is off.
    OpenEditorAtEnd(Grid, ColumnOf(Grid, QStringLiteral("ExprNotain")), Head);
    Grid->Editor()->deselect();
    Window->Wiring()->PrepareEditorMenu();
    EXPECT_FALSE(Window->ProjectAction(QStringLiteral("actCalc"))->isEnabled());
}

} // namespace

// ---- What a command leaves in the tree and the book ------------------------------------------

namespace {

class ProjectStructureCommands : public ProjectItemCommands
{
protected:
    // Every row of the book as its cells read: its object's kind, the item and the texts.
    QStringList Rows() const
    {
        QStringList Lines;
        TCorvexDataProvider *Provider = Window->cdpCalcBook;
        for (int I = 0; I < Provider->GetRowCount(); ++I) {
            QString Line;
            for (const char *Field : {"Index", "ItemCode", "ItemName", "ExprNotain", "Quantity"}) {
                QString Text;
                Provider->GetText(I, QString::fromLatin1(Field), Text);
                Line += Text + u'|';
            }
            Lines << Line;
        }
        return Lines;
    }
    // The tree and the book after a command are those a whole rebuild makes.
    void ExpectAsRebuilt(const char *Command)
    {
        const QStringList Tree = this->Tree();
        const QStringList Book = Rows();
        const QString Current = CurrentNode();
        Window->RebuildSectionTree();
        Window->RefreshCalcBook();
        EXPECT_EQ(this->Tree(), Tree) << Command;
        EXPECT_EQ(Rows(), Book) << Command;
        EXPECT_EQ(CurrentNode(), Current) << Command;
    }
};

// The commands make only what they changed again; what they leave must be what a whole
// rebuild shows: the same nodes in the same order with the same texts, the same rows.
TEST_F(ProjectStructureCommands, EachStructuralCommandLeavesTheTreeAndTheBookAsARebuild)
{
    // Three more list items, so that nodes stand before and after every change.
    TQsSubSection *Earth = Section(0);
    for (const char *Code : {"010101002", "010101003", "010101004"}) {
        TQsSubItem *Listing = QsItemTree::AddListing(Earth, QString::fromLatin1(Code), QStringLiteral("2+3"));
        Listing->SetItemCode(QString::fromLatin1(Code));
        QsItemTree::AddQuota(Earth, QStringLiteral("人工") + QString::fromLatin1(Code), QStringLiteral("1.5"));
    }
    Project()->Calculate();
    Window->RefreshCalcBook();
    Window->RebuildSectionTree();
    ASSERT_TRUE(SelectNode(QStringLiteral("土方工程")));

    GoTo(Earth->Row(3));
    Answers << QStringLiteral("1-9");
    Run("actInsertSubItem");
    ExpectAsRebuilt("insert");
    Answers << QStringLiteral("1-10");
    Run("actAddSubItem");
    ExpectAsRebuilt("add");

    GoTo(Earth->Row(0));
    Run("actCopyItem");
    GoTo(Earth->Row(4));
    Run("actPasteSubItem");
    ExpectAsRebuilt("paste");
    EXPECT_EQ(Tree().filter(QStringLiteral("|平整场地")).size(), 2);

    GoTo(Earth->Row(5));
    Run("actItemMoveDown");
    ExpectAsRebuilt("move down");
    Run("actItemMoveUp");
    ExpectAsRebuilt("move up");

    GoTo(Earth->Row(5));
    Run("actCutItem");
    ExpectAsRebuilt("cut");

    GoTo(Earth->Row(0));
    Messages.Answer({mrYes});
    Run("actDeleteItem");
    ExpectAsRebuilt("delete");

    // The pasted 平整场地, the one left of its list number, goes with what stands under it.
    const int Before = Earth->Count();
    for (int I = 0; I < Earth->Count(); ++I)
        if (Earth->Row(I)->GetItemName() == u"平整场地") {
            GoTo(Earth->Row(I));
            break;
        }
    Messages.Answer({mrYes});
    QsTest::WhenModal([](QWidget *Dialog) {
        QTest::mouseClick(static_cast<TFrmDeleteQDDE *>(Dialog)->OkButton(), Qt::LeftButton);
    });
    Run("actDelSameTypeItems");
    EXPECT_LT(Earth->Count(), Before);
    ExpectAsRebuilt("same-kind delete");
    EXPECT_TRUE(Tree().filter(QStringLiteral("|平整场地")).isEmpty());
}

// A node kept past its item (deleted where no tree is rebuilt) finds nothing: it is never
// followed to the freed item.
TEST_F(ProjectStructureCommands, ANodeWhoseItemWentFindsNothing)
{
    ASSERT_TRUE(SelectNode(QStringLiteral("010301001|砖基础")));
    QTreeWidgetItem *Node = Window->tvSubSection->currentItem();
    TQsSubSection *Brick = Section(1);
    ASSERT_TRUE(SelectNode(QStringLiteral("土方工程")));
    delete Brick->Extract(Brick->Row(0));
    EXPECT_EQ(Window->Wiring()->NodeItem(Node), nullptr);
    Window->tvSubSection->setCurrentItem(Node);
    EXPECT_EQ(Window->ShownSubSection(), Section(0));
    Window->RebuildSectionTree();
    EXPECT_FALSE(Tree().contains(QStringLiteral("    010301001|砖基础")));
}

// Every command that frees items, run with each of its boxes answered while the box's event
// loop paints the book and runs the main window's idle update: no row is ever read on a freed
// item, and after the command the rows are the sub-section's items.
TEST_F(ProjectItemCommands, CommandsThatFreeItemsLeaveNoRowOnThem)
{
    ShowActive();
    Messages.WhileShown = [this](const TMessageRequest &) { ReadAsAnEventLoopWould(*Window); };
    const auto pressOk = [this] {
        QsTest::WhenModal([this](QWidget *Dialog) {
            ReadAsAnEventLoopWould(*Window);
            QTest::mouseClick(static_cast<TFrmDeleteQDDE *>(Dialog)->OkButton(), Qt::LeftButton);
        });
    };
    TQsSubItem *Dig = Row(1);
    const struct
    {
        const char *Name;
        std::function<void()> Command;
        QStringList Left;
    } Cases[] = {
        {"delete a sub-spec", [&] { GoTo(Spec(Dig, 0)); Messages.Answer({mrYes}); Run("actDeleteItem"); },
         {"平整场地", "+", "挖土", "+", "回填", "+", "+项"}},
        {"cut an item", [&] { GoTo(Row(2)); Run("actCutItem"); }, {"平整场地", "+", "挖土", "+", "+项"}},
        {"delete an item", [&] { GoTo(Row(1)); Messages.Answer({mrYes}); Run("actDeleteItem"); },
         {"平整场地", "+", "+项"}},
        {"delete the same kind", [&] { GoTo(Row(0)); Messages.Answer({mrYes}); pressOk(); Run("actDelSameTypeItems"); },
         {"+项"}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.Clear();
        Case.Command();
        EXPECT_EQ(Book(), Case.Left);
        EXPECT_EQ(ItemsOfRows(*Window), ItemsOf(Section(0)));
        ReadAsAnEventLoopWould(*Window);
    }
    EXPECT_EQ(Section(0)->Count(), 0);
}

} // namespace
