/*
 * Builds a decision tree in which a node either leads to child branches or holds a result as text.
 * Each node owns one level through its list, and most node methods simply pass on to that list.
 * Writing a value frees the children, while adding the first child wipes the values, so the two
 * forms exclude each other. A whole-number flag is handed down to the children and makes the
 * setters check a text before they change anything.
 */
#include "unRuleBranch.h"

#include "unNumberText.h"
#include "unQsError.h"
#include "unTextUtils.h"

namespace {

const char kUnit[] = "CompanyPack/Pelmark/Rule/unRuleBranch";

} // namespace

// Empty text passes before any parsing, so "" and "12" are accepted and "1x" is refused.
bool IsWholeRuleValue(const QString &Text)
{
    int value = 0;
    return Text.isEmpty() || TryRuleValueToInt(Text, value);
}

bool TryRuleValueToInt(const QString &Text, int &Value)
{
    return TryStrToInt(Text, Value);
}

void CheckWholeRuleValue(const QString &Text)
{
    if (!IsWholeRuleValue(Text))
        throw EQsError(QStringLiteral("规则值必须是整数：“%1”").arg(Text));
}

// --- TRuleBranchList ---

TRuleBranchList::TRuleBranchList() = default;

TRuleBranchList::~TRuleBranchList() = default;

int TRuleBranchList::Count() const
{
    return int(FItems.size());
}

TRuleBranch *TRuleBranchList::At(int Index) const
{
    // The range test comes before the cast to size_t, which would turn -1 into a huge index. The
    // list keeps ownership, so the pointer dies with Delete or Clear.
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[size_t(Index)].get();
}

QString TRuleBranchList::NameAt(int Index) const
{
    const TRuleBranch *branch = At(Index);
    return branch ? branch->BranchName() : QString();
}

QString TRuleBranchList::ValueAt(int Index) const
{
    const TRuleBranch *branch = At(Index);
    return branch ? branch->BranchValue() : QString();
}

QString TRuleBranchList::TextAt(int Index) const
{
    const TRuleBranch *branch = At(Index);
    return branch ? CondText(branch->BranchName(), branch->BranchValue()) : QString();
}

int TRuleBranchList::IndexOf(const QString &BranchName, const QString &BranchValue) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i]->BranchName(), BranchName) && SameText(FItems[i]->BranchValue(), BranchValue))
            return int(i);
    return -1;
}

bool TRuleBranchList::FitsLevel(const QString &BranchName) const
{
    // Looking at the first branch is enough because AddBranch lets in only names that match it.
    // Append itself does not check.
    return FItems.empty() || SameText(FItems.front()->BranchName(), BranchName);
}

TRuleBranch *TRuleBranchList::Append(std::unique_ptr<TRuleBranch> Branch)
{
    // The vector holds pointers, so branches handed out earlier stay valid when it grows.
    FItems.push_back(std::move(Branch));
    return FItems.back().get();
}

void TRuleBranchList::Delete(int Index)
{
    // Later branches move down by one: after Delete(1) on three branches, the old index 2 is 1.
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

void TRuleBranchList::Clear()
{
    FItems.clear();
}

// --- TRuleBranch ---

TRuleBranch::TRuleBranch(const QString &BranchName, const QString &BranchValue)
    : FBranchName(BranchName), FBranchValue(BranchValue)
{
}

TRuleBranch::~TRuleBranch() = default;

std::unique_ptr<TRuleBranch> TRuleBranch::NewBranch(const QString &BranchName, const QString &BranchValue) const
{
    return std::make_unique<TRuleBranch>(BranchName, BranchValue);
}

void TRuleBranch::SetValue(const QString &Value)
{
    // The check must come before the clearing, since a throw after it would already have cost the
    // children.
    if (FWholeNumberValues)
        CheckWholeRuleValue(Value);
    FBranches.Clear();
    FValue = Value;
}

QString TRuleBranch::GetValue() const
{
    return FValue;
}

void TRuleBranch::SetDefValue(const QString &Value)
{
    if (FWholeNumberValues)
        CheckWholeRuleValue(Value);
    // FValue is left alone, so a leaf can hold both texts.
    FBranches.Clear();
    FDefValue = Value;
}

QString TRuleBranch::GetDefValue() const
{
    return FDefValue;
}

QString TRuleBranch::GetBranchText(int Index) const
{
    return FBranches.TextAt(Index);
}

TObject *TRuleBranch::GetObject()
{
    return this;
}

TRuleBranch *TRuleBranch::AddBranch(const QString &BranchName, const QString &BranchValue)
{
    // An empty level fits any name, so the assertion below cannot fail once these texts are
    // cleared.
    if (FBranches.Count() == 0) {
        FValue.clear();
        FDefValue.clear();
    }
    QS_ASSERT(FBranches.FitsLevel(BranchName),
              QStringLiteral("分支必须遵循\"branchName相同，branchValue各异\"的规则,本层BranchName: ") + FBranchName,
              kUnit);
    // The lambda runs only when no child matches, so adding the same pair twice returns the first
    // child with its subtree intact.
    return FBranches.FindOrAppend(BranchName, BranchValue, [&] {
        std::unique_ptr<TRuleBranch> branch = NewBranch(BranchName, BranchValue);
        branch->ApplyWholeNumberValues(FWholeNumberValues);
        return branch;
    });
}

void TRuleBranch::DeleteBranch(int Index)
{
    FBranches.Delete(Index);
}

TRuleBranch *TRuleBranch::GetBranch(int Index) const
{
    return FBranches.At(Index);
}

QString TRuleBranch::GetBranchName(int Index) const
{
    return FBranches.NameAt(Index);
}

QString TRuleBranch::GetBranchValue(int Index) const
{
    return FBranches.ValueAt(Index);
}

int TRuleBranch::IndexOfBranch(const QString &BranchName, const QString &BranchValue) const
{
    return FBranches.IndexOf(BranchName, BranchValue);
}

void TRuleBranch::ClearBranches()
{
    FBranches.Clear();
}

int TRuleBranch::BranchCount() const
{
    return FBranches.Count();
}

void TRuleBranch::SetWholeNumberValues(bool Value)
{
    // The whole subtree is checked before any flag is written. If the second child holds "x", the
    // throw leaves every flag as it was.
    if (Value)
        CheckWholeValues();
    ApplyWholeNumberValues(Value);
}

void TRuleBranch::CheckWholeValues() const
{
    CheckWholeRuleValue(FValue);
    CheckWholeRuleValue(FDefValue);
    for (int i = 0; i < FBranches.Count(); ++i)
        FBranches.At(i)->CheckWholeValues();
}

void TRuleBranch::ApplyWholeNumberValues(bool Value)
{
    FWholeNumberValues = Value;
    for (int i = 0; i < FBranches.Count(); ++i)
        FBranches.At(i)->ApplyWholeNumberValues(Value);
}
