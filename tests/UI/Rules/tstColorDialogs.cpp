/*
 * Drives the colour rule editor, the palette it opens and the bracket style chooser with simulated
 * clicks and keys, then checks what they show and hand back. The rule editor tests share a fixture
 * that fills a two-rule list, loads it into the dialog and waits for an active window. Edits are
 * expected to stay in the grid's nodes until OK copies them into the list, so tests read both
 * NodeOfRow and RuleText.
 */
#include "fmCalcStyle.h"
#include "fmColorDefine.h"
#include "fmSelectColor.h"

#include "CorvexGrid.h"
#include "UnQsColorList.h"
#include "UnQsDispColorRule.h"
#include "tstQsModalDriver.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int BgcCol = 1;
constexpr int FgcCol = 2;
// Colours are decimal with red in the lowest byte: 15790320 is 0xF0F0F0, a light grey, and the 255
// below is pure red.
const QString Caption = QStringLiteral("BGC=15790320;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;");
const QString Wrong = QStringLiteral("BGC=16777215;FGC=255;FtStyle=[];FtName=宋体;FtSize=9;");

// Grid row 0 holds the titles and row 1 the root, so the rule at list index 0 is on row 2 and
// index 1 on row 3.
class ColorDefineDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        // Two rules without branches: the title cells, and wrong expressions whose value has
        // been changed from its default.
        TQsColorItem *caption = Colors.AddItem();
        caption->SetCode(QStringLiteral("caption"));
        caption->SetName(QStringLiteral("标题单元格"));
        caption->GetRule()->SetDefValue(Caption);
        caption->GetRule()->SetValue(Caption);
        TQsColorItem *wrong = Colors.AddItem();
        wrong->SetCode(QStringLiteral("ExprWrong"));
        wrong->SetName(QStringLiteral("错误计算式"));
        wrong->GetRule()->SetDefValue(Wrong);
        // 65535 and size 12 differ from the defaults 16777215 and 9, which lets a test tell a
        // value from its default.
        wrong->GetRule()->SetValue(QStringLiteral("BGC=65535;FGC=255;FtStyle=[];FtName=宋体;FtSize=12;"));
        Dialog.LoadColorList(&Colors);
        Dialog.show();
        Dialog.activateWindow();
        // Key events need a focused window; a fatal failure in SetUp makes GoogleTest skip the
        // test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    }

    TCorvexGrid *Grid() { return Dialog.cgColorDefine; }
    void ClickCell(int Col, int Row)
    {
        // The click goes to the viewport, and Row counts the title row.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(Col, Row).center());
        QCoreApplication::processEvents();
    }
    void ClickListColor(const char *Name)
    {
        const auto found = Dialog.lstColor->findItems(QString::fromUtf8(Name), Qt::MatchExactly);
        // This assertion leaves only the helper; the calling test runs on.
        ASSERT_EQ(found.size(), 1) << Name;
        // An item scrolled out of view has a rectangle outside the viewport, so the click would
        // miss it.
        Dialog.lstColor->scrollToItem(found[0]);
        QTest::mouseClick(Dialog.lstColor->viewport(), Qt::LeftButton, {},
                          Dialog.lstColor->visualItemRect(found[0]).center());
    }
    // Index is the position in the list, not a grid row: RuleText(1) belongs to row 3.
    QString RuleText(int Index) const { return Colors.GetItem(Index)->GetRule()->GetValue(); }

    TScriptedMessageService Messages;
    // Declared before Dialog and so destroyed after it, which keeps the loaded list alive as long
    // as the dialog.
    TQsColorList Colors;
    TfrmColorDefine Dialog;
};

TEST_F(ColorDefineDialog, ShowsTheRulesAndTheFiftyColours)
{
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("用户界面颜色定义"));
    const QStringList titles = {"项目名", "单元格颜色", "字体颜色", "字体名称", "字形", "字体大小"};
    for (int col = 0; col < titles.size(); ++col)
        EXPECT_EQ(Grid()->GetTitleText(col, 0), titles[col]);
    EXPECT_EQ(Grid()->GetCellText(0, 1), QStringLiteral("自定义颜色列表"));
    EXPECT_EQ(Grid()->GetCellText(5, 1), QString()) << "the list has no font of its own";
    EXPECT_EQ(Grid()->GetCellText(0, 2), QStringLiteral("标题单元格"));
    EXPECT_EQ(Grid()->GetCellText(BgcCol, 2), QString()) << "a colour cell shows its colour, not a number";
    EXPECT_EQ(Grid()->GetCellText(4, 2), QStringLiteral("粗体"));
    // Row 3 shows the changed value; its default size would read 9.
    EXPECT_EQ(Grid()->GetCellText(5, 3), QStringLiteral("12"));
    ASSERT_EQ(Dialog.lstColor->count(), 50);
    EXPECT_EQ(Dialog.lstColor->item(9)->text(), QStringLiteral("红色"));
    EXPECT_EQ(Dialog.lstColor->item(10)->text(), QStringLiteral("酸橙色 "));
    EXPECT_EQ(Dialog.lstColor->item(49)->text(), QStringLiteral("窗口文本色"));
    EXPECT_EQ(TfrmColorDefine::ListColor(9), 255);
    EXPECT_LT(TfrmColorDefine::ListColor(20), 0) << "system colours are negative";
    // The dialog opens on the first rule; the root row takes no colour: the palette and
    // the font boxes are off there.
    EXPECT_EQ(Grid()->Row(), 2);
    EXPECT_TRUE(Dialog.gbPalette->isEnabled());
    // Row 1 is the root row above both rules.
    ClickCell(0, 1);
    EXPECT_FALSE(Dialog.gbPalette->isEnabled());
    EXPECT_FALSE(Dialog.gbFont->isEnabled());
    ClickCell(0, 2);
    EXPECT_TRUE(Dialog.gbPalette->isEnabled());
    EXPECT_TRUE(Dialog.gbFont->isEnabled());
    EXPECT_EQ(Dialog.cbbFontStyle->currentText(), QStringLiteral("粗体"));
}

// "红色" while the label says "单元格颜色" goes to the cell colour; after a click on a font
// colour cell, a colour goes to the font colour. "确定" writes both into the rule.
TEST_F(ColorDefineDialog, ChosenColoursGoWhereTheLabelSays)
{
    ClickCell(BgcCol, 2);
    EXPECT_EQ(Dialog.Label4->text(), QStringLiteral("单元格颜色"));
    ClickListColor("红色");
    auto *node = Dialog.NodeOfRow(2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetBGC(), 255);
    TGridFont font;
    QColor background;
    Grid()->GetCellParams(BgcCol, 2, font, background);
    // 255 is 0x0000FF, and its low byte becomes the red part of the QColor.
    EXPECT_EQ(background, QColor(255, 0, 0));
    EXPECT_EQ(RuleText(0), Caption) << "nothing reaches the rules before OK";

    ClickCell(FgcCol, 3);
    EXPECT_EQ(Dialog.Label4->text(), QStringLiteral("字体颜色"));
    ClickListColor("蓝色");
    // Blue sits in the highest byte: 0xFF0000 is the 16711680 found in the rule text after OK.
    EXPECT_EQ(Dialog.NodeOfRow(3)->GetFGC(), 0xFF0000);
    EXPECT_EQ(Dialog.NodeOfRow(3)->GetBGC(), 65535);

    // The font boxes, by keyboard: the style one step down from "常规".
    Dialog.cbbFontStyle->setFocus();
    QTest::keyClick(Dialog.cbbFontStyle, Qt::Key_Down);
    EXPECT_EQ(Dialog.NodeOfRow(3)->GetFtStyle(), 2) << "斜体";

    QTest::mouseClick(Dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), int(mrYes));
    EXPECT_TRUE(RuleText(0).startsWith(QStringLiteral("BGC=255;"))) << RuleText(0).toStdString();
    // Comparing the whole text also shows that the untouched fields, BGC, name and size, survive
    // the write.
    EXPECT_EQ(RuleText(1), QStringLiteral("BGC=65535;FGC=16711680;FtStyle=[fsItalic];FtName=宋体;FtSize=12;"));
}

// "恢复为默认" brings every row back to its defaults in the dialog; "取消" afterwards leaves
// the rules as they were.
TEST_F(ColorDefineDialog, RecoverThenCancelLeavesTheRules)
{
    const QString before = RuleText(1);
    ClickCell(BgcCol, 2);
    ClickListColor("绿色");
    QTest::mouseClick(Dialog.btnRecover, Qt::LeftButton);
    EXPECT_EQ(Dialog.NodeOfRow(2)->GetBGC(), 15790320);
    // Row 3 was not edited here, yet it goes from 65535 to its default, so the button reaches more
    // than the current row.
    EXPECT_EQ(Dialog.NodeOfRow(3)->GetBGC(), 16777215);
    EXPECT_EQ(Dialog.NodeOfRow(3)->GetFtSize(), 9);
    QTest::mouseClick(Dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), int(mrCancel));
    EXPECT_EQ(RuleText(0), Caption);
    EXPECT_EQ(RuleText(1), before);
}

// The palette opened from "选择颜色" gives its colour to the current row.
TEST_F(ColorDefineDialog, ThePaletteGivesItsColour)
{
    ClickCell(BgcCol, 3);
    // The driver has to be in place before the click that opens the modal palette.
    QsTest::WhenModal([](QWidget *W) {
        auto *palette = qobject_cast<TfrmSelectColor *>(W);
        ASSERT_NE(palette, nullptr);
        // The palette starts from the cell colour of the clicked row.
        EXPECT_EQ(palette->GetColor(), 65535);
        palette->SetColor(33023);
        QTest::mouseClick(palette->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(Dialog.btnSelColor, Qt::LeftButton);
    EXPECT_EQ(Dialog.NodeOfRow(3)->GetBGC(), 33023);
    EXPECT_EQ(Dialog.CurrentColor(), 33023);
}

// Red 255, green 128, blue 0 set by keys: the value "$80FF", the colour 33023.
TEST(SelectColorDialog, BarsMakeTheColourValue)
{
    TfrmSelectColor palette;
    EXPECT_EQ(palette.windowTitle(), QStringLiteral("调色板"));
    palette.show();
    // End moves a slider to its maximum, here 255; each Right below adds one step.
    QTest::keyClick(palette.sbRed, Qt::Key_End);
    for (int i = 0; i < 128; ++i)
        QTest::keyClick(palette.sbGreen, Qt::Key_Right);
    // Green 0x80 and red 0xFF give 0x80FF, or 128 * 256 + 255 = 33023; the zero blue byte is not
    // written.
    EXPECT_EQ(palette.edtValue->text(), QStringLiteral("$80FF"));
    EXPECT_EQ(palette.GetColor(), 33023);
    EXPECT_EQ(palette.lblGreen->text(), QStringLiteral("128"));
    // Three different bytes reveal a swapped order: red is 0x56, green 0x34, blue 0x12.
    palette.SetColor(0x123456);
    EXPECT_EQ(palette.sbRed->value(), 0x56);
    EXPECT_EQ(palette.sbBlue->value(), 0x12);
    palette.SetColor(0);
    // Zero still takes two digits.
    EXPECT_EQ(palette.edtValue->text(), QStringLiteral("$00"));
}

// The style number is the list index: 2 selects the last entry, and one step up gives 1.
TEST(CalcStyleDialog, ShowsAndReturnsTheBrackets)
{
    TfrmCalcStyle dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("注释符号设置"));
    dialog.SetStyle(2);
    EXPECT_EQ(dialog.cbbStyle->currentText(), QStringLiteral("[...]"));
    dialog.show();
    dialog.cbbStyle->setFocus();
    QTest::keyClick(dialog.cbbStyle, Qt::Key_Up);
    EXPECT_EQ(dialog.cbbStyle->currentText(), QStringLiteral("｛..｝"));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.Style(), 1);
    // A style that is none of the three leaves the list as it is.
    dialog.SetStyle(7);
    EXPECT_EQ(dialog.cbbStyle->currentIndex(), 1);
}

} // namespace
