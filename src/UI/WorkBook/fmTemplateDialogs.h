#pragma once

// The dialogs over the sheet template library (表格模板/ below the program folder): the load
// dialog "选择模板", the save dialog "保存模板" and its new-folder dialog "新建目录", and the
// two work book editor commands built on them. The dialogs handle names and folders only;
// the template file itself is read and written by the work sheet.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQsWorkSheet;

namespace QsSheetTemplates {

// A template or folder name the user typed: refused when empty, when it holds one of
// " * . / : < > ? [ \ ] | or a control character (a "." would also let a leading dot make
// a hidden file), or when it is no safe single file name. Characters above 255 pass.
bool IsValidName(const QString &Name);
// Full paths of the ".wbt" files of Folder, with those of its sub-folders when Recurse.
QStringList TemplateFiles(const QString &Folder, bool Recurse);
// The depth of a tree node: 0 for the root, 1 for a category, 2 for a sub-category.
int NodeLevel(const QTreeWidgetItem *Node);
// Folder + Name with exactly one "/" between.
QString Join(const QString &Folder, const QString &Name);

} // namespace QsSheetTemplates

// "选择模板": picks a template of the library.
class TfrmLoadTemplate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLoadTemplate(QWidget *Parent = nullptr);

    // The full path of the chosen template (after Accepted).
    QString GetFileName() const { return FFileName; }

    void ShowNode(QTreeWidgetItem *Node);
    void Search();
    void AcceptRow();

    QTreeWidget *tvTemplate = nullptr;
    QTreeWidget *lvTemplate = nullptr;
    QLineEdit *edtName = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void FillList(const QStringList &Files);

    QString FFileName;
};

// "保存模板": picks a folder below 自定义模板/ and a name.
class TfrmSaveTemplate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSaveTemplate(QWidget *Parent = nullptr);

    // The full path to write and the trimmed name typed (after Accepted).
    QString GetFileName() const { return FFileName; }
    QString GetTemplateName() const { return edtName_Text(); }

    // Rebuilds the folder tree and selects the node of that text (the root when none).
    void BuildTree(const QString &Select = QString());
    void AcceptName();
    void NewDirectory();

    QTreeWidget *tvTemplate = nullptr;
    QLineEdit *edtName = nullptr;
    QMenu *pmTemplate = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QString edtName_Text() const;

    QString FFileName;
};

// "新建目录": the name of a new folder that does not exist yet in the base folder.
class TfrmNewDirectory : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmNewDirectory(QWidget *Parent = nullptr);

    void SetBaseFolder(const QString &Folder) { FBaseFolder = Folder; }
    QString GetDirectoryName() const;
    void AcceptName();

    QLineEdit *edtDirectory = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QString FBaseFolder;
};

// The editor's "选择模板": the load dialog, then (after a confirmation when the book has
// linked items, whose rows the template clears) the template read into Sheet. A damaged
// file is reported and leaves the sheet as it was. True when the sheet took a template.
bool LoadSheetTemplate(TQsWorkSheet *Sheet, bool HasLinkedItems, QWidget *Parent = nullptr);
// The editor's "保存模板": the save dialog, then Sheet written, under its own name, to the
// chosen file through the safe writer. True when written.
bool SaveSheetTemplate(TQsWorkSheet *Sheet, QWidget *Parent = nullptr);
