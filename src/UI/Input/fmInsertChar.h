#pragma once

// "插入新字符": the text of a new entry of a character map page.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class TfrmInsertChar : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInsertChar(QWidget *Parent = nullptr);

    // After OK: the trimmed text; empty otherwise.
    QString CharText() const { return FText; }

    QLineEdit *edtChar = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    QString FText;
};
