/*
 * One static table of attribute, field and default drives the reset, the save and the read of the
 * summary grid's widths through the shared templates, so the three cannot drift apart.
 */
#include "unQsCalcBookSummaryColWidth.h"

#include "unQsXmlElement.h"

using TSummaryAttr = TQsColWidthAttr<TQsCalcBookSummaryColWidth>;

std::span<const TSummaryAttr> TQsCalcBookSummaryColWidth::Attrs()
{
    // Static, because the returned span only points at the array. The fields have no initialisers,
    // so a width missing from this table would stay indeterminate after construction.
    static const TSummaryAttr attrs[] = {
        {u"IndexWidth", &TQsCalcBookSummaryColWidth::IndexWidth, 46},
        {u"ItemSortWidth", &TQsCalcBookSummaryColWidth::ItemSortWidth, 50},
        {u"ItemCodeWidth", &TQsCalcBookSummaryColWidth::ItemCodeWidth, 111},
        {u"ItemNameWidth", &TQsCalcBookSummaryColWidth::ItemNameWidth, 100},
        {u"ItemUnitsWidth", &TQsCalcBookSummaryColWidth::ItemUnitsWidth, 74},
        {u"ItemQuantityWidth", &TQsCalcBookSummaryColWidth::ItemQuantityWidth, 100},
        {u"ItemSectionWidth", &TQsCalcBookSummaryColWidth::ItemSectionWidth, 71},
    };
    return attrs;
}

TQsCalcBookSummaryColWidth::TQsCalcBookSummaryColWidth()
{
    ResetColWidths(*this, Attrs());
}

int TQsCalcBookSummaryColWidth::SaveToStream(QIODevice *Stream)
{
    SaveColWidths(Stream, *this, Attrs());
    return 0;
}

int TQsCalcBookSummaryColWidth::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                                TObject *&Child)
{
    Q_UNUSED(Child);
    // An IndexWidth of -5 or a missing one ends as 46, while 0 is kept.
    if (TagName.isEmpty())
        ReadColWidths(Attributes, *this, Attrs());
    return saOk;
}

int TQsCalcBookSummaryColWidth::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, ClassName()) ? eaPop : eaKeep;
    return 0;
}
