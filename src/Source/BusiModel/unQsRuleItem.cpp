/*
 * Adds a code and a name to a rule it owns and leaves the deciding, reading and writing to that
 * rule.
 */
#include "unQsRuleItem.h"

#include "unQsXmlFunc.h"

TQsRuleItem::TQsRuleItem(std::unique_ptr<TQsRule> Rule) : FRule(std::move(Rule)) {}

TQsRuleItem::~TQsRuleItem() = default;

bool TQsRuleItem::Decide(const TCondSet *Conds, QString &Value) const
{
    Value.clear();
    return FRule->Decide(Conds, Value);
}

void TQsRuleItem::SetCode(const QString &Value)
{
    FCode = Value;
    FRule->SetCode(Value);
}

void TQsRuleItem::SetName(const QString &Value)
{
    FName = Value;
    FRule->SetName(Value);
}

int TQsRuleItem::ReadFromXMLSysNode(const QDomElement &Node)
{
    QString code;
    QString name;
    GetXmlAttrText(Node, RuleXml::Code.toString(), code);
    GetXmlAttrText(Node, RuleXml::Name.toString(), name);
    FRule->ReadFromXMLSysNode(Node);
    // Set after the rule has read the node, so that the item's texts replace what the rule took
    // from it.
    SetCode(code);
    SetName(name);
    return 0;
}

int TQsRuleItem::SaveToXMLSysNode(QDomElement Node)
{
    FRule->SaveToXMLSysNode(Node);
    // Written after the rule's own output, so that these texts win.
    SetXmlAttrText(Node, RuleXml::Code.toString(), FCode);
    SetXmlAttrText(Node, RuleXml::Name.toString(), FName);
    return 0;
}
