#pragma once

// The editing tree of a precision rule, through which the precision dialogs show and change
// it: a root for the rule, one node per branch below it, and at every leaf the number of
// digits of its path beside its default. The tree refers to the rule's own branches:
// MakeValues writes the edited values into them. It must not outlive a reload of the list
// that owns the rule.
//
// The dialogs' grid reads the nodes by field: "COL" is the text of the tree column (the
// branch value of a node; on the root the condition of the first level, or the rule's name
// when the rule has no branches), "Value" and "DefValue" those of a leaf.

#include "unBaseItem.h"

#include <QString>
#include <QStringList>

class IRuleBranch;
class TQsRule;
class TRuleBranch;

// The field of the tree column, and of the columns "COL0", "COL1" ... that stand for the
// conditions of the levels.
inline constexpr QStringView RuleTreeColumn = u"COL";
// n for a name "COL" (any case) followed by the decimal number n; -1 for any other name.
int RuleColumnNumber(const QString &Name);

// The condition names of a tree's levels, kept by its root: the condition of every loaded
// branch that has sub-branches, in load order, repeats kept.
class TQsRuleCondNames
{
public:
    virtual ~TQsRuleCondNames() = default;

    void AddCondName(const QString &Name) { FCondList.append(Name); }
    const QStringList &CondList() const { return FCondList; }
    // "COL" + n (n from 0, below the list's size) gives the n-th name, a name of the list
    // "COL" + its index; any other text comes back unchanged.
    QString ColumnToCondName(const QString &Name) const;
    QString CondNameToColumn(const QString &Name) const;

protected:
    QStringList FCondList;
};

class TQsRuleNode : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString BranchName READ GetBranchName)
    Q_PROPERTY(QString BranchValue READ GetBranchValue)
    Q_PROPERTY(QString Value READ GetValue)
    Q_PROPERTY(QString DefValue READ GetDefValue)

public:
    TQsRuleNode();
    ~TQsRuleNode() override;

    // Takes the branch's condition and value; a branch with branches below becomes a node
    // with one child per sub-branch (its condition noted in the root's condition list), a
    // leaf takes the branch's value and default (TakeValues). Nothing for null.
    void LoadFromBranch(TRuleBranch *Branch);

    // "COL" followed by a number n is the n-th condition name of the root's list (from 0);
    // a name in that list is "COL" followed by its index; anything else stays as it is.
    // A node asks its owner, up to the root.
    virtual QString ColumnToCondName(const QString &Name) const;
    virtual QString CondNameToColumn(const QString &Name) const;
    // Writes every leaf's default and value into its branch.
    virtual void MakeValues();

    bool IsSame(const TObject *Item) const override;
    bool HasProperty(const QString &Name) const override;
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    // 0 when a leaf took "Value" or "DefValue" (any case); -1 on a node with children and
    // for any other name.
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    QString GetBranchName() const { return FBranchName; }
    QString GetBranchValue() const { return FBranchValue; }
    QString GetValue() const { return FValue; }
    QString GetDefValue() const { return FDefValue; }
    TRuleBranch *Branch() const { return FBranch; }

protected:
    // The node of a child branch, of the tree's own class.
    virtual TQsRuleNode *NewNode() const;
    // A leaf's value and default.
    virtual void TakeValues(const QString &Value, const QString &DefValue);
    // One expanded child node per branch of Branches, each loaded from its branch.
    void LoadChildren(const IRuleBranch &Branches);
    // The answer of a node's own fields: "COL" names, published properties and the
    // branch's condition name.
    int ReadField(const QString &Name, QVariant &Value) const;

    QString FBranchName;
    QString FBranchValue;
    QString FValue;
    QString FDefValue;
    TRuleBranch *FBranch = nullptr;
};

// The rule of one precision item.
class TQsRuleRoot : public TQsRuleNode, public TQsRuleCondNames
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode)
    Q_PROPERTY(QString Name READ GetName)
    Q_PROPERTY(QStringList CondList READ CondList)

public:
    TQsRuleRoot();
    ~TQsRuleRoot() override;

    // Replaces the tree by Rule's (not owned; it must outlive the tree). Nothing for null.
    void LoadFromRule(TQsRule *Rule);

    QString ColumnToCondName(const QString &Name) const override
    {
        return TQsRuleCondNames::ColumnToCondName(Name);
    }
    QString CondNameToColumn(const QString &Name) const override
    {
        return TQsRuleCondNames::CondNameToColumn(Name);
    }
    // A rule without branches takes the root's value and default.
    void MakeValues() override;
    bool IsSame(const TObject *Item) const override;
    int GetPropValue(const QString &Name, QVariant &Value) const override;

    QString GetCode() const { return FCode; }
    QString GetName() const { return FName; }
    TQsRule *Rule() const { return FRule; }

private:
    QString FCode;
    QString FName;
    TQsRule *FRule = nullptr;
};
