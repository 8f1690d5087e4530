/*
 * Calculates a piece of expression text and shows it above its value, which can be edited. The
 * caller sets the text and bracket style first; showing the dialog runs Evaluate, and Result is
 * read afterwards. The dialog serves as the expression's own IScript, with lookups that find
 * nothing.
 */
#include "fmCalcAndNote.h"

#include "unNumberText.h"
#include "unQsBaseItem.h"
#include "unSheetClipboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

TfrmCalcAndNote::TfrmCalcAndNote(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmCalcAndNote"));
    setWindowTitle(QStringLiteral("计算及注释"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    edtexpr = new QLineEdit(this);
    edtexpr->setObjectName(QStringLiteral("edtexpr"));
    edtexpr->setReadOnly(true);
    edtexpr->setMinimumWidth(320);
    edtresult = new QLineEdit(this);
    edtresult->setObjectName(QStringLiteral("edtresult"));
    QsSheetPaste::PasteOneValueInto(edtresult);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *Grid = new QGridLayout;
    Grid->addWidget(new QLabel(QStringLiteral("计算式："), this), 0, 0);
    Grid->addWidget(edtexpr, 0, 1);
    Grid->addWidget(new QLabel(QStringLiteral("计算结果:"), this), 1, 0);
    Grid->addWidget(edtresult, 1, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    auto *Layout = new QVBoxLayout(this);
    Layout->addLayout(Grid);
    Layout->addLayout(Buttons);
}

void TfrmCalcAndNote::SetRemarkType(quint8 Style)
{
    Expr.SetRemarkType(Style);
}

QString TfrmCalcAndNote::Result() const
{
    return edtresult->text();
}

bool TfrmCalcAndNote::GetValue(const QString &, double &)
{
    return false;
}

IScript *TfrmCalcAndNote::GetSubScript(const QString &)
{
    return nullptr;
}

void TfrmCalcAndNote::Evaluate()
{
    edtexpr->setText(FExprText);
    // Only the copy handed to Expr has its signs converted; the edit shows the text as given.
    Expr.SetText(ExprSignsToHalfWidth(FExprText));
    double Value = 0;
    // Calculate returns 0 on success; after any other result Value keeps its 0.
    if (Expr.Calculate(this) == 0)
        Value = Expr.GetValue();
    // Infinity or NaN would be no usable number in the notation line, so it becomes 0.
    if (!std::isfinite(Value))
        Value = 0;
    FResultText = FloatToStr(Value);
    edtresult->setText(FResultText);
}

void TfrmCalcAndNote::showEvent(QShowEvent *Event)
{
    // Evaluating first lets selectAll cover the new value, so typing replaces it.
    Evaluate();
    QDialog::showEvent(Event);
    edtresult->setFocus();
    edtresult->selectAll();
}
