#pragma once

// The version check: the update library "news" (an outside library, loaded at run time
// when it lies beside the program) is asked for the newest published version, which is
// compared with the program's own; a newer one is offered in the notice "信息提示".
//
// The library asks a server and may take long or never answer: it is called away from
// the window's thread, the window keeps painting, and an answer that has not come within
// the time-out counts as no answer, as does an answer that is no version. Without the
// library the check answers at once, with no answer and without a message.

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class TQnDllHolder_News;

class TfrmUpgradeInf : public QDialog
{
    Q_OBJECT

public:
    // The version states.
    enum { vsNoAnswer = -1, vsUpToDate = 0, vsNewer = 1 };
    static constexpr int DefaultTimeoutMs = 15000;

    // Folder holds the library and its configuration "news.ini" (the program's folder when
    // empty). Creating the notice starts the check.
    explicit TfrmUpgradeInf(QWidget *Parent = nullptr, const QString &Folder = QString(),
                            int TimeoutMs = DefaultTimeoutMs);
    ~TfrmUpgradeInf() override;

    // -1 no answer (no library, no version, or the time-out), 0 up to date, 1 the server
    // has a newer version. -1 while the check runs.
    int State() const { return FState; }
    bool Checking() const { return FChecking; }
    QString ServerVersion() const { return FServerVersion; }
    bool LibraryLoaded() const;

    // Asks the library again; Checked follows, at once without the library.
    void CheckVersion();
    // Runs the event loop until the running check has answered.
    void WaitForAnswer();

    // Negative when version A is older than B, 0 when they are the same version, positive
    // when A is newer. A bracketed stamp and what follows it are not part of the version;
    // the components between full stops compare as numbers ("V2.13" is newer than "V2.9"),
    // a missing component as 0, a leading letter and other text ignoring case.
    static int CompareVersion(const QString &A, const QString &B);
    // Whether a server's answer is a version: a text of at most MaxVersionLength Latin
    // letters, digits, ".", "(" and ")".
    static constexpr int MaxVersionLength = 32;
    static bool IsVersionText(const QString &Text);

    QLabel *lblInfo = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnLater = nullptr;

signals:
    void Checked(int State);

private:
    void Answered(quint64 Request, const QString &Version);
    void UpdateNow();

    std::shared_ptr<TQnDllHolder_News> FHolder;
    QString FFolder;
    QTimer *FTimeout = nullptr;
    QString FServerVersion;
    int FState = vsNoAnswer;
    bool FChecking = false;
    // Each check has its number: an answer of a check given up on is dropped.
    quint64 FRequest = 0;
};

// The version check of the start: the notice is made (which starts the check) and shown,
// modally, once its answer says that the server has a newer version; otherwise it goes
// without a word. Parent is the main window.
void StartUpVersionCheck(QWidget *Parent);
