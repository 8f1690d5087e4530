#pragma once

// The end of a desktop session: the session manager, a logout or a kill without options
// sends SIGTERM, a terminal Ctrl+C SIGINT. Libraries the program loads (the database
// engine among them) put handlers of their own on both, which keep the program up; so the
// program blocks both before any thread starts and reads them through a signalfd on its
// event loop, where whatever handler a library installs later never sees them.

#include <QObject>

#include <functional>

class QSocketNotifier;

// Blocks SIGTERM and SIGINT in the calling thread; threads started later inherit it. The
// entry calls it first of all.
void BlockSessionSignals();

// Reads SIGTERM and SIGINT on the event loop of the thread that makes it (blocking them
// there); OnSignal runs there once for each. A thread that does not block them still
// hands them over, through a handler of its own.
class TQsSessionSignals : public QObject
{
public:
    explicit TQsSessionSignals(std::function<void(int Signal)> OnSignal, QObject *Parent = nullptr);
    ~TQsSessionSignals() override;

private:
    void Read(int Handle, bool FromPipe);

    std::function<void(int)> FOnSignal;
    int FSignalFd = -1;
    QSocketNotifier *FSignalNotifier = nullptr;
    QSocketNotifier *FPipeNotifier = nullptr;
};
