/*
 * Runs the main window's commands by name, as the ribbon would, and checks what each leaves in the
 * model, the grids, the files on disk and the message boxes. A test builds a project file, opens
 * it through the window, triggers a command and then reads the result back, often through a second
 * document or settings table so that memory cannot stand in for the disk. Commands that open a
 * dialog do not return until it closes, so box answers and dialog handlers are set up before the
 * trigger. The two fixtures share one window pointer; the second adds a project whose quantities
 * are rounded by a precision rule.
 */
#include "tstMainFixture.h"

#include "fmCalcStyle.h"
#include "fmColorDefine.h"
#include "fmModiPrecisions.h"
#include "fmSysPrecisions.h"
#include "fmDefParam.h"
#include "fmFeedback.h"
#include "fmPreview.h"
#include "fmPrjSurvey.h"
#include "tstQsModalDriver.h"
#include "fmProject.h"
#include "fmWorkBook.h"
#include "unQsProjectWiring.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unPlatformPaths.h"
#include "unQsClipBoard.h"
#include "unQsDocument.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "UnQsColorList.h"
#include "unQsPrecisionlist.h"
#include "unRuleBranch.h"
#include "unQsStbFile.h"
#include "unQsSubSectionList.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkCellList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"

#include "CorvexGrid.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTabWidget>

namespace {

// The result keeps the order of Names, so a list it is compared with has to be written in that
// order too. A name the window has no command for is left out just like a disabled one.
QStringList Enabled(const TfrmMain &Window, const QStringList &Names)
{
    QStringList On;
    for (const QString &Name : Names)
        if (QAction *Action = Window.Command(Name); Action && Action->isEnabled())
            On << Name;
    return On;
}

// Looked up through the window on each call, so the result belongs to the project the window holds
// at that moment.
TQsSubSection *FirstSection(TfrmProject *Window)
{
    return Window->GetProject()->GetSections()->Section(0);
}

// A hidden column and a field the grid does not have both give false. A check that a column is
// hidden therefore means something only together with one that sees the same field visible, as the
// audit tests do for PreQuantity and Differential.
bool ColumnVisible(TCorvexGrid *Grid, const QString &Field)
{
    for (int I = 0; I < Grid->Columns()->Count(); ++I)
        if (Grid->Columns()->GetColumn(I)->FieldName() == Field)
            return Grid->Columns()->GetColumn(I)->Visible();
    return false;
}

// Clicks a cell, opens its editor with F2, types Text over what it holds and Enter, as a
// user does.
void TypeIntoCell(TCorvexGrid *Grid, int Col, int Row, const QString &Text)
{
    // The click goes to the viewport because CellRect is used in its coordinates; the keys that
    // follow go to the grid itself, which opens the editor.
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->CellRect(Col, Row).center());
    QTest::keyClick(Grid, Qt::Key_F2);
    QLineEdit *editor = Grid->InplaceEditor();
    // A fatal assertion leaves just the function it stands in, and GoogleTest allows it only where
    // nothing is returned. The helper is void for that reason, and the calling test runs on after
    // a failure here.
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QsTest::TypeText(editor, Text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Types into the value cell of Key of the settings dialog's first page.
void TypeSetting(TfrmDefParam *Dialog, const char *Key, const QString &Text)
{
    // The row is found by the setting's key, so the tests do not depend on the order of the
    // settings. Page 0 has to be the same in the lookup and in the grid typed into; column 2 holds
    // the value.
    const int row = Dialog->RowOfKey(0, QString::fromLatin1(Key));
    ASSERT_GE(row, 0) << Key;
    TypeIntoCell(Dialog->PageGrid(0), 2, row, Text);
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray FileBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the value from the file with a table of its own, not from the settings the running program
// holds. The conditions run in order: the file must load, then the record set must exist, and only
// then is the value asked for. A failure at any step gives "(none)", which differs from every
// value the tests expect.
QString StoredSetting(const QString &Path, const QString &Key)
{
    TQsStbFile file;
    QVariant value;
    if (file.LoadFromFile(Path) != 0 || !file.FindRecordSet(SettingsRecordSet.toString()) ||
        file.FindRecordSet(SettingsRecordSet.toString())->GetPropValue(Key, value) != 0)
        return QStringLiteral("(none)");
    return value.toString();
}

// Tests call OpenOne or Start first, since Window is null until then. OnFirstItem uses Window as
// well, so it can only follow them.
class MainCommandsTest : public MainWindowTest
{
protected:
    // The function returns a value, so it can report a missing project window but not stop the
    // test there.
    TfrmProject *OpenOne()
    {
        Window = Start();
        Window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲")));
        TfrmProject *Project = Window->ActiveProject();
        EXPECT_NE(Project, nullptr);
        // QAction ignores trigger() while it is disabled. The states are therefore brought up to
        // date with the new project window here, before a test triggers its first command.
        Window->UpdateActions();
        return Project;
    }
    // The book's current row on the first row of the first item.
    void OnFirstItem(TfrmProject *Project)
    {
        // The view answers with a data row, while SetRow counts the grid's own rows, so the index
        // goes through DataRowToRow. Passed on directly it would select a different row wherever
        // the two counts differ.
        const int Row = Project->CalcBookView()->FirstExprRowIndex(FirstSection(Project)->Row(0));
        ASSERT_GE(Row, 0);
        Project->cvgCalcBook->SetRow(Project->cvgCalcBook->DataRowToRow(Row));
        Window->UpdateActions();
    }

    // Not owned: FMain holds the window. After FMain.reset() this pointer is stale until Start()
    // or OpenOne() sets it again.
    TfrmMain *Window = nullptr;
};

// The idle rule: which commands are on with no window, with a project window, in audit mode
// and while the audit's first initialisation is still to come.
TEST_F(MainCommandsTest, TheIdleRuleFollowsTheWindowAndItsAudit)
{
    // The probe mixes commands that need no project, commands that need one and the three audit
    // commands. dxPaste appears in no expected list, so it has to stay off in every case, as
    // nothing has been copied.
    const QStringList Names = {"AcSaveQsFile", "AcPrint",        "actAutoCalc",       "acCopyObject",
                               "actMoveUp",    "actVerWidth",    "AcPrjSurvey",       "dxBarSubItem5",
                               "dxPaste",      "actEnterIndicator", "actExitIndicator", "actResetIndicator",
                               "actSystemPrecision", "AcOpenQsFile", "actColorDefine"};
    // These eight are on in every case with a project. They stand in the order they have in Names,
    // because the comparison below is one of ordered lists.
    const QStringList WithWindow = {"AcSaveQsFile", "AcPrint",     "actAutoCalc", "acCopyObject", "actMoveUp",
                                    "actVerWidth",  "AcPrjSurvey", "dxBarSubItem5"};
    struct TCase
    {
        const char *Name;
        std::function<void(TfrmProject *)> Prepare;   // null: no window
        QStringList On;
    };
    // With the initialisation pending, entering audit is on and resetting is off. Once
    // initialised, both are on. In audit mode the exit command takes the place of the enter
    // command, and reset stays on. The null Prepare of the first case makes an empty
    // std::function, which tests false and selects the start without a project.
    const TCase Cases[] = {
        {"no window", nullptr, {"AcOpenQsFile", "actColorDefine"}},
        {"a project, audit still to be initialised",
         [](TfrmProject *P) { P->Wiring()->SetAuditInitPending(true); },
         WithWindow + QStringList{"actEnterIndicator", "actSystemPrecision", "AcOpenQsFile", "actColorDefine"}},
        {"a project, audit initialised",
         [](TfrmProject *P) { P->Wiring()->SetAuditInitPending(false); },
         WithWindow + QStringList{"actEnterIndicator", "actResetIndicator", "actSystemPrecision", "AcOpenQsFile",
                                  "actColorDefine"}},
        {"in audit mode",
         [](TfrmProject *P) {
             P->Wiring()->SetAuditInitPending(false);
             P->SetAuditMode(true);
         },
         WithWindow + QStringList{"actExitIndicator", "actResetIndicator", "actSystemPrecision", "AcOpenQsFile",
                                  "actColorDefine"}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The window of the case before is destroyed first, so no open project or audit state
        // carries over into the next case.
        FMain.reset();
        if (Case.Prepare) {
            TfrmProject *Project = OpenOne();
            Case.Prepare(Project);
        } else {
            Window = Start();
        }
        // OpenOne updated the states before Prepare changed the audit flags, so the idle rule has
        // to run once more to see them.
        Window->UpdateActions();
        QStringList Expected;
        for (const QString &Name : Case.On)
            Expected << Name;
        // Comparing whole lists catches a command that is wrongly on as well as one that is
        // wrongly off.
        EXPECT_EQ(Enabled(*Window, Names), Expected);
    }
}

// The first section starts with one item: copy and paste make it two, cut makes it one again, and
// the refused paste at the end leaves it at one. The paste menu has to open from the copy itself,
// with no call of UpdateActions in between.
TEST_F(MainCommandsTest, CopyAndCutGoToTheActiveWindowAndOpenThePaste)
{
    TfrmProject *Project = OpenOne();
    OnFirstItem(Project);
    EXPECT_FALSE(Window->Command(QStringLiteral("dxPaste"))->isEnabled());
    Window->Command(QStringLiteral("acCopyObject"))->trigger();
    EXPECT_FALSE(SubItemClipBoard->IsEmpty());
    EXPECT_TRUE(Window->Command(QStringLiteral("dxPaste"))->isEnabled());
    Window->Command(QStringLiteral("acPasteSubItem"))->trigger();
    EXPECT_EQ(FirstSection(Project)->Count(), 2);
    EXPECT_TRUE(Project->GetProject()->GetModified());

    Window->Command(QStringLiteral("acCutObject"))->trigger();
    EXPECT_EQ(FirstSection(Project)->Count(), 1);
    // Another program's copy since: the ribbon's 粘贴子目 says so and pastes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("平整场地"));
    // The cut just above left an item to paste, so the unchanged count shows that newer text on
    // the system clipboard takes precedence over the program's own. Clearing the boxes here makes
    // the count of one below refer to this paste alone.
    FMessages.Clear();
    Window->UpdateActions();
    Window->Command(QStringLiteral("acPasteSubItem"))->trigger();
    EXPECT_EQ(FirstSection(Project)->Count(), 1);
    EXPECT_EQ(FMessages.Texts().size(), 1);
    EXPECT_TRUE(FMessages.Texts().value(0).contains(QStringLiteral("其他程序复制的内容“平整场地”")))
        << FMessages.Texts().join(u'\n').toStdString();
    // The quota row is there to locate, and an expression cell takes a remark.
    OnFirstItem(Project);
    EXPECT_TRUE(Window->Command(QStringLiteral("actLocateDE"))->isEnabled());
    // Locating a quota works from the book page. With the inventory page in front the command has
    // to go off, although the current row of the book is still the same.
    Project->pgProject->setCurrentWidget(Project->CvgInvetory);
    Window->UpdateActions();
    EXPECT_FALSE(Window->Command(QStringLiteral("actLocateDE"))->isEnabled());
}

// 剪切 and 粘贴 of an item that takes its quantity from a work book move the book along:
// in the other sub-section the item still opens its book, whose sheet generates into the
// item's new place, and the saved file keeps the book with the item.
TEST_F(MainCommandsTest, CutAndPasteTakeTheItemsWorkBookAlong)
{
    Window = Start();
    // The callback fills the model before the file is written, so the window opens a project that
    // already has the book and its link. The 2 asks for a second section, which the paste needs as
    // its target.
    Window->OpenProjectFile(MakeProject(QStringLiteral("book.qsf"), QStringLiteral("戊"), 2, [](TQsProject *P) {
        TQsSubItem *Item = P->GetSections()->Section(0)->Row(0);
        Item->SetItemName(QStringLiteral("独立基础"));
        Item->SetCalcExpression(QStringLiteral("23.23+5.18"));
        auto *Book = new TQsWorkBook();
        Book->SetOwner(P->GetWorkBookList());
        P->GetWorkBookList()->Add(Book);
        // The default book supplies the sheet, columns and rows filled in below, so it is
        // initialised before they are asked for.
        Book->InitDefaultBook();
        TQsWorkSheet *Sheet = Book->GetFirstSheet();
        Sheet->SetName(QStringLiteral("J1"));
        Sheet->GetWorkColList()->Column(4)->SetExpr(QStringLiteral("[参数1]*[参数2]*[参数3]*12"));
        // Each row of cells goes into columns 1 to 3, and column 4 multiplies them by 12:
        // 2.2*2.2*0.4*12 = 23.232 and 1.2*1.2*0.3*12 = 5.184. Rounded row by row they are 23.23
        // and 5.18, which add up to the 28.41 expected below and match the item's expression.
        // Rounding just the sum, 28.416, would give 28.42.
        const char *const Cells[2][3] = {{"2.2", "2.2", "0.4"}, {"1.2", "1.2", "0.3"}};
        for (int R = 0; R < 2; ++R)
            for (int K = 0; K < 3; ++K)
                Sheet->GetWorkRowList()->Row(R)->GetWorkCellList()->SetCellExpr(K + 1, QString::fromLatin1(Cells[R][K]));
        Book->LinkItem(Item);
    }));
    TfrmProject *Project = Window->ActiveProject();
    ASSERT_NE(Project, nullptr);
    Window->UpdateActions();
    TQsProject *Model = Project->GetProject();
    TQsSubSection *Walls = Model->GetSections()->Section(1);

    OnFirstItem(Project);
    Window->Command(QStringLiteral("acCutObject"))->trigger();
    ASSERT_EQ(FirstSection(Project)->Count(), 0);
    // The tree's node of 分部2, as a click chooses it; the paste goes below its item.
    QTreeWidgetItem *Node = nullptr;
    for (QTreeWidgetItemIterator It(Project->tvSubSection); *It && !Node; ++It)
        if ((*It)->text(0).contains(QStringLiteral("分部2")))
            Node = *It;
    ASSERT_NE(Node, nullptr);
    // Changing the current node has to switch the book to that section, which the next assertion
    // confirms before a row of Walls is looked up in the view.
    Project->tvSubSection->setCurrentItem(Node);
    ASSERT_EQ(Project->ShownSubSection(), Walls);
    Project->cvgCalcBook->SetRow(Project->cvgCalcBook->DataRowToRow(Project->CalcBookView()->FirstExprRowIndex(Walls->Row(0))));
    Window->UpdateActions();
    Window->Command(QStringLiteral("acPasteSubItem"))->trigger();
    ASSERT_EQ(Walls->Count(), 2);
    TQsSubItem *Moved = Walls->Row(1);
    EXPECT_EQ(Moved->GetItemName(), QStringLiteral("独立基础"));
    // A count of one covers both mistakes: a book lost with the cut, and a second one made by the
    // paste.
    ASSERT_EQ(Model->GetWorkBookList()->Count(), 1);
    EXPECT_EQ(Moved->GetWorkBook(), Model->GetWorkBookList()->GetBook(0));

    // F2 on the moved item's work book cell opens its sheet; 不含子规格 puts the generated
    // item where the moved one stands.
    QString Shown;
    // The handler runs while the key press below is still inside the modal editor, so it is
    // registered beforehand. It passes the sheet name out through Shown; if no editor opens, Shown
    // stays empty and the check for "J1" fails. The Yes is queued here for the box that generating
    // the item brings up.
    QsTest::WhenModal([&](QWidget *W) {
        auto *Editor = qobject_cast<TfrmWorkBook *>(W);
        ASSERT_NE(Editor, nullptr);
        Shown = Editor->edtWorkSheetName->text();
        FMessages.Answer({mrYes});
        Editor->actGenSubItemWithoutSubspec->trigger();
    });
    auto *Grid = Project->cvgCalcBook;
    // The column is searched by field name instead of a fixed position. If none matches, the
    // cursor stays where it was and the assertion on CurrentField stops the test before F2 is sent
    // to a wrong cell.
    for (int Col = 0; Col < Grid->ColCount(); ++Col)
        if (Grid->FieldOfCol(Col) == u"WorkBook")
            Grid->SetCol(Col);
    ASSERT_EQ(Grid->CurrentField(), QStringLiteral("WorkBook"));
    Project->cvgCalcBook->setFocus();
    QTest::keyClick(Project->cvgCalcBook, Qt::Key_F2);
    EXPECT_EQ(Shown, QStringLiteral("J1"));
    // Still two items: the generated one has replaced the moved one and was not added beside it.
    // The wall in row 0 is untouched.
    ASSERT_EQ(Walls->Count(), 2);
    EXPECT_EQ(Walls->Row(0)->GetItemName(), QStringLiteral("砖墙"));
    EXPECT_EQ(Walls->Row(1)->GetItemName(), QStringLiteral("J1结果1"));
    EXPECT_DOUBLE_EQ(Walls->Row(1)->GetQuantity(), 28.41);

    Window->Command(QStringLiteral("AcSaveQsFile"))->trigger();
    EXPECT_FALSE(Model->GetModified());
    // A separate document loads the saved file, so nothing checked from here on is shared with the
    // open window.
    TQsDocument Reread;
    ASSERT_EQ(Reread.LoadFromFile(Path(QStringLiteral("book.qsf"))), 0);
    TQsProject *Read = Reread.GetProject();
    ASSERT_EQ(Read->GetWorkBookList()->Count(), 1);
    TQsWorkBook *Book = Read->GetWorkBookList()->GetBook(0);
    ASSERT_EQ(Book->LinkedItemCount(), 1);
    // The link has to lead to the item object of the re-read project in its new place, second row
    // of the second section, not merely to an item of the same name.
    EXPECT_EQ(Book->GetLinkedItem(0), Read->GetSections()->Section(1)->Row(1));
    EXPECT_EQ(Book->GetFirstSheet()->GetName(), QStringLiteral("J1"));
    Book->Calculate();
    EXPECT_DOUBLE_EQ(Book->GetColumnSum(QStringLiteral("结果1")), 28.41);
    EXPECT_EQ(Read->GetSections()->Section(0)->Count(), 0);
}

// A row moved into another book that defines its symbol already (books name their areas
// alike): the book's own row keeps the name, the moved row defines nothing, and the user is
// told so rather than finding the name gone.
TEST_F(MainCommandsTest, AMoveIntoABookThatDefinesTheSymbolSaysTheNameStaysThere)
{
    // Returns a callback for MakeProject. It copies just the pointer to the expression, which is
    // sound because the callers pass string literals, and those live as long as the program. Both
    // projects get the symbol MMJ with different expressions, so their rows can be told apart
    // later.
    const auto door = [](const char *Expression) {
        return [Expression](TQsProject *Project) {
            TQsSubItem *row = Project->GetSections()->Section(0)->Row(0);
            row->SetCalcExpression(QString::fromLatin1(Expression));
            row->SetSymbol(QStringLiteral("MMJ"));
        };
    };
    Window = Start();
    const QString from = MakeProject(QStringLiteral("a.qsf"), QStringLiteral("甲"), 1, door("0.9*2.1"));
    const QString into = MakeProject(QStringLiteral("b.qsf"), QStringLiteral("乙"), 1, door("1*2"));
    Window->OpenProjectFile(from);
    Window->OpenProjectFile(into);
    // The project opened last is the active one, so the target window is noted before the source
    // is brought forward.
    TfrmProject *target = Window->ActiveProject();
    Window->ActivateProjectWindow(from);
    TfrmProject *source = Window->ActiveProject();
    ASSERT_NE(source, target);
    OnFirstItem(source);
    Window->Command(QStringLiteral("acCutObject"))->trigger();
    ASSERT_EQ(FirstSection(source)->Count(), 0);

    Window->ActivateProjectWindow(into);
    ASSERT_EQ(Window->ActiveProject(), target);
    OnFirstItem(target);
    FMessages.Clear();
    Window->Command(QStringLiteral("acPasteSubItem"))->trigger();
    ASSERT_EQ(FirstSection(target)->Count(), 2);
    TQsSubItem *own = nullptr;
    TQsSubItem *moved = nullptr;
    // The test does not assume which row the paste lands on. The conditional picks the variable to
    // assign: the row with 1*2 goes to own, the other to moved. If both rows went the same way,
    // one pointer would stay null and the assertion after the loop would catch it.
    for (int r = 0; r < 2; ++r)
        (FirstSection(target)->Row(r)->GetCalcExpression() == QStringLiteral("1*2") ? own : moved) = FirstSection(target)->Row(r);
    ASSERT_TRUE(own && moved);
    EXPECT_EQ(own->GetSymbol(), QStringLiteral("MMJ"));
    EXPECT_EQ(moved->GetSymbol(), QString());
    // 0.9*2.1 = 1.89: the row loses its symbol but keeps its expression and quantity.
    EXPECT_DOUBLE_EQ(moved->GetQuantity(), 1.89);
    ASSERT_EQ(FMessages.Texts().size(), 1) << FMessages.Texts().join(u'|').toStdString();
    EXPECT_TRUE(FMessages.Texts().first().contains(QStringLiteral("变量名 MMJ"))) << FMessages.Texts().first().toStdString();
}

// Entering audit asks about the quantities only while the initialisation is pending. Yes copies
// the item's quantity of 6 and confirms in a second box; No, or nothing pending, leaves "0". All
// three cases enter audit mode, show the audit columns and mark the project modified.
TEST_F(MainCommandsTest, EnteringAuditCopiesQuantitiesOnlyWhenAskedFor)
{
    struct TCase
    {
        const char *Name;
        bool Pending;
        QList<int> Answers;
        QStringList Asked;
        QString PreQuantity;   // of the first item, stored as "0" until copied
    };
    const TCase Cases[] = {
        {"pending, Yes", true, {mrYes, mrOk},
         {"当前工程进入审核状态，是否进行统一审前量？", "已将整个工程的审前量设置为工程中的量。"}, "6"},
        {"pending, No", true, {mrNo}, {"当前工程进入审核状态，是否进行统一审前量？"}, "0"},
        {"not pending", false, {}, {}, "0"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FMain.reset();
        TfrmProject *Project = OpenOne();
        Project->Wiring()->SetAuditInitPending(Case.Pending);
        // Cleared so that the modified flag checked below can only come from the command.
        Project->GetProject()->SetModified(false);
        FMessages.Clear();
        for (int Answer : Case.Answers)
            FMessages.Answer({Answer});
        Window->Command(QStringLiteral("actEnterIndicator"))->trigger();
        QStringList Expected;
        for (const QString &Text : Case.Asked)
            Expected << Text;
        EXPECT_EQ(FMessages.Texts(), Expected);
        EXPECT_TRUE(Project->GetAuditMode());
        EXPECT_TRUE(ColumnVisible(Project->cvgCalcBook, QStringLiteral("PreQuantity")));
        EXPECT_TRUE(ColumnVisible(Project->CvgInvetory, QStringLiteral("Differential")));
        EXPECT_EQ(FirstSection(Project)->Row(0)->GetPreQuantity(), Case.PreQuantity);
        EXPECT_TRUE(Project->GetProject()->GetModified());
        // UpdateActions is not called after the trigger, so the command itself has to leave the
        // enter and exit commands in their new states.
        EXPECT_FALSE(Window->Command(QStringLiteral("actEnterIndicator"))->isEnabled());
        EXPECT_TRUE(Window->Command(QStringLiteral("actExitIndicator"))->isEnabled());
    }
}

// Leaving audit hides the columns but keeps the copied quantities; resetting is what clears them.
// The value therefore reads "6" after the exit, still "6" after a reset answered with No, and "0"
// after one answered with Yes.
TEST_F(MainCommandsTest, ExitAndResetLeaveAudit)
{
    TfrmProject *Project = OpenOne();
    // Out of audit mode the audit columns do not show.
    EXPECT_FALSE(ColumnVisible(Project->cvgCalcBook, QStringLiteral("PreQuantity")));
    EXPECT_FALSE(ColumnVisible(Project->CvgInvetory, QStringLiteral("Differential")));
    Project->Wiring()->SetAuditInitPending(true);
    FMessages.Answer({mrYes, mrOk});
    Window->Command(QStringLiteral("actEnterIndicator"))->trigger();
    Window->Command(QStringLiteral("actExitIndicator"))->trigger();
    EXPECT_FALSE(Project->GetAuditMode());
    EXPECT_FALSE(ColumnVisible(Project->cvgCalcBook, QStringLiteral("PreQuantity")));
    EXPECT_EQ(FirstSection(Project)->Row(0)->GetPreQuantity(), QStringLiteral("6"));

    // Reset asks, clears every pre-quantity and marks the initialisation pending again.
    FMessages.Clear();
    FMessages.Answer({mrNo});
    Window->Command(QStringLiteral("actResetIndicator"))->trigger();
    EXPECT_EQ(FirstSection(Project)->Row(0)->GetPreQuantity(), QStringLiteral("6"));
    FMessages.Answer({mrYes, mrOk});
    Window->Command(QStringLiteral("actResetIndicator"))->trigger();
    // The boxes of both reset attempts are collected here: the question answered with No, the same
    // question answered with Yes, and the confirmation that only the second attempt reaches.
    EXPECT_EQ(FMessages.Texts(), (QStringList{QStringLiteral("重置审核将清空整个工程的审前量，是否继续？"),
                                              QStringLiteral("重置审核将清空整个工程的审前量，是否继续？"),
                                              QStringLiteral("已将整个工程的审前量清空。")}));
    EXPECT_EQ(FirstSection(Project)->Row(0)->GetPreQuantity(), QStringLiteral("0"));
    EXPECT_TRUE(Project->Wiring()->GetAuditInitPending());
    // With the initialisation pending again the idle rule turns the reset command off, as in the
    // first test's pending case.
    Window->UpdateActions();
    EXPECT_FALSE(Window->Command(QStringLiteral("actResetIndicator"))->isEnabled());
}

TEST_F(MainCommandsTest, TheExpressionWidthCommandsAndRecalculation)
{
    TfrmProject *Project = OpenOne();
    Project->GetProject()->SetModified(false);
    Window->Command(QStringLiteral("actHorWidth"))->trigger();
    // The width has to arrive in two places, the project, which stores it and becomes modified,
    // and the view, which draws with it.
    EXPECT_EQ(Project->GetProject()->GetCalcBookColWidth()->ExprNotainWidth, 498);
    EXPECT_EQ(Project->CalcBookView()->GetWidth(), 498);
    EXPECT_TRUE(Project->GetProject()->GetModified());
    Window->Command(QStringLiteral("actVerWidth"))->trigger();
    EXPECT_EQ(Project->CalcBookView()->GetWidth(), 330);

    // The expression is set on the model directly, without the grid, and the command then has to
    // bring the quantity to 5*5 = 25.
    FirstSection(Project)->Row(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("5*5"));
    Window->Command(QStringLiteral("actAutoCalc"))->trigger();
    EXPECT_DOUBLE_EQ(FirstSection(Project)->Row(0)->ReadQuantity(), 25);
}

// Commands whose windows are not there say so, once.
// "系统默认参数设置" edits the settings through its dialog; what "确定" saved takes effect at
// once, what "取消" left changes nothing.
TEST_F(MainCommandsTest, TheSettingsCommandAppliesWhatItsDialogSaved)
{
    // Written before the window starts, because the start takes its timers and switches from this
    // file.
    WriteSettings({{QStringLiteral("AutoSaveInterval"), QStringLiteral("10")},
                   {QStringLiteral("AutoBackUp"), QStringLiteral("否")},
                   {QStringLiteral("AutoBackUpInterval"), QStringLiteral("30")},
                   {QStringLiteral("DispSubSpecSumExpr"), QStringLiteral("否")},
                   {QStringLiteral("RememberColWidth"), QStringLiteral("是")}});
    OpenOne();
    // The setting counts minutes and the timer milliseconds: 10 * 60000 = 600000.
    ASSERT_EQ(Window->AutoSaveTimer()->Interval(), 600000);
    ASSERT_FALSE(Window->AutoBackupTimer()->IsActive());
    ASSERT_FALSE(DispSubSpecSumExpr);
    const auto type = TypeSetting;
    // An assertion that fails inside the handler leaves just the handler. The flag is set after
    // the dialog has been recognised, so the test can tell that the dialog really opened.
    bool shown = false;
    QsTest::WhenModal([&](QWidget *W) {
        auto *dialog = qobject_cast<TfrmDefParam *>(W);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        type(dialog, "AutoSaveInterval", QStringLiteral("25"));
        type(dialog, "AutoBackUp", QStringLiteral("是"));
        type(dialog, "DispSubSpecSumExpr", QStringLiteral("是"));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    Window->Command(QStringLiteral("actDefParam"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(AutoSaveInterval, 25);
    EXPECT_EQ(Window->AutoSaveTimer()->Interval(), 25 * 60000);
    EXPECT_TRUE(Window->AutoSaveTimer()->IsActive());
    EXPECT_TRUE(Window->AutoBackupTimer()->IsActive());
    // The backup interval was not typed in the dialog. Switching the backup on has to start the
    // timer with the 30 minutes stored before.
    EXPECT_EQ(Window->AutoBackupTimer()->Interval(), 30 * 60000);
    EXPECT_TRUE(DispSubSpecSumExpr);
    QString stored;
    EXPECT_TRUE(GetSysDefSetting(QStringLiteral("AutoSaveInterval"), stored));
    EXPECT_EQ(stored, QStringLiteral("25"));

    // A refused number and "取消": the program goes on as it was.
    shown = false;
    QsTest::WhenModal([&](QWidget *W) {
        auto *dialog = qobject_cast<TfrmDefParam *>(W);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // The refused 1.5 must not keep the next cell from being edited. The valid change of
        // AutoBackUp made after it is what the cancel button then has to discard.
        type(dialog, "AutoSaveInterval", QStringLiteral("1.5"));
        type(dialog, "AutoBackUp", QStringLiteral("否"));
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    FMessages.Clear();
    Window->Command(QStringLiteral("actDefParam"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("自动保存时间间隔必须为整数。")});
    EXPECT_EQ(Window->AutoSaveTimer()->Interval(), 25 * 60000);
    EXPECT_TRUE(Window->AutoBackupTimer()->IsActive());
    EXPECT_TRUE(GetSysDefSetting(QStringLiteral("AutoBackUp"), stored));
    EXPECT_EQ(stored, QStringLiteral("是"));
}

// Opening the settings dialog writes nothing: what another running copy saved meanwhile
// stays byte for byte through "取消", and "确定" puts only what was changed in the dialog
// into the file as it is on disk then.
TEST_F(MainCommandsTest, TheSettingsDialogKeepsWhatAnotherCopySaved)
{
    WriteSettings({{QStringLiteral("AutoSaveInterval"), QStringLiteral("10")},
                   {QStringLiteral("AutoBackUpInterval"), QStringLiteral("30")},
                   {QStringLiteral("AutoBackUpCount"), QStringLiteral("5")},
                   {QStringLiteral("RememberColWidth"), QStringLiteral("是")}});
    OpenOne();
    const QString path = SystemDataFilePath(SettingsFileName);
    // Plays the other running copy: it loads the file into a table of its own, changes one value
    // and saves it, while the settings held in memory by this program stay as they were.
    const auto saveElsewhere = [&](const char *Key, const char *Value) {
        TQsStbFile other;
        ASSERT_EQ(other.LoadFromFile(path), 0);
        ASSERT_EQ(other.FindRecordSet(SettingsRecordSet.toString())
                      ->SetPropValue(QString::fromLatin1(Key), QString::fromLatin1(Value)), 0);
        ASSERT_EQ(other.SaveToFile(path), 0);
    };
    // Done after the start, so the program has read 30 while the file now says 45. The dialog can
    // show 45 only if it reads the file again when it opens.
    saveElsewhere("AutoBackUpInterval", "45");
    // Taken after the other copy's save and before the dialog opens, so any write made by opening
    // or cancelling shows as a difference.
    const QByteArray changed = FileBytes(path);
    bool shown = false;
    QsTest::WhenModal([&](QWidget *W) {
        auto *dialog = qobject_cast<TfrmDefParam *>(W);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->PageGrid(0)->GetCellText(2, dialog->RowOfKey(0, QStringLiteral("AutoBackUpInterval"))),
                  QStringLiteral("45"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Window->Command(QStringLiteral("actDefParam"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(FileBytes(path), changed);

    // The other copy saves again while the dialog is open; "确定" keeps that too.
    shown = false;
    QsTest::WhenModal([&](QWidget *W) {
        auto *dialog = qobject_cast<TfrmDefParam *>(W);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        TypeSetting(dialog, "AutoSaveInterval", QStringLiteral("25"));
        // Saved after the dialog was filled and before the button is pressed, so writing back the
        // values the dialog had loaded would lose the 7.
        saveElsewhere("AutoBackUpCount", "7");
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    Window->Command(QStringLiteral("actDefParam"))->trigger();
    ASSERT_TRUE(shown);
    // The three values come from three writers: 25 from this dialog, 45 from the save before it
    // opened and 7 from the save while it was open.
    EXPECT_EQ(StoredSetting(path, QStringLiteral("AutoSaveInterval")), QStringLiteral("25"));
    EXPECT_EQ(StoredSetting(path, QStringLiteral("AutoBackUpInterval")), QStringLiteral("45"));
    EXPECT_EQ(StoredSetting(path, QStringLiteral("AutoBackUpCount")), QStringLiteral("7"));
    EXPECT_EQ(Window->AutoSaveTimer()->Interval(), 25 * 60000);
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

// Without the update library the update command says that the check had no answer; the
// feedback command shows its form.
TEST_F(MainCommandsTest, TheUpdateAndFeedbackCommandsOpenTheirWindows)
{
    // No project is opened, so both commands have to work on the bare main window.
    Start();
    Window = FMain.get();
    Window->Command(QStringLiteral("actUpdate"))->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("网络连接失败,请检查您的网络连接情况！")});
    FMessages.Clear();
    QString caption;
    QsTest::WhenModal([&](QWidget *W) {
        auto *form = qobject_cast<TfrmFeedback *>(W);
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
    });
    Window->Command(QStringLiteral("AcFeedBack"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("客户留言板"));
    EXPECT_TRUE(FMessages.Texts().isEmpty());
}

// The overview command shows the active project's survey; a name changed there renames
// the project's node in the tree once the dialog closes.
TEST_F(MainCommandsTest, TheOverviewCommandEditsTheActiveProjectsSurvey)
{
    TfrmProject *Project = OpenOne();
    TQsDocument *Shown = nullptr;
    QsTest::WhenModal([&](QWidget *W) {
        auto *Overview = qobject_cast<TfrmPrjSurvey *>(W);
        ASSERT_NE(Overview, nullptr);
        Shown = Overview->Document();
        // The name is set on the document the dialog shows, not typed. What is tested is that the
        // tree takes up the survey's name after the dialog has closed.
        Shown->GetProject()->GetPrjSurvey()->SetPrjName(QStringLiteral("新名称"));
        QTest::mouseClick(Overview->btnExit, Qt::LeftButton);
    });
    Window->Command(QStringLiteral("AcPrjSurvey"))->trigger();
    // Compares pointers: the dialog has to work on the document of the active window itself, not
    // on a copy.
    EXPECT_EQ(Shown, Project->GetDocument());
    ASSERT_GT(Project->tvSubSection->topLevelItemCount(), 0);
    EXPECT_EQ(Project->tvSubSection->topLevelItem(0)->text(0), QStringLiteral("新名称"));
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

// The ribbon's print command opens the print preview of the active project, modally.
TEST_F(MainCommandsTest, ThePrintCommandOpensThePreviewOfTheActiveProject)
{
    TfrmProject *Project = OpenOne();
    TQsProject *Shown = nullptr;
    QString Caption;
    QsTest::WhenModal([&](QWidget *W) {
        if (auto *Preview = qobject_cast<TfrmPreview *>(W)) {
            Shown = Preview->Project();
            Caption = Preview->windowTitle();
        }
        // The dialog is closed whichever one it is. A wrong one leaves Shown null and Caption
        // empty, so the checks below fail instead of the test waiting in a dialog nobody closes.
        qobject_cast<QDialog *>(W)->reject();
    });
    Window->Command(QStringLiteral("AcPrint"))->trigger();
    EXPECT_EQ(Shown, Project->GetProject());
    EXPECT_EQ(Caption, QStringLiteral("打印预览"));
}

// A print of a book with items in error names them first, as the tender exports do: "否"
// opens no preview, "是" opens it.
TEST_F(MainCommandsTest, ThePrintCommandNamesTheItemsInErrorFirst)
{
    Window = Start();
    // Two different errors, one in each section: an unclosed bracket, and a symbol that no row
    // defines. The question has to list both items, each with its section.
    Window->OpenProjectFile(MakeProject(QStringLiteral("bad.qsf"), QStringLiteral("丁"), 2, [](TQsProject *P) {
        P->GetSections()->Section(0)->Row(0)->SetCalcExpression(QStringLiteral("2*(3"));
        P->GetSections()->Section(1)->Row(0)->SetCalcExpression(QStringLiteral("MMJ*2"));
    }));
    ASSERT_NE(Window->ActiveProject(), nullptr);
    Window->UpdateActions();
    int Previews = 0;
    // Registers a handler that counts the next dialog if it is a preview and closes it. It is
    // called once for both prints: the print answered with No opens nothing, so the handler is
    // still waiting when the one answered with Yes shows the preview.
    const auto Count = [&] {
        QsTest::WhenModal([&](QWidget *W) {
            Previews += qobject_cast<TfrmPreview *>(W) != nullptr;
            qobject_cast<QDialog *>(W)->reject();
        });
    };
    const QString Question = QStringLiteral("以下项目计算有误或未能计算，打印或导出报表时其工程量将为0：\r【分部1】4-1 砖墙\r"
                                            "【分部2】4-2 砖墙\r是否仍然打印或导出？");
    FMessages.Answer({mrNo});
    Count();
    Window->Command(QStringLiteral("AcPrint"))->trigger();
    EXPECT_EQ(FMessages.Texts(), QStringList{Question});
    EXPECT_EQ(Previews, 0);
    // Lets queued events run before the second print, so nothing left over from the first is mixed
    // into it.
    QApplication::processEvents();

    FMessages.Clear();
    FMessages.Answer({mrYes});
    Window->Command(QStringLiteral("AcPrint"))->trigger();
    EXPECT_EQ(FMessages.Texts().value(0), Question);
    EXPECT_EQ(Previews, 1);
}

// The ribbon's 2011 export proposes its own name and writes the 2011 guideline; the 2008
// export after it writes the 2008 one again: no switch outlives the command.
TEST_F(MainCommandsTest, The2011ListThenThe2008ListThroughTheRibbon)
{
    OpenOne();
    QStringList Proposals;
    const QString Target = Path(QStringLiteral("投标清单.xml"));
    // Stands in for the file dialog: it records the proposed name and answers with the same target
    // each time. Both exports therefore write the same file, and the second has to ask before it
    // overwrites.
    Window->SaveDialog = [&](QWidget *, const QString &, const QString &FileName, const QString &) {
        Proposals << FileName;
        return Target;
    };
    // Reads the target anew on each call, so the later checks see the overwritten file. An
    // unreadable file gives an empty text; the check for a missing element at the end is thus
    // meaningful only after the one that finds the 2008 guideline.
    const auto Written = [&] {
        QFile File(Target);
        return File.open(QIODevice::ReadOnly) ? DecodeXmlDocument(File.readAll()) : QString();
    };
    // The project's sections begin with quota items, which the bill files under 补充清单:
    // the export names them first.
    const QString Supplement = QStringLiteral("以下定额子目前面没有清单子目，导出时将归入“补充清单”：");
    FMessages.Clear();
    FMessages.Answer({mrYes});
    Window->Command(QStringLiteral("dxBarExp11XML"))->trigger();
    // The dialog opens in the project's folder, then in the folder of the last export.
    EXPECT_EQ(Proposals, QStringList{Path(QStringLiteral("甲_11导则XML投标清单文件.xml"))});
    ASSERT_EQ(FMessages.Texts().size(), 2);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith(Supplement)) << FMessages.Texts()[0].toStdString();
    EXPECT_EQ(FMessages.Texts()[1], QStringLiteral("省站投标清单文件导出完毕！"));
    EXPECT_TRUE(Written().contains(QStringLiteral("WJMC=\"福建省建设工程造价电子数据交换导则 2011\"")));

    FMessages.Clear();
    // The first Yes accepts the list of quota items, the second the overwriting of the file the
    // 2011 export left.
    FMessages.Answer({mrYes, mrYes});
    Window->Command(QStringLiteral("AcExportSZQDFile08"))->trigger();
    EXPECT_EQ(Proposals.last(), Path(QStringLiteral("甲_08导则XML投标清单文件.xml")));
    ASSERT_EQ(FMessages.Texts().size(), 3);
    EXPECT_TRUE(FMessages.Texts()[0].startsWith(Supplement));
    EXPECT_EQ(FMessages.Texts().mid(1), (QStringList{QStringLiteral("文件已存在，要覆盖吗？"), QStringLiteral("省站投标清单文件导出完毕！")}));
    EXPECT_TRUE(Written().contains(QStringLiteral("WJMC=\"福建省建设工程造价电子数据交换导则 2008\"")));
    EXPECT_FALSE(Written().contains(QStringLiteral("<RGFJC ")));
}

// The ribbon's 2005 bill, exchange file and tender list exports of the same book name the
// quota items first as well, each with the bill it files them under: No writes nothing and
// opens no dialog, Yes writes the file.
TEST_F(MainCommandsTest, TheRibbonsOtherExportsNameTheQuotaItemsWithoutABillFirst)
{
    OpenOne();
    QString Target;
    int Dialogs = 0;
    // The hook refers to Target and Dialogs, so it returns the path of the case being run and
    // counts the dialogs without being set again for each case.
    Window->SaveDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        ++Dialogs;
        return Target;
    };
    const QString Lead = QStringLiteral("以下定额子目前面没有清单子目，导出时将归入");
    const struct
    {
        const char *Command, *File, *Bill, *Done;
    } Cases[] = {
        {"AcExportSZQDFile06", "05.xml", "一个没有编号和名称的清单：", "省站投标清单文件导出完毕！"},
        {"actExportQHJHWJ", "交换.ss", "“补充清单”：", "启衡工程信息交换文件导出完毕！"},
        {"AcExportQDFile", "招标.sl", "一个没有编号和名称的清单：", "招标清单文件导出完毕！"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Command);
        Target = Path(QString::fromUtf8(C.File));
        FMessages.Clear();
        FMessages.Answer({mrNo});
        Window->Command(QString::fromLatin1(C.Command))->trigger();
        ASSERT_EQ(FMessages.Texts().size(), 1);
        EXPECT_TRUE(FMessages.Texts()[0].startsWith(Lead + QString::fromUtf8(C.Bill))) << FMessages.Texts()[0].toStdString();
        // The question comes before the file dialog, so No has to end the command without a dialog
        // and without a file.
        EXPECT_EQ(Dialogs, 0);
        EXPECT_FALSE(QFile::exists(Target));

        FMessages.Clear();
        FMessages.Answer({mrYes});
        Window->Command(QString::fromLatin1(C.Command))->trigger();
        ASSERT_EQ(FMessages.Texts().size(), 2);
        EXPECT_EQ(FMessages.Texts()[1], QString::fromUtf8(C.Done));
        EXPECT_TRUE(QFile::exists(Target));
        // The Yes run has opened the dialog; the next case expects to start from zero again.
        Dialogs = 0;
    }
}

// The memory holds a newer folder than the file when the switch is triggered. Saving has to write
// the whole table from memory: reading the file again and changing just the switch would bring the
// old folder back.
TEST_F(MainCommandsTest, TheColumnWidthSwitchKeepsWhatTheTableHoldsInMemory)
{
    WriteSettings({{QStringLiteral("RememberColWidth"), QStringLiteral("否")},
                   {QStringLiteral("DefSavePath"), QStringLiteral("D:/旧")}});
    Window = Start();
    QAction *Remember = Window->Command(QStringLiteral("cxRemember"));
    EXPECT_FALSE(Remember->isChecked());
    // A change made in memory (as the settings dialog makes them) ...
    ASSERT_NE(SysStbFile, nullptr);
    TQsStbRecordSet *Set = SysStbFile->FindRecordSet(SettingsRecordSet.toString());
    ASSERT_NE(Set, nullptr);
    // Changes the program's table alone; the file still holds the old folder at this point.
    ASSERT_EQ(Set->SetPropValue(QStringLiteral("DefSavePath"), QStringLiteral("D:/新")), 0);
    Remember->trigger();
    EXPECT_TRUE(Remember->isChecked());
    // ... is what the file holds afterwards, with the switch.
    TQsStbFile Written;
    ASSERT_EQ(Written.LoadFromFile(SystemDataFilePath(SettingsFileName)), 0);
    QVariant Value;
    const TQsStbRecordSet *Again = Written.FindRecordSet(SettingsRecordSet.toString());
    ASSERT_NE(Again, nullptr);
    ASSERT_EQ(Again->GetPropValue(QStringLiteral("RememberColWidth"), Value), 0);
    EXPECT_EQ(Value.toString(), QStringLiteral("是"));
    ASSERT_EQ(Again->GetPropValue(QStringLiteral("DefSavePath"), Value), 0);
    EXPECT_EQ(Value.toString(), QStringLiteral("D:/新"));
}

} // namespace

namespace {

// Quantities rounded by class: a list or quota item to Digits, anything else to hundredths.
void AddQuantityRule(TQsProject *Project, const char *Digits)
{
    // The rule is a small tree: the item, a branch for the class and a leaf for the unit. The
    // precision dialog lists them as data rows 0, 1 and 2, which is why the tests type into data
    // row 2. The digits give the power of ten of the last place kept, so -2 turns 1.23456 into
    // 1.23.
    TQsPrecisionItem *qty = Project->GetPrecisionList()->AddItem();
    qty->SetCode(QStringLiteral("Qty"));
    qty->SetName(QStringLiteral("工程量精度"));
    TRuleBranch *sub = qty->GetRule()->AddBranch(QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"));
    TRuleBranch *leaf = sub->AddBranch(QStringLiteral("UnitName"), QStringLiteral("ELSECONDVAL"));
    leaf->SetDefValue(QString::fromLatin1(Digits));
    leaf->SetValue(QString::fromLatin1(Digits));
}

// The one item is 1.23456, with enough decimals to make each precision visible: -2 shows 1.23, -4
// shows 1.2346 and -10 shows it unrounded.
class RuleCommandsTest : public MainCommandsTest
{
protected:
    TfrmProject *OpenRounded()
    {
        Window = Start();
        Window->OpenProjectFile(MakeProject(QStringLiteral("r.qsf"), QStringLiteral("乙"), 1, [](TQsProject *P) {
            P->GetSections()->Section(0)->Row(0)->SetCalcExpression(QStringLiteral("1.23456"));
            AddQuantityRule(P, "-2");
        }));
        TfrmProject *Project = Window->ActiveProject();
        EXPECT_NE(Project, nullptr);
        Window->UpdateActions();
        return Project;
    }
    // The quantity the book shows for the first item.
    static QString ShownQuantity(TfrmProject *Project)
    {
        // Reads the text in the grid cell instead of the model's number, so the book has to be
        // redrawn with the new rounding as well. A missing column gives an empty text, which
        // matches no expected quantity.
        auto *Grid = Project->cvgCalcBook;
        const int Row = Project->CalcBookView()->FirstExprRowIndex(FirstSection(Project)->Row(0));
        for (int Col = 0; Col < Grid->Columns()->Count(); ++Col)
            if (Grid->Columns()->GetColumn(Col)->FieldName() == QStringLiteral("Quantity"))
                return Grid->GetCellText(Col, Grid->DataRowToRow(Row));
        return QString();
    }
};

// "工程精度": digits typed into the project's rule and "确定" round the book's quantities
// anew and mark the project modified; "取消" changes nothing.
TEST_F(RuleCommandsTest, ProjectPrecisionsRoundTheBookAnew)
{
    TfrmProject *Project = OpenRounded();
    ASSERT_EQ(ShownQuantity(Project), QStringLiteral("1.23"));
    Project->GetProject()->SetModified(false);
    // Only registers what will be done in the dialog, so it has to be called before the command is
    // triggered. With Ok false it types the same digits but leaves through the cancel button.
    const auto typeDigits = [](const char *Digits, bool Ok) {
        QsTest::WhenModal([Digits, Ok](QWidget *W) {
            auto *Dialog = qobject_cast<TfrmModiPrecisions *>(W);
            ASSERT_NE(Dialog, nullptr);
            TCorvexGrid *Grid = Dialog->cgPrecisions;
            const int Leaf = Grid->DataRowToRow(2);
            // On the second run this also shows that the -4 typed and cancelled before did not
            // stay in the project's rule.
            ASSERT_EQ(Grid->GetCellText(2, Leaf), QStringLiteral("-2"));
            TypeIntoCell(Grid, 2, Leaf, QString::fromLatin1(Digits));
            QTest::mouseClick(Ok ? Dialog->btnOK : Dialog->btnCancel, Qt::LeftButton);
        });
    };
    FMessages.Answer({mrYes});
    typeDigits("-4", false);
    Window->Command(QStringLiteral("AcPrjPrecisions"))->trigger();
    EXPECT_EQ(ShownQuantity(Project), QStringLiteral("1.23"));
    EXPECT_FALSE(Project->GetProject()->GetModified());

    typeDigits("-4", true);
    Window->Command(QStringLiteral("AcPrjPrecisions"))->trigger();
    EXPECT_EQ(ShownQuantity(Project), QStringLiteral("1.2346"));
    EXPECT_TRUE(Project->GetProject()->GetModified());
}

// The digits typed into the project's rule through its dialog: the range the rounding
// honours is kept and rounds the book, anything outside it is refused with a message that
// names the range and the book stays as it was.
TEST_F(RuleCommandsTest, ProjectPrecisionsOutsideTheRangeAreRefused)
{
    TfrmProject *Project = OpenRounded();
    ASSERT_EQ(ShownQuantity(Project), QStringLiteral("1.23"));
    // -11 and 11 lie just outside the range, -10 and 10 are its ends. Cut down to eight bits, 256
    // would become 0 and -254 would become 2, both inside it, so the number has to be judged as
    // typed. A kept value stays in the project for the cases after it. At 10 the quantity is
    // rounded to a multiple of 10^10, which leaves 0.
    const struct
    {
        const char *Digits;
        bool Kept;
        const char *Shown;
    } Cases[] = {
        {"-11", false, "1.23"}, {"11", false, "1.23"},   {"127", false, "1.23"}, {"256", false, "1.23"},
        {"-254", false, "1.23"}, {"-10", true, "1.23456"}, {"10", true, "0"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Digits);
        FMessages.Clear();
        bool Shown = false;
        QsTest::WhenModal([&](QWidget *W) {
            auto *Dialog = qobject_cast<TfrmModiPrecisions *>(W);
            ASSERT_NE(Dialog, nullptr);
            Shown = true;
            TCorvexGrid *Grid = Dialog->cgPrecisions;
            const int Leaf = Grid->DataRowToRow(2);
            TypeIntoCell(Grid, 2, Leaf, QString::fromLatin1(Case.Digits));
            // After a refusal the user gives the typing up.
            if (Grid->EditorMode())
                QTest::keyClick(Grid->InplaceEditor(), Qt::Key_Escape);
            // The refused cases come first: their leaf keeps the hundredths it had.
            EXPECT_EQ(Grid->GetCellText(2, Leaf), QString::fromLatin1(Case.Kept ? Case.Digits : "-2"));
            // OK is pressed after a refusal too, so the refused number must not reach the project
            // by that way either.
            QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        });
        Window->Command(QStringLiteral("AcPrjPrecisions"))->trigger();
        ASSERT_TRUE(Shown);
        // A refusal shows exactly one box, and a kept value none.
        EXPECT_EQ(FMessages.Texts(), Case.Kept ? QStringList() : QStringList{QStringLiteral("精度值须是-10到10之间的整数！")});
        EXPECT_EQ(ShownQuantity(Project), QString::fromLatin1(Case.Shown));
    }
}

// The settings dialog's button of the system precision list opens the system precision
// dialog over it.
TEST_F(RuleCommandsTest, TheSettingsDialogOpensTheSystemPrecisions)
{
    OpenRounded();
    bool Shown = false;
    QsTest::WhenModal([&](QWidget *W) {
        auto *Settings = qobject_cast<TfrmDefParam *>(W);
        ASSERT_NE(Settings, nullptr);
        ASSERT_TRUE(Settings->EditPrecisions);
        // The inner handler is registered before EditPrecisions is called, since that call opens
        // the second dialog. It closes whatever opens, the expected dialog or another, so the call
        // can return and the settings dialog can then be rejected.
        QsTest::WhenModal(
            [&](QWidget *P) {
                auto *Precisions = qobject_cast<TfrmSysPrecisions *>(P);
                Shown = Precisions != nullptr;
                if (Precisions)
                    QTest::mouseClick(Precisions->btnCancel, Qt::LeftButton);
                else
                    P->close();
            },
            Settings);
        Settings->EditPrecisions(Settings);
        Settings->reject();
    });
    FMessages.Answer({mrOk, mrYes});
    Window->Command(QStringLiteral("actDefParam"))->trigger();
    EXPECT_TRUE(Shown);
}

// "注释符号" on a book with rows: the bill row's same-quota marker and the remarks go into
// the new brackets with the change, and every quantity stays; a remark that holds the
// new closing bracket is named and the brackets stay as they were.
TEST_F(RuleCommandsTest, TheBracketsCarryTheBookAlong)
{
    // Inserting the bill at 0 moves the wall to row 1, and the door is added as row 2. The wall
    // gives 12.5*3.6 = 45, the bill follows the row below it through its marker, and the door uses
    // the wall's symbol: 45*0.24 - 1.8*2.1 = 10.8 - 3.78 = 7.02.
    Window = Start();
    Window->OpenProjectFile(MakeProject(QStringLiteral("remarks.qsf"), QStringLiteral("丙"), 1, [](TQsProject *P) {
        TQsSubSection *section = P->GetSections()->Section(0);
        TQsSubItem *wall = section->Row(0);
        wall->SetCalcExpression(QStringLiteral("12.5*3.6"));
        wall->SetSymbol(QStringLiteral("QM"));
        auto *bill = new TQsSubItem;
        bill->SetOwner(section);
        bill->SetImpTypeValue(itListing);
        bill->SetItemName(QStringLiteral("实心砖墙"));
        section->Insert(0, bill);
        bill->SetCalcExpression(QStringLiteral("45[同定额]"));
        auto *door = new TQsSubItem;
        door->SetOwner(section);
        door->SetItemName(QStringLiteral("门洞扣减"));
        section->Add(door);
        door->SetCalcExpression(QStringLiteral("QM*0.24-1.8*2.1[门洞]"));
    }));
    TfrmProject *Project = Window->ActiveProject();
    ASSERT_NE(Project, nullptr);
    Window->UpdateActions();
    TQsSubSection *Section = FirstSection(Project);
    // Puts each row's quantity and error code into one text, so a single comparison covers both.
    // The 0 after each number in the expected lists is the code of a row without error.
    const auto quantities = [Section] {
        QStringList shown;
        for (int r = 0; r < Section->Count(); ++r)
            shown << QStringLiteral("%1 %2").arg(FloatToStr(Section->Row(r)->GetQuantity())).arg(int(Section->Row(r)->CalcError()));
        return shown;
    };
    const QStringList Before{QStringLiteral("45 0"), QStringLiteral("45 0"), QStringLiteral("7.02 0")};
    ASSERT_EQ(quantities(), Before);
    // Home selects the first entry of the style box and End the last. In this test the first is
    // the curly brackets and the last the square ones.
    const auto choose = [](int Key) {
        QsTest::WhenModal([Key](QWidget *W) {
            auto *Dialog = qobject_cast<TfrmCalcStyle *>(W);
            ASSERT_NE(Dialog, nullptr);
            Dialog->cbbStyle->setFocus();
            QTest::keyClick(Dialog->cbbStyle, Qt::Key(Key));
            QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        });
    };
    choose(Qt::Key_Home);
    Window->Command(QStringLiteral("actCalcStyle"))->trigger();
    EXPECT_EQ(Project->GetProject()->GetRemarkBracketStyle(), 0);
    EXPECT_EQ(quantities(), Before);
    EXPECT_EQ(Section->Row(0)->GetCalcExpression(), QStringLiteral("45{同定额}"));
    EXPECT_EQ(Section->Row(2)->GetCalcExpression(), QStringLiteral("QM*0.24-1.8*2.1{门洞}"));
    EXPECT_TRUE(Project->GetProject()->GetModified());
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();

    // A new value of the row below reaches the bill row in its new brackets.
    Section->Row(1)->SetCalcExpression(QStringLiteral("10*3.6"));
    Project->RecalculateAll();
    // The wall is now 10*3.6 = 36. The bill follows to 36 although its text still says 45, and the
    // door gives 36*0.24 - 3.78 = 4.86.
    EXPECT_EQ(quantities(), (QStringList{QStringLiteral("36 0"), QStringLiteral("36 0"), QStringLiteral("4.86 0")}));

    // Inside curly brackets the "]" is ordinary text. In square brackets the remark would end
    // there and the rest would be read as part of the expression, so the change has to be refused.
    Section->Row(2)->SetCalcExpression(QStringLiteral("QM*0.24-1.8*2.1{见图]1}"));
    Project->RecalculateAll();
    // Taken after the recalculation, so the comparison below measures the refused change alone.
    const QStringList Kept = quantities();
    choose(Qt::Key_End);
    Window->Command(QStringLiteral("actCalcStyle"))->trigger();
    EXPECT_EQ(Project->GetProject()->GetRemarkBracketStyle(), 0);
    EXPECT_EQ(Section->Row(2)->StoredCalcExpression(), QStringLiteral("QM*0.24-1.8*2.1{见图]1}"));
    EXPECT_EQ(quantities(), Kept);
    EXPECT_EQ(FMessages.Texts(),
              QStringList{QStringLiteral("以下项目的注释中已有字符“]”，改用“[...]”作注释符号后注释会在那里结束，计算结果将改变，"
                                         "因此注释符号没有修改：\r【分部1】门洞扣减\r请先修改这些注释。")});
}

// "注释符号" stores the chosen brackets in the project; "界面颜色设置" saves the colour
// definition file after "确定".
TEST_F(RuleCommandsTest, BracketsAndColoursAreStored)
{
    TfrmProject *Project = OpenRounded();
    // Starts from a style other than the first, so the dialog has to show the project's own
    // choice, and Home makes a real change that can be seen in the project.
    Project->GetProject()->SetRemarkBracketStyle(2);
    QsTest::WhenModal([](QWidget *W) {
        auto *Dialog = qobject_cast<TfrmCalcStyle *>(W);
        ASSERT_NE(Dialog, nullptr);
        EXPECT_EQ(Dialog->cbbStyle->currentIndex(), 2);
        Dialog->cbbStyle->setFocus();
        QTest::keyClick(Dialog->cbbStyle, Qt::Key_Home);
        QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    });
    Window->Command(QStringLiteral("actCalcStyle"))->trigger();
    EXPECT_EQ(Project->GetProject()->GetRemarkBracketStyle(), 0);

    const QString File = DataPath(QStringLiteral("ColorDefine.xml"));
    const QByteArray Before = ReadAll(File);
    QsTest::WhenModal([](QWidget *W) {
        auto *Dialog = qobject_cast<TfrmColorDefine *>(W);
        ASSERT_NE(Dialog, nullptr);
        TCorvexGrid *Grid = Dialog->cgColorDefine;
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->CellRect(1, 2).center());
        // Lets the events the click has queued run before a colour is picked for that cell.
        QCoreApplication::processEvents();
        Dialog->lstColor->setCurrentRow(9);
        QTest::keyClick(Dialog->lstColor, Qt::Key_Return);
        QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    });
    Window->Command(QStringLiteral("actColorDefine"))->trigger();
    EXPECT_NE(ReadAll(File), Before);
    ASSERT_NE(GlobalColorList, nullptr);
    // The definition file is loaded into a list of its own, so the colour checked comes from the
    // disk and not from GlobalColorList.
    TQsColorList Saved;
    ASSERT_EQ(Saved.LoadDefineFile(File), 0);
    QString Value;
    ASSERT_TRUE(Saved.GetItem(0)->DecideDefault(Value));
    EXPECT_TRUE(Value.startsWith(QStringLiteral("BGC=255;"))) << Value.toStdString();
}

} // namespace
