#include "unStringFormat.h"

#include "unQsError.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two letters of every twelve bits.
struct TLetterPairTable
{
    char Pair[4096][2];
    constexpr TLetterPairTable() : Pair()
    {
        for (int v = 0; v < 4096; ++v) {
            Pair[v][0] = kAlphabet[v >> 6];
            Pair[v][1] = kAlphabet[v & 63];
        }
    }
};
constexpr TLetterPairTable kLetterPairs;

// Six-bit value of a Base64 letter, -1 for "=", -2 for a separator, -3 for anything else.
constexpr int LetterValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    switch (c) {
    case '+':
        return 62;
    case '/':
        return 63;
    case '=':
        return -1;
    case ' ': case '$': case '(': case ')': case '[': case ']': case '{': case '}':
    case ',': case ';': case ':': case '-': case '_': case '\\': case '*': case '"':
    case '\'': case '\t': case '\n': case '\r':
        return -2;
    default:
        return -3;
    }
}

// LetterValue for every byte, looked up.
struct TLetterTable
{
    qint8 Value[256];
    constexpr TLetterTable() : Value()
    {
        for (int c = 0; c < 256; ++c)
            Value[c] = qint8(LetterValue(char(c)));
    }
};
constexpr TLetterTable kLetters;

// What a byte is, as bits that can be summed and or-ed over a text: a letter or "=" (a
// place in a group), "=", or a byte outside the accepted set.
enum : quint8 { kInGroup = 1, kPadding = 2, kRefused = 4 };

struct TKindTable
{
    quint8 Kind[256];
    constexpr TKindTable() : Kind()
    {
        for (int c = 0; c < 256; ++c) {
            const int value = LetterValue(char(c));
            Kind[c] = value == -3 ? quint8(kRefused) : value == -2 ? quint8(0) : value == -1 ? quint8(kInGroup | kPadding) : quint8(kInGroup);
        }
    }
};
constexpr TKindTable kKinds;

int LetterOf(char c)
{
    return kLetters.Value[quint8(c)];
}

// Up to Count groups of four letters from Text to three bytes each at Out, stopping before
// the first group that holds anything but letters. The number of groups decoded.
qsizetype DecodeGroups(const char *Text, qsizetype Count, char *Out)
{
    qsizetype k = 0;
    for (; k < Count; ++k, Text += 4, Out += 3) {
        const int a = LetterOf(Text[0]);
        const int b = LetterOf(Text[1]);
        const int c = LetterOf(Text[2]);
        const int d = LetterOf(Text[3]);
        if ((a | b | c | d) < 0)
            break;
        const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        Out[0] = char((group >> 16) & 0xFF);
        Out[1] = char((group >> 8) & 0xFF);
        Out[2] = char(group & 0xFF);
    }
    return k;
}

} // namespace

QByteArray TStringFormat_MIME64::ToStr(const QByteArray &bytes) const
{
    // Written in place: the payload of a large project is tens of megabytes.
    QByteArray text(StrSize(bytes.size()), Qt::Uninitialized);
    WriteStr(bytes.constData(), bytes.size(), text.data());
    return text;
}

char *TStringFormat_MIME64::WriteStr(const char *bytes, qsizetype count, char *out) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const qsizetype n = count;
    // Two letters at a time: a group of three bytes is two look-ups of twelve bits.
    const auto &pairs = kLetterPairs.Pair;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3, out += 4) {
        const quint32 group = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8) | p[i + 2];
        std::memcpy(out, pairs[group >> 12], 2);
        std::memcpy(out + 2, pairs[group & 0xFFF], 2);
    }
    if (n - i == 1) {
        const quint32 group = quint32(p[i]) << 16;
        std::memcpy(out, pairs[group >> 12], 2);
        out[2] = '=';
        out[3] = '=';
        out += 4;
    } else if (n - i == 2) {
        const quint32 group = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8);
        std::memcpy(out, pairs[group >> 12], 2);
        out[2] = kAlphabet[(group >> 6) & 63];
        out[3] = '=';
        out += 4;
    }
    return out;
}

bool TStringFormat_MIME64::IsValid(const QByteArray &text) const
{
    for (const char c : text)
        if (LetterOf(c) == -3)
            return false;
    return true;
}

QByteArray TStringFormat_MIME64::StrTo(const QByteArray &text) const
{
    return Mime64Decode(text);
}

namespace {

// Mime64Decode's bytes written at Out, which may be the start of Text itself (three bytes
// come of every four letters, so the bytes never overtake the letters still to be read);
// their number.
qsizetype Mime64DecodeTo(QByteArrayView Text, char *Out)
{
    // Groups of four letters, as the writer puts them, in one pass; from the first group
    // with "=" or a separator or a refused byte on, the reader takes the rest of the text,
    // which then starts at a whole group. Every "=" takes one byte off the end of the
    // output, wherever it stands: a text with "=" inside loses bytes at the end, not at the
    // "=". More "=" than bytes gives nothing.
    const qsizetype n = Text.size();
    const char *text = Text.data();
    const qsizetype groups = DecodeGroups(text, n / 4, Out);
    const qsizetype at = 4 * groups;
    const qsizetype done = 3 * groups;
    if (at >= n)
        return done;
    // The rest's "=" shorten the whole output, the groups decoded above included
    // ("UA70=" gives two bytes, not three).
    TMime64Reader rest(Text.sliced(at));
    rest.Read(Out + done, rest.Size());
    return qMax<qsizetype>(0, done + rest.RawSize());
}

} // namespace

QByteArray Mime64Decode(QByteArrayView Text)
{
    QByteArray bytes((Text.size() + 3) / 4 * 3, Qt::Uninitialized);
    bytes.resize(Mime64DecodeTo(Text, bytes.data()));
    return bytes;
}

qsizetype Mime64DecodeInPlace(char *Text, qsizetype Size)
{
    return Mime64DecodeTo(QByteArrayView(Text, Size), Text);
}

TMime64Reader::TMime64Reader(QByteArrayView Text) : FText(Text)
{
    // One look-up a byte: the text of a large project is megabytes of letters.
    qsizetype letters = 0;
    quint8 seen = 0;
    for (const char c : Text) {
        const quint8 kind = kKinds.Kind[quint8(c)];
        letters += kind & kInGroup;
        seen |= kind;
    }
    if (seen & kRefused)
        throw EQsError(QStringLiteral("Input is not an valid %1 Format.").arg(StringFormat(fmtMIME64).Name()));
    qsizetype padding = 0;
    if (seen & kPadding)
        padding = std::count(Text.begin(), Text.end(), '=');
    // As StrTo: the letters made up to whole groups with "=", each of which takes one
    // byte off the end.
    const qsizetype groups = (letters + 3) / 4;
    padding += groups * 4 - letters;
    FRawSize = groups * 3 - padding;
    FSize = qMax<qsizetype>(0, FRawSize);
}

qsizetype TMime64Reader::Read(char *Out, qsizetype Max)
{
    qsizetype written = 0;
    const qsizetype want = qMin(Max, FSize - FDone);
    // Whole groups of four letters, as the writer puts them, go straight to Out.
    const char *text = FText.data();
    const qsizetype textSize = FText.size();
    if (FCarryAt >= FCarried) {
        // "=" or a separator ends them: the careful way below.
        const qsizetype groups = DecodeGroups(text + FPos, qMin((textSize - FPos) / 4, (want - written) / 3), Out);
        written += 3 * groups;
        FPos += 4 * groups;
    }
    while (written < want) {
        if (FCarryAt < FCarried) {
            Out[written++] = FCarry[FCarryAt++];
            continue;
        }
        // The next group of four letters; "=" and the letters missing at the end count as
        // zero bits.
        quint32 group = 0;
        int taken = 0;
        while (taken < 4) {
            int value = -1;
            if (FPos < FText.size()) {
                value = LetterOf(FText[FPos++]);
                if (value == -2)
                    continue;
            }
            group = (group << 6) | quint32(value >= 0 ? value : 0);
            ++taken;
        }
        FCarry[0] = char((group >> 16) & 0xFF);
        FCarry[1] = char((group >> 8) & 0xFF);
        FCarry[2] = char(group & 0xFF);
        FCarried = 3;
        FCarryAt = 0;
    }
    FDone += written;
    return written;
}

const TStringFormat &StringFormat(int format)
{
    static const TStringFormat_MIME64 mime64;
    if (format == fmtDEFAULT || format == fmtMIME64)
        return mime64;
    throw EQsError(QStringLiteral("String format %1 is not registered.").arg(format));
}
