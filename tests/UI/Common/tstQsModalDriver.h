#pragma once

// Drives modal dialogs from a test: an action queued here runs on the next modal widget
// once the event loop shows it, so a test can answer a dialog that exec() is waiting on.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace QsTest {

// Runs Action(dialog) on the first modal widget other than Except that shows within five
// seconds; a dialog that never shows leaves nothing waiting. Action must close the dialog
// (accept, reject or a button click) or the exec() under test never returns.
inline void WhenModal(std::function<void(QWidget *)> Action, QWidget *Except = nullptr)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The poll is held by the timer that will run it next, and by nothing else: a poll whose
    // timer never ran (the test ended first) goes with that timer, and none is left behind.
    auto poll = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> self = poll;
    *poll = [Action, Except, clock, self] {
        const auto held = self.lock();
        if (!held)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != Except && modal->isVisible()) {
            Action(modal);
            return;
        }
        if (clock->elapsed() > 5000)
            return;
        QTimer::singleShot(5, [held] { (*held)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Types Text into Target key by key, as keyboard or input method would: each character
// is one key press with that text (QTest's key clicks know only ASCII keys).
inline void TypeText(QWidget *Target, const QString &Text)
{
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // A character beyond the basic plane is one key with both halves of its pair.
        const qsizetype length = Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString ch = Text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(Target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(Target, &release);
    }
}

template <class T>
T *Child(QWidget *Parent, const char *Name)
{
    return Parent ? Parent->findChild<T *>(QString::fromLatin1(Name)) : nullptr;
}

} // namespace QsTest
