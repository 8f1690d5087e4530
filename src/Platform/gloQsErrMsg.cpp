/*
 * Collects error messages in one process-wide queue and hands them as a batch to the installed
 * shower, or to standard error when there is none. RaiseErr builds a message from a table of
 * kinds, queues it through AddErrMsg and at once calls ShowErrMsgs, which copies the queue into a
 * batch, clears the queue and then shows the batch.
 */
#include "gloQsErrMsg.h"

#include "unQsError.h"

#include <cstdio>

namespace {
struct TErrQueue
{
    // Messages and Names run in parallel: entry i of one belongs to entry i of the other, so both
    // are appended to and cleared together.
    QStringList Messages;
    QStringList Names;
    bool Error = false;
};

// Built on first use, so it is ready even for a call made during static initialisation.
TErrQueue &Queue()
{
    static TErrQueue queue;
    return queue;
}

TErrMsgShower &Shower()
{
    static TErrMsgShower shower;
    return shower;
}

void ShowOnStdErr(const TErrMsgBatch &batch)
{
    std::fprintf(stderr, "%s\n", batch.Caption.toUtf8().constData());
    for (const QString &line : batch.Lines)
        std::fprintf(stderr, "  %s\n", line.toUtf8().constData());
}

// Kind is kept in capitals because RaiseErr compares it with the upper-cased argument.
struct TErrKind
{
    const char *Kind;
    const char *Name;
    const char *Caption;
};

// The kinds and what each queues; the message is built in RaiseErr.
constexpr TErrKind kErrKinds[] = {
    {"ERRSYSEXCEPT", "ErrSysExcept", "系统异常错误:"},
    {"ERREXCEPT", "ErrExcept", "异常错误:"},
    {"ERRINPUT", "ErrInput", "输入错误:"},
    {"ERRCHARACTER", "ErrCharacter", "不能含不合法字符。"},
    {"ERRPASSWORD", "ErrPassWord", "密码错误:"},
    {"ERRQUERY", "ErrQuery", "查找错误:"},
};
} // namespace

TErrMsgShower SetErrMsgShower(TErrMsgShower shower)
{
    TErrMsgShower previous = Shower();
    Shower() = std::move(shower);
    return previous;
}

void AddErrMsg(const QString &name, const QString &message)
{
    TErrQueue &queue = Queue();
    // Only the text is compared: a repeat under another name is dropped and the first name stays.
    if (!queue.Messages.contains(message)) {
        queue.Messages.append(message);
        queue.Names.append(name);
    }
    queue.Error = true;
}

void ClearErrMsgs()
{
    TErrQueue &queue = Queue();
    queue.Messages.clear();
    queue.Names.clear();
    queue.Error = false;
}

QStringList QueuedErrMsgs()
{
    return Queue().Messages;
}

bool ErrMsgFlag()
{
    return Queue().Error;
}

void ShowErrMsgs(const QString &caption)
{
    const TErrMsgShower &shower = Shower();
    // Returning here keeps the queue, so messages raised while the window is up wait for a later
    // call.
    if (shower.IsVisible && shower.IsVisible())
        return;
    TErrQueue &queue = Queue();
    TErrMsgBatch batch;
    batch.IsError = queue.Error;
    const bool blank = caption.trimmed().isEmpty();
    batch.Caption = blank ? QString(queue.Error ? "错误信息" : "系统信息") : caption;
    for (qsizetype i = 0; i < queue.Messages.size(); ++i)
        batch.Lines.append("【" + queue.Names.at(i) + "】" + queue.Messages.at(i));
    if (!batch.Lines.isEmpty() || batch.IsError) {
        // The queue is emptied before the window runs, so a message raised while it is up
        // starts a queue of its own instead of being lost with this one.
        ClearErrMsgs();
        try {
            if (shower.Show)
                shower.Show(batch);
            else
                ShowOnStdErr(batch);
        } catch (...) {
            // An exception from the shower stops here, so reporting an error does not raise
            // another; the local batch still has the lines although the queue is empty.
            ShowOnStdErr(batch);
        }
        return;
    }
    ClearErrMsgs();
}

// An unknown kind matches no table entry, so name, caption and message stay empty and ShowErrMsgs
// falls back to its default caption.
void RaiseErr(const QString &kind, const QString &text, const QString &extra,
              const std::exception *exception)
{
    const QString upper = kind.toUpper();
    QString name;
    QString caption;
    QString message;
    for (const TErrKind &entry : kErrKinds) {
        if (upper != QLatin1String(entry.Kind))
            continue;
        name = QString::fromUtf8(entry.Name);
        caption = QString::fromUtf8(entry.Caption);
        if (upper == "ERRSYSEXCEPT") {
            QString detail;
            if (!exception)
                detail = "未指定系统异常对象!";
            else if (const auto *qsError = dynamic_cast<const EQsError *>(exception))
                detail = qsError->Message();
            else
                detail = QString::fromUtf8(exception->what());
            message = caption + text + detail;
        } else if (upper == "ERRCHARACTER") {
            // Here the text comes before the caption: "名称" with extra "/" gives "名称不能含不合法字符。/".
            // The other kinds ignore extra.
            message = text + caption + extra;
        } else {
            message = caption + text;
        }
        break;
    }
    AddErrMsg(name, message);
    // Messages queued earlier are shown in the same batch, under this kind's caption.
    ShowErrMsgs(caption);
}
