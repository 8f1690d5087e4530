/*
 * Gives each main window test a temporary program folder and runs the real main window on it.
 * SetUp fills the folder, points QS_PROGRAM_FOLDER at it and collects reported errors; only then
 * may Start create the window. The project and edition helpers write into the same folder, and the
 * last helpers drive an open project window by mouse, keys and close. One library database is
 * built per test program and copied into each folder. TearDown takes the window down first, then
 * the database connection, then restores the process-wide settings.
 */
#include "tstMainFixture.h"

#include "../../Source/Storage/tstDatabaseFixture.h"

#include "fmProject.h"
#include "unAppStartup.h"

#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "../../Source/BusiModel/tstSettingsTable.h"
#include "unPlatformPaths.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsDocument.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsStbFile.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unUniDACDB.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QTest>

namespace {

// The units of the program, up from the first test to the last, as main() has them.
class TProgramUnits : public ::testing::Environment
{
public:
    void SetUp() override { InitProgramUnits(); }
    void TearDown() override { FreeProgramUnits(); }
};
// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// owns the object and deletes it.
const auto *const g_units = ::testing::AddGlobalTestEnvironment(new TProgramUnits);

// The sample library the program ships, built once for the whole test program.
struct TSampleLibrary
{
    QTemporaryDir Folder;
    QString File;
    QString Error;
};

const TSampleLibrary &SampleLibrary()
{
    static TSampleLibrary library;
    // The lambda runs on the first call only, and a failed build is remembered too: File is then
    // empty and each SetUp stops with the text in Error.
    static const bool built = [] {
        library.File = library.Folder.path() + QStringLiteral("/清单定额数据库.FDB");
        if (!QsTest::BuildDatabase(library.File,
                                   {QsTest::ShippedScript(QStringLiteral("清单定额库/源/LibrarySchema.sql")),
                                    QsTest::ShippedScript(QStringLiteral("清单定额库/源/13清单定额库.sql")),
                                    QsTest::ShippedScript(QStringLiteral("清单定额库/源/13清单定额库-补充.sql"))},
                                   true, &library.Error))
            library.File.clear();
        return true;
    }();
    Q_UNUSED(built);
    return library;
}

} // namespace

// An unreadable file and an empty one both give an empty array.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old content. A failed ASSERT leaves only this
// function, so the caller carries on after it.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void MainWindowTest::SetUp()
{
    // qgetenv gives an empty value both for an unset variable and for one set to nothing. The flag
    // keeps the two apart, so TearDown knows whether to put back or unset.
    FHadFolder = qEnvironmentVariableIsSet("QS_PROGRAM_FOLDER");
    FSavedFolder = qgetenv("QS_PROGRAM_FOLDER");
    ASSERT_TRUE(QDir(FDir.path()).mkpath(SystemDataFolder.toString()));
    for (const char *name : {"SysData.stb", "ColorDefine.xml", "ExcelFuncTrans.xml", "History.xml"})
        ASSERT_TRUE(QFile::copy(QsTest::ProgramDataPath(SystemDataFolder.toString() + QString::fromLatin1(name)),
                                DataPath(QString::fromLatin1(name))))
            << name;
    WriteSettings({{QStringLiteral("AutoSaveInterval"), QStringLiteral("10")},
                   {QStringLiteral("AutoBackUp"), QStringLiteral("否")},
                   {QStringLiteral("RememberColWidth"), QStringLiteral("是")}});
    // The edition the navigator opens at start-up; the test's own copy.
    const TSampleLibrary &library = SampleLibrary();
    ASSERT_FALSE(library.File.isEmpty()) << library.Error.toStdString();
    const QString edition = Path(LibraryFolder.toString() + QStringLiteral("13清单定额库/"));
    ASSERT_TRUE(QDir().mkpath(edition));
    WriteAll(edition + QStringLiteral("清单定额数据库.ini"), QByteArray("[清单定额库]\n"));
    // A test may damage or delete this copy without touching the library the other tests copy
    // from.
    ASSERT_TRUE(QFile::copy(library.File, edition + LibraryDbName.toString()));
    qputenv("QS_PROGRAM_FOLDER", QFile::encodeName(FDir.path()));
    // The lambda holds this fixture, so TearDown has to put the former shower back before the
    // fixture is destroyed.
    FSavedShower = SetErrMsgShower({[this](const TErrMsgBatch &batch) { FErrors << batch.Lines; }, [] { return false; }});
    ClearAutoSaveFiles();
}

void MainWindowTest::TearDown()
{
    // Goes while the shower is still the test's own, so errors reported during closing land in
    // FErrors.
    FMain.reset();
    // The test's library goes with its folder: its connection closes first.
    FreeUniDACFactory();
    SetErrMsgShower(FSavedShower);
    ClearAutoSaveFiles();
    if (FHadFolder)
        qputenv("QS_PROGRAM_FOLDER", FSavedFolder);
    else
        qunsetenv("QS_PROGRAM_FOLDER");
}

QString MainWindowTest::Path(const QString &relative) const
{
    return FDir.path() + u'/' + relative;
}

QString MainWindowTest::DataPath(const QString &name) const
{
    return Path(SystemDataFolder.toString() + name);
}

void MainWindowTest::WriteSettings(const TSettings &settings)
{
    QsTest::WriteSettingsTable(DataPath(SettingsFileName.toString()), settings);
}

TfrmMain *MainWindowTest::Start(const QStringList &arguments)
{
    // FMain owns the window, so the returned pointer lasts until TearDown or the next Start. On a
    // second call the new window is built before the old one is destroyed.
    FMain = std::make_unique<TfrmMain>(arguments, &FClock);
    FMain->InitMainWindow();
    FMain->resize(1200, 800);
    FMain->show();
    // The first show's work runs once the window has painted.
    for (int i = 0; i < 5 && FMain->FirstShowPending(); ++i)
        QCoreApplication::processEvents();
    // Reached after at most five rounds, even if the first show is still pending, so a stuck start
    // cannot hang the test.
    return FMain.get();
}

// The document lives only within this call, so Adjust must not keep the pointer it gets. With two
// sections the file holds 分部1 with item 4-1 and 分部2 with item 4-2, each calculating 2*3.
QString MainWindowTest::MakeProject(const QString &fileName, const QString &projectName, int sections,
                                    const std::function<void(TQsProject *)> &adjust)
{
    const QString path = Path(fileName);
    QDir().mkpath(QFileInfo(path).path());
    TQsDocument document;
    TQsProject *project = document.GetProject();
    project->SetName(projectName);
    for (int s = 0; s < sections; ++s) {
        auto *section = new TQsSubSection;
        section->SetOwner(project->GetSections());
        project->GetSections()->Add(section);
        section->SetName(QStringLiteral("分部%1").arg(s + 1));
        auto *item = new TQsSubItem;
        item->SetOwner(section);
        section->Add(item);
        item->SetItemCode(QStringLiteral("4-%1").arg(s + 1));
        item->SetItemName(QStringLiteral("砖墙"));
        item->SetCalcExpression(QStringLiteral("2*3"));
    }
    if (adjust)
        adjust(project);
    // Starting at -1 tells a count that Save never set from a true 0. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    int notSaved = -1;
    EXPECT_EQ(document.Save(path, notSaved), dsOk);
    EXPECT_EQ(notSaved, 0);
    return path;
}

QString MainWindowTest::MakePricedProject(const QString &fileName, const QString &pattern, const QString &year)
{
    return MakeProject(fileName, fileName, 1, [&](TQsProject *project) {
        project->SetPropValue(QStringLiteral("CostPattern"), pattern);
        project->GetPrjSurvey()->SetPropValue(QStringLiteral("QDDEYear"), year);
    });
}

// Needs the 13 edition from SetUp. QFile::copy does not overwrite, so a name that already exists
// fails the test.
void MainWindowTest::AddEdition(const QString &name)
{
    const QString from = Path(LibraryFolder.toString() + QStringLiteral("13清单定额库/"));
    const QString to = Path(LibraryFolder.toString() + name + u'/');
    ASSERT_TRUE(QDir().mkpath(to));
    ASSERT_TRUE(QFile::copy(from + QStringLiteral("清单定额数据库.ini"), to + QStringLiteral("清单定额数据库.ini")));
    ASSERT_TRUE(QFile::copy(from + LibraryDbName.toString(), to + LibraryDbName.toString()));
}

QStringList MainWindowTest::AutoSaveFiles() const
{
    QStringList files;
    for (const QString &name : QDir(AutoSaveFolder()).entryList({QStringLiteral("*.ktconsv")}, QDir::Files, QDir::Name))
        files.append(JoinPath(AutoSaveFolder(), name));
    return files;
}

void MainWindowTest::ClearAutoSaveFiles() const
{
    // The list is complete before the first removal, so deleting does not disturb the walk.
    for (const QString &file : AutoSaveFiles())
        QFile::remove(file);
}

TfrmProject *MainWindowTest::StartOnAChangedProject(const QString &Folder)
{
    QString file = MakeProject(QStringLiteral("东区.qsf"), QStringLiteral("东区"), 1);
    if (!Folder.isEmpty()) {
        const QString there = Folder + QStringLiteral("/东区.qsf");
        // QFile::rename refuses an existing target, so a file left there has to go first.
        QFile::remove(there);
        EXPECT_TRUE(QFile::rename(file, there));
        file = there;
    }
    Start({file});
    EXPECT_EQ(FMain->ProjectWindows().size(), 1);
    if (FMain->ProjectWindows().size() != 1)
        return nullptr;
    TfrmProject *window = FMain->ProjectWindows().first();
    TQsCalcBookGrid *grid = window->cvgCalcBook;
    TQsSubItem *item = window->GetProject()->GetSections()->Section(0)->Row(0);
    int exprCol = -1;
    for (int c = 0; c < grid->ColCount(); ++c)
        if (grid->FieldOfCol(c) == u"ExprNotain")
            exprCol = c;
    const int head = grid->DataRowToRow(window->CalcBookView()->FirstExprRowIndex(item));
    const QRect cell = grid->CellRect(exprCol, head);
    // Clicks four pixels inside the cell's left edge at half height, to bring the expression into
    // editing.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    for (QChar c : QStringLiteral("+5")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        // Key code 0 leaves the character only in the event's text. The focus is looked up for
        // each key, and sendEvent delivers at once, so the stored expression can be checked right
        // after the loop.
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("2*3+5"));
    return item->StoredCalcExpression() == u"2*3+5" ? window : nullptr;
}

void MainWindowTest::CloseWindow(TfrmProject *window, int answer)
{
    // An unmodified project asks nothing, so no answer is scripted for it.
    if (window->GetProject() && window->GetProject()->GetModified())
        FMessages.Answer({answer});
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close();
    // Deferred deletes wait for an event loop, which does not run here, so they are carried out by
    // hand. After a close that went through, the caller must not use the window or its project
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
