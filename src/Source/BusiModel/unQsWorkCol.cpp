/*
 * Keeps one work-sheet column: its type, units, rounding digits and the formula shared by the
 * rows. The formula is checked here for syntax only; two translators bound to the column turn it
 * into display text or an Excel formula for a given row. They are bound again whenever the owner
 * changes. Code changes are checked against the owning list, while reading from a file repairs a
 * repeated code or bad digits instead of failing. The unit routines convert between column numbers
 * and Excel letters and between types and their Chinese names.
 */
#include "unQsWorkCol.h"

#include "unCalcObj.h"
#include "unNumberText.h"
#include "unQsSAXHandler.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <limits>

using namespace WorkRowXml;

namespace {

// The order must match the values of TQsColType, because the names are indexed by them.
constexpr QStringView ChsColTypeNames[] = {u"注释", u"参数", u"结果"};

// The stored number of a type is its value plus one.
int StoredColType(TQsColType Value)
{
    return int(Value) + 1;
}

TQsColType ColTypeFromStored(int Stored)
{
    // Stored 2 gives ctParam and 3 gives ctResult; 1 and any unknown number, such as 7, fall back
    // to notes.
    switch (Stored) {
    case 2:
        return ctParam;
    case 3:
        return ctResult;
    default:
        return ctNotes;
    }
}

// Value is written only on a match. SetChsColType relies on this to keep the old type, and
// ChsColTypeToColType to keep its ctNotes default.
bool FindChsColType(const QString &S, TQsColType &Value)
{
    for (int i = 0; i < 3; ++i)
        if (SameText(S, ChsColTypeNames[i])) {
            Value = TQsColType(i);
            return true;
        }
    return false;
}

} // namespace

// ---- TQsWorkCol -------------------------------------------------------------------------

TQsWorkCol::TQsWorkCol()
    : FFormula(std::make_unique<TQsExpr>()),
      FDisplayTrans(std::make_unique<TQsExprTransMakerEx>()),
      FExcelTrans(std::make_unique<TQsExcelExprTransMakerEx>())
{
    FDisplayTrans->SetColumn(this);
    FExcelTrans->SetColumn(this);
}

TQsWorkCol::~TQsWorkCol() = default;

QString TQsWorkCol::GetChsColType() const
{
    return ColTypeToChsColType(FColType);
}

void TQsWorkCol::SetChsColType(const QString &Value)
{
    FindChsColType(Value, FColType);
}

bool TQsWorkCol::IsValidDigits(int Value)
{
    return Value == QsNoRoundingDigits || (Value >= QsMinColDigits && Value <= QsMaxColDigits);
}

void TQsWorkCol::SetDigits(int Value)
{
    // Checked before the assignment, so a rejected value leaves FDigits as it was.
    if (!IsValidDigits(Value))
        throw EQsError(QStringLiteral("小数位数%1超出范围（%2到%3，或%4表示不取整）！")
                           .arg(Value)
                           .arg(QsMinColDigits)
                           .arg(QsMaxColDigits)
                           .arg(QsNoRoundingDigits));
    FDigits = Value;
}

TQsWorkColList *TQsWorkCol::GetColList() const
{
    return dynamic_cast<TQsWorkColList *>(GetOwner());
}

void TQsWorkCol::SetCode(const QString &Value)
{
    // The column itself is excepted, so it may take its own code again or change only its case.
    // Outside a list there is nothing to clash with and no check is made.
    if (const TQsWorkColList *list = GetColList(); list && !list->IsCodeFree(Value, this))
        throw EQsError(QStringLiteral("列编码\"%1\"已存在（列编码不区分大小写）！").arg(Value));
    TQsBaseItem::SetCode(Value);
}

bool TQsWorkCol::CheckExpr()
{
    // The formula is converted, not evaluated: evaluated without a row every reference
    // reads 0, and a sound "[L]/[B]" would fail as a division by zero. The conversion
    // checks the syntax, the function names and their argument counts.
    const QString text = FFormula->GetText();
    if (text.trimmed().isEmpty())
        return false;
    // Work sheets calculate with the plain calculator.
    if (!GlobalCalcObj)
        return false;
    // The postfix text is thrown away; only the result code matters, and 0 means the formula could
    // be converted.
    QString postfix;
    return GlobalCalcObj->InfixToPostfix(nullptr, UnaryMinusToZero(text), postfix) == 0;
}

void TQsWorkCol::TranslateForRow(TObject *Row, QString &Text)
{
    if (auto *row = dynamic_cast<TQsWorkRow *>(Row))
        FDisplayTrans->Translate(row, FFormula->GetText(), Text);
}

void TQsWorkCol::GetExcelFormula(TObject *Row, int ColumnOffset, QString &Formula, int RowOffset)
{
    if (auto *row = dynamic_cast<TQsWorkRow *>(Row))
        FExcelTrans->Translate(row, FFormula->GetText(), Formula, ColumnOffset, RowOffset);
}

QString TQsWorkCol::ExcelLetters(int ColumnOffset) const
{
    // IndexOf counts from 0 and the letters from 1, hence the added 1: the first column with
    // ColumnOffset 2 becomes column 3, "C".
    if (const auto *list = dynamic_cast<const IList *>(GetOwner()))
        return ExcelColumnLetters(ColumnOffset + list->IndexOf(this) + 1);
    return GetCode();
}

TObject *TQsWorkCol::FindByIDPath(const QString &Path)
{
    // A column is the end of a path, so only a path equal to its own ID matches.
    return Path == GetID() ? this : nullptr;
}

TObject *TQsWorkCol::FindChildByID(const QString &ID)
{
    return ID == GetID() ? this : nullptr;
}

TObject *TQsWorkCol::FindByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

void TQsWorkCol::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkCol *>(Source);
    if (!source || source == this)
        return;
    FColType = source->FColType;
    // The text goes into the existing expression object, so a pointer taken from GetFormula stays
    // valid. The translators are not copied, as they belong to this column.
    FFormula->Assign(source->FFormula.get());
    FUnits = source->FUnits;
    FDigits = source->FDigits;
}

void TQsWorkCol::SetOwner(TObject *Item)
{
    TQsBaseItem::SetOwner(Item);
    // The translators take the translation mode from the root, which the owner decides.
    FDisplayTrans->SetColumn(this);
    FExcelTrans->SetColumn(this);
}

int TQsWorkCol::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, Code, GetCode());
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlAttrInt(Stream, ColType, StoredColType(FColType));
        WriteXmlAttrText(Stream, Units, FUnits);
        WriteXmlAttrInt(Stream, Digits, FDigits);
        WriteXmlText(Stream, u">");
    });
    WriteChildElement(Stream, this, u": Write Expr Error!", Expr, FFormula.get());
    return 0;
}

int TQsWorkCol::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        // The attributes are gathered in locals and the members set at the end, so an exception on
        // a required attribute leaves the column unchanged.
        const quint32 id = RequiredID(Attributes, WorkCol);
        const TQsColType colType = ColTypeFromStored(RequiredIntAttr(Attributes, ColType, WorkCol));
        QString code;
        SaxFindAttr(Attributes, Code, code);
        QString units;
        SaxFindAttr(Attributes, Units, units);
        QString text;
        int digits = QsDefaultColDigits;
        // Digits that are absent, not a number or out of range, such as 40, are replaced by the
        // default instead of raising as SetDigits does.
        if (!SaxFindAttr(Attributes, Digits, text) || !TryStrToInt(text, digits) || !IsValidDigits(digits))
            digits = QsDefaultColDigits;
        // A damaged file may repeat a code in another case; the repeated column keeps its
        // data under a code of its own (formulas found the first column by that name).
        if (const TQsWorkColList *list = GetColList())
            code = list->MakeUniqueCode(code);
        SetID(id);
        // The code has just been made free within the list, so the base setter stores it without
        // the check in SetCode.
        TQsBaseItem::SetCode(code);
        FColType = colType;
        FUnits = units;
        FDigits = digits;
        return saOk;
    }
    if (IsTag(TagName, Expr)) {
        // The formula receives its own attributes through an empty tag name, then becomes Child to
        // take the events nested in its element.
        TObject *ignored = nullptr;
        FFormula->SaxStartElement(QString(), Attributes, ignored);
        Child = FFormula.get();
        return saOk;
    }
    return saUnknownTag;
}

int TQsWorkCol::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkCol) ? eaPop : eaKeep;
    return 0;
}

// ---- Unit routines ----------------------------------------------------------------------

QString ExcelColumnLetters(int N)
{
    QString letters;
    // Bijective base 26: there is no zero digit, "Z" stands for 26.
    while (N > 0) {
        // For 28, 27 % 26 is 1, "B", and 27 / 26 leaves 1, "A", giving "AB". For 26 the digit is
        // 25, "Z", and 25 / 26 ends the loop.
        const int digit = (N - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        N = (N - 1) / 26;
    }
    return letters;
}

int ExcelColumnNumber(const QString &Letters)
{
    if (Letters.isEmpty())
        return 0;
    // "AB" gives 1, then 1 * 26 + 2 = 28. The limit is tested after each letter, so the 64-bit
    // number cannot overflow however long the text is.
    qint64 number = 0;
    for (const QChar c : Letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        number = number * 26 + (u - u'A' + 1);
        if (number > std::numeric_limits<int>::max())
            return 0;
    }
    return int(number);
}

int GetChsColTypeNames(QStringList *List)
{
    if (!List)
        return -1;
    List->clear();
    for (QStringView name : ChsColTypeNames)
        List->append(name.toString());
    return 0;
}

TQsColType ChsColTypeToColType(const QString &S)
{
    TQsColType value = ctNotes;
    FindChsColType(S, value);
    return value;
}

QString ColTypeToChsColType(TQsColType Value)
{
    const int index = int(Value);
    // A value outside the enumeration, possible through a cast, gives the empty text instead of
    // reading past the table.
    return index >= 0 && index < 3 ? ChsColTypeNames[index].toString() : QString();
}
