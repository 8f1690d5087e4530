/*
 * Passes progress reports on to one process-wide service pointer, narrowing 64-bit positions and
 * maxima to 16 bits on the way. TProgressScope brackets a piece of work: its constructor switches
 * input off if asked, then shows the window, and its destructor undoes this in reverse. The
 * recording service swaps itself into the same pointer and later restores the earlier one, so
 * nested recorders must end in reverse order.
 */
#include "unProgressService.h"

#include <algorithm>

namespace {
IProgressService *g_service = nullptr;

quint16 Clamp16(qint64 value)
{
    // Clamped before the cast, which would wrap: 70000 becomes 65535, not 4464.
    return static_cast<quint16>(std::clamp<qint64>(value, 0, 65535));
}
} // namespace

IProgressService *ProgressService()
{
    return g_service;
}

IProgressService *SetProgressService(IProgressService *service)
{
    IProgressService *previous = g_service;
    g_service = service;
    return previous;
}

void ShowMsgProgress(const QString &text, qint64 position, qint64 max)
{
    if (g_service)
        g_service->ShowMsgProgress(text, Clamp16(position), Clamp16(max));
}

void ShowMsgText(const QString &text, qint64 position)
{
    if (g_service)
        g_service->ShowMsgText(text, Clamp16(position));
}

void HideMsg()
{
    if (g_service)
        g_service->HideMsg();
}

void EnableAppInput(bool enable)
{
    if (g_service)
        g_service->EnableAppInput(enable);
}

void ShowProgress(const QString &text)
{
    ShowMsgProgress(text, 0, 100);
    ShowMsgText(text, 1);
    ShowMsgText(text, 0);
}

void SetProgressMax(qint64 max)
{
    if (g_service)
        g_service->SetMax(Clamp16(max));
}

void StepProgress(int delta)
{
    if (g_service)
        g_service->Step(delta);
}

bool IsProgressShowing()
{
    return g_service && g_service->IsShowing();
}

void SetInputEnabled(bool enable)
{
    EnableAppInput(enable);
}

void SetProgressStoppable(bool stoppable)
{
    if (g_service)
        g_service->SetStoppable(stoppable);
}

bool ProgressStopRequested()
{
    return g_service && g_service->StopRequested();
}

void HideProgress()
{
    HideMsg();
}

TProgressScope::TProgressScope(const QString &text, qint64 max, bool disableInput)
    : FDisabledInput(disableInput)
{
    if (FDisabledInput)
        SetInputEnabled(false);
    ShowProgress(text);
    // Must follow ShowProgress, which sets the maximum to 100.
    SetProgressMax(max);
}

TProgressScope::~TProgressScope()
{
    HideProgress();
    if (FDisabledInput)
        SetInputEnabled(true);
}

TRecordingProgressService::TRecordingProgressService()
    : FPrevious(SetProgressService(this))
{
}

TRecordingProgressService::~TRecordingProgressService()
{
    SetProgressService(FPrevious);
}

void TRecordingProgressService::ShowMsgProgress(const QString &text, quint16 position, quint16 max)
{
    FText = text;
    FMax = max;
    FPosition = std::min<int>(position, max);
    // Counts changes from hidden to shown, so the three calls of one ShowProgress add one at most.
    if (!FShowing)
        ++FTimesShown;
    FShowing = true;
}

void TRecordingProgressService::ShowMsgText(const QString &text, quint16 position)
{
    FText = text;
    FPosition = std::min<int>(position, FMax);
    if (!FShowing)
        ++FTimesShown;
    FShowing = true;
    // Called last, so the callback sees the new state; ShowProgress triggers it twice.
    if (OnText)
        OnText(text);
}

void TRecordingProgressService::HideMsg()
{
    FShowing = false;
}

void TRecordingProgressService::SetMax(quint16 max)
{
    FMax = max;
    // Position 80 drops to 50 when the maximum becomes 50.
    FPosition = std::min(FPosition, FMax);
}

void TRecordingProgressService::Step(int delta)
{
    // At 95 of 100, a step of 10 stops at 100, and FSteps still grows by one.
    FPosition = std::clamp(FPosition + delta, 0, FMax);
    ++FSteps;
}
