#pragma once

#include "unExpr.h"
#include "unQsBaseItem.h"
#include "unQsCheckErrIntf.h"
#include "unQsError.h"

#include <QString>

class QIODevice;
class TCalcObj;

// The remark bracket pair of an expression: text from Open to Close is a remark that the
// calculation skips. Both empty: nothing is a remark.
struct TRemarkSymbol
{
    Q_GADGET
    Q_PROPERTY(QString Open MEMBER Open)
    Q_PROPERTY(QString Close MEMBER Close)

public:
    QString Open;
    QString Close;

    friend bool operator==(const TRemarkSymbol &A, const TRemarkSymbol &B)
    {
        return A.Open == B.Open && A.Close == B.Close;
    }
};

// The element names under which owners store an expression; an expression asks to be
// popped at the end of any of them (ASCII case ignored, so "Expr" of the work sheets too).
namespace QsExprXml {
inline constexpr QStringView Text = u"EX";
inline constexpr QStringView Value = u"VL";
inline constexpr QStringView Calculated = u"CA";
inline constexpr QStringView EndTags[] = {u"EXPR", u"SNEP", u"LEXPR", u"BEXPR", u"HEXPR", u"ACOEF"};
} // namespace QsExprXml

// The expression object of the list and quota items, the sub-specs, the work-sheet
// cells and columns and the dialogs. It strips the remarks written in its bracket pair,
// turns every other bracket into a round one, evaluates with one of the three calculators
// and keeps the error state of that evaluation:
//   IsVarList          GlobalEnhancedCalcObj (names without brackets; the items)
//   HasNameValueList   NameValueCalcObj
//   neither            GlobalCalcObj (work sheets and dialogs)
// A name that its scope does not know leaves the result 0 and CalcError ceCorrect, but
// Calculated false and Value 0: the item waits for the symbol's item to be calculated.
class TQsExpr : public TExpr, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool HasNameValueList READ GetHasNameValueList WRITE SetHasNameValueList)
    Q_PROPERTY(TRemarkSymbol RemarkSymbol READ GetRemarkSymbol)
    Q_PROPERTY(QsCheckErr::TQsCalcError CalcError READ GetCalcError WRITE SetCalcError)
    Q_PROPERTY(bool IsVarList READ GetIsVarList WRITE SetIsVarList)
    Q_PROPERTY(bool HasErrField READ GetHasErrField)

public:
    TQsExpr() = default;

    bool GetHasNameValueList() const { return FHasNameValueList; }
    void SetHasNameValueList(bool Value) { FHasNameValueList = Value; }
    const TRemarkSymbol &GetRemarkSymbol() const { return FRemarkSymbol; }
    TQsCalcError GetCalcError() const { return FCalcError; }
    void SetCalcError(TQsCalcError Value) { FCalcError = Value; }
    bool GetIsVarList() const { return FIsVarList; }
    void SetIsVarList(bool Value) { FIsVarList = Value; }
    // Whether the last evaluation of this expression read a name its scope did not have.
    // Kept with the expression: a later evaluation of another expression on the same
    // calculator does not change it.
    bool GetHasErrField() const { return FHasErrField; }

    // Numbers written with a leading full stop get their zero (.5*2 -> 0.5*2), then as
    // TExpr::SetText.
    void SetText(const QString &S) override;
    // 0 "{" "}", 1 "｛" "｝", 2 "[" "]"; any other style leaves the pair as it is.
    void SetRemarkType(quint8 Style);

    // Remarks stripped, brackets made round, evaluated with the calculator of the switches:
    // the calculator's result (-1 also for remarks that do not close).
    int Calculate(IScript *Script) override;
    // The same evaluation on the text as it stands (the work-sheet cells).
    int CalculateRaw(IScript *Script);
    // Value := RoundByDigits(Digit, Value); a value that is not a number or is infinite
    // stays as it is and CalcError becomes ceNAN. False then.
    bool RoundValue(qint8 Digit);

    // Attributes EX, VL and CA, then ">". A failed write raises the class name followed by
    // ": Write Attribute Error!".
    int SaveToStream(QIODevice *Stream) override;
    // With the empty element name: EX, VL and CA of the owner's element; a missing
    // attribute or a VL that is no number raises, and the expression stays as it was.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TCalcObj *Calculator() const;
    int Evaluate(IScript *Script, const QString &Text);
    int Finish(int Result, bool HasErrField, double Value);

    bool FHasNameValueList = false;
    TRemarkSymbol FRemarkSymbol;
    TQsCalcError FCalcError = ceCorrect;
    bool FIsVarList = false;
    bool FHasErrField = false;
    // The last text given to SetText and the text it became: a row sets the same text
    // many times.
    QString FGivenText;
    QString FGivenBecame;
};

// The remark brackets of a style: 0 "{" "}", 1 "｛" "｝", 2 "[" "]"; any other style has none
// (nothing is a remark).
TRemarkSymbol RemarkSymbolOf(int Style);

// Text, written for the remark brackets of style From, written for those of style To with
// the same quantity and the same error: each remark between To's brackets, and each of
// To's brackets that stood outside a remark (a grouping bracket, which the calculation
// reads as a round one) as the round bracket of its side. False, Carried untouched, when
// a remark holds To's closing bracket: it would end the remark there.
bool CarryRemarks(const QString &Text, int From, int To, QString &Carried);

// Rounding to a power of ten, half away from zero: Digit -2 rounds to hundredths, 0 to
// units, 1 to tens. The fraction left after the digits is judged in steps of 1e-7, so
// 1.005 (100.49999999999999 hundredths) rounds up to 1.01; a value within 1e-10 of zero
// gives 0.
// False, and Result untouched, for a value that is not a number or is infinite (or whose
// scaled value is).
bool TryRoundByDigits(qint8 Digit, double X, double &Result);
// The same, raising EInvalidOp where TryRoundByDigits answers false; the callers mark the
// value as not a number (ceNAN).
double RoundByDigits(qint8 Digit, double X);

// A floating-point operation that has no result (rounding a value that is not a number).
class EInvalidOp : public EQsError
{
public:
    EInvalidOp() : EQsError(QStringLiteral("无效的浮点运算")) {}
};
