#pragma once

#include "gloQsErrMsg.h"

#include <QDialog>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// Opens a document of the program folder (ProgramFolder + FileName) with the desktop's
// program for it; Missing is the error when there is no such file. When the desktop has no
// program for it, the user is told where the file is.
void OpenProgramDocument(const QString &FileName, const QString &Missing);

// The window of the error collector: the queued messages of one batch, one line each
// ("【" + name + "】" + message, shown as code and content), under a caption with an icon
// (error or information). "详细信息(&D)" shows the whole text of the chosen line below the
// list, "别存为(&S)" writes the lines to a text file, "帮助(&H)" opens the program's help.
//
// The start-up installs it as the collector's shower (Install); gloQsErrMsg.h keeps the
// queue and calls ShowBatch for each batch.
class TfrmKtErrMsg : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmKtErrMsg(QWidget *parent = nullptr);
    ~TfrmKtErrMsg() override;

    // Makes this window the collector's shower until it is freed.
    void Install();
    // Fills the window from the batch and shows it modally.
    void ShowBatch(const TErrMsgBatch &batch);
    // Fills the window from the batch without showing it.
    void Fill(const TErrMsgBatch &batch);
    QStringList Lines() const;
    // Writes the lines, one a line, to the file (UTF-8, through the safe writer).
    bool SaveLines(const QString &fileName, QString *error = nullptr) const;

    QLabel *lblCaption = nullptr;
    QLabel *imgInformation = nullptr;
    QLabel *imgQuestion = nullptr;
    QLabel *imgExclamation = nullptr;
    QTreeWidget *lstMsg = nullptr;
    QPlainTextEdit *memDetail = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btnDetail = nullptr;
    QPushButton *btnSaveAs = nullptr;
    QAction *actDetail = nullptr;
    QAction *actSaveAs = nullptr;

private:
    void ShowDetail();
    void SaveAs();
    void OpenHelp();

    bool FInstalled = false;
};
