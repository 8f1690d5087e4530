/*
 * Converts IDs and integer attributes between numbers and XML text, and writes child elements for
 * the row, list and sheet classes. A child writes its own attributes and the ">" of its start tag,
 * so WriteChildElement supplies only what stands before and after.
 */
#include "unQsWorkRowXml.h"

#include "unNumberText.h"
#include "unQsSAXHandler.h"
#include "unQsXmlFunc.h"

namespace WorkRowXml {

// Written as a signed number: ID 4294967295 becomes -1, and ReadRequiredID casts -1 back to
// 4294967295.
QString IDText(quint32 ID)
{
    return IntToXmlText(qint32(ID));
}

int ReadRequiredInt(const QXmlStreamAttributes &Attributes, QStringView Name, QStringView Element)
{
    QString text;
    int value = 0;
    // A missing attribute raises EQsError, and one that is present but not an integer raises
    // EConvertError, so callers can tell them apart.
    if (!SaxFindAttr(Attributes, Name, text))
        throw EQsError(QStringLiteral("元素%1缺少属性%2！").arg(Element, Name));
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("元素%1的属性%2不是整数：'%3'").arg(Element, Name, text));
    return value;
}

quint32 ReadRequiredID(const QXmlStreamAttributes &Attributes, QStringView Element)
{
    return quint32(ReadRequiredInt(Attributes, ID, Element));
}

void WriteChildElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag,
                       IQsXmlStorable *Child)
{
    WriteStep(Writer, Suffix, [&] {
        WriteXmlText(Stream, u'<' + Tag.toString());
        Child->SaveToStream(Stream);
        WriteXmlText(Stream, QStringLiteral("</") + Tag.toString() + u'>');
    });
}

void WriteBlankElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag)
{
    WriteStep(Writer, Suffix, [&] { WriteXmlText(Stream, u'<' + Tag.toString() + QStringLiteral("/>")); });
}

} // namespace WorkRowXml
