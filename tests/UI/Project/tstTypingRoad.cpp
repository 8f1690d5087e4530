// The calculation book used as a new user uses it: mouse clicks into cells and plain key
// presses only (no caret put, no editor opened by the test), each step checked on the
// stored text, the quantity and the project's modified flag. The library of the suite
// (tests/data/Library) answers the codes typed.

#include "tstProjectWindowFixture.h"

#include "UnQsColorList.h"
#include "fmPrjSelQuotaListing.h"
#include "unLibraryGrid.h"
#include "unQsLibraryCommands.h"
#include "qsTestSupport.h"
#include "tstCorvexGridFixture.h"
#include "tstLibraryFixture.h"
#include "../../Source/Storage/tstDatabaseFixture.h"
#include "tstQsModalDriver.h"
#include "unCorvexDataProvider.h"
#include "unQsCalcExprBookRowItem.h"
#include "unBusiEnvInitial.h"
#include "unOptionList.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unEnCryption.h"
#include "unGbkCodec.h"
#include "unQsFuncCompress.h"
#include "unGridCellColors.h"
#include "unQsStbFile.h"
#include "unQsSubSpec.h"
#include "unQsSubSectionList.h"
#include "unQsClipBoard.h"
#include "unQsProjectActions.h"
#include "unQsProjectExports.h"
#include "unQsProjectWiring.h"
#include "CorvexGrid.h"

#include "gloQsConst.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDomDocument>
#include <QMenu>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace QsItemTree;

class TypingRoad : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ASSERT_FALSE(LibraryTest::ProgramRoot().isEmpty()) << LibraryTest::BuildError().toStdString();
        ShowNotationRows = true;
        ShowCreatorRows = true;
        // The test library in the program folder of this test, the default edition.
        const QString Edition = ProgramFolder + QStringLiteral("清单定额库/") + LibraryTest::Edition13;
        QDir().mkpath(Edition);
        ASSERT_TRUE(QFile::copy(LibraryTest::DatabaseOf(LibraryTest::Edition13), Edition + QStringLiteral("/清单定额数据库.FDB")));
        QsTest::WriteText(Edition, QStringLiteral("清单定额数据库.ini"), QStringLiteral("[清单定额库]\n"));
        FSavedLibrary = CurrentLibraryName;
        CurrentLibraryName.clear();
        FSavedSettings = SysStbFile;
        Settings = std::make_unique<TQsStbFile>();
        TQsStbRecordSet *Set = Settings->AddRecordSet(QStringLiteral("SYSDEF"));
        Set->SetInverted(true);
        Set->AddField(QStringLiteral("PropName"), true, false);
        Set->AddField(QStringLiteral("Value"), false, true);
        Set->AddRecord({QStringLiteral("DefQDDE"), LibraryTest::Edition13});
        // The book as it first shows: notation rows, blank rows and sub-spec numbers.
        for (const auto &[Name, Field] : {std::pair{"Notation", "ShowNotation"}, std::pair{"Creator", "ShowCreator"},
                                          std::pair{"Idx", "ShowIndex"}}) {
            TQsStbRecordSet *Switch = Settings->AddRecordSet(QString::fromLatin1(Name));
            Switch->SetInverted(true);
            Switch->AddField(QStringLiteral("PropName"), true, false);
            Switch->AddField(QStringLiteral("Value"), false, true);
            Switch->AddRecord({QString::fromLatin1(Field), QStringLiteral("是")});
        }
        SysStbFile = Settings.get();
        FSavedColors = GlobalColorList;
        ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
        GlobalColorList = &Colors;
        // The units the drop-down offers.
        FSavedOptions = GlobalOptionList;
        GlobalOptionList = &Options;
        TOption *Units = Options.CreateOption(QStringLiteral("单位列表"));
        for (const char *Unit : {"m", "m2", "m3", "t"})
            Units->AddItem(QString::fromUtf8(Unit), QString::fromUtf8(Unit));
        FreeClipBoards();
        CreateClipBoards();
    }
    void TearDown() override
    {
        Window.reset();
        Navigator.reset();
        FreeClipBoards();
        GlobalOptionList = FSavedOptions;
        GlobalColorList = FSavedColors;
        SysStbFile = FSavedSettings;
        CurrentLibraryName = FSavedLibrary;
        ProjectWindowTest::TearDown();
    }

    // 平整场地 (a bill item, 36+12), 挖沟槽土方 (a bill item whose quantity comes from the
    // quota below it), 人工挖沟槽 (a quota, 7), 回填方 (a bill item with the sub-specs 2 and 3).
    QString WriteRoadProject()
    {
        TQsDocument Doc;
        TQsProject *Project = Doc.GetProject();
        Project->SetName(QStringLiteral("样例"));
        Project->SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("清单"));
        Project->SetRemarkBracketStyle(rbsBrace);
        TQsSubSection *Section = AddSection(*Project, QStringLiteral("土方工程"));
        const auto Bill = [&](const char *Code, const char *Name, const char *Expr) {
            TQsSubItem *Item = AddListing(Section, QString::fromUtf8(Name), QString::fromUtf8(Expr));
            Item->SetCompCode(QStringLiteral("001"));
            Item->SetItemCode(QString::fromUtf8(Code));
            Item->SetUnits(QStringLiteral("m2"));
            return Item;
        };
        Bill("010101001001", "平整场地", "36+12");
        Bill("010101003001", "挖沟槽土方", "");
        TQsSubItem *Quota = AddQuota(Section, QStringLiteral("人工挖沟槽"), QStringLiteral("7"));
        Quota->SetItemCode(QStringLiteral("A1-4"));
        TQsSubItem *Fill = Bill("010103001001", "回填方", "");
        AddSubSpec(Fill, QStringLiteral("2"));
        AddSubSpec(Fill, QStringLiteral("3"));
        Recalculate(*Project);
        const QString Path = Folder + QStringLiteral("样例.qsf");
        int NotSaved = 1;
        EXPECT_EQ(Doc.Save(Path, NotSaved), 0);
        return Path;
    }

    void Open(const QString &Path)
    {
        Navigator = std::make_unique<TfrmPrjSelQuotaListing>();
        Navigator->OpenLibrary();
        Window = std::make_unique<TfrmProject>();
        Window->SetNavigator(Navigator.get());
        ASSERT_TRUE(Window->OpenFile(Path));
        Window->resize(1600, 700);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        Window->FormActivate();
        Main.Active = Window.get();
    }

    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    TQsProject *Project() const { return Window->GetProject(); }
    TQsSubItem *Item(int Index) const
    {
        TQsSubSection *Section = Window->ShownSubSection();
        return Section && Index < Section->Count() ? Section->Row(Index) : nullptr;
    }
    int Col(const QString &Field) const
    {
        for (int c = 0; c < Grid()->ColCount(); ++c)
            if (Grid()->FieldOfCol(c) == Field)
                return c;
        return -1;
    }
    int HeadRow(const TObject *Item) const
    {
        return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Item));
    }
    int LastRow() const { return Grid()->RowCount() - 1; }
    QString Cell(const QString &Field, int Row) const { return Grid()->GetCellText(Col(Field), Row); }

    // A left click into the cell, somewhere left of its middle.
    void Click(const QString &Field, int Row)
    {
        // A row below the window's last is scrolled up into view first, as the wheel would.
        if (Grid()->CellRect(Col(Field), Row).isEmpty())
            Grid()->SetTopRow(std::max(Grid()->FixedRows(), Row - Grid()->VisibleRowCount() + 1));
        const QRect Rect = Grid()->CellRect(Col(Field), Row);
        ASSERT_FALSE(Rect.isEmpty()) << Field.toStdString() << " " << Row;
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, QPoint(Rect.left() + 4, Rect.center().y()));
    }
    QWidget *Focus() const { return QApplication::focusWidget(); }
    void Type(const QString &Text) { TypeChars(Focus(), Text); }
    void Key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) { QTest::keyClick(Focus(), Qt::Key(Key), Modifiers); }
    QLineEdit *Editor() const { return Grid()->InplaceEditor(); }
    bool Modified() const { return Project()->GetModified(); }

    TQsColorList Colors;
    TOptionList Options;
    std::unique_ptr<TQsStbFile> Settings;
    std::unique_ptr<TfrmPrjSelQuotaListing> Navigator;
    std::unique_ptr<TfrmProject> Window;

private:
    QString FSavedLibrary;
    TQsStbFile *FSavedSettings = nullptr;
    TQsColorList *FSavedColors = nullptr;
    TOptionList *FSavedOptions = nullptr;
};

TEST_F(TypingRoad, ClickTypeAndClose)
{
    const QString Path = WriteRoadProject();
    Open(Path);
    ASSERT_EQ(Item(0)->GetItemName(), QStringLiteral("平整场地"));
    EXPECT_FALSE(Modified());

    // A click into the expression and "+1": the text goes to the end of the expression.
    Click(QStringLiteral("ExprNotain"), HeadRow(Item(0)));
    ASSERT_TRUE(Editor()->isVisible());
    ASSERT_TRUE(ShowNotationRows && ShowCreatorRows);
    Type(QStringLiteral("+1"));
    EXPECT_EQ(Item(0)->StoredCalcExpression(), QStringLiteral("36+12+1"));
    EXPECT_EQ(Item(0)->ReadQuantity(), 49);
    EXPECT_TRUE(Modified());

    // The bill item that takes the quota's quantity: cleared and typed anew.
    Click(QStringLiteral("ExprNotain"), HeadRow(Item(1)));
    EXPECT_EQ(Editor()->text(), QStringLiteral("7{同定额}"));
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Item(1)->StoredCalcExpression(), QString());
    Type(QStringLiteral("100"));
    EXPECT_EQ(Item(1)->StoredCalcExpression(), QStringLiteral("100"));
    EXPECT_EQ(Item(1)->ReadQuantity(), 100);
    EXPECT_EQ(Editor()->text(), QStringLiteral("100"));

    // A closing brace right before the one the pair put in steps over it.
    Type(QStringLiteral("{a}*2"));
    EXPECT_EQ(Item(1)->StoredCalcExpression(), QStringLiteral("100{a}*2"));
    EXPECT_EQ(Item(1)->ReadQuantity(), 200);

    // A code typed over the first item's code is looked up when the cell is left.
    Project()->SetModified(false);
    Click(QStringLiteral("ItemCode"), HeadRow(Item(0)));
    ASSERT_TRUE(Editor()->isVisible());
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Type(QStringLiteral("010101002"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Item(0)->GetItemName(), QStringLiteral("挖一般土方"));
    EXPECT_EQ(Item(0)->GetUnits(), QStringLiteral("m3"));
    EXPECT_TRUE(Item(0)->GetItemCode().startsWith(QStringLiteral("010101002"))) << Item(0)->GetItemCode().toStdString();
    EXPECT_EQ(Item(0)->GetItemCode().size(), 12);
    EXPECT_EQ(Item(0)->ReadQuantity(), 49);
    EXPECT_TRUE(Modified());
    // The tree shows the new code and name.
    bool NodeShown = false;
    for (QTreeWidgetItemIterator It(Window->tvSubSection); *It; ++It)
        NodeShown = NodeShown || (*It)->text(0) == Item(0)->GetItemCode() + QStringLiteral("|挖一般土方");
    EXPECT_TRUE(NodeShown);

    // A code typed into the blank row makes a new item from the library.
    Key(Qt::Key_Escape);
    Click(QStringLiteral("ItemCode"), LastRow());
    ASSERT_TRUE(Grid()->EditorMode()) << LastRow() << " " << Grid()->Row() << " " << Grid()->CurrentField().toStdString();
    Type(QStringLiteral("010101001"));
    Key(Qt::Key_Return);
    ASSERT_EQ(Window->ShownSubSection()->Count(), 5);
    TQsSubItem *Made = Item(4);
    EXPECT_EQ(Made->GetItemName(), QStringLiteral("平整场地"));
    EXPECT_EQ(Made->GetUnits(), QStringLiteral("m2"));
    EXPECT_TRUE(Made->GetItemCode().startsWith(QStringLiteral("010101001")));

    // The unit drop-down offers the unit list; Enter in the unit goes on to the next item's
    // code.
    Key(Qt::Key_Escape);
    Click(QStringLiteral("Units"), HeadRow(Item(2)));
    ASSERT_TRUE(Grid()->EditorMode());
    QStringList Offered;
    quint32 Rows = 0;
    Grid()->OnPickListGetOption(Grid(), Col(QStringLiteral("Units")), HeadRow(Item(2)), QStringLiteral("Units"), Offered,
                                Rows);
    EXPECT_EQ(Offered, QStringList({"m", "m2", "m3", "t"}));
    Key(Qt::Key_Escape);
    Click(QStringLiteral("Units"), HeadRow(Item(2)));
    // The list the click dropped down is closed first.
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Grid()->EditorMode());
    Key(Qt::Key_Return);
    EXPECT_EQ(Grid()->CurrentField(), QStringLiteral("ItemCode"));
    EXPECT_EQ(Grid()->Row(), HeadRow(Item(3)));

    // Ctrl+C on a sub-spec's row and Ctrl+V on another item's row: the sub-spec is pasted.
    Key(Qt::Key_Escape);
    TQsSubItem *Fill = Item(3);
    ASSERT_EQ(Fill->Count(), 2);
    Click(QStringLiteral("ItemName"), HeadRow(Fill->GetItem(0)));
    Key(Qt::Key_Escape);
    ASSERT_FALSE(Grid()->EditorMode());
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(SubSpecClipBoard->IsEmpty());
    Click(QStringLiteral("ItemName"), HeadRow(Made));
    Key(Qt::Key_Escape);
    Project()->SetModified(false);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Made->Count(), 1);
    EXPECT_EQ(static_cast<TQsSubItem *>(Made->GetItem(0))->StoredCalcExpression(), QStringLiteral("2"));
    EXPECT_TRUE(Modified());

    // The close question: "是" saves, and the file gives back what was typed and shown.
    const double Shown = Item(1)->ReadQuantity();
    Messages.Answer({mrYes, mrOk});
    EXPECT_TRUE(Window->close());
    EXPECT_TRUE(Messages.Texts().value(0).contains(QStringLiteral("未保存"))) << Messages.Texts().join(u'\n').toStdString();
    Window.reset();
    Open(Path);
    EXPECT_EQ(Item(0)->StoredCalcExpression(), QStringLiteral("36+12+1"));
    EXPECT_EQ(Item(1)->StoredCalcExpression(), QStringLiteral("100{a}*2"));
    EXPECT_EQ(Item(1)->ReadQuantity(), Shown);
    EXPECT_EQ(Item(1)->ReadCalcError(), ceCorrect);
    EXPECT_EQ(Item(4)->Count(), 1);
    EXPECT_FALSE(Modified());
}

// A cleared bill expression left as it is: what the book shows after leaving it is what the
// reopened file shows.
TEST_F(TypingRoad, AClearedBillExpressionReadsBackAsShown)
{
    const QString Path = WriteRoadProject();
    Open(Path);
    Click(QStringLiteral("ExprNotain"), HeadRow(Item(1)));
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Escape);
    Click(QStringLiteral("ItemName"), HeadRow(Item(0)));
    const double Shown = Item(1)->ReadQuantity();
    EXPECT_EQ(Shown, 7);
    EXPECT_EQ(Item(1)->ReadCalcError(), ceCorrect);
    EXPECT_TRUE(Modified());
    Messages.Answer({mrYes, mrOk});
    EXPECT_TRUE(Window->close());
    Window.reset();
    Open(Path);
    EXPECT_EQ(Item(1)->ReadQuantity(), Shown);
    EXPECT_EQ(Item(1)->ReadCalcError(), ceCorrect);
}

} // namespace

namespace {

// The shown sub-section deleted while its editor is open: the editor writes its text and
// the rows go before the items are freed (AddressSanitizer watches the order).
TEST_F(TypingRoad, DeletingTheShownSubSectionWhileEditing)
{
    Open(WriteRoadProject());
    Click(QStringLiteral("ItemName"), HeadRow(Item(0)));
    ASSERT_TRUE(Grid()->EditorMode());
    Type(QStringLiteral("甲"));
    Messages.Answer({mrYes});
    EXPECT_TRUE(Window->RunCommand(QStringLiteral("actDeleteSection")));
    EXPECT_EQ(Window->ShownSubSection(), nullptr);
    EXPECT_EQ(Project()->GetSections()->Count(), 0);
    EXPECT_TRUE(Modified());
}

} // namespace

namespace {

// The pop-up menu a right click brings up over Target: the press, and the context-menu
// event the window system sends after it.
QMenu *RightClick(QWidget *Target, const QPoint &At)
{
    QTest::mouseClick(Target, Qt::RightButton, {}, At);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Target->mapToGlobal(At));
    QApplication::sendEvent(Target, &Event);
    for (QWidget *Widget : QApplication::topLevelWidgets())
        if (auto *Menu = qobject_cast<QMenu *>(Widget); Menu && Menu->isVisible())
            return Menu;
    return nullptr;
}

// A click on the menu's entry of that caption.
bool ClickEntry(QMenu *Menu, const QString &Caption)
{
    for (QAction *Action : Menu->actions())
        if (Action->text() == Caption && Action->isVisible()) {
            if (!Action->isEnabled())
                return false;
            QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Action).center());
            return true;
        }
    return false;
}

TEST_F(TypingRoad, CalculateAndAnnotateFromTheEditorsMenuMarksTheProject)
{
    Open(WriteRoadProject());
    Click(QStringLiteral("ExprNotain"), HeadRow(Item(0)));
    ASSERT_TRUE(Editor()->isVisible());
    Key(Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_EQ(Editor()->selectedText(), QStringLiteral("36＋12"));
    QMenu *Menu = RightClick(Editor(), Editor()->rect().center());
    ASSERT_NE(Menu, nullptr);
    EXPECT_EQ(Menu->objectName(), QStringLiteral("pmSystem"));
    // The dialog offers the value; Enter takes it.
    QsTest::WhenModal([](QWidget *Dialog) { QTest::keyClick(Dialog, Qt::Key_Return); });
    ASSERT_TRUE(ClickEntry(Menu, QStringLiteral("计算及注释")));
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), HeadRow(Item(0)) - 1).trimmed(), QStringLiteral("48"));
    EXPECT_TRUE(Modified());
}

TEST_F(TypingRoad, TheSubSpecNumbersFollowTheirSwitch)
{
    Open(WriteRoadProject());
    TQsSubItem *Fill = Item(3);
    const int Spec = HeadRow(Fill->GetItem(1));
    const int Bill = HeadRow(Item(0));
    const QString BillIndex = Cell(QStringLiteral("Index"), Bill);
    // The second sub-spec of the fourth item.
    ASSERT_EQ(Cell(QStringLiteral("Index"), Spec), QStringLiteral("4-2"));
    for (const char *Shown : {"", "4-2"}) {
        Click(QStringLiteral("ItemName"), Spec);
        Key(Qt::Key_Escape);
        QMenu *Menu = RightClick(Grid()->viewport(), Grid()->CellRect(Col(QStringLiteral("ItemName")), Spec).center());
        ASSERT_NE(Menu, nullptr);
        ASSERT_TRUE(ClickEntry(Menu, QStringLiteral("显示子规格序号")));
        EXPECT_EQ(Cell(QStringLiteral("Index"), Spec), QString::fromLatin1(Shown));
        // The items keep their numbers.
        EXPECT_EQ(Cell(QStringLiteral("Index"), Bill), BillIndex);
    }
}

TEST_F(TypingRoad, TheWorkBookCellRunsTheWorkBookCommandByMouseAndKeys)
{
    Open(WriteRoadProject());
    // The command is counted where the grid hands it on, whatever it opens.
    QList<int> Asked;
    const auto Command = Grid()->OnWorkBook;
    ASSERT_TRUE(bool(Command));
    Grid()->OnWorkBook = [&Asked](int Row) { Asked << Row; };
    const int Row = HeadRow(Item(0));
    const QRect Rect = Grid()->CellRect(Col(QStringLiteral("WorkBook")), Row);
    const struct
    {
        const char *Name;
        std::function<void()> Gesture;
    } gestures[] = {
        {"click", [&] { QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Rect.center()); }},
        {"double click", [&] { QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Rect.center()); }},
        {"F2", [&] { Key(Qt::Key_F2); }},
        {"Enter", [&] { Key(Qt::Key_Return); }},
    };
    for (const auto &G : gestures) {
        SCOPED_TRACE(G.Name);
        // The cell is current, without its command.
        Grid()->OnWorkBook = nullptr;
        Click(QStringLiteral("WorkBook"), Row);
        QCoreApplication::processEvents();
        Grid()->OnWorkBook = [&Asked](int R) { Asked << R; };
        Asked.clear();
        G.Gesture();
        QCoreApplication::processEvents();
        EXPECT_EQ(Asked, QList<int>{Row});
    }
    Grid()->OnWorkBook = Command;
}

TEST_F(TypingRoad, ASummedExpressionShowsItsSubSpecsAndTakesNoTyping)
{
    const bool Saved = DispSubSpecSumExpr;
    DispSubSpecSumExpr = true;
    Open(WriteRoadProject());
    TQsSubItem *Fill = Item(3);
    const int Head = HeadRow(Fill);
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), Head), QStringLiteral("2＋3"));
    Click(QStringLiteral("ExprNotain"), Head);
    Type(QStringLiteral("9"));
    // The cell takes no text: no editor shows on it.
    EXPECT_FALSE(Editor()->isVisible()) << Editor()->text().toStdString();
    Key(Qt::Key_Return);
    EXPECT_EQ(Fill->StoredCalcExpression(), QString());
    EXPECT_EQ(Fill->ReadQuantity(), 5);
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), Head), QStringLiteral("2＋3"));
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
    DispSubSpecSumExpr = Saved;
}

TEST_F(TypingRoad, TheAuditColumnsAndTheMenusOfTheEditors)
{
    Open(WriteRoadProject());
    TQsSubItem *Bill = Item(0);
    Bill->SetPreQuantity(QStringLiteral("47.123456"));
    Window->SetAuditMode(true);
    Window->Wiring()->ShowPreQuantityColumn(true);
    Window->Wiring()->ShowDifferentialColumn(true);
    Window->RefreshCalcBook(nullptr);
    const int Head = HeadRow(Bill);
    // The pre-audit quantity as the details show it (their page chosen by its tab), and the
    // difference beside it.
    QTabBar *Tabs = Window->pgProject->tabBar();
    const auto ChooseTab = [&](QWidget *Page) {
        QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(Window->pgProject->indexOf(Page)).center());
        ASSERT_EQ(Window->pgProject->currentWidget(), Page);
    };
    ChooseTab(Window->CvgInvetory);
    QString Detail;
    for (int R = 0; R < Window->CvgInvetory->RowCount(); ++R)
        for (int C = 0; C < Window->CvgInvetory->ColCount(); ++C)
            if (Window->CvgInvetory->FieldNameOf(C) == u"ItemName" && Window->CvgInvetory->GetCellText(C, R) == Bill->GetItemName())
                for (int P = 0; P < Window->CvgInvetory->ColCount(); ++P)
                    if (Window->CvgInvetory->FieldNameOf(P) == u"PreQuantity")
                        Detail = Window->CvgInvetory->GetCellText(P, R);
    ChooseTab(Window->cvgCalcBook);
    EXPECT_FALSE(Detail.isEmpty());
    EXPECT_NE(Detail, QStringLiteral("47.123456"));
    EXPECT_EQ(Cell(QStringLiteral("PreQuantity"), Head), Detail);
    EXPECT_FALSE(Cell(QStringLiteral("Differential"), Head).isEmpty());
    // Not on the notation row above the expression.
    EXPECT_TRUE(Cell(QStringLiteral("PreQuantity"), Head - 1).isEmpty());
    EXPECT_TRUE(Cell(QStringLiteral("Differential"), Head - 1).isEmpty());
    // A sub-spec is priced with its item.
    EXPECT_FALSE(Cell(QStringLiteral("CalcType"), HeadRow(Item(3))).isEmpty());
    EXPECT_TRUE(Cell(QStringLiteral("CalcType"), HeadRow(Item(3)->GetItem(0))).isEmpty());

    // Clearing the pre-audit quantities leaves "0" in every item, and a project to save.
    Project()->SetModified(false);
    Window->Wiring()->ClearPreQuantities();
    EXPECT_EQ(Bill->GetPreQuantity(), QStringLiteral("0"));
    EXPECT_EQ(Item(3)->GetPreQuantity(), QStringLiteral("0"));
    EXPECT_TRUE(Modified());

    // 插入注释 is offered while an expression is being edited, not on its cell alone.
    Click(QStringLiteral("ExprNotain"), Head);
    ASSERT_TRUE(Grid()->EditorMode());
    EXPECT_TRUE(Window->Wiring()->CanInsertNote());
    Key(Qt::Key_Escape);
    ASSERT_FALSE(Grid()->EditorMode());
    EXPECT_FALSE(Window->Wiring()->CanInsertNote());

    // A right click in the editor of a name or a code brings the item menu, in the
    // expression's editor the editing menu.
    const struct
    {
        const char *Field;
        const char *Menu;
    } editors[] = {{"ItemName", "pmSubItem"}, {"ItemCode", "pmSubItem"}, {"ExprNotain", "pmSystem"}};
    for (const auto &E : editors) {
        SCOPED_TRACE(E.Field);
        Click(QString::fromLatin1(E.Field), Head);
        ASSERT_TRUE(Editor()->isVisible());
        QMenu *Menu = RightClick(Editor(), Editor()->rect().center());
        ASSERT_NE(Menu, nullptr);
        EXPECT_EQ(Menu->objectName(), QString::fromLatin1(E.Menu));
        Menu->hide();
        Key(Qt::Key_Escape);
    }
}

} // namespace

namespace {

// A save that fails says why, under "保存失败！" (the folder of the file has gone); the save
// dialog is titled by its command.
TEST_F(ProjectWindowTest, AFailedSaveGivesTheReasonAndTheDialogsTheirTitles)
{
    const QString Sub = Folder + QStringLiteral("子/");
    QDir().mkpath(Sub);
    const QString Path = Sub + QStringLiteral("走.qsf");
    ASSERT_TRUE(QFile::rename(WriteProject(QStringLiteral("走.qsf")), Path));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    Window.GetProject()->SetModified(true);
    ASSERT_TRUE(QDir(Sub).removeRecursively());
    EXPECT_FALSE(Window.Save());
    ASSERT_EQ(Messages.Texts().size(), 1) << Messages.Texts().join(u'\n').toStdString();
    const QStringList Lines = Messages.Texts().first().split(u'\r');
    ASSERT_EQ(Lines.size(), 2) << Messages.Texts().first().toStdString();
    EXPECT_EQ(Lines.first(), QStringLiteral("保存失败！"));
    EXPECT_TRUE(Lines.last().contains(Sub.chopped(1))) << Lines.last().toStdString();
    EXPECT_TRUE(Window.GetProject()->GetModified());

    Messages.Clear();
    Main.SaveAnswers = {Folder + QStringLiteral("另.qsf")};
    EXPECT_TRUE(Window.SaveAs());
    EXPECT_EQ(Main.DialogCaptions, QStringList{QStringLiteral("另存为")});
    TfrmProject Fresh;
    Fresh.GetProject()->SetName(QStringLiteral("新"));
    Main.SaveAnswers = {Folder + QStringLiteral("新.qsf")};
    EXPECT_TRUE(Fresh.Save());
    EXPECT_EQ(Main.DialogCaptions.last(), QStringLiteral("保存"));
}

} // namespace

namespace {

// The tree lists the list items of the sub-section: after a replace from the navigator it
// lists them as they are now, a list item that became a quota gone, a quota that became a
// list item with its node.
TEST_F(TypingRoad, AnItemReplacedFromTheNavigatorHasTheTreeNodeOfItsKind)
{
    Open(WriteRoadProject());
    Navigator->OnPutLibraryItem = [this](TLibraryItemCommand Command, TLibraryGridSource Source, bool DoubleClick) {
        PutNavigatorItem(Window.get(), *Navigator, Command, Source, DoubleClick);
    };
    const auto Nodes = [this] {
        QStringList Texts;
        for (QTreeWidgetItemIterator It(Window->tvSubSection); *It; ++It)
            if ((*It)->text(0).contains(u'|'))
                Texts << (*It)->text(0);
        return Texts;
    };
    const auto Listings = [this] {
        QStringList Texts;
        for (int I = 0; Item(I); ++I)
            if (Item(I)->IsListing())
                Texts << Item(I)->GetItemCode() + u'|' + Item(I)->GetItemName();
        return Texts;
    };
    ASSERT_EQ(Nodes(), Listings());
    Navigator->findChild<QToolButton *>(QStringLiteral("btnReplace"))->click();
    const auto Pick = [](QAbstractItemView *Grid, int Row) {
        const QRect Rect = Grid->visualRect(Grid->model()->index(Row, 0));
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Rect.center());
        QTest::keyClick(Grid, Qt::Key_Return);
    };

    // 平整场地, a list item, takes the guide's quota A1-1.
    Click(QStringLiteral("ItemName"), HeadRow(Item(0)));
    Key(Qt::Key_Escape);
    ASSERT_GE(Navigator->GuideGrid()->model()->rowCount(), 1);
    Pick(Navigator->GuideGrid(), 0);
    ASSERT_FALSE(Item(0)->IsListing());
    EXPECT_EQ(Item(0)->GetItemCode(), QStringLiteral("A1-1"));
    EXPECT_EQ(Nodes(), Listings());
    EXPECT_EQ(Listings().size(), 2);

    // 人工挖沟槽, a quota, takes the list item 010101002.
    Click(QStringLiteral("ItemName"), HeadRow(Item(2)));
    Key(Qt::Key_Escape);
    Pick(Navigator->ItemGrid(), 1);
    ASSERT_TRUE(Item(2)->IsListing());
    EXPECT_TRUE(Item(2)->GetItemCode().startsWith(QStringLiteral("010101002")));
    EXPECT_EQ(Nodes(), Listings());
    EXPECT_EQ(Listings().size(), 3);
    EXPECT_TRUE(Modified());
}

} // namespace

namespace {

// A unit typed over another in the book rounds the quantity anew at once: the item, the
// bill row above that takes its number, the row that reads its symbol, and the file saved
// and opened again.
TEST_F(TypingRoad, ATypedUnitRoundsTheQuantityAnewEverywhere)
{
    QString Path;
    {
        TQsDocument Doc;
        TQsProject *Built = Doc.GetProject();
        Built->SetName(QStringLiteral("门窗"));
        Built->SetRemarkBracketStyle(rbsBrace);
        ASSERT_EQ(Built->GetPrecisionList()->LoadFromFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/Precision.prs"))), 0);
        TQsSubSection *Section = AddSection(*Built, QStringLiteral("门窗工程"));
        TQsSubItem *Bill = AddListing(Section, QStringLiteral("木质门"));
        Bill->SetCompCode(QStringLiteral("001"));
        Bill->SetItemCode(QStringLiteral("010801001001"));
        TQsSubItem *Door = AddQuota(Section, QStringLiteral("木门"), QStringLiteral("1.5*1.5*3+1.0*2.1"), QStringLiteral("门面积"));
        Door->SetUnits(QStringLiteral("樘"));
        AddQuota(Section, QStringLiteral("门套"), QStringLiteral("门面积*2"))->SetUnits(QStringLiteral("m2"));
        Recalculate(*Built);
        Path = Folder + QStringLiteral("门窗.qsf");
        int NotSaved = 1;
        ASSERT_EQ(Doc.Save(Path, NotSaved), 0);
    }
    Open(Path);
    const auto Shown = [&](int Index) { return Cell(QStringLiteral("Quantity"), HeadRow(Item(Index))); };
    EXPECT_EQ(Shown(0), QStringLiteral("9"));
    EXPECT_EQ(Shown(1), QStringLiteral("9"));
    EXPECT_EQ(Shown(2), QStringLiteral("18"));

    Click(QStringLiteral("Units"), HeadRow(Item(1)));
    ASSERT_TRUE(Grid()->EditorMode());
    // The list the click dropped down is closed first.
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Grid()->EditorMode());
    Key(Qt::Key_End);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Type(QStringLiteral("m2"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Item(1)->GetUnits(), QStringLiteral("m2"));
    EXPECT_EQ(Item(1)->ReadQuantity(), 8.85);
    EXPECT_EQ(Shown(0), QStringLiteral("8.85"));
    EXPECT_EQ(Shown(1), QStringLiteral("8.85"));
    EXPECT_EQ(Shown(2), QStringLiteral("17.7"));
    EXPECT_TRUE(Modified());

    Messages.Answer({mrYes, mrOk});
    EXPECT_TRUE(Window->close());
    Window.reset();
    Open(Path);
    EXPECT_EQ(Item(1)->GetUnits(), QStringLiteral("m2"));
    EXPECT_EQ(Shown(0), QStringLiteral("8.85"));
    EXPECT_EQ(Shown(1), QStringLiteral("8.85"));
    EXPECT_EQ(Shown(2), QStringLiteral("17.7"));
    // The way back: units again.
    Click(QStringLiteral("Units"), HeadRow(Item(1)));
    Key(Qt::Key_Escape);
    Key(Qt::Key_End);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    Type(QStringLiteral("樘"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Shown(0), QStringLiteral("9"));
    EXPECT_EQ(Shown(1), QStringLiteral("9"));
    EXPECT_EQ(Shown(2), QStringLiteral("18"));
}

} // namespace

namespace {

// The road project's book after a paste or a cut, and the questions of the commands.
class PasteRoad : public TypingRoad
{
protected:
    void Reopen(const QString &Path)
    {
        Window.reset();
        Navigator.reset();
        FreeClipBoards();
        CreateClipBoards();
        Messages.Clear();
        Open(Path);
    }
    TQsSubItem *Named(const QString &Name) const
    {
        for (int I = 0; Item(I); ++I)
            if (Item(I)->GetItemName() == Name)
                return Item(I);
        return nullptr;
    }
    QStringList Names() const
    {
        QStringList Texts;
        for (int I = 0; Item(I); ++I)
            Texts << Item(I)->GetItemName();
        return Texts;
    }
    // The row of an item, or the sub-section's blank row for null, current and out of the
    // editor, as a click and Esc leave it.
    void Choose(const TObject *Row)
    {
        Click(QStringLiteral("ItemName"), Row ? HeadRow(Row) : LastRow());
        Key(Qt::Key_Escape);
        ASSERT_FALSE(Grid()->EditorMode());
    }
    // The book's pop-up on the current row, 粘贴 ▸ Entry clicked.
    void PasteByMenu(const QString &Entry)
    {
        const QRect Cell = Grid()->CellRect(Col(QStringLiteral("ItemName")), Grid()->Row());
        QMenu *Menu = RightClick(Grid()->viewport(), Cell.center());
        ASSERT_NE(Menu, nullptr);
        ASSERT_EQ(Menu->objectName(), QStringLiteral("pmSubItem"));
        QMenu *Paste = Window->Wiring()->Actions()->mniPasteItem;
        ASSERT_TRUE(ClickEntry(Menu, QStringLiteral("粘贴")));
        ASSERT_TRUE(QTest::qWaitFor([Paste] { return Paste->isVisible(); }));
        ASSERT_TRUE(ClickEntry(Paste, Entry));
        EXPECT_TRUE(QTest::qWaitFor([Menu] { return !Menu->isVisible(); }));
    }
    enum class TBy { Key, Ribbon, Menu };
    void Paste(TBy By, bool SubSpecs = false)
    {
        switch (By) {
        case TBy::Key:
            Key(Qt::Key_V, Qt::ControlModifier);
            break;
        case TBy::Ribbon:
            // What the ribbon's 粘贴 ▸ 粘贴子目 and 粘贴子规格 run in the active window.
            Window->RunCommand(SubSpecs ? QStringLiteral("actPasteSubSpec") : QStringLiteral("actPasteSubItem"));
            break;
        case TBy::Menu:
            PasteByMenu(SubSpecs ? QStringLiteral("粘贴子规格") : QStringLiteral("粘贴子目"));
            break;
        }
    }
    // What the print question names, answered No; empty when 打印 would ask nothing (and
    // open its preview).
    QString PrintQuestion()
    {
        if (ItemsWithoutQuantity(Project(), 5).isEmpty())
            return QString();
        Messages.Clear();
        Messages.Answer({mrNo});
        Window->RunCommand(QStringLiteral("AcPrint"));
        return Messages.Texts().value(0);
    }
};

// A paste on a bill row, on its quota row and on the blank row, by the key, the ribbon and
// the pop-up, after a copy and after a cut: the bill row keeps the quota row below it and
// its quantity, and the print question has nothing to name.
TEST_F(PasteRoad, APasteNeverPartsABillRowFromItsQuota)
{
    const QString Path = WriteRoadProject();
    const QString Level = QStringLiteral("平整场地"), Ditch = QStringLiteral("挖沟槽土方"),
                  Dig = QStringLiteral("人工挖沟槽"), Fill = QStringLiteral("回填方");
    enum TOn { OnBill, OnQuota, OnBlank };
    struct TCase
    {
        const char *Name;
        QString Taken;
        bool Cut;
        TBy By;
        TOn On;
        QStringList After;
    };
    const QStringList CopyAfterDitch{Level, Ditch, Dig, Level, Fill};
    const QStringList CopyAtEnd{Level, Ditch, Dig, Fill, Level};
    const QStringList CutAfterDitch{Ditch, Dig, Level, Fill};
    const TCase Cases[] = {
        {"copy, key, bill row", Level, false, TBy::Key, OnBill, CopyAfterDitch},
        {"copy, ribbon, bill row", Level, false, TBy::Ribbon, OnBill, CopyAfterDitch},
        {"copy, pop-up, bill row", Level, false, TBy::Menu, OnBill, CopyAfterDitch},
        {"copy, key, quota row", Level, false, TBy::Key, OnQuota, CopyAfterDitch},
        {"copy, ribbon, quota row", Level, false, TBy::Ribbon, OnQuota, CopyAfterDitch},
        {"copy, pop-up, quota row", Level, false, TBy::Menu, OnQuota, CopyAfterDitch},
        {"copy, key, blank row", Level, false, TBy::Key, OnBlank, CopyAtEnd},
        {"copy, ribbon, blank row", Level, false, TBy::Ribbon, OnBlank, CopyAtEnd},
        {"copy, pop-up, blank row", Level, false, TBy::Menu, OnBlank, CopyAtEnd},
        {"cut, key, bill row", Level, true, TBy::Key, OnBill, CutAfterDitch},
        {"cut, pop-up, quota row", Level, true, TBy::Menu, OnQuota, CutAfterDitch},
        {"cut, ribbon, blank row", Level, true, TBy::Ribbon, OnBlank, {Ditch, Dig, Fill, Level}},
        // A quota row pasted on the bill row joins its quota rows, below the one it takes
        // its number from.
        {"quota copied, pop-up, bill row", Dig, false, TBy::Menu, OnBill, {Level, Ditch, Dig, Dig, Fill}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_NO_FATAL_FAILURE(Reopen(Path));
        ASSERT_EQ(Named(Ditch)->ReadQuantity(), 7);
        ASSERT_NO_FATAL_FAILURE(Choose(Named(C.Taken)));
        Key(C.Cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        ASSERT_FALSE(SubItemClipBoard->IsEmpty());
        ASSERT_NO_FATAL_FAILURE(Choose(C.On == OnBill ? Named(Ditch) : C.On == OnQuota ? Named(Dig) : nullptr));
        ASSERT_NO_FATAL_FAILURE(Paste(C.By));
        EXPECT_EQ(Names(), C.After);
        EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
        for (int I = 0; Item(I); ++I)
            if (Item(I)->GetItemName() == Level)
                EXPECT_EQ(Item(I)->ReadQuantity(), 48);
        EXPECT_EQ(Named(Ditch)->ReadQuantity(), 7);
        EXPECT_EQ(Named(Ditch)->ReadCalcError(), ceCorrect);
        EXPECT_EQ(Named(Ditch)->StoredCalcExpression(), QStringLiteral("7{同定额}"));
        EXPECT_EQ(Named(Fill)->ReadQuantity(), 5);
        EXPECT_EQ(PrintQuestion(), QString());
    }
}

// A bill row whose quota row went takes nothing: it keeps its text, counts 0, is in error
// (its cell shows the error colour) and the print question names it, also after the
// file is saved and opened again. The quota pasted back below it gives it its number again.
TEST_F(PasteRoad, ABillRowWithoutItsQuotaIsAnErrorThePrintQuestionNames)
{
    const QString Path = WriteRoadProject();
    ASSERT_NO_FATAL_FAILURE(Reopen(Path));
    TQsSubItem *Ditch = Named(QStringLiteral("挖沟槽土方"));
    ASSERT_NO_FATAL_FAILURE(Choose(Named(QStringLiteral("人工挖沟槽"))));
    Key(Qt::Key_X, Qt::ControlModifier);
    ASSERT_EQ(Names(), (QStringList{QStringLiteral("平整场地"), QStringLiteral("挖沟槽土方"), QStringLiteral("回填方")}));
    EXPECT_EQ(Ditch->StoredCalcExpression(), QStringLiteral("7{同定额}"));
    EXPECT_EQ(Ditch->ReadQuantity(), 0);
    EXPECT_EQ(Ditch->ReadCalcError(), ceExprError);
    // Its expression cell takes the colour of an expression in error.
    EXPECT_EQ(CellColorKind(GridCellFacts(*Grid(), Col(QStringLiteral("ExprNotain")), HeadRow(Ditch), QStringLiteral("ExprNotain"))),
              ColorKind::ExprWrong.toString());
    const QString Named = QStringLiteral("【土方工程】010101003001 挖沟槽土方");
    EXPECT_TRUE(PrintQuestion().contains(Named)) << Messages.Texts().join(u'\n').toStdString();

    Messages.Answer({mrYes, mrOk});
    EXPECT_TRUE(Window->close());
    ASSERT_NO_FATAL_FAILURE(Reopen(Path));
    Ditch = this->Named(QStringLiteral("挖沟槽土方"));
    EXPECT_EQ(Ditch->StoredCalcExpression(), QStringLiteral("7{同定额}"));
    EXPECT_EQ(Ditch->ReadCalcError(), ceExprError);
    EXPECT_TRUE(PrintQuestion().contains(Named)) << Messages.Texts().join(u'\n').toStdString();
}

// After another program's copy every paste command, the key, the ribbon and the pop-up, for
// items and for sub-specs, says what the clipboard holds and pastes nothing of the book's.
TEST_F(PasteRoad, EveryPasteCommandAfterAnotherProgramsCopyPastesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Reopen(WriteRoadProject()));
    TQsSubItem *Fill = Named(QStringLiteral("回填方"));
    ASSERT_NO_FATAL_FAILURE(Choose(Fill->GetItem(0)));
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(Choose(Named(QStringLiteral("平整场地"))));
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(SubItemClipBoard->IsEmpty());
    ASSERT_FALSE(SubSpecClipBoard->IsEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("2.5\t4"));
    const QString Refused = QStringLiteral("剪贴板里是其他程序复制的内容“2.5 4”，不是计算书复制的子目，不能粘贴为子目。"
                                           "要把文字粘贴到单元格里，请先进入单元格编辑。");
    Project()->SetModified(false);
    for (const bool SubSpecs : {false, true})
        for (const TBy By : {TBy::Key, TBy::Ribbon, TBy::Menu}) {
            SCOPED_TRACE(testing::Message() << (SubSpecs ? "sub-specs " : "items ") << int(By));
            Messages.Clear();
            ASSERT_NO_FATAL_FAILURE(Choose(SubSpecs ? Fill->GetItem(0) : Named(QStringLiteral("挖沟槽土方"))));
            ASSERT_NO_FATAL_FAILURE(Paste(By, SubSpecs));
            EXPECT_EQ(Messages.Texts(), QStringList{Refused});
            EXPECT_EQ(Names().size(), 4);
            EXPECT_EQ(Fill->Count(), 2);
            EXPECT_EQ(Named(QStringLiteral("挖沟槽土方"))->Count(), 0);
            EXPECT_FALSE(Modified());
        }
}

} // namespace

namespace {

// Codes and names typed into the blank row keep what was typed: a quota code while the
// navigator shows the bill list is found in its own specialty, a bill code the library
// lacks makes a bill item, a name typed into 变量 defines the new item's symbol.
TEST_F(PasteRoad, WhatTheBlankRowTakesIsKept)
{
    ASSERT_NO_FATAL_FAILURE(Reopen(WriteRoadProject()));
    QComboBox *Specialties = Navigator->SpecialtyBox();
    ASSERT_GE(Specialties->findText(QStringLiteral("清单")), 0);
    Specialties->setCurrentIndex(Specialties->findText(QStringLiteral("清单")));
    const auto TypeIntoBlankRow = [&](const QString &Field, const QString &Text) {
        Key(Qt::Key_Escape);
        Click(Field, LastRow());
        ASSERT_TRUE(Grid()->EditorMode());
        Type(Text);
        Key(Qt::Key_Return);
    };

    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("ItemCode"), QStringLiteral("A1-1")));
    ASSERT_EQ(Names().size(), 5);
    EXPECT_EQ(Item(4)->GetItemName(), QStringLiteral("人工平整场地"));
    EXPECT_EQ(Item(4)->GetQuotaSpec(), QStringLiteral("建筑工程"));
    EXPECT_TRUE(Item(4)->IsQuota());

    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("ItemCode"), QStringLiteral("040205006")));
    ASSERT_EQ(Names().size(), 6);
    TQsSubItem *Marking = Item(5);
    EXPECT_TRUE(Marking->IsListing());
    EXPECT_EQ(Marking->GetItemCode(), QStringLiteral("040205006001"));
    EXPECT_EQ(Cell(QStringLiteral("ItemCode"), HeadRow(Marking)), QStringLiteral("040205006001"));
    // A second one takes the next serial; twelve digits keep the three typed.
    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("ItemCode"), QStringLiteral("040205006")));
    EXPECT_EQ(Item(6)->GetItemCode(), QStringLiteral("040205006002"));
    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("ItemCode"), QStringLiteral("040205007005")));
    EXPECT_TRUE(Item(7)->IsListing());
    EXPECT_EQ(Item(7)->GetItemCode(), QStringLiteral("040205007005"));
    // Neither another form of code: a quota row named by what was typed is left as before.
    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("ItemCode"), QStringLiteral("04020500")));
    EXPECT_TRUE(Item(8)->IsQuota());

    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("Symbol"), QStringLiteral("BW")));
    ASSERT_EQ(Names().size(), 10);
    EXPECT_EQ(Item(9)->GetSymbol(), QStringLiteral("BW"));
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
    // A name another item defines is refused there as in any other row.
    ASSERT_NO_FATAL_FAILURE(TypeIntoBlankRow(QStringLiteral("Symbol"), QStringLiteral("BW")));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("变量名 BW 已被定义，请重新指定变量名！")});
    EXPECT_EQ(Item(10)->GetSymbol(), QString());
    EXPECT_EQ(Item(9)->GetSymbol(), QStringLiteral("BW"));
}

// A rename of a symbol that other items read, and a delete of the item that defines it,
// name those items first; No keeps everything, Yes goes on.
TEST_F(PasteRoad, RenameAndDeleteNameTheUsersOfASymbolFirst)
{
    QString Path;
    {
        TQsDocument Doc;
        TQsProject *Built = Doc.GetProject();
        Built->SetName(QStringLiteral("砖墙"));
        TQsSubSection *Walls = AddSection(*Built, QStringLiteral("砌筑工程"));
        AddQuota(Walls, QStringLiteral("外墙"), QStringLiteral("12.5*3"), QStringLiteral("BW"));
        for (int I = 1; I <= 6; ++I)
            AddQuota(Walls, QStringLiteral("墙%1").arg(I), QStringLiteral("BW*%1").arg(I));
        TQsSubSection *Plaster = AddSection(*Built, QStringLiteral("装饰工程"));
        TQsSubItem *Coat = AddQuota(Plaster, QStringLiteral("抹灰"), QString());
        AddSubSpec(Coat, QStringLiteral("BW*2"));
        Recalculate(*Built);
        Path = Folder + QStringLiteral("砖墙.qsf");
        int NotSaved = 1;
        ASSERT_EQ(Doc.Save(Path, NotSaved), 0);
    }
    ASSERT_NO_FATAL_FAILURE(Reopen(Path));
    TQsSubItem *Wall = Item(0);
    const auto Rename = [&](const QString &Name) {
        Click(QStringLiteral("Symbol"), HeadRow(Wall));
        ASSERT_TRUE(Grid()->EditorMode());
        Key(Qt::Key_End);
        Key(Qt::Key_Home, Qt::ShiftModifier);
        Type(Name);
        Key(Qt::Key_Return);
        Key(Qt::Key_Escape);
    };
    const QString Users = QStringLiteral("【砌筑工程】墙1\r【砌筑工程】墙2\r【砌筑工程】墙3\r【砌筑工程】墙4\r【砌筑工程】墙5\r……共7项");

    Messages.Answer({mrNo});
    ASSERT_NO_FATAL_FAILURE(Rename(QStringLiteral("CW")));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("变量名 BW 被以下7项引用，改为 CW 后它们将无法计算：\r") + Users
                                            + QStringLiteral("\r是否仍要修改变量名？")});
    EXPECT_EQ(Wall->GetSymbol(), QStringLiteral("BW"));
    EXPECT_EQ(Cell(QStringLiteral("Symbol"), HeadRow(Wall)), QStringLiteral("BW"));
    EXPECT_EQ(Item(6)->ReadQuantity(), 225);
    // Only the letter case: the users still find it.
    Messages.Clear();
    ASSERT_NO_FATAL_FAILURE(Rename(QStringLiteral("bw")));
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
    EXPECT_EQ(Item(6)->ReadQuantity(), 225);

    Messages.Clear();
    Messages.Answer({mrNo});
    ASSERT_NO_FATAL_FAILURE(Choose(Wall));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("要删除的子目定义的变量名 bw 被以下7项引用，删除后它们将无法计算：\r")
                                            + Users + QStringLiteral("\r是否要删除子目/子规格！")});
    EXPECT_EQ(Names().size(), 7);

    Messages.Clear();
    Messages.Answer({mrYes});
    ASSERT_NO_FATAL_FAILURE(Rename(QStringLiteral("CW")));
    EXPECT_EQ(Messages.Texts().size(), 1);
    EXPECT_EQ(Wall->GetSymbol(), QStringLiteral("CW"));
    EXPECT_EQ(Item(6)->ReadCalcError(), ceExprError);
    // With no user left, the delete asks as it always did.
    Messages.Clear();
    Messages.Answer({mrYes});
    ASSERT_NO_FATAL_FAILURE(Choose(Wall));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("是否要删除子目/子规格！")});
    EXPECT_EQ(Names().size(), 6);
}

} // namespace

namespace {

// The bill list of an exported document as its reader sees it, the XML parsed: "清单 code
// name quantity" for each bill, "  定额 code name quantity" for each quota item under it. The
// tender bills give them as QDXM and DEXM, the exchange payload as Listing and Quota, the
// tender list as ITEM elements with LISTNO or QUOTACODE; a bill with neither code, name nor
// quota (an empty section's) is left out.
QStringList BillListOf(const QString &Xml)
{
    QDomDocument Document;
    QString Error;
    EXPECT_TRUE(Document.setContent(Xml, &Error)) << Error.toStdString();
    QStringList Lines;
    const auto Line = [&Lines](bool Bill, const QString &Code, const QString &Name, const QString &Quantity) {
        Lines << QStringLiteral("%1 %2 %3 %4").arg(Bill ? QStringLiteral("清单") : QStringLiteral("  定额"), Code, Name, Quantity);
    };
    const std::function<void(const QDomElement &)> Walk = [&](const QDomElement &Element) {
        const QString Tag = Element.tagName();
        const auto Text = [&Element](const char *Child) { return Element.firstChildElement(QString::fromLatin1(Child)).text(); };
        if (Tag == u"QDXM" || Tag == u"DEXM") {
            const bool Bill = Tag == u"QDXM";
            if (!Bill || !Element.attribute(QStringLiteral("XMBM")).isEmpty() || !Element.attribute(QStringLiteral("XMMC")).isEmpty()
                || !Element.firstChildElement(QStringLiteral("DEXM")).isNull())
                Line(Bill, Element.attribute(Bill ? QStringLiteral("XMBM") : QStringLiteral("DEBH")),
                     Element.attribute(QStringLiteral("XMMC")), Element.attribute(QStringLiteral("GCSL")));
        } else if (Tag == u"Listing" || Tag == u"Quota") {
            Line(Tag == u"Listing", Element.attribute(QStringLiteral("code")), Element.attribute(QStringLiteral("name")),
                 Element.attribute(QStringLiteral("qty")));
        } else if (Tag == u"ITEM" && !Element.firstChildElement(QStringLiteral("LISTNO")).isNull()) {
            Line(true, Text("LISTNO"), Text("LISTNAME"), Text("QUANTITY"));
        } else if (Tag == u"ITEM" && !Element.firstChildElement(QStringLiteral("QUOTACODE")).isNull()) {
            Line(false, Text("QUOTACODE"), Text("QUOTANAME"), Text("QUANTITY"));
        }
        for (QDomElement Child = Element.firstChildElement(); !Child.isNull(); Child = Child.nextSiblingElement())
            Walk(Child);
    };
    Walk(Document.documentElement());
    return Lines;
}

QStringList TenderBillList(const QByteArray &Written)
{
    return BillListOf(DecodeXmlDocument(Written));
}

QByteArray Bytes(const QString &Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// A bill code the library lacks, typed by hand with its name and quantity, stands in the
// bill list of the 2011 and the 2008 tender document with its quantity. A quota row that no
// bill item stands above is named before the export files it under 补充清单.
TEST_F(PasteRoad, AHandTypedBillCodeIsABillOfTheTender)
{
    ASSERT_NO_FATAL_FAILURE(Reopen(WriteRoadProject()));
    Click(QStringLiteral("ItemCode"), LastRow());
    Type(QStringLiteral("040205006"));
    Key(Qt::Key_Return);
    TQsSubItem *Marking = Item(4);
    ASSERT_NE(Marking, nullptr);
    Key(Qt::Key_Escape);
    Click(QStringLiteral("ItemName"), HeadRow(Marking));
    Type(QStringLiteral("标线 车道分界线"));
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    Click(QStringLiteral("ExprNotain"), HeadRow(Marking));
    Type(QStringLiteral("583.8"));
    Key(Qt::Key_Escape);
    ASSERT_EQ(Marking->GetItemName(), QStringLiteral("标线 车道分界线"));
    ASSERT_EQ(Marking->ReadQuantity(), 583.8);
    const QStringList Bills{QStringLiteral("清单 010101001001 平整场地 48"), QStringLiteral("清单 010101003001 挖沟槽土方 7"),
                            QStringLiteral("  定额 A1-4 人工挖沟槽 7"), QStringLiteral("清单 010103001001 回填方 5"),
                            QStringLiteral("清单 040205006001 标线 车道分界线 583.8")};
    for (const bool Guideline2011 : {true, false}) {
        SCOPED_TRACE(Guideline2011 ? "2011" : "2008");
        Messages.Clear();
        const QString Target = Folder + (Guideline2011 ? QStringLiteral("11.xml") : QStringLiteral("08.xml"));
        Main.SaveAnswers << Target;
        Window->Wiring()->ExportTenderList08(Guideline2011);
        EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("省站投标清单文件导出完毕！")});
        EXPECT_EQ(TenderBillList(Bytes(Target)), Bills);
    }

    // A quota inserted at the head of the sub-section (插入子目 with a library code): the
    // question names it, No writes nothing, Yes writes it under 补充清单.
    Window->Wiring()->AskCode = [](const QString &, const QString &, QString &Code) {
        Code = QStringLiteral("A1-1");
        return true;
    };
    // On a sub-spec row the insert goes to the top.
    ASSERT_NO_FATAL_FAILURE(Choose(Named(QStringLiteral("回填方"))->GetItem(0)));
    ASSERT_TRUE(Window->RunCommand(QStringLiteral("actInsertSubItem")));
    ASSERT_EQ(Item(0)->GetItemName(), QStringLiteral("人工平整场地"));
    const QString Question = QStringLiteral("以下定额子目前面没有清单子目，导出时将归入“补充清单”：\r【土方工程】A1-1 人工平整场地\r是否仍然导出？");
    for (const bool Guideline2011 : {true, false}) {
        SCOPED_TRACE(Guideline2011 ? "2011, quota at the head" : "2008, quota at the head");
        const QString Target = Folder + (Guideline2011 ? QStringLiteral("11b.xml") : QStringLiteral("08b.xml"));
        Messages.Clear();
        Messages.Answer({mrNo});
        Main.SaveAnswers = {Target};
        Window->Wiring()->ExportTenderList08(Guideline2011);
        EXPECT_EQ(Messages.Texts(), QStringList{Question});
        EXPECT_FALSE(QFile::exists(Target));
        Messages.Clear();
        Messages.Answer({mrYes});
        Window->Wiring()->ExportTenderList08(Guideline2011);
        EXPECT_EQ(Messages.Texts(), (QStringList{Question, QStringLiteral("省站投标清单文件导出完毕！")}));
        const QStringList List = TenderBillList(Bytes(Target));
        EXPECT_EQ(List, (QStringList{QStringLiteral("清单 B1 补充清单 0"), QStringLiteral("  定额 A1-1 人工平整场地 0")} + Bills));
    }
}

} // namespace

namespace {

// 插入子目 from the book's pop-up, by the mouse and by the keys, and the navigator's 插入 and
// 增加 (its pop-up, a double click in its 插入 mode): a new bill item inserted on a bill row or
// on its quota row goes before that bill row, a new quota on a bill row goes behind its quota
// row. Each bill keeps its quota and its quantity, in the window, in the file saved and
// opened again.
TEST_F(PasteRoad, AnInsertNeverPartsABillRowFromItsQuota)
{
    const QString Path = WriteRoadProject();
    const QString Level = QStringLiteral("平整场地"), Ditch = QStringLiteral("挖沟槽土方"),
                  Dig = QStringLiteral("人工挖沟槽"), Fill = QStringLiteral("回填方"), New = QStringLiteral("*");
    enum class TBy { MenuByMouse, MenuByKeys, LibraryMenu, LibraryDoubleClick, LibraryAppend };
    struct TCase
    {
        const char *Name;
        TBy By;
        bool Bill;
        QString On;
        QStringList After;   // the items by name, the new one as "*"
    };
    const QStringList BillBefore{Level, New, Ditch, Dig, Fill}, QuotaBehind{Level, Ditch, Dig, New, Fill};
    const TCase Cases[] = {
        {"bill, pop-up by mouse, bill row", TBy::MenuByMouse, true, Ditch, BillBefore},
        {"bill, pop-up by mouse, quota row", TBy::MenuByMouse, true, Dig, BillBefore},
        {"bill, pop-up by keys, quota row", TBy::MenuByKeys, true, Dig, BillBefore},
        {"quota, pop-up by keys, bill row", TBy::MenuByKeys, false, Ditch, QuotaBehind},
        {"quota, pop-up by mouse, bill row", TBy::MenuByMouse, false, Ditch, QuotaBehind},
        {"bill, library 插入, quota row", TBy::LibraryMenu, true, Dig, BillBefore},
        {"bill, library double click in 插入, quota row", TBy::LibraryDoubleClick, true, Dig, BillBefore},
        {"quota, library double click in 插入, bill row", TBy::LibraryDoubleClick, false, Ditch, QuotaBehind},
        {"quota, library 增加, bill row", TBy::LibraryAppend, false, Ditch, QuotaBehind},
    };
    const auto Layout = [this](const QList<TQsSubItem *> &Old) {
        QStringList Texts;
        for (int I = 0; Item(I); ++I)
            Texts << (Old.contains(Item(I)) ? Item(I)->GetItemName() : QStringLiteral("*"));
        return Texts;
    };
    // The navigator's grid row of a list item (the item grid) or of a quota (the guide).
    const auto LibraryGrid = [this](bool Bill) -> QAbstractItemView * {
        return Bill ? static_cast<QAbstractItemView *>(Navigator->ItemGrid()) : Navigator->GuideGrid();
    };
    const auto RowRect = [](QAbstractItemView *View) { return View->visualRect(View->model()->index(0, 0)); };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case on the book as written, saved to a file of its own.
        const QString CasePath = Folder + QStringLiteral("插入.qsf");
        QFile::remove(CasePath);
        ASSERT_TRUE(QFile::copy(Path, CasePath));
        ASSERT_NO_FATAL_FAILURE(Reopen(CasePath));
        Navigator->OnPutLibraryItem = [this](TLibraryItemCommand Command, TLibraryGridSource Source, bool DoubleClick) {
            PutNavigatorItem(Window.get(), *Navigator, Command, Source, DoubleClick);
        };
        QList<TQsSubItem *> Old;
        for (int I = 0; Item(I); ++I)
            Old << Item(I);
        ASSERT_NO_FATAL_FAILURE(Choose(Named(C.On)));
        const QString Code = C.Bill ? QStringLiteral("010101002") : QStringLiteral("A1-1");
        switch (C.By) {
        case TBy::MenuByMouse:
        case TBy::MenuByKeys: {
            // The input box asks for the code: typed over its proposal, then Enter.
            QsTest::WhenModal([Code](QWidget *Box) {
                auto *Edit = QsTest::Child<QLineEdit>(Box, "edtInput");
                ASSERT_NE(Edit, nullptr);
                Edit->selectAll();
                QsTest::TypeText(Edit, Code);
                QTest::keyClick(Edit, Qt::Key_Return);
            });
            QMenu *Menu = nullptr;
            if (C.By == TBy::MenuByMouse) {
                Menu = RightClick(Grid()->viewport(), Grid()->CellRect(Col(QStringLiteral("ItemName")), Grid()->Row()).center());
                ASSERT_NE(Menu, nullptr);
                ASSERT_TRUE(ClickEntry(Menu, QStringLiteral("插入子目")));
            } else {
                // The menu key: the window system's context-menu event at the focus widget's
                // cursor, then the arrow keys to the entry and Enter.
                QWidget *Focused = Focus();
                ASSERT_NE(Focused, nullptr);
                const QPoint At = Focused->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                QContextMenuEvent Event(QContextMenuEvent::Keyboard, At, Focused->mapToGlobal(At));
                QApplication::sendEvent(Focused, &Event);
                for (QWidget *Widget : QApplication::topLevelWidgets())
                    if (auto *Shown = qobject_cast<QMenu *>(Widget); Shown && Shown->isVisible())
                        Menu = Shown;
                ASSERT_NE(Menu, nullptr);
                for (int Step = 0; Step < Menu->actions().size() && !(Menu->activeAction() && Menu->activeAction()->text() == u"插入子目"); ++Step)
                    QTest::keyClick(Menu, Qt::Key_Down);
                ASSERT_NE(Menu->activeAction(), nullptr);
                ASSERT_EQ(Menu->activeAction()->text(), QStringLiteral("插入子目"));
                QTest::keyClick(Menu, Qt::Key_Return);
            }
            EXPECT_TRUE(QTest::qWaitFor([Menu] { return !Menu->isVisible(); }));
            break;
        }
        case TBy::LibraryMenu:
        case TBy::LibraryDoubleClick:
        case TBy::LibraryAppend: {
            QAbstractItemView *View = LibraryGrid(C.Bill);
            ASSERT_GE(View->model()->rowCount(), 1);
            QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, RowRect(View).center());
            if (C.By == TBy::LibraryMenu) {
                QMenu *Menu = RightClick(View->viewport(), RowRect(View).center());
                ASSERT_NE(Menu, nullptr);
                ASSERT_TRUE(ClickEntry(Menu, QStringLiteral("插入")));
                EXPECT_TRUE(QTest::qWaitFor([Menu] { return !Menu->isVisible(); }));
            } else {
                Navigator->findChild<QToolButton *>(C.By == TBy::LibraryAppend ? QStringLiteral("btnAppend")
                                                                               : QStringLiteral("btnInsert"))
                    ->click();
                QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, RowRect(View).center());
            }
            break;
        }
        }
        ASSERT_EQ(Names().size(), 5) << Messages.Texts().join(u'\n').toStdString();
        EXPECT_EQ(Layout(Old), C.After);
        TQsSubItem *Made = nullptr;
        for (int I = 0; Item(I); ++I)
            if (!Old.contains(Item(I)))
                Made = Item(I);
        ASSERT_NE(Made, nullptr);
        EXPECT_EQ(Made->IsListing(), C.Bill);
        // The grid stands on the new item.
        const auto *Current = dynamic_cast<TQsCalcExprBookRowItem *>(
            Grid()->DataProvider()->GetRowDataObj(Grid()->RowToDataRow(Grid()->Row())));
        EXPECT_EQ(Current ? Current->GetSubItem() : nullptr, Made);
        const QString MadeCode = Made->GetItemCode();
        // Every bill keeps its quantity; the quota row stays right below its bill row.
        const auto Check = [&] {
            EXPECT_EQ(Named(Level)->ReadQuantity(), 48);
            EXPECT_EQ(Named(Ditch)->StoredCalcExpression(), QStringLiteral("7{同定额}"));
            EXPECT_EQ(Named(Ditch)->ReadQuantity(), 7);
            EXPECT_EQ(Named(Ditch)->ReadCalcError(), ceCorrect);
            EXPECT_EQ(Named(Ditch)->GetNextRow(), Named(Dig));
            EXPECT_EQ(Named(Fill)->ReadQuantity(), 5);
            EXPECT_EQ(Cell(QStringLiteral("Quantity"), HeadRow(Named(Ditch))), QStringLiteral("7"));
        };
        Check();
        EXPECT_TRUE(Modified());
        ASSERT_TRUE(Window->Save());
        ASSERT_NO_FATAL_FAILURE(Reopen(CasePath));
        EXPECT_EQ(Names().size(), 5);
        Old.clear();
        for (int I = 0; Item(I); ++I)
            if (Item(I)->GetItemCode() != MadeCode)
                Old << Item(I);
        EXPECT_EQ(Layout(Old), C.After);
        Check();
        EXPECT_EQ(PrintQuestion(), QString());
    }
}

} // namespace

namespace {

// A quota item at the head of the sub-section, which no bill item stands above: every export
// that files it under a bill of its own names it first, with one question. No writes nothing
// and opens no dialog; Yes writes the document, which reads back with every item and
// quantity of the book.
TEST_F(PasteRoad, EveryExportNamesTheQuotaItemsItFilesUnderABillOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Reopen(WriteRoadProject()));
    // 插入子目 on a sub-spec row puts the quota at the top; its expression typed in.
    Window->Wiring()->AskCode = [](const QString &, const QString &, QString &Code) {
        Code = QStringLiteral("A1-1");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(Choose(Named(QStringLiteral("回填方"))->GetItem(0)));
    ASSERT_TRUE(Window->RunCommand(QStringLiteral("actInsertSubItem")));
    TQsSubItem *Head = Item(0);
    ASSERT_EQ(Head->GetItemCode(), QStringLiteral("A1-1"));
    Key(Qt::Key_Escape);
    Click(QStringLiteral("ExprNotain"), HeadRow(Head));
    Type(QStringLiteral("2.5"));
    Key(Qt::Key_Escape);
    ASSERT_EQ(Head->ReadQuantity(), 2.5);

    const auto Question = [](const char *Bill) {
        return QStringLiteral("以下定额子目前面没有清单子目，导出时将归入%1：\r【土方工程】A1-1 人工平整场地\r是否仍然导出？")
            .arg(QString::fromUtf8(Bill));
    };
    const QString Supplement = Question("“补充清单”"), Nameless = Question("一个没有编号和名称的清单");
    const QStringList Bills{QStringLiteral("清单 010101001001 平整场地 48"), QStringLiteral("清单 010101003001 挖沟槽土方 7"),
                            QStringLiteral("  定额 A1-4 人工挖沟槽 7"), QStringLiteral("清单 010103001001 回填方 5")};
    const QString HeadQuota = QStringLiteral("  定额 A1-1 人工平整场地 2.5");
    // The exchange file's payload and the tender list, deciphered and inflated as their
    // readers do.
    const auto Exchange = [](const QByteArray &Written) {
        QDomDocument File;
        EXPECT_TRUE(File.setContent(Written));
        QString Payload;
        for (QDomNode Node = File.documentElement().firstChild(); !Node.isNull(); Node = Node.nextSibling())
            if (Node.isCDATASection())
                Payload = Node.toCDATASection().data();
        TEnCryption Cipher;
        Cipher.InitKey(TCipherKeyKind::ckExchangeFile);
        return BillListOf(QString::fromUtf8(DecompressString(Cipher.DecodeString(Payload))));
    };
    const auto TenderList = [](const QByteArray &Written) {
        TEnCryption Cipher;
        Cipher.InitKey(TCipherKeyKind::ckTenderList);
        return BillListOf(DecodeXmlDocument(DecompressString(Cipher.DecodeString(QString::fromLatin1(Written)))));
    };
    struct TCase
    {
        const char *Name;
        std::function<void()> Run;
        QString File, Asked, Done;
        std::function<QStringList(const QByteArray &)> Read;
        QStringList Expected;
    };
    const auto Command = [this](const char *Name) { return [this, Name] { Window->RunCommand(QString::fromLatin1(Name)); }; };
    const TCase Cases[] = {
        {"2005", Command("AcExportSZTBList06"), QStringLiteral("05.xml"), Nameless, QStringLiteral("省站投标清单文件导出完毕！"),
         TenderBillList, QStringList{QStringLiteral("清单   0"), HeadQuota} + Bills},
        {"2008", Command("AcExportSZTBList08"), QStringLiteral("08.xml"), Supplement, QStringLiteral("省站投标清单文件导出完毕！"),
         TenderBillList, QStringList{QStringLiteral("清单 B1 补充清单 0"), HeadQuota} + Bills},
        // The ribbon's 2011 export runs this.
        {"2011", [this] { Window->Wiring()->ExportTenderList08(true); }, QStringLiteral("11.xml"), Supplement,
         QStringLiteral("省站投标清单文件导出完毕！"), TenderBillList, QStringList{QStringLiteral("清单 B1 补充清单 0"), HeadQuota} + Bills},
        {"exchange", Command("actExportQHJHWJ"), QStringLiteral("交换.ss"), Supplement, QStringLiteral("启衡工程信息交换文件导出完毕！"),
         Exchange,
         QStringList{QStringLiteral("清单 B1 补充清单 "), HeadQuota, QStringLiteral("清单 010101001001 平整场地 48"),
                     QStringLiteral("清单 010101003001 挖沟槽土方 7"), QStringLiteral("  定额 A1-4 人工挖沟槽 7"),
                     QStringLiteral("清单 010103001001 回填方 5")}},
        {"tender list", Command("AcExportZBListing"), QStringLiteral("招标.sl"), Nameless, QStringLiteral("招标清单文件导出完毕！"),
         TenderList, QStringList{QStringLiteral("清单   "), HeadQuota} + Bills},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Target = Folder + C.File;
        Messages.Clear();
        Messages.Answer({mrNo});
        const qsizetype Dialogs = Main.DialogProposals.size();
        Main.SaveAnswers = {Target};
        C.Run();
        EXPECT_EQ(Messages.Texts(), QStringList{C.Asked});
        EXPECT_EQ(Main.DialogProposals.size(), Dialogs);
        EXPECT_FALSE(QFile::exists(Target));

        Messages.Clear();
        Messages.Answer({mrYes});
        C.Run();
        EXPECT_EQ(Messages.Texts(), (QStringList{C.Asked, C.Done}));
        ASSERT_TRUE(QFile::exists(Target));
        EXPECT_EQ(C.Read(Bytes(Target)), C.Expected);
    }
    // A bill inserted on it heads it, and no export asks any more.
    Window->Wiring()->AskCode = [](const QString &, const QString &, QString &Code) {
        Code = QStringLiteral("010101002");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(Choose(Head));
    ASSERT_TRUE(Window->RunCommand(QStringLiteral("actInsertSubItem")));
    ASSERT_TRUE(Item(0)->IsListing());
    ASSERT_EQ(Item(1), Head);
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Messages.Clear();
        Main.SaveAnswers = {Folder + QStringLiteral("b") + C.File};
        C.Run();
        EXPECT_EQ(Messages.Texts(), QStringList{C.Done});
    }
}

} // namespace
