/*
 * Asks for a name and a length and keeps both only once they have passed the check in the OK
 * handler. The fields are free to change while the dialog is open; FName and FLength are copied
 * from them just before accept(), so a caller reads the results after the dialog closes and not
 * from the widgets.
 */
#include "fmNewSpec.h"

#include "unMessageService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmNewSpec::TfrmNewSpec(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmNewSpec"));
    setWindowTitle(QStringLiteral("新建分类"));
    auto *fields = new QGridLayout;
    auto *nameLabel = new QLabel(QStringLiteral("请输入新的分类名称："), this);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    nameLabel->setBuddy(edtName);
    auto *lengthLabel = new QLabel(QStringLiteral("请输入新的分类的字符限定长度："), this);
    sedLength = new QSpinBox(this);
    sedLength->setObjectName(QStringLiteral("sedLength"));
    // The spin box itself holds the length within 1 to 9, so btnOKClick has no need to check it.
    sedLength->setRange(1, 9);
    sedLength->setValue(1);
    lengthLabel->setBuddy(sedLength);
    fields->addWidget(nameLabel, 0, 0, 1, 2);
    fields->addWidget(edtName, 1, 0, 1, 2);
    fields->addWidget(lengthLabel, 2, 0, 1, 2);
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(sedLength);
    lengthRow->addWidget(new QLabel(QStringLiteral("（UniCode字符数）"), this));
    lengthRow->addStretch(1);
    fields->addLayout(lengthRow, 3, 0, 1, 2);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewSpec::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmNewSpec::btnCancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

// A name of blanks counts as empty, since it is trimmed before the test. The early return skips
// accept(), so the stored name and length stay as they were and the focus goes back to the name.
void TfrmNewSpec::btnOKClick()
{
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowInformation(QStringLiteral("请填入新建类别名称！"));
        edtName->setFocus();
        return;
    }
    FName = name;
    FLength = sedLength->value();
    accept();
}

// The length is left alone: an empty name alone marks a cancelled dialog.
void TfrmNewSpec::btnCancelClick()
{
    FName.clear();
    reject();
}
