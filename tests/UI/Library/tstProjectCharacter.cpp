// The characteristics panel on items of a project: what it shows for bill and quota items,
// the lines of "单个", "全部" and "定额名称", the description as typed, the drop-down, and
// that nothing reaches a project once it is gone.

#include "../../Source/BusiModel/tstQsSectionFixture.h"
#include "CorvexGrid.h"
#include "fmProjectCharacter.h"
#include "unBusiEnvInitial.h"
#include "unCorvexDataProvider.h"
#include "unMessageService.h"
#include "unQsCharactor.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds one bill item with five characteristics, followed by two quotas in the same section, and a
// panel that is open but shows nothing yet. A test calls ShowCharacters first, then drives the
// panel's actions, memo or grid, and compares what the memo shows (MemoLines) with what the item
// keeps (Stored). The two can differ, so they are read separately.
class CharacterPanel : public SectionUnits
{
protected:
    void SetUp() override
    {
        SectionUnits::SetUp();
        TQsSubSection *section = NewSection();
        // The quotas are added to the section after the bill item, not to the item itself.
        // QuotaNamesAddTheNamesOfTheItemsQuotas relies on them counting as this item's quotas.
        Bill = QsItemTree::AddListing(section, QStringLiteral("实心砖墙"));
        Bill->SetItemCode(QStringLiteral("010401003001"));
        Quota1 = QsItemTree::AddQuota(section, QStringLiteral("M5混合砂浆砌砖墙"));
        Quota2 = QsItemTree::AddQuota(section, QStringLiteral("墙面一般抹灰"));
        // Five characteristics, the second and the fourth with a content.
        TQsCharactorList *list = Bill->GetCharactorList();
        const char *names[] = {"砖品种、规格", "墙体类型", "砂浆强度等级", "墙体厚度", "勾缝要求"};
        for (const char *name : names) {
            TQsCharactorItem *character = list->AddCharactor(QString::fromUtf8(name));
            // Each characteristic gets two texts made from its own name, so a drop-down filled
            // from the wrong row would show at once.
            character->ContentList() << QString::fromUtf8(name) + QStringLiteral("甲") << QString::fromUtf8(name) + QStringLiteral("乙");
        }
        // The list counts from 0 and the grid has a title row, so index 1 is grid row 2 and index
        // 3 is grid row 4.
        list->Charactor(1)->SetContent(QStringLiteral("外墙"));
        list->Charactor(3)->SetContent(QStringLiteral("240mm"));
        // A line that is there beforehand shows whether a command appends to the description or
        // replaces it.
        list->ChaNameStrList() << QStringLiteral("已有描述");
        // Building the items may have marked the project. Clearing the mark last means that a mark
        // found later comes from the panel.
        Project->SetModified(false);

        Panel = std::make_unique<TFrmProjectCharacter>();
        Panel->resize(360, 480);
        Panel->show();
    }

    void TearDown() override
    {
        // The panel goes before the base class takes the project down. As a member it would
        // otherwise live on until the fixture itself is destroyed.
        Panel.reset();
        SectionUnits::TearDown();
    }

    // An empty memo gives one empty string here, not an empty list, so tests for an empty memo
    // look at its plain text instead.
    QStringList MemoLines() const { return Panel->DescriptionMemo()->toPlainText().split(QLatin1Char('\n')); }
    // Reads through Bill, so it must not be called once a test has set Bill to null.
    QStringList Stored() const { return Bill->GetCharactorList()->ChaNameStrList(); }
    // The states come in the order single, all, quota names. Each expected list of three follows
    // it.
    QList<bool> ActionStates() const
    {
        return {Panel->SingleAction()->isEnabled(), Panel->AllAction()->isEnabled(), Panel->QuotaNamesAction()->isEnabled()};
    }

    std::unique_ptr<TFrmProjectCharacter> Panel;
    // These pointers do not own their items. A test that resets Project has to null them too.
    TQsSubItem *Bill = nullptr;
    TQsSubItem *Quota1 = nullptr;
    TQsSubItem *Quota2 = nullptr;
};

TEST_F(CharacterPanel, BillItemsAreShownQuotaItemsEmptyThePanel)
{
    Panel->ShowCharacters(Bill);
    EXPECT_EQ(Panel->CodeEdit()->text(), QStringLiteral("010401003001"));
    EXPECT_EQ(Panel->NameEdit()->text(), QStringLiteral("实心砖墙"));
    EXPECT_EQ(MemoLines(), QStringList({QStringLiteral("已有描述")}));
    EXPECT_EQ(ActionStates(), QList<bool>({true, true, true}));
    TCorvexGrid *grid = Panel->Grid();
    // One title row and five characteristics make six. The check is fatal because the cell reads
    // below need those rows.
    ASSERT_EQ(grid->RowCount(), 6);
    // Cells are addressed by column, then row: column 0 is the number, 1 the name and 2 the
    // content. Row 2 is therefore the second characteristic.
    EXPECT_EQ(grid->GetCellText(0, 2), QStringLiteral("2"));
    EXPECT_EQ(grid->GetCellText(1, 2), QStringLiteral("墙体类型"));
    EXPECT_EQ(grid->GetCellText(2, 2), QStringLiteral("外墙"));
    // Only the content can be edited, through its drop-down.
    EXPECT_FALSE(grid->GetCellCanEdit(1, 2));
    EXPECT_TRUE(grid->GetCellCanEdit(2, 2));
    EXPECT_EQ(grid->GetCellButtonStyle(2, 2), cgbsDropDown);

    Panel->ShowCharacters(Quota1);
    EXPECT_TRUE(Panel->CodeEdit()->text().isEmpty());
    EXPECT_TRUE(Panel->NameEdit()->text().isEmpty());
    EXPECT_TRUE(Panel->DescriptionMemo()->toPlainText().isEmpty());
    EXPECT_EQ(ActionStates(), QList<bool>({false, false, false}));
    EXPECT_EQ(grid->RowCount(), 3);   // the title and two blank rows
    Panel->ShowCharacters(nullptr);
    EXPECT_EQ(ActionStates(), QList<bool>({false, false, false}));
    // Showing an item, a quota or nothing must not count as a change to the project.
    EXPECT_FALSE(Project->GetModified());

    const struct
    {
        const TQsSubItem *item;
        bool enabled;
    } rules[] = {{nullptr, false}, {Quota1, false}, {Bill, true}};
    for (const auto &rule : rules)
        EXPECT_EQ(CharacterCommandsEnabled(rule.item), rule.enabled);
}

TEST_F(CharacterPanel, AllAddsTheFilledCharacteristicsNumberedFromOne)
{
    // The filled characteristics stand in grid rows 2 and 4 but come out as 1 and 2: this command
    // counts the lines it adds and skips those without content. The single command below numbers
    // the same row 4 as "4.".
    Panel->ShowCharacters(Bill);
    Panel->actAllExecute();
    const QStringList expected{QStringLiteral("已有描述"), QStringLiteral("1.墙体类型:外墙"), QStringLiteral("2.墙体厚度:240mm")};
    EXPECT_EQ(MemoLines(), expected);
    EXPECT_EQ(Stored(), expected);
    EXPECT_TRUE(Project->GetModified());
}

TEST_F(CharacterPanel, SingleNumbersByTheGridRow)
{
    Panel->ShowCharacters(Bill);
    Panel->Grid()->SetRow(4);
    EXPECT_EQ(Panel->CurrentRow(), 4);
    // Run twice on purpose: the same line is added again, since a repeated line is not filtered
    // out.
    Panel->actSingleExecute();
    Panel->actSingleExecute();
    EXPECT_EQ(Stored(), QStringList({QStringLiteral("已有描述"), QStringLiteral("4.墙体厚度:240mm"), QStringLiteral("4.墙体厚度:240mm")}));
    // A characteristic without content adds nothing.
    Project->SetModified(false);
    Panel->Grid()->SetRow(1);
    Panel->actSingleExecute();
    EXPECT_EQ(Stored().size(), 3);
    EXPECT_FALSE(Project->GetModified());
}

TEST_F(CharacterPanel, QuotaNamesAddTheNamesOfTheItemsQuotas)
{
    Panel->ShowCharacters(Bill);
    // The names are numbered from 1 in section order and go after the existing line, with no
    // regard to the characteristics.
    Panel->actDENameExecute();
    EXPECT_EQ(Stored(), QStringList({QStringLiteral("已有描述"), QStringLiteral("1.M5混合砂浆砌砖墙"), QStringLiteral("2.墙面一般抹灰")}));
}

TEST_F(CharacterPanel, TypedBlankLinesAreNotStored)
{
    Panel->ShowCharacters(Bill);
    QPlainTextEdit *memo = Panel->DescriptionMemo();
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("C20"));
    QTest::keyClick(memo, Qt::Key_Return);
    // The memo keeps the blank lines as typed while the item drops them, so storing must not write
    // the cleaned text back under the user's cursor.
    EXPECT_EQ(MemoLines(), QStringList({QStringLiteral("已有描述"), QString(), QStringLiteral("C20"), QString()}));
    EXPECT_EQ(Stored(), QStringList({QStringLiteral("已有描述"), QStringLiteral("C20")}));
    EXPECT_TRUE(Project->GetModified());

    // Only the project's own notice is used when the owner asks for its own.
    int notices = 0;
    // With this handler set, the panel calls it in place of marking the project itself. One typed
    // character gives one call, and the modified flag stays off.
    Panel->OnMarkProjectModified = [&notices, this](TQsSubItem *item) {
        EXPECT_EQ(item, Bill);
        ++notices;
    };
    Project->SetModified(false);
    QTest::keyClicks(memo, QStringLiteral("x"));
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(Project->GetModified());
}

TEST_F(CharacterPanel, TheDropDownOffersTheCharacteristicsTexts)
{
    Panel->ShowCharacters(Bill);
    TCorvexGrid *grid = Panel->Grid();
    grid->SetRow(3);
    QStringList options;
    quint32 rows = 0;
    // Calls the handler as the grid would, with column, row and field name. Row 3 is list index 2,
    // and only the content column of the two asked has texts to offer.
    grid->OnPickListGetOption(grid, 2, 3, QStringLiteral("Content"), options, rows);
    EXPECT_EQ(options, QStringList({QStringLiteral("砂浆强度等级甲"), QStringLiteral("砂浆强度等级乙")}));
    QStringList none;
    grid->OnPickListGetOption(grid, 1, 3, QStringLiteral("Name"), none, rows);
    EXPECT_TRUE(none.isEmpty());

    // An edit in the content cell of row 3 lands in characteristic 2 of the list, which had no
    // content until now.
    grid->SetEditText(2, 3, QStringLiteral("砂浆强度等级乙"));
    EXPECT_EQ(Bill->GetCharactorList()->Charactor(2)->GetContent(), QStringLiteral("砂浆强度等级乙"));
    EXPECT_TRUE(Project->GetModified());
}

// Clearing lets the item go with the display: the commands are off and the memo is
// read-only, so nothing built or typed into the empty panel replaces the item's
// description.
TEST_F(CharacterPanel, ClearLetsTheItemGo)
{
    Bill->GetCharactorList()->ChaNameStrList() = {QStringLiteral("1.砖品种:标准砖")};
    Panel->ShowCharacters(Bill);
    Panel->ClearCharacters();
    EXPECT_TRUE(Panel->CodeEdit()->text().isEmpty());
    EXPECT_TRUE(Panel->DescriptionMemo()->toPlainText().isEmpty());
    EXPECT_EQ(Panel->BoundItem(), nullptr);
    EXPECT_EQ(ActionStates(), QList<bool>({false, false, false}));
    EXPECT_TRUE(Panel->DescriptionMemo()->isReadOnly());
    // The item still has two filled characteristics and two quotas, so either command would have
    // something to write if the panel still held it.
    Panel->actAllExecute();
    Panel->actDENameExecute();
    EXPECT_EQ(Bill->GetCharactorList()->ChaNameStrList(), QStringList{QStringLiteral("1.砖品种:标准砖")});
}

TEST_F(CharacterPanel, NothingReachesAProjectThatIsGone)
{
    int notices = 0;
    Panel->OnMarkProjectModified = [&notices](TQsSubItem *) { ++notices; };
    Panel->ShowCharacters(Bill);
    Panel->Grid()->SetRow(2);
    // Destroys the project while the panel is still showing its item. The fixture's own pointers
    // are nulled next, so that nothing here uses them by mistake.
    Project.reset();
    Bill = Quota1 = Quota2 = nullptr;

    // The commands and the memo find no item, and the panel empties itself.
    Panel->actAllExecute();
    Panel->actSingleExecute();
    Panel->actDENameExecute();
    QTest::keyClicks(Panel->DescriptionMemo(), QStringLiteral("x"));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(Panel->BoundItem(), nullptr);
    EXPECT_EQ(ActionStates(), QList<bool>({false, false, false}));
    EXPECT_TRUE(Panel->CodeEdit()->text().isEmpty());
    EXPECT_EQ(Panel->Grid()->RowCount(), 3);
    EXPECT_TRUE(Panel->DescriptionMemo()->isReadOnly());

    // Without a command, the panel's own check finds it gone as well.
    Project = std::make_unique<TQsProject>();
    TQsSubItem *bill = QsItemTree::AddListing(QsItemTree::AddSection(*Project), QStringLiteral("砖基础"));
    // The panel must be usable again after it has emptied itself, so the actions are on before the
    // second project goes.
    Panel->ShowCharacters(bill);
    EXPECT_EQ(ActionStates(), QList<bool>({true, true, true}));
    Project.reset();
    // Runs the event loop without touching the panel. The wait has to be long enough for the
    // panel's own check to come round.
    QTest::qWait(400);
    EXPECT_EQ(ActionStates(), QList<bool>({false, false, false}));
    EXPECT_EQ(notices, 0);
}

} // namespace
