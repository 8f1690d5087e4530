#pragma once

#include "UnQsRule.h"

#include "unCondSet.h"
#include "unQsBaseItem.h"

#include <QDomDocument>
#include <QString>

#include <memory>
#include <vector>

// A named decision rule as an item of a settings list (the precision rules, the colour
// rules): Code names what the rule is for, Name is its title. Code and Name are the rule's
// Code and Name as well: setting one sets the other, as reading sets both, so the file
// always carries the item's own texts.
class TQsRuleItem : public TObject, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)

public:
    TQsRuleItem(const TQsRuleItem &) = delete;
    TQsRuleItem &operator=(const TQsRuleItem &) = delete;
    ~TQsRuleItem() override;

    // The owned rule, which the settings windows edit in place.
    TQsRule *GetRule() const { return FRule.get(); }
    // Value cleared, then the rule decides. Never raises.
    bool Decide(const TCondSet *Conds, QString &Value) const;

    QString GetCode() const { return FCode; }
    void SetCode(const QString &Value);
    QString GetName() const { return FName; }
    void SetName(const QString &Value);

    // Document form on the RULE element: CODE, NAME, LX and the DECIDE tree.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

protected:
    explicit TQsRuleItem(std::unique_ptr<TQsRule> Rule);

private:
    std::unique_ptr<TQsRule> FRule;
    QString FCode;
    QString FName;
};

// The settings-file form of a list of rule items: one "RULE" per item under the document
// element. Reading makes one item per child element, whatever its name; a damaged rule
// raises EQsError and the items read before it are freed.
template <class TItem>
std::vector<std::unique_ptr<TItem>> ReadRuleItems(const QDomElement &Node)
{
    std::vector<std::unique_ptr<TItem>> items;
    for (QDomElement rule = Node.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement()) {
        auto item = std::make_unique<TItem>();
        item->ReadFromXMLSysNode(rule);
        items.push_back(std::move(item));
    }
    return items;
}

template <class TItem>
void SaveRuleItems(QDomElement Node, const std::vector<std::unique_ptr<TItem>> &Items)
{
    QDomDocument document = Node.ownerDocument();
    for (const auto &item : Items) {
        QDomElement rule = document.createElement(RuleXml::Rule.toString());
        Node.appendChild(rule);
        item->SaveToXMLSysNode(rule);
    }
}
