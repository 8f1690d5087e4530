// The library navigator and the characteristics panel in the main window: docked and
// working after start-up, the services that reach them, the navigator following the
// project window that comes forward, the panel letting go of a closed project.

#include "tstMainFixture.h"
#include "tstQsModalDriver.h"

#include "fmCharMap.h"
#include "fmFormalChar.h"
#include "fmPrjSelQuotaListing.h"
#include "fmVirtualKeyBd.h"
#include "fmProject.h"
#include "fmProjectCharacter.h"
#include "frSearch.h"
#include "unLibraryDataSet.h"
#include "unLibraryGrid.h"
#include "unQsLibraryCommands.h"
#include "unQsLibraryItems.h"
#include "CorvexGrid.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"

#include "gloQsConst.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class MainPanelsTest : public MainWindowTest
{
protected:
    TQsSubItem *FirstItem(TfrmProject *window)
    {
        TQsSubSection *section = window->GetProject()->GetSections()->Section(0);
        return section->Row(0);
    }
};

} // namespace

TEST_F(MainPanelsTest, TheNavigatorAndTheCharacteristicsAreDockedAndWorkAfterStartUp)
{
    TfrmMain *window = Start();
    TfrmPrjSelQuotaListing *navigator = window->Navigator();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(window->PanelWidget(QStringLiteral("PrjSelQuotaListing")), navigator);
    EXPECT_TRUE(navigator->isVisible());
    EXPECT_EQ(window->PanelWidget(QStringLiteral("ProjectCharacter")), window->CharacterPanel());
    EXPECT_FALSE(window->DockPanel(QStringLiteral("ProjectCharacter"))->isVisible());

    // The library is open on the bill list, and the items of its first chapter show.
    EXPECT_EQ(navigator->LibraryBox()->currentText(), QStringLiteral("13清单定额库"));
    EXPECT_EQ(CurrentLibraryName, QStringLiteral("13清单定额库"));
    EXPECT_EQ(navigator->GetSpecialty(), QStringLiteral("清单"));
    EXPECT_FALSE(navigator->SearchFrame()->SearchDataSet()->IsEmpty());
    EXPECT_GT(navigator->SearchFrame()->CatalogueTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(navigator->LibraryBox()->isEnabled()) << "no project has chosen the edition yet";

    // The project windows ask the main window for the navigator's specialties.
    QStringList specialties{QStringLiteral("旧的")};
    EXPECT_FALSE(window->GetSpecialtyList(nullptr));
    ASSERT_TRUE(window->GetSpecialtyList(&specialties));
    EXPECT_EQ(specialties, navigator->SpecialtyNames());
    EXPECT_EQ(specialties.value(0), QStringLiteral("清单"));
    EXPECT_TRUE(specialties.contains(QStringLiteral("建筑工程")));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

TEST_F(MainPanelsTest, WithoutALibraryTheStartUpSaysSoOnce)
{
    QDir(Path(LibraryFolder.toString())).removeRecursively();
    TfrmMain *window = Start();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("打开清单定额库出错。")});
    EXPECT_TRUE(Errors().isEmpty()) << "nothing is read of a library that is not open: "
                                    << Errors().join(u'\n').toStdString();
    ASSERT_NE(window->Navigator(), nullptr);
    EXPECT_EQ(window->Navigator()->LibraryBox()->count(), 0);
    QStringList specialties;
    EXPECT_TRUE(window->GetSpecialtyList(&specialties));
}

// A library whose database file is damaged: the start-up reads its specialty numbers
// quietly, and the user sees one box, the navigator's, which says why.
TEST_F(MainPanelsTest, ADamagedLibraryGivesOneBoxAtStartUp)
{
    const QString database = Path(LibraryFolder.toString() + QStringLiteral("13清单定额库/") + LibraryDbName.toString());
    ASSERT_TRUE(QFile::remove(database));
    WriteAll(database, QByteArray(4096, 'x'));
    TfrmMain *window = Start();
    ASSERT_EQ(FMessages.Shown().size(), 1) << FMessages.Texts().join(u'|').toStdString();
    EXPECT_EQ(FMessages.Shown().first().Kind, TMsgKind::Error);
    EXPECT_TRUE(FMessages.Texts().first().startsWith(QStringLiteral("打开清单定额库出错。\n"))) << FMessages.Texts().first().toStdString();
    EXPECT_GT(FMessages.Texts().first().size(), 12) << "the reason follows";
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(u'\n').toStdString();
    ASSERT_NE(window->Navigator(), nullptr);
}

TEST_F(MainPanelsTest, TheCharacteristicsPanelShowsTheItemWhileItShowsAndLetsGoOfAClosedProject)
{
    TfrmMain *window = Start();
    TfrmProject *project = window->OpenCommandLineFile(MakeProject(QStringLiteral("楼.qsf"), QStringLiteral("楼")));
    ASSERT_NE(project, nullptr);
    TQsSubItem *item = FirstItem(project);
    ASSERT_NE(item, nullptr);
    item->SetImpTypeValue(itListing);
    TQsSubSection *section = project->GetProject()->GetSections()->Section(0);
    TFrmProjectCharacter *panel = window->CharacterPanel();

    // A hidden panel is left alone.
    window->ShowItemCharacters(item);
    EXPECT_EQ(panel->BoundItem(), nullptr);

    // Coming into view, it shows the item under the cursor of the window in front.
    const int itemRow = GridRowOfItem(project, item);
    ASSERT_GE(itemRow, 0);
    project->cvgCalcBook->SetRow(itemRow);
    window->Command(QStringLiteral("actShowProjectCharacter"))->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->BoundItem(), item);
    EXPECT_EQ(panel->CodeEdit()->text(), QStringLiteral("4-1"));
    EXPECT_TRUE(panel->AllAction()->isEnabled());

    // It follows the calculation book's cursor: on a quota item it is empty, its commands
    // off.
    auto *quota = new TQsSubItem;
    quota->SetOwner(item->GetOwner());
    section->Add(quota);
    quota->SetItemCode(QStringLiteral("A1-1"));
    project->RefreshCalcBook();
    project->cvgCalcBook->SetRow(GridRowOfItem(project, quota));
    ASSERT_EQ(project->CurrentBookItem(), quota);
    EXPECT_EQ(panel->BoundItem(), quota);
    EXPECT_TRUE(panel->CodeEdit()->text().isEmpty());
    EXPECT_FALSE(panel->AllAction()->isEnabled());
    project->cvgCalcBook->SetRow(itemRow);
    EXPECT_EQ(panel->BoundItem(), item);

    // Clearing empties the display and lets the item go: nothing typed or built into the
    // empty panel can reach the item.
    window->ClearItemCharacters();
    EXPECT_TRUE(panel->CodeEdit()->text().isEmpty());
    EXPECT_EQ(panel->BoundItem(), nullptr);
    EXPECT_FALSE(panel->AllAction()->isEnabled());
    EXPECT_TRUE(panel->DescriptionMemo()->isReadOnly());

    // The project goes with its window: the panel forgets its item and its commands go off,
    // so none of them can write into the freed project.
    window->ShowItemCharacters(item);
    CloseWindow(project);
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
    EXPECT_EQ(panel->BoundItem(), nullptr);
    for (QAction *action : {panel->SingleAction(), panel->AllAction(), panel->QuotaNamesAction()})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(panel->CodeEdit()->text().isEmpty());
    panel->actAllExecute();
    panel->actDENameExecute();
}

// "关闭" on a modified project that the user then cancels leaves the window open and the
// panel on its item, description and all; typing goes on from that description. Only a
// close that happens empties the panel.
TEST_F(MainPanelsTest, ACancelledCloseLeavesTheCharacteristicsPanelOnItsItem)
{
    TfrmMain *window = Start();
    TfrmProject *project = window->OpenCommandLineFile(MakeProject(QStringLiteral("楼.qsf"), QStringLiteral("楼")));
    ASSERT_NE(project, nullptr);
    TQsSubItem *item = FirstItem(project);
    ASSERT_NE(item, nullptr);
    item->SetImpTypeValue(itListing);
    item->GetCharactorList()->ChaNameStrList() = {QStringLiteral("1.材质:C30"), QStringLiteral("2.部位:基础")};
    project->cvgCalcBook->SetRow(GridRowOfItem(project, item));
    window->Command(QStringLiteral("actShowProjectCharacter"))->trigger();
    TFrmProjectCharacter *panel = window->CharacterPanel();
    ASSERT_EQ(panel->BoundItem(), item);
    const QString description = QStringLiteral("1.材质:C30\n2.部位:基础");
    ASSERT_EQ(panel->DescriptionMemo()->toPlainText(), description);

    project->GetProject()->SetModified(true);
    FMessages.Clear();
    FMessages.Answer({mrCancel});
    window->Command(QStringLiteral("AcCloseQsFile"))->trigger();
    ASSERT_EQ(FMessages.Shown().size(), 1) << "the save question";
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    EXPECT_EQ(panel->BoundItem(), item);
    EXPECT_EQ(panel->CodeEdit()->text(), item->GetItemCode());
    EXPECT_EQ(panel->DescriptionMemo()->toPlainText(), description);
    EXPECT_TRUE(panel->AllAction()->isEnabled());
    EXPECT_FALSE(panel->DescriptionMemo()->isReadOnly());
    panel->DescriptionMemo()->setFocus();
    QTest::keyClick(panel->DescriptionMemo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->DescriptionMemo(), QStringLiteral(", C15"));
    EXPECT_EQ(item->GetCharactorList()->ChaNameStrList(),
              (QStringList{QStringLiteral("1.材质:C30"), QStringLiteral("2.部位:基础, C15")}));

    FMessages.Answer({mrNo});
    window->Command(QStringLiteral("AcCloseQsFile"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
    EXPECT_EQ(panel->BoundItem(), nullptr);
    EXPECT_TRUE(panel->DescriptionMemo()->toPlainText().isEmpty());
    EXPECT_TRUE(panel->DescriptionMemo()->isReadOnly());
    EXPECT_FALSE(panel->AllAction()->isEnabled());
}

TEST_F(MainPanelsTest, TheProjectThatComesForwardHandsTheNavigatorItsYearAndPricing)
{
    AddEdition(QStringLiteral("08清单定额库"));
    TfrmMain *window = Start();
    TfrmPrjSelQuotaListing *navigator = window->Navigator();
    ASSERT_NE(navigator, nullptr);
    TfrmProject *listing =
        window->OpenCommandLineFile(MakePricedProject(QStringLiteral("清单工程.qsf"), QStringLiteral("清单"), QStringLiteral("2013")));
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(navigator->GetLibraryYear(), QStringLiteral("2013"));
    EXPECT_EQ(CurrentLibraryName, QStringLiteral("13清单定额库"));
    EXPECT_TRUE(navigator->SpecialtyNames().contains(QStringLiteral("清单")));
    EXPECT_FALSE(navigator->LibraryBox()->isEnabled()) << "the edition follows the projects";

    TfrmProject *quota =
        window->OpenCommandLineFile(MakePricedProject(QStringLiteral("定额工程.qsf"), QStringLiteral("定额"), QStringLiteral("2008")));
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(navigator->GetLibraryYear(), QStringLiteral("2008"));
    EXPECT_EQ(CurrentLibraryName, QStringLiteral("08清单定额库"));
    EXPECT_FALSE(navigator->SpecialtyNames().contains(QStringLiteral("清单")));
    EXPECT_NE(navigator->GetSpecialty(), QStringLiteral("清单"));
    EXPECT_FALSE(navigator->SearchFrame()->SearchDataSet()->IsEmpty() &&
                 navigator->SearchFrame()->CatalogueTree()->topLevelItemCount() == 0);

    // Back to the first window: its edition and the bill list again.
    window->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(listing->parentWidget()));
    EXPECT_EQ(window->ActiveProject(), listing);
    EXPECT_EQ(CurrentLibraryName, QStringLiteral("13清单定额库"));
    EXPECT_EQ(navigator->GetSpecialty(), QStringLiteral("清单"));
    QStringList specialties;
    window->GetSpecialtyList(&specialties);
    EXPECT_EQ(specialties.value(0), QStringLiteral("清单"));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

// ---- Library items into the project -------------------------------------------------------

namespace {

// The library row the navigator's upper grid is on.
TLibraryRow NavigatorRow(TfrmPrjSelQuotaListing *navigator)
{
    TLibraryRow row;
    EXPECT_TRUE(navigator->CurrentLibraryRow(TLibraryGridSource::Items, row));
    return row;
}

void PutByMenu(TfrmPrjSelQuotaListing *navigator, int entry)
{
    QMenu *menu = navigator->ItemMenu();
    emit menu->aboutToShow();
    ASSERT_TRUE(menu->actions().at(entry)->isEnabled());
    menu->actions().at(entry)->trigger();
}

void PutByDoubleClick(TfrmPrjSelQuotaListing *navigator, const char *modeButton)
{
    navigator->findChild<QToolButton *>(QString::fromLatin1(modeButton))->click();
    navigator->ItemGrid()->setFocus();
    QTest::keyClick(navigator->ItemGrid(), Qt::Key_Return);
}

} // namespace

TEST_F(MainPanelsTest, ALibraryItemLandsOnTheChosenRowByIdentity)
{
    TfrmMain *window = Start();
    TfrmPrjSelQuotaListing *navigator = window->Navigator();
    ASSERT_NE(navigator, nullptr);

    // Without a project window there is no row to put it on.
    PutByMenu(navigator, 0);
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("请选择子目行或是子目空白行后进行操作！")});

    const struct
    {
        const char *Name;
        std::function<void()> Put;
        int NewIndex;      // where the library item stands afterwards
        int Count;         // items of the sub-section afterwards
    } cases[] = {
        // A quota goes behind the item under the cursor.
        {"增加 (pop-up)", [&] { PutByMenu(navigator, 0); }, 1, 4},
        // Before the item under the cursor.
        {"插入 (double click)", [&] { PutByDoubleClick(navigator, "btnInsert"); }, 0, 4},
        // The item under the cursor takes the library row.
        {"替换 (double click)", [&] { PutByDoubleClick(navigator, "btnReplace"); }, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FMessages.Clear();
        TfrmProject *project = window->OpenCommandLineFile(
            MakePricedProject(QString::fromUtf8(c.Name) + QStringLiteral(".qsf"), QStringLiteral("定额"), QStringLiteral("2013")));
        ASSERT_NE(project, nullptr);
        // The project is priced by quota: the navigator offers quota specialties only.
        ASSERT_NE(navigator->GetSpecialty(), QStringLiteral("清单"));
        const TLibraryRow row = NavigatorRow(navigator);
        ASSERT_TRUE(row.IsQuota);

        // The sub-section: its own item, a second one, and further down the same library
        // item as the one that comes in (equal field by field).
        TQsSubSection *section = project->GetProject()->GetSections()->Section(0);
        auto *second = new TQsSubItem;
        second->SetOwner(section);
        section->Add(second);
        second->SetItemCode(QStringLiteral("4-9"));
        second->SetItemName(QStringLiteral("墙"));
        TQsSubItem *same = NewSubItemFromLibrary(row, navigator->GetLibraryYear()).release();
        same->SetOwner(section);
        section->Add(same);
        project->RefreshCalcBook();
        TQsSubItem *first = section->Row(0);
        const int firstRow = GridRowOfItem(project, first);
        ASSERT_GE(firstRow, 0);
        project->cvgCalcBook->SetRow(firstRow);
        ASSERT_EQ(project->CurrentBookItem(), first);
        project->GetProject()->SetModified(false);

        c.Put();
        EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
        ASSERT_EQ(section->Count(), c.Count);
        TQsSubItem *landed = section->Row(c.NewIndex);
        EXPECT_EQ(landed->GetItemCode(), row.No);
        EXPECT_EQ(landed->GetItemName(), row.Name);
        EXPECT_EQ(project->CurrentBookItem(), landed) << "the cursor is on the item that came in";
        EXPECT_NE(project->CurrentBookItem(), same);
        EXPECT_EQ(section->Row(c.Count - 1), same);
        EXPECT_TRUE(project->GetProject()->GetModified());
        CloseWindow(project);
    }
}

TEST_F(MainPanelsTest, ADoubleClickedMeasureListItemIsMarkedAndThePopUpLeavesItAlone)
{
    TfrmMain *window = Start();
    TfrmPrjSelQuotaListing *navigator = window->Navigator();
    ASSERT_NE(navigator, nullptr);
    TfrmProject *project = window->OpenCommandLineFile(
        MakePricedProject(QStringLiteral("措施.qsf"), QStringLiteral("清单"), QStringLiteral("2013")));
    ASSERT_NE(project, nullptr);
    TQsSubSection *section = project->GetProject()->GetSections()->Section(0);
    project->cvgCalcBook->SetRow(GridRowOfItem(project, section->Row(0)));

    // 011701001 (综合脚手架) is of the list type 0117 "措施项目".
    TQsSubItem probe;
    probe.SetItemCode(QStringLiteral("011701001"));
    probe.SetQuotaSpec(QStringLiteral("清单"));
    probe.SetListingYear(QStringLiteral("2013"));
    navigator->LocateItem(&probe);
    ASSERT_EQ(NavigatorRow(navigator).No, QStringLiteral("011701001"));

    PutByDoubleClick(navigator, "btnAppend");
    ASSERT_EQ(section->Count(), 2);
    TQsSubItem *clicked = section->Row(1);
    EXPECT_TRUE(clicked->IsListing());
    EXPECT_TRUE(clicked->GetIsCSXM());
    EXPECT_EQ(clicked->GetListNo(), QStringLiteral("011701001"));
    EXPECT_EQ(project->CurrentBookItem(), clicked);

    PutByMenu(navigator, 0);
    ASSERT_EQ(section->Count(), 3);
    EXPECT_FALSE(section->Row(2)->GetIsCSXM());
    // The sub-section numbers its list items: the second of the same list gets its own serial.
    EXPECT_NE(section->Row(2)->GetItemCode(), clicked->GetItemCode());
    EXPECT_EQ(project->CurrentBookItem(), section->Row(2));
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

TEST_F(MainPanelsTest, TheInputPanelsTypeIntoTheProjectInFront)
{
    TfrmMain *window = Start();
    auto *charMap = qobject_cast<TfrmCharMap *>(window->PanelWidget(QStringLiteral("CharMap")));
    auto *symbols = qobject_cast<TfrmFormalChar *>(window->PanelWidget(QStringLiteral("FormalChar")));
    auto *keys = qobject_cast<TfrmVirtualKeyBd *>(window->PanelWidget(QStringLiteral("VirtualKeyBD")));
    ASSERT_TRUE(charMap && symbols && keys);
    window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲"), 1));
    TfrmProject *project = window->ActiveProject();
    ASSERT_NE(project, nullptr);
    window->Command(QStringLiteral("actShowFormalChar"))->trigger();
    ASSERT_TRUE(symbols->isVisible());

    // A click into the expression, then "×" on the keyboard and "π" among the symbols.
    TQsCalcBookGrid *grid = project->cvgCalcBook;
    TQsSubItem *item = FirstItem(project);
    int exprCol = 0;
    while (exprCol < grid->ColCount() && grid->FieldOfCol(exprCol) != u"ExprNotain")
        ++exprCol;
    const int head = grid->DataRowToRow(project->CalcBookView()->FirstExprRowIndex(item));
    const QRect cell = grid->CellRect(exprCol, head);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_End);
    window->Command(QStringLiteral("actShowVirtualKB"))->trigger();
    QTest::mouseClick(keys->Button(QStringLiteral("btnMultiply")), Qt::LeftButton);
    window->Command(QStringLiteral("actShowFormalChar"))->trigger();
    QTest::mouseClick(symbols->Button(QStringLiteral("π")), Qt::LeftButton);
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("2*3*3.14"));
    EXPECT_NEAR(item->ReadQuantity(), 18.84, 1e-9);

    // The character map read its pages when it first showed; showing the other input
    // panels, which stacks it anew, keeps them; closing it lets them go.
    window->Command(QStringLiteral("actShowCharMap"))->trigger();
    ASSERT_TRUE(charMap->DocumentLoaded());
    window->Command(QStringLiteral("actShowFormalChar"))->trigger();
    EXPECT_TRUE(charMap->DocumentLoaded());
    window->DockPanel(QStringLiteral("CharMap"))->close();
    EXPECT_FALSE(charMap->DocumentLoaded());
}

TEST_F(MainPanelsTest, TheBookCommandOpensANavigatorOfItsOwnThatPutsIntoItsWindow)
{
    TfrmMain *window = Start();
    TfrmProject *project = window->OpenCommandLineFile(
        MakePricedProject(QStringLiteral("套用.qsf"), QStringLiteral("定额"), QStringLiteral("2013")));
    ASSERT_NE(project, nullptr);
    TQsSubSection *section = project->GetProject()->GetSections()->Section(0);
    const int before = section->Count();
    project->cvgCalcBook->SetRow(GridRowOfItem(project, section->Row(0)));
    project->GetProject()->SetModified(false);

    QString caption;
    QString specialty;
    QsTest::WhenModal([&](QWidget *dialog) {
        caption = dialog->windowTitle();
        auto *own = dialog->findChild<TfrmPrjSelQuotaListing *>();
        if (own && own != window->Navigator()) {
            specialty = own->GetSpecialty();
            PutByDoubleClick(own, "btnAppend");
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ASSERT_TRUE(project->RunCommand(QStringLiteral("act1")));
    EXPECT_EQ(caption, QStringLiteral("选择清单定额"));
    // The project is priced by quota: the dialog's navigator follows it as the docked one does.
    EXPECT_NE(specialty, QStringLiteral("清单"));
    EXPECT_EQ(section->Count(), before + 1);
    EXPECT_TRUE(project->GetProject()->GetModified());
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
    // The dialog's navigator is gone with it; the docked one stays.
    EXPECT_EQ(window->findChildren<TfrmPrjSelQuotaListing *>().size(), 1);
}
