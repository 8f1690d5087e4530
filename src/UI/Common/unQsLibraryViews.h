#pragma once

// What the library managers (print templates and schemes, sheet templates) show alike: a
// tree with a root node over one node per category folder, a flat list of files whose
// selected rows the commands act on, and the renaming of a file from an input box.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A root node of Caption on Tree, a node with the folder icon under it for each category, in
// the order given; Fill (when set) puts each category's children under its node. Answers the
// root.
QTreeWidgetItem *AddCategoryTree(QTreeWidget *Tree, const QString &Caption, const QStringList &Categories,
                                 const std::function<void(QTreeWidgetItem *Node, const QString &Category)> &Fill);

// The selected rows of a flat list, top to bottom.
QList<QTreeWidgetItem *> SelectedTopLevelItems(const QTreeWidget *List);

// Renames the file of the template Old: the new name is asked for under Caption with the
// file-name key filter, until the box is cancelled or gives Old again (ignoring case:
// nothing happens), until Accept (when set; it says why itself when it refuses) takes the
// name, and while a template of that name exists ("新名称与现有模板重名，请换一个名称。").
// Each time the box comes back it proposes Old again when ProposeOld is set, else the name
// refused. A file that cannot be renamed is reported as in use. Answers the new name, empty
// when nothing was renamed.
QString RenameTemplateFile(QWidget *Parent, const QString &Caption, const QString &Old,
                           const std::function<QString(const QString &Name)> &FileOf,
                           const std::function<bool(const QString &Name)> &Accept = {}, bool ProposeOld = false);
