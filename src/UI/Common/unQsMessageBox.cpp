/*
 * Turns message requests into Qt message boxes and the clicked button back into a modal result.
 * CreateBox stores each result as a property on its button and Show reads it from there, so Qt's
 * own button codes play no part. The same button texts reach Qt's standard dialogs by another
 * path: a translator that looks up Qt's English captions and answers with ButtonText.
 */
#include "unQsMessageBox.h"

#include "unDesktopFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

QMessageBox::Icon IconOf(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Information: return QMessageBox::Information;
    case TMsgKind::Warning: return QMessageBox::Warning;
    case TMsgKind::Error: return QMessageBox::Critical;
    case TMsgKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The role tells Qt where the platform's button order puts a button. It does not decide the
// answer, which comes from the property set in CreateBox.
QMessageBox::ButtonRole RoleOf(TModalResult result)
{
    switch (result) {
    case mrOk:
    case mrYes:
    case mrRetry: return QMessageBox::AcceptRole;
    case mrNo: return QMessageBox::NoRole;
    case mrCancel:
    case mrAbort:
    case mrIgnore: return QMessageBox::RejectRole;
    case mrNone: break;
    }
    return QMessageBox::ActionRole;
}

} // namespace

TQsMessageBoxService::TQsMessageBoxService() : FPrevious(SetMessageService(this)) {}

TQsMessageBoxService::~TQsMessageBoxService()
{
    SetMessageService(FPrevious);
}

QMessageBox *TQsMessageBoxService::CreateBox(const TMessageRequest &request, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(IconOf(request.Kind));
    box->setWindowTitle(request.Title.isEmpty() ? MessageTitle(request.Kind) : request.Title);
    // The model writes line breaks as "\r" (and "\r\n"); a box breaks at "\n".
    QString text = request.Text;
    // The pairs go first: the other way round, "\r\n" would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box->setText(text);
    // Without this Qt guesses the format, and a message with tags in it could be shown as rich
    // text.
    box->setTextFormat(Qt::PlainText);
    const QList<TModalResult> results = ButtonsOf(request.Buttons);
    QAbstractButton *escape = nullptr;
    for (TModalResult result : results) {
        QPushButton *button = box->addButton(ButtonText(result), RoleOf(result));
        button->setProperty("qsModalResult", int(result));
        if (result == request.DefaultResult)
            box->setDefaultButton(button);
        // Cancel takes Esc when there is one, No only when there is none, and a sole button
        // whatever it answers. With Yes, No and Cancel, No is passed over because the list
        // contains Cancel.
        if (result == mrCancel || (result == mrNo && !results.contains(mrCancel)) ||
            (results.size() == 1 && !escape))
            escape = button;
    }
    if (escape)
        box->setEscapeButton(escape);
    return box;
}

int TQsMessageBoxService::Show(const TMessageRequest &request)
{
    // An open modal dialog comes first, so a message raised from it belongs to that dialog and not
    // to the window below.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box(CreateBox(request, parent));
    box->exec();
    const QAbstractButton *clicked = box->clickedButton();
    // Closed without a button: a box with Ok alone answers Ok, all others answer Cancel, whether
    // or not they have that button.
    if (!clicked)
        return request.Buttons == TMsgButtons::Ok ? mrOk : mrCancel;
    return clicked->property("qsModalResult").toInt();
}

QString TQsStdDialogTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    // The file dialogs' kinds of entries, which Qt's Chinese catalogue leaves out.
    if (qstrcmp(context, "QAbstractFileIconProvider") == 0 || qstrcmp(context, "QFileSystemModel") == 0) {
        static const struct
        {
            const char *Source;
            const char *Text;
        } kinds[] = {{"Folder", "文件夹"}, {"Drive", "驱动器"}, {"File", "文件"}, {"%1 File", "%1 文件"},
                     {"Computer", "计算机"}, {"Unknown", "未知"}};
        for (const auto &kind : kinds)
            if (qstrcmp(sourceText, kind.Source) == 0)
                return QString::fromUtf8(kind.Text);
        // A null string means "no text here", and Qt goes on to the translators installed earlier.
        return QString();
    }
    // Qt's standard buttons take their texts from this context.
    if (qstrcmp(context, "QPlatformTheme") != 0 && qstrcmp(context, "QDialogButtonBox") != 0)
        return QString();
    // The comparison is exact, so a caption is found only in a form listed here; "&Yes" and "Yes"
    // need an entry each.
    static const struct
    {
        const char *Source;
        TModalResult Result;
    } texts[] = {
        {"OK", mrOk}, {"&OK", mrOk}, {"Cancel", mrCancel}, {"&Cancel", mrCancel}, {"Yes", mrYes},
        {"&Yes", mrYes}, {"No", mrNo}, {"&No", mrNo}, {"Abort", mrAbort}, {"Retry", mrRetry}, {"Ignore", mrIgnore},
    };
    for (const auto &text : texts)
        if (qstrcmp(sourceText, text.Source) == 0)
            return ButtonText(text.Result);
    return QString();
}

void InstallStandardDialogTexts()
{
    // Numbers, dates and sizes in Qt's dialogs follow the Chinese texts around them.
    UseChineseLocale();
    auto *app = QCoreApplication::instance();
    // Without an application there is nothing to install on, but the locale above is set already.
    if (!app)
        return;
    auto *qtChinese = new QTranslator(app);
    // A catalogue that does not load is dropped at once; the program's own texts below do not
    // depend on it.
    if (qtChinese->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtChinese);
    else
        delete qtChinese;
    // Installed last, asked first.
    QCoreApplication::installTranslator(new TQsStdDialogTexts(app));
}
