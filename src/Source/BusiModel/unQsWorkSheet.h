#pragma once

// One sheet of a work book: typed columns and rows of cells, one cell per column in
// column order (the cell at index k is bound to the column at index k). Every column
// operation here keeps the rows in step with the columns.

#include "unQsBaseItem.h"
#include "unQsWorkColList.h"
#include "unQsWorkRowList.h"

#include <QList>
#include <QString>

class TQsWorkSheet : public TQsBaseItem,
                     public IQsChangeNotify,
                     public IQsCalculable,
                     public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(TQsWorkRowList *WorkRowList READ GetWorkRowList)
    Q_PROPERTY(TQsWorkColList *WorkColList READ GetWorkColList)

public:
    TQsWorkSheet();
    ~TQsWorkSheet() override;

    TQsWorkRowList *GetWorkRowList() const { return FRowList; }
    TQsWorkColList *GetWorkColList() const { return FColList; }

    // The column operations. Col becomes the column list's; every row gets a new cell
    // bound to it at the same position. Index -1 appends.
    void InsertColumn(TQsWorkCol *Col, int Index);
    // At the end of the first run of columns of Col's type, else at the end of the sheet.
    void AddColumnOfType(TQsWorkCol *Col);
    // At Index when the column there has Col's type, else as AddColumnOfType.
    void InsertColumnAt(int Index, TQsWorkCol *Col);
    // Frees Col and the cell of every row bound to it. Every row is checked before
    // anything is deleted, so a sheet whose rows do not match is left whole.
    void DeleteColumn(TQsWorkCol *Col);
    // "[Old]" becomes "[New]" (ignoring case) in every result formula.
    void RenameColumnRefs(const QString &OldCode, const QString &NewCode);
    // OldCol is a copy taken before editing, NewCol the edited column.
    void ColumnRenamed(const TQsWorkCol *OldCol, const TQsWorkCol *NewCol);
    bool IsColCodeFree(const TQsWorkCol *Col, const QString &Code) const;
    bool ReorderColumns(const QList<TQsWorkCol *> &Order);
    // The rows go; the columns become copies of Cols; two rows of blank cells follow.
    void ApplyColumns(const TQsWorkColList *Cols);
    // A new row at the end with one cell per column, bound in column order.
    TQsWorkRow *AppendRow();

    // Read errors of the template raise and leave the sheet as it was.
    int LoadTemplate(const QString &FileName);
    void SaveTemplate(const QString &FileName);

    int CountOfType(TQsColType ColType) const;
    TQsColType GetColTypeAt(int Index) const;
    // The sum of the column's cell values (a text that is no number counts 0), rounded by
    // the column's Digits unless they are -100; 0 for a code no column has.
    double GetColumnSum(const QString &Code) const;
    // "=Sum(E3:E12)" for a result column; the empty text for any other column.
    QString GetExcelSumFormula(const QString &Code, int ColumnOffset, int RowOffset) const;

    // TQsBaseItem
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    TObject *FindByID(const QString &ID) override;
    // The copy's cells are bound to the copy's own columns, by position.
    void Assign(const TObject *Source) override;
    void SetOwner(TObject *Item) override;

    // IQsCalculable
    bool GetCalculated() const override { return FCalculated; }
    int Calculate() override;
    // IQsChangeNotify
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // IQsXmlStorable: attributes NM and ID, then "WorkColList" and "WorkRowList".
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TQsWorkCol *ColumnAt(int Index) const;
    // Binds the cell at k of every row to the column at k.
    void RebindCells();

    bool FCalculated = false;
    TQsWorkRowList *FRowList = nullptr;
    TQsWorkColList *FColList = nullptr;
};
