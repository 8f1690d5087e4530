#pragma once

#include <QString>

class QWidget;

// Opens and closes the input method for one widget.
//
// A Linux desktop has no keyboard layouts to pick an input method by: one input-method
// framework (fcitx, ibus, ...) serves every widget that takes input-method events, and it
// follows the widget's input-method hints. Opening a widget lets the framework compose
// text for it; closing takes the widget out of its reach, so keys arrive as they are
// typed, and asks for Latin input. Text still being composed when a focused widget is
// closed is committed first, never dropped.
class TImeControl
{
public:
    static void Open(QWidget *Widget);
    static void Close(QWidget *Widget);
    static bool IsOpen(const QWidget *Widget);

    // The name of the input-method framework in use ("fcitx", "ibus"), as the desktop
    // announces it (QT_IM_MODULE, else the "@im=" part of XMODIFIERS); empty without one.
    // It stands for the active input method: the framework does not tell which of its
    // engines the user has chosen.
    static QString ActiveName();
    // There is no system default apart from the framework itself.
    static QString DefaultName() { return ActiveName(); }
    // True when an input-method framework for composed (East Asian) text is configured.
    static bool Available() { return !ActiveName().isEmpty(); }
};
