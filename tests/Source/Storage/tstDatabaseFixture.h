#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace QsTest {

// Builds a database file from SQL scripts the way the build makes the shipped ones
// (cmake/QsDatabases.cmake in script mode, isql-fb embedded). The scripts hold tables and
// rows; the file gets dialect 3 and UTF8. False with isql's report in error.
bool BuildDatabase(const QString &output, const QStringList &scripts, bool readOnly, QString *error);
// Writes text to folder/name and answers the path.
QString WriteText(const QString &folder, const QString &name, const QString &text);
// A shipped source script: data/<relative>.
QString ShippedScript(const QString &relative);

// The rights of a file or folder (the low nine bits of its mode), links not followed; -1
// when there is none.
int FileMode(const QString &path);

// Another process holding a database file open (isql-fb connected to it), for as long as
// this object lives. Started() is false when the process could not connect. With
// exclusive, the holder's engine runs in the mode where one process holds a file (as a
// server or another program's engine may), else with this process's configuration.
class TDatabaseHolder
{
public:
    explicit TDatabaseHolder(const QString &file, bool exclusive = false);
    ~TDatabaseHolder();
    TDatabaseHolder(const TDatabaseHolder &) = delete;
    TDatabaseHolder &operator=(const TDatabaseHolder &) = delete;

    bool Started() const { return FStarted; }
    QString Output() const { return FOutput; }
    // Lets the process finish and waits for it.
    void Release();

private:
    std::unique_ptr<QProcess> FProcess;
    std::unique_ptr<QTemporaryDir> FEngineFolder;
    QString FOutput;
    bool FStarted = false;
};

} // namespace QsTest
