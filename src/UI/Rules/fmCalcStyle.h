#pragma once

// "注释符号": the brackets that mark inline annotations in the expressions of a project:
// 0 "{" "}", 1 "｛" "｝", 2 "[" "]".

#include <QDialog>

class QComboBox;
class QPushButton;

class TfrmCalcStyle : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCalcStyle(QWidget *Parent = nullptr);

    // 0, 1 or 2 shows that item; another value leaves the list as it is.
    void SetStyle(int Style);
    quint8 Style() const { return FStyle; }

    QComboBox *cbbStyle = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void BtnOkClick();

    quint8 FStyle = 0;
};
