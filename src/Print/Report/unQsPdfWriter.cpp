#include "unQsPdfWriter.h"

#include "unQsPdfFonts.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRawFont>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <array>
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

// A content stream or an object being made: appends without checks beyond growing. A
// writer that knows the most it will add takes room for it once (Room) and writes there.
class TBytes
{
public:
    TBytes() = default;
    TBytes(const TBytes &) = delete;
    TBytes &operator=(const TBytes &) = delete;
    void Reserve(size_t N)
    {
        if (N > FCapacity)
            Regrow(N);
    }
    void Clear() { FSize = 0; }
    const char *Data() const { return FData.get(); }
    size_t Size() const { return FSize; }
    // Room for N more bytes: where they go. Done says where the bytes written there end.
    char *Room(size_t N)
    {
        if (FCapacity - FSize < N)
            Regrow(FSize + N);
        return FData.get() + FSize;
    }
    TBytes &Done(char *End)
    {
        FSize = size_t(End - FData.get());
        return *this;
    }
    TBytes &Add(const char *S, size_t N)
    {
        std::memcpy(Room(N), S, N);
        FSize += N;
        return *this;
    }
    template <size_t N>
    TBytes &operator<<(const char (&S)[N])
    {
        return Add(S, N - 1);
    }
    TBytes &operator<<(const QByteArray &S) { return Add(S.constData(), size_t(S.size())); }
    TBytes &operator<<(const TBytes &S) { return Add(S.Data(), S.Size()); }
    TBytes &operator<<(char C)
    {
        *Room(1) = C;
        ++FSize;
        return *this;
    }
    // A number and the blank after it, as the page streams write numbers.
    TBytes &Real(double V) { return Done(TQsPdfWriter::FormatReal(V, Room(RealRoom))); }
    TBytes &Int(long long V)
    {
        char *end = IntDigits(V, Room(24));
        *end++ = ' ';
        return Done(end);
    }
    // A whole number with no blank after it.
    TBytes &Plain(long long V) { return Done(IntDigits(V, Room(24))); }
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
    TBytes &Hex4(unsigned V) { return Done(PutHex4(V, Room(4))); }
    TBytes &Hex2(unsigned V) { return Done(PutHex2(V, Room(2))); }
    static char *IntDigits(long long V, char *Out) { return std::to_chars(Out, Out + 21, V).ptr; }
    static char *PutHex4(unsigned V, char *Out)
    {
        Out = PutHex2(V >> 8, Out);
        return PutHex2(V, Out);
    }
    static char *PutHex2(unsigned V, char *Out)
    {
        static const char digits[] = "0123456789ABCDEF";
        Out[0] = digits[(V >> 4) & 15];
        Out[1] = digits[V & 15];
        return Out + 2;
    }
    static constexpr size_t RealRoom = 24; // the most a number of the page streams takes

private:
    void Regrow(size_t N)
    {
        const size_t capacity = std::max({N, FCapacity * 2, size_t(256)});
        std::unique_ptr<char[]> data(new char[capacity]);
        if (FSize)
            std::memcpy(data.get(), FData.get(), FSize);
        FData = std::move(data);
        FCapacity = capacity;
    }
    std::unique_ptr<char[]> FData;
    size_t FSize = 0, FCapacity = 0;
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

// A face as the file takes it in (its glyphs, their codes and characters), and the names
// its fonts have in the resources.
struct TFace
{
    std::unique_ptr<TQsPdfFace> Font;
    QByteArray Key;
    int Name = 0; // "/F<Name>"; a bitmap face's Type 3 fonts have one each (0: none yet)
    std::vector<int> BitmapNames;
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

// A cluster whose glyphs' own texts do not say its text: glyphs From..To (in the run's
// order) and the text their readers are to find there.
struct TTextSpan
{
    qsizetype From, To;
    QStringView Text;
};

} // namespace

namespace {

// A number of Whole and Billionths as the page streams write it: nine digits in all, the
// whole part's take from the fraction's, which is cut, not rounded, and keeps its trailing
// zeros; a blank after it.
char *NineDigits(quint32 Whole, int Billionths, char *Out)
{
    char *const wholeStart = Out;
    Out = std::to_chars(Out, Out + 10, Whole).ptr;
    const int wholeDigits = Whole == 0 ? 0 : int(Out - wholeStart);
    const int places = 9 - wholeDigits;
    static constexpr int Tens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    const int fraction = places > 0 ? Billionths / Tens[wholeDigits] : 0;
    if (fraction) {
        *Out++ = '.';
        char digits[10];
        const int n = int(std::to_chars(digits, digits + sizeof digits, fraction).ptr - digits);
        Out = std::fill_n(Out, places - n, '0');
        Out = std::copy_n(digits, n, Out);
    }
    *Out++ = ' ';
    return Out;
}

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
    return NineDigits(ival, ifrac, Out);
}

namespace {

// What NineDigits writes after the whole part for a fraction of K 64ths (a 64th is 0.015625:
// its billionths are exact), by the whole part's digits (0: a whole part of 0; ten: none).
struct TFractionText
{
    unsigned char Size = 0;
    char Text[12] = {};
};
using TFractionTexts = std::array<std::array<TFractionText, 64>, 11>;

constexpr TFractionTexts MakeFractionTexts()
{
    TFractionTexts texts{};
    long long tens = 1;
    for (int digits = 0; digits < 10; ++digits, tens *= 10) {
        for (int k = 1; k < 64; ++k) {
            const int fraction = int(k * 15625000LL / tens);
            if (fraction == 0)
                continue;
            TFractionText &t = texts[size_t(digits)][size_t(k)];
            t.Text[0] = '.';
            const int places = 9 - digits;
            for (int p = places, f = fraction; p > 0; --p, f /= 10)
                t.Text[p] = char('0' + f % 10);
            t.Size = static_cast<unsigned char>(places + 1);
        }
    }
    return texts;
}

constexpr TFractionTexts FractionTexts = MakeFractionTexts();

} // namespace

char *TQsPdfWriter::FormatSixtyFourths(long long N, char *Out)
{
    const unsigned long long magnitude = N < 0 ? 0ull - (unsigned long long)N : (unsigned long long)N;
    if (magnitude > (0xFFFFFFFFull << 6))
        return FormatReal(double(N) / 64, Out);
    if (N < 0)
        *Out++ = '-';
    const quint32 whole = quint32(magnitude >> 6);
    char *const wholeStart = Out;
    Out = std::to_chars(Out, Out + 10, whole).ptr;
    const TFractionText &fraction = FractionTexts[whole == 0 ? 0 : size_t(Out - wholeStart)][magnitude & 63];
    std::memcpy(Out, fraction.Text, sizeof fraction.Text);
    Out += fraction.Size;
    *Out++ = ' ';
    return Out;
}

struct TQsPdfWriter::TImpl
{
    TOut Out;
    bool Failed = false;
    QString Error; // why the writer stopped the writing itself
    quint64 Pos = 0;
    std::vector<quint64> Offsets; // by object number; 0: not written
    int NextObject = FirstFreeObject;
    std::vector<int> Pages;
    TBytes Buffer; // bytes on their way out
    TBytes Content;
    TBytes Object;
    libdeflate_compressor *Compressor = nullptr;
    TBytes Packed; // (its room: the bytes packed last)

    // The page being drawn.
    bool InPage = false;
    int PageWidth = 0, PageHeight = 0;
    bool PageSpace = false; // the stream is scaled to page pixels (else device pixels)
    bool FillKnown = false;
    // The alphas the graphics state blends by (fill << 8 | stroke; 0xFFFF: opaque, the
    // device's own state): what the device's level holds, and what a fill set within
    // the page's scale.
    int StateAlpha = 0xFFFF;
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
    std::vector<quint16> Codes; // a glyph run's codes, kept for the next run
    std::vector<std::pair<qint64, qint64>> Places; // and its glyphs' places, in 64ths of a pixel
    std::vector<TTextSpan> Spans; // and its clusters said for their glyphs
    std::vector<qsizetype> Unsaid;
    std::vector<std::unique_ptr<TEngine>> Engines;
    TEngine *LastEngine = nullptr;
    QHash<QByteArray, int> Images; // picture bytes -> object
    std::vector<int> ImageObjects;
    QHash<int, int> Alphas; // fill alpha << 8 | stroke alpha -> graphics state object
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
    // Deflated at libdeflate's fastest level, one compressor for the whole file: the bytes
    // it returns, at Packed's data.
    size_t Deflate(const char *Data, size_t Size)
    {
        if (!Compressor)
            Compressor = libdeflate_alloc_compressor(1);
        const size_t bound = libdeflate_zlib_compress_bound(Compressor, Size);
        char *out = Packed.Room(bound);
        const size_t made = Compressor ? libdeflate_zlib_compress(Compressor, Data, Size, out, bound) : 0;
        if (made == 0)
            Failed = true;
        return made;
    }
    // A stream object: Dict holds the entries before /Length.
    void WriteStream(int Number, const QByteArray &Dict, const char *Data, size_t Size, bool Pack)
    {
        StartObject(Number);
        const char *body = Data;
        size_t length = Size;
        if (Pack) {
            length = Deflate(Data, Size);
            body = Packed.Data();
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
        StateAlpha = 0xFFFF;
    }
    void RgbOf(QRgb C)
    {
        Content.Real(Channel(qRed(C))).Real(Channel(qGreen(C))).Real(Channel(qBlue(C)));
    }
    // A fill in C; one not opaque (a pen's outline, a text) is blended by its alpha for the
    // fill and the stroke alike, as a painter's pen fills.
    void SetFill(QRgb C)
    {
        if (FillKnown && Fill == C)
            return;
        Content << "/CSp cs ";
        RgbOf(C);
        if (qAlpha(C) == 255) {
            Content << "scn\n/GSa gs\n";
            StateAlpha = 0xFFFF;
        } else {
            Content << "scn\n/GState";
            Content.Int(AlphaState(qAlpha(C), qAlpha(C))) << "gs\n";
            StateAlpha = qAlpha(C) << 8 | qAlpha(C);
        }
        FillKnown = true;
        Fill = C;
    }
    void SetStroke(QRgb C, float W, int Cap)
    {
        if ((StateAlpha & 0xFF) != 255) {
            // A native stroke is of an opaque pen: a text's alpha stays with the text.
            Content << "/GSa gs\n";
            StateAlpha = 0xFFFF;
            if (qAlpha(Fill) != 255)
                FillKnown = false;
        }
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

    // "Dx 0 Td <" for a glyph moved by Dx 64ths along the line, from the moves written last.
    struct TMove
    {
        qint64 Dx = std::numeric_limits<qint64>::min();
        size_t Size = 0;
        char Text[32] = {};
    };
    std::array<TMove, 64> Moves;
    char *AlongTheLine(qint64 Dx, char *Out)
    {
        TMove &move = Moves[size_t((quint64(Dx) * 0x9E3779B97F4A7C15ull) >> 58)];
        if (move.Dx != Dx) {
            char *end = FormatSixtyFourths(Dx, move.Text);
            std::memcpy(end, "0 Td <", 6);
            move.Size = size_t(end + 6 - move.Text);
            move.Dx = Dx;
        }
        std::memcpy(Out, move.Text, sizeof move.Text);
        return Out + move.Size;
    }

    TEngine &EngineOf(const QRawFont &Raw);
    // Whether Raw is a face the file can take. A font of no face (fontconfig found none the
    // font engine could open: it draws boxes, of no family and no size) has no glyphs to embed
    // and no text to find in them: the writing stops with the reason.
    bool Usable(const QRawFont &Raw)
    {
        if (Raw.isValid() && Raw.pixelSize() > 0)
            return true;
        Failed = true;
        Error = QStringLiteral("系统中没有可用的字体，报表的文字无法写入PDF。");
        return false;
    }
    TFace &FaceOf(const QRawFont &Raw);
    int ImageObject(const QImage &Image, const QByteArray &Key);
    int AlphaState(int FillAlpha, int StrokeAlpha);
    void WriteFace(TFace &Face, std::vector<std::pair<int, int>> &Fonts);
    void WriteBitmapFace(TFace &Face, std::vector<std::pair<int, int>> &Fonts);
    int WriteUnicodeMap(const std::vector<std::pair<unsigned, QString>> &Texts, bool OneByte);
};

TQsPdfWriter::TQsPdfWriter(TOut Out, const QString &Creator, const QString &Producer) : F(std::make_unique<TImpl>())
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
    info << "<<\n/Title ()\n/Creator " << text(Creator) << "\n/Producer " << text(Producer.isEmpty() ? Creator : Producer)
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

QString TQsPdfWriter::ErrorString() const
{
    return F->Error;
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
    F->StateAlpha = 0xFFFF;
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
        F->Content.Int(F->AlphaState(qAlpha(Color), 255)) << "gs\n";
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

int TQsPdfWriter::TImpl::AlphaState(int FillAlpha, int StrokeAlpha)
{
    const int key = FillAlpha << 8 | StrokeAlpha;
    auto found = Alphas.constFind(key);
    if (found != Alphas.constEnd())
        return *found;
    const int object = NewObject();
    TBytes body;
    body << "<<\n/ca ";
    body.Real(FillAlpha / 255.0) << "\n/CA ";
    body.Real(StrokeAlpha / 255.0) << "\n>>\n";
    // Written between pages' objects: the page being drawn is held in memory until it ends.
    WriteObject(object, body);
    Alphas.insert(key, object);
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
    // (a device keeps one font for each), and each instance of a variable one; a face of
    // bitmaps, whose bitmaps are those of a size and style, one for each of them.
    std::vector<float> instance = TQsPdfFace::InstanceOf(Raw);
    QByteArray key = Raw.fontTable("head") + Raw.familyName().toLower().toUtf8();
    for (float value : instance)
        key += '@' + QByteArray::number(value);
    const QByteArray bitmapKey = key + '/' + QByteArray::number(Raw.pixelSize()) + '/' + QByteArray::number(Raw.weight())
                                 + '/' + QByteArray::number(int(Raw.style()));
    for (auto &face : Faces)
        if (face->Key == key || face->Key == bitmapKey)
            return *face;
    auto face = std::make_unique<TFace>();
    face->Font = std::make_unique<TQsPdfFace>(Raw, std::move(instance));
    face->Key = face->Font->Kind() == TQsPdfFace::TKind::Bitmap ? bitmapKey : key;
    if (face->Font->Kind() != TQsPdfFace::TKind::Bitmap)
        face->Name = ++FaceNames;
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
    // The face's own style against what was asked for, as the font engine makes it up.
    engine->Bold = engine->Face->Font->MakesBold(Raw);
    engine->Italic = engine->Face->Font->MakesItalic(Raw);
    Engines.push_back(std::move(engine));
    return *(LastEngine = Engines.back().get());
}

namespace {

// The characters of Text, each one or two UTF-16 units: where each starts, and the end.
std::vector<qsizetype> CharacterStarts(QStringView Text)
{
    std::vector<qsizetype> starts;
    starts.reserve(size_t(Text.size()) + 1);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        starts.push_back(i);
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
            ++i;
    }
    starts.push_back(Text.size());
    return starts;
}

// Lays the run's glyphs against their clusters: each glyph alone for its cluster's text
// takes that text where it has none; the clusters whose glyphs do not say their text come
// back, to be said for them.
void NoteClusters(TQsPdfFace &Font, const QList<quint32> &Glyphs, QStringView Text, std::span<const int> Clusters,
                  std::vector<TTextSpan> &Spans, std::vector<qsizetype> &Unsaid)
{
    const qsizetype n = Glyphs.size();
    if (Clusters.empty() && Text.size() == n) {
        // A glyph for each character of the first plane (most runs).
        bool plain = true;
        for (qsizetype i = 0; plain && i < n; ++i)
            plain = !Text[i].isSurrogate();
        if (plain) {
            Unsaid.clear();
            Font.SayEach(Glyphs, Text, Unsaid);
            for (qsizetype i : Unsaid)
                Spans.push_back({i, i + 1, Text.mid(i, 1)});
            return;
        }
    }
    if (Clusters.empty()) {
        // A glyph for each character where the counts agree; else the run one cluster.
        const std::vector<qsizetype> starts = CharacterStarts(Text);
        if (qsizetype(starts.size()) - 1 != n) {
            Spans.push_back({0, n, Text});
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            const QStringView c = Text.mid(starts[size_t(i)], starts[size_t(i) + 1] - starts[size_t(i)]);
            if (!Font.Says(Glyphs[i], c, true))
                Spans.push_back({i, i + 1, c});
        }
        return;
    }
    if (qsizetype(Clusters.size()) != n)
        return;
    // Where each cluster ends: at the next cluster's start, whatever the run's direction.
    std::vector<int> starts(Clusters.begin(), Clusters.end());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto endOf = [&](int Start) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), Start);
        return next == starts.end() ? int(Text.size()) : *next;
    };
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i + 1;
        while (j < n && Clusters[size_t(j)] == Clusters[size_t(i)])
            ++j;
        const int from = std::clamp(Clusters[size_t(i)], 0, int(Text.size()));
        const QStringView text = Text.mid(from, std::max(from, endOf(from)) - from);
        bool said = true;
        if (j == i + 1) {
            said = Font.Says(Glyphs[i], text, true);
        } else {
            // Several glyphs: one character each where the counts agree, else the text as a whole.
            const std::vector<qsizetype> chars = CharacterStarts(text);
            if (qsizetype(chars.size()) - 1 == j - i) {
                for (qsizetype k = i; k < j; ++k) {
                    const size_t c = size_t(k - i);
                    said = Font.Says(Glyphs[k], text.mid(chars[c], chars[c + 1] - chars[c]), true) && said;
                }
            } else {
                said = false;
            }
        }
        if (!said && !text.isEmpty())
            Spans.push_back({i, j, text});
        i = j;
    }
}

} // namespace

void TQsPdfWriter::DrawGlyphRun(const QPointF &Origin, const QGlyphRun &Run, bool Underline, QStringView Text,
                                std::span<const int> Clusters)
{
    const QList<quint32> glyphs = Run.glyphIndexes();
    const QList<QPointF> positions = Run.positions();
    if (glyphs.isEmpty() || F->Failed)
        return;
    const QRawFont raw = Run.rawFont();
    if (!F->Usable(raw))
        return;
    TEngine &engine = F->EngineOf(raw);
    TFace &face = *engine.Face;
    TQsPdfFace &font = *face.Font;
    const size_t n = size_t(glyphs.size());
    // The glyphs' codes, and the clusters their own texts do not say.
    std::vector<quint16> &codes = F->Codes;
    codes.resize(n);
    font.CodesOf(glyphs, codes.data());
    std::vector<TTextSpan> &spans = F->Spans;
    spans.clear();
    if (!Text.isEmpty())
        NoteClusters(font, glyphs, Text, Clusters, spans, F->Unsaid);
    // The glyphs' places in 64ths of a pixel, as the text lines' fixed point places them.
    const int ox = ToFixed(Origin.x()), oy = ToFixed(Origin.y());
    std::vector<std::pair<qint64, qint64>> &places = F->Places;
    places.resize(n);
    for (size_t i = 0; i < n; ++i)
        places[i] = {ox + qRound(positions[qsizetype(i)].x() * 64), oy + qRound(positions[qsizetype(i)].y() * 64)};
    const auto at = [&](size_t I) { return QPointF(places[I].first / 64.0, places[I].second / 64.0); };
    F->ToPageSpace();
    F->SetFill(F->Pen);
    TBytes &c = F->Content;
    const TQsPdfFace::TKind kind = font.Kind();
    if (kind == TQsPdfFace::TKind::Drawn) {
        // No outlines to embed: the glyphs' shapes are filled where they stand.
        for (size_t i = 0; i < n; ++i) {
            const QPainterPath path = raw.pathForGlyph(glyphs[qsizetype(i)]);
            c.Path(path, 1, at(i), false);
            if (path.elementCount())
                c << "f\n";
        }
    }
    const bool italic = engine.Italic && kind != TQsPdfFace::TKind::Bitmap && kind != TQsPdfFace::TKind::Drawn;
    const bool bitmap = kind == TQsPdfFace::TKind::Bitmap;
    const char *matrix = italic ? "1 0 .3 -1 0 0 Tm\n" : "1 0 0 -1 0 0 Tm\n";
    const size_t matrixSize = std::strlen(matrix);
    c << "BT\n";
    if (kind == TQsPdfFace::TKind::Drawn)
        c << "3 Tr\n"; // the text is found and copied, its shapes are the paths drawn
    int slice = -1;
    const auto selectFont = [&](quint16 Code) {
        if (!bitmap) {
            if (slice < 0) {
                c << "/F";
                c.Int(face.Name).Real(engine.Size) << "Tf ";
                c.Add(matrix, matrixSize);
                slice = 0;
            }
            return;
        }
        // A bitmap face's Type 3 fonts hold 256 glyphs each: the code's high byte picks one.
        const int wanted = Code >> 8;
        if (wanted == slice)
            return;
        if (face.BitmapNames.size() <= size_t(wanted))
            face.BitmapNames.resize(size_t(wanted) + 1, 0);
        if (!face.BitmapNames[size_t(wanted)])
            face.BitmapNames[size_t(wanted)] = ++F->FaceNames;
        c << "/F";
        c.Int(face.BitmapNames[size_t(wanted)]).Real(engine.Size) << "Tf ";
        if (slice < 0)
            c.Add(matrix, matrixSize);
        slice = wanted;
    };
    // Each glyph moved to from the last (the first from StartX, 0), in the page streams'
    // numbers: places of whole 64ths give their differences exactly.
    const auto writeGlyphs = [&](double StartX, bool Said) {
        // (locals: what the loop reads is not read again after each byte it writes)
        TImpl &f = *F;
        const bool slanted = italic, bitmapped = bitmap;
        const std::pair<qint64, qint64> *const place = places.data();
        const quint16 *const code = codes.data();
        const TTextSpan *span = spans.data();
        const TTextSpan *const spansEnd = Said ? span + spans.size() : span;
        double lastX = StartX;
        qint64 lastX64 = 0, lastY64 = 0;
        for (size_t i = 0; i < n; ++i) {
            if (span != spansEnd && size_t(span->From) == i) {
                // The cluster's text, for glyphs whose own texts say another.
                c << "/Span << /ActualText <FEFF";
                for (QChar ch : span->Text)
                    c.Hex4(ch.unicode());
                c << "> >> BDC\n";
            }
            if (bitmapped || i == 0)
                selectFont(code[i]);
            const auto [x64, y64] = place[i];
            char *o = c.Room(2 * TBytes::RealRoom + 16);
            if (!slanted && y64 == lastY64 && (i > 0 || StartX == 0)) {
                // Along the line (most glyphs): a move kept from the runs before, most likely.
                o = f.AlongTheLine(x64 - lastX64, o);
            } else {
                if (slanted) {
                    const double x = x64 / 64.0 + .3 * (y64 / 64.0);
                    o = FormatReal(x - lastX, o);
                    lastX = x;
                } else if (i == 0 && StartX != 0) {
                    o = FormatReal(x64 / 64.0 - StartX, o);
                } else {
                    o = FormatSixtyFourths(x64 - lastX64, o);
                }
                o = FormatSixtyFourths(lastY64 - y64, o);
                std::memcpy(o, "Td <", 4);
                o += 4;
            }
            o = bitmapped ? TBytes::PutHex2(code[i] & 0xFF, o) : TBytes::PutHex4(code[i], o);
            std::memcpy(o, "> Tj\n", 5);
            c.Done(o + 5);
            lastX64 = x64;
            lastY64 = y64;
            if (span != spansEnd && size_t(span->To) == i + 1) {
                c << "EMC\n";
                ++span;
            }
        }
    };
    writeGlyphs(0, true);
    if (engine.Bold && kind != TQsPdfFace::TKind::Drawn) {
        c.Add(matrix, matrixSize);
        c << "/Span << /ActualText <> >> BDC\n";
        writeGlyphs(0.5 * engine.LineThickness, false);
        c << "EMC\n";
    }
    if (kind == TQsPdfFace::TKind::Drawn)
        c << "0 Tr\n";
    c << "ET\n";
    if (Underline)
        DrawUnderline(at(0).x(), at(0).x() + Run.boundingRect().width(), at(0).y(), std::span<const QRawFont>(&raw, 1));
}

void TQsPdfWriter::DrawUnderline(double From, double To, double Baseline, std::span<const QRawFont> Fonts)
{
    // As a text line draws an underlined font's line: from the whole pixel of its start to
    // the whole pixel of its end, half a pixel under the font's underline position rounded
    // up (but half a pixel within the descent), as thick as the font's lines, flat ended;
    // the line of runs in several fonts at the lowest of their positions, as thick as the
    // thickest.
    if (F->Failed)
        return;
    for (const QRawFont &font : Fonts)
        if (!F->Usable(font))
            return;
    double offset = 0;
    float thickness = 0;
    for (size_t i = 0; i < Fonts.size(); ++i) {
        const TEngine &engine = F->EngineOf(Fonts[i]);
        double at = std::ceil(engine.UnderlinePosition) + 0.5;
        if (engine.UnderlinePosition <= engine.Descent)
            at = std::min(at, engine.Descent - 0.5); // kept within the descent
        offset = i == 0 ? at : std::max(offset, at);
        thickness = i == 0 ? float(engine.LineThickness) : std::max(thickness, float(engine.LineThickness));
    }
    if (Fonts.empty())
        return;
    F->ToPageSpace();
    const double y = Baseline + offset;
    if (F->SimplePen() && thickness > 0) {
        F->SetStroke(F->Pen, thickness, 0);
        TBytes &c = F->Content;
        c.Real(std::floor(From)).Real(y) << "m\n";
        c.Real(std::floor(To)).Real(y) << "l\nS\n";
    } else {
        QPainterPath path;
        path.moveTo(std::floor(From), y);
        path.lineTo(std::floor(To), y);
        F->FillOutline(path, thickness, Qt::FlatCap);
    }
    // The painter's pen went to the line and came back.
    F->PenTold = true;
}

// ---- the end of the file

namespace {

// A tag of six capitals for a subset's name, from Seed.
QByteArray SubsetTag(int Seed)
{
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + Seed % 26);
        Seed /= 26;
    }
    return tag;
}

// A width in thousandths of the em, as a PDF device gives it (the advance at 2,048 units
// to the em first).
int Thousandths(int Advance, int UnitsPerEm)
{
    return qRound(qRound(Advance * 2048.0 / UnitsPerEm) * 1000.0 / 2048.0);
}

} // namespace

int TQsPdfWriter::TImpl::WriteUnicodeMap(const std::vector<std::pair<unsigned, QString>> &Chars, bool OneByte)
{
    const int object = NewObject();
    TBytes map;
    map << "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
    if (OneByte)
        map << "<00> <FF>\n";
    else
        map << "<0000> <FFFF>\n";
    map << "endcodespacerange\n";
    for (size_t i = 0; i < Chars.size(); i += 100) {
        const size_t n = std::min<size_t>(100, Chars.size() - i);
        map.Int((long long)n) << "beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            map << '<';
            if (OneByte)
                map.Hex2(Chars[k].first);
            else
                map.Hex4(Chars[k].first);
            map << "> <";
            for (QChar ch : Chars[k].second)
                map.Hex4(ch.unicode());
            map << ">\n";
        }
        map << "endbfchar\n";
    }
    map << "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    WriteStream(object, QByteArray(), map.Data(), map.Size(), true);
    return object;
}

void TQsPdfWriter::TImpl::WriteFace(TFace &Face, std::vector<std::pair<int, int>> &Fonts)
{
    TQsPdfFace &font = *Face.Font;
    const bool cff = font.Kind() == TQsPdfFace::TKind::Cff;
    const int type0 = NewObject(), cid = NewObject(), descriptor = NewObject();
    Fonts.emplace_back(Face.Name, type0);
    const TQsPdfFace::TProgram program = font.Program();
    const int file = program.Data.isEmpty() ? 0 : NewObject();
    const int glyphMap = file && !cff ? NewObject() : 0; // the codes to the program's glyphs
    const TQsPdfFace::TMetrics m = font.Metrics();
    const double scale = 1000.0 / m.UnitsPerEm;
    const QByteArray name = (program.Subset ? SubsetTag(descriptor) + '+' : QByteArray()) + m.PostScriptName;

    // The glyphs drawn, by code (a CFF face's codes are its glyphs' CIDs, the others' the
    // order they were first drawn in).
    const std::vector<quint32> &glyphs = font.Glyphs();
    std::vector<size_t> byCode(glyphs.size());
    for (size_t i = 0; i < byCode.size(); ++i)
        byCode[i] = i;
    std::sort(byCode.begin(), byCode.end(), [&](size_t A, size_t B) { return font.CodeAt(A) < font.CodeAt(B); });

    TBytes b;
    b << "<< /Type /Font\n/Subtype /Type0\n/BaseFont /" << name << "\n/Encoding /Identity-H\n/DescendantFonts [";
    b.Int(cid) << "0 R]\n/ToUnicode ";
    std::vector<std::pair<unsigned, QString>> chars;
    for (size_t i : byCode)
        if (i > 0)
            if (QString t = font.TextAt(i); !t.isEmpty())
                chars.emplace_back(font.CodeAt(i), std::move(t));
    b.Int(WriteUnicodeMap(chars, false)) << "0 R>>\n";
    WriteObject(type0, b);

    b.Clear();
    b << "<< /Type /Font\n/Subtype /" << (cff ? "CIDFontType0" : "CIDFontType2") << "\n/BaseFont /" << name
      << "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor ";
    b.Int(descriptor) << "0 R\n";
    if (!cff) {
        b << "/CIDToGIDMap ";
        if (glyphMap)
            b.Int(glyphMap) << "0 R\n";
        else
            b << "/Identity\n";
    }
    // Widths of the glyphs, in thousandths of the em, in runs of consecutive codes.
    b << "/W [";
    for (size_t k = 0; k < byCode.size(); ++k) {
        const unsigned code = font.CodeAt(byCode[k]);
        if (k == 0 || code != font.CodeAt(byCode[k - 1]) + 1u) {
            if (k > 0)
                b << "]\n";
            b.Int(code) << '[';
        }
        b.Int(Thousandths(font.Advance(glyphs[byCode[k]]), m.UnitsPerEm));
    }
    b << "]\n]\n>>\n";
    WriteObject(cid, b);

    b.Clear();
    b << "<< /Type /FontDescriptor\n/FontName /" << name << "\n/Flags 4 \n/FontBBox [";
    b.Real(m.BBox[0] * scale).Real(m.BBox[1] * scale).Real(m.BBox[2] * scale).Real(m.BBox[3] * scale) << "]\n";
    b << "/ItalicAngle 0 \n/Ascent ";
    b.Real(m.Ascent * scale) << "\n/Descent ";
    b.Real(m.Descent * scale) << "\n/CapHeight ";
    b.Real(m.Ascent * scale) << "\n/StemV ";
    b.Real(m.StemV * scale) << '\n';
    if (file) {
        b << (cff ? "/FontFile3 " : "/FontFile2 ");
        b.Int(file) << "0 R\n";
    }
    b << ">>\n";
    WriteObject(descriptor, b);

    if (file) {
        const QByteArray dict = cff ? QByteArray("/Subtype /CIDFontType0C\n") : "/Length1 " + QByteArray::number(program.Data.size()) + '\n';
        WriteStream(file, dict, program.Data.constData(), size_t(program.Data.size()), true);
    }
    if (glyphMap) {
        QByteArray map(qsizetype(glyphs.size()) * 2, 0);
        for (size_t i = 0; i < glyphs.size() && i < program.GlyphOfCode.size(); ++i)
            qToBigEndian<quint16>(program.GlyphOfCode[i], map.data() + qsizetype(i) * 2);
        WriteStream(glyphMap, QByteArray(), map.constData(), size_t(map.size()), true);
    }
}

void TQsPdfWriter::TImpl::WriteBitmapFace(TFace &Face, std::vector<std::pair<int, int>> &Fonts)
{
    // Type 3 fonts of 256 glyphs each, a glyph's procedure its pixels in the glyph space of
    // the face's pixels (the font's size in the page stream is its pixel size).
    TQsPdfFace &font = *Face.Font;
    const std::vector<quint32> &glyphs = font.Glyphs();
    const double pixels = std::max(1.0, font.Raw().pixelSize());
    for (size_t slice = 0; slice < Face.BitmapNames.size(); ++slice) {
        if (!Face.BitmapNames[slice])
            continue;
        const size_t from = slice * 256, to = std::min(glyphs.size(), from + 256);
        if (from >= to)
            continue;
        const int object = NewObject();
        Fonts.emplace_back(Face.BitmapNames[slice], object);
        TBytes procs, widths, names;
        QRect bounds;
        std::vector<std::pair<unsigned, QString>> chars;
        for (size_t i = from; i < to; ++i) {
            double advance = 0;
            QRect box;
            const QByteArray procedure = font.BitmapProcedure(glyphs[i], advance, box);
            bounds |= box;
            const int glyph = NewObject();
            WriteStream(glyph, QByteArray(), procedure.constData(), size_t(procedure.size()), true);
            procs << "/g";
            procs.Int((long long)(i - from)).Int(glyph) << "0 R\n";
            names << "/g";
            names.Plain((long long)(i - from)) << ' ';
            widths.Real(advance);
            if (i > 0)
                if (QString t = font.TextAt(i); !t.isEmpty())
                    chars.emplace_back(unsigned(i - from), std::move(t));
        }
        const int unicode = WriteUnicodeMap(chars, true);
        TBytes b;
        b << "<< /Type /Font\n/Subtype /Type3\n/FontBBox [";
        b.Int(bounds.left()).Int(bounds.top()).Int(bounds.left() + bounds.width()).Int(bounds.top() + bounds.height()) << "]\n";
        b << "/FontMatrix [";
        b.Real(1 / pixels) << "0 0 ";
        b.Real(1 / pixels) << "0 0]\n/CharProcs <<\n" << procs << ">>\n";
        b << "/Encoding << /Type /Encoding /Differences [0 " << names << "] >>\n";
        b << "/FirstChar 0\n/LastChar ";
        b.Plain((long long)(to - from - 1)) << "\n/Widths [" << widths << "]\n";
        b << "/Resources << >>\n/ToUnicode ";
        b.Int(unicode) << "0 R\n>>\n";
        WriteObject(object, b);
    }
}

bool TQsPdfWriter::Finish()
{
    if (F->InPage)
        EndPage();
    std::vector<std::pair<int, int>> fonts; // name, object
    for (auto &face : F->Faces)
        if (face->Font->Kind() == TQsPdfFace::TKind::Bitmap)
            F->WriteBitmapFace(*face, fonts);
        else
            F->WriteFace(*face, fonts);
    TBytes res;
    res << "<<\n/ColorSpace <<\n/PCSp 5 0 R\n/CSp /DeviceRGB\n/CSpg /DeviceGray\n>>\n/ExtGState <<\n/GSa 4 0 R\n";
    for (auto it = F->Alphas.constBegin(); it != F->Alphas.constEnd(); ++it) {
        res << "/GState";
        res.Int(*it).Int(*it) << "0 R\n";
    }
    res << ">>\n/Pattern <<\n>>\n/Font <<\n";
    for (const auto &[name, object] : fonts) {
        res << "/F";
        res.Int(name).Int(object) << "0 R\n";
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
