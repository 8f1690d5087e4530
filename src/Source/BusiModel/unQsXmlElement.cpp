/*
 * Reads attributes and writes elements for the stored XML documents. The required readers throw
 * when an attribute is missing, while the optional ones answer a fallback or false, so the choice
 * of reader decides whether a damaged file stops the load. The element writers run inside
 * WriteStep, which turns any failure into one EQsError named after the writer.
 */
#include "unQsXmlElement.h"

#include "unNumberText.h"
#include "unQsSAXHandler.h"
#include "unQsXmlFunc.h"

#include <QDomDocument>

// ---- Attributes ---------------------------------------------------------------------------

namespace {

[[noreturn]] void RaiseMissingAttr(QStringView Name, QStringView Element)
{
    throw EQsError(QStringLiteral("元素%1缺少属性%2！").arg(Element, Name));
}

} // namespace

QString RequiredAttr(const TSaxAttributes &Attributes, QStringView Name, QStringView Element)
{
    QString text;
    if (!SaxFindAttr(Attributes, Name, text))
        RaiseMissingAttr(Name, Element);
    return text;
}

QStringView RequiredAttrView(const TSaxAttributes &Attributes, QStringView Name, QStringView Element)
{
    QStringView text;
    if (!SaxFindAttrView(Attributes, Name, text))
        RaiseMissingAttr(Name, Element);
    return text;
}

int RequiredIntAttr(const TSaxAttributes &Attributes, QStringView Name, QStringView Element)
{
    const QStringView text = RequiredAttrView(Attributes, Name, Element);
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("元素%1的属性%2不是整数：'%3'").arg(Element, Name, text));
    return value;
}

quint32 RequiredID(const TSaxAttributes &Attributes, QStringView Element)
{
    // A negative number wraps into the upper half of the ID range: "-1" becomes 4294967295, which
    // IDText casts back to -1 when saving.
    return quint32(RequiredIntAttr(Attributes, u"ID", Element));
}

bool ReadOptionalID(const TSaxAttributes &Attributes, quint32 &ID)
{
    QStringView text;
    int value = 0;
    // The number is parsed into a local, so a failed conversion cannot disturb the caller's ID.
    if (!SaxFindAttrView(Attributes, u"ID", text) || !TryStrToInt(text, value))
        return false;
    ID = quint32(value);
    return true;
}

QString IDText(quint32 ID)
{
    return IntToXmlText(qint32(ID));
}

QString AttrOr(const TSaxAttributes &Attributes, QStringView Name, QStringView Fallback)
{
    // One text, returned as it is: no copy of it, and no count of its users raised and
    // lowered again, for the dozens of attributes of a row.
    QString text;
    if (!SaxFindAttr(Attributes, Name, text))
        text = Fallback.toString();
    return text;
}

bool BoolAttrOr(const TSaxAttributes &Attributes, QStringView Name, bool Fallback)
{
    QStringView text;
    // Fallback covers a missing attribute only: text that is present but not recognised as true
    // gives false, even when Fallback is true.
    return SaxFindAttrView(Attributes, Name, text) ? IsTrueText(text) : Fallback;
}

int IntAttrOr(const TSaxAttributes &Attributes, QStringView Name, int Fallback)
{
    QStringView text;
    int value = 0;
    // Unlike RequiredIntAttr, text that does not convert is treated like a missing attribute and
    // raises nothing.
    if (SaxFindAttrView(Attributes, Name, text) && TryStrToInt(text, value))
        return value;
    return Fallback;
}

double FloatAttrOr(const TSaxAttributes &Attributes, QStringView Name, double Fallback)
{
    QString text;
    if (!SaxFindAttr(Attributes, Name, text))
        return Fallback;
    // XmlTextToFloat reports bad text by throwing; only EConvertError becomes the fallback, any
    // other exception passes on.
    try {
        return XmlTextToFloat(text);
    } catch (const EConvertError &) {
        return Fallback;
    }
}

// ---- The stored calculation state -------------------------------------------------------

int CalcErrorToStored(TQsCalcError Error)
{
    // Only two error states survive a save. Any other is stored as 0 and reads back as ceCorrect.
    switch (Error) {
    case ceExprError:
        return -1;
    case ceNAN:
        return -2;
    default:
        return 0;
    }
}

TQsCalcError StoredToCalcError(QStringView Text)
{
    int value = 0;
    if (!TryStrToInt(Text, value))
        return ceCorrect;
    if (value == -2)
        return ceNAN;
    if (value == -1)
        return ceExprError;
    return ceCorrect;
}

// ---- Writing ------------------------------------------------------------------------------

void WriteChildElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag,
                       IQsXmlStorable *Child)
{
    // The start tag is left open so that Child can add its attributes; Child must write the
    // closing ">" itself and must not be null. When such calls nest, each WriteStep replaces the
    // exception it catches, so the user sees the message of the outermost writer. Whatever was
    // written before a failure stays in Stream.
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

QDomElement QsAddDomChild(QDomElement Parent, QStringView Name)
{
    // The element is created by the document that Parent belongs to. QDomElement is a handle to a
    // shared node, so changes made through the returned child show in that document.
    QDomElement child = Parent.ownerDocument().createElement(Name.toString());
    Parent.appendChild(child);
    return child;
}
