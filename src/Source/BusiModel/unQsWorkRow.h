#pragma once

// One row of a work sheet: its cells, offered to the grid by column ID, to the display
// translator and to the Excel translator.

#include "unQsBaseItem.h"
#include "unQsExprTransHandlerIntf.h"
#include "unQsWorkCellList.h"

#include <memory>

class TQsWorkRow : public TQsBaseItem,
                   public IQsExcelExprTransHandler,
                   public IQsExprTransHandler,
                   public IQsXmlStorable,
                   public IQsCalculable,
                   public IQsChangeNotify
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(TQsWorkCellList *WorkCellList READ GetWorkCellList)

public:
    TQsWorkRow();
    ~TQsWorkRow() override;

    TQsWorkCellList *GetWorkCellList() const { return FCellList.get(); }
    bool IsAllCorrect() const;

    // A name that is no property of the row names a cell by its column's ID: its Value
    // is read, its Expr edited and written.
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    int GetPropEditValue(const QString &Name, QVariant &Value) const override;
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    // IQsExprTransHandler: a column reference becomes the referenced cell's display
    // expression; "Error" for a cell being calculated or expanded (a reference cycle).
    void TranslateRef(const QString &RefName, quint8 Kind, QString &Text, int Mode) override;
    // IQsExcelExprTransHandler: A is the sheet's column offset, B its row offset.
    void GetExcelRef(const QString &RefName, quint8 Kind, QString &Text, int A, int B, int Mode) override;

    // TQsBaseItem
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    TObject *FindByID(const QString &ID) override;
    void Assign(const TObject *Source) override;
    void SetOwner(TObject *Item) override;

    // IQsCalculable
    bool GetCalculated() const override { return FCalculated; }
    int Calculate() override;

    // IQsChangeNotify
    void NotifyChange(TObject *Sender, quint8 Direction) override;

    // IQsXmlStorable
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TQsWorkCell *CellOfColID(const QString &ID) const;

    std::unique_ptr<TQsWorkCellList> FCellList;
    bool FCalculated = false;
};
