/*
 * Checks live entry in the calculation book, where every key typed into an expression cell is
 * stored and calculated at once. The grid's editor callback runs the path's EditorChange, which
 * works on the book through the row interface; the rows are then cut into lines again, and the
 * editor and caret have to follow the text to its new row. A fake set of rows with very short
 * lines makes the wrap easy to reach. The later tests call the path directly, for the checks on
 * leaving a field and for the coefficient button.
 */
#include "unQsLiveEntryPath.h"

#include "tstCorvexGridFixture.h"
#include "tstGridModel.h"
#include "tstQsItemTree.h"
#include "unCorvexDataProvider.h"
#include "unGbkCodec.h"
#include "unPlainDataView.h"
#include "unQsBaseItem.h"
#include "unQsCalcBookGrid.h"
#include "unQsItemCreator.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The rows of a sub-section as the calculation book lists them, with the expression cut
// into display lines of LineBytes GBK bytes: per line a notation row (empty) and an
// expression row, then the blank row for new items. The grid shows the rows' WhenText.
class TFakeBookRows : public ICalcBookLiveRows
{
public:
    static constexpr int LineBytes = 8;

    // The section is borrowed and has to outlive the rows. The first Build runs here, so the rows
    // can be asked before a provider is set.
    explicit TFakeBookRows(TQsSubSection *Section) : FSection(Section) { Build(); }

    // What the data view reads: one entry for each element of FRows, in the same order, so a grid
    // row means the same row in both.
    TTestRow List{QStringLiteral("rows")};

    // Grid rows count from 1 and FRows from 0. Null means either the blank row or a row out of
    // range; CreatorOfRow tells the two apart.
    TObject *ItemOfRow(int GridRow) const override { return Valid(GridRow) ? FRows[GridRow - 1].Item : nullptr; }
    TQsItemCreator *CreatorOfRow(int GridRow) const override
    {
        return Valid(GridRow) && !FRows[GridRow - 1].Item ? dynamic_cast<TQsItemCreator *>(FSection->GetCreator())
                                                          : nullptr;
    }
    bool IsExprRow(int GridRow) const override { return Valid(GridRow) && FRows[GridRow - 1].Expr; }
    // Adds up the GBK bytes of the item's earlier rows of the same kind, so notation rows and
    // expression rows are counted apart. With the lines "12×3＋4" and "5" on rows 2 and 4, row 4
    // starts at byte 8. The blank row is its own first row and gives 0.
    int ByteOffsetOfRow(int GridRow) const override
    {
        if (!Valid(GridRow))
            return 0;
        int Bytes = 0;
        for (int I = FirstGridRowOf(FRows[GridRow - 1].Item); I < GridRow; ++I)
            if (FRows[I - 1].Expr == FRows[GridRow - 1].Expr)
                Bytes += GbkLength(FRows[I - 1].Text);
        return Bytes;
    }
    // The field name is ignored, as a row has just one text here; the pre-quantity test relies on
    // that.
    QString EditText(int GridRow, const QString &) const override
    {
        return Valid(GridRow) ? FRows[GridRow - 1].Text : QString();
    }
    // Stores the item's whole expression, made of the edited line and the other lines as they
    // stand. With "12×3＋4" on row 2 and row 4 edited to "56", the item gets 12*3+456. Returns 1
    // without writing for another field, a notation row, the blank row or a row out of range. The
    // rows themselves stay as they were until Refresh.
    int WriteRow(int GridRow, const QString &FieldName, const QString &Text) override
    {
        if (!Valid(GridRow) || FieldName != u"ExprNotain" || !FRows[GridRow - 1].Expr)
            return 1;
        auto *Item = static_cast<TQsSubItem *>(FRows[GridRow - 1].Item);
        QString Whole;
        // Stops at the first row of another item, so it depends on the rows of an item standing
        // together, as Build puts them.
        for (int I = FirstGridRowOf(Item); I <= int(FRows.size()) && FRows[I - 1].Item == Item; ++I)
            if (FRows[I - 1].Expr)
                Whole += I == GridRow ? Text : FRows[I - 1].Text;
        // The rows hold display signs such as × and ＋, while the item stores * and +.
        Item->SetCalcExpression(ExprSignsToHalfWidth(Whole));
        return 0;
    }
    // A null item finds the blank row, since that is the one row without an item; an item with no
    // rows gives -1.
    int FirstGridRowOf(const TObject *Item) const override
    {
        for (size_t I = 0; I < FRows.size(); ++I)
            if (FRows[I].Item == Item)
                return int(I) + 1;
        return -1;
    }
    // Notation rows are included, so an index into the result is also the distance from the item's
    // first grid row.
    std::vector<TCaretRow> RowsOf(const TObject *Item) const override
    {
        std::vector<TCaretRow> Rows;
        for (const TRow &Row : FRows)
            if (Row.Item == Item)
                Rows.push_back({Row.Expr, Row.Text});
        return Rows;
    }
    // Rebuilds everything, whichever item is named, and binds again so that the grid shows the new
    // rows. Without a provider only the rows are rebuilt.
    void Refresh(const TObject *) override
    {
        Build();
        if (Provider)
            Provider->DataBind();
    }

    TCorvexDataProvider *Provider = nullptr;

private:
    struct TRow
    {
        TObject *Item;
        bool Expr;
        QString Text;
    };
    bool Valid(int GridRow) const { return GridRow >= 1 && GridRow <= int(FRows.size()); }
    // Cuts the text before the character that would pass LineBytes, so a two-byte sign is never
    // split. "12×3＋4" has exactly 8 bytes and stays on one line; a further "5" starts the next. An
    // empty text still gives one empty line, so every item has an expression row.
    static QStringList Lines(const QString &Display)
    {
        QStringList Result;
        QString Line;
        int Bytes = 0;
        for (QChar C : Display) {
            const int Length = GbkLength(QString(C));
            if (Bytes + Length > LineBytes) {
                Result << Line;
                Line.clear();
                Bytes = 0;
            }
            Line += C;
            Bytes += Length;
        }
        Result << Line;
        return Result;
    }
    // Each line gives two rows, notation then expression, so an item's expression rows are its
    // second, fourth and so on. Row numbers taken before a call may mean other rows after it.
    void Build()
    {
        FRows.clear();
        for (int I = 0; I < FSection->Count(); ++I) {
            TQsSubItem *Item = FSection->Row(I);
            for (const QString &Line : Lines(ToDisplaySigns(Item->GetCalcExpression()))) {
                FRows.push_back({Item, false, QString()});
                FRows.push_back({Item, true, Line});
            }
        }
        FRows.push_back({nullptr, false, QString()});
        // The list is emptied and filled again in place, because the view keeps pointing at this
        // same object.
        while (List.Count() > 0)
            List.Delete(0);
        for (const TRow &Row : FRows)
            List.AddRow(QString())->SetWhenText(Row.Text);
    }

    TQsSubSection *FSection;
    std::vector<TRow> FRows;
};

// Starts from one quota item with the expression 1: row 1 is its notation row, row 2 its
// expression row and row 3 the blank row. The tests count their rows from there.
class LiveEntryPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QsItemTree::StartItemCalculation();
        Section = QsItemTree::AddSection(Project, QStringLiteral("分部"));
        QsItemTree::AddQuota(Section, QStringLiteral("挖土"), QStringLiteral("1"));
        QsItemTree::Recalculate(Project);
        // Cleared after the item is added, so that a set flag later comes from what the test does.
        Project.SetModified(false);
        Rows = std::make_unique<TFakeBookRows>(Section);
        Provider.Fields()->AddField(QStringLiteral("ExprNotain"), cdpString, QStringLiteral("WhenText"));
        Grid = new TQsCalcBookGrid;
        TCorvexColumn *Column = Grid->Columns()->Add();
        Column->SetFieldName(QStringLiteral("ExprNotain"));
        Column->SetWidth(200);
        Grid->SetFixedCols(0);
        Grid->SetOptions(Grid->Options() + goEditing);
        // Position counts from 0 within the item, so the expression row of a one-line item has
        // position 1 of a ListCount of 2. The blank row gets only its kind.
        Grid->RowFacts = [this](int GridRow) {
            TCalcBookRowFacts Facts;
            if (Rows->CreatorOfRow(GridRow))
                Facts.Kind = TCalcBookRowFacts::rkItemBlank;
            else if (TObject *Item = Rows->ItemOfRow(GridRow)) {
                Facts.Kind = TCalcBookRowFacts::rkLine;
                Facts.IsExpr = Rows->IsExprRow(GridRow);
                Facts.Position = GridRow - Rows->FirstGridRowOf(Item);
                Facts.ListCount = int(Rows->RowsOf(Item).size());
            }
            return Facts;
        };
        Path = std::make_unique<TQsLiveEntryPath>(Grid, Rows.get(), [this] { return &Project; });
        Grid->OnEditorTextChanged = [this] { Path->EditorChange(); };
        auto *Layout = new QVBoxLayout(&Window);
        Layout->addWidget(Grid);
        View.SetDataObject(&Rows->List);
        Provider.SetDataView(&View);
        Grid->SetDataProvider(&Provider);
        Provider.SetComponentView(Grid);
        // Set only now that the view, provider and grid are connected, as every Refresh from here
        // on binds through it.
        Rows->Provider = &Provider;
        ASSERT_EQ(Provider.DataBind(), 0);
        Window.resize(400, 300);
        Window.show();
        Window.activateWindow();
        // Qt gives keyboard focus only within an active window, and the editor needs it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    }
    void TearDown() override
    {
        // A deleted widget leaves its parent, so Window does not delete the grid a second time.
        // The grid goes before the path because its editor callback calls the path.
        delete Grid;
        Path.reset();
    }
    void OpenAtEnd(int GridRow) { OpenEditorAtEnd(Grid, 0, GridRow); }
    QLineEdit *Editor() const { return Grid->InplaceEditor(); }
    TQsSubItem *Item(int Index) const { return Section->Row(Index); }

    TScriptedMessageService Messages;
    // The rows point into this project's section and the view into the rows' list, so the members
    // used by others are declared first and destroyed last.
    TQsProject Project;
    TQsSubSection *Section = nullptr;
    std::unique_ptr<TFakeBookRows> Rows;
    TPlainDataView View;
    TCorvexDataProvider Provider;
    QWidget Window;
    TQsCalcBookGrid *Grid = nullptr;
    std::unique_ptr<TQsLiveEntryPath> Path;
};

TEST_F(LiveEntryPathTest, EveryKeyWritesCalculatesAndKeepsTheCaretAcrossTheWrap)
{
    OpenAtEnd(2);
    // Each step gives the state after its key and builds on the step before. Caret counts
    // characters in the current line, not bytes: after "*" the line is "12×" and the caret is at
    // 3, though the text has 4 bytes. Row jumps from 2 to 4 because row 3 is the notation row of
    // the second line.
    struct TStep
    {
        QString Keys;
        QString Stored;
        double Quantity;
        int Row;
        int Caret;
    } Steps[] = {
        {"2", "12", 12, 2, 2},
        {"*", "12*", -1, 2, 3}, // an unfinished expression: no quantity to check
        {"3", "12*3", 36, 2, 4},
        {"+", "12*3+", -1, 2, 5},
        {"4", "12*3+4", 40, 2, 6},  // 1 + 1 + 2 + 1 + 2 + 1 = 8 bytes: the line is full
        {"5", "12*3+45", 81, 4, 1}, // the next key goes on the second line, after its character
        {"6", "12*3+456", 492, 4, 2},
    };
    for (const TStep &Step : Steps) {
        SCOPED_TRACE(Step.Keys.toStdString());
        TypeChars(Editor(), Step.Keys);
        EXPECT_EQ(Item(0)->GetCalcExpression(), Step.Stored);
        if (Step.Quantity >= 0)
            EXPECT_DOUBLE_EQ(Item(0)->GetQuantity(), Step.Quantity);
        EXPECT_EQ(Grid->Row(), Step.Row);
        ASSERT_TRUE(Editor()->isVisible());
        EXPECT_EQ(Editor()->cursorPosition(), Step.Caret);
    }
    EXPECT_TRUE(Project.GetModified());
    // Backspace at the start of the second line's text joins back onto the first line.
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    // The first key took away the 6 and left "5" on row 4. This one empties the second line, so
    // the text fits one line again and the caret goes behind its six characters on row 2.
    QTest::keyClick(Editor(), Qt::Key_Backspace);
    EXPECT_EQ(Item(0)->GetCalcExpression(), "12*3+4");
    EXPECT_EQ(Grid->Row(), 2);
    EXPECT_EQ(Editor()->cursorPosition(), 6);
}

TEST_F(LiveEntryPathTest, InputMethodTextCountsAsCharactersBeforeBytes)
{
    OpenAtEnd(2);
    QInputMethodEvent Commit;
    // Both characters arrive in one event, unlike typed keys. "1[长" has 3 characters but 4 GBK
    // bytes, so a caret position that mixed up the two counts would be off by one.
    Commit.setCommitString(QStringLiteral("[长"));
    QApplication::sendEvent(Editor(), &Commit);
    // The remark in the project's brackets: the quantity stays 1, the text is stored.
    EXPECT_EQ(Item(0)->GetCalcExpression(), "1[长]");
    EXPECT_DOUBLE_EQ(Item(0)->GetQuantity(), 1);
    ASSERT_TRUE(Editor()->isVisible());
    // The caret after the committed text, before the closing bracket the pair put in.
    EXPECT_EQ(Editor()->text().left(Editor()->cursorPosition()), "1[长");
}

TEST_F(LiveEntryPathTest, ASameLengthChangeMarksTheProjectModified)
{
    OpenAtEnd(2);
    // Selecting the "1" makes the key replace it, so the text is one character long before and
    // after, and a comparison of lengths alone would see no change.
    Editor()->setSelection(0, 1);
    TypeChars(Editor(), "7");
    EXPECT_EQ(Item(0)->GetCalcExpression(), "7");
    EXPECT_DOUBLE_EQ(Item(0)->GetQuantity(), 7);
    EXPECT_TRUE(Project.GetModified());
}

TEST_F(LiveEntryPathTest, TheBlankRowMakesANewItemAtTheFirstKey)
{
    OpenAtEnd(3);
    ASSERT_NE(Rows->CreatorOfRow(3), nullptr);
    TypeChars(Editor(), "5");
    // The new item takes rows 3 and 4 and pushes the blank row down to 5, so the editor has to
    // move from row 3 to row 4.
    ASSERT_EQ(Section->Count(), 2);
    EXPECT_EQ(Item(1)->GetCalcExpression(), "5");
    EXPECT_DOUBLE_EQ(Item(1)->GetQuantity(), 5);
    // The editor went to the new item's first expression row, the caret after the key.
    EXPECT_EQ(Grid->Row(), 4);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->text(), "5");
    EXPECT_EQ(Editor()->cursorPosition(), 1);
    // These keys must go to the item just made; the unchanged count below shows that they did not
    // make another.
    TypeChars(Editor(), "*2");
    EXPECT_EQ(Item(1)->GetCalcExpression(), "5*2");
    EXPECT_DOUBLE_EQ(Item(1)->GetQuantity(), 10);
    EXPECT_EQ(Section->Count(), 2);
}

} // namespace

#include "fmQuotietyInputBox.h"

namespace {

TEST_F(LiveEntryPathTest, FieldsLeftAreCheckedBeforeTheyAreWritten)
{
    TQsSubItem *Other = QsItemTree::AddQuota(Section, QStringLiteral("回填"), QStringLiteral("2"), QStringLiteral("L1"));
    // An item added straight to the section has no rows here until they are rebuilt.
    Rows->Refresh(nullptr);
    // An item's first row is its notation row, so its first expression row is one further down.
    const int OtherRow = Rows->FirstGridRowOf(Other) + 1;
    const int OwnRow = 2;
    // HRValue 0 lets the value go on to be written, perhaps in a changed form such as Quota for
    // 定额. With -1 it goes no further, either because a message refused it or because, as with the
    // expression, the keys have stored it already.
    struct TCase
    {
        const char *Name;
        QString Field;
        int Row;
        QString Value;
        int HRValue;
        QString NewValue;
        QStringList Messages;
    } Cases[] = {
        {"expression is written live", "ExprNotain", OwnRow, "9", -1, "9", {}},
        {"imp type shown as 定额 is stored as Quota", "ImpType", OwnRow, "定额", 0, "Quota", {}},
        {"imp type 清单", "ImpType", OwnRow, "清单", 0, "Listing", {}},
        {"blanks leave the item code", "ItemCode", OwnRow, " 01 0201 ", 0, "010201", {}},
        {"pre-quantity in range", "PreQuantity", OwnRow, "-12.5", 0, "-12.5", {}},
        {"symbol with a leading digit", "Symbol", OwnRow, "1a", -1, "1a",
         {QStringLiteral("请以a~z或A~Z之间的字符为首字定义变量名！")}},
        {"a symbol another item defines", "Symbol", OwnRow, "L1", -1, "L1",
         {QStringLiteral("变量名 L1 已被定义，请重新指定变量名！")}},
        {"the item's own symbol", "Symbol", OtherRow, "L1", 0, "L1", {}},
        {"a new symbol", "Symbol", OwnRow, "L2", 0, "L2", {}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.Clear();
        // HRValue and Value go in and come back through the same variables, so each case needs
        // fresh ones.
        int HRValue = 0;
        QVariant Value = Case.Value;
        Path->BeforeSetEditText(Case.Row, HRValue, Value, Case.Field);
        EXPECT_EQ(HRValue, Case.HRValue);
        EXPECT_EQ(Value.toString(), Case.NewValue);
        EXPECT_EQ(Messages.Texts(), Case.Messages);
    }
}

TEST_F(LiveEntryPathTest, APreQuantityOutOfRangeKeepsANumberOrEmptiesTheCell)
{
    // The row's old text is a number: the value is refused and the number comes back.
    Item(0)->SetCalcExpression(QStringLiteral("5"));
    // Brings "5" into row 2. The fake rows return the row's text for any field, so this 5 serves
    // as the old pre-quantity.
    Rows->Refresh(nullptr);
    int HRValue = 0;
    QVariant Value = QStringLiteral("1000000000000");
    Path->BeforeSetEditText(2, HRValue, Value, QStringLiteral("PreQuantity"));
    EXPECT_EQ(HRValue, -1);
    EXPECT_EQ(Messages.Texts(), QStringList({PreQuantityRangeMessage()}));
    // Over a cell without a number the value becomes empty.
    Messages.Clear();
    HRValue = 0;
    Value = QStringLiteral("abc");
    // Row 1 is a notation row with an empty text, hence a cell without a number. Here HRValue
    // stays 0, so the emptied value is what goes on to be written. Text that is no number gets the
    // same message as a number out of range.
    Path->BeforeSetEditText(1, HRValue, Value, QStringLiteral("PreQuantity"));
    EXPECT_EQ(HRValue, 0);
    EXPECT_EQ(Value.toString(), QString());
    EXPECT_EQ(Messages.Texts(), QStringList({PreQuantityRangeMessage()}));
}

TEST_F(LiveEntryPathTest, TheCoefficientButtonSetsTheQuotietyText)
{
    // The function passed along with the box takes the place of its modal run: it can read and
    // edit the box as a user would, and its result decides whether the text is taken.
    TfrmQuotietyInputBox Box;
    // Without sub-specs there is no coefficient to ask for.
    EXPECT_FALSE(Path->EditCoefficient(2, Box, [] { return int(QDialog::Accepted); }));
    QsItemTree::AddSubSpec(Item(0), QStringLiteral("3"));
    Rows->Refresh(nullptr);
    EXPECT_TRUE(Path->EditCoefficient(2, Box, [&Box] {
        EXPECT_EQ(Box.windowTitle(), QStringLiteral("子目系数"));
        EXPECT_EQ(Box.lblPrompt->text(), QStringLiteral("请输入系数："));
        EXPECT_EQ(Box.Text(), QStringLiteral("1"));
        Box.edtText->setText(QStringLiteral("2*(3+1)"));
        return int(QDialog::Accepted);
    }));
    // The coefficient is kept as the text entered, not as the 8 it works out to.
    EXPECT_EQ(Item(0)->GetQuotiety(), QStringLiteral("2*(3+1)"));
    EXPECT_TRUE(Project.GetModified());
    // Cancel changes nothing.
    EXPECT_FALSE(Path->EditCoefficient(2, Box, [] { return int(QDialog::Rejected); }));
    EXPECT_EQ(Item(0)->GetQuotiety(), QStringLiteral("2*(3+1)"));
}

} // namespace
