/*
 * Drives the progress window through the free functions that working code calls, and checks the
 * result on the window's own widgets. The fixture installs a fresh TfrmMsg before each of its
 * tests, and calls such as ShowProgress and StepProgress then act on that installed window. Two
 * bars are followed throughout: ProgressBar1 shows how far the work has come, while pbWorking
 * moves on with each step and with a timer. The later tests cover input switched off during work,
 * a window freed while installed, and the request to stop.
 */
#include "fmMsg.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ProgressWindow : public ::testing::Test
{
protected:
    void SetUp() override { FWindow.Install(); }
    TfrmMsg FWindow;
};

} // namespace

TEST_F(ProgressWindow, ProceduresDriveTheWindow)
{
    EXPECT_EQ(ProgressService(), &FWindow);
    EXPECT_EQ(FWindow.windowTitle(), QStringLiteral("提示信息"));
    EXPECT_TRUE(FWindow.windowFlags() & Qt::WindowStaysOnTopHint);
    // isVisibleTo tells whether the bar would show if the window did, so it gives a useful answer
    // while the window itself is still hidden.
    EXPECT_FALSE(FWindow.ProgressBar1->isVisibleTo(&FWindow)) << "the bar waits for a progress call";
    EXPECT_FALSE(IsProgressShowing());

    ShowProgress(QStringLiteral("正在保存文件，请稍候...."));
    EXPECT_TRUE(IsProgressShowing());
    EXPECT_EQ(FWindow.LabMsg->text(), QStringLiteral("正在保存文件，请稍候...."));
    EXPECT_TRUE(FWindow.ProgressBar1->isVisible());
    EXPECT_EQ(FWindow.ProgressBar1->maximum(), 100);
    EXPECT_EQ(FWindow.ProgressBar1->value(), 0);
    EXPECT_TRUE(FWindow.tmrWorking->isActive());
    EXPECT_EQ(FWindow.tmrWorking->interval(), 500);

    SetProgressMax(3);
    // Five steps of 1 against a maximum of 3: ProgressBar1 stops at 3, but pbWorking counts calls
    // and reaches 5.
    for (int i = 0; i < 5; ++i)
        StepProgress(1);
    EXPECT_EQ(FWindow.ProgressBar1->value(), 3) << "a step never passes the maximum";
    EXPECT_EQ(FWindow.pbWorking->value(), 5);
    HideProgress();
    EXPECT_FALSE(IsProgressShowing());
    EXPECT_FALSE(FWindow.tmrWorking->isActive());
}

TEST_F(ProgressWindow, PositionsAreClampedToTheBar)
{
    const struct
    {
        // Positions and maxima are 64-bit on the way in, so that values beyond the 16-bit limit
        // can be passed and seen to be cut to 65535.
        qint64 Position;
        qint64 Max;
        int Shown;
        int ShownMax;
    } rows[] = {
        {5, 10, 5, 10},
        {20, 10, 10, 10},             // above the maximum: a full bar
        {70000, 100000, 65535, 65535}, // 16-bit values
        {-4, 10, 0, 10},
    };
    for (const auto &row : rows) {
        ShowMsgProgress(QStringLiteral("x"), row.Position, row.Max);
        EXPECT_EQ(FWindow.ProgressBar1->value(), row.Shown) << row.Position;
        EXPECT_EQ(FWindow.ProgressBar1->maximum(), row.ShownMax) << row.Position;
    }
    ShowMsgText(QStringLiteral("y"), 900000);
    EXPECT_EQ(FWindow.ProgressBar1->value(), FWindow.ProgressBar1->maximum());
}

TEST_F(ProgressWindow, TheWorkingBarGoesRoundAndClosingOnlyHides)
{
    ShowProgress(QStringLiteral("计算"));
    // A step of 0 adds no progress but still moves the working bar, so the loop leaves it one
    // short of its maximum and the next step wraps it to 0.
    for (int i = 0; i < TfrmMsg::WorkingMax - 1; ++i)
        StepProgress(0);
    EXPECT_EQ(FWindow.pbWorking->value(), TfrmMsg::WorkingMax - 1);
    StepProgress(0);
    EXPECT_EQ(FWindow.pbWorking->value(), 0) << "at its maximum the bar starts again";
    // The timer moves it too.
    QTest::qWait(1100);
    // The wait of 1100 ms has room for two ticks of 500 ms; asking for at least one leaves slack
    // on a slow machine.
    EXPECT_GE(FWindow.pbWorking->value(), 1);

    // The title bar's close and the red link hide the window; it stays alive for the next call.
    FWindow.close();
    EXPECT_FALSE(FWindow.isVisible());
    ShowProgress(QStringLiteral("again"));
    EXPECT_TRUE(FWindow.isVisible());
    EXPECT_EQ(FWindow.lblClose->toolTip(), QStringLiteral("点击这里关掉这个信息窗体"));
    emit FWindow.lblClose->linkActivated(QStringLiteral("close"));
    EXPECT_FALSE(FWindow.isVisible());
}

TEST_F(ProgressWindow, DisabledInputReachesNoOtherWindow)
{
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    // Proves that keys reach the box before input goes off; without it, the unchanged text further
    // down would prove nothing.
    ASSERT_EQ(edit.text(), QStringLiteral("ab"));

    {
        // The scope shows the progress window and keeps input off until the block ends.
        TProgressScope scope(QStringLiteral("正在打开文件，请稍候...."));
        EXPECT_FALSE(FWindow.InputEnabled());
        QTest::keyClicks(&edit, QStringLiteral("cd"));
        QTest::mouseClick(&edit, Qt::LeftButton);
        EXPECT_EQ(edit.text(), QStringLiteral("ab"));
        EXPECT_TRUE(edit.isEnabled()) << "the windows keep their look";
        // A box the work shows takes its answer.
        QDialog box;
        QLineEdit answer(&box);
        // The timer is set before exec() because exec() blocks; it fires inside the dialog's own
        // event loop, types the answer and accepts, which lets exec() return.
        QTimer::singleShot(0, &box, [&] {
            QTest::keyClicks(&answer, QStringLiteral("ok"));
            box.accept();
        });
        box.exec();
        EXPECT_EQ(answer.text(), QStringLiteral("ok"));
        // The progress window's own link still works.
        emit FWindow.lblClose->linkActivated(QString());
        EXPECT_FALSE(FWindow.isVisible());
    }
    EXPECT_TRUE(FWindow.InputEnabled());
    QTest::keyClicks(&edit, QStringLiteral("e"));
    // "abe" and not "abcde": keys typed while input was off are dropped, not kept for later.
    EXPECT_EQ(edit.text(), QStringLiteral("abe"));
}

// Uses no fixture, because the window has to be destroyed inside the test body, here with input
// still switched off.
TEST(ProgressWindowLife, FreeingTheWindowUninstallsIt)
{
    {
        TfrmMsg window;
        window.Install();
        SetInputEnabled(false);
        EXPECT_FALSE(window.InputEnabled());
    }
    EXPECT_EQ(ProgressService(), nullptr);
    EXPECT_FALSE(IsProgressShowing());
    StepProgress(1);   // nothing to do, and nothing breaks
}

// Stoppable work offers "停止"; the button (or Esc while input is off) asks the work to stop,
// and the next stoppable work starts without the old request.
TEST_F(ProgressWindow, TheStopButtonAsksStoppableWorkToStop)
{
    SetProgressStoppable(true);
    {
        TProgressScope scope(QStringLiteral("正在准备报表，请稍候...."));
        ASSERT_TRUE(FWindow.btnStop->isVisible());
        EXPECT_FALSE(ProgressStopRequested());
        // The scope has turned input off, yet the click must get through: the progress window's
        // own controls are exempt.
        QTest::mouseClick(FWindow.btnStop, Qt::LeftButton);
        EXPECT_TRUE(ProgressStopRequested());
    }
    SetProgressStoppable(false);
    EXPECT_FALSE(FWindow.btnStop->isVisibleTo(&FWindow));

    SetProgressStoppable(true);
    EXPECT_FALSE(ProgressStopRequested());
    {
        TProgressScope scope(QStringLiteral("正在准备报表，请稍候...."));
        QWidget other;
        other.show();
        // Esc is sent to an unrelated window, which shows that the request is picked up wherever
        // the key was aimed.
        QTest::keyClick(&other, Qt::Key_Escape);
        EXPECT_TRUE(ProgressStopRequested());
    }
    SetProgressStoppable(false);
}
