/*
 * Checks the popup menus as a user would see them. The rule functions turn a node or row state
 * into a menu state, the Apply methods put that state on the actions, and Entries reads the result
 * back as a list of texts. The second test applies several states to one object in turn, so its
 * order matters.
 */
#include "unQsProjectActions.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Hidden actions are left out and disabled ones get "(off)". Separators are listed without a
// visibility check, so an empty list also means that the menu holds none.
QStringList Entries(const QMenu *Menu)
{
    QStringList entries;
    for (const QAction *action : Menu->actions())
        if (action->isSeparator())
            entries << "-";
        else if (action->isVisible())
            entries << action->text() + (action->isEnabled() ? "" : "(off)");
    return entries;
}

TEST(ProjectActions, TheBooksPopUpInItsOrderWithCopyCutAndPasteOffAtFirst)
{
    QWidget window;
    TQsProjectActions actions(&window);
    EXPECT_EQ(Entries(actions.pmSubItem),
              (QStringList{"刷新", "全选", "-", "全部展开", "全部折叠", "全部勾选", "全部不勾选", "显示/隐藏列", "-", "增加子目",
                           "增加子规格", "插入子目", "插入子规格", "删除子目/子规格", "删除同类清单/定额", "-",
                           "复制子目/子规格(off)", "剪切子目/子规格(off)", "粘贴(off)", "-", "显示注释行", "显示清单序号",
                           "显示子规格序号", "显示空白行"}));
    EXPECT_EQ(Entries(actions.mniPasteItem), (QStringList{"粘贴子目", "粘贴子规格"}));
    EXPECT_EQ(Entries(actions.pmSystem), (QStringList{"计算及注释", "复制", "剪切", "粘贴", "全选", "复制计算式"}));
    EXPECT_TRUE(actions.Action("actShowOrHideCreator")->isCheckable());
    EXPECT_EQ(actions.Action("nothing"), nullptr);
}

TEST(ProjectActions, RulesApplyToTheMenus)
{
    QWidget window;
    TQsProjectActions actions(&window);
    actions.ApplySectionMenu(SectionMenuRules(TQsNodeKind::Project, false));
    EXPECT_EQ(Entries(actions.pmSubSection), (QStringList{"重命名", "生成汇总分部", "增加分部", "粘贴分部(off)"}));
    actions.ApplySectionMenu(SectionMenuRules(TQsNodeKind::SubSection, true));
    EXPECT_EQ(Entries(actions.pmSubSection).size(), 9);
    actions.ApplySectionMenu(SectionMenuRules(TQsNodeKind::ListItem, true));
    EXPECT_TRUE(Entries(actions.pmSubSection).isEmpty());
    actions.ApplySectionMenu(SectionMenuRules(TQsNodeKind::None, false));   // left as it was
    EXPECT_TRUE(Entries(actions.pmSubSection).isEmpty());

    // The row is a sub-spec and only items are copied, so nothing fits to be pasted here and the
    // paste menu goes off despite the full clipboard.
    actions.ApplyItemMenu(ItemMenuRules({true, TQsRowKind::SubSpec, false, false, true, false}));
    EXPECT_FALSE(actions.mniPasteItem->isEnabled());
    EXPECT_FALSE(actions.Action("actPasteSubItem")->isEnabled());
    EXPECT_TRUE(actions.Action("actCopyItem")->isEnabled());
    EXPECT_FALSE(actions.Action("actDelSameTypeItems")->isEnabled());

    // Calculating needs both the flag and a text that is more than blanks; the three calls fail
    // one condition, meet both, then fail the other.
    actions.ApplySystemMenu(true, QStringLiteral("  "));
    EXPECT_FALSE(actions.Action("actCalc")->isEnabled());
    actions.ApplySystemMenu(true, QStringLiteral("2*3"));
    EXPECT_TRUE(actions.Action("actCalc")->isEnabled());
    actions.ApplySystemMenu(false, QStringLiteral("2*3"));
    EXPECT_FALSE(actions.Action("actCalc")->isEnabled());
}

} // namespace
