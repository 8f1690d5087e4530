// The calculation book typed into by keys and clicks as a user gives them, in the main
// window on the screens people use: an expression typed and left by Enter goes on to the
// unit, Enter there to the next item's code; a bracket typed over a selected word puts the
// pair around it; the columns stay where they are while the caret goes from cell to cell.

#include "tstMainFixture.h"

#include "fmProject.h"
#include "fmMain.h"
#include "tstClipboardData.h"
#include "tstQsModalDriver.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <tuple>

namespace {

const QSize Screens[] = {{1366, 768}, {1024, 768}};

class BookTypingTest : public MainWindowTest
{
protected:
    // A project of one section: 砖墙 (2*3, m3), 平整场地 (12.5*3, m2) and 回填 (4, m3).
    TfrmProject *OpenAt(const QSize &size)
    {
        const QString path = MakeProject(QStringLiteral("键入.qsf"), QStringLiteral("键入"), 1, [](TQsProject *Project) {
            TQsSubSection *section = Project->GetSections()->Section(0);
            section->Row(0)->SetUnits(QStringLiteral("m3"));
            for (const auto &[code, name, expression, units] :
                 {std::tuple{"A1-1", "平整场地", "12.5*3", "m2"}, std::tuple{"A1-9", "回填", "4", "m3"}}) {
                auto *item = new TQsSubItem;
                item->SetOwner(section);
                section->Add(item);
                item->SetItemCode(QString::fromUtf8(code));
                item->SetItemName(QString::fromUtf8(name));
                item->SetCalcExpression(QString::fromUtf8(expression));
                item->SetUnits(QString::fromUtf8(units));
            }
        });
        TfrmMain *window = Start({path});
        window->resize(size);
        QCoreApplication::processEvents();
        Window = window->ActiveProject();
        return Window;
    }

    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    TQsSubItem *Item(int index) const { return Window->ShownSubSection()->Row(index); }
    int Col(const QString &field) const
    {
        for (int col = Grid()->FixedCols(); col < Grid()->ColCount(); ++col)
            if (Grid()->FieldOfCol(col) == field)
                return col;
        return -1;
    }
    int HeadRow(const TObject *item) const
    {
        return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(item));
    }
    QString Field() const { return Grid()->FieldOfCol(Grid()->Col()); }
    void Click(const QString &field, int row)
    {
        const QRect cell = Grid()->CellRect(Col(field), row);
        ASSERT_FALSE(cell.isEmpty()) << field.toStdString() << " " << row;
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    }
    static QWidget *Focus() { return QApplication::focusWidget(); }
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Focus(), Qt::Key(key), modifiers);
    }
    static void Type(const QString &text) { QsTest::TypeText(Focus(), text); }
    QLineEdit *Editor() const { return Grid()->InplaceEditor(); }

    TfrmProject *Window = nullptr;
};

std::string Trace(const QSize &size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

TEST_F(BookTypingTest, EnterGoesFromTheExpressionToTheUnitAndFromTheUnitToTheNextItemsCode)
{
    for (const QSize &size : Screens) {
        SCOPED_TRACE(Trace(size));
        ASSERT_NE(OpenAt(size), nullptr);
        const int first = HeadRow(Item(0));
        const int second = HeadRow(Item(1));
        Click(QStringLiteral("ExprNotain"), first);
        ASSERT_TRUE(Grid()->EditorMode());
        Key(Qt::Key_End);
        Type(QStringLiteral("+1"));
        EXPECT_EQ(Item(0)->StoredCalcExpression(), QStringLiteral("2*3+1"));
        EXPECT_EQ(Grid()->LeftCol(), Grid()->FixedCols()) << "项目编号 stays in view";
        Key(Qt::Key_Return);
        EXPECT_EQ(Field(), QStringLiteral("Units"));
        EXPECT_EQ(Grid()->Row(), first);
        // One Enter on the unit it keeps: on to the next item's code.
        Key(Qt::Key_Return);
        EXPECT_EQ(Field(), QStringLiteral("ItemCode"));
        EXPECT_EQ(Grid()->Row(), second);
        EXPECT_EQ(Item(0)->GetUnits(), QStringLiteral("m3"));
        EXPECT_EQ(Grid()->LeftCol(), Grid()->FixedCols());

        // A unit typed over the one there: the key opens the unit's list, Enter takes the
        // typed unit from it and the next Enter goes on to the code.
        Click(QStringLiteral("ExprNotain"), second);
        Key(Qt::Key_Return);
        ASSERT_EQ(Field(), QStringLiteral("Units"));
        Type(QStringLiteral("t"));
        ASSERT_TRUE(Grid()->EditorMode());
        Key(Qt::Key_Home, Qt::ShiftModifier);
        Type(QStringLiteral("m"));
        Key(Qt::Key_Return);
        EXPECT_EQ(Field(), QStringLiteral("Units"));
        Key(Qt::Key_Return);
        EXPECT_EQ(Item(1)->GetUnits(), QStringLiteral("m"));
        EXPECT_EQ(Field(), QStringLiteral("ItemCode"));
        EXPECT_EQ(Grid()->Row(), HeadRow(Item(2)));

        // A unit picked from the list the click drops down: Enter takes it, the next goes on.
        Click(QStringLiteral("Units"), first);
        ASSERT_TRUE(Grid()->EditorMode());
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        EXPECT_EQ(Field(), QStringLiteral("Units"));
        Key(Qt::Key_Return);
        EXPECT_NE(Item(0)->GetUnits(), QStringLiteral("m3"));
        EXPECT_EQ(Field(), QStringLiteral("ItemCode"));
        EXPECT_EQ(Grid()->Row(), second);
        CloseWindow(Window, mrNo);
        FMain.reset();
    }
}

TEST_F(BookTypingTest, ABracketTypedOverASelectionPutsThePairAroundItAndASignTakesItsPlace)
{
    for (const QSize &size : Screens) {
        SCOPED_TRACE(Trace(size));
        ASSERT_NE(OpenAt(size), nullptr);
        Click(QStringLiteral("ExprNotain"), HeadRow(Item(1)));
        ASSERT_TRUE(Grid()->EditorMode());
        Key(Qt::Key_End);
        Key(Qt::Key_Left, Qt::ShiftModifier);
        ASSERT_EQ(Editor()->selectedText(), QStringLiteral("3"));
        Type(QStringLiteral("["));
        EXPECT_EQ(Item(1)->StoredCalcExpression(), QStringLiteral("12.5*[3]"));
        EXPECT_FALSE(Editor()->hasSelectedText()) << "nothing left selected for the next key to replace";
        Type(QStringLiteral("2"));
        EXPECT_EQ(Item(1)->StoredCalcExpression(), QStringLiteral("12.5*[3]2")) << "the caret after the pair";
        // The operator selected and "+" typed over it.
        Key(Qt::Key_Home);
        for (int i = 0; i < 4; ++i)
            Key(Qt::Key_Right);
        Key(Qt::Key_Right, Qt::ShiftModifier);
        ASSERT_EQ(Editor()->selectedText(), QStringLiteral("×"));
        Type(QStringLiteral("+"));
        EXPECT_EQ(Item(1)->StoredCalcExpression(), QStringLiteral("12.5+[3]2"));
        EXPECT_EQ(Editor()->cursorPosition(), 5);
        CloseWindow(Window, mrNo);
        FMain.reset();
    }
}


namespace {

// Keys as a keyboard sends them: each to the widget that has the focus when it comes, the
// window's own work done in between (what the last key laid out, posted, resized). The
// editor's text after each key is read back, one line per key.
std::string TypeKeyByKey(const QString &Text)
{
    QStringList seen;
    for (const QChar c : Text) {
        QsTest::TypeText(QApplication::focusWidget(), QString(c));
        QCoreApplication::processEvents();
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        seen << (editor ? editor->text() : QStringLiteral("<no editor>"));
    }
    return seen.join(u'\n').toStdString();
}

// What the editor holds after each key of Text from its From-th character on: the text
// typed so far.
std::string Prefixes(const QString &Text, qsizetype From = 1)
{
    QStringList prefixes;
    for (qsizetype i = From; i <= Text.size(); ++i)
        prefixes << Text.left(i);
    return prefixes.join(u'\n').toStdString();
}

} // namespace

// A code typed into the blank row at the foot of the book, as items are typed one after the
// other: the first key makes the item, whose rows then no longer fit, so the scroll bar
// comes and the columns narrow to make room for it; or the blank row is half out of view
// when it is clicked. Every key reaches the code cell, and Enter looks the code up. With
// the notation rows shown (the head row below the notation row) and hidden.
TEST_F(BookTypingTest, EveryKeyOfACodeTypedIntoTheLastVisibleBlankRowReachesItsCell)
{
    const QString code = QStringLiteral("010103001");
    const struct
    {
        QSize Screen;
        bool Notation;
        bool HalfOutOfView;
    } cases[] = {
        {{1366, 768}, true, false}, {{1024, 768}, true, false}, {{1366, 768}, false, false},
        {{1366, 768}, true, true},  {{1024, 768}, true, true},  {{1024, 768}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Trace(c.Screen) + (c.Notation ? " notation shown" : " notation hidden")
                     + (c.HalfOutOfView ? " half out of view" : ""));
        const QString path = MakeProject(QStringLiteral("空.qsf"), QStringLiteral("空"), 1,
                                         [](TQsProject *Project) { Project->GetSections()->Section(0)->Clear(); });
        TfrmMain *window = Start({path});
        window->resize(c.Screen);
        QCoreApplication::processEvents();
        Window = window->ActiveProject();
        ASSERT_NE(Window, nullptr);
        if (!ShowCreatorRows)
            ASSERT_TRUE(Window->RunCommand(QStringLiteral("actShowOrHideCreator")));
        if (ShowNotationRows != c.Notation)
            ASSERT_TRUE(Window->RunCommand(QStringLiteral("actShowOrHideNotation")));
        QScrollBar *scroll = Grid()->verticalScrollBar();
        ASSERT_FALSE(scroll->isVisible());
        TQsSubSection *section = Window->ShownSubSection();
        bool overflowed = false;
        for (int n = 0; n < 15 && !overflowed; ++n) {
            SCOPED_TRACE("item " + std::to_string(n + 1));
            const int blank = Grid()->RowCount() - 1;
            if (c.HalfOutOfView && n == 4) {
                // The window made shorter until the blank row is cut in half by the foot of
                // the book.
                const QRect cell = Grid()->CellRect(Col(QStringLiteral("ItemCode")), blank);
                const int target = cell.top() + cell.height() / 2;
                for (int i = 0; i < 8 && Grid()->viewport()->height() != target; ++i) {
                    window->resize(c.Screen.width(), window->height() + target - Grid()->viewport()->height());
                    QCoreApplication::processEvents();
                }
                ASSERT_EQ(Grid()->viewport()->height(), target);
                ASSERT_TRUE(scroll->isVisible());
            }
            const bool scrollBefore = scroll->isVisible();
            Click(QStringLiteral("ItemCode"), blank);
            ASSERT_TRUE(Grid()->EditorMode());
            EXPECT_EQ(TypeKeyByKey(code), Prefixes(code));
            overflowed = !scrollBefore && scroll->isVisible();
            Key(Qt::Key_Return);
            ASSERT_EQ(section->Count(), n + 1);
            TQsSubItem *made = section->Row(n);
            EXPECT_TRUE(made->GetItemCode().startsWith(code)) << made->GetItemCode().toStdString();
            EXPECT_EQ(made->GetItemName(), QStringLiteral("回填方"));
            EXPECT_EQ(made->GetUnits(), QStringLiteral("m3"));
            if (c.HalfOutOfView && n == 4)
                break;
            Click(QStringLiteral("ExprNotain"), HeadRow(made));
            EXPECT_EQ(TypeKeyByKey(QStringLiteral("2")), "2");
            Key(Qt::Key_Return);
            EXPECT_DOUBLE_EQ(made->GetQuantity(), 2);
        }
        EXPECT_TRUE(overflowed || c.HalfOutOfView) << "no item's first key brought the scroll bar";
        CloseWindow(Window, mrNo);
        FMain.reset();
    }
}

// The window resized while a cell is being typed into: the columns fit the new width and
// the rows are made again, wrapped anew. The cell stays open with what was typed, a code
// half typed is not looked up yet, and the keys that follow land after it; an expression
// keeps its caret where it was in the item's text.
TEST_F(BookTypingTest, ACellBeingTypedIntoStaysOpenWhileTheWindowIsResized)
{
    ASSERT_NE(OpenAt(Screens[0]), nullptr);
    TQsSubItem *item = Item(1);
    const int head = HeadRow(item);
    Click(QStringLiteral("ItemCode"), head);
    Key(Qt::Key_End);
    Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(TypeKeyByKey(QStringLiteral("0101")), Prefixes(QStringLiteral("0101")));
    FMain->resize(Screens[1]);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Grid()->EditorMode());
    EXPECT_EQ(Field(), QStringLiteral("ItemCode"));
    EXPECT_EQ(Grid()->Row(), HeadRow(item));
    EXPECT_EQ(Editor()->text(), QStringLiteral("0101"));
    EXPECT_EQ(item->GetItemCode(), QStringLiteral("A1-1")) << "nothing written before the cell is left";
    EXPECT_EQ(TypeKeyByKey(QStringLiteral("01001")), Prefixes(QStringLiteral("010101001"), 5));
    Key(Qt::Key_Return);
    EXPECT_TRUE(item->GetItemCode().startsWith(QStringLiteral("010101001"))) << item->GetItemCode().toStdString();
    EXPECT_EQ(item->GetItemName(), QStringLiteral("平整场地"));

    // An expression that wraps, typed into at the end of its first line; the window grows
    // back and the rows wrap anew: the next key follows the last in the item's text.
    const QString expression = QStringLiteral("1.25*2.4+3.6*4.8+5.2*6.1+7.3*8.9+10.5*11.75+12.25*13.5+14.75*15.25+16*17");
    item->SetCalcExpression(expression);
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook(item);
    Click(QStringLiteral("ExprNotain"), HeadRow(item));
    Key(Qt::Key_End);
    const qsizetype firstLine = Editor()->text().size();
    ASSERT_LT(firstLine, expression.size()) << "the expression wraps at this width";
    TypeKeyByKey(QStringLiteral("9"));
    FMain->resize(Screens[0]);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Grid()->EditorMode());
    EXPECT_EQ(Field(), QStringLiteral("ExprNotain"));
    TypeKeyByKey(QStringLiteral("8"));
    EXPECT_EQ(item->StoredCalcExpression(), expression.left(firstLine) + QStringLiteral("98") + expression.mid(firstLine));
    CloseWindow(Window, mrNo);
}

// Ctrl+V into an open cell of the book over its selected text: one spreadsheet cell, its
// line end dropped, takes the selection's place, also one copied only as an HTML table;
// several cells, parted by tabs or by lines or in a table, are refused with a message, and
// so is a clipboard without text: the cell and the item stay as they were, and the values
// are never joined into one number.
TEST_F(BookTypingTest, SeveralCellsPastedIntoAnOpenBookCellAreRefused)
{
    const QString refusal = QStringLiteral("剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。");
    const QString noText = QStringLiteral("剪贴板中没有可以粘贴的文字。内容未粘贴。");
    const auto table = [](const char *Rows) {
        return QStringLiteral("<html><body><table>") + QString::fromUtf8(Rows) + QStringLiteral("</table></body></html>");
    };
    const struct
    {
        const char *Name;
        const char *Field;
        QString Text;     // the plain text form; null for none
        QString Html;     // an HTML form; null for none
        bool Picture;     // a picture as well
        QString Stored;   // the item's expression or name after Enter
        QString Message;  // what the paste said, if anything
    } cases[] = {
        {"two cells", "ExprNotain", QStringLiteral("2.5\t4"), {}, false, QStringLiteral("2*3"), refusal},
        {"rows of cells", "ExprNotain", QStringLiteral("5.5\t6\r\n7\t8.25\r\n"), {}, false, QStringLiteral("2*3"), refusal},
        {"a column of cells", "ExprNotain", QStringLiteral("3\n4\n"), {}, false, QStringLiteral("2*3"), refusal},
        {"one spreadsheet cell", "ExprNotain", QStringLiteral("2.5\r\n"), {}, false, QStringLiteral("2.5"), {}},
        {"two cells into the name", "ItemName", QStringLiteral("砖墙\t240"), {}, false, QStringLiteral("砖墙"), refusal},
        {"one cell into the name", "ItemName", QStringLiteral("实心砖墙\n"), {}, false, QStringLiteral("实心砖墙"), {}},
        {"a table of one cell only", "ExprNotain", {}, table("<tr><td x:num=\"2.5\">2.5</td></tr>"), false,
         QStringLiteral("2.5"), {}},
        {"a table of one cell into the name", "ItemName", {}, table("<tr><td>实心&nbsp;砖墙</td></tr>"), false,
         QStringLiteral("实心 砖墙"), {}},
        {"a table of two cells only", "ExprNotain", {}, table("<tr><td>2.5</td><td>4</td></tr>"), false,
         QStringLiteral("2*3"), refusal},
        {"a table of two rows only", "ExprNotain", {}, table("<tr><td>3</td></tr><tr><td>4</td></tr>"), false,
         QStringLiteral("2*3"), refusal},
        {"a picture only", "ExprNotain", {}, {}, true, QStringLiteral("2*3"), noText},
    };
    for (const QSize &size : Screens) {
        SCOPED_TRACE(Trace(size));
        ASSERT_NE(OpenAt(size), nullptr);
        TQsSubItem *item = Item(0);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Name);
            item->SetCalcExpression(QStringLiteral("2*3"));
            item->SetItemName(QStringLiteral("砖墙"));
            Window->GetProject()->Calculate();
            Window->RefreshCalcBook(item);
            FMessages.Clear();
            const QString field = QString::fromLatin1(c.Field);
            Click(field, HeadRow(item));
            ASSERT_TRUE(Grid()->EditorMode());
            Key(Qt::Key_End);
            Key(Qt::Key_Home, Qt::ShiftModifier);
            const QString shown = Editor()->text();
            QsTest::SetClipboard(c.Text, c.Html, c.Picture);
            Key(Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(FMessages.Texts(), c.Message.isEmpty() ? QStringList{} : QStringList{c.Message});
            ASSERT_TRUE(Grid()->EditorMode());
            if (!c.Message.isEmpty())
                EXPECT_EQ(Editor()->text(), shown);
            Key(Qt::Key_Return);
            EXPECT_EQ(field == u"ItemName" ? item->GetItemName() : item->StoredCalcExpression(), c.Stored);
        }
        EXPECT_DOUBLE_EQ(item->GetQuantity(), 6);
        CloseWindow(Window, mrNo);
        FMain.reset();
    }
    QGuiApplication::clipboard()->clear();
}
