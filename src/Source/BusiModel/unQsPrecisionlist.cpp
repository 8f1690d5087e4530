#include "unQsPrecisionlist.h"

#include "unEditProps.h"
#include "unQsSubItem.h"
#include "unQsXmlDocFile.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include "unMessageService.h"
#include "unQsError.h"
#include "unRule.h"
#include "unRuleBranch.h"

#include <QVariant>

#include <algorithm>
#include <functional>

namespace {

const QString SReadError = QStringLiteral("读取精度文件出错！");
const QString SSaveError = QStringLiteral("保存精度文件出错！");

bool HasUnitCondition(const QString &ClassName)
{
    return ClassName == PrecisionCond::SubItemClass || ClassName == PrecisionCond::SubSpecClass;
}

QString UnitsOf(TObject *Item)
{
    // The rows answer directly; anything else through its published "Units".
    if (Item && Item->metaObject()->inherits(&TQsSubItem::staticMetaObject))
        return static_cast<const TQsSubItem *>(Item)->GetUnits();
    const auto *props = dynamic_cast<const IPropAccess *>(Item);
    if (!props)
        return QString();
    try {
        QVariant value;
        if (props->GetPropValue(PrecisionCond::UnitsProperty.toString(), value) == 0)
            return value.toString();
    } catch (...) {
        // A unit that cannot be read is no unit: the rule then decides without one.
    }
    return QString();
}

// Calls Visit with each value a rule can decide or show, and its setter: the rule's own
// values when it has no branches, else those of each leaf.
using TDigitsVisitor = std::function<void(const QString &Value, const std::function<void(const QString &)> &Set)>;

void VisitBranchValues(TRuleBranch &Branch, const TDigitsVisitor &Visit)
{
    if (Branch.BranchCount() > 0) {
        for (int i = 0; i < Branch.BranchCount(); ++i)
            VisitBranchValues(*Branch.GetBranch(i), Visit);
        return;
    }
    Visit(Branch.GetValue(), [&Branch](const QString &Text) { Branch.SetValue(Text); });
    Visit(Branch.GetDefValue(), [&Branch](const QString &Text) { Branch.SetDefValue(Text); });
}

void VisitDigitsValues(TRule &Rule, const TDigitsVisitor &Visit)
{
    if (Rule.BranchCount() == 0) {
        Visit(Rule.GetValue(), [&Rule](const QString &Text) { Rule.SetValue(Text); });
        Visit(Rule.GetDefValue(), [&Rule](const QString &Text) { Rule.SetDefValue(Text); });
        return;
    }
    for (int i = 0; i < Rule.BranchCount(); ++i)
        VisitBranchValues(*Rule.GetBranch(i), Visit);
}

// Every value of Item's rule that is not a rounding position made one: a whole number
// outside the range becomes its nearest bound, any other text no value (the leaf then
// decides nothing). Notes gets one line for each value changed.
void MendDigitsValues(TQsPrecisionItem &Item, QStringList *Notes)
{
    VisitDigitsValues(*Item.GetRule(), [&](const QString &Value, const auto &Set) {
        int digits = 0;
        if (TryRuleValueToInt(Value, digits)) {
            if (IsDigitsInRange(digits))
                return;
            const int bound = std::clamp(digits, QsMinDigits, QsMaxDigits);
            Set(QString::number(bound));
            if (Notes)
                Notes->append(QStringLiteral("“%1”的精度值%2超出范围，读作%3").arg(Item.GetName(), Value, QString::number(bound)));
        } else if (!Value.isEmpty()) {
            Set(QString());
            if (Notes)
                Notes->append(QStringLiteral("“%1”的精度值“%2”不是整数，已去掉").arg(Item.GetName(), Value));
        }
    });
    Item.GetRule()->SetWholeNumberValues(true);
}

// The settings-file form of the items: every value is read as it stands and then mended,
// so that one value out of place costs that value, not the whole file.
std::vector<std::unique_ptr<TQsPrecisionItem>> ReadPrecisionItems(const QDomElement &Node, QStringList *Notes)
{
    std::vector<std::unique_ptr<TQsPrecisionItem>> items;
    for (QDomElement rule = Node.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement()) {
        auto item = std::make_unique<TQsPrecisionItem>();
        item->GetRule()->SetWholeNumberValues(false);
        item->ReadFromXMLSysNode(rule);
        MendDigitsValues(*item, Notes);
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

bool IsDigitsInRange(int Digits)
{
    return Digits >= QsMinDigits && Digits <= QsMaxDigits;
}

QString DigitsRangeMessage()
{
    return QStringLiteral("精度值须是%1到%2之间的整数！").arg(QsMinDigits).arg(QsMaxDigits);
}

// A new list may stand where a freed one stood: rows that kept digits of the old one
// must not take it for the same rules.
TQsPrecisionList::TQsPrecisionList()
{
    RulesChanged();
}

TQsPrecisionList::~TQsPrecisionList()
{
    RulesChanged();
}

void TQsPrecisionList::RulesChanged()
{
    if (++FRulesGeneration == 0)
        FRulesGeneration = 1;
}

TQsPrecisionItem *TQsPrecisionList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    RulesChanged();
    return FItems[size_t(Index)].get();
}

TQsPrecisionItem *TQsPrecisionList::AddItem()
{
    RulesChanged();
    FItems.push_back(std::make_unique<TQsPrecisionItem>());
    return FItems.back().get();
}

void TQsPrecisionList::Clear()
{
    RulesChanged();
    FItems.clear();
}

void TQsPrecisionList::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsPrecisionList *>(Source);
    if (!source || source == this)
        return;
    RulesChanged();
    TItems items;
    items.reserve(source->FItems.size());
    for (const auto &item : source->FItems) {
        items.push_back(std::make_unique<TQsPrecisionItem>());
        items.back()->Assign(item.get());
    }
    FItems = std::move(items);
    FLoadFailed = source->FLoadFailed;
}

TQsPrecisionItem *TQsPrecisionList::FindByCode(const QString &FieldName) const
{
    RulesChanged();
    return const_cast<TQsPrecisionItem *>(ItemForField(FieldName));
}

const TQsPrecisionItem *TQsPrecisionList::ItemForField(const QString &FieldName) const
{
    const QString field = FieldName.trimmed();
    for (const auto &item : FItems)
        if (SameText(item->GetCode().trimmed(), field))
            return item.get();
    return nullptr;
}

int TQsPrecisionList::GetDigits(TObject *Item, const QString &FieldName)
{
    if (FScopes == 0 || !Item) {
        const QString className = Item ? Item->ClassName() : QString();
        return DecideDigits(FieldName, className, HasUnitCondition(className) ? UnitsOf(Item) : QString());
    }
    // Within a scope the class is known by its meta-object and the unit read only for the
    // classes whose rules may ask for it.
    const QMetaObject *meta = Item->metaObject();
    auto cls = FClassHasUnit.constFind(meta);
    if (cls == FClassHasUnit.constEnd())
        cls = FClassHasUnit.insert(meta, HasUnitCondition(Item->ClassName()));
    TDecisionKey key{meta, FieldName, *cls ? UnitsOf(Item) : QString()};
    const auto found = FDecided.constFind(key);
    if (found != FDecided.constEnd())
        return *found;
    const int digits = DecideDigits(FieldName, Item->ClassName(), key.Unit);
    FDecided.insert(std::move(key), digits);
    return digits;
}

TQsPrecisionList::TDecisionScope::TDecisionScope(TQsPrecisionList &List) : FList(List)
{
    ++FList.FScopes;
}

TQsPrecisionList::TDecisionScope::~TDecisionScope()
{
    if (--FList.FScopes == 0) {
        FList.FDecided.clear();
        FList.FClassHasUnit.clear();
    }
}

int TQsPrecisionList::DecideDigits(const QString &FieldName, const QString &ClassName, const QString &UnitName) const
{
    const TQsPrecisionItem *item = ItemForField(FieldName);
    if (!item)
        return QsNoDigitsRule;
    TCondSet conds(PrecisionCond::SetCode.toString(), PrecisionCond::SetName.toString());
    conds.AddCond(PrecisionCond::ClassName.toString(), ClassName, QString());
    if (HasUnitCondition(ClassName))
        conds.AddCond(PrecisionCond::UnitName.toString(), UnitName, QString());
    // The rule holds whole numbers only; a leaf without a value decides nothing.
    int digits = 0;
    if (!item->GetRule()->DecideInt(&conds, digits))
        return QsNoDigitsRule;
    // A value outside the range counts as its nearest bound, never as a wrapped number.
    return std::clamp(digits, QsMinDigits, QsMaxDigits);
}

// ---- Settings file ----------------------------------------------------------------------

int TQsPrecisionList::ReadFromXMLSysNode(const QDomElement &Node)
{
    TItems items = ReadPrecisionItems(Node, nullptr);
    RulesChanged();
    for (auto &item : items)
        FItems.push_back(std::move(item));
    return 0;
}

int TQsPrecisionList::SaveToXMLSysNode(QDomElement Node)
{
    SaveRuleItems(Node, FItems);
    return 0;
}

int TQsPrecisionList::LoadFromFile(const QString &FileName)
{
    QStringList notes;
    const int result = LoadSettingsFile(FileName, RuleXml::Document, SReadError, QStringLiteral("精度文件"),
                                        [&](const QDomElement &Root) {
                                            TItems items = ReadPrecisionItems(Root, &notes);
                                            FItems = std::move(items);
                                            RulesChanged();
                                        });
    FLoadFailed = result != 0;
    if (result == 0 && !notes.isEmpty())
        ShowInformation(QStringLiteral("精度文件“%1”中有的精度值不是%2到%3之间的整数，已改正：\r")
                            .arg(FileName, QString::number(QsMinDigits), QString::number(QsMaxDigits))
                        + notes.join(u'\r'));
    return result;
}

int TQsPrecisionList::SaveToFile(const QString &FileName)
{
    return SaveSettingsFile(FileName, RuleXml::Document, SSaveError,
                            [&](QDomElement Root) { SaveToXMLSysNode(Root); });
}

// ---- Project-file form ------------------------------------------------------------------

int TQsPrecisionList::SaveToStream(QIODevice *Stream)
{
    WriteXmlText(Stream, u">");
    for (const auto &item : FItems)
        WriteStep(this, u": TLmRuleList Write TLMRULE Error!", [&] {
            QsRuleXml::WriteStartTag(Stream, RuleXml::Rule);
            item->SaveToStream(Stream);
            QsRuleXml::WriteEndTag(Stream, RuleXml::Rule);
        });
    return 0;
}

int TQsPrecisionList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    if (!IsTag(TagName, RuleXml::Rule))
        return saOk;
    RulesChanged();
    auto item = std::make_unique<TQsPrecisionItem>();
    TObject *ignored = nullptr;
    item->SaxStartElement(QString(), Attributes, ignored);
    FItems.push_back(std::move(item));
    Child = FItems.back().get();
    return saOk;
}

int TQsPrecisionList::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, ClassName()) ? eaPop : eaKeep;
    // The rules read into the items' trees are complete now. A project keeps what it
    // holds: a value outside the range is read as its nearest bound.
    if (Action == eaPop) {
        for (const auto &item : FItems)
            MendDigitsValues(*item, nullptr);
        RulesChanged();
    }
    return 0;
}
