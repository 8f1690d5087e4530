/*
 * Sizes a window so that client area plus frame covers the available area of its screen, and keeps
 * it so as the frame changes. FillScreenWithFrame does the first fit from the best frame known,
 * and a watcher object owned by the window repeats it from show, move and resize events when the
 * measured margins differ from those last used.
 */
#include "unQsScreenFill.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace {

QMargins FrameOf(const QWidget *Window)
{
    const QRect frame = Window->frameGeometry();
    const QRect client = Window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Fits its window again whenever the window's frame changes.
class TFrameWatch : public QObject
{
public:
    explicit TFrameWatch(QWidget *Window) : QObject(Window), FWindow(Window)
    {
        setObjectName(QStringLiteral("QsFrameWatch"));
        Window->installEventFilter(this);
    }

    void Fit(const QMargins &Frame)
    {
        // Stored before the window is touched: resize and move can re-enter eventFilter, which
        // then finds the same margins and stops instead of fitting again.
        FFitted = Frame;
        const QScreen *screen = FWindow->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // With a free area of 1920x1040 and margins 1, 30, 1, 1, the client becomes 1918x1009.
        const QRect free = screen->availableGeometry();
        // The size is the client's, the place the frame's.
        FWindow->resize(free.size().shrunkBy(Frame));
        FWindow->move(free.topLeft());
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            if (Watched == FWindow && FWindow->isVisible()) {
                const QMargins frame = FrameOf(FWindow);
                if (frame != FFitted)
                    Fit(frame);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *FWindow;
    QMargins FFitted;
};

} // namespace

void FillScreenWithFrame(QWidget *Window)
{
    if (!Window)
        return;
    // The watcher class has no Q_OBJECT, so it is found by object name and then cast; a repeated
    // call reuses it rather than installing a second filter.
    auto *watch = dynamic_cast<TFrameWatch *>(
        Window->findChild<QObject *>(QStringLiteral("QsFrameWatch"), Qt::FindDirectChildrenOnly));
    if (!watch)
        watch = new TFrameWatch(Window);
    // Before the first show: the frame of the window this one belongs to, when it has one.
    QMargins frame = FrameOf(Window);
    if (!Window->isVisible())
        if (const QWidget *owner = Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
            owner && owner->isVisible())
            frame = FrameOf(owner);
    watch->Fit(frame);
}
