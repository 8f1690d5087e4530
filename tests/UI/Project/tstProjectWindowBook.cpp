#include "tstProjectWindowFixture.h"

#include "UnQsColorList.h"
#include "qsTestSupport.h"
#include "tstCorvexGridFixture.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unNumberText.h"
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcBookViewRows.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsLiveEntryPath.h"
#include "unQsStbFile.h"

#include <QInputMethodEvent>
#include <QLineEdit>

#include <functional>
#include <QTreeWidget>

namespace {

// A project window over a saved project, the calculation book showing its first
// sub-section with notation and blank rows, coloured by the program's colour rules.
class ProjectWindowBook : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ShowNotationRows = true;
        ShowCreatorRows = true;
        FSavedColors = GlobalColorList;
        ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
        GlobalColorList = &Colors;
    }
    void TearDown() override
    {
        Window.reset();
        GlobalColorList = FSavedColors;
        ProjectWindowTest::TearDown();
    }

    void Open(const QString &Path)
    {
        Window = std::make_unique<TfrmProject>();
        ASSERT_TRUE(Window->OpenFile(Path));
        Window->resize(1400, 700);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    int Col(const QString &Field) const
    {
        for (int c = 0; c < Grid()->ColCount(); ++c)
            if (Grid()->FieldOfCol(c) == Field)
                return c;
        return -1;
    }
    QString Cell(const QString &Field, int Row) const { return Grid()->GetCellText(Col(Field), Row); }
    TQsSubItem *Item(int Index) const
    {
        TQsSubSection *Section = Window->ShownSubSection();
        return Section && Index < Section->Count() ? Section->Row(Index) : nullptr;
    }
    // The grid row of an item's first expression row (its head row).
    int HeadRow(const TObject *Item) const
    {
        return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Item));
    }
    // The background the grid paints a cell with.
    QColor Background(const QString &Field, int Row) const
    {
        TGridFont font = Grid()->GridFont();
        QColor background = Qt::magenta;
        Grid()->GetCellParams(Col(Field), Row, font, background);
        return background;
    }
    QColor RuleBackground(QStringView Kind) const
    {
        TGridFont font = Grid()->GridFont();
        QColor background = Qt::magenta;
        EXPECT_TRUE(ApplyGridCellColors(Kind, font, background, &Colors));
        return background;
    }
    // The font colour of a kind's rule, as the editor takes it.
    QColor RuleFontColor(QStringView Kind) const
    {
        TQsCellStyle style;
        style.FontColor = -1;
        EXPECT_TRUE(Colors.ApplyCellColors(Kind, style));
        quint32 rgb = 0;
        EXPECT_TRUE(WinColorToRgb(style.FontColor, rgb));
        return QColor::fromRgb(rgb);
    }
    QLineEdit *Editor() const { return Grid()->InplaceEditor(); }
    void OpenEditorAtEnd(int Row) { ::OpenEditorAtEnd(Grid(), Col(QStringLiteral("ExprNotain")), Row); }
    // A text an input method commits into the editor.
    void Commit(const QString &Text)
    {
        QInputMethodEvent composing(QStringLiteral("chang"), {});
        QApplication::sendEvent(Editor(), &composing);
        QInputMethodEvent commit;
        commit.setCommitString(Text);
        QApplication::sendEvent(Editor(), &commit);
    }
    // The expression column made narrower (150 pixels: 24 bytes a line) and the rows made
    // again with it.
    void NarrowExprColumn()
    {
        FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("ExprNotain"))->SetWidth(150);
        Window->ShowSubSection(Window->ShownSubSection());
    }

    TQsColorList Colors;
    std::unique_ptr<TfrmProject> Window;

private:
    TQsColorList *FSavedColors = nullptr;
};

TEST_F(ProjectWindowBook, OpeningShowsTheCalculatedBook)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    TQsCalcExprBookDataView *View = Window->CalcBookView();
    ASSERT_NE(View, nullptr);
    // Two items of one line each: notation row, head row, the item's blank row; then the
    // sub-section's blank row.
    ASSERT_EQ(View->GetRowCount(), 7);
    EXPECT_EQ(Grid()->RowCount(), 8);
    const int First = HeadRow(Item(0));
    const int Second = HeadRow(Item(1));
    EXPECT_EQ(First, 2);
    EXPECT_EQ(Second, 5);
    EXPECT_EQ(Cell(QStringLiteral("ItemName"), First), QStringLiteral("挖土"));
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), First), QStringLiteral("2×3"));
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), First), QStringLiteral("6"));
    EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), Second), QStringLiteral("1＋1"));
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), Second), QStringLiteral("2"));
    // The cells take the colour rules of what they show.
    EXPECT_EQ(Background(QStringLiteral("ExprNotain"), Second), RuleBackground(ColorKind::Quota));
    EXPECT_EQ(Background(QStringLiteral("ExprNotain"), Second - 1), RuleBackground(ColorKind::Notation));
    EXPECT_EQ(Background(QStringLiteral("ExprNotain"), 7), RuleBackground(ColorKind::SubItemBlank));

    // The current row's item; none on a blank row.
    Grid()->SetRow(Second);
    EXPECT_EQ(Window->CurrentBookItem(), Item(1));
    Grid()->SetRow(7);
    EXPECT_EQ(Window->CurrentBookItem(), nullptr);

    // A change of the model shows once the rows are made again: of one item, or all.
    Item(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("4*5"));
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook(Item(0));
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), First), QStringLiteral("20"));
    Item(1)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("7"));
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook();
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), Second), QStringLiteral("7"));
}

// Opening another file into the window replaces the project the rows showed: the rows of
// the old project are gone before it is, and a failed load keeps the old rows.
TEST_F(ProjectWindowBook, TheRowsFollowTheDocumentsProject)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    ASSERT_TRUE(Window->OpenFile(WriteProject(QStringLiteral("西区.qsf"))));
    ASSERT_NE(Window->ShownSubSection(), nullptr);
    EXPECT_EQ(Window->CalcBookView()->GetDataObject(), Window->ShownSubSection());
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), HeadRow(Item(0))), QStringLiteral("6"));
}

// A long sub-section: the window makes the rows of what it shows, and a row reached by the
// keyboard far below is made as it is reached, the same as a whole build makes it.
TEST_F(ProjectWindowBook, RowsFarBelowAreMadeWhenReached)
{
    TQsDocument Doc;
    TQsProject *Project = Doc.GetProject();
    Project->SetName(QStringLiteral("长册"));
    TQsSubSection *Section = QsItemTree::AddSection(*Project, QStringLiteral("主体"));
    for (int i = 0; i < 300; ++i)
        QsItemTree::AddQuota(Section, QStringLiteral("定额%1").arg(i),
                             QStringLiteral("%1*2.5+%1.5*3.25-0.125*%1+(1.2+%1)*0.75").arg(i + 1));
    QsItemTree::Recalculate(*Project);
    const QString Path = Folder + QStringLiteral("长册.qsf");
    int NotSaved = 1;
    ASSERT_EQ(Doc.Save(Path, NotSaved), 0);
    Open(Path);
    NarrowExprColumn();
    TQsCalcExprBookDataView *View = Window->CalcBookView();
    EXPECT_FALSE(View->FindRowList(Item(150))->RowsMade());

    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_End, Qt::ControlModifier);
    // From the sub-section's blank row up past the last item's blank row.
    QTest::keyClick(Grid(), Qt::Key_Up);
    QTest::keyClick(Grid(), Qt::Key_Up);
    TQsSubItem *Last = Item(299);
    ASSERT_EQ(Window->CurrentBookItem(), Last);
    EXPECT_EQ(Cell(QStringLiteral("ItemName"), HeadRow(Last)), QStringLiteral("定额299"));
    EXPECT_FALSE(View->FindRowList(Item(150))->RowsMade());

    TQsCalcExprBookRowItemList AtOnce(View->GetWidth());
    ASSERT_EQ(AtOnce.Build(Last), 0);
    ASSERT_GT(AtOnce.Count(), 2);
    const int First = Grid()->DataRowToRow(View->FirstRowIndex(Last));
    for (int R = 0; R < AtOnce.Count(); ++R)
        EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), First + R), AtOnce.Row(R)->GetExprNotain()) << R;
}

// The main road: keys typed one by one into an expression cell are written, calculated,
// re-wrapped and coloured at once, the caret following the text; what was typed is
// saved and comes back.
TEST_F(ProjectWindowBook, TypingAnExpressionKeyByKey)
{
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    Open(Path);
    // Braces mark annotations.
    Window->GetProject()->SetRemarkBracketStyle(rbsBrace);
    NarrowExprColumn();
    TQsSubItem *Dig = Item(0);
    const int Head = HeadRow(Dig);
    const int ExprCol = Col(QStringLiteral("ExprNotain"));
    OpenEditorAtEnd(Head);
    ASSERT_EQ(Editor()->text(), QStringLiteral("2×3"));
    const QColor Correct = RuleFontColor(ColorKind::ExprCorrect);
    const QColor Wrong = RuleFontColor(ColorKind::ExprWrong);
    ASSERT_NE(Correct, Wrong);

    enum TInput { Keys, ImeCommit, Backspace, EndKey };
    struct Step
    {
        TInput Input;
        const char *Text;
        const char *Stored;    // the item's expression, ASCII signs
        double Quantity;
        bool Calculates;
        const char *Shown;     // the editor's text
        int RowOffset;         // the editor's grid row, from the head row
        int Caret;
    };
    const Step steps[] = {
        // Signs show full-width and are stored ASCII; a trailing sign does not calculate.
        {Keys, "*", "2*3*", 0, false, "2×3×", 0, 4},
        {Keys, "4", "2*3*4", 24, true, "2×3×4", 0, 5},
        // A bracket comes with its pair, the caret between them.
        {Keys, "{", "2*3*4{}", 24, true, "2×3×4{}", 0, 6},
        // Chinese through an input method, inside the annotation.
        {ImeCommit, "长度", "2*3*4{长度}", 24, true, "2×3×4{长度}", 0, 8},
        // Inside an annotation a sign is stored and shown as typed, ASCII.
        {Keys, "+", "2*3*4{长度+}", 24, true, "2×3×4{长度+}", 0, 9},
        {Backspace, "", "2*3*4{长度}", 24, true, "2×3×4{长度}", 0, 8},
        {EndKey, "", "2*3*4{长度}", 24, true, "2×3×4{长度}", 0, 9},
        // 13 bytes so far; the line holds 24.
        {Keys, "+1.25*20", "2*3*4{长度}+1.25*20", 49, true, "2×3×4{长度}＋1.25×20", 0, 17},
        // The sign that does not fit goes to the second expression line (two rows
        // below, past the notation row), and the caret with it.
        {Keys, "+", "2*3*4{长度}+1.25*20+", 0, false, "＋", 2, 1},
        {Keys, "1", "2*3*4{长度}+1.25*20+1", 50, true, "＋1", 2, 2},
        // Taking the sign back joins the lines again.
        {Backspace, "", "2*3*4{长度}+1.25*20+", 0, false, "＋", 2, 1},
        {Backspace, "", "2*3*4{长度}+1.25*20", 49, true, "2×3×4{长度}＋1.25×20", 0, 17},
    };
    for (const Step &step : steps) {
        const QString text = QString::fromUtf8(step.Text);
        switch (step.Input) {
        case Keys: TypeChars(Editor(), text); break;
        case ImeCommit: Commit(text); break;
        case Backspace: QTest::keyClick(Editor(), Qt::Key_Backspace); break;
        case EndKey: QTest::keyClick(Editor(), Qt::Key_End); break;
        }
        const std::string label = std::string(step.Stored) + " after " + step.Text;
        EXPECT_EQ(Dig->StoredCalcExpression(), QString::fromUtf8(step.Stored)) << label;
        if (step.Calculates)
            EXPECT_DOUBLE_EQ(Dig->GetQuantity(), step.Quantity) << label;
        EXPECT_EQ(Cell(QStringLiteral("Quantity"), Head), step.Calculates ? FloatToStr(step.Quantity) : QString("0"))
            << label;
        ASSERT_NE(Editor(), nullptr);
        ASSERT_TRUE(Editor()->isVisible()) << label;
        EXPECT_EQ(Editor()->text(), QString::fromUtf8(step.Shown)) << label;
        EXPECT_EQ(Grid()->Row(), Head + step.RowOffset) << label;
        EXPECT_EQ(Grid()->Col(), ExprCol) << label;
        EXPECT_EQ(Editor()->cursorPosition(), step.Caret) << label;
        EXPECT_EQ(Editor()->palette().color(QPalette::Text), step.Calculates ? Correct : Wrong) << label;
        EXPECT_TRUE(Window->GetProject()->GetModified()) << label;
    }

    // Saved and opened again: the same expression, quantity and rows.
    const QStringList shown = [&] {
        QStringList texts;
        for (int row = 1; row < Grid()->RowCount(); ++row)
            texts << Cell(QStringLiteral("ExprNotain"), row) + QStringLiteral("|") + Cell(QStringLiteral("Quantity"), row);
        return texts;
    }();
    Grid()->SetEditorMode(false);
    ASSERT_TRUE(Window->Save());
    EXPECT_FALSE(Window->GetProject()->GetModified());
    Open(Path);
    NarrowExprColumn();
    EXPECT_EQ(Window->GetProject()->GetRemarkBracketStyle(), rbsBrace);
    EXPECT_EQ(Item(0)->StoredCalcExpression(), QStringLiteral("2*3*4{长度}+1.25*20"));
    EXPECT_DOUBLE_EQ(Item(0)->GetQuantity(), 49);
    QStringList reopened;
    for (int row = 1; row < Grid()->RowCount(); ++row)
        reopened << Cell(QStringLiteral("ExprNotain"), row) + QStringLiteral("|") + Cell(QStringLiteral("Quantity"), row);
    EXPECT_EQ(reopened, shown);
}

// Every change of the expression's text marks the project modified, also one that keeps
// its length; moving the caret does not.
TEST_F(ProjectWindowBook, EveryExpressionChangeMarksTheProjectModified)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    const int Head = HeadRow(Item(0));
    struct Case
    {
        const char *Name;
        std::function<void()> Edit;
        bool Modifies;
    };
    const Case cases[] = {
        {"a digit", [&] { TypeChars(Editor(), QStringLiteral("1")); }, true},
        {"a sign", [&] { TypeChars(Editor(), QStringLiteral("-")); }, true},
        {"Backspace", [&] { QTest::keyClick(Editor(), Qt::Key_Backspace); }, true},
        {"an input-method commit", [&] { Commit(QStringLiteral("长")); }, true},
        {"a bracket pair", [&] { TypeChars(Editor(), QStringLiteral("{")); }, true},
        {"a character replaced by one of the same width",
         [&] {
             QTest::keyClick(Editor(), Qt::Key_Left, Qt::ShiftModifier);
             TypeChars(Editor(), QStringLiteral("5"));
         },
         true},
        {"the caret moved", [&] { QTest::keyClick(Editor(), Qt::Key_Home); }, false},
    };
    for (const Case &c : cases) {
        Item(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("2*3"));
        Window->GetProject()->Calculate();
        Window->RefreshCalcBook(Item(0));
        OpenEditorAtEnd(Head);
        Window->GetProject()->SetModified(false);
        c.Edit();
        EXPECT_EQ(Window->GetProject()->GetModified(), c.Modifies) << c.Name;
        Grid()->SetEditorMode(false);
    }
    EXPECT_EQ(Item(0)->StoredCalcExpression(), QStringLiteral("2*3"));
}

// The first key in the sub-section's blank row makes a new item, whose head row the
// editor moves to.
TEST_F(ProjectWindowBook, TheBlankRowMakesANewItem)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    Window->GetProject()->SetModified(false);
    const int Blank = Grid()->RowCount() - 1;
    ASSERT_EQ(Window->CurrentBookItem(), Item(0));
    OpenEditorAtEnd(Blank);
    EXPECT_EQ(Window->CurrentBookItem(), nullptr);
    TypeChars(Editor(), QStringLiteral("3*3"));
    ASSERT_EQ(Window->ShownSubSection()->Count(), 3);
    TQsSubItem *Made = Item(2);
    EXPECT_EQ(Made->StoredCalcExpression(), QStringLiteral("3*3"));
    EXPECT_DOUBLE_EQ(Made->GetQuantity(), 9);
    EXPECT_EQ(Grid()->Row(), HeadRow(Made));
    EXPECT_EQ(Window->CurrentBookItem(), Made);
    EXPECT_EQ(Editor()->text(), QStringLiteral("3×3"));
    EXPECT_EQ(Editor()->cursorPosition(), 3);
    EXPECT_EQ(Cell(QStringLiteral("Quantity"), HeadRow(Made)), QStringLiteral("9"));
    EXPECT_TRUE(Window->GetProject()->GetModified());
    // The sub-section's blank row follows the new item.
    EXPECT_EQ(Window->CalcBookView()->GetRowCount(), 10);
    EXPECT_EQ(Grid()->RowCount() - 1, HeadRow(Made) + 2);
}

// The pre-audit quantity takes a sign only in front; the value is written when the cell
// is left.
TEST_F(ProjectWindowBook, ThePreAuditQuantityAcceptsALeadingMinus)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    TCorvexColumn *Column = FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("PreQuantity"));
    ASSERT_NE(Column, nullptr);
    // Hidden until the audit mode shows it.
    EXPECT_EQ(Column->Width(), -1);
    Column->SetVisible(true);
    const int Head = HeadRow(Item(0));
    Grid()->setFocus();
    Grid()->SetCol(Col(QStringLiteral("PreQuantity")));
    Grid()->SetRow(Head);
    QTest::keyClick(Grid(), Qt::Key_F2);
    ASSERT_TRUE(Editor() && Editor()->isVisible());
    Editor()->selectAll();
    TypeChars(Editor(), QStringLiteral("-5-.5"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("-5.5"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    QVariant Value;
    ASSERT_EQ(Item(0)->GetPropValue(QStringLiteral("PreQuantity"), Value), 0);
    EXPECT_EQ(Value.toString(), QStringLiteral("-5.5"));
}

// A column sized by dragging: a new width of the expression column wraps the rows with it,
// the project keeps the widths, and a reopened project holds them and fits its columns to
// the window from them.
TEST_F(ProjectWindowBook, ColumnWidthsAreKeptByTheProject)
{
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    Open(Path);
    Item(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("1.5*2.4+3.6*4.8+5.2*6.1+7"));
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook(Item(0));
    Window->GetProject()->SetModified(false);
    const int Rows = Window->CalcBookView()->GetRowCount();
    const auto MouseUp = [&] { Grid()->OnMouseUp(Grid(), Qt::LeftButton, Qt::NoModifier, 0, 0); };

    // A click that sized nothing changes nothing; the rows wrap to the column's width.
    MouseUp();
    EXPECT_FALSE(Window->GetProject()->GetModified());
    EXPECT_EQ(Window->CalcBookView()->GetWidth(), FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("ExprNotain"))->Width());

    Grid()->SetRow(HeadRow(Item(1)));
    FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("ExprNotain"))->SetWidth(150);
    MouseUp();
    EXPECT_TRUE(Window->GetProject()->GetModified());
    EXPECT_EQ(Window->CalcBookView()->GetWidth(), 150);
    // The long expression takes two lines now (a notation and an expression row more).
    EXPECT_EQ(Window->CalcBookView()->GetRowCount(), Rows + 2);
    EXPECT_EQ(Window->CurrentBookItem(), Item(1));
    EXPECT_EQ(Window->GetProject()->GetCalcBookColWidth()->ExprNotainWidth, 150);

    FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("ItemName"))->SetWidth(260);
    Window->GetProject()->SetModified(false);
    MouseUp();
    EXPECT_TRUE(Window->GetProject()->GetModified());

    ASSERT_TRUE(Window->Save());
    Open(Path);
    EXPECT_EQ(Window->GetProject()->GetCalcBookColWidth()->ExprNotainWidth, 150);
    EXPECT_EQ(Window->GetProject()->GetCalcBookColWidth()->ItemNameWidth, 260);
    EXPECT_EQ(FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("ItemName"))->Width(), 260);
    // The expression takes what the other columns leave, and the rows wrap to it.
    const int Shown = FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("ExprNotain"))->Width();
    EXPECT_GE(Shown, 240);
    EXPECT_EQ(Window->CalcBookView()->GetWidth(), Shown);
    EXPECT_FALSE(Window->GetProject()->GetModified());
}

// The view switches: the window shows the other state, the process-wide switch and the
// settings follow, and the current item stays the current one, in view. A second window
// toggled after the first takes the state the switch has.
class ProjectWindowSwitches : public ProjectWindowBook
{
protected:
    void SetUp() override
    {
        ProjectWindowBook::SetUp();
        FPrevious = SysStbFile;
        for (const auto &[set, field] : {std::pair{"Notation", "ShowNotation"}, std::pair{"Creator", "ShowCreator"}}) {
            TQsStbRecordSet *Set = Settings.AddRecordSet(QString::fromLatin1(set));
            Set->SetInverted(true);
            Set->AddField(QStringLiteral("PropName"), true, false);
            Set->AddField(QStringLiteral("Value"), false, true);
            Set->AddRecord({QString::fromLatin1(field), QStringLiteral("是")});
        }
        Settings.SetCaption(QStringLiteral("系统默认参数"));
        SettingsPath = Dir.path() + QStringLiteral("/settings.stb");
        ASSERT_EQ(Settings.SaveToFile(SettingsPath), 0);
        Settings.SetFileName(SettingsPath);
        SysStbFile = &Settings;
    }
    void TearDown() override
    {
        SysStbFile = FPrevious;
        ProjectWindowBook::TearDown();
    }
    // The switch as the settings file holds it now.
    QString Stored(const char *Set, const char *Field) const
    {
        TQsStbFile Saved;
        EXPECT_EQ(Saved.LoadFromFile(SettingsPath), 0);
        QVariant Value;
        const TQsStbRecordSet *RecordSet = Saved.FindRecordSet(QString::fromLatin1(Set));
        return RecordSet && RecordSet->GetPropValue(QString::fromLatin1(Field), Value) == 0 ? Value.toString()
                                                                                              : QString();
    }
    // A saved project of Count items, expressions "1" to "Count".
    QString WriteItems(const QString &FileName, int Count)
    {
        TQsDocument Doc;
        TQsSubSection *Section = QsItemTree::AddSection(*Doc.GetProject(), QStringLiteral("土方工程"));
        for (int i = 1; i <= Count; ++i)
            QsItemTree::AddQuota(Section, QStringLiteral("项目%1").arg(i), QString::number(i));
        const QString Path = Folder + FileName;
        int NotSaved = 1;
        EXPECT_EQ(Doc.Save(Path, NotSaved), 0);
        return Path;
    }
    bool InView(int Row) const
    {
        return Row >= Grid()->TopRow() && Row < Grid()->TopRow() + Grid()->VisibleRowCount();
    }

    TQsStbFile Settings;
    QString SettingsPath;

private:
    TQsStbFile *FPrevious = nullptr;
};

TEST_F(ProjectWindowSwitches, TogglingKeepsTheCurrentItemInView)
{
    Open(WriteItems(QStringLiteral("东区.qsf"), 60));
    TQsSubItem *Target = Item(49);
    Grid()->SetRow(HeadRow(Target));
    ASSERT_EQ(Window->CurrentBookItem(), Target);

    struct Step
    {
        void (TfrmProject::*Toggle)();
        bool Notation;
        bool Creator;
        int ViewRows;
        int TargetRowOffset;   // of the current row from the item's first row
    };
    const Step steps[] = {
        {&TfrmProject::ToggleNotationRows, false, true, 60 * 2 + 1, 0},
        {&TfrmProject::ToggleCreatorRows, false, false, 60, 0},
        {&TfrmProject::ToggleNotationRows, true, false, 60 * 2, 0},
        {&TfrmProject::ToggleCreatorRows, true, true, 60 * 3 + 1, 0},
    };
    for (const Step &step : steps) {
        (Window.get()->*step.Toggle)();
        EXPECT_EQ(ShowNotationRows, step.Notation);
        EXPECT_EQ(ShowCreatorRows, step.Creator);
        EXPECT_EQ(Stored("Notation", "ShowNotation"), step.Notation ? QStringLiteral("是") : QStringLiteral("否"));
        EXPECT_EQ(Stored("Creator", "ShowCreator"), step.Creator ? QStringLiteral("是") : QStringLiteral("否"));
        EXPECT_EQ(Window->CalcBookView()->GetRowCount(), step.ViewRows);
        EXPECT_EQ(Window->CurrentBookItem(), Target);
        EXPECT_EQ(Grid()->Row(), Grid()->DataRowToRow(Window->CalcBookView()->FirstRowIndex(Target)));
        EXPECT_TRUE(InView(Grid()->Row())) << Grid()->Row() << " top " << Grid()->TopRow();
        EXPECT_EQ(Cell(QStringLiteral("ExprNotain"), HeadRow(Target)), QStringLiteral("50"));
    }
}

TEST_F(ProjectWindowSwitches, AnotherWindowTakesTheSwitchAsItIs)
{
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    Open(Path);
    TfrmProject Other;
    ASSERT_TRUE(Other.OpenFile(WriteProject(QStringLiteral("西区.qsf"))));
    ASSERT_EQ(Other.CalcBookView()->GetRowCount(), 7);
    Window->ToggleNotationRows();
    ASSERT_FALSE(ShowNotationRows);
    // What the main window does for the other windows.
    Other.ToggleNotationRows();
    EXPECT_FALSE(ShowNotationRows);
    EXPECT_EQ(Stored("Notation", "ShowNotation"), QStringLiteral("否"));
    EXPECT_EQ(Other.CalcBookView()->GetRowCount(), 5);
    EXPECT_EQ(Window->CalcBookView()->GetRowCount(), 5);

    // A window opened now shows the state of the settings.
    TfrmProject Third;
    ASSERT_TRUE(Third.OpenFile(Path));
    EXPECT_EQ(Third.CalcBookView()->GetRowCount(), 5);
}

} // namespace
