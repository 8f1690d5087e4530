/*
 * Builds one temporary tree of library editions on first use and points the program's globals at
 * it for each test. ProgramRoot, BuildError and DatabaseOf all go through Built, so whichever is
 * called first triggers the build and the rest reuse its result. SetUp saves the globals it
 * replaces and TearDown puts them back, while the tree stays for later tests.
 */
#include "tstLibraryFixture.h"

#include "../../Source/Storage/tstDatabaseFixture.h"
#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unPlatformPaths.h"
#include "unUniDACDB.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace LibraryTest {

namespace {

struct TBuilt
{
    QTemporaryDir Folder;
    QString Error;
};

TBuilt &Built()
{
    static TBuilt built;
    // The initialiser of a static runs once, so a failed build is not retried: every later test
    // sees the same Error.
    static const bool done = [](TBuilt *result) {
        const QString root = result->Folder.path() + QStringLiteral("/清单定额库/");
        const auto marker = [&](const QString &edition) {
            QDir().mkpath(root + edition);
            QsTest::WriteText(root + edition, QStringLiteral("清单定额数据库.ini"), QStringLiteral("[清单定额库]\n"));
        };
        QString error;
        const QString library = root + Edition13 + QStringLiteral("/清单定额数据库.FDB");
        // Must come first, since the other editions are filled by copying this file.
        if (!QsTest::BuildDatabase(library, {QsTest::TestDataPath(QStringLiteral("Library/LibraryTest.sql"))}, true, &error)) {
            result->Error = error;
            return true;
        }
        marker(Edition13);
        marker(Edition08);
        QFile::copy(library, root + Edition08 + QStringLiteral("/清单定额数据库.FDB"));
        marker(BrokenEdition);
        QsTest::WriteText(root + BrokenEdition, QStringLiteral("清单定额数据库.FDB"), QStringLiteral("这不是数据库"));
        QDir().mkpath(root + QStringLiteral("99无标记库"));
        QFile::copy(library, root + QStringLiteral("99无标记库/清单定额数据库.FDB"));
        return true;
    }(&built);
    Q_UNUSED(done);
    return built;
}

} // namespace

QString ProgramRoot()
{
    // DatabaseOf appends straight to this, hence the closing slash.
    return Built().Error.isEmpty() ? Built().Folder.path() + QLatin1Char('/') : QString();
}

QString BuildError()
{
    return Built().Error;
}

QString DatabaseOf(const QString &Edition)
{
    return ProgramRoot() + QStringLiteral("清单定额库/") + Edition + QStringLiteral("/清单定额数据库.FDB");
}

} // namespace LibraryTest

void LibraryFixture::SetUp()
{
    ASSERT_FALSE(LibraryTest::ProgramRoot().isEmpty()) << LibraryTest::BuildError().toStdString();
    FSavedProgramFolder = ProgramFolder;
    FSavedLibrary = CurrentLibraryName;
    ProgramFolder = LibraryTest::ProgramRoot();
    CurrentLibraryName.clear();
    // The handler captures this fixture, so TearDown has to reinstate the previous one before the
    // object dies.
    FSavedShower = SetErrMsgShower({[this](const TErrMsgBatch &batch) { FErrors << batch.Lines; }, [] { return false; }});
}

void LibraryFixture::TearDown()
{
    SetErrMsgShower(FSavedShower);
    ProgramFolder = FSavedProgramFolder;
    CurrentLibraryName = FSavedLibrary;
}

TUniDACDB *LibraryFixture::Library13()
{
    return GetUniDACFactory()->GetDB(LibraryTest::DatabaseOf(LibraryTest::Edition13));
}
