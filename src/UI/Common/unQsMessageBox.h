#pragma once

#include "unMessageService.h"

#include <QTranslator>

class QMessageBox;
class QWidget;

// The message service of the running program: real message boxes with the program's
// titles and button texts ("确定(&Y)", "是(&Y)", ...), owned by the active window. Esc
// answers Cancel, or No when there is no Cancel. The start-up installs it.
class TQsMessageBoxService : public IMessageService
{
public:
    TQsMessageBoxService();
    ~TQsMessageBoxService() override;
    TQsMessageBoxService(const TQsMessageBoxService &) = delete;
    TQsMessageBoxService &operator=(const TQsMessageBoxService &) = delete;

    int Show(const TMessageRequest &request) override;

    // The box for a request, not yet shown (tests look at it).
    static QMessageBox *CreateBox(const TMessageRequest &request, QWidget *parent);

private:
    IMessageService *FPrevious;
};

// Gives Qt's own dialogs (file dialogs, input dialogs, button boxes) the program's button
// texts for the whole process, over Qt's Chinese translation when it is installed.
class TQsStdDialogTexts : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};

// Makes the program's locale Chinese, and installs Qt's Chinese translation (when present)
// and TQsStdDialogTexts on the application; both stay until the application goes.
void InstallStandardDialogTexts();
