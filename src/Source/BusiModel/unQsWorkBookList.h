#pragma once

// The project's work books, owned by the list.

#include "unQsBaseItemList.h"

class TQsWorkBook;

class TQsWorkBookList : public TQsBaseItemList, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkBookList();

    TQsWorkBook *GetBook(int Index) const;

    // Clears and appends copies owned by the list (they take new IDs).
    void Assign(const TObject *Source) override;

    // IQsXmlStorable. An empty list writes one blank "<WorkBook/>", which reads back as no
    // book.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};
