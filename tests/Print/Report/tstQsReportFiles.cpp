#include "tstQsReportFixture.h"

#include "unQsReportRenderer.h"
#include "unQsStreamPieces.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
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

QByteArray Tpl(const char *Body, const char *Version = "1")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qsreport version=\"") + Version + "\">\n" + Body
           + "\n</qsreport>\n";
}

struct TemplateCase
{
    const char *Name;
    QByteArray Data;
    bool Ok;
    const char *ErrorPart; // a piece of the message, or the text of the one object read
};

class TemplateFiles : public ::testing::TestWithParam<TemplateCase>
{
};

TEST_P(TemplateFiles, AreReadOrRefusedWithElementAndLine)
{
    const TemplateCase &c = GetParam();
    TQsReportTemplate tpl;
    QString error;
    const bool ok = tpl.LoadFromData(c.Data, error, QStringLiteral("t.fr3"));
    EXPECT_EQ(ok, c.Ok) << error.toStdString();
    if (c.Ok) {
        ASSERT_FALSE(tpl.Bands.empty());
        EXPECT_EQ(tpl.Bands.front().Objects.front().Text, QString::fromUtf8(c.ErrorPart));
    } else {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorPart))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("t.fr3"))) << error.toStdString();
        EXPECT_TRUE(tpl.Bands.empty());
    }
}

const char *const kGoodBand = "<page paper=\"A4\"><band kind=\"ReportTitle\" height=\"20\"><text x=\"0\" y=\"0\" w=\"10\" h=\"10\">ok</text></band>";

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateFiles,
    ::testing::Values(
        TemplateCase{"Good", Tpl((QByteArray(kGoodBand) + "</page>").constData()), true, "ok"},
        TemplateCase{"NewerVersionSkipsUnknown",
                     Tpl("<page paper=\"A4\" gutter=\"3\"><ruler/><band kind=\"ReportTitle\" height=\"20\">"
                         "<chart/><text x=\"0\" y=\"0\" w=\"10\" h=\"10\" glow=\"1\">new</text></band></page><macros/>",
                         "2"),
                     true, "new"},
        TemplateCase{"NotXml", QByteArray("PK\x03\x04 binary"), false, "第 1 行"},
        TemplateCase{"WrongRoot", QByteArray("<report version=\"1\"/>"), false, "不是报表模板文件"},
        TemplateCase{"Truncated", Tpl(kGoodBand).left(120), false, "t.fr3"},
        TemplateCase{"UnknownElement", Tpl("<page paper=\"A4\"><band kind=\"ReportTitle\" height=\"20\"><chart/></band></page>"),
                     false, "<chart>"},
        TemplateCase{"UnknownAttribute", Tpl("<page paper=\"A4\" gutter=\"3\"></page>"), false, "gutter"},
        TemplateCase{"BadNumber",
                     Tpl("<page paper=\"A4\"><band kind=\"ReportTitle\" height=\"zwanzig\"></band></page>"), false,
                     "height"},
        TemplateCase{"NegativeSize",
                     Tpl("<page paper=\"A4\"><band kind=\"ReportTitle\" height=\"20\"><text x=\"0\" y=\"0\" w=\"-5\" "
                         "h=\"10\">x</text></band></page>"),
                     false, "属性 w"},
        TemplateCase{"UnknownPaper", Tpl("<page paper=\"A9\"></page>"), false, "A9"},
        TemplateCase{"MarginsLargerThanPaper", Tpl("<page paper=\"A4\" left=\"150\" right=\"150\"></page>"), false, "页边距"},
        TemplateCase{"DuplicateBand",
                     Tpl("<page paper=\"A4\"><band kind=\"PageHeader\" height=\"20\"/><band kind=\"PageHeader\" "
                         "height=\"20\"/></page>"),
                     false, "重复"},
        TemplateCase{"BandOutOfOrder",
                     Tpl("<page paper=\"A4\"><band kind=\"PageFooter\" height=\"20\"/><band kind=\"PageHeader\" "
                         "height=\"20\"/></page>"),
                     false, "位置"},
        TemplateCase{"DataBandWithoutDataset", Tpl("<page paper=\"A4\"><band kind=\"MasterData\" height=\"20\"/></page>"),
                     false, "数据集"},
        TemplateCase{"BadFormat",
                     Tpl("<page paper=\"A4\"><band kind=\"ReportTitle\" height=\"20\"><text x=\"0\" y=\"0\" w=\"5\" "
                         "h=\"10\" format=\"num:x\">x</text></band></page>"),
                     false, "num:x"},
        TemplateCase{"BadPicture",
                     Tpl("<page paper=\"A4\"><band kind=\"ReportTitle\" height=\"20\"><picture x=\"0\" y=\"0\" w=\"5\" "
                         "h=\"10\" type=\"png\">@@@</picture></band></page>"),
                     false, "图片"},
        TemplateCase{"NoPage", Tpl(""), false, "没有页面"}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Half of a UTF-16 pair, typed or read, never makes a file that does not open again: it
// reads, and is written, as U+FFFD.
TEST(TemplateFile, AnUnpairedSurrogateIsReplacedWhenReadAndWritten)
{
    const QByteArray file = Tpl("<page paper=\"A4\"/><band kind=\"ReportTitle\" height=\"20\">"
                                "<text x=\"0\" y=\"0\" w=\"10\" h=\"10\" font=\"宋体\" size=\"9\">a&#xD800;b</text></band>");
    TQsReportTemplate read;
    QString error;
    if (read.LoadFromData(file, error)) {
        ASSERT_EQ(read.Bands.size(), 1u);
        EXPECT_EQ(read.Bands[0].Objects[0].Text, QStringLiteral("a\uFFFDb"));
    }

    TQsReportTemplate tpl;
    tpl.Page.Paper = "A4";
    TQsReportBand band = MakeBand(TQsBandKind::ReportTitle, QStringLiteral("工程") + QChar(0xDC00) + QStringLiteral("量") + QChar(0xD83D), 20);
    band.Name = QString(QChar(0xD800));
    tpl.Bands = {band};
    QTemporaryDir dir;
    const QString path = dir.filePath("模板.fr3");
    ASSERT_TRUE(tpl.SaveToFile(path, error)) << error.toStdString();
    TQsReportTemplate back;
    ASSERT_TRUE(back.LoadFromFile(path, error)) << error.toStdString();
    ASSERT_EQ(back.Bands.size(), 1u);
    EXPECT_EQ(back.Bands[0].Objects[0].Text, QStringLiteral("工程\uFFFD量\uFFFD"));
    EXPECT_EQ(back.Bands[0].Name, QStringLiteral("\uFFFD"));
    // A pair stays a pair.
    tpl.Bands[0].Objects[0].Text = QStringLiteral("面积 \U0001F4D0");
    ASSERT_TRUE(tpl.SaveToFile(path, error));
    ASSERT_TRUE(back.LoadFromFile(path, error));
    EXPECT_EQ(back.Bands[0].Objects[0].Text, QStringLiteral("面积 \U0001F4D0"));
}

TEST(TemplateFile, SavesAndReadsBackEverySetting)
{
    TQsReportTemplate tpl;
    tpl.Page.SetPaper("A3");
    tpl.Page.Orientation = TQsOrientation::Landscape;
    tpl.Page.LeftMm = 12.5;
    auto band = MakeBand(TQsBandKind::DetailData, "[a] & <b> \"c\"", 22.25, "D");
    band.ReprintOnNewPage = false;
    band.StartNewPage = true;
    TQsReportObject &t = band.Objects[0];
    t.FontName = "黑体";
    t.FontSize = 10.5;
    t.Bold = t.Underline = true;
    t.Color = QColor("#102030");
    t.Background = QColor("#ffeeee");
    t.HAlign = TQsHAlign::Right;
    t.VAlign = TQsVAlign::Top;
    t.WordWrap = true;
    t.Frame = flLeft | flBottom;
    t.FrameWidth = 0.5;
    t.Format = "num:2";
    t.HideZero = true;
    TQsReportObject line;
    line.Kind = TQsObjectKind::Line;
    line.Rect = QRectF(QPointF(0, 5), QPointF(300, 5));
    const TQsReportObject t0 = t;
    band.Objects.push_back(line);
    TQsReportObject pic;
    pic.Kind = TQsObjectKind::Picture;
    pic.Rect = QRectF(1, 2, 3, 4);
    pic.ImageType = "png";
    pic.ImageData = QByteArray("\x89PNG fake", 9);
    band.Objects.push_back(pic);
    tpl.Bands.push_back(band);

    QTemporaryDir dir;
    const QString path = dir.filePath("模板.fr3");
    QString error;
    ASSERT_TRUE(tpl.SaveToFile(path, error)) << error.toStdString();
    TQsReportTemplate back;
    ASSERT_TRUE(back.LoadFromFile(path, error)) << error.toStdString();
    EXPECT_EQ(back.SaveToData(), tpl.SaveToData());
    const TQsReportObject &b = back.Bands[0].Objects[0];
    EXPECT_EQ(b.Text, t0.Text);
    EXPECT_EQ(b.Frame, t0.Frame);
    EXPECT_EQ(b.Background, t0.Background);
    EXPECT_EQ(back.Bands[0].Objects[2].ImageData, pic.ImageData);
    EXPECT_DOUBLE_EQ(back.Page.PageWidthPx(), 420 * QsPxPerMm);

    EXPECT_FALSE(back.LoadFromFile(dir.filePath("无.fr3"), error));
    EXPECT_TRUE(error.contains("找不到"));
}

// ---- Report files --------------------------------------------------------------------------

TQsPreparedReport SampleReport()
{
    TQsReport report;
    TCountDataset rows("D", 70);
    report.AddDataset(&rows.Dataset);
    report.OnGetValue = [&](const QString &, QVariant &V) { V = QStringLiteral("行 %1 <&>").arg(rows.Dataset.RecNo()); };
    auto data = MakeBand(TQsBandKind::DetailData, "[x]", 20, "D");
    data.Objects[0].Frame = flAll;
    data.Objects[0].Background = QColor(250, 250, 200);
    TQsReportObject rect;
    rect.Kind = TQsObjectKind::Rect;
    rect.Rect = QRectF(0, 0, 300, 20);
    data.Objects.push_back(rect);
    TQsReportObject line;
    line.Kind = TQsObjectKind::Line;
    line.Rect = QRectF(QPointF(0, 19.5), QPointF(300, 19.5));
    line.FrameWidth = 0.5;
    data.Objects.push_back(line);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    TQsReportObject pic;
    pic.Kind = TQsObjectKind::Picture;
    pic.Rect = QRectF(400, 0, 16, 16);
    pic.ImageType = "png";
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    pic.ImageData = png;
    auto title = MakeBand(TQsBandKind::ReportTitle, "工程量计算书\n第二行\r\tx", 40);
    title.Objects.push_back(pic);
    report.Template().Bands = {title, data, MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页")};
    report.PrepareReport();
    return report.Prepared();
}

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

// A report of Pages pages, each of Items texts of Length characters (CJK, three bytes each
// in the file): payloads of a size chosen against the pieces the file is deflated in.
TQsPreparedReport TextPages(int Pages, int Items, int Length)
{
    TQsPreparedReport report;
    const int font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (int p = 0; p < Pages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        for (int i = 0; i < Items; ++i) {
            TQsDisplayItem it;
            it.Font = font;
            it.Rect = QRectF(10, 20 + i, 700, 18);
            it.Text = QString(Length, QChar(u'量' + (p + i) % 64)) + QStringLiteral("<&>%1").arg(p);
            page.Items.push_back(it);
        }
    }
    return report;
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

// Inflates a zlib stream a few bytes in and out at a time, as a reader that takes the file
// in small reads does; empty unless the stream ends, with its checksum, at the last byte.
QByteArray InflateInSmallSteps(const QByteArray &Stream, qsizetype Limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[13];
    qsizetype at = 0;
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= Limit) {
        const qsizetype in = std::min<qsizetype>(7, Stream.size() - at);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Stream.constData() + at));
        z.avail_in = uInt(in);
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        at += in - qsizetype(z.avail_in);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_BUF_ERROR && in > 0)
            rc = Z_OK;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && at == Stream.size() ? out : QByteArray();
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

// Pieces made apart and joined, with the stream's head before them and the adler32 combined
// from theirs after, inflate through zlib to exactly the bytes they were made of, at once
// and a few bytes at a time: whatever the kind of the pieces' last blocks (stored, of the
// fixed codes, of codes of their own), wherever in its last byte a piece's last block ends,
// a piece of one block or of many whose last refers back into the blocks before it, an
// empty piece.
struct TPieceCase
{
    const char *Name;
    int Level;
    std::vector<int> Sizes;
    char Kind; // 'r' random bytes, 'w' random words, 'l' random letters
};

class StreamPieces : public ::testing::TestWithParam<TPieceCase>
{
};

TEST_P(StreamPieces, JoinIntoOneZlibStream)
{
    const TPieceCase &c = GetParam();
    quint32 seed = 5;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    static const char *const words[] = {"工程量", "计算式", "<t x=\"", "\" y=\"", "</t>", "0.5", "C30", "m3", "砼"};
    QByteArray whole;
    std::vector<std::pair<qsizetype, qsizetype>> parts;
    for (const int size : c.Sizes) {
        const qsizetype from = whole.size();
        while (whole.size() - from < size) {
            if (c.Kind == 'r')
                whole += char(next() >> 7);
            else if (c.Kind == 'l')
                whole += char('a' + next() % 26);
            else
                whole += words[next() % std::size(words)];
        }
        whole.resize(from + size);
        parts.emplace_back(from, size);
    }
    TQsStreamPieceMaker maker(c.Level);
    QByteArray stream("\x78\x9c", 2);
    uLong adler = adler32(0, nullptr, 0);
    TQsStreamPiece piece;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        QString why;
        ASSERT_TRUE(maker.Make(whole.constData() + parts[i].first, size_t(parts[i].second), i + 1 == parts.size(), piece, why))
            << why.toStdString();
        EXPECT_EQ(piece.Adler, adler32_z(1, reinterpret_cast<const Bytef *>(whole.constData() + parts[i].first), size_t(parts[i].second)));
        stream.append(piece.Bytes.constData(), qsizetype(piece.Size));
        adler = adler32_combine(adler, piece.Adler, z_off_t(parts[i].second));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.append(char(adler >> shift & 0xff));
    QByteArray inflated(whole.size() + 16, '\0');
    uLongf length = uLongf(inflated.size());
    uLong consumed = uLong(stream.size());
    ASSERT_EQ(uncompress2(reinterpret_cast<Bytef *>(inflated.data()), &length,
                          reinterpret_cast<const Bytef *>(stream.constData()), &consumed),
              Z_OK);
    EXPECT_EQ(consumed, uLong(stream.size()));
    inflated.resize(qsizetype(length));
    EXPECT_TRUE(inflated == whole);
    EXPECT_TRUE(InflateInSmallSteps(stream, whole.size()) == whole);
}

// Pieces of 1 to 64 bytes of letters end their last block at every bit of a byte and are of
// every kind: stored below a few dozen bytes, then of the fixed codes, then codes of their own.
std::vector<int> OneToSixtyFour()
{
    std::vector<int> sizes;
    for (int n = 1; n <= 64; ++n)
        sizes.push_back(n);
    return sizes;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, StreamPieces,
    ::testing::Values(TPieceCase{"random_bytes_in_stored_blocks", 6, {100000, 65535, 3, 200000}, 'r'},
                      TPieceCase{"stored_only", 0, {70000, 1, 65536, 5}, 'w'},
                      TPieceCase{"small_pieces_of_every_kind_and_end", 6, OneToSixtyFour(), 'l'},
                      TPieceCase{"one_block_each", 6, {5000, 7000, 3000}, 'w'},
                      TPieceCase{"many_blocks_each", 6, {1 << 20, 700000, 1 << 20}, 'w'},
                      TPieceCase{"fastest", 1, {300000, 300000}, 'w'},
                      TPieceCase{"best", 12, {300000, 1000}, 'w'},
                      TPieceCase{"an_empty_piece_between", 6, {1000, 0, 1000, 0}, 'w'}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// The pages out of memory are written from the store as they stand there, without being
// brought back, and give the XML of the same pages in memory: every kind of character,
// texts that lie at odd offsets there (after an image of an odd length), the page count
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

// Numbers read as the full conversion reads them, in the engine's form and in any other
// a file may hold, with the attributes in the engine's order or in another.
TEST(ReportFile, ReadsEveryFormOfNumberAsTheFullConversion)
{
    const char *const numbers[] = {"12.34", "-0.5", "0.07", ".5", "007", "-0", "1e2", " 7", "+3", "123456.7890123456", "999999.99",
                                   "0.1234567890123456", "99999.99", "3."};
    for (const char *number : numbers) {
        SCOPED_TRACE(number);
        const QByteArray n(number);
        for (const bool shuffled : {false, true}) {
            const QByteArray attrs = shuffled
                                         ? "fw=\"0.5\" frame=\"0\" bg=\"\" fc=\"#ff000000\" wrap=\"0\" va=\"1\" ha=\"0\" f=\"0\" h=\"10\" w=\"" + n + "\" y=\"" + n + "\" x=\"" + n + "\""
                                         : "x=\"" + n + "\" y=\"" + n + "\" w=\"" + n + "\" h=\"10\" f=\"0\" ha=\"0\" va=\"1\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"0.5\"";
            const QByteArray xml = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>"
                                   "<page w=\"794\" h=\"1123\" paper=\"A4\" orient=\"0\"><t " + attrs + ">字</t></page></vpx>";
            TQsPreparedReport report;
            QString error;
            bool expectedOk = false;
            const double expected = QString::fromLatin1(n).toDouble(&expectedOk);
            const bool read = report.FromXml(xml, error);
            EXPECT_EQ(read, expectedOk && expected >= 0 && expected <= 1e6) << error.toStdString();
            if (!read)
                continue;
            const QRectF r = report.Page(0).Items.at(0).Rect;
            EXPECT_EQ(r.x(), expected);
            EXPECT_EQ(r.y(), expected);
            EXPECT_EQ(r.width(), expected);
            EXPECT_EQ(std::signbit(r.x()), std::signbit(expected));
        }
    }
}

// An export over a read-only file is refused with "文件是只读的" and leaves it as it was;
// with the user's consent it is replaced and stays read-only.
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
        EXPECT_EQ(QFileInfo(path).size(), 3);
        error.clear();
        ASSERT_TRUE(write(error, true)) << error.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 3);
        EXPECT_EQ(QFile::permissions(path) & 0x7077, readOnly);
    }
}

QByteArray VpxBytes(const QByteArray &Xml, quint32 Claimed, quint8 Version = 1)
{
    QByteArray out("QSVPX\x1a", 6);
    out.append(char(Version));
    for (int i = 0; i < 4; ++i)
        out.append(char(Claimed >> (8 * i) & 0xff));
    uLongf len = compressBound(uLong(Xml.size()));
    QByteArray z(int(len), '\0');
    compress2(reinterpret_cast<Bytef *>(z.data()), &len, reinterpret_cast<const Bytef *>(Xml.constData()),
              uLong(Xml.size()), 9);
    z.resize(int(len));
    return out + z;
}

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

// Payloads of several pages, each read twice: as it stands and after a comment before the
// root, which the engine never writes, so that the whole is read by the general XML reader.
// Both must give the same pages, or the same refusal at the same line: the third page holds
// the case, the pages around it are in the engine's own form.
struct PayloadCase
{
    const char *Name;
    QByteArray Page;           // the third page's items
    QByteArray Tail = "</vpx>\n";
    bool Reads = true;
    // Where the general reader notices bytes that are not UTF-8 depends on how much it has
    // taken in at once: such a file is refused either way, not always at the same line.
    bool SameDetail = true;
};

class ReportPayloads : public ::testing::TestWithParam<PayloadCase>
{
};

// What a payload reads to: the pages in the engine's form, or the refusal with its message.
std::pair<QString, QByteArray> ReadPayload(const QByteArray &Xml, bool File)
{
    TQsPreparedReport report;
    QString error;
    const bool ok = File ? report.LoadFromData(VpxBytes(Xml, quint32(Xml.size())), error) : report.FromXml(Xml, error);
    if (!ok)
        return {error.isEmpty() ? QStringLiteral("refused") : error, QByteArray()};
    return {QString(), report.ToXml()};
}

TEST_P(ReportPayloads, ReadAsTheGeneralReaderReadsThem)
{
    const PayloadCase &c = GetParam();
    const QByteArray oneFont = "<f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/>";
    const QByteArray twoFonts = oneFont + "\n<f id=\"1\" name=\"A&amp;B &quot;粗&quot;\" size=\"10.5\" style=\"1\"/>";
    // The engine's layout with one font and with two, and a head on one line: the general
    // reader takes over on the first page, a few lines in, or further down.
    const struct
    {
        const char *Name;
        QByteArray Head;
    } heads[] = {
        {"two fonts", "<vpx version=\"1\">\n<fonts>\n" + twoFonts + "\n</fonts>\n"},
        {"one font", "<vpx version=\"1\">\n<fonts>\n" + oneFont + "\n</fonts>\n"},
        {"one line", "<vpx version=\"1\"><fonts>" + oneFont + "</fonts>\n"},
        {"head and page on one line", "<vpx version=\"1\"><fonts>" + oneFont + "</fonts>"},
    };
    const QByteArray items =
        "<t x=\"10\" y=\"20.5\" w=\"100\" h=\"12.25\" f=\"0\" ha=\"1\" va=\"1\" wrap=\"1\" fc=\"#ff000000\" bg=\"\" "
        "frame=\"15\" fw=\"0.5\">工程量 &amp; 计算书\n第二行</t>\n"
        "<l x1=\"0\" y1=\"-3\" x2=\"10\" y2=\"10\" w=\"1\" c=\"#ff112233\"/>\n"
        "<r x=\"1\" y=\"2\" w=\"3\" h=\"4\" lw=\"1\" c=\"#ff000000\" fill=\"#80ffffff\"/>\n"
        "<i type=\"png\" x=\"1\" y=\"2\" w=\"3\" h=\"4\">QUJDRA==</i>\n";
    const auto page = [](const QByteArray &Items) {
        return "<page w=\"794\" h=\"1123\" paper=\"A4\" orient=\"0\">\n" + Items + "</page>\n";
    };
    for (const auto &head : heads)
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(head.Name) + (first ? ", the case on the first page" : ", the case on the third page"));
            const QByteArray xml = first ? head.Head + page(c.Page) + page(items) + c.Tail
                                         : head.Head + page(items) + page(items) + page(c.Page) + page(items) + c.Tail;
            for (const bool file : {true, false}) {
                SCOPED_TRACE(file ? "file" : "xml");
                const auto fast = ReadPayload(xml, file);
                const auto general = ReadPayload("<!---->" + xml, file);
                if (c.SameDetail)
                    EXPECT_EQ(fast.first, general.first);
                EXPECT_EQ(fast.second, general.second);
                EXPECT_EQ(fast.first.isEmpty(), c.Reads) << fast.first.toStdString();
                if (c.Reads)
                    EXPECT_TRUE(fast.second.contains("<page")) << fast.second.left(200).toStdString();
            }
        }
}

// Files the engine wrote, changed one ASCII byte at a time (a byte of a multi-byte character
// would make the text no UTF-8, which the two readers notice at different lines): each reads
// to the same pages, or is refused with the same message at the same line, as the general
// reader alone has it.
TEST(ReportPayloads, MutatedFilesReadAsTheGeneralReaderReadsThem)
{
    TQsPreparedReport report;
    const int font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (int p = 0; p < 3; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        TQsDisplayItem text;
        text.Kind = TQsItemKind::Text;
        text.Rect = QRectF(10, 20.5, 100, 12.25);
        text.Font = font;
        text.Text = QStringLiteral("第 %1 页 & <x>\n\"q\"").arg(p + 1);
        page.Items.push_back(text);
        TQsDisplayItem line;
        line.Kind = TQsItemKind::Line;
        line.Rect = QRectF(QPointF(0, 1), QPointF(10, 10));
        line.PenWidth = 1;
        page.Items.push_back(line);
    }
    const QByteArray good = report.ToXml();
    const QByteArray replacements = "<>/\"'=&;# \n\tx0.-!?";
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; };
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray xml = good;
        for (int edits = 1 + int(next() % 2); edits > 0; --edits) {
            qsizetype at = qsizetype(next() % quint32(xml.size()));
            while (at < xml.size() && uchar(xml[at]) >= 0x80)
                ++at;
            if (at == xml.size())
                continue;
            switch (next() % 3) {
            case 0: xml[at] = replacements[qsizetype(next() % quint32(replacements.size()))]; break;
            case 1: xml.remove(at, 1); break;
            default: xml.insert(at, replacements[qsizetype(next() % quint32(replacements.size()))]); break;
            }
        }
        SCOPED_TRACE(xml.toStdString());
        for (const bool file : {true, false}) {
            const auto fast = ReadPayload(xml, file);
            const auto general = ReadPayload("<!---->" + xml, file);
            ASSERT_EQ(fast.first, general.first) << (file ? "file" : "xml");
            ASSERT_EQ(fast.second, general.second) << (file ? "file" : "xml");
            refused += !fast.first.isEmpty();
        }
    }
    // The mutations reach both outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 800);
}

const QByteArray kItemHead = "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPayloads,
    ::testing::Values(
        PayloadCase{"EngineForm", kItemHead + "字</t>\n"},
        PayloadCase{"Empty", ""},
        PayloadCase{"EveryEscape", kItemHead + "a &amp; b &lt;c&gt; &quot;q&quot; \"raw\" tab\there&#13;\n工程 \xF0\x9F\x98\x80</t>\n"},
        PayloadCase{"EmptyText", kItemHead + "</t>\n"},
        PayloadCase{"AttributesInAnotherOrder", "<l y1=\"0\" x1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n"},
        PayloadCase{"ExtraAttribute", "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\" z=\"1\"/>\n"},
        PayloadCase{"SingleQuotes", "<l x1='0' y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n"},
        PayloadCase{"SpacesInTags", "<l  x1=\"0\" y1 = \"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\" />\n"},
        PayloadCase{"CommentInText", kItemHead + "ab<!-- c -->cd</t>\n"},
        PayloadCase{"CDataText", kItemHead + "<![CDATA[<&>]]></t>\n"},
        PayloadCase{"CharacterReferences", kItemHead + "&#x5de5;&#31243;&#10;</t>\n"},
        PayloadCase{"RawCarriageReturn", kItemHead + "a\r\nb\rc</t>\n"},
        PayloadCase{"SelfClosingText", "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\"/>\n"},
        PayloadCase{"LineWithEndTag", "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"></l>\n"},
        PayloadCase{"TextBetweenItems", "stray text\n<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n"},
        PayloadCase{"PaperWithReferences", "</page>\n<page w=\"1\" h=\"1\" paper=\"A&#10;4&#9;&#13;\" orient=\"1\">\n"},
        PayloadCase{"NumberForms", "<r x=\"007\" y=\"1e2\" w=\" 7\" h=\"+3\" lw=\".5\" c=\"#FF00aa00\" fill=\"\"/>\n"},
        PayloadCase{"TextAtTheLimit", kItemHead + QByteArray(QsVpxMaxTextLength, 'a') + "</t>\n"},
        PayloadCase{"TrailingComment", kItemHead + "a</t>\n", "</vpx>\n<!-- after -->\n"},
        PayloadCase{"TextTooLong", kItemHead + QByteArray(QsVpxMaxTextLength + 1, 'a') + "</t>\n", "</vpx>\n", false},
        PayloadCase{"UnknownEntity", kItemHead + "&nbsp;</t>\n", "</vpx>\n", false},
        PayloadCase{"BadNumber", "<l x1=\"abc\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n", "</vpx>\n", false},
        PayloadCase{"NumberOutOfRange", "<l x1=\"2000000\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n", "</vpx>\n", false},
        PayloadCase{"BadColor", "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff00000g\"/>\n", "</vpx>\n", false},
        PayloadCase{"FontOutOfRange", "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"2\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">a</t>\n", "</vpx>\n", false},
        PayloadCase{"UnknownElement", "<script/>\n", "</vpx>\n", false},
        PayloadCase{"ElementInText", kItemHead + "a<b/>c</t>\n", "</vpx>\n", false},
        PayloadCase{"NotUtf8", kItemHead + "a\xff\xfe</t>\n", "</vpx>\n", false, false},
        PayloadCase{"OverlongUtf8", kItemHead + "a\xc0\xaf</t>\n", "</vpx>\n", false, false},
        PayloadCase{"ControlCharacter", kItemHead + "a\x01</t>\n", "</vpx>\n", false},
        PayloadCase{"BadBase64", "<i type=\"png\" x=\"1\" y=\"2\" w=\"3\" h=\"4\">@@@</i>\n", "</vpx>\n", false},
        PayloadCase{"UnknownPictureType", "<i type=\"gif\" x=\"1\" y=\"2\" w=\"3\" h=\"4\">QUJD</i>\n", "</vpx>\n", false},
        PayloadCase{"MismatchedEnd", kItemHead + "a</r>\n", "</vpx>\n", false},
        PayloadCase{"TrailingElement", "", "</vpx>\n<x/>\n", false},
        PayloadCase{"TrailingText", "", "</vpx>\njunk", false},
        PayloadCase{"Unclosed", "", "", false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// A report file of many pages whose compressed part is far longer than what is read of it
// at a time (random texts pack badly): Pages pages of Items texts of Chars characters.
QByteArray ManyPieceXml(int Pages, int Items, int Chars)
{
    QByteArray xml = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>";
    quint32 seed = 7;
    for (int p = 0; p < Pages; ++p) {
        xml += "<page w=\"794\" h=\"1123\" paper=\"A4\" orient=\"0\">";
        for (int item = 0; item < Items; ++item) {
            QString text;
            for (int i = 0; i < Chars; ++i) {
                seed = seed * 1103515245u + 12345u;
                text += QChar(0x4e00 + int(seed >> 16) % 20000);
            }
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

// Pages beyond the window wait in the store: memory holds a window of them, every page comes
// back whole in any order, a page changed through its reference keeps the change, and the
// page-count mark is filled in pages that were out of memory. The report file and the XML
// are those of the same pages held in memory.
TEST(PreparedPages, StreamThroughAWindowAndComeBackWhole)
{
    const int count = 3 * QsPreparedPageWindow + 7;
    auto fill = [](TQsPreparedReport &R) {
        const int f = R.FontIndex({QStringLiteral("宋体"), 9, 0});
        for (int p = 0; p < count; ++p) {
            TQsPreparedPage &page = R.AddPage(794, 1123, QStringLiteral("A4"), 0);
            for (int i = 0; i < 40; ++i) {
                TQsDisplayItem it;
                it.Font = f;
                it.Rect = QRectF(10 + i, 20.25 + p, 100, 18);
                it.Text = QStringLiteral("第%1页第%2项 共%3页").arg(p).arg(i).arg(QChar(0xE000));
                it.Frame = quint8(i % 16);
                page.Items.push_back(it);
            }
        }
        std::vector<int> all(static_cast<size_t>(count));
        for (int p = 0; p < count; ++p)
            all[size_t(p)] = p;
        R.ReplaceMark(QChar(0xE000), QString::number(count), all);
    };
    TQsPreparedReport report;
    fill(report);
    EXPECT_EQ(report.PageCount(), count);
    EXPECT_LE(report.ResidentPageCount(), QsPreparedPageWindow);
    for (int p : {count - 1, 0, 5, count / 2, 1, count - 2}) {
        const TQsPreparedPage &page = report.Page(p);
        ASSERT_EQ(page.Items.size(), 40u) << p;
        EXPECT_EQ(page.Items[7].Text, QStringLiteral("第%1页第7项 共%2页").arg(p).arg(count));
        EXPECT_DOUBLE_EQ(page.Items[7].Rect.top(), 20.25 + p);
        EXPECT_EQ(page.Items[7].Frame, 7);
    }
    report.Page(3).Items[0].Text = QStringLiteral("改过");
    for (int p = 0; p < count; ++p)
        report.Page(p); // every page through memory once more
    EXPECT_EQ(report.Page(3).Items[0].Text, QStringLiteral("改过"));
    EXPECT_LE(report.ResidentPageCount(), QsPreparedPageWindow);

    // The same pages through the report file.
    TQsPreparedReport back;
    QString error;
    ASSERT_TRUE(back.LoadFromData(report.SaveToData(), error)) << error.toStdString();
    EXPECT_EQ(back.PageCount(), count);
    EXPECT_LE(back.ResidentPageCount(), QsPreparedPageWindow);
    EXPECT_EQ(back.ToXml(), report.ToXml());
    EXPECT_TRUE(back.PageText(count - 1).contains(QStringLiteral("第%1页第39项").arg(count - 1)));

    // Copied, the copy streams too and holds the same pages.
    const TQsPreparedReport copy(report);
    EXPECT_LE(copy.ResidentPageCount(), QsPreparedPageWindow);
    EXPECT_EQ(copy.ToXml(), report.ToXml());

    // Moved, the pages go along; cleared, nothing is left.
    TQsPreparedReport moved(std::move(back));
    EXPECT_EQ(moved.Page(10).Items[1].Text, QStringLiteral("第10页第1项 共%1页").arg(count));
    moved.Clear();
    EXPECT_EQ(moved.PageCount(), 0);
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

TEST(ReportFile, PdfAndPrinterOutputHaveOnePagePerPreparedPage)
{
    const TQsPreparedReport report = SampleReport();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("报表.pdf");
    QString error;
    ASSERT_TRUE(TQsReportRenderer(report).WritePdf(pdf, error)) << error.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);

    // A printer given by the caller (here a PDF printer) prints without any dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    EXPECT_TRUE(PrintReport(report, printer, false));
    EXPECT_GT(QFileInfo(dir.filePath("printed.pdf")).size(), 1000);

    // Pages drawn on an image show the frame and the text in black on white.
    QImage page(int(report.Page(0).Width), int(report.Page(0).Height), QImage::Format_RGB32);
    QPainter p(&page);
    TQsReportRenderer(report).DrawPage(p, 0, 1.0);
    p.end();
    const QRectF frame = report.Page(0).Items[2].Rect;
    bool dark = false;
    for (int y = int(frame.top()) - 1; y <= int(frame.top()) + 1; ++y)
        dark = dark || page.pixelColor(int(frame.left() + 150), y).lightness() < 128;
    EXPECT_TRUE(dark);
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::white));
}

} // namespace

namespace {

// A long report: three records a page, each of several texts of its own, and the page
// count on every page (filled in pages that were out of memory then).
void PrepareLongReport(TQsReport &Report, TCountDataset &Rows)
{
    Report.AddDataset(&Rows.Dataset);
    Report.OnGetValue = [&Rows](const QString &Name, QVariant &V) {
        V = QStringLiteral("%1 行%2 ＝ %3").arg(Name).arg(Rows.Dataset.RecNo()).arg(Rows.Dataset.RecNo() * 7.25);
    };
    auto data = MakeBand(TQsBandKind::MasterData, "[甲]", 320, "M");
    for (const char *field : {"[乙]", "[丙]", "[丁]", "[戊]", "[己]"}) {
        TQsReportObject text = TextObj(QString::fromUtf8(field), 300, 18);
        text.Rect.moveTop(data.Objects.size() * 20.0);
        data.Objects.push_back(text);
    }
    Report.Template().Bands = {MakeBand(TQsBandKind::PageHeader, "工程量计算书"), data,
                               MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页")};
}

QString PdfText(const QString &Pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    return text.waitForFinished(120000) ? QString::fromUtf8(text.readAllStandardOutput()) : QString();
}

} // namespace

// The pages that leave memory go to the private temporary folder. When that folder's disk
// fills, the preparation stops with a message that names it, and so does the reading of a
// report file; whatever does come through, printed to PDF and saved as a report file, is
// every page as a run on a folder with room makes it. Never an empty page.
TEST(PreparedPages, AFullTemporaryFolderStopsThePreparationAndLosesNoPage)
{
    constexpr int Records = 3000; // 1,000 pages
    QTemporaryDir out;
    TQsReport wanted;
    TCountDataset wantedRows(QStringLiteral("M"), Records);
    PrepareLongReport(wanted, wantedRows);
    QString error;
    ASSERT_TRUE(wanted.PrepareReport(&error)) << error.toStdString();
    ASSERT_EQ(wanted.Prepared().PageCount(), Records / 3);
    const QByteArray wantedXml = wanted.Prepared().ToXml();
    const QByteArray wantedFile = wanted.Prepared().SaveToData();
    const QString wantedVpx = out.filePath(QStringLiteral("报表.vpx"));
    ASSERT_TRUE(wanted.Prepared().SaveToFile(wantedVpx, error)) << error.toStdString();

    struct TCase
    {
        const char *Name;
        qint64 Bytes;
        bool Fits;
    };
    QsTest::TChildCases cases;
    for (const TCase &c : {TCase{"a temporary folder too small for the pages", 128 * 1024, false},
                           TCase{"a temporary folder with room", 64 * 1024 * 1024, true}}) {
        const QString pdf = out.filePath(QStringLiteral("%1.pdf").arg(c.Fits));
        cases.Check(c.Name, QsTest::RunOnSmallFileSystem(c.Bytes, [&](const QString &Folder) -> QString {
                        qputenv("TMPDIR", QFile::encodeName(Folder));
                        const QString full = TemporaryFolderFailureMessage(TWriteFailure::NoSpace, PrivateTempFolder());
                        TQsReport report;
                        TCountDataset rows(QStringLiteral("M"), Records);
                        PrepareLongReport(report, rows);
                        QString why;
                        if (!report.PrepareReport(&why)) {
                            if (c.Fits || why != full)
                                return QStringLiteral("preparation refused: ") + why;
                            if (report.Prepared().PageCount() != 0)
                                return QStringLiteral("pages kept after the refusal");
                        } else {
                            if (!c.Fits)
                                return QStringLiteral("the pages were all kept on a disk too small for them");
                            if (report.Prepared().ToXml() != wantedXml)
                                return QStringLiteral("the pages differ from those made with room");
                            if (!TQsReportRenderer(report.Prepared()).WritePdf(pdf, why))
                                return QStringLiteral("PDF: ") + why;
                            const QString vpx = out.filePath(QStringLiteral("再存.vpx"));
                            if (!report.Prepared().SaveToFile(vpx, why))
                                return QStringLiteral("report file: ") + why;
                            QFile saved(vpx);
                            if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != wantedFile)
                                return QStringLiteral("the report file differs from the one made with room");
                        }
                        // The reader's loader keeps its pages in the same store.
                        TQsPreparedReport back;
                        if (!back.LoadFromFile(wantedVpx, why)) {
                            if (c.Fits || why != full)
                                return QStringLiteral("report file refused: ") + why;
                            if (back.PageCount() != 0)
                                return QStringLiteral("pages kept after the report file was refused");
                        } else if (!c.Fits) {
                            return QStringLiteral("the report file's pages were all kept on a disk too small for them");
                        } else if (back.ToXml() != wantedXml) {
                            return QStringLiteral("the report file reads back other pages");
                        }
                        return {};
                    }));
        // Every page of the PDF printed whole: its footer and its first record.
        if (c.Fits && QFileInfo::exists(pdf) && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = PdfText(pdf);
            for (int page = 1; page <= Records / 3; ++page) {
                ASSERT_TRUE(text.contains(QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(Records / 3))) << page;
                ASSERT_TRUE(text.contains(QStringLiteral("甲 行%1 ").arg((page - 1) * 3))) << page;
            }
        }
    }
    EXPECT_GT(cases.Ran(), 0) << "no small file system can be made here";
}

// Every field of every kind of item leaves memory and comes back bit for bit: many looks and
// places on one page (more than the tables start with), items that share them, a signed
// zero, texts with a surrogate pair, a NUL and none at all, image bytes, and a page without
// items.
TEST(PreparedPages, EveryFieldOfEveryItemComesBackFromTheStore)
{
    auto item = [](int P, int I) {
        TQsDisplayItem it;
        it.Kind = TQsItemKind(I % 4);
        it.HAlign = quint8(I % 3);
        it.VAlign = quint8((I / 3) % 3);
        it.Frame = quint8(I % 16);
        it.Wrap = I % 5 == 0;
        it.Font = I % 7;
        it.Color = 0xff000000u | quint32(I * 2654435761u % 0xffffff);
        it.Background = I % 6 ? 0 : 0x80ffee00u;
        it.PenWidth = float(I % 4) * 0.5f;
        // A column of its own for one item in three, a row of its own for one in five.
        const double x = I % 3 ? 10 * (I % 9) : 1000 + I * 0.125;
        const double y = I % 5 ? 20.25 * (I / 5) + P : -0.0;
        it.Rect = QRectF(x, y, I % 2 ? 100 : 33.3, I % 11 ? 18 : 0.1 * I);
        if (I % 13 == 4)
            it.Text = QString();
        else if (I % 13 == 5)
            it.Text = QStringLiteral("𠀋a") + QChar(0) + QStringLiteral("b");
        else
            it.Text = QStringLiteral("第%1页第%2项").arg(P).arg(I % 17);
        if (it.Kind == TQsItemKind::Image)
            it.Data = QByteArray(I % 50, char(I));
        return it;
    };
    const int count = QsPreparedPageWindow + 20;
    const int items = 300;
    TQsPreparedReport report;
    for (int p = 0; p < count; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        if (p != 7)
            for (int i = 0; i < items; ++i)
                page.Items.push_back(item(p, i));
    }
    ASSERT_TRUE(report.StoreError().isEmpty());
    ASSERT_LT(report.ResidentPageCount(), count);
    for (int p = 0; p < count; ++p) {
        const TQsPreparedPage &page = report.Page(p);
        ASSERT_EQ(page.Items.size(), p == 7 ? 0u : size_t(items)) << p;
        for (int i = 0; i < int(page.Items.size()); ++i) {
            const TQsDisplayItem &got = page.Items[size_t(i)];
            const TQsDisplayItem want = item(p, i);
            SCOPED_TRACE(testing::Message() << "page " << p << " item " << i);
            ExpectSameItem(got, want);
        }
    }
    EXPECT_GT(report.RestoredPageCount(), 0);
    EXPECT_FALSE(report.PagesLost());
}
