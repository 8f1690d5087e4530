/*
 * Checks the program's message boxes, the button texts of Qt's own dialogs, the prompt for a file
 * name and the guard that turns exceptions into messages. Scripted services stand in for the user
 * where only texts and answers matter. The first test also shows a real box and has a timer press
 * its button.
 */
#include "unQsApplication.h"
#include "unQsInputService.h"
#include "unQsMessageBox.h"

#include "unQsError.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

TEST(MessageBoxes, TheProgramsTitlesButtonsAndAnswers)
{
    // Default is the answer of the preselected button, and Escape names the button that the Escape
    // key stands for: Cancel if there is one, else No, else the single OK.
    const struct
    {
        TMsgKind Kind;
        TMsgButtons Buttons;
        int Default;
        const char *Title;
        QStringList Texts;
        const char *Escape;
    } rows[] = {
        {TMsgKind::Information, TMsgButtons::Ok, mrOk, "信息", {"确定(&Y)"}, "确定(&Y)"},
        {TMsgKind::Warning, TMsgButtons::Ok, mrOk, "警告！", {"确定(&Y)"}, "确定(&Y)"},
        {TMsgKind::Error, TMsgButtons::OkCancel, mrOk, "错误！", {"确定(&Y)", "取消(&C)"}, "取消(&C)"},
        {TMsgKind::Confirmation, TMsgButtons::YesNo, mrNo, "请确认", {"是(&Y)", "否(&N)"}, "否(&N)"},
        {TMsgKind::Confirmation, TMsgButtons::YesNoCancel, mrYes, "请确认", {"是(&Y)", "否(&N)", "取消(&C)"}, "取消(&C)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Title);
        const TMessageRequest request{row.Kind, QStringLiteral("第一行\r第二行"), QString(), row.Buttons, row.Default};
        // The box is created without a parent, so the test owns and frees it.
        std::unique_ptr<QMessageBox> box(TQsMessageBoxService::CreateBox(request, nullptr));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(row.Title));
        EXPECT_EQ(box->text(), QStringLiteral("第一行\n第二行"));
        QStringList texts;
        for (QAbstractButton *button : box->buttons())
            texts.append(button->text());
        // Qt arranges the buttons to suit the platform, so both lists are sorted before they are
        // compared.
        std::sort(texts.begin(), texts.end());
        QStringList expected = row.Texts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->text(), QString::fromUtf8(row.Escape));
        ASSERT_NE(box->defaultButton(), nullptr);
        // The answer is kept as a property on the button, which ties a pressed button to its mr
        // value.
        EXPECT_EQ(box->defaultButton()->property("qsModalResult").toInt(), row.Default);
    }

    // A real box answers with the button the user pressed.
    TQsMessageBoxService service;
    // Has to be queued first, because the call below blocks until the box closes. The timer fires
    // inside the box's own event loop, where the box is the active modal widget.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("否(&N)"))
                button->click();
    });
    EXPECT_EQ(ConfirmYesNoCancel(QStringLiteral("工程 \"甲\" 未保存，是否保存该工程？")), mrNo);
}

TEST(MessageBoxes, QtsOwnDialogsShowTheProgramsButtonTexts)
{
    // Comes before the button box is built, as that sets its texts when it creates the buttons.
    InstallStandardDialogTexts();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定(&Y)"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消(&C)"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));
}

TEST(InputBox, FileNamesAreAskedForUntilTheyCanBeNames)
{
    TScriptedMessageService messages;
    TScriptedInputService input;
    // The first three answers are refused, one as blank and two for a forbidden character, so the
    // prompt appears four times. The fourth is trimmed and accepted, and only then does name
    // change.
    input.Answer({QStringLiteral("   "), QStringLiteral("a/b"), QStringLiteral("甲?乙"), QStringLiteral("  布局一  ")});
    QString name = QStringLiteral("旧名");
    ASSERT_TRUE(InputFileName(QStringLiteral("保存布局"), QStringLiteral("请输入布局名称："), name));
    EXPECT_EQ(name, QStringLiteral("布局一"));
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("输入不能为空！"), QString::fromUtf16(SFileNameCharacters),
                                             QString::fromUtf16(SFileNameCharacters)}));
    ASSERT_EQ(input.Asked().size(), 4);
    EXPECT_EQ(input.Asked().first().Caption, QStringLiteral("保存布局"));
    EXPECT_EQ(input.Asked().first().Value, QStringLiteral("旧名"));
    EXPECT_EQ(input.Asked().at(2).Value, QStringLiteral("a/b")) << "a refused text is offered again";

    // Cancel keeps the value.
    EXPECT_FALSE(InputFileName(QStringLiteral("x"), QStringLiteral("y"), name));
    EXPECT_EQ(name, QStringLiteral("布局一"));
}

namespace {
// Stands for an event handler that fails: one user event throws the program's own error, the next
// a standard exception.
class TThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw EQsError(QStringLiteral("读取文件失败！"));
        if (event->type() == QEvent::User + 1)
            throw std::runtime_error("boom");
        return QObject::event(event);
    }
};
} // namespace

TEST(Application, NoExceptionCrossesTheEventLoop)
{
    TScriptedMessageService messages;
    TThrowingObject target;
    QEvent qsEvent(QEvent::User);
    QEvent otherEvent(QEvent::Type(QEvent::User + 1));
    EXPECT_FALSE(CallShowingErrors([&] { return target.event(&qsEvent); }));
    EXPECT_FALSE(CallShowingErrors([&] { return target.event(&otherEvent); }));
    // The return type is spelled out because a body that only throws would be taken as void.
    EXPECT_FALSE(CallShowingErrors([&]() -> bool { throw 42; }));
    EXPECT_TRUE(CallShowingErrors([&] { return true; }));
    // The program's own error is shown as it stands, a standard exception gets a prefix before its
    // what text, and any other thrown value, here an int, gets a fixed text. The call that
    // returned true adds no message.
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("读取文件失败！"), QStringLiteral("系统异常错误:boom"),
                                             QStringLiteral("系统异常错误:未指定系统异常对象!")}));
    for (const TMessageRequest &box : messages.Shown())
        EXPECT_EQ(box.Kind, TMsgKind::Error);
}
