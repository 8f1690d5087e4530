// The stored element of the list and quota items ("SubItem") and of their sub-specs
// ("SubSpec"), the rows they write for the tender exports of 2005, 2008 and 2011 and for
// the exchange file, and the concrete adjustment an exchange quota row carries.

#include "unQsProject.h"
#include "unQsSAXHandler.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"
#include "unTextUtils.h"

#include "unCharScan.h"
#include "unCommaText.h"
#include "unNumberText.h"
#include "unQsError.h"

#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

namespace X = QsSubItemXml;

// Files before this version kept the code and the name only in "Quota" ("code|name").
constexpr QStringView SeparateCodeAndNameVersion = u"1.00.0005";
// Files before this version kept no characteristics with their bill rows.
constexpr QStringView StoredCharactorsVersion = u"1.00.0003";

// The names of the tender rows (the provincial bill-list exchange formats): those the
// section's writer shares, and the quota row's own.
namespace TenderXml {
using namespace QsTenderXml;
constexpr QStringView Dexm = u"DEXM";
constexpr QStringView Debh = u"DEBH";
constexpr QStringView Qflb = u"QFLB";
constexpr QStringView Jsgd = u"JSGD";
constexpr QStringView Hsjl = u"HSJL";
constexpr QStringView Fxf = u"FXF";

// What follows the start tag of a quota row: the composite unit price with its three fee
// lines (management, profit, risk) and the empty consumption list.
constexpr QStringView QuotaBlock2005 =
    u"<ZHDJZC BZ=\"\">"
    u" <FYXM XH=\"QYGLF\" XMMC=\"企业管理费\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_JXF]\"/>"
    u" <FYXM XH=\"LR\" XMMC=\"利润\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\"/>"
    u" <FYXM XH=\"FXF\" XMMC=\"风险费\" FL=\"\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\"/>"
    u"</ZHDJZC><DEXHL></DEXHL>";
// From 2008 on the consumption list holds one blank line and comes first; every fee line
// has a rate and two more fee columns.
constexpr QStringView QuotaBlock2008 =
    u"<DEXHL>"
    u"  <XHL DJ=\"0\" ZYCL=\"false\" DW=\"\" GYFS=\"\" GG=\"\" SL=\"0\" LB=\"\" MC=\"\" BH=\"\" YBH=\"\">"
    u"  </XHL></DEXHL>"
    u"<ZHDJZC BZ=\"\">"
    u" <FYXM XH=\"QYGLF\" XMMC=\"企业管理费\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_JXF]\" GF=\"0\" AQWMF=\"0\"/>"
    u" <FYXM XH=\"LR\" XMMC=\"利润\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\" GF=\"0\" AQWMF=\"0\"/>"
    u" <FYXM XH=\"FXF\" XMMC=\"风险费\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\" GF=\"0\" AQWMF=\"0\"/>"
    u"</ZHDJZC>";
} // namespace TenderXml

// The names of the rows of the exchange file.
namespace ExchangeXml {
constexpr QStringView Listing = u"Listing";
constexpr QStringView Quota = u"Quota";
constexpr QStringView Year = u"year";
constexpr QStringView Specialty = u"spec";
constexpr QStringView Code = u"code";
constexpr QStringView Name = u"name";
constexpr QStringView Unit = u"unit";
constexpr QStringView Character = u"character";
constexpr QStringView Qty = u"qty";
constexpr QStringView NameToZCSB = u"nameToZCSB";
constexpr QStringView CalcType = u"calcType";
} // namespace ExchangeXml

// The tender formats differ between 2005 and the later editions (2008, 2011).
enum class TTenderEdition { e2005, e2008 };

// ---- Reading --------------------------------------------------------------------------

QStringView ElementOf(const TQsSubItem *Item)
{
    return dynamic_cast<const TQsSubSpec *>(Item) ? X::Spec : X::Item;
}

// A quantity of the file: a decimal number, or "NAN", "INF", "-INF" as the writer puts a
// value that is no number, so that a file holding one still opens.
double RequiredQuantity(const TSaxAttributes &Attributes, QStringView Element)
{
    const QStringView text = RequiredAttrView(Attributes, X::Quantity, Element);
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(QStringLiteral("元素%1的属性%2不是有效的数值：'%3'").arg(Element, X::Quantity, text));
    return value;
}

// Expressions typed with full-width square brackets are stored with the ASCII ones that
// name symbols.
QString NormalizeBrackets(QString Text)
{
    // One look first: an expression with none of them keeps sharing the attribute's text.
    if (IndexOfAnyChar(Text, 0, {u'【', u'［', u'】', u'］'}) < 0)
        return Text;
    Text.replace(u'【', u'[');
    Text.replace(u'［', u'[');
    Text.replace(u'】', u']');
    Text.replace(u'］', u']');
    return Text;
}

// The format version of the file being read is older than Version (compared as texts).
bool ReadFromOlderThan(TQsSubItem *Item, QStringView Version)
{
    IQsProjectServices *services = Item->RootProjectServices();
    return services && CompareText(services->GetFileVersion(), Version) < 0;
}

// At the row's own end tag (only there: the end tags of children it passed over reach it
// too) it is popped, and a row of a file that kept the code and the name only in the
// quota text takes them from there. False for any other tag.
bool FinishElement(TQsSubItem *Item, const QString &TagName, QStringView Element, int &Action)
{
    if (!IsTag(TagName, Element))
        return false;
    Action = eaPop;
    if (ReadFromOlderThan(Item, SeparateCodeAndNameVersion))
        Item->SplitQuotaText();
    return true;
}

// ---- Writing the tender and exchange rows ---------------------------------------------

struct TRowAttr
{
    QStringView Name;
    QString Value;
};

// "<Tag", every attribute escaped, ">".
void WriteStartTag(QIODevice *Stream, QStringView Tag, const QList<TRowAttr> &Attrs)
{
    WriteXmlText(Stream, u'<' + Tag.toString());
    for (const TRowAttr &attr : Attrs)
        WriteXmlAttrText(Stream, attr.Name, attr.Value);
    WriteXmlText(Stream, u">");
}

void WriteEndTag(QIODevice *Stream, QStringView Tag)
{
    WriteXmlText(Stream, QStringLiteral("</") + Tag.toString() + u'>');
}

const QString &Zero()
{
    static const QString zero = QStringLiteral("0");
    return zero;
}

void WriteTenderQuotaRow(TQsSubItem *Item, QIODevice *Stream, TTenderEdition Edition);

// A fixed block of a quota row in the output mode's bytes, converted once: a bill of
// 100,000 items writes it tens of thousands of times.
const QByteArray &FixedXmlText(QStringView Block)
{
    struct TEncoded
    {
        QStringView Block;
        QByteArray Utf8, Gb2312;
    };
    static TEncoded cache[] = {{TenderXml::QuotaBlock2005, {}, {}}, {TenderXml::QuotaBlock2008, {}, {}}};
    for (TEncoded &entry : cache)
        if (entry.Block.data() == Block.data()) {
            QByteArray &bytes = XmlOutputMode == 1 ? entry.Utf8 : entry.Gb2312;
            if (bytes.isEmpty())
                bytes = XmlOutputMode == 1 ? Block.toUtf8() : XmlTextToGb2312(Block.toString());
            return bytes;
        }
    static thread_local QByteArray other;
    other = XmlOutputMode == 1 ? Block.toUtf8() : XmlTextToGb2312(Block.toString());
    return other;
}

// The quota rows of the sub-specs that were set from the library; the others are free
// text and no quota of the bill.
template <class TWrite>
void ForEachLibrarySubSpec(TQsSubItem *Item, TWrite &&Write)
{
    for (int i = 0; i < Item->Count(); ++i)
        if (TQsSubSpec *subSpec = Item->SubSpec(i); subSpec && subSpec->GetHasSetListingQuota())
            Write(subSpec);
}

void WriteTenderListingRow(TQsSubItem *Item, QIODevice *Stream, TTenderEdition Edition)
{
    namespace T = TenderXml;
    if (!Item->IsListing())
        return;
    WriteStep(Item, u": ExportSZTBList Error!", [&] {
        QList<TRowAttr> attrs = {{T::Xmbm, Item->GetItemCode()},
                                 {T::Xmmc, Item->GetItemName()},
                                 {T::Jldw, Item->GetUnits()},
                                 {T::Gcsl, FloatToStr(Item->GetQuantity())},
                                 {T::Zhdj, Zero()},
                                 {T::Hj, Zero()},
                                 {T::Gcnr, QString()},
                                 {T::Xmtz, Item->JoinCharactorLines(QStringLiteral("//"))},
                                 {T::Jsgz, QString()},
                                 {T::Rgf, Zero()},
                                 {T::Clf, Zero()},
                                 {T::Jxf, Zero()},
                                 {T::Qgf, Zero()},
                                 {T::Lr, Zero()},
                                 {T::Zjfs, Item->GetCalcTypeField()}};
        if (Edition == TTenderEdition::e2008)
            attrs.append({T::Fxf, Zero()});
        WriteStartTag(Stream, T::Qdxm, attrs);
    });
    ForEachLibrarySubSpec(Item, [&](TQsSubSpec *SubSpecRow) { WriteTenderQuotaRow(SubSpecRow, Stream, Edition); });
}

void WriteTenderQuotaRow(TQsSubItem *Item, QIODevice *Stream, TTenderEdition Edition)
{
    namespace T = TenderXml;
    if (!Item->IsQuota())
        return;
    const bool modern = Edition == TTenderEdition::e2008;
    WriteStep(Item, u": ExportSZTBQUOTA Error!", [&] {
        const QString code = modern ? Item->GetQuotaSpecNo() + Item->GetItemCode() : Item->GetItemCode();
        WriteStartTag(Stream, T::Dexm,
                      {{T::Debh, code},
                       {T::Xmmc, Item->GetItemName()},
                       {T::Jldw, Item->GetUnits()},
                       {T::Gcsl, FloatToStr(Item->GetQuantity())},
                       {T::Zhdj, Zero()},
                       {T::Hj, Zero()},
                       {T::Qflb, modern ? Zero() : QString()},
                       {T::Jsgd, QString()},
                       {T::Hsjl, QString()},
                       {T::Rgf, Zero()},
                       {T::Clf, Zero()},
                       {T::Jxf, Zero()},
                       {T::Qgf, Zero()},
                       {T::Lr, Zero()},
                       {T::Fxf, Zero()}});
        WriteStreamText(Stream, FixedXmlText(modern ? T::QuotaBlock2008 : T::QuotaBlock2005));
        WriteEndTag(Stream, T::Dexm);
    });
    ForEachLibrarySubSpec(Item, [&](TQsSubSpec *SubSpecRow) { WriteTenderQuotaRow(SubSpecRow, Stream, Edition); });
}

// The adjustments of an exchange quota row as RefreshConcreteAdjust would leave them, worked
// out for the document alone: the grade its name asks for replaces (or joins) the concrete
// adjustment of the library's grade, and a name that asks for the library's grade drops it.
void WriteExportAdjusts(TQsSubItem *Item, QIODevice *Stream)
{
    QString wanted, priced;
    Item->ExportConcreteCodes(wanted, priced);
    const bool differs = Item->IsQuota() && !wanted.isEmpty() && !priced.isEmpty() && wanted != priced;
    TQsQuotaAdjustList *adjusts = Item->GetQuotaAdjustList();
    TQsBaseQuotaAdjust *grade = priced.isEmpty() || (!differs && priced != wanted)
                                    ? nullptr
                                    : adjusts->FindAdjust(priced, TQsBaseQuotaAdjust::qatConcreteAdj);
    if (!differs && !grade) {
        adjusts->SaveToStream(Stream);
        return;
    }
    TQsConcreteAdjust replacement;
    replacement.SetExpr(wanted);
    for (int i = 0; i < adjusts->Count(); ++i) {
        TQsBaseQuotaAdjust *adjust = adjusts->Adjust(i);
        if (!adjust)
            continue;
        if (adjust != grade)
            adjust->SaveToStream(Stream);
        else if (differs)
            replacement.SaveToStream(Stream);
    }
    if (differs && !grade)
        replacement.SaveToStream(Stream);
}

// The exchange rows; the measure rows (措施项目) carry no calculation type and no
// adjustments.
void WriteExchangeQuotaRow(TQsSubItem *Item, QIODevice *Stream, bool Measure)
{
    namespace E = ExchangeXml;
    QList<TRowAttr> attrs = {{E::Specialty, Item->GetQuotaSpec()},
                             {E::Code, Item->GetItemCode()},
                             {E::Name, Item->GetItemName()},
                             {E::Unit, Item->GetUnits()},
                             {E::Qty, FloatToStr(Item->GetQuantity())},
                             {E::NameToZCSB, QString()}};
    if (!Measure)
        attrs.append({E::CalcType, Item->GetCalcTypeField()});
    WriteStartTag(Stream, E::Quota, attrs);
    if (!Measure) {
        WriteXmlText(Stream, u'<' + QsQuotaAdjustXml::Adjusts.toString() + u'>');
        WriteExportAdjusts(Item, Stream);
        WriteEndTag(Stream, QsQuotaAdjustXml::Adjusts);
    }
    WriteEndTag(Stream, E::Quota);
    ForEachLibrarySubSpec(Item, [&](TQsSubSpec *SubSpecRow) { WriteExchangeQuotaRow(SubSpecRow, Stream, Measure); });
}

void WriteExchangeListingRow(TQsSubItem *Item, QIODevice *Stream, bool Measure)
{
    namespace E = ExchangeXml;
    QList<TRowAttr> attrs = {{E::Year, Item->GetListingYear()},
                             {E::Code, Item->GetItemCode()},
                             {E::Name, Item->GetItemName()},
                             {E::Unit, Item->GetUnits()},
                             {E::Character, Item->JoinCharactorLines(QStringLiteral(";"))},
                             {E::Qty, FloatToStr(Item->GetQuantity())}};
    if (!Measure)
        attrs.append({E::CalcType, Item->GetCalcTypeField()});
    WriteStartTag(Stream, E::Listing, attrs);
    ForEachLibrarySubSpec(Item, [&](TQsSubSpec *SubSpecRow) { WriteExchangeQuotaRow(SubSpecRow, Stream, Measure); });
}

} // namespace

// ---- The SubItem element -------------------------------------------------------------------

// The row and the sub-spec write one run of attributes; the sub-spec leaves out what it
// neither uses nor stores (summation, serial, error, coefficient, year, tree flags).
void TQsSubItem::WriteElementAttributes(QIODevice *Stream, bool SubSpecForm)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrInt(Stream, X::ID, qint32(GetIDValue()));
        WriteXmlAttrText(Stream, X::Section, FSection);
        WriteXmlAttrText(Stream, X::Quota, GetQuotaText());
        WriteXmlAttrText(Stream, X::ItemCode, FItemCode);
        WriteXmlAttrText(Stream, X::ItemName, FItemName);
        WriteXmlAttrText(Stream, X::Symbol, FSymbol);
        WriteXmlAttrBool(Stream, X::Calced, FCalced);
        WriteXmlAttrText(Stream, X::NameValueList, ListToCommaText(FNameValueList));
        WriteXmlAttrFloat(Stream, X::Quantity, FValue);
        WriteXmlAttrText(Stream, X::PreQuantity, FPreQuantity);
        WriteXmlAttrText(Stream, X::CalcExpression, FCalcExpression);
        if (!SubSpecForm)
            WriteXmlAttrText(Stream, X::SumMode, GetSumMode());
        WriteXmlAttrText(Stream, X::Notation, FNotation);
        WriteXmlAttrText(Stream, X::Units, FUnits);
        WriteXmlAttrText(Stream, X::QuotaSpec, FQuotaSpec);
        // A sub-spec not set from the library stores it empty.
        WriteXmlAttrText(Stream, X::ImportType, GetImpType());
        WriteXmlAttrText(Stream, X::CalcType, FCalcType);
        if (!SubSpecForm) {
            WriteXmlAttrText(Stream, X::CompCode, FCompCode);
            WriteXmlAttrInt(Stream, X::CalcError, CalcErrorToStored(FCalcError));
            WriteXmlAttrText(Stream, X::Quotiety, FQuotiety);
            WriteXmlAttrText(Stream, X::ListingYear, FListingYear);
        }
        WriteXmlAttrText(Stream, X::ItemConcrete, FItemConcrete);
        WriteXmlAttrText(Stream, X::DBQuotaConcrete, FDBQuotaConcrete);
        WriteXmlAttrBool(Stream, X::HasSetListingQuota, FHasSetListingQuota);
        if (!SubSpecForm) {
            WriteXmlAttrBool(Stream, X::Expand, GetExpanded());
            WriteXmlAttrBool(Stream, X::IsCSXM, FIsCSXM);
        }
        WriteXmlText(Stream, u">");
    });
}

int TQsSubItem::SaveToStream(QIODevice *Stream)
{
    WriteElementAttributes(Stream, false);
    if (IsListing()) {
        TQsCharactorList *charactors = GetCharactorList();
        const bool blank = charactors->Count() == 0 && charactors->ChaNameStrList().isEmpty();
        WriteStep(this, blank ? u": Write Blank CHARACTORLIST Error!" : u": Write CHARACTORLIST Error!",
                  [&] { charactors->SaveElement(Stream); });
    }
    for (TQsSubSpec *subSpec : FSubSpecs)
        WriteChildElement(Stream, this, u": TSubSpec Write Error!", X::Spec, subSpec);
    return 0;
}

void TQsSubItem::ReadCommonAttributes(const TSaxAttributes &Attributes)
{
    const QStringView element = ElementOf(this);
    FSection = RequiredAttr(Attributes, X::Section, element);
    FQuota = RequiredAttr(Attributes, X::Quota, element);
    FValue = RequiredQuantity(Attributes, element);
    FPreQuantity = AttrOr(Attributes, X::PreQuantity, QStringLiteral("0"));
    AssignStoredExpression(NormalizeBrackets(RequiredAttr(Attributes, X::CalcExpression, element)));
    FExpr->SetText(FCalcExpression);
    FExprDone = false;
    FNotation = RequiredAttr(Attributes, X::Notation, element);
    FUnits = RequiredAttr(Attributes, X::Units, element);
    ForgetQtyDigits();

    quint32 id = 0;
    if (ReadOptionalID(Attributes, id))
        SetID(id);
    FItemCode = AttrOr(Attributes, X::ItemCode, QString()).remove(u' ');
    FItemName = AttrOr(Attributes, X::ItemName, QString());
    FImpType = itQuota;
    QString text;
    if (SaxFindAttr(Attributes, X::ImportType, text))
        SetImpType(text);
    FCalcType = AttrOr(Attributes, X::CalcType, DefaultCalcType);
    FItemConcrete = AttrOr(Attributes, X::ItemConcrete, QString());
    FDBQuotaConcrete = AttrOr(Attributes, X::DBQuotaConcrete, QString());
    FHasSetListingQuota = BoolAttrOr(Attributes, X::HasSetListingQuota, false);
}

void TQsSubItem::ReadStateAttributes(const TSaxAttributes &Attributes)
{
    // The symbol is not registered here: the project's symbol table is stored on its own.
    FSymbol = AttrOr(Attributes, X::Symbol, QString());
    SetNameValueList(CommaTextToList(AttrOr(Attributes, X::NameValueList, QString())));
    // Last of all: the setters before it may clear the calculated state, and the stored
    // flag is what the file says.
    FCalced = BoolAttrOr(Attributes, X::Calced, true);
}

int TQsSubItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        ReadCommonAttributes(Attributes);
        FQuotaSpec = RequiredAttr(Attributes, X::QuotaSpec, X::Item);
        QString compCode;
        FSerialStored = SaxFindAttr(Attributes, X::CompCode, compCode);
        if (FSerialStored)
            FCompCode = compCode;
        ListingCodeChanged();
        QStringView calcError;
        FCalcError = StoredToCalcError(SaxFindAttrView(Attributes, X::CalcError, calcError) ? calcError : QStringView());
        FSumMode = smSummed;
        QString text;
        if (SaxFindAttr(Attributes, X::SumMode, text)) {
            // While a project is read the mode is stored silently; a row read on its own
            // gets the notices of the setter.
            if (IQsProjectServices *services = ProjectServices(); services && services->IsLoading())
                StoreSumMode(text);
            else
                SetSumMode(text);
        }
        FQuotiety = AttrOr(Attributes, X::Quotiety, QStringLiteral("1"));
        FListingYear = AttrOr(Attributes, X::ListingYear, QString());
        if (BoolAttrOr(Attributes, X::Expand, true))
            Expand(false);
        else
            Collapse(false);
        FIsCSXM = BoolAttrOr(Attributes, X::IsCSXM, false);
        ReadStateAttributes(Attributes);
        return saOk;
    }
    if (IsTag(TagName, X::CharactorList)) {
        TObject *ignored = nullptr;
        const int result = GetCharactorList()->SaxStartElement(QString(), Attributes, ignored);
        Child = GetCharactorList();
        return result;
    }
    if (IsTag(TagName, X::Spec)) {
        auto subSpec = std::make_unique<TQsSubSpec>();
        subSpec->SetOwner(this);
        TObject *ignored = nullptr;
        subSpec->SaxStartElement(QString(), Attributes, ignored);
        Add(subSpec.get());
        Child = subSpec.release();
        return saOk;
    }
    return saOk;
}

int TQsSubItem::SaxEndElement(const QString &TagName, int &Action)
{
    if (FinishElement(this, TagName, X::Item, Action) && ReadFromOlderThan(this, StoredCharactorsVersion))
        LoadCharactorsFromDB();
    return 0;
}

// ---- The SubSpec element -------------------------------------------------------------------

int TQsSubSpec::SaveToStream(QIODevice *Stream)
{
    WriteElementAttributes(Stream, true);
    return 0;
}

int TQsSubSpec::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                TObject *&Child)
{
    Child = nullptr;
    if (!TagName.isEmpty())
        return saOk;
    ReadCommonAttributes(Attributes);
    FQuotaSpec = AttrOr(Attributes, X::QuotaSpec, QString());
    ReadStateAttributes(Attributes);
    return saOk;
}

int TQsSubSpec::SaxEndElement(const QString &TagName, int &Action)
{
    FinishElement(this, TagName, X::Spec, Action);
    return 0;
}

// ---- Tender rows -----------------------------------------------------------------------------

void TQsSubItem::WriteTenderListingXml2005(QIODevice *Stream)
{
    WriteTenderListingRow(this, Stream, TTenderEdition::e2005);
}

void TQsSubItem::WriteTenderQuotaXml2005(QIODevice *Stream)
{
    WriteTenderQuotaRow(this, Stream, TTenderEdition::e2005);
}

void TQsSubItem::WriteTenderListingXml(QIODevice *Stream)
{
    WriteTenderListingRow(this, Stream, TTenderEdition::e2008);
}

void TQsSubItem::WriteTenderQuotaXml(QIODevice *Stream)
{
    WriteTenderQuotaRow(this, Stream, TTenderEdition::e2008);
}

// ---- Exchange rows ---------------------------------------------------------------------------

void TQsSubItem::WriteListingExchangeXml(QIODevice *Stream)
{
    WriteExchangeListingRow(this, Stream, false);
}

void TQsSubItem::WriteMeasureListingExchangeXml(QIODevice *Stream)
{
    WriteExchangeListingRow(this, Stream, true);
}

void TQsSubItem::WriteQuotaExchangeXml(QIODevice *Stream)
{
    WriteExchangeQuotaRow(this, Stream, false);
}

void TQsSubItem::WriteMeasureQuotaExchangeXml(QIODevice *Stream)
{
    WriteExchangeQuotaRow(this, Stream, true);
}

// ---- Concrete adjustment ---------------------------------------------------------------------

bool TQsSubItem::FindConcreteQuota(const QString &Code, QString &Concrete) const
{
    Concrete.clear();
    if (Code.isEmpty())
        return false;
    auto *project = dynamic_cast<TQsProject *>(const_cast<TQsSubItem *>(this)->GetRoot());
    return project && project->FindConcreteQuota(Code, Concrete);
}

void TQsSubItem::ExportConcreteCodes(QString &ItemConcrete, QString &DBQuotaConcrete) const
{
    ItemConcrete = FItemConcrete;
    DBQuotaConcrete = FDBQuotaConcrete;
    if (IsQuota() && FindConcreteQuota(FItemCode, DBQuotaConcrete))
        ItemConcrete = ExtractConcreteCode(FItemName);
}

void TQsSubItem::UpdateConcreteCodes()
{
    if (!IsQuota())
        return;
    if (FindConcreteQuota(FItemCode, FDBQuotaConcrete))
        FItemConcrete = ExtractConcreteCode(FItemName);
}

bool TQsSubItem::ConcreteDiffers() const
{
    return IsQuota() && !FItemConcrete.isEmpty() && !FDBQuotaConcrete.isEmpty() && FItemConcrete != FDBQuotaConcrete;
}

void TQsSubItem::RefreshConcreteAdjust()
{
    UpdateConcreteCodes();
    if (ConcreteDiffers()) {
        SetConcreteAdjust(FItemConcrete);
        return;
    }
    // The name asks for the grade the quota is priced with: no adjustment is needed.
    if (!FDBQuotaConcrete.isEmpty() && FDBQuotaConcrete == FItemConcrete)
        if (TQsBaseQuotaAdjust *adjust =
                GetQuotaAdjustList()->FindAdjust(FDBQuotaConcrete, TQsBaseQuotaAdjust::qatConcreteAdj))
            GetQuotaAdjustList()->Remove(adjust);
}

int TQsSubItem::SetConcreteAdjust(const QString &Expr)
{
    if (Expr.isEmpty())
        return -1;
    TQsQuotaAdjustList *adjusts = GetQuotaAdjustList();
    return adjusts->IndexOf(adjusts->SetConcreteAdjust(FDBQuotaConcrete, Expr));
}

QString ExtractConcreteCode(const QString &Name)
{
    // ASCII digits only: the grades of the library are written so.
    static const QRegularExpression grade(QStringLiteral("C[0-9]+(~[0-9]+)?"));
    const QString found = grade.match(Name).captured(0);
    const qsizetype tilde = found.indexOf(u'~');
    return tilde < 0 ? found : found.left(tilde);
}
