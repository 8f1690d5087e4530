/*
 * Holds one precision rule and moves it between memory and the project file. The item handles the
 * code and name itself and leaves the decision tree, its tags and its text to the rule it owns.
 */
#include "unQsPrecisionItem.h"

#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

TQsPrecisionItem::TQsPrecisionItem() : TQsRuleItem(std::make_unique<TQsRule>())
{
    // TQsPrecisionList switches this off while it reads a settings file, then on again once the
    // values are mended.
    GetRule()->SetWholeNumberValues(true);
}

TQsPrecisionItem::~TQsPrecisionItem() = default;

void TQsPrecisionItem::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsPrecisionItem *>(Source);
    if (!source || source == this)
        return;
    GetRule()->AssignRule(source->GetRule());
    SetCode(source->GetCode());
    SetName(source->GetName());
}

int TQsPrecisionItem::SaveToStream(QIODevice *Stream)
{
    // The list has already written the opening of the RULE tag, so the attributes must come first
    // and the ">" then closes that tag. The list writes the end tag too.
    WriteStep(this, u": TKtPrecisionItem Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, RuleXml::Code, GetCode());
        WriteXmlAttrText(Stream, RuleXml::Name, GetName());
        WriteXmlText(Stream, u">");
    });
    // An empty branchless rule keeps the form older files have: a RULE without children.
    if (GetRule()->BranchCount() > 0 || !GetRule()->GetValue().isEmpty() || !GetRule()->GetDefValue().isEmpty())
        GetRule()->SaveDecideToStream(Stream, this, u"TKtPrecisionItem");
    return 0;
}

int TQsPrecisionItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    // An empty tag name means the attributes of the item's own RULE element, passed by the list
    // right after it creates the item.
    if (TagName.isEmpty()) {
        const QString code = SaxAttrText(Attributes, RuleXml::Code);
        const QString name = SaxAttrText(Attributes, RuleXml::Name);
        SetCode(code);
        SetName(name);
        return saOk;
    }
    // DECIDE and CONDVAL are the rule's; it ignores every other tag.
    return GetRule()->SaxStartElement(TagName, Attributes, Child);
}

int TQsPrecisionItem::SaxEndElement(const QString &TagName, int &Action)
{
    // Only the end of RULE finishes the item; inner end tags keep it receiving events.
    Action = IsTag(TagName, RuleXml::Rule) ? eaPop : eaKeep;
    return 0;
}

int TQsPrecisionItem::SaxCharacters(const QString &TagName, const QString &Text)
{
    return GetRule()->SaxCharacters(TagName, Text);
}
