#pragma once

// The columns of a work sheet. A notes column holds plain text, a parameter column one
// expression per cell, a result column one formula that every row evaluates over its own
// cells, naming them by their columns' codes in square brackets ("[长]*[宽]").

#include "unQsBaseItem.h"
#include "unQsExcelExprTransMaker.h"
#include "unQsExpr.h"
#include "unQsExprTransMaker.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace QsWorkColType {
Q_NAMESPACE

// Stored as the value plus one ("1" notes, "2" parameter, "3" result).
enum TQsColType : quint8 {
    ctNotes = 0,
    ctParam = 1,
    ctResult = 2,
};
Q_ENUM_NS(TQsColType)

} // namespace QsWorkColType

using QsWorkColType::TQsColType;
using enum QsWorkColType::TQsColType;

// Digits of a column that rounds nothing.
inline constexpr int QsNoRoundingDigits = -100;
// The rounding digits a column accepts besides QsNoRoundingDigits: a double holds about 15
// significant digits, so rounding beyond them in either direction means nothing.
inline constexpr int QsMinColDigits = -15;
inline constexpr int QsMaxColDigits = 15;
inline constexpr int QsDefaultColDigits = 2;

class TQsWorkColList;

class TQsWorkCol : public TQsBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QsWorkColType::TQsColType ColType READ GetColType WRITE SetColType)
    Q_PROPERTY(QString ChsColType READ GetChsColType WRITE SetChsColType)
    Q_PROPERTY(QString Expr READ GetExpr WRITE SetExpr)
    Q_PROPERTY(QString Units READ GetUnits WRITE SetUnits)
    Q_PROPERTY(int Digits READ GetDigits WRITE SetDigits)

public:
    TQsWorkCol();
    ~TQsWorkCol() override;

    TQsColType GetColType() const { return FColType; }
    void SetColType(TQsColType Value) { FColType = Value; }
    QString GetChsColType() const;
    // Any text but the three names leaves the type as it is.
    void SetChsColType(const QString &Value);
    QString GetExpr() const { return FFormula->GetText(); }
    void SetExpr(const QString &Value) { FFormula->SetText(Value); }
    QString GetUnits() const { return FUnits; }
    void SetUnits(const QString &Value) { FUnits = Value; }
    int GetDigits() const { return FDigits; }
    // QsNoRoundingDigits or QsMinColDigits..QsMaxColDigits; any other value raises EQsError
    // and Digits stays.
    void SetDigits(int Value);
    void SetNoRounding() { FDigits = QsNoRoundingDigits; }
    static bool IsValidDigits(int Value);
    using TQsBaseItem::GetDigits;

    TQsExpr *GetFormula() const { return FFormula.get(); }
    // The list the column belongs to, or null.
    TQsWorkColList *GetColList() const;

    // Column codes are unique within a list without regard to case, as every look-up
    // ignores case: a code another column of the list has raises EQsError.
    void SetCode(const QString &Value) override;

    // Whether the formula is sound: its syntax, function names and argument counts; no
    // reference is looked up. An empty formula is not.
    bool CheckExpr();
    // The display form of the formula for Row (a TQsWorkRow); Text stays otherwise.
    void TranslateForRow(TObject *Row, QString &Text);
    // The Excel formula for Row (a TQsWorkRow), with the sheet ColumnOffset columns right
    // and RowOffset rows below the workbook's first cell; Formula stays otherwise.
    void GetExcelFormula(TObject *Row, int ColumnOffset, QString &Formula, int RowOffset);
    // The Excel letters of the column; its Code when it is in no list.
    QString ExcelLetters(int ColumnOffset) const;

    // TQsBaseItem
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    TObject *FindByID(const QString &ID) override;
    void Assign(const TObject *Source) override;
    void SetOwner(TObject *Item) override;

    // IQsXmlStorable
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TQsColType FColType = ctNotes;
    std::unique_ptr<TQsExpr> FFormula;
    QString FUnits;
    int FDigits = QsDefaultColDigits;
    std::unique_ptr<TQsExprTransMakerEx> FDisplayTrans;
    std::unique_ptr<TQsExcelExprTransMakerEx> FExcelTrans;
};

// "A".."Z", "AA".."ZZ", "AAA"... for column number N (1-based), without an upper bound;
// the empty text for N below 1.
QString ExcelColumnLetters(int N);
// The column number of Excel letters (either case); 0 for a text that is not letters or
// whose number does not fit an int.
int ExcelColumnNumber(const QString &Letters);
// -1 for a null List; otherwise List holds the Chinese names of the types in order; 0.
int GetChsColTypeNames(QStringList *List);
// "注释", "参数", "结果"; any other text gives ctNotes.
TQsColType ChsColTypeToColType(const QString &S);
QString ColTypeToChsColType(TQsColType Value);
