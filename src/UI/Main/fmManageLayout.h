#pragma once

#include <QDialog>
#include <QStringList>

class QAction;
class QListWidget;
class QPushButton;
class QToolBar;

// "布局文件管理": the saved layouts of the main window, listed by name, with commands to
// rename, delete, load and make one the default. Every command acts on the file listed
// (also one found in a sub-folder of the layout folder) and reports what went wrong.
class TfrmManageLayout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmManageLayout(QWidget *parent = nullptr);

    // Reads the layout folder again.
    void FillList();
    // The layout to load after the dialog closed with OK; empty otherwise.
    QString Result() const { return FResult; }
    QStringList Files() const { return FFiles; }

    void DeleteLayout();
    void LoadLayout();
    void RenameLayout();
    void SetDefaultLayout();

    QToolBar *ToolBar = nullptr;
    QAction *actRename = nullptr;
    QAction *actDelete = nullptr;
    QAction *actLoad = nullptr;
    QAction *actSetDefault = nullptr;
    QListWidget *lstBoxLayout = nullptr;
    QPushButton *btnExit = nullptr;

private:
    // The listed file that is selected; empty, after "请先选择一个布局！", when none is.
    QString SelectedFile();

    QStringList FFiles;
    QString FResult;
};
