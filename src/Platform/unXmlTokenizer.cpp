#include "unXmlTokenizer.h"

#include "unQsError.h"

#include <QStringDecoder>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {

using uchar = unsigned char;

// Byte classes. Every table marks the byte 0 as special: a QByteArray keeps a 0 after its
// last byte, so the scanning loops need no end test of their own and stop there (at the
// end, or at a NUL inside the document, which XML forbids).
enum : uchar { kNameStart = 1, kNameChar = 2, kNameHigh = 3 };

struct TByteTables
{
    uchar Text[256] {};    // content: '<', '&', CR, ']', control characters, non-ASCII
    uchar Attr[256] {};    // attribute values: quotes, '<', '&', tab/CR/LF, controls, non-ASCII
    uchar Cdata[256] {};   // CDATA sections: ']', CR, controls, non-ASCII
    uchar Comment[256] {}; // comments: '-', controls, non-ASCII
    uchar Pi[256] {};      // processing instructions: '?', controls, non-ASCII
    uchar Name[256] {};    // kNameStart, kNameChar, kNameHigh or 0
    uchar DeclValue[256] {}; // characters of version, encoding and standalone values
};

constexpr TByteTables MakeTables()
{
    TByteTables t;
    for (int c = 0; c < 256; ++c) {
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool high = c >= 0x80;
        t.Text[c] = control || high || c == '<' || c == '&' || c == '\r' || c == ']';
        t.Attr[c] = c < 0x20 || high || c == '<' || c == '&' || c == '"' || c == '\'';
        t.Cdata[c] = control || high || c == '\r' || c == ']';
        t.Comment[c] = control || high || c == '-';
        t.Pi[c] = control || high || c == '?';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || c == '_' || c == ':')
            t.Name[c] = kNameStart;
        else if (digit || c == '-' || c == '.')
            t.Name[c] = kNameChar;
        else if (high)
            t.Name[c] = kNameHigh;
        t.DeclValue[c] = letter || digit || c == '.' || c == '_' || c == '-';
    }
    return t;
}

constexpr TByteTables kTables = MakeTables();

inline uchar At(const char *p)
{
    return uchar(*p);
}

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStartChar(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6)
           || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Length of the UTF-8 sequence at s and its code point, or 0 when the bytes are not
// UTF-8 (overlong forms, surrogates and code points past U+10FFFF included). The bytes
// are read one after the other, so the 0 after the document stops it in time.
int DecodeUtf8(const char *text, char32_t &c)
{
    const auto *s = reinterpret_cast<const uchar *>(text);
    const uchar b = s[0];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b < 0xC2)
        return 0;
    if (b < 0xE0) {
        if ((s[1] & 0xC0) != 0x80)
            return 0;
        c = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
        return 2;
    }
    if (b < 0xF0) {
        const uchar lo = b == 0xE0 ? 0xA0 : 0x80;
        const uchar hi = b == 0xED ? 0x9F : 0xBF;
        if (s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80)
            return 0;
        c = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return 3;
    }
    if (b < 0xF5) {
        const uchar lo = b == 0xF0 ? 0x90 : 0x80;
        const uchar hi = b == 0xF4 ? 0x8F : 0xBF;
        if (s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80)
            return 0;
        c = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6)
            | (s[3] & 0x3F);
        return 4;
    }
    return 0;
}

void AppendUtf8(QByteArray &out, char32_t c)
{
    char b[4];
    int n;
    if (c < 0x80) {
        b[0] = char(c);
        n = 1;
    } else if (c < 0x800) {
        b[0] = char(0xC0 | (c >> 6));
        b[1] = char(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        b[0] = char(0xE0 | (c >> 12));
        b[1] = char(0x80 | ((c >> 6) & 0x3F));
        b[2] = char(0x80 | (c & 0x3F));
        n = 3;
    } else {
        b[0] = char(0xF0 | (c >> 18));
        b[1] = char(0x80 | ((c >> 12) & 0x3F));
        b[2] = char(0x80 | ((c >> 6) & 0x3F));
        b[3] = char(0x80 | (c & 0x3F));
        n = 4;
    }
    out.append(b, n);
}

qsizetype WidenAscii(const char *s, qsizetype n, char16_t *out)
{
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char16_t(uchar(s[i]));
    return n;
}

// UTF-8 checked already (by the scan) to UTF-16; answers the units written. Out has room
// for n units: UTF-8 never takes fewer bytes than UTF-16 units.
qsizetype DecodeUtf8To(const char *text, qsizetype n, char16_t *out)
{
    const auto *s = reinterpret_cast<const uchar *>(text);
    const uchar *end = s + n;
    char16_t *o = out;
    while (s < end) {
        const uchar b = *s;
#if defined(__SSE2__)
        // The ASCII runs of a value holding Chinese (an expression with its remarks, a code
        // and a name) are widened sixteen bytes at a time. All sixteen units are stored
        // where the run stops early: they stay within the room of the bytes still to come,
        // and the characters after the run overwrite them.
        if (b < 0x80 && end - s >= 16) {
            const __m128i zero = _mm_setzero_si128();
            do {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, zero));
                if (const int high = _mm_movemask_epi8(v)) {
                    const int ascii = __builtin_ctz(unsigned(high));
                    s += ascii;
                    o += ascii;
                    break;
                }
                s += 16;
                o += 16;
            } while (end - s >= 16);
            continue;
        }
#endif
        if (b < 0x80) {
            *o++ = b;
            ++s;
        } else if (b < 0xE0) {
            *o++ = char16_t(((b & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
        } else if (b < 0xF0) {
            *o++ = char16_t(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            s += 3;
        } else {
            const char32_t c = ((char32_t(b) & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12)
                               | (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
            *o++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            s += 4;
        }
    }
    return o - out;
}

// The text of a piece of the document: a name, a run of text, a value. QString::fromUtf8
// drops a byte-order mark at the start of what it decodes, but inside a document U+FEFF is
// a character like any other; only the document's own first bytes may be a mark, and
// those are passed over before anything is read.
QString Utf8Piece(const char *s, qsizetype n)
{
    if (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(s, n));
    }
    return QString::fromUtf8(s, n);
}

bool StartsWith(const char *p, const char *end, const char *literal)
{
    const size_t n = std::strlen(literal);
    return size_t(end - p) >= n && std::memcmp(p, literal, n) == 0;
}

const QString &XmlNamespaceUri()
{
    static const QString uri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
    return uri;
}

const QString &XmlnsNamespaceUri()
{
    static const QString uri = QStringLiteral("http://www.w3.org/2000/xmlns/");
    return uri;
}

// Steps over the bytes of an attribute value that need no attention (none of the quotes,
// "<", "&", a control character or a byte beyond ASCII), sixteen at a time where the
// processor has the instructions for it; the byte loop of the caller does the rest. The
// longest values of a project file, the expressions, are hundreds of such bytes.
inline const char *SkipPlainAttributeBytes(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i blank = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // As signed bytes, those beyond ASCII are below the blank as well.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apostrophe)),
                                          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, ampersand)),
                                                       _mm_cmplt_epi8(v, blank)));
        if (const int mask = _mm_movemask_epi8(stop))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#else
    (void)end;
#endif
    return p;
}

// A mask of the first k bytes of a word loaded from memory.
quint64 LeadingBytes(qsizetype k)
{
    if (k >= 8)
        return ~quint64(0);
    if (k <= 0)
        return 0;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        return ~quint64(0) >> (64 - 8 * k);
    else
        return ~quint64(0) << (64 - 8 * k);
}

// An element or attribute name as it stands in the document, kept once per document.
struct TName
{
    enum TKind { Plain, DefaultDeclaration, PrefixDeclaration };

    QByteArray Bytes;          // qualified name, UTF-8
    QString Qualified;
    QString Local;             // after the colon
    qsizetype PrefixBytes = 0; // bytes before the colon; 0 when there is no prefix
    TKind Kind = Plain;
    QByteArray DeclaredPrefix; // the prefix an "xmlns:p" attribute binds
    bool NamespaceWellFormed = true; // at most one colon, and not at either end
    quint64 Stamp = 0;         // the start tag that used it last, to find a repeated attribute
    // Rows of one kind repeat their attributes in one order: the names that followed this
    // element name last time, tried first (a compare of bytes instead of a look-up).
    std::vector<TName *> AttributeHints;
    TName *ChildHint = nullptr; // the last element started inside this one
    // A name of up to 16 bytes as two masked words, to compare it without a call.
    quint64 Word0 = 0, Word1 = 0, Mask0 = 0, Mask1 = 0;
};

class TNameTable
{
public:
    TName *Find(const char *s, qsizetype n)
    {
        if (m_names.size() * 2 >= m_slots.size())
            Grow();
        const quint32 mask = quint32(m_slots.size() - 1);
        quint32 i = Hash(s, n) & mask;
        for (;;) {
            const quint32 slot = m_slots[i];
            if (slot == 0)
                break;
            TName *name = m_names[slot - 1].get();
            if (name->Bytes.size() == n && std::memcmp(name->Bytes.constData(), s, size_t(n)) == 0)
                return name;
            i = (i + 1) & mask;
        }
        m_names.push_back(MakeName(s, n));
        m_slots[i] = quint32(m_names.size());
        return m_names.back().get();
    }

private:
    static quint32 Hash(const char *s, qsizetype n)
    {
        quint32 h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ uchar(s[i])) * 16777619u;
        return h;
    }

    static std::unique_ptr<TName> MakeName(const char *s, qsizetype n)
    {
        auto name = std::make_unique<TName>();
        name->Bytes = QByteArray(s, n);
        name->Qualified = Utf8Piece(name->Bytes.constData(), name->Bytes.size());
        const qsizetype colon = name->Bytes.indexOf(':');
        if (colon < 0) {
            name->Local = name->Qualified;
        } else {
            // The local part is a name of its own: it starts as names start ("p:7e" is none).
            char32_t localStart = 0;
            name->NamespaceWellFormed = colon > 0 && colon < n - 1 && name->Bytes.indexOf(':', colon + 1) < 0 &&
                                        DecodeUtf8(name->Bytes.constData() + colon + 1, localStart) > 0 &&
                                        IsNameStartChar(localStart);
            name->PrefixBytes = colon;
            name->Local = Utf8Piece(s + colon + 1, n - colon - 1);
        }
        if (n <= 16) {
            char bytes[16] = {};
            std::memcpy(bytes, s, size_t(n));
            std::memcpy(&name->Word0, bytes, 8);
            std::memcpy(&name->Word1, bytes + 8, 8);
            name->Mask0 = LeadingBytes(n);
            name->Mask1 = LeadingBytes(n - 8);
        }
        if (name->Bytes == "xmlns") {
            name->Kind = TName::DefaultDeclaration;
        } else if (colon == 5 && name->Bytes.startsWith("xmlns")) {
            name->Kind = TName::PrefixDeclaration;
            name->DeclaredPrefix = name->Bytes.mid(6);
        }
        return name;
    }

    void Grow()
    {
        const size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
        m_slots.assign(size, 0);
        const quint32 mask = quint32(size - 1);
        for (size_t k = 0; k < m_names.size(); ++k) {
            const TName &name = *m_names[k];
            quint32 i = Hash(name.Bytes.constData(), name.Bytes.size()) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = quint32(k + 1);
        }
    }

    std::vector<std::unique_ptr<TName>> m_names;
    std::vector<quint32> m_slots; // index into m_names plus one; 0 is free
};

QString Shown(const char *s, qsizetype n)
{
    constexpr qsizetype limit = 40;
    QString text = Utf8Piece(s, qMin(n, limit));
    if (n > limit)
        text += QStringLiteral("…");
    return text;
}

class TTokenizer
{
public:
    TTokenizer(const QByteArray &document, bool ignoreDeclaredEncoding, ISaxContentHandler &handler,
               TSaxError *error, qsizetype releaseStep = 0)
        : m_begin(document.constData()), m_end(document.constData() + document.size()),
          m_ignoreDeclaredEncoding(ignoreDeclaredEncoding), m_handler(handler), m_error(error)
    {
        // Whole steps only, from the first one that lies wholly inside the bytes (the array's
        // own header before them is never touched).
        if (releaseStep > 0 && document.size() > 2 * releaseStep) {
            m_releaseStep = releaseStep;
            m_releasedTo = AlignUp(m_begin, releaseStep);
        }
    }

    TXmlTokenizeResult Run()
    {
        if (StartsWith(m_begin, m_end, "\xEF\xBB\xBF"))
            m_begin += 3;
        p = m_begin;
        m_countedTo = m_begin;
        bool doctype = false;
        bool ok = true;
        if (StartsWith(p, m_end, "<?xml") && IsSpace(p[5]))
            ok = XmlDeclaration();
        ok = ok && Misc(true, doctype);
        if (ok && doctype)
            return XmlNeedsDtd;
        if (ok) {
            try {
                ok = Content();
            } catch (const EAbort &) {
                m_stopped = true;
                ok = false;
            }
            ok = ok && Misc(false, doctype);
        }
        if (ok)
            return XmlParsed;
        if (m_stopped && m_error) {
            m_error->Message.clear();
            Locate(m_stopAt, m_error->Line, m_error->Column);
            m_error->StoppedByHandler = true;
        }
        return XmlFailed;
    }

private:
    struct TOpenElement
    {
        TName *Name;
        size_t Bindings; // namespace bindings in force outside the element
    };
    struct TBinding
    {
        QByteArray Prefix;
        QString Uri;
    };
    struct TCachedString
    {
        quint64 Word0 = 0;
        quint64 Word1 = 0;
        qsizetype Length = -1;
        QString Text;
    };
    static constexpr int CachedStringBits = 10;
    // The values of a row of a project file take a few hundred units.
    static constexpr qsizetype InitialValueUnits = 1024;

    struct TPendingValue
    {
        TName *Name = nullptr;
        const char *Bytes = nullptr; // in the document, or nullptr when in the arena
        qsizetype Offset = 0;        // in the arena
        qsizetype Length = 0;
        bool Ascii = false;
    };

    struct TPrefixedAttribute
    {
        qsizetype Index; // in the attributes of the tag
        const TName *Name;
    };

    // ---- errors and positions ----

    // Line and column of a place in the document, both counted from 1 (the column in
    // UTF-16 units: one more than the units before the place on its line). Counted only
    // when an error or a stop asks for it.
    void Locate(const char *at, qint64 &line, qint64 &column) const
    {
        // From the place counted up to when bytes before it were given back.
        line = 1 + m_linesBefore;
        const char *lineStart = m_countedTo;
        column = 1 + m_columnsBefore;
        for (const char *q = m_countedTo; q < at; ++q) {
            if (*q == '\n' || (*q == '\r' && q[1] != '\n')) {
                ++line;
                lineStart = q + 1;
                column = 1;
            }
        }
        column += ColumnUnits(lineStart, at);
    }

    // The UTF-16 units of the characters that start in [s, e): a lead byte of four makes a
    // surrogate pair.
    static qint64 ColumnUnits(const char *s, const char *e)
    {
        qint64 units = 0;
        const char *q = s;
#if defined(__SSE2__)
        // A project file is one line: the bytes given back are counted sixteen at a time.
        // As signed bytes, continuation bytes are those below -64, lead bytes of four from
        // -16 to -1.
        const __m128i zero = _mm_setzero_si128();
        const __m128i aboveContinuation = _mm_set1_epi8(-65);
        const __m128i fromLeadOfFour = _mm_set1_epi8(-17);
        __m128i sums = zero;
        for (; e - q >= 16; q += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i starts = _mm_cmpgt_epi8(v, aboveContinuation);
            const __m128i four = _mm_and_si128(_mm_cmpgt_epi8(v, fromLeadOfFour), _mm_cmplt_epi8(v, zero));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_sub_epi8(zero, _mm_add_epi8(starts, four)), zero));
        }
        units = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
#endif
        for (; q < e; ++q) {
            const uchar b = At(q);
            units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
        }
        return units;
    }

    static const char *AlignDown(const char *at, qsizetype step)
    {
        return reinterpret_cast<const char *>(quintptr(at) / quintptr(step) * quintptr(step));
    }

    static const char *AlignUp(const char *at, qsizetype step)
    {
        return AlignDown(at + step - 1, step);
    }

    // ---- giving back the bytes read ----

    // The lines and the columns of [m_countedTo, to) are counted into the place kept for
    // Locate, so that the bytes before to are no longer needed for a message.
    void CountPlaceTo(const char *to)
    {
        const char *s = m_countedTo;
        qint64 lines = 0;
        const char *lastEnd = nullptr; // the last line end in [s, to)
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const char *q = s;
        // The byte after each one is loaded as well: a CR followed by LF ends no line (the
        // LF does), and the byte at to is still there.
        for (; to - q >= 16; q += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 1));
            const int ends = _mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi8(v, lf), _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr))));
            if (ends) {
                lines += __builtin_popcount(unsigned(ends));
                lastEnd = q + 31 - __builtin_clz(unsigned(ends));
            }
        }
        s = q;
#endif
        for (const char *r = s; r < to; ++r) {
            if (*r == '\n' || (*r == '\r' && r[1] != '\n')) {
                ++lines;
                lastEnd = r;
            }
        }
        m_linesBefore += lines;
        if (lastEnd) {
            m_columnsBefore = ColumnUnits(lastEnd + 1, to);
        } else {
            m_columnsBefore += ColumnUnits(m_countedTo, to);
        }
        m_countedTo = to;
    }

    // Between two pieces of the content: the whole steps before the first byte still needed
    // (the reader's place, or the start of a run of text held where it stands) go back to the
    // system, which hands their pages to what the reader's handler builds next. A document
    // read once and dropped then never takes its whole size in memory beside what is made of
    // it. The bytes given back read as zeros; they are never read again.
    void ReleaseBehind()
    {
        const char *keep = p;
        if (m_inText && !m_textBuffered && m_pieceBegin < keep)
            keep = m_pieceBegin;
        const char *to = AlignDown(keep, m_releaseStep);
        if (to - m_releasedTo < m_releaseStep)
            return;
        CountPlaceTo(to);
#if defined(Q_OS_LINUX)
        madvise(const_cast<char *>(m_releasedTo), size_t(to - m_releasedTo), MADV_DONTNEED);
#endif
        m_releasedTo = to;
    }

    bool Report(const char *at, const QString &message)
    {
        if (m_error) {
            m_error->Message = message;
            Locate(at, m_error->Line, m_error->Column); // the place of the character at fault
            m_error->StoppedByHandler = false;
        }
        return false;
    }

    // Reports a fault at a place; a place at the end of the document is reported as a
    // document cut short, whatever was expected there.
    bool Fail(const char *at, const QString &message)
    {
        if (at < m_end)
            return Report(at, message);
        if (!m_open.empty())
            return Report(at, QStringLiteral("XML 格式错误：文档不完整，元素 <%1> 没有结束标记")
                                  .arg(m_open.back().Name->Qualified));
        return Report(at, QStringLiteral("XML 格式错误：文档不完整"));
    }

    bool FailCharacter(const char *at)
    {
        if (at >= m_end)
            return Fail(at, QString());
        char32_t c = 0;
        if (DecodeUtf8(at, c) == 0)
            return Report(at, QStringLiteral("XML 格式错误：不是有效的 UTF-8 编码"));
        return Report(at, QStringLiteral("XML 格式错误：不允许的字符 U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
    }

    // Steps over one non-ASCII character, refusing bytes that are not UTF-8 and the
    // characters XML does not allow (U+FFFE, U+FFFF).
    bool StepHigh(const char *&q)
    {
        // Most Chinese characters: a lead byte from E1 to EC starts no surrogate and no
        // U+FFFE/U+FFFF, so two continuation bytes make a character XML allows.
        const uchar b = At(q);
        if (b >= 0xE1 && b <= 0xEC && (At(q + 1) & 0xC0) == 0x80 && (At(q + 2) & 0xC0) == 0x80) {
            q += 3;
            return true;
        }
        char32_t c = 0;
        const int n = DecodeUtf8(q, c);
        if (n == 0 || !IsXmlChar(c))
            return FailCharacter(q);
        q += n;
        return true;
    }

    bool Stop()
    {
        m_stopped = true;
        return false;
    }

    // ---- lexical pieces ----

    bool SkipSpace()
    {
        const char *s = p;
        while (IsSpace(*p))
            ++p;
        return p != s;
    }

    // Steps over an XML name, checking its characters.
    bool ScanName(const char *&q)
    {
        const char *start = q;
        for (;;) {
            const bool first = q == start;
            const uchar kind = kTables.Name[At(q)];
            if (kind == kNameStart || (kind == kNameChar && !first)) {
                ++q;
                continue;
            }
            if (kind == kNameHigh) {
                char32_t c = 0;
                const int n = DecodeUtf8(q, c);
                if (n == 0)
                    return FailCharacter(q);
                if (first ? IsNameStartChar(c) : IsNameChar(c)) {
                    q += n;
                    continue;
                }
            }
            if (first)
                return Fail(q, QStringLiteral("XML 格式错误：此处应为名称"));
            return true;
        }
    }

    bool IsNameContinuation(const char *q) const
    {
        const uchar kind = kTables.Name[At(q)];
        if (kind != kNameHigh)
            return kind != 0;
        char32_t c = 0;
        return DecodeUtf8(q, c) != 0 && IsNameChar(c);
    }

    // A name at p. Hint is the name expected there; when the bytes are the hint's and the
    // name ends with them, neither scanning nor look-up is needed (the hint's characters
    // were checked when it was first met). Rows repeat their names, so the hint holds almost
    // always: its test is made in the loop of the tag, the scan and the look-up in a call
    // of their own (which also takes a name that goes on in a character beyond ASCII).
    Q_ALWAYS_INLINE bool ReadName(TName *&name, TName *hint = nullptr)
    {
        if (hint) {
            const qsizetype n = hint->Bytes.size();
            bool same;
            if (n <= 16 && m_end - p >= 16) {
                quint64 w0, w1;
                std::memcpy(&w0, p, 8);
                std::memcpy(&w1, p + 8, 8);
                same = (w0 & hint->Mask0) == hint->Word0 && (w1 & hint->Mask1) == hint->Word1;
            } else {
                same = m_end - p >= n && std::memcmp(p, hint->Bytes.constData(), size_t(n)) == 0;
            }
            if (same && kTables.Name[At(p + n)] == 0) {
                p += n;
                name = hint;
                return true;
            }
        }
        return ScanAndFindName(name);
    }

    Q_NEVER_INLINE bool ScanAndFindName(TName *&name)
    {
        const char *s = p;
        if (!ScanName(p))
            return false;
        TName *found = m_names.Find(s, p - s);
        if (!found->NamespaceWellFormed)
            return Fail(s, QStringLiteral("XML 格式错误：名称 %1 不合规则").arg(found->Qualified));
        name = found;
        return true;
    }

    // An entity or character reference at q ('&'), its character appended to out.
    bool ReadReference(const char *&q, QByteArray &out)
    {
        const char *at = q++;
        if (*q == '#') {
            ++q;
            const bool hex = *q == 'x';
            if (hex)
                ++q;
            const char *digits = q;
            char32_t value = 0;
            bool tooLarge = false;
            for (;; ++q) {
                int d;
                const char c = *q;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    break;
                value = value * (hex ? 16 : 10) + char32_t(d);
                if (value > 0x10FFFF) {
                    tooLarge = true;
                    value = 0x110000;
                }
            }
            if (q == digits || *q != ';' || tooLarge || !IsXmlChar(value))
                return Fail(at, QStringLiteral("XML 格式错误：无效的字符引用 %1").arg(Shown(at, q - at + (*q == ';'))));
            ++q;
            AppendUtf8(out, value);
            return true;
        }
        const char *name = q;
        if (!ScanName(q))
            return false;
        if (*q != ';')
            return Fail(q, QStringLiteral("XML 格式错误：实体引用 %1 缺少“;”").arg(Shown(at, q - at)));
        const QByteArrayView entity(name, q - name);
        char c;
        if (entity == "lt")
            c = '<';
        else if (entity == "gt")
            c = '>';
        else if (entity == "amp")
            c = '&';
        else if (entity == "apos")
            c = '\'';
        else if (entity == "quot")
            c = '"';
        else
            return Fail(at, QStringLiteral("XML 格式错误：未定义的实体 %1").arg(Shown(at, q - at + 1)));
        ++q;
        out.append(c);
        return true;
    }

    // An attribute value at p (its opening quote), normalised: references resolved and each
    // tab, line end or CR LF pair a space. A value that needs no change stays where it is
    // in the document; the others are written to the arena of the start tag.
    bool ReadAttributeValue(TPendingValue &value)
    {
        const char quote = *p++;
        const char *s = p;
        bool buffered = false;
        bool ascii = true;
        auto buffer = [&]() -> QByteArray & {
            if (!buffered) {
                buffered = true;
                value.Offset = m_arena.size();
            }
            m_arena.append(s, p - s);
            return m_arena;
        };
        for (;;) {
            // Within a run of characters beyond ASCII (a Chinese text) the bytes are taken
            // one by one: each would stop a wide step at once.
            if (At(p) < 0x80)
                p = SkipPlainAttributeBytes(p, m_end);
            while (kTables.Attr[At(p)] == 0)
                ++p;
            const char c = *p;
            if (c == quote)
                break;
            switch (c) {
            case '"':
            case '\'':
                ++p;
                break;
            case '<':
                return Fail(p, QStringLiteral("XML 格式错误：属性值中不能出现“<”"));
            case '&':
                if (!ReadReference(p, buffer()))
                    return false;
                s = p;
                break;
            case '\t':
            case '\n':
                buffer().append(' ');
                s = ++p;
                break;
            case '\r':
                buffer().append(' ');
                if (*++p == '\n')
                    ++p;
                s = p;
                break;
            default:
                if (At(p) >= 0x80) {
                    if (!StepHigh(p))
                        return false;
                    ascii = false;
                    break;
                }
                return FailCharacter(p);
            }
        }
        if (buffered) {
            m_arena.append(s, p - s);
            value.Bytes = nullptr;
            value.Length = m_arena.size() - value.Offset;
            value.Ascii = false;
        } else {
            value.Bytes = s;
            value.Length = p - s;
            value.Ascii = ascii;
        }
        ++p;
        return true;
    }

    const char *BytesOf(const TPendingValue &value) const
    {
        return value.Bytes ? value.Bytes : m_arena.constData() + value.Offset;
    }

    // The values of a start tag are decoded into one block of UTF-16 that is kept from tag
    // to tag and grows when a tag needs more; the attributes handed over are views of it and
    // of the table of names, valid during the call of the handler.
    char16_t *ValueUnits(qsizetype units)
    {
        if (units > m_valueCapacity) {
            m_valueCapacity = qMax(units, 2 * m_valueCapacity);
            m_values = std::make_unique<char16_t[]>(size_t(m_valueCapacity));
        }
        return m_values.get();
    }

    void BuildAttributes()
    {
        m_attributes.clear();
        m_prefixed.clear();
        if (m_pending.empty())
            return;
        qsizetype units = 0;
        for (const TPendingValue &value : m_pending)
            units += value.Length; // UTF-8 never takes fewer bytes than UTF-16 units
        char16_t *out = ValueUnits(units);
        for (const TPendingValue &value : m_pending) {
            const char *bytes = BytesOf(value);
            const qsizetype n = value.Ascii ? WidenAscii(bytes, value.Length, out) : DecodeUtf8To(bytes, value.Length, out);
            const TName &name = *value.Name;
            if (name.PrefixBytes > 0)
                m_prefixed.push_back({m_attributes.size(), &name}); // its namespace follows
            m_attributes.append({name.Local, name.Qualified, QStringView(), QStringView(out, n)});
            out += n;
        }
    }

    // The QString of a run of text. Short runs repeat (above all the white space between
    // elements), so the last one met in each slot of a small table is kept and shared.
    // The bytes are compared as two words: Limit bounds what may be read past them.
    QString MakeString(const char *s, qsizetype n, const char *limit)
    {
        if (n == 0 || n > 16)
            return Utf8Piece(s, n);
        quint64 w0 = 0;
        quint64 w1 = 0;
        if (limit - s >= 16) {
            std::memcpy(&w0, s, 8);
            std::memcpy(&w1, s + 8, 8);
            w0 &= LeadingBytes(n);
            w1 &= LeadingBytes(n - 8);
        } else {
            char bytes[16] = {};
            std::memcpy(bytes, s, size_t(n));
            std::memcpy(&w0, bytes, 8);
            std::memcpy(&w1, bytes + 8, 8);
        }
        const quint64 h = (w0 * 0x9E3779B97F4A7C15ull) ^ (w1 * 0xC2B2AE3D27D4EB4Full) ^ quint64(n);
        TCachedString &slot = m_strings[h >> (64 - CachedStringBits)];
        if (slot.Word0 != w0 || slot.Word1 != w1 || slot.Length != n) {
            slot.Text = Utf8Piece(s, n);
            slot.Word0 = w0;
            slot.Word1 = w1;
            slot.Length = n;
        }
        return slot.Text;
    }

    // ---- text of the current run ----

    void AddText(const char *s, const char *e)
    {
        if (!m_inText) {
            m_inText = true;
            m_textBuffered = false;
            m_pieceBegin = s;
            m_pieceEnd = e;
            return;
        }
        TextBuffer().append(s, e - s);
    }

    QByteArray &TextBuffer()
    {
        if (!m_inText) {
            m_inText = true;
            m_textBuffered = true;
            m_textBuffer.clear();
        } else if (!m_textBuffered) {
            m_textBuffered = true;
            m_textBuffer.clear();
            m_textBuffer.append(m_pieceBegin, m_pieceEnd - m_pieceBegin);
        }
        return m_textBuffer;
    }

    bool FlushText()
    {
        if (!m_inText)
            return true;
        m_inText = false;
        const QString text = m_textBuffered ? MakeString(m_textBuffer.constData(), m_textBuffer.size(),
                                                         m_textBuffer.constData() + m_textBuffer.size())
                                            : MakeString(m_pieceBegin, m_pieceEnd - m_pieceBegin, m_end);
        return m_handler.Characters(text);
    }

    // ---- markup ----

    bool XmlDeclaration()
    {
        const char *at = p;
        p += 5;
        const QString bad = QStringLiteral("XML 格式错误：XML 声明不正确");
        auto value = [&](const char *keyword, QByteArray &out) {
            const size_t n = std::strlen(keyword);
            if (!StartsWith(p, m_end, keyword))
                return false;
            p += n;
            SkipSpace();
            if (*p != '=')
                return false;
            ++p;
            SkipSpace();
            const char quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            const char *s = ++p;
            while (kTables.DeclValue[At(p)])
                ++p;
            if (*p != quote)
                return false;
            out = QByteArray(s, p - s);
            ++p;
            return true;
        };
        SkipSpace();
        QByteArray version;
        if (!value("version", version))
            return Fail(p, bad);
        if (version != "1.0")
            return Report(at, QStringLiteral("XML 格式错误：不支持的 XML 版本 %1").arg(QString::fromLatin1(version)));
        bool spaced = SkipSpace();
        if (spaced && StartsWith(p, m_end, "encoding")) {
            QByteArray encoding;
            if (!value("encoding", encoding) || encoding.isEmpty() || !std::isalpha(uchar(encoding[0])))
                return Fail(p, bad);
            const QByteArray upper = encoding.toUpper();
            if (!m_ignoreDeclaredEncoding && upper != "UTF-8" && upper != "UTF8")
                return Report(at, QStringLiteral("XML 格式错误：不支持的编码 %1").arg(QString::fromLatin1(encoding)));
            spaced = SkipSpace();
        }
        if (spaced && StartsWith(p, m_end, "standalone")) {
            QByteArray standalone;
            if (!value("standalone", standalone))
                return Fail(p, bad);
            if (standalone != "yes" && standalone != "no")
                return Report(at, QStringLiteral("XML 格式错误：standalone 只能是 yes 或 no"));
            SkipSpace();
        }
        if (p[0] != '?' || p[1] != '>')
            return Fail(p, bad);
        p += 2;
        return true;
    }

    // Steps over the body of a comment, processing instruction or CDATA section up to the
    // next byte the table marks, checking the characters on the way; false on a fault (At is
    // where the markup began, for a body that runs to the end of the document).
    bool ScanMarkup(const uchar *table, const char *at, const char *what)
    {
        for (;;) {
            while (table[At(p)] == 0)
                ++p;
            if (p >= m_end)
                return Report(at, QStringLiteral("XML 格式错误：%1没有结束").arg(QString::fromUtf8(what)));
            if (At(p) >= 0x80) {
                if (!StepHigh(p))
                    return false;
                continue;
            }
            if (At(p) < 0x20 && !IsSpace(*p))
                return FailCharacter(p);
            return true;
        }
    }

    bool Comment()
    {
        const char *at = p;
        p += 4;
        for (;;) {
            if (!ScanMarkup(kTables.Comment, at, "注释"))
                return false;
            if (p[1] != '-') {
                ++p;
            } else if (p[2] == '>') {
                p += 3;
                return true;
            } else if (p + 2 < m_end) {
                return Report(p, QStringLiteral("XML 格式错误：注释中不能出现“--”"));
            } else {
                ++p;
            }
        }
    }

    bool ProcessingInstruction()
    {
        const char *at = p;
        p += 2;
        const char *target = p;
        if (!ScanName(p))
            return false;
        if (p - target == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
            return Report(at, QStringLiteral("XML 格式错误：XML 声明只能出现在文档开头"));
        if (p[0] == '?' && p[1] == '>') {
            p += 2;
            return true;
        }
        if (!SkipSpace())
            return Fail(p, QStringLiteral("XML 格式错误：处理指令的目标之后应为空白"));
        for (;;) {
            if (!ScanMarkup(kTables.Pi, at, "处理指令"))
                return false;
            if (p[1] == '>') {
                p += 2;
                return true;
            }
            ++p;
        }
    }

    bool CdataSection()
    {
        const char *at = p;
        p += 9;
        const char *s = p;
        bool any = false;
        for (;;) {
            if (!ScanMarkup(kTables.Cdata, at, "CDATA 段"))
                return false;
            if (*p == ']') {
                if (p[1] == ']' && p[2] == '>') {
                    if (p > s || !any)
                        AddText(s, p); // an empty section still makes a (possibly empty) text
                    p += 3;
                    return true;
                }
                ++p;
                continue;
            }
            // A CR: CR LF and a lone CR both end a line as LF.
            if (p > s)
                AddText(s, p);
            any = true;
            if (p[1] != '\n')
                TextBuffer().append('\n');
            s = ++p;
        }
    }

    bool Declare(const char *at, const TName &name, const QString &uri)
    {
        const QByteArray &prefix = name.DeclaredPrefix;
        const bool xmlPrefix = prefix == "xml";
        if (prefix == "xmlns" || uri.isEmpty() || xmlPrefix != (uri == XmlNamespaceUri()) || uri == XmlnsNamespaceUri())
            return Report(at, QStringLiteral("XML 格式错误：命名空间声明 %1 不正确").arg(name.Qualified));
        m_bindings.push_back({prefix, uri});
        return true;
    }

    const QString *NamespaceOf(const TName &name) const
    {
        const QByteArrayView prefix(name.Bytes.constData(), name.PrefixBytes);
        for (size_t i = m_bindings.size(); i-- > 0;) {
            if (m_bindings[i].Prefix == prefix)
                return &m_bindings[i].Uri;
        }
        if (prefix == "xml")
            return &XmlNamespaceUri();
        return nullptr;
    }

    bool FailPrefix(const char *at, const TName &name)
    {
        return Report(at, QStringLiteral("XML 格式错误：命名空间前缀 %1 没有声明")
                              .arg(name.Qualified.left(name.Qualified.indexOf(QLatin1Char(':')))));
    }

    bool ResolvePrefixedAttributes(const char *at)
    {
        for (const TPrefixedAttribute &a : m_prefixed) {
            const QString *uri = NamespaceOf(*a.Name);
            if (!uri)
                return FailPrefix(at, *a.Name);
            m_attributes[a.Index].NamespaceUri = *uri;
        }
        // Two prefixes bound to one namespace make the same attribute.
        for (size_t i = 0; i < m_prefixed.size(); ++i) {
            const TSaxAttribute &later = m_attributes[m_prefixed[i].Index];
            for (size_t j = 0; j < i; ++j) {
                const TSaxAttribute &earlier = m_attributes[m_prefixed[j].Index];
                if (SameUnits(later.Name, earlier.Name) && SameUnits(later.NamespaceUri, earlier.NamespaceUri))
                    return Report(at, QStringLiteral("XML 格式错误：属性 %1 重复").arg(m_prefixed[i].Name->Qualified));
            }
        }
        return true;
    }

    bool StartTag()
    {
        const char *at = p++;
        TName *parent = m_open.empty() ? nullptr : m_open.back().Name;
        TName *name = nullptr;
        if (!ReadName(name, parent ? parent->ChildHint : nullptr))
            return false;
        if (parent)
            parent->ChildHint = name;
        std::vector<TName *> &hints = name->AttributeHints;
        size_t index = 0;
        ++m_tag;
        m_pending.clear();
        m_arena.clear();
        const size_t bindings = m_bindings.size();
        bool empty = false;
        for (;;) {
            const bool spaced = SkipSpace();
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p[1] != '>')
                    return Fail(p + 1, QStringLiteral("XML 格式错误：“/”之后应为“>”"));
                p += 2;
                empty = true;
                break;
            }
            if (!spaced)
                return Fail(p, QStringLiteral("XML 格式错误：元素 <%1> 的标记中此处应为空白、“>”或“/>”").arg(name->Qualified));
            const char *attributeAt = p;
            TName *attribute = nullptr;
            if (!ReadName(attribute, index < hints.size() ? hints[index] : nullptr))
                return false;
            if (index == hints.size())
                hints.push_back(attribute);
            else
                hints[index] = attribute;
            ++index;
            SkipSpace();
            if (*p != '=')
                return Fail(p, QStringLiteral("XML 格式错误：属性 %1 之后缺少“=”").arg(attribute->Qualified));
            ++p;
            SkipSpace();
            if (*p != '"' && *p != '\'')
                return Fail(p, QStringLiteral("XML 格式错误：属性 %1 的值缺少引号").arg(attribute->Qualified));
            TPendingValue value;
            value.Name = attribute;
            if (!ReadAttributeValue(value))
                return false;
            if (attribute->Stamp == m_tag)
                return Report(attributeAt, QStringLiteral("XML 格式错误：属性 %1 重复").arg(attribute->Qualified));
            attribute->Stamp = m_tag;
            if (attribute->Kind == TName::PrefixDeclaration) {
                if (!Declare(attributeAt, *attribute, Utf8Piece(BytesOf(value), value.Length)))
                    return false;
            } else if (attribute->Kind == TName::Plain) {
                // The default namespace ("xmlns") names elements only, and the events carry
                // local names: it is not kept.
                m_pending.push_back(value);
            }
        }
        BuildAttributes();
        if (name->PrefixBytes > 0 && !NamespaceOf(*name))
            return FailPrefix(at, *name);
        if (!m_prefixed.empty() && !ResolvePrefixedAttributes(at))
            return false;
        m_open.push_back({name, bindings});
        m_stopAt = p;
        if (!FlushText() || !m_handler.StartElement(name->Local, m_attributes))
            return Stop();
        return empty ? CloseElement() : true;
    }

    bool CloseElement()
    {
        const TOpenElement element = m_open.back();
        m_open.pop_back();
        m_bindings.resize(element.Bindings);
        if (!m_handler.EndElement(element.Name->Local))
            return Stop();
        return true;
    }

    bool EndTag()
    {
        const char *at = p;
        p += 2;
        const TName *open = m_open.back().Name;
        const qsizetype n = open->Bytes.size();
        if (m_end - p >= n && std::memcmp(p, open->Bytes.constData(), size_t(n)) == 0 && !IsNameContinuation(p + n)) {
            p += n;
        } else {
            TName *other = nullptr;
            if (!ReadName(other))
                return false;
            return Report(at, QStringLiteral("XML 格式错误：结束标记 </%1> 与开始标记 <%2> 不匹配")
                                  .arg(other->Qualified, open->Qualified));
        }
        SkipSpace();
        if (*p != '>')
            return Fail(p, QStringLiteral("XML 格式错误：结束标记 </%1> 缺少“>”").arg(open->Qualified));
        ++p;
        m_stopAt = p;
        if (!FlushText())
            return Stop();
        return CloseElement();
    }

    // The root element and everything in it; p is at its start tag.
    bool Content()
    {
        if (!StartTag())
            return false;
        while (!m_open.empty()) {
            if (m_releaseStep && p - m_releasedTo >= 2 * m_releaseStep)
                ReleaseBehind();
            const char *s = p;
            for (;;) {
                while (kTables.Text[At(p)] == 0)
                    ++p;
                const uchar c = At(p);
                if (c == ']') {
                    if (p[1] == ']' && p[2] == '>')
                        return Report(p, QStringLiteral("XML 格式错误：文本中不能出现“]]>”"));
                    ++p;
                } else if (c >= 0x80) {
                    if (!StepHigh(p))
                        return false;
                } else {
                    break;
                }
            }
            if (p > s)
                AddText(s, p);
            switch (*p) {
            case '<':
                if (p[1] == '/') {
                    if (!EndTag())
                        return false;
                } else if (p[1] == '?') {
                    if (!ProcessingInstruction())
                        return false;
                } else if (p[1] != '!') {
                    if (!StartTag())
                        return false;
                } else if (StartsWith(p, m_end, "<!--")) {
                    if (!Comment())
                        return false;
                } else if (StartsWith(p, m_end, "<![CDATA[")) {
                    if (!CdataSection())
                        return false;
                } else if (StartsWith(p, m_end, "<!DOCTYPE")) {
                    return Report(p, QStringLiteral("XML 格式错误：文档类型声明只能出现在根元素之前"));
                } else {
                    return Fail(p, QStringLiteral("XML 格式错误：无法识别的标记"));
                }
                break;
            case '&':
                if (!ReadReference(p, TextBuffer()))
                    return false;
                break;
            case '\r':
                if (p[1] == '\n') {
                    ++p; // the LF begins the next piece
                } else {
                    TextBuffer().append('\n');
                    ++p;
                }
                break;
            default:
                return FailCharacter(p);
            }
        }
        return true;
    }

    // What may stand before the root element (Prolog) or after it: white space, comments and
    // processing instructions; before it also a document type declaration.
    bool Misc(bool prolog, bool &doctype)
    {
        for (;;) {
            SkipSpace();
            if (*p == '<') {
                if (p[1] == '?') {
                    if (!ProcessingInstruction())
                        return false;
                } else if (StartsWith(p, m_end, "<!--")) {
                    if (!Comment())
                        return false;
                } else if (StartsWith(p, m_end, "<!DOCTYPE")) {
                    if (!prolog)
                        return Report(p, QStringLiteral("XML 格式错误：文档类型声明只能出现在根元素之前"));
                    doctype = true;
                    return true;
                } else if (prolog) {
                    return true;
                } else {
                    return Report(p, QStringLiteral("XML 格式错误：根元素之后不能再有元素或标记"));
                }
                continue;
            }
            if (p >= m_end) {
                if (prolog)
                    return Report(p, QStringLiteral("XML 格式错误：文档中没有根元素"));
                return true;
            }
            if (At(p) < 0x20)
                return FailCharacter(p);
            return Report(p, prolog ? QStringLiteral("XML 格式错误：根元素之前不能有文本")
                                    : QStringLiteral("XML 格式错误：根元素之后不能有文本"));
        }
    }

    const char *m_begin;
    const char *m_end;
    // The place of m_countedTo for Locate: the lines before it and the units from its line's
    // start to it.
    const char *m_countedTo = nullptr;
    qint64 m_linesBefore = 0;
    qint64 m_columnsBefore = 0;
    // Bytes given back in steps of m_releaseStep (0: none), up to m_releasedTo.
    qsizetype m_releaseStep = 0;
    const char *m_releasedTo = nullptr;
    const char *p = nullptr;
    bool m_ignoreDeclaredEncoding;
    ISaxContentHandler &m_handler;
    TSaxError *m_error;

    TNameTable m_names;
    std::vector<TOpenElement> m_open;
    std::vector<TBinding> m_bindings;
    TSaxAttributes m_attributes;
    std::vector<TPrefixedAttribute> m_prefixed;
    std::unique_ptr<char16_t[]> m_values = std::make_unique<char16_t[]>(InitialValueUnits);
    qsizetype m_valueCapacity = InitialValueUnits;
    quint64 m_tag = 0;
    std::vector<TPendingValue> m_pending;
    QByteArray m_arena;
    std::vector<TCachedString> m_strings = std::vector<TCachedString>(size_t(1) << CachedStringBits);

    bool m_inText = false;
    bool m_textBuffered = false;
    const char *m_pieceBegin = nullptr;
    const char *m_pieceEnd = nullptr;
    QByteArray m_textBuffer;

    bool m_stopped = false;
    const char *m_stopAt = nullptr;
};

} // namespace

TXmlTokenizeResult XmlTokenize(const QByteArray &Document, bool IgnoreDeclaredEncoding, ISaxContentHandler &Handler,
                               TSaxError *Error)
{
    return XmlTokenizeReleasing(Document, IgnoreDeclaredEncoding, Handler, Error, 0);
}

TXmlTokenizeResult XmlTokenizeReleasing(const QByteArray &Document, bool IgnoreDeclaredEncoding,
                                        ISaxContentHandler &Handler, TSaxError *Error, qsizetype ReleaseStep)
{
    // The scanning stops at the 0 that follows the bytes of every QByteArray that owns them;
    // an array over raw data may have none, so its bytes are copied first.
    if (Document.isEmpty() || Document.capacity() < Document.size()) {
        const QByteArray owned = Document.isEmpty() ? QByteArray() : QByteArray(Document.constData(), Document.size());
        TTokenizer tokenizer(owned, IgnoreDeclaredEncoding, Handler, Error);
        return tokenizer.Run();
    }
    // Bytes that other arrays share are never given back.
    TTokenizer tokenizer(Document, IgnoreDeclaredEncoding, Handler, Error, Document.isDetached() ? ReleaseStep : 0);
    return tokenizer.Run();
}
