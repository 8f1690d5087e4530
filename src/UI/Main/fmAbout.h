#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the program's picture (a click closes the box), the version, the maker's
// lines and a web address that opens in the desktop's browser. Borderless, centred; Esc
// and Enter close it too.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QLabel *lblVersion = nullptr;
    QLabel *lblWebsite = nullptr;
    QPushButton *btn1 = nullptr;   // "关闭", flat and out of sight

    static QString WebAddress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
