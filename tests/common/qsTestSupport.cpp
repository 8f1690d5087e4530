#include "qsTestSupport.h"

#include "unPlatformPaths.h"

#include <QDir>
#include <QFile>

namespace QsTest {

void InstallEnvironment()
{
    // Temporary files of the program go to a folder of this test run only.
    static QTemporaryDir tempRoot;
    if (tempRoot.isValid())
        qputenv("TMPDIR", QFile::encodeName(tempRoot.path()));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && tempRoot.isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(tempRoot.path() + QStringLiteral("/firebird-lock")));
    const QString programData = qEnvironmentVariable("QS_PROGRAM_DATA");
    if (!programData.isEmpty() && qEnvironmentVariableIsEmpty("QS_PROGRAM_FOLDER"))
        qputenv("QS_PROGRAM_FOLDER", QFile::encodeName(programData));
}

QString TestDataPath(const QString &relative)
{
    return JoinPath(qEnvironmentVariable("QS_TEST_DATA"), relative);
}

QString ProgramDataPath(const QString &relative)
{
    return JoinPath(qEnvironmentVariable("QS_PROGRAM_DATA"), relative);
}

} // namespace QsTest
