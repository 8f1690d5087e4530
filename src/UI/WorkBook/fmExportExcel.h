#pragma once

// "导出excel选项": the folder and the file name of a work sheet export. The folders used
// before are offered first; the list goes back to "History.xml" whenever the dialog closes.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TfmExportExcel : public QDialog
{
    Q_OBJECT

public:
    // HistoryFile: the shared history file (the program's when empty).
    explicit TfmExportExcel(QWidget *Parent = nullptr, const QString &HistoryFile = QString());
    ~TfmExportExcel() override;

    // The folder (with a trailing "/") + the name + ".xlsx".
    QString FileName() const;
    // The folder as typed, with a trailing "/".
    QString Folder() const;

    void done(int Result) override;

    QComboBox *cbbPath = nullptr;
    QToolButton *btnPath = nullptr;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *mmExportList = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void UpdateExportList();
    void btnPathClick();
    void btnOKClick();
    void SaveHistory();

    QString FHistoryFile;
    bool FSaved = false;
};
