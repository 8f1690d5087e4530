/*
 * Implements a rule with a code, a name, a flag and either condition branches or a single pair of
 * value and default. It is copied, compared and matched against conditions, and moves to and from
 * XML in two forms. SaveToStream writes the form that the Sax methods read back, with default and
 * value joined in one text. The SysNode methods work on a document tree, where the default is read
 * from an attribute of its own. In both forms an empty condition name marks a rule without
 * branches.
 */
#include "UnQsRule.h"

#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

TQsRule::TQsRule(const QString &Code, const QString &Name) : TRule(Code, Name) {}

TQsRule::~TQsRule() = default;

std::unique_ptr<TRuleBranch> TQsRule::NewBranch(const QString &BranchName, const QString &BranchValue) const
{
    // Branches made through here are TQsRuleBranch objects, the class SaxStartElement casts to
    // before loading one.
    return std::make_unique<TQsRuleBranch>(BranchName, BranchValue);
}

void TQsRule::AssignRule(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsRule *>(Source);
    // A source of another class is ignored. The test for itself matters because ClearBranches
    // would otherwise destroy the branches about to be copied.
    if (!source || source == this)
        return;
    SetCode(source->GetCode());
    SetName(source->GetName());
    SetValue(source->GetValue());
    SetDefValue(source->GetDefValue());
    FLX = source->FLX;
    // The old branches go first, so that the copy replaces them and does not add to them.
    ClearBranches();
    CopyRuleLevel(*this, *source);
}

bool TQsRule::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsRule *>(Other);
    // The exact class must agree, not merely a common base, and equal branch counts keep the loop
    // below within range on both sides.
    if (!other || other->metaObject() != metaObject() || other->BranchCount() != BranchCount())
        return false;
    if (other->GetCode() != GetCode() || other->GetName() != GetName() || other->FLX != FLX)
        return false;
    // Branches are compared by position, so the same branches in another order count as different.
    for (int i = 0; i < BranchCount(); ++i)
        if (!Branch(i)->Equals(other->Branch(i)))
            return false;
    return true;
}

TRule::TBranchMatch TQsRule::MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const
{
    // Without a condition set no branch can match, not even an else branch.
    if (!Conds)
        return TBranchMatch::None;
    const QString text = CondText(Branch.BranchName(), Branch.BranchValue());
    const bool isElse = Branch.BranchValue() == ElseCondValue;
    bool fallback = false;
    // An else branch is only noted as a fallback while the search goes on, since a later condition
    // may match it exactly. With condition A at 1, the branch for A at 1 gives Match, the else
    // branch of A gives Fallback, and a branch of B gives None.
    for (int i = 0; i < Conds->Count(); ++i) {
        if (SameText(text, Conds->GetCondText(i)))
            return TBranchMatch::Match;
        if (isElse && SameText(Conds->GetCondName(i), Branch.BranchName()))
            fallback = true;
    }
    return fallback ? TBranchMatch::Fallback : TBranchMatch::None;
}

int TQsRule::SaveToStream(QIODevice *Stream)
{
    // Writes attributes and then the closing ">", so the caller must already have written the
    // opening of the tag.
    WriteStep(this, u": TQsRule Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, RuleXml::Code, GetCode());
        WriteXmlAttrText(Stream, RuleXml::Name, GetName());
        WriteXmlAttrBool(Stream, RuleXml::LX, FLX);
        WriteXmlText(Stream, u">");
    });
    SaveDecideToStream(Stream, this, u"TQsRule");
    return 0;
}

void TQsRule::SaveDecideToStream(QIODevice *Stream, const TObject *Writer, QStringView WriterName) const
{
    // Branches carry their own values, so the single text below is written only for a rule that
    // has none.
    if (BranchCount() > 0) {
        QsRuleXml::WriteDecideLevel(Stream, Writer, WriterName, *this);
        return;
    }
    WriteStep(Writer, QsRuleXml::WriterSuffix(WriterName, u" Write Starting DECIDE Error!"), [&] {
        QsRuleXml::WriteStartTag(Stream, RuleXml::Decide);
        // The empty name tells a reader that the element holds a value and not branches.
        WriteXmlAttrText(Stream, RuleXml::CondName, QString());
        WriteXmlText(Stream, u">");
        // Default first, then value: the order in which SaxCharacters takes them apart. The joined
        // text is escaped as a whole.
        WriteXmlText(Stream, XmlEscapeText(GetDefValue() + RuleXml::ValueSeparator + GetValue()));
        QsRuleXml::WriteEndTag(Stream, RuleXml::Decide);
    });
}

int TQsRule::ReadFromXMLSysNode(const QDomElement &Node)
{
    QString code;
    QString name;
    GetXmlAttrText(Node, RuleXml::Code.toString(), code);
    GetXmlAttrText(Node, RuleXml::Name.toString(), name);
    SetCode(code);
    SetName(name);
    GetXmlAttrBool(Node, RuleXml::LX.toString(), FLX);
    // Every child element is taken as a decision, whatever its tag; only the condition name
    // settles how it is read.
    for (QDomElement decide = Node.firstChildElement(); !decide.isNull(); decide = decide.nextSiblingElement()) {
        QString condName;
        GetXmlAttrText(decide, RuleXml::CondName.toString(), condName);
        if (!condName.isEmpty()) {
            QsRuleXml::ReadCondVals(*this, decide);
            continue;
        }
        RuleReadStep(decide, [&] {
            QString defValue;
            // Here the whole element text is the value and is not split at a separator, unlike in
            // the stream form.
            GetXmlAttrText(decide, RuleXml::DefaRate.toString(), defValue);
            SetDefValue(defValue);
            SetValue(decide.text());
        });
    }
    return 0;
}

int TQsRule::SaveToXMLSysNode(QDomElement Node)
{
    SetXmlAttrText(Node, RuleXml::Code.toString(), GetCode());
    SetXmlAttrText(Node, RuleXml::Name.toString(), GetName());
    SetXmlAttrBool(Node, RuleXml::LX.toString(), FLX);
    QsRuleXml::AppendDecide(Node, *this, GetValue(), GetDefValue());
    return 0;
}

int TQsRule::ReadFromXMLNode(const QDomElement &Node)
{
    Q_UNUSED(Node);
    throw EQsError(QStringLiteral("not implement!"));
}

int TQsRule::SaveToXMLNode(QDomElement Node)
{
    Q_UNUSED(Node);
    throw EQsError(QStringLiteral("not implement!"));
}

int TQsRule::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    // An empty tag name stands for the rule's own start, whose attributes are read here.
    if (TagName.isEmpty()) {
        SetCode(SaxAttrText(Attributes, RuleXml::Code));
        SetName(SaxAttrText(Attributes, RuleXml::Name));
        // A missing flag reads as false, so no earlier setting survives.
        FLX = BoolAttrOr(Attributes, RuleXml::LX, false);
        return saOk;
    }
    if (IsTag(TagName, RuleXml::Decide)) {
        // Kept because the condition name stands on the enclosing element, while the branches that
        // need it start later, one per CondVal.
        FRootCondName = SaxAttrText(Attributes, RuleXml::CondName);
        return saOk;
    }
    if (IsTag(TagName, RuleXml::CondVal)) {
        auto *branch = dynamic_cast<TQsRuleBranch *>(AddBranch(FRootCondName, QString()));
        if (!branch)
            throw QsRuleXml::LevelMismatchError(FRootCondName);
        ClearRuleReadStack();
        branch->LoadFromSax(Attributes);
        // Hands over to the new branch, which handles what is nested inside it.
        Child = branch;
        return saOk;
    }
    return saOk;
}

int TQsRule::SaxEndElement(const QString &TagName, int &Action)
{
    // The end of a decision element keeps the rule current; only its own end tag finishes it.
    Action = IsTag(TagName, RuleXml::Rule) ? eaPop : eaKeep;
    return 0;
}

int TQsRule::SaxCharacters(const QString &TagName, const QString &Text)
{
    if (!IsTag(TagName, RuleXml::Decide))
        return 0;
    const qsizetype bar = Text.indexOf(RuleXml::ValueSeparator);
    // Text without a separator, such as blanks between elements, must not overwrite the values.
    if (bar < 0)
        return 0;
    // The cut is at the first separator, so further ones stay in the value. Default 1 and value 2
    // come back from "1", separator, "2".
    SetDefValue(Text.left(bar));
    SetValue(Text.mid(bar + 1));
    return 0;
}
