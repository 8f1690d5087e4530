/*
 * Manages the print schemes: a tree of the scheme files, the entries of the selected scheme, and a
 * tree of templates to add from. The scheme file holds the real state; adding, removing and moving
 * an entry read it afresh, change the lines, write them back and then show the result through
 * ShowEntries. Which file is meant comes from the path stored in the current node of the scheme
 * tree, so that path must follow the file on disk. The entry list does not reorder itself: a drop
 * only emits EntryDropped, which MoveEntry answers.
 */
#include "fmScheme.h"
#include "unQsLibraryViews.h"

#include "fmInputBoxes.h"
#include "fmTemplet.h"
#include "unQsSkin.h"

#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsAllPrintDataView.h"
#include "unQsPrintScheme.h"

#include <QAction>
#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Holds a scheme's full file path in column 0. Root and folder nodes carry none, and an empty path
// is how the commands tell them from schemes.
constexpr int PathRole = Qt::UserRole;

// The node shows the file name without its extension, while the path stays in the item data. The
// parent item owns the new node.
QTreeWidgetItem *SchemeNode(QTreeWidgetItem *Parent, const QString &File)
{
    auto *node = new QTreeWidgetItem(Parent, {ExtractFileNameNoExt(File)});
    node->setData(0, PathRole, File);
    node->setIcon(0, QsIcon(QStringLiteral("print")));
    return node;
}

void AddSchemeFiles(QTreeWidgetItem *Parent, const QString &Folder, bool Sorted)
{
    QStringList files;
    ListFilesByExt(files, Folder, QsPrintConst::SchemeExt, false, false);
    // Unsorted files keep the order in which ListFilesByExt gave them.
    if (Sorted)
        files.sort(Qt::CaseInsensitive);
    for (const QString &file : files)
        SchemeNode(Parent, JoinPath(Folder, file));
}

} // namespace

// Rows 0, 2, 4 become grey and rows 1, 3, 5 white. The colour belongs to the item and not to its
// position, so this has to run again whenever rows are added, removed or reordered.
void SetManagerRowColours(QTreeWidget *List)
{
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        List->topLevelItem(i)->setBackground(0, i % 2 == 0 ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
}

// ---- The entry list -----------------------------------------------------------------------------

TQsSchemeEntryList::TQsSchemeEntryList(QWidget *Parent) : QTreeWidget(Parent)
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
}

// The row under Pos, or the last row when the drop lands below the entries. An empty list gives
// -1, which dropEvent rejects.
int TQsSchemeEntryList::DropRow(const QPoint &Pos) const
{
    const QModelIndex under = indexAt(Pos);
    return under.isValid() ? under.row() : topLevelItemCount() - 1;
}

// Only drags that started in this list are taken; rows from another widget have no source index
// that EntryDropped could report.
void TQsSchemeEntryList::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->source() == this)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TQsSchemeEntryList::dragMoveEvent(QDragMoveEvent *Event)
{
    if (Event->source() == this)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TQsSchemeEntryList::dropEvent(QDropEvent *Event)
{
    if (Event->source() != this) {
        Event->ignore();
        return;
    }
    // The window rewrites the scheme and shows it again; the row is not moved here.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
    // With single selection the dragged row is the current one. Dragging the first of three rows
    // onto the third emits EntryDropped(0, 2); a drop on the row itself emits nothing.
    const int from = currentIndex().row();
    const int to = DropRow(Event->position().toPoint());
    if (from >= 0 && to >= 0 && from != to)
        emit EntryDropped(from, to);
}

// ---- The window -----------------------------------------------------------------------------------

TfrmScheme::TfrmScheme(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmScheme"));
    setWindowTitle(QStringLiteral("打印方案管理"));
    resize(809, 533);

    // Creates one action owned by the window. Adding it to the window as well as to the menus lets
    // its shortcut work wherever the focus is inside the window.
    const auto make = [this](QAction *&Action, const char *Name, const QString &Caption, const QString &Hint,
                             const QString &Icon = QString()) {
        Action = new QAction(Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setToolTip(Hint);
        Action->setStatusTip(Hint);
        if (!Icon.isEmpty())
            Action->setIcon(QsIcon(Icon));
        addAction(Action);
    };
    make(actFileNew, "actFileNew", QStringLiteral("新建方案"), QStringLiteral("新建打印方案"), QStringLiteral("new"));
    make(actFileDel, "actFileDel", QStringLiteral("删除方案"), QStringLiteral("删除当前打印方案"), QStringLiteral("close"));
    make(actFileRename, "actFileRename", QStringLiteral("方案重命名"), QStringLiteral("修改当前方案的名称"));
    make(actClear, "actClear", QStringLiteral("清空方案"), QStringLiteral("清空当前方案"), QStringLiteral("untickall"));
    make(actToolInsert, "actToolInsert", QStringLiteral("添加模板"), QStringLiteral("向当前方案中添加模板"));
    make(actToolRemove, "actToolRemove", QStringLiteral("移除模板"), QStringLiteral("从当前方案中移除模板"));
    make(actGotoTemplet, "actGotoTemplet", QStringLiteral("模板管理"), QStringLiteral("切换到打印模板管理"),
         QStringLiteral("templates"));
    make(actFileExit, "actFileExit", QStringLiteral("退出"), QStringLiteral("退出打印方案管理"), QStringLiteral("exit"));
    actFileNew->setShortcut(QKeySequence::New);
    actFileRename->setShortcut(Qt::Key_F2);
    connect(actFileNew, &QAction::triggered, this, [this] { actFileNewExecute(); });
    connect(actFileDel, &QAction::triggered, this, [this] { actFileDelExecute(); });
    connect(actFileRename, &QAction::triggered, this, [this] { actFileRenameExecute(); });
    connect(actClear, &QAction::triggered, this, [this] { actClearExecute(); });
    connect(actToolInsert, &QAction::triggered, this, [this] { actToolInsertExecute(); });
    connect(actToolRemove, &QAction::triggered, this, [this] { actToolRemoveExecute(); });
    connect(actGotoTemplet, &QAction::triggered, this, [this] { actGotoTempletExecute(); });
    connect(actFileExit, &QAction::triggered, this, &QDialog::close);

    auto *menus = new QMenuBar(this);
    QMenu *schemeMenu = menus->addMenu(QStringLiteral("方案(&F)"));
    schemeMenu->addActions({actFileNew, actFileDel, actFileRename, actClear});
    schemeMenu->addSeparator();
    schemeMenu->addAction(actGotoTemplet);
    schemeMenu->addSeparator();
    schemeMenu->addAction(actFileExit);
    QMenu *toolMenu = menus->addMenu(QStringLiteral("工具(&T)"));
    toolMenu->addActions({actToolInsert, actToolRemove});
    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addAction(actFileExit);
    tools->addSeparator();
    tools->addActions({actFileNew, actFileDel, actClear});
    tools->addSeparator();
    tools->addAction(actGotoTemplet);

    tvScheme = new QTreeWidget(this);
    tvScheme->setObjectName(QStringLiteral("tvScheme"));
    tvScheme->setHeaderHidden(true);
    tvScheme->setToolTip(QStringLiteral("打印方案列表"));
    tvScheme->setContextMenuPolicy(Qt::CustomContextMenu);
    pmScheme = new QMenu(this);
    pmScheme->addActions({actFileNew, actFileDel, actFileRename});
    // For a scroll area such as this tree the position arrives in viewport coordinates, hence the
    // mapping through viewport() and not through the tree.
    connect(tvScheme, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { pmScheme->popup(tvScheme->viewport()->mapToGlobal(Pos)); });
    connect(tvScheme, &QTreeWidget::currentItemChanged, this, [this] { tvSchemeChange(); });

    tvTemplet = new QTreeWidget(this);
    tvTemplet->setObjectName(QStringLiteral("tvTemplet"));
    tvTemplet->setHeaderHidden(true);
    tvTemplet->setToolTip(QStringLiteral("供选择的模板列表\n双击可以将模板添加到当前方案中"));
    // Whole names: templates that differ only at their end must not look alike; the tree
    // scrolls sideways when a name is wider than it.
    tvTemplet->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // A stretched last section would tie the only column to the width of the tree, and long names
    // could not make it scroll.
    tvTemplet->header()->setStretchLastSection(false);
    tvTemplet->setTextElideMode(Qt::ElideNone);
    connect(tvTemplet, &QTreeWidget::itemDoubleClicked, this, [this] { actToolInsertExecute(); });

    lvScheme = new TQsSchemeEntryList(this);
    lvScheme->setObjectName(QStringLiteral("lvScheme"));
    lvScheme->setHeaderLabels({QStringLiteral("模板名称")});
    lvScheme->header()->resizeSection(0, 420);
    lvScheme->setToolTip(QStringLiteral("当前选中方案中的模板列表\n双击可以将模板从方案中移除"));
    connect(lvScheme, &QTreeWidget::itemDoubleClicked, this, [this] { actToolRemoveExecute(); });
    connect(lvScheme, &TQsSchemeEntryList::EntryDropped, this, [this](int From, int To) { MoveEntry(From, To); });

    stbScheme = new QLabel(this);
    stbScheme->setTextFormat(Qt::PlainText);
    stbScheme->setObjectName(QStringLiteral("stbScheme"));
    stbScheme->setMinimumWidth(50);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tvScheme);
    split->addWidget(lvScheme);
    split->addWidget(tvTemplet);
    split->setSizes({190, 370, 250});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setMenuBar(menus);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(stbScheme);

    // The trees are filled last because BuildSchemeTree also clears lvScheme, which must exist by
    // then.
    BuildSchemeTree();
    BuildTemplateTree();
}

void TfrmScheme::BuildSchemeTree()
{
    // Clearing the tree changes its current item, which would run tvSchemeChange in the middle of
    // the rebuild. The signals stay blocked until the method returns, so the entry list is cleared
    // by hand at the end.
    const QSignalBlocker block(tvScheme);
    tvScheme->clear();
    const QString library = SchemeLibraryFolder();
    QTreeWidgetItem *root = AddCategoryTree(tvScheme, QStringLiteral("打印方案库"), SortedSubFolders(library),
                                            [&](QTreeWidgetItem *Node, const QString &Folder) {
                                                AddSchemeFiles(Node, JoinPath(library, Folder), true);
                                            });
    // Schemes lying directly in the library hang under the root itself, after the folders, and are
    // not sorted here.
    AddSchemeFiles(root, library, false);
    root->setExpanded(true);
    lvScheme->clear();
}

// Builds the levels root, category and template. actToolInsertExecute relies on this depth to
// recognise a template and takes the category from the parent's text, so another level would break
// it.
void TfrmScheme::BuildTemplateTree()
{
    tvTemplet->clear();
    const QString library = ReportTemplateFolder();
    QTreeWidgetItem *root = AddCategoryTree(tvTemplet, QStringLiteral("模板库"), SortedSubFolders(library),
                                            [&](QTreeWidgetItem *Node, const QString &Category) {
                                                for (const QString &name : TemplateNames(JoinPath(library, Category))) {
                                                    auto *node = new QTreeWidgetItem(Node, {name});
                                                    node->setToolTip(0, name);
                                                }
                                            });
    root->setExpanded(true);
    tvTemplet->scrollToTop();
}

// Empty for a null node, the root and a folder, so callers need no null check of their own.
QString TfrmScheme::SchemeFileOf(const QTreeWidgetItem *Node) const
{
    return Node ? Node->data(0, PathRole).toString() : QString();
}

// The folder in which a new scheme belongs for the given node: the library for no node or the
// root, the file's own folder for a scheme, and the library's sub-folder of that name for a folder
// node. For a scheme in sub-folder A the result is A, the same as for the node A.
QString TfrmScheme::FolderOf(const QTreeWidgetItem *Node) const
{
    const QString library = SchemeLibraryFolder();
    if (!Node || !Node->parent())
        return library;
    const QString scheme = SchemeFileOf(Node);
    if (!scheme.isEmpty())
        return QFileInfo(scheme).absolutePath();
    return JoinPath(library, Node->text(0));
}

QString TfrmScheme::SelectedSchemeFile() const
{
    return SchemeFileOf(tvScheme->currentItem());
}

QStringList TfrmScheme::ShownEntries() const
{
    QStringList entries;
    for (int i = 0; i < lvScheme->topLevelItemCount(); ++i)
        entries.append(lvScheme->topLevelItem(i)->text(0));
    return entries;
}

// Sets File to the selected scheme's path. When a folder, the root or nothing is selected it warns
// the user, leaves File empty and returns false, so a command can simply stop.
bool TfrmScheme::CheckScheme(QString &File)
{
    File = SelectedSchemeFile();
    if (File.isEmpty()) {
        ShowWarning(QStringLiteral("请先选中一个打印方案！"));
        return false;
    }
    return true;
}

void TfrmScheme::AppendEntryRow(const QString &Entry)
{
    auto *row = new QTreeWidgetItem(lvScheme, {Entry});
    // An entry cannot take another row as its child, which keeps the list flat and row numbers
    // equal to line numbers.
    row->setFlags(row->flags() & ~Qt::ItemIsDropEnabled);
}

void TfrmScheme::PaintRows()
{
    SetManagerRowColours(lvScheme);
}

// Replaces the rows, which deletes the old items: pointers to them are invalid afterwards. With a
// non-empty list a scheme must be current in tvScheme, because the status text takes its name from
// there.
void TfrmScheme::ShowEntries(const QStringList &Entries)
{
    lvScheme->clear();
    for (const QString &entry : Entries)
        AppendEntryRow(entry);
    PaintRows();
    if (!Entries.isEmpty())
        stbScheme->setText(QStringLiteral("方案名称:%1    共%2个模板")
                               .arg(tvScheme->currentItem()->text(0), QString::number(Entries.size())));
}

void TfrmScheme::tvSchemeChange()
{
    // Folders and the root have no entries, so selecting one just empties the list.
    const QString file = SelectedSchemeFile();
    if (file.isEmpty()) {
        lvScheme->clear();
        return;
    }
    QStringList lines;
    QString error;
    // The list is emptied on a failed read too, so that the previous scheme's entries are not
    // taken for those of the new selection.
    if (!ReadSchemeFile(file, lines, &error)) {
        lvScheme->clear();
        ShowError(QStringLiteral("打印方案“%1”无法读取：%2").arg(QDir::toNativeSeparators(file), error));
        return;
    }
    ShowEntries(lines);
}

void TfrmScheme::actFileNewExecute()
{
    QTreeWidgetItem *selected = tvScheme->currentItem();
    // The folder is settled from the selection before the name is asked for; the node added at the
    // end must land under the matching parent.
    const QString folder = FolderOf(selected);
    QString name;
    if (!TfrmInputBox::Execute(QStringLiteral("新建打印方案"), QStringLiteral("请输入新方案名称："), name,
                               TfrmInputBox::kfFileName, this))
        return;
    const QString file = JoinPath(folder, name + QsPrintConst::SchemeExt);
    QString error;
    // Overwriting writes an empty scheme into the existing file and adds no second node. The shown
    // entries are cleared only if that file is the selected one.
    if (QFileInfo::exists(file)) {
        if (ConfirmYesNo(QStringLiteral("打印方案库中已包含一个名为\"%1\"的方案，是否覆盖?").arg(name), false)) {
            if (!WriteSchemeFile(file, {}, &error))
                ShowError(QStringLiteral("打印方案无法写入：%1").arg(error));
            else if (SelectedSchemeFile() == file)
                lvScheme->clear();
        }
        return;
    }
    if (!WriteSchemeFile(file, {}, &error)) {
        ShowError(QStringLiteral("打印方案无法写入：%1").arg(error));
        return;
    }
    // Mirrors FolderOf, so that the node appears where the file was written: no selection gives
    // the root, a folder or the root takes the node itself, and a selected scheme gets a sibling.
    // A change to one of the two needs the same change in the other.
    QTreeWidgetItem *parent = !selected ? tvScheme->topLevelItem(0)
                              : SchemeFileOf(selected).isEmpty() ? selected
                                                                 : selected->parent();
    SchemeNode(parent, file);
    parent->setExpanded(true);
}

void TfrmScheme::actFileDelExecute()
{
    QString file;
    if (!CheckScheme(file))
        return;
    QTreeWidgetItem *node = tvScheme->currentItem();
    if (!ConfirmYesNo(QStringLiteral("您确定要删除 %1 打印方案吗？").arg(node->text(0)), false))
        return;
    // The node goes only after its file is gone; a failed removal leaves the tree showing a scheme
    // that still exists.
    if (QFile::remove(file)) {
        ShowInformation(QStringLiteral("打印方案已删除成功！"));
        delete node;
    } else {
        ShowError(QStringLiteral("打印方案删除失败！"));
    }
}

void TfrmScheme::actFileRenameExecute()
{
    QString file;
    if (!CheckScheme(file))
        return;
    QTreeWidgetItem *node = tvScheme->currentItem();
    const QString old = node->text(0);
    QString name = old;
    // Cancelling and confirming the unchanged name both end here without touching the file.
    if (!TfrmInputBox::Execute(QStringLiteral("打印方案重命名"), QStringLiteral("请输入方案的新名称："), name,
                               TfrmInputBox::kfFileName, this)
        || name == old)
        return;
    const QString target = JoinPath(QFileInfo(file).absolutePath(), name + QsPrintConst::SchemeExt);
    // A new name in other letter case is a rename too; on a file system that ignores case
    // the target is then the scheme's own file, which goes through a name of its own.
    const bool ownFile = QFileInfo::exists(target)
                         && QFileInfo(target).canonicalFilePath() == QFileInfo(file).canonicalFilePath();
    if (QFileInfo::exists(target) && !ownFile) {
        ShowWarning(QStringLiteral("方案库中已经包含一个名为\"%1\"的打印方案，请另取一个名字！").arg(name));
        return;
    }
    bool renamed = false;
    if (ownFile) {
        // The detour runs from the old name to the ".rename" name and on to the new one. A
        // leftover file of the step name stops it before anything moves, and if the second move
        // fails the scheme is moved back to its old name.
        const QString step = file + QStringLiteral(".rename");
        renamed = !QFileInfo::exists(step) && QFile::rename(file, step);
        if (renamed && !QFile::rename(step, target)) {
            QFile::rename(step, file);
            renamed = false;
        }
    } else {
        // QFile::rename does not replace an existing file, so a target that appears after the
        // check above makes the rename fail.
        renamed = QFile::rename(file, target);
    }
    if (!renamed) {
        ShowError(QStringLiteral("\"%1\"方案正在使用中或是只读文件，无法重命名。").arg(old));
        return;
    }
    // Text and path change together: later commands find the file through the stored path and
    // would look for the old name otherwise.
    node->setText(0, name);
    node->setData(0, PathRole, target);
}

void TfrmScheme::actClearExecute()
{
    QString file;
    if (!CheckScheme(file))
        return;
    if (!ConfirmYesNo(QStringLiteral("是否要清空该方案中的模板？"), false, TMsgKind::Information))
        return;
    QString error;
    // Writes an empty entry list; the file and its node stay. The shown rows are cleared only
    // after the write succeeded.
    if (!WriteSchemeFile(file, {}, &error)) {
        ShowError(QStringLiteral("打印方案无法写入：%1").arg(error));
        return;
    }
    lvScheme->clear();
}

void TfrmScheme::actToolInsertExecute()
{
    QString file;
    if (!CheckScheme(file))
        return;
    QTreeWidgetItem *templ = tvTemplet->currentItem();
    // A template has a parent and a grandparent. The root and the categories fail this test and
    // cannot be added.
    if (!templ || !templ->parent() || !templ->parent()->parent()) {
        ShowWarning(QStringLiteral("请先选中一个模板！"));
        return;
    }
    const QString entry = MakeReportEntry(templ->parent()->text(0), templ->text(0));
    QStringList lines;
    QString error;
    // A scheme file that no longer exists counts as empty and is created again by the write below.
    // One that exists but cannot be read stops the command, as writing then would replace its
    // entries with the new one alone.
    if (QFileInfo::exists(file) && !ReadSchemeFile(file, lines, &error)) {
        ShowError(QStringLiteral("打印方案“%1”无法读取：%2").arg(QDir::toNativeSeparators(file), error));
        return;
    }
    // The search runs over the lines just read from the file and not over the rows shown, so an
    // entry added elsewhere in the meantime is found too.
    if (IndexOfEntry(lines, entry) >= 0) {
        ShowWarning(QStringLiteral("本方案中已经含有\"%1\"模板，不需要添加！").arg(entry));
        return;
    }
    // Appended after the order the scheme has: the user's order stays.
    lines.append(entry);
    if (!WriteSchemeFile(file, lines, &error)) {
        ShowError(QStringLiteral("打印方案无法写入：%1").arg(error));
        return;
    }
    ShowEntries(lines);
}

void TfrmScheme::actToolRemoveExecute()
{
    QTreeWidgetItem *row = lvScheme->currentItem();
    if (!row) {
        ShowWarning(QStringLiteral("请在右侧模板列表中，先选中一个模板！"));
        return;
    }
    if (!ConfirmYesNo(QStringLiteral("您确定要移除这个模板吗?"), false))
        return;
    QString file;
    if (!CheckScheme(file))
        return;
    QStringList lines;
    QString error;
    if (!ReadSchemeFile(file, lines, &error)) {
        ShowError(QStringLiteral("打印方案“%1”无法读取：%2").arg(QDir::toNativeSeparators(file), error));
        return;
    }
    // The entry is looked up by its text, since its row number may no longer fit the file just
    // read. If the file has lost it already, nothing is removed and ShowEntries simply brings the
    // list up to date.
    const int at = IndexOfEntry(lines, row->text(0));
    if (at >= 0)
        lines.removeAt(at);
    if (!WriteSchemeFile(file, lines, &error)) {
        ShowError(QStringLiteral("打印方案无法写入：%1").arg(error));
        return;
    }
    ShowEntries(lines);
}

// Moves a line of the scheme file in answer to a drop. From and To come from the rows shown and
// are therefore checked against the number of lines read now; when they do not fit, nothing is
// written.
void TfrmScheme::MoveEntry(int From, int To)
{
    const QString file = SelectedSchemeFile();
    if (file.isEmpty() || From == To)
        return;
    QStringList lines;
    QString error;
    if (!ReadSchemeFile(file, lines, &error) || From < 0 || To < 0 || From >= lines.size() || To >= lines.size())
        return;
    // The entry takes the target's index and those between close up: for A, B, C, D a move from 0
    // to 2 gives B, C, A, D.
    lines.move(From, To);
    if (!WriteSchemeFile(file, lines, &error)) {
        ShowError(QStringLiteral("打印方案无法写入：%1").arg(error));
        return;
    }
    ShowEntries(lines);
    // ShowEntries has built new rows, so the moved entry is made current again at its new place.
    lvScheme->setCurrentItem(lvScheme->topLevelItem(To));
}

void TfrmScheme::actGotoTempletExecute()
{
    // The template window gets this window's parent, not this window, because this one closes
    // below and a child would be hidden with it. Nothing here keeps the pointer, so the window
    // deletes itself on closing.
    auto *templates = new TfrmTemplet(parentWidget());
    templates->setAttribute(Qt::WA_DeleteOnClose);
    templates->OnGetProject = OnGetProject;
    close();
    templates->show();
}
