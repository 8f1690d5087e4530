#include "unXlsxXml.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>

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

void TXmlOut::Text(const QString &Text)
{
    FBuffer.append(Escape(Text).toUtf8());
    Check();
}

bool TXmlOut::Flush()
{
    if (FBuffer.isEmpty() || FFailed)
        return !FFailed;
    if (FDevice->write(FBuffer) != FBuffer.size())
        FFailed = true;
    FBuffer.clear();
    return !FFailed;
}

} // namespace XlsxXml
