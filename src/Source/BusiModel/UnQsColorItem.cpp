#include "UnQsColorItem.h"

#include "unQsSAXHandler.h"
#include "unQsXmlFunc.h"

TQsColorRule::TQsColorRule(const QString &Code, const QString &Name) : TQsRule(Code, Name) {}

TQsColorRule::~TQsColorRule() = default;

TRule::TBranchMatch TQsColorRule::MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const
{
    return TRule::MatchBranch(Branch, Conds);
}

TQsColorItem::TQsColorItem() : FRule(std::make_unique<TQsColorRule>()) {}

TQsColorItem::~TQsColorItem() = default;

bool TQsColorItem::Decide(const TCondSet *Conds, QString &Value) const
{
    Value.clear();
    return FRule->Decide(Conds, Value);
}

bool TQsColorItem::DecideDefault(QString &Value) const
{
    const TCondSet conds(ColorCond::SetCode.toString(), ColorCond::SetName.toString());
    return Decide(&conds, Value);
}

void TQsColorItem::SetCode(const QString &Value)
{
    FCode = Value;
    FRule->SetCode(Value);
}

void TQsColorItem::SetName(const QString &Value)
{
    FName = Value;
    FRule->SetName(Value);
}

int TQsColorItem::SaveToStream(QIODevice *Stream)
{
    Q_UNUSED(Stream);
    return 0;
}

int TQsColorItem::ReadFromXMLSysNode(const QDomElement &Node)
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

int TQsColorItem::SaveToXMLSysNode(QDomElement Node)
{
    FRule->SaveToXMLSysNode(Node);
    SetXmlAttrText(Node, RuleXml::Code.toString(), FCode);
    SetXmlAttrText(Node, RuleXml::Name.toString(), FName);
    return 0;
}

int TQsColorItem::SaxStartElement(const QString &TagName, const QXmlStreamAttributes &Attributes, TObject *&Child)
{
    Q_UNUSED(TagName);
    Q_UNUSED(Attributes);
    Q_UNUSED(Child);
    return saOk;
}

int TQsColorItem::SaxEndElement(const QString &TagName, int &Action)
{
    Action = TagName.compare(ClassName(), Qt::CaseInsensitive) == 0 ? eaPop : eaKeep;
    return 0;
}
