// The main window as it first comes up on a user's screen: the calculation book gets most
// of the height whatever the screen, the user's own arrangement stands once made, and a
// project named on the command line or picked from the recent list is read only after the
// window has been painted, behind the progress window.

#include "tstMainFixture.h"

#include "fmProject.h"
#include "unLayoutFiles.h"
#include "unProgressService.h"
#include "unQsRibbon.h"

#include "gloQsConst.h"
#include "qsTestSupport.h"

#include "unQnWorkDirReader.h"
#include "unQsProject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QTest>
#include <QWindow>

namespace {

class FirstStartTest : public MainWindowTest
{
protected:
    QDockWidget *Navigator() const { return FMain->DockPanel(QStringLiteral("PrjSelQuotaListing")); }
    int BookHeight() const { return FMain->MdiArea()->height(); }
    // The window as a window system gives it its size after the first show (maximised).
    void Resize(const QSize &size)
    {
        FMain->resize(size);
        QCoreApplication::processEvents();
    }
};

TEST_F(FirstStartTest, TheBookGetsMostOfTheHeightOnEveryScreen)
{
    const struct
    {
        const char *Name;
        QSize Size;
    } screens[] = {
        {"laptop", {1366, 768}},
        {"old office monitor", {1024, 768}},
        {"900-pixel screen", {1440, 900}},
        {"large screen", {1920, 1080}},
    };
    TfrmMain *window = Start();
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.Name);
        Resize(screen.Size);
        ASSERT_EQ(window->size(), screen.Size);
        ASSERT_TRUE(Navigator()->isVisible());
        // Between the ribbon and the status bar, the book takes the larger part by far; the
        // navigator keeps room for a dozen of its rows.
        EXPECT_GT(BookHeight(), Navigator()->height() * 3 / 2) << BookHeight() << " " << Navigator()->height();
        EXPECT_LE(Navigator()->height(), screen.Size.height() / 3);
        EXPECT_GE(Navigator()->height(), 200);
    }
    // The smallest window the program allows still shows both.
    Resize({800, 600});
    EXPECT_GE(BookHeight(), 200);
    EXPECT_LT(Navigator()->height(), 600 / 2);
}

TEST_F(FirstStartTest, TheDefaultLayoutGivesTheBookMostOfTheHeight)
{
    // "恢复默认布局" with the shipped layout, on a laptop's screen.
    TfrmMain *window = Start();
    Resize({1366, 768});
    ASSERT_TRUE(QFile::copy(QsTest::ProgramDataPath(SystemDataFolder.toString() + DefaultLayoutFileName.toString()),
                            DefaultLayoutPath()));
    window->ResetLayOut();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
    ASSERT_TRUE(Navigator()->isVisible());
    EXPECT_GT(BookHeight(), Navigator()->height() * 3 / 2) << BookHeight() << " " << Navigator()->height();
}

TEST_F(FirstStartTest, TheUsersOwnArrangementStands)
{
    // A layout the user saved with a tall navigator: loaded, it keeps its sizes when the
    // window changes its size.
    TfrmMain *window = Start();
    Resize({1366, 768});
    const int firstStart = Navigator()->height();
    window->resizeDocks({Navigator()}, {400}, Qt::Vertical);
    const QString tall = LayoutFolderPath() + QStringLiteral("高.cfg");
    QDir().mkpath(LayoutFolderPath());
    QString error;
    ASSERT_TRUE(SaveLayoutFile(window, tall, &error)) << error.toStdString();
    window->resizeDocks({Navigator()}, {firstStart}, Qt::Vertical);
    ASSERT_TRUE(window->LoadLayOut(tall));
    const int loaded = Navigator()->height();
    EXPECT_GT(loaded, firstStart + 100);
    Resize({1440, 900});
    EXPECT_EQ(Navigator()->height(), loaded);

    // Another start: the user drags the separator above the navigator up by 120 pixels.
    FMain.reset();
    window = Start();
    Resize({1366, 768});
    const int before = Navigator()->height();
    const int between = (FMain->MdiArea()->geometry().bottom() + Navigator()->geometry().top()) / 2;
    const QPoint grip(window->width() / 2, between);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    // The window moves its separator a moment after each move of the mouse.
    for (const int up : {60, 120}) {
        QTest::mouseMove(window, grip - QPoint(0, up));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip - QPoint(0, 120));
    QCoreApplication::processEvents();
    const int dragged = Navigator()->height();
    EXPECT_GT(dragged, before + 60) << before << " " << dragged;
    Resize({1440, 900});
    EXPECT_EQ(Navigator()->height(), dragged);
}

// What happened, in order: the main window on the screen and painted, the progress window,
// the read behind it.
class TOrderOfEvents : public QObject, public TRecordingProgressService
{
public:
    explicit TOrderOfEvents(TfrmMain *window) : FWindow(window) { qApp->installEventFilter(this); }
    ~TOrderOfEvents() override { qApp->removeEventFilter(this); }

    void ShowMsgProgress(const QString &text, quint16 position, quint16 max) override
    {
        TRecordingProgressService::ShowMsgProgress(text, position, max);
        Log << QStringLiteral("progress ") + text;
    }
    void Step(int delta) override
    {
        TRecordingProgressService::Step(delta);
        if (IsShowing() && !Log.endsWith(QStringLiteral("read")))
            Log << QStringLiteral("read");
    }
    void HideMsg() override
    {
        TRecordingProgressService::HideMsg();
        Log << QStringLiteral("hidden");
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched == FWindow->windowHandle() && FWindow->windowHandle()->isExposed())
            Log << QStringLiteral("exposed");
        // The book's place in the window: the area that holds the project windows.
        if (event->type() == QEvent::Paint && watched == FWindow->MdiArea()->viewport()
            && !Log.endsWith(QStringLiteral("painted")))
            Log << QStringLiteral("painted");
        return false;
    }
    int IndexOf(const QString &entry) const { return int(Log.indexOf(entry)); }
    int IndexOfProgress() const
    {
        for (int i = 0; i < Log.size(); ++i)
            if (Log.at(i).startsWith(QStringLiteral("progress 正在打开文件")))
                return i;
        return -1;
    }

    QStringList Log;

private:
    TfrmMain *FWindow;
};

TEST_F(FirstStartTest, TheCommandLineProjectIsReadAfterTheWindowHasPainted)
{
    const QString path = MakeProject(QStringLiteral("大工程.qsf"), QStringLiteral("大工程"), 3);
    FMain = std::make_unique<TfrmMain>(QStringList{path}, &FClock);
    FMain->InitMainWindow();
    FMain->resize(1366, 768);
    TOrderOfEvents events(FMain.get());
    FMain->show();
    for (int i = 0; i < 10 && FMain->FirstShowPending(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(FMain->ProjectWindows().size(), 1);
    const QString log = events.Log.join(u',').replace(QStringLiteral("正在打开文件，请稍候...."), QStringLiteral("open"));
    const int exposed = events.IndexOf(QStringLiteral("exposed"));
    const int painted = events.IndexOf(QStringLiteral("painted"));
    const int progress = events.IndexOfProgress();
    const int read = events.IndexOf(QStringLiteral("read"));
    ASSERT_GE(exposed, 0) << log.toStdString();
    ASSERT_GE(progress, 0) << log.toStdString();
    EXPECT_LT(exposed, painted) << log.toStdString();
    EXPECT_LT(painted, progress) << log.toStdString();
    EXPECT_LT(progress, read) << log.toStdString();
    EXPECT_FALSE(events.IsShowing());
    EXPECT_TRUE(events.InputEnabled());
    EXPECT_EQ(FMain->ActiveProject()->GetProject()->GetName(), QStringLiteral("大工程"));
    // The keyboard is the main window's again once the progress window has gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), FMain.get());
}

TEST_F(FirstStartTest, AProjectFromTheRecentListIsReadAfterTheWindowHasPainted)
{
    const QString path = MakeProject(QStringLiteral("近.qsf"), QStringLiteral("近"));
    TfrmMain *window = Start();
    WorkDirReader->Add(path);
    window->Ribbon()->ShowApplicationMenu();
    QCoreApplication::processEvents();
    TQsApplicationMenu *menu = window->Ribbon()->ApplicationMenu();
    auto *recent = menu->findChild<QListWidget *>();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->count(), 1);
    TOrderOfEvents events(window);
    // The click closes the menu: where it lay is painted again before the read.
    QTest::mouseClick(recent->viewport(), Qt::LeftButton, {}, recent->visualItemRect(recent->item(0)).center());
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    const QString log = events.Log.join(u',');
    const int painted = events.IndexOf(QStringLiteral("painted"));
    const int progress = events.IndexOfProgress();
    ASSERT_GE(progress, 0) << log.toStdString();
    EXPECT_GE(painted, 0) << log.toStdString();
    EXPECT_LT(painted, progress) << log.toStdString();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(events.IsShowing());
}

} // namespace
