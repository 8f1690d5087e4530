/*
 * Lets the user choose one of three bracket pairs for inline annotations. The list index itself is
 * the style, so the order of the items must not change. A caller sets the style, runs the dialog
 * and reads the style back; a cancel leaves it as it was set.
 */
#include "fmCalcStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCalcStyle::TfrmCalcStyle(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmCalcStyle"));
    setWindowTitle(QStringLiteral("注释符号设置"));
    setWindowFlags((windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinMaxButtonsHint))
                   | Qt::WindowCloseButtonHint);
    cbbStyle = new QComboBox(this);
    cbbStyle->setObjectName(QStringLiteral("cbbStyle"));
    cbbStyle->addItems({QStringLiteral("{...}"), QStringLiteral("｛..｝"), QStringLiteral("[...]")});
    cbbStyle->setMinimumWidth(140);
    auto *caption = new QLabel(QStringLiteral("行内注释："), this);
    caption->setBuddy(cbbStyle);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(cbbStyle, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addLayout(buttons);
}

void TfrmCalcStyle::SetStyle(int Style)
{
    // A value such as 5 is kept here while the list does not move; OK then replaces it with the
    // index the list shows.
    FStyle = quint8(Style);
    if (Style >= 0 && Style <= 2)
        cbbStyle->setCurrentIndex(Style);
}

void TfrmCalcStyle::BtnOkClick()
{
    // The index is -1 when nothing is selected; FStyle then keeps its value and the dialog still
    // closes.
    const int index = cbbStyle->currentIndex();
    if (index >= 0 && index <= 2)
        FStyle = quint8(index);
    accept();
}
