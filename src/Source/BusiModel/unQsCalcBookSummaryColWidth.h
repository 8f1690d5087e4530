#pragma once

#include "unQsCalcBookColWidth.h"

// The column widths (pixels) of a project's summary grid, by the field name of each grid
// column; kept and used like the calculation-book widths (unQsCalcBookColWidth).
//
// Element "TQsCalcBookSummaryColWidth": one attribute per width, no children. The stream
// and document forms do not exist for this record and answer 0.
class TQsCalcBookSummaryColWidth : public TQsBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsCalcBookSummaryColWidth();

    int IndexWidth;
    int ItemSortWidth;
    int ItemCodeWidth;
    int ItemNameWidth;
    int ItemQuantityWidth;
    int ItemUnitsWidth;
    int ItemSectionWidth;

    // The widths in the order of the element, with their values at creation.
    static std::span<const TQsColWidthAttr<TQsCalcBookSummaryColWidth>> Attrs();

    int SaveToStream(QIODevice *Stream) override;
    // With the empty tag name the record reads its own attributes; nothing is pushed.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    // Pop at the element of the class name, in any case.
    int SaxEndElement(const QString &TagName, int &Action) override;
};
