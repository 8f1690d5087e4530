/*
 * Drives the coefficient box and the calculate-and-annotate dialog through their widgets, with key
 * presses, clicks and the real clipboard. Messages are recorded by the fixture, so a test can read
 * what was said and go on. The coefficient rules are first checked as a plain function, then
 * through the box that reports them. Tests that send keys first wait until the window is exposed.
 */
#include "fmCalcAndNote.h"
#include "fmQuotietyInputBox.h"

#include "unBusiEnvInitial.h"
#include "unMessageService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProjectDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }
    // The test framework builds a new fixture for each test, so the recorded messages start empty;
    // within one test they add up until Clear.
    TScriptedMessageService Messages;
};

TEST_F(ProjectDialogs, CoefficientChecks)
{
    struct TCase
    {
        QString Text;
        // Empty means the text is accepted. Both limits belong to the range, and division by zero
        // is reported as a faulty expression.
        QString Message;
    } Cases[] = {
        {"2*(3+1)", ""},
        {" 1.5 ", ""},
        {"-1000000", ""},
        {"1000000", ""},
        {"1000001", "您好系数范围只能在 -1000000 至 1000000 区间，请重新输入！"},
        {"-2000000", "您好系数范围只能在 -1000000 至 1000000 区间，请重新输入！"},
        {"abc", "您输入的系数表达式存在错误！"},
        {"2*", "您输入的系数表达式存在错误！"},
        {"1/0", "您输入的系数表达式存在错误！"},
        {"   ", "输入不能为空！"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Text.toStdString());
        EXPECT_EQ(CheckQuotietyText(Case.Text), Case.Message);
    }
}

TEST_F(ProjectDialogs, CoefficientBoxKeysAndMessages)
{
    TfrmQuotietyInputBox Box;
    Box.Setup("子目系数", "请输入系数：", "1");
    EXPECT_EQ(Box.windowTitle(), "子目系数");
    EXPECT_EQ(Box.lblPrompt->text(), "请输入系数：");
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    EXPECT_EQ(Box.focusWidget(), Box.edtText);

    // Enter acts as "确定": an accepted text closes with OK and keeps the text itself.
    Box.edtText->setText(" 2*(3+1) ");
    QTest::keyClick(Box.edtText, Qt::Key_Return);
    EXPECT_EQ(Box.result(), QDialog::Accepted);
    // The outer blanks are gone, but the expression is kept as typed and not replaced by its value
    // 8.
    EXPECT_EQ(Box.Text(), "2*(3+1)");
    EXPECT_TRUE(Messages.Shown().isEmpty());

    // A refused text says why and keeps the box open.
    Box.setResult(0);
    Box.show();
    Box.edtText->setText("1000001");
    QTest::keyClick(Box.edtText, Qt::Key_Enter);
    EXPECT_TRUE(Box.isVisible());
    ASSERT_EQ(Messages.Shown().size(), 1);
    EXPECT_EQ(Messages.Shown().first().Kind, TMsgKind::Information);
    Box.edtText->setText("  ");
    Box.BtnOK->click();
    ASSERT_EQ(Messages.Shown().size(), 2);
    EXPECT_EQ(Messages.Shown().last().Kind, TMsgKind::Warning);
    EXPECT_EQ(Messages.Shown().last().Text, "输入不能为空！");
    EXPECT_TRUE(Box.isVisible());

    // Esc acts as "取消".
    QTest::keyClick(Box.edtText, Qt::Key_Escape);
    // Rejected is 0, the value already set above, so it is the visibility check below that proves
    // the box has closed.
    EXPECT_EQ(Box.result(), QDialog::Rejected);
    EXPECT_FALSE(Box.isVisible());
}

TEST_F(ProjectDialogs, CalculateAndAnnotate)
{
    struct TCase
    {
        const char *Name;
        QString Selection;
        // Selects which brackets hold annotations. With 2 the square brackets do, so "3[长]×4" is
        // 3×4 = 12. With 0 or 1 they hold a symbol, which counts as 0 here, so "[L]×2" gives 0.
        quint8 Style;
        QString Expected;
    } Cases[] = {
        {"product in display signs", "3×4", 0, "12"},
        {"annotation in the project's braces", "3{长}×4", 0, "12"},
        {"full-width annotation braces", "3｛长｝×4", 1, "12"},
        {"a symbol has no value here", "[L]×2", 0, "0"},
        {"a symbol has no value with style 1", "[L]×2", 1, "0"},
        {"square brackets as annotation", "3[长]×4", 2, "12"},
        {"a selection that cannot be calculated", "×(", 0, "0"},
        {"fractions", "1÷4", 0, "0.25"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TfrmCalcAndNote Dialog;
        Dialog.SetRemarkType(Case.Style);
        Dialog.SetExprText(Case.Selection);
        Dialog.Evaluate();
        EXPECT_EQ(Dialog.edtexpr->text(), Case.Selection);
        EXPECT_EQ(Dialog.edtresult->text(), Case.Expected);
        EXPECT_EQ(Dialog.ResultText(), Case.Expected);
        EXPECT_TRUE(Dialog.edtexpr->isReadOnly());
    }
    TfrmCalcAndNote Dialog;
    EXPECT_EQ(Dialog.windowTitle(), "计算及注释");
    Dialog.SetExprText("2×5");
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    EXPECT_EQ(Dialog.Result(), "10");
    Dialog.edtresult->setText("11");
    EXPECT_EQ(Dialog.Result(), "11");
    // Result follows what the user types into the result box, while ResultText keeps the
    // calculated value.
    EXPECT_EQ(Dialog.ResultText(), "10");
}

// The boxes that take a coefficient or a result take one pasted value: several cells are
// refused with the grids' message and the box keeps its text; one cell replaces the
// selection.
TEST_F(ProjectDialogs, TheValueBoxesRefuseSeveralPastedCells)
{
    TfrmQuotietyInputBox Box;
    Box.Setup("子目系数", "请输入系数：", "1.05");
    TfrmCalcAndNote Dialog;
    Dialog.SetExprText("2×5");
    const struct
    {
        const char *Name;
        QDialog *Window;
        QLineEdit *Edit;
    } boxes[] = {{"coefficient", &Box, Box.edtText}, {"result", &Dialog, Dialog.edtresult}};
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.Name);
        b.Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b.Window));
        b.Edit->setFocus();
        const QString before = b.Edit->text();
        // The refused paste must leave this selection alone too, because the second paste relies
        // on it to replace the whole text.
        b.Edit->selectAll();
        // Drops what the previous box recorded, since the check below compares the full list of
        // messages.
        Messages.Clear();
        QGuiApplication::clipboard()->setText("1.1\t1.2");
        QTest::keyClick(b.Edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Messages.Texts(),
                  QStringList{"剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。"});
        EXPECT_EQ(b.Edit->text(), before);
        // A single line break at the end does not count as a second cell and is not pasted with
        // the value.
        QGuiApplication::clipboard()->setText("1.2\r\n");
        QTest::keyClick(b.Edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(b.Edit->text(), "1.2");
        b.Window->hide();
    }
    // The clipboard belongs to the whole application, so text left in it would reach later tests.
    QGuiApplication::clipboard()->clear();
}

} // namespace
