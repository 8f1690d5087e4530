/*
 * Follows an error message from the collector to the window that shows it, and checks the splash
 * window too. The collector's functions share one global queue, so the fixture empties it before
 * and after each test. Run makes the blocking calls possible: a timer copies what the window shows
 * and then accepts it. The test for saving skips the queue and fills the window with a batch
 * directly.
 */
#include "fmKtErrMsg.h"
#include "fmSplash.h"

#include "gloQsConst.h"

#include <QFile>
#include <QGuiApplication>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The window installed as the collector's shower; every modal show is answered at once and
// what it showed is kept.
class ErrorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearErrMsgs();
        FWindow.Install();
    }
    void TearDown() override { ClearErrMsgs(); }

    // Runs Call and records the window's state while it is up (once per modal show).
    void Run(const std::function<void()> &call)
    {
        // Only the count is reset. Caption, lines and icon state keep the values of an earlier
        // Run, so they tell something new only if FShows is above 0.
        FShows = 0;
        const auto watch = [this] {
            if (FWindow.isVisible()) {
                ++FShows;
                FCaption = FWindow.lblCaption->text();
                FLines = FWindow.Lines();
                FError = FWindow.imgExclamation->isVisibleTo(&FWindow);
                FWindow.accept();
            }
        };
        // With interval 0 it fires on each pass of the event loop, including the nested one of a
        // modal show, where nothing else would close the window. Being local, it stops when Run
        // returns.
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, watch);
        timer.start();
        call();
    }

    TfrmKtErrMsg FWindow;
    int FShows = 0;
    QString FCaption;
    QStringList FLines;
    bool FError = false;
};

} // namespace

TEST_F(ErrorWindow, RaiseErrShowsOneLinePerKind)
{
    // Kinds are found in any case, and the line prints the collector's own spelling: ERRINPUT
    // becomes 【ErrInput】. ErrCharacter sets its fixed text between T and X, while the other rows
    // do not print X at all.
    const struct
    {
        const char *Kind;
        const char *Caption;
        const char *Line;
    } rows[] = {
        {"ErrQuery", "查找错误:", "【ErrQuery】查找错误:T"},
        {"ERRINPUT", "输入错误:", "【ErrInput】输入错误:T"},
        {"errpassword", "密码错误:", "【ErrPassWord】密码错误:T"},
        {"ErrCharacter", "不能含不合法字符。", "【ErrCharacter】T不能含不合法字符。X"},
        {"ErrSysExcept", "系统异常错误:", "【ErrSysExcept】系统异常错误:T未指定系统异常对象!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Kind);
        Run([&] { RaiseErr(QString::fromLatin1(row.Kind), QStringLiteral("T"), QStringLiteral("X")); });
        EXPECT_EQ(FShows, 1);
        EXPECT_EQ(FCaption, QString::fromUtf8(row.Caption));
        EXPECT_EQ(FLines, QStringList{QString::fromUtf8(row.Line)});
        EXPECT_TRUE(FError);
        EXPECT_TRUE(QueuedErrMsgs().isEmpty()) << "the queue is emptied";
        EXPECT_FALSE(ErrMsgFlag());
    }
}

TEST_F(ErrorWindow, QueuedMessagesAreShownOnceEach)
{
    // The same kind and text twice gives one line, so three messages become two.
    AddErrMsg(QStringLiteral("ErrInput"), QStringLiteral("数量不对"));
    AddErrMsg(QStringLiteral("ErrInput"), QStringLiteral("数量不对"));
    AddErrMsg(QStringLiteral("ErrQuery"), QStringLiteral("找不到"));
    // A caption of blanks counts as none and is replaced by the default 错误信息.
    Run([] { ShowErrMsgs(QStringLiteral("  ")); });
    EXPECT_EQ(FShows, 1);
    EXPECT_EQ(FCaption, QStringLiteral("错误信息"));
    EXPECT_EQ(FLines, (QStringList{QStringLiteral("【ErrInput】数量不对"), QStringLiteral("【ErrQuery】找不到")}));
    EXPECT_EQ(FWindow.lstMsg->topLevelItem(0)->text(0), QStringLiteral("【ErrInput】"));
    EXPECT_EQ(FWindow.lstMsg->topLevelItem(0)->text(1), QStringLiteral("数量不对"));

    // Nothing queued and no error: nothing is shown.
    Run([] { ShowErrMsgs(QStringLiteral("说明")); });
    EXPECT_EQ(FShows, 0);
}

TEST_F(ErrorWindow, LinesCanBeSavedAndShownInFull)
{
    TErrMsgBatch batch;
    batch.Caption = QStringLiteral("系统信息");
    batch.Lines = {QStringLiteral("【ErrExcept】异常错误:甲"), QStringLiteral("【ErrExcept】异常错误:乙")};
    // The window is filled but not shown, so the checks ask isVisibleTo, which ignores that the
    // window itself is hidden.
    FWindow.Fill(batch);
    EXPECT_FALSE(FWindow.imgExclamation->isVisibleTo(&FWindow));
    EXPECT_TRUE(FWindow.imgInformation->isVisibleTo(&FWindow));
    EXPECT_EQ(FWindow.btnOK->text(), QStringLiteral("确定(&C)"));
    EXPECT_EQ(FWindow.btnHelp->text(), QStringLiteral("帮助(&H)"));
    EXPECT_EQ(FWindow.actDetail->text(), QStringLiteral("详细信息(&D)"));
    EXPECT_EQ(FWindow.actSaveAs->text(), QStringLiteral("别存为(&S)"));
    // No line was selected, so the detail box shows the first.
    FWindow.actDetail->trigger();
    EXPECT_TRUE(FWindow.memDetail->isVisibleTo(&FWindow));
    EXPECT_EQ(FWindow.memDetail->toPlainText(), batch.Lines.first());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("错误.txt"));
    ASSERT_TRUE(FWindow.SaveLines(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is UTF-8 with a line feed after each line, the last one included.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), batch.Lines.join(u'\n') + u'\n');
}

TEST(SplashWindow, CentredWithTheVersionAndTheMessage)
{
    TfrmSplash splash;
    EXPECT_EQ(splash.lblVersion->text(), QStringLiteral("版本V2.13.04(180801)"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the whole screen and not on the area left free by task bars; an odd difference is
    // rounded by the integer division.
    EXPECT_EQ(splash.x(), screen.left() + (screen.width() - splash.width()) / 2);
    EXPECT_EQ(splash.y(), screen.top() + (screen.height() - splash.height()) / 2);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    splash.show();
    splash.SetMessage(QStringLiteral("正在检测软件版本更新信息..."));
    EXPECT_EQ(splash.Message(), QStringLiteral("正在检测软件版本更新信息..."));
    // The picture is painted: not a blank page.
    const QImage image = splash.grab().toImage();
    EXPECT_NE(image.pixelColor(400, 200), image.pixelColor(5, 200));
}
