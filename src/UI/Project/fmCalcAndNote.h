#pragma once

// The calculate-and-annotate dialog ("计算及注释"): shows the part of an expression the
// user selected with its value, which the user may change before it goes into the
// notation line above. No name has a value here: a symbol in square brackets counts as 0.

#include "unCalcObj.h"
#include "unQsExpr.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmCalcAndNote : public QDialog, public IScript
{
    Q_OBJECT

public:
    explicit TfrmCalcAndNote(QWidget *Parent = nullptr);

    // The project's bracket style of annotations: 0 "{}", 1 "｛｝", 2 "[]".
    void SetRemarkType(quint8 Style);
    void SetExprText(const QString &Text) { FExprText = Text; }
    const QString &ExprText() const { return FExprText; }
    // The value as first shown.
    const QString &ResultText() const { return FResultText; }
    // The value as the user left it.
    QString Result() const;

    bool GetValue(const QString &name, double &value) override;
    IScript *GetSubScript(const QString &name) override;

    QLineEdit *edtexpr = nullptr;
    QLineEdit *edtresult = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    // Fills both edits from ExprText; the dialog runs it when it is shown.
    void Evaluate();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TQsExpr Expr;
    QString FExprText;
    QString FResultText;
};
