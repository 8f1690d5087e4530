#include "unQsPrecisionItem.h"

#include "unQsSAXHandler.h"
#include "unQsXmlFunc.h"

TQsPrecisionItem::TQsPrecisionItem() : FRule(std::make_unique<TQsRule>())
{
    FRule->SetWholeNumberValues(true);
}

TQsPrecisionItem::~TQsPrecisionItem() = default;

bool TQsPrecisionItem::Decide(const TCondSet *Conds, QString &Value) const
{
    Value.clear();
    return FRule->Decide(Conds, Value);
}

void TQsPrecisionItem::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsPrecisionItem *>(Source);
    if (!source || source == this)
        return;
    FRule->AssignRule(source->FRule.get());
    SetCode(source->FCode);
    SetName(source->FName);
}

void TQsPrecisionItem::SetCode(const QString &Value)
{
    FCode = Value;
    FRule->SetCode(Value);
}

void TQsPrecisionItem::SetName(const QString &Value)
{
    FName = Value;
    FRule->SetName(Value);
}

int TQsPrecisionItem::SaveToStream(QIODevice *Stream)
{
    RuleWriteStep(this, u": TKtPrecisionItem Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, RuleXml::Code, FCode);
        WriteXmlAttrText(Stream, RuleXml::Name, FName);
        WriteXmlText(Stream, u">");
    });
    // An empty branchless rule keeps the form older files have: a RULE without children.
    if (FRule->BranchCount() > 0 || !FRule->GetValue().isEmpty() || !FRule->GetDefValue().isEmpty())
        FRule->SaveDecideToStream(Stream, this, u"TKtPrecisionItem");
    return 0;
}

int TQsPrecisionItem::ReadFromXMLSysNode(const QDomElement &Node)
{
    QString code;
    QString name;
    GetXmlAttrText(Node, RuleXml::Code.toString(), code);
    GetXmlAttrText(Node, RuleXml::Name.toString(), name);
    FRule->ReadFromXMLSysNode(Node);
    SetCode(code);
    SetName(name);
    return 0;
}

int TQsPrecisionItem::SaveToXMLSysNode(QDomElement Node)
{
    FRule->SaveToXMLSysNode(Node);
    SetXmlAttrText(Node, RuleXml::Code.toString(), FCode);
    SetXmlAttrText(Node, RuleXml::Name.toString(), FName);
    return 0;
}

int TQsPrecisionItem::SaxStartElement(const QString &TagName, const QXmlStreamAttributes &Attributes, TObject *&Child)
{
    if (TagName.isEmpty()) {
        const QString code = SaxAttrText(Attributes, RuleXml::Code);
        const QString name = SaxAttrText(Attributes, RuleXml::Name);
        SetCode(code);
        SetName(name);
        return saOk;
    }
    // DECIDE and CONDVAL are the rule's; it ignores every other tag.
    return FRule->SaxStartElement(TagName, Attributes, Child);
}

int TQsPrecisionItem::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsRuleTag(TagName, RuleXml::Rule) ? eaPop : eaKeep;
    return 0;
}

int TQsPrecisionItem::SaxCharacters(const QString &TagName, const QString &Text)
{
    return FRule->SaxCharacters(TagName, Text);
}
