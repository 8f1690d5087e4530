#include "unQsProject.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unQsError.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// The reserved names compare in the symbol table's form: ASCII letters in any case, every
// other character exactly.
bool SameAsciiName(const QString &Name, QStringView Reserved)
{
    return TQsSymbolTable::SymbolKey(Name) == TQsSymbolTable::SymbolKey(Reserved.toString());
}

constexpr QStringView kDesignElevation = u"swsjdpbg";
constexpr QStringView kNaturalElevation = u"zrdpbg";
constexpr QStringView kProjectScope = u"xm";
constexpr QStringView kProjectScopeChinese = u"项目";

// Windows-era files of the program are in the ANSI code page; newer ones may be UTF-8.
QString DecodeTextFile(const QByteArray &Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text;
    return FromGbk(Bytes);
}

} // namespace

TQsProject::TQsProject()
    : FFileVersion(FileFormatVersion.toString()),
      FPrjPrintZeroItem(QStringLiteral("是")),
      FCostPattern(QStringLiteral("清单"))
{
    TQsProject::InitID();
    // The owned parts take their IDs from the project as they are attached, in this
    // order: survey, sub-section list (once there is one), work-book list, symbol table.
    AttachPart(FPrjSurvey);
    AttachPart(FWorkBookList);
    AttachPart(FSymbolTable);
    FPrecList = std::make_unique<TQsPrecisionList>();
    FCalcBookColWidth = std::make_unique<TQsCalcBookColWidth>();
    FCalcBookSummaryColWidth = std::make_unique<TQsCalcBookSummaryColWidth>();
    FCalcPool = std::make_unique<TQsCalcPool>();
}

template <class T>
T *TQsProject::AttachPart(std::unique_ptr<T> &Slot)
{
    Slot = std::make_unique<T>();
    Slot->SetOwner(this);
    return Slot.get();
}

TQsProject::~TQsProject()
{
    // Whatever a part raises on its way out must not keep the others from being freed.
    auto release = [](auto &Slot) {
        try {
            Slot.reset();
        } catch (...) {
        }
    };
    release(FPrjSurvey);
    release(FSubSectionList);
    release(FWorkBookList);
    release(FCalcBookColWidth);
    release(FCalcBookSummaryColWidth);
    release(FPrecList);
    FDefStatNotes.clear();
    FConcreteQuotas.clear();
    release(FCalcPool);
    DetachAllObservers();
    release(FSymbolTable);
}

void TQsProject::InitID()
{
    SetID(FIDGenerator.NextID());
}

void TQsProject::SetModified(bool Value)
{
    FModified = Value;
    if (OnCheckDirty)
        OnCheckDirty(Value);
}

int TQsProject::AddToCalcPool(TObject *Item)
{
    return FCalcPool ? FCalcPool->AddUnique(Item) : -1;
}

void TQsProject::InvalidateCalculation(const QString &Symbol)
{
    FCalculated = false;
    if (auto *sections = dynamic_cast<IQsSymbolChangeNotify *>(FSubSectionList.get()))
        sections->SymbolChanged(Symbol);
}

void TQsProject::NotifyObservers()
{
    // A window may detach itself while it refreshes: walk a copy, and skip a window that
    // has gone from the list meanwhile.
    const QList<IQsFrmObserver *> observers = FObservers;
    for (IQsFrmObserver *observer : observers)
        if (FObservers.contains(observer))
            observer->Refresh();
}

int TQsProject::RegisterSymbol(TObject *Item)
{
    return FSymbolTable ? FSymbolTable->RegisterItem(Item) : -1;
}

int TQsProject::UnregisterSymbol(TObject *Item)
{
    return FSymbolTable ? FSymbolTable->UnregisterItem(Item) : -1;
}

quint32 TQsProject::NewID()
{
    return FIDGenerator.NextID();
}

void TQsProject::NoteUsedID(quint32 ID)
{
    FIDGenerator.NoteUsedID(ID);
}

int TQsProject::GetDigits(TObject *Item, const QString &FieldName)
{
    return FPrecList ? FPrecList->GetDigits(Item, FieldName) : QsNoDigitsRule;
}

int TQsProject::Calculate()
{
    if (FCalculated)
        return -1;
    FCalcPool->Clear();
    int result = 1;
    if (auto *sections = dynamic_cast<IQsCalculable *>(FSubSectionList.get()))
        result = sections->Calculate();
    if (result == 0)
        FCalculated = true;
    // Rows that wait on each other in a circle, or on a symbol nobody defines, stay
    // uncalculated and show so; the pool's answer is not a failure of the project.
    FCalcPool->Resolve();
    return result;
}

void TQsProject::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    if (Direction != ndDown)
        return;
    if (auto *sections = dynamic_cast<IQsChangeNotify *>(FSubSectionList.get()))
        sections->NotifyChange(this, ndDown);
}

bool TQsProject::GetValue(const QString &Name, double &Value)
{
    if (!FPrjSurvey || !FSymbolTable)
        return false;
    if (SameAsciiName(Name, kDesignElevation)) {
        Value = FPrjSurvey->GetDesignElevation();
        return true;
    }
    if (SameAsciiName(Name, kNaturalElevation)) {
        Value = FPrjSurvey->GetNaturalElevation();
        return true;
    }
    return FSymbolTable->GetValue(Name, Value);
}

IScript *TQsProject::GetSubScript(const QString &Name)
{
    if (SameAsciiName(Name, kProjectScope) || Name == kProjectScopeChinese)
        return this;
    return nullptr;
}

TObject *TQsProject::FindByIDPath(const QString &Path)
{
    const QString id = GetID();
    if (Path == id)
        return this;
    // Only the length of the first segment counts: the stored paths of a project always
    // begin with its own ID.
    const QString rest = Path.mid(id.size() + 1);
    if (rest.isEmpty())
        return nullptr;
    if (FSubSectionList)
        if (TObject *found = FSubSectionList->FindByIDPath(rest))
            return found;
    if (FWorkBookList)
        return FWorkBookList->FindByIDPath(rest);
    return nullptr;
}

TObject *TQsProject::FindChildByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

TObject *TQsProject::FindByID(const QString &ID)
{
    return GetID() == ID ? this : nullptr;
}

void TQsProject::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsProject *>(Source);
    if (!source || source == this)
        return;
    TQsBaseItem::Assign(source);
    FPassword = source->FPassword;
    FPrintScheme = source->FPrintScheme;
    FbBatchSpec = source->FbBatchSpec;
    FbBatchFloor = source->FbBatchFloor;
    FbBatchType = source->FbBatchType;
    FbBatchSubType = source->FbBatchSubType;
    FbCharactorName = source->FbCharactorName;
    FbCharactorNo = source->FbCharactorNo;
    FPrjSurvey->Assign(source->FPrjSurvey.get());
    if (FSubSectionList && source->FSubSectionList)
        FSubSectionList->Assign(source->FSubSectionList.get());
    OnRunScript = source->OnRunScript;
    FIDGenerator.LoadFromString(source->FIDGenerator.SaveToString());
    FStoneType = source->FStoneType;
    FAutoSysJZAndPrjListing = source->FAutoSysJZAndPrjListing;
    FAutoAdjustQuota = source->FAutoAdjustQuota;
    FShowZeroQtyStat = source->FShowZeroQtyStat;
    FAutoGenLQ = source->FAutoGenLQ;
    FCostPattern = source->FCostPattern;
}

bool TQsProject::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsProject *>(Other);
    if (!other)
        return false;
    return TQsBaseItem::Equals(other) && FCalculated == other->FCalculated &&
           FbBatchSpec == other->FbBatchSpec && FbBatchFloor == other->FbBatchFloor &&
           FbBatchType == other->FbBatchType && FbBatchSubType == other->FbBatchSubType &&
           FbCharactorName == other->FbCharactorName && FbCharactorNo == other->FbCharactorNo &&
           FPrjSurvey->Equals(other->FPrjSurvey.get()) &&
           FIDGenerator.SaveToString() == other->FIDGenerator.SaveToString() &&
           FStoneType == other->FStoneType &&
           FAutoSysJZAndPrjListing == other->FAutoSysJZAndPrjListing &&
           FAutoAdjustQuota == other->FAutoAdjustQuota && FAutoGenLQ == other->FAutoGenLQ &&
           FCostPattern == other->FCostPattern;
}

int TQsProject::GetPropValue(const QString &Name, QVariant &Value) const
{
    const int result = TQsBaseItem::GetPropValue(Name, Value);
    if (result == 0)
        return result;
    return FPrjSurvey->GetPropValue(Name, Value);
}

void TQsProject::AttachObserver(IQsFrmObserver *Observer)
{
    if (Observer && !FObservers.contains(Observer))
        FObservers.append(Observer);
}

void TQsProject::DetachObserver(IQsFrmObserver *Observer)
{
    FObservers.removeOne(Observer);
}

void TQsProject::DetachAllObservers()
{
    for (qsizetype i = FObservers.size() - 1; i >= 0; --i)
        DetachObserver(FObservers.at(i));
}

bool TQsProject::LoadConcreteQuotaList(const QString &FileName)
{
    QFile file(FileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    QStringList lines = DecodeTextFile(bytes).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // The split leaves one empty entry after a final line break.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    FConcreteQuotas = lines;
    return true;
}

bool TQsProject::FindConcreteQuota(const QString &QuotaCode, QString &Value) const
{
    for (const QString &line : FConcreteQuotas) {
        const qsizetype sep = line.indexOf(QLatin1Char('='));
        if (sep >= 0 && QStringView(line).left(sep) == QuotaCode) {
            Value = line.mid(sep + 1);
            return true;
        }
    }
    return false;
}

int TQsProject::GetRemarkBracketStyle() const
{
    switch (FRemarkBracketStyle) {
    case rbsBrace:
    case rbsFullWidthBrace:
    case rbsSquare:
        return FRemarkBracketStyle;
    default:
        return -1;
    }
}

void TQsProject::SetSubSectionList(std::unique_ptr<TQsBaseItem> List)
{
    FSubSectionList = std::move(List);
    if (FSubSectionList)
        FSubSectionList->SetOwner(this);
}

int TQsProject::SaveToStream(QIODevice *Stream)
{
    Q_UNUSED(Stream);
    throw EQsError(QStringLiteral("TQsProject.SaveToStream方法未实现"));
}

int TQsProject::SaxStartElement(const QString &TagName, const QXmlStreamAttributes &Attributes,
                                TObject *&Child)
{
    Q_UNUSED(TagName);
    Q_UNUSED(Attributes);
    Child = nullptr;
    return saStop;
}

int TQsProject::SaxEndElement(const QString &TagName, int &Action)
{
    Q_UNUSED(TagName);
    Action = eaKeep;
    return 0;
}
