/*
 * Decides a value by walking a tree of branches from the root level down to a leaf, guided by the
 * texts of a condition set. Decide wraps Walk, which uses ScanLevel to choose a branch on each
 * level, and ScanLevel asks MatchBranch about each branch it examines. The whole-number setting
 * affects both ends: it checks values when they are set and decides in IsResult whether a value
 * found can be the answer.
 */
#include "unRule.h"

#include "unTextUtils.h"

TRule::TRule(const QString &Code, const QString &Name) : FCode(Code), FName(Name) {}

TRule::~TRule() = default;

void TRule::SetValue(const QString &Value)
{
    // The check precedes the assignment, so a refused text leaves the old value in place.
    if (FWholeNumberValues)
        CheckWholeRuleValue(Value);
    FValue = Value;
}

QString TRule::GetValue() const
{
    return FValue;
}

void TRule::SetDefValue(const QString &Value)
{
    if (FWholeNumberValues)
        CheckWholeRuleValue(Value);
    FDefValue = Value;
}

QString TRule::GetDefValue() const
{
    return FDefValue;
}

std::unique_ptr<TRuleBranch> TRule::NewBranch(const QString &BranchName, const QString &BranchValue) const
{
    return std::make_unique<TRuleBranch>(BranchName, BranchValue);
}

QString TRule::GetBranchText(int Index) const
{
    return FBranches.TextAt(Index);
}

TRule::TBranchMatch TRule::MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const
{
    // Tested before Conds, so a fallback branch still answers when there is no condition set.
    if (Branch.BranchValue() == ElseCondValue)
        return TBranchMatch::Fallback;
    if (!Conds)
        return TBranchMatch::None;
    const QString text = CondText(Branch.BranchName(), Branch.BranchValue());
    for (int i = 0; i < Conds->Count(); ++i)
        if (SameText(text, Conds->GetCondText(i)))
            return TBranchMatch::Match;
    return TBranchMatch::None;
}

const TRuleBranch *TRule::ScanLevel(const TRuleBranchList &Level, const TCondSet *Conds, bool StopAtMatch,
                                    const TRuleBranch *&Fallback) const
{
    Fallback = nullptr;
    for (int i = 0; i < Level.Count(); ++i) {
        const TRuleBranch *branch = Level.At(i);
        switch (MatchBranch(*branch, Conds)) {
        case TBranchMatch::Match:
            // Stopping here may leave Fallback null although a fallback branch stands further on,
            // which is why Walk scans again when it needs one after a match.
            if (StopAtMatch)
                return branch;
            break;
        case TBranchMatch::Fallback:
            Fallback = branch;
            break;
        case TBranchMatch::None:
            break;
        }
    }
    return nullptr;
}

bool TRule::IsResult(const QString &Value) const
{
    int number = 0;
    return !FWholeNumberValues || TryRuleValueToInt(Value, number);
}

bool TRule::Walk(const TCondSet *Conds, QString &Value) const
{
    if (FBranches.Count() == 0) {
        if (!IsResult(FValue))
            return false;
        Value = FValue;
        return true;
    }
    const TRuleBranchList *level = &FBranches;
    for (;;) {
        const TRuleBranch *fallback = nullptr;
        const TRuleBranch *node = ScanLevel(*level, Conds, true, fallback);
        // No match means the whole level was scanned, so fallback is reliable here. With whole
        // numbers on, a matched leaf holding "abc" beside a fallback leaf holding "7" takes the
        // other path: the second scan puts the fallback into node, and the answer is "7".
        if (!node) {
            node = fallback;
        } else if (node->BranchCount() == 0 && !IsResult(node->GetValue())) {
            // A matched leaf without a usable value: the level's fallback answers instead,
            // wherever it stands in the level.
            ScanLevel(*level, Conds, false, node);
        }
        if (!node)
            return false;
        if (node->BranchCount() == 0) {
            // Reached by a fallback leaf too, whose value must pass the same test, as nothing else
            // on the level can replace it.
            if (!IsResult(node->GetValue()))
                return false;
            Value = node->GetValue();
            return true;
        }
        level = &node->FBranches;
    }
}

bool TRule::Decide(const TCondSet *Conds, QString &Value) const
{
    Value.clear();
    try {
        if (Walk(Conds, Value))
            return true;
    } catch (...) {
        // A failure while deciding (a condition's getter, a derived match) is no decision.
    }
    Value.clear();
    return false;
}

bool TRule::DecideInt(const TCondSet *Conds, int &Value) const
{
    Value = 0;
    QString text;
    if (!Decide(Conds, text))
        return false;
    int number = 0;
    // Needed even after a successful Decide, because a rule without the whole-number setting may
    // decide any text.
    if (!TryRuleValueToInt(text, number))
        return false;
    Value = number;
    return true;
}

TObject *TRule::GetObject()
{
    return this;
}

TRuleBranch *TRule::AddBranch(const QString &BranchName, const QString &BranchValue)
{
    if (!FBranches.FitsLevel(BranchName))
        return nullptr;
    return FBranches.FindOrAppend(BranchName, BranchValue, [&] {
        std::unique_ptr<TRuleBranch> branch = NewBranch(BranchName, BranchValue);
        // Gives the new branch the rule's current setting, which SetWholeNumberValues passes only
        // to branches that exist when it is called.
        branch->ApplyWholeNumberValues(FWholeNumberValues);
        return branch;
    });
}

void TRule::DeleteBranch(int Index)
{
    FBranches.Delete(Index);
}

TRuleBranch *TRule::GetBranch(int Index) const
{
    return FBranches.At(Index);
}

QString TRule::GetBranchName(int Index) const
{
    return FBranches.NameAt(Index);
}

QString TRule::GetBranchValue(int Index) const
{
    return FBranches.ValueAt(Index);
}

int TRule::IndexOfBranch(const QString &BranchName, const QString &BranchValue) const
{
    return FBranches.IndexOf(BranchName, BranchValue);
}

void TRule::ClearBranches()
{
    FBranches.Clear();
}

int TRule::BranchCount() const
{
    return FBranches.Count();
}

void TRule::SetWholeNumberValues(bool Value)
{
    // All checks run before the first change, so an exception from any of them leaves the flag and
    // the branches as they were. Switching off needs no check.
    if (Value) {
        CheckWholeRuleValue(FValue);
        CheckWholeRuleValue(FDefValue);
        for (int i = 0; i < FBranches.Count(); ++i)
            FBranches.At(i)->CheckWholeValues();
    }
    FWholeNumberValues = Value;
    for (int i = 0; i < FBranches.Count(); ++i)
        FBranches.At(i)->ApplyWholeNumberValues(Value);
}
