/*
 * Gives each preview test a private world on disk and in memory. SetUp points the global
 * ProgramFolder at a temporary folder, fills that with the report files and a history without
 * entries, builds and calculates a project, and creates the print module last, when all of this
 * stands. Tests then rewrite the history or ask for template and scheme paths through the helpers,
 * which all work below the same temporary folder. TearDown puts ProgramFolder back, since it is
 * shared by the whole test program.
 */
#pragma once

// A program folder of its own for each test: a copy of the shipped report folder (templates,
// dictionary, schemes) and a History.xml, with a small calculated project.

#include "duPrint.h"
#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "tstQsItemTree.h"
#include "tstQsModalDriver.h"
#include "unBusiEnvInitial.h"
#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQsPrintScheme.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace QsPreviewTest {

// The business units as the program starts them, for the whole test program.
class TBusiEnvironment : public ::testing::Environment
{
public:
    // Runs once before the first test and not per fixture, provided an instance is registered with
    // AddGlobalTestEnvironment.
    void SetUp() override { InitBusiUnits(); }
    void TearDown() override { FreeBusiUnits(); }
};

// A file that cannot be opened gives an empty array, just as an empty file does.
inline QByteArray ReadBytes(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open is a fatal test failure but returns from this function alone; the caller runs on.
inline void WriteBytes(const QString &File, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(File).absolutePath());
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
}

// Every file under Folder, sorted: what a command may not have changed.
inline QStringList AllFiles(const QString &Folder)
{
    QStringList files;
    for (QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    // QDirIterator promises no order, so without the sort two lists of the same folder could
    // differ.
    files.sort();
    return files;
}

class TPreviewFixture : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString SavedFolder;
    TScriptedMessageService Messages;
    TRecordingProgressService Progress;
    TQsProject Project;
    // Declared last and so destroyed first, while Project and the temporary folder still exist.
    std::unique_ptr<TdmPrint> Module;

    void SetUp() override
    {
        // Saved before anything can fail: GoogleTest runs TearDown even when an assertion ends
        // SetUp early.
        SavedFolder = ProgramFolder;
        ProgramFolder = IncludeTrailingSlash(Dir.path());
        ASSERT_TRUE(CopyFolder(QsTest::ProgramDataPath("报表"), Dir.filePath("报表")));
        WriteHistory("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HISTORY>\n <HISPRJLIST/>\n <PREVIEW>\n  <PRNLIST/>\n"
                     "  <EXPORTPATH/>\n </PREVIEW>\n</HISTORY>\n");
        using namespace QsItemTree;
        for (int s = 0; s < 2; ++s) {
            TQsSubSection *section = AddSection(Project, s == 0 ? QStringLiteral("土方工程") : QStringLiteral("砌筑工程"));
            // Sixty quotas, then five. Quantities grow with i: 2.4*3.6*1 = 8.64 for the first,
            // 518.4 for the sixtieth. Names and codes start again in the second section, so
            // neither identifies an item alone.
            for (int i = 0; i < (s == 0 ? 60 : 5); ++i) {
                TQsSubItem *item = AddQuota(section, QStringLiteral("人工挖基坑%1").arg(i), QStringLiteral("2.4*3.6*%1").arg(i + 1));
                item->SetItemCode(QStringLiteral("A1-%1").arg(i + 1));
                item->SetUnits(QStringLiteral("m3"));
            }
        }
        Recalculate(Project);
        // Comes after building and calculating, so that a later modified flag stems from the test
        // itself.
        Project.SetModified(false);
        Module = std::make_unique<TdmPrint>();
    }

    void TearDown() override { ProgramFolder = SavedFolder; }

    QString HistoryFile() const { return Dir.filePath("系统数据/History.xml"); }
    void WriteHistory(const QByteArray &Text) { WriteBytes(HistoryFile(), Text); }
    // A History.xml whose print list holds Entries.
    void RememberList(const QStringList &Entries)
    {
        // Entries go in without XML escaping, so they must not contain < or &.
        QByteArray items;
        for (const QString &e : Entries)
            items += "<ITEM>" + e.toUtf8() + "</ITEM>";
        WriteHistory("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HISTORY><HISPRJLIST/><PREVIEW><PRNLIST>" + items +
                     "</PRNLIST></PREVIEW></HISTORY>\n");
    }
    QString TemplateFile(const QString &Category, const QString &Name) const
    {
        return Dir.filePath(QStringLiteral("报表/打印模板库/%1/%2.fr3").arg(Category, Name));
    }
    // Relative includes the extension, unlike Name in TemplateFile.
    QString SchemeFile(const QString &Relative) const { return Dir.filePath(QStringLiteral("报表/打印方案库/") + Relative); }
};

inline const QString BookEntry = QStringLiteral("【计算书】工程量计算书");
inline const QString SummaryEntry = QStringLiteral("【汇总表】分部工程量汇总表");
inline const QString CoverEntry = QStringLiteral("【封面】封面");

} // namespace QsPreviewTest
