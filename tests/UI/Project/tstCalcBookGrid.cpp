#include "unQsCalcBookGrid.h"

#include "tstCorvexGridFixture.h"
#include "tstGridModel.h"
#include "unCorvexDataProvider.h"
#include "unMessageService.h"
#include "unPlainDataView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

enum TCol { colExpr, colPre, colSymbol, colCode, colWorkBook };

// The calculation-book grid over plain rows; each row's facts come from a table the test
// fills, so the rules act as they do over the calculation-book view.
class CalcBookGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *Code : {"a", "b", "c", "d", "e", "f"})
            List.AddRow(QString::fromUtf8(Code));
        auto *Fields = Provider.Fields();
        Fields->AddField(QStringLiteral("ExprNotain"), cdpString, QStringLiteral("WhenText"));
        Fields->AddField(QStringLiteral("PreQuantity"), cdpString, QStringLiteral("WhenText"));
        Fields->AddField(QStringLiteral("Symbol"), cdpString, QStringLiteral("WhenText"));
        Fields->AddField(QStringLiteral("ItemCode"), cdpString, QStringLiteral("Code"));
        Fields->AddField(QStringLiteral("WorkBook"), cdpString, QStringLiteral("WhenText"));
        Grid = new TQsCalcBookGrid;
        for (const char *Field : {"ExprNotain", "PreQuantity", "Symbol", "ItemCode", "WorkBook"}) {
            TCorvexColumn *Column = Grid->Columns()->Add();
            Column->SetFieldName(QString::fromLatin1(Field));
            Column->Title()->SetCaption(QString::fromLatin1(Field));
            Column->SetWidth(120);
        }
        Grid->SetFixedCols(0);
        Grid->SetOptions(Grid->Options() + goEditing);
        // Rows 1..6: a notation line, the head expression line, a notation line, a second
        // expression line (one item of four rows), then the blank row for items.
        Facts = {TCalcBookRowFacts()};
        for (int Position = 0; Position < 4; ++Position) {
            TCalcBookRowFacts Row;
            Row.Kind = TCalcBookRowFacts::rkLine;
            Row.Position = Position;
            Row.ListCount = 4;
            Row.IsExpr = Position % 2 == 1;
            Row.Head = Position == 1;
            Row.ImpType = QStringLiteral("Quota");
            Facts.push_back(Row);
        }
        TCalcBookRowFacts Blank;
        Blank.Kind = TCalcBookRowFacts::rkItemBlank;
        Facts.push_back(Blank);
        Facts.push_back(Blank);
        Grid->RowFacts = [this](int GridRow) {
            return GridRow >= 0 && GridRow < int(Facts.size()) ? Facts[GridRow] : TCalcBookRowFacts();
        };
        Grid->CostPattern = [] { return QStringLiteral("清单"); };
        Grid->OnShortcut = [this](TCalcBookShortcut Shortcut) { Shortcuts.push_back(Shortcut); };
        Grid->OnEditorTextChanged = [this] { ++Changes; };
        auto *Layout = new QVBoxLayout(&Window);
        Layout->addWidget(Grid);
        View.SetDataObject(&List);
        Provider.SetDataView(&View);
        Grid->SetDataProvider(&Provider);
        Provider.SetComponentView(Grid);
        ASSERT_EQ(Provider.DataBind(), 0);
        Window.resize(700, 300);
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    void TearDown() override { delete Grid; }

    bool OpenEditor(int Col, int Row)
    {
        Grid->setFocus();
        Grid->SetCol(Col);
        Grid->SetRow(Row);
        QTest::keyClick(Grid, Qt::Key_F2);
        return Grid->InplaceEditor() && Grid->InplaceEditor()->isVisible();
    }
    QLineEdit *Editor() const { return Grid->InplaceEditor(); }

    TTestRow List{QStringLiteral("L")};
    TPlainDataView View;
    TCorvexDataProvider Provider;
    QWidget Window;
    TQsCalcBookGrid *Grid = nullptr;
    std::vector<TCalcBookRowFacts> Facts;
    std::vector<TCalcBookShortcut> Shortcuts;
    int Changes = 0;
    TScriptedMessageService Messages;
};

TEST_F(CalcBookGridTest, ExpressionKeysPutInPairsAndFullWidthSigns)
{
    ASSERT_TRUE(OpenEditor(colExpr, 2));
    Editor()->setText(QString());
    TypeChars(Editor(), QStringLiteral("3*4"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("3×4"));
    EXPECT_EQ(Editor()->cursorPosition(), 3);
    Editor()->setCursorPosition(1);
    TypeChars(Editor(), QStringLiteral("{"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("3{}×4"));
    EXPECT_EQ(Editor()->cursorPosition(), 2);
    TypeChars(Editor(), QStringLiteral("+"));
    // Inside the braces the sign stays as typed only in the display rule; the key rule puts
    // in the full-width sign on an expression row.
    EXPECT_EQ(Editor()->text(), QStringLiteral("3{＋}×4"));
    // "【" reaches the editor as "[", which puts in its pair.
    Editor()->setCursorPosition(int(Editor()->text().size()));
    TypeChars(Editor(), QStringLiteral("【"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("3{＋}×4[]"));
    EXPECT_EQ(Editor()->cursorPosition(), int(Editor()->text().size()) - 1);
    // Every change, typed or put in by the rules, reached the live path.
    EXPECT_GE(Changes, 6);
}

TEST_F(CalcBookGridTest, SignsStayAsciiOnANotationRowAndTurnOnTheBlankRow)
{
    ASSERT_TRUE(OpenEditor(colExpr, 3));
    Editor()->setText(QString());
    TypeChars(Editor(), QStringLiteral("a+b"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("a+b"));
    Grid->SetEditorMode(false);
    ASSERT_TRUE(OpenEditor(colExpr, 5));
    Editor()->setText(QString());
    TypeChars(Editor(), QStringLiteral("2/5"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("2÷5"));
}

TEST_F(CalcBookGridTest, InputMethodTextPassesTheSameFilters)
{
    ASSERT_TRUE(OpenEditor(colExpr, 2));
    Editor()->setText(QStringLiteral("2"));
    Editor()->setCursorPosition(1);
    QInputMethodEvent Commit;
    // The bracket from the input method puts in its pair; the text after it lands between.
    Commit.setCommitString(QStringLiteral("【长"));
    QApplication::sendEvent(Editor(), &Commit);
    EXPECT_EQ(Editor()->text(), QStringLiteral("2[长]"));
    QInputMethodEvent Signs;
    Signs.setCommitString(QStringLiteral("*宽"));
    QApplication::sendEvent(Editor(), &Signs);
    EXPECT_EQ(Editor()->text(), QStringLiteral("2[长×宽]"));
}

TEST_F(CalcBookGridTest, FieldKeyFilters)
{
    ASSERT_TRUE(OpenEditor(colPre, 2));
    Editor()->setText(QString());
    TypeChars(Editor(), QStringLiteral("-1a2.5中-"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("-12.5"));
    Grid->SetEditorMode(false);

    ASSERT_TRUE(OpenEditor(colSymbol, 2));
    Editor()->setText(QString());
    TypeChars(Editor(), QStringLiteral("L_1长b"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("L1b"));
    Grid->SetEditorMode(false);

    ASSERT_TRUE(OpenEditor(colCode, 2));
    Editor()->setText(QString());
    TypeChars(Editor(), QStringLiteral("01 02"));
    EXPECT_EQ(Editor()->text(), QStringLiteral("0102"));
}

TEST_F(CalcBookGridTest, CellRulesDecideWhatOpens)
{
    // The item code of a notation row and the work book never open an editor.
    EXPECT_FALSE(OpenEditor(colCode, 1));
    EXPECT_FALSE(OpenEditor(colWorkBook, 2));
    EXPECT_TRUE(OpenEditor(colCode, 2));
    Grid->SetEditorMode(false);
    // The symbol and the expression of the blank row open: either makes the new item.
    EXPECT_TRUE(OpenEditor(colSymbol, 5));
    Grid->SetEditorMode(false);
    EXPECT_TRUE(OpenEditor(colExpr, 5));
}

TEST_F(CalcBookGridTest, ShortcutsOutsideTheEditorActOnItems)
{
    Grid->setFocus();
    Grid->SetCol(colExpr);
    Grid->SetRow(2);
    // Ctrl+V runs the paste that the states of the moment enable.
    TPasteStates Paste{true, true, true};
    Grid->PasteStates = [&Paste] { return Paste; };
    QTest::keyClick(Grid, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(Grid, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(Grid, Qt::Key_Delete);
    Paste = {true, false, true};
    QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
    Paste = {false, false, false};
    QTest::keyClick(Grid, Qt::Key_V, Qt::ControlModifier);
    const std::vector<TCalcBookShortcut> Expected = {TCalcBookShortcut::CutItems, TCalcBookShortcut::CopyItems,
                                                     TCalcBookShortcut::PasteSubItem,
                                                     TCalcBookShortcut::DeleteItems, TCalcBookShortcut::PasteSubSpec,
                                                     TCalcBookShortcut::PasteNothing};
    EXPECT_EQ(Shortcuts, Expected);
    // In the editor the editor keeps them.
    Shortcuts.clear();
    ASSERT_TRUE(OpenEditor(colExpr, 2));
    QTest::keyClick(Editor(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    EXPECT_TRUE(Shortcuts.empty());
}

TEST_F(CalcBookGridTest, ArrowsCrossTheDisplayLinesOfAnItem)
{
    ASSERT_TRUE(OpenEditor(colExpr, 4));
    Editor()->setText(QStringLiteral("56"));
    Editor()->setCursorPosition(0);
    // Row 4 is the item's second expression line; row 2 its first.
    List.Row(1)->SetWhenText(QStringLiteral("1234"));
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_EQ(Grid->Row(), 2);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->cursorPosition(), int(Editor()->text().size()) - 1);
    // On the first line Left does nothing special.
    Editor()->setCursorPosition(0);
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_EQ(Grid->Row(), 2);
    // Right at the end goes on to the next line.
    Editor()->setCursorPosition(int(Editor()->text().size()));
    QTest::keyClick(Editor(), Qt::Key_Right);
    EXPECT_EQ(Grid->Row(), 4);
    EXPECT_EQ(Editor()->cursorPosition(), 1);
}

} // namespace
