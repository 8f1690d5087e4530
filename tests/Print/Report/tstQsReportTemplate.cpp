#include "tstQsReportFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "qsTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
