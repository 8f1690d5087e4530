#include "unXlsxXml.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cstring>

namespace XlsxXml {

QString Escape(const QString &Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = Text[i];
        const char16_t u = ch.unicode();
        if (u == u'&')
            out += QLatin1String("&amp;");
        else if (u == u'<')
            out += QLatin1String("&lt;");
        else if (u == u'>')
            out += QLatin1String("&gt;");
        else if (u == u'"')
            out += QLatin1String("&quot;");
        else if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        else if (u == 0xFFFE || u == 0xFFFF)
            continue;
        else if (ch.isHighSurrogate()) {
            if (i + 1 < n && Text[i + 1].isLowSurrogate()) {
                out += ch;
                out += Text[++i];
            }
        } else if (ch.isLowSurrogate())
            continue;
        else
            out += ch;
    }
    return out;
}

QString Unescape(const QString &Text)
{
    if (!Text.contains(QLatin1Char('&')))
        return Text;
    QString out = Text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QString NumberText(double Value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

namespace {

void CopyElement(QXmlStreamReader &Reader, QXmlStreamWriter &Writer)
{
    Writer.writeStartElement(Reader.qualifiedName().toString());
    for (const QXmlStreamAttribute &attribute : Reader.attributes())
        Writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
    while (!Reader.atEnd()) {
        const auto token = Reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            CopyElement(Reader, Writer);
        else if (token == QXmlStreamReader::Characters && !Reader.isWhitespace())
            Writer.writeCharacters(Reader.text().toString());
        else if (token == QXmlStreamReader::EndElement)
            break;
    }
    Writer.writeEndElement();
}

} // namespace

QString ElementXml(QXmlStreamReader &Reader)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    CopyElement(Reader, writer);
    return xml;
}

void TXmlOut::Append(const char *Data, qsizetype Size)
{
    if (Size > Capacity) {
        if (Flush() && FDevice->write(Data, Size) != Size)
            FFailed = true;
        return;
    }
    memcpy(Room(Size), Data, size_t(Size));
    FSize += Size;
}

TXmlOut &TXmlOut::operator<<(int Value)
{
    char *at = Room(16);
    FSize += std::to_chars(at, at + 16, Value).ptr - at;
    return *this;
}

void TXmlOut::Number(double Value)
{
    char *at = Room(32);
    FSize += std::to_chars(at, at + 32, Value).ptr - at;
}

void TXmlOut::CellName(int Row, int Column)
{
    char letters[8];
    int count = 0;
    for (int c = Column; c > 0 && count < int(sizeof letters); c = (c - 1) / 26)
        letters[count++] = char('A' + (c - 1) % 26);
    char *at = Room(24);
    char *out = at;
    while (count > 0)
        *out++ = letters[--count];
    FSize += std::to_chars(out, at + 24, Row).ptr - at;
}

void TXmlOut::Text(QStringView Text)
{
    // Every character takes at most six bytes ("&quot;"; UTF-8 takes three, or four for a
    // pair): the buffer is flushed when fewer than that are left.
    char *out = Room(8);
    const auto room = [this, &out] {
        if (out - FData.get() + 8 > Capacity) {
            FSize = out - FData.get();
            Flush();
            out = FData.get() + FSize;
        }
    };
    const auto put = [&out](const char *Entity, int Length) {
        memcpy(out, Entity, size_t(Length));
        out += Length;
    };
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        room();
        const char16_t u = Text[i].unicode();
        if (u < 0x80) {
            if (u == u'&')
                put("&amp;", 5);
            else if (u == u'<')
                put("&lt;", 4);
            else if (u == u'>')
                put("&gt;", 4);
            else if (u == u'"')
                put("&quot;", 6);
            else if (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r')
                *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && Text[i + 1].isLowSurrogate()) {
                const char32_t code = QChar::surrogateToUcs4(u, Text[++i].unicode());
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
            }
        } else if (!QChar::isLowSurrogate(u) && u != 0xFFFE && u != 0xFFFF) {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    FSize = out - FData.get();
}

namespace {

bool IsHexDigit(char16_t C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// "_x" followed by four hexadecimal digits and "_" stands at I.
bool EscapeFormAt(QStringView Text, qsizetype I)
{
    if (I + 7 > Text.size() || Text[I] != u'_' || Text[I + 1] != u'x' || Text[I + 6] != u'_')
        return false;
    for (qsizetype k = I + 2; k < I + 6; ++k)
        if (!IsHexDigit(Text[k].unicode()))
            return false;
    return true;
}

} // namespace

void TXmlOut::XString(QStringView Text)
{
    // The runs that XML holds go through Text; every other character as its escape.
    static const char hex[] = "0123456789ABCDEF";
    const qsizetype n = Text.size();
    qsizetype from = 0;
    const auto escape = [&](qsizetype At, char16_t Code) {
        this->Text(Text.sliced(from, At - from));
        char form[8] = {'_', 'x', hex[(Code >> 12) & 0xF], hex[(Code >> 8) & 0xF], hex[(Code >> 4) & 0xF], hex[Code & 0xF], '_', 0};
        Append(form, 7);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = Text[i].unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF) {
            escape(i, u);
            from = i + 1;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && Text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (QChar::isSurrogate(u)) {
            escape(i, u);
            from = i + 1;
        } else if (u == u'_' && EscapeFormAt(Text, i)) {
            // A text that looks like an escape keeps its "_" as the escape of "_".
            escape(i, u'_');
            from = i + 1;
        }
    }
    this->Text(Text.sliced(from));
}

QString DecodeXString(const QString &Text)
{
    if (!Text.contains(QLatin1String("_x")))
        return Text;
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (EscapeFormAt(Text, i)) {
            out += QChar(char16_t(QStringView(Text).sliced(i + 2, 4).toUInt(nullptr, 16)));
            i += 6;
        } else {
            out += Text[i];
        }
    }
    return out;
}

bool TXmlOut::Flush()
{
    if (FSize > 0 && !FFailed && FDevice->write(FData.get(), FSize) != FSize)
        FFailed = true;
    FSize = 0;
    return !FFailed;
}

} // namespace XlsxXml
