/*
 * Lets the user browse the template library and carries out its file commands. Picking a node in
 * the category tree reads that category's names into FNames, the list rows are rebuilt from
 * FNames, and commands turn a selected row's text back into a path through TemplateFile. A command
 * that changes files must keep the disk, FNames and the rows in step, either by editing them
 * together or by reading the category again. File choosing and the designer go through callbacks
 * that the constructor fills with defaults; commands treat an unset chooser like a cancelled one.
 */
#include "fmTemplet.h"
#include "unQsLibraryViews.h"

#include "fmInputBoxes.h"
#include "fmScheme.h"
#include "unQsSkin.h"

#include "duPrint.h"
#include "gloQsConst.h"
#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsAllPrintDataView.h"
#include "unQsPrintScheme.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The parts are joined with a plain +, so this relies on ReportTemplateFolder ending in a
// separator.
QString DefaultTemplateFile()
{
    return ReportTemplateFolder() + QsPrintConst::DefaultTemplate + QsPrintConst::TemplateExt;
}

} // namespace

TfrmTemplet::TfrmTemplet(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmTemplet"));
    setWindowTitle(QStringLiteral("模板管理"));
    resize(742, 506);

    // Creates one action and stores it in the given member. An empty hint, as for actFileExit,
    // falls back to the caption for the tooltip but leaves the status tip empty; an empty icon
    // name leaves the action without an icon.
    const auto make = [this](QAction *&Action, const char *Name, const QString &Caption, const QString &Hint,
                             const QString &Icon = QString()) {
        Action = new QAction(Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setToolTip(Hint.isEmpty() ? Caption : Hint);
        Action->setStatusTip(Hint);
        if (!Icon.isEmpty())
            Action->setIcon(QsIcon(Icon));
        // The dialog itself holds the action too, so a shortcut such as F2 belongs to the window
        // and not just to the menu or tool bar that shows it.
        addAction(Action);
    };
    make(actFileNew, "actFileNew", QStringLiteral("新建模板"), QStringLiteral("在当前类别下新建一个模板"), QStringLiteral("new"));
    make(actFileEdit, "actFileEdit", QStringLiteral("编辑模板"), QStringLiteral("编辑模板"), QStringLiteral("open"));
    make(actFileDel, "actFileDel", QStringLiteral("删除模板"), QStringLiteral("删除模板"), QStringLiteral("close"));
    make(actFileRename, "actFileRename", QStringLiteral("模板重命名"), QStringLiteral("修改模板的名称"));
    make(actFileExit, "actFileExit", QStringLiteral("退出"), QString(), QStringLiteral("exit"));
    make(actImport, "actImport", QStringLiteral("导入模板"), QStringLiteral("将已有模板导入模板库"), QStringLiteral("paste"));
    make(actExport, "actExport", QStringLiteral("导出模板"), QStringLiteral("将模板导出到指定位置"), QStringLiteral("export"));
    make(actImportTPL, "actImportTPL", QStringLiteral("导入模板库"), QStringLiteral("导入整个模板库"));
    make(actExportTPL, "actExportTPL", QStringLiteral("导出模板库"), QStringLiteral("导出整个模板库"));
    make(actGotoScheme, "actGotoScheme", QStringLiteral("方案管理"), QStringLiteral("切换到打印方案管理"), QStringLiteral("print"));
    actFileNew->setShortcut(QKeySequence::New);
    actFileRename->setShortcut(Qt::Key_F2);
    connect(actFileNew, &QAction::triggered, this, [this] { actFileNewExecute(); });
    connect(actFileEdit, &QAction::triggered, this, [this] { actFileEditExecute(); });
    connect(actFileDel, &QAction::triggered, this, [this] { actFileDelExecute(); });
    connect(actFileRename, &QAction::triggered, this, [this] { actFileRenameExecute(); });
    connect(actFileExit, &QAction::triggered, this, &QDialog::close);
    connect(actImport, &QAction::triggered, this, [this] { actImportExecute(); });
    connect(actExport, &QAction::triggered, this, [this] { actExportExecute(); });
    connect(actImportTPL, &QAction::triggered, this, [this] { actImportTPLExecute(); });
    connect(actExportTPL, &QAction::triggered, this, [this] { actExportTPLExecute(); });
    connect(actGotoScheme, &QAction::triggered, this, [this] { actGotoSchemeExecute(); });

    auto *menus = new QMenuBar(this);
    QMenu *templates = menus->addMenu(QStringLiteral("模板(&P)"));
    templates->addActions({actFileNew, actFileEdit, actFileDel, actFileRename});
    templates->addSeparator();
    templates->addAction(actGotoScheme);
    templates->addSeparator();
    templates->addAction(actFileExit);
    QMenu *tools = menus->addMenu(QStringLiteral("工具(&T)"));
    tools->addActions({actImport, actExport});
    tools->addSeparator();
    tools->addActions({actImportTPL, actExportTPL});
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActions({actFileExit, actFileNew, actFileEdit, actFileDel});
    bar->addSeparator();
    bar->addActions({actImport, actExport});
    bar->addSeparator();
    bar->addAction(actGotoScheme);

    tvTemplet = new QTreeWidget(this);
    tvTemplet->setObjectName(QStringLiteral("tvTemplet"));
    tvTemplet->setHeaderHidden(true);
    tvTemplet->setMinimumWidth(145);
    // The signal's arguments are dropped; tvTempletChange asks the tree for its current item
    // instead, which lets actImportExecute call it as a plain refresh.
    connect(tvTemplet, &QTreeWidget::currentItemChanged, this, [this] { tvTempletChange(); });
    lvTemplet = new QTreeWidget(this);
    lvTemplet->setObjectName(QStringLiteral("lvTemplet"));
    lvTemplet->setRootIsDecorated(false);
    lvTemplet->setHeaderLabels({QStringLiteral("模板名称")});
    lvTemplet->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvTemplet->setContextMenuPolicy(Qt::CustomContextMenu);
    pmTemplet = new QMenu(this);
    pmTemplet->addActions({actFileNew, actFileEdit, actFileRename, actFileDel});
    pmTemplet->addSeparator();
    pmTemplet->addActions({actImport, actExport});
    // The list is a scroll area, so Pos is relative to its viewport and must be mapped from there;
    // mapping from the list itself would shift the menu by the header's height.
    connect(lvTemplet, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { pmTemplet->popup(lvTemplet->viewport()->mapToGlobal(Pos)); });
    // The clicked row is not handed on: the edit command opens the first selected row, which a
    // plain double click has just made the clicked one.
    connect(lvTemplet, &QTreeWidget::itemDoubleClicked, this, [this] { actFileEditExecute(); });
    stbTemplet = new QLabel(this);
    // The status text contains a category name, which is a folder name from disk; plain text keeps
    // any markup in it from being interpreted.
    stbTemplet->setTextFormat(Qt::PlainText);
    stbTemplet->setObjectName(QStringLiteral("stbTemplet"));

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tvTemplet);
    split->addWidget(lvTemplet);
    split->setSizes({145, 597});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setMenuBar(menus);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    layout->addWidget(stbTemplet);

    OnChooseFiles = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("导入模板"), QDir::homePath(),
                                             QStringLiteral("模板文件(*%1)").arg(QsPrintConst::TemplateExt));
    };
    OnChooseFolder = [this](const QString &Caption) {
        return QFileDialog::getExistingDirectory(this, Caption, QDir::homePath());
    };
    // Returns only after the designer has closed, so the module can live on the stack.
    // OnGetProject is looked up at each call, not here in the constructor, so the owner may set it
    // once the window exists.
    OnDesign = [this](const QString &FileName) {
        TdmPrint module;
        // The designer's preview shows the open project; without one it says so.
        module.SetProject(OnGetProject ? OnGetProject() : nullptr);
        if (!module.LoadTemplate(FileName))
            return false;
        module.DesignReport(this);
        return true;
    };
    // Comes after the widgets are made, because it clears lvTemplet as well as filling tvTemplet.
    BuildCategoryTree();
}

// Rebuilds the tree from disk: the root, the categories below it, and the sub folders of each
// category. No category is selected afterwards, so the name list and its rows are emptied too.
void TfrmTemplet::BuildCategoryTree()
{
    // Clearing the tree changes its current item. With signals blocked until the method returns,
    // tvTempletChange does not run on a half-built tree, which is why FNames and lvTemplet are
    // cleared by hand below.
    const QSignalBlocker block(tvTemplet);
    tvTemplet->clear();
    const QString library = ReportTemplateFolder();
    QTreeWidgetItem *root = AddCategoryTree(tvTemplet, QStringLiteral("模板库"), SortedSubFolders(library),
                                            [&](QTreeWidgetItem *Node, const QString &Category) {
                                                for (const QString &sub : SortedSubFolders(JoinPath(library, Category)))
                                                    new QTreeWidgetItem(Node, {sub});
                                            });
    root->setExpanded(true);
    FNames.clear();
    lvTemplet->clear();
}

// Tells the levels apart by their ancestors: the root has no parent, a category has a parent but
// no grandparent, and a sub folder has both. Only the middle case gives a name.
QString TfrmTemplet::SelectedCategory() const
{
    const QTreeWidgetItem *node = tvTemplet->currentItem();
    return node && node->parent() && !node->parent()->parent() ? node->text(0) : QString();
}

QString TfrmTemplet::CategoryFolder() const
{
    const QString category = SelectedCategory();
    return category.isEmpty() ? QString() : JoinPath(ReportTemplateFolder(), category);
}

// Needs a selected category, as CategoryFolder is empty otherwise. Callers either test
// SelectedCategory first or start from a list row, and rows exist only while a category is
// selected.
QString TfrmTemplet::TemplateFile(const QString &Name) const
{
    return JoinPath(CategoryFolder(), Name + QsPrintConst::TemplateExt);
}

// Reads the names from disk again, so it also serves as the refresh after an import. On the root
// or a sub folder FNames stays empty and the list is blanked.
void TfrmTemplet::tvTempletChange()
{
    FNames.clear();
    if (!SelectedCategory().isEmpty())
        FNames = ::TemplateNames(CategoryFolder());
    FillTemplateList();
}

// Rebuilds every row from FNames without touching the disk. The old items are destroyed, so the
// selection is lost and row pointers taken earlier must not be used afterwards.
void TfrmTemplet::FillTemplateList()
{
    lvTemplet->clear();
    for (const QString &name : std::as_const(FNames)) {
        auto *row = new QTreeWidgetItem(lvTemplet, {name});
        row->setIcon(0, QsIcon(QStringLiteral("print")));
    }
    SetManagerRowColours(lvTemplet);
    // Both values go into one arg call, which replaces the markers in a single pass; with chained
    // calls a category name containing "%2" would be filled in with the count.
    if (!FNames.isEmpty())
        stbTemplet->setText(QStringLiteral("当前类型：%1    共%2个模板").arg(SelectedCategory(), QString::number(FNames.size())));
}

QList<QTreeWidgetItem *> TfrmTemplet::SelectedRows() const
{
    return SelectedTopLevelItems(lvTemplet);
}

bool TfrmTemplet::Design(const QString &FileName)
{
    // Busy while the template loads; the cursor is the user's again as soon as the
    // designer is on screen (its event loop runs the first timer), or when loading failed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Two paths may end the busy state, the timer and the scope guard, but restoreOverrideCursor
    // must run once per setOverrideCursor. Whichever comes first clears the flag and the other
    // does nothing. The flag is shared because the timer can fire after this method has returned:
    // when loading fails at once, the guard restores the cursor and the timer later finds false.
    auto busy = std::make_shared<bool>(true);
    const auto restore = [busy] {
        if (*busy) {
            *busy = false;
            QApplication::restoreOverrideCursor();
        }
    };
    QTimer::singleShot(0, this, restore);
    const auto guard = qScopeGuard(restore);
    // Without a designer callback the result is false, which the callers report as a failed load.
    return OnDesign && OnDesign(FileName);
}

// Creates the file by copying the default template, lists it, then opens it in the designer. The
// new template stays in the library and in the list even if the designer cannot load it.
void TfrmTemplet::actFileNewExecute()
{
    if (SelectedCategory().isEmpty()) {
        ShowWarning(QStringLiteral("请先选择一个模板类别"));
        return;
    }
    QString name;
    if (!TfrmInputBox::Execute(QStringLiteral("新建打印模板"), QStringLiteral("请输入新模板名称："), name,
                               TfrmInputBox::kfFileName, this))
        return;
    const QString file = TemplateFile(name);
    if (QFileInfo::exists(file)) {
        if (!ConfirmYesNo(QStringLiteral("\"%1\"模板已经存在，是否用新模板覆盖它？").arg(name), false))
            return;
        // The name is appended again further down, so its old place is removed first; otherwise an
        // overwritten template would be listed twice. The index is negative when the file exists
        // on disk but was not there when the category was read.
        const int at = IndexOfEntry(FNames, name);
        if (at >= 0)
            FNames.removeAt(at);
    }
    if (!CopyFileSafely(DefaultTemplateFile(), file)) {
        ShowError(QStringLiteral("模板创建失败！"));
        return;
    }
    // The new name goes to the end of the list and takes its regular place once the category is
    // read again.
    FNames.append(name);
    FillTemplateList();
    if (!Design(file))
        ShowError(QStringLiteral("加载报表过程中出现错误，无法进行报表设计。"));
}

void TfrmTemplet::actFileEditExecute()
{
    if (SelectedCategory().isEmpty()) {
        ShowWarning(QStringLiteral("请先选择一个模板类别"));
        return;
    }
    // With nothing selected the first row is taken: setCurrentItem also selects it, so
    // SelectedRows finds it when asked again below. In an empty category there is no row to take
    // and the warning follows.
    if (SelectedRows().isEmpty() && lvTemplet->topLevelItemCount() > 0) {
        lvTemplet->setCurrentItem(lvTemplet->topLevelItem(0));
        lvTemplet->setFocus();
    }
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty()) {
        ShowWarning(QStringLiteral("请先选中一个模板文件。"));
        return;
    }
    if (!Design(TemplateFile(rows.first()->text(0))))
        ShowError(QStringLiteral("加载报表过程中出现错误，无法进行报表设计。"));
}

// Each selected row ends in one of three ways: deleted, gone (the file was already missing, so
// just the row goes) or failed (the row stays). With three rows, one missing and one locked,
// deleted is 1, two rows disappear, and the summary is shown as an error because failed is not
// empty.
void TfrmTemplet::actFileDelExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty()) {
        ShowWarning(QStringLiteral("请先选中一个或多个模板文件。"));
        return;
    }
    if (!ConfirmYesNo(QStringLiteral("您确定要删除这%1个模板吗？").arg(rows.size()), false))
        return;
    int deleted = 0;
    QStringList failed, gone;
    // The loop runs over its own list of pointers, so deleting an item from the widget does not
    // disturb it; an item must not be touched after its turn.
    for (QTreeWidgetItem *row : rows) {
        const QString name = row->text(0);
        const QString file = TemplateFile(name);
        if (QFileInfo::exists(file)) {
            if (!DeleteTemplateFile(file)) {
                failed.append(QStringLiteral("模板文件%1正在被使用或者是只读文件，无法删除！").arg(name));
                row->setSelected(false);
                continue;
            }
            ++deleted;
        } else {
            gone.append(QStringLiteral("文件 %1 不存在，可能已被人为删除。").arg(QDir::toNativeSeparators(file)));
        }
        const int at = IndexOfEntry(FNames, name);
        if (at >= 0)
            FNames.removeAt(at);
        // Deleting the item also takes it out of the list widget, and FNames has dropped the name
        // just before, so the two stay equal.
        delete row;
    }
    // Removed rows shift those below them between even and odd, so the colours are set afresh.
    SetManagerRowColours(lvTemplet);
    // One summary of what was done and what was not.
    if (failed.isEmpty() && gone.isEmpty()) {
        ShowInformation(QStringLiteral("模板已成功删除！"));
        return;
    }
    QStringList lines{QStringLiteral("已成功删除%1个模板。").arg(deleted)};
    lines += gone;
    lines += failed;
    if (failed.isEmpty())
        ShowInformation(lines.join(u'\n'));
    else
        ShowError(lines.join(u'\n'));
}

// Renames the first selected template in three steps: the file, then the row and FNames, then the
// schemes. A scheme that cannot be written does not undo the rename; the user is told which files
// still hold the old name.
void TfrmTemplet::actFileRenameExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty() || SelectedCategory().isEmpty()) {
        ShowInformation(QStringLiteral("请先选中一个模板文件"));
        return;
    }
    QTreeWidgetItem *row = rows.first();
    const QString old = row->text(0);
    // The callback gives the path a name would have in the current category. An empty result means
    // nothing was renamed, so the row, FNames and the schemes stay as they are.
    const QString name = RenameTemplateFile(this, QStringLiteral("打印模板重命名"), old,
                                            [this](const QString &Name) { return TemplateFile(Name); });
    if (name.isEmpty())
        return;
    row->setText(0, name);
    const int at = IndexOfEntry(FNames, old);
    if (at >= 0)
        FNames[at] = name;
    const QString category = SelectedCategory();
    // A scheme entry is made from category and name, so both entries use the same category and
    // differ only in the name. The result lists the scheme files that could not be updated.
    const QStringList failed =
        RenameEntryInSchemes(SchemeLibraryFolder(), MakeReportEntry(category, old), MakeReportEntry(category, name));
    if (!failed.isEmpty()) {
        QStringList files;
        for (const QString &file : failed)
            files.append(QDir::toNativeSeparators(file));
        ShowWarning(QStringLiteral("模板已重命名，但以下打印方案无法更新，其中仍是原来的名称：\n") + files.join(u'\n'));
    }
}

// Copies the chosen files into the selected category. A declined overwrite skips one file, while a
// failed copy ends the loop but keeps the earlier copies: if of five files the first is copied,
// the second declined and the third fails, the error is followed by a message counting 1.
void TfrmTemplet::actImportExecute()
{
    if (SelectedCategory().isEmpty()) {
        ShowWarning(QStringLiteral("请先选中一个模板类别！"));
        return;
    }
    const QStringList files = OnChooseFiles ? OnChooseFiles() : QStringList();
    if (files.isEmpty())
        return;
    int copied = 0;
    for (const QString &source : files) {
        const QString name = ExtractFileNameNoExt(source);
        const QString target = TemplateFile(name);
        // A file picked from this very category is its own target; it is skipped before the
        // overwrite question.
        if (SameFilePath(source, target))
            continue;
        if (QFileInfo::exists(target)
            && !ConfirmYesNo(QStringLiteral("模板库中已经包含了一个名为\"%1\"的模板，是否覆盖？").arg(name), false))
            continue;
        if (!CopyFileSafely(source, target)) {
            ShowError(QStringLiteral("导入模板 %1 失败！导入被中止。").arg(QDir::toNativeSeparators(source)));
            break;
        }
        ++copied;
    }
    // Reading the category again lists new and overwritten names once each, and runs after an
    // aborted import as well.
    tvTempletChange();
    if (copied > 0)
        ShowInformation(QStringLiteral("已成功导入%1个模板。").arg(copied));
}

void TfrmTemplet::actExportExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty()) {
        ShowWarning(QStringLiteral("请先选中要导出的模板文件！"));
        return;
    }
    const QString folder = OnChooseFolder ? OnChooseFolder(QStringLiteral("选择导出路径")) : QString();
    if (folder.isEmpty())
        return;
    // Tested before the loop, so a refusal leaves the selection untouched and nothing written.
    if (FolderIsInside(folder, ReportTemplateFolder())) {
        ShowWarning(QStringLiteral("不允许将模板导出到模板库中！"));
        return;
    }
    int copied = 0;
    for (QTreeWidgetItem *row : rows) {
        // Rows are deselected as they are handled, so after a failed copy the rows still selected
        // are those not reached yet.
        row->setSelected(false);
        const QString name = row->text(0);
        const QString target = JoinPath(folder, name + QsPrintConst::TemplateExt);
        if (QFileInfo::exists(target)
            && !ConfirmYesNo(QStringLiteral("该路径中已经包含了一个名为\"%1\"的模板，是否覆盖？").arg(name), false))
            continue;
        if (!CopyFileSafely(TemplateFile(name), target)) {
            ShowError(QStringLiteral("导出失败，请检查该路径是否可写入。"));
            return;
        }
        ++copied;
    }
    if (copied > 0)
        ShowInformation(QStringLiteral("已成功导出%1个模板！").arg(copied));
}

// The checks run from cheap to final: a folder was chosen, it is not the library in use, it looks
// like a library, and the user agrees. Nothing is changed before the last of them passes.
void TfrmTemplet::actImportTPLExecute()
{
    const QString folder = OnChooseFolder ? OnChooseFolder(QStringLiteral("选择要导入的模板库")) : QString();
    if (folder.isEmpty())
        return;
    const QString library = ReportTemplateFolder();
    if (FolderIsInside(folder, library)) {
        ShowWarning(QStringLiteral("您选择的是当前正在使用的模板库，无需重复导入！"));
        return;
    }
    // The default template is what marks a folder as a library. It is also the file new templates
    // are copied from, so actFileNewExecute depends on it being there.
    if (!QFileInfo(JoinPath(folder, QsPrintConst::DefaultTemplate + QsPrintConst::TemplateExt)).isFile()) {
        ShowError(QStringLiteral("导入失败！这不是本系统的模板库，无法导入。"));
        return;
    }
    if (!ConfirmYesNo(QStringLiteral("导入模板库将会覆盖现有的模板库，确定要继续吗？"), false, TMsgKind::Warning))
        return;
    QString error;
    QStringList links;
    // The tree is rebuilt after a failure too, so that it shows what is on disk however far the
    // import got.
    if (!ImportTemplateLibrary(folder, library, error, {}, &links)) {
        ShowError(error);
        BuildCategoryTree();
        return;
    }
    BuildCategoryTree();
    // Signals are no longer blocked here, so selecting the root runs tvTempletChange, which leaves
    // the template list empty until a category is picked.
    tvTemplet->setCurrentItem(tvTemplet->topLevelItem(0));
    QString summary = QStringLiteral("模板库导入成功！");
    if (!links.isEmpty()) {
        // Keeps the message box to a bearable height: of 25 links the first 20 are named and a
        // last line gives the total of 25, while exactly 20 are all named without that line.
        constexpr int Named = 20;
        summary += QStringLiteral("\r以下链接没有导入：\r") + links.mid(0, Named).join(u'\r');
        if (links.size() > Named)
            summary += QStringLiteral("\r……共%1个链接").arg(links.size());
    }
    ShowInformation(summary);
}

void TfrmTemplet::actExportTPLExecute()
{
    const QString folder = OnChooseFolder ? OnChooseFolder(QStringLiteral("选择导出的目标路径")) : QString();
    if (folder.isEmpty())
        return;
    const QString library = ReportTemplateFolder();
    // The library goes into a sub folder of the chosen folder, so both paths have to be tested
    // below; the success message names the chosen folder.
    const QString target = JoinPath(folder, QStringLiteral("报表"));
    // Never into the libraries in use: not inside the report folder (which holds the
    // template and the scheme library), and not the program folder, whose "报表" it is.
    if (FolderIsInside(folder, library) || FolderIsInside(folder, ReportFolder()) || FolderIsInside(target, ReportFolder())) {
        ShowError(QStringLiteral("导出失败！您选择的模板库当前正在使用中！"));
        return;
    }
    if (CopyFolder(library, target))
        ShowInformation(QStringLiteral("打印模板库已成功导出到%1目录下。").arg(QDir::toNativeSeparators(folder)));
    else
        ShowError(QStringLiteral("导出失败！"));
}

// The scheme window gets this dialog's parent, not the dialog itself, so it survives when this one
// goes, and it frees itself on closing. It takes a copy of OnGetProject, which therefore must not
// depend on this dialog staying alive.
void TfrmTemplet::actGotoSchemeExecute()
{
    auto *schemes = new TfrmScheme(parentWidget());
    schemes->setAttribute(Qt::WA_DeleteOnClose);
    schemes->OnGetProject = OnGetProject;
    close();
    schemes->show();
}
