#include "tstDatabaseFixture.h"

#include "qsTestSupport.h"
#include "unFirebirdEmbedded.h"
#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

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

bool BuildDatabase(const QString &output, const QStringList &scripts, bool readOnly, QString *error)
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
                          QStringLiteral("-DQS_DB_WORK=") + QFileInfo(output).absolutePath() + QStringLiteral("/work"),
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
