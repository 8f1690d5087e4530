/*
 * Builds category trees, collects selected rows and renames template files for windows that differ
 * only in details. Those details come in as callbacks: what fills a category, which file a name
 * stands for and which names are acceptable.
 */
#include "unQsLibraryViews.h"

#include "fmInputBoxes.h"
#include "unMessageService.h"
#include "unQsSkin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

QTreeWidgetItem *AddCategoryTree(QTreeWidget *Tree, const QString &Caption, const QStringList &Categories,
                                 const std::function<void(QTreeWidgetItem *Node, const QString &Category)> &Fill)
{
    auto *root = new QTreeWidgetItem(Tree, {Caption});
    for (const QString &category : Categories) {
        auto *node = new QTreeWidgetItem(root, {category});
        node->setIcon(0, QsIcon(QStringLiteral("open")));
        if (Fill)
            Fill(node, category);
    }
    return root;
}

QList<QTreeWidgetItem *> SelectedTopLevelItems(const QTreeWidget *List)
{
    QList<QTreeWidgetItem *> rows;
    // Walking by index gives display order, whatever order the rows were selected in.
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        if (List->topLevelItem(i)->isSelected())
            rows.append(List->topLevelItem(i));
    return rows;
}

QString RenameTemplateFile(QWidget *Parent, const QString &Caption, const QString &Old,
                           const std::function<QString(const QString &Name)> &FileOf,
                           const std::function<bool(const QString &Name)> &Accept, bool ProposeOld)
{
    QString name = Old;
    for (;;) {
        if (ProposeOld)
            name = Old;
        // A change of case alone, "Plan" to "plan", counts as the old name and ends here without
        // touching the file.
        if (!TfrmInputBox::Execute(Caption, QStringLiteral("请输入模板的新名称："), name, TfrmInputBox::kfFileName, Parent)
            || name.compare(Old, Qt::CaseInsensitive) == 0)
            return {};
        if (Accept && !Accept(name))
            continue;
        // FileOf is asked about a new name only once Accept has taken it.
        if (!QFileInfo::exists(FileOf(name)))
            break;
        ShowWarning(QStringLiteral("新名称与现有模板重名，请换一个名称。"));
    }
    const QString from = FileOf(Old);
    // QFile::rename does not overwrite, so a file that appeared since the check above makes it
    // fail too.
    if (!QFile::rename(from, FileOf(name))) {
        ShowWarning(QStringLiteral("\"%1\"模板正在使用中，无法重命名。").arg(QDir::toNativeSeparators(from)));
        return {};
    }
    return name;
}
