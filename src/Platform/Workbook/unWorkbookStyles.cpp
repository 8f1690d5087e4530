/*
 * Keeps a book's cell styles as a table in which a style is a position, and fonts, fills and
 * borders are held as XML text that styles refer to by position. Getters go from a style to its
 * entry and pick values out of that text. Adding or importing a style first resolves its parts to
 * positions in this table, then looks the whole entry up by a text key, so an equal style is
 * reused. Reading replaces the table with a file's parts in file order, and writing puts them out
 * in the same order, so positions held by cells stay valid.
 */
#include "unWorkbook.h"
#include "unXlsxXml.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// AddStyle writes its font elements in this same order. Parts are compared as exact text, so
// changing the order here or there would stop a default font from matching font 0.
const QString DefaultFont = QStringLiteral(R"(<font><sz val="11"/><name val="宋体"/><family val="3"/><charset val="134"/></font>)");
const QString DefaultBorder = QStringLiteral("<border><left/><right/><top/><bottom/><diagonal/></border>");

// The formats every reader knows by number.
int BuiltinNumberFormat(const QString &Code)
{
    // Codes outside this list give -1, which FindOrAddNumFmt takes as the sign to register a
    // custom format.
    static const QHash<QString, int> builtins = {
        {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1},     {QStringLiteral("0.00"), 2},
        {QStringLiteral("#,##0"), 3},   {QStringLiteral("#,##0.00"), 4}, {QStringLiteral("0%"), 9},
        {QStringLiteral("0.00%"), 10},  {QStringLiteral("@"), 49},
    };
    return builtins.value(Code, -1);
}

// The reverse of BuiltinNumberFormat, except that 0 (General) gives an empty text, as
// TCellStyleSpec expresses it. An id not listed here, such as 14, also gives an empty text.
QString BuiltinNumberFormatCode(int Id)
{
    switch (Id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 49: return QStringLiteral("@");
    default: return {};
    }
}

QString AttributeText(const QString &Xml, const QString &Element, const QString &Attribute)
{
    // The first matching tag wins, and [^>]* keeps the search inside that tag. For element sz and
    // attribute val, the default font yields "11". The word boundary after the element name stops
    // "name" from matching a longer tag name.
    const QRegularExpression pattern(QStringLiteral("<%1\\b[^>]*\\b%2=\"([^\"]*)\"").arg(Element, Attribute));
    const QRegularExpressionMatch match = pattern.match(Xml);
    return match.hasMatch() ? XlsxXml::Unescape(match.captured(1)) : QString();
}

} // namespace

TWorkbookStyles::TWorkbookStyles()
{
    FFonts = {DefaultFont};
    // The format reserves the first two fill positions for "none" and "gray125", so fills of our
    // own can only start at 2.
    FFills = {QStringLiteral(R"(<fill><patternFill patternType="none"/></fill>)"),
              QStringLiteral(R"(<fill><patternFill patternType="gray125"/></fill>)")};
    FBorders = {DefaultBorder};
    FCellStyleXfs = QStringLiteral(R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)");
    FCellStyles = QStringLiteral(R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)");
    // An all-zero entry becomes style 0, the default style. It must be added after the parts
    // above, since it points at the first font, fill and border.
    FindOrAddXf(TXf());
}

const TWorkbookStyles::TXf *TWorkbookStyles::Xf(int Style) const
{
    // A style index out of range falls back to style 0, and null comes back only when the table
    // has no entries. The pointer leads into FXfs and is invalid once an entry is added, so
    // callers that add must copy the entry first.
    if (Style < 0 || Style >= int(FXfs.size()))
        return FXfs.empty() ? nullptr : &FXfs.front();
    return &FXfs[size_t(Style)];
}

QString TWorkbookStyles::FontPart(int Style) const
{
    const TXf *xf = Xf(Style);
    // The font id may come straight from a file, so it is checked here; one outside the list reads
    // as the first font.
    if (!xf || xf->Font < 0 || xf->Font >= FFonts.size())
        return FFonts.value(0);
    return FFonts[xf->Font];
}

// Sizes are cached per font rather than per style, because finding one means compiling and running
// a regular expression. The cache is mutable so that this const getter can fill it.
double TWorkbookStyles::FontSize(int Style) const
{
    const TXf *xf = Xf(Style);
    const int font = xf ? xf->Font : 0;
    // Fonts may have been added since the cache was last sized. Growing it keeps the sizes already
    // read and marks the new ones -1, meaning not read yet.
    if (font >= int(FFontSizes.size()))
        FFontSizes.resize(size_t(FFonts.size()), -1);
    // Still outside after growing means the id names no font: with 2 fonts, id 3 ends here and
    // gives 11.
    if (font < 0 || font >= int(FFontSizes.size()))
        return 11;
    double &size = FFontSizes[size_t(font)];
    if (size < 0) {
        bool ok = false;
        // A missing, unparsable or non-positive size is cached as 11, so the search is not
        // repeated for that font.
        size = AttributeText(FontPart(Style), QStringLiteral("sz"), QStringLiteral("val")).toDouble(&ok);
        if (!ok || size <= 0)
            size = 11;
    }
    return size;
}

QString TWorkbookStyles::FontName(int Style) const
{
    return AttributeText(FontPart(Style), QStringLiteral("name"), QStringLiteral("val"));
}

bool TWorkbookStyles::IsBold(int Style) const
{
    // Looks for the same empty element that AddStyle writes for a bold font.
    return FontPart(Style).contains(QStringLiteral("<b/>"));
}

bool TWorkbookStyles::Wraps(int Style) const
{
    const TXf *xf = Xf(Style);
    return xf && xf->Wrap;
}

THorizontalAlign TWorkbookStyles::HAlign(int Style) const
{
    const TXf *xf = Xf(Style);
    if (!xf)
        return THorizontalAlign::General;
    // Alignment is not held as a field; it is read from the stored child XML at each call. Values
    // with no counterpart in THorizontalAlign, such as "justify", come out as General.
    const QString align = AttributeText(xf->Children, QStringLiteral("alignment"), QStringLiteral("horizontal"));
    if (align == u"left")
        return THorizontalAlign::Left;
    if (align == u"center" || align == u"centerContinuous")
        return THorizontalAlign::Center;
    if (align == u"right")
        return THorizontalAlign::Right;
    return THorizontalAlign::General;
}

QString TWorkbookStyles::NumberFormat(int Style) const
{
    const TXf *xf = Xf(Style);
    if (!xf || xf->NumFmt == 0)
        return {};
    // The book's own table is asked first, so a file that defines a code under a low id overrides
    // the built-in meaning.
    const auto it = FNumFmts.constFind(xf->NumFmt);
    return it != FNumFmts.cend() ? *it : BuiltinNumberFormatCode(xf->NumFmt);
}

int TWorkbookStyles::FindOrAddPart(QStringList &Parts, const QString &Xml)
{
    // Equality is by exact text: two fonts that look the same but are written differently stay
    // separate parts. Parts are only appended, so positions already handed out do not move.
    const qsizetype index = Parts.indexOf(Xml);
    if (index >= 0)
        return int(index);
    Parts.append(Xml);
    return int(Parts.size()) - 1;
}

int TWorkbookStyles::FindOrAddNumFmt(const QString &Code)
{
    if (Code.isEmpty())
        return 0;
    // Custom formats are searched before the built-in ones, so a code the file already defines
    // keeps the file's id.
    for (auto it = FNumFmts.cbegin(); it != FNumFmts.cend(); ++it)
        if (it.value() == Code)
            return it.key();
    const int builtin = BuiltinNumberFormat(Code);
    if (builtin >= 0)
        return builtin;
    // Custom ids start at 164 by the format's convention, and the first free one is taken: with
    // 164 and 165 in use, the new code gets 166.
    int id = 164;
    while (FNumFmts.contains(id))
        ++id;
    FNumFmts.insert(id, Code);
    return id;
}

int TWorkbookStyles::FindOrAddXf(const TXf &Xf)
{
    // The key covers everything that is written for the entry; the default one gives
    // "0/0/0/0/0//". Wrap is left out because it follows from Children. Read builds the same key
    // for its index, so both must change together.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/").arg(Xf.NumFmt).arg(Xf.Font).arg(Xf.Fill).arg(Xf.Border).arg(Xf.XfId)
                        + Xf.Attributes + QLatin1Char('/') + Xf.Children;
    const auto it = FXfIndex.constFind(key);
    if (it != FXfIndex.cend())
        return *it;
    FXfs.push_back(Xf);
    FXfIndex.insert(key, int(FXfs.size()) - 1);
    return int(FXfs.size()) - 1;
}

int TWorkbookStyles::AddStyle(const TCellStyleSpec &Spec)
{
    QString font = QStringLiteral("<font>");
    if (Spec.Bold)
        font += QStringLiteral("<b/>");
    if (Spec.Italic)
        font += QStringLiteral("<i/>");
    // The two-argument arg fills both places in one pass, so a "%1" inside a font name is not
    // taken for a placeholder.
    font += QStringLiteral(R"(<sz val="%1"/><name val="%2"/><family val="3"/><charset val="134"/></font>)")
                .arg(XlsxXml::NumberText(Spec.FontSize), XlsxXml::Escape(Spec.FontName));
    TXf xf;
    xf.Font = FindOrAddPart(FFonts, font);
    if (Spec.Border) {
        QString border = QStringLiteral("<border>");
        // The sides follow the order the schema demands within a border element, with the diagonal
        // last.
        for (const char *side : {"left", "right", "top", "bottom"})
            border += QStringLiteral(R"(<%1 style="thin"><color auto="1"/></%1>)").arg(QLatin1String(side));
        border += QStringLiteral("<diagonal/></border>");
        xf.Border = FindOrAddPart(FBorders, border);
    }
    xf.NumFmt = FindOrAddNumFmt(Spec.NumberFormat);
    // The apply flags are added in a fixed order, since they are part of the lookup key: equal
    // specs must produce the same text to find the same style. Position 0 is the default part and
    // needs no flag.
    if (xf.Font)
        xf.Attributes += QStringLiteral(R"( applyFont="1")");
    if (xf.Border)
        xf.Attributes += QStringLiteral(R"( applyBorder="1")");
    if (xf.NumFmt)
        xf.Attributes += QStringLiteral(R"( applyNumberFormat="1")");
    QString alignment;
    // Both arrays are indexed by the enum values, so their order must follow THorizontalAlign and
    // TVerticalAlign. The null entries are General and Bottom, the format's defaults, for which no
    // attribute is written. Centred and wrapped text gives <alignment horizontal="center"
    // wrapText="1"/>.
    static const char *const horizontal[] = {nullptr, "left", "center", "right"};
    static const char *const vertical[] = {nullptr, "center", "top"};
    if (horizontal[int(Spec.HAlign)])
        alignment += QStringLiteral(R"( horizontal="%1")").arg(QLatin1String(horizontal[int(Spec.HAlign)]));
    if (vertical[int(Spec.VAlign)])
        alignment += QStringLiteral(R"( vertical="%1")").arg(QLatin1String(vertical[int(Spec.VAlign)]));
    if (Spec.Wrap)
        alignment += QStringLiteral(R"( wrapText="1")");
    if (!alignment.isEmpty()) {
        xf.Attributes += QStringLiteral(R"( applyAlignment="1")");
        xf.Children = QStringLiteral("<alignment") + alignment + QStringLiteral("/>");
    }
    xf.Wrap = Spec.Wrap;
    return FindOrAddXf(xf);
}

int TWorkbookStyles::WithNumberFormat(int Style, const QString &Code)
{
    const TXf *source = Xf(Style);
    if (!source)
        return 0;
    // Works on a copy: the source entry may be shared by many cells, and FindOrAddXf may move the
    // vector it lives in.
    TXf xf = *source;
    xf.NumFmt = FindOrAddNumFmt(Code);
    static const QRegularExpression apply(QStringLiteral(R"( applyNumberFormat="[^"]*")"));
    // The old flag has to go before a new one is added, as an attribute given twice makes the XML
    // malformed. An empty Code gives format 0, and then the flag stays off.
    xf.Attributes.remove(apply);
    if (xf.NumFmt)
        xf.Attributes += QStringLiteral(R"( applyNumberFormat="1")");
    return FindOrAddXf(xf);
}

int TWorkbookStyles::ImportStyle(const TWorkbookStyles &From, int Style)
{
    if (&From == this)
        return Style;
    const TXf *source = From.Xf(Style);
    if (!source)
        return 0;
    TXf xf = *source;
    // Positions mean nothing across books, so each part is carried over by its text and gets its
    // position in this table. An id that names no part in the other book falls back to a default.
    xf.Font = FindOrAddPart(FFonts, From.FFonts.value(source->Font, DefaultFont));
    xf.Fill = FindOrAddPart(FFills, From.FFills.value(source->Fill, FFills.front()));
    xf.Border = FindOrAddPart(FBorders, From.FBorders.value(source->Border, DefaultBorder));
    const auto format = From.FNumFmts.constFind(source->NumFmt);
    // A custom id is translated through its code, because 164 may stand for different formats in
    // the two books. An id without an entry there is kept as it is, since built-in numbers mean
    // the same in every book.
    xf.NumFmt = format != From.FNumFmts.cend() ? FindOrAddNumFmt(*format) : source->NumFmt;
    // The named cell styles of the other book are not taken over: the cell keeps its own
    // formatting on the default named style.
    xf.XfId = 0;
    return FindOrAddXf(xf);
}

bool TWorkbookStyles::Read(const QByteArray &Xml, QString *Error)
{
    *this = TWorkbookStyles();
    // Parts are gathered aside and swapped in whole at the end, because ids in the file are
    // positions in its own lists; appending to the defaults would shift them.
    QStringList fonts, fills, borders;
    std::vector<TXf> xfs;
    QXmlStreamReader reader(Xml);
    // Another root element without an XML error leaves the default table in place and still counts
    // as success.
    if (reader.readNextStartElement() && reader.name() == u"styleSheet") {
        while (reader.readNextStartElement()) {
            const QStringView name = reader.name();
            if (name == u"numFmts") {
                while (reader.readNextStartElement()) {
                    if (reader.name() == u"numFmt") {
                        const auto attributes = reader.attributes();
                        FNumFmts.insert(attributes.value(QLatin1String("numFmtId")).toInt(), attributes.value(QLatin1String("formatCode")).toString());
                    }
                    reader.skipCurrentElement();
                }
            } else if (name == u"fonts" || name == u"fills" || name == u"borders") {
                // The list is chosen before the inner loop reads on, since name is only a view of
                // the reader's current element.
                QStringList &list = name == u"fonts" ? fonts : name == u"fills" ? fills : borders;
                while (reader.readNextStartElement())
                    list.append(XlsxXml::ElementXml(reader));
            } else if (name == u"cellXfs") {
                while (reader.readNextStartElement()) {
                    if (reader.name() != u"xf") {
                        // Foreign elements are skipped without an entry, so that positions in xfs
                        // count xf elements alone, as the cells' style indexes do.
                        reader.skipCurrentElement();
                        continue;
                    }
                    TXf xf;
                    // Attributes must be taken before the children are read, because moving the
                    // reader on discards them. Those without a field are kept as text and escaped
                    // again, since the reader hands out decoded values.
                    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                        const QStringView key = attribute.qualifiedName();
                        if (key == u"numFmtId")
                            xf.NumFmt = attribute.value().toInt();
                        else if (key == u"fontId")
                            xf.Font = attribute.value().toInt();
                        else if (key == u"fillId")
                            xf.Fill = attribute.value().toInt();
                        else if (key == u"borderId")
                            xf.Border = attribute.value().toInt();
                        else if (key == u"xfId")
                            xf.XfId = attribute.value().toInt();
                        else
                            xf.Attributes += QLatin1Char(' ') + key.toString() + QStringLiteral("=\"")
                                             + XlsxXml::Escape(attribute.value().toString()) + QLatin1Char('"');
                    }
                    while (reader.readNextStartElement())
                        xf.Children += XlsxXml::ElementXml(reader);
                    // An XML boolean may be spelled "1" or "true". The result is stored so that
                    // Wraps need not search the text for each cell.
                    xf.Wrap = xf.Children.contains(QStringLiteral("wrapText=\"1\""))
                              || xf.Children.contains(QStringLiteral("wrapText=\"true\""));
                    xfs.push_back(xf);
                }
            } else if (name == u"cellStyleXfs") {
                FCellStyleXfs = XlsxXml::ElementXml(reader);
            } else if (name == u"cellStyles") {
                FCellStyles = XlsxXml::ElementXml(reader);
            } else if (name == u"dxfs") {
                FDxfs = XlsxXml::ElementXml(reader);
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // An error anywhere discards what was read, including the formats and named styles already
    // stored in the members, so the caller is left with the default table rather than half of one.
    if (reader.hasError()) {
        if (Error)
            *Error = QStringLiteral("样式表(styles.xml)无法读取：%1").arg(reader.errorString());
        *this = TWorkbookStyles();
        return false;
    }
    if (!fonts.isEmpty())
        FFonts = fonts;
    // With fewer than two fills the two defaults stay, so that the reserved positions 0 and 1
    // exist.
    if (fills.size() >= 2)
        FFills = fills;
    if (!borders.isEmpty())
        FBorders = borders;
    if (!xfs.empty()) {
        // Kept by index: equal entries of the file stay separate entries.
        FXfs = xfs;
        FXfIndex.clear();
        // Runs backwards so that the lowest of several equal entries ends up in the index: with
        // equal ones at 2 and 5, the 2 overwrites the 5, and a later search finds 2.
        for (int i = int(FXfs.size()) - 1; i >= 0; --i) {
            const TXf &xf = FXfs[size_t(i)];
            FXfIndex.insert(QStringLiteral("%1/%2/%3/%4/%5/").arg(xf.NumFmt).arg(xf.Font).arg(xf.Fill).arg(xf.Border).arg(xf.XfId)
                                + xf.Attributes + QLatin1Char('/') + xf.Children,
                            i);
        }
    }
    FFontSizes.clear();
    return true;
}

QByteArray TWorkbookStyles::Write() const
{
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                 "\n"
                                 R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
    if (!FNumFmts.isEmpty()) {
        QList<int> ids = FNumFmts.keys();
        // The hash has no fixed order; sorting makes the same table give the same output each
        // time.
        std::sort(ids.begin(), ids.end());
        xml += QStringLiteral(R"(<numFmts count="%1">)").arg(ids.size());
        for (int id : ids)
            xml += QStringLiteral(R"(<numFmt numFmtId="%1" formatCode="%2"/>)").arg(id).arg(XlsxXml::Escape(FNumFmts.value(id)));
        xml += QStringLiteral("</numFmts>");
    }
    auto list = [&xml](const char *name, const QStringList &parts) {
        xml += QStringLiteral(R"(<%1 count="%2">)").arg(QLatin1String(name)).arg(parts.size());
        for (const QString &part : parts)
            xml += part;
        xml += QStringLiteral("</%1>").arg(QLatin1String(name));
    };
    // The sections from here to the end follow the sequence the styles schema prescribes, so they
    // must not be rearranged.
    list("fonts", FFonts);
    list("fills", FFills);
    list("borders", FBorders);
    xml += FCellStyleXfs;
    xml += QStringLiteral(R"(<cellXfs count="%1">)").arg(FXfs.size());
    // Entries go out in table order without merging equal ones, because the cells refer to them by
    // position.
    for (const TXf &xf : FXfs) {
        xml += QStringLiteral(R"(<xf numFmtId="%1" fontId="%2" fillId="%3" borderId="%4" xfId="%5")")
                   .arg(xf.NumFmt)
                   .arg(xf.Font)
                   .arg(xf.Fill)
                   .arg(xf.Border)
                   .arg(xf.XfId);
        // Each stored attribute brings its own leading space, so the text can follow the last
        // quote directly. It is appended rather than passed through arg, as it is already escaped.
        xml += xf.Attributes;
        if (xf.Children.isEmpty())
            xml += QStringLiteral("/>");
        else
            xml += QLatin1Char('>') + xf.Children + QStringLiteral("</xf>");
    }
    xml += QStringLiteral("</cellXfs>");
    xml += FCellStyles;
    xml += FDxfs;
    xml += QStringLiteral("</styleSheet>");
    return xml.toUtf8();
}
