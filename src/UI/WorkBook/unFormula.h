#pragma once

// The common formulas of the formula database: a formula text over named parameters, the
// values the user gives them, and the expression that results. A repeated formula has one
// part that is written once per value entered, the repetitions joined by an operator
// ("L" joined by "+" over the values 2, 3 and 5 gives 2+3+5).

#include "unQsBaseItem.h"
#include "unQsItemCreator.h"

#include <QString>

#include <memory>
#include <vector>

class TLibraryDataSet;

// The formula database and its tables, as the statements name them.
inline constexpr QStringView FormulaDbName = u"Formula.FDB";

class TFormulaParam : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Val READ GetVal WRITE SetVal)

public:
    TFormulaParam() = default;

    // The value the user entered; empty after loading.
    QString GetVal() const { return FVal; }
    void SetVal(const QString &Value) { FVal = Value; }
    // The database's default value, kept with the parameter and not used.
    QString GetDefVal() const { return FDefVal; }
    void SetDefVal(const QString &Value) { FDefVal = Value; }

    // Code, name, value and default value.
    void Assign(const TObject *Source) override;

private:
    QString FVal;
    QString FDefVal;
};

class TFormula : public TQsBaseItem, public IList
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString FormulaStr READ GetFormulaStr WRITE SetFormulaStr)
    Q_PROPERTY(QString Expr READ GetExpr)

public:
    TFormula() = default;
    ~TFormula() override;

    QString GetFormulaStr() const { return FFormulaStr; }
    void SetFormulaStr(const QString &Value) { FFormulaStr = Value; }
    // The formula with every token replaced by its value.
    QString GetExpr() const { return BuildExpr(); }

    // The value a token of the formula stands for: the value of the parameter whose code
    // it is (ignoring case) when that value is not empty, else the token itself.
    virtual QString TokenValue(const QString &Token) const;
    // From Start on, separators are skipped and the run of non-separators that follows is
    // the token: its first and last positions. False when no token follows.
    virtual bool NextToken(const QString &Text, int Start, int &TokenStart, int &TokenEnd) const;
    virtual QString BuildExpr() const;

    // IList over the parameters, which the formula owns. Add takes only parameters and
    // answers the new index (-1 for anything else); Insert only at an index inside the
    // list; Delete and Move only with indexes inside it; GetItem is null outside; Sort
    // keeps the order (parameters stay as the database gave them).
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

    TFormulaParam *Param(int Index) const;
    // By code, ignoring case; null when no parameter has it.
    TFormulaParam *FindParam(const QString &Code) const;
    // A new parameter at the end, owned by the formula.
    TFormulaParam *AddParam(const QString &Code, const QString &Name, const QString &DefVal = QString());

    // From the current row of a "Formula" data set (nothing when it has none): code, name
    // and text, then the parameters of "FormulaParam" for the row's "FormulaID". A failing
    // statement leaves the parameters read so far and shows nothing.
    virtual void LoadFromDataSet(TLibraryDataSet *DataSet);

protected:
    // The row's "FormulaID"; false when the data set has no current row.
    static bool CurrentFormulaID(TLibraryDataSet *DataSet, QVariant &ID);

private:
    QString FFormulaStr;
    std::vector<std::unique_ptr<TFormulaParam>> FParams;
};

// A formula with a repeated part. The parameter grid offers a creator row: every value
// written into it adds a copy of the first parameter that holds the value.
class TDuplicateFormula : public TFormula, public ICreatorSupport
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString DupePart READ GetDupePart WRITE SetDupePart)
    Q_PROPERTY(QString LinkOper READ GetLinkOper WRITE SetLinkOper)

public:
    TDuplicateFormula();
    ~TDuplicateFormula() override;

    QString GetDupePart() const { return FDupePart; }
    void SetDupePart(const QString &Value) { FDupePart = Value; }
    QString GetLinkOper() const { return FLinkOper; }
    void SetLinkOper(const QString &Value) { FLinkOper = Value; }

    // The repeated part once per parameter that has a value and whose code the part
    // contains, that code replaced by the value (ignoring case), joined by LinkOper. Empty for an empty part;
    // the part unchanged without parameters, when it does not contain the first
    // parameter's code, or when no parameter has a value.
    QString JoinedValue() const;

    // The repeated part is one token wherever it starts, ignoring case, and stands for
    // JoinedValue; any other token as a plain formula's.
    QString TokenValue(const QString &Token) const override;
    bool NextToken(const QString &Text, int Start, int &TokenStart, int &TokenEnd) const override;
    // As a plain formula, then the repeated part and its operator from "DupeFormula" when
    // exactly one row holds them.
    void LoadFromDataSet(TLibraryDataSet *DataSet) override;

    // ICreatorSupport; setting another creator raises "不支持设置Creator".
    TObject *GetCreator() override;
    void SetCreator(TObject *Creator) override;
    TQsItemCreator *Creator() const { return FCreator.get(); }

private:
    QString FDupePart;
    QString FLinkOper;
    std::unique_ptr<TQsItemCreator> FCreator;
};

// A formula object for a "FormulaType": 2 is a repeated formula, any other a plain one.
std::unique_ptr<TFormula> CreateFormulaOfType(int FormulaType);
