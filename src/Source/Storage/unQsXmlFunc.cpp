#include "unQsXmlFunc.h"

#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unQsError.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

int XmlOutputMode = 1;

namespace {

// The innermost replacement scope of the thread, or none: characters XML cannot hold are
// then left out.
thread_local TXmlReplacementScope *CurrentReplacement = nullptr;

// One character XML cannot hold met: true when it is to be written as U+FFFD.
bool ReplaceUnwritable()
{
    if (!CurrentReplacement)
        return false;
    CurrentReplacement->Add();
    return true;
}

// Appends S escaped for an attribute value or element text. Runs of ordinary characters
// are copied whole: a project file is millions of them.
void AppendXmlEscaped(QString &out, QStringView s)
{
    const qsizetype n = s.size();
    qsizetype run = 0;
    auto flush = [&](qsizetype end) {
        if (end > run)
            out.append(s.sliced(run, end - run));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0xD800 && u != u'&' && u != u'<' && u != u'>' && u != u'\'' && u != u'"')
            continue;
        if (u >= 0xE000 && u != 0xFFFE && u != 0xFFFF)
            continue;
        flush(i);
        run = i + 1;
        switch (u) {
        case u'&': out += QLatin1StringView("&amp;"); continue;
        case u'<': out += QLatin1StringView("&lt;"); continue;
        case u'>': out += QLatin1StringView("&gt;"); continue;
        case u'\'': out += QLatin1StringView("&apos;"); continue;
        case u'"': out += QLatin1StringView("&quot;"); continue;
        case u'\t': out += QLatin1StringView("&#9;"); continue;
        case u'\n': out += QLatin1StringView("&#10;"); continue;
        case u'\r': out += QLatin1StringView("&#13;"); continue;
        case 0: out += QLatin1Char(' '); continue;
        default: break;
        }
        if (c.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
            run = i + 1;
            continue;
        }
        // A control character, U+FFFE, U+FFFF, half of a pair: left out, or U+FFFD in a
        // replacement scope.
        if (ReplaceUnwritable())
            out += QChar(QChar::ReplacementCharacter);
    }
    flush(n);
}

bool NeedsEscaping(QStringView s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'&' || u == u'<' || u == u'>' || u == u'\'' || u == u'"' || u >= 0xD800)
            return true;
    }
    return false;
}

void AppendName(QString &out, QAnyStringView name)
{
    name.visit([&out](auto v) {
        using V = decltype(v);
        if constexpr (std::is_same_v<V, QUtf8StringView>)
            out += QString::fromUtf8(v.data(), v.size());
        else
            out += v;
    });
}

bool IsAscii(QLatin1StringView v)
{
    return std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- UTF-8 straight from UTF-16, for the writers in UTF-8 mode ----------------------------
//
// A project file is written a few dozen attributes per row, a hundred thousand rows: each
// attribute is put together as UTF-8 in one block of memory kept by the thread and written
// with one call, with no text built on the way.

// At least Size bytes of the thread's block, whose contents are not kept.
char *PieceBuffer(qsizetype Size)
{
    thread_local std::unique_ptr<char[]> block;
    thread_local qsizetype capacity = 0;
    if (Size > capacity) {
        capacity = std::max<qsizetype>({Size, 2 * capacity, 1024});
        block = std::make_unique<char[]>(size_t(capacity));
    }
    return block.get();
}

bool AllAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The bytes a text takes at most, whatever form it has.
qsizetype Utf8Bound(QAnyStringView s)
{
    return s.visit([](auto v) -> qsizetype {
        using V = decltype(v);
        if constexpr (std::is_same_v<V, QUtf8StringView>)
            return v.size();
        else if constexpr (std::is_same_v<V, QLatin1StringView>)
            return 2 * v.size();
        else
            return 3 * v.size();
    });
}

// s as UTF-8 at o (any characters, as QString::toUtf8 encodes them); answers the end.
char *PutUtf8(char *o, QStringView s)
{
    char *e = o;
    for (const QChar c : s) {
        if (c.unicode() >= 0x80) {
            const QByteArray bytes = s.toUtf8();
            std::memcpy(o, bytes.constData(), size_t(bytes.size()));
            return o + bytes.size();
        }
        *e++ = char(c.unicode());
    }
    return e;
}

char *PutUtf8(char *o, QAnyStringView s)
{
    return s.visit([o](auto v) {
        using V = decltype(v);
        if constexpr (std::is_same_v<V, QUtf8StringView>) {
            std::memcpy(o, v.data(), size_t(v.size()));
            return o + v.size();
        } else if constexpr (std::is_same_v<V, QLatin1StringView>) {
            char *e = o;
            for (const char c : v) {
                const auto b = static_cast<unsigned char>(c);
                if (b < 0x80) {
                    *e++ = char(b);
                } else {
                    *e++ = char(0xC0 | (b >> 6));
                    *e++ = char(0x80 | (b & 0x3F));
                }
            }
            return e;
        } else {
            return PutUtf8(o, QStringView(v));
        }
    });
}

// ASCII characters that stand as they are in an escaped text.
struct TPlainAscii
{
    bool Plain[128] {};
    constexpr TPlainAscii()
    {
        for (int c = 0x20; c < 0x80; ++c)
            Plain[c] = c != '&' && c != '<' && c != '>' && c != '\'' && c != '"';
    }
};
constexpr TPlainAscii kPlainAscii;

// s escaped as AppendXmlEscaped escapes it, as UTF-8 at o: the same bytes as the UTF-8 of
// XmlEscapeText(s). Takes at most 6 bytes a unit ("&quot;"); answers the end.
char *PutXmlEscapedUtf8(char *o, QStringView s)
{
    const qsizetype n = s.size();
    const char16_t *u = s.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            if (kPlainAscii.Plain[c]) {
                *o++ = char(c);
                continue;
            }
            const char *entity = nullptr;
            switch (c) {
            case u'&': entity = "&amp;"; break;
            case u'<': entity = "&lt;"; break;
            case u'>': entity = "&gt;"; break;
            case u'\'': entity = "&apos;"; break;
            case u'"': entity = "&quot;"; break;
            case u'\t': entity = "&#9;"; break;
            case u'\n': entity = "&#10;"; break;
            case u'\r': entity = "&#13;"; break;
            case 0: entity = " "; break;
            default:
                // The other controls are left out, or U+FFFD in a replacement scope.
                if (ReplaceUnwritable())
                    entity = "\xEF\xBF\xBD";
                else
                    continue;
            }
            while (*entity)
                *o++ = *entity++;
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c < 0xD800 || (c >= 0xE000 && c != 0xFFFE && c != 0xFFFF)) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c < 0xDC00 && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(u[i + 1]) - 0xDC00);
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
            ++i;
            continue;
        }
        // U+FFFE, U+FFFF and lone surrogates are left out, or U+FFFD in a replacement scope.
        if (ReplaceUnwritable()) {
            *o++ = char(0xEF);
            *o++ = char(0xBF);
            *o++ = char(0xBD);
        }
    }
    return o;
}

void WriteAttrPiece(QIODevice *stream, QAnyStringView name, QStringView value, bool escape)
{
    if (XmlOutputMode == 1) {
        char *const begin = PieceBuffer(4 + Utf8Bound(name) + (escape ? 6 : 3) * value.size());
        char *o = begin;
        *o++ = ' ';
        o = PutUtf8(o, name);
        *o++ = '=';
        *o++ = '"';
        o = escape ? PutXmlEscapedUtf8(o, value) : PutUtf8(o, value);
        *o++ = '"';
        WriteStreamText(stream, QByteArrayView(begin, o - begin));
        return;
    }
    QString piece;
    piece.reserve(name.size() + value.size() + 8);
    piece += QLatin1Char(' ');
    AppendName(piece, name);
    piece += QLatin1StringView("=\"");
    if (escape)
        AppendXmlEscaped(piece, value);
    else
        piece += value;
    piece += QLatin1Char('"');
    WriteXmlText(stream, piece, XmlOutputMode);
}

QByteArray CharReference(char32_t cp)
{
    return "&#" + QByteArray::number(static_cast<quint32>(cp)) + ';';
}

// The GB2312 tender documents: what GB2312 lacks (GBK's further characters, the euro sign
// included, and everything beyond) becomes a character reference, so a reader of the
// declared encoding reads every character back.
QByteArray GbkWithReferences(const QString &text)
{
    return ToGb2312(text, CharReference);
}

// The first Pattern in Bytes at or after From, or -1: the first byte is looked for with
// memchr, which steps over a payload of letters that hold none of the markers' brackets.
qsizetype FindBytes(QByteArrayView Bytes, qsizetype From, QByteArrayView Pattern)
{
    const char *begin = Bytes.data();
    const char *end = begin + Bytes.size();
    const qsizetype n = Pattern.size();
    for (const char *p = begin + From; end - p >= n;) {
        const auto *hit = static_cast<const char *>(std::memchr(p, Pattern.front(), size_t(end - p - n + 1)));
        if (!hit)
            return -1;
        if (std::memcmp(hit, Pattern.data(), size_t(n)) == 0)
            return hit - begin;
        p = hit + 1;
    }
    return -1;
}

bool CanSearch(QIODevice *stream)
{
    return stream && stream->isOpen() && stream->isReadable() && !stream->isSequential();
}

// Puts a device back where a routine found it, also when a write in between raises.
class TPositionKeeper
{
public:
    explicit TPositionKeeper(QIODevice *stream) : FStream(stream), FPos(stream->pos()) {}
    ~TPositionKeeper() { FStream->seek(FPos); }
    TPositionKeeper(const TPositionKeeper &) = delete;
    TPositionKeeper &operator=(const TPositionKeeper &) = delete;
    qint64 Pos() const { return FPos; }

private:
    QIODevice *FStream;
    qint64 FPos;
};

QByteArray ReadRange(QIODevice *stream, qint64 from, qint64 to)
{
    if (to <= from || !stream->seek(from))
        return QByteArray();
    return stream->read(to - from);
}

} // namespace

// ---- Text forms -------------------------------------------------------------------------

TXmlReplacementScope::TXmlReplacementScope() : FOuter(CurrentReplacement)
{
    CurrentReplacement = this;
}

TXmlReplacementScope::~TXmlReplacementScope()
{
    CurrentReplacement = FOuter;
    if (FOuter)
        FOuter->FCount += FCount;
}

QString XmlReplacedNotice(qsizetype Count)
{
    return QStringLiteral("有 %1 个字符无法写入 XML 文件，已换成“\uFFFD”。").arg(Count);
}

QString XmlEscapeText(const QString &S)
{
    if (!NeedsEscaping(S))
        return S;
    QString out;
    out.reserve(S.size() + S.size() / 4 + 8);
    AppendXmlEscaped(out, S);
    return out;
}

QString BoolToTF(bool Value)
{
    return Value ? QStringLiteral("T") : QStringLiteral("F");
}

bool IsTrueText(QStringView S)
{
    // The stored flags are "T" and "F": one unit settles them without a comparison call.
    if (S.size() == 1)
        return (S.front().unicode() | 0x20) == u't';
    return S.size() == 4 && S.compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

QString IntToXmlText(int Value)
{
    return QString::number(Value);
}

QString FloatToXmlText(double Value)
{
    return FloatToStr(Value);
}

double XmlTextToFloat(const QString &S)
{
    return StrToFloat(S);
}

// ---- Writers ----------------------------------------------------------------------------

namespace {

thread_local TXmlWriteBatch *CurrentBatch = nullptr;

void WriteToDevice(QIODevice *Stream, QByteArrayView Text)
{
    if (!Stream || !Stream->isWritable())
        throw EQsError(SXmlWriteDiskError.toString());
    qint64 done = 0;
    while (done < Text.size()) {
        const qint64 n = Stream->write(Text.data() + done, Text.size() - done);
        // A device that accepts nothing more is as full as a full disk.
        if (n <= 0)
            throw EQsError(SXmlWriteDiskError.toString());
        done += n;
    }
}

} // namespace

TXmlWriteBatch::TXmlWriteBatch(QIODevice *Stream)
    : FStream(Stream), FOuter(CurrentBatch), FBlock(std::make_unique<char[]>(size_t(BlockSize)))
{
    CurrentBatch = this;
}

TXmlWriteBatch::~TXmlWriteBatch()
{
    CurrentBatch = FOuter;
}

void TXmlWriteBatch::Append(QByteArrayView Text)
{
    if (FUsed + Text.size() > BlockSize) {
        Flush();
        if (Text.size() >= BlockSize) {
            WriteToDevice(FStream, Text);
            return;
        }
    }
    std::memcpy(FBlock.get() + FUsed, Text.data(), size_t(Text.size()));
    FUsed += Text.size();
}

void TXmlWriteBatch::Flush()
{
    const qsizetype used = FUsed;
    FUsed = 0;
    if (used > 0)
        WriteToDevice(FStream, QByteArrayView(FBlock.get(), used));
}

void WriteStreamText(QIODevice *Stream, QByteArrayView Text)
{
    if (Text.isEmpty())
        return;
    for (TXmlWriteBatch *batch = CurrentBatch; batch; batch = batch->Outer()) {
        if (batch->Stream() == Stream) {
            batch->Append(Text);
            return;
        }
    }
    WriteToDevice(Stream, Text);
}

void WriteXmlText(QIODevice *Stream, QAnyStringView Text, int Mode)
{
    if (Text.isEmpty())
        return;
    if (Mode == 1) {
        Text.visit([Stream](auto v) {
            using V = decltype(v);
            if constexpr (std::is_same_v<V, QUtf8StringView>)
                WriteStreamText(Stream, QByteArrayView(v.data(), v.size()));
            else if constexpr (std::is_same_v<V, QLatin1StringView>)
                WriteStreamText(Stream, IsAscii(v) ? QByteArray(v.data(), v.size()) : QString(v).toUtf8());
            else if (AllAscii(v)) {
                char *const begin = PieceBuffer(v.size());
                WriteStreamText(Stream, QByteArrayView(begin, PutUtf8(begin, v) - begin));
            } else {
                WriteStreamText(Stream, v.toUtf8());
            }
        });
        return;
    }
    WriteStreamText(Stream, GbkWithReferences(Text.toString()));
}

QByteArray XmlTextToGb2312(const QString &Text)
{
    return GbkWithReferences(Text);
}

void WriteXmlAttrText(QIODevice *Stream, QAnyStringView Name, const QString &Value)
{
    WriteAttrPiece(Stream, Name, Value, true);
}

void WriteXmlAttrBool(QIODevice *Stream, QAnyStringView Name, bool Value)
{
    WriteAttrPiece(Stream, Name, Value ? u"T" : u"F", false);
}

void WriteXmlAttrInt(QIODevice *Stream, QAnyStringView Name, int Value)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    char16_t text[16];
    std::copy(digits, end, text);
    WriteAttrPiece(Stream, Name, QStringView(text, end - digits), false);
}

void WriteXmlAttrFloat(QIODevice *Stream, QAnyStringView Name, double Value)
{
    WriteAttrPiece(Stream, Name, FloatToXmlText(Value), false);
}

// ---- Stream search and header routines --------------------------------------------------

qint64 FindInStream(QIODevice *Stream, QByteArrayView Pattern)
{
    if (!CanSearch(Stream) || Pattern.isEmpty())
        return -1;
    // In memory the bytes are searched where they lie.
    if (const auto *buffer = qobject_cast<const QBuffer *>(Stream)) {
        const QByteArrayView bytes(buffer->data());
        const qint64 from = Stream->pos();
        return from <= bytes.size() ? FindBytes(bytes, from, Pattern) : -1;
    }
    TPositionKeeper keep(Stream);
    const qint64 size = Stream->size();
    const qint64 len = Pattern.size();
    // Consecutive blocks overlap by len - 1 bytes so that an occurrence across a block
    // boundary is found; a block of at least twice the pattern always moves the search on.
    const qint64 blockSize = std::max<qint64>(512, 2 * len);
    QByteArray block(blockSize, Qt::Uninitialized);
    qint64 at = keep.Pos();
    while (at + len <= size) {
        if (!Stream->seek(at))
            break;
        const qint64 n = Stream->read(block.data(), blockSize);
        if (n <= 0)
            break;
        const qsizetype k = FindBytes(QByteArrayView(block.constData(), n), 0, Pattern);
        if (k >= 0)
            return at + k;
        const qint64 step = n - (len - 1);
        if (at + n >= size || step <= 0)
            break;
        at += step;
    }
    return -1;
}

void CopyStreamRange(QIODevice *Source, QIODevice *Dest, qint64 EndPos, qint64 StartPos)
{
    if (!CanSearch(Source))
        return;
    TPositionKeeper keep(Source);
    EndPos = std::min(EndPos, Source->size());
    StartPos = std::max<qint64>(StartPos, 0);
    if (EndPos <= StartPos || !Source->seek(StartPos))
        return;
    constexpr qint64 chunk = 64 * 1024;
    QByteArray buffer(static_cast<qsizetype>(std::min(chunk, EndPos - StartPos)), Qt::Uninitialized);
    for (qint64 at = StartPos; at < EndPos;) {
        const qint64 n = Source->read(buffer.data(), std::min<qint64>(buffer.size(), EndPos - at));
        if (n <= 0)
            break;
        WriteStreamText(Dest, QByteArrayView(buffer.constData(), n));
        at += n;
    }
}

void ReadStreamAttr(QIODevice *Stream, QByteArrayView Name, QString &Value)
{
    Value.clear();
    if (!CanSearch(Stream))
        return;
    TPositionKeeper keep(Stream);
    const QByteArray opening = Name.toByteArray() + "=\"";
    const qint64 open = FindInStream(Stream, opening);
    if (open < 0 || !Stream->seek(open + opening.size()))
        return;
    const qint64 close = FindInStream(Stream, "\"");
    if (close < 0)
        return;
    Value = QString::fromUtf8(ReadRange(Stream, open + opening.size(), close));
}

int ReadElementHead(QIODevice *Source, QIODevice *Dest, QByteArrayView Tag)
{
    if (!CanSearch(Source))
        return -1;
    TPositionKeeper keep(Source);
    const QByteArray start = '<' + Tag.toByteArray();
    const qint64 open = FindInStream(Source, start);
    if (open < 0 || !Source->seek(open + start.size()))
        return -1;
    const qint64 close = FindInStream(Source, ">");
    if (close < 0)
        return -1;
    CopyStreamRange(Source, Dest, close, open + start.size());
    return 0;
}

bool IsStreamFlagTrue(const QByteArray &Head, QByteArrayView Name)
{
    QByteArray text = Head;
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    QString value;
    ReadStreamAttr(&buffer, Name, value);
    return value.compare(u"T", Qt::CaseInsensitive) == 0;
}

void PatchStreamFlag(QIODevice *Stream, QByteArrayView Pattern, bool Flag)
{
    const qint64 at = FindInStream(Stream, Pattern);
    if (at < 0 || !Stream->seek(at + Pattern.size()))
        return;
    WriteStreamText(Stream, Flag ? "T" : "F");
}

// ---- DOM attribute routines -------------------------------------------------------------

void SetXmlAttrText(QDomElement Node, const QString &Name, const QString &Value)
{
    Node.setAttribute(Name, Value);
}

void SetXmlAttrBool(QDomElement Node, const QString &Name, bool Value)
{
    Node.setAttribute(Name, BoolToTF(Value));
}

void SetXmlAttrInt(QDomElement Node, const QString &Name, int Value)
{
    Node.setAttribute(Name, IntToXmlText(Value));
}

int GetXmlAttrText(const QDomElement &Node, const QString &Name, QString &Value)
{
    if (Node.isNull())
        return -1;
    if (!Node.hasAttribute(Name)) {
        Value.clear();
        return -1;
    }
    Value = Node.attribute(Name);
    return 0;
}

int GetXmlAttrBool(const QDomElement &Node, const QString &Name, bool &Value)
{
    if (Node.isNull() || !Node.hasAttribute(Name))
        return -1;
    const QString text = Node.attribute(Name);
    if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text.compare(u"no", Qt::CaseInsensitive) == 0)
        Value = false;
    else if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text.compare(u"yes", Qt::CaseInsensitive) == 0)
        Value = true;
    else
        Value = !text.isEmpty() && QStringView(u"TYty").contains(text[0]);
    return 0;
}

int GetXmlAttrInt(const QDomElement &Node, const QString &Name, int &Value)
{
    if (Node.isNull() || !Node.hasAttribute(Name))
        return -1;
    const QString text = Node.attribute(Name);
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto stopAt = [&Value](qsizetype index) {
        Value = 0;
        return static_cast<int>(std::min<qsizetype>(index + 1, std::numeric_limits<int>::max()));
    };
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= n)
        return stopAt(i);
    // int's range is one wider on the negative side.
    const qint64 limit = negative ? -static_cast<qint64>(std::numeric_limits<int>::min())
                                  : std::numeric_limits<int>::max();
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9')
            return stopAt(i);
        magnitude = magnitude * 10 + (u - u'0');
        if (magnitude > limit)
            return stopAt(i);
    }
    Value = static_cast<int>(negative ? -magnitude : magnitude);
    return 0;
}

void FindXmlChildNode(const QDomNode &Node, const QString &Name, QDomNode &Child)
{
    Child = QDomNode();
    if (Node.isNull())
        return;
    for (QDomNode c = Node.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.nodeName() == Name) {
            Child = c;
            return;
        }
    }
}
