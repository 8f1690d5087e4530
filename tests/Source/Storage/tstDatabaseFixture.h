#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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

// Another process holding a database file open (isql-fb connected to it), for as long as
// this object lives. Started() is false when the process could not connect.
class TDatabaseHolder
{
public:
    explicit TDatabaseHolder(const QString &file);
    ~TDatabaseHolder();
    TDatabaseHolder(const TDatabaseHolder &) = delete;
    TDatabaseHolder &operator=(const TDatabaseHolder &) = delete;

    bool Started() const { return FStarted; }
    QString Output() const { return FOutput; }
    // Lets the process finish and waits for it.
    void Release();

private:
    std::unique_ptr<QProcess> FProcess;
    QString FOutput;
    bool FStarted = false;
};

} // namespace QsTest
