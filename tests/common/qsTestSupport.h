#pragma once

#include <QString>
#include <QTemporaryDir>

namespace QsTest {

// Called once by the test mains: a private temporary folder and the program folder of
// the shipped data, so no test touches the user's own files.
void InstallEnvironment();

// tests/data/<relative>
QString TestDataPath(const QString &relative);
// data/<relative>, the shipped program data
QString ProgramDataPath(const QString &relative);

} // namespace QsTest
