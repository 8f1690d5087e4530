#pragma once

// A small HTTP server on 127.0.0.1 for the tests of the network services: it reads one
// request per connection and answers it with the status, headers and body it was given,
// not at all (a server that never answers), or a byte at a time (a server that trickles).
// The requests it read are kept.

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace QsTest {

class THttpServer : public QObject
{
public:
    struct TRequest
    {
        QByteArray Head;   // request line and headers
        QByteArray Body;
    };

    THttpServer()
    {
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            }
        });
        FServer.listen(QHostAddress::LocalHost);
    }

    quint16 Port() const { return FServer.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }

    // How the next requests are answered.
    void Answer(int Status, const QByteArray &Body, const QByteArray &Headers = QByteArray())
    {
        FSilent = false;
        FStatus = Status;
        FBody = Body;
        FHeaders = Headers;
        FTrickleMs = 0;
    }
    void NeverAnswer() { FSilent = true; }
    // The head at once, then the body one byte every Ms milliseconds.
    void Trickle(const QByteArray &Body, int Ms)
    {
        Answer(200, Body);
        FTrickleMs = Ms;
    }

    const QList<TRequest> &Requests() const { return FRequests; }

private:
    void Read(QTcpSocket *Socket)
    {
        QByteArray &data = FPending[Socket];
        data += Socket->readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        TRequest request{data.left(end), data.mid(end + 4)};
        qsizetype length = 0;
        for (const QByteArray &line : request.Head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (request.Body.size() < length)
            return;
        FPending.remove(Socket);
        FRequests << request;
        if (FSilent)
            return;
        const QByteArray reason = FStatus == 200 ? "OK" : "Error";
        Socket->write("HTTP/1.1 " + QByteArray::number(FStatus) + ' ' + reason + "\r\n" + FHeaders +
                      "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(FBody.size()) + "\r\n\r\n");
        if (FTrickleMs <= 0) {
            Socket->write(FBody);
            Socket->disconnectFromHost();
            return;
        }
        auto *timer = new QTimer(Socket);
        connect(timer, &QTimer::timeout, Socket, [Socket, timer, body = FBody, sent = qsizetype(0)]() mutable {
            if (sent >= body.size()) {
                timer->stop();
                Socket->disconnectFromHost();
                return;
            }
            Socket->write(body.mid(sent++, 1));
        });
        timer->start(FTrickleMs);
    }

    QTcpServer FServer;
    QHash<QTcpSocket *, QByteArray> FPending;
    QList<TRequest> FRequests;
    int FStatus = 200;
    QByteArray FBody;
    QByteArray FHeaders;
    int FTrickleMs = 0;
    bool FSilent = false;
};

} // namespace QsTest
