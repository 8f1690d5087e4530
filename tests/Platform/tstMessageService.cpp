/*
 * Answers message boxes from a script and checks what callers get back, along with the fixed
 * Chinese titles and button captions. While a TScriptedMessageService lives, the warning and
 * confirm calls go to it; it records each one and takes its replies from a queue.
 */
#include "unMessageService.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageService, ScriptedAnswererRecordsAndAnswers)
{
    {
        TScriptedMessageService script;
        // Even a plain warning uses up an answer: mrOk goes to ShowWarning, mrNo to the first
        // question, and the third call finds nothing left.
        script.Answer({mrOk, mrNo});
        ShowWarning(QStringLiteral("注意"));
        EXPECT_FALSE(ConfirmYesNo(QStringLiteral("删除吗？")));
        EXPECT_EQ(ConfirmYesNoCancel(QStringLiteral("保存吗？")), mrYes); // queue empty: default
        ASSERT_EQ(script.Shown().size(), 3);
        EXPECT_EQ(script.Shown()[0].Kind, TMsgKind::Warning);
        EXPECT_EQ(script.Texts(), QStringList({QStringLiteral("注意"), QStringLiteral("删除吗？"), QStringLiteral("保存吗？")}));
        EXPECT_EQ(script.Shown()[2].Buttons, TMsgButtons::YesNoCancel);
    }
    // The answerer uninstalls itself; the default service answers with the default.
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("x")));
}

TEST(MessageService, StandardTitlesAndButtons)
{
    EXPECT_EQ(MessageTitle(TMsgKind::Warning), QStringLiteral("警告！"));
    EXPECT_EQ(MessageTitle(TMsgKind::Error), QStringLiteral("错误！"));
    EXPECT_EQ(MessageTitle(TMsgKind::Information), QStringLiteral("信息"));
    EXPECT_EQ(MessageTitle(TMsgKind::Confirmation), QStringLiteral("请确认"));
    EXPECT_EQ(ButtonText(mrOk), QStringLiteral("确定(&Y)"));
    EXPECT_EQ(ButtonText(mrCancel), QStringLiteral("取消(&C)"));
    EXPECT_EQ(ButtonText(mrYes), QStringLiteral("是(&Y)"));
    EXPECT_EQ(ButtonText(mrNo), QStringLiteral("否(&N)"));
    EXPECT_EQ(ButtonText(mrAbort), QStringLiteral("中止(&A)"));
}

} // namespace
