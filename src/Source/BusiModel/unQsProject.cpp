#include "unQsProject.h"

#include "gloQsConst.h"
#include "unCommaText.h"
#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unQsError.h"
#include "unQsExpr.h"
#include "unQsSAXHandler.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"
#include "unQsWorkBook.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

// The reserved names compare in the symbol table's form: ASCII letters in any case, every
// other character exactly.
bool SameAsciiName(QStringView Name, QStringView Reserved)
{
    if (Name.size() != Reserved.size())
        return false;
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    for (qsizetype i = 0; i < Name.size(); ++i)
        if (upper(Name[i].unicode()) != upper(Reserved[i].unicode()))
            return false;
    return true;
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
    // order: survey, sub-section list, work-book list, symbol table.
    AttachPart(FPrjSurvey);
    FSubSectionList = std::make_unique<TQsSubSectionList>();
    FSubSectionList->SetOwner(this);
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
    FClosing = true;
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
    FPendingSymbols.append(Symbol);
    if (FInvalidating)
        return;
    // Each row told may report its own symbol in turn; those notices queue up here, so a
    // chain of a hundred thousand rows costs a loop, not a hundred thousand stack frames.
    // A row acts only while it counts as calculated and clears that first, so the queue
    // runs dry.
    FInvalidating = true;
    struct TReset
    {
        TQsProject *Project;
        ~TReset()
        {
            Project->FInvalidating = false;
            Project->FPendingSymbols.clear();
        }
    } reset{this};
    while (!FPendingSymbols.isEmpty()) {
        const QString symbol = FPendingSymbols.takeFirst();
        // A snapshot: telling a row may change what the index holds.
        for (const TQsSymbolUseIndex::TUser &user : FSymbolUses.UserInfosOf(symbol)) {
            if (!user.Dependent())
                continue;
            user.Dependent()->SymbolChanged(symbol);
            // The row's sub-section and the list above it must calculate again too.
            if (user.Calculable() && user.Notify() && !user.Calculable()->GetCalculated())
                user.Notify()->NotifyChange(this, ndUp);
        }
    }
}

void TQsProject::SetSymbolUses(TObject *User, const QStringList &Names)
{
    FSymbolUses.SetUses(User, Names);
}

void TQsProject::SetSymbolWaits(TObject *User, const QStringList &Names)
{
    FSymbolUses.SetUses(User, Names, true);
}

void TQsProject::ForgetSymbolUses(TObject *User)
{
    FSymbolUses.Forget(User);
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

void TQsProject::CheckPrecisionRules()
{
    if (!FPrecList || FCalcRulesGeneration == TQsPrecisionList::RulesGeneration())
        return;
    // The generation moves with every access that may edit a rule; the text tells
    // whether one was edited.
    QByteArray text;
    {
        QBuffer buffer(&text);
        buffer.open(QIODevice::WriteOnly);
        FPrecList->SaveToStream(&buffer);
    }
    FCalcRulesGeneration = TQsPrecisionList::RulesGeneration();
    if (!FCalcRulesText.isEmpty() && text != FCalcRulesText)
        NotifyChange(this, ndDown);
    FCalcRulesText = std::move(text);
}

int TQsProject::Calculate()
{
    CheckPrecisionRules();
    if (FCalculated)
        return -1;
    // The precision rules cannot change while the rows calculate.
    TQsPrecisionList::TDecisionScope decisions(*FPrecList);
    FCalcPool->Clear();
    // A project just built or opened reports all its uses in this calculation.
    if (const TQsSubSectionList *sections = GetSections(); sections && FSymbolUses.UserCount() == 0) {
        int rows = 0;
        for (int i = 0; i < sections->Count(); ++i)
            rows += sections->Section(i)->Count();
        FSymbolUses.Reserve(rows, FSymbolTable ? FSymbolTable->Count() : 0);
    }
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

bool TQsProject::ChangeRemarkBracketStyle(int Style, QList<TQsSubItem *> *Uncarried)
{
    if (RemarkSymbolOf(Style).Open.isEmpty())
        return false;
    const int from = GetRemarkBracketStyle();
    // Every text is carried before the first one is stored.
    std::vector<std::pair<TQsSubItem *, QString>> carried;
    bool whole = true;
    const auto carry = [&](TQsSubItem *Row) {
        QString text;
        if (!CarryRemarks(Row->StoredCalcExpression(), from, Style, text)) {
            whole = false;
            if (Uncarried)
                Uncarried->append(Row);
        } else if (text != Row->StoredCalcExpression()) {
            carried.emplace_back(Row, text);
        }
    };
    TQsSubSectionList *sections = GetSections();
    for (int s = 0; sections && s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        for (int r = 0; section && r < section->Count(); ++r) {
            TQsSubItem *row = section->Row(r);
            carry(row);
            for (int k = 0; k < row->Count(); ++k)
                carry(row->SubSpec(k));
        }
    }
    if (!whole)
        return false;
    for (const auto &[row, text] : carried)
        row->StoreCalcExpression(text);
    FRemarkBracketStyle = Style;
    NotifyChange(this, ndDown);
    SetModified(true);
    return true;
}

TQsSubSectionList *TQsProject::GetSections() const
{
    return dynamic_cast<TQsSubSectionList *>(FSubSectionList.get());
}

void TQsProject::SetSubSectionList(std::unique_ptr<TQsBaseItem> List)
{
    FSubSectionList = std::move(List);
    if (FSubSectionList)
        FSubSectionList->SetOwner(this);
}

// ---- The PROJECT element -------------------------------------------------------------------

namespace {

namespace X = QsProjectXml;

// 0, 1 and 2 are the styles and any other number stands for the square brackets; a
// missing or unreadable RS means braces, although a new project starts with square ones.
int ReadRemarkBracketStyle(const TSaxAttributes &Attributes)
{
    QString text;
    int value = 0;
    if (!SaxFindAttr(Attributes, X::RemarkBracketStyle, text) || !TryStrToInt(text, value))
        return rbsBrace;
    return value >= rbsBrace && value <= rbsSquare ? value : rbsSquare;
}

// The whole element of one part, "<Tag" ... "</Tag>", or "<Tag/>" when the part does not
// exist. A part that cannot write itself fails rather than leaving its data out.
void WritePartElement(QIODevice *Stream, const TObject *Writer, QStringView Tag, TObject *Part,
                      QStringView Suffix, QStringView BlankSuffix)
{
    if (!Part) {
        WriteBlankElement(Stream, Writer, BlankSuffix, Tag);
        return;
    }
    auto *storable = dynamic_cast<IQsXmlStorable *>(Part);
    if (!storable)
        throw EQsError(Writer->ClassName() + Suffix.toString());
    WriteChildElement(Stream, Writer, Suffix, Tag, storable);
}

} // namespace

std::span<const TQsProject::TBoolAttr> TQsProject::BatchAttrs()
{
    static const TBoolAttr attrs[] = {
        {X::BatchSpec, &TQsProject::FbBatchSpec, mbKeep},
        {X::BatchFloor, &TQsProject::FbBatchFloor, mbKeep},
        {X::BatchType, &TQsProject::FbBatchType, mbKeep},
        {X::BatchSubType, &TQsProject::FbBatchSubType, mbKeep},
    };
    return attrs;
}

std::span<const TQsProject::TBoolAttr> TQsProject::CharactorAttrs()
{
    static const TBoolAttr attrs[] = {
        {X::CharactorName, &TQsProject::FbCharactorName, mbTrue},
        {X::CharactorNo, &TQsProject::FbCharactorNo, mbTrue},
    };
    return attrs;
}

std::span<const TQsProject::TBoolAttr> TQsProject::OptionAttrs()
{
    // A file without EAE opens with every expression expanded, although a new project
    // starts collapsed.
    static const TBoolAttr attrs[] = {
        {X::AutoSysJZAndPrjListing, &TQsProject::FAutoSysJZAndPrjListing, mbTrue},
        {X::ExpandAllExpr, &TQsProject::FExpandAllExpr, mbTrue},
        {X::IsFstIndicator, &TQsProject::FIsFstIndicator, mbTrue},
        {X::IsIndicatoring, &TQsProject::FIsIndicatoring, mbFalse},
        {X::AutoUpdateNotes, &TQsProject::FAutoUpdateNotes, mbKeep},
        {X::QSNotesShowQty, &TQsProject::FQSNotesShowQty, mbKeep},
        {X::AutoAdjustQuota, &TQsProject::FAutoAdjustQuota, mbTrue},
        {X::ShowZeroQtyStat, &TQsProject::FShowZeroQtyStat, mbTrue},
        {X::AutoGenLQ, &TQsProject::FAutoGenLQ, mbTrue},
    };
    return attrs;
}

void TQsProject::WriteBoolAttrs(QIODevice *Stream, std::span<const TBoolAttr> Attrs) const
{
    for (const TBoolAttr &attr : Attrs)
        WriteXmlAttrBool(Stream, attr.Name, this->*attr.Field);
}

void TQsProject::ReadBoolAttrs(const TSaxAttributes &Attributes, std::span<const TBoolAttr> Attrs)
{
    QString text;
    for (const TBoolAttr &attr : Attrs) {
        if (SaxFindAttr(Attributes, attr.Name, text))
            this->*attr.Field = IsTrueText(text);
        else if (attr.Missing != mbKeep)
            this->*attr.Field = attr.Missing == mbTrue;
    }
}

void TQsProject::StepSysBar(const QString &Caption, int Step)
{
    if (OnStepSysBar)
        OnStepSysBar(this, Caption, Step);
}

void TQsProject::WriteAttributes(QIODevice *Stream) const
{
    WriteXmlAttrText(Stream, X::FileVersion, FileFormatVersion.toString());
    WriteXmlAttrText(Stream, X::ExeVersion, ProgramVersion.toString());
    WriteXmlAttrText(Stream, X::ID, GetID());
    WriteXmlAttrText(Stream, X::Name, GetName());
    WriteXmlAttrBool(Stream, X::Calculated, FCalculated);
    WriteBoolAttrs(Stream, BatchAttrs());
    WriteBoolAttrs(Stream, CharactorAttrs());
    WriteXmlAttrText(Stream, X::Password, FPassword);
    WriteXmlAttrText(Stream, X::PrintScheme, FPrintScheme);
    WriteXmlAttrText(Stream, X::Version, QString());
    WriteXmlAttrText(Stream, X::IDGenerator, FIDGenerator.SaveToString());
    WriteXmlAttrBool(Stream, X::NotifyExprClearScript, FNotifyExprClearScript);
    WriteXmlAttrText(Stream, X::DefStatNotes, ListToCommaText(FDefStatNotes));
    WriteXmlAttrText(Stream, X::StoneType, FStoneType);
    WriteBoolAttrs(Stream, OptionAttrs());
    WriteXmlAttrText(Stream, X::CostPattern, FCostPattern);
    WriteXmlAttrInt(Stream, X::RemarkBracketStyle, FRemarkBracketStyle);
    WriteXmlText(Stream, u">");
}

int TQsProject::SaveToStream(QIODevice *Stream)
{
    // A plain password of an older file is never written back: from this save on the
    // project keeps its digest.
    FPassword = PasswordToStoredForm(FPassword);

    StepSysBar(QStringLiteral("正在保存工程参数"), 2);
    WriteStep(this, u": Write Attribute Error!", [&] { WriteAttributes(Stream); });

    StepSysBar(QStringLiteral("正在保存工程概况"), 4);
    WritePartElement(Stream, this, X::PrjSurvey, FPrjSurvey.get(), u": Write PRJSURVEY Error!",
                     u": Write Blank PRJSURVEY Error!");

    StepSysBar(QStringLiteral("正在保存分部列表"), 4);
    WritePartElement(Stream, this, X::SubSectionList, FSubSectionList.get(), u": Write SubSectionList Error!",
                     u": Write Blank SubSectionList Error!");

    if (FPrecList) {
        StepSysBar(QStringLiteral("正在保存精度文件"), 4);
        WriteChildElement(Stream, this, u": Write FPrecList Error!", FPrecList->ClassName(),
                          FPrecList.get());
    }
    if (FCalcBookColWidth) {
        StepSysBar(QStringLiteral("正在保存计算书表格宽度"), 4);
        WriteChildElement(Stream, this, u":Write FCalcBookColWidth Error!",
                          FCalcBookColWidth->ClassName(), FCalcBookColWidth.get());
    }
    if (FCalcBookSummaryColWidth) {
        StepSysBar(QStringLiteral("正在保存汇总表格宽度"), 4);
        WriteChildElement(Stream, this, u": Write FCalcBookSummaryColWidth Error!",
                          FCalcBookSummaryColWidth->ClassName(), FCalcBookSummaryColWidth.get());
    }

    if (FWorkBookList && FWorkBookList->Count() > 0) {
        StepSysBar(QStringLiteral("正在保存表格信息"), 4);
        WriteChildElement(Stream, this, u": Write WorkBookList Error!", X::WorkBookList,
                          FWorkBookList.get());
    } else {
        WriteBlankElement(Stream, this, u": Write Blank WorkBookList Error!", X::WorkBookList);
    }

    if (FSymbolTable && FSymbolTable->Count() > 0) {
        StepSysBar(QStringLiteral("正在保存代号表"), 5);
        WriteChildElement(Stream, this, u": Write SymbolTable Error!", X::SymbolTable,
                          FSymbolTable.get());
    } else {
        WriteBlankElement(Stream, this, u": Write Blank SymbolTable Error!", X::SymbolTable);
    }
    return 0;
}

bool TQsProject::ReadAttributes(const TSaxAttributes &Attributes)
{
    FFileVersion = AttrOr(Attributes, X::FileVersion, X::FileVersionWhenMissing);
    FExeVersion = AttrOr(Attributes, X::ExeVersion, X::ExeVersionWhenMissing);
    SetID(RequiredID(Attributes, X::Element));
    SetName(RequiredAttr(Attributes, X::Name, X::Element));
    FCalculated = IsTrueText(RequiredAttr(Attributes, X::Calculated, X::Element));

    // The batch options came into the format one after the other: the first one missing
    // marks a file older than it, and it and the later ones keep their new-project values.
    QString text;
    for (const TBoolAttr &attr : BatchAttrs()) {
        if (!SaxFindAttr(Attributes, attr.Name, text))
            break;
        this->*attr.Field = IsTrueText(text);
    }
    ReadBoolAttrs(Attributes, CharactorAttrs());

    if (SaxFindAttr(Attributes, X::PrintScheme, text))
        FPrintScheme = text;
    // The password is checked whenever the file holds one, print scheme or not; an empty
    // PW is a project without a password.
    if (SaxFindAttr(Attributes, X::Password, text)) {
        FPassword = text;
        if (!FPassword.isEmpty() && OnCheckPrjPassWord) {
            bool valid = false;
            OnCheckPrjPassWord(FPassword, valid);
            if (!valid)
                return false;
        }
    }

    const QString counter = RequiredAttr(Attributes, X::IDGenerator, X::Element);
    try {
        FIDGenerator.LoadFromString(counter);
    } catch (const EConvertError &) {
        throw EConvertError(
            QStringLiteral("元素%1的属性%2不是整数：'%3'").arg(X::Element, X::IDGenerator, counter));
    }
    // A damaged counter below the project's own ID must not hand that ID out again.
    FIDGenerator.NoteUsedID(GetIDValue());

    FNotifyExprClearScript = SaxFindAttr(Attributes, X::NotifyExprClearScript, text) ? IsTrueText(text) : true;
    FDefStatNotes = SaxFindAttr(Attributes, X::DefStatNotes, text) ? CommaTextToList(text) : QStringList();
    FStoneType = AttrOr(Attributes, X::StoneType);
    ReadBoolAttrs(Attributes, OptionAttrs());
    FCostPattern = AttrOr(Attributes, X::CostPattern, u"清单");
    FRemarkBracketStyle = ReadRemarkBracketStyle(Attributes);
    return true;
}

int TQsProject::ReadPart(TObject *Part, const QString &PartTag, const TSaxAttributes &Attributes,
                         TObject *&Child)
{
    auto *reader = dynamic_cast<IQsSaxReadable *>(Part);
    if (!reader)
        return saOk;
    // The blank element written for a part that did not exist has nothing to read.
    if (!IsBlankElement(Attributes)) {
        TObject *ignored = nullptr;
        const int answer = reader->SaxStartElement(PartTag, Attributes, ignored);
        if (answer != saOk && answer != saUnknownTag)
            return answer;
    }
    Child = Part;
    return saOk;
}

int TQsProject::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                TObject *&Child)
{
    Child = nullptr;
    int answer = saOk;
    if (IsTag(TagName, X::Element)) {
        StepSysBar(QStringLiteral("正在读取工程参数"), 2);
        FLoading = true;
        if (!ReadAttributes(Attributes))
            return saStop;
    } else if (IsTag(TagName, X::PrjSurvey)) {
        StepSysBar(QStringLiteral("正在读取概况"), 4);
        answer = ReadPart(FPrjSurvey.get(), TagName, Attributes, Child);
    } else if (IsTag(TagName, X::SubSectionList)) {
        StepSysBar(QStringLiteral("正在读取分部列表"), 4);
        answer = ReadPart(FSubSectionList.get(), QString(), Attributes, Child);
    } else if (FPrecList && IsTag(TagName, FPrecList->ClassName())) {
        StepSysBar(QStringLiteral("正在读取精度文件"), 4);
        // The file's rules are the project's rules, not an addition to them.
        FPrecList->Clear();
        answer = ReadPart(FPrecList.get(), QString(), Attributes, Child);
    } else if (FCalcBookColWidth && IsTag(TagName, FCalcBookColWidth->ClassName())) {
        StepSysBar(QStringLiteral("正在读取计算书表格宽度"), 4);
        answer = ReadPart(FCalcBookColWidth.get(), QString(), Attributes, Child);
    } else if (FCalcBookSummaryColWidth && IsTag(TagName, FCalcBookSummaryColWidth->ClassName())) {
        StepSysBar(QStringLiteral("正在读取汇总表格宽度"), 4);
        answer = ReadPart(FCalcBookSummaryColWidth.get(), QString(), Attributes, Child);
    } else if (IsTag(TagName, X::WorkBookList)) {
        StepSysBar(QStringLiteral("正在读取表格信息"), 10);
        answer = ReadPart(FWorkBookList.get(), QString(), Attributes, Child);
    } else if (IsTag(TagName, X::SymbolTable)) {
        StepSysBar(QStringLiteral("正在读取代号表"), 11);
        // The rows, read before the table, say how many entries it holds: each row and
        // sub-spec stores its own symbol too.
        if (FSymbolTable && FSymbolTable->Count() == 0)
            FSymbolTable->Reserve(CountRowSymbols());
        answer = ReadPart(FSymbolTable.get(), QString(), Attributes, Child);
    }
    // The container's root and header and whatever else the project does not hand on.
    if (answer == saOk && !Child)
        ++FSaxDepth;
    return answer;
}

int TQsProject::CountRowSymbols() const
{
    int symbols = 0;
    const TQsSubSectionList *sections = GetSections();
    for (int i = 0; sections && i < sections->Count(); ++i) {
        const TQsSubSection *section = sections->Section(i);
        for (int r = 0; r < section->Count(); ++r) {
            const TQsSubItem *row = section->Row(r);
            symbols += row->GetSymbol().isEmpty() ? 0 : 1;
            for (int k = 0; k < row->Count(); ++k)
                symbols += row->SubSpec(k)->GetSymbol().isEmpty() ? 0 : 1;
        }
    }
    return symbols;
}

void TQsProject::FinishLoading()
{
    StepSysBar(QStringLiteral("正在处理构件相关数据"), 10);
    FLoading = false;
    ResolveStoredLinks();
}

void TQsProject::ResolveStoredLinks()
{
    const bool books = FWorkBookList && FWorkBookList->Count() > 0;
    if (!books && (!FSymbolTable || FSymbolTable->Count() == 0))
        return;
    TQsIDIndex index;
    // Without work books only the symbol table's entries are looked up: the index holds
    // the rows they name, not every row.
    if (!books)
        for (int i = 0; i < FSymbolTable->Count(); ++i)
            if (const TQsSymbolTableItem *entry = FSymbolTable->Entry(i); !entry->LinkedItem())
                index.ExpectPath(entry->GetItemIdPath());
    if (FSubSectionList)
        index.AddTree(FSubSectionList.get());
    // As FindByIDPath does: the project's own first segment is not compared, and a path
    // the index does not know is left to the look-up at its first use.
    const QString id = GetID();
    const auto find = [&](const QString &Path) -> TObject * {
        if (Path == id)
            return this;
        return index.FindBelowTop(QStringView(Path).sliced(std::min<qsizetype>(id.size() + 1, Path.size())));
    };
    if (FSymbolTable)
        FSymbolTable->LinkEntries(find);
    if (books)
        for (int i = 0; i < FWorkBookList->Count(); ++i)
            if (TQsWorkBook *book = FWorkBookList->GetBook(i))
                book->ResolveLinks([&](const QString &Path) {
                    // A book may link an item the index does not hold (another book's).
                    TObject *found = find(Path);
                    return found ? found : FindByIDPath(Path);
                });
}

int TQsProject::SaxEndElement(const QString &TagName, int &Action)
{
    Action = eaKeep;
    const bool documentRoot = FSaxDepth == 1;
    if (FSaxDepth > 0)
        --FSaxDepth;
    // The container's root ends the reading; so does a PROJECT element that is itself the
    // document, which would otherwise leave the project loading for good.
    if (IsTag(TagName, X::DocumentRoot) || (documentRoot && IsTag(TagName, X::Element))) {
        Action = eaPop;
        FinishLoading();
    }
    return 0;
}
