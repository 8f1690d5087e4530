/*
 * Turns a formula text into an expression by replacing parameter codes with the values entered for
 * them. BuildExpr drives this: NextToken finds each token, TokenValue gives its replacement, and
 * the text between tokens is copied unchanged. TDuplicateFormula has its own version of both, so
 * that a repeated part counts as one token and expands to one copy per value. LoadFromDataSet
 * fills a formula from the current library record and drops the parameters held before, so values
 * have to be set after loading. The formula owns its parameters, and their order matters to the
 * repeated form.
 */
#include "unFormula.h"

#include "unLibraryDataSet.h"
#include "unTextUtils.h"
#include "unUniDACDB.h"

#include <algorithm>

namespace {

// Characters that end a token. Blanks and the decimal point belong to the token, and no
// character beyond Latin-1 separates.
bool IsFormulaSeparator(QChar C)
{
    // Full-width brackets and operators therefore stay inside a token, as do letters of other
    // scripts.
    if (C.unicode() > 255)
        return false;
    switch (C.unicode()) {
    case '%': case '(': case ')': case '*': case '+': case ',':
    case '-': case '/': case '[': case ']': case '^':
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------- parameter

void TFormulaParam::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    // A source of another kind, or null, leaves both value texts as they are.
    if (const auto *param = dynamic_cast<const TFormulaParam *>(Source)) {
        FVal = param->FVal;
        FDefVal = param->FDefVal;
    }
}

// ---------------------------------------------------------------------------- formula

TFormula::~TFormula() = default;

// A token without a parameter, such as a number, stands for itself. So does a code whose value is
// still empty: D*L with D = 20 and L empty becomes 20*L.
QString TFormula::TokenValue(const QString &Token) const
{
    if (const TFormulaParam *param = FindParam(Token); param && !param->GetVal().isEmpty())
        return param->GetVal();
    return Token;
}

// TokenEnd is inclusive. In "(D+L)" a search from 0 gives 1..1 and one from 2 gives 3..3. When
// only separators are left the result is false and both outputs keep their old values.
bool TFormula::NextToken(const QString &Text, int Start, int &TokenStart, int &TokenEnd) const
{
    int pos = std::max(Start, 0);
    while (pos < Text.size() && IsFormulaSeparator(Text.at(pos)))
        ++pos;
    if (pos >= Text.size())
        return false;
    TokenStart = pos;
    while (pos < Text.size() && !IsFormulaSeparator(Text.at(pos)))
        ++pos;
    TokenEnd = pos - 1;
    return true;
}

// Works in a single pass over the stored text, so an inserted value is not searched for codes
// again. With D = 5, "(D+1)*2" becomes "(5+1)*2".
QString TFormula::BuildExpr() const
{
    const QString text = FFormulaStr;
    QString result;
    int pos = 0;
    int first = 0;
    int last = 0;
    while (NextToken(text, pos, first, last)) {
        result += text.mid(pos, first - pos);
        result += TokenValue(text.mid(first, last - first + 1));
        pos = last + 1;
    }
    // The separators after the last token, such as a closing bracket, are still to be copied.
    result += text.mid(pos);
    return result;
}

// Takes ownership on success. On -1 the caller still owns the item.
int TFormula::Add(TObject *Item)
{
    auto *param = dynamic_cast<TFormulaParam *>(Item);
    // A second entry for the same object would delete it twice.
    if (!param || IndexOf(param) >= 0)
        return -1;
    param->SetOwner(this);
    FParams.emplace_back(param);
    return int(FParams.size()) - 1;
}

// Index must name an existing position, so appending, even to an empty list, goes through Add. A
// refused item stays with the caller.
void TFormula::Insert(int Index, TObject *Item)
{
    auto *param = dynamic_cast<TFormulaParam *>(Item);
    if (!param || Index < 0 || Index >= Count() || IndexOf(param) >= 0)
        return;
    param->SetOwner(this);
    FParams.emplace(FParams.begin() + Index, param);
}

void TFormula::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FParams.erase(FParams.begin() + Index);
}

// Destroys the parameter and returns the position it had. For an item not in the list, Delete
// ignores the -1.
int TFormula::Remove(TObject *Item)
{
    const int index = IndexOf(Item);
    Delete(index);
    return index;
}

TObject *TFormula::Extract(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    // Released before the erase, which would otherwise delete the object the caller is about to
    // own.
    TFormulaParam *param = FParams[size_t(index)].release();
    FParams.erase(FParams.begin() + index);
    param->SetOwner(nullptr);
    return param;
}

// NewIndex is the final position: moving 0 to 2 in A, B, C gives B, C, A.
void TFormula::Move(int CurIndex, int NewIndex)
{
    if (CurIndex < 0 || CurIndex >= Count() || NewIndex < 0 || NewIndex >= Count() || CurIndex == NewIndex)
        return;
    std::unique_ptr<TFormulaParam> param = std::move(FParams[size_t(CurIndex)]);
    FParams.erase(FParams.begin() + CurIndex);
    FParams.insert(FParams.begin() + NewIndex, std::move(param));
}

void TFormula::Clear()
{
    FParams.clear();
}

int TFormula::Count() const
{
    return int(FParams.size());
}

int TFormula::IndexOf(const TObject *Item) const
{
    for (size_t i = 0; i < FParams.size(); ++i)
        if (FParams[i].get() == Item)
            return int(i);
    return -1;
}

TObject *TFormula::GetItem(int Index) const
{
    return Param(Index);
}

void TFormula::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}

TFormulaParam *TFormula::Param(int Index) const
{
    return Index >= 0 && Index < Count() ? FParams[size_t(Index)].get() : nullptr;
}

// When several parameters share a code, the first one wins.
TFormulaParam *TFormula::FindParam(const QString &Code) const
{
    for (const auto &param : FParams)
        if (SameText(param->GetCode(), Code))
            return param.get();
    return nullptr;
}

// The formula keeps ownership of the returned parameter.
TFormulaParam *TFormula::AddParam(const QString &Code, const QString &Name, const QString &DefVal)
{
    auto *param = new TFormulaParam;
    param->SetCode(Code);
    param->SetName(Name);
    param->SetDefVal(DefVal);
    Add(param);
    return param;
}

bool TFormula::CurrentFormulaID(TLibraryDataSet *DataSet, QVariant &ID)
{
    if (!DataSet || DataSet->IsEmpty() || DataSet->RecNo() < 0)
        return false;
    ID = DataSet->FieldByName(QStringLiteral("FormulaID"));
    return true;
}

void TFormula::LoadFromDataSet(TLibraryDataSet *DataSet)
{
    QVariant id;
    if (!CurrentFormulaID(DataSet, id))
        return;
    SetCode(DataSet->AsString(QStringLiteral("Code")));
    SetName(DataSet->AsString(QStringLiteral("FormulaName")));
    SetFormulaStr(DataSet->AsString(QStringLiteral("FormulaStr")));
    // Cleared before the query, so a failed read cannot leave the previous formula's parameters
    // under the new text.
    Clear();
    TLibraryRows rows;
    // A failing statement keeps what was read and says nothing: the dialog still works.
    ReadLibraryRows(DataSet->Database(),
                    QStringLiteral(R"(SELECT "Code", "ParamName", "DefVal" FROM "FormulaParam" WHERE "FormulaID" = ? ORDER BY "Sno")"),
                    {id}, rows, nullptr);
    const int code = rows.FieldIndex(QStringLiteral("Code"));
    const int name = rows.FieldIndex(QStringLiteral("ParamName"));
    const int defVal = rows.FieldIndex(QStringLiteral("DefVal"));
    for (const QVariantList &row : rows.Rows)
        AddParam(row.value(code).toString().trimmed(), row.value(name).toString(), row.value(defVal).toString());
}

// ---------------------------------------------------------------------------- repeated formula

TDuplicateFormula::TDuplicateFormula()
    : FCreator(std::make_unique<TQsItemCreator>())
{
    FCreator->SetItemClass(TQsItemClass::Of<TFormulaParam>());
    FCreator->SetOwner(this);
}

TDuplicateFormula::~TDuplicateFormula() = default;

// Makes one copy of the repeated part per filled-in value and joins the copies with the link
// operator. With the part "(L+2)", the link "+" and two parameters L of 3 and 4, the result is
// "(3+2)+(4+2)".
QString TDuplicateFormula::JoinedValue() const
{
    if (FDupePart.isEmpty())
        return QString();
    // The first parameter decides whether the part is expanded at all; if its code does not occur
    // there, the part is returned as written.
    const TFormulaParam *first = Param(0);
    if (!first || !FDupePart.contains(first->GetCode(), Qt::CaseInsensitive))
        return FDupePart;
    QStringList parts;
    for (int i = 0; i < Count(); ++i) {
        const TFormulaParam *param = Param(i);
        // Only the repeated parameter's values are repetitions: another parameter of the
        // formula (a diameter beside the lengths) has no place in the part.
        if (param->GetVal().isEmpty() || param->GetCode().isEmpty()
            || !FDupePart.contains(param->GetCode(), Qt::CaseInsensitive))
            continue;
        parts << QString(FDupePart).replace(param->GetCode(), param->GetVal(), Qt::CaseInsensitive);
    }
    // With no value entered yet, the expression keeps showing the part with its codes.
    return parts.isEmpty() ? FDupePart : parts.join(FLinkOper);
}

QString TDuplicateFormula::TokenValue(const QString &Token) const
{
    if (!FDupePart.isEmpty() && SameText(Token, FDupePart))
        return JoinedValue();
    return TFormula::TokenValue(Token);
}

bool TDuplicateFormula::NextToken(const QString &Text, int Start, int &TokenStart, int &TokenEnd) const
{
    int pos = std::max(Start, 0);
    while (pos < Text.size()) {
        // Tested before the separator check because the part may itself begin with or contain
        // separators. In "2*(L+1)" with the part "(L+1)", a search from 1 skips the asterisk and
        // returns 2..6 as one token.
        if (!FDupePart.isEmpty() && QStringView(Text).mid(pos).startsWith(FDupePart, Qt::CaseInsensitive)) {
            TokenStart = pos;
            TokenEnd = pos + int(FDupePart.size()) - 1;
            return true;
        }
        if (!IsFormulaSeparator(Text.at(pos)))
            break;
        ++pos;
    }
    return TFormula::NextToken(Text, pos, TokenStart, TokenEnd);
}

void TDuplicateFormula::LoadFromDataSet(TLibraryDataSet *DataSet)
{
    TFormula::LoadFromDataSet(DataSet);
    QVariant id;
    if (!CurrentFormulaID(DataSet, id))
        return;
    TLibraryRows rows;
    if (!ReadLibraryRows(DataSet->Database(),
                         QStringLiteral(R"(SELECT "DupePart", "LinkOper" FROM "DupeFormula" WHERE "FormulaID" = ?)"), {id},
                         rows, nullptr))
        return;
    // Without exactly one row the part and the link stay as they were. While the part is empty,
    // the formula behaves like a plain one.
    if (rows.Rows.size() != 1)
        return;
    FDupePart = rows.Rows.front().value(rows.FieldIndex(QStringLiteral("DupePart"))).toString().trimmed();
    FLinkOper = rows.Rows.front().value(rows.FieldIndex(QStringLiteral("LinkOper"))).toString().trimmed();
}

TObject *TDuplicateFormula::GetCreator()
{
    return FCreator.get();
}

void TDuplicateFormula::SetCreator(TObject *Creator)
{
    ICreatorSupport::SetCreator(Creator);
}

// Every type other than 2 gives a plain formula, so the result is never null.
std::unique_ptr<TFormula> CreateFormulaOfType(int FormulaType)
{
    if (FormulaType == 2)
        return std::make_unique<TDuplicateFormula>();
    return std::make_unique<TFormula>();
}
