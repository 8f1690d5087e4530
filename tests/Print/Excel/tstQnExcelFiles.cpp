// Templates out of the template database: the key rules and the messages.

#include "unQnExcelFilesExAndImport.h"

#include "../../Source/Storage/tstDatabaseFixture.h"
#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsError.h"
#include "unSafeWrite.h"
#include "unUniDACDB.h"
#include "unWorkbook.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks how templates are taken out of a template database and written to disk as workbooks, and
// which message the user sees when that fails. The fixture builds one small database for the whole
// suite; each test then opens it through its own FFiles and extracts into its own FTarget. FBoxes
// is never handed to FFiles, yet it collects the messages FFiles raises and supplies scripted
// answers, so the tests compare its texts with the return values and file sizes. The plain tests
// around the fixture cover key conversion, a database that is absent and the shipped library.
class ExcelTemplateDatabase : public ::testing::Test
{
protected:
    // The four rows are the cases the tests rely on: a 22-byte template, one key stored twice, and
    // a key whose content is NULL. No test writes to the database, so one build serves them all.
    static void SetUpTestSuite()
    {
        FFolder = new QTemporaryDir;
        FDatabase = FFolder->filePath(QStringLiteral("ReportFormsExcelData.FDB"));
        // A workbook of a few bytes stands for a template; the cases need rows, not layouts.
        const QString rows = QsTest::WriteText(
            FFolder->path(), QStringLiteral("rows.sql"),
            QStringLiteral("INSERT INTO \"ReportFormsInf\" VALUES (1, '工程量计算书\\xls', x'504b0506000000000000000000000000000000000000');\n"
                           "INSERT INTO \"ReportFormsInf\" VALUES (2, '重复\\xls', x'00');\n"
                           "INSERT INTO \"ReportFormsInf\" VALUES (3, '重复\\xls', x'00');\n"
                           "INSERT INTO \"ReportFormsInf\" VALUES (4, '空\\xls', NULL);\n"));
        FBuildError.clear();
        // A failed build is only recorded here; SetUp turns the text into a failure of each test.
        QsTest::BuildDatabase(FDatabase, {QsTest::ShippedScript(QStringLiteral("系统数据/源/ReportFormsExcelData.sql")), rows},
                              true, &FBuildError);
    }
    static void TearDownTestSuite()
    {
        // The factory is freed first because the database file lies in the folder deleted next.
        FreeUniDACFactory();
        delete FFolder;
        FFolder = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs against a
        // database that was not built or opened.
        ASSERT_TRUE(FBuildError.isEmpty()) << FBuildError.toStdString();
        ASSERT_TRUE(FFiles.Open(FDatabase)) << FBoxes.Texts().join(QLatin1Char('\n')).toStdString();
    }

    static QTemporaryDir *FFolder;
    static QString FDatabase;
    static QString FBuildError;
    TScriptedMessageService FBoxes;
    TQnExcelFilesExAndImport FFiles;
    QTemporaryDir FTarget;
};

QTemporaryDir *ExcelTemplateDatabase::FFolder = nullptr;
QString ExcelTemplateDatabase::FDatabase;
QString ExcelTemplateDatabase::FBuildError;

TEST(ExcelTemplateKeys, DotsBecomeBackslashesAndTheKindIsAdded)
{
    // "a.b" shows both steps: the dot becomes a backslash, giving a\b, and then \xls is appended.
    // A key that already ends in \xls after the first step gets no second one.
    const struct {
        const char *Key;
        const char *DatabaseKey;
    } cases[] = {
        {"工程量计算书\\xls", "工程量计算书\\xls"},
        {"工程量计算书.xls", "工程量计算书\\xls"},
        {"工程量计算书", "工程量计算书\\xls"},
        {"a.b", "a\\b\\xls"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TQnExcelFilesExAndImport::DatabaseKey(QString::fromUtf8(c.Key)), QString::fromUtf8(c.DatabaseKey)) << c.Key;
}

TEST_F(ExcelTemplateDatabase, BothSpellingsOfAKeyFindTheSameTemplate)
{
    for (const char *key : {"工程量计算书\\xls", "工程量计算书.xls", "工程量计算书"}) {
        const QString target = FTarget.filePath(QStringLiteral("新文件夹/深/模板"));
        // Without the removal, the file left by the previous spelling could satisfy the size
        // check.
        QFile::remove(target + QStringLiteral(".xlsx"));
        EXPECT_TRUE(FFiles.ExtractTemplate(QString::fromUtf8(key), target, true)) << key;
        // No extension: ".xlsx"; the missing folders were made.
        EXPECT_EQ(QFileInfo(target + QStringLiteral(".xlsx")).size(), 22);
    }
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(ExcelTemplateDatabase, MissingDoubledAndEmptyTemplatesGiveTheirWarnings)
{
    const QString target = FTarget.filePath(QStringLiteral("t.xlsx"));
    EXPECT_FALSE(FFiles.ExtractTemplate(QStringLiteral("没有"), target, true));
    EXPECT_FALSE(FFiles.ExtractTemplate(QStringLiteral("重复\\xls"), target, true));
    EXPECT_FALSE(FFiles.ExtractTemplate(QStringLiteral("空"), target, true));
    // An empty key fails without a message, which is why four calls leave three texts.
    EXPECT_FALSE(FFiles.ExtractTemplate(QString(), target, true));
    // A key stored twice is reported like an absent one, with the caller's key shown with dots.
    // The empty template is reported by its database key plus .xlsx.
    EXPECT_EQ(FBoxes.Texts(), (QStringList{QStringLiteral("数据库中还未录入文件:没有"), QStringLiteral("数据库中还未录入文件:重复.xls"),
                                           QStringLiteral("数据库中的:空\\xls.xlsx文件为空!")}));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(ExcelTemplateDatabase, AnExistingFileIsReplacedSilentlyOrOnlyAfterYes)
{
    const QString target = FTarget.filePath(QStringLiteral("t.xlsx"));
    // Three bytes of old content against the template's 22 let the file size tell which one is on
    // disk.
    auto write = [&target] {
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write("old");
    };
    write();
    // The answer must be queued before the call that asks the question.
    FBoxes.Answer({mrNo});
    EXPECT_FALSE(FFiles.ExtractTemplate(QStringLiteral("工程量计算书"), target, false));
    ASSERT_EQ(FBoxes.Shown().size(), 1);
    EXPECT_EQ(FBoxes.Shown().front().Text, target + QStringLiteral(" 文件已存在,是否覆盖？"));
    EXPECT_EQ(QFileInfo(target).size(), 3);
    FBoxes.Answer({mrYes});
    EXPECT_TRUE(FFiles.ExtractTemplate(QStringLiteral("工程量计算书"), target, false));
    EXPECT_EQ(QFileInfo(target).size(), 22);
    // The old content is put back so that a size of 22 proves this call replaced the file.
    write();
    FBoxes.Clear();
    EXPECT_TRUE(FFiles.ExtractTemplate(QStringLiteral("工程量计算书"), target, true));
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
    EXPECT_EQ(QFileInfo(target).size(), 22);
}

// A working copy in the private temporary folder that the disk takes no more of names that
// folder, not the working copy as a file the user could not save; elsewhere the file stands.
TEST_F(ExcelTemplateDatabase, AWorkingCopyThatFindsNoRoomNamesTheTemporaryFolder)
{
    QTemporaryDir work(PrivateTempFolder() + QStringLiteral("export-XXXXXX"));
    ASSERT_TRUE(work.isValid());
    const QString copy = work.filePath(QStringLiteral("分部工程量汇总表_Template_BACK.xlsx"));
    const QString target = FTarget.filePath(QStringLiteral("t.xlsx"));
    TWriteFailure failure = TWriteFailure::None;
    // The 22-byte template cannot fit under a limit of 8 bytes, so both writes fail partway.
    QsTest::WithFileSizeLimit(8, [&] {
        EXPECT_FALSE(FFiles.ExtractTemplate(QStringLiteral("工程量计算书"), copy, true, &failure));
        EXPECT_FALSE(FFiles.ExtractTemplate(QStringLiteral("工程量计算书"), target, true));
    });
    EXPECT_EQ(failure, TWriteFailure::NoSpace);
    // The first message names the private folder itself, not the export subfolder made inside it.
    EXPECT_EQ(FBoxes.Texts(), (QStringList{QStringLiteral("磁盘空间不足，无法写入临时文件夹：") + PrivateTempFolder(),
                                           QStringLiteral("磁盘空间不足，无法保存文件：") + target}));
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST(ExcelTemplateDatabaseOpen, AMissingDatabaseSaysSoAndExtractingRaises)
{
    TScriptedMessageService boxes;
    QTemporaryDir dir;
    TQnExcelFilesExAndImport files;
    EXPECT_FALSE(files.Open(dir.filePath(QStringLiteral("none.FDB"))));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("打开ReportFormsExcelData.FDB出错")});
    // Extracting without an open database throws, whereas a template that is not found only
    // returns false.
    EXPECT_THROW(files.ExtractTemplate(QStringLiteral("工程量计算书"), dir.filePath(QStringLiteral("t.xlsx")), true), EQsError);
}

TEST(ShippedExcelTemplates, EveryReportOfTheTemplateLibraryHasItsWorkbook)
{
    TScriptedMessageService boxes;
    TQnExcelFilesExAndImport files;
    // A copy of its own: the embedded engine locks a database file for one process, and
    // other test programs open the shipped one at the same time.
    QTemporaryDir dir;
    const QString shipped = dir.filePath(QStringLiteral("ReportFormsExcelData.FDB"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QS_SHIPPED_TEMPLATE_DB), shipped));
    // QFile::copy carries over the source's permissions, so a read-only shipped file would
    // otherwise give a read-only copy.
    QFile::setPermissions(shipped, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(files.Open(shipped));
    for (const char *report : {"工程量计算书", "工程量计算书(横向)", "工程量计算书_审核", "工程量计算书(无注释)", "分部工程量汇总表",
                               "分部工程量汇总表(不合并)"}) {
        const QString target = dir.filePath(QString::fromUtf8(report) + QStringLiteral(".xlsx"));
        ASSERT_TRUE(files.ExtractTemplate(QString::fromUtf8(report) + QStringLiteral("\\xls"), target, true)) << report;
        TWorkbook book;
        QString error;
        ASSERT_TRUE(book.Load(target, &error)) << error.toStdString();
        // Loading proves the content is a real workbook; the marker must sit in the same cell in
        // all six reports.
        EXPECT_EQ(book.Sheet(0)->Text(4, 1), QStringLiteral("GroupHead"));
    }
    EXPECT_TRUE(boxes.Shown().isEmpty()) << boxes.Texts().join(QLatin1Char('\n')).toStdString();
    FreeUniDACFactory();
}

} // namespace
