#include "tstCalcBookFixture.h"

#include "tstCorvexGridFixture.h"
#include "unCorvexDataProvider.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcBookViewRows.h"
#include "unQsLiveEntryPath.h"

#include <QVBoxLayout>

namespace {

using QsItemTree::AddQuota;
using QsItemTree::AddSubSpec;

// The live path over the real rows: a calculation-book grid of one expression column,
// 150 pixels wide (24 bytes a line), the view's rows, and the path writing every key.
class CalcBookViewRows : public CalcBookTest
{
protected:
    void SetUp() override
    {
        CalcBookTest::SetUp();
        Item = AddQuota(Section, QStringLiteral("挖土"), QStringLiteral("1"));
        ASSERT_EQ(Rebuild(150), 0);
        Project.SetModified(false);
        Provider.Fields()->AddField(QStringLiteral("ExprNotain"), cdpString, QStringLiteral("ExprNotain"));
        Grid = new TQsCalcBookGrid;
        TCorvexColumn *column = Grid->Columns()->Add();
        column->SetFieldName(QStringLiteral("ExprNotain"));
        column->SetWidth(150);
        Grid->SetFixedCols(0);
        Grid->SetOptions(Grid->Options() + goEditing);
        Rows = std::make_unique<TQsCalcBookViewRows>(View, Provider, *Grid);
        Grid->RowFacts = [this](int GridRow) { return Rows->Facts(GridRow); };
        Path = std::make_unique<TQsLiveEntryPath>(Grid, Rows.get(), [this] { return &Project; });
        Grid->OnEditorTextChanged = [this] { Path->EditorChange(); };
        auto *layout = new QVBoxLayout(&Window);
        layout->addWidget(Grid);
        Provider.SetDataView(&View);
        View.SetProvider(&Provider);
        Grid->SetDataProvider(&Provider);
        Provider.SetComponentView(Grid);
        ASSERT_EQ(Provider.DataBind(), 0);
        Window.resize(300, 300);
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    void TearDown() override
    {
        Path.reset();
        delete Grid;
        Grid = nullptr;
        CalcBookTest::TearDown();
    }
    void OpenAtEnd(int GridRow) { OpenEditorAtEnd(Grid, 0, GridRow); }
    QLineEdit *Editor() const { return Grid->InplaceEditor(); }

    TQsSubItem *Item = nullptr;
    TCorvexDataProvider Provider;
    QWidget Window;
    TQsCalcBookGrid *Grid = nullptr;
    std::unique_ptr<TQsCalcBookViewRows> Rows;
    std::unique_ptr<TQsLiveEntryPath> Path;
};

TEST_F(CalcBookViewRows, TypingWritesThroughTheRowsAndFollowsTheWrap)
{
    // Grid rows: 1 the notation row, 2 the head row, 3 the item's blank row, 4 the
    // sub-section's.
    ASSERT_EQ(Rows->ItemOfRow(2), Item);
    ASSERT_TRUE(Rows->IsExprRow(2));
    OpenAtEnd(2);
    // "1.5×2.4＋3.6×4.8＋5.2" is 23 bytes; the sign that follows goes to the next line.
    TypeChars(Editor(), QStringLiteral(".5*2.4+3.6*4.8+5.2"));
    EXPECT_EQ(Item->StoredCalcExpression(), QStringLiteral("1.5*2.4+3.6*4.8+5.2"));
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_EQ(Editor()->text(), QStringLiteral("1.5×2.4＋3.6×4.8＋5.2"));
    TypeChars(Editor(), QStringLiteral("*"));
    EXPECT_EQ(Item->StoredCalcExpression(), QStringLiteral("1.5*2.4+3.6*4.8+5.2*"));
    // The editor is on the second expression row, after the sign typed.
    EXPECT_EQ(Grid->Row(), 4);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->text(), QStringLiteral("×"));
    EXPECT_EQ(Editor()->cursorPosition(), 1);
    TypeChars(Editor(), QStringLiteral("2"));
    EXPECT_EQ(Item->StoredCalcExpression(), QStringLiteral("1.5*2.4+3.6*4.8+5.2*2"));
    EXPECT_DOUBLE_EQ(Item->GetQuantity(), 1.5 * 2.4 + 3.6 * 4.8 + 5.2 * 2);
    EXPECT_TRUE(Project.GetModified());
    // The rows read as a full rebuild makes them.
    const QStringList live = Column();
    ASSERT_EQ(View.Rebuild(), 0);
    EXPECT_EQ(Column(), live);
}

TEST_F(CalcBookViewRows, TheBlankRowMakesAnItemAndAQuantityLineIsNotEdited)
{
    const int blank = Grid->DataRowToRow(View.GetRowCount() - 1);
    ASSERT_NE(Rows->CreatorOfRow(blank), nullptr);
    EXPECT_EQ(Rows->Facts(blank).Kind, TCalcBookRowFacts::rkItemBlank);
    OpenAtEnd(blank);
    TypeChars(Editor(), QStringLiteral("5"));
    ASSERT_EQ(Section->Count(), 2);
    EXPECT_EQ(Section->Row(1)->StoredCalcExpression(), QStringLiteral("5"));
    EXPECT_EQ(Grid->Row(), Rows->FirstGridRowOf(Section->Row(1)) + 1);
    EXPECT_EQ(Editor()->text(), QStringLiteral("5"));

    // A summed item shows its quantity in its expression cell, which cannot be edited.
    AddSubSpec(Item, QStringLiteral("2*3"));
    Rows->Refresh(nullptr);
    const int head = Rows->FirstGridRowOf(Item) + 1;
    const TCalcBookRowFacts facts = Rows->Facts(head);
    EXPECT_TRUE(facts.Head);
    EXPECT_TRUE(facts.ExprReadOnly);
    EXPECT_EQ(facts.SubSpecCount, 1);
    EXPECT_FALSE(Grid->GetCellCanEdit(0, head));
    EXPECT_EQ(Rows->Facts(head + 2).SubSpec, true);
    EXPECT_EQ(Rows->Facts(head + 3).Kind, TCalcBookRowFacts::rkSubSpecBlank);
    EXPECT_EQ(Rows->WriteRow(head, QStringLiteral("ExprNotain"), QStringLiteral("7")), 1);
}

} // namespace
