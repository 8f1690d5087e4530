/*
 * Runs the dialogs that choose a template to load or a place to save one, and provides the name,
 * path and file-list helpers that the template manager shares. LoadSheetTemplate and
 * SaveSheetTemplate show their dialog modally, read its file name after it was accepted and hand
 * that to the sheet, turning a std::exception into a message and a false result. Both dialogs get
 * their folder tree from BuildFolderTree, which stores full paths in the node data. Their accept
 * methods do the checking and set FFileName just before closing, so the file name has no meaning
 * after a cancel.
 */
#include "fmTemplateDialogs.h"

#include "gloQsConst.h"
#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unQsWorkSheet.h"
#include "unQsWorkTemplate.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QGroupBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace QsSheetTemplates {

bool IsValidName(const QString &Name)
{
    // These characters are refused wherever they stand in a name. As the dot is among them, "v1.2"
    // and ".." both fail, and since the slashes are too, a name cannot lead into another folder.
    static const QString refused = QStringLiteral("\"*./:<>?[\\]|");
    if (Name.trimmed().isEmpty())
        return false;
    for (QChar ch : Name) {
        // Characters above 255, such as Chinese ones, skip the test below. They are still subject
        // to the template class's own check at the end.
        if (ch.unicode() > 255)
            continue;
        // Control characters are the codes below 32 and 127.
        if (ch.unicode() < 32 || ch.unicode() == 127 || refused.contains(ch))
            return false;
    }
    return TQsWorkTemplate::IsValidTemplateName(Name);
}

QStringList TemplateFiles(const QString &Folder, bool Recurse)
{
    QStringList files;
    // A folder that does not exist gives an empty list and no error.
    if (QFileInfo(Folder).isDir())
        ListFilesByExt(files, Folder, TQsWorkTemplate::GetTemplateExt(), true, Recurse);
    return files;
}

int NodeLevel(const QTreeWidgetItem *Node)
{
    // Counts the steps up to the top: the root is 0, a category 1, a sub-category 2. A null node
    // also gives 0, so a test for level 0 covers "nothing selected" too.
    int level = 0;
    for (; Node && Node->parent(); Node = Node->parent())
        ++level;
    return level;
}

QString Join(const QString &Folder, const QString &Name)
{
    // Adds exactly the separator that is missing: "a" and "b" give "a/b", and so do "a/" and "b".
    // An empty folder returns the name alone, not a path starting at the file system's root.
    if (Folder.isEmpty() || Folder.endsWith(u'/'))
        return Folder + Name;
    return Folder + u'/' + Name;
}

} // namespace QsSheetTemplates

using namespace QsSheetTemplates;

namespace {

// Node texts are folder names as they stand on disk; the full path rides in the data.
constexpr int PathRole = Qt::UserRole;

QTreeWidgetItem *FindNode(QTreeWidgetItem *Node, const QString &Text)
{
    if (!Node)
        return nullptr;
    // The root is never a match, because its text is a caption and not a folder name. The
    // comparison is exact in case.
    if (Node->parent() && Node->text(0) == Text)
        return Node;
    for (int i = 0; i < Node->childCount(); ++i)
        if (QTreeWidgetItem *found = FindNode(Node->child(i), Text))
            return found;
    return nullptr;
}

// Level-1 folders of Root with their level-2 sub-folders under a root node of Caption.
QTreeWidgetItem *BuildFolderTree(QTreeWidget *Tree, const QString &Caption, const QString &Root, bool IgnoreCase)
{
    // No handler sees the tree while it is being rebuilt. The tree is left without a chosen node,
    // so the caller selects one afterwards, when signals work again.
    const QSignalBlocker block(Tree);
    Tree->clear();
    auto *root = new QTreeWidgetItem(Tree, {Caption});
    root->setData(0, PathRole, Root);
    for (const QString &folder : SortedSubFolders(Root, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive)) {
        auto *node = new QTreeWidgetItem(root, {folder});
        node->setData(0, PathRole, Join(Root, folder));
        for (const QString &sub : SortedSubFolders(Join(Root, folder), IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive))
            new QTreeWidgetItem(node, {sub});
        // The path is composed from the node's text, which works as long as that text is the
        // unaltered folder name.
        for (int i = 0; i < node->childCount(); ++i)
            node->child(i)->setData(0, PathRole, Join(Join(Root, folder), node->child(i)->text(0)));
    }
    Tree->expandAll();
    return root;
}

// "确定" and "取消" under the dialog's other controls; OK is the default button only where
// Enter in the dialog's edit should press it.
void MakeButtons(QDialog *Dialog, QPushButton *&Ok, QPushButton *&Cancel, bool OkIsDefault)
{
    Ok = new QPushButton(QStringLiteral("确定"), Dialog);
    Ok->setObjectName(QStringLiteral("btnOK"));
    Ok->setDefault(OkIsDefault);
    // A push button inside a QDialog is auto-default on its own and could answer Enter. With this
    // off for both buttons, Enter presses OK if it was made the default above and otherwise
    // nothing.
    Ok->setAutoDefault(false);
    Cancel = new QPushButton(QStringLiteral("取消"), Dialog);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Cancel->setAutoDefault(false);
}

QLineEdit *MakeEdit(QWidget *Parent, const char *Name)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    return edit;
}

void AddButtons(QBoxLayout *Layout, QPushButton *Ok, QPushButton *Cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Ok);
    row->addWidget(Cancel);
    Layout->addLayout(row);
}

} // namespace

// ---- 选择模板 ---------------------------------------------------------------------------

TfrmLoadTemplate::TfrmLoadTemplate(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmLoadTemplate"));
    setWindowTitle(QStringLiteral("选择模板"));
    resize(760, 460);

    tvTemplate = new QTreeWidget(this);
    tvTemplate->setObjectName(QStringLiteral("tvTemplate"));
    tvTemplate->setHeaderHidden(true);
    lvTemplate = new QTreeWidget(this);
    lvTemplate->setObjectName(QStringLiteral("lvTemplate"));
    lvTemplate->setRootIsDecorated(false);
    lvTemplate->setHeaderLabels({QStringLiteral("模板名称"), QStringLiteral("路径")});
    lvTemplate->setColumnWidth(0, 400);
    lvTemplate->setColumnWidth(1, 150);
    lvTemplate->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *search = new QGroupBox(QStringLiteral("搜索"), this);
    edtName = MakeEdit(search, "edtName");
    btnSearch = new QPushButton(QStringLiteral("搜索(&S)"), search);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // Enter in the name edit already starts the search through returnPressed; the button must not
    // react to the same key.
    btnSearch->setAutoDefault(false);
    auto *searchRow = new QHBoxLayout(search);
    searchRow->addWidget(new QLabel(QStringLiteral("名称："), search));
    searchRow->addWidget(edtName, 1);
    searchRow->addWidget(btnSearch);

    MakeButtons(this, btnOK, btnCancel, false);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tvTemplate);
    split->addWidget(lvTemplate);
    split->setSizes({180, 580});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(search);
    AddButtons(layout, btnOK, btnCancel);

    // Connected before the tree gets its first current node further down, because that selection
    // is what fills the list when the dialog opens.
    connect(tvTemplate, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Node) { ShowNode(Node); });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmLoadTemplate::Search);
    connect(edtName, &QLineEdit::returnPressed, this, &TfrmLoadTemplate::Search);
    // A double click and the OK button share one path; AcceptRow ignores the clicked item and
    // reads the selection.
    connect(lvTemplate, &QTreeWidget::itemDoubleClicked, this, &TfrmLoadTemplate::AcceptRow);
    connect(btnOK, &QPushButton::clicked, this, &TfrmLoadTemplate::AcceptRow);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    QTreeWidgetItem *root = BuildFolderTree(tvTemplate, QStringLiteral("模板"), TQsWorkTemplate::GetTemplateFolder(), true);
    // The constant is compared with a trailing slash added to the folder name, so a node "X"
    // matches "X/". If no category matches, nothing is selected and the list starts empty.
    const QString system = SystemTemplateFolder.toString();
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) + u'/' == system) {
            tvTemplate->setCurrentItem(root->child(i));
            break;
        }
}

void TfrmLoadTemplate::FillList(const QStringList &Files)
{
    lvTemplate->clear();
    const QDir library(TQsWorkTemplate::GetTemplateFolder());
    for (const QString &file : Files) {
        const QFileInfo info(file);
        // The second column shows the folder relative to the library: a file in A/B below it shows
        // "A/B". This tells apart equal names from different folders.
        auto *row = new QTreeWidgetItem(lvTemplate, {info.completeBaseName(), library.relativeFilePath(info.path())});
        // AcceptRow takes the file from this full path, since the visible name may occur more than
        // once.
        row->setData(0, PathRole, info.absoluteFilePath());
    }
    lvTemplate->sortItems(0, Qt::AscendingOrder);
    // sortItems compares case-sensitively; the list is ordered ignoring case.
    QList<QTreeWidgetItem *> rows = lvTemplate->invisibleRootItem()->takeChildren();
    // Being stable, the sort keeps names that differ only in case in the order sortItems gave
    // them: "B", "a", "b" becomes "a", "B", "b".
    std::stable_sort(rows.begin(), rows.end(), [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    // takeChildren handed the rows over without deleting them, and this gives them back to the
    // list. Sorting is not switched on in the widget, so they stay in the order given.
    lvTemplate->addTopLevelItems(rows);
    // The stripes depend on the final position, so they are painted after sorting: rows 0 and 2
    // are grey, rows 1 and 3 white.
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 2; ++c)
            rows[i]->setBackground(c, QBrush(i % 2 == 0 ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white)));
}

void TfrmLoadTemplate::ShowNode(QTreeWidgetItem *Node)
{
    // The root and a missing node show an empty list, not the whole library.
    if (!Node || !Node->parent()) {
        FillList({});
        return;
    }
    // Includes sub-folders, so a category also lists the templates of its sub-categories.
    FillList(TemplateFiles(Node->data(0, PathRole).toString(), true));
}

void TfrmLoadTemplate::Search()
{
    const QString text = edtName->text().trimmed();
    if (text.isEmpty()) {
        ShowInformation(QStringLiteral("请输入要查找的名称！"));
        edtName->setFocus();
        return;
    }
    QStringList found;
    // Looks through the whole library whatever node is current. The text may stand anywhere in the
    // file name, extension included, and must match in case.
    for (const QString &file : TemplateFiles(TQsWorkTemplate::GetTemplateFolder(), true))
        if (QFileInfo(file).fileName().contains(text, Qt::CaseSensitive))
            found.append(file);
    {
        // The results belong to no single folder, so the tree loses its current node. This also
        // makes a later click on the same node count as a change and refill the list. Blocking the
        // signals avoids a useless ShowNode with a null node in between.
        const QSignalBlocker block(tvTemplate);
        tvTemplate->setCurrentItem(nullptr);
        tvTemplate->clearSelection();
    }
    FillList(found);
}

void TfrmLoadTemplate::AcceptRow()
{
    const QList<QTreeWidgetItem *> rows = lvTemplate->selectedItems();
    if (rows.isEmpty()) {
        ShowInformation(QStringLiteral("请选择模板！"));
        return;
    }
    FFileName = rows.first()->data(0, PathRole).toString();
    accept();
}

// ---- 保存模板 ---------------------------------------------------------------------------

TfrmSaveTemplate::TfrmSaveTemplate(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSaveTemplate"));
    setWindowTitle(QStringLiteral("保存模板"));
    resize(360, 420);

    tvTemplate = new QTreeWidget(this);
    tvTemplate->setObjectName(QStringLiteral("tvTemplate"));
    tvTemplate->setHeaderHidden(true);
    tvTemplate->setContextMenuPolicy(Qt::CustomContextMenu);
    pmTemplate = new QMenu(this);
    QAction *newFolder = pmTemplate->addAction(QStringLiteral("新建目录"));
    newFolder->setObjectName(QStringLiteral("actNewDirectory"));
    // The command belongs to the dialog as well as to the context menu, so it can be found among
    // the dialog's actions.
    addAction(newFolder);
    connect(newFolder, &QAction::triggered, this, &TfrmSaveTemplate::NewDirectory);
    connect(tvTemplate, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { pmTemplate->popup(tvTemplate->viewport()->mapToGlobal(Pos)); });

    edtName = MakeEdit(this, "edtName");
    MakeButtons(this, btnOK, btnCancel, true);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("名称"), this));
    nameRow->addWidget(edtName, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tvTemplate, 1);
    layout->addLayout(nameRow);
    AddButtons(layout, btnOK, btnCancel);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSaveTemplate::AcceptName);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    BuildTree();
    edtName->setFocus();
}

QString TfrmSaveTemplate::edtName_Text() const
{
    // The checks and the saved file both use this trimmed form, so spaces around the name never
    // reach the disk.
    return edtName->text().trimmed();
}

void TfrmSaveTemplate::BuildTree(const QString &Select)
{
    QTreeWidgetItem *root =
        BuildFolderTree(tvTemplate, QStringLiteral("自定义模板"), TQsWorkTemplate::GetUserTemplateFolder(), false);
    // An empty or unknown name falls back to the root, so a current node exists after each
    // rebuild.
    QTreeWidgetItem *node = Select.isEmpty() ? nullptr : FindNode(root, Select);
    tvTemplate->setCurrentItem(node ? node : root);
}

void TfrmSaveTemplate::AcceptName()
{
    // The checks run from the cheapest to the one that asks the user, and the first failure
    // returns with the dialog still open, so the entry can be corrected.
    const QString name = edtName_Text();
    if (name.isEmpty()) {
        ShowInformation(QStringLiteral("请输入模板名称！"));
        edtName->setFocus();
        return;
    }
    if (!IsValidName(name)) {
        ShowInformation(QStringLiteral("模板名称不符合规范，请重输！"));
        edtName->setFocus();
        return;
    }
    const QTreeWidgetItem *node = tvTemplate->currentItem();
    if (!node) {
        ShowInformation(QStringLiteral("请选择模板保存路径！"));
        return;
    }
    // Only the folders right below 自定义模板/ take templates; deeper ones save into it.
    const QString folder = NodeLevel(node) == 1 ? node->data(0, PathRole).toString()
                                            : TQsWorkTemplate::GetUserTemplateFolder();
    // A node of level 1 saves into its own folder. The root and a node of level 2 both save into
    // the user template folder itself.
    const QString file = TQsWorkTemplate::TemplateFilePath(folder, name);
    // Declining to overwrite leaves the dialog open with the focus in the name, ready for another
    // one.
    if (QFileInfo::exists(file)
        && !ConfirmYesNo(QStringLiteral("模板名称\"%1\"已经存在，是否覆盖？").arg(name), false, TMsgKind::Warning)) {
        edtName->setFocus();
        return;
    }
    FFileName = file;
    accept();
}

void TfrmSaveTemplate::NewDirectory()
{
    const QString base = TQsWorkTemplate::GetUserTemplateFolder();
    TfrmNewDirectory dialog(this);
    // Has to be set before the dialog runs, because its check for an existing folder looks below
    // this one. The new folder always goes directly below the user template folder, whichever node
    // is current.
    dialog.SetBaseFolder(base);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.GetDirectoryName();
    // mkpath also creates missing parent folders, so this works before the user template folder
    // itself exists.
    if (!QDir().mkpath(Join(base, name))) {
        ShowError(QStringLiteral("无法创建目录“%1”。").arg(QDir::toNativeSeparators(Join(base, name))));
        return;
    }
    // Reads the folders from disk again and makes the new one current, so that the next save goes
    // there.
    BuildTree(name);
}

// ---- 新建目录 ---------------------------------------------------------------------------

TfrmNewDirectory::TfrmNewDirectory(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmNewDirectory"));
    setWindowTitle(QStringLiteral("新建目录"));
    resize(300, 100);
    edtDirectory = MakeEdit(this, "edtDirectory");
    MakeButtons(this, btnOK, btnCancel, true);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("目录："), this));
    row->addWidget(edtDirectory, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    AddButtons(layout, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewDirectory::AcceptName);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtDirectory->setFocus();
}

QString TfrmNewDirectory::GetDirectoryName() const
{
    return edtDirectory->text().trimmed();
}

void TfrmNewDirectory::AcceptName()
{
    // One refusal is picked, in this order: empty, invalid, already there. The name is checked
    // before it is joined to the base folder, and a plain file of that name counts as existing
    // too.
    const QString name = GetDirectoryName();
    QString refusal;
    if (name.isEmpty())
        refusal = QStringLiteral("请输入目录名！");
    else if (!IsValidName(name))
        refusal = QStringLiteral("目录名称不符合规范，请重新输入！");
    else if (QFileInfo::exists(Join(FBaseFolder, name)))
        refusal = QStringLiteral("目录已经存在，请重新输入！");
    if (!refusal.isEmpty()) {
        ShowInformation(refusal);
        edtDirectory->setFocus();
        return;
    }
    accept();
}

// ---- The editor's commands --------------------------------------------------------------

bool LoadSheetTemplate(TQsWorkSheet *Sheet, bool HasLinkedItems, QWidget *Parent)
{
    if (!Sheet)
        return false;
    TfrmLoadTemplate dialog(Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Asked after a template was chosen, so cancelling the dialog raises no question about losing
    // data.
    if (HasLinkedItems
        && !ConfirmYesNo(QStringLiteral("当前表格已经与子目关联，导入模板后表格数据将被清空，是否继续？"), false,
                         TMsgKind::Warning))
        return false;
    // The message says that the sheet was not changed, so LoadTemplate has to throw before it
    // alters anything. Exceptions not derived from std::exception pass through to the caller.
    try {
        Sheet->LoadTemplate(dialog.GetFileName());
    } catch (const std::exception &error) {
        ShowError(QStringLiteral("模板文件“%1”无法读取，表格未作改动。\n%2")
                      .arg(QDir::toNativeSeparators(dialog.GetFileName()), QString::fromUtf8(error.what())));
        return false;
    }
    return true;
}

bool SaveSheetTemplate(TQsWorkSheet *Sheet, QWidget *Parent)
{
    if (!Sheet)
        return false;
    TfrmSaveTemplate dialog(Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Overwriting an existing file was already confirmed in the dialog, so it is not asked again
    // here.
    try {
        Sheet->SaveTemplate(dialog.GetFileName());
    } catch (const std::exception &error) {
        ShowError(QStringLiteral("模板保存失败：%1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    ShowInformation(QStringLiteral("模板\"%1\"保存成功！").arg(dialog.GetTemplateName()));
    return true;
}
