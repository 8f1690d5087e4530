#pragma once

// The rows of a work sheet; the list owns them. Besides the row operations it keeps the
// cells of every row in step with a column being inserted or deleted.

#include "unQsBaseItemList.h"
#include "unQsWorkRow.h"

class TQsWorkRowList : public TQsBaseItemList, public IQsXmlStorable, public IQsChangeNotify
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkRowList();

    TQsWorkRow *Row(int Index) const { return dynamic_cast<TQsWorkRow *>(GetItem(Index)); }

    // Appends for an Index below 0, else inserts at Index; neither the owner is set nor
    // any hook runs (the caller sets the row's owner). Nothing for a null Row.
    void InsertRow(int Index, TQsWorkRow *Row);
    // Every row not calculated yet, in list order; 0.
    int Calculate();
    bool IsAllCorrect() const;

    // Every row gets a new cell bound to Col at Index (appended for -1).
    void InsertColumnCells(int Index, TQsWorkCol *Col);
    // Every row loses its cell at Index. All rows are checked before any cell goes: when a
    // row has no cell at Index, or one bound to another column than Col, EQsError
    // "删除列出错, 找到的单元格与列不对应！" is raised and every row stays as it was.
    void DeleteColumnCells(int Index, const TQsWorkCol *Col);

    // IQsChangeNotify
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // TQsBaseItem
    void Assign(const TObject *Source) override;

    // IQsXmlStorable
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};

// The message of a column deletion whose cells do not match the column.
inline constexpr QStringView SDeleteColumnMismatch = u"删除列出错, 找到的单元格与列不对应！";
