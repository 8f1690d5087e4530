#pragma once

// The hand-written XML of the export documents: start tags, empty elements and end tags
// written piece by piece with WriteXmlText in the global output mode. An attribute is a
// blank, its name, "=" and its value in quotation marks, every value escaped (the fixed
// values of the documents hold no markup character, so escaping leaves them as they are).

#include <QString>
#include <QStringView>

#include <initializer_list>

class QIODevice;

struct TQsXmlAttr
{
    QStringView Name;
    QStringView Value;
};

class TQsExportTags
{
public:
    explicit TQsExportTags(QIODevice *Stream) : FStream(Stream) {}

    // "<Name attrs>"
    void Start(QStringView Name, std::initializer_list<TQsXmlAttr> Attrs = {});
    // "<Name attrs/>", or "<Name attrs />" with BlankBeforeEnd.
    void Empty(QStringView Name, std::initializer_list<TQsXmlAttr> Attrs = {}, bool BlankBeforeEnd = false);
    // "</Name>"
    void End(QStringView Name);
    // Text as it stands (blanks and tabs between elements).
    void Raw(QStringView Text);

    QIODevice *Stream() const { return FStream; }

    // The piece of a start tag or an empty element, as written.
    static QString Tag(QStringView Name, std::initializer_list<TQsXmlAttr> Attrs, QStringView Ending);

private:
    QIODevice *FStream;
};
