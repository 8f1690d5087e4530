// Faces of every kind a machine can have, through the renderer's own PDF writer against a
// painter on a PDF device drawing the same glyphs at the same places: the text its readers
// find, the font each face goes in as (embedded, as a subset, or drawn as its licence asks),
// the pages to the eye, a file qpdf finds clean and no more than half as large again.

#include "qsTestSupport.h"
#include "tstQsPdfReaders.h"
#include "tstQsTestFaces.h"
#include "unQsPdfWriter.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr auto &Reader = QsPdfReaders::Run;
using namespace QsTestFaces;

QString WrittenFile(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Bytes)
{
    QFile out(Dir.filePath(Name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(Bytes);
    return out.fileName();
}

// A face as the renderer's fonts have it: a family of the font database (a face of the
// machine's, or one of a file the test adds) at a pixel size.
struct TFaceCase
{
    const char *What;
    QString Family;
    std::function<QString(const QTemporaryDir &)> File; // the face's file to add, or none: the machine's
    int Pixels;
    QString Text;
    const char *Type;     // as pdffonts names it
    bool Embedded;        // its font program in the file (else its outlines drawn)
    bool Subset;          // a subset, its name tagged
    bool DeviceFindsText; // the device's readers find the same text (it maps no character beyond the first plane)
    bool Small = true;    // at most half as large again as the device's file (not where the licence wants the whole face)
};

std::vector<TFaceCase> FaceCases()
{
    const auto data = [](const char *Name) {
        return [Name](const QTemporaryDir &) { return QsTest::TestDataPath(QStringLiteral("Print/fonts/") + QLatin1String(Name)); };
    };
    const auto licence = [](quint16 Bits) {
        return [Bits](const QTemporaryDir &Dir) {
            return WrittenFile(Dir, QStringLiteral("licence-%1.ttf").arg(Bits, 4, 16, QLatin1Char('0')), LicensedAs(Bits));
        };
    };
    const auto licensed = [](quint16 Bits) { return QStringLiteral("QsTest Licence %1").arg(Bits, 4, 16, QLatin1Char('0')); };
    const QString latin = QStringLiteral("Zebra quota 0.125 m³ ×÷");
    return {
        {"TrueType", QStringLiteral("Liberation Sans"), {}, 40, latin, "CID TrueType", true, true, true},
        {"a face of a TrueType collection, not its first", QStringLiteral("WenQuanYi Micro Hei Mono"), {}, 40,
         QStringLiteral("等宽微米黑 工程量 Mono 12.5"), "CID TrueType", true, true, true},
        {"CFF, keyed by CID", QStringLiteral("Noto Sans CJK SC"), data("NotoSansCJKsc-Subset.otf"), 40,
         QStringLiteral("工程量计算书 汇总表 Abc 0.5"), "CID Type 0C", true, true, true},
        {"CFF, characters of Extension B", QStringLiteral("Noto Sans CJK SC"), data("NotoSansCJKsc-Subset.otf"), 40,
         QStringLiteral("名 \U0002000B\U00020BB7 工程"), "CID Type 0C", true, true, false},
        {"emoji beyond the first plane", QStringLiteral("DejaVu Sans"), {}, 40, QStringLiteral("OK \U0001F600 \U0001F431"), "CID TrueType",
         true, true, false},
        {"bitmaps", QStringLiteral("QsTest Bitmap"), data("QsTestBitmap-16.bdf"), 16, QStringLiteral("Bitmap 123 Abc"), "Type 3", true,
         false, true},
        {"installable", licensed(0x0000), licence(0x0000), 40, latin, "CID TrueType", true, true, true},
        {"restricted: drawn", licensed(0x0002), licence(0x0002), 40, latin, "CID TrueType", false, false, true},
        {"preview and print", licensed(0x0004), licence(0x0004), 40, latin, "CID TrueType", true, true, true},
        {"editable", licensed(0x0008), licence(0x0008), 40, latin, "CID TrueType", true, true, true},
        {"no subsetting: whole", licensed(0x0100), licence(0x0100), 40, latin, "CID TrueType", true, false, true, false},
        {"restricted, no subsetting: drawn", licensed(0x0102), licence(0x0102), 40, latin, "CID TrueType", false, false, true},
        {"preview and print, no subsetting: whole", licensed(0x0104), licence(0x0104), 40, latin, "CID TrueType", true, false, true, false},
        {"bitmaps only: drawn", licensed(0x0200), licence(0x0200), 40, latin, "CID TrueType", false, false, true},
        {"a crafted character map of 1,000,000 groups", QStringLiteral("QsTest Crafted Map"),
         [](const QTemporaryDir &Dir) { return WrittenFile(Dir, QStringLiteral("crafted.ttf"), WithCraftedMap(QStringLiteral("Zebra quot"))); },
         40, QStringLiteral("Zebra quota"), "CID TrueType", true, true, true},
        {"a crafted character map of 8,000 overlapping segments", QStringLiteral("QsTest Crafted Segments"),
         [](const QTemporaryDir &Dir) {
             return WrittenFile(Dir, QStringLiteral("segments.ttf"), WithCraftedSegments(QStringLiteral("Zebra quot")));
         },
         40, QStringLiteral("Zebra quota"), "CID TrueType", true, true, true},
    };
}

void WriteOurs(const QString &Path, const QGlyphRun &Run, const QString &Text)
{
    QFile out(Path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    TQsPdfWriter writer([&](const char *Data, size_t Size) { return out.write(Data, qint64(Size)) == qint64(Size); },
                        QStringLiteral("Tabulon2009"));
    writer.StartPage(595, 842);
    writer.DrawGlyphRun(QPointF(40, 120), Run, false, Text);
    EXPECT_TRUE(writer.EndPage());
    EXPECT_TRUE(writer.Finish());
}

// What the device draws for a run of glyphs: the glyphs; their outlines filled (what a face
// whose licence forbids embedding must look like: the device itself embeds some of those);
// or the pixels a face of bitmaps inks, as squares (the device makes outlines of them, but
// misplaces a glyph whose first column is blank by that column).
enum class TReference { Glyphs, Outlines, Pixels };

void WriteDevice(const QString &Path, const QGlyphRun &Run, TReference Reference)
{
    QPdfWriter pdf(Path);
    pdf.setResolution(288);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    p.scale(3, 3);
    const QPointF origin(40, 120);
    if (Reference == TReference::Glyphs) {
        p.drawGlyphRun(origin, Run);
        return;
    }
    const QRawFont raw = Run.rawFont();
    const QList<quint32> glyphs = Run.glyphIndexes();
    const QList<QPointF> positions = Run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const QPointF at = origin + positions[i];
        if (Reference == TReference::Outlines) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(raw.pathForGlyph(glyphs[i]).translated(at), Qt::black);
            continue;
        }
        const QImage pixels = raw.alphaMapForGlyph(glyphs[i], QRawFont::PixelAntialiasing).convertToFormat(QImage::Format_ARGB32);
        const QPointF corner = at + raw.boundingRect(glyphs[i]).topLeft();
        QPainterPath inked;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (qAlpha(pixels.pixel(x, y)) >= 0x80)
                    inked.addRect(QRectF(corner + QPointF(x, y), QSizeF(1, 1)));
        p.fillPath(inked.simplified(), Qt::black);
    }
}

QString Simplified(const QByteArray &Text)
{
    return QString::fromUtf8(Text).simplified();
}

bool HaveReaders()
{
    for (const char *program : {"pdftotext", "pdffonts", "pdftoppm", "qpdf"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            if (QsTest::ReadersRequired())
                ADD_FAILURE() << program << " is not installed (scripts/setup installs poppler-utils and qpdf)";
            return false;
        }
    return true;
}

TEST(PdfFaces, GoInAsTheirKindAndLicenceAllowAndReadAsTheDevicesPages)
{
    if (!HaveReaders())
        GTEST_SKIP() << "poppler-utils or qpdf are not installed";
    ASSERT_TRUE(QFile::exists(kLiberation)) << "scripts/setup installs fonts-liberation2";
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("QS_REPORT_OUT"); // keeps the files, to look at
    int n = 0;
    for (const TFaceCase &c : FaceCases()) {
        SCOPED_TRACE(c.What);
        int added = -1;
        if (c.File) {
            added = QFontDatabase::addApplicationFont(c.File(dir));
            ASSERT_GE(added, 0);
            ASSERT_EQ(QFontDatabase::applicationFontFamilies(added), QStringList{c.Family});
        }
        const auto removeFace = qScopeGuard([&] {
            if (added >= 0)
                QFontDatabase::removeApplicationFont(added);
        });
        QFont font(c.Family);
        font.setPixelSize(c.Pixels);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid());
        ASSERT_EQ(raw.familyName(), c.Family);
        const QGlyphRun run = RunOf(raw, c.Text);
        ASSERT_FALSE(run.glyphIndexes().contains(0u)) << "the face has every character";
        const QString ours = dir.filePath(QStringLiteral("ours-%1.pdf").arg(n)), device = dir.filePath(QStringLiteral("device-%1.pdf").arg(n));
        WriteOurs(ours, run, c.Text);
        WriteDevice(device, run, TReference::Glyphs);
        // What the pages must look like: the device's, or the device's outlines or pixels.
        const TReference look = std::string(c.Type) == "Type 3" ? TReference::Pixels : c.Embedded ? TReference::Glyphs : TReference::Outlines;
        QString reference = device;
        if (look != TReference::Glyphs)
            WriteDevice(reference = dir.filePath(QStringLiteral("reference-%1.pdf").arg(n)), run, look);
        ++n;
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            for (const QString &f : {ours, device, reference}) {
                QFile::remove(keep + u'/' + QFileInfo(f).fileName());
                QFile::copy(f, keep + u'/' + QFileInfo(f).fileName());
            }
        }

        // The text, as typed (beyond the first plane too).
        const QString text = Simplified(Reader(QStringLiteral("pdftotext"), {ours, QStringLiteral("-")}));
        EXPECT_EQ(text, c.Text.simplified());
        if (c.DeviceFindsText && c.Embedded)
            EXPECT_EQ(text, Simplified(Reader(QStringLiteral("pdftotext"), {device, QStringLiteral("-")})));

        // The face's font: its kind, embedded or not, a subset or whole, with its characters.
        const QStringList fonts = QString::fromUtf8(Reader(QStringLiteral("pdffonts"), {ours})).split(u'\n').mid(2);
        static const QRegularExpression fontLine(
            QStringLiteral("^(\\S+)\\s+(CID TrueType|CID Type 0C|Type 3)\\s+\\S+\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s"));
        int seen = 0;
        for (const QString &f : fonts) {
            if (f.trimmed().isEmpty())
                continue;
            ++seen;
            const QRegularExpressionMatch m = fontLine.match(f);
            ASSERT_TRUE(m.hasMatch()) << f.toStdString();
            EXPECT_EQ(m.captured(2), QString::fromLatin1(c.Type)) << f.toStdString();
            EXPECT_EQ(m.captured(3) == u"yes", c.Embedded) << f.toStdString();
            if (std::string(c.Type) != "Type 3")
                EXPECT_EQ(m.captured(4) == u"yes", c.Subset) << f.toStdString();
            EXPECT_EQ(m.captured(5), QStringLiteral("yes")) << f.toStdString();
        }
        EXPECT_EQ(seen, 1) << fonts.join(u'\n').toStdString();

        // The line of glyphs, at 300 dpi.
        const QRect line(0, 180, 2480, 400);
        const QsPdfReaders::TPagePicture a = QsPdfReaders::PagePicture(reference, 1, dir.filePath(QStringLiteral("d")), 300, line);
        const QsPdfReaders::TPagePicture b = QsPdfReaders::PagePicture(ours, 1, dir.filePath(QStringLiteral("o")), 300, line);
        QsPdfReaders::TPictureDifference d;
        EXPECT_TRUE(QsPdfReaders::SameToTheEye(a, b, &d))
            << d.Visible << " of " << d.Inked << " inked channels differ visibly, by up to " << d.Largest;
        EXPECT_GT(d.Inked, 1000); // the glyphs are drawn

        EXPECT_EQ(QsPdfReaders::QpdfProblems(ours).toStdString(), "");
        // Half as large again at most as the device's file, or (a face drawn) as the device's
        // outlines (the device embeds some faces it must not).
        const qint64 size = QFileInfo(ours).size(), against = QFileInfo(look == TReference::Outlines ? reference : device).size();
        if (c.Small)
            EXPECT_LE(size * 2, against * 3) << size << " bytes against " << against;
    }
}

// How much a picture is inked: the darkness of its pixels, summed.
double Ink(const QsPdfReaders::TPagePicture &Picture)
{
    double ink = 0;
    for (char c : Picture.Pixels)
        ink += 255 - uchar(c);
    return ink / 255;
}

// A face of bitmaps asked for bold that it has not is made bold as the device makes it (its
// glyphs drawn again beside themselves): as dark as the device's bold, darker than its
// regular, its text found once.
TEST(PdfFaces, OfBitmapsMadeBoldPrintBold)
{
    if (!HaveReaders())
        GTEST_SKIP() << "poppler-utils or qpdf are not installed";
    QTemporaryDir dir;
    const int added = QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/QsTestBitmap-16.bdf")));
    ASSERT_GE(added, 0);
    const auto removeFace = qScopeGuard([&] { QFontDatabase::removeApplicationFont(added); });
    const QString text = QStringLiteral("Bitmap 123 Abc");
    double ink[2][2] = {}; // [bold][ours]
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold);
        QFont font(QStringLiteral("QsTest Bitmap"));
        font.setPixelSize(16);
        font.setBold(bold);
        const QGlyphRun run = RunOf(QRawFont::fromFont(font), text);
        const QString ours = dir.filePath(QStringLiteral("ours-%1.pdf").arg(bold)), device = dir.filePath(QStringLiteral("device-%1.pdf").arg(bold));
        WriteOurs(ours, run, text);
        WriteDevice(device, run, TReference::Glyphs);
        EXPECT_EQ(Simplified(Reader(QStringLiteral("pdftotext"), {ours, QStringLiteral("-")})), text);
        const QRect line(0, 180, 2480, 400);
        ink[bold][1] = Ink(QsPdfReaders::PagePicture(ours, 1, dir.filePath(QStringLiteral("o")), 300, line));
        ink[bold][0] = Ink(QsPdfReaders::PagePicture(device, 1, dir.filePath(QStringLiteral("d")), 300, line));
        EXPECT_NEAR(ink[bold][1] / ink[bold][0], 1, 0.1) << ink[bold][1] << " against the device's " << ink[bold][0];
    }
    EXPECT_GT(ink[true][1], 1.3 * ink[false][1]);
}

// Run by the test below in a process of its own, whose fontconfig lists the variable face
// alone: its named instances Thin, Regular and SemiBold, drawn on one page, go in as fonts of
// their own, each of its instance's outlines (the engine's, filled, as the device's
// reference) and advances (where the readers find each word's end).
TEST(PdfFaces, DISABLED_OfAVariableFacesInstances)
{
    const QString text = QStringLiteral("Zebra quota");
    const std::pair<QFont::Weight, const char *> instances[] = {{QFont::Thin, "Thin"}, {QFont::Normal, "Regular"}, {QFont::DemiBold, "SemiBold"}};
    std::vector<QGlyphRun> runs;
    for (const auto &[weight, style] : instances) {
        QFont font(QStringLiteral("QsTest Variable"));
        font.setPixelSize(40);
        font.setWeight(weight);
        font.setHintingPreference(QFont::PreferNoHinting); // (the outlines as the face has them)
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_EQ(raw.familyName(), QStringLiteral("QsTest Variable"));
        ASSERT_EQ(raw.styleName(), QString::fromLatin1(style));
        runs.push_back(RunOf(raw, text));
    }
    ASSERT_LT(runs[0].boundingRect().width() * 1.2, runs[1].boundingRect().width());
    ASSERT_LT(runs[1].boundingRect().width() * 1.1, runs[2].boundingRect().width());
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf")), reference = dir.filePath(QStringLiteral("reference.pdf"));
    const auto originOf = [](size_t I) { return QPointF(40, 120 + 80 * double(I)); };
    {
        QFile out(ours);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        TQsPdfWriter writer([&](const char *Data, size_t Size) { return out.write(Data, qint64(Size)) == qint64(Size); },
                            QStringLiteral("Tabulon2009"));
        writer.StartPage(595, 842);
        for (size_t i = 0; i < runs.size(); ++i)
            writer.DrawGlyphRun(originOf(i), runs[i], false, text);
        EXPECT_TRUE(writer.EndPage());
        EXPECT_TRUE(writer.Finish());
    }
    {
        QPdfWriter pdf(reference);
        pdf.setResolution(288);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&pdf);
        p.scale(3, 3);
        p.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < runs.size(); ++i)
            for (qsizetype g = 0; g < runs[i].glyphIndexes().size(); ++g)
                p.fillPath(runs[i].rawFont().pathForGlyph(runs[i].glyphIndexes()[g]).translated(originOf(i) + runs[i].positions()[g]), Qt::black);
    }
    if (const QString keep = qEnvironmentVariable("QS_REPORT_OUT"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        for (const QString &f : {ours, reference}) {
            QFile::remove(keep + QStringLiteral("/variable-") + QFileInfo(f).fileName());
            QFile::copy(f, keep + QStringLiteral("/variable-") + QFileInfo(f).fileName());
        }
    }

    EXPECT_EQ(Simplified(Reader(QStringLiteral("pdftotext"), {ours, QStringLiteral("-")})), QStringList(3, text).join(u' '));
    // Each word ends where its run's last glyph ends (a word's box takes the font's widths).
    const QString boxes = QString::fromUtf8(Reader(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), ours, QStringLiteral("-")}));
    static const QRegularExpression word(QStringLiteral("xMax=\"([0-9.]+)\"[^>]*>quota<"));
    QList<double> ends;
    for (QRegularExpressionMatchIterator it = word.globalMatch(boxes); it.hasNext();)
        ends << it.next().captured(1).toDouble();
    ASSERT_EQ(ends.size(), 3) << boxes.toStdString();
    for (size_t i = 0; i < runs.size(); ++i) {
        const QList<quint32> glyphs = runs[i].glyphIndexes();
        const double end = originOf(i).x() + runs[i].positions().last().x()
                           + runs[i].rawFont().advancesForGlyphIndexes({glyphs.last()}).first().x();
        EXPECT_NEAR(ends[qsizetype(i)], end * 0.75, 0.5) << i; // page pixels to points
    }
    const QStringList fonts = QString::fromUtf8(Reader(QStringLiteral("pdffonts"), {ours})).split(u'\n').mid(2).filter(QStringLiteral("CID TrueType"));
    EXPECT_EQ(fonts.size(), 3) << fonts.join(u'\n').toStdString();
    for (const QString &f : fonts)
        EXPECT_TRUE(f.contains(QStringLiteral(" yes yes yes "))) << f.toStdString();
    // Each line as dark and as wide as its instance's outlines (at 300 dpi, to a pixel).
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect line(0, 225 + 250 * int(i), 2480, 200);
        const QsPdfReaders::TPagePicture a = QsPdfReaders::PagePicture(reference, 1, dir.filePath(QStringLiteral("r")), 300, line);
        const QsPdfReaders::TPagePicture b = QsPdfReaders::PagePicture(ours, 1, dir.filePath(QStringLiteral("o")), 300, line);
        ASSERT_GT(a.Width, 0);
        EXPECT_NEAR(Ink(b) / Ink(a), 1, 0.05) << Ink(b) << " against " << Ink(a);
        const auto extent = [](const QsPdfReaders::TPagePicture &P) {
            int left = P.Width, right = -1;
            for (int y = 0; y < P.Height; ++y)
                for (int x = 0; x < P.Width; ++x)
                    if (uchar(P.Pixels[(qsizetype(y) * P.Width + x) * 3]) < 128) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right - left;
        };
        EXPECT_NEAR(extent(b), extent(a), 2);
    }
    EXPECT_EQ(QsPdfReaders::QpdfProblems(ours).toStdString(), "");
}

TEST(PdfFaces, OfAVariableFacesNamedInstancesPrintInTheirOwnInstance)
{
    if (!HaveReaders())
        GTEST_SKIP() << "poppler-utils or qpdf are not installed";
    ASSERT_TRUE(QFile::exists(kLiberation)) << "scripts/setup installs fonts-liberation2";
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("fonts")));
    const QByteArray face = WithVariations();
    ASSERT_FALSE(face.isEmpty());
    WrittenFile(dir, QStringLiteral("fonts/variable.ttf"), face);
    const QString conf = WrittenFile(dir, QStringLiteral("fonts.conf"),
                                     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
                                         + dir.filePath(QStringLiteral("fonts")).toUtf8() + "</dir><cachedir>"
                                         + dir.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir></fontconfig>\n");
    EXPECT_EQ(QsTest::RunTestInChild(QStringLiteral("PdfFaces.DISABLED_OfAVariableFacesInstances"), {QStringLiteral("FONTCONFIG_FILE=") + conf})
                  .toStdString(),
              "");
}

} // namespace
