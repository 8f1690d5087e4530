#pragma once

// The print scheme manager "打印方案管理": the schemes of the scheme library (one level of
// folders), the templates of the template library, and the entries of the selected scheme,
// which are reordered by dragging. Every command reads and writes the scheme files at once;
// adding and removing an entry keep the order the user gave the scheme.

#include <QDialog>
#include <QTreeWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class TQsProject;

// The entry list: drags start and end in the list itself; a drop asks the window to move
// the dragged entry rather than moving the row itself.
class TQsSchemeEntryList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TQsSchemeEntryList(QWidget *Parent = nullptr);
    // The row a drop at Pos (viewport coordinates) lands on: the row under it, or the last
    // row below the rows.
    int DropRow(const QPoint &Pos) const;

signals:
    void EntryDropped(int From, int To);

protected:
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
};

class TfrmScheme : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmScheme(QWidget *Parent = nullptr);

    void BuildSchemeTree();
    void BuildTemplateTree();

    // The scheme file of a node of the scheme tree; empty for the root and the folders.
    QString SchemeFileOf(const QTreeWidgetItem *Node) const;
    // The folder of a node: the library for the root, the node's folder, or the folder that
    // holds a scheme.
    QString FolderOf(const QTreeWidgetItem *Node) const;
    QString SelectedSchemeFile() const;
    QStringList ShownEntries() const;

    void tvSchemeChange();
    void actFileNewExecute();
    void actFileDelExecute();
    void actFileRenameExecute();
    void actClearExecute();
    void actToolInsertExecute();
    void actToolRemoveExecute();
    void actGotoTempletExecute();
    // Moves the entry at From to To in the selected scheme (what a drop does).
    void MoveEntry(int From, int To);

    // The open project, handed on to the template manager (its designer previews it).
    std::function<TQsProject *()> OnGetProject;

    QTreeWidget *tvScheme = nullptr;
    QTreeWidget *tvTemplet = nullptr;
    TQsSchemeEntryList *lvScheme = nullptr;
    QLabel *stbScheme = nullptr;
    QMenu *pmScheme = nullptr;

    QAction *actFileNew = nullptr;
    QAction *actFileDel = nullptr;
    QAction *actFileRename = nullptr;
    QAction *actClear = nullptr;
    QAction *actToolInsert = nullptr;
    QAction *actToolRemove = nullptr;
    QAction *actGotoTemplet = nullptr;
    QAction *actFileExit = nullptr;

private:
    void ShowEntries(const QStringList &Entries);
    void AppendEntryRow(const QString &Entry);
    void PaintRows();
    bool CheckScheme(QString &File);
};

// The alternating row colours of the managers' lists: grey (#F0F0F0) for the even rows, the
// first included, white for the odd ones.
void SetManagerRowColours(QTreeWidget *List);
