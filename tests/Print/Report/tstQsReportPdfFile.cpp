// A PDF file that cannot be written says why in one message that names the file once, the
// way the project save says it, and leaves the previous file as it was; the print to a PDF
// file and the PDF export write it through the same function.

#include "qsTestSupport.h"
#include "unQsPreparedReport.h"
#include "unQsReportRenderer.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// The item stores an index rather than a font, so the font has to be registered in the same report
// that holds the page.
TQsPreparedReport OnePage()
{
    TQsPreparedReport report;
    TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
    TQsDisplayItem item;
    item.Font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    item.Rect = QRectF(20, 20, 400, 20);
    item.Text = QStringLiteral("工程量计算书");
    page.Items.push_back(item);
    return report;
}

// A file that cannot be opened reads as empty, so a previous file that was lost also fails the
// comparison with "old".
QByteArray ReadAll(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PdfFile, AFileThatCannotBeWrittenIsNamedOnceWithTheCause)
{
    const TQsPreparedReport report = OnePage();
    const TQsPreparedReport empty;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("计算书.pdf"));
    const QString nowhere = dir.filePath(QStringLiteral("没有的文件夹/计算书.pdf"));
    const auto fresh = [&] {
        // The result is ignored because on the first pass there is nothing to remove. The new file
        // is closed when the lambda returns, so "old" is on disk before the write under test
        // starts.
        QFile::remove(file);
        QFile old(file);
        return old.open(QIODevice::WriteOnly) && old.write("old") == 3;
    };
    // Through the export and through a print to the file, as the preview and the reader print.
    const std::function<bool(const TQsPreparedReport &, const QString &, QString &)> ways[] = {
        [](const TQsPreparedReport &Report, const QString &Path, QString &Error) {
            return TQsReportRenderer(Report).WritePdf(Path, Error);
        },
        [](const TQsPreparedReport &Report, const QString &Path, QString &Error) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(Path);
            return TQsReportRenderer(Report).Print(printer, {}, &Error);
        },
    };
    const struct
    {
        const char *Name;
        const TQsPreparedReport &Report;
        QString Target;
        // Runs the write it is given while the cause of failure is in place, and puts back what it
        // changed.
        std::function<void(const std::function<void()> &)> Around;
        // Compared as a whole, so a path repeated in the message fails the test.
        QString Said;
    } cases[] = {
        {"read-only", report, file,
         [&](const std::function<void()> &Write) {
             // Set only after fresh() has written the file, and lifted again so that the next case
             // starts from a writable one.
             QFile::setPermissions(file, QFileDevice::ReadOwner);
             Write();
             QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         QStringLiteral("文件是只读的：") + file},
        {"full disk", report, file, [](const std::function<void()> &Write) { QsTest::WithFileSizeLimit(200, Write); },
         QStringLiteral("磁盘空间不足，无法保存文件：") + file},
        {"no folder", report, nowhere, [](const std::function<void()> &Write) { Write(); },
         QStringLiteral("文件夹不存在：") + dir.filePath(QStringLiteral("没有的文件夹"))},
        {"no pages", empty, file, [](const std::function<void()> &Write) { Write(); },
         QStringLiteral("无法写入文件“") + file + QStringLiteral("”：没有可输出的页。")},
    };
    // Two ways times four cases make eight writes, each starting from a new "old" file.
    for (const auto &way : ways) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Name);
            ASSERT_TRUE(fresh());
            QString error;
            // Starts as true so that a write that never ran fails the check below.
            bool written = true;
            c.Around([&] { written = way(c.Report, c.Target, error); });
            EXPECT_FALSE(written);
            EXPECT_EQ(error, c.Said);
            // Reads file and not c.Target: in the "no folder" case the target never existed, but
            // the file next to it must still be unchanged.
            EXPECT_EQ(ReadAll(file), QByteArray("old"));
            // Nothing may be left beside the target under its name with a tilde added, such as
            // 计算书.pdf~.
            EXPECT_FALSE(QFileInfo::exists(c.Target + u'~'));
        }
    }
}
