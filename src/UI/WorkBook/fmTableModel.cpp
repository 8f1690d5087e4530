/*
 * Manages the template library on disk through a folder tree, a list of the templates in the
 * current folder and commands that rename or delete the files directly. BuildTree stores the full
 * folder path in each node, and a change of the current node makes tvTempletChange refill the
 * list. List rows hold nothing but displayed text, so the commands rebuild a file's path from the
 * current node's folder plus the row's name. The list must therefore always belong to the current
 * node, and a row's text must match its file on disk.
 */
#include "fmTableModel.h"
#include "unQsLibraryViews.h"

#include "fmInputBoxes.h"
#include "fmTemplateDialogs.h"
#include "unQsRibbon.h"
#include "unQsSkin.h"

#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unQsWorkTemplate.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace QsSheetTemplates;

namespace {

// Tree nodes keep their full folder path under this role in column 0. SelectedFolder reads it
// back, so a node added without it would yield an empty path.
constexpr int PathRole = Qt::UserRole;

// A template whose owner may not write it counts as read-only and is not deleted, even
// where the folder would allow it.
bool DeleteTemplate(const QString &File)
{
    // A file that does not exist reports no permissions and would also end here as a refusal,
    // which is why the caller tests for existence first.
    if (!(QFileInfo(File).permissions() & QFileDevice::WriteOwner))
        return false;
    return QFile::remove(File);
}

} // namespace

TfrmTableModel::TfrmTableModel(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmTableModel"));
    setWindowTitle(QStringLiteral("表格模板管理"));
    resize(760, 500);

    // Action is a reference to the member pointer, so the call fills the member itself. Adding the
    // action to the dialog is what lets its shortcut work without the menu being open.
    const auto make = [this](QAction *&Action, const char *Name, const QString &Caption, const QString &Icon) {
        Action = new QAction(QsIcon(Icon), Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        addAction(Action);
    };
    make(actFileRename, "actFileRename", QStringLiteral("模板重命名"), QStringLiteral("saveas"));
    make(actFileDel, "actFileDel", QStringLiteral("删除模板"), QStringLiteral("close"));
    make(actOpenFolder, "actOpenFolder", QStringLiteral("资源管理器"), QStringLiteral("open"));
    actFileRename->setShortcut(Qt::Key_F2);
    actFileDel->setShortcut(QKeySequence::Delete);
    // F2 and Delete react while the focus is in this dialog or one of its child widgets, so they
    // do not fire from other windows.
    actFileRename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actFileDel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actFileRename, &QAction::triggered, this, [this] { actFileRenameExecute(); });
    connect(actFileDel, &QAction::triggered, this, [this] { actFileDelExecute(); });
    connect(actOpenFolder, &QAction::triggered, this, [this] { actOpenFolderExecute(); });

    TQsRibbonBar *ribbon = NewOrangeRibbon(this, QStringLiteral("rbnTemplate"));
    TQsRibbonGroup *bar = ribbon->AddGroup(ribbon->AddTab(QString()), QStringLiteral("模板管理"));
    bar->setObjectName(QStringLiteral("barTemplate"));
    bar->AddAction(actFileRename);
    bar->AddAction(actFileDel);
    bar->AddAction(actOpenFolder);

    tvTemplet = new QTreeWidget(this);
    tvTemplet->setObjectName(QStringLiteral("tvTemplet"));
    tvTemplet->setHeaderHidden(true);
    tvTemplet->setMinimumWidth(160);
    lvTemplet = new QTreeWidget(this);
    lvTemplet->setObjectName(QStringLiteral("lvTemplet"));
    lvTemplet->setRootIsDecorated(false);
    lvTemplet->setHeaderLabels({QStringLiteral("模板名称"), QStringLiteral("大小"), QStringLiteral("修改日期")});
    lvTemplet->setColumnWidth(0, 260);
    lvTemplet->setColumnWidth(1, 90);
    // Several rows can be selected for deleting; renaming takes the first of them.
    lvTemplet->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvTemplet->setContextMenuPolicy(Qt::CustomContextMenu);
    pmTemplet = new QMenu(this);
    pmTemplet->addActions({actFileRename, actFileDel, actOpenFolder});
    // The position arrives in the coordinates of the list's viewport, below the header, so it is
    // mapped through the viewport and not through the list.
    connect(lvTemplet, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { pmTemplet->popup(lvTemplet->viewport()->mapToGlobal(Pos)); });
    pnlShowPath = new QLabel(this);
    // Folder and file names are shown literally, even if they contain characters that look like
    // rich text.
    pnlShowPath->setTextFormat(Qt::PlainText);
    pnlShowPath->setObjectName(QStringLiteral("pnlShowPath"));
    pnlShowPath->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tvTemplet);
    split->addWidget(lvTemplet);
    split->setSizes({180, 580});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ribbon);
    layout->addWidget(split, 1);
    layout->addWidget(pnlShowPath);

    connect(tvTemplet, &QTreeWidget::currentItemChanged, this, [this] { tvTempletChange(); });
    connect(lvTemplet, &QTreeWidget::itemSelectionChanged, this, [this] { lvTempletSelectItem(); });
    // The default is set in the constructor, so a caller replaces it by assigning after
    // construction.
    OnOpenFolder = [](const QString &Folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(Folder)); };
    BuildTree();
}

TQsRibbonBar *NewOrangeRibbon(QWidget *Parent, const QString &Name)
{
    auto *ribbon = new TQsRibbonBar(Parent);
    ribbon->setObjectName(Name);
    ribbon->SetColorScheme(QStringLiteral("Orange"));
    // The parts are found by object name at any depth. A name that is not found is skipped, so a
    // renamed part would simply stay visible.
    for (const char *name : {"QsRibbonTabs", "QsAppButton", "QsQuickAccess"})
        if (QWidget *part = ribbon->findChild<QWidget *>(QString::fromLatin1(name)))
            part->hide();
    // Just the direct child labels are examined, which leaves equal captions deeper inside the
    // ribbon alone.
    for (QLabel *caption : ribbon->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (caption->text() == u"常用")
            caption->hide();
    return ribbon;
}

void TfrmTableModel::BuildTree()
{
    // Clearing and filling the tree would otherwise call tvTempletChange on a half-built tree.
    // Because the signals are blocked, the list and the path label are reset by hand at the end.
    const QSignalBlocker block(tvTemplet);
    tvTemplet->clear();
    const QString library = TQsWorkTemplate::GetTemplateFolder();
    // The callback receives the node of a category; it stores the category's path and adds the
    // second folder level beneath it. The root gets its own path after the call returns.
    QTreeWidgetItem *root = AddCategoryTree(tvTemplet, QStringLiteral("模板库"), SortedSubFolders(library, Qt::CaseSensitive),
                                            [&](QTreeWidgetItem *Node, const QString &Category) {
                                                const QString folder = Join(library, Category);
                                                Node->setData(0, PathRole, folder);
                                                for (const QString &sub : SortedSubFolders(folder, Qt::CaseSensitive)) {
                                                    auto *leaf = new QTreeWidgetItem(Node, {sub});
                                                    leaf->setData(0, PathRole, Join(folder, sub));
                                                }
                                            });
    root->setData(0, PathRole, library);
    tvTemplet->expandAll();
    lvTemplet->clear();
    pnlShowPath->setText(QDir::toNativeSeparators(library));
}

// Without a current node the library root is the answer, so callers always have a folder to work
// with.
QString TfrmTableModel::SelectedFolder() const
{
    const QTreeWidgetItem *node = tvTemplet->currentItem();
    return node ? node->data(0, PathRole).toString() : TQsWorkTemplate::GetTemplateFolder();
}

// Reverses what tvTempletChange does to a file name: the list shows the name without its last
// extension, and this puts the template extension back. An inner dot survives, since
// completeBaseName cuts at the last dot.
QString TfrmTableModel::TemplateFile(const QString &Name) const
{
    return Join(SelectedFolder(), Name + TQsWorkTemplate::GetTemplateExt());
}

void TfrmTableModel::tvTempletChange()
{
    const QSignalBlocker block(lvTemplet);
    lvTemplet->clear();
    pnlShowPath->setText(QDir::toNativeSeparators(TQsWorkTemplate::GetTemplateFolder()));
    const QTreeWidgetItem *node = tvTemplet->currentItem();
    // NodeLevel gives 0 for a null node as well as for the root, so both leave the list empty and
    // the label on the library folder.
    if (NodeLevel(node) == 0)
        return;
    const QString folder = SelectedFolder();
    pnlShowPath->setText(QDir::toNativeSeparators(folder));
    QList<QFileInfo> files;
    // Sub-folders are left out because TemplateFile joins a row's name directly to the selected
    // folder; a file from deeper down would get a wrong path.
    for (const QString &file : TemplateFiles(folder, false))
        files.append(QFileInfo(file));
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.completeBaseName() < b.completeBaseName(); });
    const QLocale locale;
    for (const QFileInfo &info : std::as_const(files)) {
        // Rounds up to whole kilobytes: 1 byte gives 1024 / 1024 = 1, 1024 bytes give 2047 / 1024
        // = 1, 1025 bytes give 2, and an empty file gives 0.
        const qint64 kilobytes = (info.size() + 1023) / 1024;
        new QTreeWidgetItem(lvTemplet, {info.completeBaseName(), QStringLiteral("%1 KB").arg(kilobytes),
                                        locale.toString(info.lastModified(), QLocale::ShortFormat)});
    }
}

void TfrmTableModel::lvTempletSelectItem()
{
    // An empty selection leaves the label as it was. With several rows selected, the label shows
    // the path of the first.
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    pnlShowPath->setText(QDir::toNativeSeparators(TemplateFile(rows.first()->text(0))));
}

QList<QTreeWidgetItem *> TfrmTableModel::SelectedRows() const
{
    return SelectedTopLevelItems(lvTemplet);
}

void TfrmTableModel::actFileDelExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty()) {
        ShowWarning(QStringLiteral("请先选中一个或多个模板文件。"));
        return;
    }
    if (!ConfirmYesNo(QStringLiteral("您确定要删除这%1个模板吗？").arg(rows.size()), false))
        return;
    bool failed = false;
    // The loop runs over its own list of pointers, so deleting a row from the widget does not
    // disturb it. With three rows of which one is read-only, two disappear, the third stays but is
    // deselected, and no success message follows.
    for (QTreeWidgetItem *row : rows) {
        const QString name = row->text(0);
        const QString file = TemplateFile(name);
        // A file that is already gone gets a warning, yet its row is still removed and it does not
        // count as a failure.
        if (!QFileInfo::exists(file)) {
            ShowWarning(QStringLiteral("文件 %1 不存在，可能已被人为删除。").arg(QDir::toNativeSeparators(file)));
        } else if (!DeleteTemplate(file)) {
            ShowError(QStringLiteral("模板文件%1正在被使用或者是只读文件，无法删除！").arg(name));
            row->setSelected(false);
            failed = true;
            continue;
        }
        // Destroying the item also takes it out of the list widget.
        delete row;
    }
    // A delete that left a template behind is not reported as a success.
    if (!failed)
        ShowInformation(QStringLiteral("模板已成功删除！"));
}

void TfrmTableModel::actFileRenameExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedRows();
    if (rows.isEmpty()) {
        ShowInformation(QStringLiteral("请先选中一个模板文件"));
        return;
    }
    QTreeWidgetItem *row = rows.first();
    // The input box refuses only the file-name characters; a leading "." would hide the
    // template and ".." would leave its folder.
    const QString name = RenameTemplateFile(
        this, QStringLiteral("表格模板重命名"), row->text(0), [this](const QString &Name) { return TemplateFile(Name); },
        [](const QString &Name) {
            if (IsValidName(Name))
                return true;
            ShowInformation(QStringLiteral("模板名称不符合规范，请重输！"));
            return false;
        },
        true);
    // An empty name means there is nothing to show as renamed, so the row keeps its text.
    if (name.isEmpty())
        return;
    // The row has to take the new name, because later commands derive the file path from it.
    // Changing the text is no selection change, so the path label is refreshed explicitly. The row
    // keeps its place until the list is filled again.
    row->setText(0, name);
    lvTempletSelectItem();
}

void TfrmTableModel::actOpenFolderExecute()
{
    // The function object may have been emptied by its owner, and calling an empty std::function
    // throws.
    if (OnOpenFolder)
        OnOpenFolder(SelectedFolder());
}
