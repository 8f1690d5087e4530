#pragma once

// The sheets of a work book, owned by the list. Only the first sheet takes part in the
// book's sums; the model allows more.

#include "unQsBaseItemList.h"

class TQsWorkSheet;

class TQsWorkSheetList : public TQsBaseItemList, public IQsChangeNotify, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkSheetList();

    TQsWorkSheet *GetSheet(int Index) const;
    // A new empty sheet owned by the list, at its end.
    TQsWorkSheet *AddDefaultSheet();
    // The first sheet; an empty list first gets a default sheet.
    TQsWorkSheet *GetFirstSheet();
    // Every sheet not yet calculated, in list order; 0.
    int Calculate();

    // Clears and appends copies owned by the list (they take new IDs).
    void Assign(const TObject *Source) override;

    // IQsChangeNotify: up to the book, or down to every sheet.
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // IQsXmlStorable. An empty list writes one blank "<WorkSheet/>", which reads back as
    // no sheet.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};
