/*
 * Builds a fixed-size dialog whose child labels lie over a background drawn in the paint handler.
 * Three routes end it: the link handler accepts, while the button and a left press on the dialog
 * reject.
 */
#include "fmAbout.h"

#include "fmSplash.h"
#include "gloQsConst.h"
#include "unQsSkin.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

QString TfrmAbout::WebAddress()
{
    return QStringLiteral("https://example.org/tabulon2009");
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于本系统"));
    setFixedSize(520, 320);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The screen's own left and top are added because a primary screen need not start at 0,0.
        // On a 1920 by 1080 screen at the origin the box lands at 700,380. The size must be fixed
        // before this, since width() and height() enter the sum.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    lblVersion = new QLabel(QStringLiteral("版本") + ProgramVersion.toString(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setStyleSheet(QStringLiteral("color: #5a6b7d;"));
    lblVersion->setGeometry(28, 112, 300, 20);

    auto *lines = new QLabel(QStringLiteral("建设工程工程量计算书的编制、计算与打印\n"
                                            "清单计价与定额计价 · 投标清单导出\n"
                                            "版权所有 © 2009-2018"),
                             this);
    lines->setStyleSheet(QStringLiteral("color: #404040;"));
    lines->setGeometry(28, 142, 300, 60);

    lblWebsite = new QLabel(this);
    lblWebsite->setObjectName(QStringLiteral("lblWebsite"));
    // The single arg() call fills both %1 markers, so the target and the visible text stay the
    // same.
    lblWebsite->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline;\">%1</a>")
                            .arg(WebAddress()));
    lblWebsite->setCursor(Qt::PointingHandCursor);
    lblWebsite->setGeometry(28, 206, 300, 20);
    connect(lblWebsite, &QLabel::linkActivated, this, [this](const QString &link) {
        QDesktopServices::openUrl(QUrl(link));
        accept();
    });

    btn1 = new QPushButton(QStringLiteral("关闭"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setFlat(true);
    btn1->setDefault(true);
    // One pixel in the bottom right corner, at 519,319. The button is not hidden, because QDialog
    // passes Enter only to a default button that is visible.
    btn1->setGeometry(width() - 1, height() - 1, 1, 1);
    connect(btn1, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAbout::paintEvent(QPaintEvent *)
{
    PaintTitlePage(*this, false);
}

// Plain-text labels ignore mouse presses, so a click on the version or the lines below it arrives
// here too.
void TfrmAbout::mousePressEvent(QMouseEvent *event)
{
    // The picture closes the box; the web address is a link of its own.
    if (event->button() == Qt::LeftButton)
        reject();
}
