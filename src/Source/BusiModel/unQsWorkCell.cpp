#include "unQsWorkCell.h"

#include "unNumberText.h"
#include "unQsExprTransMaker.h"
#include "unQsSAXHandler.h"
#include "unQsWorkCellList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <cmath>

using namespace WorkRowXml;

namespace {

// Digits and full stops only, so that the text stands inside a larger expression as it is.
bool IsPlainNumber(const QString &Text)
{
    for (const QChar c : Text)
        if (!(c == u'.' || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

// Sets a flag for the time of one step, whatever way the step ends.
class TFlagHold
{
public:
    explicit TFlagHold(bool &Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagHold() { FFlag = false; }
    TFlagHold(const TFlagHold &) = delete;
    TFlagHold &operator=(const TFlagHold &) = delete;

private:
    bool &FFlag;
};

} // namespace

TQsWorkCell::TQsWorkCell() : FExpression(std::make_unique<TQsExpr>()) {}

TQsWorkCell::~TQsWorkCell() = default;

TQsColType TQsWorkCell::GetColType() const
{
    const TQsWorkCol *col = GetWorkCol();
    return col ? col->GetColType() : ctParam;
}

TQsWorkCol *TQsWorkCell::GetWorkCol() const
{
    if (auto *col = static_cast<TQsWorkCol *>(FColumn.Get()))
        return col;
    if (FColIDPath.isEmpty())
        return nullptr;
    auto *self = const_cast<TQsWorkCell *>(this);
    auto *root = dynamic_cast<IQsItemID *>(self->GetRoot());
    if (!root)
        return nullptr;
    auto *col = dynamic_cast<TQsWorkCol *>(root->FindByIDPath(FColIDPath));
    if (col)
        FColumn = TObjectWatch(col);
    return col;
}

void TQsWorkCell::SetWorkCol(TQsWorkCol *Value)
{
    FColumn = TObjectWatch(Value);
}

TQsWorkRow *TQsWorkCell::GetWorkRow() const
{
    const auto *list = dynamic_cast<const TQsWorkCellList *>(GetOwner());
    return list ? dynamic_cast<TQsWorkRow *>(list->GetOwner()) : nullptr;
}

QString TQsWorkCell::GetExpr() const
{
    return GetColType() == ctNotes ? FNotes : FExpression->GetText();
}

void TQsWorkCell::SetExpr(const QString &Value)
{
    FExpression->SetText(Value);
    switch (GetColType()) {
    case ctParam:
        NotifyChange(this, ndUp);
        break;
    case ctNotes:
        FNotes = Value;
        break;
    case ctResult:
        break;
    }
}

QString TQsWorkCell::GetColExpr() const
{
    const TQsWorkCol *col = GetWorkCol();
    return col && col->GetColType() == ctResult ? col->GetExpr() : QString();
}

void TQsWorkCell::SetColExpr(const QString &Value)
{
    TQsWorkCol *col = GetWorkCol();
    if (!col || col->GetColType() != ctResult)
        return;
    col->SetExpr(Value);
    NotifyChange(this, ndUp);
}

QString TQsWorkCell::GetValueText() const
{
    const TQsColType type = GetColType();
    if (type == ctNotes)
        return FNotes;
    if (!FExpression->GetText().isEmpty())
        return FCalcError != ceCorrect ? QStringLiteral("错误") : FloatToStr(FExpression->GetValue());
    return type == ctResult ? QStringLiteral("0") : QString();
}

QString TQsWorkCell::DisplayText() const
{
    TQsWorkCol *col = GetWorkCol();
    if (!col)
        return QString();
    QString text;
    if (col->GetColType() == ctResult) {
        // Result columns that name each other meet this flag and stop there ("Error").
        TFlagHold hold(FInMathExpr);
        col->TranslateForRow(GetWorkRow(), text);
    } else {
        text = FExpression->GetText();
    }
    return text;
}

QString TQsWorkCell::GetMathExpr() const
{
    const QString text = DisplayText();
    if (text.isEmpty() || IsPlainNumber(text))
        return text;
    return u'(' + text + u')';
}

QString TQsWorkCell::GetItemExpr(int RemarkStyle) const
{
    const QString shown = DisplayText();
    const QString math = shown.isEmpty() || IsPlainNumber(shown) ? shown : u'(' + shown + u')';
    if (math.isEmpty() || GetColType() != ctResult || !FCalculated || FCalcError != ceCorrect)
        return math;
    // The display expression expands the cells it reads to their figures, rounded or not,
    // and the column's rounding applies to the cell only: read as an item reads it, it may
    // give another number than the one the sheet shows and adds up in its total row.
    TQsExpr asItem;
    asItem.SetRemarkType(quint8(RemarkStyle));
    asItem.SetText(ExprSignsToAscii(math));
    if (asItem.Calculate(nullptr) == 0 && !asItem.GetHasErrField() && FloatToStr(asItem.GetValue()) == GetValueText())
        return math;
    QString number = FloatToPlainStr(FExpression->GetValue());
    if (number.startsWith(u'-'))
        number = u'(' + number + u')';
    const TRemarkSymbol brackets = RemarkSymbolOf(RemarkStyle);
    if (brackets.Open.isEmpty() || shown.contains(brackets.Open) || shown.contains(brackets.Close))
        return number;
    return number + brackets.Open + shown + brackets.Close;
}

TQsCalcError TQsWorkCell::GetCalcError() const
{
    return GetColType() == ctNotes ? ceCorrect : FCalcError;
}

TObject *TQsWorkCell::FindByIDPath(const QString &Path)
{
    return Path == GetID() ? this : nullptr;
}

TObject *TQsWorkCell::FindChildByID(const QString &ID)
{
    return ID == GetID() ? this : nullptr;
}

TObject *TQsWorkCell::FindByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

void TQsWorkCell::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkCell *>(Source);
    if (!source || source == this)
        return;
    FColumn = TObjectWatch(source->GetWorkCol());
    // A source whose column is not found yet passes its path on, so the copy still finds it.
    FColIDPath = source->FColIDPath;
    FExpression->Assign(source->FExpression.get());
    FNotes = source->FNotes;
}

bool TQsWorkCell::GetValue(const QString &Name, double &Value)
{
    auto *scope = dynamic_cast<IScript *>(GetOwner());
    return scope && scope->GetValue(Name, Value);
}

IScript *TQsWorkCell::GetSubScript(const QString &Name)
{
    Q_UNUSED(Name);
    return nullptr;
}

int TQsWorkCell::Calculate()
{
    TFlagHold hold(FInCalc);
    const TQsWorkCol *col = GetWorkCol();
    if (col && col->GetColType() == ctNotes)
        return 0;
    if (col && col->GetColType() == ctResult)
        FExpression->SetText(col->GetExpr());
    const int result = FExpression->CalculateRaw(this);
    FCalcError = FExpression->GetCalcError();
    // A math error of the calculator counts as an error of the formula, like a name that
    // had no value.
    if (result != 0 || FExpression->GetHasErrField()) {
        FCalcError = ceExprError;
    } else {
        FCalculated = true;
        if (!std::isfinite(FExpression->GetValue()))
            FCalcError = ceNAN;
    }
    // A cell whose column cannot be found is not rounded.
    if (col && col->GetDigits() != QsNoRoundingDigits && !FExpression->RoundValue(qint8(-col->GetDigits())))
        FCalcError = ceNAN;
    return 0;
}

void TQsWorkCell::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    if (Direction == ndUp)
        if (auto *owner = dynamic_cast<IQsChangeNotify *>(GetOwner()))
            owner->NotifyChange(this, ndUp);
}

int TQsWorkCell::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        const TQsWorkCol *col = GetWorkCol();
        WriteXmlAttrText(Stream, Code, GetCode());
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlAttrText(Stream, ColIDPath, col ? col->GetIDPath() : FColIDPath);
        WriteXmlAttrInt(Stream, CalcError, CalcErrorToStored(FCalcError));
        WriteXmlAttrText(Stream, Notes, FNotes);
        WriteXmlText(Stream, u">");
    });
    WriteChildElement(Stream, this, u": Write Expr Error!", Expr, FExpression.get());
    return 0;
}

int TQsWorkCell::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        const QString code = SaxAttrText(Attributes, Code);
        const quint32 id = RequiredID(Attributes, WorkCell);
        QString path;
        SaxFindAttr(Attributes, ColIDPath, path);
        QString state;
        SaxFindAttr(Attributes, CalcError, state);
        QString notes;
        SaxFindAttr(Attributes, Notes, notes);
        SetCode(code);
        SetID(id);
        FColIDPath = path;
        FColumn = TObjectWatch();
        FCalcError = StoredToCalcError(state);
        FNotes = notes;
        return saOk;
    }
    if (IsTag(TagName, Expr)) {
        TObject *ignored = nullptr;
        FExpression->SaxStartElement(QString(), Attributes, ignored);
        Child = FExpression.get();
        return saOk;
    }
    return saUnknownTag;
}

int TQsWorkCell::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkCell) ? eaPop : eaKeep;
    return 0;
}
