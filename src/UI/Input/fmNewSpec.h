#pragma once

// "新建分类": the name and the entry length of a new page of the character map.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmNewSpec : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewSpec(QWidget *Parent = nullptr);

    // After OK: the trimmed name and the length (1 to 9); an empty name otherwise.
    QString SpecName() const { return FName; }
    int SpecLength() const { return FLength; }

    QLineEdit *edtName = nullptr;
    QSpinBox *sedLength = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    // An empty name is refused and the dialog stays.
    void btnOKClick();
    void btnCancelClick();

    QString FName;
    int FLength = 1;
};
