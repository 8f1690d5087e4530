/*
 * Holds a set of column widths and resets, writes and reads them through one table of attribute
 * names, members and widths. The constructor, SaveToStream and SaxStartElement hand that table to
 * shared helpers, so the three agree on names and fields. Reading works only through the SAX
 * calls; ReadFromStream and the XML node methods raise EQsError.
 */
#include "unQsCalcBookColWidth.h"

#include "unNumberText.h"
#include "unQsSAXHandler.h"

// ---- TQsCalcBookColWidth ----------------------------------------------------------------

namespace {

using TAttr = TQsColWidthAttr<TQsCalcBookColWidth>;

// Being noreturn, it lets the int methods below end without a return value. Operation is the bare
// method name, set between the class name and the message text.
[[noreturn]] void RaiseNotImplemented(QStringView Operation)
{
    throw EQsError(QStringLiteral("TQsCalcBookColWidth.") + Operation.toString() + QStringLiteral("方法未实现"));
}

} // namespace

std::span<const TAttr> TQsCalcBookColWidth::Attrs()
{
    // Static because the answered span only points at the rows. A new column needs its member and
    // a row here, or it is neither reset, saved nor read.
    static const TAttr attrs[] = {
        {u"IndexWidth", &TQsCalcBookColWidth::IndexWidth, 64},
        {u"LstCodeWidth", &TQsCalcBookColWidth::LstCodeWidth, 60},
        {u"SectionWidth", &TQsCalcBookColWidth::SectionWidth, 80},
        {u"QuotaWidth", &TQsCalcBookColWidth::QuotaWidth, 190},
        {u"ItemCodeWidth", &TQsCalcBookColWidth::ItemCodeWidth, 90},
        {u"ItemNameWidth", &TQsCalcBookColWidth::ItemNameWidth, 200},
        {u"QuantityWidth", &TQsCalcBookColWidth::QuantityWidth, 100},
        {u"UnitsWidth", &TQsCalcBookColWidth::UnitsWidth, 50},
        {u"ExprNotainWidth", &TQsCalcBookColWidth::ExprNotainWidth, 330},
        {u"SumModeWidth", &TQsCalcBookColWidth::SumModeWidth, 60},
        {u"SelectedWidth", &TQsCalcBookColWidth::SelectedWidth, 30},
        {u"WorkBookWidth", &TQsCalcBookColWidth::WorkBookWidth, 50},
        {u"QuotaSpecWidth", &TQsCalcBookColWidth::QuotaSpecWidth, 100},
        {u"CalcTypeWidth", &TQsCalcBookColWidth::CalcTypeWidth, 76},
        {u"ImpTypeWidth", &TQsCalcBookColWidth::ImpTypeWidth, 100},
    };
    return attrs;
}

TQsCalcBookColWidth::TQsCalcBookColWidth()
{
    ResetColWidths(*this, Attrs());
}

int TQsCalcBookColWidth::SaveToStream(QIODevice *Stream)
{
    SaveColWidths(Stream, *this, Attrs());
    return 0;
}

// The default in IQsXmlStorable answers 0, which a caller could take for success; raising makes
// the unsupported form visible.
int TQsCalcBookColWidth::ReadFromStream(QIODevice *)
{
    RaiseNotImplemented(u"ReadFromStream");
}

int TQsCalcBookColWidth::ReadFromXMLNode(const QDomElement &)
{
    RaiseNotImplemented(u"ReadFromXMLNode");
}

int TQsCalcBookColWidth::SaveToXMLNode(QDomElement)
{
    RaiseNotImplemented(u"SaveToXMLNode");
}

int TQsCalcBookColWidth::ReadFromXMLSysNode(const QDomElement &)
{
    RaiseNotImplemented(u"ReadFromXMLSysNode");
}

int TQsCalcBookColWidth::SaveToXMLSysNode(QDomElement)
{
    RaiseNotImplemented(u"SaveToXMLSysNode");
}

int TQsCalcBookColWidth::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                         TObject *&Child)
{
    Q_UNUSED(Child);
    // An empty TagName means the attributes are this object's own. Any other tag is accepted with
    // its attributes ignored and Child left as it was, so the parse goes on.
    if (TagName.isEmpty())
        ReadColWidths(Attributes, *this, Attrs());
    return saOk;
}

int TQsCalcBookColWidth::SaxEndElement(const QString &TagName, int &Action)
{
    // Only the object's own end tag pops it; eaKeep on any other leaves it in place to receive its
    // own end tag later.
    Action = IsTag(TagName, ClassName()) ? eaPop : eaKeep;
    return 0;
}
