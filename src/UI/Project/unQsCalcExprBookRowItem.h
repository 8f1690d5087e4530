#pragma once

// The rows of the calculation-book grid. The grid does not show the items themselves:
// an item's notation and expression are cut into display lines of the width of the
// expression column, and each display line becomes a row object. With the notation rows
// shown every line takes two rows, the notation line and then the expression line; the
// first expression row is the item's head row, the only one that answers the item's other
// fields (code, name, quantity, unit, ...).
//
// Rows are rebuilt from the items after every change: whatever must outlive a rebuild
// keeps the item and finds its rows again through the data view.

#include "unGridCellColors.h"
#include "unQsBaseItem.h"
#include "unQsCheckErrIntf.h"
#include "unQsDblWrapTextHandler.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <cstddef>
#include <memory>
#include <vector>

class TQsCalcExprBookDataView;
class TQsCalcExprBookRowItemList;
class TQsSubItem;

// Rows, their lists and the head rows' fields are made and freed by the ten thousand at
// every rebuild: they take their memory from free lists of their own, one for each size,
// which keeps them out of the general heap's way. GUI thread only, as the rows are.
class TQsRowMemory
{
public:
    static void *operator new(std::size_t Size);
    static void operator delete(void *Ptr, std::size_t Size);
    // Construction in place, as the meta-type system does it.
    static void *operator new(std::size_t Size, void *Where) noexcept
    {
        Q_UNUSED(Size);
        return Where;
    }
    static void operator delete(void *Ptr, void *Where) noexcept
    {
        Q_UNUSED(Ptr);
        Q_UNUSED(Where);
    }
};

class TQsCalcExprBookRowItem : public TQsBaseItem, public IList, public IQsCellColorSource, public TQsRowMemory
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool IsExpr READ GetIsExpr WRITE SetIsExpr)
    Q_PROPERTY(bool IsCalcCorrect READ GetIsCalcCorrect WRITE SetIsCalcCorrect)
    Q_PROPERTY(QsCheckErr::TQsCalcError CalcError READ GetCalcError)
    Q_PROPERTY(QString Section READ GetSection)
    Q_PROPERTY(QString QuotaCode READ GetQuotaCode)
    Q_PROPERTY(QString QuotaName READ GetQuotaName)
    Q_PROPERTY(QString Quota READ GetQuota)
    Q_PROPERTY(QString ItemCode READ GetItemCode)
    Q_PROPERTY(QString ItemName READ GetItemName)
    Q_PROPERTY(double Quantity READ GetQuantity)
    Q_PROPERTY(QString ExprNotain READ GetExprNotain WRITE SetExprNotain)
    Q_PROPERTY(QString IndexCode READ GetIndexCode WRITE SetIndexCode)
    Q_PROPERTY(QString CalcExpr READ GetCalcExpr WRITE SetCalcExpr)
    Q_PROPERTY(QString Notation READ GetNotation WRITE SetNotation)
    Q_PROPERTY(QString Units READ GetUnits)
    Q_PROPERTY(QString ImportType READ GetImportType)
    Q_PROPERTY(int ItemIndex READ GetItemIndex)

public:
    TQsCalcExprBookRowItem();
    ~TQsCalcExprBookRowItem() override;

    // The item of the owning row list (a list or quota item, or a sub-spec); null
    // outside a row list.
    TQsSubItem *GetSubItem() const;
    // "TQsSubItem" or "TQsSubSpec"; empty without an item.
    QString GetItemClassName() const;
    TQsCalcExprBookRowItemList *RowList() const;

    bool IsHeadRow() const { return FHeadRow; }
    void SetHeadRow(bool Value) { FHeadRow = Value; }
    bool ShowsItemFields() const { return FShowsItemFields; }
    void SetShowsItemFields(bool Value) { FShowsItemFields = Value; }
    bool IsLastRow() const;
    // The expression row of an item whose lines are shown as its quantity (a collapsed
    // item, or one summed from its sub-specs while their expression is not
    // shown): the cell shows a number that is no expression, so it cannot be written.
    bool IsExprReadOnly() const;
    // The expression row of an item summed from its sub-specs while their expressions are
    // shown ("3＋12"): the text is theirs, so the item's cell takes no typing either.
    bool ShowsSubSpecSum() const;

    // ---- Fields -------------------------------------------------------------------------
    // Refreshed whenever the row's display text is computed (GetExprNotain).
    bool GetIsExpr() const { return FIsExpr; }
    void SetIsExpr(bool Value) { FIsExpr = Value; }
    // The item's calculation is correct; true without an item. Writing changes nothing.
    bool GetIsCalcCorrect() const;
    void SetIsCalcCorrect(bool Value) { Q_UNUSED(Value); }
    TQsCalcError GetCalcError() const;
    // The item's fields on the head row, read from the item (so a field written shows at
    // once, and making the rows copies none of them); empty on every other row. Written by
    // name they reach the item.
    QString GetSection() const;
    // Code "|" name.
    QString GetQuota() const;
    // The part before the first "|"; empty when there is none.
    QString GetQuotaCode() const;
    // The part after the first "|"; the whole text when there is none.
    QString GetQuotaName() const;
    QString GetItemCode() const;
    QString GetItemName() const;
    QString GetUnits() const;
    // The item's quantity on the head row (read from the item, so a row shows the value of
    // the last calculation even when only another item's rows were rebuilt); 0 elsewhere.
    double GetQuantity() const;
    QString GetIndexCode() const;
    void SetIndexCode(const QString &Value) { Q_UNUSED(Value); }
    QString GetImportType() const { return QStringLiteral("Manual"); }
    // The row's position in its row list; -1 outside one.
    int GetItemIndex() const;

    // The text of the expression column: the notation on a notation row; on an expression
    // row its part of the expression in display form, or the item's quantity where the
    // lines stand for it (IsExprReadOnly); empty on a row with both texts or neither.
    QString GetExprNotain() const;
    // Writes the expression column: on an expression row into the row's part of the
    // expression, which is then joined into the item's expression; otherwise into the
    // row's part of the notation, joined into the item's notation. False, and nothing
    // written, when IsExprReadOnly.
    bool WriteExprNotain(const QString &Value);
    void SetExprNotain(const QString &Value) { WriteExprNotain(Value); }
    // The row's part of the expression in display form (ToDisplaySigns).
    QString GetCalcExpr() const;
    // Stores the text with ASCII signs, empties the notation part, makes an expression row.
    void SetCalcExpr(const QString &Value);
    QString GetNotation() const { return FNotationText; }
    // Stores the notation part, empties the expression part, makes a notation row.
    void SetNotation(const QString &Value);
    // The stored parts, as the row list joins them.
    const QString &CalcExprText() const { return FCalcExprText; }
    const QString &NotationText() const { return FNotationText; }

    void JoinCalcExpr();
    void JoinNotation();

    // ---- Tree operations act on the item ------------------------------------------------
    // The row list.
    TObject *GetOwner() const override;
    int GetLayer() const override;
    bool GetExpanded() const override;
    void Expand(bool Recurse) override;
    void Collapse(bool Recurse) override;
    bool HasChildren() const override;
    bool GetSelected() const override;
    // The row's flag and the item's.
    void SetSelected(bool Value) override;

    // ---- Field access by name -----------------------------------------------------------
    // "ExprNotain" (any case), "Notation" and "CalcExpr" on every row; any other name on
    // the head row only: the row's own property where it has one, else the item's.
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    // Like GetPropValue; 1 for any name but "ExprNotain" off the head row.
    int GetPropEditValue(const QString &Name, QVariant &Value) const override;
    // "ExprNotain" (exact case) on every row (1 when IsExprReadOnly); any other name on the
    // head row only: a row property of a kind other than text is written on the row,
    // everything else reaches the item (which marks the project modified).
    int SetPropValue(const QString &Name, const QVariant &Value) override;
    // The row's own published property by name; 1 when it has none or it does not read.
    virtual int ReadOwnProp(const QString &Name, QVariant &Value) const;
    virtual int GetFieldValue(const QString &Name, QVariant &Value) const;
    // 0 when the row itself took the value: a property of the row that is not a text.
    virtual int WriteOwnProp(const QString &Name, const QVariant &Value);

    // ---- IList: a head row counts its item's sub-specs -------------------------
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

    // IQsCellColorSource
    void GetCellColorFacts(TQsCellFacts &Facts) const override;

private:
    friend class TQsCalcExprBookRowItemList;

    // The item, on the head row only.
    const TQsSubItem *HeadItem() const;

    TQsCalcExprBookRowItemList *FRowList = nullptr;
    QString FCalcExprText;
    QString FNotationText;
    mutable bool FIsExpr = false;
    bool FHeadRow = false;
    bool FShowsItemFields = false;
};

// The rows of one item: a list or quota item or a sub-spec, its notation and
// expression wrapped side by side into display lines of Width pixels.
class TQsCalcExprBookRowItemList : public TObject, public IList, public TQsRowMemory
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TQsCalcExprBookRowItemList(int Width);
    TQsCalcExprBookRowItemList(const TQsCalcExprBookRowItemList &) = delete;
    TQsCalcExprBookRowItemList &operator=(const TQsCalcExprBookRowItemList &) = delete;
    ~TQsCalcExprBookRowItemList() override;

    // The view whose wrap handler the list uses (a list without one wraps with its own).
    void SetView(TQsCalcExprBookDataView *View) { FView = View; }
    TQsCalcExprBookDataView *View() const { return FView; }
    TQsSubItem *Item() const { return FItem; }
    void SetItem(TQsSubItem *Item) { FItem = Item; }
    int Width() const { return FWidth; }

    // Wraps Item's texts and makes its rows: 0; -1, and no rows, when Item is no list or
    // quota item or sub-spec.
    int Build(TObject *Item);
    // Like Build, but the rows are made only when they are first asked for (Row, and every
    // call that reads or changes them): until then the list knows how many rows it has,
    // and which, without holding them. They are made from the texts the item had here,
    // wrapped again the same way, so they are those Build would have made then. A view
    // of 100,000 items lays out its rows this way and makes those it shows.
    int Prepare(TObject *Item);
    // Whether the rows are made (after Build, or once a prepared list was asked for them).
    bool RowsMade() const { return !FRowsPending; }
    // The bytes per display line.
    int CharsPerLine() const;
    // Rows that stand for one display line each: 2 with the notation rows shown, else 1.
    int RowsPerLine() const { return FRowsPerLine; }
    int LineCount() const { return FLineCount; }
    // The item's lines beyond the first are not listed: a collapsed item, or one summed from
    // its sub-specs while their expression is not shown; its head row shows the
    // quantity and cannot be written.
    bool FirstLineOnly() const { return FFirstLineOnly; }
    // The rows the view lists: all of them, or the first display line's.
    int ListedRowCount() const;
    // The item's expression as it was when the rows were made.
    const QString &SourceExpression() const { return FSourceExpression; }
    // The shown expression was not the stored one: a summed item, or a bill row whose
    // number comes from the row below. Such rows change when other items do.
    bool ShowsDerivedExpression() const { return FDerived; }
    // The item is summed from its sub-specs and their expressions are shown as its own.
    bool ShowsSubSpecSum() const { return FSubSpecSum; }

    TQsCalcExprBookRowItem *Row(int Index) const;
    // The first expression row; null when none.
    TQsCalcExprBookRowItem *FirstExprRow() const;
    // The GBK bytes of the display texts of the rows before Row that are of Row's kind
    // (expression or notation): where Row's text begins in the item's whole expression or
    // notation. -1 when Row is not one of the list's rows.
    int ByteOffsetOf(const TQsCalcExprBookRowItem *Row) const;
    // The expression parts of all rows, joined, become the item's expression.
    void JoinCalcExpr();
    // The notation parts of all rows, joined, blanks at the end removed, become the item's
    // notation.
    void JoinNotation();

    // IList over the rows (owned): only row items are taken; Delete, Remove and Clear free
    // the rows they take out, Extract hands one back.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

private:
    // Takes the item's texts and states; false, and nothing taken, without an item.
    bool TakeItem(TObject *Item);
    // Wraps the notation and expression taken; the handler holding the display lines (only
    // counted with CountOnly), or null when the width leaves no room to wrap (one line
    // without text).
    const TQsDblWrapTextHandler *WrapItem(bool CountOnly);
    void MakeRows(const TQsDblWrapTextHandler *Wrapped);
    // The rows of a prepared list, made now.
    void MakePendingRows() const;
    TQsDblWrapTextHandler &WrapHandler();
    void Attach(TQsCalcExprBookRowItem *Row);

    // Owned; most items take two to four rows, which fit without a heap block of their own.
    // Made on first use in a prepared list, hence mutable.
    mutable QVarLengthArray<TQsCalcExprBookRowItem *, 4> FRows;
    TQsSubItem *FItem = nullptr;
    TQsCalcExprBookDataView *FView = nullptr;
    std::unique_ptr<TQsDblWrapTextHandler> FOwnHandler;
    QString FSourceExpression;
    // The notation as the item had it when the rows were laid out (shared with the item's
    // text, not copied).
    QString FSourceNotation;
    int FWidth;
    int FLineCount = 0;
    int FRowsPerLine = 2;
    // Prepared, the rows not made yet.
    mutable bool FRowsPending = false;
    bool FFirstLineOnly = false;
    bool FDerived = false;
    bool FSubSpecSum = false;
};
