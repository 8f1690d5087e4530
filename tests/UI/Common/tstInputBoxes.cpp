/*
 * Checks the two text prompts and the radio choice dialog by pressing their keys and buttons. Some
 * tests show a form without blocking and act on it directly. Those that use exec or Execute first
 * hand WhenModal the steps to carry out once the dialog is up, because the call returns only after
 * the dialog has closed. Refusals are read from a scripted message service.
 */
#include "fmInputBoxes.h"
#include "tstQsModalDriver.h"
#include "unMessageService.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString EmptyInput = QStringLiteral("输入不能为空！");
// The carriage return is part of the message, which is compared character by character.
const QString FileNameChars = QStringLiteral("文件名中不能包含下列任何字符之一：\r\\ / : * ? \" < > |");

TEST(InputFrm, EmptyBoxIsRefusedButBlanksAreAccepted)
{
    TScriptedMessageService messages;
    TfrmInputFrm form;
    // The refusal names what the prompt asked for: 请输入分部名称 leads to 分部名称不能为空！.
    form.Setup(QStringLiteral("增加分部"), QStringLiteral("请输入分部名称"), QString());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("增加分部"));
    form.show();

    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("分部名称不能为空！")});
    EXPECT_EQ(messages.Shown().at(0).Kind, TMsgKind::Information);

    // Typing goes on in the same form, as a refusal leaves it open. The three blanks come back
    // untrimmed, unlike in TfrmInputBox.
    QTest::keyClicks(form.Edit(), QStringLiteral("   "));
    QTest::keyClick(form.Edit(), Qt::Key_Return);   // Enter presses OK
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Text(), QStringLiteral("   "));
}

TEST(InputFrm, CancelKeepsNoText)
{
    TfrmInputFrm form;
    form.Setup(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("土方"));
    QsTest::WhenModal([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    // Text holds only what OK accepted, so after Cancel it is empty and not the 土方 that Setup put
    // in.
    EXPECT_TRUE(form.Text().isEmpty());
}

TEST(InputBox, FileNameModeSwallowsTheFileNameKeysOnly)
{
    struct Case { const char *name; int mode; QString typed; QString shown; };
    const Case cases[] = {
        {"free text keeps every key", TfrmInputBox::kfFreeText, QStringLiteral("a?b:c"), QStringLiteral("a?b:c")},
        {"file name drops ? and :", TfrmInputBox::kfFileName, QStringLiteral("a?b:c"), QStringLiteral("abc")},
        {"file name drops all nine", TfrmInputBox::kfFileName, QStringLiteral("x\\/:*?\"<>|y"), QStringLiteral("xy")},
        {"file name keeps Chinese and dots", TfrmInputBox::kfFileName, QStringLiteral("基础.土方"), QStringLiteral("基础.土方")},
    };
    for (const Case &c : cases) {
        TfrmInputBox box;
        box.KeyFilter = c.mode;
        box.Setup(QStringLiteral("输入"), QStringLiteral("提示"), QString());
        box.show();
        // The text has to be typed, because the filter works on keys. Text given to Setup passes
        // it, as the a?b of the next test shows.
        QsTest::TypeText(box.Edit(), c.typed);
        EXPECT_EQ(box.Text(), c.shown) << c.name;
    }
}

TEST(InputBox, OkChecksTheTextInBothModes)
{
    struct Case { const char *name; int mode; QString text; QString message; QString accepted; };
    // An empty message marks a case that is accepted. Key filter or not, OK checks the text
    // itself, so a colon is refused in free mode as well, and a ? that came in without a key press
    // is caught.
    const Case cases[] = {
        {"blanks", TfrmInputBox::kfFreeText, QStringLiteral("   "), EmptyInput, {}},
        {"pasted ? in file-name mode", TfrmInputBox::kfFileName, QStringLiteral("a?b"), FileNameChars, {}},
        {"colon in free mode", TfrmInputBox::kfFreeText, QStringLiteral("a:b"), FileNameChars, {}},
        {"quote", TfrmInputBox::kfFreeText, QStringLiteral("a\"b"), FileNameChars, {}},
        {"trimmed on OK", TfrmInputBox::kfFreeText, QStringLiteral("  汇总分部 "), {}, QStringLiteral("汇总分部")},
    };
    for (const Case &c : cases) {
        // A new service for each case, so that one message is the whole list.
        TScriptedMessageService messages;
        TfrmInputBox box;
        box.KeyFilter = c.mode;
        box.Setup(QStringLiteral("输入"), QStringLiteral("提示"), c.text);   // as if pasted
        box.show();
        QTest::mouseClick(box.OkButton(), Qt::LeftButton);
        if (c.message.isEmpty()) {
            EXPECT_EQ(box.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(box.Text(), c.accepted) << c.name;
            EXPECT_TRUE(messages.Shown().isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(box.isVisible()) << c.name;
            ASSERT_EQ(messages.Shown().size(), 1) << c.name;
            EXPECT_EQ(messages.Shown().at(0).Text, c.message) << c.name;
            EXPECT_EQ(messages.Shown().at(0).Kind, TMsgKind::Warning) << c.name;
        }
    }
}

TEST(InputBox, ExecuteAnswersTheTrimmedTextOrCancel)
{
    // Goes in as the text offered and comes back as the answer. It changes only on OK, so the
    // second call, which is cancelled, leaves the first answer in it.
    QString text = QStringLiteral("未命名分部");
    QsTest::WhenModal([](QWidget *dialog) {
        auto *edit = QsTest::Child<QLineEdit>(dialog, "edtInput");
        edit->setText(QStringLiteral(" 土石方工程 "));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(TfrmInputBox::Execute(QStringLiteral("增加分部"), QStringLiteral("请输入分部名称"), text));
    EXPECT_EQ(text, QStringLiteral("土石方工程"));

    QsTest::WhenModal([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_FALSE(TfrmInputBox::Execute(QStringLiteral("增加分部"), QStringLiteral("请输入分部名称"), text));
    EXPECT_EQ(text, QStringLiteral("土石方工程"));
}

// The prompt's box takes one pasted value: several cells are refused, never joined.
TEST(InputBox, APasteOfSeveralCellsIsRefused)
{
    TScriptedMessageService messages;
    QString text = QStringLiteral("2");
    QsTest::WhenModal([](QWidget *dialog) {
        auto *edit = QsTest::Child<QLineEdit>(dialog, "edtInput");
        // With everything selected, a paste that went through would replace the 2. The two lines
        // count as two cells and are refused as a whole, so Return accepts the 2 that is still
        // there.
        edit->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("3\n4\n"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(TfrmInputBox::Execute(QStringLiteral("插入行"), QStringLiteral("请输入行数"), text));
    EXPECT_EQ(text, QStringLiteral("2"));
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。")});
    // The clipboard is shared by the whole program, so the cells are not left for later tests to
    // paste.
    QGuiApplication::clipboard()->clear();
}

TEST(Radio, ChoiceIsReadAfterYes)
{
    TfrmRadio form;
    EXPECT_EQ(form.Items(), (QStringList{QStringLiteral("选项1"), QStringLiteral("选项2"), QStringLiteral("选项3")}));
    EXPECT_EQ(form.ItemIndex(), 0);
    EXPECT_EQ(form.YesButton()->text(), QStringLiteral("确定(&Y)"));
    EXPECT_EQ(form.NoButton()->text(), QStringLiteral("取消(N)"));

    form.setWindowTitle(QStringLiteral("选择模板"));
    form.SetGroupCaption(QStringLiteral("模板"));
    form.SetItems({QStringLiteral("竖向"), QStringLiteral("横向")});
    // Starts on the second button, so that the 0 read after Yes can only come from the click.
    form.SetItemIndex(1);
    EXPECT_EQ(form.Group()->title(), QStringLiteral("模板"));
    QsTest::WhenModal([&form](QWidget *) {
        form.Button(0)->click();
        QTest::mouseClick(form.YesButton(), Qt::LeftButton);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.ItemIndex(), 0);

    // There are two items, so index 5 names no button and the form ends up without a choice,
    // reported as -1.
    form.SetItemIndex(5);
    EXPECT_EQ(form.ItemIndex(), -1);
    QsTest::WhenModal([&form](QWidget *) { QTest::mouseClick(form.NoButton(), Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
}

} // namespace
