/*
 * Wraps event delivery so that exceptions end in an error box. notify passes each event through
 * CallShowingErrors, which gets its wording from UnexpectedErrorText.
 */
#include "unQsApplication.h"

#include "unMessageService.h"
#include "unQsError.h"

#include <exception>

TQsApplication::TQsApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString UnexpectedErrorText(const std::exception *error)
{
    // Casting a null pointer yields null, so a call without an exception object falls through to
    // the last text.
    if (const auto *qsError = dynamic_cast<const EQsError *>(error))
        return qsError->Message();
    if (error)
        return QStringLiteral("系统异常错误:") + QString::fromLocal8Bit(error->what());
    return QStringLiteral("系统异常错误:未指定系统异常对象!");
}

bool CallShowingErrors(const std::function<bool()> &call)
{
    try {
        return call();
    } catch (const std::exception &error) {
        ShowError(UnexpectedErrorText(&error));
    } catch (...) {
        ShowError(UnexpectedErrorText(nullptr));
    }
    return false;
}

bool TQsApplication::notify(QObject *receiver, QEvent *event)
{
    return CallShowingErrors([&] { return QApplication::notify(receiver, event); });
}
