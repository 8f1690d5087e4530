/*
 * Holds the colour rules as a tree that can be edited field by field. LoadFromColorList makes one
 * root per item and loads its rule; each leaf has its text split into a style by TakeValues.
 * SetPropValue and the property setters change only that style, and nothing reaches the rules
 * until MakeValues walks down to the leaves and writes the rebuilt texts. The nodes point into the
 * colour list's own rules, so the list must not be cleared or reloaded while the tree is in use.
 */
#include "UnQsDispColorRule.h"

#include "unQsDispRule.h"

#include "unNumberText.h"
#include "unRule.h"
#include "unRuleBranch.h"
#include "unTextUtils.h"

namespace {

const QString kColumn = QStringLiteral("COL");

// A colour-and-font text taken apart; what it lacks keeps the blank cell's value.
TQsCellStyle ParseStyle(const QString &Text)
{
    // "BGC=255;" gives background 255, font colour 0, size 9 and an empty font name, all but the
    // first from the blank style.
    TQsCellStyle style;
    style.FontName.clear();
    ApplyColorValue(Text, style);
    return style;
}

} // namespace

// ---- TQsColorNode -----------------------------------------------------------------------

TQsColorNode::TQsColorNode()
{
    FStyle = ParseStyle(QString());
    FDefStyle = FStyle;
}

TQsColorNode::~TQsColorNode() = default;

void TQsColorNode::TakeValues(const QString &Value, const QString &DefValue)
{
    FValue = Value;
    FDefValue = DefValue;
    // The raw text and its split form are kept side by side. Edits of single fields change FStyle
    // alone, so FValue lags behind until BuildValue runs.
    FStyle = ParseStyle(Value);
    FDefStyle = ParseStyle(DefValue);
}

TQsRuleNode *TQsColorNode::NewNode() const
{
    // Lets children be colour nodes as well; MakeValues passes over a child of another class.
    return new TQsColorNode();
}

QString TQsColorNode::BuildValue()
{
    FValue = MakeColorValue(FStyle);
    return FValue;
}

void TQsColorNode::MakeValues()
{
    // A node with children has no text of its own to write, so it only passes the call down.
    if (Count() > 0) {
        for (int i = 0; i < Count(); ++i)
            if (auto *child = dynamic_cast<TQsColorNode *>(GetItem(i)))
                child->MakeValues();
        return;
    }
    // The text is built even without a branch, which brings FValue up to date with the fields.
    const QString value = BuildValue();
    if (FBranch)
        FBranch->SetValue(value);
}

bool TQsColorNode::ReadLeafField(const QString &Name, QVariant &Value) const
{
    if (SameText(Name, u"Value"))
        Value = FValue;
    else if (SameText(Name, u"DefValue"))
        Value = FDefValue;
    else if (SameText(Name, ColorValue::Background))
        Value = FStyle.Background;
    else if (SameText(Name, ColorValue::FontColor))
        Value = FStyle.FontColor;
    else if (SameText(Name, ColorValue::FontName))
        Value = FStyle.FontName;
    else if (SameText(Name, ColorValue::FontSize))
        Value = FStyle.FontSize;
    else if (SameText(Name, ColorValue::FontStyle))
        Value = StyleToChsStyleName(FStyle.FontStyle);
    else
        return false;
    return true;
}

int TQsColorNode::GetPropValue(const QString &Name, QVariant &Value) const
{
    // Has to come before the prefix test below, which "COL" itself would also pass.
    if (SameText(Name, kColumn)) {
        Value = FBranchValue;
        return 0;
    }
    const QString name = Name.startsWith(kColumn, Qt::CaseInsensitive) ? ColumnToCondName(Name) : Name;
    // The lookup goes from the general property reader to the node's own condition name and last
    // to the leaf fields. The first that knows the name answers with 0; 1 means none did.
    if (ReadPropValue(this, name, Value) == 0)
        return 0;
    if (!FBranchName.isEmpty() && SameText(name, FBranchName)) {
        Value = FBranchValue;
        return 0;
    }
    if (Count() > 0)
        return 1;
    return ReadLeafField(name, Value) ? 0 : 1;
}

int TQsColorNode::SetPropValue(const QString &Name, const QVariant &Value)
{
    // Colours and font belong to leaves, so a node with children refuses every name.
    if (Count() > 0)
        return -1;
    const QString text = Value.toString();
    int number = 0;
    // Converted once for all fields, but only colours and size insist on it; a font name may be
    // any text.
    const bool isNumber = TryStrToInt(text, number);
    if (SameText(Name, ColorValue::Background) || SameText(Name, ColorValue::FontColor)) {
        if (!isNumber)
            return -1;
        (SameText(Name, ColorValue::Background) ? FStyle.Background : FStyle.FontColor) = number;
    } else if (SameText(Name, ColorValue::FontStyle)) {
        // The mask keeps the bold and italic bits, the only ones the style defines.
        FStyle.FontStyle = ChsStyleNameToStyle(text) & 3;
    } else if (SameText(Name, ColorValue::FontName)) {
        FStyle.FontName = text;
    } else if (SameText(Name, ColorValue::FontSize)) {
        if (!isNumber)
            return -1;
        FStyle.FontSize = number;
    } else if (SameText(Name, u"Value") || SameText(Name, u"DefValue")) {
        // A colour-and-font text never comes in through here, only a number.
        double ignored = 0;
        if (!TryStrToFloat(text, ignored))
            return -1;
        (SameText(Name, u"Value") ? FValue : FDefValue) = text;
    } else {
        return -1;
    }
    return 0;
}

// ---- TQsColorRoot -----------------------------------------------------------------------

TQsColorRoot::TQsColorRoot() = default;

TQsColorRoot::~TQsColorRoot() = default;

void TQsColorRoot::LoadFromRule(TRule *Rule)
{
    // What an earlier rule left behind, children and condition names, goes before the new one is
    // read. Rule must not be null, as it is used unchecked.
    Expand(false);
    Clear();
    FCondList.clear();
    FRule = Rule;
    FCode = Rule->GetCode();
    FName = Rule->GetName();
    // With branches the texts are kept whole, because the leaves carry the fields. Without
    // branches the root is itself the leaf and takes them apart.
    if (Rule->BranchCount() > 0) {
        FValue = Rule->GetValue();
        FDefValue = Rule->GetDefValue();
        LoadChildren(*Rule);
    } else {
        TakeValues(Rule->GetValue(), Rule->GetDefValue());
    }
}

void TQsColorRoot::MakeValues()
{
    // Differs from the inherited version only for a root without children: its text belongs to the
    // rule, not to a branch.
    if (Count() > 0) {
        TQsColorNode::MakeValues();
        return;
    }
    const QString value = BuildValue();
    if (FRule)
        FRule->SetValue(value);
}

int TQsColorRoot::GetPropValue(const QString &Name, QVariant &Value) const
{
    if (SameText(Name, kColumn)) {
        // The cast gives null when there is no first child, and the rule's name is shown instead.
        const auto *first = dynamic_cast<const TQsColorNode *>(GetItem(0));
        Value = first ? first->GetBranchName() : FName;
        return 0;
    }
    const QString name = Name.startsWith(kColumn, Qt::CaseInsensitive) ? ColumnToCondName(Name) : Name;
    const int result = TQsColorNode::GetPropValue(name, Value);
    // Value receives the condition's name while the result still says not found, so a caller has
    // to look at both.
    if (result != 0 && FCondList.contains(name))
        Value = name;
    return result;
}

// ---- TQsColorRoots ----------------------------------------------------------------------

TQsColorRoots::TQsColorRoots() = default;

TQsColorRoots::~TQsColorRoots() = default;

void TQsColorRoots::LoadFromColorList(TQsColorList *List)
{
    Clear();
    FColorList = List;
    Expand(false);
    // A null list is allowed and leaves an empty tree.
    if (!List)
        return;
    // Roots are added in list order, so root i stands for item i.
    for (int i = 0; i < List->Count(); ++i) {
        auto *root = new TQsColorRoot();
        root->SetOwner(this);
        Add(root);
        root->LoadFromRule(List->GetItem(i)->GetRule());
    }
}

void TQsColorRoots::MakeValues()
{
    // An empty tree does nothing here; the inherited version would treat it as a leaf and build a
    // text.
    for (int i = 0; i < Count(); ++i)
        if (auto *root = dynamic_cast<TQsColorNode *>(GetItem(i)))
            root->MakeValues();
}

int TQsColorRoots::GetPropValue(const QString &Name, QVariant &Value) const
{
    if (SameText(Name, kColumn)) {
        Value = QStringLiteral("自定义颜色列表");
        return 0;
    }
    return TQsColorNode::GetPropValue(Name, Value);
}
