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

bool TXmlOut::Flush()
{
    if (FSize > 0 && !FFailed && FDevice->write(FData.get(), FSize) != FSize)
        FFailed = true;
    FSize = 0;
    return !FFailed;
}

} // namespace XlsxXml
