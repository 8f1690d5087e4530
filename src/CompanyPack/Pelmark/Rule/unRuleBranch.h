#pragma once

#include "unBaseItem.h"
#include "unCond.h"
#include "unObject.h"

#include <QString>

#include <memory>
#include <vector>

class TRuleBranch;

// The children of a rule or of a branch. Not reference counted: the node owns its
// children and frees them.
class IRuleBranch : public IInterfaceRef
{
public:
    // The child of that name and value (compared without regard to case), else a new one.
    virtual TRuleBranch *AddBranch(const QString &BranchName, const QString &BranchValue) = 0;
    // Frees the child; an index out of range is ignored.
    virtual void DeleteBranch(int Index) = 0;
    // Null, or empty texts, out of range.
    virtual IRuleBranch *GetBranch(int Index) const = 0;
    virtual QString GetBranchName(int Index) const = 0;
    virtual QString GetBranchValue(int Index) const = 0;
    // The first child whose name and value both equal these without regard to case; -1.
    virtual int IndexOfBranch(const QString &BranchName, const QString &BranchValue) const = 0;
    virtual void ClearBranches() = 0;
    // 0 for a leaf.
    virtual int BranchCount() const = 0;

protected:
    ~IRuleBranch() = default;
};

// Rules whose results are numbers (the rounding positions of the precision rules) hold
// whole numbers in decimal as their values; the empty text stands for "no value".
bool IsWholeRuleValue(const QString &Text);
// The whole number Text holds; false, Value untouched, for the empty text and any other.
bool TryRuleValueToInt(const QString &Text, int &Value);
// Raises EQsError for a text that is neither empty nor a whole number.
void CheckWholeRuleValue(const QString &Text);

// One level of a rule tree: its branches all test the same condition, each for another
// value. The list owns the branches.
class TRuleBranchList
{
public:
    TRuleBranchList();
    TRuleBranchList(const TRuleBranchList &) = delete;
    TRuleBranchList &operator=(const TRuleBranchList &) = delete;
    ~TRuleBranchList();

    int Count() const;
    // Null, or empty texts, out of range. The text is the branch's name, "=" and value.
    TRuleBranch *At(int Index) const;
    QString NameAt(int Index) const;
    QString ValueAt(int Index) const;
    QString TextAt(int Index) const;
    int IndexOf(const QString &BranchName, const QString &BranchValue) const;
    // Whether a branch of BranchName may join the level: the level is empty or tests that
    // condition already (names compared without regard to case).
    bool FitsLevel(const QString &BranchName) const;
    // The branch of that name and value, else the one Make creates, appended.
    template <typename TMake>
    TRuleBranch *FindOrAppend(const QString &BranchName, const QString &BranchValue, TMake Make)
    {
        const int index = IndexOf(BranchName, BranchValue);
        return index >= 0 ? At(index) : Append(Make());
    }
    TRuleBranch *Append(std::unique_ptr<TRuleBranch> Branch);
    // An index out of range is ignored.
    void Delete(int Index);
    void Clear();

private:
    std::vector<std::unique_ptr<TRuleBranch>> FItems;
};

// A branch of a decision rule: it stands for one value (BranchValue) of its level's
// condition (BranchName) and either leads to the next level or, as a leaf, holds the
// result (Value, with DefValue beside it). An inner branch has no Value or DefValue.
class TRuleBranch : public TObject, public IRuleBranch
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString BranchName READ BranchName)
    Q_PROPERTY(QString BranchValue READ BranchValue WRITE SetBranchValue)
    Q_PROPERTY(QString Value READ GetValue WRITE SetValue)
    Q_PROPERTY(QString DefValue READ GetDefValue WRITE SetDefValue)

public:
    TRuleBranch(const QString &BranchName, const QString &BranchValue);
    TRuleBranch(const TRuleBranch &) = delete;
    TRuleBranch &operator=(const TRuleBranch &) = delete;
    ~TRuleBranch() override;

    virtual std::unique_ptr<TRuleBranch> NewBranch(const QString &BranchName, const QString &BranchValue) const;
    // Setting either value makes the branch a leaf: its children are freed. With
    // WholeNumberValues a text that is not a whole number is refused (EQsError) and nothing
    // changes.
    virtual void SetValue(const QString &Value);
    virtual QString GetValue() const;
    virtual void SetDefValue(const QString &Value);
    virtual QString GetDefValue() const;
    virtual QString GetBranchText(int Index) const;
    TObject *GetObject() override;

    // IRuleBranch. Adding the first child clears Value and DefValue. A child whose name
    // differs from the level's condition is an assertion failure: one level tests one
    // condition. Deleting the last child leaves a leaf with no value.
    TRuleBranch *AddBranch(const QString &BranchName, const QString &BranchValue) override;
    void DeleteBranch(int Index) override;
    TRuleBranch *GetBranch(int Index) const override;
    QString GetBranchName(int Index) const override;
    QString GetBranchValue(int Index) const override;
    int IndexOfBranch(const QString &BranchName, const QString &BranchValue) const override;
    void ClearBranches() override;
    int BranchCount() const override;

    QString BranchName() const { return FBranchName; }
    QString BranchValue() const { return FBranchValue; }
    void SetBranchValue(const QString &Value) { FBranchValue = Value; }

    // Whether the values of this branch and of those below it must be whole numbers (or
    // empty). Children take the setting of their parent. Switching it on over a value that
    // is not a whole number raises EQsError and changes nothing.
    bool WholeNumberValues() const { return FWholeNumberValues; }
    void SetWholeNumberValues(bool Value);

private:
    friend class TRule;
    void CheckWholeValues() const;
    void ApplyWholeNumberValues(bool Value);

    QString FBranchName;
    QString FBranchValue;
    QString FValue;
    QString FDefValue;
    TRuleBranchList FBranches;
    bool FWholeNumberValues = false;
};
