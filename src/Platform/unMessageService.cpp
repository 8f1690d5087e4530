/*
 * Routes each message request to the one service in force and returns its answer. The helpers for
 * notices and questions build a request and pass it through ShowMessage, which looks the service
 * up at each call, so a replacement takes effect with the next message. Until one is set, requests
 * are printed to stderr and answered with their default. TScriptedMessageService puts itself in
 * force for its lifetime, records the requests and answers from a queue. The pointer to the
 * service in force is a plain global, with no lock.
 */
#include "unMessageService.h"

#include <QStringList>

#include <cstdio>

namespace {

class TStderrMessageService : public IMessageService
{
public:
    int Show(const TMessageRequest &request) override
    {
        const QString title = request.Title.isEmpty() ? MessageTitle(request.Kind) : request.Title;
        std::fprintf(stderr, "[%s] %s\n", title.toUtf8().constData(), request.Text.toUtf8().constData());
        return request.DefaultResult;
    }
};

TStderrMessageService g_stderrService;
IMessageService *g_service = nullptr;

} // namespace

QString MessageTitle(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Information: return QStringLiteral("信息");
    case TMsgKind::Warning: return QStringLiteral("警告！");
    case TMsgKind::Error: return QStringLiteral("错误！");
    case TMsgKind::Confirmation: return QStringLiteral("请确认");
    }
    return QString();
}

QString ButtonText(TModalResult button)
{
    switch (button) {
    case mrOk: return QStringLiteral("确定(&Y)");
    case mrCancel: return QStringLiteral("取消(&C)");
    case mrYes: return QStringLiteral("是(&Y)");
    case mrNo: return QStringLiteral("否(&N)");
    case mrAbort: return QStringLiteral("中止(&A)");
    case mrRetry: return QStringLiteral("重试(&R)");
    case mrIgnore: return QStringLiteral("忽略(&I)");
    case mrNone: break;
    }
    return QString();
}

QList<TModalResult> ButtonsOf(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::Ok: return {mrOk};
    case TMsgButtons::OkCancel: return {mrOk, mrCancel};
    case TMsgButtons::YesNo: return {mrYes, mrNo};
    case TMsgButtons::YesNoCancel: return {mrYes, mrNo, mrCancel};
    case TMsgButtons::AbortRetryIgnore: return {mrAbort, mrRetry, mrIgnore};
    }
    return {mrOk};
}

IMessageService &MessageService()
{
    return g_service ? *g_service : static_cast<IMessageService &>(g_stderrService);
}

// Nothing here deletes service, so it must outlive its time in force. Null brings the stderr
// service back, and a null result means that one was in force, so the result can be passed back as
// it is.
IMessageService *SetMessageService(IMessageService *service)
{
    IMessageService *previous = g_service;
    g_service = service;
    return previous;
}

int ShowMessage(const TMessageRequest &request)
{
    return MessageService().Show(request);
}

void ShowInformation(const QString &text)
{
    ShowMessage({TMsgKind::Information, text, QString(), TMsgButtons::Ok, mrOk});
}

void ShowWarning(const QString &text)
{
    ShowMessage({TMsgKind::Warning, text, QString(), TMsgButtons::Ok, mrOk});
}

void ShowError(const QString &text)
{
    ShowMessage({TMsgKind::Error, text, QString(), TMsgButtons::Ok, mrOk});
}

QString MessageWithReason(const QString &Message, const QString &Reason)
{
    return Reason.isEmpty() ? Message : Message + QLatin1Char('\n') + Reason;
}

bool ConfirmYesNo(const QString &text, bool defaultYes, TMsgKind kind)
{
    // Any result but mrYes, mrCancel included, counts as no.
    return ShowMessage({kind, text, QString(), TMsgButtons::YesNo, defaultYes ? mrYes : mrNo}) == mrYes;
}

int ConfirmYesNoCancel(const QString &text)
{
    return ShowMessage({TMsgKind::Confirmation, text, QString(), TMsgButtons::YesNoCancel, mrYes});
}

TScriptedMessageService::TScriptedMessageService() : FPrevious(SetMessageService(this)) {}

TScriptedMessageService::~TScriptedMessageService()
{
    // Puts back the service found at construction, whatever is in force by now, so nested
    // instances must be destroyed in reverse order.
    SetMessageService(FPrevious);
}

int TScriptedMessageService::Show(const TMessageRequest &request)
{
    // Recorded before WhileShown runs, so the callback already finds this request in Texts().
    FShown.append(request);
    if (WhileShown)
        WhileShown(request);
    // Read after WhileShown, so an answer the callback adds can serve this same request. After
    // Answer({mrNo}) the first request gets mrNo, the second its own default.
    if (!FAnswers.isEmpty())
        return FAnswers.takeFirst();
    return request.DefaultResult;
}

void TScriptedMessageService::Answer(std::initializer_list<int> results)
{
    for (int r : results)
        FAnswers.append(r);
}

QStringList TScriptedMessageService::Texts() const
{
    QStringList list;
    for (const TMessageRequest &r : FShown)
        list.append(r.Text);
    return list;
}
