/*
 * Regroups a project's sub-section rows into a tree of work and measures sections and writes that
 * tree as a provincial bill or as the exchange document. SetProject builds the tree, so it comes
 * before either writer; it adds to what is there, which is why the export functions each use a
 * fresh manager. The tree holds pointers to the project's own TQsSubItem objects, and those write
 * their own rows. Level by level the WriteBidList and WriteExchange methods write to one stream,
 * so call order is document order. The bytes depend on the global output mode that the caller has
 * set.
 */
#include "unQsExportFileManager.h"

#include "unQsExportTables.h"
#include "unQsExportTags.h"

#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsXmlElement.h"

#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QDateTime>
#include <QVariant>

namespace {

constexpr QStringView Zero = u"0";
// Some tests look for this text inside the cost pattern and others ask for equality, so "清单计价"
// passes the first kind and fails the second.
constexpr QStringView ListPricing = u"清单";
constexpr QStringView QuotaPricing = u"定额";
// Every section made by BuildFragments gets this code; sections are told apart by name alone.
constexpr QStringView FragmentCode = u"L01";

// ---- The fixed blocks ----------------------------------------------------------------------

constexpr TQsFeeRow Levies[] = {
    {u"1.1", u"墙改基金", u"[单位工程.UPJzArea]"},
    {u"1.2", u"扶散基金", u"[分部分项.SNYL]+[措施项目.SNYL]"},
    {u"1.3", u"危险作业意外伤害保险费", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.JGCLF]+[措施项目.ALL]+[其他项目.OTHBHDB]"},
    {u"1.5", u"劳保费用", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.JGCLF]+[措施项目.ALL]+[其他项目.OTHBHDB]"},
    {u"1.6", u"农民工工伤保险费", u"[分部分项.ALL]+[分部分项.JGCLF]+[措施项目.JGCLF]+[措施项目.ALL]+[其他项目.OTHBHDB]"},
};

// The third column is not used for these rows: WriteLabourDifference writes "0" as their JSJC.
constexpr TQsFeeRow LabourDifferences[] = {
    {u"2.1", u"土石方、拆除、搬运工程用工", u""},
    {u"2.2", u"建筑装饰工程用工", u""},
    {u"2.3", u"其他工程用工", u""},
};

// Mc and Nr go out as the MC and NR attributes of a QFTJXM row.
struct TCondition
{
    QStringView Mc, Nr;
};
// The class "二类" given here matches the rows marked "true" in FeeRates; the two tables belong
// together.
constexpr TCondition FeeConditions[] = {
    {u"税率", u"市区(含县级市)"},
    {u"劳保取费标准", u"丁类"},
    {u"劳保费类别(企业核定类别)", u"甲类"},
    {u"外墙装饰", u"有外墙装饰"},
    {u"外墙修缮", u"有外墙修缮"},
    {u"缩短工期", u""},
    {u"建设工期(担保费用)", u"一个季度"},
    {u"工程所在地", u"厦门地区"},
    {u"单位工程类别", u"土建"},
    {u"工程类别", u"二类"},
    {u"单独施工类别", u"非单独装饰及单独土石方"},
};

// Fl is ready-made text with four decimals and Xz the text "true" or "false"; both are written as
// they stand, without conversion.
struct TRate
{
    QStringView Mc, Fl, Xz;
};
// Where a work type is graded into three classes, the second is the one marked "true", as with
// "砌筑工程二类" at 20.0000. Types without classes are marked "true" as well.
constexpr TRate FeeRates[] = {
    {u"土(石)方工程", u"3.0000", u"true"},
    {u"桩与地基基础工程", u"8.0000", u"true"},
    {u"砌筑工程一类", u"22.0000", u"false"},
    {u"砌筑工程二类", u"20.0000", u"true"},
    {u"砌筑工程三类", u"17.0000", u"false"},
    {u"混凝土及钢筋混凝土工程一类", u"26.0000", u"false"},
    {u"混凝土及钢筋混凝土工程二类", u"23.0000", u"true"},
    {u"混凝土及钢筋混凝土工程三类", u"20.0000", u"false"},
    {u"厂库房大门、特种门、木结构工程", u"17.0000", u"true"},
    {u"金属结构工程一类", u"18.0000", u"false"},
    {u"金属结构工程二类", u"15.0000", u"true"},
    {u"金属结构工程三类", u"13.0000", u"false"},
    {u"屋面及防水工程", u"17.0000", u"true"},
    {u"防腐、隔热、保温工程", u"17.0000", u"true"},
    {u"混凝土、钢筋混凝土模板及支架一类", u"15.0000", u"false"},
    {u"混凝土、钢筋混凝土模板及支架二类", u"13.0000", u"true"},
    {u"混凝土、钢筋混凝土模板及支架三类", u"11.0000", u"false"},
    {u"脚手架一类", u"15.0000", u"false"},
    {u"脚手架二类", u"13.0000", u"true"},
    {u"脚手架三类", u"11.0000", u"false"},
    {u"垂直运输机械", u"4.0000", u"true"},
    {u"大型机械设备进出场及安拆", u"3.0000", u"true"},
    {u"其他工程", u"8.0000", u"true"},
    {u"室外道路、管道、挡土墙工程", u"13.0000", u"true"},
    {u"利润一类", u"3.0000", u"false"},
    {u"利润二类", u"2.5000", u"true"},
    {u"利润三类", u"2.0000", u"false"},
};

struct TNamed
{
    QStringView Xh, Xmmc;
};
constexpr TNamed OtherFees[] = {
    {u"1", u"暂列金额"},
    {u"2", u"甲供材料费"},
    {u"3", u"计日工"},
    {u"4", u"总承包服务费"},
    {u"5", u"其他项目费小计(不含工程担保费、人工单价差)"},
    {u"6", u"工程担保费"},
    {u"7", u"人工单价厦门地区价差"},
};

// Element is FYXM for a fee row and FYXMZC for a levy part; the attributes are the same for both.
void WriteFeeRow(TQsExportTags &T, QStringView Element, const TQsFeeRow &Row)
{
    T.Empty(Element, {{u"XH", Row.Xh}, {u"XMMC", Row.Xmmc}, {u"FL", Zero}, {u"JE", Zero}, {u"JSBF", Row.Jsbf},
                      {u"AQWMF", Zero}, {u"GF", Zero}});
}

// Table A: the unit project's fees.
void WriteUnitFees(TQsExportTags &T)
{
    T.Start(u"DWGCF");
    for (const TQsFeeRow &row : UnitFeesHead)
        WriteFeeRow(T, u"FYXM", row);
    const TQsFeeRow &levies = UnitFeesLevies;
    // Opened instead of written empty, because the levy parts are nested in it.
    T.Start(u"FYXM", {{u"XH", levies.Xh}, {u"XMMC", levies.Xmmc}, {u"FL", Zero}, {u"JE", Zero},
                      {u"JSBF", levies.Jsbf}, {u"AQWMF", Zero}, {u"GF", Zero}});
    for (const TQsFeeRow &row : UnitFeesLevyParts)
        WriteFeeRow(T, u"FYXMZC", row);
    T.End(u"FYXM");
    // Stands behind the closed FYXM, so it is a sibling of the levies row although it uses the
    // element name of a part.
    WriteFeeRow(T, u"FYXMZC", UnitFeesLevyTotalByTender);
    for (const TQsFeeRow &row : UnitFeesTail)
        WriteFeeRow(T, u"FYXM", row);
    T.End(u"DWGCF");
}

// Table B: the levies.
void WriteLevies(TQsExportTags &T)
{
    T.Start(u"GF", {{u"XH", u"1"}, {u"XMMC", u"规费"}, {u"JSJC", u""}, {u"FL", Zero}, {u"JE", Zero}});
    for (const TQsFeeRow &row : Levies)
        T.Empty(u"GFXM", {{u"XH", row.Xh}, {u"XMMC", row.Xmmc}, {u"JSJC", row.Jsbf}, {u"FL", Zero}, {u"JE", Zero}});
    T.End(u"GF");
}

// Table C: the labour price difference of the 2011 guideline.
void WriteLabourDifference(TQsExportTags &T)
{
    T.Start(u"RGFJC", {{u"XH", u"2"}, {u"XMMC", u"人工费价差"}, {u"JSJC", Zero}, {u"FL", Zero}, {u"JE", Zero}});
    for (const TQsFeeRow &row : LabourDifferences)
        T.Empty(u"RGFJCXM", {{u"XH", row.Xh}, {u"XMMC", row.Xmmc}, {u"JSJC", Zero}, {u"FL", Zero}, {u"JE", Zero}});
    T.End(u"RGFJC");
}

// The fixed blocks that every fragment repeats, in the output mode's bytes, written once
// through the tag writer.
enum TFixedBlock { fbFeeConditions, fbRateMeasures, fbCount };

// Writes a block from a cache that lasts as long as the program, filling it on first use. Write
// may therefore depend on nothing but constants and the output mode; a value taken from a project
// would be repeated in later exports. Both callers pass functions of the same type, so they share
// one instantiation and one cache, and Block has to keep their bytes apart.
template <class TWrite>
void WriteFixed(TQsExportTags &T, TFixedBlock Block, TWrite &&Write)
{
    static QByteArray cache[fbCount][2];
    // UTF-8 and GB2312 bytes differ for the Chinese texts, so each mode has its own slot: mode 1
    // uses slot 0, any other mode slot 1.
    QByteArray &bytes = cache[Block][XmlOutputMode == 1 ? 0 : 1];
    // An empty array marks a slot not filled yet.
    if (bytes.isEmpty()) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A second tag writer on a buffer collects the bytes, so the first use also reaches the
        // target stream through the single write below.
        TQsExportTags once(&buffer);
        Write(once);
        bytes = buffer.data();
    }
    WriteStreamText(T.Stream(), bytes);
}

// Table D: the fee conditions and rates of a work section.
void WriteFeeConditionRows(TQsExportTags &T)
{
    T.Start(u"QFTJ");
    for (const TCondition &row : FeeConditions)
        T.Empty(u"QFTJXM", {{u"MC", row.Mc}, {u"NR", row.Nr}});
    T.End(u"QFTJ");
    T.Start(u"QFBZ");
    for (const TRate &row : FeeRates)
        T.Empty(u"QFBZXM", {{u"MC", row.Mc}, {u"FL", row.Fl}, {u"XZ", row.Xz}});
    T.End(u"QFBZ");
}

// Table E: the other items.
void WriteOtherItems(TQsExportTags &T)
{
    T.Start(u"QTXM");
    // The tabs in this block are text between the elements and part of the layout; they do not
    // follow the nesting depth.
    T.Raw(u"\t");
    T.Start(u"QTFY");
    for (const TNamed &row : OtherFees) {
        T.Raw(u"\t");
        T.Empty(u"QTFYZC", {{u"XH", row.Xh}, {u"XMMC", row.Xmmc}, {u"JLDW", u""}, {u"JE", Zero}, {u"BZ", u""}});
    }
    T.Raw(u"\t");
    T.End(u"QTFY");
    T.Start(u"ZLJ");
    T.Empty(u"ZLJZC", {{u"XH", u""}, {u"XMMC", u""}, {u"JLDW", u""}, {u"JE", Zero}, {u"BZ", u""}});
    T.End(u"ZLJ");
    T.Start(u"JRG");
    T.Empty(u"JRGRG", {{u"BH", u"一"}, {u"XMMC", u"人工"}, {u"XJ", Zero}});
    T.Empty(u"JRGCL", {{u"BH", u"二"}, {u"XMMC", u"材料"}, {u"XJ", Zero}});
    T.Empty(u"JRGJX", {{u"BH", u"三"}, {u"XMMC", u"施工机械"}, {u"XJ", Zero}});
    T.End(u"JRG");
    T.Start(u"ZCBF");
    T.Empty(u"ZCBFY", {{u"XH", u"1"}, {u"XMMC", u"发包人发包专业工程"}, {u"XMJZ", Zero}, {u"FWNR", u""}, {u"FL", Zero}, {u"JE", Zero}});
    T.Empty(u"ZCBFY", {{u"XH", u"2"}, {u"XMMC", u"甲供材料"}, {u"XMJZ", Zero}, {u"FWNR", u""}, {u"FL", Zero}, {u"JE", Zero}});
    T.End(u"ZCBF");
    T.End(u"QTXM");
}

// Table F: the rate-based measures. The first five rows stand after a blank, the others
// after a tab; in the first ten two blanks stand between the base and the rate.
void WriteRateMeasureRows(TQsExportTags &T)
{
    T.Start(u"FLCS");
    const int count = int(std::size(RateMeasureNames));
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        QString piece = i < 5 ? QStringLiteral(" ") : QStringLiteral("\t");
        // The empty last argument leaves the tag unfinished. The remaining attributes and "/>" are
        // appended by hand, which allows the wider gap before FL; the last row has a single blank
        // there.
        piece += TQsExportTags::Tag(u"FLCSJL", {{u"XMMC", RateMeasureNames[i]},
                                                 {u"JSJC", last ? RateMeasureLastBase : RateMeasureBase}},
                                    u"");
        piece += last ? u" " : u"  ";
        piece += u"FL=\"0\" JE=\"0\" XH=\"\"/>";
        T.Raw(piece);
    }
    T.End(u"FLCS");
}

void WriteFeeConditions(TQsExportTags &T)
{
    WriteFixed(T, fbFeeConditions, WriteFeeConditionRows);
}

void WriteRateMeasures(TQsExportTags &T)
{
    WriteFixed(T, fbRateMeasures, WriteRateMeasureRows);
}

// The empty bill item of a work section without items (the risk fee before the profit).
void WriteEmptyBillItem(TQsExportTags &T)
{
    T.Empty(u"QDXM", {{u"XMBM", u""}, {u"XMMC", u""}, {u"JLDW", u""}, {u"GCSL", Zero}, {u"ZHDJ", Zero},
                      {u"HJ", Zero}, {u"GCNR", u""}, {u"XMTZ", u""}, {u"JSGZ", u""}, {u"RGF", Zero},
                      {u"CLF", Zero}, {u"JXF", Zero}, {u"QGF", Zero}, {u"FXF", Zero}, {u"LR", Zero},
                      {u"ZJFS", u""}});
}

// The supplementary bill item "B1" that takes the quota items standing before any bill item.
void WriteSupplementaryBill(TQsExportTags &T, const TObject *Writer, QStringView Quantity)
{
    // Leaves QDXM open so that the quota rows become its children; WriteBillRows writes the end
    // tag.
    WriteStep(Writer, u": GenEmptyListingStr Error!", [&] {
        T.Start(u"QDXM", {{u"XMBM", u"B1"}, {u"XMMC", u"补充清单"}, {u"JLDW", u""}, {u"GCSL", Quantity},
                          {u"ZHDJ", Zero}, {u"HJ", Zero}, {u"GCNR", u""}, {u"XMTZ", u""}, {u"JSGZ", u""},
                          {u"RGF", Zero}, {u"CLF", Zero}, {u"JXF", Zero}, {u"QGF", Zero}, {u"LR", Zero},
                          {u"ZJFS", u""}, {u"FXF", Zero}});
    });
}

// A code is enough if it begins with "cs" in either case or has exactly 7 characters; otherwise
// the item's own flag decides. "CS01" and "0101001" are measures by code, while the nine
// characters of "010101001" leave it to the flag.
bool IsMeasure(const TQsSubItem *Item)
{
    const QString code = Item->GetItemCode();
    if (code.startsWith(u"cs", Qt::CaseInsensitive) || code.size() == 7)
        return true;
    return Item->GetIsCSXM();
}

// The quota rows at the head of a part, up to its first bill row: what a writer files under
// the bill of its own it opens for them.
template <class TRowAt>
QList<TQsSubItem *> LeadingQuotaRows(int Count, TRowAt &&RowAt)
{
    // For the rows quota, quota, bill, quota the result is the first two. A null row ends the run
    // too, so a part with a null first row yields nothing, just as the writers open their own bill
    // for row 0 only.
    QList<TQsSubItem *> rows;
    for (int i = 0; i < Count; ++i) {
        TQsSubItem *item = RowAt(i);
        if (!item || !item->IsQuota())
            break;
        rows << item;
    }
    return rows;
}

// The bill rows of a fragment: each bill item opens its QDXM (closing the one before); a
// quota item at the fragment's head first opens the supplementary bill when Supplement
// says so. The last QDXM is closed after the last item.
template <class TRowAt>
void WriteBillRows(TQsExportTags &T, const TObject *Fragment, int Count, TRowAt &&RowAt, bool Supplement,
                   QStringView SupplementQuantity)
{
    // True while a QDXM start tag waits for its end tag. The rows quota, bill, quota with
    // Supplement give B1 around the first quota, then the bill's QDXM around the second.
    bool open = false;
    for (int i = 0; i < Count; ++i) {
        TQsSubItem *item = RowAt(i);
        if (!item)
            continue;
        if (item->IsListing()) {
            if (open)
                T.End(u"QDXM");
            // Writes the start tag only; the quota rows that follow become children of this item.
            item->WriteTenderListingXml(T.Stream());
            open = true;
        } else if (item->IsQuota()) {
            // Limited to row 0, since a quota further down belongs to whatever bill is open. With
            // Supplement false a leading quota row is written without a QDXM around it.
            if (i == 0 && Supplement) {
                WriteSupplementaryBill(T, Fragment, SupplementQuantity);
                open = true;
            }
            item->WriteTenderQuotaXml(T.Stream());
        }
    }
    // Nothing is open when the section had no bill row and no supplementary bill, so an end tag
    // here would be unmatched.
    if (open)
        T.End(u"QDXM");
}

// The exchange rows of a fragment, measures or not.
template <class TRowAt>
void WriteExchangeRows(TQsExportTags &T, int Count, TRowAt &&RowAt, bool Measure, const QString &Year)
{
    // Follows the same scheme as WriteBillRows with Listing as the bracket, but a quota at row 0
    // opens the supplementary listing whatever the pricing.
    bool open = false;
    for (int i = 0; i < Count; ++i) {
        TQsSubItem *item = RowAt(i);
        if (!item)
            continue;
        if (item->IsListing()) {
            if (open)
                T.End(u"Listing");
            if (Measure)
                item->WriteMeasureListingExchangeXml(T.Stream());
            else
                item->WriteListingExchangeXml(T.Stream());
            open = true;
        } else if (item->IsQuota()) {
            if (i == 0) {
                // Outside the measures the supplementary listing also carries a calctype, taken
                // from the quota item that caused it.
                if (Measure)
                    T.Start(u"Listing", {{u"year", Year}, {u"code", u"B1"}, {u"name", u"补充清单"}, {u"unit", u""},
                                         {u"character", u""}, {u"qty", u""}});
                else
                    T.Start(u"Listing", {{u"year", Year}, {u"code", u"B1"}, {u"name", u"补充清单"}, {u"unit", u""},
                                         {u"character", u""}, {u"qty", u""}, {u"calctype", item->GetCalcTypeField()}});
                open = true;
            }
            if (Measure)
                item->WriteMeasureQuotaExchangeXml(T.Stream());
            else
                item->WriteQuotaExchangeXml(T.Stream());
        }
    }
    if (open)
        T.End(u"Listing");
}

// A null item or one without a project gives an empty pattern, which counts as not list-priced.
QString CostPatternOf(const TQsSubItem *Item)
{
    const TQsProject *project = Item ? Item->GetProject() : nullptr;
    return ProjectCostPattern(project);
}

QString YearOf(const TQsSubItem *Item)
{
    return SurveyText(Item ? Item->GetProject() : nullptr, "QDDEYear");
}

// The work and measures sections are found and added alike: a section is found by its name
// without regard to case and added at the end.
template <class TFragment>
TFragment *FindFragmentIn(const TQsBaseItemList &List, const QString &Name)
{
    // Entries of another type are passed over by the cast, and the first match wins. "Walls" and
    // "WALLS" name the same section.
    for (int i = 0; i < List.Count(); ++i)
        if (auto *fragment = dynamic_cast<TFragment *>(List.GetItem(i));
            fragment && fragment->GetName().compare(Name, Qt::CaseInsensitive) == 0)
            return fragment;
    return nullptr;
}

template <class TFragment>
TFragment *AddFragmentTo(TQsBaseItemList &List, const QString &Code, const QString &Name)
{
    // The new section is handed to the list and not deleted here. No search is made for an
    // existing name, so callers try FindFragment first.
    auto *fragment = new TFragment;
    fragment->SetCode(Code);
    fragment->SetName(Name);
    List.Add(fragment);
    return fragment;
}

} // namespace

// ---- Project values -------------------------------------------------------------------------------

QString ProjectCostPattern(const TQsProject *Project)
{
    // GetPropValue returns 0 on success. A null project or an unknown property gives an empty
    // string, so callers need no test of their own.
    QVariant value;
    return Project && Project->GetPropValue(QStringLiteral("CostPattern"), value) == 0 ? value.toString() : QString();
}

// Name is a survey property name in Latin-1. A null project, a missing survey and an unreadable
// property all give an empty text, which the writers put out as an empty attribute.
QString SurveyText(const TQsProject *Project, const char *Name)
{
    const TQsPrjSurvey *survey = Project ? Project->GetPrjSurvey() : nullptr;
    QVariant value;
    return survey && survey->GetPropValue(QString::fromLatin1(Name), value) == 0 ? value.toString() : QString();
}

QString SurveyDateText(const TQsProject *Project)
{
    const TQsPrjSurvey *survey = Project ? Project->GetPrjSurvey() : nullptr;
    // A survey without a valid date gives an empty attribute instead of a made-up day.
    if (!survey || !survey->GetBzDate().isValid())
        return QString();
    return survey->GetBzDate().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- Fragments -------------------------------------------------------------------------------------

TQsSubItem *TQsFXGC::Row(int Index) const
{
    // Null when the entry is not a TQsSubItem; the row writers skip such entries.
    return dynamic_cast<TQsSubItem *>(GetItem(Index));
}

// Writes the section's bill rows and then the fixed fee conditions. An empty section still gets
// one blank bill item. Otherwise the first row's project decides whether leading quota rows get
// the supplementary bill, which happens under list pricing only.
void TQsFXGC::WriteBidList(QIODevice *Stream)
{
    TQsExportTags T(Stream);
    T.Start(u"FXGC", {{u"FXGCMC", GetName()}, {u"GCZJ", Zero}});
    if (Count() == 0)
        WriteEmptyBillItem(T);
    else
        WriteBillRows(T, this, Count(), [this](int i) { return Row(i); }, CostPatternOf(Row(0)).contains(ListPricing),
                      Zero);
    WriteFeeConditions(T);
    T.End(u"FXGC");
}

void TQsFXGC::WriteExchange(QIODevice *Stream)
{
    TQsExportTags T(Stream);
    T.Start(u"SpecListing", {{u"name", GetName()}});
    // The year for a supplementary listing comes from the survey of the first row's project.
    WriteExchangeRows(T, Count(), [this](int i) { return Row(i); }, false, YearOf(Row(0)));
    T.End(u"SpecListing");
}

// WriteBidList and WriteExchange use the result without a null test, so nothing but TQsFXGC
// objects may be added to this list.
TQsFXGC *TQsFBFX::Fragment(int Index) const
{
    return dynamic_cast<TQsFXGC *>(GetItem(Index));
}

TQsFXGC *TQsFBFX::FindFragment(const QString &Name) const
{
    return FindFragmentIn<TQsFXGC>(*this, Name);
}

TQsFXGC *TQsFBFX::AddFragment(const QString &Code, const QString &Name)
{
    return AddFragmentTo<TQsFXGC>(*this, Code, Name);
}

void TQsFBFX::WriteBidList(QIODevice *Stream)
{
    TQsExportTags T(Stream);
    T.Start(u"FBFX");
    for (int i = 0; i < Count(); ++i)
        Fragment(i)->WriteBidList(Stream);
    T.End(u"FBFX");
}

// Adds no element of its own; WriteProjectXml puts GroupListing around the sections.
void TQsFBFX::WriteExchange(QIODevice *Stream)
{
    for (int i = 0; i < Count(); ++i)
        Fragment(i)->WriteExchange(Stream);
}

// The rows of a measures section are kept in Items(), not in the object's own list as in TQsFXGC.
TQsSubItem *TQsCSFXGC::Row(int Index) const
{
    return dynamic_cast<TQsSubItem *>(Items().GetItem(Index));
}

void TQsCSFXGC::WriteBidList(QIODevice *Stream, const QString &CostPattern)
{
    TQsExportTags T(Stream);
    // An unnamed section, such as the placeholder made in TQsCSXM::WriteBidList, still needs a
    // name in the file.
    const QString name = GetName().isEmpty() ? QStringLiteral("措施分部") : GetName();
    T.Start(u"CSFXGC", {{u"FXGCMC", name}, {u"GCZJ", Zero}});
    T.Start(u"DECS");
    if (Items().Count() > 0) {
        // The supplementary bill of a measures section stands at its head whatever the
        // pricing, with an empty quantity.
        WriteBillRows(T, this, Items().Count(), [this](int i) { return Row(i); }, true, u"");
    } else if (CostPattern == ListPricing) {
        WriteEmptyBillItem(T);
    } else if (CostPattern == QuotaPricing) {
        // A default-constructed item serves as the blank quota row, so its layout stays that of a
        // real one.
        TQsSubItem empty;
        empty.WriteTenderQuotaXml(Stream);
    }
    T.End(u"DECS");
    WriteRateMeasures(T);
    // Measures sections write these two elements empty, while work sections fill them with the
    // fixed conditions and rates.
    T.Empty(u"QFTJ");
    T.Empty(u"QFBZ");
    T.End(u"CSFXGC");
}

void TQsCSFXGC::WriteExchange(QIODevice *Stream)
{
    TQsExportTags T(Stream);
    T.Start(u"Speclisting", {{u"name", GetName()}});
    // The true argument picks the measure variants of the item writers and drops calctype from the
    // supplementary listing.
    WriteExchangeRows(T, Items().Count(), [this](int i) { return Row(i); }, true, YearOf(Row(0)));
    T.End(u"Speclisting");
}

TQsCSFXGC *TQsCSXM::Fragment(int Index) const
{
    return dynamic_cast<TQsCSFXGC *>(GetItem(Index));
}

TQsCSFXGC *TQsCSXM::FindFragment(const QString &Name) const
{
    return FindFragmentIn<TQsCSFXGC>(*this, Name);
}

TQsCSFXGC *TQsCSXM::AddFragment(const QString &Code, const QString &Name)
{
    return AddFragmentTo<TQsCSFXGC>(*this, Code, Name);
}

void TQsCSXM::WriteBidList(QIODevice *Stream, const QString &CostPattern)
{
    TQsExportTags T(Stream);
    T.Start(u"CSXM");
    // A project without measures still gets one CSFXGC. The temporary section has no name and no
    // rows, so it goes out under the default name with a blank row chosen by the pricing.
    if (Count() == 0) {
        TQsCSFXGC unnamed;
        unnamed.WriteBidList(Stream, CostPattern);
    }
    for (int i = 0; i < Count(); ++i)
        Fragment(i)->WriteBidList(Stream, CostPattern);
    T.End(u"CSXM");
}

void TQsCSXM::WriteExchange(QIODevice *Stream)
{
    for (int i = 0; i < Count(); ++i)
        Fragment(i)->WriteExchange(Stream);
}

// Nothing is read from the project here; the block is the same in each bill.
void TQsQTXM::WriteBidList(QIODevice *Stream)
{
    TQsExportTags T(Stream);
    WriteOtherItems(T);
}

// ---- The project levels ----------------------------------------------------------------------------

TQsDWGC::TQsDWGC()
{
    // Used as DWGCMC in the bill and as the name of UnitProject in the exchange document.
    SetName(QStringLiteral("单位工程"));
}

// Writes the unit project in the fixed order of the guideline: fees, works, measures, other items,
// levies, tax and budget prices. CostPattern is handed on just for the blank rows of empty
// measures sections.
void TQsDWGC::WriteBidList(QIODevice *Stream, const QString &CostPattern, TQsGuideline Guideline)
{
    TQsExportTags T(Stream);
    T.Start(u"DWGC", {{u"XH", u"U01"}, {u"DWGCMC", GetName()}, {u"JE", Zero}, {u"AQWMF", Zero}, {u"GF", Zero},
                      {u"ZYLB", u""}, {u"JGXXSY", Zero}, {u"TZSY", u""}});
    WriteUnitFees(T);
    FFBFX.WriteBidList(Stream);
    FCSXM.WriteBidList(Stream, CostPattern);
    FQTXM.WriteBidList(Stream);
    WriteLevies(T);
    // The labour price difference, numbered 2, exists in the 2011 bill alone; the tax row below
    // keeps number 3 in both.
    if (Guideline == TQsGuideline::g2011)
        WriteLabourDifference(T);
    T.Empty(u"SJ", {{u"XH", u"3"}, {u"XMMC", u"税金"}, {u"JSJC", u""}, {u"FL", Zero}, {u"JE", Zero}});
    T.Start(u"YSJG");
    for (QStringView name : {u"RG", u"CL", u"JX", u"SB"})
        T.Empty(name);
    T.End(u"YSJG");
    T.End(u"DWGC");
}

TQsDXGC::TQsDXGC()
{
    SetName(QStringLiteral("单项工程"));
}

void TQsDXGC::WriteBidList(QIODevice *Stream, const QString &CostPattern, TQsGuideline Guideline)
{
    TQsExportTags T(Stream);
    T.Start(u"GCXMZJ");
    // The summary row and the DXGC element below share the number S01, and the fee row U01 names
    // the unit project written by TQsDWGC. These texts are repeated literals and have to be
    // changed together.
    T.Empty(u"FYXM", {{u"XH", u"S01"}, {u"XMMC", u"单项工程S01"}, {u"FL", Zero}, {u"GF", Zero}, {u"JSBF", u""},
                      {u"JE", Zero}, {u"AQWMF", Zero}});
    T.End(u"GCXMZJ");
    T.Start(u"DXGC", {{u"XH", u"S01"}, {u"DXGCMC", u"单项工程S01"}, {u"JE", Zero}, {u"AQWMF", Zero}, {u"GF", Zero}});
    T.Start(u"DXGCF");
    T.Empty(u"FYXM", {{u"XH", u"U01"}, {u"XMMC", u""}, {u"FL", Zero}, {u"JE", Zero}, {u"JSBF", u""},
                      {u"AQWMF", Zero}, {u"GF", Zero}});
    T.End(u"DXGCF");
    FUnit.WriteBidList(Stream, CostPattern, Guideline);
    T.Empty(u"SBF");
    T.End(u"DXGC");
}

// ---- The manager -----------------------------------------------------------------------------------

TQsExportFileManager::TQsExportFileManager() = default;
TQsExportFileManager::~TQsExportFileManager() = default;

// A null project is ignored and leaves the manager as it was. The tree is built at once, so rows
// added to the project later do not appear in it.
void TQsExportFileManager::SetProject(TQsProject *Project)
{
    if (!Project)
        return;
    FProject = Project;
    FSurvey = Project->GetPrjSurvey();
    BuildFragments();
}

QString TQsExportFileManager::CostPattern() const
{
    return ProjectCostPattern(FProject);
}

// Searches for the text inside the pattern, whereas WriteBidListXml compares the whole pattern for
// its JJLX attribute.
QString TQsExportFileManager::GetPricingName() const
{
    return CostPattern().contains(ListPricing) ? QStringLiteral("清单计价") : QStringLiteral("定额计价");
}

// Distributes the rows of the sub-sections over the work and measures sections. A bill row goes by
// its own kind, and a quota row follows the bill above it. For a sub-section with the rows Q1, L1,
// Q2, CS1, Q3, where CS1 is a measure, the work section gets Q1, L1 and Q2 and the measures
// section gets CS1 and Q3. Rows that are neither bill nor quota are left out.
void TQsExportFileManager::BuildFragments()
{
    TQsSubSectionList *sections = FProject->GetSections();
    if (!sections)
        return;
    TQsFBFX &works = FSingle.Unit().FBFX();
    TQsCSXM &measures = FSingle.Unit().CSXM();
    TQsFXGC *work = nullptr;
    TQsCSFXGC *measure = nullptr;
    // Sub-sections whose names differ at most in case share one work section, in the order of the
    // project.
    const auto workOf = [&](const QString &Name) {
        TQsFXGC *found = works.FindFragment(Name);
        return found ? found : works.AddFragment(FragmentCode.toString(), Name);
    };
    for (int s = 0; s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        if (!section)
            continue;
        const QString name = section->GetName();
        // Starts afresh for each sub-section, so its first quota rows do not join the measures of
        // the one before.
        bool inMeasure = false;
        for (int j = 0; j < section->Count(); ++j) {
            TQsSubItem *item = section->Row(j);
            if (!item)
                continue;
            if (item->IsListing()) {
                if (IsMeasure(item)) {
                    // The measures section is created when its first bill row turns up, so a
                    // sub-section without measures leaves no empty one behind.
                    measure = measures.FindFragment(name);
                    if (!measure)
                        measure = measures.AddFragment(FragmentCode.toString(), name);
                    measure->Items().Add(item);
                    inMeasure = true;
                } else {
                    work = workOf(name);
                    work->Add(item);
                    inMeasure = false;
                }
            } else if (item->IsQuota()) {
                // Has to come before the test for row 0 and the work section, or the quotas of a
                // measure would be filed with the works.
                if (inMeasure && measure) {
                    measure->Items().Add(item);
                    continue;
                }
                // A quota in the first row has no bill above it, so the work section of this
                // sub-section is opened here. Without this the row would go to the previous
                // sub-section or be lost.
                if (j == 0) {
                    work = workOf(name);
                    inMeasure = false;
                }
                if (work)
                    work->Add(item);
            }
        }
    }
}

void TQsExportFileManager::WriteBidListXml(QIODevice *Stream, TQsGuideline Guideline)
{
    TQsExportTags T(Stream);
    // Read once and passed down, so the header and the blank rows of the measures go by the same
    // pricing.
    const QString costPattern = CostPattern();
    T.Start(u"GCMS", {{u"GCMC", SurveyText(FProject, "PrjName")},
                      {u"JJLX", costPattern == ListPricing ? u"工程量清单计价" : u"定额计价"},
                      {u"ZYLB", u""}, {u"JZMJ", Zero}, {u"ZBKZJ", Zero}, {u"TBZJ", Zero}, {u"HTZJ", Zero},
                      {u"JSZJ", Zero}, {u"GCZJ", Zero}, {u"FHR", u""}, {u"HDR", u""}, {u"FHRQ", u""},
                      {u"HDRQ", u""}, {u"BZR", SurveyText(FProject, "BzMan")}, {u"BZRQ", SurveyDateText(FProject)}});
    T.Empty(u"JSDW", {{u"ZBR", u""}, {u"FRDB", u""}, {u"ZJDW", u""}, {u"ZJFRDB", u""}});
    T.Empty(u"SGDW", {{u"TBR", u""}, {u"FRDB", u""}, {u"CBR", u""}}, true);
    T.Start(u"ZSM");
    // The blanks around the elements of ZSM are written as text and grow with the nesting, two for
    // its children and four for JGXXJL.
    T.Raw(u"  ");
    T.Empty(u"NR");
    T.Raw(u"  ");
    T.Start(u"JGXX");
    T.Raw(u"    ");
    T.Empty(u"JGXXJL", {{u"JGXXMC", u""}, {u"JGXXSY", u""}, {u"BZ", u""}});
    T.Raw(u"  ");
    T.End(u"JGXX");
    T.Raw(u"  ");
    T.Empty(u"JJGD");
    T.Raw(u"  ");
    T.Empty(u"GCTZ");
    T.End(u"ZSM");
    T.End(u"GCMS");
    FSingle.WriteBidList(Stream, costPattern, Guideline);
}

// Writes the same tree as the bill does, but without guideline, fee blocks or blank rows: a
// section without rows is an empty SpecListing pair. Works go into GroupListing and measures into
// StepCost.
void TQsExportFileManager::WriteProjectXml(QIODevice *Stream)
{
    TQsExportTags T(Stream);
    T.Start(u"Project", {{u"name", SurveyText(FProject, "PrjName")}, {u"type", GetPricingName()}});
    T.Start(u"SubProject", {{u"name", u"单项工程S01"}});
    TQsDWGC &unit = FSingle.Unit();
    T.Start(u"UnitProject", {{u"name", unit.GetName()}, {u"type", u""}});
    T.Start(u"GroupListing");
    unit.FBFX().WriteExchange(Stream);
    T.End(u"GroupListing");
    T.Start(u"StepCost");
    unit.CSXM().WriteExchange(Stream);
    T.End(u"StepCost");
    T.End(u"UnitProject");
    T.End(u"SubProject");
    T.End(u"Project");
}

// Collects the rows that the writers file under a bill "B1" of their own, so its conditions have
// to follow theirs. The bill list supplements work sections under list pricing only, while the
// exchange document does so for each of them, which is what EveryWorkSection stands for. Measures
// sections count in both cases.
QList<TQsSubItem *> TQsExportFileManager::SupplementaryBillItems(bool EveryWorkSection) const
{
    QList<TQsSubItem *> items;
    const TQsFBFX &works = FSingle.Unit().FBFX();
    for (int f = 0; f < works.Count(); ++f)
        if (const TQsFXGC *work = works.Fragment(f);
            work && work->Count() > 0 && (EveryWorkSection || CostPatternOf(work->Row(0)).contains(ListPricing)))
            items << LeadingQuotaRows(work->Count(), [work](int i) { return work->Row(i); });
    const TQsCSXM &measures = FSingle.Unit().CSXM();
    for (int f = 0; f < measures.Count(); ++f)
        if (const TQsCSFXGC *measure = measures.Fragment(f))
            items << LeadingQuotaRows(measure->Items().Count(), [measure](int i) { return measure->Row(i); });
    return items;
}

QList<TQsSubItem *> ItemsUnderSupplementaryBill(TQsProject *Project, TQsSupplementRule Rule)
{
    if (!Project)
        return {};
    // This rule looks at the project's sub-sections as they are, before works and measures are
    // separated, so it needs no manager. A sub-section that starts with a bill row adds nothing.
    if (Rule == TQsSupplementRule::SubSections) {
        QList<TQsSubItem *> items;
        if (const TQsSubSectionList *sections = Project->GetSections())
            for (int s = 0; s < sections->Count(); ++s)
                if (const TQsSubSection *section = sections->Section(s))
                    items << LeadingQuotaRows(section->Count(), [section](int i) { return section->Row(i); });
        return items;
    }
    TQsExportFileManager manager;
    manager.SetProject(Project);
    // The exchange file takes the leading quotas of every work section; the remaining rule keeps
    // to the list-pricing condition of the bill.
    return manager.SupplementaryBillItems(Rule == TQsSupplementRule::ExchangeFile);
}

// Writes the bill without declaration and GCZJWJ element, in the output mode in force;
// WriteTenderBill08 supplies both and sets the mode.
void ExportBidListXml08(TQsProject *Project, QIODevice *Stream, TQsGuideline Guideline)
{
    TQsExportFileManager manager;
    manager.SetProject(Project);
    manager.WriteBidListXml(Stream, Guideline);
}

// The result is 0 in every case that returns; a failure can reach the caller only as an exception.
int ExportTenderProjectXml(TQsProject *Project, QIODevice *Stream)
{
    TQsExportFileManager manager;
    manager.SetProject(Project);
    manager.WriteProjectXml(Stream);
    return 0;
}
