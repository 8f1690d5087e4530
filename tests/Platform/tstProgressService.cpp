/*
 * Covers two services for user feedback: the progress bar and the error collector. The free
 * progress functions act on whichever service is installed and do nothing when there is none; here
 * a TRecordingProgressService takes their calls for as long as it lives. Error messages are queued
 * with AddErrMsg and sent as one batch by ShowErrMsgs, or built and sent at once by RaiseErr, and
 * ErrRecorder stands in for the window that would show them.
 */
#include "gloQsErrMsg.h"
#include "unProgressService.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ProgressService, WithoutServiceEverythingIsQuiet)
{
    // The quiet calls below prove something only if no recorder from another test is still
    // installed.
    ASSERT_EQ(ProgressService(), nullptr);
    ShowProgress("x");
    StepProgress(3);
    SetProgressMax(5);
    HideProgress();
    EXPECT_FALSE(IsProgressShowing());
}

TEST(ProgressService, ShowProgressGivesAnEmptyBarOfHundred)
{
    TRecordingProgressService progress;
    ShowProgress("正在保存文件，请稍候....");
    EXPECT_TRUE(IsProgressShowing());
    EXPECT_EQ(progress.Text(), "正在保存文件，请稍候....");
    EXPECT_EQ(progress.Max(), 100);
    EXPECT_EQ(progress.Position(), 0);
    EXPECT_EQ(progress.TimesShown(), 1);
}

TEST(ProgressService, ValuesAreClampedToSixteenBits)
{
    TRecordingProgressService progress;
    struct Row { const char *name; qint64 position; qint64 max; int wantPosition; int wantMax; };
    // In the last row both numbers exceed 65535 and both end there, so a bar that was 70 percent
    // full reads as full.
    const Row rows[] = {
        {"above the maximum is a full bar", 150, 100, 100, 100},
        {"negative is empty", -5, 100, 0, 100},
        {"a maximum past 16 bits", 70000, 100000, 65535, 65535},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ShowMsgProgress("t", row.position, row.max);
        EXPECT_EQ(progress.Position(), row.wantPosition);
        EXPECT_EQ(progress.Max(), row.wantMax);
    }
}

TEST(ProgressService, ScopeHidesAndEnablesInputWhenWorkThrows)
{
    TRecordingProgressService progress;
    try {
        // Unwinding destroys the scope before the handler is entered, so the checks after the try
        // block see its cleanup already done.
        TProgressScope scope("正在计算工程，请稍候....", 10);
        EXPECT_FALSE(progress.InputEnabled());
        StepProgress();
        throw std::runtime_error("failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(IsProgressShowing());
    EXPECT_TRUE(progress.InputEnabled());
    EXPECT_EQ(progress.Steps(), 1);
}

namespace {
struct ErrRecorder
{
    QList<TErrMsgBatch> Batches;
    bool Visible = false;
    TErrMsgShower Previous;
    ErrRecorder()
    {
        // The queue is shared by the whole process, so it is emptied on the way in and out to keep
        // tests apart.
        ClearErrMsgs();
        // Both callbacks hold this object's address, so the destructor must put the previous
        // shower back before the object goes.
        Previous = SetErrMsgShower({[this](const TErrMsgBatch &b) { Batches.append(b); },
                                    [this] { return Visible; }});
    }
    ~ErrRecorder() { SetErrMsgShower(Previous); ClearErrMsgs(); }
};
} // namespace

TEST(ErrorCollector, KindsBuildTheirLineAndCaption)
{
    struct Row { const char *kind; const char *text; const char *extra; const char *line; const char *caption; };
    // Kinds match in any letter case and are written in their standard spelling: "errinput" gives
    // ErrInput. An unknown kind loses both its name and its text, leaving empty brackets and the
    // general caption.
    const Row rows[] = {
        {"ErrQuery", "T", "", "【ErrQuery】查找错误:T", "查找错误:"},
        {"errinput", "数量", "", "【ErrInput】输入错误:数量", "输入错误:"},
        {"ERREXCEPT", "x", "", "【ErrExcept】异常错误:x", "异常错误:"},
        {"ErrPassWord", "p", "", "【ErrPassWord】密码错误:p", "密码错误:"},
        {"ErrCharacter", "名称", "/", "【ErrCharacter】名称不能含不合法字符。/", "不能含不合法字符。"},
        {"ErrSysExcept", "打开:", "", "【ErrSysExcept】系统异常错误:打开:未指定系统异常对象!", "系统异常错误:"},
        {"NoSuchKind", "x", "", "【】", "错误信息"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind);
        ErrRecorder recorder;
        RaiseErr(row.kind, row.text, row.extra);
        ASSERT_EQ(recorder.Batches.size(), 1);
        EXPECT_EQ(recorder.Batches[0].Lines, QStringList{QString::fromUtf8(row.line)});
        EXPECT_EQ(recorder.Batches[0].Caption, QString::fromUtf8(row.caption));
        EXPECT_TRUE(recorder.Batches[0].IsError);
        EXPECT_TRUE(QueuedErrMsgs().isEmpty());
        EXPECT_FALSE(ErrMsgFlag());
    }
}

TEST(ErrorCollector, SystemExceptionAddsItsMessage)
{
    ErrRecorder recorder;
    const EQsError error("ID溢出！");
    RaiseErr("ErrSysExcept", "保存:", QString(), &error);
    ASSERT_EQ(recorder.Batches.size(), 1);
    EXPECT_EQ(recorder.Batches[0].Lines.at(0), "【ErrSysExcept】系统异常错误:保存:ID溢出！");
}

TEST(ErrorCollector, QueueKeepsEachTextOnceAndShowsNothingWhenEmpty)
{
    ErrRecorder recorder;
    ShowErrMsgs("x");
    EXPECT_TRUE(recorder.Batches.isEmpty());

    // Duplicates are judged by text alone: the second "same" is dropped although its kind differs,
    // and the first kind stays. The blank caption is replaced by the general one.
    AddErrMsg("A", "same");
    AddErrMsg("B", "same");
    AddErrMsg("C", "other");
    ShowErrMsgs("  ");
    ASSERT_EQ(recorder.Batches.size(), 1);
    EXPECT_EQ(recorder.Batches[0].Lines, (QStringList{"【A】same", "【C】other"}));
    EXPECT_EQ(recorder.Batches[0].Caption, "错误信息");
}

TEST(ErrorCollector, NothingIsShownWhileTheWindowIsUp)
{
    ErrRecorder recorder;
    recorder.Visible = true;
    AddErrMsg("A", "m");
    ShowErrMsgs("c");
    EXPECT_TRUE(recorder.Batches.isEmpty());
    // The refused batch stays queued for a later call, and the queue lists the bare text without
    // its bracketed kind.
    EXPECT_EQ(QueuedErrMsgs(), QStringList{"m"});
    recorder.Visible = false;
    ShowErrMsgs("c");
    EXPECT_EQ(recorder.Batches.size(), 1);
}
