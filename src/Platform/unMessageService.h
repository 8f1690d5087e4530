#pragma once

#include <QList>
#include <QString>

#include <functional>

// The one place where the program shows message boxes. Model code that must show a box
// calls the functions below; the user interface installs a service that shows real
// dialogs; tests install TScriptedMessageService, which answers from a script and records
// every box.

enum class TMsgKind { Information, Warning, Error, Confirmation };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore };

// Results keep the class library's numbering, which stored settings and callers compare.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

struct TMessageRequest
{
    TMsgKind Kind = TMsgKind::Information;
    QString Text;
    QString Title;          // empty: the standard title of the kind
    TMsgButtons Buttons = TMsgButtons::Ok;
    int DefaultResult = mrOk;
};

class IMessageService
{
public:
    virtual ~IMessageService() = default;
    virtual int Show(const TMessageRequest &request) = 0;
};

// The standard titles and button texts of the program's boxes.
QString MessageTitle(TMsgKind kind);          // "信息", "警告！", "错误！", "请确认"
QString ButtonText(TModalResult button);      // "确定(&Y)", "取消(&C)", "是(&Y)", "否(&N)", "中止(&A)", ...
QList<TModalResult> ButtonsOf(TMsgButtons buttons);

// The service in force; without one installed, boxes go to standard error and take
// their default answer.
IMessageService &MessageService();
// Installs a service (not owned); nullptr restores the default. Returns the previous one.
IMessageService *SetMessageService(IMessageService *service);

void ShowInformation(const QString &text);
void ShowWarning(const QString &text);
void ShowError(const QString &text);
// Yes/No confirmation (a box of the given kind); true for Yes.
bool ConfirmYesNo(const QString &text, bool defaultYes = true, TMsgKind kind = TMsgKind::Confirmation);
// Yes/No/Cancel confirmation; returns mrYes, mrNo or mrCancel.
int ConfirmYesNoCancel(const QString &text);
int ShowMessage(const TMessageRequest &request);
// A failure's message with its reason (when there is one) on the line below it.
QString MessageWithReason(const QString &Message, const QString &Reason);

// Answers boxes from a queue and records them all. Installs itself for its lifetime.
class TScriptedMessageService : public IMessageService
{
public:
    TScriptedMessageService();
    ~TScriptedMessageService() override;
    TScriptedMessageService(const TScriptedMessageService &) = delete;
    TScriptedMessageService &operator=(const TScriptedMessageService &) = delete;

    int Show(const TMessageRequest &request) override;

    // The next boxes are answered with these results, in order; past the queue every box
    // takes its default answer.
    void Answer(std::initializer_list<int> results);
    const QList<TMessageRequest> &Shown() const { return FShown; }
    QStringList Texts() const;
    void Clear() { FShown.clear(); }

    // Runs for every box before it is answered, where a real box runs its event loop: the
    // windows behind it paint and the idle updates read them then.
    std::function<void(const TMessageRequest &request)> WhileShown;

private:
    IMessageService *FPrevious;
    QList<TMessageRequest> FShown;
    QList<int> FAnswers;
};
