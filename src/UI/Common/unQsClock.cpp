/*
 * Provides timers behind one interface with two sources of time. The program clock hands out
 * timers driven by Qt's event loop, while the manual clock moves only when Advance is called and
 * runs the due ticks inside that call. In both, a timer is active only when it is started and its
 * interval is above zero.
 */
#include "unQsClock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

qint64 MinutesToMs(qint64 minutes)
{
    if (minutes <= 0)
        return 0;
    // Minutes beyond a hundred years are a typing error; holding them keeps the product
    // within 64 bits.
    constexpr qint64 maxMinutes = 100LL * 366 * 24 * 60;
    // 5 minutes give 300000 ms.
    return std::min(minutes, maxMinutes) * 60000;
}

namespace {

class TQtTimer : public IQsTimer
{
public:
    explicit TQtTimer(std::function<void()> onTick)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [tick = std::move(onTick)] { tick(); });
    }
    void SetInterval(qint64 ms) override
    {
        FInterval = ms;
        if (ms <= 0)
            FTimer.stop();
        else
            FTimer.setInterval(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
        // Covers a timer started while its interval was zero, or halted by a zero interval: a
        // positive interval sets it running without another Start.
        if (FStarted && ms > 0 && !FTimer.isActive())
            FTimer.start();
    }
    qint64 Interval() const override { return FInterval; }
    void Start() override
    {
        FStarted = true;
        if (FInterval > 0)
            FTimer.start();
    }
    void Stop() override
    {
        FStarted = false;
        FTimer.stop();
    }
    bool IsActive() const override { return FStarted && FInterval > 0; }

private:
    QTimer FTimer;
    qint64 FInterval = 0;
    bool FStarted = false;
};

} // namespace

std::unique_ptr<IQsTimer> TQtClock::CreateTimer(std::function<void()> onTick)
{
    return std::make_unique<TQtTimer>(std::move(onTick));
}

IQsClock &ProgramClock()
{
    static TQtClock clock;
    return clock;
}

class TManualClock::TTimer : public IQsTimer
{
public:
    TTimer(TManualClock &clock, std::function<void()> onTick) : FClock(clock), FOnTick(std::move(onTick))
    {
        // The clock keeps a plain pointer that the destructor removes, so the clock must outlive
        // its timers.
        FClock.FTimers.push_back(this);
    }
    ~TTimer() override { std::erase(FClock.FTimers, this); }
    void SetInterval(qint64 ms) override
    {
        FInterval = ms;
        // A new interval counts from the current manual time, not from the previous tick.
        FDue = FClock.FNow + ms;
    }
    qint64 Interval() const override { return FInterval; }
    void Start() override
    {
        FStarted = true;
        FDue = FClock.FNow + FInterval;
    }
    void Stop() override { FStarted = false; }
    bool IsActive() const override { return FStarted && FInterval > 0; }

    TManualClock &FClock;
    std::function<void()> FOnTick;
    qint64 FInterval = 0;
    qint64 FDue = 0;
    bool FStarted = false;
};

std::unique_ptr<IQsTimer> TManualClock::CreateTimer(std::function<void()> onTick)
{
    return std::make_unique<TTimer>(*this, std::move(onTick));
}

void TManualClock::Advance(qint64 ms)
{
    const qint64 end = FNow + std::max<qint64>(ms, 0);
    for (;;) {
        // The earliest tick that falls due; a tick may stop, restart or free timers.
        TTimer *next = nullptr;
        // The strict comparison lets the timer created first win when two are due at the same
        // time.
        for (TTimer *timer : FTimers)
            if (timer->IsActive() && timer->FDue <= end && (!next || timer->FDue < next->FDue))
                next = timer;
        if (!next)
            break;
        FNow = next->FDue;
        // The next due time is set before the callback, so a restart or new interval made there
        // isn't overwritten. With an interval of 10 started at 0, Advance(25) ticks at 10 and 20,
        // ends at 25 and leaves 30 due.
        next->FDue = FNow + next->FInterval;
        next->FOnTick();
    }
    FNow = end;
}
