/*
 * Builds XML tags as strings and passes each one whole to WriteXmlText, keeping no record of open
 * elements, so callers must pair Start with End.
 */
#include "unQsExportTags.h"

#include "unQsXmlFunc.h"

QString TQsExportTags::Tag(QStringView Name, std::initializer_list<TQsXmlAttr> Attrs, QStringView Ending)
{
    QString piece;
    // An estimate only: longer values just make the string grow.
    piece.reserve(Name.size() + 8 + qsizetype(Attrs.size()) * 16);
    piece += u'<';
    piece += Name;
    for (const TQsXmlAttr &attr : Attrs) {
        piece += u' ';
        piece += attr.Name;
        piece += u"=\"";
        // Only values are escaped; names must already be valid XML.
        piece += XmlEscapeText(attr.Value.toString());
        piece += u'"';
    }
    piece += Ending;
    return piece;
}

void TQsExportTags::Start(QStringView Name, std::initializer_list<TQsXmlAttr> Attrs)
{
    WriteXmlText(FStream, Tag(Name, Attrs, u">"));
}

void TQsExportTags::Empty(QStringView Name, std::initializer_list<TQsXmlAttr> Attrs, bool BlankBeforeEnd)
{
    WriteXmlText(FStream, Tag(Name, Attrs, BlankBeforeEnd ? u" />" : u"/>"));
}

void TQsExportTags::End(QStringView Name)
{
    QString piece;
    piece.reserve(Name.size() + 3);
    piece += u"</";
    piece += Name;
    piece += u'>';
    WriteXmlText(FStream, piece);
}

// Nothing is escaped here, so character data must arrive escaped.
void TQsExportTags::Raw(QStringView Text)
{
    WriteXmlText(FStream, Text);
}
