#pragma once

// The report reader's about box: borderless, a picture filling it, the version, the maker's
// web address (a click opens it and closes the box), the telephone and the legal notice.
// A click anywhere else closes it too.

#include <QDialog>

class QLabel;

class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *Parent = nullptr);

    QLabel *VersionLabel() const { return FVersion; }
    QLabel *WebLabel() const { return FWeb; }

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QLabel *FVersion = nullptr;
    QLabel *FWeb = nullptr;
};
