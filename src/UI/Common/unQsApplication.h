#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object of the programs. No exception crosses the event loop: one that
// escapes an event handler is caught here and shown in an error box, and the program goes
// on (what the crash reporter of a Windows build would have shown).
class TQsApplication : public QApplication
{
    Q_OBJECT

public:
    TQsApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The text of the box for an exception that reached the event loop.
QString UnexpectedErrorText(const std::exception *error);
// Runs Call; an exception it raises is shown in an error box, and the answer is false.
bool CallShowingErrors(const std::function<bool()> &call);
