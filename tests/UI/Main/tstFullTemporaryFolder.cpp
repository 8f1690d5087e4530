// A private temporary folder that the program's own preview filled: no database attach
// ends the program (the engine writes its lock files through memory mappings), and the
// full disk is said as the other writers say it. The engine's folders are kept where the
// temporary files do not go; when they share the full disk anyway (the temporary folder and
// the home folder on one disk), each attach says so instead of starting.

#include "tstMainFixture.h"

#include "fmPrjSelQuotaListing.h"
#include "gloQsConst.h"
#include "qsTestSupport.h"
#include "unFirebirdEmbedded.h"
#include "unPlatformPaths.h"
#include "unQnExcelFilesExAndImport.h"
#include "unQsPreparedReport.h"
#include "unReportExport.h"
#include "unSafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace {

class FullTemporaryFolder : public MainWindowTest
{
protected:
    // The program's print preview fills the temporary folder: the pages of a long report that
    // do not stay in memory go to its page store there, until the disk takes no more. A
    // ballast file takes most of the room first, so that the pages need not be many.
    void Fill()
    {
        const QString folder = PrivateTempFolder();
        {
            QFile ballast(folder + QStringLiteral("ballast"));
            ASSERT_TRUE(ballast.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'b');
            while (FreeDiskSpace(folder) > 512 * 1024 && ballast.write(block) == block.size() && ballast.flush()) {
            }
        }
        FPreview = std::make_unique<TQsPreparedReport>();
        const int font = FPreview->FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
        QRandomGenerator random(65);
        for (int p = 0; p < 20000 && FPreview->StoreError().isEmpty(); ++p) {
            TQsPreparedPage &page = FPreview->AddPage(794, 1123, QStringLiteral("A4"), 0);
            for (int line = 0; line < 40; ++line) {
                TQsDisplayItem item;
                item.Font = font;
                item.Rect = QRectF(20, 20 + line * 25, 700, 20);
                for (int c = 0; c < 30; ++c)
                    item.Text += QChar(char16_t(0x4E00 + random.bounded(2000)));
                page.Items.push_back(item);
            }
        }
        ASSERT_TRUE(FPreview->StoreError().startsWith(QStringLiteral("磁盘空间不足，无法写入临时文件夹：")))
            << FPreview->StoreError().toStdString();
    }
    std::unique_ptr<TQsPreparedReport> FPreview;
};

// What the texts of the boxes say, for a message.
std::string Said(const QStringList &Texts)
{
    return Texts.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

// One start in the place the test below made: QS_FULL_STATE names the state folder,
// QS_FULL_SAME says it is on the temporary folder's disk, QS_FULL_AT_START that the disk is
// full before the start, QS_FULL_OUT the folder the exports go to (on another disk).
TEST_F(FullTemporaryFolder, DISABLED_EveryAttachLeavesTheProgramAlive)
{
    qputenv("XDG_STATE_HOME", qgetenv("QS_FULL_STATE"));
    qunsetenv("FIREBIRD_LOCK");
    const bool same = qgetenv("QS_FULL_SAME") == "1";
    const bool atStart = qgetenv("QS_FULL_AT_START") == "1";
    const QString out = qEnvironmentVariable("QS_FULL_OUT");
    // What the steps need, made while there is room: another edition of the library, which
    // the start opens, a project priced by the first one, and the program's template library.
    AddEdition(QStringLiteral("08清单定额库"));
    const QString project = MakePricedProject(QStringLiteral("清单工程.qsf"), QStringLiteral("清单"), QStringLiteral("2013"));
    const QString templates = DataPath(ReportTemplateDbName.toString());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QS_SHIPPED_PROGRAM_DIR "/系统数据/") + ReportTemplateDbName.toString(), templates));
    // Before anything attached, the engine's folders are where the state folder is.
    ASSERT_EQ(EngineLockFolder(), ProgramStateFolder() + QStringLiteral("firebird-lock"));
    const QString engineFull = QStringLiteral("uniDAC连接失败:磁盘空间不足，无法写入数据库引擎的");

    if (atStart)
        Fill();
    TfrmMain *window = Start();
    TfrmPrjSelQuotaListing *navigator = window->Navigator();
    ASSERT_NE(navigator, nullptr);
    const QString libraryFailed = QStringLiteral("打开清单定额库出错。\n") + engineFull;
    const auto saidOf = [this](const QString &Start) {
        QStringList found;
        for (const QString &text : FMessages.Texts())
            if (text.startsWith(Start))
                found << text;
        return found;
    };
    if (same && atStart) {
        EXPECT_EQ(saidOf(libraryFailed).size(), 1) << Said(FMessages.Texts());
    } else {
        EXPECT_EQ(CurrentLibraryName, QStringLiteral("08清单定额库"));
        EXPECT_TRUE(saidOf(QStringLiteral("打开清单定额库出错")).isEmpty()) << Said(FMessages.Texts());
    }
    if (!atStart)
        Fill();

    // The library: a project of another edition brings the navigator to it.
    FMessages.Clear();
    ASSERT_NE(window->OpenCommandLineFile(project), nullptr);
    if (same) {
        EXPECT_EQ(saidOf(libraryFailed).size(), 1) << Said(FMessages.Texts());
    } else {
        EXPECT_EQ(CurrentLibraryName, QStringLiteral("13清单定额库"));
        EXPECT_TRUE(saidOf(QStringLiteral("打开清单定额库出错")).isEmpty()) << Said(FMessages.Texts());
    }

    // The Excel export, whose first step attaches the template library.
    TReportExporter exporter;
    exporter.TemplateDatabase = templates;
    exporter.CurrentReportName = [] { return QStringLiteral("【计算书】工程量计算书"); };
    FMessages.Clear();
    EXPECT_FALSE(exporter.ExportExcelByTemplates({{QStringLiteral("【计算书】工程量计算书"), true}}, ExportShown, out,
                                                 QStringLiteral("报表"), true, ExcelOwnWorkbook));
    ASSERT_EQ(FMessages.Texts().size(), 1) << Said(FMessages.Texts());
    const QString exportSaid = FMessages.Texts().first();
    if (same) {
        EXPECT_TRUE(exportSaid.startsWith(QStringLiteral("打开ReportFormsExcelData.FDB出错\n") + engineFull)) << exportSaid.toStdString();
    } else {
        // The workbook is put together in the temporary folder: that disk is the full one.
        EXPECT_TRUE(exportSaid.contains(QStringLiteral("磁盘空间不足")) && exportSaid.contains(PrivateTempFolder()))
            << exportSaid.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/报表.xlsx")));

    // The whole list into one workbook: the first working copy that finds no room ends the
    // export, and the full disk is said once, not again for each report and for the export.
    FMessages.Clear();
    EXPECT_FALSE(exporter.ExportExcelByTemplates(
        {{QStringLiteral("【汇总表】分部工程量汇总表"), true}, {QStringLiteral("【计算书】工程量计算书"), true}}, ExportAll, out,
        QStringLiteral("报表"), true, ExcelOneWorkbook));
    ASSERT_EQ(FMessages.Texts().size(), 1) << Said(FMessages.Texts());
    EXPECT_TRUE(FMessages.Texts().first().contains(QStringLiteral("磁盘空间不足"))) << Said(FMessages.Texts());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/报表.xlsx")));

    // The template library by itself.
    FMessages.Clear();
    TQnExcelFilesExAndImport files;
    EXPECT_EQ(files.Open(templates), !same);
    if (same) {
        EXPECT_EQ(FMessages.Texts().size(), 1) << Said(FMessages.Texts());
        EXPECT_TRUE(FMessages.Texts().value(0).startsWith(QStringLiteral("打开ReportFormsExcelData.FDB出错\n") + engineFull))
            << Said(FMessages.Texts());
    } else {
        EXPECT_TRUE(FMessages.Texts().isEmpty()) << Said(FMessages.Texts());
    }
    // Alive, and the window still answers.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->ProjectWindows().size(), 1);
}

TEST_F(FullTemporaryFolder, NoAttachEndsTheProgramAndTheFullDiskIsSaid)
{
    const struct
    {
        const char *Name;
        bool Same;
        bool AtStart;
    } cases[] = {
        {"filled after the start, the engine's folders elsewhere", false, false},
        {"full at the start, the engine's folders elsewhere", false, true},
        {"filled after the start, the engine's folders on the full disk", true, false},
        {"full at the start, the engine's folders on the full disk", true, true},
    };
    QsTest::TChildCases runs;
    for (const auto &c : cases) {
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        ASSERT_TRUE(QDir().mkpath(elsewhere.filePath(QStringLiteral("out"))));
        runs.Check(c.Name, QsTest::RunOnSmallFileSystem(48 * 1024 * 1024, [&](const QString &Folder) -> QString {
            const QString state = c.Same ? Folder + QStringLiteral("/state") : elsewhere.filePath(QStringLiteral("state"));
            if (!QDir().mkpath(Folder + QStringLiteral("/tmp")))
                return QStringLiteral("no temporary folder");
            return QsTest::RunTestInChild(QStringLiteral("FullTemporaryFolder.DISABLED_EveryAttachLeavesTheProgramAlive"),
                                          {QStringLiteral("TMPDIR=") + Folder + QStringLiteral("/tmp"),
                                           QStringLiteral("QS_FULL_STATE=") + state,
                                           QStringLiteral("QS_FULL_SAME=") + (c.Same ? u'1' : u'0'),
                                           QStringLiteral("QS_FULL_AT_START=") + (c.AtStart ? u'1' : u'0'),
                                           QStringLiteral("QS_FULL_OUT=") + elsewhere.filePath(QStringLiteral("out"))},
                                          {QStringLiteral("FIREBIRD"), QStringLiteral("FIREBIRD_LOCK")});
        }));
    }
    if (runs.Ran() == 0)
        GTEST_SKIP() << "no small file system can be mounted here";
}
