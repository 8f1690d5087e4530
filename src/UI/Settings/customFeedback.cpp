/*
 * Posts a SOAP call with six texts and reports the outcome through the Finished signal.
 * GetFeedbackPortType makes the proxy, for a given address or one put together by
 * ReadFeedbackServer and FeedbackServiceUrl. getSuggest posts the envelope and starts the
 * deadline, while FReply marks the call as running. A time-out or an oversized answer goes through
 * Fail, which aborts the reply and leaves the report to ReplyFinished; Abort ends a call silently.
 * FReply is cleared before Finished is emitted, so a handler may start the next call.
 */
#include "customFeedback.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unSafeWrite.h"

#include <QDomDocument>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString SoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Whether Body is a SOAP envelope without a fault.
bool IsGoodAnswer(const QByteArray &Body, QString &Error)
{
    QXmlStreamReader reader(Body);
    bool envelope = false;
    while (!reader.atEnd()) {
        // The first start element must be the envelope; after that a Fault at any depth fails the
        // answer. Names are compared without prefix, so "soap:Envelope" and "env:Envelope" both
        // match.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!envelope) {
            if (reader.name() != u"Envelope") {
                Error = QStringLiteral("the answer is no SOAP envelope");
                return false;
            }
            envelope = true;
        } else if (reader.name() == u"Fault") {
            Error = QStringLiteral("the server answered with a SOAP fault");
            return false;
        }
    }
    // Malformed or cut-off XML also ends the loop, so an envelope that merely began well is
    // refused here.
    if (reader.hasError() || !envelope) {
        Error = QStringLiteral("the answer is no SOAP envelope");
        return false;
    }
    return true;
}

} // namespace

bool ReadFeedbackServer(const QString &Folder, QString &Host, QString *Error)
{
    Host.clear();
    const auto fail = [Error](const QString &Text) {
        if (Error)
            *Error = Text;
        return false;
    };
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString path = folder + FeedbackServerFileName.toString();
    // The file names one host: a few dozen bytes.
    constexpr qint64 MaxServerFileSize = 64 * 1024;
    QByteArray bytes;
    bool tooLarge = false;
    QString why;
    // Only the size limit passes on its own reason; other read failures are reported as a file not
    // found.
    if (!ReadSmallFile(path, MaxServerFileSize, bytes, &why, &tooLarge))
        return fail(tooLarge ? why : QStringLiteral("找不到文件“%1”").arg(path));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(DecodeXmlDocument(bytes), &message, &line, &column))
        return fail(QStringLiteral("文件“%1”第%2行有错误：%3").arg(path, QString::number(line), message));
    // A missing attribute reads as an empty text, so the test below covers both a missing and a
    // blank one.
    Host = document.documentElement().attribute(QStringLiteral("IP")).trimmed();
    if (Host.isEmpty())
        return fail(QStringLiteral("文件“%1”中没有服务器地址").arg(path));
    return true;
}

QUrl FeedbackServiceUrl(const QString &Host, bool UseWSDL)
{
    const QString host = Host.trimmed();
    const bool hasScheme = host.startsWith(u"http://", Qt::CaseInsensitive) ||
                           host.startsWith(u"https://", Qt::CaseInsensitive);
    // The scheme has to be in front before parsing: "host:8080" alone would be read as scheme
    // "host" with path "8080". Strict mode refuses malformed text instead of repairing it.
    QUrl url(hasScheme ? host : QStringLiteral("http://") + host, QUrl::StrictMode);
    // The file names a server, nothing more: whatever would change where the call goes
    // besides the host and its port is refused.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (url.path() != QString() && url.path() != u"/") ||
        (url.scheme() != u"http" && url.scheme() != u"https"))
        return QUrl();
    url.setPath(FeedbackServicePath.toString());
    if (UseWSDL)
        url.setQuery(QStringLiteral("wsdl"));
    return url;
}

QByteArray FeedbackEnvelope(const QStringList &Params)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.writeStartDocument();
    // Declared before the first element, so it lands on Envelope and gives Envelope and Body their
    // prefix.
    writer.writeNamespace(SoapEnvelopeNs, QStringLiteral("soap"));
    writer.writeStartElement(SoapEnvelopeNs, QStringLiteral("Envelope"));
    writer.writeStartElement(SoapEnvelopeNs, QStringLiteral("Body"));
    // Body's start tag is still open, so the default namespace is declared on it; getSuggest and
    // its parameters inherit it and need no prefix.
    writer.writeDefaultNamespace(FeedbackNamespace.toString());
    writer.writeStartElement(FeedbackNamespace.toString(), QStringLiteral("getSuggest"));
    // The elements are named by position, in0 to in5 for six texts. The writer escapes characters
    // such as "<" and "&", so a text cannot break the envelope.
    for (qsizetype i = 0; i < Params.size(); ++i)
        writer.writeTextElement(FeedbackNamespace.toString(), QStringLiteral("in%1").arg(i), Params.at(i));
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return body;
}

customFeedbackPortType::customFeedbackPortType(const QUrl &Address, QObject *Parent)
    : QObject(Parent),
      FAddress(Address),
      FManager(new QNetworkAccessManager(this)),
      FDeadline(new QTimer(this))
{
    FDeadline->setSingleShot(true);
    connect(FDeadline, &QTimer::timeout, this, [this] { Fail(QStringLiteral("no whole answer within the time-out")); });
}

customFeedbackPortType::~customFeedbackPortType()
{
    // Ends a running call while the timer and manager still exist, and without a Finished from a
    // proxy being destroyed.
    Abort();
}

void customFeedbackPortType::getSuggest(const QString &in0, const QString &in1, const QString &in2,
                                        const QString &in3, const QString &in4, const QString &in5)
{
    // A call still running is dropped without its Finished, since only one reply is followed at a
    // time.
    Abort();
    if (!FAddress.isValid()) {
        // Queued, so that the caller hears of it after getSuggest has returned, as with a posted
        // call. With this as context, a proxy deleted meanwhile emits nothing.
        QTimer::singleShot(0, this, [this] { emit Finished(false, QStringLiteral("no address of the service")); });
        return;
    }
    QNetworkRequest request(FAddress);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    // The operation's SOAP action is the empty default.
    request.setRawHeader("SOAPAction", "\"\"");
    // Only the configured server is spoken to: a redirect is an answer like any other
    // that is not a success, and the call fails with it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    FReply = FManager->post(request, FeedbackEnvelope({in0, in1, in2, in3, in4, in5}));
    // A failure left from an earlier call would otherwise be reported for this one.
    FFailure.clear();
    connect(FReply, &QNetworkReply::finished, this, &customFeedbackPortType::ReplyFinished);
    // The answer is a short envelope: one that grows past the bound is given up on before
    // it is read whole.
    connect(FReply, &QNetworkReply::downloadProgress, this, [this](qint64 Received, qint64 Total) {
        // Total is -1 while the length is unknown, so the bytes received are tested too. An answer
        // of exactly 65536 bytes passes, 65537 fails.
        if (FReply && (Received > MaxAnswerBytes || Total > MaxAnswerBytes))
            Fail(QStringLiteral("the answer is larger than %1 bytes").arg(MaxAnswerBytes));
    });
    // The limit bounds the whole call, from the request to the answer's last byte, however
    // the server spreads its bytes.
    FDeadline->start(std::max(1, FTimeoutMs));
}

void customFeedbackPortType::Fail(const QString &Error)
{
    if (!FReply)
        return;
    // Stored before the abort, because finished can be emitted from within abort itself and
    // ReplyFinished reads this text.
    FFailure = Error;
    // The reply's finished signal follows the abort, with this failure.
    FReply->abort();
}

void customFeedbackPortType::Abort()
{
    FDeadline->stop();
    if (QNetworkReply *reply = FReply) {
        // Cleared and disconnected before the abort, so that the finished signal it causes cannot
        // reach ReplyFinished.
        FReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void customFeedbackPortType::ReplyFinished()
{
    QNetworkReply *reply = FReply;
    // A signal from any reply but the current one is ignored, so a late one cannot end a newer
    // call.
    if (!reply || sender() != reply)
        return;
    FReply = nullptr;
    FDeadline->stop();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    bool ok = false;
    // The stored failure comes first, as an aborted reply would only say that it was cancelled. An
    // unfollowed redirect may carry no network error and is caught by its status, for example
    // "HTTP 302".
    if (!FFailure.isEmpty())
        error = FFailure;
    else if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    else if (status < 200 || status >= 300)
        error = QStringLiteral("HTTP %1").arg(status);
    else
        ok = IsGoodAnswer(reply->read(MaxAnswerBytes + 1), error);
    // Emitted last: nothing of the proxy is used after the handlers have run.
    emit Finished(ok, error);
}

customFeedbackPortType *GetFeedbackPortType(const QUrl &Address, QObject *Parent, QString *Error,
                                            const QString &ServerFolder)
{
    QUrl address = Address;
    if (address.isEmpty()) {
        QString host;
        // Error already holds the reason when the file yields no host.
        if (!ReadFeedbackServer(ServerFolder.isEmpty() ? ProgramFolder : ServerFolder, host, Error))
            return nullptr;
        address = FeedbackServiceUrl(host);
        if (address.isEmpty()) {
            if (Error)
                *Error = QStringLiteral("“%1”不是服务器地址").arg(host);
            return nullptr;
        }
    }
    // A given address is not tested here; getSuggest answers an invalid one through Finished.
    return new customFeedbackPortType(address, Parent);
}
