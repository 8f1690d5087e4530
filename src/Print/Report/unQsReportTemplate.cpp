/*
 * Reads a report template from XML into a page setup and an ordered list of bands, and writes it
 * back. Loading runs through a one-shot reader that descends from the root to the page, its bands
 * and their objects. Its steps share one set of current attributes and one error text, so a step
 * takes what it needs from the attributes before descending, and the first error ends the loops.
 * Saving builds the XML in memory, reads it back with the same reader and then passes the bytes to
 * the file writer. Both directions rely on the same names, defaults and limits, so a change to one
 * of these must suit both.
 */
#include "unQsReportTemplate.h"

#include "unNumberText.h"
#include "unSafeWrite.h"
#include "unTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

// Every element and attribute name of the template format.
namespace QsTplXml {
// These strings are the file format itself: changing one makes existing templates unreadable. They
// are named objects because CheckAttributes takes pointers to them.
const QString Root = QStringLiteral("qsreport");
const QString Version = QStringLiteral("version");
const QString Page = QStringLiteral("page");
const QString Paper = QStringLiteral("paper");
const QString Width = QStringLiteral("width");
const QString Height = QStringLiteral("height");
const QString Orientation = QStringLiteral("orientation");
const QString Left = QStringLiteral("left");
const QString Top = QStringLiteral("top");
const QString Right = QStringLiteral("right");
const QString Bottom = QStringLiteral("bottom");
const QString Band = QStringLiteral("band");
const QString Kind = QStringLiteral("kind");
const QString Name = QStringLiteral("name");
const QString DataSet = QStringLiteral("dataset");
const QString StartNewPage = QStringLiteral("startNewPage");
const QString Reprint = QStringLiteral("reprintOnNewPage");
const QString PrintIfEmpty = QStringLiteral("printIfDetailEmpty");
const QString Text = QStringLiteral("text");
const QString Line = QStringLiteral("line");
const QString Rect = QStringLiteral("rect");
const QString Picture = QStringLiteral("picture");
const QString X = QStringLiteral("x");
const QString Y = QStringLiteral("y");
const QString W = QStringLiteral("w");
const QString H = QStringLiteral("h");
const QString X1 = QStringLiteral("x1");
const QString Y1 = QStringLiteral("y1");
const QString X2 = QStringLiteral("x2");
const QString Y2 = QStringLiteral("y2");
const QString Font = QStringLiteral("font");
const QString Size = QStringLiteral("size");
const QString Bold = QStringLiteral("bold");
const QString Italic = QStringLiteral("italic");
const QString Underline = QStringLiteral("underline");
const QString Color = QStringLiteral("color");
const QString Background = QStringLiteral("background");
const QString Fill = QStringLiteral("fill");
const QString HAlign = QStringLiteral("halign");
const QString VAlign = QStringLiteral("valign");
const QString Wrap = QStringLiteral("wrap");
const QString Frame = QStringLiteral("frame");
const QString FrameWidth = QStringLiteral("frameWidth");
const QString Format = QStringLiteral("format");
const QString HideZero = QStringLiteral("hideZero");
const QString Collapse = QStringLiteral("collapse");
const QString Type = QStringLiteral("type");
} // namespace QsTplXml

namespace {

// Indexed by the number of the band kind, so the order must match TQsBandKind. The names are also
// the values of the kind attribute in saved files.
const char *const kBandNames[QsBandKindCount] = {
    "ReportTitle", "PageHeader", "MasterHeader", "MasterData", "DetailHeader",
    "DetailData", "DetailFooter", "MasterFooter", "ReportSummary", "PageFooter"};

// Sizes are millimetres in portrait; landscape swaps them later, in PageWidthPx and PageHeightPx.
struct TPaper
{
    const char *Name;
    double W, H;
};
const TPaper kPapers[] = {{"A4", 210, 297}, {"A3", 297, 420}, {"B5", 176, 250}, {"Letter", 215.9, 279.4}};

// Bounds of what a sane template holds; anything beyond is a damaged file.
constexpr double kMaxPx = 20000;
// Limits the custom paper size; margins have their own limit of 500 in ReadPage.
constexpr double kMaxMm = 2000;

// Serves one document: the position, version and first error stay in the object, so each load
// needs a new one. The methods that consume an element must leave the stream at its end tag,
// because readNextStartElement in the caller's loop takes an end tag as the end of the parent.
class TTemplateReader
{
public:
    TTemplateReader(const QByteArray &Data, const QString &FileName) : FXml(Data), FFileName(FileName) {}

    bool Read(TQsReportTemplate &Tpl, QString &Error);

private:
    // Returns false whatever happens, so a check can end with "return Fail(...)".
    bool Fail(const QString &What);
    // Attributes not in Known are an error in a file of our version, skipped in a newer one.
    bool CheckAttributes(std::initializer_list<const QString *> Known);
    // An optional attribute that is missing leaves Value as it was, so the defaults come from the
    // struct being filled. Min and Max are themselves allowed.
    bool Number(const QString &Name, double &Value, double Min, double Max, bool Required = false);
    bool Flag(const QString &Name, bool &Value);
    bool ColorAttr(const QString &Name, QColor &Value);
    bool SkipOrFail();
    bool ReadPage(TQsReportTemplate &Tpl);
    bool ReadBand(TQsReportTemplate &Tpl);
    bool ReadObject(TQsReportBand &Band);
    bool ReadText(TQsReportObject &Obj);

    QXmlStreamReader FXml;
    QString FFileName;
    // Empty as long as nothing has failed; the reading loops test it to know when to stop.
    QString FError;
    // Set from the root element before the first CheckAttributes or SkipOrFail, which both choose
    // between refusing and skipping by it.
    int FVersion = 0;
    // Attributes of the element being read. Reading a child replaces them, so a parent must finish
    // with its own before it enters its loop.
    QXmlStreamAttributes FAttrs;
};

bool TTemplateReader::Fail(const QString &What)
{
    // Only the first error is kept, since later ones are mostly its consequences and would hide
    // the cause.
    if (FError.isEmpty()) {
        const QString element = FXml.name().isEmpty() ? QString() : QStringLiteral("<%1>").arg(FXml.name().toString());
        // One arg call with all the strings fills the places in a single pass, so a "%1" inside a
        // file name or message is not taken for a place to fill.
        FError = QStringLiteral("无法读取报表模板“%1”：第 %2 行 %3：%4")
                     .arg(QFileInfo(FFileName).fileName(), QString::number(FXml.lineNumber()), element, What);
    }
    return false;
}

bool TTemplateReader::CheckAttributes(std::initializer_list<const QString *> Known)
{
    for (const QXmlStreamAttribute &a : FAttrs) {
        bool ok = false;
        for (const QString *k : Known)
            if (a.name() == *k) {
                ok = true;
                break;
            }
        // Version 1 refuses an unknown attribute, which catches misspellings; version 2 would pass
        // over it.
        if (!ok && FVersion <= QsReportTemplateVersion)
            return Fail(QStringLiteral("未知的属性 %1").arg(a.name().toString()));
    }
    return true;
}

bool TTemplateReader::Number(const QString &Name, double &Value, double Min, double Max, bool Required)
{
    if (!FAttrs.hasAttribute(Name))
        return Required ? Fail(QStringLiteral("缺少属性 %1").arg(Name)) : true;
    double v = 0;
    // The finite test must stay beside the range test: a NaN compares false with both bounds and
    // would pass them.
    if (!TryStrToFloat(FAttrs.value(Name).toString(), v) || !std::isfinite(v) || v < Min || v > Max)
        return Fail(QStringLiteral("属性 %1 的值“%2”无效").arg(Name, FAttrs.value(Name).toString()));
    Value = v;
    return true;
}

bool TTemplateReader::Flag(const QString &Name, bool &Value)
{
    if (!FAttrs.hasAttribute(Name))
        return true;
    // The match is exact, so "True" and an empty value are errors, while a missing flag keeps the
    // caller's default.
    const QStringView v = FAttrs.value(Name);
    if (v == u"1" || v == u"true")
        Value = true;
    else if (v == u"0" || v == u"false")
        Value = false;
    else
        return Fail(QStringLiteral("属性 %1 的值“%2”无效").arg(Name, v.toString()));
    return true;
}

bool TTemplateReader::ColorAttr(const QString &Name, QColor &Value)
{
    if (!FAttrs.hasAttribute(Name))
        return true;
    const QString v = FAttrs.value(Name).toString();
    // An empty value means no colour, stored as an invalid QColor. It differs from a missing
    // attribute, which keeps the default: color="" gives none, no color attribute gives black.
    if (v.isEmpty()) {
        Value = QColor();
        return true;
    }
    const QColor c = QColor::fromString(v);
    // QColor also understands names such as "red"; the test for "#" keeps the format to the
    // hexadecimal forms that SaveToData writes.
    if (!c.isValid() || !v.startsWith(QLatin1Char('#')))
        return Fail(QStringLiteral("属性 %1 的颜色“%2”无效").arg(Name, v));
    Value = c;
    return true;
}

// An unknown element: skipped in a newer file, an error in ours.
bool TTemplateReader::SkipOrFail()
{
    if (FVersion > QsReportTemplateVersion) {
        // Passes over the element with all its children and stops at its end tag, where the
        // caller's loop can go on with the next sibling.
        FXml.skipCurrentElement();
        return !FXml.hasError() || Fail(FXml.errorString());
    }
    return Fail(QStringLiteral("未知的元素"));
}

bool TTemplateReader::Read(TQsReportTemplate &Tpl, QString &Error)
{
    Tpl.Clear();
    Tpl.Bands.clear();
    bool pageSeen = false;
    if (!FXml.readNextStartElement() || FXml.name() != QsTplXml::Root) {
        // Malformed XML is left for the check after the loops, which reports the parser's own
        // message instead of calling the file something other than a template.
        if (!FXml.hasError())
            Fail(QStringLiteral("不是报表模板文件"));
    } else {
        FAttrs = FXml.attributes();
        double version = 0;
        // The version must be known before the root's attributes are checked, because it decides
        // whether an unknown one is an error. A fraction is cut off, so 1.5 counts as 1.
        if (Number(QsTplXml::Version, version, 1, 1000000, true)) {
            FVersion = int(version);
            if (CheckAttributes({&QsTplXml::Version})) {
                while (FError.isEmpty() && FXml.readNextStartElement()) {
                    if (FXml.name() == QsTplXml::Page) {
                        if (pageSeen)
                            Fail(QStringLiteral("只能有一个页面"));
                        else if (ReadPage(Tpl))
                            pageSeen = true;
                    } else
                        SkipOrFail();
                }
            }
        }
    }
    // The loops end in the same way at an end tag and at an XML error, and ReadPage can return
    // true after the latter. This test tells them apart, and it comes before the page test so that
    // a broken file is reported as broken, not as lacking a page.
    if (FError.isEmpty() && FXml.hasError())
        Fail(FXml.errorString());
    if (FError.isEmpty() && !pageSeen)
        Fail(QStringLiteral("模板中没有页面"));
    // The template was filled in place while reading, so a failure halfway must remove the page
    // and bands already stored.
    if (!FError.isEmpty()) {
        Tpl.Clear();
        Tpl.Bands.clear();
        Error = FError;
        return false;
    }
    return true;
}

bool TTemplateReader::ReadPage(TQsReportTemplate &Tpl)
{
    using namespace QsTplXml;
    FAttrs = FXml.attributes();
    if (!CheckAttributes({&Paper, &Width, &Height, &Orientation, &Left, &Top, &Right, &Bottom}))
        return false;
    TQsPageSetup &p = Tpl.Page;
    const QString paper = FAttrs.value(Paper).toString();
    if (!paper.isEmpty() && paper != u"Custom" && !p.SetPaper(paper))
        return Fail(QStringLiteral("未知的纸张“%1”").arg(paper));
    // A missing paper attribute counts as "Custom", so width and height are then required. With a
    // known paper they are accepted but not used: the size comes from kPapers.
    if (paper == u"Custom" || paper.isEmpty()) {
        p.Paper = QStringLiteral("Custom");
        if (!Number(Width, p.WidthMm, 10, kMaxMm, true) || !Number(Height, p.HeightMm, 10, kMaxMm, true))
            return false;
    }
    const QString orient = FAttrs.value(Orientation).toString();
    if (orient.isEmpty() || orient == u"portrait")
        p.Orientation = TQsOrientation::Portrait;
    else if (orient == u"landscape")
        p.Orientation = TQsOrientation::Landscape;
    else
        return Fail(QStringLiteral("属性 orientation 的值“%1”无效").arg(orient));
    // Margins left out keep the 10 mm that Clear put into the page setup.
    if (!Number(Left, p.LeftMm, 0, 500) || !Number(Top, p.TopMm, 0, 500) || !Number(Right, p.RightMm, 0, 500)
        || !Number(Bottom, p.BottomMm, 0, 500))
        return false;
    // Needs paper, orientation and margins to be set already. On A4 with left 200 and right 50,
    // landscape leaves 297 - 250 = 47 mm, but portrait gives 210 - 250 = -40 mm and is refused.
    if (p.ContentRectPx().width() < 1 || p.ContentRectPx().height() < 1)
        return Fail(QStringLiteral("页边距大于纸张"));
    while (FError.isEmpty() && FXml.readNextStartElement()) {
        if (FXml.name() == Band)
            ReadBand(Tpl);
        else
            SkipOrFail();
    }
    return FError.isEmpty();
}

bool TTemplateReader::ReadBand(TQsReportTemplate &Tpl)
{
    using namespace QsTplXml;
    FAttrs = FXml.attributes();
    if (!CheckAttributes({&Kind, &Name, &DataSet, &Height, &StartNewPage, &Reprint, &PrintIfEmpty}))
        return false;
    TQsReportBand band;
    if (!BandKindFromName(FAttrs.value(Kind).toString(), band.Kind))
        return Fail(QStringLiteral("未知的区域类型“%1”").arg(FAttrs.value(Kind).toString()));
    // Works because a band joins the template after it has been read in full, so the one being
    // read cannot find itself.
    if (Tpl.FindBand(band.Kind))
        return Fail(QStringLiteral("区域 %1 重复").arg(BandKindName(band.Kind)));
    // Together with the duplicate test this keeps the kinds strictly rising, the order EnsureBand
    // relies on. A PageHeader (1) after MasterData (3) is refused.
    if (!Tpl.Bands.empty() && int(Tpl.Bands.back().Kind) > int(band.Kind))
        return Fail(QStringLiteral("区域 %1 的位置不对").arg(BandKindName(band.Kind)));
    band.Name = WithoutLoneSurrogates(FAttrs.value(Name).toString());
    band.DataSet = WithoutLoneSurrogates(FAttrs.value(DataSet).toString());
    if (!Number(Height, band.Height, 0, kMaxPx, true) || !Flag(StartNewPage, band.StartNewPage)
        || !Flag(Reprint, band.ReprintOnNewPage) || !Flag(PrintIfEmpty, band.PrintIfDetailEmpty))
        return false;
    // Only the two data kinds need a dataset name; the other kinds may carry one, and it is stored
    // without a check.
    const bool dataBand = band.Kind == TQsBandKind::MasterData || band.Kind == TQsBandKind::DetailData;
    if (dataBand && band.DataSet.isEmpty())
        return Fail(QStringLiteral("数据区域没有数据集"));
    // The result can be ignored because a failing object sets FError, which ends the loop.
    while (FError.isEmpty() && FXml.readNextStartElement())
        ReadObject(band);
    if (!FError.isEmpty())
        return false;
    Tpl.Bands.push_back(std::move(band));
    return true;
}

bool TTemplateReader::ReadObject(TQsReportBand &Band)
{
    using namespace QsTplXml;
    TQsReportObject obj;
    FAttrs = FXml.attributes();
    // This is a view, not a copy, so it is compared before the stream moves on and not used
    // afterwards.
    const QStringView name = FXml.name();
    obj.Name = WithoutLoneSurrogates(FAttrs.value(Name).toString());
    if (name == Text) {
        obj.Kind = TQsObjectKind::Text;
        if (!ReadText(obj))
            return false;
    } else if (name == Line) {
        obj.Kind = TQsObjectKind::Line;
        if (!CheckAttributes({&Name, &X1, &Y1, &X2, &Y2, &Width, &Color}))
            return false;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!Number(X1, x1, -kMaxPx, kMaxPx, true) || !Number(Y1, y1, -kMaxPx, kMaxPx, true)
            || !Number(X2, x2, -kMaxPx, kMaxPx, true) || !Number(Y2, y2, -kMaxPx, kMaxPx, true)
            || !Number(Width, obj.FrameWidth, 0, 100) || !ColorAttr(Color, obj.Color))
            return false;
        // The rectangle holds the two end points and is not normalized: (0,20)-(700,20) gives
        // width 700 and height 0, and a line drawn right to left has a negative width. SaveToData
        // reads the same points back from left, top, right and bottom.
        obj.Rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        // Moves to the end tag of the line. Without it the loop in ReadBand would meet that tag,
        // take it for the end of the band and lose the objects that follow.
        FXml.skipCurrentElement();
    } else if (name == Rect) {
        obj.Kind = TQsObjectKind::Rect;
        if (!CheckAttributes({&Name, &X, &Y, &W, &H, &Width, &Color, &Fill}))
            return false;
        double x = 0, y = 0, w = 0, h = 0;
        if (!Number(X, x, -kMaxPx, kMaxPx, true) || !Number(Y, y, -kMaxPx, kMaxPx, true)
            || !Number(W, w, 0, kMaxPx, true) || !Number(H, h, 0, kMaxPx, true)
            || !Number(Width, obj.FrameWidth, 0, 100) || !ColorAttr(Color, obj.Color)
            || !ColorAttr(Fill, obj.Background))
            return false;
        obj.Rect = QRectF(x, y, w, h);
        FXml.skipCurrentElement();
    } else if (name == Picture) {
        obj.Kind = TQsObjectKind::Picture;
        if (!CheckAttributes({&Name, &X, &Y, &W, &H, &Type}))
            return false;
        double x = 0, y = 0, w = 0, h = 0;
        if (!Number(X, x, -kMaxPx, kMaxPx, true) || !Number(Y, y, -kMaxPx, kMaxPx, true)
            || !Number(W, w, 0, kMaxPx, true) || !Number(H, h, 0, kMaxPx, true))
            return false;
        obj.Rect = QRectF(x, y, w, h);
        obj.ImageType = FAttrs.value(Type).toString();
        if (obj.ImageType != u"png" && obj.ImageType != u"jpeg")
            return Fail(QStringLiteral("图片类型“%1”无效").arg(obj.ImageType));
        // Stops at the picture's end tag, so no skip is needed here; a child element inside the
        // data is reported as an error.
        const QString text = FXml.readElementText();
        if (FXml.hasError())
            return Fail(FXml.errorString());
        // Whitespace around the data is removed, but a line break or other foreign character
        // inside it fails the decoding. A character outside Latin-1 becomes "?", which is not
        // Base64 and fails too.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return Fail(QStringLiteral("图片数据无效"));
        obj.ImageData = *decoded;
    } else
        return SkipOrFail();
    // Reached only by a known element whose checks passed; an element skipped in a newer file has
    // returned above and adds nothing.
    Band.Objects.push_back(std::move(obj));
    return true;
}

// Expects FAttrs to hold the attributes of the text element, as ReadObject has set them, and
// leaves the stream at its end tag.
bool TTemplateReader::ReadText(TQsReportObject &Obj)
{
    using namespace QsTplXml;
    if (!CheckAttributes({&Name, &X, &Y, &W, &H, &Font, &Size, &Bold, &Italic, &Underline, &Color, &Background,
                          &HAlign, &VAlign, &Wrap, &Frame, &FrameWidth, &Format, &HideZero, &Collapse}))
        return false;
    double x = 0, y = 0, w = 0, h = 0;
    if (!Number(X, x, -kMaxPx, kMaxPx, true) || !Number(Y, y, -kMaxPx, kMaxPx, true)
        || !Number(W, w, 0, kMaxPx, true) || !Number(H, h, 0, kMaxPx, true)
        || !Number(Size, Obj.FontSize, 1, 500) || !Flag(Bold, Obj.Bold) || !Flag(Italic, Obj.Italic)
        || !Flag(Underline, Obj.Underline) || !ColorAttr(Color, Obj.Color) || !ColorAttr(Background, Obj.Background)
        || !Flag(Wrap, Obj.WordWrap) || !Number(FrameWidth, Obj.FrameWidth, 0, 100) || !Flag(HideZero, Obj.HideZero)
        || !Flag(Collapse, Obj.CollapseIfEmpty))
        return false;
    Obj.Rect = QRectF(x, y, w, h);
    // A missing font keeps the default name, while an empty one is an error. An object whose font
    // name was cleared in memory therefore cannot pass the check in SaveToFile.
    if (FAttrs.hasAttribute(Font)) {
        Obj.FontName = WithoutLoneSurrogates(FAttrs.value(Font).toString());
        if (Obj.FontName.isEmpty())
            return Fail(QStringLiteral("字体名为空"));
    }
    const QStringView ha = FAttrs.value(HAlign);
    if (ha.isEmpty() || ha == u"left")
        Obj.HAlign = TQsHAlign::Left;
    else if (ha == u"center")
        Obj.HAlign = TQsHAlign::Center;
    else if (ha == u"right")
        Obj.HAlign = TQsHAlign::Right;
    else
        return Fail(QStringLiteral("属性 halign 的值“%1”无效").arg(ha.toString()));
    const QStringView va = FAttrs.value(VAlign);
    if (va.isEmpty() || va == u"center")
        Obj.VAlign = TQsVAlign::Center;
    else if (va == u"top")
        Obj.VAlign = TQsVAlign::Top;
    else if (va == u"bottom")
        Obj.VAlign = TQsVAlign::Bottom;
    else
        return Fail(QStringLiteral("属性 valign 的值“%1”无效").arg(va.toString()));
    // Letters may come in any order, and a repeated one changes nothing: "lt" gives 1 | 2 = 3,
    // "ltrb" gives 15. No attribute means no frame.
    Obj.Frame = 0;
    for (QChar c : FAttrs.value(Frame)) {
        switch (c.unicode()) {
        case 'l': Obj.Frame |= flLeft; break;
        case 't': Obj.Frame |= flTop; break;
        case 'r': Obj.Frame |= flRight; break;
        case 'b': Obj.Frame |= flBottom; break;
        default: return Fail(QStringLiteral("属性 frame 的值“%1”无效").arg(FAttrs.value(Frame).toString()));
        }
    }
    Obj.Format = WithoutLoneSurrogates(FAttrs.value(Format).toString());
    if (!Obj.Format.isEmpty()) {
        bool ok = false;
        // The number is what follows the four characters of "num:". "num:2" passes; "num:" has no
        // number and "num:16" is above 15, so both are refused.
        if (Obj.Format.startsWith(u"num:")) {
            const int digits = Obj.Format.mid(4).toInt(&ok);
            ok = ok && digits >= 0 && digits <= 15;
        } else if (Obj.Format.startsWith(u"date:"))
            ok = Obj.Format.size() > 5;
        if (!ok)
            return Fail(QStringLiteral("显示格式“%1”无效").arg(Obj.Format));
    }
    // A damaged UTF-16 unit (a character reference to half a pair) reads as U+FFFD.
    Obj.Text = WithoutLoneSurrogates(FXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
    if (FXml.hasError())
        return Fail(FXml.errorString());
    return true;
}

QString FormatMm(double v)
{
    // Keeps two decimals, so 12.346 is saved as 12.35 and a loaded template may differ from the
    // one in memory by up to 0.005 mm.
    return FloatToStr(std::round(v * 100) / 100);
}

QString FormatPx(double v)
{
    // Same rounding as for millimetres: 33.3333 px is saved as 33.33.
    return FloatToStr(std::round(v * 100) / 100);
}

} // namespace

QString BandKindName(TQsBandKind Kind)
{
    // There is no range check, so Kind must be one of the ten enumerators.
    return QString::fromLatin1(kBandNames[int(Kind)]);
}

bool BandKindFromName(const QString &Name, TQsBandKind &Kind)
{
    // An exact, case-sensitive comparison; Kind is left untouched when nothing matches.
    for (int i = 0; i < QsBandKindCount; ++i)
        if (Name == QLatin1String(kBandNames[i])) {
            Kind = TQsBandKind(i);
            return true;
        }
    return false;
}

bool TQsPageSetup::SetPaper(const QString &Name)
{
    // An unknown name changes nothing. "Custom" is not in the table and gives false, which is why
    // ReadPage handles it before calling here. The orientation is not affected.
    for (const TPaper &p : kPapers)
        if (Name == QLatin1String(p.Name)) {
            Paper = Name;
            WidthMm = p.W;
            HeightMm = p.H;
            return true;
        }
    return false;
}

double TQsPageSetup::PageWidthPx() const
{
    // A4 is 210 * 96 / 25.4, about 793.7 px wide in portrait, and 297 * 96 / 25.4, about 1122.5
    // px, in landscape.
    return (Orientation == TQsOrientation::Portrait ? WidthMm : HeightMm) * QsPxPerMm;
}

double TQsPageSetup::PageHeightPx() const
{
    return (Orientation == TQsOrientation::Portrait ? HeightMm : WidthMm) * QsPxPerMm;
}

QRectF TQsPageSetup::ContentRectPx() const
{
    // Margins belong to the page as printed and do not turn with the orientation. A4 portrait with
    // 10 mm margins starts at about 37.8 px and is 190 mm, about 718.1 px, wide. Margins larger
    // than the page give a negative size, which ReadPage tests for.
    return QRectF(LeftMm * QsPxPerMm, TopMm * QsPxPerMm, PageWidthPx() - (LeftMm + RightMm) * QsPxPerMm,
                  PageHeightPx() - (TopMm + BottomMm) * QsPxPerMm);
}

void TQsReportTemplate::Clear()
{
    Page = TQsPageSetup();
    Bands.clear();
}

// The pointer leads into the Bands vector, so adding or removing a band may leave it dangling. The
// reference from EnsureBand is bound by the same rule.
TQsReportBand *TQsReportTemplate::FindBand(TQsBandKind Kind)
{
    for (TQsReportBand &b : Bands)
        if (b.Kind == Kind)
            return &b;
    return nullptr;
}

const TQsReportBand *TQsReportTemplate::FindBand(TQsBandKind Kind) const
{
    // The cast is harmless because the other overload only searches, and the result is const
    // again.
    return const_cast<TQsReportTemplate *>(this)->FindBand(Kind);
}

TQsReportBand &TQsReportTemplate::EnsureBand(TQsBandKind Kind)
{
    if (TQsReportBand *b = FindBand(Kind))
        return *b;
    // Finds the first band of a later kind and inserts before it, or at the end if there is none.
    // With PageHeader (1), MasterData (3) and PageFooter (9), a DetailData (5) goes before
    // PageFooter.
    auto at = std::find_if(Bands.begin(), Bands.end(), [&](const TQsReportBand &b) { return int(b.Kind) > int(Kind); });
    // The new band has the default height and no dataset. A data band must be given one before
    // SaveToFile, whose check refuses it otherwise.
    TQsReportBand band;
    band.Kind = Kind;
    band.Name = BandKindName(Kind);
    return *Bands.insert(at, std::move(band));
}

bool TQsReportTemplate::LoadFromFile(const QString &FileName, QString &Error)
{
    QFile file(FileName);
    // The failures in this method return before the reader clears the template, so it still holds
    // its former content.
    if (!file.exists()) {
        Error = QStringLiteral("找不到报表模板文件“%1”。").arg(FileName);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("无法打开报表模板文件“%1”：%2").arg(FileName, file.errorString());
        return false;
    }
    // Tested before readAll, so an oversized file is not pulled into memory. A file of exactly the
    // limit is accepted.
    if (file.size() > QsMaxTemplateFileSize) {
        Error = QStringLiteral("报表模板文件“%1”过大，不是报表模板。").arg(FileName);
        return false;
    }
    return LoadFromData(file.readAll(), Error, FileName);
}

bool TQsReportTemplate::LoadFromData(const QByteArray &Data, QString &Error, const QString &FileName)
{
    // The file name serves the error message alone; nothing is opened here.
    TTemplateReader reader(Data, FileName);
    return reader.Read(*this, Error);
}

// Most optional attributes are left out when they have their default, and the reader fills them
// from the struct's initial values. Changing such a default would therefore change the meaning of
// files already saved.
QByteArray TQsReportTemplate::SaveToData() const
{
    using namespace QsTplXml;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(Root);
    w.writeAttribute(Version, QString::number(QsReportTemplateVersion));
    // Qualified because inside this class plain Page means the member, which hides the element
    // name.
    w.writeStartElement(QsTplXml::Page);
    w.writeAttribute(Paper, Page.Paper);
    // A known paper is stored by name alone, since the reader takes its size from kPapers.
    if (Page.Paper == u"Custom") {
        w.writeAttribute(Width, FormatMm(Page.WidthMm));
        w.writeAttribute(Height, FormatMm(Page.HeightMm));
    }
    w.writeAttribute(Orientation, Page.Orientation == TQsOrientation::Portrait ? QStringLiteral("portrait")
                                                                                : QStringLiteral("landscape"));
    w.writeAttribute(Left, FormatMm(Page.LeftMm));
    w.writeAttribute(Top, FormatMm(Page.TopMm));
    w.writeAttribute(Right, FormatMm(Page.RightMm));
    w.writeAttribute(Bottom, FormatMm(Page.BottomMm));
    // A false flag is left out, which relies on the flags being false by default in the structs.
    auto flag = [&](const QString &name, bool v) {
        if (v)
            w.writeAttribute(name, QStringLiteral("1"));
    };
    // A colour removed where the default is a real one is written as an empty value, which
    // ColorAttr reads as none. Alpha is written only when needed: opaque red is "#ff0000",
    // half-transparent red "#80ff0000".
    auto color = [&](const QString &name, const QColor &c, const QColor &deflt) {
        if (c != deflt)
            w.writeAttribute(name, c.isValid() ? c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) : QString());
    };
    // Written in list order; the reader refuses kinds that do not rise, so code that changes Bands
    // directly must keep them sorted.
    for (const TQsReportBand &b : Bands) {
        w.writeStartElement(Band);
        w.writeAttribute(Kind, BandKindName(b.Kind));
        if (!b.Name.isEmpty())
            w.writeAttribute(Name, WithoutLoneSurrogates(b.Name));
        if (!b.DataSet.isEmpty())
            w.writeAttribute(DataSet, WithoutLoneSurrogates(b.DataSet));
        w.writeAttribute(Height, FormatPx(b.Height));
        flag(StartNewPage, b.StartNewPage);
        flag(Reprint, b.ReprintOnNewPage);
        flag(PrintIfEmpty, b.PrintIfDetailEmpty);
        for (const TQsReportObject &o : b.Objects) {
            switch (o.Kind) {
            case TQsObjectKind::Text: {
                w.writeStartElement(Text);
                if (!o.Name.isEmpty())
                    w.writeAttribute(Name, WithoutLoneSurrogates(o.Name));
                w.writeAttribute(X, FormatPx(o.Rect.x()));
                w.writeAttribute(Y, FormatPx(o.Rect.y()));
                w.writeAttribute(W, FormatPx(o.Rect.width()));
                w.writeAttribute(H, FormatPx(o.Rect.height()));
                w.writeAttribute(Font, WithoutLoneSurrogates(o.FontName));
                w.writeAttribute(Size, FloatToStr(o.FontSize));
                flag(Bold, o.Bold);
                flag(Italic, o.Italic);
                flag(Underline, o.Underline);
                color(Color, o.Color, Qt::black);
                color(Background, o.Background, QColor());
                if (o.HAlign != TQsHAlign::Left)
                    w.writeAttribute(HAlign, o.HAlign == TQsHAlign::Center ? QStringLiteral("center") : QStringLiteral("right"));
                // Centre is the vertical default, unlike the horizontal one, which is left.
                if (o.VAlign != TQsVAlign::Center)
                    w.writeAttribute(VAlign, o.VAlign == TQsVAlign::Top ? QStringLiteral("top") : QStringLiteral("bottom"));
                flag(Wrap, o.WordWrap);
                if (o.Frame) {
                    QString f;
                    if (o.Frame & flLeft) f += QLatin1Char('l');
                    if (o.Frame & flTop) f += QLatin1Char('t');
                    if (o.Frame & flRight) f += QLatin1Char('r');
                    if (o.Frame & flBottom) f += QLatin1Char('b');
                    w.writeAttribute(Frame, f);
                }
                if (o.FrameWidth != 1)
                    w.writeAttribute(FrameWidth, FloatToStr(o.FrameWidth));
                if (!o.Format.isEmpty())
                    w.writeAttribute(Format, WithoutLoneSurrogates(o.Format));
                flag(HideZero, o.HideZero);
                flag(Collapse, o.CollapseIfEmpty);
                w.writeCharacters(WithoutLoneSurrogates(o.Text));
                w.writeEndElement();
                break;
            }
            case TQsObjectKind::Line:
                w.writeStartElement(Line);
                if (!o.Name.isEmpty())
                    w.writeAttribute(Name, WithoutLoneSurrogates(o.Name));
                w.writeAttribute(X1, FormatPx(o.Rect.left()));
                w.writeAttribute(Y1, FormatPx(o.Rect.top()));
                w.writeAttribute(X2, FormatPx(o.Rect.right()));
                w.writeAttribute(Y2, FormatPx(o.Rect.bottom()));
                // For lines and rectangles the pen width goes into "width"; for a text the same
                // field is "frameWidth", because there the box has its own w and h.
                if (o.FrameWidth != 1)
                    w.writeAttribute(Width, FloatToStr(o.FrameWidth));
                color(Color, o.Color, Qt::black);
                w.writeEndElement();
                break;
            case TQsObjectKind::Rect:
                w.writeStartElement(Rect);
                if (!o.Name.isEmpty())
                    w.writeAttribute(Name, WithoutLoneSurrogates(o.Name));
                w.writeAttribute(X, FormatPx(o.Rect.x()));
                w.writeAttribute(Y, FormatPx(o.Rect.y()));
                w.writeAttribute(W, FormatPx(o.Rect.width()));
                w.writeAttribute(H, FormatPx(o.Rect.height()));
                if (o.FrameWidth != 1)
                    w.writeAttribute(Width, FloatToStr(o.FrameWidth));
                color(Color, o.Color, Qt::black);
                color(Fill, o.Background, QColor());
                w.writeEndElement();
                break;
            case TQsObjectKind::Picture:
                w.writeStartElement(Picture);
                if (!o.Name.isEmpty())
                    w.writeAttribute(Name, WithoutLoneSurrogates(o.Name));
                w.writeAttribute(X, FormatPx(o.Rect.x()));
                w.writeAttribute(Y, FormatPx(o.Rect.y()));
                w.writeAttribute(W, FormatPx(o.Rect.width()));
                w.writeAttribute(H, FormatPx(o.Rect.height()));
                // The reader accepts just "png" and "jpeg", so a picture without a type is stopped
                // by the check in SaveToFile.
                w.writeAttribute(Type, o.ImageType);
                // toBase64 gives one unbroken line, as the strict decoding in ReadObject requires.
                w.writeCharacters(QString::fromLatin1(o.ImageData.toBase64()));
                w.writeEndElement();
                break;
            }
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool TQsReportTemplate::SaveToFile(const QString &FileName, QString &Error) const
{
    QString err;
    const QByteArray data = SaveToData();
    // What is written must read back: a file the loader refuses is never put in place.
    TQsReportTemplate check;
    // Reads into a separate template, so this one stays as it is. This also applies the reader's
    // limits to values set in memory: a band 30000 px high is above kMaxPx, and the save fails
    // before the target file is touched.
    if (!check.LoadFromData(data, err, FileName)) {
        Error = QStringLiteral("无法保存报表模板“%1”：写出的内容无法读回（%2）").arg(FileName, err);
        return false;
    }
    if (!SafeWriteFile(FileName, data, &err)) {
        Error = QStringLiteral("无法保存报表模板“%1”：%2").arg(FileName, err);
        return false;
    }
    return true;
}
