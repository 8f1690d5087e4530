#pragma once

// The coefficient box ("通用输入框"): asks for the coefficient of an item summed from its
// sub-specs. The text must be an arithmetic expression whose value lies within
// -1000000 .. 1000000; the text itself, not its value, is what the item keeps.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmQuotietyInputBox : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmQuotietyInputBox(QWidget *Parent = nullptr);

    void Setup(const QString &Caption, const QString &Prompt, const QString &Text);
    QString Text() const;

    QLabel *lblPrompt = nullptr;
    QLineEdit *edtText = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnNo = nullptr;

    // Checks the text and closes with OK when it is a coefficient; else says why and
    // keeps the box open.
    void btnYesClick();
    void btnNoClick();

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The checks of a coefficient text, for the box and for its tests: an empty text when the
// text is accepted, else the message that refuses it.
QString CheckQuotietyText(const QString &Text);
