// A stand-in for the maker's update library, for the tests of the version check: it reads
// the server's address from the configuration file it is given ("[Server]" "Address"),
// asks that server for "/version" over HTTP and returns the body of a 200 answer as the
// version (nothing for any other answer). It counts the calls of the updater.

#include <QAtomicInt>
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTcpSocket>

#include <string>

namespace {

// Each check runs on a thread of its own; a check that was given up on may still run.
thread_local QString ConfigPath;
thread_local std::u16string Version;
QAtomicInt UpdateCalls;

} // namespace

extern "C" Q_DECL_EXPORT void setConfigPath(const char16_t *Path)
{
    ConfigPath = QString::fromUtf16(Path);
}

extern "C" Q_DECL_EXPORT const char16_t *getServerVersion()
{
    const QString address = QSettings(ConfigPath, QSettings::IniFormat).value(QStringLiteral("Server/Address")).toString();
    const qsizetype colon = address.lastIndexOf(u':');
    if (colon < 0)
        return nullptr;
    QTcpSocket socket;
    socket.connectToHost(address.left(colon), quint16(address.mid(colon + 1).toUInt()));
    if (!socket.waitForConnected(3000))
        return nullptr;
    socket.write("GET /version HTTP/1.1\r\nHost: " + address.toLatin1() + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0 || !answer.startsWith("HTTP/1.1 200"))
        return nullptr;
    Version = QString::fromUtf8(answer.mid(end + 4)).toStdU16String();
    return Version.c_str();
}

extern "C" Q_DECL_EXPORT void callVqOnlineUpdate()
{
    UpdateCalls.fetchAndAddOrdered(1);
}

extern "C" Q_DECL_EXPORT int updateCalls()
{
    return UpdateCalls.loadAcquire();
}
