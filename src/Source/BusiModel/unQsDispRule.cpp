/*
 * Mirrors a rule's branches as a tree of nodes that a grid can read and edit by field name.
 * Loading starts at the root, which clears itself and descends branch by branch, while each branch
 * with sub-branches reports its condition name to the list the root keeps. Edits stay in the nodes
 * until MakeValues, called on the root, carries them down to the leaves and into the rule. Column
 * names travel the other way, from a node through its owners to the root's list.
 */
#include "unQsDispRule.h"

#include "UnQsRule.h"
#include "unEditProps.h"
#include "unRuleBranch.h"
#include "unTextUtils.h"

int RuleColumnNumber(const QString &Name)
{
    // A bare "COL" is refused here too, since it names the tree column and carries no number.
    if (Name.size() <= RuleTreeColumn.size() || !Name.startsWith(RuleTreeColumn, Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int number = Name.mid(RuleTreeColumn.size()).toInt(&ok);
    return ok && number >= 0 ? number : -1;
}

// ---- TQsRuleCondNames -------------------------------------------------------------------

QString TQsRuleCondNames::ColumnToCondName(const QString &Name) const
{
    const int number = RuleColumnNumber(Name);
    // With two names in the list, "COL1" gives the second, while "COL2" is out of range and comes
    // back as it is.
    if (number >= 0 && number < FCondList.size())
        return FCondList[number];
    return Name;
}

QString TQsRuleCondNames::CondNameToColumn(const QString &Name) const
{
    // The first match wins, so a repeated name does not survive a round trip: in the list A, B, B,
    // "COL2" gives B, but B gives "COL1".
    const qsizetype index = FCondList.indexOf(Name);
    return index >= 0 ? RuleTreeColumn.toString() + QString::number(index) : Name;
}

// ---- TQsRuleNode ------------------------------------------------------------------------

TQsRuleNode::TQsRuleNode() = default;

TQsRuleNode::~TQsRuleNode() = default;

TQsRuleNode *TQsRuleNode::NewNode() const
{
    return new TQsRuleNode();
}

void TQsRuleNode::TakeValues(const QString &Value, const QString &DefValue)
{
    FValue = Value;
    FDefValue = DefValue;
}

void TQsRuleNode::LoadChildren(const IRuleBranch &Branches)
{
    for (int i = 0; i < Branches.BranchCount(); ++i) {
        auto *branch = dynamic_cast<TRuleBranch *>(Branches.GetBranch(i));
        if (!branch)
            continue;
        TQsRuleNode *child = NewNode();
        // The owner must be set before the load, which climbs the owners to find the root's
        // condition list.
        child->SetOwner(this);
        child->LoadFromBranch(branch);
        child->Expand(false);
        Add(child);
    }
}

void TQsRuleNode::LoadFromBranch(TRuleBranch *Branch)
{
    if (!Branch)
        return;
    FBranch = Branch;
    FBranchName = Branch->BranchName();
    FBranchValue = Branch->BranchValue();
    if (Branch->BranchCount() > 0) {
        for (TObject *owner = GetOwner(); owner;) {
            if (auto *root = dynamic_cast<TQsRuleCondNames *>(owner)) {
                // Noted before the children load, so an outer condition precedes the inner ones in
                // the list. A leaf's condition is not added.
                root->AddCondName(FBranchName);
                break;
            }
            auto *item = dynamic_cast<IBaseItem *>(owner);
            owner = item ? item->GetOwner() : nullptr;
        }
        LoadChildren(*Branch);
    } else {
        TakeValues(Branch->GetValue(), Branch->GetDefValue());
    }
}

QString TQsRuleNode::ColumnToCondName(const QString &Name) const
{
    // The climb ends at the root, whose override looks in its own list; a node without a node as
    // owner returns the name unchanged.
    if (const auto *owner = dynamic_cast<const TQsRuleNode *>(GetOwner()))
        return owner->ColumnToCondName(Name);
    return Name;
}

QString TQsRuleNode::CondNameToColumn(const QString &Name) const
{
    if (const auto *owner = dynamic_cast<const TQsRuleNode *>(GetOwner()))
        return owner->CondNameToColumn(Name);
    return Name;
}

void TQsRuleNode::MakeValues()
{
    // A node with children holds no edited value of its own, so its branch is left untouched.
    if (Count() > 0) {
        for (int i = 0; i < Count(); ++i)
            if (auto *child = dynamic_cast<TQsRuleNode *>(GetItem(i)))
                child->MakeValues();
        return;
    }
    if (FBranch) {
        FBranch->SetDefValue(FDefValue);
        FBranch->SetValue(FValue);
    }
}

bool TQsRuleNode::IsSame(const TObject *Item) const
{
    Q_UNUSED(Item);
    return false;
}

bool TQsRuleNode::HasProperty(const QString &Name) const
{
    Q_UNUSED(Name);
    return false;
}

int TQsRuleNode::ReadField(const QString &Name, QVariant &Value) const
{
    // Only the exact "COL" prefix names a condition column; "col1" is a name of its own.
    const QString name = Name.startsWith(RuleTreeColumn) ? ColumnToCondName(Name) : Name;
    // Published properties go first: a condition called "Value" would be answered by the property,
    // not by the branch value. A column whose condition is not this node's own ends in 1.
    if (ReadPropValue(this, name, Value) == 0)
        return 0;
    if (!FBranchName.isEmpty() && SameText(name, FBranchName)) {
        Value = FBranchValue;
        return 0;
    }
    return 1;
}

int TQsRuleNode::GetPropValue(const QString &Name, QVariant &Value) const
{
    if (SameText(Name, RuleTreeColumn)) {
        Value = FBranchValue;
        return 0;
    }
    return ReadField(Name, Value);
}

int TQsRuleNode::SetPropValue(const QString &Name, const QVariant &Value)
{
    // The new text stays in the node; the rule sees it after MakeValues.
    if (Count() > 0)
        return -1;
    if (SameText(Name, u"Value"))
        FValue = Value.toString();
    else if (SameText(Name, u"DefValue"))
        FDefValue = Value.toString();
    else
        return -1;
    return 0;
}

// ---- TQsRuleRoot ------------------------------------------------------------------------

TQsRuleRoot::TQsRuleRoot() = default;

TQsRuleRoot::~TQsRuleRoot() = default;

void TQsRuleRoot::LoadFromRule(TQsRule *Rule)
{
    if (!Rule)
        return;
    if (!GetExpanded())
        Expand(false);
    Clear();
    // Loading appends to this list, so names left from an earlier rule would shift every column
    // number.
    FCondList.clear();
    FRule = Rule;
    FCode = Rule->GetCode();
    FName = Rule->GetName();
    FValue = Rule->GetValue();
    FDefValue = Rule->GetDefValue();
    LoadChildren(*Rule);
}

void TQsRuleRoot::MakeValues()
{
    if (Count() > 0) {
        TQsRuleNode::MakeValues();
        return;
    }
    if (FRule) {
        FRule->SetValue(FValue);
        FRule->SetDefValue(FDefValue);
    }
}

bool TQsRuleRoot::IsSame(const TObject *Item) const
{
    const auto *other = dynamic_cast<const TQsRuleRoot *>(Item);
    // Roots are compared by the rule they point to, not by code or values, so two roots that have
    // loaded nothing count as the same.
    return other && other->FRule == FRule;
}

int TQsRuleRoot::GetPropValue(const QString &Name, QVariant &Value) const
{
    if (SameText(Name, RuleTreeColumn)) {
        const auto *first = dynamic_cast<const TQsRuleNode *>(GetItem(0));
        Value = first ? first->GetBranchName() : FName;
        return 0;
    }
    return ReadField(Name, Value);
}
