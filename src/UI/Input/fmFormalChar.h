#pragma once

// The common symbols panel (docked as "常用符号"): flat buttons in four rows that insert
// brackets, signs, circled numbers, function names and construction words into the
// calculation book's editor of the project window in front.

#include <QString>
#include <QWidget>

class QToolButton;

// What a button inserts: its caption, except "SQRT()", which gives "_SQRT()", and "π",
// which gives "3.14".
QString FormalCharText(const QString &Caption);

class TfrmFormalChar : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmFormalChar(QWidget *Parent = nullptr);

    // The button of that caption; null for none.
    QToolButton *Button(const QString &Caption) const;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    // Every button: its text at the caret of the calculation book's editor.
    void AClick(const QString &Caption);

    // The buttons inside the scrolling area.
    QWidget *FButtons = nullptr;
};
