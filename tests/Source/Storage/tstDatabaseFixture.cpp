#include "tstDatabaseFixture.h"

#include "qsTestSupport.h"
#include "unFirebirdEmbedded.h"
#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>

#include <sys/stat.h>

namespace QsTest {

namespace {

QString SourceRoot()
{
    return QDir::cleanPath(ProgramDataPath(QStringLiteral("..")));
}

} // namespace

QString ShippedScript(const QString &relative)
{
    return ProgramDataPath(relative);
}

QString WriteText(const QString &folder, const QString &name, const QString &text)
{
    const QString path = JoinPath(folder, name);
    SafeWriteFile(path, text.toUtf8());
    return path;
}

namespace {

// Runs the build's own database script: scripts into output, isql-fb embedded.
bool RunDatabaseScript(const QString &output, const QStringList &scripts, bool readOnly, const QString &work,
                       QString *error)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty()) {
        *error = QStringLiteral("cmake not found");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cmake, {QStringLiteral("-DQS_DB_OUTPUT=") + output,
                          QStringLiteral("-DQS_DB_SCRIPTS=") + scripts.join(QLatin1Char('|')),
                          QStringLiteral("-DQS_DB_WORK=") + work,
                          QStringLiteral("-DQS_DB_READ_ONLY=") + QLatin1String(readOnly ? "ON" : "OFF"),
                          QStringLiteral("-P"), JoinPath(SourceRoot(), QStringLiteral("cmake/QsDatabases.cmake"))});
    const bool finished = process.waitForFinished(120000);
    const QString report = QString::fromUtf8(process.readAll());
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = report;
        return false;
    }
    return QFileInfo(output).isFile();
}

// What a built database depends on: the build script, the engine's isql, the mode and every
// script's text in order (not its path: tests write the same script into folders of their own).
QString DatabaseKey(const QStringList &scripts, bool readOnly)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto addFile = [&hash](const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        hash.addData(QByteArray::number(file.size()) + '\n');
        hash.addData(file.readAll());
        return true;
    };
    if (!addFile(JoinPath(SourceRoot(), QStringLiteral("cmake/QsDatabases.cmake"))))
        return QString();
    const QFileInfo isql(QStandardPaths::findExecutable(QStringLiteral("isql-fb")));
    hash.addData(QFile::encodeName(isql.canonicalFilePath()) + '\n' + QByteArray::number(isql.size()) + '\n'
                 + QByteArray::number(isql.lastModified().toSecsSinceEpoch()) + '\n');
    hash.addData(readOnly ? "read-only\n" : "read-write\n");
    for (const QString &script : scripts)
        if (!addFile(script))
            return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool CopyDatabase(const QString &from, const QString &output)
{
    QDir().mkpath(QFileInfo(output).absolutePath());
    QFile::remove(output);
    return QFile::copy(from, output);
}

} // namespace

bool BuildDatabase(const QString &output, const QStringList &scripts, bool readOnly, QString *error)
{
    // A suite builds the same few databases in many tests and programs; each is built once
    // into the run's database folder and copied from there. Without that folder (a test
    // program started by hand) every database is built where it is asked for.
    const QString cache = qEnvironmentVariable("QS_TEST_DATABASES");
    const QString key = cache.isEmpty() ? QString() : DatabaseKey(scripts, readOnly);
    if (key.isEmpty())
        return RunDatabaseScript(output, scripts, readOnly, QFileInfo(output).absolutePath() + QStringLiteral("/work"),
                                 error);
    const QString cached = JoinPath(cache, key + QStringLiteral(".fdb"));
    if (QFileInfo(cached).isFile())
        return CopyDatabase(cached, output);
    // Built under a name of this process's own and renamed when complete, so that programs
    // running side by side never see half a file; two that build the same one at once both
    // leave the same file in place.
    const QString building = JoinPath(cache, key + QStringLiteral(".%1.fdb").arg(QCoreApplication::applicationPid()));
    const QString work = JoinPath(cache, QStringLiteral("work"));
    if (!RunDatabaseScript(building, scripts, readOnly, work, error))
        return false;
    const bool placed = ::rename(QFile::encodeName(building).constData(), QFile::encodeName(cached).constData()) == 0;
    if (!placed) {
        *error = QStringLiteral("cannot place %1 in %2").arg(building, cache);
        QFile::remove(building);
        return false;
    }
    QDir(JoinPath(work, QStringLiteral("db-") + QString::fromLatin1(QCryptographicHash::hash(
                                                   building.toUtf8(), QCryptographicHash::Md5).toHex())))
        .removeRecursively();
    return CopyDatabase(cached, output);
}

int FileMode(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

TDatabaseHolder::TDatabaseHolder(const QString &file, bool exclusive) : FProcess(std::make_unique<QProcess>())
{
    // The holder runs the engine with the same configuration as this process, or with one
    // of its own that holds the file for itself.
    PrepareEmbeddedEngine();
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        return;
    if (exclusive) {
        FEngineFolder = std::make_unique<QTemporaryDir>();
        const QString root = InstalledFirebirdRoot();
        for (const char *entry : {"plugins", "intl", "firebird.msg"})
            QFile::link(JoinPath(root, QString::fromLatin1(entry)), FEngineFolder->filePath(QString::fromLatin1(entry)));
        SafeWriteFile(FEngineFolder->filePath(QStringLiteral("firebird.conf")),
                      "Providers = Engine12\nServerMode = Super\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), FEngineFolder->path());
        FProcess->setProcessEnvironment(environment);
    }
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
    if (!FProcess->waitForStarted(10000))
        return;
    FProcess->write("SELECT 'HOLDING' || 'NOW' FROM RDB$DATABASE;\n");
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && FProcess->state() == QProcess::Running) {
        FProcess->waitForReadyRead(200);
        FOutput += QString::fromUtf8(FProcess->readAll());
        if (FOutput.contains(QLatin1String("HOLDINGNOW"))) {
            FStarted = true;
            return;
        }
    }
}

TDatabaseHolder::~TDatabaseHolder()
{
    Release();
}

void TDatabaseHolder::Release()
{
    if (FProcess->state() == QProcess::NotRunning)
        return;
    FProcess->closeWriteChannel();
    if (!FProcess->waitForFinished(20000)) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
}

} // namespace QsTest
