/*
 * Asks for one line of text: the constructor lays out the field and its two buttons, and their
 * handlers decide what CharText() gives. The text is stored before accept() closes the dialog, so
 * a caller can read it as soon as the dialog reports its result.
 */
#include "fmInsertChar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmInsertChar::TfrmInsertChar(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmInsertChar"));
    setWindowTitle(QStringLiteral("插入新字符"));
    auto *label = new QLabel(QStringLiteral("请输入要插入的字符："), this);
    edtChar = new QLineEdit(this);
    edtChar->setObjectName(QStringLiteral("edtChar"));
    label->setBuddy(edtChar);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Blank input is accepted as well and leaves an empty text, so the dialog result, not the
    // text, tells it from Cancel.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        FText = edtChar->text().trimmed();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        FText.clear();
        reject();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edtChar);
    layout->addLayout(buttons);
    setMinimumWidth(280);
}
