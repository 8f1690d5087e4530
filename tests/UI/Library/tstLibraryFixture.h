#pragma once

// A program folder with library editions, built once for the suite: "13清单定额库" holds
// the test library (tests/data/Library), "08清单定额库" a copy of it, "20坏库" a marker and
// a file that is no database, "99无标记库" a database without the marker file. Each test
// runs with ProgramFolder there, answers message boxes from a script and collects what
// reaches the error collector.

#include "gloQsErrMsg.h"
#include "unMessageService.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

class TUniDACDB;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace LibraryTest {

inline const QString Edition13 = QStringLiteral("13清单定额库");
inline const QString Edition08 = QStringLiteral("08清单定额库");
inline const QString BrokenEdition = QStringLiteral("20坏库");

// The folder, ending with "/"; empty when building failed (BuildError says why).
QString ProgramRoot();
QString BuildError();
// The database file of an edition.
QString DatabaseOf(const QString &Edition);

} // namespace LibraryTest

class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The open handle of the test library.
    TUniDACDB *Library13();
    // Texts of the error collector's batches, line by line.
    QStringList Errors() const { return FErrors; }
    void ClearErrors() { FErrors.clear(); }

    TScriptedMessageService Boxes;

private:
    QString FSavedProgramFolder;
    QString FSavedLibrary;
    TErrMsgShower FSavedShower;
    QStringList FErrors;
};
