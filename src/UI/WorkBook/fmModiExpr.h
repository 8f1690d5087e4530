// The expression editor of a result column's formula: the text, the sheet's columns as
// references (renamed in place), a readable preview and the common formulas.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class TQsWorkColList;

class TfrmModiExpr : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmModiExpr(QWidget *Parent = nullptr);
    ~TfrmModiExpr() override;

    // Columns: the sheet's column list (not owned; renames go into it and are undone on
    // Cancel). Formula: the starting text.
    void Setup(TQsWorkColList *Columns, const QString &Formula);
    // After OK: the trimmed text; after Cancel: the starting text.
    QString ResultText() const { return FResult; }
    // True when a column was renamed while the dialog was open (the caller rebuilds its grid).
    bool Renamed() const { return FRenamed; }

private:
    TQsWorkColList *FColumns = nullptr;
    QString FStart;
    QString FResult;
    bool FRenamed = false;
    QLineEdit *memExpr = nullptr;
};
