#pragma once

// The small input boxes every window shares: the one-line name input "输入框", the general
// input box "通用输入框" with its file-name key filter, and the choice dialog "选项".
// Each is modal; the caller reads the result after exec() returned Accepted.

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// A prompt over a one-line box with "确定" and "取消"; OK runs the subclass's check.
class TQsPromptDialog : public QDialog
{
    Q_OBJECT

public:
    // Window caption, prompt caption, box text (selected, with the focus).
    void Setup(const QString &Caption, const QString &Prompt, const QString &Text);

    QLineEdit *Edit() const { return edtInput; }
    QPushButton *OkButton() const { return btnOK; }
    QPushButton *CancelButton() const { return btnCancel; }

protected:
    TQsPromptDialog(QWidget *Parent, const QString &Name, const QString &Caption, const QString &Prompt,
                    QSize Size);
    virtual void OkClicked() = 0;

    QLabel *lblPrompt = nullptr;
    QLineEdit *edtInput = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// One line of text, typically a sub-section name. A blank text is accepted; only an empty
// box is refused.
class TfrmInputFrm : public TQsPromptDialog
{
    Q_OBJECT

public:
    explicit TfrmInputFrm(QWidget *Parent = nullptr);

    // The accepted text (the box text as it stood on OK).
    QString Text() const { return FText; }

private:
    void OkClicked() override;

    QString FText;
};

// The general input box. Whatever the mode, OK refuses a blank text and a text with a
// file-name character, because callers turn these texts into file and folder names.
class TfrmInputBox : public TQsPromptDialog
{
    Q_OBJECT

public:
    // Key filter modes.
    enum { kfFreeText = 0, kfFileName = 1 };

    explicit TfrmInputBox(QWidget *Parent = nullptr);

    // 1: the file-name characters typed into the box are dropped.
    int KeyFilter = kfFreeText;
    // The box text; trimmed once OK accepted it.
    QString Text() const;

    // Shows the box modally over the active window; true with the trimmed text on OK.
    static bool Execute(const QString &Caption, const QString &Prompt, QString &Text,
                        int KeyFilter = kfFreeText, QWidget *Parent = nullptr);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void OkClicked() override;
};

// A choice among a few items as radio buttons; exec() Accepted stands for Yes.
class TfrmRadio : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmRadio(QWidget *Parent = nullptr);

    void SetGroupCaption(const QString &Caption);
    void SetItems(const QStringList &Items);
    QStringList Items() const;
    // -1 when nothing is chosen; an index out of range chooses nothing.
    int ItemIndex() const;
    void SetItemIndex(int Index);

    QGroupBox *Group() const { return rgItems; }
    QRadioButton *Button(int Index) const;
    QPushButton *YesButton() const { return btnYes; }
    QPushButton *NoButton() const { return btnNo; }

private:
    QGroupBox *rgItems = nullptr;
    QVBoxLayout *FItemsLayout = nullptr;
    QButtonGroup *FButtons = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
};
