// The exports themselves: what they write, what they say, and that a failed export leaves
// the previous file whole.

#include "unReportExport.h"

#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsVpxWriter.h"
#include "unQsSubItem.h"
#include "unUniDACDB.h"
#include "unWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty array both for a file that cannot be opened and for one with no bytes.
// Comparisons against known old contents therefore also fail when the file has disappeared.
QByteArray ReadAll(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates whatever was there. A failed ASSERT_TRUE leaves only this helper, not the calling
// test, which runs on with its failure already recorded. The bytes reach the disk at the latest
// when f is destroyed on return.
void WriteAll(const QString &File, const QByteArray &Data)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Data);
}

// Runs the real exporter with its surroundings replaced: the report bytes, the current report's
// name and the list selection come from lambdas, and message boxes are recorded instead of shown.
// A test may swap any of these before it exports.
class ReportExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of its own: the embedded engine locks a database file for one process, and
        // other test programs open the shipped one at the same time.
        const QString templates = FTemplateDir.filePath(QStringLiteral("ReportFormsExcelData.FDB"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QS_SHIPPED_TEMPLATE_DB), templates));
        // QFile::copy carries the source's permissions over, so a write-protected shipped file
        // would give a copy that cannot be written. This makes the copy writable for its owner.
        QFile::setPermissions(templates, QFile::ReadOwner | QFile::WriteOwner);
        FExporter.TemplateDatabase = templates;
        // Writes FReportBytes as they are at the time of the call, so a test can change them
        // between two exports. A short write counts as failure, and the error text is left
        // untouched.
        FExporter.SavePreparedReport = [this](const QString &File, QString *) {
            QFile f(File);
            return f.open(QIODevice::WriteOnly) && f.write(FReportBytes) == FReportBytes.size();
        };
        // Equals entry 0 of FList, so ExportShown picks that report.
        FExporter.CurrentReportName = [] { return QStringLiteral("【计算书】工程量计算书"); };
        // Records the list indexes the exporter selects, in order, so a test can check which
        // entries were visited.
        FExporter.SelectEntry = [this](int Index) { FSelected << Index; };
    }
    // Runs before the fixture's members are destroyed, so the factory is freed while the copied
    // template database still exists on disk.
    void TearDown() override { FreeUniDACFactory(); }
    // Kept apart from FDir so that the database copy never appears when a test lists the export
    // folder.
    QTemporaryDir FTemplateDir;

    QTemporaryDir FDir;
    TScriptedMessageService FBoxes;
    TReportExporter FExporter;
    QByteArray FReportBytes = QByteArray(2000, 'r');
    QList<int> FSelected;
    // Entries 0 and 2 are checked and entry 1 is not, which gives ExportShown, ExportChecked and
    // ExportAll three different results: one, two and three reports. The part in 【】 is the
    // category and does not appear in sheet or file names.
    const QList<TExportListEntry> FList = {{QStringLiteral("【计算书】工程量计算书"), true},
                                           {QStringLiteral("【汇总表】分部工程量汇总表"), false},
                                           {QStringLiteral("【计算书】工程量计算书(横向)"), true}};
};

TEST_F(ReportExport, TheReportFileIsWrittenAndAnExistingOneReplacedOnlyAfterYes)
{
    const QString target = FDir.filePath(QStringLiteral("报表.vpx"));
    EXPECT_TRUE(FExporter.ExportReportFile(FDir.path(), QStringLiteral("报表"), QStringLiteral(".vpx"), false));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    EXPECT_EQ(ReadAll(target), FReportBytes);
    FBoxes.Clear();
    FReportBytes = "new";
    // The answer is queued before the export that asks the question.
    FBoxes.Answer({mrNo});
    EXPECT_FALSE(FExporter.ExportReportFile(FDir.path(), QStringLiteral("报表"), QStringLiteral(".vpx"), false));
    EXPECT_EQ(FBoxes.Texts(), QStringList{target + QStringLiteral("文件已存在，是否覆盖？")});
    // The size tells the two versions apart: 2000 bytes are still the first export, 3 would be the
    // refused one.
    EXPECT_EQ(ReadAll(target).size(), 2000);
    FBoxes.Clear();
    // With true as the last argument no answer is scripted, and the three new bytes replace the
    // 2000.
    EXPECT_TRUE(FExporter.ExportReportFile(FDir.path(), QStringLiteral("报表"), QStringLiteral(".vpx"), true));
    EXPECT_EQ(ReadAll(target), QByteArray("new"));
    // No sibling named with a trailing tilde may remain once the replacement has succeeded.
    EXPECT_FALSE(QFileInfo::exists(target + QLatin1Char('~')));
}

// A report whose text holds a character no file can hold is exported with U+FFFD in its
// place, the success saying so once, and the file reads back.
TEST_F(ReportExport, AReplacedCharacterIsSaidOnceWithTheSuccess)
{
    TQsPreparedReport report;
    TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
    TQsDisplayItem item;
    item.Font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    item.Rect = QRectF(0, 0, 100, 20);
    // Two of the four characters cannot be written, U+FFFE and the control character 1, hence the
    // count of 2 in the expected notice. The two ordinary characters around them show that the
    // rest of the text keeps its place.
    item.Text = QStringLiteral("墙\uFFFE体\x01");
    page.Items.push_back(item);
    // Captures the local report by reference, so the exporter may call this only while the test
    // body runs. The reason is handed on even when the save succeeds, because a successful save
    // can still have replaced characters to tell about.
    FExporter.SavePreparedReport = [&report](const QString &File, QString *Error) {
        QString reason;
        const bool saved = report.SaveToFile(File, reason);
        *Error = reason;
        return saved;
    };
    ASSERT_TRUE(FExporter.ExportReportFile(FDir.path(), QStringLiteral("报表"), QStringLiteral(".vpx"), true));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表已成功导出！\r") + VpxReplacedNotice(2)});
    TQsPreparedReport back;
    QString error;
    ASSERT_TRUE(back.LoadFromFile(FDir.filePath(QStringLiteral("报表.vpx")), error)) << error.toStdString();
    // Each bad character became one U+FFFD, so the text keeps its length of four.
    EXPECT_EQ(back.Page(0).Items.at(0).Text, QStringLiteral("墙\uFFFD体\uFFFD"));
}

TEST_F(ReportExport, ExportsIntoAFolderWithoutRoomLeaveTheOldFileWhole)
{
    // The lambda reports by its return value: an empty string means all went well, any other text
    // names the first mismatch. No result at all means the small file system could not be made,
    // which skips the test below.
    const auto answer = QsTest::RunOnSmallFileSystem(64 * 1024, [this](const QString &Folder) -> QString {
        // A service of its own collects the messages raised in here, separate from the fixture's
        // FBoxes.
        TScriptedMessageService boxes;
        const QString report = Folder + QStringLiteral("/报表.vpx");
        const QString book = Folder + QStringLiteral("/报表.xlsx");
        {
            // The inner scope closes both files, so their contents are on the disk before the
            // remaining room is used up.
            QFile f(report);
            f.open(QIODevice::WriteOnly);
            f.write("old report");
            QFile g(book);
            g.open(QIODevice::WriteOnly);
            g.write("old book");
        }
        // Fill the file system to the last few bytes.
        {
            QFile fill(Folder + QStringLiteral("/fill"));
            fill.open(QIODevice::WriteOnly);
            const QByteArray block(4096, 'x');
            // QFile buffers its writes, so write alone could go on reporting success after the
            // disk is full. The flush after each block makes the shortage visible and ends the
            // loop.
            while (fill.write(block) == block.size() && fill.flush()) {
            }
        }
        // Far more than can be left on a disk that has just refused another 4096 bytes.
        FReportBytes = QByteArray(40000, 'r');
        if (FExporter.ExportReportFile(Folder, QStringLiteral("报表"), QStringLiteral(".vpx"), true))
            return QStringLiteral("the report file was written");
        if (boxes.Texts() != QStringList{QStringLiteral("磁盘空间不足,导出失败!\r请导出到有足够空间的磁盘。")})
            return QStringLiteral("report file: ") + boxes.Texts().join(QLatin1Char('|'));
        if (ReadAll(report) != "old report")
            return QStringLiteral("the old report file changed");
        boxes.Clear();
        if (FExporter.ExportExcelByTemplates(FList, ExportShown, Folder, QStringLiteral("报表"), true, ExcelOwnWorkbook))
            return QStringLiteral("the workbook was written");
        // Looks only for the disk-space phrase within a single message, whereas the report file's
        // message above is compared whole.
        if (boxes.Texts().size() != 1 || !boxes.Texts().front().contains(QStringLiteral("磁盘空间不足")))
            return QStringLiteral("workbook: ") + boxes.Texts().join(QLatin1Char('|'));
        if (ReadAll(book) != "old book")
            return QStringLiteral("the old workbook changed");
        return {};
    });
    if (!answer)
        GTEST_SKIP() << "no small file system can be made here";
    EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
}

TEST_F(ReportExport, ExportsIntoAFolderWithoutRightsLeaveTheOldFileWhole)
{
    // The superuser may write into a folder regardless of its mode, so the exports would succeed
    // and the expectations below would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "folder rights do not bind the superuser; the small file system case covers the rest";
    const QString folder = FDir.filePath(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteAll(folder + QStringLiteral("/报表.vpx"), "old report");
    WriteAll(folder + QStringLiteral("/报表.xlsx"), "old book");
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    // Mode 0500 bars creating, renaming or deleting entries, yet the two old files stay writable.
    // An exporter that truncated them in place would succeed here and lose the old contents.
    // EXPECT rather than ASSERT lets the test go on to restore the folder's rights.
    EXPECT_FALSE(FExporter.ExportReportFile(folder, QStringLiteral("报表"), QStringLiteral(".vpx"), true));
    EXPECT_FALSE(FExporter.ExportExcelByTemplates(FList, ExportShown, folder, QStringLiteral("报表"), true, ExcelOwnWorkbook));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // By now the folder is back at 0700, which the temporary directory also needs in order to
    // remove it afterwards.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/报表.vpx")), QByteArray("old report"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/报表.xlsx")), QByteArray("old book"));
}

// Both exports say why the file could not be written: a place that may not be written
// or a read-only file system, at the target and at the private temporary folder where the
// files are put together, and the temporary folder's disk full while the workbook's
// package is made there. The old files stay whole.
TEST_F(ReportExport, AFailedExportSaysItsCause)
{
    // Runs the report file first and the workbook second and returns both messages in that order.
    // The return values are dropped, since the messages and the old files tell the outcome.
    const auto exportBoth = [this](const QString &Folder) {
        TScriptedMessageService boxes;
        FExporter.ExportReportFile(Folder, QStringLiteral("报表"), QStringLiteral(".vpx"), true);
        FExporter.ExportExcelByTemplates(FList, ExportShown, Folder, QStringLiteral("报表"), true, ExcelOwnWorkbook);
        return boxes.Texts();
    };
    // Mind the order: the workbook's place comes before the report file's among the parameters,
    // but the report file's message comes first in the result, matching exportBoth.
    const auto expect = [](const QString &Cause, const QString &Place, const QString &ReportPlace) {
        return QStringList{QStringLiteral("导出失败！\r") + Cause + ReportPlace,
                           QStringLiteral("报表导出失败！\r") + Cause + Place};
    };
    const auto oldFiles = [](const QString &Folder) {
        WriteAll(Folder + QStringLiteral("/报表.vpx"), "old report");
        WriteAll(Folder + QStringLiteral("/报表.xlsx"), "old book");
    };
    const auto oldFilesWhole = [](const QString &Folder) {
        return ReadAll(Folder + QStringLiteral("/报表.vpx")) == "old report" &&
               ReadAll(Folder + QStringLiteral("/报表.xlsx")) == "old book";
    };
    const QString noRights = QStringLiteral("没有写入权限，无法保存文件：");
    const QString readOnly = QStringLiteral("文件是只读的：");
    // The temporary folder is said as a folder, not as a file that could not be saved.
    const QString stagingNoRights = QStringLiteral("没有写入权限，无法写入临时文件夹：");
    const QString stagingReadOnly = QStringLiteral("临时文件夹是只读的，无法写入：");
    QsTest::TChildCases cases;

    cases.Check("target folder without rights", QsTest::RunWithUserRights([&]() -> QString {
                    const QString folder = FDir.filePath(QStringLiteral("无权"));
                    QDir().mkpath(folder);
                    // The old files must exist before the rights are taken away, as nothing can be
                    // created in the folder afterwards.
                    oldFiles(folder);
                    ::chmod(QFile::encodeName(folder).constData(), 0500);
                    // The messages are collected first and judged only after the rights are
                    // restored, so an early return cannot leave the folder locked.
                    const QStringList texts = exportBoth(folder);
                    ::chmod(QFile::encodeName(folder).constData(), 0700);
                    const QStringList wanted = expect(noRights, folder + QStringLiteral("/报表.xlsx"),
                                                      folder + QStringLiteral("/报表.vpx"));
                    if (texts != wanted)
                        return texts.join(u'|');
                    return oldFilesWhole(folder) ? QString() : QStringLiteral("an old file changed");
                }));
    cases.Check("target on a read-only file system", QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) -> QString {
                    oldFiles(Folder);
                    // Comes after the old files are written, since no write succeeds once the file
                    // system is read-only.
                    if (!QsTest::MakeReadOnly(Folder))
                        return QStringLiteral("not remounted");
                    const QStringList texts = exportBoth(Folder);
                    const QStringList wanted = expect(readOnly, Folder + QStringLiteral("/报表.xlsx"),
                                                      Folder + QStringLiteral("/报表.vpx"));
                    if (texts != wanted)
                        return texts.join(u'|');
                    return oldFilesWhole(Folder) ? QString() : QStringLiteral("an old file changed");
                }));
    cases.Check("temporary folder without rights", QsTest::RunWithUserRights([&]() -> QString {
                    // The target folder stays writable in this case, so only the temporary folder
                    // can cause the failure, and both messages must name it instead of the target.
                    oldFiles(FDir.path());
                    const QString staging = PrivateTempFolder();
                    ::chmod(QFile::encodeName(staging).constData(), 0500);
                    const QStringList texts = exportBoth(FDir.path());
                    ::chmod(QFile::encodeName(staging).constData(), 0700);
                    if (texts != expect(stagingNoRights, staging, staging))
                        return texts.join(u'|');
                    return oldFilesWhole(FDir.path()) ? QString() : QStringLiteral("an old file changed");
                }));
    cases.Check("temporary folder on a read-only file system",
                QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) -> QString {
                    // Must be set before PrivateTempFolder is asked, so that the staging folder
                    // lands on the small file system. FDir already exists elsewhere and stays
                    // writable.
                    qputenv("TMPDIR", QFile::encodeName(Folder));
                    const QString staging = PrivateTempFolder();
                    // Once through while the folder takes writes: the database engine keeps its
                    // settings there.
                    exportBoth(FDir.path());
                    // The run just made has written both files in FDir, so the old contents are
                    // put there only now.
                    oldFiles(FDir.path());
                    if (!QsTest::MakeReadOnly(Folder))
                        return QStringLiteral("not remounted");
                    const QStringList texts = exportBoth(FDir.path());
                    if (texts != expect(stagingReadOnly, staging, staging))
                        return texts.join(u'|');
                    return oldFilesWhole(FDir.path()) ? QString() : QStringLiteral("an old file changed");
                }));
    // Cases that cannot be set up on this machine are left out. Without this check the test would
    // pass even if not one of them had run.
    EXPECT_GT(cases.Ran(), 0) << "none of the places could be made here";

    // The temporary folder takes the template's working copy but not the workbook's package:
    // the disk is full there, and that folder is named (the workbook's own place has room).
    const QString dest = FDir.filePath(QStringLiteral("报表.xlsx"));
    // A successful export first, only to measure the finished workbook.
    ASSERT_TRUE(FExporter.ExportExcelByTemplates(FList, ExportShown, FDir.path(), QStringLiteral("报表"), true, ExcelOwnWorkbook));
    const qint64 size = QFileInfo(dest).size();
    WriteAll(dest, "old book");
    FBoxes.Clear();
    // One byte too little: a workbook of 9000 bytes would get a limit of 8999, so the package
    // cannot be completed while smaller files still can. The limit covers just the export inside
    // the lambda.
    QsTest::WithFileSizeLimit(size - 1, [&] {
        EXPECT_FALSE(FExporter.ExportExcelByTemplates(FList, ExportShown, FDir.path(), QStringLiteral("报表"), true, ExcelOwnWorkbook));
    });
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表导出失败！\r磁盘空间不足，无法写入临时文件夹：") + PrivateTempFolder()});
    EXPECT_EQ(ReadAll(dest), QByteArray("old book"));
}

TEST_F(ReportExport, TheShownReportGoesIntoItsWorkbook)
{
    const QString dest = FDir.filePath(QStringLiteral("计算书.xlsx"));
    WriteAll(dest, "old");
    FBoxes.Answer({mrNo});
    // The refusal must leave the old bytes in place; the second export passes true and needs no
    // answer.
    EXPECT_FALSE(FExporter.ExportExcelByTemplates(FList, ExportShown, FDir.path(), QStringLiteral("计算书"), false, ExcelOneWorkbook));
    EXPECT_EQ(ReadAll(dest), QByteArray("old"));
    FBoxes.Clear();
    EXPECT_TRUE(FExporter.ExportExcelByTemplates(FList, ExportShown, FDir.path(), QStringLiteral("计算书"), true, ExcelOneWorkbook));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    TWorkbook book;
    ASSERT_TRUE(book.Load(dest));
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.Sheet(0)->Name(), QStringLiteral("工程量计算书"));
    // The title stands in the second column of the first row.
    EXPECT_EQ(book.Sheet(0)->Text(1, 2), QStringLiteral("工程量计算书"));
    // No working copy was left in the export folder.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("计算书.xlsx")});
}

TEST_F(ReportExport, TheCheckedReportsGoIntoOneWorkbookOrOneEach)
{
    const QString dest = FDir.filePath(QStringLiteral("全部.xlsx"));
    EXPECT_TRUE(FExporter.ExportExcelByTemplates(FList, ExportChecked, FDir.path(), QStringLiteral("全部"), false, ExcelOneWorkbook));
    // Only the checked entries are selected, in list order, and the unchecked entry 1 is passed
    // over.
    EXPECT_EQ(FSelected, (QList<int>{0, 2}));
    TWorkbook book;
    ASSERT_TRUE(book.Load(dest));
    ASSERT_EQ(book.SheetCount(), 2);
    EXPECT_EQ(book.Sheet(0)->Name(), QStringLiteral("工程量计算书"));
    EXPECT_EQ(book.Sheet(1)->Name(), QStringLiteral("工程量计算书(横向)"));
    // The page orientation has to come through for each sheet separately, even with both reports
    // in one workbook.
    EXPECT_EQ(book.Sheet(1)->PageSetup().Orientation, TPageSetup::Landscape);

    FBoxes.Clear();
    QTemporaryDir each;
    // ExportAll ignores the check marks, so entry 1 is written too. With one workbook per report
    // the given name goes unused and each file is named after its report.
    EXPECT_TRUE(FExporter.ExportExcelByTemplates(FList, ExportAll, each.path(), QStringLiteral("不用"), false, ExcelOwnWorkbook));
    QStringList files = QDir(each.path()).entryList(QDir::Files);
    // Plain code-point order, which the expected list follows: the opening bracket sorts before
    // the full stop, so the landscape book precedes the upright one.
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("分部工程量汇总表.xlsx"), QStringLiteral("工程量计算书(横向).xlsx"),
                                  QStringLiteral("工程量计算书.xlsx")}));
    // One message for the whole run, not one for each of the three files.
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
}

TEST_F(ReportExport, CheckedWithNoneCheckedWritesNothingAndSaysSo)
{
    const QString dest = FDir.filePath(QStringLiteral("全部.xlsx"));
    WriteAll(dest, "old");
    QList<TExportListEntry> none = FList;
    for (TExportListEntry &entry : none)
        entry.Checked = false;
    // Overwriting is allowed here, so it is the empty selection alone that protects the old file.
    EXPECT_FALSE(FExporter.ExportExcelByTemplates(none, ExportChecked, FDir.path(), QStringLiteral("全部"), true, ExcelOneWorkbook));
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("列表中没有选中的报表，没有导出任何报表。")});
    EXPECT_EQ(ReadAll(dest), QByteArray("old"));
}

TEST_F(ReportExport, AReportWithoutTemplateIsSkippedAndOnlyWrittenOnesCountAsSuccess)
{
    const QList<TExportListEntry> list = {{QStringLiteral("【其他】没有模板的报表"), true}};
    EXPECT_FALSE(FExporter.ExportExcelByTemplates(list, ExportChecked, FDir.path(), QStringLiteral("x"), false, ExcelOneWorkbook));
    // The skipped report is named first, under its template's file name without the category. As
    // nothing was written, the closing message then reports failure instead of success.
    EXPECT_EQ(FBoxes.Texts(), (QStringList{QStringLiteral("数据库中还未录入文件:没有模板的报表.xls"), QStringLiteral("报表导出失败！")}));
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(QStringLiteral("x.xlsx"))));
}

TEST_F(ReportExport, LineNumbersRestartWithEverySubSection)
{
    // Owns the rows for the whole test, so the pointers handed to the exporter stay valid between
    // calls.
    std::vector<std::unique_ptr<TQsSubItem>> rows;
    QList<int> lines;
    for (const char *sub : {"土方", "土方", "砌筑", "砌筑", "砌筑"}) {
        rows.push_back(std::make_unique<TQsSubItem>());
        rows.back()->SetSubName(QString::fromUtf8(sub));
        QVariant value = QString();
        // The value is passed in and changed in place. The line count lives in the exporter
        // between calls, so the rows must be given in printing order.
        FExporter.GetTemplateFieldValue(QStringLiteral("Line"), value, -1, rows.back().get());
        lines << value.toInt();
    }
    // The two rows of the first section count 1, 2; the change of name starts again at 1, and the
    // next three rows count 1, 2, 3.
    EXPECT_EQ(lines, (QList<int>{1, 2, 1, 2, 3}));
    QVariant name = QString();
    FExporter.GetTemplateFieldValue(QStringLiteral("NAME"), name, -1, rows.front().get());
    EXPECT_EQ(name.toString(), QStringLiteral("土方"));
    QVariant unknown = QString();
    FExporter.GetTemplateFieldValue(QStringLiteral("Other"), unknown, -1, rows.front().get());
    // A field the exporter does not know leaves the empty value as it was.
    EXPECT_EQ(unknown.toString(), QString());
    // Quantities become numbers, whether the row held a number or a number's text.
    for (const QVariant &given : {QVariant(12.5), QVariant(QStringLiteral("12.5"))}) {
        // A fresh copy, because the call overwrites its argument.
        QVariant quantity = given;
        FExporter.GetTemplateFieldValue(QStringLiteral("Quantity"), quantity, -1, rows.front().get());
        EXPECT_EQ(quantity.typeId(), QMetaType::Double);
        EXPECT_EQ(quantity.toDouble(), 12.5);
    }
    // An empty quantity stays empty and does not turn into 0.
    QVariant none = QString();
    FExporter.GetTemplateFieldValue(QStringLiteral("ItemQuantity"), none, -1, rows.front().get());
    EXPECT_EQ(none.toString(), QString());
    // The flag is set on the row used in the latest field calls, and IsDataRow is then asked
    // without being given that row.
    rows.front()->SetIsDivideItem(true);
    EXPECT_TRUE(FExporter.IsDataRow(nullptr, 0));
}

} // namespace
