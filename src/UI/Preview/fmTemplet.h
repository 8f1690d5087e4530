#pragma once

// The print template manager "模板管理": the categories of the template library and their
// templates. New templates start as a copy of "default.fr3" and open in the report
// designer; templates are edited, deleted, renamed (the schemes that name them follow),
// imported and exported, and the whole library is imported or exported.

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TQsProject;

class TfrmTemplet : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTemplet(QWidget *Parent = nullptr);

    void BuildCategoryTree();
    void FillTemplateList();
    void tvTempletChange();

    // The category of the selected tree node (a node right below the root), or empty.
    QString SelectedCategory() const;
    QString CategoryFolder() const;
    QStringList TemplateNames() const { return FNames; }

    void actFileNewExecute();
    void actFileEditExecute();
    void actFileDelExecute();
    void actFileRenameExecute();
    void actImportExecute();
    void actExportExecute();
    void actImportTPLExecute();
    void actExportTPLExecute();
    void actGotoSchemeExecute();

    // ---- What the commands ask the desktop for; tests answer them -------------------
    // The template files to import (empty: cancelled).
    std::function<QStringList()> OnChooseFiles;
    // A folder, with the dialog's caption (empty: cancelled).
    std::function<QString(const QString &Caption)> OnChooseFolder;
    // Opens the designer over a loaded template file (modal); false when it could not load.
    std::function<bool(const QString &FileName)> OnDesign;
    // The project the designer's preview shows (the active one; null: none open).
    std::function<TQsProject *()> OnGetProject;

    QTreeWidget *tvTemplet = nullptr;
    QTreeWidget *lvTemplet = nullptr;
    QLabel *stbTemplet = nullptr;
    QMenu *pmTemplet = nullptr;

    QAction *actFileNew = nullptr;
    QAction *actFileEdit = nullptr;
    QAction *actFileDel = nullptr;
    QAction *actFileRename = nullptr;
    QAction *actFileExit = nullptr;
    QAction *actImport = nullptr;
    QAction *actExport = nullptr;
    QAction *actImportTPL = nullptr;
    QAction *actExportTPL = nullptr;
    QAction *actGotoScheme = nullptr;

private:
    QString TemplateFile(const QString &Name) const;
    QList<QTreeWidgetItem *> SelectedRows() const;
    bool Design(const QString &FileName);

    QStringList FNames;
};
