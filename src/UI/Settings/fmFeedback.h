#pragma once

// "客户留言板": the customer's suggestion with name, telephone and e-mail, sent to the
// maker's feedback service. The texts are checked in the system code page's bytes (a
// Chinese character counts two); what is sent is what was checked, without the blanks
// around it. Sending keeps the form usable: "退出" gives the call up, a failure keeps the
// form open with everything typed. What was typed and not sent is the draft the next
// form of the run starts from (SetDraft, Draft), so a message typed while the server could
// not be reached is there again once it can.

#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class customFeedbackPortType;

// The four texts of the form as typed.
struct TFeedbackDraft
{
    QString Name;
    QString Tel;
    QString Mail;
    QString Suggestion;
};

class TfrmFeedback : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFeedback(QWidget *Parent = nullptr);
    ~TfrmFeedback() override;

    // The folder of "ServerIP.xml" (the program's folder until set).
    void SetServerFolder(const QString &Folder) { FServerFolder = Folder; }
    // How long the service may stay silent before the call fails.
    void SetTimeout(int Ms) { FTimeoutMs = Ms; }
    bool Sending() const;
    // The computer's own address as the form sends it (in0).
    static QString LocalIpAddress();
    // Fills the form with a draft; Draft is what the form holds now, empty once it was sent.
    void SetDraft(const TFeedbackDraft &Draft);
    TFeedbackDraft Draft() const;

    QLineEdit *edtName = nullptr;
    QLineEdit *edtTel = nullptr;
    QLineEdit *edtMail = nullptr;
    QPlainTextEdit *memSuggestion = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *Button1 = nullptr;   // "提交"
    QPushButton *Button2 = nullptr;   // "退出"

    // Closing the form gives a running call up.
    void done(int Result) override;

private:
    void Submit();
    void Answered(bool Ok);

    QString FServerFolder;
    int FTimeoutMs;
    customFeedbackPortType *FProxy = nullptr;
    bool FSent = false;
};
