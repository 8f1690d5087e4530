#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

// The timers of the main window (auto-save, auto-backup) run on a clock that tests can
// replace: the program's clock is Qt's timers, a test's clock is moved on by hand and
// fires what is due, in order, without waiting.
class IQsTimer
{
public:
    virtual ~IQsTimer() = default;
    // Milliseconds; 0 or less means the timer is off whatever Start says (a zero interval
    // never ticks, it does not tick all the time).
    virtual void SetInterval(qint64 ms) = 0;
    virtual qint64 Interval() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Started, with an interval above 0.
    virtual bool IsActive() const = 0;
};

class IQsClock
{
public:
    virtual ~IQsClock() = default;
    virtual std::unique_ptr<IQsTimer> CreateTimer(std::function<void()> onTick) = 0;
};

// Minutes of a setting as timer milliseconds, computed in 64 bits; a negative value is off.
qint64 MinutesToMs(qint64 minutes);

// Qt's timers. An interval past what a Qt timer holds (about 24.8 days) is held at that.
class TQtClock : public IQsClock
{
public:
    std::unique_ptr<IQsTimer> CreateTimer(std::function<void()> onTick) override;
};

// The program's clock, alive for the whole run.
IQsClock &ProgramClock();

// A clock for tests: Advance moves its time on and fires every started timer whose tick
// falls due, each as often as it is due, in time order.
class TManualClock : public IQsClock
{
public:
    std::unique_ptr<IQsTimer> CreateTimer(std::function<void()> onTick) override;
    void Advance(qint64 ms);
    qint64 Now() const { return FNow; }

private:
    class TTimer;
    friend class TTimer;
    std::vector<TTimer *> FTimers;
    qint64 FNow = 0;
};
