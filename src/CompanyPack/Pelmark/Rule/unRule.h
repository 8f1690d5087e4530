#pragma once

#include "unCondSet.h"
#include "unObject.h"
#include "unRuleBranch.h"

#include <QString>

// A decision rule: a tree that picks a value for a condition set. Each level tests one
// condition, each branch of a level stands for one value of it, and a leaf holds the
// result. A branch whose value is ElseCondValue is taken when no other branch of its level
// matches. A rule without branches answers its own Value.
class TRule : public TObject, public IRuleBranch
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Value READ GetValue WRITE SetValue)
    Q_PROPERTY(QString DefValue READ GetDefValue WRITE SetDefValue)

public:
    explicit TRule(const QString &Code = QString(), const QString &Name = QString());
    TRule(const TRule &) = delete;
    TRule &operator=(const TRule &) = delete;
    ~TRule() override;

    // With WholeNumberValues a text that is not a whole number is refused (EQsError).
    virtual void SetValue(const QString &Value);
    virtual QString GetValue() const;
    virtual void SetDefValue(const QString &Value);
    virtual QString GetDefValue() const;
    virtual std::unique_ptr<TRuleBranch> NewBranch(const QString &BranchName, const QString &BranchValue) const;
    virtual QString GetBranchText(int Index) const;
    // The value the tree gives for Conds (null counts as an empty set). Levels are matched
    // one after the other, children in their order, without backtracking: a level where no
    // branch matches and none falls back ends the decision with false and an empty Value.
    // Never raises. With WholeNumberValues a leaf without a whole number gives way to the
    // fallback branch of its level; where there is none the decision fails.
    virtual bool Decide(const TCondSet *Conds, QString &Value) const;
    // Decide, with the value as a whole number; false (Value 0) when the rule does not
    // decide or decides a text that is no whole number. Never raises.
    bool DecideInt(const TCondSet *Conds, int &Value) const;
    TObject *GetObject() override;

    // IRuleBranch over the root branches. A root branch whose name differs from the first
    // level's condition is refused with null.
    TRuleBranch *AddBranch(const QString &BranchName, const QString &BranchValue) override;
    void DeleteBranch(int Index) override;
    TRuleBranch *GetBranch(int Index) const override;
    QString GetBranchName(int Index) const override;
    QString GetBranchValue(int Index) const override;
    int IndexOfBranch(const QString &BranchName, const QString &BranchValue) const override;
    void ClearBranches() override;
    int BranchCount() const override;

    QString GetCode() const { return FCode; }
    void SetCode(const QString &Value) { FCode = Value; }
    QString GetName() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }

    // Whether the rule's values (its own and those of every branch) must be whole numbers
    // or empty: rules whose result is a number switch it on, rules of texts leave it off.
    // Switching it on over a value that is not a whole number raises EQsError and changes
    // nothing.
    bool WholeNumberValues() const { return FWholeNumberValues; }
    void SetWholeNumberValues(bool Value);

protected:
    enum class TBranchMatch { None, Match, Fallback };
    // How one branch of a level answers Conds: it matches (the walk descends into it), it
    // is the level's fallback, or neither. Here a branch matches when its text, name "="
    // value, equals the text of any condition without regard to case, and the branch
    // whose value is ElseCondValue is the fallback.
    virtual TBranchMatch MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const;

private:
    // The first branch of Level that matches (null when none does, or when StopAtMatch is
    // false); Fallback is the last fallback branch examined.
    const TRuleBranch *ScanLevel(const TRuleBranchList &Level, const TCondSet *Conds, bool StopAtMatch,
                                 const TRuleBranch *&Fallback) const;
    bool IsResult(const QString &Value) const;
    bool Walk(const TCondSet *Conds, QString &Value) const;

    QString FCode;
    QString FName;
    QString FValue;
    QString FDefValue;
    TRuleBranchList FBranches;
    bool FWholeNumberValues = false;
};
