/*
 * Builds a fixed-size frameless dialog from labels at set positions over a background painted in
 * code. Mouse input takes two paths: a press that reaches the dialog accepts it, while releases on
 * the version and web labels are caught by an event filter.
 */
#include "fmAbout.h"

#include "unVrCommonInfo.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

namespace {
constexpr int kWidth = 460;
constexpr int kHeight = 260;
} // namespace

TfrmAbout::TfrmAbout(QWidget *Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于..."));
    setFixedSize(kWidth, kHeight);

    auto *title = new QLabel(VrInfo::Title.toString(), this);
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setGeometry(30, 40, kWidth - 60, 40);
    // Lets clicks on the text fall through to the dialog, whose mousePressEvent closes it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);

    FVersion = new QLabel(VrInfo::Version.toString(), this);
    FVersion->setObjectName(QStringLiteral("lblVersion"));
    FVersion->setStyleSheet(QStringLiteral("color: white;"));
    FVersion->setGeometry(30, 86, 120, 20);
    FVersion->installEventFilter(this);

    // arg replaces both %1 markers, so the address serves as link target and as visible text.
    FWeb = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:#1e50c8;\">%1</a>").arg(VrInfo::WebAddress), this);
    FWeb->setObjectName(QStringLiteral("lblWeb"));
    FWeb->setTextFormat(Qt::RichText);
    FWeb->setCursor(Qt::PointingHandCursor);
    FWeb->setGeometry(30, 160, kWidth - 60, 20);
    FWeb->installEventFilter(this);

    auto *phone = new QLabel(VrInfo::Telephone.toString(), this);
    phone->setGeometry(30, 184, kWidth - 60, 20);
    phone->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *legal = new QLabel(VrInfo::LegalNotice.toString() + QStringLiteral("  ") + VrInfo::Company.toString(), this);
    legal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width leaves 30 pixels free at the right: 10 + (460 - 40) ends at 430.
    legal->setGeometry(10, kHeight - 34, kWidth - 10 - 30, 20);
    legal->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Centres on the area left free by task bars. With 1920 x 1040 free at the origin, the centre
    // (959, 519) less (229, 129) puts the corner at (730, 390). Without a screen the position is
    // left alone.
    if (QScreen *screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmAbout::paintEvent(QPaintEvent *)
{
    // The picture: a band in the program's colours over a light page.
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf6, 0xf7, 0xfa));
    QLinearGradient band(0, 0, width(), 0);
    band.setColorAt(0, QColor(0xe8, 0x6a, 0x10));
    band.setColorAt(1, QColor(0xf4, 0xa2, 0x3c));
    // The band must reach below the white title and version labels, which end at 106; the labels
    // from 160 down lie on the light page.
    p.fillRect(QRect(0, 0, width(), 130), band);
    p.setPen(QColor(0xc8, 0xcc, 0xd4));
    // A one-pixel outline covers one pixel more than its rectangle each way, so without the
    // adjustment the right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmAbout::mousePressEvent(QMouseEvent *Event)
{
    QDialog::mousePressEvent(Event);
    accept();
}

bool TfrmAbout::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == FWeb)
            QDesktopServices::openUrl(QUrl(VrInfo::WebAddress.toString()));
        if (Watched == FWeb || Watched == FVersion) {
            accept();
            // The release is consumed here; everything else goes on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
