#include "unQsPdfWriter.h"

#include "unQsFontTables.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPainterPathStroker>
#include <QPen>
#include <QStringList>
#include <QRawFont>
#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The objects every file has, in this order; the rest are numbered as they are written.
enum : int {
    InfoObject = 1,
    CatalogObject,
    PagesObject,
    GraphicsStateObject,
    PatternSpaceObject,
    ResourcesObject,
    FirstFreeObject
};

constexpr double PageScale = 3;        // page pixels (96 dpi) to device pixels (288 dpi)
constexpr double DeviceToPoints = 0.25; // 72 / 288

// A content stream or an object being made: appends without checks beyond growing.
class TBytes
{
public:
    void Reserve(size_t N) { FData.reserve(N); }
    void Clear() { FData.clear(); }
    const char *Data() const { return FData.data(); }
    size_t Size() const { return FData.size(); }
    TBytes &Add(const char *S, size_t N)
    {
        FData.append(S, N);
        return *this;
    }
    template <size_t N>
    TBytes &operator<<(const char (&S)[N])
    {
        return Add(S, N - 1);
    }
    TBytes &operator<<(const QByteArray &S) { return Add(S.constData(), size_t(S.size())); }
    TBytes &operator<<(const std::string &S) { return Add(S.data(), S.size()); }
    TBytes &operator<<(char C)
    {
        FData.push_back(C);
        return *this;
    }
    // A number and the blank after it, as the page streams write numbers.
    TBytes &Real(double V)
    {
        char buf[32];
        return Add(buf, size_t(TQsPdfWriter::FormatReal(V, buf) - buf));
    }
    TBytes &Int(long long V)
    {
        char buf[24];
        char *end = IntDigits(V, buf);
        *end++ = ' ';
        return Add(buf, size_t(end - buf));
    }
    // A whole number with no blank after it.
    TBytes &Plain(long long V)
    {
        char buf[24];
        return Add(buf, size_t(IntDigits(V, buf) - buf));
    }
    // Outline's segments (each point scaled by Scale, then moved by Offset) as path operators;
    // Close closes each subpath but the last before the next begins.
    TBytes &Path(const QPainterPath &Outline, double Scale, const QPointF &Offset, bool Close)
    {
        for (int i = 0; i < Outline.elementCount(); ++i) {
            const QPainterPath::Element e = Outline.elementAt(i);
            const auto point = [&](const QPainterPath::Element &P) -> TBytes & {
                return Real(P.x * Scale + Offset.x()).Real(P.y * Scale + Offset.y());
            };
            if (e.type == QPainterPath::MoveToElement) {
                if (Close && i > 0)
                    *this << "h\n";
                point(e) << "m\n";
            } else if (e.type == QPainterPath::LineToElement) {
                point(e) << "l\n";
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < Outline.elementCount()) {
                point(e);
                point(Outline.elementAt(i + 1));
                point(Outline.elementAt(i + 2)) << "c\n";
                i += 2;
            }
        }
        return *this;
    }
    TBytes &Hex4(unsigned V)
    {
        static const char digits[] = "0123456789ABCDEF";
        const char buf[4] = {digits[(V >> 12) & 15], digits[(V >> 8) & 15], digits[(V >> 4) & 15], digits[V & 15]};
        return Add(buf, 4);
    }
    static char *IntDigits(long long V, char *Out) { return std::to_chars(Out, Out + 21, V).ptr; }

private:
    std::string FData;
};

// Colour components as a painter's colour gives them (16 bits a channel, as float).
double Channel(int V8)
{
    return double(float(V8 * 257) / float(65535));
}

// Fixed-point positions of 1/64 pixel, as text lines place their glyphs.
int ToFixed(double V)
{
    return int(V * 64.0);
}

using QsFontTable::S16;
using QsFontTable::U16;
using QsFontTable::U32;

// A font face as embedded: its tables are read when the file ends.
struct TFace
{
    QRawFont Raw;
    int Name = 0; // "/F<Name>" in the resources
    int UnitsPerEm = 1000;
    bool HasOutlines = false; // TrueType outlines to embed; otherwise glyphs are drawn as paths
    // The glyphs in the file's font are numbered as they are first drawn (0 is the face's
    // glyph 0), as a PDF device numbers them: Number by the face's glyph (0: not drawn yet),
    // Glyphs by number.
    std::vector<quint16> Number;
    std::vector<quint32> Glyphs{0};
    QByteArray Key;

    quint16 NumberOf(quint32 Glyph)
    {
        if (Glyph == 0 || Glyph >= Number.size())
            return 0; // a glyph the face has not: its glyph 0
        quint16 &n = Number[Glyph];
        if (!n && Glyphs.size() < 0xFFFF) {
            n = quint16(Glyphs.size());
            Glyphs.push_back(Glyph);
        }
        return n;
    }
};

// A font engine met in the glyph runs: a face at a size, with the boldness or slant the
// face lacks made up the way the painter's device makes it up.
struct TEngine
{
    QRawFont Raw;
    TFace *Face = nullptr;
    double Size = 0;
    double LineThickness = 0;
    double UnderlinePosition = 0;
    double Descent = 0;
    bool Bold = false;
    bool Italic = false;
};

} // namespace

char *TQsPdfWriter::FormatReal(double V, char *Out)
{
    if (!std::isfinite(V) || std::abs(V) > double(std::numeric_limits<quint32>::max())) {
        *Out++ = '0';
        *Out++ = ' ';
        return Out;
    }
    if (V < 0) {
        *Out++ = '-';
        V = -V;
    }
    double whole;
    const double frac = std::modf(V, &whole);
    quint32 ival = quint32(whole);
    int ifrac = int(frac * 1000000000);
    if (ifrac == 1000000000) {
        ++ival;
        ifrac = 0;
    }
    char digits[16];
    int n = 0;
    while (ival) {
        digits[n++] = char('0' + ival % 10);
        ival /= 10;
    }
    int fact = 100000000;
    if (n == 0) {
        *Out++ = '0';
    } else {
        while (n) {
            *Out++ = digits[--n];
            fact /= 10;
            ifrac /= 10;
        }
    }
    if (ifrac) {
        *Out++ = '.';
        while (fact) {
            *Out++ = char('0' + (ifrac / fact) % 10);
            fact /= 10;
        }
    }
    *Out++ = ' ';
    return Out;
}

struct TQsPdfWriter::TImpl
{
    TOut Out;
    bool Failed = false;
    quint64 Pos = 0;
    std::vector<quint64> Offsets; // by object number; 0: not written
    int NextObject = FirstFreeObject;
    std::vector<int> Pages;
    TBytes Buffer; // bytes on their way out
    TBytes Content;
    TBytes Object;
    libdeflate_compressor *Compressor = nullptr;
    std::vector<unsigned char> Packed;

    // The page being drawn.
    bool InPage = false;
    int PageWidth = 0, PageHeight = 0;
    bool PageSpace = false; // the stream is scaled to page pixels (else device pixels)
    bool FillKnown = false;
    QRgb Fill = 0;
    bool StrokeKnown = false;
    QRgb Stroke = 0;
    float StrokeWidth = 0;
    int StrokeCap = 2;

    // What a painter on the device would have: its pen, and whether the device has been
    // told of a pen yet (until then it strokes by filling the pen's outline).
    QRgb Pen = 0xff000000;
    float PenWidth = 1;
    bool PenTold = false;

    std::vector<std::unique_ptr<TFace>> Faces;
    std::vector<std::unique_ptr<TEngine>> Engines;
    TEngine *LastEngine = nullptr;
    QHash<QByteArray, int> Images; // picture bytes -> object
    std::vector<int> ImageObjects;
    QHash<int, int> Alphas; // fill alpha -> graphics state object
    int FaceNames = 0;

    // ---- output
    void Write(const char *Data, size_t Size)
    {
        if (Failed)
            return;
        Pos += Size;
        if (Size >= (1u << 16)) {
            Flush();
            if (!Failed && !Out(Data, Size))
                Failed = true;
            return;
        }
        Buffer.Add(Data, Size);
        if (Buffer.Size() >= (1u << 18))
            Flush();
    }
    void Write(const TBytes &B) { Write(B.Data(), B.Size()); }
    void Flush()
    {
        if (!Failed && Buffer.Size() && !Out(Buffer.Data(), Buffer.Size()))
            Failed = true;
        Buffer.Clear();
    }
    int NewObject() { return NextObject++; }
    void StartObject(int Number)
    {
        if (size_t(Number) >= Offsets.size())
            Offsets.resize(size_t(Number) + 1, 0);
        Offsets[size_t(Number)] = Pos;
        Object.Clear();
        Object.Int(Number) << "0 obj\n";
        Write(Object);
    }
    void WriteObject(int Number, const TBytes &Body)
    {
        StartObject(Number);
        Write(Body);
        Write("endobj\n", 7);
    }
    // Deflated at libdeflate's fastest level, one compressor for the whole file.
    const std::vector<unsigned char> &Deflate(const char *Data, size_t Size)
    {
        if (!Compressor)
            Compressor = libdeflate_alloc_compressor(1);
        Packed.resize(libdeflate_zlib_compress_bound(Compressor, Size));
        const size_t made = Compressor ? libdeflate_zlib_compress(Compressor, Data, Size, Packed.data(), Packed.size()) : 0;
        if (made == 0)
            Failed = true;
        Packed.resize(made);
        return Packed;
    }
    // A stream object: Dict holds the entries before /Length.
    void WriteStream(int Number, const QByteArray &Dict, const char *Data, size_t Size, bool Pack)
    {
        StartObject(Number);
        const char *body = Data;
        size_t length = Size;
        if (Pack) {
            const std::vector<unsigned char> &packed = Deflate(Data, Size);
            body = reinterpret_cast<const char *>(packed.data());
            length = packed.size();
        }
        TBytes head;
        head << "<<\n" << Dict;
        if (Pack)
            head << "/Filter /FlateDecode\n";
        head << "/Length ";
        head.Plain((long long)length) << "\n>>\nstream\n";
        Write(head);
        Write(body, length);
        Write("\nendstream\nendobj\n", 18);
    }

    // ---- content state
    void ToPageSpace()
    {
        if (PageSpace)
            return;
        Content << "q\n3 0 0 3 0 0 cm\n";
        PageSpace = true;
    }
    void ToDeviceSpace()
    {
        if (!PageSpace)
            return;
        Content << "Q\n";
        PageSpace = false;
        FillKnown = StrokeKnown = false;
    }
    void RgbOf(QRgb C)
    {
        Content.Real(Channel(qRed(C))).Real(Channel(qGreen(C))).Real(Channel(qBlue(C)));
    }
    void SetFill(QRgb C)
    {
        if (FillKnown && Fill == C)
            return;
        Content << "/CSp cs ";
        RgbOf(C);
        Content << "scn\n/GSa gs\n";
        FillKnown = true;
        Fill = C;
    }
    void SetStroke(QRgb C, float W, int Cap)
    {
        if (StrokeKnown && Stroke == C && StrokeWidth == W && StrokeCap == Cap)
            return;
        RgbOf(C);
        Content << "SCN\n";
        Content.Real(W) << "w ";
        Content.Int(Cap) << "J 2 j []0  d\n";
        StrokeKnown = true;
        Stroke = C;
        StrokeWidth = W;
        StrokeCap = Cap;
    }
    bool SimplePen() const { return PenTold && qAlpha(Pen) == 255; }
    // The pen's outline filled, in device pixels, as the device strokes before it knows its pen.
    void FillOutline(const QPainterPath &Path, float Width, Qt::PenCapStyle Cap)
    {
        QPen pen(QColor::fromRgba(Pen));
        pen.setWidthF(Width);
        pen.setCapStyle(Cap);
        QPainterPathStroker stroker(pen);
        const QPainterPath outline = stroker.createStroke(Path);
        ToDeviceSpace();
        Content << "q\n";
        FillKnown = false;
        SetFill(Pen);
        Content.Path(outline, PageScale, QPointF(), true);
        Content << "h f\nQ\n";
        FillKnown = StrokeKnown = false;
    }

    TEngine &EngineOf(const QRawFont &Raw);
    TFace &FaceOf(const QRawFont &Raw);
    int ImageObject(const QImage &Image, const QByteArray &Key);
    int AlphaState(int Alpha);
    void WriteFace(TFace &Face, std::vector<int> &FontObjects);
};

TQsPdfWriter::TQsPdfWriter(TOut Out, const QString &Creator) : F(std::make_unique<TImpl>())
{
    F->Out = std::move(Out);
    F->Content.Reserve(1 << 20);
    F->Buffer.Reserve(1 << 19);
    const auto text = [](const QString &S) {
        // A text string: UTF-16 with its byte order mark, parentheses and backslashes escaped.
        QByteArray out("(");
        if (!S.isEmpty()) {
            out += "\xfe\xff";
            for (QChar c : S) {
                const char part[2] = {char(c.unicode() >> 8), char(c.unicode() & 0xff)};
                for (char p : part) {
                    if (p == '(' || p == ')' || p == '\\')
                        out += '\\';
                    out += p;
                }
            }
        }
        out += ')';
        return out;
    };
    const char header[] = "%PDF-1.4\n%\303\242\303\243\n";
    F->Write(header, sizeof header - 1);
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray date = now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const int offset = now.offsetFromUtc();
    if (offset == 0)
        date += 'Z';
    else
        date += QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', std::abs(offset) / 3600, std::abs(offset) / 60 % 60).toLatin1();
    TBytes info;
    info << "<<\n/Title ()\n/Creator " << text(Creator) << "\n/Producer " << text(QStringLiteral("Qt " QT_VERSION_STR))
         << "\n/CreationDate (D:" << date << ")\n>>\n";
    F->WriteObject(InfoObject, info);
    TBytes catalog;
    catalog << "<<\n/Type /Catalog\n/Pages 3 0 R\n>>\n";
    F->WriteObject(CatalogObject, catalog);
    TBytes state;
    state << "<<\n/Type /ExtGState\n/SA true\n/SM 0.02\n/ca 1.0\n/CA 1.0\n/AIS false\n/SMask /None>>\n";
    F->WriteObject(GraphicsStateObject, state);
    TBytes pattern;
    pattern << "[/Pattern /DeviceRGB]\n";
    F->WriteObject(PatternSpaceObject, pattern);
}

TQsPdfWriter::~TQsPdfWriter()
{
    if (F->Compressor)
        libdeflate_free_compressor(F->Compressor);
}

bool TQsPdfWriter::Failed() const
{
    return F->Failed;
}

void TQsPdfWriter::StartPage(int WidthPt, int HeightPt)
{
    if (F->InPage)
        EndPage();
    F->InPage = true;
    F->PageWidth = WidthPt;
    F->PageHeight = HeightPt;
    F->Content.Clear();
    F->Content << "/GSa gs /CSp cs /CSp CS\n";
    F->Content.Real(DeviceToPoints) << "0 0 ";
    F->Content.Real(-DeviceToPoints) << "0 ";
    F->Content.Real(HeightPt) << "cm\n";
    F->PageSpace = false;
    F->FillKnown = F->StrokeKnown = false;
    F->ToPageSpace();
}

bool TQsPdfWriter::EndPage()
{
    if (!F->InPage)
        return !F->Failed;
    F->InPage = false;
    F->ToDeviceSpace();
    // The painter's state saved at the page's start comes back, its pen with it.
    if (F->Pen != 0xff000000 || F->PenWidth != 1) {
        F->Pen = 0xff000000;
        F->PenWidth = 1;
        F->PenTold = true;
    }
    const int page = F->NewObject();
    const int content = F->NewObject();
    F->Pages.push_back(page);
    TBytes body;
    body << "<<\n/Type /Page\n/Parent 3 0 R\n/Contents ";
    body.Int(content) << "0 R\n/Resources 6 0 R\n/MediaBox [0 0 ";
    body << QByteArray::number(double(F->PageWidth), 'f') << ' ' << QByteArray::number(double(F->PageHeight), 'f') << "]\n>>\n";
    F->WriteObject(page, body);
    F->WriteStream(content, QByteArray(), F->Content.Data(), F->Content.Size(), true);
    F->Content.Clear();
    return !F->Failed;
}

void TQsPdfWriter::SetPen(QRgb Color, float Width)
{
    if (F->Pen == Color && F->PenWidth == Width)
        return;
    F->Pen = Color;
    F->PenWidth = Width;
    F->PenTold = true;
}

void TQsPdfWriter::FillRect(const QRectF &R, QRgb Color)
{
    // A painter fills with no pen and puts its pen back: the device hears of the pen after.
    F->PenTold = true;
    if (qAlpha(Color) == 0)
        return;
    F->ToPageSpace();
    if (qAlpha(Color) != 255) {
        F->Content << "q\n/CSp cs ";
        F->RgbOf(Color);
        F->Content << "scn\n/GState";
        F->Content.Int(F->AlphaState(qAlpha(Color))) << "gs\n";
        F->Content.Real(R.x()).Real(R.y()).Real(R.width()).Real(R.height()) << "re\nf\nQ\n";
        F->FillKnown = F->StrokeKnown = false;
        return;
    }
    F->SetFill(Color);
    F->Content.Real(R.x()).Real(R.y()).Real(R.width()).Real(R.height()) << "re\nf\n";
}

void TQsPdfWriter::DrawLines(const QLineF *Lines, int Count)
{
    if (Count <= 0)
        return;
    if (!F->SimplePen() || F->PenWidth <= 0) {
        QPainterPath path;
        for (int i = 0; i < Count; ++i) {
            path.moveTo(Lines[i].p1());
            path.lineTo(Lines[i].p2());
        }
        F->FillOutline(path, F->PenWidth, Qt::SquareCap);
        return;
    }
    F->ToPageSpace();
    F->SetStroke(F->Pen, F->PenWidth, 2);
    TBytes &c = F->Content;
    for (int i = 0; i < Count; ++i) {
        const QLineF &l = Lines[i];
        if (l.p1() == l.p2())
            continue; // a path drops a line that goes nowhere
        c.Real(l.x1()).Real(l.y1()) << "m\n";
        c.Real(l.x2()).Real(l.y2()) << "l\n";
    }
    c << "S\n";
}

void TQsPdfWriter::DrawRect(const QRectF &R)
{
    if (!F->SimplePen() || F->PenWidth <= 0) {
        QPainterPath path;
        path.addRect(R);
        F->FillOutline(path, F->PenWidth, Qt::SquareCap);
        return;
    }
    F->ToPageSpace();
    F->SetStroke(F->Pen, F->PenWidth, 2);
    F->Content.Real(R.x()).Real(R.y()).Real(R.width()).Real(R.height()) << "re\nS\n";
}

int TQsPdfWriter::TImpl::AlphaState(int Alpha)
{
    auto found = Alphas.constFind(Alpha);
    if (found != Alphas.constEnd())
        return *found;
    const int object = NewObject();
    TBytes body;
    body << "<<\n/ca ";
    body.Real(Alpha / 255.0) << "\n/CA ";
    body.Real(qAlpha(Pen) / 255.0) << "\n>>\n";
    // Written between pages' objects: the page being drawn is held in memory until it ends.
    WriteObject(object, body);
    Alphas.insert(Alpha, object);
    return object;
}

int TQsPdfWriter::TImpl::ImageObject(const QImage &Source, const QByteArray &Key)
{
    if (!Key.isEmpty()) {
        auto found = Images.constFind(Key);
        if (found != Images.constEnd())
            return *found;
    }
    QImage image = Source;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(94);
        writer.write(image);
    }
    int mask = 0, softMask = 0;
    if (image.format() != QImage::Format_RGB32) {
        QByteArray alpha(qsizetype(w) * h, Qt::Uninitialized);
        bool hasMask = false, hasAlpha = false;
        uchar *a = reinterpret_cast<uchar *>(alpha.data());
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const uchar v = uchar(qAlpha(line[x]));
                *a++ = v;
                hasMask |= v < 255;
                hasAlpha |= v != 0 && v != 255;
            }
        }
        const auto dict = [&](int Depth) {
            QByteArray d = "/Type /XObject\n/Subtype /Image\n/Width " + QByteArray::number(w) + "\n/Height "
                           + QByteArray::number(h) + "\n";
            d += Depth == 1 ? "/ImageMask true\n/Decode [1 0]\n" : "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n";
            return d;
        };
        if (hasAlpha) {
            softMask = NewObject();
            WriteStream(softMask, dict(8), alpha.constData(), size_t(alpha.size()), true);
        } else if (hasMask) {
            const int perLine = (w + 7) >> 3;
            QByteArray bits(qsizetype(perLine) * h, 0);
            const uchar *s = reinterpret_cast<const uchar *>(alpha.constData());
            for (int y = 0; y < h; ++y) {
                uchar *row = reinterpret_cast<uchar *>(bits.data()) + qsizetype(y) * perLine;
                for (int x = 0; x < w; ++x, ++s)
                    if (*s)
                        row[x >> 3] |= uchar(0x80 >> (x & 7));
            }
            mask = NewObject();
            WriteStream(mask, dict(1), bits.constData(), size_t(bits.size()), true);
        }
    }
    const int object = NewObject();
    QByteArray d = "/Type /XObject\n/Subtype /Image\n/Width " + QByteArray::number(w) + "\n/Height " + QByteArray::number(h)
                   + "\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n";
    if (mask)
        d += "/Mask " + QByteArray::number(mask) + " 0 R\n";
    if (softMask)
        d += "/SMask " + QByteArray::number(softMask) + " 0 R\n";
    d += "/Filter /DCTDecode\n";
    WriteStream(object, d, jpeg.constData(), size_t(jpeg.size()), false);
    ImageObjects.push_back(object);
    if (!Key.isEmpty())
        Images.insert(Key, object);
    return object;
}

void TQsPdfWriter::DrawImage(const QRectF &Rect, const QImage &Image, const QByteArray &Key)
{
    if (Image.isNull() || Rect.isEmpty())
        return;
    const int object = F->ImageObject(Image, Key);
    F->ToPageSpace();
    TBytes &c = F->Content;
    c << "q\n/GSa gs\n";
    c.Real(Rect.width() / Image.width()).Real(0).Real(0).Real(Rect.height() / Image.height()).Real(Rect.x()).Real(Rect.y())
        << "cm\n";
    c.Int(Image.width()) << "0 0 ";
    c.Int(-Image.height()) << "0 ";
    c.Int(Image.height()) << "cm /Im";
    c.Plain(object) << " Do\nQ\n";
    F->FillKnown = F->StrokeKnown = false;
}

TFace &TQsPdfWriter::TImpl::FaceOf(const QRawFont &Raw)
{
    // A face of a file, whatever style it is drawn in and however its family was asked for
    // (a device keeps one font for each).
    const QByteArray head = Raw.fontTable("head");
    const QByteArray key = head + Raw.familyName().toLower().toUtf8();
    for (auto &face : Faces)
        if (face->Key == key)
            return *face;
    auto face = std::make_unique<TFace>();
    face->Raw = Raw;
    face->Key = key;
    face->Name = ++FaceNames;
    face->UnitsPerEm = std::max<int>(16, U16(head, 18));
    const QByteArray maxp = Raw.fontTable("maxp");
    // Outlines of its own: a glyph location table (the outlines, far larger, are read glyph
    // by glyph when the file ends).
    // A face whose licence allows no embedding (or only of bitmaps) is drawn as paths.
    const quint16 embedding = U16(Raw.fontTable("OS/2"), 8);
    face->HasOutlines = !head.isEmpty() && !maxp.isEmpty() && !Raw.fontTable("loca").isEmpty() && embedding != 2
                        && !(embedding & 0x200);
    face->Number.assign(size_t(std::max<int>(U16(maxp, 4), 1)), 0);
    Faces.push_back(std::move(face));
    return *Faces.back();
}

TEngine &TQsPdfWriter::TImpl::EngineOf(const QRawFont &Raw)
{
    if (LastEngine && LastEngine->Raw == Raw)
        return *LastEngine;
    for (auto &engine : Engines)
        if (engine->Raw == Raw)
            return *(LastEngine = engine.get());
    auto engine = std::make_unique<TEngine>();
    engine->Raw = Raw;
    engine->Face = &FaceOf(Raw);
    engine->Size = Raw.pixelSize();
    engine->LineThickness = Raw.lineThickness();
    engine->UnderlinePosition = Raw.underlinePosition();
    engine->Descent = Raw.descent();
    // The face's own style (its OS/2 selection, else the header's style bits) against what
    // was asked for: a regular face asked to be bold is emboldened, unless it is of fixed
    // pitch, says it is bold already, or is drawn large; one asked to slant is slanted.
    const QByteArray os2 = Raw.fontTable("OS/2");
    const QByteArray head = Raw.fontTable("head");
    const QByteArray post = Raw.fontTable("post");
    bool faceBold, faceItalic;
    if (os2.size() >= 64) {
        const quint16 selection = U16(os2, 62);
        faceBold = selection & 32;
        faceItalic = selection & (1 | 512);
    } else {
        faceBold = U16(head, 44) & 1;
        faceItalic = U16(head, 44) & 2;
    }
    const bool fixedPitch = U32(post, 12) != 0;
    engine->Bold = Raw.weight() >= QFont::Bold && !faceBold && !fixedPitch && os2.size() >= 6 && U16(os2, 4) < 700
                   && engine->Size < 64;
    engine->Italic = Raw.style() != QFont::StyleNormal && !faceItalic;

    Engines.push_back(std::move(engine));
    return *(LastEngine = Engines.back().get());
}

void TQsPdfWriter::DrawGlyphRun(const QPointF &Origin, const QGlyphRun &Run, bool Underline)
{
    const QList<quint32> glyphs = Run.glyphIndexes();
    const QList<QPointF> positions = Run.positions();
    if (glyphs.isEmpty())
        return;
    TEngine &engine = F->EngineOf(Run.rawFont());
    TFace &face = *engine.Face;
    const int ox = ToFixed(Origin.x()), oy = ToFixed(Origin.y());
    F->ToPageSpace();
    F->SetFill(F->Pen);
    TBytes &c = F->Content;
    if (!face.HasOutlines) {
        // No outlines to embed: the glyphs' shapes are filled where they stand.
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPainterPath path = Run.rawFont().pathForGlyph(glyphs[i]);
            const double x = (ox + qRound(positions[i].x() * 64)) / 64.0, y = (oy + qRound(positions[i].y() * 64)) / 64.0;
            c.Path(path, 1, QPointF(x, y), false);
            if (path.elementCount())
                c << "f\n";
        }
    } else {
        const char *matrix = engine.Italic ? "1 0 .3 -1 0 0 Tm\n" : "1 0 0 -1 0 0 Tm\n";
        const size_t matrixSize = std::strlen(matrix);
        c << "BT\n/F";
        c.Int(face.Name).Real(engine.Size) << "Tf ";
        c.Add(matrix, matrixSize);
        const auto writeGlyphs = [&](double LastX) {
            double lastY = 0;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                double x = (ox + qRound(positions[i].x() * 64)) / 64.0;
                const double y = (oy + qRound(positions[i].y() * 64)) / 64.0;
                if (engine.Italic)
                    x += .3 * y;
                c.Real(x - LastX).Real(lastY - y) << "Td <";
                c.Hex4(face.NumberOf(glyphs[i])) << "> Tj\n";
                LastX = x;
                lastY = y;
            }
        };
        writeGlyphs(0);
        if (engine.Bold) {
            c.Add(matrix, matrixSize);
            c << "/Span << /ActualText <> >> BDC\n";
            writeGlyphs(0.5 * engine.LineThickness);
            c << "EMC\n";
        }
        c << "ET\n";
    }
    if (Underline) {
        // As a text line draws an underlined font's line: from the run's whole pixel to the
        // whole pixel of its end, half a pixel under the font's underline position rounded
        // up (but half a pixel within the descent), as thick as the font's lines, flat ended.
        const double x = (ox + qRound(positions[0].x() * 64)) / 64.0;
        const double y = (oy + qRound(positions[0].y() * 64)) / 64.0;
        const QRectF box = Run.boundingRect();
        const double width = box.width();
        double offset = std::ceil(engine.UnderlinePosition) + 0.5;
        if (engine.UnderlinePosition <= engine.Descent)
            offset = std::min(offset, engine.Descent - 0.5); // kept within the descent
        const double at = y + offset;
        const float thickness = float(engine.LineThickness);
        if (F->SimplePen() && thickness > 0) {
            F->SetStroke(F->Pen, thickness, 0);
            c.Real(std::floor(x)).Real(at) << "m\n";
            c.Real(std::floor(x + width)).Real(at) << "l\nS\n";
        } else {
            QPainterPath path;
            path.moveTo(std::floor(x), at);
            path.lineTo(std::floor(x + width), at);
            F->FillOutline(path, thickness, Qt::FlatCap);
        }
        // The painter's pen went to the line and came back.
        F->PenTold = true;
    }
}

// ---- the end of the file

namespace {

// Where glyph G's outline begins in the outline table, by the glyph location table (of
// long or short offsets, as the font header says).
quint32 GlyphOffset(const QByteArray &Loca, bool Long, quint32 G)
{
    return Long ? U32(Loca, qsizetype(G) * 4) : quint32(U16(Loca, qsizetype(G) * 2)) * 2;
}

// The glyphs a composite glyph is made of.
void AddComponents(const QByteArray &Glyf, quint32 Begin, quint32 End, std::vector<quint32> &Out)
{
    if (End <= Begin + 10 || S16(Glyf, Begin) >= 0)
        return;
    qsizetype at = Begin + 10;
    for (int guard = 0; guard < 1000 && at + 4 <= qsizetype(End); ++guard) {
        const quint16 flags = U16(Glyf, at);
        Out.push_back(U16(Glyf, at + 2));
        at += 4 + ((flags & 1) ? 4 : 2);
        if (flags & 8)
            at += 2;
        else if (flags & 0x40)
            at += 4;
        else if (flags & 0x80)
            at += 8;
        if (!(flags & 0x20))
            break;
    }
}

quint32 TableSum(const QByteArray &T)
{
    quint32 sum = 0;
    const qsizetype whole = T.size() / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4)
        sum += qFromBigEndian<quint32>(T.constData() + i);
    quint32 rest = 0;
    for (qsizetype i = whole; i < T.size(); ++i)
        rest |= quint32(uchar(T[i])) << (24 - 8 * (i - whole));
    return sum + rest;
}

// The face's own file, read glyph by glyph. A face's outline table is tens of megabytes
// for a CJK face, and QRawFont gives a table only whole (which, with the font file mapped
// by the font engine, holds it in memory twice); the glyphs used are a few thousand. The
// file is one the font engine has mapped (those are the faces it has open), and it is the
// face's when a face in it has the very header, profile and metrics header the face has.
class TFaceFile
{
public:
    bool Open(const QRawFont &Raw)
    {
        const QByteArray head = Raw.fontTable("head"), maxp = Raw.fontTable("maxp"), hhea = Raw.fontTable("hhea");
        if (head.isEmpty())
            return false;
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        QStringList files;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash < 0)
                continue;
            const QString path = QString::fromLocal8Bit(line.mid(slash));
            const QString lower = path.toLower();
            if ((lower.endsWith(u".ttf") || lower.endsWith(u".ttc") || lower.endsWith(u".otf")) && !files.contains(path))
                files << path;
        }
        for (const QString &path : std::as_const(files)) {
            FFile.setFileName(path);
            if (!FFile.open(QIODevice::ReadOnly))
                continue;
            const QByteArray top = Read(0, 12);
            QList<quint32> faces;
            if (top.startsWith("ttcf")) {
                const quint32 n = std::min<quint32>(U32(Read(8, 4), 0), 64);
                const QByteArray offsets = Read(12, qint64(n) * 4);
                for (quint32 i = 0; i < n; ++i)
                    faces << U32(offsets, qsizetype(i) * 4);
            } else {
                faces << 0;
            }
            for (quint32 at : faces) {
                if (!ReadDirectory(at))
                    continue;
                if (Table("head") == head && Table("maxp") == maxp && Table("hhea") == hhea) {
                    FLoca = Table("loca");
                    FLongLoca = S16(head, 50) != 0;
                    if (FTables.contains("glyf") && !FLoca.isEmpty())
                        return true;
                }
            }
            FFile.close();
        }
        return false;
    }
    // The bytes of glyph G's outline (empty for a glyph with none).
    QByteArray Glyph(quint32 G)
    {
        const quint32 begin = Offset(G), end = Offset(G + 1);
        const auto glyf = FTables.value("glyf");
        if (end <= begin || end > glyf.second || end - begin > (1u << 20))
            return QByteArray();
        return Read(qint64(glyf.first) + begin, end - begin);
    }

private:
    QByteArray Read(qint64 At, qint64 Size)
    {
        if (!FFile.seek(At))
            return QByteArray();
        return FFile.read(Size);
    }
    bool ReadDirectory(quint32 At)
    {
        FTables.clear();
        const QByteArray top = Read(At, 12);
        const int n = U16(top, 4);
        if (top.size() < 12 || n == 0 || n > 200)
            return false;
        const QByteArray dir = Read(qint64(At) + 12, qint64(n) * 16);
        for (int i = 0; i < n; ++i)
            FTables.insert(dir.mid(i * 16, 4), {U32(dir, i * 16 + 8), U32(dir, i * 16 + 12)});
        return true;
    }
    QByteArray Table(const char *Tag)
    {
        const auto found = FTables.constFind(QByteArray(Tag));
        if (found == FTables.constEnd() || found->second > (16u << 20))
            return QByteArray();
        return Read(found->first, found->second);
    }
    quint32 Offset(quint32 G) const { return GlyphOffset(FLoca, FLongLoca, G); }
    QFile FFile;
    QHash<QByteArray, std::pair<quint32, quint32>> FTables; // tag -> offset, length
    QByteArray FLoca;
    bool FLongLoca = false;
};

// The face as a TrueType font of the glyphs Used (and the glyphs they are made of) at their
// own indexes: every other glyph is left empty.
QByteArray Subset(const QRawFont &Raw, std::vector<quint8> &Used)
{
    QByteArray head = Raw.fontTable("head");
    const QByteArray maxp = Raw.fontTable("maxp");
    QByteArray hmtx = Raw.fontTable("hmtx");
    const QByteArray hhea = Raw.fontTable("hhea");
    const int count = U16(maxp, 4);
    if (Used.size() < size_t(count) + 1)
        Used.resize(size_t(count) + 1, 0);
    Used[0] = 1;
    QByteArray newGlyf, newLoca(qsizetype(count + 1) * 4, 0);
    // Adds to Used the glyphs the used ones are made of; Parts(G, Into) gives glyph G's.
    const auto addComponents = [&](const auto &Parts) {
        std::vector<quint32> todo;
        for (int g = 0; g < count; ++g)
            if (Used[size_t(g)])
                todo.push_back(quint32(g));
        std::vector<quint32> parts;
        while (!todo.empty()) {
            const quint32 g = todo.back();
            todo.pop_back();
            parts.clear();
            Parts(g, parts);
            for (quint32 p : parts)
                if (p < quint32(count) && !Used[p]) {
                    Used[p] = 1;
                    todo.push_back(p);
                }
        }
    };
    // The outline table of the used glyphs, Bytes(G) giving glyph G's, and its index.
    const auto writeGlyphs = [&](const auto &Bytes) {
        for (int g = 0; g < count; ++g) {
            qToBigEndian<quint32>(quint32(newGlyf.size()), newLoca.data() + qsizetype(g) * 4);
            if (!Used[size_t(g)])
                continue;
            newGlyf += Bytes(g);
            while (newGlyf.size() & 3)
                newGlyf.append('\0');
        }
    };
    TFaceFile file;
    if (file.Open(Raw)) {
        // The glyphs used, and those they are made of, as the face's file has them.
        std::vector<QByteArray> glyphs(static_cast<size_t>(count));
        addComponents([&](quint32 G, std::vector<quint32> &Into) {
            glyphs[G] = file.Glyph(G);
            AddComponents(glyphs[G], 0, quint32(glyphs[G].size()), Into);
        });
        writeGlyphs([&](int G) { return glyphs[size_t(G)]; });
    } else {
        // No file of the face (one loaded from memory): the glyphs used, and those they are
        // made of, are copied from the outline table, which the font engine gives whole.
        const QByteArray loca = Raw.fontTable("loca");
        const QByteArray glyf = Raw.fontTable("glyf");
        const bool longLoca = S16(head, 50) != 0;
        const auto offset = [&](int G) { return GlyphOffset(loca, longLoca, quint32(G)); };
        addComponents([&](quint32 G, std::vector<quint32> &Into) {
            const quint32 begin = offset(int(G)), end = offset(int(G) + 1);
            if (end <= quint32(glyf.size()))
                AddComponents(glyf, begin, end, Into);
        });
        writeGlyphs([&](int G) {
            const quint32 begin = offset(G), end = offset(G + 1);
            return end > begin && end <= quint32(glyf.size())
                       ? QByteArray::fromRawData(glyf.constData() + begin, qsizetype(end - begin))
                       : QByteArray();
        });
    }
    qToBigEndian<quint32>(quint32(newGlyf.size()), newLoca.data() + qsizetype(count) * 4);
    // The metrics of the glyphs left out are emptied: the file's widths are its own.
    const int metrics = U16(hhea, 34);
    for (int g = 0; g < count; ++g) {
        if (Used[size_t(g)])
            continue;
        const qsizetype at = g < metrics ? qsizetype(g) * 4 : qsizetype(metrics) * 4 + qsizetype(g - metrics) * 2;
        const qsizetype size = g < metrics ? 4 : 2;
        if (at + size <= hmtx.size())
            std::memset(hmtx.data() + at, 0, size_t(size));
    }
    if (head.size() >= 54) {
        qToBigEndian<quint32>(0, head.data() + 8);
        qToBigEndian<qint16>(1, head.data() + 50);
    }
    struct TTable
    {
        const char *Tag;
        QByteArray Data;
    };
    std::vector<TTable> tables;
    for (const char *tag : {"glyf", "head", "hhea", "hmtx", "loca", "maxp"}) {
        QByteArray data = std::strcmp(tag, "glyf") == 0   ? newGlyf
                          : std::strcmp(tag, "loca") == 0 ? newLoca
                          : std::strcmp(tag, "head") == 0 ? head
                          : std::strcmp(tag, "hmtx") == 0 ? hmtx
                                                          : Raw.fontTable(tag);
        if (!data.isEmpty())
            tables.push_back({tag, data});
    }
    const int n = int(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray font(12 + 16 * n, 0);
    qToBigEndian<quint32>(0x00010000, font.data());
    qToBigEndian<quint16>(quint16(n), font.data() + 4);
    qToBigEndian<quint16>(quint16(16 * power), font.data() + 6);
    qToBigEndian<quint16>(quint16(log2), font.data() + 8);
    qToBigEndian<quint16>(quint16(16 * (n - power)), font.data() + 10);
    qsizetype headAt = -1;
    for (int i = 0; i < n; ++i) {
        const TTable &t = tables[size_t(i)];
        char *entry = font.data() + 12 + 16 * i;
        std::memcpy(entry, t.Tag, 4);
        qToBigEndian<quint32>(TableSum(t.Data), entry + 4);
        qToBigEndian<quint32>(quint32(font.size()), entry + 8);
        qToBigEndian<quint32>(quint32(t.Data.size()), entry + 12);
        if (std::strcmp(t.Tag, "head") == 0)
            headAt = font.size();
        font += t.Data;
        while (font.size() & 3)
            font += '\0';
    }
    if (headAt >= 0)
        qToBigEndian<quint32>(0xB1B0AFBA - TableSum(font), font.data() + headAt + 8);
    return font;
}

// The lowest character of the font's character map that maps to each glyph.
std::vector<quint16> CharactersOfGlyphs(const QByteArray &Cmap, size_t Glyphs)
{
    std::vector<quint16> chars(Glyphs, 0);
    const int count = U16(Cmap, 2);
    qsizetype best = -1;
    int bestRank = 0;
    for (int i = 0; i < count; ++i) {
        const quint16 platform = U16(Cmap, 4 + 8 * i), encoding = U16(Cmap, 6 + 8 * i);
        const quint32 at = U32(Cmap, 8 + 8 * i);
        const quint16 format = U16(Cmap, at);
        int rank = 0;
        if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0))
            rank = 3;
        else if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0))
            rank = 2;
        if (rank > bestRank) {
            bestRank = rank;
            best = at;
        }
    }
    const auto set = [&](quint32 C, quint32 G) {
        if (C > 0 && C < 0x10000 && G < Glyphs && (!chars[G] || C < chars[G]))
            chars[G] = quint16(C);
    };
    if (best < 0)
        return chars;
    if (U16(Cmap, best) == 4) {
        const int segments = U16(Cmap, best + 6) / 2;
        const qsizetype ends = best + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                        ranges = deltas + 2 * segments;
        for (int s = 0; s < segments; ++s) {
            const quint32 end = U16(Cmap, ends + 2 * s), start = U16(Cmap, starts + 2 * s);
            const quint16 delta = U16(Cmap, deltas + 2 * s), range = U16(Cmap, ranges + 2 * s);
            for (quint32 c = start; c <= end && c < 0xFFFF; ++c) {
                quint32 g;
                if (range == 0) {
                    g = quint16(c + delta);
                } else {
                    const qsizetype at = ranges + 2 * s + range + 2 * qsizetype(c - start);
                    g = U16(Cmap, at);
                    if (g)
                        g = quint16(g + delta);
                }
                if (g)
                    set(c, g);
            }
        }
    } else {
        const quint32 groups = U32(Cmap, best + 12);
        for (quint32 i = 0; i < groups && i < 1000000; ++i) {
            const qsizetype at = best + 16 + qsizetype(i) * 12;
            const quint32 start = U32(Cmap, at), end = std::min<quint32>(U32(Cmap, at + 4), 0xFFFF), glyph = U32(Cmap, at + 8);
            for (quint32 c = start; c <= end; ++c)
                set(c, glyph + (c - start));
        }
    }
    return chars;
}

// The PostScript name of the face, as its name table gives it.
QByteArray PostScriptName(const QRawFont &Raw)
{
    const QByteArray name = Raw.fontTable("name");
    const int count = U16(name, 2);
    const qsizetype strings = U16(name, 4);
    QByteArray mac;
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * qsizetype(i);
        const quint16 platform = U16(name, rec), id = U16(name, rec + 6), length = U16(name, rec + 8), at = U16(name, rec + 10);
        if (id != 6 || strings + at + length > name.size())
            continue;
        const char *s = name.constData() + strings + at;
        if (platform == 3 || platform == 0) {
            QByteArray out;
            for (int k = 0; k + 1 < length; k += 2)
                if (s[k] == 0 && uchar(s[k + 1]) > 32 && uchar(s[k + 1]) < 127 && !std::strchr("[](){}<>/%", s[k + 1]))
                    out += s[k + 1];
            if (!out.isEmpty())
                return out;
        } else if (platform == 1 && mac.isEmpty()) {
            for (int k = 0; k < length; ++k)
                if (uchar(s[k]) > 32 && uchar(s[k]) < 127 && !std::strchr("[](){}<>/%", s[k]))
                    mac += s[k];
        }
    }
    if (!mac.isEmpty())
        return mac;
    QByteArray family;
    for (char ch : Raw.familyName().toLatin1())
        if (uchar(ch) > 32 && uchar(ch) < 127 && !std::strchr("[](){}<>/%", ch))
            family += ch;
    return family.isEmpty() ? QByteArray("Font") : family;
}

// The font a PDF device embeds for a face's glyphs drawn in this order. The device makes its
// outlines again from the face's (at 2,048 units per em, its curves as it splits them), and
// a reader draws what the font holds: the same font draws the same pictures. Empty where the
// device embeds none (a face it draws as paths, a face of no file) or gives another font.
QByteArray DeviceFontProgram(const QRawFont &Raw, const std::vector<quint32> &Glyphs)
{
    if (Glyphs.size() < 2 || !Raw.isValid())
        return QByteArray();
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    {
        QPdfWriter pdf(&buffer);
        QPainter painter;
        if (!painter.begin(&pdf))
            return QByteArray();
        QGlyphRun run;
        run.setRawFont(Raw);
        run.setGlyphIndexes(QList<quint32>(Glyphs.begin() + 1, Glyphs.end()));
        run.setPositions(QList<QPointF>(qsizetype(Glyphs.size() - 1), QPointF(0, 0)));
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.end();
    }
    const QByteArray pdf = buffer.data();
    const qsizetype ref = pdf.indexOf("/FontFile2 ");
    if (ref < 0 || pdf.indexOf("/FontFile2 ", ref + 1) >= 0)
        return QByteArray();
    const int object = std::atoi(pdf.constData() + ref + 11);
    const qsizetype at = pdf.indexOf('\n' + QByteArray::number(object) + " 0 obj\n");
    const qsizetype stream = at < 0 ? -1 : pdf.indexOf(">>\nstream\n", at);
    if (stream < 0)
        return QByteArray();
    const QByteArray dict = pdf.mid(at, stream - at);
    const qsizetype lengthAt = dict.indexOf("/Length1 ");
    const long long length = lengthAt < 0 ? 0 : std::atoll(dict.constData() + lengthAt + 9);
    if (length < 12 || length > (64 << 20))
        return QByteArray();
    const qsizetype begin = stream + 10;
    QByteArray font;
    if (dict.contains("/FlateDecode")) {
        font.resize(qsizetype(length));
        uLongf made = uLongf(length);
        uLong taken = uLong(pdf.size() - begin);
        if (uncompress2(reinterpret_cast<Bytef *>(font.data()), &made, reinterpret_cast<const Bytef *>(pdf.constData() + begin),
                        &taken) != Z_OK
            || made != uLongf(length))
            return QByteArray();
    } else if (pdf.size() - begin >= length) {
        font = pdf.mid(begin, qsizetype(length));
    } else {
        return QByteArray();
    }
    // A TrueType font of as many glyphs as were drawn, and glyph 0.
    const int tables = U16(font, 4);
    if (U32(font, 0) != 0x00010000 || tables > 64)
        return QByteArray();
    for (int i = 0; i < tables; ++i)
        if (font.mid(12 + 16 * i, 4) == "maxp")
            return U16(font, qsizetype(U32(font, 12 + 16 * i + 8)) + 4) == Glyphs.size() ? font : QByteArray();
    return QByteArray();
}

} // namespace

void TQsPdfWriter::TImpl::WriteFace(TFace &Face, std::vector<int> &FontObjects)
{
    const int type0 = NewObject(), cid = NewObject(), descriptor = NewObject(), file = NewObject(), unicode = NewObject();
    FontObjects.push_back(type0);
    const QRawFont &raw = Face.Raw;
    const std::vector<quint32> &glyphs = Face.Glyphs;
    QByteArray font = DeviceFontProgram(raw, glyphs);
    int glyphMap = 0; // the glyphs' numbers to the font's glyphs, where they are not the same
    if (font.isEmpty()) {
        // The face's own outlines at their own indexes.
        std::vector<quint8> used(Face.Number.size() + 1, 0);
        for (quint32 g : glyphs)
            used[g] = 1;
        font = Subset(raw, used);
        glyphMap = NewObject();
    }
    const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea"), hmtx = raw.fontTable("hmtx"),
                     post = raw.fontTable("post"), os2 = raw.fontTable("OS/2");
    const double scale = 1000.0 / Face.UnitsPerEm;
    // Ascender and descender as the font engine takes them: the horizontal header's, else
    // the OS/2 table's typographic ones, else its Windows ones.
    int ascent = S16(hhea, 4), descent = S16(hhea, 6);
    if (ascent == 0 && descent == 0 && os2.size() >= 78) {
        ascent = S16(os2, 68);
        descent = S16(os2, 70);
        if (ascent == 0 && descent == 0) {
            ascent = U16(os2, 74);
            descent = -int(U16(os2, 76));
        }
    }
    QByteArray tag;
    int t = descriptor;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + t % 26);
        t /= 26;
    }
    const QByteArray name = tag + '+' + PostScriptName(raw);

    TBytes b;
    b << "<< /Type /Font\n/Subtype /Type0\n/BaseFont /" << name << "\n/Encoding /Identity-H\n/DescendantFonts [";
    b.Int(cid) << "0 R]\n/ToUnicode ";
    b.Int(unicode) << "0 R>>\n";
    WriteObject(type0, b);

    // Widths of the glyphs, in thousandths of the em, by number.
    const int metrics = std::max<int>(1, U16(hhea, 34));
    const auto advance = [&](size_t G) { return int(U16(hmtx, qsizetype(std::min<size_t>(G, size_t(metrics - 1))) * 4)); };
    b.Clear();
    b << "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /" << name
      << "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor ";
    b.Int(descriptor) << "0 R\n/CIDToGIDMap ";
    if (glyphMap)
        b.Int(glyphMap) << "0 R";
    else
        b << "/Identity";
    b << "\n/W [0 [";
    for (quint32 g : glyphs) {
        const double w = advance(g) * 2048.0 / Face.UnitsPerEm;
        b.Int(qRound(qRound(w) * 1000.0 / 2048.0));
    }
    b << "]\n]\n>>\n";
    WriteObject(cid, b);

    b.Clear();
    b << "<< /Type /FontDescriptor\n/FontName /" << name << "\n/Flags 4 \n/FontBBox [";
    b.Real(S16(head, 36) * scale).Real(S16(head, 38) * scale).Real(S16(head, 40) * scale).Real(S16(head, 42) * scale) << "]\n";
    b << "/ItalicAngle 0 \n/Ascent ";
    b.Real(ascent * scale) << "\n/Descent ";
    b.Real(descent * scale) << "\n/CapHeight ";
    b.Real(ascent * scale) << "\n/StemV ";
    b.Real(S16(post, 10) * scale) << "\n/FontFile2 ";
    b.Int(file) << "0 R\n>>\n";
    WriteObject(descriptor, b);

    WriteStream(file, "/Length1 " + QByteArray::number(font.size()) + "\n", font.constData(), size_t(font.size()), true);
    if (glyphMap) {
        QByteArray map(qsizetype(glyphs.size()) * 2, 0);
        for (size_t i = 0; i < glyphs.size(); ++i)
            qToBigEndian<quint16>(quint16(glyphs[i]), map.data() + qsizetype(i) * 2);
        WriteStream(glyphMap, QByteArray(), map.constData(), size_t(map.size()), true);
    }

    // The characters of the glyphs, for text extraction.
    const std::vector<quint16> glyphChars = CharactersOfGlyphs(raw.fontTable("cmap"), Face.Number.size());
    TBytes map;
    map << "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<size_t> mapped;
    for (size_t n = 1; n < glyphs.size(); ++n)
        if (glyphChars[glyphs[n]])
            mapped.push_back(n);
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        map.Int((long long)n) << "beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            map << '<';
            map.Hex4(unsigned(mapped[k])) << "> <";
            map.Hex4(glyphChars[glyphs[mapped[k]]]) << ">\n";
        }
        map << "endbfchar\n";
    }
    map << "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    WriteStream(unicode, QByteArray(), map.Data(), map.Size(), true);
}

bool TQsPdfWriter::Finish()
{
    if (F->InPage)
        EndPage();
    std::vector<int> fonts;
    for (auto &face : F->Faces)
        if (face->HasOutlines)
            F->WriteFace(*face, fonts);
        else
            fonts.push_back(0);
    TBytes res;
    res << "<<\n/ColorSpace <<\n/PCSp 5 0 R\n/CSp /DeviceRGB\n/CSpg /DeviceGray\n>>\n/ExtGState <<\n/GSa 4 0 R\n";
    for (auto it = F->Alphas.constBegin(); it != F->Alphas.constEnd(); ++it) {
        res << "/GState";
        res.Int(*it).Int(*it) << "0 R\n";
    }
    res << ">>\n/Pattern <<\n>>\n/Font <<\n";
    for (size_t i = 0; i < F->Faces.size(); ++i)
        if (fonts[i]) {
            res << "/F";
            res.Int(F->Faces[i]->Name).Int(fonts[i]) << "0 R\n";
        }
    res << ">>\n/XObject <<\n";
    for (int image : F->ImageObjects) {
        res << "/Im";
        res.Int(image).Int(image) << "0 R\n";
    }
    res << ">>\n>>\n";
    F->WriteObject(ResourcesObject, res);
    TBytes pages;
    pages << "<<\n/Type /Pages\n/Kids \n[\n";
    for (int p : F->Pages)
        pages.Int(p) << "0 R\n";
    pages << "]\n/Count ";
    pages.Plain((long long)F->Pages.size()) << "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\n";
    F->WriteObject(PagesObject, pages);

    const quint64 xref = F->Pos;
    const int size = F->NextObject;
    F->Offsets.resize(size_t(size), 0);
    TBytes x;
    x << "xref\n0 ";
    x.Plain(size) << "\n0000000000 65535 f \n";
    for (int i = 1; i < size; ++i) {
        char line[24];
        std::snprintf(line, sizeof line, "%010llu %s \n", (unsigned long long)F->Offsets[size_t(i)],
                      F->Offsets[size_t(i)] ? "00000 n" : "00000 f");
        x.Add(line, 20);
    }
    x << "trailer\n<<\n/Size ";
    x.Int(size) << "\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n";
    x.Plain((long long)xref) << "\n%%EOF\n";
    F->Write(x);
    F->Flush();
    return !F->Failed;
}
