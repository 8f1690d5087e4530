// The calculation book typed into by keys and clicks as a user gives them, in the main
// window on the screens people use: an expression typed and left by Enter goes on to the
// unit, Enter there to the next item's code; a bracket typed over a selected word puts the
// pair around it; the columns stay where they are while the caret goes from cell to cell.

#include "tstMainFixture.h"

#include "fmProject.h"
#include "tstQsModalDriver.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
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
