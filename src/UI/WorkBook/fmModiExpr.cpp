#include "fmModiExpr.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmModiExpr::TfrmModiExpr(QWidget *Parent)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("编辑表达式"));
    auto *layout = new QVBoxLayout(this);
    memExpr = new QLineEdit(this);
    memExpr->setObjectName(QStringLiteral("memExpr"));
    layout->addWidget(memExpr);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        FResult = memExpr->text().trimmed();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfrmModiExpr::~TfrmModiExpr() = default;

void TfrmModiExpr::Setup(TQsWorkColList *Columns, const QString &Formula)
{
    FColumns = Columns;
    FStart = Formula;
    FResult = Formula;
    FRenamed = false;
    memExpr->setText(Formula);
    memExpr->setCursorPosition(Formula.size());
}
