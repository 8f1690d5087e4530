/*
 * Turns SIGTERM and SIGINT into calls of a callback made from the event loop, outside any signal
 * handler. A blocked signal stays pending and is read from the signalfd; one delivered to an
 * unblocked thread runs HandOver, which sends its number through a pipe. A notifier on either
 * descriptor leads to Read. The pipe and the handlers are shared by the whole process, the
 * signalfd belongs to one object.
 */
#include "unSessionSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The write end a handler of a thread that does not block the signals writes to.
int PipeEnds[2] = {-1, -1};

sigset_t SessionSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

void HandOver(int Signal)
{
    // The interrupted code may be about to look at errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(Signal);
    if (PipeEnds[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(PipeEnds[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

void BlockSessionSignals()
{
    const sigset_t set = SessionSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TQsSessionSignals::TQsSessionSignals(std::function<void(int Signal)> OnSignal, QObject *Parent)
    : QObject(Parent)
    , FOnSignal(std::move(OnSignal))
{
    // A signalfd receives only signals that stay pending, so they must be blocked first.
    BlockSessionSignals();
    const sigset_t set = SessionSignalSet();
    FSignalFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FSignalFd >= 0) {
        FSignalNotifier = new QSocketNotifier(FSignalFd, QSocketNotifier::Read, this);
        connect(FSignalNotifier, &QSocketNotifier::activated, this, [this] { Read(FSignalFd, false); });
    }
    // Made once per process, and before the handlers that write to it; a later object reuses it.
    if (PipeEnds[0] < 0 && ::pipe2(PipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction action = {};
        action.sa_handler = HandOver;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    if (PipeEnds[0] >= 0) {
        FPipeNotifier = new QSocketNotifier(PipeEnds[0], QSocketNotifier::Read, this);
        connect(FPipeNotifier, &QSocketNotifier::activated, this, [this] { Read(PipeEnds[0], true); });
    }
}

TQsSessionSignals::~TQsSessionSignals()
{
    if (FSignalFd >= 0)
        ::close(FSignalFd);
}

void TQsSessionSignals::Read(int Handle, bool FromPipe)
{
    // One activation may stand for several signals: reads until the non-blocking descriptor is
    // empty.
    for (;;) {
        int signal = 0;
        if (FromPipe) {
            unsigned char byte = 0;
            if (::read(Handle, &byte, 1) != 1)
                return;
            signal = byte;
        } else {
            signalfd_siginfo info = {};
            if (::read(Handle, &info, sizeof info) != ssize_t(sizeof info))
                return;
            signal = int(info.ssi_signo);
        }
        if (FOnSignal)
            FOnSignal(signal);
    }
}
