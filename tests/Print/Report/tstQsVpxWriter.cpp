#include "tstQsVpxFixture.h"

#include "unQsReportRenderer.h"
#include "unQsVpxFormat.h"
#include "unQsVpxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "qsTestSupport.h"
#include "unPlatformPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sched.h>
#include <zlib.h>

using namespace QsReportTest;

namespace {

TEST(ReportFile, SavesAndLoadsEveryItem)
{
    const TQsPreparedReport report = SampleReport();
    ASSERT_EQ(report.PageCount(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("报表.vpx");
    QString error;
    ASSERT_TRUE(report.SaveToFile(path, error)) << error.toStdString();
    TQsPreparedReport back;
    ASSERT_TRUE(back.LoadFromFile(path, error)) << error.toStdString();
    EXPECT_EQ(back.ToXml(), report.ToXml());
    EXPECT_EQ(back.PageCount(), 2);
    EXPECT_TRUE(back.PageText(0).contains("工程量计算书\n第二行\r\tx"));
    EXPECT_TRUE(back.PageText(1).contains("第 2 页 共 2 页"));
}

// A page of one picture of Bytes random bytes (random bytes pack to nothing less).
TQsPreparedReport RandomPicturePage(int Bytes, quint32 Seed)
{
    TQsPreparedReport report;
    TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
    TQsDisplayItem image;
    image.Kind = TQsItemKind::Image;
    image.Text = QStringLiteral("png");
    image.Rect = QRectF(0, 0, 400, 300);
    quint32 seed = Seed;
    image.Data.resize(Bytes);
    for (char &c : image.Data) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 23);
    }
    page.Items.push_back(image);
    return report;
}

// Runs Make with the calling thread, and so the save's workers, on one processor.
template <class TMake>
auto OnOneProcessor(const TMake &Make)
{
    cpu_set_t before, one;
    EXPECT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof before, &before); });
    return Make();
}

struct TStreamCase
{
    const char *Name;
    std::function<TQsPreparedReport()> Make;
};

class ReportFileStreams : public ::testing::TestWithParam<TStreamCase>
{
};

// A report file is its header (the magic, the version, the payload's length) and one zlib
// stream that inflates to exactly the pages' XML, which every build before this one reads,
// at once or a few bytes at a time: the pieces the payload is deflated in join into that
// stream whatever their number and content, and wherever a piece ends. The file is the same
// whatever number of threads made it.
TEST_P(ReportFileStreams, HoldTheXmlInOneZlibStream)
{
    const TQsPreparedReport report = GetParam().Make();
    QTemporaryDir dir;
    const QString path = dir.filePath("报表.vpx");
    QString error;
    ASSERT_TRUE(report.SaveToFile(path, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, report.SaveToData());
    EXPECT_EQ(bytes, OnOneProcessor([&] { return report.SaveToData(); }));
    ASSERT_GT(bytes.size(), 11);
    EXPECT_EQ(bytes.left(6), QByteArray("QSVPX\x1a", 6));
    const QByteArray xml = report.ToXml();
    const auto *head = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 claimed = quint32(head[7]) | quint32(head[8]) << 8 | quint32(head[9]) << 16 | quint32(head[10]) << 24;
    EXPECT_EQ(claimed, quint32(xml.size()));
    QByteArray inflated(xml.size() + 16, '\0');
    uLongf length = uLongf(inflated.size());
    uLong consumed = uLong(bytes.size() - 11);
    // uncompress2 checks the stream's adler32 too.
    ASSERT_EQ(uncompress2(reinterpret_cast<Bytef *>(inflated.data()), &length,
                          reinterpret_cast<const Bytef *>(bytes.constData() + 11), &consumed),
              Z_OK);
    EXPECT_EQ(consumed, uLong(bytes.size() - 11)); // nothing after the stream
    inflated.resize(qsizetype(length));
    EXPECT_TRUE(inflated == xml);
    EXPECT_TRUE(InflateInSmallSteps(bytes.mid(11), xml.size()) == xml);
    TQsPreparedReport back;
    ASSERT_TRUE(back.LoadFromFile(path, error)) << error.toStdString();
    EXPECT_TRUE(back.ToXml() == xml);
}

// The pieces are of QsVpxPieceBytes of XML, cut after the page that fills one; a text of
// 60,000 CJK characters takes 180,000 bytes.
constexpr int kTextBytes = 3 * 60000;
constexpr int kTextsInAPiece = int(QsVpxPieceBytes / kTextBytes);
static_assert(kTextsInAPiece * (kTextBytes + 200) < int(QsVpxPieceBytes) && (kTextsInAPiece + 1) * kTextBytes > int(QsVpxPieceBytes));

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReportFileStreams,
    ::testing::Values(
        TStreamCase{"two_pages_of_every_item", [] { return SampleReport(); }},
        TStreamCase{"just_under_a_piece", [] { return TextPages(1, kTextsInAPiece, 60000); }},
        // A page is never cut: one larger than a piece is a piece.
        TStreamCase{"one_page_over_a_piece", [] { return TextPages(1, kTextsInAPiece + 1, 60000); }},
        TStreamCase{"just_over_a_piece_then_one_small_page",
                    [] {
                        TQsPreparedReport report = TextPages(kTextsInAPiece + 1, 1, 60000);
                        report.AddPage(794, 1123, QStringLiteral("A4"), 0);
                        return report;
                    }},
        TStreamCase{"many_pieces", [] { return TextPages(40, 3, 30000); }},
        TStreamCase{"many_small_pages", [] { return TextPages(3 * QsPreparedPageWindow, 40, 60); }},
        TStreamCase{"pictures_of_random_bytes_over_three_pieces",
                    [] {
                        TQsPreparedReport report = RandomPicturePage(int(QsVpxPieceBytes), 1);
                        for (int i = 0; i < 3; ++i)
                            report.AddPage(794, 1123, QStringLiteral("A4"), 0).Items =
                                RandomPicturePage(int(QsVpxPieceBytes / 2) + i, quint32(2 + i)).Page(0).Items;
                        return report;
                    }}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// The pages out of memory are written from the store as they stand there, without being
// brought back, and give the XML of the same pages in memory: every kind of character,
// texts all below 0x100 (kept a byte a character there), texts that lie at odd offsets
// there (after an image of an odd length), the page count
// put in for the mark, lines, frames and fills.
TEST(ReportFile, PagesInTheStoreWriteAsThePagesInMemory)
{
    const QChar mark(0xE000);
    const QStringList classes = QsTest::EveryCharacterClass();
    const auto fill = [&](TQsPreparedReport &R, int P, const QString &Count) {
        const int font = R.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
        TQsPreparedPage &page = R.AddPage(794 + P % 3 * 0.25, 1123, QStringLiteral("A4 ") + classes[P % classes.size()], P % 2);
        TQsDisplayItem text;
        text.Font = font;
        text.Rect = QRectF(10.125, 20 + P, 100, 18.5);
        text.Text = classes[P % classes.size()] + QStringLiteral("共") + Count + QStringLiteral("页") + Count;
        text.Frame = quint8(P % 16);
        text.Background = P % 2 ? 0xff00ff00 : 0;
        text.Wrap = P % 2;
        page.Items.push_back(text);
        TQsDisplayItem image;
        image.Kind = TQsItemKind::Image;
        image.Text = QStringLiteral("png");
        image.Data = QByteArray(1 + 2 * (P % 5), char('a' + P % 26));
        image.Rect = QRectF(0, 0, 16, 16);
        page.Items.push_back(image);
        TQsDisplayItem after = text;
        after.Text = classes[(P + 7) % classes.size()] + Count;
        page.Items.push_back(after);
        if (P % 3 == 0) {
            // A picture that deflate cannot pack, kept as it is in the store.
            QByteArray photo(70 * 1024, '\0');
            quint32 seed = 2463534242u + quint32(P);
            for (char &c : photo) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                c = char(seed >> 24);
            }
            image.Data = photo;
            page.Items.push_back(image);
        }
        TQsDisplayItem latin = text;
        latin.Text = classes[(P + 3) % classes.size()] + QStringLiteral(" m² 12.50 °C ÿ");
        page.Items.push_back(latin);
        TQsDisplayItem line;
        line.Kind = TQsItemKind::Line;
        line.Rect = QRectF(QPointF(0, 19.5), QPointF(300 - P, 19.5));
        line.PenWidth = 0.5;
        page.Items.push_back(line);
        TQsDisplayItem rect = line;
        rect.Kind = TQsItemKind::Rect;
        rect.Rect = QRectF(1, 2, 3, 4);
        rect.Background = 0x80ff0000;
        page.Items.push_back(rect);
    };
    const int count = 2 * QsPreparedPageWindow + 5;
    TQsPreparedReport stored;
    std::vector<int> all;
    for (int p = 0; p < count; ++p) {
        fill(stored, p, QString(mark));
        all.push_back(p);
    }
    stored.ReplaceMark(mark, QString::number(count), all);
    ASSERT_LT(stored.ResidentPageCount(), count);

    QByteArray expected;
    for (int p = 0; p < count; ++p) {
        TQsPreparedReport one;
        fill(one, p, QString::number(count));
        const QByteArray xml = one.ToXml();
        const qsizetype pages = xml.indexOf("<page");
        if (expected.isEmpty())
            expected = xml.left(pages);
        expected += xml.mid(pages, xml.size() - pages - qsizetype(sizeof "</vpx>\n" - 1));
    }
    expected += "</vpx>\n";
    const qint64 restored = stored.RestoredPageCount();
    EXPECT_TRUE(stored.ToXml() == expected);
    EXPECT_EQ(stored.RestoredPageCount(), restored); // none brought back for it
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(stored.SaveToFile(dir.filePath("报表.vpx"), error)) << error.toStdString();
    TQsPreparedReport back;
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("报表.vpx"), error)) << error.toStdString();
    EXPECT_TRUE(back.ToXml() == expected);
}

// Every number goes into the file rounded to hundredths, without trailing zeros; what is
// not a number at all as 0.
TEST(ReportFile, WritesNumbersInHundredths)
{
    struct TNumber
    {
        double Value;
        const char *Written;
    };
    const TNumber numbers[] = {
        {0, "0"}, {3, "3"}, {-12.5, "-12.5"}, {0.07, "0.07"}, {0.1 + 0.2, "0.3"}, {-0.004, "0"}, {0.005, "0.01"},
        {1.005, "1"}, {99.995, "100"}, {123456.785, "123456.79"}, {1e6, "1000000"}, {-1e6, "-1000000"},
        {2.675, "2.68"}, {-0.0, "0"}, {1e-300, "0"}, {0.995, "1"}, {-0.995, "-1"}, {9.999, "10"},
        {12345678901.23, "12345678901.23"}, {std::nan(""), "0"}, {HUGE_VAL, "0"}, {-HUGE_VAL, "0"},
        // Exact halves of a hundredth go away from zero; past 2^52 hundredths there is no fraction left.
        {0.125, "0.13"}, {-0.125, "-0.13"}, {0.375, "0.38"}, {-2.5e-2, "-0.03"}, {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"}, {99999.99, "99999.99"}};
    for (const TNumber &n : numbers) {
        SCOPED_TRACE(n.Written);
        TQsPreparedReport report;
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        TQsDisplayItem line;
        line.Kind = TQsItemKind::Line;
        line.Rect = QRectF(n.Value, 0, 0, 0);
        page.Items.push_back(line);
        EXPECT_TRUE(report.ToXml().contains(QByteArray("<l x1=\"") + n.Written + "\" y1=\"0\""));
    }
}

// A page that does not come back whole from the store is never written: the save is refused
// with the store's message and the file there before stays.
TEST(ReportFile, APageDamagedInTheStoreIsNotSaved)
{
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    const bool hadBefore = qEnvironmentVariableIsSet("TMPDIR");
    const auto restore = qScopeGuard([&] { hadBefore ? qputenv("TMPDIR", before) : qunsetenv("TMPDIR"); });
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    TQsPreparedReport report = TextPages(3 * QsPreparedPageWindow, 10, 20);
    // The store is the one file of the process in the private temporary folder (it may have
    // no name there).
    QStringList stores;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(PrivateTempFolder()))
            stores.append(fd.filePath());
    ASSERT_EQ(stores.size(), 1) << stores.join(' ').toStdString();
    QFile store(stores[0]);
    ASSERT_TRUE(store.open(QIODevice::ReadWrite));
    ASSERT_GT(store.size(), 1000);
    store.seek(store.size() / 2);
    store.write(QByteArray(64, '\x5a'));
    store.close();
    QTemporaryDir dir;
    const QString path = dir.filePath("报表.vpx");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    QString error;
    EXPECT_FALSE(report.SaveToFile(path, error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法从临时文件夹读回"))) << error.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous"));
}

// Every kind of character in a text, a font name and a paper name comes back from the report
// file as it was, or as U+FFFD where no XML file can hold it, and the save says so once;
// a file that holds U+FFFE or U+FFFF opens again.
TEST(ReportFile, EveryCharacterComesBackOrIsReplacedAndSaid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("字符.vpx"));
    for (const QString &text : QsTest::EveryCharacterClass()) {
        SCOPED_TRACE(QString::number(text.size() > 1 ? text[1].unicode() : 0, 16).toStdString() + " " + text.toStdString());
        TQsPreparedReport report;
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4") + text, 0);
        TQsDisplayItem item;
        item.Kind = TQsItemKind::Text;
        item.Rect = QRectF(10, 10, 100, 20);
        item.Font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体") + text, 9, 0});
        item.Text = text;
        page.Items.push_back(item);
        qsizetype replaced = 0;
        const QString expected = QsTest::WithXmlReplacements(text, &replaced);
        QString said;
        ASSERT_TRUE(report.SaveToFile(path, said)) << said.toStdString();
        EXPECT_EQ(said, replaced > 0 ? VpxReplacedNotice(3 * replaced) : QString());
        TQsPreparedReport back;
        QString error;
        ASSERT_TRUE(back.LoadFromFile(path, error)) << error.toStdString();
        ASSERT_EQ(back.PageCount(), 1);
        ASSERT_EQ(back.Page(0).Items.size(), 1u);
        EXPECT_EQ(back.Page(0).Items[0].Text, expected);
        EXPECT_EQ(back.Page(0).Paper, QStringLiteral("A4") + expected);
        EXPECT_EQ(back.Fonts().at(back.Page(0).Items[0].Font).Name, QStringLiteral("宋体") + expected);
    }
}

// An export over a read-only file is refused with "文件是只读的", naming the file once, and
// leaves it as it was; with the user's consent it is replaced and stays read-only.
TEST(ReportFile, ExportsOverAReadOnlyFileNeedConsent)
{
    const TQsPreparedReport report = SampleReport();
    QTemporaryDir dir;
    for (const char *name : {"报表.vpx", "报表.pdf"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromUtf8(name));
        const bool pdf = path.endsWith(QStringLiteral(".pdf"));
        const auto write = [&](QString &error, bool consent) {
            return pdf ? TQsReportRenderer(report).WritePdf(path, error, 0, 0, consent)
                       : report.SaveToFile(path, error, consent);
        };
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        ASSERT_TRUE(QFile::setPermissions(path, readOnly));
        QString error;
        EXPECT_FALSE(write(error, false));
        EXPECT_TRUE(error.contains(QStringLiteral("文件是只读的"))) << error.toStdString();
        EXPECT_EQ(error.count(path), 1) << error.toStdString();
        EXPECT_EQ(QFileInfo(path).size(), 3);
        error.clear();
        ASSERT_TRUE(write(error, true)) << error.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 3);
        EXPECT_EQ(QFile::permissions(path) & 0x7077, readOnly);
    }
}

// What the reader refuses, the writer never writes.
TEST(ReportFile, AReportBeyondTheBoundsIsNotSaved)
{
    TQsPreparedReport report;
    TQsPreparedPage &page = report.AddPage(100, 100, "A4", 0);
    page.Items.resize(size_t(QsVpxMaxItemsPerPage) + 1);
    for (TQsDisplayItem &it : page.Items)
        it.Kind = TQsItemKind::Line;
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(report.SaveToFile(dir.filePath("大.vpx"), error));
    EXPECT_TRUE(error.contains("报表过大")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("大.vpx")));
    page.Items.resize(1);
    page.Items[0].Kind = TQsItemKind::Text;
    page.Items[0].Text = QString(QsVpxMaxTextLength + 1, u'字');
    report.FontIndex(TQsFontSpec{"宋体", 9, 0});
    EXPECT_FALSE(report.SaveToFile(dir.filePath("大.vpx"), error));
    page.Items[0].Text.chop(1);
    ASSERT_TRUE(report.SaveToFile(dir.filePath("大.vpx"), error)) << error.toStdString();
    TQsPreparedReport back;
    EXPECT_TRUE(back.LoadFromFile(dir.filePath("大.vpx"), error)) << error.toStdString();
    // Names are bounded as texts are: no reader takes a longer element.
    TQsPreparedReport paper;
    paper.AddPage(100, 100, QString(QsVpxMaxTextLength + 1, u'纸'), 0);
    EXPECT_FALSE(paper.SaveToFile(dir.filePath("纸.vpx"), error));
    EXPECT_EQ(error, QStringLiteral("无法保存报表文件“%1”：报表过大，无法保存为报表文件（第 1 页的纸张名称过长）。")
                         .arg(dir.filePath("纸.vpx")));
    report.FontIndex(TQsFontSpec{QString(QsVpxMaxTextLength + 1, u'宋'), 9, 0});
    EXPECT_FALSE(report.SaveToFile(dir.filePath("字.vpx"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("字体名称过长"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("纸.vpx")) || QFileInfo::exists(dir.filePath("字.vpx")));
}

// A report file or a PDF that finds the disk full says so, and leaves the previous file.
TEST(ReportFile, AFullDiskSaysTheDiskIsFull)
{
    const TQsPreparedReport report = SampleReport();
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf ? "PDF" : "report file");
        QTemporaryDir dir;
        const QString path = dir.filePath(pdf ? "报表.pdf" : "报表.vpx");
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
        old.close();
        QString error;
        bool saved = true;
        QsTest::WithFileSizeLimit(200, [&] {
            saved = pdf ? TQsReportRenderer(report).WritePdf(path, error) : report.SaveToFile(path, error);
        });
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.startsWith("磁盘空间不足")) << error.toStdString();
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("previous"));
        old.close();
        EXPECT_FALSE(QFileInfo::exists(path + "~"));
    }
}

// A report of 70,000 pages alike but for a volume's number every hundred pages: one text of
// 300 characters that does not repeat within itself, so that the file packs only as the
// pages repeat one another. It packs past 100 to 1 well beyond its first 16 MB, and is saved
// and read again whole.
TEST(ReportFile, SeventyThousandPagesAlikeAreSavedAndReadAgain)
{
    constexpr int kPages = 70000;
    quint32 seed = 7;
    const QString body = RandomText(300, seed);
    const auto volume = [](int Page) { return QStringLiteral("第 %1 册").arg(Page / 100 + 1); };
    TQsPreparedReport report;
    const int font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (int p = 0; p < kPages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        TQsDisplayItem text;
        text.Font = font;
        text.Rect = QRectF(40, 20, 714, 1000);
        text.Wrap = true;
        text.Text = body;
        page.Items.push_back(text);
        TQsDisplayItem footer;
        footer.Font = font;
        footer.Rect = QRectF(40, 1080, 714, 20);
        footer.Text = volume(p);
        page.Items.push_back(footer);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("七万页.vpx");
    QString error;
    ASSERT_TRUE(report.SaveToFile(path, error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 claimed = VpxClaimedLength(file.read(QsVpxHeaderSize));
    const qint64 compressed = file.size() - QsVpxHeaderSize;
    EXPECT_GT(claimed, compressed * 100 + (16 << 20)) << claimed << " from " << compressed;

    TQsPreparedReport back;
    ASSERT_TRUE(back.LoadFromFile(path, error)) << error.toStdString();
    ASSERT_EQ(back.PageCount(), kPages);
    for (int p : {0, 99, 100, 34567, kPages - 1}) {
        SCOPED_TRACE(p);
        const TQsPreparedPage &page = back.Page(p);
        ASSERT_EQ(page.Items.size(), 2u);
        EXPECT_EQ(page.Items[0].Text, body);
        EXPECT_EQ(page.Items[1].Text, volume(p));
    }
}

} // namespace
