#include "unQsPreparedReport.h"

#include "unSafeWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cmath>
#include <cstring>

// Every element and attribute name of the report file's payload.
namespace QsVpxXml {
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

namespace {

const char kMagic[6] = {'Q', 'S', 'V', 'P', 'X', 0x1A};
constexpr int kHeaderSize = 11;
constexpr double kMaxCoord = 1e6;
constexpr int kMaxItemsPerPage = 1000000;

// ---- Writing ---------------------------------------------------------------------------

void AppendNumber(QByteArray &Out, double V)
{
    if (!std::isfinite(V))
        V = 0;
    qint64 cents = qint64(std::llround(V * 100));
    if (cents < 0) {
        Out.append('-');
        cents = -cents;
    }
    char buf[32];
    int n = 0;
    qint64 whole = cents / 100;
    do {
        buf[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n)
        Out.append(buf[--n]);
    const int frac = int(cents % 100);
    if (frac) {
        Out.append('.');
        Out.append(char('0' + frac / 10));
        if (frac % 10)
            Out.append(char('0' + frac % 10));
    }
}

void AppendInt(QByteArray &Out, qint64 V)
{
    Out.append(QByteArray::number(V));
}

void AppendColor(QByteArray &Out, QRgb C)
{
    static const char hex[] = "0123456789abcdef";
    Out.append('#');
    for (int shift = 28; shift >= 0; shift -= 4)
        Out.append(hex[(C >> shift) & 0xf]);
}

// Text escaped for XML; control characters that XML 1.0 cannot carry are left out, a
// carriage return is kept as a character reference.
void AppendEscaped(QByteArray &Out, const QString &Text, bool Attribute)
{
    const QByteArray utf8 = Text.toUtf8();
    for (char c : utf8) {
        switch (c) {
        case '&': Out.append("&amp;"); break;
        case '<': Out.append("&lt;"); break;
        case '>': Out.append("&gt;"); break;
        case '"':
            if (Attribute)
                Out.append("&quot;");
            else
                Out.append(c);
            break;
        case '\r': Out.append("&#13;"); break;
        case '\n':
            if (Attribute)
                Out.append("&#10;");
            else
                Out.append(c);
            break;
        case '\t':
            if (Attribute)
                Out.append("&#9;");
            else
                Out.append(c);
            break;
        default:
            if (uchar(c) >= 0x20 || (c & 0x80))
                Out.append(c);
        }
    }
}

void Attr(QByteArray &Out, const char *Name, double V)
{
    Out.append(' ');
    Out.append(Name);
    Out.append("=\"");
    AppendNumber(Out, V);
    Out.append('"');
}

void AttrInt(QByteArray &Out, const char *Name, qint64 V)
{
    Out.append(' ');
    Out.append(Name);
    Out.append("=\"");
    AppendInt(Out, V);
    Out.append('"');
}

void AttrColor(QByteArray &Out, const char *Name, QRgb C)
{
    Out.append(' ');
    Out.append(Name);
    Out.append("=\"");
    AppendColor(Out, C);
    Out.append('"');
}

void AttrText(QByteArray &Out, const char *Name, const QString &Text)
{
    Out.append(' ');
    Out.append(Name);
    Out.append("=\"");
    AppendEscaped(Out, Text, true);
    Out.append('"');
}

void AppendPage(QByteArray &Out, const TQsPreparedPage &P)
{
    Out.append("<page");
    Attr(Out, "w", P.Width);
    Attr(Out, "h", P.Height);
    AttrText(Out, "paper", P.Paper);
    AttrInt(Out, "orient", P.Orientation);
    Out.append(">\n");
    for (const TQsDisplayItem &it : P.Items) {
        switch (it.Kind) {
        case TQsItemKind::Text:
            Out.append("<t");
            Attr(Out, "x", it.Rect.x());
            Attr(Out, "y", it.Rect.y());
            Attr(Out, "w", it.Rect.width());
            Attr(Out, "h", it.Rect.height());
            AttrInt(Out, "f", it.Font);
            AttrInt(Out, "ha", it.HAlign);
            AttrInt(Out, "va", it.VAlign);
            AttrInt(Out, "wrap", it.Wrap ? 1 : 0);
            AttrColor(Out, "fc", it.Color);
            if (qAlpha(it.Background))
                AttrColor(Out, "bg", it.Background);
            else
                Out.append(" bg=\"\"");
            AttrInt(Out, "frame", it.Frame);
            Attr(Out, "fw", it.PenWidth);
            Out.append('>');
            AppendEscaped(Out, it.Text, false);
            Out.append("</t>\n");
            break;
        case TQsItemKind::Line:
            Out.append("<l");
            Attr(Out, "x1", it.Rect.left());
            Attr(Out, "y1", it.Rect.top());
            Attr(Out, "x2", it.Rect.right());
            Attr(Out, "y2", it.Rect.bottom());
            Attr(Out, "w", it.PenWidth);
            AttrColor(Out, "c", it.Color);
            Out.append("/>\n");
            break;
        case TQsItemKind::Rect:
            Out.append("<r");
            Attr(Out, "x", it.Rect.x());
            Attr(Out, "y", it.Rect.y());
            Attr(Out, "w", it.Rect.width());
            Attr(Out, "h", it.Rect.height());
            Attr(Out, "lw", it.PenWidth);
            AttrColor(Out, "c", it.Color);
            if (qAlpha(it.Background))
                AttrColor(Out, "fill", it.Background);
            else
                Out.append(" fill=\"\"");
            Out.append("/>\n");
            break;
        case TQsItemKind::Image:
            Out.append("<i");
            AttrText(Out, "type", it.Text);
            Attr(Out, "x", it.Rect.x());
            Attr(Out, "y", it.Rect.y());
            Attr(Out, "w", it.Rect.width());
            Attr(Out, "h", it.Rect.height());
            Out.append('>');
            Out.append(it.Data.toBase64());
            Out.append("</i>\n");
            break;
        }
    }
    Out.append("</page>\n");
}

QByteArray FontsXml(const QList<TQsFontSpec> &Fonts)
{
    QByteArray out("<vpx version=\"1\">\n<fonts>\n");
    for (int i = 0; i < Fonts.size(); ++i) {
        out.append("<f");
        AttrInt(out, "id", i);
        AttrText(out, "name", Fonts[i].Name);
        Attr(out, "size", Fonts[i].Size);
        AttrInt(out, "style", Fonts[i].Style);
        out.append("/>\n");
    }
    out.append("</fonts>\n");
    return out;
}

// Deflates pieces of the payload straight into the file.
class TDeflater
{
public:
    explicit TDeflater(QIODevice &Out) : FOut(Out)
    {
        std::memset(&FZ, 0, sizeof FZ);
        FOk = deflateInit(&FZ, 6) == Z_OK;
        FBuffer.resize(256 * 1024);
    }
    ~TDeflater() { deflateEnd(&FZ); }

    bool Add(const QByteArray &Data) { return Run(Data, Z_NO_FLUSH); }
    bool Finish() { return Run(QByteArray(), Z_FINISH); }
    quint64 Total() const { return FTotal; }
    bool Ok() const { return FOk; }

private:
    bool Run(const QByteArray &Data, int Flush)
    {
        if (!FOk)
            return false;
        FTotal += quint64(Data.size());
        FZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.constData()));
        FZ.avail_in = uInt(Data.size());
        int rc = Z_OK;
        do {
            FZ.next_out = reinterpret_cast<Bytef *>(FBuffer.data());
            FZ.avail_out = uInt(FBuffer.size());
            rc = deflate(&FZ, Flush);
            if (rc == Z_STREAM_ERROR)
                return FOk = false;
            const qint64 have = FBuffer.size() - qint64(FZ.avail_out);
            if (have && FOut.write(FBuffer.constData(), have) != have)
                return FOk = false;
        } while (FZ.avail_out == 0 || (Flush == Z_FINISH && rc != Z_STREAM_END));
        return true;
    }

    QIODevice &FOut;
    z_stream FZ;
    QByteArray FBuffer;
    quint64 FTotal = 0;
    bool FOk = false;
};

// ---- Reading ---------------------------------------------------------------------------

bool Inflate(const QByteArray &Data, QByteArray &Out)
{
    const uchar *p = reinterpret_cast<const uchar *>(Data.constData());
    const quint32 claimed = quint32(p[7]) | quint32(p[8]) << 8 | quint32(p[9]) << 16 | quint32(p[10]) << 24;
    const qint64 compressed = Data.size() - kHeaderSize;
    // zlib cannot expand more than about 1032 to 1: a larger claim is a lie.
    if (claimed == 0 || claimed > QsVpxMaxPayload || qint64(claimed) > compressed * 1032 + 1024)
        return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    // Grown as the output arrives, never beyond the claim.
    Out.resize(qMin<qint64>(claimed, qMax<qint64>(compressed * 4, 64 * 1024)));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.constData()) + kHeaderSize);
    z.avail_in = uInt(compressed);
    qint64 produced = 0;
    int rc = Z_OK;
    while (true) {
        if (produced == Out.size()) {
            if (Out.size() >= qint64(claimed)) {
                // Full: the stream must end here, with no more output.
                char probe;
                z.next_out = reinterpret_cast<Bytef *>(&probe);
                z.avail_out = 1;
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_STREAM_END || z.avail_out == 0)
                    rc = Z_DATA_ERROR;
                break;
            }
            Out.resize(qMin<qint64>(claimed, Out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef *>(Out.data() + produced);
        z.avail_out = uInt(Out.size() - produced);
        rc = inflate(&z, Z_NO_FLUSH);
        produced = Out.size() - qint64(z.avail_out);
        if (rc == Z_STREAM_END || (rc != Z_OK))
            break;
        if (z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_DATA_ERROR; // truncated
            break;
        }
    }
    const bool trailing = z.avail_in != 0;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || trailing || produced != qint64(claimed))
        return false;
    Out.resize(produced);
    return true;
}

class TVpxReader
{
public:
    explicit TVpxReader(const QByteArray &Xml) : FXml(Xml) {}

    bool Read(std::vector<TQsPreparedPage> &Pages, QList<TQsFontSpec> &Fonts, QString &Detail);

private:
    bool Fail(const QString &What)
    {
        if (FDetail.isEmpty())
            FDetail = QStringLiteral("第 %1 行：%2").arg(FXml.lineNumber()).arg(What);
        return false;
    }
    bool Num(const QString &Name, double &V, double Min = -kMaxCoord, double Max = kMaxCoord)
    {
        bool ok = false;
        V = FAttrs.value(Name).toDouble(&ok);
        if (!ok || !std::isfinite(V) || V < Min || V > Max)
            return Fail(QStringLiteral("属性 %1 无效").arg(Name));
        return true;
    }
    bool Int(const QString &Name, int &V, int Min, int Max)
    {
        bool ok = false;
        V = FAttrs.value(Name).toInt(&ok);
        if (!ok || V < Min || V > Max)
            return Fail(QStringLiteral("属性 %1 无效").arg(Name));
        return true;
    }
    bool Color(const QString &Name, QRgb &C, bool AllowEmpty)
    {
        const QStringView v = FAttrs.value(Name);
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
    bool Rect(QRectF &R)
    {
        double x, y, w, h;
        if (!Num(QsVpxXml::X, x) || !Num(QsVpxXml::Y, y) || !Num(QsVpxXml::W, w, 0) || !Num(QsVpxXml::H, h, 0))
            return false;
        R = QRectF(x, y, w, h);
        return true;
    }
    bool ReadFonts(QList<TQsFontSpec> &Fonts);
    bool ReadPage(TQsPreparedPage &Page, int FontCount);

    QXmlStreamReader FXml;
    QXmlStreamAttributes FAttrs;
    QString FDetail;
};

bool TVpxReader::Read(std::vector<TQsPreparedPage> &Pages, QList<TQsFontSpec> &Fonts, QString &Detail)
{
    using namespace QsVpxXml;
    if (!FXml.readNextStartElement() || FXml.name() != Root) {
        Fail(QStringLiteral("不是报表文件"));
    } else if (FXml.attributes().value(Version) != u"1") {
        Fail(QStringLiteral("版本不符"));
    } else {
        bool fontsSeen = false;
        while (FDetail.isEmpty() && FXml.readNextStartElement()) {
            if (FXml.name() == QsVpxXml::Fonts && !fontsSeen && Pages.empty()) {
                fontsSeen = true;
                ReadFonts(Fonts);
            } else if (FXml.name() == QsVpxXml::Page && fontsSeen) {
                if (int(Pages.size()) >= QsVpxMaxPages) {
                    Fail(QStringLiteral("页数过多"));
                    break;
                }
                Pages.emplace_back();
                ReadPage(Pages.back(), int(Fonts.size()));
            } else
                Fail(QStringLiteral("意外的元素 <%1>").arg(FXml.name().toString()));
        }
        if (FDetail.isEmpty() && !fontsSeen)
            Fail(QStringLiteral("缺少字体表"));
    }
    if (FDetail.isEmpty() && FXml.hasError())
        Fail(FXml.errorString());
    if (FDetail.isEmpty()) {
        // Nothing may follow the root element.
        while (!FXml.atEnd() && !FXml.hasError())
            if (FXml.readNext() == QXmlStreamReader::StartElement)
                Fail(QStringLiteral("多余的元素"));
        if (FDetail.isEmpty() && FXml.hasError() && FXml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            Fail(FXml.errorString());
    }
    Detail = FDetail;
    return FDetail.isEmpty();
}

bool TVpxReader::ReadFonts(QList<TQsFontSpec> &Fonts)
{
    using namespace QsVpxXml;
    while (FXml.readNextStartElement()) {
        if (FXml.name() != F)
            return Fail(QStringLiteral("意外的元素 <%1>").arg(FXml.name().toString()));
        if (Fonts.size() >= QsVpxMaxFonts)
            return Fail(QStringLiteral("字体过多"));
        FAttrs = FXml.attributes();
        int id = 0, style = 0;
        TQsFontSpec font;
        if (!Int(Id, id, 0, QsVpxMaxFonts) || id != Fonts.size())
            return Fail(QStringLiteral("字体编号不连续"));
        if (!Num(Size, font.Size, 0.5, 1000) || !Int(Style, style, 0, 7))
            return false;
        font.Name = FAttrs.value(Name).toString();
        font.Style = quint8(style);
        Fonts.append(font);
        FXml.skipCurrentElement();
    }
    return !FXml.hasError() || Fail(FXml.errorString());
}

bool TVpxReader::ReadPage(TQsPreparedPage &Page, int FontCount)
{
    using namespace QsVpxXml;
    FAttrs = FXml.attributes();
    int orient = 0;
    if (!Num(PW, Page.Width, 1) || !Num(PH, Page.Height, 1) || !Int(Orient, orient, 0, 1))
        return false;
    Page.Paper = FAttrs.value(Paper).toString();
    Page.Orientation = quint8(orient);
    while (FXml.readNextStartElement()) {
        if (int(Page.Items.size()) >= kMaxItemsPerPage)
            return Fail(QStringLiteral("页面内容过多"));
        FAttrs = FXml.attributes();
        TQsDisplayItem it;
        const QStringView name = FXml.name();
        double pen = 0;
        if (name == T) {
            int f = 0, ha = 0, va = 0, wrap = 0, frame = 0;
            if (!Rect(it.Rect) || !Int(Font, f, 0, FontCount - 1) || !Int(HA, ha, 0, 2) || !Int(VA, va, 0, 2)
                || !Int(Wrap, wrap, 0, 1) || !Color(FC, it.Color, false) || !Color(BG, it.Background, true)
                || !Int(Frame, frame, 0, 15) || !Num(FW, pen, 0, 100))
                return false;
            it.Kind = TQsItemKind::Text;
            it.Font = f;
            it.HAlign = quint8(ha);
            it.VAlign = quint8(va);
            it.Wrap = wrap;
            it.Frame = quint8(frame);
            it.PenWidth = float(pen);
            it.Text = FXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        } else if (name == L) {
            double x1, y1, x2, y2;
            if (!Num(X1, x1) || !Num(Y1, y1) || !Num(X2, x2) || !Num(Y2, y2) || !Num(W, pen, 0, 100)
                || !Color(C, it.Color, false))
                return false;
            it.Kind = TQsItemKind::Line;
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
            it.Text = FAttrs.value(Type).toString();
            if (it.Text != u"png" && it.Text != u"jpeg")
                return Fail(QStringLiteral("图片类型无效"));
            const QString b64 = FXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return Fail(QStringLiteral("图片数据无效"));
            it.Data = *decoded;
        } else
            return Fail(QStringLiteral("意外的元素 <%1>").arg(name.toString()));
        if (FXml.hasError())
            return Fail(FXml.errorString());
        Page.Items.push_back(std::move(it));
    }
    return !FXml.hasError() || Fail(FXml.errorString());
}

QString FontKey(const TQsFontSpec &F)
{
    return F.Name + QLatin1Char('\x1f') + QString::number(F.Size) + QLatin1Char('\x1f') + QString::number(F.Style);
}

} // namespace

QString VpxDamagedMessage(const QString &FileName)
{
    return QStringLiteral("报表文件“%1”已损坏或不是本程序的报表文件，无法打开。").arg(QFileInfo(FileName).fileName());
}

void TQsPreparedReport::Clear()
{
    FPages.clear();
    FFonts.clear();
    FFontIndex.clear();
}

TQsPreparedPage &TQsPreparedReport::AddPage(double Width, double Height, const QString &Paper, quint8 Orientation)
{
    TQsPreparedPage &p = FPages.emplace_back();
    p.Width = Width;
    p.Height = Height;
    p.Paper = Paper;
    p.Orientation = Orientation;
    return p;
}

int TQsPreparedReport::FontIndex(const TQsFontSpec &Font)
{
    const QString key = FontKey(Font);
    auto it = FFontIndex.constFind(key);
    if (it != FFontIndex.constEnd())
        return *it;
    FFonts.append(Font);
    FFontIndex.insert(key, int(FFonts.size()) - 1);
    return int(FFonts.size()) - 1;
}

QString TQsPreparedReport::PageText(int Index) const
{
    QString text;
    if (Index < 0 || Index >= PageCount())
        return text;
    for (const TQsDisplayItem &it : FPages[size_t(Index)].Items)
        if (it.Kind == TQsItemKind::Text) {
            text += it.Text;
            text += QLatin1Char('\n');
        }
    return text;
}

QByteArray TQsPreparedReport::ToXml() const
{
    QByteArray out = FontsXml(FFonts);
    for (const TQsPreparedPage &p : FPages)
        AppendPage(out, p);
    out.append("</vpx>\n");
    return out;
}

bool TQsPreparedReport::WriteTo(QIODevice &Out, QString &Error) const
{
    QByteArray header(kMagic, 6);
    header.append(char(QsVpxVersion));
    header.append(4, '\0');
    const qint64 start = Out.pos();
    if (Out.write(header) != header.size()) {
        Error = Out.errorString();
        return false;
    }
    TDeflater z(Out);
    bool ok = z.Add(FontsXml(FFonts));
    QByteArray chunk;
    for (size_t i = 0; ok && i < FPages.size(); ++i) {
        AppendPage(chunk, FPages[i]);
        if (chunk.size() > 1024 * 1024 || i + 1 == FPages.size()) {
            ok = z.Add(chunk);
            chunk.clear();
        }
    }
    ok = ok && z.Add(QByteArray("</vpx>\n")) && z.Finish();
    if (!ok) {
        Error = Out.errorString().isEmpty() ? QStringLiteral("压缩失败") : Out.errorString();
        return false;
    }
    if (z.Total() > QsVpxMaxPayload) {
        Error = QStringLiteral("报表过大，无法保存为报表文件。");
        return false;
    }
    const quint32 len = quint32(z.Total());
    const char lenBytes[4] = {char(len & 0xff), char(len >> 8 & 0xff), char(len >> 16 & 0xff), char(len >> 24 & 0xff)};
    const qint64 end = Out.pos();
    if (!Out.seek(start + 7) || Out.write(lenBytes, 4) != 4 || !Out.seek(end)) {
        Error = Out.errorString();
        return false;
    }
    return true;
}

QByteArray TQsPreparedReport::SaveToData() const
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QString error;
    WriteTo(buffer, error);
    return buffer.data();
}

bool TQsPreparedReport::SaveToFile(const QString &FileName, QString &Error, bool OverwriteReadOnly) const
{
    TSafeFileWriter writer(FileName, {.OverwriteReadOnly = OverwriteReadOnly});
    QString err;
    if (!writer.Open() || !WriteTo(*writer.Device(), err) || !writer.Commit()) {
        if (err.isEmpty())
            err = writer.ErrorString();
        writer.Abort();
        Error = QStringLiteral("无法保存报表文件“%1”：%2").arg(FileName, err);
        return false;
    }
    return true;
}

bool TQsPreparedReport::LoadFromData(const QByteArray &Data, QString &Error)
{
    Clear();
    if (Data.size() < kHeaderSize || std::memcmp(Data.constData(), kMagic, 6) != 0
        || quint8(Data[6]) != QsVpxVersion) {
        Error = QStringLiteral("文件头不符");
        return false;
    }
    QByteArray xml;
    if (!Inflate(Data, xml)) {
        Error = QStringLiteral("压缩数据无效或长度不符");
        return false;
    }
    return FromXml(xml, Error);
}

bool TQsPreparedReport::FromXml(const QByteArray &Xml, QString &Error)
{
    Clear();
    TVpxReader reader(Xml);
    QString detail;
    if (!reader.Read(FPages, FFonts, detail)) {
        Clear();
        Error = detail;
        return false;
    }
    for (int i = 0; i < FFonts.size(); ++i)
        FFontIndex.insert(FontKey(FFonts[i]), i);
    return true;
}

bool TQsPreparedReport::LoadFromFile(const QString &FileName, QString &Error)
{
    Clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("无法打开报表文件“%1”：%2").arg(FileName, file.errorString());
        return false;
    }
    // The compressed part can never be larger than what it claims to hold, plus zlib's own
    // overhead.
    if (file.size() > qint64(QsVpxMaxPayload) + 1024 * 1024) {
        Error = VpxDamagedMessage(FileName);
        return false;
    }
    QString detail;
    if (!LoadFromData(file.readAll(), detail)) {
        Error = VpxDamagedMessage(FileName) + QStringLiteral("（%1）").arg(detail);
        return false;
    }
    return true;
}
