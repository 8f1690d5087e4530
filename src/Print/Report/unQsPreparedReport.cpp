#include "unQsPreparedReport.h"

#include "unPlatformPaths.h"
#include "unQsStreamPieces.h"
#include "unSafeWrite.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <libdeflate.h>
#include <zlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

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
// The report file's compression level (libdeflate's).
constexpr int kFileLevel = 5;
constexpr double kMaxCoord = 1e6;
// What one element of the payload may take, escapes and attributes included: a text of
// the longest kind in its worst escaped form, and a picture as Base64.
constexpr qint64 kElementBytes = qint64(QsVpxMaxTextLength) * 6 + 4096;
constexpr qint64 kImageBytes = (qint64(QsVpxMaxImageBytes) + 2) / 3 * 4 + 4096;

// ---- Writing ---------------------------------------------------------------------------

// An item's fixed fields, as the page store gives them back (it keeps them in tables of a
// page's looks and places, below). The payload is written from these fields, whether the
// page is in memory or comes straight from the store.
struct TPackedItem
{
    quint8 Kind, HAlign, VAlign, Frame, Wrap, Pad[3];
    qint32 Font;
    quint32 Color, Background;
    float PenWidth;
    quint32 TextLength; // UTF-16 code units
    quint32 DataLength; // bytes
    double X, Y, W, H;
};
static_assert(std::is_trivially_copyable_v<TPackedItem>);

TPackedItem PackedFields(const TQsDisplayItem &It)
{
    TPackedItem f{};
    f.Kind = quint8(It.Kind);
    f.HAlign = It.HAlign;
    f.VAlign = It.VAlign;
    f.Frame = It.Frame;
    f.Wrap = It.Wrap;
    f.Font = qint32(It.Font);
    f.Color = It.Color;
    f.Background = It.Background;
    f.PenWidth = It.PenWidth;
    f.TextLength = quint32(It.Text.size());
    f.DataLength = quint32(It.Data.size());
    f.X = It.Rect.x();
    f.Y = It.Rect.y();
    f.W = It.Rect.width();
    f.H = It.Rect.height();
    return f;
}

// The payload as it is made: a plain buffer that grows, written through a pointer once room
// for a whole element is made (Room with the most the element can take, then Done where
// the writing stopped).
class TXmlOut
{
public:
    char *Room(size_t Bytes)
    {
        if (FCapacity - FSize < Bytes)
            Grow(Bytes);
        return FData + FSize;
    }
    void Done(char *End) { FSize = size_t(End - FData); }
    void Append(std::string_view Bytes)
    {
        char *p = Room(Bytes.size());
        std::memcpy(p, Bytes.data(), Bytes.size());
        Done(p + Bytes.size());
    }
    const char *Data() const { return FData; }
    size_t Size() const { return FSize; }
    QByteArrayView View(size_t From, size_t To) const { return QByteArrayView(FData + From, qsizetype(To - From)); }
    // Room for Bytes in all, made at once.
    void Reserve(size_t Bytes)
    {
        if (FCapacity < Bytes)
            Grow(Bytes - FSize);
    }
    // Back to Size bytes, keeping the room.
    void Truncate(size_t Size) { FSize = std::min(FSize, Size); }
    // The bytes, given away: the buffer is empty after it.
    QByteArray Take()
    {
        FBytes.resize(qsizetype(FSize));
        FData = nullptr;
        FSize = FCapacity = 0;
        return std::exchange(FBytes, QByteArray());
    }

private:
    void Grow(size_t Bytes)
    {
        const size_t capacity = std::max({FCapacity * 2, FSize + Bytes, size_t(64 * 1024)});
        FBytes.resize(qsizetype(capacity)); // the bytes past FSize are written before they are read
        FData = FBytes.data();
        FCapacity = capacity;
    }

    QByteArray FBytes;
    char *FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// The most one number, a whole number or a colour takes with its attribute's name.
constexpr size_t kAttrBytes = 48;
// What an item takes beyond its escaped text and its Base64.
constexpr size_t kItemBytes = 16 * kAttrBytes;

inline char *Put(char *P, std::string_view S)
{
    std::memcpy(P, S.data(), S.size());
    return P + S.size();
}

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Written in place from its last digit, its length counted first: no copy of a length
// known only at run time, which would be a call for every number.
char *PutUnsigned(char *P, quint64 V)
{
    static constexpr quint64 kTens[] = {10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u,
                                        1000000000u, 10000000000u, 100000000000u, 1000000000000u,
                                        10000000000000u, 100000000000000u, 1000000000000000u,
                                        10000000000000000u, 100000000000000000u, 1000000000000000000u,
                                        10000000000000000000u};
    size_t n = 1;
    while (n < 20 && V >= kTens[n - 1])
        ++n;
    char *const end = P + n;
    char *b = end;
    while (V >= 100) {
        b -= 2;
        std::memcpy(b, kDigitPairs + 2 * (V % 100), 2);
        V /= 100;
    }
    if (V >= 10) {
        b -= 2;
        std::memcpy(b, kDigitPairs + 2 * V, 2);
    } else {
        *--b = char('0' + V);
    }
    return end;
}

char *PutInt(char *P, qint64 V)
{
    if (V < 0) {
        *P++ = '-';
        return PutUnsigned(P, 0 - quint64(V));
    }
    return PutUnsigned(P, quint64(V));
}

// std::llround without the library call: the whole part and the exact remainder beside it
// (below 2^52 a double's fraction is kept whole by the subtraction); past that, the call.
inline qint64 RoundHalfAway(double V)
{
    if (!(std::fabs(V) < 4503599627370496.0))
        return qint64(std::llround(V));
    const qint64 n = qint64(V); // toward zero
    const double rest = V - double(n);
    return rest >= 0.5 ? n + 1 : rest <= -0.5 ? n - 1 : n;
}

// A number rounded to hundredths, without a trailing zero or point: "-12.5", "3", "0.07".
char *PutNumber(char *P, double V)
{
    if (!std::isfinite(V))
        V = 0;
    const qint64 cents = RoundHalfAway(V * 100);
    quint64 u = quint64(cents);
    if (cents < 0) {
        *P++ = '-';
        u = 0 - u;
    }
    P = PutUnsigned(P, u / 100);
    const unsigned frac = unsigned(u % 100);
    if (frac) {
        *P++ = '.';
        *P++ = char('0' + frac / 10);
        if (frac % 10)
            *P++ = char('0' + frac % 10);
    }
    return P;
}

char *PutColor(char *P, QRgb C)
{
    static const char hex[] = "0123456789abcdef";
    *P++ = '#';
    for (int shift = 28; shift >= 0; shift -= 4)
        *P++ = hex[(C >> shift) & 0xf];
    return P;
}

// ' Name="value"': Lead is ' Name="'.
inline char *NumAttr(char *P, std::string_view Lead, double V)
{
    P = PutNumber(Put(P, Lead), V);
    *P++ = '"';
    return P;
}

inline char *IntAttr(char *P, std::string_view Lead, qint64 V)
{
    P = PutInt(Put(P, Lead), V);
    *P++ = '"';
    return P;
}

inline char *ColorAttr(char *P, std::string_view Lead, QRgb C)
{
    P = PutColor(Put(P, Lead), C);
    *P++ = '"';
    return P;
}

// The most a text of Units UTF-16 code units takes escaped: "&quot;" for one unit.
constexpr size_t EscapedBound(size_t Units)
{
    return Units * 6;
}

// The ASCII characters that stand as they are in text content (0) and in an attribute (1).
constexpr auto kPlainAscii = [] {
    std::array<std::array<bool, 128>, 2> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        const bool markup = c == '&' || c == '<' || c == '>';
        plain[0][size_t(c)] = !markup;
        plain[1][size_t(c)] = !markup && c != '"';
    }
    return plain;
}();

// Text escaped for XML. A character that XML 1.0 cannot carry in any form (a control
// character other than tab, line feed and carriage return, U+FFFE, U+FFFF, half of a
// surrogate pair) is written as U+FFFD, so that what the file holds reads back as it
// stands; Replaced counts them. A carriage return is kept as a character reference, and in
// an attribute line feeds and tabs too. Room for EscapedBound(N) bytes is made by the caller.
char *PutEscaped(char *P, const char16_t *U, qsizetype N, bool Attribute, qsizetype *Replaced)
{
    const std::array<bool, 128> &plain = kPlainAscii[Attribute ? 1 : 0];
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (qsizetype i = 0; i < N;) {
        // A run of characters that stand as they are.
        while (i < N && U[i] < 0x80 && plain[U[i]])
            *P++ = char(U[i++]);
        if (i == N)
            break;
        const char16_t c = U[i++];
        if (c < 0x80) {
            switch (c) {
            case u'&': P = Put(P, "&amp;"); break;
            case u'<': P = Put(P, "&lt;"); break;
            case u'>': P = Put(P, "&gt;"); break;
            case u'"': P = Put(P, "&quot;"); break; // in an attribute: in text it is plain
            case u'\r': P = Put(P, "&#13;"); break;
            case u'\n': P = Attribute ? Put(P, "&#10;") : Put(P, "\n"); break;
            case u'\t': P = Attribute ? Put(P, "&#9;") : Put(P, "\t"); break;
            default:
                P = Put(P, kReplacement);
                if (Replaced)
                    ++*Replaced;
            }
        } else if (c < 0x800) {
            *P++ = char(0xC0 | (c >> 6));
            *P++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || (c >= 0xE000 && c < 0xFFFE)) {
            *P++ = char(0xE0 | (c >> 12));
            *P++ = char(0x80 | ((c >> 6) & 0x3F));
            *P++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i < N && QChar::isLowSurrogate(U[i])) {
            const char32_t code = QChar::surrogateToUcs4(c, U[i++]);
            *P++ = char(0xF0 | (code >> 18));
            *P++ = char(0x80 | ((code >> 12) & 0x3F));
            *P++ = char(0x80 | ((code >> 6) & 0x3F));
            *P++ = char(0x80 | (code & 0x3F));
        } else {
            P = Put(P, kReplacement);
            if (Replaced)
                ++*Replaced;
        }
    }
    return P;
}

inline const char16_t *Units(const QString &Text)
{
    return reinterpret_cast<const char16_t *>(Text.constData());
}

// ' Name="text"', with room made for it.
char *TextAttr(char *P, std::string_view Lead, const char16_t *U, qsizetype N, qsizetype *Replaced)
{
    P = PutEscaped(Put(P, Lead), U, N, true, Replaced);
    *P++ = '"';
    return P;
}

// ' x="" y="" w="" h=""' of an item's rectangle.
char *RectAttrs(char *P, const TPackedItem &F)
{
    P = NumAttr(P, " x=\"", F.X);
    P = NumAttr(P, " y=\"", F.Y);
    P = NumAttr(P, " w=\"", F.W);
    return NumAttr(P, " h=\"", F.H);
}

// One item of a page: its fields, its text (Text, of F.TextLength units) and its image bytes
// (Data, of F.DataLength). An item of a kind the payload has no element for writes nothing.
void PutItem(TXmlOut &Out, const TPackedItem &F, const char16_t *Text, const char *Data, qsizetype *Replaced)
{
    const auto kind = TQsItemKind(F.Kind);
    const size_t base64 = kind == TQsItemKind::Image ? (size_t(F.DataLength) + 2) / 3 * 4 : 0;
    char *p = Out.Room(kItemBytes + EscapedBound(F.TextLength) + base64);
    switch (kind) {
    case TQsItemKind::Text:
        p = Put(p, "<t");
        p = RectAttrs(p, F);
        p = IntAttr(p, " f=\"", F.Font);
        p = IntAttr(p, " ha=\"", F.HAlign);
        p = IntAttr(p, " va=\"", F.VAlign);
        p = Put(p, F.Wrap ? " wrap=\"1\"" : " wrap=\"0\"");
        p = ColorAttr(p, " fc=\"", F.Color);
        p = qAlpha(F.Background) ? ColorAttr(p, " bg=\"", F.Background) : Put(p, " bg=\"\"");
        p = IntAttr(p, " frame=\"", F.Frame);
        p = NumAttr(p, " fw=\"", F.PenWidth);
        *p++ = '>';
        p = PutEscaped(p, Text, qsizetype(F.TextLength), false, Replaced);
        p = Put(p, "</t>\n");
        break;
    case TQsItemKind::Line:
        // From the top-left to the bottom-right, as QRectF has them.
        p = Put(p, "<l");
        p = NumAttr(p, " x1=\"", F.X);
        p = NumAttr(p, " y1=\"", F.Y);
        p = NumAttr(p, " x2=\"", F.X + F.W);
        p = NumAttr(p, " y2=\"", F.Y + F.H);
        p = NumAttr(p, " w=\"", F.PenWidth);
        p = ColorAttr(p, " c=\"", F.Color);
        p = Put(p, "/>\n");
        break;
    case TQsItemKind::Rect:
        p = Put(p, "<r");
        p = RectAttrs(p, F);
        p = NumAttr(p, " lw=\"", F.PenWidth);
        p = ColorAttr(p, " c=\"", F.Color);
        p = qAlpha(F.Background) ? ColorAttr(p, " fill=\"", F.Background) : Put(p, " fill=\"\"");
        p = Put(p, "/>\n");
        break;
    case TQsItemKind::Image: {
        p = Put(p, "<i");
        p = TextAttr(p, " type=\"", Text, qsizetype(F.TextLength), nullptr);
        p = RectAttrs(p, F);
        *p++ = '>';
        const QByteArray encoded = QByteArray::fromRawData(Data, qsizetype(F.DataLength)).toBase64();
        p = Put(p, std::string_view(encoded.constData(), size_t(encoded.size())));
        p = Put(p, "</i>\n");
        break;
    }
    }
    Out.Done(p);
}

void PutPageHead(TXmlOut &Out, const TQsPreparedPage &P, qsizetype *Replaced)
{
    char *p = Out.Room(8 * kAttrBytes + EscapedBound(size_t(P.Paper.size())));
    p = Put(p, "<page");
    p = NumAttr(p, " w=\"", P.Width);
    p = NumAttr(p, " h=\"", P.Height);
    p = TextAttr(p, " paper=\"", Units(P.Paper), P.Paper.size(), Replaced);
    p = IntAttr(p, " orient=\"", P.Orientation);
    p = Put(p, ">\n");
    Out.Done(p);
}

// A page in memory.
void PutPage(TXmlOut &Out, const TQsPreparedPage &P, qsizetype *Replaced = nullptr)
{
    PutPageHead(Out, P, Replaced);
    for (const TQsDisplayItem &it : P.Items)
        PutItem(Out, PackedFields(it), Units(it.Text), it.Data.constData(), Replaced);
    Out.Append("</page>\n");
}

void PutFonts(TXmlOut &Out, const QList<TQsFontSpec> &Fonts, qsizetype *Replaced)
{
    Out.Append("<vpx version=\"1\">\n<fonts>\n");
    for (int i = 0; i < Fonts.size(); ++i) {
        const QString &name = Fonts[i].Name;
        char *p = Out.Room(8 * kAttrBytes + EscapedBound(size_t(name.size())));
        p = Put(p, "<f");
        p = IntAttr(p, " id=\"", i);
        p = TextAttr(p, " name=\"", Units(name), name.size(), Replaced);
        p = NumAttr(p, " size=\"", Fonts[i].Size);
        p = IntAttr(p, " style=\"", Fonts[i].Style);
        p = Put(p, "/>\n");
        Out.Done(p);
    }
    Out.Append("</fonts>\n");
}

QByteArray FontsXml(const QList<TQsFontSpec> &Fonts, qsizetype *Replaced = nullptr)
{
    TXmlOut out;
    PutFonts(out, Fonts, Replaced);
    return out.Take();
}

// ---- Reading ---------------------------------------------------------------------------

quint32 ClaimedLength(const QByteArray &Data)
{
    const uchar *p = reinterpret_cast<const uchar *>(Data.constData());
    return quint32(p[7]) | quint32(p[8]) << 8 | quint32(p[9]) << 16 | quint32(p[10]) << 24;
}

// What is wrong with a file's header (its first kHeaderSize bytes) for a file of Compressed
// bytes after it; empty when nothing is. A claim beyond the bound is more than the engine
// ever writes, and one that packs far better than its reports ever do is a lie or a bomb.
QString HeaderFault(const QByteArray &Head, qint64 Compressed)
{
    if (Head.size() < kHeaderSize || std::memcmp(Head.constData(), kMagic, 6) != 0 || quint8(Head[6]) != QsVpxVersion)
        return QStringLiteral("文件头不符");
    const quint32 claimed = ClaimedLength(Head);
    if (claimed == 0 || claimed > QsVpxMaxPayload || qint64(claimed) > Compressed * QsVpxMaxInflation + QsVpxInflationAllowance)
        return QStringLiteral("压缩数据无效或长度不符");
    return {};
}

// The payload as a sequential device, inflated as the XML reader asks for it: never more
// than the header claims, and the stream must end exactly there with nothing after it. The
// compressed bytes are either all in memory or read from a file a piece at a time, so that
// opening a long file reads no more of it than its first pages need.
class TInflateDevice : public QIODevice
{
public:
    TInflateDevice(const QByteArray &Data, qint64 Offset, quint32 Claimed) : FData(Data), FClaimed(Claimed)
    {
        std::memset(&FZ, 0, sizeof FZ);
        FFailed = inflateInit(&FZ) != Z_OK;
        FZ.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(FData.constData()) + Offset);
        FZ.avail_in = uInt(FData.size() - Offset);
        open(QIODevice::ReadOnly);
    }
    // Over Source (a file, positioned here at Offset), which must outlive the device.
    TInflateDevice(QIODevice *Source, qint64 Offset, quint32 Claimed) : FSource(Source), FClaimed(Claimed)
    {
        std::memset(&FZ, 0, sizeof FZ);
        FFailed = inflateInit(&FZ) != Z_OK || !FSource->seek(Offset);
        open(QIODevice::ReadOnly);
    }
    ~TInflateDevice() override { inflateEnd(&FZ); }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return FEnded || FFailed; }
    bool Failed() const { return FFailed; }
    // What one element may still take from here on: the XML reader gathers an element's
    // text whole before it hands it over, so its size is bounded here, as it is inflated.
    void AllowMore(qint64 Bytes) { FLimit = FProduced + Bytes; }
    bool OverLimit() const { return FOverLimit; }
    // The stream ended where the claim said, with no bytes after it.
    bool Complete() const { return FEnded && !FFailed; }
    qint64 Produced() const { return FProduced; }

protected:
    qint64 readData(char *Out, qint64 MaxSize) override
    {
        if (FFailed || FEnded || MaxSize <= 0)
            return FFailed ? -1 : 0;
        if (FProduced >= FLimit) {
            FFailed = FOverLimit = true;
            return -1;
        }
        const qint64 room = std::min(qint64(FClaimed), FLimit) - FProduced;
        char probe;
        // At the claim, one more byte may only show that the stream ends there.
        const bool probing = FProduced == qint64(FClaimed);
        FZ.next_out = reinterpret_cast<Bytef *>(probing ? &probe : Out);
        FZ.avail_out = uInt(probing ? 1 : std::min<qint64>(std::min<qint64>(MaxSize, room), 1 << 20));
        const uInt before = FZ.avail_out;
        int rc = Z_OK;
        while (FZ.avail_out == before) {
            // zlib may still hold output when it has taken all its input: it is asked
            // first, and given the file's next piece only when it needs one.
            rc = inflate(&FZ, Z_NO_FLUSH);
            if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
                break;
            if (FZ.avail_out != before)
                break;
            if (FZ.avail_in == 0 ? !Refill() : rc == Z_BUF_ERROR)
                break;
        }
        const qint64 got = qint64(before - FZ.avail_out);
        if (probing && got) {
            FFailed = true; // more than claimed
            return -1;
        }
        FProduced += got;
        if (rc == Z_STREAM_END) {
            FEnded = true;
            if (FProduced != qint64(FClaimed) || FZ.avail_in != 0 || Refill())
                FFailed = true;
        } else if (rc != Z_OK || (got == 0 && FZ.avail_in == 0)) {
            FFailed = true; // damaged or truncated
        }
        return FFailed ? -1 : got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The next piece of the file as zlib's input; false at its end (or when it fails to
    // read, which then reads as a truncated stream).
    bool Refill()
    {
        if (!FSource)
            return false;
        if (FData.size() != kChunk)
            FData.resize(kChunk);
        const qint64 got = FSource->read(FData.data(), kChunk);
        if (got <= 0)
            return false;
        FZ.next_in = reinterpret_cast<Bytef *>(FData.data());
        FZ.avail_in = uInt(got);
        return true;
    }

    static constexpr qsizetype kChunk = 256 * 1024;
    QIODevice *FSource = nullptr;
    QByteArray FData;
    quint32 FClaimed;
    z_stream FZ;
    qint64 FProduced = 0;
    qint64 FLimit = std::numeric_limits<qint64>::max();
    bool FEnded = false;
    bool FFailed = false;
    bool FOverLimit = false;
};

// A number as the engine writes it ("-12.5", "3"): digits with an optional sign and decimal
// places, turned into the double that QStringView::toDouble gives (a whole number of at most
// 15 digits divided by an exact power of ten rounds once, as the full conversion does), at a
// fraction of its cost; anything else goes to the full conversion.
double ParseNumber(QStringView Text, bool &Ok)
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
    const double v = double(whole) / kPowers[decimals];
    Ok = true;
    return negative ? -v : v;
}

// A whole number as the engine writes it, as QStringView::toInt reads it.
int ParseInt(QStringView Text, bool &Ok)
{
    const qsizetype n = Text.size();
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

// A text item's fields, as read and checked.
void SetText(TQsDisplayItem &It, int Font, int HAlign, int VAlign, int Wrap, int Frame, double Pen)
{
    It.Kind = TQsItemKind::Text;
    It.Font = Font;
    It.HAlign = quint8(HAlign);
    It.VAlign = quint8(VAlign);
    It.Wrap = Wrap;
    It.Frame = quint8(Frame);
    It.PenWidth = float(Pen);
}

// Reads the payload piece by piece: the root and the font table first, then pages as many
// as asked for, then the end. Every count and size is checked as it arrives, so a file that
// holds more than the bounds is refused at the first excess.
class TVpxReader
{
public:
    TVpxReader(QIODevice *Device, TInflateDevice *Stream) : FXml(Device), FStream(Stream) {}

    bool ReadHead(QList<TQsFontSpec> &Fonts);
    // Appends up to MaxPages pages; Done tells whether the root ended.
    bool ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done);
    const QString &Detail() const { return FDetail; }
    bool Fail(const QString &What)
    {
        if (FDetail.isEmpty()) {
            if (FStream && FStream->OverLimit())
                FDetail = QStringLiteral("第 %1 行：内容过长").arg(FXml.lineNumber());
            else if (FStream && FStream->Failed())
                FDetail = QStringLiteral("压缩数据无效或长度不符");
            else
                FDetail = QStringLiteral("第 %1 行：%2").arg(FXml.lineNumber()).arg(What);
        }
        return false;
    }

private:
    void Allow(qint64 Bytes)
    {
        if (FStream)
            FStream->AllowMore(Bytes);
    }
    // The value of attribute Name of the current element. The engine writes the attributes
    // in the order they are read, so the one after the last found is looked at first.
    QStringView Value(const QString &Name)
    {
        if (FNextAttr < FAttrs.size() && FAttrs[FNextAttr].name() == Name)
            return FAttrs[FNextAttr++].value();
        for (qsizetype i = 0; i < FAttrs.size(); ++i)
            if (FAttrs[i].name() == Name) {
                FNextAttr = i + 1;
                return FAttrs[i].value();
            }
        return QStringView();
    }
    void TakeAttributes()
    {
        FAttrs = FXml.attributes();
        FNextAttr = 0;
    }
    bool Num(const QString &Name, double &V, double Min = -kMaxCoord, double Max = kMaxCoord)
    {
        bool ok = false;
        V = ParseNumber(Value(Name), ok);
        if (!ok || !std::isfinite(V) || V < Min || V > Max)
            return Fail(QStringLiteral("属性 %1 无效").arg(Name));
        return true;
    }
    bool Int(const QString &Name, int &V, int Min, int Max)
    {
        bool ok = false;
        V = ParseInt(Value(Name), ok);
        if (!ok || V < Min || V > Max)
            return Fail(QStringLiteral("属性 %1 无效").arg(Name));
        return true;
    }
    bool Color(const QString &Name, QRgb &C, bool AllowEmpty)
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
    bool Rect(QRectF &R)
    {
        double x, y, w, h;
        if (!Num(QsVpxXml::X, x) || !Num(QsVpxXml::Y, y) || !Num(QsVpxXml::W, w, 0) || !Num(QsVpxXml::H, h, 0))
            return false;
        R = QRectF(x, y, w, h);
        return true;
    }
    // The text of the current element, refused beyond Limit characters before it is all
    // gathered.
    bool ElementText(QString &Text, qsizetype Limit);
    bool ReadFonts(QList<TQsFontSpec> &Fonts);
    bool ReadPage(TQsPreparedPage &Page, int FontCount);
    bool ReadEnd();

    QXmlStreamReader FXml;
    TInflateDevice *FStream;
    QXmlStreamAttributes FAttrs;
    qsizetype FNextAttr = 0;
    QString FDetail;
};

bool TVpxReader::ReadHead(QList<TQsFontSpec> &Fonts)
{
    using namespace QsVpxXml;
    Allow(kElementBytes);
    if (!FXml.readNextStartElement() || FXml.name() != Root)
        return Fail(QStringLiteral("不是报表文件"));
    if (FXml.attributes().value(Version) != u"1")
        return Fail(QStringLiteral("版本不符"));
    if (!FXml.readNextStartElement() || FXml.name() != QsVpxXml::Fonts)
        return Fail(FXml.hasError() ? FXml.errorString() : QStringLiteral("缺少字体表"));
    return ReadFonts(Fonts);
}

bool TVpxReader::ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done)
{
    Done = false;
    for (int n = 0; n < MaxPages; ++n) {
        Allow(kElementBytes);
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

bool TVpxReader::ReadEnd()
{
    // Nothing may follow the root element.
    while (!FXml.atEnd() && !FXml.hasError()) {
        Allow(kElementBytes);
        if (FXml.readNext() == QXmlStreamReader::StartElement)
            return Fail(QStringLiteral("多余的元素"));
    }
    if (FXml.hasError() && FXml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return Fail(FXml.errorString());
    // The stream must have ended where the header said.
    if (FStream && !FStream->Complete()) {
        char rest[256];
        while (!FStream->atEnd() && FStream->read(rest, sizeof rest) > 0) {
        }
        if (!FStream->Complete())
            return Fail(QStringLiteral("压缩数据无效或长度不符"));
    }
    return true;
}

bool TVpxReader::ElementText(QString &Text, qsizetype Limit)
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

bool TVpxReader::ReadFonts(QList<TQsFontSpec> &Fonts)
{
    using namespace QsVpxXml;
    while ((Allow(kElementBytes), FXml.readNextStartElement())) {
        if (FXml.name() != F)
            return Fail(QStringLiteral("意外的元素 <%1>").arg(FXml.name().toString()));
        if (Fonts.size() >= QsVpxMaxFonts)
            return Fail(QStringLiteral("字体过多"));
        TakeAttributes();
        int id = 0, style = 0;
        TQsFontSpec font;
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

bool TVpxReader::ReadPage(TQsPreparedPage &Page, int FontCount)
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
    while ((Allow(kElementBytes), FXml.readNextStartElement())) {
        if (int(Page.Items.size()) >= QsVpxMaxItemsPerPage || text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
            return Fail(QStringLiteral("页面内容过多"));
        TakeAttributes();
        TQsDisplayItem it;
        const QStringView name = FXml.name();
        double pen = 0;
        if (name == T) {
            int f = 0, ha = 0, va = 0, wrap = 0, frame = 0;
            if (!Rect(it.Rect) || !Int(Font, f, 0, FontCount - 1) || !Int(HA, ha, 0, 2) || !Int(VA, va, 0, 2)
                || !Int(Wrap, wrap, 0, 1) || !Color(FC, it.Color, false) || !Color(BG, it.Background, true)
                || !Int(Frame, frame, 0, 15) || !Num(FW, pen, 0, 100))
                return false;
            SetText(it, f, ha, va, wrap, frame, pen);
            if (!ElementText(it.Text, QsVpxMaxTextLength))
                return false;
            text += it.Text.size();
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
            Allow(kImageBytes);
            it.Text = Value(Type).toString();
            if (it.Text != u"png" && it.Text != u"jpeg")
                return Fail(QStringLiteral("图片类型无效"));
            QString b64;
            if (!ElementText(b64, (QsVpxMaxImageBytes + 2) / 3 * 4 + 1024))
                return false;
            auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return Fail(QStringLiteral("图片数据无效"));
            it.Data = *decoded;
            images += it.Data.size();
        } else
            return Fail(QStringLiteral("意外的元素 <%1>").arg(name.toString()));
        if (FXml.hasError())
            return Fail(FXml.errorString());
        Page.Items.push_back(std::move(it));
    }
    if (text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
        return Fail(QStringLiteral("页面内容过多"));
    return !FXml.hasError() || Fail(FXml.errorString());
}

// ---- The payload as the engine writes it ----------------------------------------------
//
// Reading the payload through QXmlStreamReader costs far more than inflating it. The engine
// writes one form only: each element on a line of its own, its attributes in a fixed order
// in double quotes, text escaped by AppendEscaped, pictures in Base64. TVpxFastReader reads
// that form straight from the inflated bytes. Whatever it does not recognise as that form
// (another order, a comment, a reference it does not write, a value or page beyond a bound)
// it does not judge: it stops where the page began and the general reader takes over from
// there, so that every file reads, or is refused, exactly as the general reader has it.
// Its own bounds are tighter than the general reader's, never looser.

// The margin by which the fast reader's byte allowances stay inside the general reader's,
// which counts bytes as its XML reader asks for them, somewhat ahead of where it stands.
constexpr qint64 kFastMargin = 64 * 1024;
constexpr qint64 kFastElementBytes = kElementBytes - kFastMargin;
constexpr qint64 kFastImageBytes = kImageBytes - kFastMargin;
constexpr qint64 kFastHeadBytes = 1 << 20;
constexpr qint64 kFastChunk = 256 * 1024;

// A QIODevice that gives Lines line breaks, then Lead, then what Rest gives: the general
// reader's view of the payload from a point where the fast reader stopped, its lines
// counted as in the whole payload.
class TResumeDevice : public QIODevice
{
public:
    TResumeDevice(qint64 Lines, QByteArray Lead, QIODevice *Rest) : FLines(Lines), FLead(std::move(Lead)), FRest(Rest)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return FLines == 0 && FLeadPos == FLead.size() && FRest->atEnd(); }

protected:
    // Every read is filled as far as the three parts reach, as a read of the whole payload
    // would be: the XML reader takes a first read of fewer than four bytes for the end of
    // the document, and a short read at a seam must not tell it anything a whole read
    // would not.
    qint64 readData(char *Out, qint64 MaxSize) override
    {
        qint64 done = 0;
        if (FLines > 0 && done < MaxSize) {
            const qint64 n = std::min(FLines, MaxSize - done);
            std::memset(Out + done, '\n', size_t(n));
            FLines -= n;
            done += n;
        }
        if (FLeadPos < FLead.size() && done < MaxSize) {
            const qint64 n = std::min<qint64>(FLead.size() - FLeadPos, MaxSize - done);
            std::memcpy(Out + done, FLead.constData() + FLeadPos, size_t(n));
            FLeadPos += n;
            done += n;
        }
        while (done < MaxSize) {
            const qint64 got = FRest->read(Out + done, MaxSize - done);
            if (got <= 0)
                return done > 0 ? done : got;
            done += got;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FLines;
    QByteArray FLead;
    qsizetype FLeadPos = 0;
    QIODevice *FRest;
};

class TVpxFastReader
{
public:
    enum TResult { Read, Stopped };

    // Over a whole payload in memory, or over the inflating stream.
    explicit TVpxFastReader(const QByteArray &Whole) : FBuf(Whole), FEof(true) {}
    explicit TVpxFastReader(TInflateDevice *Stream) : FStream(Stream) {}

    // Reads the root and the font table; Stopped with nothing taken when the payload does
    // not begin as the engine writes it.
    TResult ReadHead(QList<TQsFontSpec> &Fonts);
    TResult ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done);
    // Where the general reader is to take over after Stopped: the offset in the payload and
    // the line (from 1) that stands there.
    qint64 ResumeOffset() const { return FResumeOffset; }
    qint64 ResumeLine() const { return FResumeLine; }

private:
    // Brings more bytes into the buffer, dropping those before FPos; false at the end.
    bool More()
    {
        if (FEof)
            return false;
        if (FPos > 0 && (FPos >= (1 << 20) || FPos == FBuf.size())) {
            FBuf.remove(0, FPos);
            FBase += FPos;
            FPos = 0;
        }
        const qsizetype old = FBuf.size();
        FBuf.resize(old + kFastChunk);
        const qint64 got = FStream->read(FBuf.data() + old, kFastChunk);
        FBuf.resize(old + std::max<qint64>(got, 0));
        if (got <= 0) {
            FEof = true;
            return false;
        }
        return true;
    }
    qsizetype Avail() const { return FBuf.size() - FPos; }
    // The offset from FPos of the first C at or after From, reading on while fewer than
    // Allowance bytes from FPos are in hand; -1 when there is none within them.
    qsizetype Find(char C, qsizetype From, qint64 Allowance)
    {
        for (;;) {
            const qsizetype avail = Avail();
            if (From < avail) {
                const void *hit = std::memchr(FBuf.constData() + FPos + From, C, size_t(avail - From));
                if (hit)
                    return static_cast<const char *>(hit) - (FBuf.constData() + FPos);
                From = avail;
            }
            if (avail >= Allowance || !More())
                return -1;
        }
    }
    // Skips the breaks and spaces before the next element, within Allowance.
    bool SkipSpace(qint64 Allowance)
    {
        for (;;) {
            const char *p = FBuf.constData() + FPos;
            const char *const end = FBuf.constData() + FBuf.size();
            while (p < end && (*p == '\n' || *p == ' ' || *p == '\t')) {
                FLine += *p == '\n';
                ++p;
            }
            FSkipped += p - (FBuf.constData() + FPos);
            FPos = p - FBuf.constData();
            if (FPos < FBuf.size())
                return FSkipped < Allowance;
            if (FSkipped >= Allowance || !More())
                return false;
        }
    }
    // Decodes UTF-8 (the references the engine writes resolved) into Out; false on anything
    // else: a byte XML does not allow, another reference, a sequence that is not UTF-8.
    static bool Decode(const char *P, const char *End, std::u16string &Out, bool Content, qint64 &Lines);
    // An attribute's value as it stands in the buffer, decoded only where it must be.
    struct TValue
    {
        const char *Begin, *End;
        int Slot;
    };
    // The attributes Names, in that order, of the start tag in [P, End) whose name has been
    // read.
    bool Attributes(const char *&P, const char *End, std::initializer_list<std::string_view> Names, TValue *Values);
    // The value decoded, a view into FValues.
    bool Text(const TValue &V, QStringView &Out)
    {
        qint64 lines = 0;
        std::u16string &value = FValues[V.Slot];
        if (!Decode(V.Begin, V.End, value, false, lines))
            return false;
        Out = QStringView(value.data(), qsizetype(value.size()));
        return true;
    }
    // The checks of the general reader, with the engine's forms of a number and a colour
    // read from the bytes, and every other through the same conversion as there.
    bool Num(const TValue &V, double &Out, double Min = -kMaxCoord, double Max = kMaxCoord);
    bool Whole(const TValue &V, int &Out, int Min, int Max);
    bool Color(const TValue &V, QRgb &Out, bool AllowEmpty);
    bool ReadPage(TQsPreparedPage &Page, int FontCount);

    QByteArray FBuf;
    qsizetype FPos = 0;
    qint64 FBase = 0; // the payload's offset of FBuf[0]
    qint64 FLine = 1;
    qint64 FSkipped = 0;
    bool FEof = false;
    TInflateDevice *FStream = nullptr;
    qint64 FResumeOffset = 0;
    qint64 FResumeLine = 1;
    std::u16string FValues[16];
    std::u16string FText;
};

bool TVpxFastReader::Decode(const char *P, const char *End, std::u16string &Out, bool Content, qint64 &Lines)
{
    // No text takes more units than it has bytes.
    Out.resize(size_t(End - P));
    char16_t *o = Out.data();
    const auto done = [&](bool Ok) {
        Out.resize(size_t(o - Out.data()));
        return Ok;
    };
    while (P < End) {
        const uchar c = uchar(*P);
        if (c < 0x80) {
            if (c >= 0x20 && c != '&' && c != '<' && c != '>' && (Content || c != '"')) {
                *o++ = char16_t(c);
                ++P;
                continue;
            }
            if (c == '&') {
                static const struct { const char *Ref; int Length; char16_t Char; bool Content; } refs[] = {
                    {"&amp;", 5, u'&', false}, {"&lt;", 4, u'<', false}, {"&gt;", 4, u'>', false},
                    {"&quot;", 6, u'"', false}, {"&#13;", 5, u'\r', true}};
                bool found = false;
                for (const auto &r : refs) {
                    if ((!r.Content || Content) && End - P >= r.Length && std::memcmp(P, r.Ref, size_t(r.Length)) == 0) {
                        *o++ = r.Char;
                        P += r.Length;
                        found = true;
                        break;
                    }
                }
                if (!found)
                    return done(false);
                continue;
            }
            if (Content && (c == '\n' || c == '\t')) {
                Lines += c == '\n';
                *o++ = char16_t(c);
                ++P;
                continue;
            }
            return done(false);
        }
        char32_t u;
        int n;
        if (c >= 0xC2 && c <= 0xDF) {
            u = c & 0x1F;
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            u = c & 0x0F;
            n = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            u = c & 0x07;
            n = 3;
        } else {
            return done(false);
        }
        if (End - P <= n)
            return done(false);
        for (int k = 1; k <= n; ++k) {
            const uchar d = uchar(P[k]);
            if ((d & 0xC0) != 0x80)
                return done(false);
            u = u << 6 | (d & 0x3F);
        }
        if ((n == 2 && u < 0x800) || (n == 3 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF)
            || u == 0xFFFE || u == 0xFFFF)
            return done(false);
        if (u >= 0x10000) { // four bytes give two units
            *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            *o++ = char16_t(u);
        }
        P += n + 1;
    }
    return done(true);
}

bool TVpxFastReader::Attributes(const char *&P, const char *End, std::initializer_list<std::string_view> Names, TValue *Values)
{
    int k = 0;
    for (const std::string_view name : Names) {
        const size_t n = name.size();
        if (End - P < qsizetype(n) + 4 || P[0] != ' ' || std::memcmp(P + 1, name.data(), n) != 0 || P[n + 1] != '=' || P[n + 2] != '"')
            return false;
        P += n + 3;
        // Values are short: a loop of its own is quicker than a call for each.
        const char *close = P;
        while (close < End && *close != '"')
            ++close;
        if (close == End)
            return false;
        Values[k] = {P, close, k};
        ++k;
        P = close + 1;
    }
    return true;
}

bool TVpxFastReader::Num(const TValue &V, double &Out, double Min, double Max)
{
    // As ParseNumber has it: a sign, at most 15 digits, decimal places after a point.
    const char *p = V.Begin;
    const bool negative = p < V.End && *p == '-';
    p += negative;
    qint64 whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; p < V.End; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                break;
            whole = whole * 10 + (c - '0');
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    bool ok = false;
    if (p == V.End && digits > 0 && (!point || decimals > 0)) {
        static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double v = double(whole) / kPowers[decimals];
        Out = negative ? -v : v;
        ok = true;
    } else {
        QStringView text;
        if (!Text(V, text))
            return false;
        Out = ParseNumber(text, ok);
    }
    return ok && std::isfinite(Out) && Out >= Min && Out <= Max;
}

bool TVpxFastReader::Whole(const TValue &V, int &Out, int Min, int Max)
{
    const qsizetype n = V.End - V.Begin;
    bool ok = n > 0 && n <= 9;
    int v = 0;
    for (const char *p = V.Begin; ok && p < V.End; ++p) {
        ok = *p >= '0' && *p <= '9';
        v = v * 10 + (*p - '0');
    }
    if (ok) {
        Out = v;
    } else {
        QStringView text;
        if (!Text(V, text))
            return false;
        Out = ParseInt(text, ok);
    }
    return ok && Out >= Min && Out <= Max;
}

bool TVpxFastReader::Color(const TValue &V, QRgb &Out, bool AllowEmpty)
{
    if (V.Begin == V.End && AllowEmpty) {
        Out = 0;
        return true;
    }
    if (V.End - V.Begin == 9 && *V.Begin == '#') {
        quint32 c = 0;
        const char *p = V.Begin + 1;
        for (; p < V.End; ++p) {
            const char d = *p;
            const int x = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            if (x < 0)
                break;
            c = c << 4 | quint32(x);
        }
        if (p == V.End) {
            Out = QRgb(c);
            return true;
        }
    }
    QStringView text;
    if (!Text(V, text) || text.size() != 9 || text[0] != u'#')
        return false;
    bool ok = false;
    Out = QRgb(text.mid(1).toUInt(&ok, 16));
    return ok;
}

TVpxFastReader::TResult TVpxFastReader::ReadHead(QList<TQsFontSpec> &Fonts)
{
    static const char lead[] = "<vpx version=\"1\">";
    const qsizetype leadLength = qsizetype(sizeof lead - 1);
    while (Avail() < leadLength && More()) {
    }
    if (Avail() < leadLength || std::memcmp(FBuf.constData(), lead, size_t(leadLength)) != 0)
        return Stopped;
    // The font table goes to the general reader on its own, as a document closed after it.
    static const QByteArrayView close("</fonts>");
    qsizetype at = -1;
    for (qsizetype from = 0;;) {
        at = QByteArrayView(FBuf).indexOf(close, from);
        if (at >= 0 || FBuf.size() >= kFastHeadBytes)
            break;
        from = std::max<qsizetype>(0, FBuf.size() - close.size());
        if (!More())
            break;
    }
    if (at < 0)
        return Stopped;
    const qsizetype end = at + close.size();
    QByteArray head = FBuf.left(end);
    if (head.contains("<!") || head.contains("<?") || head.contains('\r'))
        return Stopped;
    head += "</vpx>";
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    TVpxReader reader(&buffer, nullptr);
    QList<TQsFontSpec> fonts;
    if (!reader.ReadHead(fonts))
        return Stopped;
    Fonts = fonts;
    FLine = 1 + qint64(std::count(FBuf.constData(), FBuf.constData() + end, '\n'));
    FPos = end;
    return Read;
}

TVpxFastReader::TResult TVpxFastReader::ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount,
                                                  int &PagesSoFar, bool &Done)
{
    Done = false;
    for (int n = 0; n < MaxPages; ++n) {
        FResumeOffset = FBase + FPos;
        FResumeLine = FLine;
        FSkipped = 0;
        if (!SkipSpace(kFastElementBytes))
            return Stopped;
        if (Find('>', 0, kFastElementBytes - FSkipped) < 0)
            return Stopped;
        const char *p = FBuf.constData() + FPos;
        if (Avail() >= 6 && std::memcmp(p, "</vpx>", 6) == 0) {
            // Nothing but line breaks and spaces may follow, to the end the header gave.
            const qint64 line = FLine;
            FPos += 6;
            FSkipped = 0;
            const bool more = SkipSpace(kFastElementBytes);
            FLine = line;
            if (more || FPos != FBuf.size() || FSkipped >= kFastElementBytes || !FEof || (FStream && !FStream->Complete()))
                return Stopped;
            Done = true;
            return Read;
        }
        if (Avail() < 6 || std::memcmp(p, "<page ", 6) != 0 || PagesSoFar >= QsVpxMaxPages)
            return Stopped;
        TQsPreparedPage page;
        if (!ReadPage(page, FontCount))
            return Stopped;
        Pages.push_back(std::move(page));
        ++PagesSoFar;
    }
    return Read;
}

bool TVpxFastReader::ReadPage(TQsPreparedPage &Page, int FontCount)
{
    TValue v[16];
    QStringView view;
    const auto num = [this](const TValue &V, double &Out, double Min = -kMaxCoord, double Max = kMaxCoord) {
        return Num(V, Out, Min, Max);
    };
    const auto whole = [this](const TValue &V, int &Out, int Min, int Max) { return Whole(V, Out, Min, Max); };
    const auto color = [this](const TValue &V, QRgb &Out, bool AllowEmpty) { return Color(V, Out, AllowEmpty); };
    // The page's start tag: the caller found its '>'.
    {
        const qsizetype close = Find('>', 0, kFastElementBytes);
        const char *p = FBuf.constData() + FPos + 5;
        const char *const end = FBuf.constData() + FPos + close;
        int orient = 0;
        if (!Attributes(p, end, {"w", "h", "paper", "orient"}, v) || p != end || !num(v[0], Page.Width, 1)
            || !num(v[1], Page.Height, 1) || !whole(v[3], orient, 0, 1))
            return false;
        if (!Text(v[2], view))
            return false;
        Page.Paper = view.toString();
        Page.Orientation = quint8(orient);
        FPos += close + 1;
    }
    qint64 text = 0;
    qint64 images = 0;
    for (;;) {
        FSkipped = 0;
        if (!SkipSpace(kFastElementBytes))
            return false;
        const qsizetype close = Find('>', 0, kFastElementBytes - FSkipped);
        if (close < 2)
            return false;
        const char *p = FBuf.constData() + FPos;
        const char *const tagEnd = p + close;
        if (close == 6 && std::memcmp(p, "</page", 6) == 0) {
            if (text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
                return false;
            FPos += close + 1;
            return true;
        }
        if (int(Page.Items.size()) >= QsVpxMaxItemsPerPage || text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes)
            return false;
        if (p[0] != '<' || p[2] != ' ')
            return false;
        const char kind = p[1];
        p += 2;
        TQsDisplayItem it;
        double x, y, w, h, pen;
        if (kind == 't') {
            int f = 0, ha = 0, va = 0, wrap = 0, frame = 0;
            if (!Attributes(p, tagEnd, {"x", "y", "w", "h", "f", "ha", "va", "wrap", "fc", "bg", "frame", "fw"}, v)
                || p != tagEnd || !num(v[0], x) || !num(v[1], y) || !num(v[2], w, 0) || !num(v[3], h, 0)
                || !whole(v[4], f, 0, FontCount - 1) || !whole(v[5], ha, 0, 2) || !whole(v[6], va, 0, 2)
                || !whole(v[7], wrap, 0, 1) || !color(v[8], it.Color, false) || !color(v[9], it.Background, true)
                || !whole(v[10], frame, 0, 15) || !num(v[11], pen, 0, 100))
                return false;
            // The text runs to the next '<', which must close the item.
            const qsizetype lt = Find('<', close + 1, kFastElementBytes - FSkipped);
            if (lt < 0)
                return false;
            while (Avail() < lt + 4 && More()) {
            }
            if (Avail() < lt + 4 || lt + 4 > kFastElementBytes - FSkipped)
                return false;
            const char *b = FBuf.constData() + FPos;
            if (std::memcmp(b + lt, "</t>", 4) != 0)
                return false;
            qint64 lines = 0;
            if (!Decode(b + close + 1, b + lt, FText, true, lines) || FText.size() > size_t(QsVpxMaxTextLength))
                return false;
            it.Rect = QRectF(x, y, w, h);
            SetText(it, f, ha, va, wrap, frame, pen);
            if (!FText.empty())
                it.Text = QString(reinterpret_cast<const QChar *>(FText.data()), qsizetype(FText.size()));
            text += it.Text.size();
            FLine += lines;
            FPos += lt + 4;
        } else if (kind == 'l') {
            double x2, y2;
            if (!Attributes(p, tagEnd, {"x1", "y1", "x2", "y2", "w", "c"}, v) || p + 1 != tagEnd || *p != '/'
                || !num(v[0], x) || !num(v[1], y) || !num(v[2], x2) || !num(v[3], y2) || !num(v[4], pen, 0, 100)
                || !color(v[5], it.Color, false))
                return false;
            it.Kind = TQsItemKind::Line;
            it.Rect = QRectF(QPointF(x, y), QPointF(x2, y2));
            it.PenWidth = float(pen);
            FPos += close + 1;
        } else if (kind == 'r') {
            if (!Attributes(p, tagEnd, {"x", "y", "w", "h", "lw", "c", "fill"}, v) || p + 1 != tagEnd || *p != '/'
                || !num(v[0], x) || !num(v[1], y) || !num(v[2], w, 0) || !num(v[3], h, 0) || !num(v[4], pen, 0, 100)
                || !color(v[5], it.Color, false) || !color(v[6], it.Background, true))
                return false;
            it.Kind = TQsItemKind::Rect;
            it.Rect = QRectF(x, y, w, h);
            it.PenWidth = float(pen);
            FPos += close + 1;
        } else if (kind == 'i') {
            if (!Attributes(p, tagEnd, {"type", "x", "y", "w", "h"}, v) || p != tagEnd || !num(v[1], x)
                || !num(v[2], y) || !num(v[3], w, 0) || !num(v[4], h, 0) || !Text(v[0], view) || (view != u"png" && view != u"jpeg"))
                return false;
            it.Kind = TQsItemKind::Image;
            it.Rect = QRectF(x, y, w, h);
            it.Text = view.toString();
            const qsizetype lt = Find('<', close + 1, close + 1 + kFastImageBytes);
            if (lt < 0)
                return false;
            while (Avail() < lt + 4 && More()) {
            }
            if (Avail() < lt + 4 || lt - close - 1 > (QsVpxMaxImageBytes + 2) / 3 * 4 + 1024)
                return false;
            const char *b = FBuf.constData() + FPos;
            if (std::memcmp(b + lt, "</i>", 4) != 0)
                return false;
            for (const char *c = b + close + 1; c < b + lt; ++c)
                if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '+'
                      || *c == '/' || *c == '='))
                    return false;
            auto decoded = QByteArray::fromBase64Encoding(QByteArray(b + close + 1, lt - close - 1),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            it.Data = *decoded;
            images += it.Data.size();
            FPos += lt + 4;
        } else {
            return false;
        }
        Page.Items.push_back(std::move(it));
    }
}

// Reads the payload with the fast reader for as long as it is in the engine's form, and with
// the general reader from where it is not.
class TVpxPayloadReader
{
public:
    // Over a whole payload in memory.
    explicit TVpxPayloadReader(const QByteArray &Xml) : FXml(Xml), FFast(std::make_unique<TVpxFastReader>(Xml)) {}
    // Over the payload of a file's bytes, inflated as it is read.
    TVpxPayloadReader(const QByteArray &Data, quint32 Claimed) : FData(&Data), FClaimed(Claimed)
    {
        FStream = std::make_unique<TInflateDevice>(Data, kHeaderSize, Claimed);
        FFast = std::make_unique<TVpxFastReader>(FStream.get());
    }
    // Over the payload of a file (which must outlive the reader), read as it is inflated.
    TVpxPayloadReader(QIODevice *File, quint32 Claimed) : FFile(File), FClaimed(Claimed)
    {
        FStream = std::make_unique<TInflateDevice>(File, kHeaderSize, Claimed);
        FFast = std::make_unique<TVpxFastReader>(FStream.get());
    }

    bool ReadHead(QList<TQsFontSpec> &Fonts)
    {
        if (FFast->ReadHead(Fonts) == TVpxFastReader::Read)
            return true;
        Fonts.clear();
        Resume(0, 1);
        return FGeneral->ReadHead(Fonts);
    }
    bool ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done)
    {
        if (FFast) {
            const size_t before = Pages.size();
            if (FFast->ReadPages(Pages, MaxPages, FontCount, PagesSoFar, Done) == TVpxFastReader::Read)
                return true;
            Resume(FFast->ResumeOffset(), FFast->ResumeLine());
            QList<TQsFontSpec> none;
            if (!FGeneral->ReadHead(none))
                return false;
            MaxPages -= int(Pages.size() - before);
        }
        return FGeneral->ReadPages(Pages, MaxPages, FontCount, PagesSoFar, Done);
    }
    const QString &Detail() const { return FGeneral ? FGeneral->Detail() : FNoDetail; }
    qint64 Produced() const { return FStream ? FStream->Produced() : 0; }

private:
    // The general reader takes over at Offset of the payload, where line Line stands; from
    // the start, it reads the payload as it is.
    void Resume(qint64 Offset, qint64 Line)
    {
        FFast.reset();
        QIODevice *source = nullptr;
        if (FData || FFile) {
            FStream = FData ? std::make_unique<TInflateDevice>(*FData, kHeaderSize, FClaimed)
                            : std::make_unique<TInflateDevice>(FFile, kHeaderSize, FClaimed);
            char skip[64 * 1024];
            for (qint64 left = Offset; left > 0;) {
                const qint64 got = FStream->read(skip, std::min<qint64>(left, sizeof skip));
                if (got <= 0)
                    break;
                left -= got;
            }
            source = FStream.get();
        } else {
            FBuffer = std::make_unique<QBuffer>();
            FBuffer->setData(FXml);
            FBuffer->open(QIODevice::ReadOnly);
            FBuffer->seek(Offset);
            source = FBuffer.get();
        }
        if (Offset > 0) {
            FResume = std::make_unique<TResumeDevice>(Line - 1, QByteArrayLiteral("<vpx version=\"1\"><fonts></fonts>"), source);
            source = FResume.get();
        }
        FGeneral = std::make_unique<TVpxReader>(source, FStream.get());
    }

    QByteArray FXml;
    const QByteArray *FData = nullptr;
    QIODevice *FFile = nullptr;
    quint32 FClaimed = 0;
    std::unique_ptr<TInflateDevice> FStream;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<TResumeDevice> FResume;
    std::unique_ptr<TVpxFastReader> FFast;
    std::unique_ptr<TVpxReader> FGeneral;
    QString FNoDetail;
};

// ---- The report file's stream -----------------------------------------------------------
//
// The payload goes into the file as one zlib stream made of pieces deflated apart, on as
// many threads as the cores allow (TQsStreamPieceMaker), and joined in order; the stream's
// head and its adler32, combined from the pieces', are written around them. Each piece is
// inflated again as it is made and compared with the payload it was made of; before a file
// is said to be saved, every piece's pages are read back by the reader too and must come
// out as they went in, on the thread that deflated it: no second pass over the whole file.

// The payload bytes of one piece.
constexpr size_t kPieceBytes = QsVpxPieceBytes;
// The most room made for the file ahead of its bytes.
constexpr qsizetype kMaxFileRoom = 256 * 1024 * 1024;
// zlib's stream head: deflate with a 32 KB window, the level's class as zlib writes it
// (0 fastest, 1 fast, 2 default, 3 best) and the check bits.
constexpr char kZlibHead[2] = {char(0x78), [] {
                                   const int flags = (kFileLevel < 2 ? 0 : kFileLevel < 6 ? 1 : kFileLevel == 6 ? 2 : 3) << 6;
                                   return char(flags + 31 - (0x78 * 256 + flags) % 31);
                               }()};
static_assert((0x78 * 256 + quint8(kZlibHead[1])) % 31 == 0);

struct TPiece
{
    // The font table, then the piece's pages: the reader reads them as a payload of their
    // own; only the bytes from From on are the piece's part of the file's payload (all of
    // them in the first piece).
    TXmlOut Xml;
    size_t From = 0;
    size_t PagesFrom = 0;         // where the pages begin in Xml
    std::vector<size_t> PageEnds; // in Xml
    int FirstPage = 0;
    bool Last = false;
    bool CheckFonts = false;
    // Made by the worker.
    TQsStreamPiece Stream;
    size_t Length = 0; // of its part of the payload
    bool Ok = false;
    QString Why;
    bool Done = false;
};

// Deflates pieces on worker threads, in the order handed over; checks them when asked to.
class TPieceDeflater
{
public:
    // Where the system gives no thread, the pieces are deflated as they are handed over.
    TPieceDeflater(int Threads, const QList<TQsFontSpec> &Fonts, bool Check) : FFonts(Fonts), FCheck(Check)
    {
        try {
            for (int i = 0; i < Threads; ++i)
                FThreads.emplace_back([this] { Work(); });
        } catch (const std::system_error &) {
        }
    }
    ~TPieceDeflater()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWork.notify_all();
        for (std::thread &t : FThreads)
            t.join();
    }
    TPieceDeflater(const TPieceDeflater &) = delete;
    TPieceDeflater &operator=(const TPieceDeflater &) = delete;

    void Add(TPiece *Piece)
    {
        if (FThreads.empty()) {
            if (!FInline)
                FInline = std::make_unique<TWorker>();
            Run(*FInline, *Piece);
            Piece->Done = true;
            return;
        }
        {
            std::lock_guard lock(FMutex);
            Piece->Done = false;
            FQueue.push_back(Piece);
        }
        FWork.notify_one();
    }
    void Wait(TPiece *Piece)
    {
        std::unique_lock lock(FMutex);
        FFinished.wait(lock, [Piece] { return Piece->Done; });
    }

    // The threads to deflate on: the cores this process may run on, up to four.
    static int ThreadCount()
    {
        int cores = int(std::thread::hardware_concurrency());
#if defined(__linux__)
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            cores = CPU_COUNT(&set);
#endif
        return std::clamp(cores, 1, 4);
    }

private:
    struct TWorker
    {
        TQsStreamPieceMaker Maker{kFileLevel};
        TXmlOut Form;
        std::vector<TQsPreparedPage> Pages;
    };

    void Work()
    {
#if defined(__GLIBC__)
        pthread_setname_np(pthread_self(), "vpx-deflate");
#endif
        TWorker worker;
        for (;;) {
            TPiece *piece = nullptr;
            {
                std::unique_lock lock(FMutex);
                FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                piece = FQueue.front();
                FQueue.pop_front();
            }
            Run(worker, *piece);
            {
                std::lock_guard lock(FMutex);
                piece->Done = true;
            }
            FFinished.notify_all();
        }
    }

    void Run(TWorker &W, TPiece &P) const
    {
        try {
            P.Length = P.Xml.Size() - P.From;
            P.Ok = W.Maker.Make(P.Xml.Data() + P.From, P.Length, P.Last, P.Stream, P.Why) && (!FCheck || CheckPages(W, P));
        } catch (const std::bad_alloc &) {
            P.Ok = false;
            P.Why = QStringLiteral("内存不足");
        }
    }
    bool CheckPages(TWorker &W, TPiece &P) const;

    const QList<TQsFontSpec> &FFonts;
    const bool FCheck;
    std::mutex FMutex;
    std::condition_variable FWork, FFinished;
    std::deque<TPiece *> FQueue;
    bool FStop = false;
    std::vector<std::thread> FThreads;
    std::unique_ptr<TWorker> FInline;
};

bool TPieceDeflater::CheckPages(TWorker &W, TPiece &P) const
{
    // The reader reads the pages back as they were written.
    if (!P.Last)
        P.Xml.Append("</vpx>\n");
    const QByteArray xml = QByteArray::fromRawData(P.Xml.Data(), qsizetype(P.Xml.Size()));
    TVpxPayloadReader reader(xml);
    QList<TQsFontSpec> fonts;
    if (!reader.ReadHead(fonts)) {
        P.Why = reader.Detail();
        return false;
    }
    if (P.CheckFonts && FontsXml(fonts) != FontsXml(FFonts)) {
        P.Why = QStringLiteral("字体表读回时不同");
        return false;
    }
    // A page at a time: what one page took is freed for the next while it is still in the
    // cache, rather than a whole piece's pages being made in fresh memory.
    int pagesSoFar = P.FirstPage;
    bool done = false;
    size_t from = P.PagesFrom;
    size_t k = 0;
    for (;;) {
        W.Pages.clear();
        if (!reader.ReadPages(W.Pages, 1, int(fonts.size()), pagesSoFar, done)) {
            P.Why = reader.Detail();
            return false;
        }
        if (W.Pages.empty() || k == P.PageEnds.size())
            break;
        W.Form.Truncate(0);
        PutPage(W.Form, W.Pages.front());
        if (W.Form.View(0, W.Form.Size()) != P.Xml.View(from, P.PageEnds[k])) {
            P.Why = QStringLiteral("第 %1 页读回时不同").arg(P.FirstPage + int(k) + 1);
            return false;
        }
        from = P.PageEnds[k++];
    }
    if (!done || !W.Pages.empty() || k != P.PageEnds.size()) {
        P.Why = QStringLiteral("读回 %1 页，写出 %2 页").arg(pagesSoFar).arg(P.FirstPage + int(P.PageEnds.size()));
        return false;
    }
    return true;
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

// ---- Keeping the heap's top ----

namespace {
int HeapKeepers = 0;
}

TQsHeapTopKept::TQsHeapTopKept()
{
#if defined(__GLIBC__)
    // Large blocks come from the heap too, rather than from a mapping of their own that is
    // made, zeroed and unmapped again for every page.
    if (HeapKeepers++ == 0) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
#endif
}

TQsHeapTopKept::~TQsHeapTopKept()
{
#if defined(__GLIBC__)
    if (--HeapKeepers == 0) {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
#endif
}

namespace {

// A page in the store, as a zlib stream at the fastest level of its raw bytes (in this
// machine's byte order: the store is read back only by the process that wrote it), the raw
// length first, to inflate into a buffer of the right size. A page's items repeat a few
// looks (a band's columns) at a few places (its rows), so the raw bytes hold each look and
// each place once, in two tables, and each item as its entries in them, followed by its
// text in UTF-16 and its image bytes:
//   item count, look count, place count (4 bytes each), the looks, the places, the items.
struct TPackedLook
{
    quint8 Kind, HAlign, VAlign, Frame, Wrap, Pad[3];
    qint32 Font;
    quint32 Color, Background;
    float PenWidth;
    double X, W;
};
struct TPackedPlace
{
    double Y, H;
};
struct TPackedEntry
{
    quint32 Look, Place;
    quint32 TextLength; // UTF-16 code units
    quint32 DataLength; // bytes
};
static_assert(std::is_trivially_copyable_v<TPackedLook> && std::is_trivially_copyable_v<TPackedPlace>
              && std::is_trivially_copyable_v<TPackedEntry>);
// Compared and hashed as bytes: no byte of them is padding.
static_assert(sizeof(TPackedLook) == 40 && sizeof(TPackedPlace) == 16 && sizeof(TPackedEntry) == 16);

// The distinct values of one table of a page, each numbered by its first use.
template <class TValue>
class TPackedTable
{
public:
    void Clear()
    {
        Values.clear();
        std::fill(FSlots.begin(), FSlots.end(), -1);
    }
    quint32 IndexOf(const TValue &Value)
    {
        if (2 * (Values.size() + 1) > FSlots.size())
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t slot = Hash(Value) & mask;; slot = (slot + 1) & mask) {
            const int at = FSlots[slot];
            if (at < 0) {
                FSlots[slot] = int(Values.size());
                Values.push_back(Value);
                return quint32(Values.size() - 1);
            }
            if (std::memcmp(&Values[size_t(at)], &Value, sizeof(TValue)) == 0)
                return quint32(at);
        }
    }
    std::vector<TValue> Values;

private:
    static size_t Hash(const TValue &Value)
    {
        quint64 words[sizeof(TValue) / 8];
        std::memcpy(words, &Value, sizeof words);
        quint64 h = 0x9E3779B97F4A7C15ull;
        for (quint64 w : words)
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        return size_t(h ^ (h >> 29));
    }
    void Grow()
    {
        FSlots.assign(std::max<size_t>(64, 2 * FSlots.size()), -1);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = 0; i < Values.size(); ++i) {
            size_t slot = Hash(Values[i]) & mask;
            while (FSlots[slot] >= 0)
                slot = (slot + 1) & mask;
            FSlots[slot] = int(i);
        }
    }
    std::vector<int> FSlots;
};

// The items of a page's raw bytes, each given to Each with its fields (as TPackedItem has
// them), its text and its image bytes (neither aligned); false, at the first, when the bytes
// do not hold a whole page, or when Each says so.
template <class TEach>
bool ForEachPackedItem(const char *In, const char *End, TEach &&Each)
{
    quint32 counts[3] = {};
    if (End - In < qsizetype(sizeof counts))
        return false;
    std::memcpy(counts, In, sizeof counts);
    In += sizeof counts;
    const quint32 count = counts[0], looks = counts[1], places = counts[2];
    // Every count is bounded by the bytes there are, before anything is made for it.
    if (qint64(looks) * qint64(sizeof(TPackedLook)) + qint64(places) * qint64(sizeof(TPackedPlace))
            + qint64(count) * qint64(sizeof(TPackedEntry))
        > qint64(End - In))
        return false;
    const char *const lookTable = In;
    In += qsizetype(looks) * qsizetype(sizeof(TPackedLook));
    const char *const placeTable = In;
    In += qsizetype(places) * qsizetype(sizeof(TPackedPlace));
    for (quint32 i = 0; i < count; ++i) {
        TPackedEntry e;
        if (End - In < qsizetype(sizeof e))
            return false;
        std::memcpy(&e, In, sizeof e);
        In += sizeof e;
        const qsizetype textBytes = qsizetype(e.TextLength) * qsizetype(sizeof(char16_t));
        if (e.Look >= looks || e.Place >= places || End - In < textBytes + qsizetype(e.DataLength))
            return false;
        TPackedLook look;
        std::memcpy(&look, lookTable + qsizetype(e.Look) * qsizetype(sizeof look), sizeof look);
        TPackedPlace place;
        std::memcpy(&place, placeTable + qsizetype(e.Place) * qsizetype(sizeof place), sizeof place);
        TPackedItem f{};
        f.Kind = look.Kind;
        f.HAlign = look.HAlign;
        f.VAlign = look.VAlign;
        f.Frame = look.Frame;
        f.Wrap = look.Wrap;
        f.Font = look.Font;
        f.Color = look.Color;
        f.Background = look.Background;
        f.PenWidth = look.PenWidth;
        f.TextLength = e.TextLength;
        f.DataLength = e.DataLength;
        f.X = look.X;
        f.Y = place.Y;
        f.W = look.W;
        f.H = place.H;
        if (!Each(f, In, In + textBytes))
            return false;
        In += textBytes + qsizetype(e.DataLength);
    }
    return In == End;
}

// The item count of a page's raw bytes, for room to be made before its items are read.
quint32 PackedItemCount(const QByteArray &Raw)
{
    quint32 count = 0;
    if (Raw.size() >= qsizetype(sizeof count))
        std::memcpy(&count, Raw.constData(), sizeof count);
    return std::min<quint32>(count, quint32(Raw.size() / qsizetype(sizeof(TPackedEntry))));
}

// The compressor and decompressor stay from page to page: set up anew for every page, their
// tables cost far more than packing the page itself.
class TPagePacker
{
public:
    TPagePacker() = default;
    TPagePacker(const TPagePacker &) = delete;
    TPagePacker &operator=(const TPagePacker &) = delete;
    ~TPagePacker()
    {
        if (FCompressor)
            libdeflate_free_compressor(FCompressor);
        if (FDecompressor)
            libdeflate_free_decompressor(FDecompressor);
    }
    // Empty when the page cannot be packed.
    QByteArray Pack(const TQsPreparedPage &P);
    bool Unpack(const QByteArray &Packed, TQsPreparedPage &P);
    // The raw bytes of a packed page, valid until the next call; null when they do not come
    // back whole.
    const QByteArray *Inflate(const QByteArray &Packed);

private:
    libdeflate_compressor *FCompressor = nullptr;
    libdeflate_decompressor *FDecompressor = nullptr;
    QByteArray FRaw; // a page's raw bytes on their way to and from the file
    TPackedTable<TPackedLook> FLooks;
    TPackedTable<TPackedPlace> FPlaces;
    std::vector<TPackedEntry> FItems;
};

QByteArray TPagePacker::Pack(const TQsPreparedPage &P)
{
    FLooks.Clear();
    FPlaces.Clear();
    FItems.clear();
    FItems.reserve(P.Items.size());
    qsizetype size = qsizetype(3 * sizeof(quint32));
    for (const TQsDisplayItem &it : P.Items) {
        const TPackedItem f = PackedFields(it);
        TPackedLook look{};
        look.Kind = f.Kind;
        look.HAlign = f.HAlign;
        look.VAlign = f.VAlign;
        look.Frame = f.Frame;
        look.Wrap = f.Wrap;
        look.Font = f.Font;
        look.Color = f.Color;
        look.Background = f.Background;
        look.PenWidth = f.PenWidth;
        look.X = f.X;
        look.W = f.W;
        const TPackedPlace place{f.Y, f.H};
        FItems.push_back({FLooks.IndexOf(look), FPlaces.IndexOf(place), f.TextLength, f.DataLength});
        size += qsizetype(sizeof(TPackedEntry)) + it.Text.size() * qsizetype(sizeof(char16_t)) + it.Data.size();
    }
    size += qsizetype(FLooks.Values.size() * sizeof(TPackedLook) + FPlaces.Values.size() * sizeof(TPackedPlace));
    if (size > qsizetype(std::numeric_limits<quint32>::max()))
        return QByteArray();
    QByteArray &Raw = FRaw;
    Raw.resize(size);
    char *out = Raw.data();
    const quint32 counts[3] = {quint32(P.Items.size()), quint32(FLooks.Values.size()), quint32(FPlaces.Values.size())};
    std::memcpy(out, counts, sizeof counts);
    out += sizeof counts;
    std::memcpy(out, FLooks.Values.data(), FLooks.Values.size() * sizeof(TPackedLook));
    out += FLooks.Values.size() * sizeof(TPackedLook);
    std::memcpy(out, FPlaces.Values.data(), FPlaces.Values.size() * sizeof(TPackedPlace));
    out += FPlaces.Values.size() * sizeof(TPackedPlace);
    for (size_t i = 0; i < P.Items.size(); ++i) {
        const TQsDisplayItem &it = P.Items[i];
        const TPackedEntry &f = FItems[i];
        std::memcpy(out, &f, sizeof f);
        out += sizeof f;
        if (f.TextLength) {
            std::memcpy(out, it.Text.constData(), size_t(f.TextLength) * sizeof(char16_t));
            out += size_t(f.TextLength) * sizeof(char16_t);
        }
        if (f.DataLength) {
            std::memcpy(out, it.Data.constData(), f.DataLength);
            out += f.DataLength;
        }
    }
    if (!FCompressor && !(FCompressor = libdeflate_alloc_compressor(1)))
        return QByteArray();
    const quint32 n = quint32(size);
    const size_t bound = libdeflate_zlib_compress_bound(FCompressor, size_t(size));
    QByteArray packed(qsizetype(sizeof n + bound), Qt::Uninitialized);
    std::memcpy(packed.data(), &n, sizeof n);
    const size_t made = libdeflate_zlib_compress(FCompressor, Raw.constData(), size_t(size), packed.data() + sizeof n, bound);
    if (made == 0)
        return QByteArray();
    packed.resize(qsizetype(sizeof n + made));
    return packed;
}

const QByteArray *TPagePacker::Inflate(const QByteArray &Packed)
{
    quint32 n = 0;
    if (Packed.size() < qsizetype(sizeof n))
        return nullptr;
    std::memcpy(&n, Packed.constData(), sizeof n);
    if (!FDecompressor && !(FDecompressor = libdeflate_alloc_decompressor()))
        return nullptr;
    FRaw.resize(qsizetype(n));
    size_t got = 0;
    if (libdeflate_zlib_decompress(FDecompressor, Packed.constData() + sizeof n, size_t(Packed.size()) - sizeof n,
                                   FRaw.data(), size_t(n), &got)
            != LIBDEFLATE_SUCCESS
        || got != n)
        return nullptr;
    return &FRaw;
}

bool TPagePacker::Unpack(const QByteArray &Packed, TQsPreparedPage &P)
{
    const QByteArray *raw = Inflate(Packed);
    if (!raw)
        return false;
    P.Items.clear();
    P.Items.reserve(PackedItemCount(*raw));
    return ForEachPackedItem(raw->constData(), raw->constData() + raw->size(),
                             [&](const TPackedItem &f, const char *Text, const char *Data) {
                                 TQsDisplayItem &it = P.Items.emplace_back();
                                 it.Kind = TQsItemKind(f.Kind);
                                 it.HAlign = f.HAlign;
                                 it.VAlign = f.VAlign;
                                 it.Frame = f.Frame;
                                 it.Wrap = f.Wrap;
                                 it.Font = f.Font;
                                 it.Color = f.Color;
                                 it.Background = f.Background;
                                 it.PenWidth = f.PenWidth;
                                 it.Rect = QRectF(f.X, f.Y, f.W, f.H);
                                 if (f.TextLength)
                                     it.Text = QString(reinterpret_cast<const QChar *>(Text), qsizetype(f.TextLength));
                                 if (f.DataLength)
                                     it.Data = QByteArray(Data, qsizetype(f.DataLength));
                                 return true;
                             });
}

} // namespace

// ---- The page store ---------------------------------------------------------------------

struct TQsPreparedReport::TStore
{
    struct TState
    {
        qint64 Offset = -1;  // in the file; -1 while never written
        quint32 Length = 0;  // packed bytes
        quint32 Raw = 0;     // bytes before packing
        bool Resident = true;
        bool Dirty = true;   // changed since it was written
        bool Marked = false; // the mark is to be replaced when it comes back
    };
    std::vector<TState> States;
    std::deque<int> Resident;
    std::unique_ptr<QTemporaryFile> File;
    qint64 End = 0; // the bytes the file holds, every one of them written
    QChar Mark;
    QString MarkText;
    bool Failed = false; // the file cannot be written: every page stays in memory
    bool Lost = false;   // a page did not come back whole
    QString Error;       // what went wrong first
    qint64 Restored = 0; // pages brought back from the file
    TPagePacker Packer;

    // The message names the temporary folder: the disk that is full is that one's.
    void Fail(int Cause)
    {
        Failed = true;
        if (!Error.isEmpty())
            return;
        const QString folder = PrivateTempFolder();
        Error = TemporaryFolderFailureMessage(WriteFailureOf(Cause), folder);
        if (Error.isEmpty())
            Error = Cause ? QStringLiteral("报表的页无法写入临时文件夹：%1（%2）")
                                .arg(folder, QString::fromLocal8Bit(std::strerror(Cause)))
                          : QStringLiteral("报表的页无法写入临时文件夹：%1").arg(folder);
    }

    int Handle()
    {
        if (!File && !Failed) {
            File = std::make_unique<QTemporaryFile>(PrivateTempFolder() + QStringLiteral("qsreport-XXXXXX.pages"));
            errno = 0;
            if (!File->open()) {
                const int cause = errno;
                File.reset();
                Fail(cause);
            }
        }
        return File ? File->handle() : -1;
    }

    // The file is written and read past QFile's buffer: a write the system refused is known
    // at once, and never taken for a page on disk.
    bool Append(const QByteArray &Packed, qint64 &At)
    {
        const int fd = Handle();
        if (fd < 0)
            return false;
        At = End;
        qint64 done = 0;
        while (done < Packed.size()) {
            const ssize_t n = ::pwrite(fd, Packed.constData() + done, size_t(Packed.size() - done), off_t(At + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A file system that takes no byte more and says nothing is full as well.
                Fail(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += n;
        }
        End = At + done;
        return true;
    }

    // A page did not come back whole: it is empty, never half, and whoever prints or writes
    // the pages hears of it.
    void Lose()
    {
        Lost = true;
        if (Error.isEmpty())
            Error = QStringLiteral("报表的页无法从临时文件夹读回：%1").arg(PrivateTempFolder());
    }

    bool Read(qint64 At, QByteArray &Packed)
    {
        const int fd = File ? File->handle() : -1;
        qint64 done = 0;
        while (fd >= 0 && done < Packed.size()) {
            const ssize_t n = ::pread(fd, Packed.data() + done, size_t(Packed.size() - done), off_t(At + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        return fd >= 0 && done == Packed.size();
    }
};


TQsPreparedReport::TQsPreparedReport() : FStore(std::make_unique<TStore>()) {}
TQsPreparedReport::~TQsPreparedReport() = default;
TQsPreparedReport::TQsPreparedReport(TQsPreparedReport &&) noexcept = default;
TQsPreparedReport &TQsPreparedReport::operator=(TQsPreparedReport &&) noexcept = default;

TQsPreparedReport::TQsPreparedReport(const TQsPreparedReport &Other) : TQsPreparedReport()
{
    *this = Other;
}

TQsPreparedReport &TQsPreparedReport::operator=(const TQsPreparedReport &Other)
{
    if (this == &Other)
        return *this;
    Clear();
    FFonts = Other.FFonts;
    FFontIndex = Other.FFontIndex;
    FPages.reserve(size_t(Other.PageCount()));
    for (int i = 0; i < Other.PageCount(); ++i) {
        FPages.push_back(Other.Page(i));
        Touch(i);
    }
    return *this;
}

void TQsPreparedReport::Clear()
{
    FPages.clear();
    FStore = std::make_unique<TStore>();
    FFonts.clear();
    FFontIndex.clear();
}

void TQsPreparedReport::Evict(int Index) const
{
    TStore::TState &st = FStore->States[size_t(Index)];
    TQsPreparedPage &page = FPages[size_t(Index)];
    if (st.Dirty || st.Offset < 0) {
        const QByteArray packed = FStore->Packer.Pack(page);
        qint64 at = -1;
        if (packed.isEmpty()) {
            FStore->Fail(0);
            return;
        }
        if (!FStore->Append(packed, at))
            return; // no room for it on disk: the page stays, and so do the ones after it

        st.Offset = at;
        st.Length = quint32(packed.size());
        st.Dirty = false;
    }
    std::vector<TQsDisplayItem>().swap(page.Items);
    st.Resident = false;
}

void TQsPreparedReport::Touch(int Index) const
{
    if (!FStore)
        FStore = std::make_unique<TStore>();
    TStore &store = *FStore;
    if (store.States.size() < FPages.size()) {
        // Pages read from a report file arrive in memory all at once.
        for (size_t i = store.States.size(); i < FPages.size(); ++i) {
            store.States.emplace_back();
            store.Resident.push_back(int(i));
        }
    }
    TStore::TState &st = store.States[size_t(Index)];
    if (!st.Resident) {
        TQsPreparedPage &page = FPages[size_t(Index)];
        QByteArray packed(qsizetype(st.Length), Qt::Uninitialized);
        if (!store.Read(st.Offset, packed) || !store.Packer.Unpack(packed, page)) {
            page.Items.clear();
            store.Lose();
        }
        if (st.Marked)
            for (TQsDisplayItem &it : page.Items)
                if (it.Kind == TQsItemKind::Text)
                    it.Text.replace(store.Mark, store.MarkText);
        st.Resident = true;
        store.Resident.push_back(Index);
        ++store.Restored;
    }
    while (!store.Failed && store.Resident.size() > size_t(QsPreparedPageWindow)) {
        const int oldest = store.Resident.front();
        store.Resident.pop_front();
        // The last page stays too: it is the one being made (a viewer that shows the pages
        // while they are made brings others back meanwhile).
        if (oldest == Index || oldest == int(FPages.size()) - 1) {
            store.Resident.push_back(oldest);
            continue;
        }
        Evict(oldest);
        if (store.Failed)
            store.Resident.push_front(oldest);
    }
}

const TQsPreparedPage &TQsPreparedReport::Page(int Index) const
{
    Touch(Index);
    return FPages[size_t(Index)];
}

TQsPreparedPage &TQsPreparedReport::Page(int Index)
{
    Touch(Index);
    FStore->States[size_t(Index)].Dirty = true;
    return FPages[size_t(Index)];
}

int TQsPreparedReport::ResidentPageCount() const
{
    int n = 0;
    for (size_t i = 0; i < FPages.size(); ++i)
        if (!FStore || i >= FStore->States.size() || FStore->States[i].Resident)
            ++n;
    return n;
}

qint64 TQsPreparedReport::RestoredPageCount() const
{
    return FStore ? FStore->Restored : 0;
}

QString TQsPreparedReport::StoreError() const
{
    return FStore ? FStore->Error : QString();
}

bool TQsPreparedReport::PagesLost() const
{
    return FStore && FStore->Lost;
}

void TQsPreparedReport::ReplaceMark(QChar Mark, const QString &Text, const std::vector<int> &Pages)
{
    Touch(PageCount() > 0 ? PageCount() - 1 : 0);
    FStore->Mark = Mark;
    FStore->MarkText = Text;
    for (int p : Pages) {
        if (p < 0 || p >= PageCount())
            continue;
        TStore::TState &st = FStore->States[size_t(p)];
        if (!st.Resident) {
            st.Marked = true;
            continue;
        }
        for (TQsDisplayItem &it : FPages[size_t(p)].Items)
            if (it.Kind == TQsItemKind::Text)
                it.Text.replace(Mark, Text);
        st.Dirty = true;
    }
}

TQsPreparedPage &TQsPreparedReport::AddPage(double Width, double Height, const QString &Paper, quint8 Orientation)
{
    TQsPreparedPage &added = FPages.emplace_back();
    added.Width = Width;
    added.Height = Height;
    added.Paper = Paper;
    added.Orientation = Orientation;
    const int index = PageCount() - 1;
    Touch(index);
    return FPages[size_t(index)];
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
    for (const TQsDisplayItem &it : Page(Index).Items)
        if (it.Kind == TQsItemKind::Text) {
            text += it.Text;
            text += QLatin1Char('\n');
        }
    return text;
}

struct TQsPreparedReport::TPayloadWriter
{
    explicit TPayloadWriter(const TQsPreparedReport &Report, qsizetype *Replaced = nullptr)
        : FReport(Report), FReplaced(Replaced)
    {
    }
    // Appends page Index to Out: from memory when it is there, else from its packed form,
    // with the mark replaced as it would be on its way back, and without bringing it back.
    void Page(TXmlOut &Out, int Index);

private:
    const TQsPreparedReport &FReport;
    qsizetype *FReplaced;
    QByteArray FPacked;
    std::u16string FAligned, FMarked;
};

void TQsPreparedReport::TPayloadWriter::Page(TXmlOut &Out, int Index)
{
    const TQsPreparedPage &page = FReport.FPages[size_t(Index)];
    TStore *store = FReport.FStore.get();
    if (!store || size_t(Index) >= store->States.size() || store->States[size_t(Index)].Resident) {
        PutPage(Out, page, FReplaced);
        return;
    }
    const TStore::TState &st = store->States[size_t(Index)];
    PutPageHead(Out, page, FReplaced);
    const size_t items = Out.Size();
    FPacked.resize(qsizetype(st.Length));
    const QByteArray *raw = store->Read(st.Offset, FPacked) ? store->Packer.Inflate(FPacked) : nullptr;
    const auto put = [&](TPackedItem f, const char *Text, const char *Data) {
        std::u16string_view text;
        if (reinterpret_cast<quintptr>(Text) % alignof(char16_t) == 0) {
            text = std::u16string_view(reinterpret_cast<const char16_t *>(Text), f.TextLength);
        } else {
            FAligned.resize(f.TextLength);
            std::memcpy(FAligned.data(), Text, size_t(f.TextLength) * sizeof(char16_t));
            text = FAligned;
        }
        if (st.Marked && TQsItemKind(f.Kind) == TQsItemKind::Text && text.find(store->Mark.unicode()) != text.npos) {
            FMarked.clear();
            for (const char16_t c : text) {
                if (c == store->Mark.unicode())
                    FMarked.append(Units(store->MarkText), size_t(store->MarkText.size()));
                else
                    FMarked.push_back(c);
            }
            text = FMarked;
            f.TextLength = quint32(text.size());
        }
        PutItem(Out, f, text.data(), Data, FReplaced);
        return true;
    };
    if (!raw || !ForEachPackedItem(raw->constData(), raw->constData() + raw->size(), put)) {
        Out.Truncate(items);
        store->Lose();
    }
    Out.Append("</page>\n");
}

QByteArray TQsPreparedReport::ToXml() const
{
    TXmlOut out;
    PutFonts(out, FFonts, nullptr);
    TPayloadWriter writer(*this);
    for (int i = 0; i < PageCount(); ++i)
        writer.Page(out, i);
    out.Append("</vpx>\n");
    return out.Take();
}

bool TQsPreparedReport::WithinFileBounds(QString &Why) const
{
    if (PageCount() > QsVpxMaxPages) {
        Why = QStringLiteral("超过 %1 页").arg(QsVpxMaxPages);
        return false;
    }
    if (FFonts.size() > QsVpxMaxFonts) {
        Why = QStringLiteral("超过 %1 种字体").arg(QsVpxMaxFonts);
        return false;
    }
    for (int i = 0; i < PageCount(); ++i) {
        const TQsPreparedPage &page = FPages[size_t(i)];
        if (int(page.Items.size()) > QsVpxMaxItemsPerPage) {
            Why = QStringLiteral("第 %1 页的内容超过 %2 项").arg(i + 1).arg(QsVpxMaxItemsPerPage);
            return false;
        }
        qint64 text = 0;
        qint64 images = 0;
        for (const TQsDisplayItem &it : page.Items) {
            if ((it.Kind == TQsItemKind::Text && it.Text.size() > QsVpxMaxTextLength)
                || (it.Kind == TQsItemKind::Image && it.Data.size() > QsVpxMaxImageBytes)) {
                Why = QStringLiteral("第 %1 页有过长的文字或过大的图片").arg(i + 1);
                return false;
            }
            if (it.Kind == TQsItemKind::Image)
                images += it.Data.size();
            else if (it.Kind == TQsItemKind::Text)
                text += it.Text.size();
        }
        if (text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes) {
            Why = QStringLiteral("第 %1 页的文字或图片过多").arg(i + 1);
            return false;
        }
    }
    return true;
}

QByteArray TQsPreparedReport::FileBytes(QString &Error, bool Check, qsizetype *Replaced) const
{
    QString why;
    if (!WithinFileBounds(why)) {
        Error = QStringLiteral("报表过大，无法保存为报表文件（%1）。").arg(why);
        return QByteArray();
    }
    try {
        return MakeFile(Error, Check, Replaced);
    } catch (const std::bad_alloc &) {
        Error = QStringLiteral("内存不足");
        return QByteArray();
    }
}

// The pages' XML is made here a piece at a time and deflated on the workers meanwhile, so
// that the payload is never held whole; the compressed file, small beside it, is made in
// memory, so that its length goes into the header before a byte reaches the disk.
QByteArray TQsPreparedReport::MakeFile(QString &Error, bool Check, qsizetype *Replaced) const
{
    QByteArray file(kMagic, 6);
    file.append(char(QsVpxVersion));
    file.append(4, '\0');
    file.append(kZlibHead, 2);
    TXmlOut head;
    PutFonts(head, FFonts, Replaced);
    const std::string_view headBytes(head.Data(), head.Size());

    const int threads = TPieceDeflater::ThreadCount();
    // Enough pieces to keep every worker busy while the next ones are made.
    std::vector<std::unique_ptr<TPiece>> pieces;
    std::vector<TPiece *> unused;
    for (int i = 0; i < 2 * threads + 1; ++i)
        unused.push_back(pieces.emplace_back(std::make_unique<TPiece>()).get());
    std::deque<TPiece *> working;
    TPieceDeflater deflater(threads, FFonts, Check);
    quint64 total = 0;
    size_t pagesIn = 0; // in the pieces collected
    uLong adler = adler32(0, nullptr, 0);
    QString failure;

    const auto collect = [&] {
        TPiece *p = working.front();
        working.pop_front();
        deflater.Wait(p);
        if (failure.isEmpty() && !p->Ok)
            failure = p->Why.isEmpty() ? QStringLiteral("压缩失败") : p->Why;
        if (failure.isEmpty()) {
            // The room for the whole file is made once, from how the first piece came out:
            // growing it by doubling would copy it and touch fresh memory each time.
            pagesIn += p->PageEnds.size();
            if (pagesIn == p->PageEnds.size() && pagesIn < size_t(PageCount())) {
                const double guess = double(file.size() + qsizetype(p->Stream.Size)) * PageCount() / double(pagesIn) * 1.25;
                try {
                    file.reserve(qsizetype(std::min(guess, double(kMaxFileRoom))));
                } catch (const std::bad_alloc &) {
                    // Then it grows as it goes.
                }
            }
            file.append(p->Stream.Bytes.constData(), qsizetype(p->Stream.Size));
            adler = adler32_combine(adler, p->Stream.Adler, z_off_t(p->Length));
        }
        unused.push_back(p);
    };
    const auto begin = [&](int FirstPage) {
        if (unused.empty())
            collect();
        TPiece *p = unused.back();
        unused.pop_back();
        p->Xml.Truncate(0);
        p->Xml.Reserve(kPieceBytes + kPieceBytes / 2);
        p->Xml.Append(headBytes);
        p->From = FirstPage == 0 ? 0 : head.Size();
        p->PagesFrom = head.Size();
        p->PageEnds.clear();
        p->FirstPage = FirstPage;
        p->CheckFonts = FirstPage == 0;
        p->Last = false;
        return p;
    };
    const auto send = [&](TPiece *P) {
        total += quint64(P->Xml.Size() - P->From);
        working.push_back(P);
        deflater.Add(P);
    };

    TPayloadWriter writer(*this, Replaced);
    TPiece *piece = begin(0);
    bool tooLarge = false;
    for (int i = 0; i < PageCount() && failure.isEmpty(); ++i) {
        writer.Page(piece->Xml, i);
        piece->PageEnds.push_back(piece->Xml.Size());
        if (total + (piece->Xml.Size() - piece->From) > QsVpxMaxPayload) {
            tooLarge = true;
            break;
        }
        if (piece->Xml.Size() - piece->From >= kPieceBytes && i + 1 < PageCount()) {
            send(piece);
            piece = begin(i + 1);
        }
    }
    piece->Xml.Append("</vpx>\n");
    piece->Last = true;
    if (!tooLarge && failure.isEmpty())
        send(piece);
    while (!working.empty())
        collect();
    if (PagesLost()) {
        Error = StoreError();
        return QByteArray();
    }
    if (tooLarge || total > QsVpxMaxPayload) {
        Error = QStringLiteral("报表过大，无法保存为报表文件。");
        return QByteArray();
    }
    if (!failure.isEmpty()) {
        Error = Check ? QStringLiteral("要写出的内容无法再读出（%1）").arg(failure) : failure;
        return QByteArray();
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(char(adler >> shift & 0xff));
    // What the guess made beyond the file is given back (in place: nothing is copied).
    file.squeeze();
    const quint32 len = quint32(total);
    for (int i = 0; i < 4; ++i)
        file[7 + i] = char(len >> (8 * i) & 0xff);
    // And the reader takes the file's header for what it holds.
    if (const QString fault = HeaderFault(file, file.size() - kHeaderSize); Check && !fault.isEmpty()) {
        Error = QStringLiteral("要写出的内容无法再读出（%1）").arg(fault);
        return QByteArray();
    }
    return file;
}

QByteArray TQsPreparedReport::SaveToData() const
{
    QString error;
    return FileBytes(error, false);
}

QString VpxReplacedNotice(qsizetype Count)
{
    return QStringLiteral("报表中有 %1 个字符无法写入报表文件，已换成“\uFFFD”。").arg(Count);
}

bool TQsPreparedReport::SaveToFile(const QString &FileName, QString &Error, bool OverwriteReadOnly) const
{
    QString err;
    qsizetype replaced = 0;
    // The bytes are read back as they are made, before they replace anything: every page
    // must come back as it was written.
    const QByteArray bytes = FileBytes(err, true, &replaced);
    if (bytes.isEmpty()) {
        Error = QStringLiteral("无法保存报表文件“%1”：%2").arg(FileName, err);
        return false;
    }
    TSafeFileWriter writer(FileName, {.OverwriteReadOnly = OverwriteReadOnly});
    if (!writer.Open(bytes.size()) || !writer.Write(bytes) || !writer.Commit()) {
        writer.Abort();
        // A full disk says so, as the project save does.
        Error = writer.NoSpace() ? writer.ErrorString()
                                 : QStringLiteral("无法保存报表文件“%1”：%2").arg(FileName, writer.ErrorString());
        return false;
    }
    // And what reached the disk is what was read back, compared a piece at a time.
    QFile written(writer.FilePath());
    bool same = written.open(QIODevice::ReadOnly) && written.size() == bytes.size();
    QByteArray piece(qsizetype(kPieceBytes), Qt::Uninitialized);
    for (qint64 at = 0; same && at < bytes.size();) {
        const qint64 got = written.read(piece.data(), std::min<qint64>(piece.size(), bytes.size() - at));
        same = got > 0 && std::memcmp(piece.constData(), bytes.constData() + at, size_t(got)) == 0;
        at += got;
    }
    if (!same) {
        Error = QStringLiteral("无法保存报表文件“%1”：写出的文件读回时与写出的内容不同").arg(FileName);
        return false;
    }
    Error = replaced > 0 ? VpxReplacedNotice(replaced) : QString();
    return true;
}

// ---- The loader ----------------------------------------------------------------------

struct TQsVpxLoader::TImpl
{
    QByteArray Data;
    // The file being read, when it is read as it is inflated: it goes before the reader,
    // which reads from it.
    std::unique_ptr<QFile> File;
    std::unique_ptr<TVpxPayloadReader> Reader;
    TQsPreparedReport *Report = nullptr;
    QString FileName;
    QString Detail;
    std::vector<int> FontMap; // the file's font ids to the report's
    int Pages = 0;
    qint64 Inflated = 0;
    qint64 Payload = 0;
    bool Done = false;
    bool Failed = false;
};

TQsVpxLoader::TQsVpxLoader() : F(std::make_unique<TImpl>()) {}

TQsVpxLoader::~TQsVpxLoader() = default;

bool TQsVpxLoader::Fail(const QString &Detail, QString &Error)
{
    if (F->Reader)
        F->Inflated = F->Reader->Produced();
    F->Failed = true;
    F->Detail = Detail;
    F->Reader.reset();
    F->Data.clear();
    F->File.reset();
    if (F->Report)
        F->Report->Clear();
    Error = VpxDamagedMessage(F->FileName) + QStringLiteral("（%1）").arg(Detail);
    return false;
}

bool TQsVpxLoader::Open(const QString &FileName, TQsPreparedReport &Report, QString &Error)
{
    Report.Clear();
    F = std::make_unique<TImpl>();
    F->FileName = FileName;
    F->Report = &Report;
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly)) {
        F->Failed = true;
        Error = QStringLiteral("无法打开报表文件“%1”：%2").arg(FileName, file->errorString());
        return false;
    }
    // The compressed part is never larger than what it may hold, plus zlib's own overhead.
    if (file->size() > qint64(QsVpxMaxPayload) + 1024 * 1024)
        return Fail(QStringLiteral("文件过大"), Error);
    // The header is checked before the rest is read.
    const QByteArray head = file->read(kHeaderSize);
    const QString fault = HeaderFault(head, file->size() - kHeaderSize);
    if (!fault.isEmpty())
        return Fail(fault, Error);
    try {
        // What cannot go back to its start (a pipe) is read whole; a file is read as its
        // pages are, so that its first pages show without the rest of it read into memory.
        if (file->isSequential()) {
            QByteArray data = head + file->readAll();
            return OpenData(data, Report, Error, FileName);
        }
        F->Payload = ClaimedLength(head);
        F->File = std::move(file);
        F->Reader = std::make_unique<TVpxPayloadReader>(F->File.get(), quint32(F->Payload));
        return ReadHead(Error);
    } catch (const std::bad_alloc &) {
        return Fail(QStringLiteral("内存不足"), Error);
    }
}

bool TQsVpxLoader::ReadHead(QString &Error)
{
    QList<TQsFontSpec> fonts;
    if (!F->Reader->ReadHead(fonts))
        return Fail(F->Reader->Detail(), Error);
    for (const TQsFontSpec &font : fonts)
        F->FontMap.push_back(F->Report->FontIndex(font));
    return true;
}

bool TQsVpxLoader::OpenData(const QByteArray &Data, TQsPreparedReport &Report, QString &Error, const QString &FileName)
{
    Report.Clear();
    F = std::make_unique<TImpl>();
    F->FileName = FileName;
    F->Report = &Report;
    const QString fault = HeaderFault(Data, Data.size() - kHeaderSize);
    if (!fault.isEmpty())
        return Fail(fault, Error);
    const quint32 claimed = ClaimedLength(Data);
    F->Payload = claimed;
    try {
        F->Data = Data;
        F->Reader = std::make_unique<TVpxPayloadReader>(F->Data, claimed);
        return ReadHead(Error);
    } catch (const std::bad_alloc &) {
        return Fail(QStringLiteral("内存不足"), Error);
    }
}

bool TQsVpxLoader::ReadPages(int MaxPages, QString &Error)
{
    if (F->Failed || !F->Reader)
        return false;
    if (F->Done)
        return true;
    try {
        std::vector<TQsPreparedPage> pages;
        bool done = false;
        const bool ok = F->Reader->ReadPages(pages, MaxPages, int(F->FontMap.size()), F->Pages, done);
        if (!ok)
            return Fail(F->Reader->Detail(), Error);
        for (TQsPreparedPage &read : pages) {
            TQsPreparedPage &page = F->Report->AddPage(read.Width, read.Height, read.Paper, read.Orientation);
            for (TQsDisplayItem &it : read.Items)
                if (it.Kind == TQsItemKind::Text)
                    it.Font = F->FontMap[size_t(it.Font)];
            page.Items = std::move(read.Items);
        }
        if (const QString store = F->Report->StoreError(); !store.isEmpty()) {
            // The file is sound; the temporary folder took no more of its pages.
            Fail(store, Error);
            Error = store;
            return false;
        }
        F->Inflated = F->Reader->Produced();
        if (done) {
            F->Done = true;
            F->Reader.reset();
            F->Data.clear();
            F->File.reset();
        }
    } catch (const std::bad_alloc &) {
        return Fail(QStringLiteral("内存不足"), Error);
    }
    return true;
}

bool TQsVpxLoader::Done() const
{
    return F->Done;
}

bool TQsVpxLoader::Failed() const
{
    return F->Failed;
}

int TQsVpxLoader::PagesRead() const
{
    return F->Pages;
}

qint64 TQsVpxLoader::InflatedBytes() const
{
    return F->Reader ? F->Reader->Produced() : F->Inflated;
}

qint64 TQsVpxLoader::PayloadBytes() const
{
    return F->Payload;
}

const QString &TQsVpxLoader::Detail() const
{
    return F->Detail;
}

bool TQsPreparedReport::LoadFromData(const QByteArray &Data, QString &Error)
{
    TQsVpxLoader loader;
    QString message;
    if (!loader.OpenData(Data, *this, message) || !loader.ReadPages(std::numeric_limits<int>::max(), message)) {
        Error = loader.Detail().isEmpty() ? message : loader.Detail();
        return false;
    }
    return true;
}

bool TQsPreparedReport::FromXml(const QByteArray &Xml, QString &Error)
{
    Clear();
    TVpxPayloadReader reader(Xml);
    int pages = 0;
    bool done = false;
    if (!reader.ReadHead(FFonts) || !reader.ReadPages(FPages, std::numeric_limits<int>::max(), int(FFonts.size()), pages, done)) {
        Clear();
        Error = reader.Detail();
        return false;
    }
    for (int i = 0; i < FFonts.size(); ++i)
        FFontIndex.insert(FontKey(FFonts[i]), i);
    if (PageCount() > 0)
        Touch(PageCount() - 1); // beyond the window, the pages read go to the store
    if (const QString store = StoreError(); !store.isEmpty()) {
        Clear();
        Error = store;
        return false;
    }
    return true;
}

bool TQsPreparedReport::LoadFromFile(const QString &FileName, QString &Error)
{
    TQsVpxLoader loader;
    return loader.Open(FileName, *this, Error) && loader.ReadPages(std::numeric_limits<int>::max(), Error);
}
