#include "tstQsVpxFixture.h"

#include "unQsVpxFormat.h"
#include "unQsVpxDevices.h"
#include "unQsVpxLoader.h"
#include "unQsVpxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "qsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>
#include <string>
#include <utility>
#include <zlib.h>

using namespace QsReportTest;

namespace {

struct VpxCase
{
    const char *Name;
    std::function<QByteArray(const QByteArray &Good)> Make;
};

class DamagedReportFiles : public ::testing::TestWithParam<VpxCase>
{
};

TEST_P(DamagedReportFiles, AreRefusedWithTheDamagedMessage)
{
    const QByteArray good = SampleReport().SaveToData();
    const QByteArray bad = GetParam().Make(good);
    QTemporaryDir dir;
    const QString path = dir.filePath("坏.vpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bad);
    f.close();
    TQsPreparedReport report;
    QString error;
    EXPECT_FALSE(report.LoadFromFile(path, error));
    EXPECT_TRUE(error.startsWith(VpxDamagedMessage(path))) << error.toStdString();
    EXPECT_EQ(report.PageCount(), 0);
}

const QByteArray kPageXml = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>"
                            "<page w=\"100\" h=\"100\" paper=\"A4\" orient=\"0\">%1</page></vpx>";

QByteArray WithItem(const char *Item)
{
    return QString::fromUtf8(kPageXml).arg(QString::fromUtf8(Item)).toUtf8();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedReportFiles,
    ::testing::Values(
        VpxCase{"Empty", [](const QByteArray &) { return QByteArray(); }},
        VpxCase{"HeaderOnly", [](const QByteArray &G) { return G.left(11); }},
        VpxCase{"Truncated", [](const QByteArray &G) { return G.left(G.size() / 2); }},
        VpxCase{"TrailingBytes", [](const QByteArray &G) { return G + "junk"; }},
        VpxCase{"WrongMagic", [](const QByteArray &G) { return QByteArray("FRPX").append(G.mid(4)); }},
        VpxCase{"WrongVersion", [](const QByteArray &G) { QByteArray b = G; b[6] = 2; return b; }},
        VpxCase{"LengthTooShort", [](const QByteArray &G) { QByteArray b = G; b[7] = char(b[7] - 1); return b; }},
        VpxCase{"LengthTooLong", [](const QByteArray &G) { QByteArray b = G; b[8] = char(b[8] + 1); return b; }},
        VpxCase{"LengthBeyondTheBound", [](const QByteArray &G) { QByteArray b = G; b[10] = char(0x7f); return b; }},
        // 16 MB of blanks claimed as 1 KB is not inflated beyond the claim; 500 MB claimed for a
        // few bytes of stream is more than zlib can give and is refused before inflating.
        VpxCase{"BombClaimedSmall", [](const QByteArray &) { return VpxBytes(QByteArray(16 << 20, ' '), 1024); }},
        VpxCase{"ClaimBeyondTheStream", [](const QByteArray &) { return VpxBytes("<vpx/>", 500u << 20); }},
        // Honest, but packed far tighter than any report the engine writes.
        VpxCase{"PackedLikeABomb", [](const QByteArray &) { return VpxBytes(QByteArray(48 << 20, ' '), 48u << 20); }},
        VpxCase{"NotXml", [](const QByteArray &) { return VpxBytes("hello", 5); }},
        VpxCase{"WrongRoot", [](const QByteArray &) { return VpxBytes("<html/>", 7); }},
        VpxCase{"FontOutOfRange",
                [](const QByteArray &) {
                    const QByteArray x = WithItem("<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"3\" ha=\"0\" va=\"0\" wrap=\"0\" "
                                                  "fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">a</t>");
                    return VpxBytes(x, quint32(x.size()));
                }},
        VpxCase{"CoordinateNotANumber",
                [](const QByteArray &) {
                    const QByteArray x = WithItem("<l x1=\"nan\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>");
                    return VpxBytes(x, quint32(x.size()));
                }},
        VpxCase{"UnknownItem",
                [](const QByteArray &) {
                    const QByteArray x = WithItem("<script/>");
                    return VpxBytes(x, quint32(x.size()));
                }}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// A header claiming more than its stream can give, or more than any report file holds, is
// refused before anything is inflated, and the message says which; a claim its stream can
// just give passes the header and is refused only as the stream falls short of it.
TEST(ReportFile, AClaimBeyondWhatTheFileCanHoldIsRefusedOnItsHeader)
{
    const QByteArray xml = WithItem("");
    const qint64 stream = VpxBytes(xml, 0).size() - QsVpxHeaderSize;
    const struct
    {
        quint32 Claimed;
        const char *Says;
        bool OnHeader;
    } cases[] = {
        {quint32(stream * QsVpxMaxInflation + 1), "所能解出的长度", true},
        {QsVpxMaxPayload + 1, "超过报表文件的上限", true},
        {0xffffffffu, "超过报表文件的上限", true},
        {quint32(stream * QsVpxMaxInflation), "长度不符", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Claimed);
        TQsPreparedReport report;
        TQsVpxLoader loader;
        QString error;
        EXPECT_FALSE(loader.OpenData(VpxBytes(xml, c.Claimed), report, error, QStringLiteral("声明.vpx"))
                     && loader.ReadPages(std::numeric_limits<int>::max(), error));
        EXPECT_TRUE(error.startsWith(VpxDamagedMessage(QStringLiteral("声明.vpx")))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Says))) << error.toStdString();
        EXPECT_EQ(loader.InflatedBytes() == 0, c.OnHeader) << loader.InflatedBytes();
    }
}

// A report file of many pages whose compressed part is far longer than what is read of it
// at a time (random texts pack badly): Pages pages of Items texts of Chars characters.
QByteArray ManyPieceXml(int Pages, int Items, int Chars)
{
    QByteArray xml = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>";
    quint32 seed = 7;
    for (int p = 0; p < Pages; ++p) {
        xml += "<page w=\"794\" h=\"1123\" paper=\"A4\" orient=\"0\">";
        for (int item = 0; item < Items; ++item) {
            const QString text = RandomText(Chars, seed);
            xml += "<t x=\"0\" y=\"" + QByteArray::number(item * 20) + "\" w=\"700\" h=\"20\" f=\"0\" ha=\"0\" va=\"1\" "
                   "wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">" + text.toUtf8() + "</t>";
        }
        xml += "</page>";
    }
    return xml + "</vpx>";
}

// Reads Path with the loader a few pages at a time, as the reader's window does: the pages'
// XML, or the message.
std::pair<QString, QByteArray> ReadInSteps(const QString &Path, int Step)
{
    TQsPreparedReport report;
    TQsVpxLoader loader;
    QString error;
    if (!loader.Open(Path, report, error))
        return {error, QByteArray()};
    while (!loader.Done())
        if (!loader.ReadPages(Step, error))
            return {error, QByteArray()};
    return {QString(), report.ToXml()};
}

// A file of many pieces reads as the same bytes in memory do, at once and a few pages at a
// time; cut anywhere (at a piece's end as well), with a byte more after it or one changed
// near its end, it is refused with the damaged-file message.
TEST(ReportFile, AFileOfManyPiecesReadsAsItsBytesInMemory)
{
    const QByteArray xml = ManyPieceXml(60, 8, 1000);
    const QByteArray good = VpxBytes(xml, quint32(xml.size()));
    ASSERT_GT(good.size(), 3 << 18) << "the compressed part is several pieces long";
    TQsPreparedReport inMemory;
    QString error;
    ASSERT_TRUE(inMemory.LoadFromData(good, error)) << error.toStdString();
    ASSERT_EQ(inMemory.PageCount(), 60);
    const QByteArray expected = inMemory.ToXml();

    QTemporaryDir dir;
    const QString path = dir.filePath("多段.vpx");
    const auto write = [&](const QByteArray &Bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
    };
    ASSERT_TRUE(write(good));
    for (const int step : {std::numeric_limits<int>::max(), 1, 7}) {
        SCOPED_TRACE(step);
        const auto read = ReadInSteps(path, step);
        EXPECT_EQ(read.first, QString());
        EXPECT_EQ(read.second, expected);
    }

    QByteArray changed = good;
    changed[changed.size() - 100] = char(changed[changed.size() - 100] ^ 0x20);
    const std::pair<const char *, QByteArray> damaged[] = {
        {"a byte after the stream", good + "x"},
        {"cut at a piece's end", good.left(11 + (1 << 18))},
        {"cut at two pieces' end", good.left(11 + (2 << 18))},
        {"cut in the middle of a piece", good.left(11 + (1 << 18) + 1000)},
        {"the checksum's last byte missing", good.left(good.size() - 1)},
        {"the checksum missing", good.left(good.size() - 4)},
        {"a byte changed near the end", changed},
    };
    for (const auto &[name, bytes] : damaged) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write(bytes));
        for (const int step : {std::numeric_limits<int>::max(), 5}) {
            const auto read = ReadInSteps(path, step);
            EXPECT_TRUE(read.first.startsWith(VpxDamagedMessage(path))) << read.first.toStdString();
            TQsPreparedReport report;
            QString message;
            EXPECT_FALSE(report.LoadFromFile(path, message));
            EXPECT_EQ(report.PageCount(), 0);
        }
    }
}

// Bytes this process has read from files so far, as the kernel counts them.
qint64 BytesReadByThisProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A long report file shows its first pages after reading little more of it than they take:
// the rest is read as its pages are asked for. The file here is a few pages, then 200 MB of
// zeros (sparse: they take no room), which read as damaged once they are reached.
TEST(ReportFile, TheFirstPagesOfALongFileReadOnlyWhatTheyNeed)
{
    const QByteArray xml = ManyPieceXml(60, 8, 1000);
    const QByteArray whole = VpxBytes(xml, quint32(xml.size()));
    // The stream without its end: what a long file's first stretch is.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    QByteArray stream(int(deflateBound(&z, uLong(xml.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(xml.constData()));
    z.avail_in = uInt(xml.size() - 6); // short of the root's end tag
    z.next_out = reinterpret_cast<Bytef *>(stream.data());
    z.avail_out = uInt(stream.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    stream.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    constexpr qint64 kLength = qint64(200) << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath("长.vpx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(11) + stream);
        ASSERT_TRUE(f.resize(kLength));
    }
    const qint64 before = BytesReadByThisProcess();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io";
    TQsPreparedReport report;
    TQsVpxLoader loader;
    QString error;
    ASSERT_TRUE(loader.Open(path, report, error)) << error.toStdString();
    ASSERT_TRUE(loader.ReadPages(2, error)) << error.toStdString();
    EXPECT_EQ(report.PageCount(), 2);
    EXPECT_LT(BytesReadByThisProcess() - before, qint64(16) << 20) << "of a file of " << kLength << " bytes";
    EXPECT_FALSE(loader.ReadPages(std::numeric_limits<int>::max(), error));
    EXPECT_TRUE(error.startsWith(VpxDamagedMessage(path))) << error.toStdString();
    EXPECT_EQ(report.PageCount(), 0);
}

// A file that honestly holds more than the engine writes: Head, then Piece Count times,
// then Tail, deflated as it is made, with its true length in the header.
QByteArray HonestVpx(const QByteArray &Head, const QByteArray &Piece, int Count, const QByteArray &Tail)
{
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray out("QSVPX\x1a\x01\0\0\0\0", 11);
    quint64 total = 0;
    char buffer[1 << 16];
    auto add = [&](const QByteArray &In, int Flush) {
        total += quint64(In.size());
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
        z.avail_in = uInt(In.size());
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, Flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (Flush == Z_FINISH && rc != Z_STREAM_END));
    };
    add(Head, Z_NO_FLUSH);
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += Piece;
    for (int i = 0; i < Count / 1000; ++i)
        add(block, Z_NO_FLUSH);
    add(Tail, Z_FINISH);
    deflateEnd(&z);
    for (int i = 0; i < 4; ++i)
        out[7 + i] = char(total >> (8 * i) & 0xff);
    return out;
}

struct BoundCase
{
    const char *Name;
    QByteArray Head, Piece;
    int Count;
    QByteArray Tail;
    qint64 MostInflated; // what the reader may have inflated when it refuses
};

class ReportFileBounds : public ::testing::TestWithParam<BoundCase>
{
};

const QByteArray kVpxHead = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>";
const QByteArray kPageHead = kVpxHead + "<page w=\"100\" h=\"100\" paper=\"A4\" orient=\"0\">";

// Each file claims what it holds, a hundred megabytes and more from well under a megabyte,
// and is refused at the first thing beyond the bounds, long before it is all inflated.
TEST_P(ReportFileBounds, AreRefusedBeforeTheWholeIsInflated)
{
    const BoundCase &c = GetParam();
    const QByteArray data = HonestVpx(c.Head, c.Piece, c.Count, c.Tail);
    const quint64 claimed = quint64(uchar(data[7])) | quint64(uchar(data[8])) << 8 | quint64(uchar(data[9])) << 16
                            | quint64(uchar(data[10])) << 24;
    EXPECT_GT(claimed, 100u << 20);
    EXPECT_LT(data.size(), 1 << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath("大.vpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    TQsPreparedReport report;
    TQsVpxLoader loader;
    QString error;
    const bool read = loader.Open(path, report, error) && loader.ReadPages(std::numeric_limits<int>::max(), error);
    EXPECT_FALSE(read);
    EXPECT_TRUE(error.startsWith(VpxDamagedMessage(path))) << error.toStdString();
    EXPECT_EQ(report.PageCount(), 0);
    EXPECT_LE(loader.InflatedBytes(), c.MostInflated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFileBounds,
    ::testing::Values(
        BoundCase{"ItemsOnOnePage", kPageHead, "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n",
                  2000000, "</page></vpx>", 4 << 20},
        BoundCase{"OneLongText", kPageHead + "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" "
                                           "fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">",
                  "工程量计算书", 10000000, "</t></page></vpx>", 4 << 20},
        BoundCase{"LongFontName", kVpxHead.left(kVpxHead.indexOf("宋体")), "宋", 40000000, "\"/></fonts></vpx>", 4 << 20},
        BoundCase{"Pages", kVpxHead, "<page w=\"100\" h=\"100\" paper=\"A4\" orient=\"0\"></page>\n", 3000000,
                  "</vpx>", 16 << 20}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Reports at each bound of the format: every one is saved, and read back whole by the loader
// (the fast reader, and the general one from where the fast one stops) and by the general
// reader alone, which must read whatever the fast one hands over to it.
struct TAtBound
{
    const char *Name;
    std::function<void(TQsPreparedReport &)> Fill;
    bool General = true; // read by the general reader alone as well
};

class ReportFilesAtTheBounds : public ::testing::TestWithParam<TAtBound>
{
};

// Texts of the longest kind, each character in its longest escaped form, up to a page's
// text; and the font of the last id.
void FillLongTexts(TQsPreparedReport &Report, QChar Character)
{
    TQsPreparedPage &page = Report.AddPage(100, 100, QStringLiteral("A4"), 0);
    const int font = Report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (qint64 text = 0; text + QsVpxMaxTextLength <= QsVpxMaxPageText; text += QsVpxMaxTextLength) {
        TQsDisplayItem it;
        it.Kind = TQsItemKind::Text;
        it.Font = font;
        it.Rect = QRectF(0, 0, 10, 10);
        it.Text = QString(QsVpxMaxTextLength, Character);
        page.Items.push_back(it);
    }
}

TEST_P(ReportFilesAtTheBounds, AreWrittenAndReadBackByEveryReader)
{
    TQsPreparedReport report;
    GetParam().Fill(report);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("界.vpx"));
    QString error;
    ASSERT_TRUE(report.SaveToFile(path, error)) << error.toStdString();
    const QByteArray xml = report.ToXml();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    {
        SCOPED_TRACE("the loader, from the file");
        TQsPreparedReport back;
        TQsVpxLoader loader;
        ASSERT_TRUE(loader.Open(path, back, error) && loader.ReadPages(std::numeric_limits<int>::max(), error))
            << error.toStdString();
        EXPECT_TRUE(loader.Done());
        EXPECT_TRUE(back.ToXml() == xml);
    }
    if (GetParam().General) {
        SCOPED_TRACE("the general reader");
        TQsVpxInflateDevice stream(bytes, QsVpxHeaderSize, VpxClaimedLength(bytes));
        TQsVpxReader reader(&stream, &stream);
        QList<TQsFontSpec> fonts;
        std::vector<TQsPreparedPage> pages;
        int read = 0;
        bool done = false;
        ASSERT_TRUE(reader.ReadHead(fonts)) << reader.Detail().toStdString();
        ASSERT_TRUE(reader.ReadPages(pages, std::numeric_limits<int>::max(), int(fonts.size()), read, done))
            << reader.Detail().toStdString();
        EXPECT_TRUE(done);
        EXPECT_EQ(read, report.PageCount());
        EXPECT_EQ(fonts.size(), report.Fonts().size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportFilesAtTheBounds,
    ::testing::Values(
        // Pictures of the largest size, as many as a page holds, on several pages.
        TAtBound{"Pictures",
                 [](TQsPreparedReport &R) {
                     for (int p = 0; p < 3; ++p) {
                         TQsPreparedPage &page = R.AddPage(100, 100, QStringLiteral("A4"), 0);
                         for (qint64 bytes = 0; bytes + QsVpxMaxImageBytes <= QsVpxMaxPageImageBytes;
                              bytes += QsVpxMaxImageBytes) {
                             TQsDisplayItem it;
                             it.Kind = TQsItemKind::Image;
                             it.Rect = QRectF(0, 0, 10, 10);
                             it.Text = QStringLiteral("png");
                             it.Data = QByteArray(QsVpxMaxImageBytes, char(p));
                             page.Items.push_back(it);
                         }
                     }
                 }},
        TAtBound{"AmpersandTexts", [](TQsPreparedReport &R) { FillLongTexts(R, u'&'); }},
        TAtBound{"CarriageReturnTexts", [](TQsPreparedReport &R) { FillLongTexts(R, u'\r'); }},
        TAtBound{"ChineseTexts", [](TQsPreparedReport &R) { FillLongTexts(R, u'量'); }},
        TAtBound{"Items",
                 [](TQsPreparedReport &R) {
                     TQsPreparedPage &page = R.AddPage(100, 100, QStringLiteral("A4"), 0);
                     page.Items.resize(size_t(QsVpxMaxItemsPerPage));
                     for (TQsDisplayItem &it : page.Items) {
                         it.Kind = TQsItemKind::Line;
                         it.Rect = QRectF(QPointF(-QsVpxMaxCoord, -QsVpxMaxCoord), QPointF(QsVpxMaxCoord, QsVpxMaxCoord));
                     }
                 }},
        // Fonts as many as there may be, each with a name of the longest text's worst form.
        TAtBound{"Fonts",
                 [](TQsPreparedReport &R) {
                     for (int f = 0; f + 1 < QsVpxMaxFonts; ++f)
                         R.FontIndex(TQsFontSpec{QStringLiteral("字体%1").arg(f), 9, 0});
                     R.FontIndex(TQsFontSpec{QString(QsVpxMaxTextLength, u'"'), 9, 0});
                     TQsPreparedPage &page = R.AddPage(100, 100, QString(QsVpxMaxTextLength, u'"'), 0);
                     TQsDisplayItem it;
                     it.Kind = TQsItemKind::Text;
                     it.Font = QsVpxMaxFonts - 1;
                     it.Text = QStringLiteral("末");
                     page.Items.push_back(it);
                 }},
        TAtBound{"Pages",
                 [](TQsPreparedReport &R) {
                     for (int p = 0; p < QsVpxMaxPages; ++p)
                         R.AddPage(100, 100, QStringLiteral("A4"), 0);
                 },
                 false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// A page within the bounds of every item but holding more text in all than any page does:
// refused at the page's bound, long before its items are all read.
TEST(ReportFile, APageOfTooMuchTextIsRefusedAtItsBound)
{
    QByteArray xml = kPageHead;
    quint32 seed = 1;
    for (int item = 0; item < 40; ++item) {
        QString text;
        text.reserve(50000);
        for (int i = 0; i < 50000; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += QChar(0x4e00 + int(seed >> 16) % 20000);
        }
        xml += "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" "
               "frame=\"0\" fw=\"1\">"
               + text.toUtf8() + "</t>";
    }
    xml += "</page></vpx>";
    QTemporaryDir dir;
    const QString path = dir.filePath("满.vpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(VpxBytes(xml, quint32(xml.size())));
    f.close();
    TQsPreparedReport report;
    TQsVpxLoader loader;
    QString error;
    EXPECT_FALSE(loader.Open(path, report, error) && loader.ReadPages(std::numeric_limits<int>::max(), error));
    EXPECT_TRUE(error.startsWith(VpxDamagedMessage(path))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("页面内容过多"))) << error.toStdString();
    EXPECT_EQ(report.PageCount(), 0);
    EXPECT_LT(loader.InflatedBytes(), qint64(xml.size()) * 3 / 5);
}

// A file of a gigabyte whose first bytes are no report header is refused on those bytes: the
// rest is never read (a child held to a quarter of it in address space says so).
TEST(ReportFile, TheHeaderIsCheckedBeforeTheRestIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("零.vpx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(1) << 30)); // sparse: zeros that take no room
    f.close();
    const auto open = [&]() -> QString {
        TQsPreparedReport report;
        QString error;
        if (report.LoadFromFile(path, error))
            return QStringLiteral("opened");
        if (!error.startsWith(VpxDamagedMessage(path)) || !error.contains(QStringLiteral("文件头不符")))
            return error;
        return {};
    };
    EXPECT_EQ(open(), QString());
    const auto bounded = QsTest::RunWithinBounds(qint64(256) << 20, 10, open);
    if (bounded)
        EXPECT_EQ(*bounded, QString());
    EXPECT_EQ(QFileInfo(path).size(), qint64(1) << 30);
}

// A report file that another program writes over, in place, while the loader reads it (a
// copy over the file, a synchronising folder): the pages are those of one file, the old or
// the new, or the file is refused with the damaged-file message; never the first pages of
// the one and the rest of the other. The copy is another report of the same shape, or the
// same report but for one character, of the very same length and given the old file's time,
// which the system's account of the file does not tell apart; it comes after the first
// pages, or later.
TEST(ReportFile, AFileWrittenOverWhileItIsReadIsRefusedOrReadWholeFromOneFile)
{
    constexpr int kPages = 100;
    const TQsPreparedReport old = RandomTextPages(kPages, 6, 1000, 1);
    const QByteArray oldBytes = old.SaveToData();
    const QByteArray oldXml = old.ToXml();
    ASSERT_GT(oldBytes.size(), 4 << 18) << "the file is several reads long";
    TQsPreparedReport other = RandomTextPages(kPages, 6, 1000, 2);
    ASSERT_EQ(other.ToXml().size(), oldXml.size());
    // One character of the first page changed, until the file comes out as long as the old.
    TQsPreparedReport changed = RandomTextPages(kPages, 6, 1000, 1);
    QByteArray changedBytes;
    for (int c = 0; c < 200 && changedBytes.size() != oldBytes.size(); ++c) {
        changed.Page(0).Items[3].Text[500] = QChar(0x4e00 + c);
        changedBytes = changed.SaveToData();
    }
    ASSERT_EQ(changedBytes.size(), oldBytes.size());
    ASSERT_NE(changedBytes, oldBytes);
    const struct
    {
        const char *Name;
        QByteArray Bytes, Xml;
        bool KeepsTime;
    } copies[] = {
        {"another report", other.SaveToData(), other.ToXml(), false},
        {"one character changed, the old time kept", changedBytes, changed.ToXml(), true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("同步.vpx"));
    for (const auto &copy : copies)
        for (const int before : {0, 1, 10, 50, kPages - 1}) {
            SCOPED_TRACE(testing::Message() << copy.Name << ", written over after " << before << " pages");
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(f.write(oldBytes), oldBytes.size());
            }
            struct stat written;
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &written), 0);
            TQsPreparedReport report;
            TQsVpxLoader loader;
            QString error;
            ASSERT_TRUE(loader.Open(path, report, error)) << error.toStdString();
            bool read = true;
            for (int p = 0; read && p < before; ++p)
                read = loader.ReadPages(1, error);
            ASSERT_TRUE(read) << error.toStdString();
            {
                // Over the same file, as a copy does: the loader's file sees the new bytes.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
                ASSERT_EQ(f.write(copy.Bytes), copy.Bytes.size());
                ASSERT_TRUE(f.flush());
                const struct timespec times[2] = {written.st_atim, written.st_mtim};
                if (copy.KeepsTime)
                    ASSERT_EQ(::futimens(f.handle(), times), 0);
            }
            while (read && !loader.Done())
                read = loader.ReadPages(4, error);
            if (read) {
                const QByteArray xml = report.ToXml();
                EXPECT_TRUE(xml == oldXml || xml == copy.Xml) << "pages of both files";
            } else {
                EXPECT_TRUE(error.startsWith(VpxDamagedMessage(path))) << error.toStdString();
                EXPECT_EQ(report.PageCount(), 0);
            }
            // While some of the old file is still to be read, the copy is seen, whatever it
            // kept of the old file, and said.
            if (before < kPages / 2 + 1) {
                EXPECT_FALSE(read);
                EXPECT_EQ(loader.Detail(), QStringLiteral("文件在读取时被改动"));
                // The message whole: the detail is the reader's, and the reader is gone by then.
                EXPECT_EQ(error, VpxDamagedMessage(path) + QStringLiteral("（文件在读取时被改动）"));
            }
        }
}

} // namespace
