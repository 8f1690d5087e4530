/*
 * Drives the column property dialog and the column order dialog through their widgets, and calls
 * the function that moves a column within its kind directly. The fixture gives the dialog tests a
 * sheet of five columns and a global list of units, and collects the messages that boxes would
 * show. The property dialog writes to its column on OK, while the order dialog only offers a new
 * order, which the caller then hands to the sheet.
 */
#include "fmColOrder.h"
#include "fmColProperty.h"
#include "tstQsModalDriver.h"
#include "unMessageService.h"
#include "unOptionList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Index -1 puts the column behind those already there, so the order of the calls is the order of
// the sheet. The tests free no column they have inserted; the returned pointer is for changing and
// comparing it.
TQsWorkCol *AddCol(TQsWorkSheet &Sheet, const QString &Code, TQsColType Type)
{
    auto *col = new TQsWorkCol();
    col->SetCode(Code);
    col->SetColType(Type);
    Sheet.InsertColumn(col, -1);
    return col;
}

QStringList Codes(const QList<TQsWorkCol *> &Cols)
{
    QStringList codes;
    for (const TQsWorkCol *col : Cols)
        codes << col->GetCode();
    return codes;
}

QStringList ListTexts(const QListWidget *List)
{
    QStringList texts;
    for (int i = 0; i < List->count(); ++i)
        texts << List->item(i)->text();
    return texts;
}

// A sheet with the kinds in their usual runs and the units option of the program.
class ColumnDialogTest : public ::testing::Test
{
protected:
    // Each item pairs a short unit with its full name. The units box shows the short one, m2 and
    // not 平方米, and its expected count of 3 is the number of items added here.
    void SetUp() override
    {
        CreateGlobalOptionList();
        TOption *units = GlobalOptionList->CreateOption(QStringLiteral("单位列表"));
        units->AddItem(QStringLiteral("m"), QStringLiteral("米"));
        units->AddItem(QStringLiteral("m2"), QStringLiteral("平方米"));
        units->AddItem(QStringLiteral("m3"), QStringLiteral("立方米"));
        Note = AddCol(Sheet, QStringLiteral("部位"), ctNotes);
        Length = AddCol(Sheet, QStringLiteral("长"), ctParam);
        Width = AddCol(Sheet, QStringLiteral("Width"), ctParam);
        Height = AddCol(Sheet, QStringLiteral("高"), ctParam);
        Volume = AddCol(Sheet, QStringLiteral("体积"), ctResult);
    }
    // Runs before the members are destroyed, so the sheet and its columns still exist when the
    // list goes. The next SetUp starts from a new list.
    void TearDown() override { FreeGlobalOptionList(); }

    TScriptedMessageService Messages;
    TQsWorkSheet Sheet;
    TQsWorkCol *Note = nullptr, *Length = nullptr, *Width = nullptr, *Height = nullptr, *Volume = nullptr;
};

TEST_F(ColumnDialogTest, PropertyDialogRefusesBadNamesInOrder)
{
    struct Case { const char *name; QString text; QString message; };
    // Two blanks count as no name, and the sheet's own Width makes width a duplicate: names are
    // compared without regard to case.
    const Case cases[] = {
        {"blank", QStringLiteral("  "), QStringLiteral("列名不能为空！")},
        {"bracket", QStringLiteral("a[1]"), QStringLiteral("列名不能含有下列任何字符之一：\n\r< > ? / \\ : * | \" . [ ] #")},
        {"full stop", QStringLiteral("a.b"), QStringLiteral("列名不能含有下列任何字符之一：\n\r< > ? / \\ : * | \" . [ ] #")},
        {"hash", QStringLiteral("#"), QStringLiteral("列名不能含有下列任何字符之一：\n\r< > ? / \\ : * | \" . [ ] #")},
        {"another column, other case", QStringLiteral("width"), QStringLiteral("列名与其他列的列名重复，请重输！")},
    };
    for (const Case &c : cases) {
        // Without this the second case would also find the first one's message in the list and
        // fail.
        Messages.Clear();
        TfrmColProperty form;
        form.Setup(&Sheet, Length, true);
        form.show();
        form.NameEdit()->setText(c.text);
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible()) << c.name;
        EXPECT_EQ(Messages.Texts(), QStringList{c.message}) << c.name;
        EXPECT_EQ(Length->GetCode(), QStringLiteral("长")) << c.name;
    }
}

TEST_F(ColumnDialogTest, PropertyDialogShowsAndWritesTheColumn)
{
    Width->SetUnits(QStringLiteral("m2"));
    Width->SetDigits(3);
    TfrmColProperty form;
    form.Setup(&Sheet, Width, true);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("编辑列属性"));
    EXPECT_EQ(form.NameEdit()->text(), QStringLiteral("Width"));
    EXPECT_EQ(form.GroupBox()->currentText(), QStringLiteral("参数"));
    EXPECT_FALSE(form.GroupBox()->isEnabled());   // an existing column keeps its kind
    EXPECT_EQ(form.UnitsBox()->count(), 3);
    EXPECT_EQ(form.UnitsBox()->currentText(), QStringLiteral("m2"));
    EXPECT_EQ(form.DigitsBox()->currentText(), QStringLiteral("3"));

    // The same name in another case is the column's own, so it may be kept.
    form.NameEdit()->setText(QStringLiteral(" WIDTH "));
    form.DigitsBox()->setCurrentText(QStringLiteral("不设精度"));
    // OK trims the blanks, so WIDTH is stored, and the edited column does not count as its own
    // duplicate. The entry 不设精度 is stored as QsNoRoundingDigits.
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Width->GetCode(), QStringLiteral("WIDTH"));
    EXPECT_EQ(Width->GetDigits(), QsNoRoundingDigits);

    // A second dialog on the same column checks the way back: the stored value has to select that
    // entry again.
    TfrmColProperty again;
    again.Setup(&Sheet, Width, true);
    EXPECT_EQ(again.DigitsBox()->currentText(), QStringLiteral("不设精度"));
}

TEST_F(ColumnDialogTest, PropertyDialogForANewColumnChangesTheKind)
{
    auto *col = new TQsWorkCol();   // not in the sheet yet
    col->SetCode(QStringLiteral("新列"));
    TfrmColProperty form;
    // With false as the last argument the kind can be chosen. The sheet is not given the column
    // here, so the test has to delete it at the end.
    form.Setup(&Sheet, col, false);
    EXPECT_TRUE(form.GroupBox()->isEnabled());
    form.GroupBox()->setCurrentText(QStringLiteral("结果"));
    form.UnitsBox()->setEditText(QStringLiteral("个"));   // typed, not in the list
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(col->GetColType(), ctResult);
    EXPECT_EQ(col->GetUnits(), QStringLiteral("个"));
    EXPECT_EQ(col->GetDigits(), QsDefaultColDigits);
    delete col;
}

TEST_F(ColumnDialogTest, UnitsOutsideTheListShowEmptyAndOkClearsThem)
{
    // Neither value has an entry in its box, but OK treats them differently: the units are
    // replaced by the empty text on display, so 块 is lost, while a decimals box without a choice
    // leaves the 9 alone.
    Height->SetUnits(QStringLiteral("块"));
    Height->SetDigits(9);   // no entry of the list
    TfrmColProperty form;
    form.Setup(&Sheet, Height, true);
    EXPECT_TRUE(form.UnitsBox()->currentText().isEmpty());
    EXPECT_EQ(form.DigitsBox()->currentIndex(), -1);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(Height->GetUnits().isEmpty());
    EXPECT_EQ(Height->GetDigits(), 9);   // no choice made, the decimals stay
}

TEST(ColumnOrder, MoveWithinKindTable)
{
    TQsWorkSheet sheet;
    // Kinds interleaved on purpose: P1 N1 P2 R1 P3
    QList<TQsWorkCol *> order{AddCol(sheet, "P1", ctParam), AddCol(sheet, "N1", ctNotes), AddCol(sheet, "P2", ctParam),
                              AddCol(sheet, "R1", ctResult), AddCol(sheet, "P3", ctParam)};
    struct Case { const char *name; QString code; int delta; bool moved; QStringList after; };
    // The cases share one list, so the result of one is the start of the next and their order
    // matters. A move swaps two columns of a kind and leaves the others in place: P1 going down
    // from index 0 trades places with P2 at index 2, and N1 stays at 1. A refused move returns
    // false and changes nothing.
    const Case cases[] = {
        {"first of its kind cannot go up", "P1", -1, false, {"P1", "N1", "P2", "R1", "P3"}},
        {"down past a note to the next parameter", "P1", 1, true, {"P2", "N1", "P1", "R1", "P3"}},
        {"last of its kind cannot go down", "P3", 1, false, {"P2", "N1", "P1", "R1", "P3"}},
        {"up past the result", "P3", -1, true, {"P2", "N1", "P3", "R1", "P1"}},
        {"the only note stays", "N1", 1, false, {"P2", "N1", "P3", "R1", "P1"}},
        {"an unknown code", "X", 1, false, {"P2", "N1", "P3", "R1", "P1"}},
        {"codes compare exactly", "p3", -1, false, {"P2", "N1", "P3", "R1", "P1"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MoveColumnWithinKind(order, c.code, c.delta), c.moved) << c.name;
        EXPECT_EQ(Codes(order), c.after) << c.name;
    }
}

TEST_F(ColumnDialogTest, OrderDialogMovesAKindsColumnsAndTheCallerApplies)
{
    TfrmColOrder form;
    EXPECT_FALSE(form.Setup(nullptr));
    ASSERT_TRUE(form.Setup(Sheet.GetWorkColList()));
    form.show();
    EXPECT_EQ(ListTexts(form.KindList()), (QStringList{"注释", "参数", "结果"}));
    EXPECT_EQ(ListTexts(form.ColumnList()), QStringList{"部位"});
    EXPECT_FALSE(form.MoveUpAction()->isEnabled());
    EXPECT_FALSE(form.MoveDownAction()->isEnabled());   // one entry only

    // Choosing a kind refills the column list and selects its first row, hence up is off and down
    // is on.
    form.KindList()->setCurrentRow(1);
    EXPECT_EQ(ListTexts(form.ColumnList()), (QStringList{"长", "Width", "高"}));
    EXPECT_EQ(form.ColumnList()->currentRow(), 0);
    EXPECT_FALSE(form.MoveUpAction()->isEnabled());
    EXPECT_TRUE(form.MoveDownAction()->isEnabled());

    form.ColumnList()->setCurrentRow(2);
    EXPECT_FALSE(form.MoveDownAction()->isEnabled());
    // The selection follows the moved column, so the second trigger takes 高 again, from row 2 to 1
    // and then to 0. Were the selection to stay on row 2, the second move would take Width.
    form.MoveUpAction()->trigger();
    form.MoveUpAction()->trigger();
    EXPECT_EQ(ListTexts(form.ColumnList()), (QStringList{"高", "长", "Width"}));
    EXPECT_EQ(form.ColumnList()->currentItem()->text(), QStringLiteral("高"));
    EXPECT_FALSE(form.MoveUpAction()->isEnabled());
    form.MoveUpAction()->trigger();   // disabled: nothing moves
    // The new order covers the columns of all kinds, so it can go to ReorderColumns as it is.
    EXPECT_EQ(Codes(form.NewOrder()), (QStringList{"部位", "高", "长", "Width", "体积"}));

    // The sheet changes only when the caller applies the order.
    EXPECT_EQ(Sheet.GetWorkColList()->Column(1), Length);
    ASSERT_TRUE(Sheet.ReorderColumns(form.NewOrder()));
    EXPECT_EQ(Sheet.GetWorkColList()->Column(1), Height);
}

} // namespace
