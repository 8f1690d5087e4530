// The text of the renderer's PDF is the text of its pages: in every face a book is printed
// in, each line as its readers find and copy it is the line typed (Chinese, Latin letters
// and digits in runs of their own that start mid-line, ligatures, combining marks), in
// regular and bold; an underline under a line of runs in several faces is as long as its
// text, where the preview draws it.

#include "qsTestSupport.h"
#include "tstQsPdfReaders.h"
#include "unQsPreparedReport.h"
#include "unInstallFontSubstitutes.h"
#include "unQsReport.h"
#include "unQsReportRenderer.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>

namespace {

// The faces, and the fixtures (cut to the lines' characters) that stand in for a face the
// machine lacks.
struct TTextFace
{
    const char *Family;
    const char *Regular = nullptr; // the fixtures, under Print/fonts
    const char *Bold = nullptr;
    double Size = 10.5;
    // Lines with a mark of another face (poppler loses the blank after a mark drawn over a
    // bitmap glyph, whose Type 3 font tells it no glyph's box).
    bool Marks = true;
};

void PrintTo(const TTextFace &Face, std::ostream *Out)
{
    *Out << Face.Family;
}

const TTextFace Faces[] = {
    {"Noto Sans CJK SC", "NotoSansCJKsc-Regular-Lines.otf", "NotoSansCJKsc-Bold-Lines.otf"},
    {"Noto Serif CJK SC", "NotoSerifCJKsc-Regular-Lines.otf", "NotoSerifCJKsc-Bold-Lines.otf"},
    {"DejaVu Sans"},
    {"AR PL UMing CN"},
    {"WenQuanYi Micro Hei"},
    // A face of no tables to shape with again: its glyphs found in the layout's own runs.
    {"QsTest Bitmap", "QsTestBitmap-16.bdf", nullptr, 12, false},
};

const QString Lines[] = {
    QStringLiteral("现浇混凝土C30 垫层C15 钢筋HRB400 Q235B钢板 M7.5砂浆"),
    QStringLiteral("flange office affluent 挖沟槽 深2m内"),
    QStringLiteral("Cafe\u0301 混凝土 Café 12.5m³"),
    QStringLiteral("L*(BW+0.25*2)[底基层每侧加宽0.25] 486.5[K0+000~K0+486.5]"),
    QStringLiteral("第1页 共3页 ①②×÷±"),
};

bool HaveReaders()
{
    for (const char *program : {"pdftotext", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            if (QsTest::ReadersRequired())
                ADD_FAILURE() << program << " is not installed (scripts/setup installs poppler-utils)";
            return false;
        }
    return true;
}

QString Normal(const QString &Text)
{
    return Text.normalized(QString::NormalizationForm_KC).simplified();
}

class PdfText : public testing::TestWithParam<TTextFace>
{
};

TEST_P(PdfText, EveryLineReadsAsTypedInRegularAndBold)
{
    if (!HaveReaders())
        GTEST_SKIP() << "poppler-utils is not installed";
    const TTextFace &face = GetParam();
    const QString family = QString::fromLatin1(face.Family);
    std::vector<int> added;
    const auto remove = qScopeGuard([&] {
        for (int id : added)
            QFontDatabase::removeApplicationFont(id);
    });
    for (const char *file : {face.Regular, face.Bold})
        if (file) {
            added.push_back(QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/") + QLatin1String(file))));
            ASSERT_GE(added.back(), 0) << file;
        }
    if (!QFontDatabase::families().contains(family))
        GTEST_SKIP() << face.Family << " is not on this machine (and no fixture stands in for it)";

    TQsPreparedReport report;
    const int regular = report.FontIndex({family, face.Size, 0});
    const int bold = report.FontIndex({family, face.Size, fsBoldBit});
    std::vector<TQsDisplayItem> items;
    double y = 40;
    QStringList typed;
    for (int font : {regular, bold})
        for (const QString &line : Lines) {
            if (!face.Marks && line.contains(QChar(0x301)))
                continue;
            typed << Normal(line);
            TQsDisplayItem it;
            it.Font = font;
            it.Rect = QRectF(40, y, 700, 24);
            it.Text = line;
            items.push_back(it);
            y += 36;
        }
    report.AddPage(794, 1123, QStringLiteral("A4"), 0).Items = items;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
    QString error;
    ASSERT_TRUE(TQsReportRenderer(report).WritePdf(pdf, error)) << error.toStdString();

    QStringList read;
    for (const QString &line : QString::fromUtf8(QsPdfReaders::Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})).split(u'\n'))
        if (!line.trimmed().isEmpty())
            read << Normal(line);
    EXPECT_EQ(read.join(u'\n').toStdString(), typed.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Faces, PdfText, testing::ValuesIn(Faces),
                         [](const testing::TestParamInfo<TTextFace> &Info) {
                             std::string name;
                             for (const char *c = Info.param.Family; *c; ++c)
                                 if (std::isalnum(uchar(*c)))
                                     name += *c;
                             return name;
                         });

// The extent of the longest line of ink of a picture's rows From..To (its first and last
// pixel, and its row).
struct TInkLine
{
    int From = -1, To = -1, Row = -1;
};

TInkLine LongestLine(const QImage &Picture, int From, int To)
{
    const QImage grey = Picture.convertToFormat(QImage::Format_Grayscale8);
    TInkLine best;
    for (int y = std::max(0, From); y < std::min(To, grey.height()); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width();) {
            if (row[x] >= 128) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < grey.width() && row[x] < 128)
                ++x;
            if (x - start > best.To - best.From + 1)
                best = {start, x - 1, y};
        }
    }
    return best;
}

// An underlined line in a Latin face with Chinese in it (the Chinese drawn in another face,
// as the designer's Arial with 下划线 has it): one line under it from its start to its end,
// at one height, where the preview draws it.
TEST(PdfText, AnUnderlineUnderRunsOfSeveralFacesIsAsLongAsItsText)
{
    if (!HaveReaders())
        GTEST_SKIP() << "poppler-utils is not installed";
    const int fixture = QFontDatabase::addApplicationFont(QsTest::TestDataPath(QStringLiteral("Print/fonts/NotoSansCJKsc-Regular-Lines.otf")));
    const auto remove = qScopeGuard([&] { QFontDatabase::removeApplicationFont(fixture); });
    InstallFontSubstitutes();
    const struct
    {
        const char *Family;
        QString Text;
    } cases[] = {{"Arial", QStringLiteral("下划线 Underline 下划线 12.5 fi")},
                 {"Arial", QStringLiteral("Underline 下划线")},
                 {"DejaVu Sans", QStringLiteral("下划线 Underline")},
                 {"宋体", QStringLiteral("下划线 Underline 12.5")}};
    for (const auto &[family, text] : cases) {
            SCOPED_TRACE(std::string(family) + ": " + text.toStdString());
            TQsPreparedReport report;
            TQsDisplayItem it;
            it.Font = report.FontIndex({QString::fromUtf8(family), 12, fsUnderlineBit});
            it.Rect = QRectF(30, 20, 500, 30);
            it.Text = text;
            report.AddPage(600, 80, QStringLiteral("A4"), 0).Items = {it};
            QTemporaryDir dir;
            const QString pdf = dir.filePath(QStringLiteral("underline.pdf"));
            QString error;
            ASSERT_TRUE(TQsReportRenderer(report).WritePdf(pdf, error)) << error.toStdString();
            // The PDF at 288 dpi against the preview drawn at three times its size.
            const QsPdfReaders::TPagePicture page = QsPdfReaders::PagePicture(pdf, 1, dir.filePath(QStringLiteral("p")), 288);
            ASSERT_GT(page.Width, 0);
            const QImage ours = QImage(reinterpret_cast<const uchar *>(page.Pixels.constData()), page.Width, page.Height,
                                       page.Width * 3, QImage::Format_RGB888)
                                    .copy();
            QImage preview(page.Width, page.Height, QImage::Format_RGB32);
            preview.fill(Qt::white);
            {
                QPainter p(&preview);
                TQsReportRenderer(report).DrawPage(p, 0, 3.0);
            }
            // The underline: the longest line of ink in the cell's lower half.
            const TInkLine a = LongestLine(preview, 105, 150), b = LongestLine(ours, 105, 150);
            ASSERT_GT(a.To - a.From, 300) << "the preview draws the line";
            EXPECT_NEAR(b.From, a.From, 3);
            EXPECT_NEAR(b.To, a.To, 3);
            EXPECT_NEAR(b.Row, a.Row, 3);
            // One line: nothing of it steps up or down between the runs.
            const TInkLine above = LongestLine(ours, 105, b.Row - 3), below = LongestLine(ours, b.Row + 4, 150);
            EXPECT_LT(above.To - above.From, (b.To - b.From) / 2);
            EXPECT_LT(below.To - below.From, (b.To - b.From) / 2);
        }
}

} // namespace
