/*
 * Reads the framework's name from the environment afresh at each call, QT_IM_MODULE before
 * XMODIFIERS, and offers it as a list of at most one name.
 */
#include "unInputMethodNames.h"

#include <QByteArray>

QString DesktopInputMethodName()
{
    QString name = qEnvironmentVariable("QT_IM_MODULE").trimmed();
    if (name.isEmpty()) {
        const QString modifiers = qEnvironmentVariable("XMODIFIERS");
        const qsizetype at = modifiers.indexOf(QLatin1String("@im="));
        // "@im=fcitx@x=1" gives "fcitx": the four characters of "@im=" are skipped and the next
        // "@" ends the name.
        if (at >= 0)
            name = modifiers.mid(at + 4).section(QLatin1Char('@'), 0, 0).trimmed();
    }
    if (name.compare(QLatin1String("compose"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return QString();
    return name;
}

QStringList InstalledInputMethodNames()
{
    const QString name = DesktopInputMethodName();
    return name.isEmpty() ? QStringList() : QStringList{name};
}
