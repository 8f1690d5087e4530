#pragma once

// The maker's feedback web service: one SOAP 1.1 operation, getSuggest, with six texts.
// The server's host comes from the file "ServerIP.xml" beside the program (the attribute
// "IP" of its root element: a name or address, optionally with a port, or a whole
// "http://" or "https://" address of the server); the service lies on that host under
// "/tabulon2009/services/customFeedback".
//
// The call is posted through Qt Network and answered later, on the window's thread: it
// never blocks the window. It goes to the configured server only (a redirect fails it),
// the time-out bounds the whole call (from the request to the answer's last byte), and
// an answer larger than MaxAnswerBytes fails it unread.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

inline constexpr QStringView FeedbackServerFileName = u"ServerIP.xml";
inline constexpr QStringView FeedbackServicePath = u"/tabulon2009/services/customFeedback";
inline constexpr QStringView FeedbackNamespace = u"customFeedback";

// The host of Folder + "ServerIP.xml". False, with the reason in Error, when the file is
// missing or damaged or names no host.
bool ReadFeedbackServer(const QString &Folder, QString &Host, QString *Error = nullptr);
// The service's address on Host; with UseWSDL the address of its description. Empty when
// Host is not a host (a path, a query or credentials in it, or an address of another kind).
QUrl FeedbackServiceUrl(const QString &Host, bool UseWSDL = false);

// The SOAP envelope of a getSuggest call, as it is posted.
QByteArray FeedbackEnvelope(const QStringList &Params);

// The proxy of the service: one call at a time.
class customFeedbackPortType : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 15000;
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

    explicit customFeedbackPortType(const QUrl &Address, QObject *Parent = nullptr);
    ~customFeedbackPortType() override;

    QUrl Address() const { return FAddress; }
    void SetTimeout(int Ms) { FTimeoutMs = Ms; }
    int Timeout() const { return FTimeoutMs; }
    bool Busy() const { return FReply != nullptr; }

    // Posts the call; Finished follows (a refusal of the address at once, queued).
    void getSuggest(const QString &in0, const QString &in1, const QString &in2, const QString &in3,
                    const QString &in4, const QString &in5);
    // Gives the running call up; no Finished follows.
    void Abort();

signals:
    // Ok when the server answered the call with a SOAP envelope that holds no fault;
    // otherwise Error says what went wrong (for the log of a developer, not the user).
    void Finished(bool Ok, const QString &Error);

private:
    void ReplyFinished();
    // Ends the running call with Error: Finished follows, not ok.
    void Fail(const QString &Error);

    QUrl FAddress;
    int FTimeoutMs = DefaultTimeoutMs;
    QNetworkAccessManager *FManager = nullptr;
    QPointer<QNetworkReply> FReply;
    QTimer *FDeadline = nullptr;
    QString FFailure;
};

// The proxy bound to Address, or to the service on the host of "ServerIP.xml" in
// ServerFolder (the program's folder when empty) when Address is empty; null (with Error)
// when there is no usable address. The proxy belongs to Parent.
customFeedbackPortType *GetFeedbackPortType(const QUrl &Address, QObject *Parent, QString *Error = nullptr,
                                            const QString &ServerFolder = QString());
