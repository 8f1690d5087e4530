/*
 * Draws the start-up window and the title page behind it. PaintTitlePage takes any widget and
 * paints background, picture, title and frame at fixed positions, while the splash lays its two
 * labels over that page. The labels' coordinates and the painted rectangles therefore have to be
 * changed together.
 */
#include "fmSplash.h"

#include "gloQsConst.h"
#include "unQsSkin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

QString ProductTitle()
{
    return QStringLiteral("工程量计算书");
}

TfrmSplash::TfrmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedSize(520, 320);
    // Without a screen the position is left to the window system. Centring uses the whole screen,
    // including any taskbar area: on 1920 by 1080 the corner lands at 700, 380.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    lblVersion = new QLabel(QStringLiteral("版本") + ProgramVersion.toString(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setStyleSheet(QStringLiteral("color: #5a6b7d;"));
    // The top at 112 clears the subtitle, whose rectangle in PaintTitlePage ends at 108.
    lblVersion->setGeometry(28, 112, 300, 20);

    lblMessage = new QLabel(this);
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setStyleSheet(QStringLiteral("color: #7a4300;"));
    lblMessage->setGeometry(28, 294, 470, 20);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TfrmSplash::SetMessage(const QString &text)
{
    lblMessage->setText(text);
    // Paints immediately; update() would wait for an event loop that may not run during start-up.
    repaint();
}

QString TfrmSplash::Message() const
{
    return lblMessage->text();
}

void PaintTitlePage(QWidget &widget, bool withSubtitle)
{
    // Painting on a widget is valid only during its paint event, so call this from paintEvent.
    QPainter painter(&widget);
    painter.fillRect(widget.rect(), Qt::white);
    PaintProgramPicture(painter, widget.rect());
    QFont title = widget.font();
    title.setPixelSize(withSubtitle ? 34 : 30);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x7a, 0x43, 0x00));
    painter.drawText(QRect(26, 40, 460, 48), Qt::AlignLeft | Qt::AlignVCenter, ProductTitle());
    if (withSubtitle) {
        QFont sub = widget.font();
        sub.setPixelSize(14);
        painter.setFont(sub);
        painter.setPen(QColor(0x3d, 0x6a, 0x9c));
        painter.drawText(QRect(28, 86, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("工程量计算式 · 清单 · 定额 · 工作簿"));
    }
    painter.setPen(QColor(0xd9, 0xd9, 0xd9));
    // A one pixel outline extends past the rectangle's width and height, so one is taken off each
    // to keep the right and bottom edges visible.
    painter.drawRect(widget.rect().adjusted(0, 0, -1, -1));
}

void TfrmSplash::paintEvent(QPaintEvent *)
{
    PaintTitlePage(*this, true);
}
