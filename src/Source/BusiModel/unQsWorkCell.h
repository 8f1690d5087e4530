#pragma once

// One cell of a work-sheet row. What it does follows its column's type: a notes cell holds
// text, a parameter cell evaluates its own expression, a result cell evaluates its
// column's formula over the other cells of its row.

#include "unCalcObj.h"
#include "unQsBaseItem.h"
#include "unQsCheckErrIntf.h"
#include "unQsExpr.h"
#include "unQsWorkCol.h"

#include <QString>

#include <memory>

class TQsWorkRow;

class TQsWorkCell : public TQsBaseItem, public IScript, public IQsXmlStorable, public IQsCalculable,
                    public IQsChangeNotify
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(TQsWorkCol *WorkCol READ GetWorkCol WRITE SetWorkCol)
    Q_PROPERTY(QString Expr READ GetExpr WRITE SetExpr)
    Q_PROPERTY(QString ColExpr READ GetColExpr WRITE SetColExpr)
    Q_PROPERTY(QString Value READ GetValueText)
    Q_PROPERTY(QString MathExpr READ GetMathExpr)
    Q_PROPERTY(bool InCalc READ GetInCalc)
    Q_PROPERTY(QsCheckErr::TQsCalcError CalcError READ GetCalcError)

public:
    TQsWorkCell();
    ~TQsWorkCell() override;

    // ctParam when the cell has no column.
    TQsColType GetColType() const;
    // The bound column; a cell read from a file finds it by its ColIDPath from the root on
    // first use.
    TQsWorkCol *GetWorkCol() const;
    void SetWorkCol(TQsWorkCol *Value);
    QString GetColIDPath() const { return FColIDPath; }
    void SetColIDPath(const QString &Value) { FColIDPath = Value; }
    // The row owning the cell's list, or null.
    TQsWorkRow *GetWorkRow() const;

    // The notes text of a notes cell, the expression's text otherwise.
    QString GetExpr() const;
    void SetExpr(const QString &Value);
    // The column's formula of a result cell; empty otherwise.
    QString GetColExpr() const;
    void SetColExpr(const QString &Value);
    QString GetNotes() const { return FNotes; }
    // The value as shown: the notes text, "错误" for a failed evaluation, the number.
    QString GetValueText() const;
    // The display expression, bracketed unless it is a plain number, so that it can stand
    // inside the display expression of a result cell that uses this cell.
    QString GetMathExpr() const;
    // The expression an item generated from this result cell takes, so that the item adds
    // up what the sheet shows: the display expression while it gives the value the sheet
    // shows; where the column's rounding (or a rounded cell it reads) makes them differ,
    // the value as shown, followed by the display expression as a remark in the brackets
    // of RemarkStyle (left out when it holds them).
    QString GetItemExpr(int RemarkStyle) const;
    bool GetInCalc() const { return FInCalc; }
    // True while the cell's display expression is being built (a reference cycle meets it).
    bool GetInMathExpr() const { return FInMathExpr; }
    TQsCalcError GetCalcError() const;
    TQsExpr *GetExpression() const { return FExpression.get(); }

    // TQsBaseItem
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    TObject *FindByID(const QString &ID) override;
    void Assign(const TObject *Source) override;

    // IScript: the names of a formula are the column codes of the same row.
    bool GetValue(const QString &Name, double &Value) override;
    IScript *GetSubScript(const QString &Name) override;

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
    // The display expression before it is bracketed.
    QString DisplayText() const;

    bool FCalculated = false;
    bool FInCalc = false;
    mutable bool FInMathExpr = false;
    QString FColIDPath;
    mutable TObjectWatch FColumn;
    QString FNotes;
    std::unique_ptr<TQsExpr> FExpression;
    TQsCalcError FCalcError = ceCorrect;
};
