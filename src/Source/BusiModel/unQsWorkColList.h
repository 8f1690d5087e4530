#pragma once

// The columns of a work sheet, in the sheet's column order; the list owns them.

#include "unQsBaseItemList.h"
#include "unQsWorkCol.h"

class TQsWorkColList : public TQsBaseItemList, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkColList();

    TQsWorkCol *Column(int Index) const { return dynamic_cast<TQsWorkCol *>(GetItem(Index)); }

    // Every result column's formula becomes empty.
    void ClearResultExprs();
    int CountOfType(TQsColType ColType) const;
    // ctParam for an index out of range.
    TQsColType GetColTypeAt(int Index) const;
    // The index of the last column of the first run of columns of Col's type; -1 when the
    // list has none of that type.
    int LastIndexOfTypeRun(const TQsWorkCol *Col) const;
    // Ignoring case.
    TQsWorkCol *FindByCode(const QString &Code) const;
    // False when a column other than Except has Code (ignoring case). The empty code names
    // no column in a formula and is always free.
    bool IsCodeFree(const QString &Code, const TQsWorkCol *Except = nullptr) const;
    // Code, with "_重复" appended until no column has it (ignoring case).
    void MakeUniqueCode(const QString &Code, QString &Unique) const;
    QString MakeUniqueCode(const QString &Code) const;

    // IList. A column whose code another column has (ignoring case) is refused with
    // EQsError and stays with the caller.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;

    // TQsBaseItem
    void Assign(const TObject *Source) override;

    // IQsXmlStorable
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    void CheckNewColumn(TObject *Item) const;
};
