#pragma once

// The sheet template manager "表格模板管理": the categories and sub-categories of the
// template library as a tree, the templates of the chosen folder as a list with size and
// date; templates are renamed and deleted on disk at once, and a folder opens in the file
// manager. Nothing is kept between uses: every command rebuilds from the disk.

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TQsRibbonBar;

// The ribbon of the work book's windows: the colour scheme "Orange", one page without a
// tab header and none of the main window's file commands.
TQsRibbonBar *NewOrangeRibbon(QWidget *Parent, const QString &Name);

class TfrmTableModel : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTableModel(QWidget *Parent = nullptr);

    void BuildTree();
    void tvTempletChange();
    void lvTempletSelectItem();
    void actFileDelExecute();
    void actFileRenameExecute();
    void actOpenFolderExecute();

    // The folder of the selected node: the library root, a category or a sub-category.
    QString SelectedFolder() const;

    // Opens a folder in the desktop's file manager; tests replace it.
    std::function<void(const QString &Folder)> OnOpenFolder;

    QTreeWidget *tvTemplet = nullptr;
    QTreeWidget *lvTemplet = nullptr;
    QLabel *pnlShowPath = nullptr;
    QMenu *pmTemplet = nullptr;
    QAction *actFileRename = nullptr;
    QAction *actFileDel = nullptr;
    QAction *actOpenFolder = nullptr;

private:
    QList<QTreeWidgetItem *> SelectedRows() const;
    QString TemplateFile(const QString &Name) const;
};
