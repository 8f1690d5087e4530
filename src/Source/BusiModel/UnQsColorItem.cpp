/*
 * Ties a colour rule to the rule item base class: the constructor hands over a new TQsColorRule,
 * and DecideDefault runs the inherited Decide with a set that carries only its code and name.
 */
#include "UnQsColorItem.h"

#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"

TQsColorRule::TQsColorRule(const QString &Code, const QString &Name) : TQsRule(Code, Name) {}

TQsColorRule::~TQsColorRule() = default;

TRule::TBranchMatch TQsColorRule::MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const
{
    // The qualified name passes over the direct base TQsRule; an unqualified call would recurse
    // without end.
    return TRule::MatchBranch(Branch, Conds);
}

TQsColorItem::TQsColorItem() : TQsRuleItem(std::make_unique<TQsColorRule>()) {}

TQsColorItem::~TQsColorItem() = default;

bool TQsColorItem::DecideDefault(QString &Value) const
{
    const TCondSet conds(ColorCond::SetCode.toString(), ColorCond::SetName.toString());
    return Decide(&conds, Value);
}

int TQsColorItem::SaveToStream(QIODevice *Stream)
{
    Q_UNUSED(Stream);
    return 0;
}

int TQsColorItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Q_UNUSED(TagName);
    Q_UNUSED(Attributes);
    Q_UNUSED(Child);
    return saOk;
}

int TQsColorItem::SaxEndElement(const QString &TagName, int &Action)
{
    // Only the closing tag named like this class gives eaPop; any other tag gives eaKeep.
    Action = IsTag(TagName, ClassName()) ? eaPop : eaKeep;
    return 0;
}
