#include "fmMsg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Painting on every step would cost more than the steps of a fast operation; a glance a
// few dozen times a second is what the eye needs.
constexpr qint64 kRepaintEveryMs = 40;

bool IsInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
} // namespace

TfrmMsg::TfrmMsg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("提示信息"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(380, 122);

    LabMsg = new QLabel(this);
    LabMsg->setTextFormat(Qt::PlainText);
    LabMsg->setObjectName(QStringLiteral("LabMsg"));
    LabMsg->setWordWrap(true);
    LabMsg->setStyleSheet(QStringLiteral("color: #008080;"));
    LabMsg->setMinimumHeight(34);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(16);
    ProgressBar1->hide();

    pbWorking = new QProgressBar(this);
    pbWorking->setObjectName(QStringLiteral("pbWorking"));
    pbWorking->setRange(0, WorkingMax);
    pbWorking->setTextVisible(false);
    pbWorking->setFixedSize(120, 8);
    pbWorking->setValue(0);

    lblClose = new QLabel(this);
    lblClose->setObjectName(QStringLiteral("lblClose"));
    lblClose->setText(QStringLiteral("<a href=\"close\" style=\"color:#ff0000; text-decoration:underline;\">关掉这个窗体</a>"));
    lblClose->setToolTip(QStringLiteral("点击这里关掉这个信息窗体"));
    lblClose->setCursor(Qt::PointingHandCursor);
    connect(lblClose, &QLabel::linkActivated, this, [this] { hide(); });

    btnStop = new QPushButton(QStringLiteral("停止"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setFocusPolicy(Qt::NoFocus);
    btnStop->hide();
    connect(btnStop, &QPushButton::clicked, this, [this] {
        FStopRequested = true;
        LabMsg->setText(QStringLiteral("正在停止，请稍候...."));
        btnStop->setEnabled(false);
    });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(pbWorking, 0, Qt::AlignVCenter);
    bottom->addStretch();
    bottom->addWidget(btnStop);
    bottom->addWidget(lblClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 8);
    layout->addWidget(LabMsg);
    layout->addWidget(ProgressBar1);
    layout->addLayout(bottom);

    tmrWorking = new QTimer(this);
    tmrWorking->setObjectName(QStringLiteral("tmrWorking"));
    tmrWorking->setInterval(500);
    connect(tmrWorking, &QTimer::timeout, this, [this] {
        AdvanceWorking();
        repaint();
    });
}

TfrmMsg::~TfrmMsg()
{
    EnableAppInput(true);
    if (FInstalled && ProgressService() == this)
        SetProgressService(nullptr);
}

void TfrmMsg::Install()
{
    SetProgressService(this);
    FInstalled = true;
}

void TfrmMsg::CentreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void TfrmMsg::ShowAndPaint(bool force)
{
    if (!isVisible()) {
        CentreOnScreen();
        FActiveBefore = QApplication::activeWindow();
        show();
        force = true;
    }
    if (force || !FLastPaint.isValid() || FLastPaint.elapsed() >= kRepaintEveryMs) {
        repaint();
        FLastPaint.restart();
    }
    if (!tmrWorking->isActive())
        tmrWorking->start();
}

void TfrmMsg::ShowMsgProgress(const QString &text, quint16 position, quint16 max)
{
    LabMsg->setText(text);
    ProgressBar1->setMaximum(max);
    ProgressBar1->show();
    ProgressBar1->setValue(std::min(position, max));
    ShowAndPaint(true);
}

void TfrmMsg::ShowMsgText(const QString &text, quint16 position)
{
    LabMsg->setText(text);
    ProgressBar1->show();
    ProgressBar1->setValue(std::min<int>(position, ProgressBar1->maximum()));
    ShowAndPaint(true);
}

void TfrmMsg::SetStoppable(bool stoppable)
{
    if (stoppable)
        FStopRequested = false;
    btnStop->setEnabled(true);
    btnStop->setVisible(stoppable);
    // Above a modal window the button can only be pressed when this window is modal too;
    // the windows below take no input during the work anyway. Modality changes only while
    // the window is hidden.
    if (!isVisible())
        setWindowModality(stoppable ? Qt::ApplicationModal : Qt::NonModal);
}

void TfrmMsg::HideMsg()
{
    tmrWorking->stop();
    hide();
}

bool TfrmMsg::event(QEvent *event)
{
    // The window never keeps the keyboard: a window system that activates it anyway (on
    // its show, or late, after it is gone) gives it back to the window the work was started
    // from, so that the user types on there.
    if (event->type() == QEvent::WindowActivate && FActiveBefore && FActiveBefore != this
        && FActiveBefore->isVisible())
        FActiveBefore->activateWindow();
    return QDialog::event(event);
}

void TfrmMsg::SetMax(quint16 max)
{
    ProgressBar1->setMaximum(max);
}

void TfrmMsg::Step(int delta)
{
    ProgressBar1->setValue(std::clamp(ProgressBar1->value() + delta, ProgressBar1->minimum(), ProgressBar1->maximum()));
    AdvanceWorking();
    if (isVisible())
        ShowAndPaint(false);
}

bool TfrmMsg::IsShowing() const
{
    return isVisible();
}

void TfrmMsg::AdvanceWorking()
{
    const int next = pbWorking->value() + 1;
    pbWorking->setValue(next >= pbWorking->maximum() ? pbWorking->minimum() : next);
}

void TfrmMsg::EnableAppInput(bool enable)
{
    if (enable == FInputEnabled)
        return;
    FInputEnabled = enable;
    // A modal form that does the work is blocked like every other window.
    FModalAtDisable = enable ? nullptr : QApplication::activeModalWidget();
    if (!qApp)
        return;
    if (enable)
        qApp->removeEventFilter(this);
    else
        qApp->installEventFilter(this);
}

bool TfrmMsg::eventFilter(QObject *watched, QEvent *event)
{
    // Esc anywhere stops stoppable work, as the stop button does.
    if (btnStop->isVisible() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        btnStop->click();
        return true;
    }
    if (!FInputEnabled && IsInputEvent(event->type())) {
        // Input reaches a widget through the application, so every widget is seen here. A
        // box that the work itself shows (a question, a failure) must be answerable.
        const auto *widget = qobject_cast<QWidget *>(watched);
        const QWidget *modal = QApplication::activeModalWidget();
        const bool newBox = modal && modal != FModalAtDisable && widget && widget->window() == modal;
        if (widget && widget->window() != this && !newBox)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMsg::closeEvent(QCloseEvent *event)
{
    event->ignore();
    HideMsg();
}

void TfrmMsg::hideEvent(QHideEvent *event)
{
    tmrWorking->stop();
    QDialog::hideEvent(event);
}
