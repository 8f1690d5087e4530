#pragma once

#include <QString>
#include <QStringList>

// The input methods of the desktop, as far as a program can learn them. A Linux desktop
// runs one input-method framework (fcitx, ibus, ...) for every program and announces it in
// QT_IM_MODULE, or in the "@im=" part of XMODIFIERS; which of its engines the user has
// chosen is the framework's own business.

// The framework's name ("fcitx", "ibus"); empty when none for composed (East Asian) text
// is configured (Qt's own "compose" module only combines dead keys).
QString DesktopInputMethodName();
// The input methods a user can be offered, in a fixed order: the framework, when there is
// one. The option "中文输入法" is filled from this list.
QStringList InstalledInputMethodNames();
