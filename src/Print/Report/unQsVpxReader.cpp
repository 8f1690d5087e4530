/*
 * Pulls the report payload through one forward-only XML parser and turns it back into a font table
 * and pages of display items, refusing it at the first value outside its bounds. ReadHead has to
 * run first, as it leaves the parser just behind the font table; ReadPages is then called until it
 * sets Done, which also checks the end of the stream. Each element is consumed to its end tag
 * before the next is asked for, and its attributes are copied into FAttrs first, where the typed
 * getters look them up. Errors pass through Fail, which keeps the first one found.
 */
#include "unQsVpxReader.h"

#include "unQsVpxDevices.h"
#include "unQsVpxFormat.h"

#include <QIODevice>

#include <cmath>


// Every element and attribute name of the report file's payload.
namespace QsVpxXml {
// The writer spells these names in literals of its own, so a name changed here must be changed
// there too, or written files no longer read.
const QString Root = QStringLiteral("vpx");
const QString Version = QStringLiteral("version");
const QString Fonts = QStringLiteral("fonts");
const QString F = QStringLiteral("f");
const QString Id = QStringLiteral("id");
const QString Name = QStringLiteral("name");
const QString Size = QStringLiteral("size");
const QString Style = QStringLiteral("style");
const QString Page = QStringLiteral("page");
const QString PW = QStringLiteral("w");
const QString PH = QStringLiteral("h");
const QString Paper = QStringLiteral("paper");
const QString Orient = QStringLiteral("orient");
const QString T = QStringLiteral("t");
const QString L = QStringLiteral("l");
const QString R = QStringLiteral("r");
const QString I = QStringLiteral("i");
const QString X = QStringLiteral("x");
const QString Y = QStringLiteral("y");
const QString W = QStringLiteral("w");
const QString H = QStringLiteral("h");
const QString X1 = QStringLiteral("x1");
const QString Y1 = QStringLiteral("y1");
const QString X2 = QStringLiteral("x2");
const QString Y2 = QStringLiteral("y2");
// Spelled like the element F, but this is a text item's attribute holding an index into the font
// table.
const QString Font = QStringLiteral("f");
const QString HA = QStringLiteral("ha");
const QString VA = QStringLiteral("va");
const QString Wrap = QStringLiteral("wrap");
const QString FC = QStringLiteral("fc");
const QString BG = QStringLiteral("bg");
const QString Frame = QStringLiteral("frame");
const QString FW = QStringLiteral("fw");
const QString LW = QStringLiteral("lw");
const QString C = QStringLiteral("c");
const QString Fill = QStringLiteral("fill");
const QString Type = QStringLiteral("type");
} // namespace QsVpxXml

double VpxParseNumber(QStringView Text, bool &Ok)
{
    const qsizetype n = Text.size();
    qsizetype i = 0;
    const bool negative = n > 0 && Text[0] == u'-';
    if (negative)
        ++i;
    qint64 whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = Text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // At most 15 digits keep whole below 2^53, so its double is exact, and keep decimals
            // within kPowers. A sixteenth digit stops the loop with i short of n, which sends the
            // text to the full conversion.
            if (++digits > 15)
                break;
            whole = whole * 10 + (c - u'0');
            if (point)
                ++decimals;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (i != n || digits == 0 || (point && decimals == 0))
        return Text.toDouble(&Ok);
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // "-12.5" arrives as whole 125 with one decimal: 125 / 10 is 12.5, and the sign is put back
    // below.
    const double v = double(whole) / kPowers[decimals];
    Ok = true;
    return negative ? -v : v;
}

int VpxParseInt(QStringView Text, bool &Ok)
{
    const qsizetype n = Text.size();
    // Nine digits reach 999999999 at most, which fits an int, so the loop needs no overflow test.
    if (n == 0 || n > 9)
        return Text.toInt(&Ok);
    int v = 0;
    for (const QChar c : Text) {
        if (c < u'0' || c > u'9')
            return Text.toInt(&Ok);
        v = v * 10 + (c.unicode() - u'0');
    }
    Ok = true;
    return v;
}

// Returns false in every case, so callers can return its result directly. Only the first call sets
// the detail: a general message from an outer method does not replace the precise one from an
// inner method. The stream's own state is asked before What is used, since a broken stream shows
// up in the parser as a mere XML error.
bool TQsVpxReader::Fail(const QString &What)
{
    if (FDetail.isEmpty()) {
        if (FStream && FStream->Changed())
            FDetail = QStringLiteral("文件在读取时被改动");
        else if (FStream && FStream->OverLimit())
            FDetail = QStringLiteral("第 %1 行：内容过长").arg(FXml.lineNumber());
        else if (FStream && FStream->Failed())
            FDetail = QStringLiteral("压缩数据无效或长度不符");
        else
            FDetail = QStringLiteral("第 %1 行：%2").arg(FXml.lineNumber()).arg(What);
    }
    return false;
}

// Called ahead of parser steps to tell the stream how much more it may hand out. QsVpxReadAhead is
// added because the parser takes its input in blocks, beyond the element it is on.
void TQsVpxReader::Allow(qint64 Bytes)
{
    if (FStream)
        FStream->AllowMore(Bytes + QsVpxReadAhead);
}

QStringView TQsVpxReader::Value(const QString &Name)
{
    if (FNextAttr < FAttrs.size() && FAttrs[FNextAttr].name() == Name)
        return FAttrs[FNextAttr++].value();
    // An attribute out of the expected order, or one left out before it, costs a search from the
    // start; the cursor then goes on behind the match.
    for (qsizetype i = 0; i < FAttrs.size(); ++i)
        if (FAttrs[i].name() == Name) {
            FNextAttr = i + 1;
            return FAttrs[i].value();
        }
    // A missing attribute gives a null view: the number getters refuse it, while Color with
    // AllowEmpty and the plain strings take it as empty.
    return QStringView();
}

// Needed once per element before any getter, which would otherwise answer from the element before.
// It also ends the life of views that Value gave out.
void TQsVpxReader::TakeAttributes()
{
    FAttrs = FXml.attributes();
    FNextAttr = 0;
}

bool TQsVpxReader::Num(const QString &Name, double &V, double Min, double Max)
{
    bool ok = false;
    V = VpxParseNumber(Value(Name), ok);
    if (!ok || !std::isfinite(V) || V < Min || V > Max)
        return Fail(QStringLiteral("属性 %1 无效").arg(Name));
    return true;
}

bool TQsVpxReader::Int(const QString &Name, int &V, int Min, int Max)
{
    bool ok = false;
    V = VpxParseInt(Value(Name), ok);
    if (!ok || V < Min || V > Max)
        return Fail(QStringLiteral("属性 %1 无效").arg(Name));
    return true;
}

// The form is "#" and eight hex digits, alpha first: "#ff0000ff" is opaque blue. The writer leaves
// a fully transparent background empty, which reads back as 0 where AllowEmpty is set.
bool TQsVpxReader::Color(const QString &Name, QRgb &C, bool AllowEmpty)
{
    const QStringView v = Value(Name);
    if (v.isEmpty() && AllowEmpty) {
        C = 0;
        return true;
    }
    bool ok = false;
    if (v.size() != 9 || v[0] != u'#')
        return Fail(QStringLiteral("属性 %1 无效").arg(Name));
    C = QRgb(v.mid(1).toUInt(&ok, 16));
    return ok || Fail(QStringLiteral("属性 %1 无效").arg(Name));
}

bool TQsVpxReader::Rect(QRectF &R)
{
    double x, y, w, h;
    if (!Num(QsVpxXml::X, x) || !Num(QsVpxXml::Y, y) || !Num(QsVpxXml::W, w, 0) || !Num(QsVpxXml::H, h, 0))
        return false;
    R = QRectF(x, y, w, h);
    return true;
}

bool TQsVpxReader::ReadHead(QList<TQsFontSpec> &Fonts)
{
    using namespace QsVpxXml;
    Allow(QsVpxElementBytes);
    if (!FXml.readNextStartElement() || FXml.name() != Root)
        return Fail(QStringLiteral("不是报表文件"));
    if (FXml.attributes().value(Version) != u"1")
        return Fail(QStringLiteral("版本不符"));
    // The qualified name is needed because the parameter Fonts hides the constant.
    if (!FXml.readNextStartElement() || FXml.name() != QsVpxXml::Fonts)
        return Fail(FXml.hasError() ? FXml.errorString() : QStringLiteral("缺少字体表"));
    return ReadFonts(Fonts);
}

// PagesSoFar is kept by the caller across calls, so the page limit holds for the whole payload.
// With 10 pages and MaxPages 10, the first call returns with Done still false; the next one adds
// nothing and sets it. After a failure the last page in Pages may be half filled.
bool TQsVpxReader::ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done)
{
    Done = false;
    for (int n = 0; n < MaxPages; ++n) {
        Allow(QsVpxElementBytes);
        // False means either the root's end tag or a parser error, so the two must be told apart
        // before the end is believed.
        if (!FXml.readNextStartElement()) {
            if (FXml.hasError())
                return Fail(FXml.errorString());
            Done = true;
            return ReadEnd();
        }
        if (FXml.name() != QsVpxXml::Page)
            return Fail(QStringLiteral("意外的元素 <%1>").arg(FXml.name().toString()));
        if (PagesSoFar >= QsVpxMaxPages)
            return Fail(QStringLiteral("页数过多"));
        Pages.emplace_back();
        ++PagesSoFar;
        if (!ReadPage(Pages.back(), FontCount))
            return false;
    }
    return true;
}

bool TQsVpxReader::ReadEnd()
{
    // Nothing may follow the root element.
    while (!FXml.atEnd() && !FXml.hasError()) {
        Allow(QsVpxElementBytes);
        if (FXml.readNext() == QXmlStreamReader::StartElement)
            return Fail(QStringLiteral("多余的元素"));
    }
    // The root element is already closed at this point, so running out of input here loses no
    // page.
    if (FXml.hasError() && FXml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return Fail(FXml.errorString());
    // The stream must have ended where the header said.
    if (FStream && !FStream->Complete()) {
        // The parser may stop before it has taken the stream's last bytes; draining them lets the
        // stream reach its end, and only then is Complete asked again.
        char rest[256];
        while (!FStream->atEnd() && FStream->read(rest, sizeof rest) > 0) {
        }
        if (!FStream->Complete())
            return Fail(QStringLiteral("压缩数据无效或长度不符"));
    }
    return true;
}

// Text can arrive in several chunks, and comments between them are skipped. On success the parser
// stands on the element's end tag, so callers must not skip the element again.
bool TQsVpxReader::ElementText(QString &Text, qsizetype Limit)
{
    Text.clear();
    while (!FXml.atEnd()) {
        switch (FXml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (Text.size() + FXml.text().size() > Limit)
                return Fail(QStringLiteral("文字过长"));
            Text += FXml.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::StartElement:
            return Fail(QStringLiteral("意外的元素 <%1>").arg(FXml.name().toString()));
        default:
            if (FXml.hasError())
                return Fail(FXml.errorString());
        }
    }
    return Fail(FXml.hasError() ? FXml.errorString() : QStringLiteral("文件不完整"));
}

bool TQsVpxReader::ReadFonts(QList<TQsFontSpec> &Fonts)
{
    using namespace QsVpxXml;
    // The comma operator renews the allowance before every pull, the one that meets the end tag
    // included.
    while ((Allow(QsVpxElementBytes), FXml.readNextStartElement())) {
        if (FXml.name() != F)
            return Fail(QStringLiteral("意外的元素 <%1>").arg(FXml.name().toString()));
        if (Fonts.size() >= QsVpxMaxFonts)
            return Fail(QStringLiteral("字体过多"));
        TakeAttributes();
        int id = 0, style = 0;
        TQsFontSpec font;
        // Ids must run 0, 1, 2 and so on, so that a text item's font number is an index into the
        // list; Fonts must therefore be empty on entry.
        if (!Int(Id, id, 0, QsVpxMaxFonts) || id != Fonts.size())
            return Fail(QStringLiteral("字体编号不连续"));
        if (!Num(Size, font.Size, 0.5, 1000) || !Int(Style, style, 0, 7))
            return false;
        font.Name = Value(Name).toString();
        font.Style = quint8(style);
        Fonts.append(font);
        FXml.skipCurrentElement();
    }
    return !FXml.hasError() || Fail(FXml.errorString());
}

bool TQsVpxReader::ReadPage(TQsPreparedPage &Page, int FontCount)
{
    using namespace QsVpxXml;
    TakeAttributes();
    int orient = 0;
    if (!Num(PW, Page.Width, 1) || !Num(PH, Page.Height, 1) || !Int(Orient, orient, 0, 1))
        return false;
    Page.Paper = Value(Paper).toString();
    Page.Orientation = quint8(orient);
    qint64 text = 0;
    qint64 images = 0;
    while ((Allow(QsVpxElementBytes), FXml.readNextStartElement())) {
        // The totals cover the items before this one, so an excess is noticed when the next
        // element starts.
        if (int(Page.Items.size()) >= QsVpxMaxItemsPerPage || text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
            return Fail(QStringLiteral("页面内容过多"));
        TakeAttributes();
        TQsDisplayItem it;
        const QStringView name = FXml.name();
        double pen = 0;
        if (name == T) {
            int f = 0, ha = 0, va = 0, wrap = 0, frame = 0;
            // With an empty font table the upper bound is -1, and every text item is refused.
            if (!Rect(it.Rect) || !Int(Font, f, 0, FontCount - 1) || !Int(HA, ha, 0, 2) || !Int(VA, va, 0, 2)
                || !Int(Wrap, wrap, 0, 1) || !Color(FC, it.Color, false) || !Color(BG, it.Background, true)
                || !Int(Frame, frame, 0, 15) || !Num(FW, pen, 0, 100))
                return false;
            VpxSetTextFields(it, f, ha, va, wrap, frame, pen);
            if (!ElementText(it.Text, QsVpxMaxTextLength))
                return false;
            text += it.Text.size();
        } else if (name == L) {
            double x1, y1, x2, y2;
            if (!Num(X1, x1) || !Num(Y1, y1) || !Num(X2, x2) || !Num(Y2, y2) || !Num(W, pen, 0, 100)
                || !Color(C, it.Color, false))
                return false;
            it.Kind = TQsItemKind::Line;
            // The corners are kept as given: a line from x 10 to x 4 has width -6, and the
            // writer's X + W gives 4 again.
            it.Rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
            it.PenWidth = float(pen);
            FXml.skipCurrentElement();
        } else if (name == R) {
            if (!Rect(it.Rect) || !Num(LW, pen, 0, 100) || !Color(C, it.Color, false) || !Color(Fill, it.Background, true))
                return false;
            it.Kind = TQsItemKind::Rect;
            it.PenWidth = float(pen);
            FXml.skipCurrentElement();
        } else if (name == I) {
            if (!Rect(it.Rect))
                return false;
            it.Kind = TQsItemKind::Image;
            // An image's Base64 outgrows the ordinary element allowance, so more is granted before
            // its content is read.
            Allow(QsVpxImageElementBytes);
            it.Text = Value(Type).toString();
            if (it.Text != u"png" && it.Text != u"jpeg")
                return Fail(QStringLiteral("图片类型无效"));
            QString b64;
            if (!ElementText(b64, (QsVpxMaxImageBytes + 2) / 3 * 4 + 1024))
                return false;
            // Decoding stops at a character outside the alphabet instead of skipping it, so
            // damaged data is not taken for a shorter image.
            auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return Fail(QStringLiteral("图片数据无效"));
            it.Data = *decoded;
            images += it.Data.size();
        } else
            return Fail(QStringLiteral("意外的元素 <%1>").arg(name.toString()));
        // skipCurrentElement returns nothing, so an error met while skipping shows only here,
        // before the item is kept.
        if (FXml.hasError())
            return Fail(FXml.errorString());
        Page.Items.push_back(std::move(it));
    }
    // The test in the loop never sees the last item's share, so the totals are checked once more.
    if (text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
        return Fail(QStringLiteral("页面内容过多"));
    return !FXml.hasError() || Fail(FXml.errorString());
}
