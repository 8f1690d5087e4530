#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// The error collector: messages are queued (each text once) and shown together in one
// modal window. The queue and its rules live here; the user interface installs the window
// that shows a batch (SetErrMsgShower); without one a batch goes to standard error. It
// never raises.

struct TErrMsgBatch
{
    QString Caption;        // "错误信息" / "系统信息" when the caller gave none
    bool IsError = false;   // the error icon, else the information icon
    QStringList Lines;      // "【" + name + "】" + message, in queue order
};

// Shows one batch modally. IsVisible tells whether the window is up already: a batch is
// shown only while it is not.
struct TErrMsgShower
{
    std::function<void(const TErrMsgBatch &)> Show;
    std::function<bool()> IsVisible;
};

// Installs the shower; an empty one restores standard error. Returns the previous one.
TErrMsgShower SetErrMsgShower(TErrMsgShower shower);

// Appends the message and its name unless the message is queued already; in any case the
// error flag is set.
void AddErrMsg(const QString &name, const QString &message);
// Shows the queue under the caption (see TErrMsgBatch) when it holds lines or the error
// flag is set, then empties it and clears the flag. Does nothing while the window is up.
void ShowErrMsgs(const QString &caption);
void ClearErrMsgs();
// The queue as it stands (tests, and the window's "save as").
QStringList QueuedErrMsgs();
bool ErrMsgFlag();

// Queues the message of an error kind ("ErrSysExcept", "ErrExcept", "ErrInput",
// "ErrCharacter", "ErrPassWord", "ErrQuery"; compared without regard to case) and shows
// the queue under the kind's caption. An unknown kind queues an empty line.
void RaiseErr(const QString &kind, const QString &text, const QString &extra = QString(),
              const std::exception *exception = nullptr);
