#pragma once

// The report export wizard "导出报表选项": the form (Excel workbooks or the report file),
// which reports, the folder and the file name; it shows the file names the export will
// write and remembers the export folders in History.xml (PREVIEW/EXPORTPATH).

#include "unReportExport.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class TfrmExportRpt : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmExportRpt(QWidget *Parent = nullptr);
    // Writes the remembered folders back.
    ~TfrmExportRpt() override;

    // The print list (entries and the selected one) and the project's name; the history
    // file (empty: the program's History.xml). Always true.
    bool Init(const QList<TExportListEntry> &PrintList, int Selected, const QString &ProjectName,
              const QString &HistoryFile = QString());
    // Shows the reason when the name fails: empty, longer than 100 characters, or holding
    // one of \ / : * ? " < > | . [ ]
    static bool CheckFileName(const QString &Name);
    static QString DefaultFileName(const QString &Entry, const QString &ProjectName);
    int GetExcelOptions() const;

    // Results, read after the wizard closed with OK.
    int KindCode() const { return FKindCode; } // 5 report file, 6 Excel
    int Option() const { return FOption; }
    QString Folder() const;
    QString FileName() const;
    bool AutoOverwrite() const;
    QString Extension() const { return FExtension; }
    // The file names the export will write, as the list shows them.
    QStringList ExportFiles() const;

    // Controls, for the program's screenshots and the tests.
    QListWidget *lvExportList = nullptr;
    QComboBox *cbPath = nullptr;
    QLineEdit *edtName = nullptr;
    QCheckBox *chkOverwrite = nullptr;
    QCheckBox *chkExportOption = nullptr;
    QCheckBox *chkNewPage = nullptr;
    QPlainTextEdit *mmExportList = nullptr;
    QPushButton *sbPrev = nullptr;
    QPushButton *sbNext = nullptr;
    QPushButton *sbCancel = nullptr;
    QToolButton *sbPath = nullptr;
    QStackedWidget *pgcStep = nullptr;
    QButtonGroup *rgOptions = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void sbNextClick();
    void sbPrevClick();
    void sbPathClick();
    void rgOptionsClick();
    void chkExportOptionClick();
    void actGenFilenameExecute();
    void SetOptions(const QStringList &Captions, int Selected);
    void ShowPage(int Page);

    QList<TExportListEntry> FPrintList;
    int FSelected = -1;
    QString FHistoryFile;
    QString FDefaultName;
    QString FExtension;
    int FKindCode = 0;
    int FOption = 0;
    int FRememberedOption = 1;
    bool FCheckEmptyName = false;
    QGroupBox *FOptionsBox = nullptr;
    QVBoxLayout *FOptionsLayout = nullptr;
};
