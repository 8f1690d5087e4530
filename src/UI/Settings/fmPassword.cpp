/*
 * Builds the three password dialogs from shared helpers: PasswordEntry makes the masked entries,
 * LayOut places them with the two buttons, and Refuse reports a failed check. Each OK slot runs
 * its checks in order and returns at the first failure, so accept() is reached only when they all
 * pass. The dialogs only hold the entered text; a caller reads NewPassword() after exec() returned
 * Accepted, while the dialog object still exists.
 */
#include "fmPassword.h"

#include "unMessageService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An entry that shows "*" for every character and keeps its text away from the clipboard
// and from input methods.
QLineEdit *PasswordEntry(QWidget *Parent, const char *Name)
{
    auto *entry = new QLineEdit(Parent);
    entry->setObjectName(QString::fromLatin1(Name));
    entry->setEchoMode(QLineEdit::Password);
    entry->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return entry;
}

// The rows of entries with their labels, and "确定" and "取消" below them.
void LayOut(QDialog *Dialog, const QList<QPair<QString, QLineEdit *>> &Rows, QPushButton *&OK, QPushButton *&Cancel)
{
    auto *form = new QFormLayout;
    for (const auto &[caption, entry] : Rows) {
        auto *label = new QLabel(caption, Dialog);
        label->setBuddy(entry);
        form->addRow(label, entry);
    }
    OK = new QPushButton(QStringLiteral("确定"), Dialog);
    OK->setObjectName(QStringLiteral("btnOK"));
    // Enter in an entry presses OK, the default button; turning off autoDefault on Cancel below
    // keeps that button from taking over the role when it gets the focus.
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("取消"), Dialog);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *layout = new QVBoxLayout(Dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Only Cancel is wired here; each constructor connects OK to its own slot, which it can do
    // only after LayOut has filled btnOK.
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    Dialog->setMinimumWidth(280);
}

// Shows the message first and then returns to the entry with its text selected, so the next
// keystroke replaces the refused password.
void Refuse(QLineEdit *Entry, const QString &Text)
{
    ShowInformation(Text);
    Entry->setFocus();
    Entry->selectAll();
}

} // namespace

TfrmPassword::TfrmPassword(TPasswordChecker Checker, QWidget *Parent)
    : QDialog(Parent), FChecker(std::move(Checker))
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("请输入密码"));
    edtPassword = PasswordEntry(this, "edtPassword");
    LayOut(this, {{QStringLiteral("密码："), edtPassword}}, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPassword::btnOKClick);
    edtPassword->setFocus();
}

void TfrmPassword::btnOKClick()
{
    const QString entry = edtPassword->text();
    if (entry.isEmpty())
        return Refuse(edtPassword, QStringLiteral("请输入密码！"));
    // Without a checker the entry counts as wrong; FChecker is tested first because calling an
    // empty std::function throws.
    if (!FChecker || !FChecker(entry))
        return Refuse(edtPassword, QStringLiteral("密码不正确，请重新输入！"));
    accept();
}

TfrmPasswordEdit::TfrmPasswordEdit(TPasswordChecker Checker, QWidget *Parent)
    : QDialog(Parent), FChecker(std::move(Checker))
{
    setObjectName(QStringLiteral("frmPasswordEdit"));
    setWindowTitle(QStringLiteral("修改密码"));
    edtOldPassword = PasswordEntry(this, "edtOldPassword");
    edtNewPassword = PasswordEntry(this, "edtNewPassword");
    edtConfirm = PasswordEntry(this, "edtConfirm");
    LayOut(this,
           {{QStringLiteral("原密码："), edtOldPassword},
            {QStringLiteral("新密码："), edtNewPassword},
            {QStringLiteral("确认密码："), edtConfirm}},
           btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPasswordEdit::btnOKClick);
    edtOldPassword->setFocus();
}

QString TfrmPasswordEdit::NewPassword() const
{
    return edtNewPassword->text();
}

void TfrmPasswordEdit::btnOKClick()
{
    // An empty old password gets no message of its own here but goes to the checker like any other
    // text.
    if (!FChecker || !FChecker(edtOldPassword->text()))
        return Refuse(edtOldPassword, QStringLiteral("原密码不正确，请重新输入!"));
    // The comparison is exact, so "abc" and "Abc" are refused. Two empty entries match and pass,
    // which is how an empty new password is given.
    if (edtNewPassword->text() != edtConfirm->text())
        return Refuse(edtNewPassword, QStringLiteral("确认密码与新密码不一致，请重新输入!"));
    accept();
}

TfrmPasswordNew::TfrmPasswordNew(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmPasswordNew"));
    setWindowTitle(QStringLiteral("设置密码"));
    edtPassword = PasswordEntry(this, "edtPassword");
    edtConfirm = PasswordEntry(this, "edtConfirm");
    LayOut(this, {{QStringLiteral("密码："), edtPassword}, {QStringLiteral("确认密码："), edtConfirm}}, btnOK,
           btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmPasswordNew::btnOKClick);
    edtPassword->setFocus();
}

QString TfrmPasswordNew::NewPassword() const
{
    return edtPassword->text();
}

// Only equality is tested, so two empty entries are accepted too and NewPassword() then returns an
// empty string.
void TfrmPasswordNew::btnOKClick()
{
    if (edtPassword->text() != edtConfirm->text())
        return Refuse(edtPassword, QStringLiteral("确认密码与密码不一致，请重新输入!"));
    accept();
}
