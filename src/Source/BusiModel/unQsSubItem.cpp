#include "unQsSubItem.h"

#include "gloQsConst.h"
#include "unCharScan.h"
#include "unNumberText.h"
#include "unOptionList.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsError.h"
#include "unQsExprTransMaker.h"
#include "unQsCalcPool.h"
#include "unQsPrecisionlist.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"
#include "unQsSymbolTable.h"
#include "unQsWorkBook.h"
#include "unTextUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString &ForeignParentMessage()
{
    static const QString text = QStringLiteral("该参数父项不是自身,链接有问题，无法新增!");
    return text;
}

const QString &NotAnItemMessage()
{
    static const QString text = QStringLiteral("TQsSubSectionList的子项必须是TQnBaseItem或其派生类!");
    return text;
}

// The coefficient is kept to five decimals.
constexpr qint8 QuotietyDigits = -5;

bool IsAsciiDigit(QChar C)
{
    return C >= u'0' && C <= u'9';
}

QStringList RecordedLines()
{
    if (!GlobalEnhancedCalcObj)
        return {};
    const QStringList *recorded = GlobalEnhancedCalcObj->RecordedVars();
    return recorded ? *recorded : QStringList();
}

// The names of RecordedLines, as the calculator read them (no line to take apart).
QStringList RecordedNames()
{
    if (!GlobalEnhancedCalcObj)
        return {};
    const QStringList *names = GlobalEnhancedCalcObj->RecordedNames();
    return names ? *names : QStringList();
}

// The length of the number in front of the marker: the longest run of blanks, full stops,
// digits and exponent signs that ends at the end of Text. An "E" belongs to the run only
// right after a digit, so a name that ends in "E" stays whole.
qsizetype SameQuotaNumberLength(QStringView Text)
{
    qsizetype start = Text.size();
    while (start > 0) {
        const QChar c = Text.at(start - 1);
        if (c == u' ' || c == u'.' || IsAsciiDigit(c))
            --start;
        else if (c == u'E' && start >= 2 && IsAsciiDigit(Text.at(start - 2)))
            --start;
        else
            break;
    }
    return Text.size() - start;
}

// The value of a two-valued field that Value names (either text, in any case); Current
// for any other text.
template <class E>
E ValueByText(const QString &Value, QStringView TextA, E A, QStringView TextB, E B, E Current)
{
    if (SameText(Value, TextA))
        return A;
    if (SameText(Value, TextB))
        return B;
    return Current;
}

} // namespace

QString SameQuotaMarker(int Style)
{
    QString marker;
    ::SameQuotaMarker(Style, marker);
    return marker;
}

// ---- Creation ---------------------------------------------------------------------------

TQsSubItem::TQsSubItem() : TQsSubItem(true) {}

namespace {

// One text shared by the rows that keep the default.
const QString &DefaultCalcTypeText()
{
    static const QString text = DefaultCalcType.toString();
    return text;
}

} // namespace

TQsSubItem::TQsSubItem(bool WithCreator) : FCalcType(DefaultCalcTypeText()), FWithCreator(WithCreator)
{
    FExpr->SetIsVarList(true);
}

void TQsSubItem::AssignStoredExpression(const QString &Text)
{
    FCalcExpression = Text;
    // Asked at every calculation and notice; the text changes far less often. The word's
    // first character is sought first: a long expression seldom holds it at all.
    FHasSameQuota = false;
    const QStringView text(Text);
    for (qsizetype at = IndexOfAnyChar(text, 0, {SameQuotaWord.front().unicode()}); at >= 0 && !FHasSameQuota;
         at = IndexOfAnyChar(text, at + 1, {SameQuotaWord.front().unicode()}))
        FHasSameQuota = text.sliced(at).startsWith(SameQuotaWord);
}

// The characteristic list, the adjustment list and the creator row are made when first
// asked for: most rows of a large project never need them, and a hundred thousand rows
// should not carry three empty objects each.
TQsCharactorList *TQsSubItem::GetCharactorList() const
{
    if (!FCharactorList)
        FCharactorList = std::make_unique<TQsCharactorList>();
    return FCharactorList.get();
}

TQsQuotaAdjustList *TQsSubItem::GetQuotaAdjustList() const
{
    if (!FQuotaAdjusts)
        FQuotaAdjusts = std::make_unique<TQsQuotaAdjustList>();
    return FQuotaAdjusts.get();
}

TQsSubItem::~TQsSubItem()
{
    // Freed without the delete hooks (a section freeing its rows, a copy replacing them):
    // the symbol table, the symbol uses and the work book must not keep pointers to a row
    // that is gone.
    try {
        const TQsProject *project = GetProject();
        if (ProjectServices() && !(project && project->IsClosing())) {
            DetachFromProject();
            if (TQsWorkBook *book = FWorkBook.Get())
                book->UnlinkItem(this);
        }
    } catch (...) {
    }
    FWorkBook = nullptr;
    for (auto it = FSubSpecs.rbegin(); it != FSubSpecs.rend(); ++it)
        delete *it;
    FSubSpecs.clear();
}

// ---- Fields -----------------------------------------------------------------------------

QString TQsSubItem::GetNotation() const
{
    return HasSubSpecs() ? QString() : FNotation;
}

void TQsSubItem::SetQuotiety(const QString &Value)
{
    FQuotiety = Value;
    NotifySymbolChanged();
}

namespace {

// The name part of a "NAME=value" line.
QStringView LineName(const QString &Line)
{
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QStringView(Line) : QStringView(Line).left(eq);
}

// Whether two variable lists name the same variables in the same order (values aside).
bool SameNames(const QStringList &A, const QStringList &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (LineName(A[i]) != LineName(B[i]))
            return false;
    return true;
}

} // namespace

void TQsSubItem::SetNameValueList(const QStringList &Value)
{
    StoreNameValueList(Value, Value);
}

void TQsSubItem::StoreNameValueList(const QStringList &Lines, const QStringList &Names)
{
    // A recalculation usually reads the same variables with new values: the project's
    // uses then stay as they are.
    const bool sameNames = FUsesReported && SameNames(FNameValueList, Lines);
    FNameValueList = Lines;
    // A row that has told the project no uses yet has none to withdraw either (most rows
    // of a file that is read hold no variables).
    if (sameNames || (!FUsesReported && Lines.isEmpty()))
        return;
    if (IQsSymbolUses *uses = SymbolUses()) {
        uses->SetSymbolUses(this, Names);
        FUsesReported = true;
    }
}

// ---- Reading ----------------------------------------------------------------------------

QString TQsSubItem::GetCalcExpression()
{
    if (IsSummed())
        return BuildSummedExpression();
    return OwnCalcExpression();
}

TQsSubItem::TSameQuotaTexts TQsSubItem::OwnCalcTexts()
{
    if (!GetProject())
        return {};
    if (!IsListing() || FEditing)
        return {FCalcExpression, FCalcExpression};
    if (FCalcExpression.isEmpty()) {
        TQsSubItem *next = GetNextRow();
        if (next && next->IsQuota() && !next->GetItemName().isEmpty()) {
            const QString text = FloatToPlainStr(next->GetQuantity()) + SameQuotaMarker(GetRemarkBracketStyle());
            return {text, text};
        }
        return {};
    }
    // A marker holds the word: a text without it needs no search for one.
    if (!FHasSameQuota)
        return {FCalcExpression, FCalcExpression};
    return ApplySameQuotaMarkers(FCalcExpression);
}

TQsSubItem::TSameQuotaTexts TQsSubItem::ApplySameQuotaMarkers(const QString &Stored)
{
    const QString marker = SameQuotaMarker(GetRemarkBracketStyle());
    if (marker.isEmpty() || !Stored.contains(marker))
        return {Stored, Stored};

    // The number every marker stands for: the quota row below gives its quantity. With
    // no quota row below (a bill row, or nothing) the marker has nothing to take: the text
    // keeps the number typed, the calculation counts 0 and the row is in error, so that a
    // bill row parted from its quota row never passes for a good 0.
    QString shownNumber;
    QString calcNumber;
    bool keepShown = false;
    bool keepCalc = false;
    TSameQuotaTexts result;
    TQsSubItem *next = GetNextRow();
    if (next && next->IsQuota()) {
        const double quantity = next->GetQuantity();
        if (quantity >= 0)
            shownNumber = calcNumber = FloatToPlainStr(quantity);
        else
            keepShown = keepCalc = true;
    } else {
        keepShown = true;
        calcNumber = QStringLiteral("0");
        result.NothingToTake = true;
    }

    qsizetype start = 0;
    for (qsizetype at = Stored.indexOf(marker); at >= 0; at = Stored.indexOf(marker, start)) {
        const QStringView before = QStringView(Stored).mid(start, at - start);
        const qsizetype run = SameQuotaNumberLength(before);
        const QStringView head = before.left(before.size() - run);
        const QStringView number = before.right(run);
        result.Shown += head;
        result.Shown += keepShown ? number.toString() : shownNumber;
        result.Shown += marker;
        result.Calc += head;
        result.Calc += keepCalc ? number.toString() : calcNumber;
        result.Calc += marker;
        start = at + marker.size();
    }
    const QStringView rest = QStringView(Stored).mid(start);
    result.Shown = ExprSignsToAscii(result.Shown.append(rest));
    result.Calc = ExprSignsToAscii(result.Calc.append(rest));
    return result;
}

QString TQsSubItem::BracketNumberText(const QString &T)
{
    for (qsizetype i = 0; i + 1 < T.size(); ++i) {
        const QChar c = T.at(i);
        if (c == u'#')
            return T;
        if (!IsAsciiDigit(c) && c != u'.')
            return u'(' + T + u')';
    }
    return T;
}

QString TQsSubItem::BuildSummedExpression()
{
    QStringList parts;
    parts.reserve(qsizetype(FSubSpecs.size()));
    for (TQsSubSpec *spec : FSubSpecs)
        parts.append(BracketNumberText(FloatToPlainStr(spec->GetQuantity())));
    if (parts.isEmpty())
        return QString();
    const QString join = parts.join(u'+');
    double q = 0;
    if (!TryStrToFloat(FQuotiety, q) || !std::isfinite(q) || q < 0)
        return u'(' + join + QStringLiteral(")*(") + FQuotiety + u')';
    if (std::fabs(q - 1) < 1e-6)
        return join;
    return u'(' + join + QStringLiteral(")*") + FloatToPlainStr(GetQuotietyValue());
}

int TQsSubItem::QtyDigits()
{
    IQsPrecisionSource *source = RootPrecisionSource();
    const quint32 generation = TQsPrecisionList::RulesGeneration();
    if (FDigitsGeneration != generation || FDigitsSource != source) {
        FDigits = qint8(source ? source->GetDigits(this, QStringLiteral("Qty")) : QsNoDigitsRule);
        FDigitsSource = source;
        FDigitsGeneration = generation;
    }
    return FDigits;
}

double TQsSubItem::RoundedValue()
{
    const qint8 digits = qint8(QtyDigits());
    // The stored value stays as calculated: a change of the digits (unit, rules, project)
    // rounds it anew instead of rounding a rounded number again. A read of a value rounded
    // already costs no rounding (compared bit for bit, so every write of FValue counts).
    if (FRounded && FRoundedDigits == digits && std::memcmp(&FRoundedFrom, &FValue, sizeof FValue) == 0)
        return FRoundedValue;
    double rounded = 0;
    if (!TryRoundByDigits(digits, FValue, rounded)) {
        FCalcError = ceNAN;
        FValue = 0;
        rounded = 0;
    }
    FRoundedFrom = FValue;
    FRoundedValue = rounded;
    FRoundedDigits = digits;
    FRounded = true;
    return rounded;
}

void TQsSubItem::PrecisionInputChanged()
{
    ForgetQtyDigits();
    // The rows that read the quantity through the symbol took the old rounding; the row
    // itself calculates again, so that every path that changes a field of the rules (the
    // grid, the property panel, a paste, an import) shows the new rounding at once.
    if (IQsProjectServices *services = ProjectServices(); services && !services->IsLoading())
        NotifySymbolChanged();
}

double TQsSubItem::GetQuantity()
{
    if (IsSummed())
        SumSubSpecs();
    return RoundedValue();
}

QString TQsSubItem::GetIndexCode() const
{
    // A report reads the code of every row in turn: a row of a sub-section finds its place
    // from the one it last had, never by a scan of a long section.
    int index = -1;
    if (const TQsSubSection *section = GetSubSection())
        index = RowIndex(section);
    else if (const auto *list = dynamic_cast<const IList *>(GetOwner()))
        index = list->IndexOf(this);
    return index < 0 ? QString() : QString::number(index + 1);
}

QString TQsSubItem::GetImpType() const
{
    return (FImpType == itListing ? ImpTypeListing : ImpTypeQuota).toString();
}

void TQsSubItem::SetImpType(const QString &Value)
{
    FImpType = ValueByText(Value, ImpTypeListing, itListing, ImpTypeQuota, itQuota, FImpType);
    ListingCodeChanged();
}

void TQsSubItem::SetQuotaSpec(const QString &Value)
{
    FQuotaSpec = Value;
}

QString TQsSubItem::GetQuotaSpec() const
{
    return FQuotaSpec;
}

QString TQsSubItem::GetCalcType() const
{
    return FCalcType;
}

QString TQsSubItem::GetListingCode() const
{
    const TQsSubSection *section = GetSubSection();
    if (!section)
        return QString();
    auto *self = const_cast<TQsSubItem *>(this);
    int number = -1;
    if (IsListing())
        number = section->GetListingNumber(self);
    else if (section->HasNoListing())
        number = RowIndex(section) + 1;
    else
        number = section->GetQuotaNumber(self, GetPrevListing());
    if (number <= 0)
        return QString();
    const QString text = QString::number(number);
    return IsListing() ? text : u'(' + text + u')';
}

void TQsSubItem::SetListingCode(const QString &Value)
{
    Q_UNUSED(Value);
}

QString TQsSubItem::GetSumMode() const
{
    return (FSumMode == smIndependent ? SumModeIndependent : SumModeSummed).toString();
}

void TQsSubItem::SetSumMode(const QString &Value)
{
    StoreSumMode(Value);
    NotifyChange(this, ndUp);
    NotifySymbolChanged();
}

void TQsSubItem::StoreSumMode(const QString &Value)
{
    FSumMode = ValueByText(Value, SumModeSummed, smSummed, SumModeIndependent, smIndependent, FSumMode);
}

QString TQsSubItem::TransCalcExpression()
{
    return ExprSignsToDisplay(GetCalcExpression());
}

TQsCalcError TQsSubItem::CalcError()
{
    if (!IsSummed())
        return FCalcError;
    FCalcError = ceCorrect;
    for (TQsSubSpec *spec : FSubSpecs) {
        const TQsCalcError error = spec->CalcError();
        if (error != ceCorrect) {
            FCalcError = error;
            break;
        }
    }
    double value = 0;
    if (!EvalQuotiety(value, nullptr))
        FCalcError = ceExprError;
    return FCalcError;
}

QString TQsSubItem::Differential()
{
    const double difference = RoundedValue() - StrToFloat(FPreQuantity);
    double rounded = difference;
    if (!TryRoundByDigits(qint8(QtyDigits()), difference, rounded))
        return FloatToStr(difference);
    return FloatToStr(rounded);
}

void TQsSubItem::SetCalcExpression(const QString &Text)
{
    if (IsSummed())
        return;
    const QString ascii = ExprSignsToAscii(Text);
    if (ascii == FCalcExpression && FExpr->GetText() == ascii)
        return;
    StoreCalcExpression(ascii);
    NotifySymbolChanged();
}

void TQsSubItem::StoreCalcExpression(const QString &Text)
{
    const QString ascii = ExprSignsToAscii(Text);
    const bool changed = ascii != FCalcExpression;
    AssignStoredExpression(ascii);
    FExpr->SetText(ascii);
    if (changed)
        FCalced = false;
}

// ---- Rows around the item ---------------------------------------------------------------

QString TQsSubItem::GetListNo() const
{
    if (FItemCode.size() <= FCompCode.size())
        return QString();
    return FItemCode.left(FItemCode.size() - FCompCode.size());
}

QString TQsSubItem::GetQuotaText() const
{
    if (FItemCode.isEmpty())
        return FItemName;
    return FItemCode + u'|' + FItemName;
}

QString TQsSubItem::GetQuotaTail() const
{
    const qsizetype bar = FQuota.indexOf(u'|');
    return bar < 0 ? FQuota : FQuota.mid(bar + 1);
}

TQsSubSection *TQsSubItem::GetSubSection() const
{
    TQsBaseItem *owner = OwnerItem();
    return owner && owner->metaObject()->inherits(&TQsSubSection::staticMetaObject)
               ? static_cast<TQsSubSection *>(owner)
               : nullptr;
}

bool TQsSubItem::IsHeldBy(const TQsSubSection *Section) const
{
    // AfterInsert gives every row a list takes its position, so a row without one was
    // never held.
    return FRowIndexHint >= 0 && Section && RowIndex(Section) >= 0;
}

void TQsSubItem::ListingCodeChanged() const
{
    if (const TQsSubSection *section = GetSubSection())
        section->ListingRowChanged(this);
}

TQsSubItem *TQsSubItem::GetNextRow() const
{
    const TQsSubSection *section = GetSubSection();
    const int index = RowIndex(section);
    return index < 0 ? nullptr : section->Row(index + 1);
}

int TQsSubItem::RowIndex(const TQsSubSection *Section) const
{
    if (!Section)
        return -1;
    if (Section->Row(FRowIndexHint) != this)
        FRowIndexHint = Section->IndexNear(this, FRowIndexHint);
    return FRowIndexHint;
}

TQsSubItem *TQsSubItem::GetPrevListing() const
{
    const TQsSubSection *section = GetSubSection();
    if (!section)
        return nullptr;
    for (int i = RowIndex(section) - 1; i >= 0; --i) {
        TQsSubItem *row = section->Row(i);
        if (row && row->IsListing())
            return row;
    }
    return nullptr;
}

TQsProject *TQsSubItem::GetProject() const
{
    return RootProject();
}

int TQsSubItem::GetRemarkBracketStyle() const
{
    const TQsProject *project = GetProject();
    return project ? project->GetRemarkBracketStyle() : int(rbsSquare);
}

QString TQsSubItem::JoinCharactorLines(const QString &Separator) const
{
    const bool forList = Separator == QStringLiteral(";");
    QStringList lines;
    if (!FCharactorList)
        return QString();
    for (const QString &line : FCharactorList->ChaNameStrList()) {
        if (forList) {
            const qsizetype dot = line.indexOf(u'.');
            QString text = dot < 0 ? line : line.mid(dot + 1);
            lines.append(text.replace(u':', u'='));
        } else {
            lines.append(QStringLiteral("  ") + line);
        }
    }
    return lines.join(Separator);
}

QString TQsSubItem::GetQuotaSpecNo() const
{
    if (!GlobalOptionList)
        return QString();
    const TOption *option = GlobalOptionList->FindOption(QuotaSpecNoOption.toString());
    if (!option || option->IndexOfCode(FQuotaSpec) < 0)
        return QString();
    return option->TextOf(FQuotaSpec);
}

// ---- Writing ----------------------------------------------------------------------------

void TQsSubItem::SetWorkBook(TObject *Book)
{
    if (auto *book = dynamic_cast<TQsWorkBook *>(Book))
        FWorkBook = book;
}

TQsWorkBook *TQsSubItem::GetWorkBook() const
{
    return FWorkBook.Get();
}

void TQsSubItem::SplitQuotaText()
{
    FItemCode.clear();
    FItemName.clear();
    const qsizetype bar = FQuota.indexOf(u'|');
    if (bar < 0) {
        FItemName = FQuota;
    } else {
        FItemCode = FQuota.left(bar);
        FItemName = FQuota.mid(bar + 1);
    }
    ListingCodeChanged();
}

void TQsSubItem::LoadCharactorsFromDB()
{
    if (IsListing())
        LoadListingCharacters(GetListNo(), GetCharactorList());
}

void TQsSubItem::SetSymbol(const QString &Value)
{
    NotifySymbolChanged();
    IQsProjectServices *services = ProjectServices();
    if (services)
        services->UnregisterSymbol(this);
    FSymbol = Value;
    if (services)
        services->RegisterSymbol(this);
    NotifyChange(this, ndUp);
    NotifySymbolChanged();
}

// ---- Copies -----------------------------------------------------------------------------

void TQsSubItem::AssignFields(const TQsSubItem *Source)
{
    if (!Source || Source == this)
        return;
    auto *source = const_cast<TQsSubItem *>(Source);
    TQsBaseItem::Assign(Source);
    FSection = Source->FSection;
    FQuota = Source->FQuota;
    FItemCode = Source->FItemCode;
    FItemName = Source->FItemName;
    FValue = Source->FValue;
    FPreQuantity = Source->FPreQuantity;
    AssignStoredExpression(Source->FCalcExpression);
    FExpr->SetText(FCalcExpression);
    FSumMode = Source->FSumMode;
    FIsCSXM = Source->FIsCSXM;
    FNotation = Source->FNotation;
    FUnits = Source->FUnits;
    ForgetQtyDigits();
    FExprDone = Source->FExprDone;
    FCalcError = source->CalcError();
    FQuotaSpec = Source->GetQuotaSpec();
    FImpType = Source->FImpType;
    ListingCodeChanged();
    if (Source->FCharactorList)
        GetCharactorList()->Assign(Source->FCharactorList.get());
    else
        FCharactorList.reset();
    FQuotiety = Source->FQuotiety;
    FCalcType = Source->GetCalcType();
    FHasSetListingQuota = Source->FHasSetListingQuota;
    // The copy has not been calculated in its own place.
    FCalced = false;
}

void TQsSubItem::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsSubItem *>(Source);
    if (!source || source == this)
        return;
    AssignFields(source);
    Clear();
    for (TQsSubSpec *from : source->FSubSpecs) {
        auto *spec = new TQsSubSpec();
        spec->SetOwner(this);
        FSubSpecs.push_back(spec);
        spec->Assign(from);
    }
}

void TQsSubItem::KeepSymbolsOf(const TQsSubItem &Source)
{
    FSymbol = Source.FSymbol;
    for (size_t i = 0; i < FSubSpecs.size() && i < Source.FSubSpecs.size(); ++i)
        static_cast<TQsSubItem *>(FSubSpecs[i])->FSymbol = static_cast<const TQsSubItem *>(Source.FSubSpecs[i])->FSymbol;
}

QStringList TQsSubItem::TakeSymbolsOf(const TQsSubItem &Clone)
{
    // A name already defined where the row went (another project naming its areas alike, a
    // row given the name while the cut waited) stays with the row that has it, as when it is
    // typed: the pasted row then defines nothing, as a copy.
    const TQsProject *project = GetProject();
    const TQsSymbolTable *table = project ? project->GetSymbolTable() : nullptr;
    QStringList taken;
    const auto take = [table, &taken](auto *Row, const QString &Symbol) {
        if (Symbol.isEmpty())
            return;
        if (table && table->FindBySymbol(Symbol))
            taken << Symbol;
        else
            Row->SetSymbol(Symbol);
    };
    take(this, Clone.FSymbol);
    for (size_t i = 0; i < FSubSpecs.size() && i < Clone.FSubSpecs.size(); ++i)
        take(FSubSpecs[i], static_cast<const TQsSubItem *>(Clone.FSubSpecs[i])->FSymbol);
    return taken;
}

bool TQsSubItem::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsSubItem *>(Other);
    if (!other || other->GetIDValue() != GetIDValue() || other->FSubSpecs.size() != FSubSpecs.size())
        return false;
    for (size_t i = 0; i < FSubSpecs.size(); ++i)
        if (!FSubSpecs[i]->Equals(other->FSubSpecs[i]))
            return false;
    return true;
}

void TQsSubItem::EnsureID()
{
    TQsBaseItem::EnsureID();
    for (TQsSubSpec *spec : FSubSpecs)
        spec->EnsureID();
}

// ---- Sub-specs --------------------------------------------------------------------------

int TQsSubItem::Add(TObject *Item)
{
    auto *spec = dynamic_cast<TQsSubSpec *>(Item);
    if (!spec)
        return -1;
    if (spec->GetOwner() != this)
        throw EQsError(ForeignParentMessage());
    const int index = Count();
    spec->CheckInsertSender(this, index);
    FSubSpecs.push_back(spec);
    spec->AfterInsert(this, index);
    return index;
}

void TQsSubItem::Insert(int Index, TObject *Item)
{
    auto *spec = dynamic_cast<TQsSubSpec *>(Item);
    if (!spec)
        return;
    if (spec->GetOwner() != this)
        throw EQsError(ForeignParentMessage());
    if (Index < 0 || Index > Count())
        Index = Count();
    spec->CheckInsertSender(this, Index);
    FSubSpecs.insert(FSubSpecs.begin() + Index, spec);
    spec->AfterInsert(this, Index);
}

void TQsSubItem::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TQsSubSpec *spec = FSubSpecs[size_t(Index)];
    spec->CheckDeleteSender(this);
    FSubSpecs.erase(std::find(FSubSpecs.begin(), FSubSpecs.end(), spec));
    delete spec;
}

int TQsSubItem::Remove(TObject *Item)
{
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(NotAnItemMessage());
    const int index = IndexOf(Item);
    if (index < 0)
        return -1;
    Delete(index);
    return index;
}

TObject *TQsSubItem::Extract(TObject *Item)
{
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(NotAnItemMessage());
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    TQsSubSpec *spec = FSubSpecs[size_t(index)];
    spec->CheckDeleteSender(this);
    FSubSpecs.erase(std::find(FSubSpecs.begin(), FSubSpecs.end(), spec));
    return spec;
}

void TQsSubItem::Move(int CurIndex, int NewIndex)
{
    const int count = Count();
    if (CurIndex < 0 || CurIndex >= count || NewIndex < 0 || NewIndex >= count || CurIndex == NewIndex)
        return;
    TQsSubSpec *spec = FSubSpecs[size_t(CurIndex)];
    FSubSpecs.erase(FSubSpecs.begin() + CurIndex);
    FSubSpecs.insert(FSubSpecs.begin() + NewIndex, spec);
}

void TQsSubItem::Clear()
{
    while (!FSubSpecs.empty())
        Delete(Count() - 1);
}

int TQsSubItem::Count() const
{
    return int(FSubSpecs.size());
}

int TQsSubItem::IndexOf(const TObject *Item) const
{
    const auto it = std::find(FSubSpecs.begin(), FSubSpecs.end(), Item);
    return it == FSubSpecs.end() ? -1 : int(it - FSubSpecs.begin());
}

TObject *TQsSubItem::GetItem(int Index) const
{
    return SubSpec(Index);
}

TQsSubSpec *TQsSubItem::SubSpec(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FSubSpecs[size_t(Index)];
}

void TQsSubItem::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}

// ---- Creator row ------------------------------------------------------------------------

TObject *TQsSubItem::GetCreator()
{
    if (!FCreator && FWithCreator) {
        FCreator = std::make_unique<TQsItemCreator>();
        FCreator->SetItemClass(TQsItemClass::Of<TQsSubSpec>());
        FCreator->SetOwner(this);
    }
    return FCreator.get();
}

void TQsSubItem::SetCreator(TObject *Creator)
{
    ICreatorSupport::SetCreator(Creator);
}

// ---- Tree hooks -------------------------------------------------------------------------

void TQsSubItem::AfterInsert(TObject *Sender, int Index)
{
    TQsBaseItem::AfterInsert(Sender, Index);
    FRowIndexHint = Index;
    ReattachToProject();
    RoundingPlaceChanged();
    NotifyObservers();
}

void TQsSubItem::RoundingPlaceChanged()
{
    IQsProjectServices *services = ProjectServices();
    if (!services || services->IsLoading())
        return;
    // Only a row whose digits differ where it stands now (another project's rules) has a
    // quantity its readers have not seen.
    auto moved = [](TQsSubItem *Row) { return Row->FRounded && Row->QtyDigits() != Row->FRoundedDigits; };
    bool changed = moved(this);
    for (TQsSubSpec *spec : FSubSpecs)
        if (moved(spec)) {
            spec->NotifySymbolChanged();
            changed = true;
        }
    if (changed)
        NotifySymbolChanged();
}

void TQsSubItem::CheckDeleteSender(TObject *Sender)
{
    TQsBaseItem::CheckDeleteSender(Sender);
    if (TQsWorkBook *book = FWorkBook.Get()) {
        FWorkBook = nullptr;
        book->UnlinkItem(this);
    }
    if (ProjectServices())
        DetachFromProject();
    NotifySymbolChanged();
}

IQsSymbolUses *TQsSubItem::SymbolUses() const
{
    return GetOwner() ? RootSymbolUses() : nullptr;
}

IQsProjectServices *TQsSubItem::ProjectServices() const
{
    return GetOwner() ? RootProjectServices() : nullptr;
}

IScript *TQsSubItem::RootScript() const
{
    if (TQsProject *project = RootProject())
        return project;
    TObject *root = RootObject();
    return root == this ? nullptr : dynamic_cast<IScript *>(root);
}

void TQsSubItem::ReattachToProject()
{
    IQsProjectServices *services = ProjectServices();
    if (!services)
        return;
    IQsSymbolUses *uses = SymbolUses();
    // While a file is read the symbol table comes from the file itself, and a row read from
    // it has told this project its uses already.
    const bool loading = services->IsLoading();
    auto attach = [&](TQsSubItem *Row) {
        if (!loading && !Row->FSymbol.isEmpty())
            services->RegisterSymbol(Row);
        if (uses && !Row->FNameValueList.isEmpty() && !(loading && Row->FUsesReported)) {
            uses->SetSymbolUses(Row, Row->FNameValueList);
            Row->FUsesReported = true;
        }
    };
    attach(this);
    for (TQsSubSpec *spec : FSubSpecs)
        attach(spec);
}

void TQsSubItem::DetachFromProject()
{
    IQsProjectServices *services = ProjectServices();
    if (!services)
        return;
    IQsSymbolUses *uses = SymbolUses();
    TQsProject *project = GetProject();
    TQsCalcPool *pool = project ? project->GetCalcPool() : nullptr;
    auto detach = [&](TQsSubItem *Row) {
        if (!Row->FSymbol.isEmpty())
            services->UnregisterSymbol(Row);
        if (uses)
            uses->ForgetSymbolUses(Row);
        Row->FUsesReported = false;
        // A row that waited outside the project's own calculation may still be listed.
        while (pool && pool->Contains(Row))
            pool->Remove(Row);
    };
    for (TQsSubSpec *spec : FSubSpecs)
        detach(spec);
    detach(this);
}

// ---- Calculation and notices ------------------------------------------------------------

bool TQsSubItem::NeedsRowBelow()
{
    // A summing row reads no expression of its own; one in independent mode does.
    if (IsSummed())
        return false;
    if (FHasSameQuota)
        return true;
    // An empty bill expression takes the number of a named quota row below.
    if (!FCalcExpression.isEmpty() || !IsListing() || FEditing)
        return false;
    const TQsSubItem *next = GetNextRow();
    return next && next->IsQuota() && !next->GetItemName().isEmpty();
}

int TQsSubItem::Calculate()
{
    if (FCalced || !ProjectServices())
        return 1;
    if (NeedsRowBelow())
        CalculateRowsBelow();
    return CalculateOwn();
}

void TQsSubItem::CalculateRowsBelow()
{
    TQsSubSection *section = GetSubSection();
    if (!section)
        return;
    std::vector<TQsSubItem *> run;
    for (int i = RowIndex(section) + 1;; ++i) {
        TQsSubItem *row = section->Row(i);
        if (!row || row->FCalced)
            break;
        run.push_back(row);
        if (!row->NeedsRowBelow())
            break;
    }
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        TQsSubItem *row = *it;
        // The row at the bottom needs nothing below it: its own Calculate (a sub-spec's
        // is another); the rows above find theirs already done.
        if (row->NeedsRowBelow())
            row->CalculateOwn();
        else
            row->Calculate();
    }
}

int TQsSubItem::CalculateOwn()
{
    if (FCalced)
        return 1;
    IQsProjectServices *services = ProjectServices();
    if (!services)
        return 1;

    bool ready = true;
    int result = 1;
    for (TQsSubSpec *spec : FSubSpecs) {
        result = spec->Calculate();
        if (!spec->GetCalculated())
            ready = false;
    }
    if (FSumMode == smIndependent || !HasSubSpecs()) {
        const TSameQuotaTexts texts = OwnCalcTexts();
        if (texts.Shown != FCalcExpression) {
            StoreCalcExpression(texts.Shown);
            NotifyChange(this, ndUp);
            if (!services->IsLoading())
                services->SetModified(true);
        }
        // A marker waits for the row below, whether it was typed or an empty bill row
        // has just taken it: the text stored and saved gives the same result when it is
        // read again. Nothing below counts 0 and needs no waiting.
        if (FHasSameQuota) {
            const TQsSubItem *next = GetNextRow();
            if (next && !next->GetCalculated())
                ready = false;
        }
        FExpr->SetText(texts.Calc);
        FExpr->SetRemarkType(quint8(GetRemarkBracketStyle()));
        FExpr->Calculate(this);
        TakeEvaluation(ready && FExpr->GetCalculated());
        if (texts.NothingToTake && FCalcError == ceCorrect)
            FCalcError = ceExprError;
        result = 0;
    } else if (ready) {
        double quotiety = 0;
        QStringList recorded;
        if (EvalQuotiety(quotiety, &recorded)) {
            SumSubSpecs();
            FCalced = true;
            SetNameValueList(recorded);
            PoolWaitingUsers();
        } else {
            ReportFailedUses(recorded);
        }
    }

    if (!FCalced)
        services->AddToCalcPool(this);
    return result;
}

void TQsSubItem::ReportFailedUses(const QStringList &Recorded)
{
    // The NameValueList keeps the last successful evaluation; the project hears of the
    // names this one waited for, so that the row calculates again once they change (a
    // circle broken, a symbol defined) even when its own section counts as calculated.
    if (IQsSymbolUses *uses = SymbolUses()) {
        uses->SetSymbolWaits(this, FNameValueList + Recorded);
        FUsesReported = false;
    }
}

void TQsSubItem::PoolWaitingUsers()
{
    if (FSymbol.isEmpty())
        return;
    TQsProject *project = GetProject();
    if (!project)
        return;
    // A row that failed on this symbol earlier may sit in a section that counts as
    // calculated; the pool takes it up again within this calculation.
    const TQsSymbolUseIndex &uses = project->GetSymbolUses();
    if (uses.WaitingCount() == 0)
        return;
    uses.ForEachUser(FSymbol, [project](const TQsSymbolUseIndex::TUser &User) {
        if (User.Waiting && User.Calculable() && !User.Calculable()->GetCalculated())
            project->AddToCalcPool(User.Object);
    });
}

void TQsSubItem::TakeEvaluation(bool Done)
{
    FCalcError = FExpr->GetCalcError();
    FExprDone = Done;
    if (Done) {
        FCalced = true;
        StoreNameValueList(RecordedLines(), RecordedNames());
        PoolWaitingUsers();
    } else {
        FCalcError = ceExprError;
        ReportFailedUses(RecordedLines());
    }
    FValue = FExpr->GetValue();
    if (!std::isfinite(FValue)) {
        FValue = 0;
        FCalcError = ceNAN;
    }
}

bool TQsSubItem::EvalQuotiety(double &Value, QStringList *Recorded)
{
    Value = 0;
    if (FInQuotiety) {
        FQuotietyCycle = true;
        return false;
    }
    if (!GlobalEnhancedCalcObj)
        return false;
    FInQuotiety = true;
    FQuotietyCycle = false;
    double raw = 0;
    const int result = GlobalEnhancedCalcObj->Calc(this, FQuotiety, raw);
    const bool missingName = GlobalEnhancedCalcObj->HasErrField();
    if (Recorded)
        *Recorded = RecordedLines();
    FInQuotiety = false;
    double rounded = 0;
    if (result != 0 || missingName || FQuotietyCycle || !TryRoundByDigits(QuotietyDigits, raw, rounded))
        return false;
    Value = rounded;
    return true;
}

double TQsSubItem::GetQuotietyValue()
{
    double value = 0;
    if (!EvalQuotiety(value, nullptr))
        FCalcError = ceExprError;
    return value;
}

void TQsSubItem::SumSubSpecs()
{
    double sum = 0;
    for (TQsSubSpec *spec : FSubSpecs)
        sum += spec->GetQuantity();
    FValue = GetQuotietyValue() * sum;
}

void TQsSubItem::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    if (Direction == ndUp) {
        if (auto *owner = OwnerItem() ? OwnerItem()->AsChangeNotify() : dynamic_cast<IQsChangeNotify *>(GetOwner()))
            owner->NotifyChange(this, ndUp);
    } else if (Direction == ndDown) {
        for (TQsSubSpec *spec : FSubSpecs)
            spec->NotifyChange(this, ndDown);
    }
    FCalced = false;
}

void TQsSubItem::SymbolChanged(const QString &Symbol)
{
    if (FCalced && DependsOnVariables()) {
        FCalced = false;
        NotifySymbolChanged();
    }
    for (TQsSubSpec *spec : FSubSpecs) {
        spec->SymbolChanged(Symbol);
        if (!spec->GetCalculated())
            FCalced = false;
    }
}

void TQsSubItem::NotifySymbolChanged()
{
    IQsProjectServices *services = ProjectServices();
    if (!services)
        return;
    // The section hears of the change in either case: the project tells only the rows
    // that read the symbol, so nothing else would send this row's section to calculate.
    NotifyChange(this, ndUp);
    if (!FSymbol.isEmpty())
        services->InvalidateCalculation(FSymbol);
    NotifySameQuotaListing();
}

void TQsSubItem::NotifyPasted()
{
    // The bill row right above, which may take its number from the row below it, hears of
    // the new row from the sub-section's insertion, not from here.
    NotifyChange(this, ndDown);
    NotifyChange(this, ndUp);
    IQsProjectServices *services = ProjectServices();
    if (!services)
        return;
    // A symbol the paste gave the row (the copy itself carries none) may be one that rows
    // wait on; one that another row defined first leaves that definition in force, and its
    // users are only calculated once more for nothing.
    auto invalidate = [services](const TQsSubItem *Row) {
        if (!Row->FSymbol.isEmpty())
            services->InvalidateCalculation(Row->FSymbol);
    };
    invalidate(this);
    for (const TQsSubSpec *spec : FSubSpecs)
        invalidate(spec);
}

void NotifyPastedRows(const QList<TQsSubItem *> &Rows)
{
    QList<TQsSubItem *> owners;
    for (TQsSubItem *row : Rows) {
        if (!row)
            continue;
        row->NotifyPasted();
        if (const auto *spec = dynamic_cast<const TQsSubSpec *>(row))
            if (TQsSubItem *owner = spec->OwnerItem(); owner && !owners.contains(owner))
                owners.append(owner);
    }
    // An item in summed mode takes its quantity from its sub-specs.
    for (TQsSubItem *owner : std::as_const(owners))
        owner->NotifySymbolChanged();
}

void TQsSubItem::NotifySameQuotaListing()
{
    if (!IsQuota())
        return;
    // Only the row right above can take its number from this one: a bill row further up
    // takes it from the row right below itself.
    TQsSubSection *section = GetSubSection();
    const int index = RowIndex(section);
    TQsSubItem *listing = index > 0 ? section->Row(index - 1) : nullptr;
    if (!listing || !listing->IsListing() || !listing->NeedsRowBelow())
        return;
    listing->NotifyChange(this, ndDown);
    if (!listing->FSymbol.isEmpty())
        if (IQsProjectServices *services = ProjectServices())
            services->InvalidateCalculation(listing->FSymbol);
}

void TQsSubItem::NotifyObservers()
{
    if (!IsListing())
        return;
    IQsProjectServices *services = ProjectServices();
    if (services && !services->IsLoading())
        services->NotifyObservers();
}

bool TQsSubItem::DependsOnVariables() const
{
    return !FNameValueList.isEmpty() || FHasSameQuota;
}

// ---- IScript ----------------------------------------------------------------------------

bool TQsSubItem::GetValue(const QString &Name, double &Value)
{
    IScript *script = RootScript();
    return script ? script->GetValue(Name, Value) : false;
}

IScript *TQsSubItem::GetSubScript(const QString &Name)
{
    if (Name == FSymbol)
        return this;
    return RootScript();
}

// ---- IQsExprTransHandler ----------------------------------------------------------------

void TQsSubItem::TranslateRef(const QString &RefName, quint8 Kind, QString &Text, int Mode)
{
    Q_UNUSED(Mode);
    Text = RefName;
    if (Kind != QsColumnRefKind)
        return;
    TQsProject *project = GetProject();
    if (!project)
        return;
    double value = 0;
    TQsSymbolTable *table = project->GetSymbolTable();
    Text = table && table->GetValue(RefName, value) ? FloatToStr(value) : QString();
}

// ---- Rows of a bill -----------------------------------------------------------------------

void CollectQuotaItemsOfListing(TQsSubItem *Item, QList<TQsSubItem *> &List)
{
    if (!Item || !Item->IsListing())
        return;
    auto addSubSpecs = [&List](TQsSubItem *Row) {
        for (int i = 0; i < Row->Count(); ++i) {
            TQsSubSpec *spec = Row->SubSpec(i);
            if (spec->GetImpType() == ImpTypeQuota && !spec->GetItemName().isEmpty())
                List.append(spec);
        }
    };
    addSubSpecs(Item);
    TQsSubSection *section = Item->GetSubSection();
    if (!section)
        return;
    for (int i = section->IndexOf(Item) + 1; i < section->Count(); ++i) {
        TQsSubItem *row = section->Row(i);
        if (!row || row->IsListing())
            break;
        if (!row->GetItemName().isEmpty())
            List.append(row);
        addSubSpecs(row);
    }
}
