/*
 * Keeps the window's commands as QActions under string names, puts them into three menus and
 * switches them by the states handed in. The constructor first registers the actions through Add,
 * which fills a hash for look-up and a list for order, and then builds the menus by looking the
 * names up again. The Apply methods reach the same shared actions by name, so a name used in a
 * menu or a state table must be one the constructor registers; looking up another gives null.
 */
#include "unQsProjectActions.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

// The tree's entries that only a sub-section node shows.
constexpr const char *SectionOnly[] = {"actDeleteSection", "actInsertSection", "actCopySection", "actMoveUp", "actMoveDown"};
constexpr const char *ProjectToo[] = {"actReName", "actTotalSection", "actAddSection", "actPasteSection"};

} // namespace

TQsProjectActions::TQsProjectActions(QWidget *MenuParent) : QObject(MenuParent)
{
    // The first string is both the look-up key and the object name, and the order here carries
    // over to Actions().
    const std::pair<const char *, const char16_t *> actions[] = {
        {"actCopySection", u"复制分部"},      {"actPasteSection", u"粘贴分部"},
        {"actAddSection", u"增加分部"},       {"actInsertSection", u"插入分部"},
        {"actDeleteSection", u"删除分部"},    {"actMoveUp", u"上移"},
        {"actMoveDown", u"下移"},             {"actReName", u"重命名"},
        {"actTotalSection", u"生成汇总分部"}, {"actRefresh", u"刷新"},
        {"actAddSubItem", u"增加子目"},       {"actAddSubSpec", u"增加子规格"},
        {"actInsertSubItem", u"插入子目"},    {"actInsertSubSpec", u"插入子规格"},
        {"actDeleteItem", u"删除子目/子规格"}, {"actCopyItem", u"复制子目/子规格"},
        {"actPasteSubItem", u"粘贴子目"},     {"actPasteSubSpec", u"粘贴子规格"},
        {"actCutItem", u"剪切子目/子规格"},   {"actShowHideCharmap", u"常用字符……"},
        {"actCopyResult", u"复制结果"},       {"AcPrint", u"打印"},
        {"actCopy", u"复制"},                 {"actCut", u"剪切"},
        {"actPaste", u"粘贴"},                {"AcExportZBListing", u"导出招标清单文件"},
        {"act1", u"套清单定额"},              {"actSelectAll", u"全选"},
        {"AcExportSZTBList06", u"AcExportSZTBList06"}, {"AcExportSZTBList08", u"AcExportSZTBList08"},
        {"actCopyExpr", u"复制计算式"},       {"actItemMoveUp", u"actItemMoveUp"},
        {"actItemMoveDown", u"actItemMoveDown"}, {"ActAllExpand", u"全部展开"},
        {"ActAllCollapse", u"全部折叠"},      {"actAllSelected", u"全部勾选"},
        {"actAllUnSelected", u"全部不勾选"},  {"actCalc", u"计算及注释"},
        {"actDelSameTypeItems", u"删除同类清单/定额"}, {"actExportQHJHWJ", u"actExportQHJHWJ"},
        {"actHideGridCol", u"显示/隐藏列"},   {"actLocateDE", u"定位定额"},
        {"actInsertNote", u"插入注释"},
    };
    for (const auto &[name, caption] : actions)
        Add(name, QString::fromUtf16(caption));
    // Add makes these four checkable; they start unticked, as a QAction does by default.
    for (const auto &[name, caption] :
         {std::pair{"actShowOrHideNotation", u"显示注释行"}, std::pair{"acShowOrHideListingCode", u"显示清单序号"},
          std::pair{"actShowOrHideIndex", u"显示子规格序号"}, std::pair{"actShowOrHideCreator", u"显示空白行"}})
        Add(name, QString::fromUtf16(caption), true);

    // The menus are children of MenuParent and only refer to the actions, which this object owns.
    // One action can stand in several menus: actSelectAll is in pmSubItem and pmSystem, so
    // disabling it greys both entries.
    pmSubSection = new QMenu(MenuParent);
    pmSubSection->setObjectName(QStringLiteral("pmSubSection"));
    for (const char *name : {"actReName", "actTotalSection", "actAddSection", "actInsertSection", "actDeleteSection",
                             "actMoveUp", "actMoveDown", "actCopySection", "actPasteSection"})
        pmSubSection->addAction(Action(QString::fromLatin1(name)));

    pmSubItem = new QMenu(MenuParent);
    pmSubItem->setObjectName(QStringLiteral("pmSubItem"));
    auto add = [this](std::initializer_list<const char *> names) {
        for (const char *name : names)
            pmSubItem->addAction(Action(QString::fromLatin1(name)));
    };
    add({"actRefresh", "actSelectAll"});
    pmSubItem->addSeparator();
    add({"ActAllExpand", "ActAllCollapse", "actAllSelected", "actAllUnSelected", "actHideGridCol"});
    pmSubItem->addSeparator();
    add({"actAddSubItem", "actAddSubSpec", "actInsertSubItem", "actInsertSubSpec", "actDeleteItem", "actDelSameTypeItems"});
    pmSubItem->addSeparator();
    add({"actCopyItem", "actCutItem"});
    mniPasteItem = pmSubItem->addMenu(QStringLiteral("粘贴"));
    mniPasteItem->setObjectName(QStringLiteral("mniPasteItem"));
    mniPasteItem->addAction(Action(QStringLiteral("actPasteSubItem")));
    mniPasteItem->addAction(Action(QStringLiteral("actPasteSubSpec")));
    pmSubItem->addSeparator();
    add({"actShowOrHideNotation", "acShowOrHideListingCode", "actShowOrHideIndex", "actShowOrHideCreator"});
    // Entries the menu carries for their shortcuts only.
    for (const char *name : {"actCopyResult", "actShowHideCharmap", "act1"}) {
        // A second, invisible action takes the place in the menu and passes its trigger on; hiding
        // the shared action itself would hide it wherever else it is shown.
        QAction *hidden = new QAction(Action(QString::fromLatin1(name))->text(), pmSubItem);
        hidden->setVisible(false);
        connect(hidden, &QAction::triggered, Action(QString::fromLatin1(name)), &QAction::trigger);
        pmSubItem->addAction(hidden);
    }
    // The copy and cut entries and the paste sub-menu stay off until ApplyItemMenu sets them.
    Action(QStringLiteral("actCopyItem"))->setEnabled(false);
    Action(QStringLiteral("actCutItem"))->setEnabled(false);
    mniPasteItem->setEnabled(false);

    pmSystem = new QMenu(MenuParent);
    pmSystem->setObjectName(QStringLiteral("pmSystem"));
    for (const char *name : {"actCalc", "actCopy", "actCut", "actPaste", "actSelectAll", "actCopyExpr"})
        pmSystem->addAction(Action(QString::fromLatin1(name)));
}

TQsProjectActions::~TQsProjectActions() = default;

QAction *TQsProjectActions::Add(const char *Name, const QString &Caption, bool Checkable)
{
    auto *action = new QAction(Caption, this);
    action->setObjectName(QString::fromLatin1(Name));
    action->setStatusTip(Caption);
    action->setCheckable(Checkable);
    // Inserting a name twice would replace the action in the hash but leave both in FOrder, so the
    // names given by the constructor must differ.
    FActions.insert(action->objectName(), action);
    FOrder.append(action);
    return action;
}

QAction *TQsProjectActions::Action(const QString &Name) const
{
    // value() gives a null pointer for a missing key. Keys are case-sensitive, and some names
    // begin with "Act", "Ac" or "ac" instead of "act".
    return FActions.value(Name);
}

void TQsProjectActions::ApplySectionMenu(const TQsSectionMenuState &State)
{
    // Without Changed the entries keep the visibility they had, while the paste entry below is
    // still set from the state.
    if (State.Changed) {
        for (const char *name : ProjectToo)
            Action(QString::fromLatin1(name))->setVisible(State.ProjectEntriesVisible);
        for (const char *name : SectionOnly)
            Action(QString::fromLatin1(name))->setVisible(State.SectionEntriesVisible);
    }
    Action(QStringLiteral("actPasteSection"))->setEnabled(State.PasteEnabled);
}

void TQsProjectActions::ApplyItemMenu(const TQsItemMenuState &S)
{
    // Only the actions listed here are touched; others in the menu, such as actSelectAll, keep
    // their state.
    const std::pair<const char *, bool> states[] = {
        {"actRefresh", S.Refresh},       {"actAddSubItem", S.AddSubItem},   {"actInsertSubItem", S.InsertSubItem},
        {"actAddSubSpec", S.AddSubSpec}, {"actInsertSubSpec", S.InsertSubSpec}, {"actDeleteItem", S.Delete},
        {"actDelSameTypeItems", S.DelSameType}, {"actCopyItem", S.Copy}, {"actCutItem", S.Cut},
        {"actPasteSubItem", S.PasteSubItem}, {"actPasteSubSpec", S.PasteSubSpec},
    };
    for (const auto &[name, on] : states)
        Action(QString::fromLatin1(name))->setEnabled(on);
    // The sub-menu has a flag of its own, since greying its two entries would still let it open.
    mniPasteItem->setEnabled(S.PasteMenu);
}

void TQsProjectActions::ApplySystemMenu(bool ExprRowCell, const QString &SelectedText)
{
    // Trimming makes a selection of nothing but spaces count as no selection.
    Action(QStringLiteral("actCalc"))->setEnabled(ExprRowCell && !SelectedText.trimmed().isEmpty());
}
