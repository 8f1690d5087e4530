/*
 * Sends each request for a line of text through one replaceable service and checks the answers
 * that become file names. InputFileName goes round with the service in force until an answer
 * passes or the box is cancelled. A scripted service installs itself when made and puts the one
 * before it back when it goes, so nested ones must end in reverse order.
 */
#include "unQsInputService.h"

#include "fmInputBoxes.h"
#include "unMessageService.h"

#include "gloQsConst.h"

#include <QApplication>

namespace {

// The program's general input box: it refuses a blank text and the file-name characters
// itself, so InputFileName's own checks only ever see a good answer from it.
class TDialogInputService : public IQsInputService
{
public:
    bool InputText(const TQsInputRequest &request, QString &value) override
    {
        // The box edits a copy, so value stays as it was on Cancel.
        QString text = request.Value;
        if (!TfrmInputBox::Execute(request.Caption, request.Prompt, text, TfrmInputBox::kfFileName,
                                   QApplication::activeWindow()))
            return false;
        value = text;
        return true;
    }
};

TDialogInputService g_dialogService;
// Not owned: whoever installs a service must take it out before destroying it.
IQsInputService *g_service = nullptr;

} // namespace

IQsInputService &InputService()
{
    return g_service ? *g_service : static_cast<IQsInputService &>(g_dialogService);
}

IQsInputService *SetInputService(IQsInputService *service)
{
    IQsInputService *previous = g_service;
    g_service = service;
    return previous;
}

bool HasFileNameCharacters(const QString &text)
{
    for (QChar ch : text)
        if (QStringView(u"\\/:*?\"<>|").contains(ch))
            return true;
    return false;
}

bool IsSafeNameForPath(const QString &text)
{
    return !text.trimmed().isEmpty() && !HasFileNameCharacters(text) && IsValidFileName(text) && IsSafePathName(text);
}

bool InputFileName(const QString &caption, const QString &prompt, QString &value)
{
    TQsInputRequest request{caption, prompt, value};
    for (;;) {
        QString answer;
        if (!InputService().InputText(request, answer))
            return false;
        // A refused text is proposed again in the next box, to be corrected rather than retyped.
        request.Value = answer;
        if (answer.trimmed().isEmpty()) {
            ShowWarning(QString::fromUtf16(SInputEmpty));
            continue;
        }
        if (HasFileNameCharacters(answer)) {
            ShowWarning(QString::fromUtf16(SFileNameCharacters));
            continue;
        }
        value = answer.trimmed();
        return true;
    }
}

TScriptedInputService::TScriptedInputService() : FPrevious(SetInputService(this)) {}

TScriptedInputService::~TScriptedInputService()
{
    SetInputService(FPrevious);
}

bool TScriptedInputService::InputText(const TQsInputRequest &request, QString &value)
{
    FAsked.append(request);
    // This also ends InputFileName's loop once its scripted answers have all been refused.
    if (FAnswers.isEmpty())
        return false;
    const QString answer = FAnswers.takeFirst();
    // A null text uses up its place in the queue; an empty one that is not null counts as an
    // answer.
    if (answer.isNull())
        return false;
    value = answer;
    return true;
}

void TScriptedInputService::Answer(std::initializer_list<QString> answers)
{
    for (const QString &answer : answers)
        FAnswers.append(answer);
}
