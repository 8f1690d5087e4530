#pragma once

// The cells of one row, one per column of the sheet in column order: the cell at index k
// belongs to the column at index k.

#include "unCalcObj.h"
#include "unQsBaseItemList.h"
#include "unQsWorkCell.h"

#include <vector>

class TQsWorkCellList : public TQsBaseItemList, public IScript, public IQsXmlStorable, public IQsCalculable,
                        public IQsChangeNotify
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsWorkCellList();

    TQsWorkCell *Cell(int Index) const { return dynamic_cast<TQsWorkCell *>(GetItem(Index)); }
    // A new cell owned by the list, bound to Col, at Index (appended for -1).
    TQsWorkCell *InsertCell(int Index, TQsWorkCol *Col);

    // Exactly; -1 when no cell's column has that ID.
    int IndexOfColID(const QString &ID) const;
    // Ignoring case.
    int IndexOfColCode(const QString &Code) const;
    TQsWorkCell *FindByColCode(const QString &Code) const;
    // An index out of range does nothing, or gives the empty text.
    void SetCellExpr(int Index, const QString &Text);
    QString GetCellExpr(int Index) const;
    QString GetCellValue(int Index) const;
    bool IsAllCorrect() const;
    // The Excel address of the cell whose column code is Name (ignoring case) in the row
    // RowIndex of a sheet placed ColumnOffset columns and RowOffset rows into the workbook;
    // Name itself when no cell has that code.
    QString GetExcelRef(const QString &Name, int RowIndex, int ColumnOffset, int RowOffset) const;

    // Fills Order with the cell indexes so that every result cell comes after the cells
    // its formula names; a reference cycle is cut where it closes. Raises EQsError when
    // Order is shorter than the cell count.
    void SortByDependency(std::vector<int> &Order) const;

    // IScript
    bool GetValue(const QString &Name, double &Value) override;
    IScript *GetSubScript(const QString &Name) override;

    // IQsCalculable
    bool GetCalculated() const override { return FCalculated; }
    int Calculate() override;

    // IQsChangeNotify
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // TQsBaseItem
    void Assign(const TObject *Source) override;

    // IQsXmlStorable
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    bool FCalculated = false;
};
