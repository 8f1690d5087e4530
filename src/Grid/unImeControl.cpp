#include "unImeControl.h"

#include "unInputMethodNames.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QWidget>

namespace {

constexpr Qt::InputMethodHints ClosedHints = Qt::ImhLatinOnly | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText;

// Tells the framework about the change when the widget is the one it serves now.
void Announce(QWidget *widget)
{
    if (widget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

} // namespace

void TImeControl::Open(QWidget *Widget)
{
    if (!Widget)
        return;
    Widget->setInputMethodHints(Widget->inputMethodHints() & ~ClosedHints);
    // A read-only line edit takes no composed text: opening leaves it as it is.
    const auto *edit = qobject_cast<const QLineEdit *>(Widget);
    Widget->setAttribute(Qt::WA_InputMethodEnabled, !edit || !edit->isReadOnly());
    Announce(Widget);
}

void TImeControl::Close(QWidget *Widget)
{
    if (!Widget)
        return;
    if (Widget->hasFocus() && Widget->testAttribute(Qt::WA_InputMethodEnabled))
        QGuiApplication::inputMethod()->commit();
    Widget->setInputMethodHints(Widget->inputMethodHints() | ClosedHints);
    Widget->setAttribute(Qt::WA_InputMethodEnabled, false);
    Announce(Widget);
}

bool TImeControl::IsOpen(const QWidget *Widget)
{
    return Widget && Widget->testAttribute(Qt::WA_InputMethodEnabled)
        && !(Widget->inputMethodHints() & Qt::ImhLatinOnly);
}

QString TImeControl::ActiveName()
{
    return DesktopInputMethodName();
}
