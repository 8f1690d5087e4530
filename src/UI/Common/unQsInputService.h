#pragma once

#include <QList>
#include <QString>

// Asks the user for one line of text. The program's box (caption, prompt, the text, "确定"
// and "取消") is shown by the installed service; tests install TScriptedInputService, which
// answers from a queue and records what was asked.
struct TQsInputRequest
{
    QString Caption;
    QString Prompt;
    QString Value;           // shown at first
};

class IQsInputService
{
public:
    virtual ~IQsInputService() = default;
    // The text the user confirmed, or false for Cancel.
    virtual bool InputText(const TQsInputRequest &request, QString &value) = 0;
};

// The service in force: the installed one, else the program's dialog.
IQsInputService &InputService();
IQsInputService *SetInputService(IQsInputService *service);

// The characters a file name may not hold: \ / : * ? " < > |
bool HasFileNameCharacters(const QString &text);
// Whether a name the user gave can become a file or folder name inside a library: not
// blank, none of the file-name characters, no control character, no "..", not ".". Such a
// name stays in the folder it is put in.
bool IsSafeNameForPath(const QString &text);
inline constexpr const char16_t *SFileNameCharacters = u"文件名中不能包含下列任何字符之一：\r\\ / : * ? \" < > |";
inline constexpr const char16_t *SInputEmpty = u"输入不能为空！";

// The input box in file-name mode: asks until the user gives a text that is not blank and
// holds none of the file-name characters (each refusal shown as a warning), or cancels.
// The answer is trimmed.
bool InputFileName(const QString &caption, const QString &prompt, QString &value);

class TScriptedInputService : public IQsInputService
{
public:
    TScriptedInputService();
    ~TScriptedInputService() override;
    TScriptedInputService(const TScriptedInputService &) = delete;
    TScriptedInputService &operator=(const TScriptedInputService &) = delete;

    bool InputText(const TQsInputRequest &request, QString &value) override;
    // The next boxes get these answers in order; a null text stands for Cancel. Past the
    // queue every box is cancelled.
    void Answer(std::initializer_list<QString> answers);
    const QList<TQsInputRequest> &Asked() const { return FAsked; }

private:
    IQsInputService *FPrevious;
    QList<TQsInputRequest> FAsked;
    QList<QString> FAnswers;
};
