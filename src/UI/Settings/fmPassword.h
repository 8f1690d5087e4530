#pragma once

// The three small dialogs of the edit password that guards the compiler and auditor rows of
// the project overview: "请输入密码" asks for it, "修改密码" changes it and "设置密码" sets the
// first one. None of them sees the stored password: an entry is checked by the checker the
// caller hands in (the survey's CheckEditPassword), which answers yes or no.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

using TPasswordChecker = std::function<bool(const QString &Password)>;

class TfrmPassword : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPassword(TPasswordChecker Checker, QWidget *Parent = nullptr);

    // OK: an empty entry and a wrong one are refused with their messages, the dialog stays
    // open with the focus on the entry; the right one closes it with OK.
    void btnOKClick();

    QLineEdit *edtPassword = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TPasswordChecker FChecker;
};

class TfrmPasswordEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPasswordEdit(TPasswordChecker Checker, QWidget *Parent = nullptr);

    // The new password once the dialog closed with OK; empty removes the password.
    QString NewPassword() const;
    void btnOKClick();

    QLineEdit *edtOldPassword = nullptr;
    QLineEdit *edtNewPassword = nullptr;
    QLineEdit *edtConfirm = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TPasswordChecker FChecker;
};

class TfrmPasswordNew : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPasswordNew(QWidget *Parent = nullptr);

    QString NewPassword() const;
    void btnOKClick();

    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtConfirm = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
