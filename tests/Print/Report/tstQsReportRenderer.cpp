// The renderer's own shortcuts keep what the PDF holds: a text drawn from a kept layout
// writes the glyphs drawText writes, at the same positions; the renderer's own PDF writer
// writes pages that read and look as a painter on a PDF device draws them; page streams
// packed by libdeflate inflate to what zlib packed; pages packed into the store come back
// with every field as it was.

#include "tstQsPdfReaders.h"
#include "unQsPdfDeflate.h"
#include "unQsPdfWriter.h"
#include "unQsReport.h"
#include "tstQsVpxFixture.h"
#include "unQsReportRenderer.h"
#include "qsTestSupport.h"
#include "unFontLineBox.h"
#include "unInstallFontSubstitutes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPaintEngine>
#include <QFontDatabase>
#include <QPainter>
#include <QScopeGuard>
#include <QPdfWriter>
#include <QPrinter>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// The page content streams of a PDF, inflated, in file order; fonts and pictures, which Qt
// writes after the pages, are left out.
std::vector<QByteArray> PageStreams(const QByteArray &Pdf)
{
    std::vector<QByteArray> pages;
    qsizetype at = 0;
    while ((at = Pdf.indexOf("stream\n", at)) >= 0) {
        const qsizetype begin = at + 7;
        const qsizetype end = Pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        const qsizetype dict = Pdf.lastIndexOf("<<", at);
        const QByteArray head = Pdf.mid(dict, at - dict);
        at = end;
        if (head.contains("/FontFile") || head.contains("/Subtype") || head.contains("/Type"))
            continue;
        QByteArray out(16 << 20, Qt::Uninitialized);
        uLongf n = uLongf(out.size());
        if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(Pdf.constData() + begin),
                       uLong(end - begin))
            != Z_OK)
            continue; // not deflated: no page of ours
        out.resize(qsizetype(n));
        if (out.contains("cm\n"))
            pages.push_back(out);
    }
    return pages;
}

// A one-page PDF drawn the way the renderer draws (288 dpi, page pixels scaled by 3).
QByteArray DrawPdf(const std::function<void(QPainter &)> &Draw)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(288);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&pdf);
        p.scale(3, 3);
        Draw(p);
    }
    return bytes;
}

struct TTextCase
{
    QFont Font;
    QRectF Box;
    int Flags;
    QString Text;
};

std::vector<TTextCase> TextCases()
{
    InstallFontSubstitutes();
    const TQsFontSpec fonts[] = {
        {QStringLiteral("宋体"), 9, 0},           {QStringLiteral("宋体"), 8, fsBoldBit},
        {QStringLiteral("黑体"), 20, fsBoldBit},  {QStringLiteral("Arial"), 10.5, 0},
        {QStringLiteral("Times New Roman"), 7.5, fsItalicBit}, {QStringLiteral("宋体"), 4.5, 0},
    };
    const QString texts[] = {
        QStringLiteral("工程量计算书"),
        QStringLiteral("(2.4+0.3*2)*(3.6+0.3*2)*1.8*3+5.25*0.24*(3.9-0.12)"),
        QStringLiteral("两行\n第二行 ab"),
        QStringLiteral("三\n\n行，中间一行空"),
        QStringLiteral("尾随空格  "),
        QStringLiteral("  前导空格"),
        QStringLiteral("tab\there\rcr"),
        QStringLiteral("现浇混凝土 矩形柱 C30 断面周长1.8m以内 现浇混凝土 矩形柱 C30"),
        QStringLiteral("12345.678"),
        QStringLiteral("A&B &&x"),
        QStringLiteral("m³ ×÷ 𠀀"),
    };
    const int horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const int vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    const QRectF boxes[] = {QRectF(59.7, 47.3, 695, 36), QRectF(61.69, 67.35, 26, 24), QRectF(115.7, 1000.123, 136, 33.7),
                            QRectF(10.1, 20.2, 77.77, 15.3), QRectF(300.5, 400.25, 0, 0)};
    std::vector<TTextCase> cases;
    int k = 0;
    for (const TQsFontSpec &f : fonts)
        for (const QString &t : texts) {
            const int flags = horizontal[k % 3] | vertical[k / 3 % 3] | Qt::TextDontClip | (k % 4 == 0 ? int(Qt::TextWordWrap) : 0);
            cases.push_back({ReportFont(f, 288), boxes[k / 2 % 5], flags, t});
            ++k;
        }
    return cases;
}

// In a font whose face draws its Chinese itself. (Where a fallback face that stands taller
// draws it, the kept layout sets every line on the font's one baseline, where drawText sets a
// line of Latin letters alone higher: see ReportFixture.APrintedRowHoldsItsLinesOnOneBaseline.)
TEST(TextLayouts, DrawTheGlyphsDrawTextDrawsWhereItDrawsThem)
{
    std::vector<TTextCase> cases = TextCases();
    std::erase_if(cases, [](const TTextCase &c) {
        const QFontMetricsF metrics(c.Font);
        const TFontLineBox line = FontLineBox(c.Font);
        return line.Ascent != metrics.ascent() || line.Descent != metrics.descent();
    });
    ASSERT_GT(cases.size(), 30u);
    // Each text twice, the second time in a box of the same size elsewhere: drawn again
    // from its kept layout.
    const QPointF moved(3.3, 41.7);
    const QByteArray expected = DrawPdf([&](QPainter &P) {
        for (const TTextCase &c : cases) {
            P.setFont(c.Font);
            P.drawText(c.Box, c.Flags, c.Text);
            P.drawText(c.Box.translated(moved), c.Flags, c.Text);
        }
    });
    TQsTextLayoutCache texts;
    int drawn = 0;
    const QByteArray actual = DrawPdf([&](QPainter &P) {
        for (const TTextCase &c : cases) {
            P.setFont(c.Font);
            drawn += texts.Draw(P, &c.Font, c.Box, c.Flags, c.Text);
            drawn += texts.Draw(P, &c.Font, c.Box.translated(moved), c.Flags, c.Text);
        }
    });
    EXPECT_EQ(drawn, int(2 * cases.size()));
    EXPECT_EQ(texts.Made(), qint64(cases.size()));
    EXPECT_EQ(texts.Reused(), qint64(cases.size()));
    const std::vector<QByteArray> want = PageStreams(expected), got = PageStreams(actual);
    ASSERT_EQ(want.size(), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(want[0].count(" Tj\n"), 1000);
    if (want[0] != got[0]) {
        qsizetype i = 0;
        while (i < want[0].size() && i < got[0].size() && want[0][i] == got[0][i])
            ++i;
        ADD_FAILURE() << "first difference at " << i << "\ndrawText:\n"
                      << want[0].mid(std::max<qsizetype>(0, i - 300), 600).toStdString() << "\nkept layout:\n"
                      << got[0].mid(std::max<qsizetype>(0, i - 300), 600).toStdString();
    }
}

// The tests' Noto Sans CJK SC of a few lines (its tables localise digits, kern and join
// Latin letters), there while the answer is kept.
[[nodiscard]] auto AddNotoLines()
{
    const int id = QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/NotoSansCJKsc-Regular-Lines.otf")));
    return qScopeGuard([id] { QFontDatabase::removeApplicationFont(id); });
}

QImage DeviceOfDpi(int Dpi)
{
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(Dpi / 0.0254));
    device.setDotsPerMeterY(qRound(Dpi / 0.0254));
    return device;
}

// A simple text (one unwrapped line in one face, glyphs that follow one another) is placed
// without a layout: the same glyphs of the same face at the same places as the layout's,
// for texts of every kind (Chinese, Latin with letters a face may join, blanks before and
// after, numbers, symbols, a character the face lacks, a tab) in every alignment.
TEST(TextLayouts, PlaceSimpleTextsWhereTheirLayoutPlacesThem)
{
    InstallFontSubstitutes();
    // Faces whose tables act on digits and Latin letters (local forms, ligatures, kerning):
    // their texts are shaped, and placed where the layout places them all the same.
    const auto noto = AddNotoLines();
    const QImage device = DeviceOfDpi(288);
    const TQsFontSpec specs[] = {{QStringLiteral("宋体"), 9, 0},          {QStringLiteral("宋体"), 10.5, fsBoldBit},
                                 {QStringLiteral("黑体"), 16, fsBoldBit}, {QStringLiteral("Arial"), 10.5, 0},
                                 {QStringLiteral("Times New Roman"), 9, fsItalicBit}, {QStringLiteral("Noto Sans CJK SC"), 10.5, 0},
                                 {QStringLiteral("Noto Sans CJK SC"), 7.5, 0},    {QStringLiteral("WenQuanYi Micro Hei"), 9, 0}};
    const QString texts[] = {QStringLiteral("工程量计算书"),
                             QStringLiteral("(2.4＋0.3×2)×(3.6＋0.3×2)×1.8×12－2.4×3.6×0.5"),
                             QStringLiteral("J-1 独立基础                    "),
                             QStringLiteral("   前导空格"),
                             QStringLiteral("15×8.59＋_MAX(1.98,3.80)×1.39[楼梯]"),
                             QStringLiteral("12345.678"),
                             QStringLiteral("m3"),
                             // letters that start a ligature with a mark that does not follow
                             QStringLiteral("_MIN(2.61,5.37)×3.94 AEIMNOU aeimnou ij"),
                             QStringLiteral("AVATAR fi ffl Wave"),
                             QStringLiteral("m³ ×÷ ±°℃ ①②"),
                             QStringLiteral("第 1 页 共 3 页"),
                             QStringLiteral("tab\there"),
                             QStringLiteral("𠀀 缺字"),
                             QStringLiteral("　全角空格　"),
                             QStringLiteral("现浇混凝土C30 垫层C15 钢筋HRB400 Q235B钢板 M7.5砂浆"),
                             QStringLiteral("L*(BW+0.25*2)[底基层每侧加宽0.25] flange office")};
    const int aligns[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignBottom};
    const QRectF boxes[] = {QRectF(59.7, 47.3, 695, 36), QRectF(308.69, 187.35, 336, 15.1), QRectF(10.1, 20.2, 7.77, 5.3)};
    TQsTextLayoutCache::SetShortcuts(true, true);
    const qint64 missed = TQsTextLayoutCache::ShortcutsMissed();
    TQsTextLayoutCache cache;
    int runs = 0;
    qint64 simpleInNoto = 0;
    for (const TQsFontSpec &spec : specs) {
        const QFont font(ReportFont(spec, 288), &device);
        const qint64 before = cache.Simple();
        for (const QString &text : texts)
            for (int a = 0; a < 3; ++a)
                cache.ForEachRun(font, &font, Qt::LeftToRight, boxes[a], aligns[a] | Qt::TextDontClip, text,
                                 [&](const QGlyphRun &, const QPointF &, const TQsRunText &) { ++runs; });
        if (spec.Name == u"Noto Sans CJK SC")
            simpleInNoto += cache.Simple() - before;
    }
    TQsTextLayoutCache::SetShortcuts(true);
    EXPECT_EQ(TQsTextLayoutCache::ShortcutsMissed(), missed);
    EXPECT_GT(cache.Simple(), 80); // most of them are simple
    EXPECT_GT(simpleInNoto, 50);   // those of letters and digits too
    EXPECT_GT(runs, 150);
}

// A line is measured as its layout measures it (the book's rows are wrapped and shrunk by
// these widths), in faces whose tables leave its characters alone and in those whose kerning
// and ligatures reach them; and texts of pieces that seldom come back (letters a face kerns,
// thousands of them, as a book's codes) are placed and measured as their layouts place and
// measure them all the same, also once the renderer shapes them an item at a time.
TEST(TextLayouts, MeasureAndPlaceTextsAsTheirLayoutsDo)
{
    InstallFontSubstitutes();
    const auto noto = AddNotoLines();
    const QImage device = DeviceOfDpi(96);
    const QString lines[] = {QStringLiteral("(2.4＋0.3×2)×(3.6＋0.3×2)×1.8×12－2.4×3.6×0.5"),
                             QStringLiteral("现浇混凝土C30 垫层C15 钢筋HRB400 Q235B钢板 M7.5砂浆"),
                             QStringLiteral("AVATAR fi ffl Wave office"),
                             QStringLiteral("J-1 独立基础          "),
                             QStringLiteral("m³ ×÷ ±°℃ ①②"),
                             QStringLiteral("tab\there")};
    TQsTextLayoutCache::SetShortcuts(true);
    int measured = 0;
    for (const TQsFontSpec &spec : {TQsFontSpec{QStringLiteral("Noto Sans CJK SC"), 10.5, 0},
                                    TQsFontSpec{QStringLiteral("WenQuanYi Micro Hei"), 9, 0}, TQsFontSpec{QStringLiteral("宋体"), 9, 0}}) {
        const QFont font(ReportFont(spec, 96), &device);
        TQsTextLayoutCache cache;
        for (const QString &line : lines) {
            double advance = 0;
            if (cache.SimpleAdvance(font, &font, line, advance)) {
                ++measured;
                EXPECT_EQ(advance, QFontMetricsF(font).horizontalAdvance(line)) << qPrintable(spec.Name + u' ' + line);
            }
        }
    }
    EXPECT_GE(measured, 6);

    // Codes of letters the face kerns: pieces of several characters, hardly one alike.
    const QFont font(ReportFont({QStringLiteral("Noto Sans CJK SC"), 9, 0}, 96), &device);
    TQsTextLayoutCache::SetShortcuts(true, true);
    const qint64 missed = TQsTextLayoutCache::ShortcutsMissed();
    TQsTextLayoutCache cache, measuring; // (as the preparation measures with its own)
    const QString letters = QStringLiteral("ABCDEFGJKLOPQRSTUVWXYZ");
    quint32 seed = 12345;
    const auto next = [&](int Bound) { return int((seed = seed * 1103515245u + 12345u) >> 8) % Bound; };
    int runs = 0, simple = 0;
    for (int i = 0; i < 2500; ++i) {
        QString text;
        for (int word = 0; word < 3; ++word) {
            for (int k = 4 + next(4); k > 0; --k)
                text += letters[next(int(letters.size()))];
            text += QString::number(next(1000)) + (word % 2 ? QStringLiteral("土") : QStringLiteral("×"));
        }
        cache.ForEachRun(font, &font, Qt::LeftToRight, QRectF(3.5, 7.25, 400, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         text, [&](const QGlyphRun &, const QPointF &, const TQsRunText &) { ++runs; });
        double advance = 0;
        simple += measuring.SimpleAdvance(font, &font, text, advance);
    }
    TQsTextLayoutCache::SetShortcuts(true);
    EXPECT_EQ(TQsTextLayoutCache::ShortcutsMissed(), missed);
    EXPECT_EQ(cache.Simple(), 2500);
    EXPECT_EQ(simple, 2500);
    EXPECT_GE(runs, 2500);
}

// Qt's PDF writer starts its page streams through the program's deflateInit: inside a scope
// they are packed by libdeflate and inflate to the very bytes zlib packed outside one.
TEST(PdfPageStreams, PackedInAScopeInflateToWhatZlibPacked)
{
    const auto page = [](QPainter &P) {
        P.setFont(ReportFont({QStringLiteral("宋体"), 9, 0}, 288));
        for (int row = 0; row < 60; ++row) {
            P.drawText(QPointF(20, 20 + row * 17), QStringLiteral("%1 人工挖基坑 三类土 深2m内 (2.4+0.3*2)*%2").arg(row).arg(row * 1.25));
            P.drawLine(QPointF(10, 24 + row * 17), QPointF(700, 24 + row * 17));
        }
    };
    const long long before = TQsPdfDeflateScope::Packed();
    const QByteArray byZlib = DrawPdf(page);
    EXPECT_EQ(TQsPdfDeflateScope::Packed(), before);
    QByteArray packed;
    {
        const TQsPdfDeflateScope scope;
        EXPECT_TRUE(TQsPdfDeflateScope::Active());
        packed = DrawPdf(page);
    }
    EXPECT_FALSE(TQsPdfDeflateScope::Active());
    EXPECT_GE(TQsPdfDeflateScope::Packed(), before + 1);
    const std::vector<QByteArray> want = PageStreams(byZlib), got = PageStreams(packed);
    ASSERT_EQ(want.size(), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(want[0].count(" Tj\n"), 1000);
    EXPECT_EQ(got[0], want[0]);
    // Packed, a little less tightly than at zlib's default.
    EXPECT_LT(packed.size(), byZlib.size() * 3 / 2);
}

// zlib's deflate as the PDF writer calls it in a scope, and as everyone else calls it.
TEST(PdfPageStreams, StreamsInAScopeAnswerAsZlibDoesAndOthersAreZlibsOwn)
{
    QByteArray input;
    for (int i = 0; i < 20000; ++i)
        input += QByteArray::number(i * 0.37, 'f', 2) + " 0 Td <0" + QByteArray::number(i % 97) + "> Tj\n";
    const auto inflated = [](const QByteArray &Packed, qsizetype Size) {
        QByteArray out(Size + 16, Qt::Uninitialized);
        uLongf n = uLongf(out.size());
        if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(Packed.constData()),
                       uLong(Packed.size()))
            != Z_OK)
            return QByteArray("not a zlib stream");
        out.resize(qsizetype(n));
        return out;
    };
    // Input in pieces with no flush, then finished into a small buffer, as Qt's writer does
    // (its buffers are larger): zlib's answers, counts and check value.
    const auto deflateInPieces = [&](int Level, QByteArray &Packed) {
        z_stream z{};
        if (deflateInit(&z, Level) != Z_OK)
            return false;
        for (qsizetype at = 0; at < input.size(); at += 7000) {
            QByteArray piece = input.mid(at, 7000);
            z.next_in = reinterpret_cast<Bytef *>(piece.data());
            z.avail_in = uInt(piece.size());
            while (z.avail_in > 0) {
                unsigned char out[64];
                z.next_out = out;
                z.avail_out = sizeof out;
                if (deflate(&z, Z_NO_FLUSH) != Z_OK)
                    return false;
                Packed.append(reinterpret_cast<const char *>(out), qsizetype(sizeof out - z.avail_out));
            }
        }
        int rc = Z_OK;
        int rounds = 0;
        while (rc == Z_OK) {
            unsigned char out[1000];
            z.next_out = out;
            z.avail_out = sizeof out;
            rc = deflate(&z, Z_FINISH);
            Packed.append(reinterpret_cast<const char *>(out), qsizetype(sizeof out - z.avail_out));
            ++rounds;
        }
        EXPECT_EQ(rc, Z_STREAM_END);
        EXPECT_GT(rounds, 2);
        EXPECT_EQ(z.total_in, uLong(input.size()));
        EXPECT_EQ(z.total_out, uLong(Packed.size()));
        EXPECT_EQ(z.adler, adler32(1, reinterpret_cast<const Bytef *>(input.constData()), uInt(input.size())));
        z.avail_out = 0;
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_BUF_ERROR); // no room: no progress
        return deflateEnd(&z) == Z_OK;
    };
    const auto zlibOwn = [&](int Level) {
        QByteArray out(qsizetype(compressBound(uLong(input.size()))), Qt::Uninitialized);
        uLongf n = uLongf(out.size());
        compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(input.constData()),
                  uLong(input.size()), Level);
        out.resize(qsizetype(n));
        return out;
    };

    // zlib's own, outside a scope (compress2 starts its stream through deflateInit too).
    const QByteArray zlib6 = zlibOwn(6), zlibDefault = zlibOwn(Z_DEFAULT_COMPRESSION);

    const TQsPdfDeflateScope scope;
    const long long before = TQsPdfDeflateScope::Packed();
    QByteArray packed;
    ASSERT_TRUE(deflateInPieces(Z_DEFAULT_COMPRESSION, packed));
    EXPECT_EQ(TQsPdfDeflateScope::Packed(), before + 1);
    EXPECT_EQ(inflated(packed, input.size()), input);

    // An explicit level, even in a scope, is zlib's: byte for byte what compress2 makes.
    QByteArray level6;
    ASSERT_TRUE(deflateInPieces(6, level6));
    EXPECT_EQ(level6, zlib6);
    // Another thread is outside this thread's scope.
    QByteArray elsewhere;
    bool ok = false;
    std::thread([&] { ok = deflateInPieces(Z_DEFAULT_COMPRESSION, elsewhere); }).join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(elsewhere, zlibDefault);
    EXPECT_EQ(TQsPdfDeflateScope::Packed(), before + 1);

    // Flushes the PDF writer never asks for are refused, not packed wrongly; a stream ended
    // unfinished leaves nothing behind.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
    unsigned char out[256];
    z.next_in = reinterpret_cast<Bytef *>(input.data());
    z.avail_in = 100;
    z.next_out = out;
    z.avail_out = sizeof out;
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_STREAM_ERROR);
    EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
    EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_BUF_ERROR); // nothing more to take
    EXPECT_EQ(deflateEnd(&z), Z_OK);
}

TEST(TextLayouts, LeaveToDrawTextWhatTheyDoNotLayOut)
{
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter p(&image);
    QFont font = ReportFont({QStringLiteral("宋体"), 9, 0}, image.logicalDpiY());
    const QRectF box(10, 10, 100, 20);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    TQsTextLayoutCache texts;
    p.setFont(font);
    EXPECT_TRUE(texts.Draw(p, &font, box, flags, QStringLiteral("可以")));
    EXPECT_FALSE(texts.Draw(p, &font, box, flags, QString()));
    EXPECT_FALSE(texts.Draw(p, &font, box, Qt::AlignLeft, QStringLiteral("裁剪")));
    EXPECT_FALSE(texts.Draw(p, &font, box, flags | Qt::TextShowMnemonic, QStringLiteral("&助记")));
    EXPECT_FALSE(texts.Draw(p, &font, box, flags, QStringLiteral("שלום"))); // read right to left
    p.setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(texts.Draw(p, &font, box, flags, QStringLiteral("右到左")));
    p.setLayoutDirection(Qt::LeftToRight);
    EXPECT_TRUE(texts.Draw(p, &font, box, flags, QStringLiteral("右到左")));
    p.save();
    p.rotate(90);
    EXPECT_FALSE(texts.Draw(p, &font, box, flags, QStringLiteral("可以")));
    p.restore();
    QFont underlined = font;
    underlined.setUnderline(true);
    p.setFont(underlined);
    EXPECT_FALSE(texts.Draw(p, &underlined, box, flags, QStringLiteral("下划线")));
    p.setFont(font);
    p.setPen(Qt::NoPen);
    EXPECT_FALSE(texts.Draw(p, &font, box, flags, QStringLiteral("可以")));
}

// However many texts pass, the layouts kept are bounded, and one drawn over and over
// between them stays.
TEST(TextLayouts, KeepABoundedNumberAndTheOnesInUse)
{
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter p(&image);
    const QFont font = ReportFont({QStringLiteral("宋体"), 9, 0}, image.logicalDpiY());
    p.setFont(font);
    const QRectF box(0, 0, 60, 18);
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip;
    TQsTextLayoutCache texts;
    const int n = 3 * TQsTextLayoutCache::HalfCapacity;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(texts.Draw(p, &font, box, flags, QString::number(i)));
        ASSERT_TRUE(texts.Draw(p, &font, box, flags, QStringLiteral("m3")));
    }
    EXPECT_EQ(texts.Made(), n + 1);
    EXPECT_EQ(texts.Reused(), n - 1);
    ASSERT_TRUE(texts.Draw(p, &font, box, flags, QStringLiteral("0"))); // long gone: made again
    EXPECT_EQ(texts.Made(), n + 2);
    ASSERT_TRUE(texts.Draw(p, &font, box, flags, QString::number(n - 1))); // recent: kept
    EXPECT_EQ(texts.Made(), n + 2);
}

// A report of two pages prints two pages to a PDF file and to a printer, and draws its
// frames and texts on an image.
TEST(ReportFile, PdfAndPrinterOutputHaveOnePagePerPreparedPage)
{
    const TQsPreparedReport report = QsReportTest::SampleReport();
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

// A device that counts the lines drawn on it and draws nothing.
class TLineCounter : public QPaintDevice
{
public:
    int Lines = 0;
    QPaintEngine *paintEngine() const override { return &FEngine; }

protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        switch (Metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        explicit TEngine(TLineCounter &Device) : FDevice(Device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawLines(const QLineF *, int Count) override { FDevice.Lines += Count; }
        void drawLines(const QLine *, int Count) override { FDevice.Lines += Count; }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &) override {}
        Type type() const override { return User; }

    private:
        TLineCounter &FDevice;
    };
    mutable TEngine FEngine{*const_cast<TLineCounter *>(this)};
};

TQsDisplayItem FramedCell(QRectF Rect, quint8 Frame = 15, QRgb Background = 0, float PenWidth = 1)
{
    TQsDisplayItem cell;
    cell.Kind = TQsItemKind::Text;
    cell.Frame = Frame;
    cell.PenWidth = PenWidth;
    cell.Background = Background;
    cell.Rect = Rect;
    return cell;
}

// Cells side by side share their edges: the page draws each edge once, unless a cell
// painted its background over the edge drawn before, and the sides that continue one
// another in a line (a row's bottom edges, a column's sides) as one line; the page looks as
// it did when every cell drew all its sides (an edge drawn twice is only darker where it is
// antialiased).
TEST(CellFrames, DrawASharedEdgeOnceAndALineOfEdgesAsOneLine)
{
    const QRectF a(10, 10, 40, 20), b(50, 10, 40, 20), c(10, 30, 40, 20), d(50, 30, 40, 20);
    struct TCase
    {
        const char *Name;
        std::vector<TQsDisplayItem> Cells;
        int Lines;
    };
    const TCase cases[] = {
        {"one cell", {FramedCell(a)}, 4},
        {"two in a row", {FramedCell(a), FramedCell(b)}, 5},
        {"two in a column", {FramedCell(a), FramedCell(c)}, 5},
        {"four in a square", {FramedCell(a), FramedCell(b), FramedCell(c), FramedCell(d)}, 6},
        // The painted cell goes over the first cell's lines, which are drawn before it.
        {"the second painted", {FramedCell(a), FramedCell(b, 15, 0xffeeeeee)}, 8},
        {"left and right sides only", {FramedCell(a, 1 | 4), FramedCell(b, 1 | 4)}, 3},
        {"the same cell twice", {FramedCell(a), FramedCell(a)}, 4},
        // The shared x = 50 from y 10 to 40 is one line; the tops and bottoms stay apart.
        {"edges that only touch", {FramedCell(a), FramedCell(QRectF(50, 20, 40, 20))}, 7},
        // The sides meet across a hair (sums of sizes differ in their last bits); the two edges
        // between the rows, a hair apart, stay two as before.
        {"rows a hair apart", {FramedCell(a), FramedCell(QRectF(10, 30.0000000001, 40, 20))}, 6},
        {"rows a gap apart", {FramedCell(a), FramedCell(QRectF(10, 31, 40, 20))}, 8},
        {"widths apart", {FramedCell(a), FramedCell(b, 15, 0, 2)}, 8},
    };
    for (const TCase &Case : cases) {
        SCOPED_TRACE(Case.Name);
        TQsPreparedReport report;
        report.AddPage(794, 1123, QStringLiteral("A4"), 0).Items = Case.Cells;
        TLineCounter counter;
        {
            QPainter p(&counter);
            TQsReportRenderer(report).DrawPage(p, 0, 1.0);
        }
        EXPECT_EQ(counter.Lines, Case.Lines);
    }

    // The look: a grid with a painted cell in it, against every cell drawn with all its sides.
    std::vector<TQsDisplayItem> grid;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            grid.push_back(FramedCell(QRectF(10.5 + col * 33.25, 7.25 + row * 18.5, 33.25, 18.5), 15,
                                      row == 2 && col == 3 ? 0xffffd0d0 : 0));
    TQsPreparedReport report;
    report.AddPage(300, 200, QStringLiteral("A4"), 0).Items = grid;
    QImage once(300, 200, QImage::Format_ARGB32), every(300, 200, QImage::Format_ARGB32);
    once.fill(Qt::white);
    every.fill(Qt::white);
    {
        QPainter p(&once);
        TQsReportRenderer(report).DrawPage(p, 0, 1.0);
    }
    {
        QPainter p(&every);
        for (const TQsDisplayItem &cell : grid)
            DrawDisplayItem(p, cell, nullptr);
    }
    EXPECT_EQ(once, every);
}


// ---- The renderer's own PDF writer against a painter on a PDF device ----------------------

using QsPdfReaders::PagePicture;
using QsPdfReaders::SameToTheEye;
using QsPdfReaders::TPagePicture;

constexpr auto &RunReader = QsPdfReaders::Run;

QByteArray PictureBytes(const QImage &Image, const char *Format)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    Image.save(&out, Format);
    return bytes;
}

// Pages with every kind of item: framed cells in every alignment, wrapped and unwrapped,
// a long expression, Chinese and Latin texts in the shipped faces (regular, bold, italic,
// underlined, coloured), painted cells, lines, rectangles, colours of half alpha, pictures
// with and without transparency, and pages of three sizes. The first frames are drawn before any pen is set.
TQsPreparedReport EveryItemKind()
{
    TQsPreparedReport report;
    const int song = report.FontIndex({QStringLiteral("宋体"), 9, 0});
    const int songBold = report.FontIndex({QStringLiteral("宋体"), 9, fsBoldBit});
    const int heiBold = report.FontIndex({QStringLiteral("黑体"), 16, fsBoldBit});
    const int arial = report.FontIndex({QStringLiteral("Arial"), 10.5, 0});
    const int timesItalic = report.FontIndex({QStringLiteral("Times New Roman"), 9, fsItalicBit});
    const int underlined = report.FontIndex({QStringLiteral("宋体"), 10, fsUnderlineBit});
    const auto text = [](QRectF Rect, int Font, const QString &Text, int H = 0, int V = 1, bool Wrap = false,
                         quint8 Frame = 15, QRgb Color = 0xff000000, QRgb Background = 0) {
        TQsDisplayItem it;
        it.Kind = TQsItemKind::Text;
        it.Rect = Rect;
        it.Font = Font;
        it.Text = Text;
        it.HAlign = quint8(H);
        it.VAlign = quint8(V);
        it.Wrap = Wrap;
        it.Frame = Frame;
        it.Color = Color;
        it.Background = Background;
        return it;
    };
    std::vector<TQsDisplayItem> first;
    first.push_back(text(QRectF(60.5, 40, 674, 40), heiBold, QStringLiteral("工程量计算书"), 1, 1, false, 0));
    const QString names[] = {QStringLiteral("序号"), QStringLiteral("定额编号"), QStringLiteral("定额名称"),
                             QStringLiteral("计算式"), QStringLiteral("单位"), QStringLiteral("数量")};
    const double widths[] = {40, 80, 120, 314, 50, 70};
    double x = 60.5;
    for (int c = 0; c < 6; ++c) {
        first.push_back(text(QRectF(x, 90.25, widths[c], 24), songBold, names[c], c % 3, 1));
        x += widths[c];
    }
    const QString expression = QStringLiteral(
        "15×8.59＋_MAX(1.98,3.80)×1.39＋8.99×0.84[楼梯]－2.34×0.44＋14×1.36＋3.21×2.58＋10×4.40＋5.08×7.33[基础]"
        "＋7×9.97[柱]－0.67×5.47＋(2.4+0.3*2)*(3.6+0.3*2)*1.8*3+5.25*0.24*(3.9-0.12)");
    for (int row = 0; row < 12; ++row) {
        const double y = 114.25 + row * 62.5;
        x = 60.5;
        const QString cells[] = {QString::number(row + 1), QStringLiteral("0104%1").arg(row * 37),
                                 row % 2 ? QStringLiteral("实心砖墙 Brick wall") : QStringLiteral("混合砂浆砌砖墙"),
                                 expression.left(20 + row * 9), QStringLiteral("m3"), QString::number(row * 123.456, 'f', 2)};
        for (int c = 0; c < 6; ++c) {
            const int font = c == 2 && row % 3 == 1 ? arial : c == 2 && row % 3 == 2 ? timesItalic : c == 4 && row == 5 ? underlined : song;
            const QRgb color = c == 3 && row % 4 == 1 ? 0xff555555 : c == 5 && row == 7 ? 0xffcc0000 : 0xff000000;
            const QRgb background = row == 4 && c == 1 ? 0xffeeeeee : 0;
            first.push_back(text(QRectF(x, y, widths[c], 62.5), font, cells[c], (c + row) % 3, row % 3, c == 3 || row % 5 == 0, 15,
                                 color, background));
            x += widths[c];
        }
    }
    first.push_back(text(QRectF(60.5, 1000, 674, 24), song, QStringLiteral("第 1 页 共 3 页"), 1, 1, false, 0));
    report.AddPage(794, 1123, QStringLiteral("A4"), 0).Items = first;

    std::vector<TQsDisplayItem> second;
    TQsDisplayItem line;
    line.Kind = TQsItemKind::Line;
    line.Rect = QRectF(QPointF(80, 100), QPointF(600, 420));
    line.PenWidth = 2;
    line.Color = 0xff0000aa;
    second.push_back(line);
    TQsDisplayItem rect;
    rect.Kind = TQsItemKind::Rect;
    rect.Rect = QRectF(620.25, 90.5, 300, 200);
    rect.PenWidth = 1.5;
    rect.Color = 0xff333333;
    rect.Background = 0xffd0e8ff;
    second.push_back(rect);
    QImage photo(64, 48, QImage::Format_RGB32), sign(40, 40, QImage::Format_ARGB32);
    for (int py = 0; py < 48; ++py)
        for (int px = 0; px < 64; ++px)
            photo.setPixel(px, py, qRgb(px * 4, py * 5, (px + py) * 2));
    sign.fill(Qt::transparent);
    for (int py = 0; py < 40; ++py)
        for (int px = 0; px < 40; ++px)
            if ((px - 20) * (px - 20) + (py - 20) * (py - 20) < 300)
                sign.setPixel(px, py, qRgba(200, 30, 30, px < 20 ? 255 : 128));
    TQsDisplayItem image;
    image.Kind = TQsItemKind::Image;
    image.Rect = QRectF(100, 450, 128, 96);
    image.Text = QStringLiteral("jpeg");
    image.Data = PictureBytes(photo, "JPEG");
    second.push_back(image);
    image.Rect = QRectF(300, 450, 80, 80);
    image.Text = QStringLiteral("png");
    image.Data = PictureBytes(sign, "PNG");
    second.push_back(image);
    second.push_back(text(QRectF(400, 450, 300, 120), song, QStringLiteral("两行\n第二行 ab，and Latin text"), 2, 2, true));
    second.push_back(text(QRectF(400, 580, 300, 30), arial, QStringLiteral("Quantity 12,345.678 m³ ×÷"), 0, 0, false, 1 | 8,
                          0xff000000, 0xfffff0c0));
    // Colours blended by their alpha: a line, a frame, a painted cell and a text.
    line.Rect = QRectF(QPointF(80, 440), QPointF(600, 440));
    line.PenWidth = 3;
    line.Color = 0x80ff0000;
    second.push_back(line);
    rect.Rect = QRectF(620.25, 320, 300, 100);
    rect.PenWidth = 2;
    rect.Color = 0x80008000;
    rect.Background = 0x40ff8000;
    second.push_back(rect);
    second.push_back(text(QRectF(400, 620, 300, 30), song, QStringLiteral("半透明 Translucent"), 0, 0, false, 15, 0x800000ff));
    report.AddPage(1123, 794, QStringLiteral("A4"), 1).Items = second;

    std::vector<TQsDisplayItem> third;
    third.push_back(text(QRectF(40, 40, 400, 30), heiBold, QStringLiteral("汇总表 Summary"), 0, 0, false, 2));
    third.push_back(text(QRectF(40, 80, 400, 300), song, expression + expression, 0, 0, true, 15));
    report.AddPage(559, 794, QStringLiteral("A5"), 0).Items = third;
    return report;
}

// The words of a PDF with their boxes as pdftotext places them, the file's own lines left out.
QByteArray WordBoxes(const QString &Pdf)
{
    QByteArray boxes = RunReader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    QByteArray kept;
    for (const QByteArray &line : boxes.split('\n'))
        if (line.contains("<word") || line.contains("<page"))
            kept += line + '\n';
    return kept;
}

TEST(PdfWriter, WritesPagesThatReadAndLookAsAPainterOnAPdfDeviceDrawsThem)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        if (QsTest::ReadersRequired())
            FAIL() << "poppler-utils are not installed (scripts/setup installs them)";
        GTEST_SKIP() << "pdftotext and pdftoppm are not installed";
    }
    InstallFontSubstitutes();
    const TQsPreparedReport report = EveryItemKind();
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf")), device = dir.filePath(QStringLiteral("device.pdf"));
    // The program tells the application its name and version, and the file names both.
    const QString name = QCoreApplication::applicationName(), version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Tabulon2009"));
    QCoreApplication::setApplicationVersion(QStringLiteral("V2.13.04(180801)"));
    QString error;
    ASSERT_TRUE(TQsReportRenderer(report).WritePdf(ours, error)) << error.toStdString();
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    {
        QPdfWriter pdf(device);
        pdf.setResolution(288);
        pdf.setCreator(QStringLiteral("Tabulon2009"));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        ASSERT_TRUE(TQsReportRenderer(report).DrawOn(pdf, error)) << error.toStdString();
    }
    // QS_REPORT_OUT keeps the two files, to look at their pages.
    if (const QString keep = qEnvironmentVariable("QS_REPORT_OUT"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(keep + QStringLiteral("/writer-ours.pdf"));
        QFile::remove(keep + QStringLiteral("/writer-device.pdf"));
        QFile::copy(ours, keep + QStringLiteral("/writer-ours.pdf"));
        QFile::copy(device, keep + QStringLiteral("/writer-device.pdf"));
    }
    const QByteArray text = RunReader(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), device, QStringLiteral("-")});
    ASSERT_TRUE(text.contains("工程量计算书"));
    ASSERT_TRUE(text.contains("Quantity"));
    EXPECT_EQ(RunReader(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ours, QStringLiteral("-")}).toStdString(),
              text.toStdString());
    // Where every word stands, to the hundredth of a point.
    EXPECT_EQ(WordBoxes(ours).toStdString(), WordBoxes(device).toStdString());
    const QByteArray info = RunReader(QStringLiteral("pdfinfo"), {ours});
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << info.toStdString();
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Creator:\\s+Tabulon2009\n"))))
        << info.toStdString();
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Producer:\\s+Tabulon2009 V2\\.13\\.04\\(180801\\)\n"))))
        << info.toStdString();
    // The fonts go in as subsets with their characters.
    const QByteArray fonts = RunReader(QStringLiteral("pdffonts"), {ours});
    for (const QByteArray &line : fonts.split('\n').mid(2))
        if (!line.isEmpty())
            EXPECT_TRUE(line.contains(" yes yes yes ")) << line.toStdString();

    // The pictures: lines, fills and pictures to the pixel, the glyphs as the faces' own
    // outlines draw them against those the device makes again (the same to the eye).
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const TPagePicture a = PagePicture(device, page, dir.filePath(QStringLiteral("device-%1").arg(page)), 300);
        const TPagePicture b = PagePicture(ours, page, dir.filePath(QStringLiteral("ours-%1").arg(page)), 300);
        ASSERT_GT(a.Width, 0);
        QsPdfReaders::TPictureDifference d;
        EXPECT_TRUE(SameToTheEye(a, b, &d)) << d.Visible << " of " << d.Inked << " inked channels differ visibly, by up to " << d.Largest;
    }
}

// A face of bytes in memory goes in as the face of its file does: its own glyphs from its
// own tables, the same text and the same pictures, whether the file the font engine has
// open is the face's or no file on the disk holds the face (the file's bytes, their
// header's date changed).
TEST(PdfWriter, EmbedsAFaceOfNoFileAsItsOwnGlyphs)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftotext and pdftoppm are not installed";
    QFile file(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the Liberation faces are not installed (scripts/setup installs them)";
    const QByteArray bytes = file.readAll();
    QByteArray changed = bytes;
    for (int i = 0, n = qFromBigEndian<quint16>(bytes.constData() + 4); i < n; ++i)
        if (bytes.mid(12 + 16 * i, 4) == "head")
            changed[qFromBigEndian<quint32>(bytes.constData() + 12 + 16 * i + 8) + 35] ^= 1; // modified, its last byte
    ASSERT_NE(changed, bytes);
    QFont asked(QStringLiteral("Liberation Sans"));
    asked.setPixelSize(40);
    const QRawFont ofFile = QRawFont::fromFont(asked);
    QTemporaryDir dir;
    // Glyphs first drawn out of their order in the face, and some drawn twice, at the same
    // places in both.
    const QList<quint32> glyphs = ofFile.glyphIndexesForString(QStringLiteral("Zebra quota 0.125 m3 Zebra"));
    QList<QPointF> positions;
    QPointF at;
    for (const QPointF &a : ofFile.advancesForGlyphIndexes(glyphs)) {
        positions << at;
        at += a;
    }
    const auto write = [&](const QRawFont &Raw, const QString &Name) {
        QGlyphRun run;
        run.setRawFont(Raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        QFile out(dir.filePath(Name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        TQsPdfWriter writer([&](const char *Data, size_t Size) { return out.write(Data, qint64(Size)) == qint64(Size); },
                            QStringLiteral("Tabulon2009"));
        writer.StartPage(595, 842);
        writer.DrawGlyphRun(QPointF(40, 120), run, false);
        EXPECT_TRUE(writer.EndPage());
        EXPECT_TRUE(writer.Finish());
        return dir.filePath(Name);
    };
    const struct
    {
        const char *What;
        const QByteArray &Bytes;
    } faces[] = {{"the face's file open", bytes}, {"no file of the face", changed}};
    for (const auto &[what, faceBytes] : faces) {
        SCOPED_TRACE(what);
        const QRawFont inMemory(faceBytes, 40);
        ASSERT_TRUE(inMemory.isValid());
        ASSERT_EQ(ofFile.familyName(), inMemory.familyName());
        const QString memory = write(inMemory, QStringLiteral("memory.pdf")), face = write(ofFile, QStringLiteral("file.pdf"));
        // QS_REPORT_OUT keeps the two files.
        if (const QString keep = qEnvironmentVariable("QS_REPORT_OUT"); !keep.isEmpty()) {
            QDir().mkpath(keep);
            for (const QString &name : {QStringLiteral("memory.pdf"), QStringLiteral("file.pdf")}) {
                QFile::remove(keep + QStringLiteral("/face-") + name);
                QFile::copy(dir.filePath(name), keep + QStringLiteral("/face-") + name);
            }
        }
        const QByteArray text = RunReader(QStringLiteral("pdftotext"), {memory, QStringLiteral("-")});
        EXPECT_TRUE(text.contains("Zebra quota 0.125 m3 Zebra")) << text.toStdString();
        EXPECT_EQ(text.toStdString(), RunReader(QStringLiteral("pdftotext"), {face, QStringLiteral("-")}).toStdString());
        const QByteArray fonts = RunReader(QStringLiteral("pdffonts"), {memory});
        EXPECT_TRUE(fonts.contains(" yes yes yes ")) << fonts.toStdString();
        const TPagePicture a = PagePicture(face, 1, dir.filePath(QStringLiteral("file")));
        const TPagePicture b = PagePicture(memory, 1, dir.filePath(QStringLiteral("memory")));
        ASSERT_GT(a.Width, 0);
        const QsPdfReaders::TPictureDifference d = QsPdfReaders::Difference(a, b);
        EXPECT_GT(d.Inked, 3000); // the glyphs are drawn
        EXPECT_EQ(d.Differing, 0);
    }
}

// A number in a page stream is written as a PDF device writes it: nine digits at most, the
// rest cut, never rounded, and a blank after it.
// Run by the test below, in a process of its own under a fontconfig that finds no face: the
// PDF is written whole or refused with a message that names its file and says why, and the
// preview still draws the pages.
TEST(PdfWriter, DISABLED_PrintsUnderAFontconfigOfNoFace)
{
    InstallFontSubstitutes();
    if (QRawFont::fromFont(QFont(QStringLiteral("宋体"))).pixelSize() > 0)
        GTEST_SKIP() << "fontconfig found a face after all";
    const TQsPreparedReport report = EveryItemKind();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("无字体.pdf"));
    QString error;
    if (TQsReportRenderer(report).WritePdf(pdf, error)) {
        const QByteArray info = RunReader(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << info.toStdString();
    } else {
        EXPECT_EQ(error, QStringLiteral("无法写入文件“%1”：系统中没有可用的字体，报表的文字无法写入PDF。").arg(pdf));
        EXPECT_FALSE(QFile::exists(pdf));
    }
    QImage page(800, 1100, QImage::Format_RGB32);
    QPainter painter(&page);
    TQsReportRenderer(report).DrawPage(painter, 0, 1, {});
}

TEST(PdfWriter, APrintUnderAFontconfigOfNoFaceEndsWithAWholeFileOrAMessage)
{
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><cachedir>" + dir.filePath(QStringLiteral("cache")).toUtf8()
               + "</cachedir></fontconfig>\n");
    conf.close();
    EXPECT_EQ(QsTest::RunTestInChild(QStringLiteral("PdfWriter.DISABLED_PrintsUnderAFontconfigOfNoFace"),
                                     {QStringLiteral("FONTCONFIG_FILE=") + conf.fileName()})
                  .toStdString(),
              "");
}

TEST(PdfWriter, WritesNumbersAsAPdfDeviceDoes)
{
    const struct
    {
        double Value;
        const char *Text;
    } cases[] = {{0, "0 "},           {3, "3 "},          {-0.25, "-0.250000000 "}, {0.25, "0.250000000 "},
                 {277.1875, "277.187500 "}, {470.07, "470.069999 "}, {1304.55, "1304.54999 "}, {842, "842 "},
                 {1e10, "0 "},        {-9.5, "-9.50000000 "}, {0.333333343267, "0.333333343 "}, {1.0000000001, "1 "},
                 {123456789.5, "123456789 "}, {12345678.25, "12345678.2 "}, {1e-9, "0.000000001 "},
                 {0.05, "0.050000000 "}, {4294967295.0, "4294967295 "}};
    for (const auto &c : cases) {
        char buf[32];
        char *end = TQsPdfWriter::FormatReal(c.Value, buf);
        EXPECT_EQ(std::string(buf, end), c.Text) << c.Value;
    }
}

// Glyph places are whole 64ths of a pixel: written from the 64ths, they read as their values
// written as numbers, about 0 and where the whole part gains a digit, up to the largest.
TEST(PdfWriter, WritesSixtyFourthsAsTheirValues)
{
    std::vector<long long> values;
    for (long long n = -70000; n <= 70000; ++n)
        values.push_back(n);
    for (long long ten = 1; ten <= 10000000000LL; ten *= 10)
        for (long long k = -130; k <= 130; ++k)
            values.insert(values.end(), {ten * 64 + k, -(ten * 64 + k)});
    const long long largest = 0xFFFFFFFFLL << 6;
    for (long long k = -70; k <= 70; ++k)
        values.insert(values.end(), {largest + k, -(largest + k)});
    values.insert(values.end(), {1LL << 50, -(1LL << 50), std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min() + 1});
    int wrong = 0;
    for (long long n : values) {
        char want[32], got[32];
        const std::string a(want, TQsPdfWriter::FormatReal(double(n) / 64, want));
        const std::string b(got, TQsPdfWriter::FormatSixtyFourths(n, got));
        if (a != b && ++wrong < 10)
            ADD_FAILURE() << n << ": " << a << " against " << b;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
