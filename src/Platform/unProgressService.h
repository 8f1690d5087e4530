#pragma once

#include <QString>

#include <functional>

// The shared progress window "提示信息" and its short-hand procedures. Every layer may
// report the progress of long work through the procedures below; the user interface
// installs the real window (a service), tests install TRecordingProgressService. Without
// a service installed every procedure does nothing and IsProgressShowing() is false.
//
// Positions and maxima are unsigned 16-bit values: the procedures clamp what they are
// given to 0..65535, and a position above the maximum shows a full bar.

class IProgressService
{
public:
    virtual ~IProgressService() = default;
    // Sets the message, the bar's maximum and position, shows the bar and the window.
    virtual void ShowMsgProgress(const QString &text, quint16 position, quint16 max) = 0;
    // Sets the message and the position (at most the bar's maximum), shows the window.
    virtual void ShowMsgText(const QString &text, quint16 position) = 0;
    virtual void HideMsg() = 0;
    virtual void SetMax(quint16 max) = 0;
    // Moves the bar on by delta and the "working" bar by one, then repaints.
    virtual void Step(int delta) = 0;
    virtual bool IsShowing() const = 0;
    // Enables or disables user input (only the focused modal form when there is one).
    virtual void EnableAppInput(bool enable) = 0;
    // Work that can be stopped offers the window's stop button while it runs; switching it
    // on forgets an earlier request.
    virtual void SetStoppable(bool stoppable) { (void)stoppable; }
    virtual bool StopRequested() const { return false; }
};

// The service in force, or nullptr.
IProgressService *ProgressService();
// Installs a service (not owned); nullptr removes it. Returns the previous one.
IProgressService *SetProgressService(IProgressService *service);

void ShowMsgProgress(const QString &text, qint64 position, qint64 max);
void ShowMsgText(const QString &text, qint64 position);
void HideMsg();
void EnableAppInput(bool enable);

// The window shows text with an empty bar of maximum 100.
void ShowProgress(const QString &text);
void SetProgressMax(qint64 max);
void StepProgress(int delta = 1);
bool IsProgressShowing();
void SetInputEnabled(bool enable);
// Offers or withdraws the progress window's stop button; whether the user pressed it.
void SetProgressStoppable(bool stoppable);
bool ProgressStopRequested();
void HideProgress();

// Hides the progress window and enables input again when it goes out of scope, so a long
// operation that throws leaves no window up and no input switched off.
class TProgressScope
{
public:
    explicit TProgressScope(const QString &text, qint64 max = 100, bool disableInput = true);
    ~TProgressScope();
    TProgressScope(const TProgressScope &) = delete;
    TProgressScope &operator=(const TProgressScope &) = delete;

private:
    bool FDisabledInput;
};

// Keeps the state a real window would have and counts the calls. Installs itself for its
// lifetime.
class TRecordingProgressService : public IProgressService
{
public:
    TRecordingProgressService();
    ~TRecordingProgressService() override;
    TRecordingProgressService(const TRecordingProgressService &) = delete;
    TRecordingProgressService &operator=(const TRecordingProgressService &) = delete;

    void ShowMsgProgress(const QString &text, quint16 position, quint16 max) override;
    void ShowMsgText(const QString &text, quint16 position) override;
    void HideMsg() override;
    void SetMax(quint16 max) override;
    void Step(int delta) override;
    bool IsShowing() const override { return FShowing; }
    void EnableAppInput(bool enable) override { FInputEnabled = enable; }
    void SetStoppable(bool stoppable) override
    {
        FStoppable = stoppable;
        if (stoppable)
            FStopRequested = false;
    }
    bool StopRequested() const override { return FStopRequested; }
    bool Stoppable() const { return FStoppable; }
    // What the user's press of the stop button does.
    void RequestStop() { FStopRequested = true; }
    // Called on every text the work shows (a test presses the stop button from here).
    std::function<void(const QString &text)> OnText;

    QString Text() const { return FText; }
    int Position() const { return FPosition; }
    int Max() const { return FMax; }
    int Steps() const { return FSteps; }
    bool InputEnabled() const { return FInputEnabled; }
    int TimesShown() const { return FTimesShown; }

private:
    IProgressService *FPrevious;
    QString FText;
    int FPosition = 0;
    int FMax = 100;
    int FSteps = 0;
    int FTimesShown = 0;
    bool FShowing = false;
    bool FInputEnabled = true;
    bool FStoppable = false;
    bool FStopRequested = false;
};
