#include "unGbkCodec.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

struct IconvCloser
{
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return IconvHandle();
    return IconvHandle(cd);
}

// Encodes one code point to GBK; empty when GBK has no such character.
QByteArray EncodeOne(iconv_t cd, char32_t cp)
{
    char32_t in[1] = {cp};
    char out[8];
    char *inPtr = reinterpret_cast<char *>(in);
    size_t inLeft = sizeof in;
    char *outPtr = out;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return QByteArray();
    return QByteArray(out, static_cast<int>(sizeof out - outLeft));
}

// The GBK length of every code point of the basic plane, asked of the codec once.
struct TGbkLengthTable
{
    TGbkLengthTable()
    {
        IconvHandle cd = OpenIconv("GBK", "UTF-32LE");
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            if (cp < 0x80)
                Lengths[cp] = 1;
            else if (cd && (cp < 0xD800 || cp > 0xDFFF))
                Lengths[cp] = quint8(EncodeOne(static_cast<iconv_t>(cd.get()), cp).size());
        }
    }
    quint8 Lengths[0x10000] = {};
};

// The GB2312 (EUC-CN) bytes of every character of the basic plane that GB2312 holds, asked
// of the codec once by decoding each of its 94 x 94 cells; 0 for a character it lacks.
struct TGb2312Table
{
    TGb2312Table()
    {
        IconvHandle cd = OpenIconv("UTF-32LE", "GB2312");
        if (!cd)
            return;
        for (int lead = 0xA1; lead <= 0xFE; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                char in[2] = {char(lead), char(trail)};
                char32_t out[2] = {};
                char *inPtr = in;
                size_t inLeft = sizeof in;
                char *outPtr = reinterpret_cast<char *>(out);
                size_t outLeft = sizeof out;
                iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
                if (iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
                    continue;
                const char32_t cp = out[0];
                if (outLeft == sizeof out - sizeof(char32_t) && cp >= 0x80 && cp < 0x10000 && !Codes[cp])
                    Codes[cp] = quint16(lead << 8 | trail);
            }
    }
    quint16 Codes[0x10000] = {};
};

QString DecodeWith(const char *encoding, const QByteArray &bytes)
{
    IconvHandle cd = OpenIconv("UTF-16LE", encoding);
    if (!cd)
        return QString::fromLatin1(bytes);
    QString result;
    result.reserve(bytes.size());
    QByteArray out(4096, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char *outPtr = out.data();
        size_t outLeft = static_cast<size_t>(out.size());
        const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(reinterpret_cast<const QChar *>(out.constData()),
                      static_cast<qsizetype>((out.size() - static_cast<qsizetype>(outLeft)) / 2));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // An invalid or truncated byte sequence: one replacement character, go on.
            result.append(QChar::ReplacementCharacter);
            ++inPtr;
            --inLeft;
        }
    }
    return result;
}

} // namespace

QByteArray ToGbk(const QString &text, const std::function<QByteArray(char32_t)> &unmappable)
{
    QByteArray result;
    result.reserve(text.size() * 2);
    // One encoder per thread; a code point at a time, so that each unmappable character
    // can be replaced on its own.
    static thread_local IconvHandle cd = OpenIconv("GBK", "UTF-32LE");
    for (char32_t cp : text.toUcs4()) {
        if (cp < 0x80) {
            result.append(static_cast<char>(cp));
            continue;
        }
        QByteArray enc = cd ? EncodeOne(static_cast<iconv_t>(cd.get()), cp) : QByteArray();
        if (enc.isEmpty())
            enc = unmappable ? unmappable(cp) : QByteArray("?");
        result.append(enc);
    }
    return result;
}

QByteArray ToGb2312(const QString &text, const std::function<QByteArray(char32_t)> &unmappable)
{
    static const auto table = std::make_unique<TGb2312Table>();
    QByteArray result;
    result.reserve(text.size() * 2);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t cp = text[i].unicode();
        if (cp < 0x80) {
            result.append(char(cp));
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (const quint16 code = cp < 0x10000 ? table->Codes[cp] : 0) {
            result.append(char(code >> 8));
            result.append(char(code & 0xFF));
        } else {
            result.append(unmappable ? unmappable(cp) : QByteArray("?"));
        }
    }
    return result;
}

QByteArray ToGbk(const QString &text)
{
    return ToGbk(text, nullptr);
}

QString FromGbk(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return DecodeWith("GBK", bytes);
    return QString::fromLatin1(bytes);
}

const quint8 *GbkDetail::LengthTable()
{
    static const TGbkLengthTable table;
    return table.Lengths;
}

int GbkLength(const QString &text)
{
    // Code point by code point as ToGbk converts, a character GBK lacks counting as its "?".
    int length = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t cp = text[i].unicode();
        if (cp < 0x80) {
            ++length;
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        length += std::max(GbkCharLength(cp), 1);
    }
    return length;
}

bool IsGbkText(const QString &text)
{
    bool ok = true;
    ToGbk(text, [&ok](char32_t) {
        ok = false;
        return QByteArray("?");
    });
    return ok;
}

namespace {
// The names under which documents declare the system code page. GBK is what the program
// writes for all of them (the euro sign as the byte 0x80 included, which GB18030 reads
// differently).
bool IsGbkFamily(const QByteArray &encoding)
{
    return encoding == "GB2312" || encoding == "GBK" || encoding == "CP936" || encoding == "WINDOWS-936" ||
           encoding == "MS936" || encoding == "X-GBK";
}
} // namespace

QByteArray DeclaredXmlEncoding(const QByteArray &document)
{
    QByteArray head = document.left(200);
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.mid(3);
    if (!head.startsWith("<?xml"))
        return QByteArray();
    const int end = head.indexOf("?>");
    const QByteArray decl = end >= 0 ? head.left(end) : head;
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(decl));
    return m.hasMatch() ? m.captured(1).toUpper().toLatin1() : QByteArray();
}

QString DecodeXmlDocument(const QByteArray &document)
{
    const QByteArray enc = DeclaredXmlEncoding(document);
    // GBK is what the program writes for GB2312 and GBK (the euro sign as the byte 0x80
    // included, which GB18030 reads differently); GB18030 keeps its own four-byte forms.
    if (IsGbkFamily(enc))
        return DecodeWith("GBK", document);
    if (enc == "GB18030")
        return DecodeWith("GB18030", document);
    if (document.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(document.mid(3));
    if (!enc.isEmpty() && enc != "UTF-8" && enc != "UTF8") {
        QStringDecoder decoder(enc.constData());
        if (decoder.isValid())
            return decoder.decode(document);
    }
    return QString::fromUtf8(document);
}

bool EncodeXmlDocument(const QString &text, const QByteArray &declared, QByteArray &bytes)
{
    if (declared.isEmpty() || declared == "UTF-8" || declared == "UTF8") {
        bytes = text.toUtf8();
        return true;
    }
    if (IsGbkFamily(declared)) {
        bytes = ToGbk(text, [](char32_t ch) { return QByteArray("&#x") + QByteArray::number(uint(ch), 16) + ';'; });
        return true;
    }
    QStringEncoder encoder(declared == "GB18030" ? "GB18030" : declared.constData());
    if (!encoder.isValid())
        return false;
    bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // What the encoder could not hold it may have written as a substitute: only a text that
    // comes back whole counts.
    return DecodeXmlDocument(bytes) == text;
}
