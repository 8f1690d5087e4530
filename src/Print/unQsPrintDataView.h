#pragma once

// The rows of a printed calculation book. A view is bound to one sub-section; for every
// item and every sub-spec under it a row list wraps the notation and the expression side by
// side and makes two rows per display line: a notation row and an expression row. The
// print data module reads the rows two by two, one pair per report record, by field name.

#include "unBaseDataView.h"
#include "unQsBaseItem.h"
#include "unQsDblWrapTextHandler.h"
#include "unQsExprTransMaker.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class TQsSubItem;
class TQsPrintDataItemList;
class TQsPrintDataView;

class TQsPrintDataItem : public TQsBaseItem, public IList
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool IsExpr READ GetIsExpr WRITE SetIsExpr)
    Q_PROPERTY(bool IsCalcCorrect READ GetIsCalcCorrect WRITE SetIsCalcCorrect)
    Q_PROPERTY(bool IsShowPropertites READ GetIsShowPropertites WRITE SetIsShowPropertites)
    Q_PROPERTY(QString Section READ GetSection WRITE SetSection)
    Q_PROPERTY(QString QuotaCode READ GetQuotaCode)
    Q_PROPERTY(QString QuotaName READ GetQuotaName)
    Q_PROPERTY(QString Quota READ GetQuota WRITE SetQuota)
    Q_PROPERTY(QString ItemCode READ GetItemCode WRITE SetItemCode)
    Q_PROPERTY(QString ItemName READ GetItemName WRITE SetItemName)
    Q_PROPERTY(QString Quantity READ GetQuantity WRITE SetQuantity)
    Q_PROPERTY(QString ExprNotain READ ReadExprNotain WRITE WriteExprNotain)
    Q_PROPERTY(QString Units READ GetUnits WRITE SetUnits)
    Q_PROPERTY(QString IndexCode READ GetIndexCode WRITE SetIndexCode)
    Q_PROPERTY(QString CalcExpr READ GetCalcExpr WRITE SetCalcExpr)
    Q_PROPERTY(QString Notation READ GetNotation WRITE SetNotation)
    Q_PROPERTY(QString PrjName READ GetPrjName WRITE SetPrjName)
    Q_PROPERTY(QString SubName READ GetSubName WRITE SetSubName)
    Q_PROPERTY(int RepeatCount READ GetRepeatCount WRITE SetRepeatCount)

public:
    TQsPrintDataItem() = default;

    bool GetIsExpr() const { return FIsExpr; }
    void SetIsExpr(bool V) { FIsExpr = V; }
    // The owning item's calculated-correctly flag.
    bool GetIsCalcCorrect() const;
    void SetIsCalcCorrect(bool V) { FIsCalcCorrect = V; }
    bool GetIsShowPropertites() const { return FIsShowPropertites; }
    void SetIsShowPropertites(bool V) { FIsShowPropertites = V; }
    bool GetShowQuantity() const { return FShowQuantity; }
    void SetShowQuantity(bool V) { FShowQuantity = V; }
    QString GetSection() const { return FSection; }
    void SetSection(const QString &V) { FSection = V; }
    // The text of Quota before / after its first "|" (empty / the whole text without one).
    QString GetQuotaCode() const { return FQuotaCode; }
    QString GetQuotaName() const { return FQuotaName; }
    QString GetQuota() const { return FQuota; }
    void SetQuota(const QString &V);
    QString GetItemCode() const { return FItemCode; }
    void SetItemCode(const QString &V) { FItemCode = V; }
    QString GetItemName() const { return FItemName; }
    void SetItemName(const QString &V) { FItemName = V; }
    // The quantity text on the row that shows it, else empty.
    QString GetQuantity() const { return FShowQuantity ? FQuantity : QString(); }
    void SetQuantity(const QString &V) { FQuantity = V; }
    QString GetUnits() const { return FUnits; }
    void SetUnits(const QString &V) { FUnits = V; }
    QString GetIndexCode() const;
    void SetIndexCode(const QString &) {}
    // The expression in display signs; writing trims it, turns the display signs back into
    // ASCII, empties the notation and marks the row an expression row.
    QString GetCalcExpr() const;
    void SetCalcExpr(const QString &V);
    QString GetNotation() const { return FNotation; }
    // Empties the expression and marks the row a notation row.
    void SetNotation(const QString &V);
    QString GetPrjName() const { return FPrjName; }
    void SetPrjName(const QString &V) { FPrjName = V; }
    QString GetSubName() const { return FSubName; }
    void SetSubName(const QString &V) { FSubName = V; }
    int GetRepeatCount() const { return FRepeatCount; }
    void SetRepeatCount(int V) { FRepeatCount = V; }

    // The notation of a notation row, the expression (or, with DispSubSpecSumExpr off,
    // the quantity text) of an expression row; empty when the row holds both or neither.
    QString ReadExprNotain() const;
    // An expression row writes its expression and then all expressions of its list, joined,
    // into the item; a notation row the same with the notations.
    void WriteExprNotain(const QString &V);

    // Both texts as they are (the all-sections rows hold both).
    void StoreTexts(const QString &Notation, const QString &Expression);

    TQsPrintDataItemList *RowList() const { return FRowList; }
    // SetOwner for the list that makes the row.
    void SetRowList(TQsPrintDataItemList *List) { FRowList = List; }
    TQsSubItem *OwningItem() const;

    // The row list is the owner; no ID is taken for a row.
    void SetOwner(TObject *Item) override;
    TObject *GetOwner() const override;
    int GetLayer() const override;
    bool GetExpanded() const override;
    void Expand(bool Recurse) override;
    void Collapse(bool Recurse) override;
    bool HasChildren() const override;
    bool GetSelected() const override;
    void SetSelected(bool Value) override;

    // Field access by name (trimmed, any case); 1 for names the row does not answer.
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    // The same in two steps, for a reader that asks every row for the same few names: the
    // name is resolved once (FieldOfName, on the name trimmed), then each row answers
    // FieldValue(field, that trimmed name) as GetPropValue answers the name.
    enum TField : quint8 {
        pfOther, // answered through the row's properties and its item's
        pfExprNotain,
        pfNotation,
        pfCalcExpr,
        pfQuantity,
        pfPrjName,
        pfName,
        pfIndexCode,
        pfItemCode,
        pfItemName,
        pfUnits,
        pfSection,
        pfQuota,
        pfQuotaCode,
        pfQuotaName,
    };
    static TField FieldOfName(const QString &TrimmedName);
    int FieldValue(TField Field, const QString &TrimmedName, QVariant &Value) const;
    int GetPropEditValue(const QString &Name, QVariant &Value) const override;
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    // IList over an empty child list; Count answers the owning item's sub-spec count on the
    // row that shows the quantity.
    int Add(TObject *) override { return -1; }
    void Insert(int, TObject *) override {}
    void Delete(int) override {}
    int Remove(TObject *) override { return -1; }
    TObject *Extract(TObject *) override { return nullptr; }
    void Move(int, int) override {}
    void Clear() override {}
    int Count() const override;
    int IndexOf(const TObject *) const override { return -1; }
    TObject *GetItem(int) const override { return nullptr; }
    void Sort(const QStringList &, const QList<bool> &) override {}

private:
    mutable bool FIsExpr = false;
    bool FIsCalcCorrect = false;
    TQsPrintDataItemList *FRowList = nullptr;
    bool FShowQuantity = false;
    bool FIsShowPropertites = false;
    bool FSelected = false;
    QString FSection, FQuota, FItemCode, FItemName, FQuantity, FExpr, FNotation, FUnits, FPrjName, FSubName;
    int FRepeatCount = 0;
    QString FQuotaCode, FQuotaName;
};

// The rows of one item (or sub-spec), which it owns.
class TQsPrintDataItemList : public TObject, public IList
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TQsPrintDataItemList(int LineWidth);
    ~TQsPrintDataItemList() override;

    void SetView(TQsPrintDataView *View) { FView = View; }
    TQsPrintDataView *GetView() const { return FView; }
    TQsSubItem *GetSubItem() const { return FItem; }
    int LineWidth() const { return FLineWidth; }

    // The expression as printed: the item's expression (its quantity instead for a summed
    // item with sub-specs while DispSubSpecSumExpr is off), its remarks as typed, each
    // symbol followed by its value in the item's remark brackets, operators in display signs.
    void GetDisplayExpression(TQsSubItem *Item, QString &Text);

    virtual void WrapSubItem(TQsSubItem *Item, QStringList &NotationLines, int &LineCount, QStringList &ExpressionLines);
    // Writes new lines into the existing rows.
    virtual void UpdateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                            const QStringList &ExpressionLines);
    virtual void CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                            const QStringList &ExpressionLines);
    // 0, or -1 for an object that is not an item.
    virtual int LoadSubItem(TObject *Item);
    // Lets go of what the wrap of the last item kept (its whole texts and wrapped lines);
    // the rows hold their own lines. A view of many items keeps only the rows.
    void ReleaseWrapTexts();

    // IList over the rows (only print rows are accepted).
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override { return int(FRows.size()); }
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &, const QList<bool> &) override {}

    TQsPrintDataItem *Row(int Index) const { return FRows[size_t(Index)].get(); }

protected:
    // The item's own fields on the row that carries them.
    void FillItemFields(TQsPrintDataItem *Row, TQsSubItem *Item) const;
    // Replaces the rows by Pairs line pairs: a notation row (with its line when WithNotation)
    // and an expression row each; the first expression row carries the item's fields.
    void MakeRowPairs(TQsSubItem *Item, const QStringList &NotationLines, const QStringList &ExpressionLines,
                      int Pairs, bool WithNotation);
    // The report being printed (for its "_审核" test); empty outside a view.
    QString ReportName() const;
    static bool IsAuditReport(const QString &Name) { return Name.contains(QStringLiteral("_审核")); }
    // An audit report prints each item on one line pair: the wrapped lines become one text
    // each (the notation without its blank padding lines).
    static void JoinAuditLines(QStringList &NotationLines, QStringList &ExpressionLines);

    std::vector<std::unique_ptr<TQsPrintDataItem>> FRows;
    TQsSubItem *FItem = nullptr;
    QStringList FNotationLines;
    QStringList FExpressionLines;
    TQsPrintDataView *FView = nullptr;
    TQsDblWrapTextHandler FWrapHandler;
    TQsExprTransMaker FTransMaker;
    int FLineWidth;
};

class TQsPrintDataView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsPrintDataView();
    ~TQsPrintDataView() override;

    QString GetViewName() override { return ClassName(); }
    void GetViewDescription(QString &Text) override { Text.clear(); }
    int UpdateView() override { return 0; }
    // Frees every earlier row and builds the rows of the data object's items: 0, or -1
    // without a business item as data object.
    int Rebuild() override;

    // The rows as a reader that goes through them once, from the first on, asks for them
    // (the report's preparation): a long sub-section is never made whole. StartStream frees
    // the rows of the last rebuild and starts before the data object's first item without
    // making a row; StreamRow makes the rows up to Index, in the order a rebuild makes
    // them, and lets go of those well behind it. Null past the last row and for a row let
    // go. The view's own row list (GetRowCount, GetRowObject) stays empty meanwhile.
    void StartStream();
    TObject *StreamRow(int Index) { return StreamPrintRow(Index); }
    TQsPrintDataItem *StreamPrintRow(int Index);
    // Rows held by the stream now (for tests).
    int StreamHeldRows() const { return FStreamEnd - FStreamFirst; }

    // The wrap width in pixels for the next rebuild (150 at first).
    void SetLineWidth(int Width) { FLineWidth = Width; }
    int GetLineWidth() const { return FLineWidth; }
    // The report being printed, which the with-remark rows test for "_审核".
    void SetReportName(const QString &Name) { FReportName = Name; }
    const QString &GetReportName() const { return FReportName; }

protected:
    // The row list of the view's family.
    virtual std::unique_ptr<TQsPrintDataItemList> MakeRowList();
    // Appends the rows of every item of the data object (and of its sub-specs).
    virtual void BuildRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists, std::vector<TObject *> &Rows);
    // Makes the row list of one item and appends its rows.
    void AddItemRows(TObject *Item, std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists,
                     std::vector<TObject *> &Rows);
    void ReplaceRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> Lists, std::vector<TObject *> Rows);

    // Where the next item whose rows follow stands: an item of the data object, and the
    // sub-spec under it (-1: the item itself is next).
    struct TRowCursor
    {
        int Item = 0;
        int SubSpec = -1;
    };
    // The next object whose rows follow, in the order of a rebuild (items the filter
    // accepts, each followed by its sub-specs); null after the last.
    TObject *NextRowSource(TRowCursor &Cursor);
    std::unique_ptr<TQsPrintDataItemList> LoadRowList(TObject *Item);

    std::vector<std::unique_ptr<TQsPrintDataItemList>> FRowLists;
    int FLineWidth = 150;
    QString FReportName;
    // The stream: the row lists held, their rows numbered from FStreamFirst to FStreamEnd.
    std::deque<std::unique_ptr<TQsPrintDataItemList>> FStreamLists;
    TRowCursor FStreamCursor;
    int FStreamFirst = 0;
    int FStreamEnd = 0;
    bool FStreamDone = true;
    // The data object's item list, looked up once per build or stream.
    TObject *FRowSourceOf = nullptr;
    IList *FRowSourceItems = nullptr;
};
