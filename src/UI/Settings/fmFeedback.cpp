/*
 * Collects a customer's suggestion with name, telephone and e-mail and sends it through a
 * customFeedbackPortType proxy. Submit checks trimmed copies of the texts, makes a new proxy for
 * each attempt and returns at once; the proxy's Finished signal later leads to Answered, which
 * closes the form on success and leaves it open on failure. FProxy and its Busy state decide
 * whether a call is running, and done aborts the proxy on the way out. FSent separates a delivered
 * text from a draft, so it must be set before the owner asks for Draft.
 */
#include "fmFeedback.h"

#include "customFeedback.h"
#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unMessageService.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The limits of the service's fields, in bytes of the system code page.
constexpr int MaxSuggestionBytes = 400;
// At two bytes a Chinese character, 16 bytes admit eight of them or sixteen ASCII letters. The
// checks use >, so a text of exactly the limit passes.
constexpr int MaxNameBytes = 16;
constexpr int MaxTelBytes = 16;
constexpr int MaxMailBytes = 20;

// Shown both when no proxy can be made and when a call ends in failure.
const QString SendFailed = QStringLiteral("与服务器没有连接，提交失败！");

} // namespace

TfrmFeedback::TfrmFeedback(QWidget *Parent)
    : QDialog(Parent),
      FServerFolder(ProgramFolder),
      FTimeoutMs(customFeedbackPortType::DefaultTimeoutMs)
{
    setObjectName(QStringLiteral("frmFeedback"));
    setWindowTitle(QStringLiteral("客户留言板"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *heading = new QLabel(QStringLiteral("启衡客服中心留言板"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont font = heading->font();
    // The program's font may be set in pixels or in points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.5);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 3 / 2);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtTel = new QLineEdit(this);
    edtTel->setObjectName(QStringLiteral("edtTel"));
    edtMail = new QLineEdit(this);
    edtMail->setObjectName(QStringLiteral("edtMail"));
    memSuggestion = new QPlainTextEdit(this);
    memSuggestion->setObjectName(QStringLiteral("memSuggestion"));
    memSuggestion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memSuggestion->setTabChangesFocus(true);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("您的姓名:"), edtName);
    fields->addRow(QStringLiteral("联系电话:"), edtTel);
    fields->addRow(QStringLiteral("电子邮箱:"), edtMail);
    auto *suggestionLabel = new QLabel(QStringLiteral("意见建议(最多可输入200个汉字)"), this);
    suggestionLabel->setBuddy(memSuggestion);

    Button1 = new QPushButton(QStringLiteral("提交"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("退出"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *button : {Button1, Button2})
        button->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TfrmFeedback::Submit);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addWidget(suggestionLabel);
    layout->addWidget(memSuggestion, 1);
    layout->addLayout(buttons);
    resize(440, 400);
}

TfrmFeedback::~TfrmFeedback() = default;

// FProxy is null before the first submission and stays set after a call has ended, so both the
// pointer and Busy are needed.
bool TfrmFeedback::Sending() const
{
    return FProxy && FProxy->Busy();
}

QString TfrmFeedback::LocalIpAddress()
{
    // The first IPv4 address in the order Qt lists them wins; a computer with only loopback or
    // IPv6 addresses gets 127.0.0.1.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QHostAddress(QHostAddress::LocalHost).toString();
}

void TfrmFeedback::SetDraft(const TFeedbackDraft &Draft)
{
    edtName->setText(Draft.Name);
    edtTel->setText(Draft.Tel);
    edtMail->setText(Draft.Mail);
    memSuggestion->setPlainText(Draft.Suggestion);
    // Text put in anew counts as unsent, otherwise Draft would go on returning nothing.
    FSent = false;
}

TFeedbackDraft TfrmFeedback::Draft() const
{
    // The fields still hold the text after a successful send, so the flag has to hide it. An
    // unsent draft is returned untrimmed, just as typed.
    if (FSent)
        return {};
    return {edtName->text(), edtTel->text(), edtMail->text(), memSuggestion->toPlainText()};
}

void TfrmFeedback::Submit()
{
    // Must come first: the code below deletes FProxy, which would cut off a call still running.
    if (Sending())
        return;
    // Returns nothing, so "return refuse(...)" shows the message and leaves Submit in one
    // statement. A null Focus leaves the focus where it is.
    const auto refuse = [](const QString &Text, QWidget *Focus) {
        ShowInformation(Text);
        if (Focus)
            Focus->setFocus();
    };
    const QString suggestion = memSuggestion->toPlainText().trimmed();
    const QString name = edtName->text().trimmed();
    const QString tel = edtTel->text().trimmed();
    const QString mail = edtMail->text().trimmed();
    if (suggestion.isEmpty())
        return refuse(QStringLiteral("请输入您宝贵的意见或建议，谢谢！"), nullptr);
    // 200 Chinese characters make 400 bytes and pass; one more makes 402 and is refused.
    if (GbkLength(suggestion) > MaxSuggestionBytes)
        return refuse(QStringLiteral("对不起，意见或建议最多只能输入200个汉字，谢谢！"), memSuggestion);
    if (GbkLength(name) > MaxNameBytes)
        return refuse(QStringLiteral("对不起，姓名输入太长！"), edtName);
    if (GbkLength(tel) > MaxTelBytes)
        return refuse(QStringLiteral("对不起，电话号码输入太长！"), edtTel);
    if (GbkLength(mail) > MaxMailBytes)
        return refuse(QStringLiteral("对不起，邮箱地址输入太长！"), edtMail);

    // No usable server file is no connection to the server: said before any call.
    delete FProxy;
    // Null when no proxy can be made; Sending is then false and the user can try again. Otherwise
    // the form is its parent and frees it.
    FProxy = GetFeedbackPortType(QUrl(), this, nullptr, FServerFolder);
    if (!FProxy)
        return refuse(SendFailed, nullptr);
    FProxy->SetTimeout(FTimeoutMs);
    // The connection belongs to this proxy and goes with it, so each new proxy needs its own. The
    // signal's text is dropped.
    connect(FProxy, &customFeedbackPortType::Finished, this, [this](bool Ok, const QString &) { Answered(Ok); });
    // Button and status change before the call starts, so Answered is what resets them afterwards.
    Button1->setEnabled(false);
    lblStatus->setText(QStringLiteral("正在提交，请稍候...."));
    FProxy->getSuggest(LocalIpAddress(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                       suggestion, name, tel, mail);
}

// QDialog's accept and reject both end here, so every such way of closing stops the call and
// resets the button and status for another showing.
void TfrmFeedback::done(int Result)
{
    if (FProxy)
        FProxy->Abort();
    Button1->setEnabled(true);
    lblStatus->clear();
    QDialog::done(Result);
}

void TfrmFeedback::Answered(bool Ok)
{
    Button1->setEnabled(true);
    lblStatus->clear();
    if (!Ok) {
        ShowInformation(SendFailed);
        return;
    }
    // Set before accept, so that whoever reads Draft once the dialog has closed gets an empty one.
    FSent = true;
    ShowInformation(QStringLiteral("提交成功,谢谢！"));
    accept();
}
