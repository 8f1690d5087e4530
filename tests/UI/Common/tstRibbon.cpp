/*
 * Checks the ribbon, its application menu and the skin functions by building real widgets and
 * reading back their state. Commands are QActions owned by the tests; the ribbon shows them
 * through tool buttons, drop-down menus or the application menu, so a change to an action shows on
 * its button. The layout test resizes one ribbon through several widths and gathers the actions
 * that can still be reached. The skin test changes the look of the whole application and therefore
 * puts palette and style sheet back.
 */
#include "unQsRibbon.h"
#include "unQsSkin.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <QSet>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

TEST(Ribbon, TabsOfCaptionedGroupsShowTheActions)
{
    TQsRibbonBar ribbon;
    QAction open(QStringLiteral("打开"));
    QAction save(QStringLiteral("保存"));
    const int home = ribbon.AddTab(QStringLiteral("首页"));
    const int view = ribbon.AddTab(QStringLiteral("视图"));
    // Adding a caption twice gives back the first tab's index, which is why TabCount is still 2
    // below.
    EXPECT_EQ(ribbon.AddTab(QStringLiteral("首页")), home) << "a tab of that caption is there";
    TQsRibbonGroup *files = ribbon.AddGroup(home, QStringLiteral("文件"));
    QToolButton *openButton = files->AddAction(&open);
    files->AddAction(&save);
    QMenu menu;
    ribbon.AddGroup(view, QStringLiteral("切换视图"))->AddMenuButton(QStringLiteral("dxPaste"), QStringLiteral("粘帖"), QIcon(), &menu);
    // An index without a tab yields a null group; no tab is created for it.
    EXPECT_EQ(ribbon.AddGroup(7, QStringLiteral("x")), nullptr);

    EXPECT_EQ(ribbon.TabCount(), 2);
    EXPECT_EQ(ribbon.TabCaption(view), QStringLiteral("视图"));
    EXPECT_EQ(ribbon.FindGroup(QStringLiteral("首页"), QStringLiteral("文件")), files);
    EXPECT_EQ(files->Buttons().size(), 2);
    EXPECT_EQ(openButton->defaultAction(), &open);
    EXPECT_EQ(openButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    ribbon.SetActiveTab(QStringLiteral("视图"));
    EXPECT_EQ(ribbon.ActiveTab(), QStringLiteral("视图"));
    // An unknown caption is ignored and the tab that was active stays so.
    ribbon.SetActiveTab(QStringLiteral("没有"));
    EXPECT_EQ(ribbon.ActiveTab(), QStringLiteral("视图"));

    // A disabled action disables its button, wherever the action is shown.
    open.setEnabled(false);
    EXPECT_FALSE(openButton->isEnabled());
    EXPECT_EQ(ribbon.QuickAccessBar()->windowTitle(), QStringLiteral("常用"));

    QSignalSpy names(&ribbon, &TQsRibbonBar::DocumentNameChanged);
    ribbon.SetDocumentName(QStringLiteral("/工程/楼.qsf"));
    ribbon.SetDocumentName(QStringLiteral("/工程/楼.qsf"));
    // Two calls with the same name give one signal: it reports a change, not a call.
    EXPECT_EQ(names.count(), 1);
    EXPECT_TRUE(ribbon.SetColorScheme(QStringLiteral("Orange")));
    // A refused scheme returns false and leaves the earlier one in force.
    EXPECT_FALSE(ribbon.SetColorScheme(QStringLiteral("Blue")));
    EXPECT_EQ(ribbon.ColorScheme(), QStringLiteral("Orange"));
}

// As the window narrows, groups take small buttons with their names beside them and then
// collapse into drop-down buttons from the right; no caption runs into another, and every
// command stays reachable.
TEST(Ribbon, GroupsShrinkAndCollapseToFitTheWidth)
{
    TQsRibbonBar ribbon;
    const int home = ribbon.AddTab(QStringLiteral("首页"));
    // The groups are given plain pointers, so the test must keep the actions alive. When the
    // vector grows it moves the unique_ptrs, but the actions stay at their addresses.
    std::vector<std::unique_ptr<QAction>> actions;
    // The first text of each row is the group's caption and the other four are its commands: five
    // groups of four make 20 actions.
    const char *groups[][5] = {{"文件", "新建", "打开", "关闭", "保存"},
                               {"子目/子规格编辑", "剪切", "复制", "粘贴", "定位定额"},
                               {"选择", "选择全部", "取消选择", "插入注释", "计算及注释"},
                               {"计算式", "纵向宽度", "横向宽度", "重新计算", "另存为"},
                               {"审核", "进入审核", "退出审核", "重置审核", "退出"}};
    for (const auto &group : groups) {
        TQsRibbonGroup *g = ribbon.AddGroup(home, QString::fromUtf8(group[0]));
        for (int i = 1; i < 5; ++i) {
            actions.push_back(std::make_unique<QAction>(QString::fromUtf8(group[i])));
            g->AddAction(actions.back().get());
        }
    }
    ribbon.show();
    for (const int width : {1600, 1066, 800, 420}) {
        ribbon.resize(width, ribbon.sizeHint().height());
        // Gives the event loop time to lay the groups out anew before their sizes are read.
        QTest::qWait(20);
        // A set, so that an action met twice counts once and cannot make up for a missing one.
        QSet<QAction *> reachable;
        for (TQsRibbonGroup *group : ribbon.Groups(home)) {
            if (group->Size() == TQsRibbonGroup::TSize::Collapsed) {
                // This has to be an ASSERT, since the next lines use the button's menu.
                ASSERT_TRUE(group->CollapsedButton() && group->CollapsedButton()->isVisible()) << width << " " << (group->CollapsedButton() != nullptr) << group->isVisible();
                // A menu emits aboutToShow just before it opens. Emitting it by hand lets a menu
                // that is filled at that moment be read without popping it up.
                emit group->CollapsedButton()->menu()->aboutToShow();
                for (QAction *action : group->CollapsedButton()->menu()->actions())
                    reachable.insert(action);
                continue;
            }
            for (QToolButton *button : group->Buttons()) {
                // A button narrower than its size hint would have its caption cut off.
                EXPECT_GE(button->width(), button->sizeHint().width()) << width << " " << button->text().toStdString();
                reachable.insert(button->defaultAction());
            }
        }
        // All 20 actions must turn up at each width, whether on a button or in a collapsed group's
        // menu.
        EXPECT_EQ(reachable.size(), actions.size()) << width;
    }
    // Wide: all large; narrow: the right-hand groups collapsed first.
    ribbon.resize(1600, ribbon.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(ribbon.Groups(home).first()->Size(), TQsRibbonGroup::TSize::Large);
    ribbon.resize(420, ribbon.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(ribbon.Groups(home).last()->Size(), TQsRibbonGroup::TSize::Collapsed);
}

TEST(Ribbon, TheApplicationMenuAsksForItsPaneAndTakesKeys)
{
    TQsRibbonBar ribbon;
    ribbon.show();
    TQsApplicationMenu *menu = ribbon.ApplicationMenu();
    EXPECT_EQ(menu->RecentHeader(), QStringLiteral("最近文档"));
    QAction open(QStringLiteral("打开"));
    int opened = 0;
    QObject::connect(&open, &QAction::triggered, [&] { ++opened; });
    menu->AddAction(&open);

    int asked = 0;
    // The handler clears the list before filling it; otherwise the second opening would find four
    // entries where two are expected.
    QObject::connect(menu, &TQsApplicationMenu::AboutToShow, [&] {
        ++asked;
        menu->ClearRecent();
        menu->AddRecent(QStringLiteral("甲.qsf"), QStringLiteral("/a/甲.qsf"));
        menu->AddRecent(QStringLiteral("乙.qsf"), QStringLiteral("/b/乙.qsf"));
    });
    QList<int> chosen;
    QObject::connect(menu, &TQsApplicationMenu::RecentActivated, [&](int index) { chosen.append(index); });

    for (int round = 1; round <= 2; ++round) {
        ribbon.ShowApplicationMenu();
        EXPECT_EQ(asked, round) << "the pane is refilled at every opening";
        EXPECT_TRUE(menu->isVisible());
        ASSERT_EQ(menu->RecentCount(), 2);
        EXPECT_EQ(menu->RecentDisplay(1), QStringLiteral("乙.qsf"));
        EXPECT_EQ(menu->RecentPath(1), QStringLiteral("/b/乙.qsf"));
        // The digit keys count from 1 and the indexes from 0, so key 2 picks index 1, the second
        // document. Two rounds therefore leave {1, 1} in chosen.
        QTest::keyClick(menu, Qt::Key_2);
        EXPECT_FALSE(menu->isVisible());
    }
    EXPECT_EQ(chosen, (QList<int>{1, 1}));

    // Enter on the focused command runs it; Esc closes.
    ribbon.ShowApplicationMenu();
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(menu->isVisible());
    ribbon.ShowApplicationMenu();
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    // Still 1: Esc closed the menu without running the focused command.
    EXPECT_EQ(opened, 1);
}

TEST(Skin, TheBandAndTheNamedSkins)
{
    QImage image(20, 6, QImage::Format_RGB32);
    // Black is neither of the band's colours, so a row left unpainted would show.
    image.fill(Qt::black);
    {
        // The painter sits in a block of its own so that it has finished with the image before
        // pixels are read.
        QPainter painter(&image);
        // A QRect of height 5 from 0 ends at row 4, yet the checks below run to row 5: the band
        // reaches one row past the rectangle, and the image is 6 rows high to hold it.
        PaintRibbonBand(painter, QRect(0, 0, 20, 5));
    }
    EXPECT_EQ(image.pixelColor(3, 0), QColor(164, 195, 235)) << "a line of the first colour at the top";
    for (int y = 1; y <= 5; ++y)
        EXPECT_EQ(image.pixelColor(3, y), QColor(213, 226, 243)) << y;

    EXPECT_FALSE(SetSkin(QStringLiteral("NoSuchSkin")));
    // SetSkin changes the palette of the whole application, so the original is kept to be put back
    // after the skin is unregistered.
    const QPalette original = QApplication::palette();
    RegisterOrangeSkin();
    EXPECT_TRUE(IsSkinRegistered(QStringLiteral("SkinOrange")));
    ASSERT_TRUE(SetSkin(QStringLiteral("SkinOrange")));
    EXPECT_EQ(CurrentSkin(), QStringLiteral("SkinOrange"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QsSkinColors::Accent);
    // Without the skin registered the look stays as it is.
    UnregisterSkin(QStringLiteral("SkinOrange"));
    QApplication::setPalette(original);
    EXPECT_FALSE(SetSkin(QStringLiteral("SkinOrange")));
    EXPECT_TRUE(CurrentSkin().isEmpty());
    qApp->setStyleSheet(QString());

    for (const char *name : {"new", "open", "save", "saveas", "close", "exit", "cascade", "tileh", "tilev", "about"})
        EXPECT_FALSE(QsIcon(QString::fromLatin1(name)).isNull()) << name;
    // An unknown name gives a null icon, so callers can tell that there is no picture.
    EXPECT_TRUE(QsIcon(QStringLiteral("nothing")).isNull());
}
