/*
 * Carries a rule's tree of branches to and from XML, by stream, by DOM and by SAX, and copies and
 * compares such trees. A level of the tree is a DECIDE element with the condition name, holding
 * one CONDVAL per branch; a leaf's CONDVAL holds a DECIDE with an empty name, the default and the
 * value. SAX reading keeps the names of open DECIDE elements on one stack shared by all branches,
 * so InitQsRuleBranchUnit must run before it. Both readers refuse branches nested deeper than
 * MaxRuleDepth.
 */
#include "unQsRuleBranch.h"

#include "unQsSAXHandler.h"
#include "unQsStringStack.h"
#include "unQsXmlFunc.h"

#include <QDomDocument>

#include <vector>

// Null outside the span between InitQsRuleBranchUnit and FreeQsRuleBranchUnit. The top entry is
// the condition name for the next CONDVAL, and the count serves as the depth check, so leftover
// entries would disturb both.
TQsStringStack *GlobalRuleReadStack = nullptr;

namespace {

const char kUnit[] = "Source/BusiModel/unQsRuleBranch";

TQsStringStack &RuleReadStack()
{
    QS_ASSERT(GlobalRuleReadStack, QStringLiteral("规则读取栈尚未创建"), kUnit);
    return *GlobalRuleReadStack;
}

// The level interface hands out general branches, while the writers need TQsRuleBranch; the assert
// catches a level built from another branch class.
const TQsRuleBranch &QsBranchAt(const IRuleBranch &Level, int Index)
{
    const auto *branch = dynamic_cast<const TQsRuleBranch *>(Level.GetBranch(Index));
    QS_ASSERT(branch, QStringLiteral("持久化规则的分支必须是TQsRuleBranch"), kUnit);
    return *branch;
}

} // namespace

// A repeated call keeps the existing stack and the names on it.
void InitQsRuleBranchUnit()
{
    if (!GlobalRuleReadStack)
        GlobalRuleReadStack = new TQsStringStack;
}

// The pointer goes back to null so that a later InitQsRuleBranchUnit creates a new stack and
// ClearRuleReadStack does nothing in between.
void FreeQsRuleBranchUnit()
{
    delete GlobalRuleReadStack;
    GlobalRuleReadStack = nullptr;
}

// Names leave the stack only at a DECIDE end tag, so a read broken off halfway leaves some behind.
// Clearing them keeps the next read from counting them as levels.
void ClearRuleReadStack()
{
    if (GlobalRuleReadStack)
        GlobalRuleReadStack->Clear();
}

QString RuleTooDeepMessage()
{
    return QStringLiteral("文件已损坏：规则的层次超过%1层").arg(MaxRuleDepth);
}

// ---- The DECIDE levels ------------------------------------------------------------------

namespace QsRuleXml {

void WriteStartTag(QIODevice *Stream, QStringView Name)
{
    WriteXmlText(Stream, u"<");
    WriteXmlText(Stream, Name);
}

void WriteEndTag(QIODevice *Stream, QStringView Name)
{
    WriteXmlText(Stream, u"</");
    WriteXmlText(Stream, Name);
    WriteXmlText(Stream, u">");
}

QString WriterSuffix(QStringView WriterName, QStringView Step)
{
    return QStringLiteral(": ") + WriterName.toString() + Step.toString();
}

EQsError LevelMismatchError(const QString &CondName)
{
    return EQsError(QStringLiteral("规则的同一层只能判断一个条件，“%1”与本层的条件不同").arg(CondName));
}

// The name of branch 0 stands for the whole level, because the branches of one level share one
// condition. The level therefore needs at least one branch.
void WriteDecideStart(QIODevice *Stream, const TObject *Writer, QStringView WriterName, const IRuleBranch &Level)
{
    WriteStep(Writer, WriterSuffix(WriterName, u" Write Starting DECIDE Error!"), [&] {
        QsRuleXml::WriteStartTag(Stream, RuleXml::Decide);
        WriteXmlAttrText(Stream, RuleXml::CondName, Level.GetBranchName(0));
        WriteXmlText(Stream, u">");
    });
}

void WriteDecideEnd(QIODevice *Stream, const TObject *Writer, QStringView WriterName)
{
    WriteStep(Writer, WriterSuffix(WriterName, u" Write Ending DECIDE Error!"),
              [&] { QsRuleXml::WriteEndTag(Stream, RuleXml::Decide); });
}

// The CONDVAL element of Root and everything below it. The tree is walked with a list of
// the open branches, not by recursion, so that no depth of a rule reaches the end of the
// stack.
void WriteCondVal(QIODevice *Stream, const TQsRuleBranch &Root)
{
    constexpr QStringView Writer = u"TQsRuleBranch";
    struct TOpen
    {
        // Borrowed from the tree, which must not change while it is being written.
        const TQsRuleBranch *Branch;
        int Next; // the child to write next
    };
    std::vector<TOpen> open;
    // Writes the start of Branch, or all of it for a leaf; a branch with children stays open.
    const auto start = [&](const TQsRuleBranch &Branch) {
        WriteStep(&Branch, u": TQsRuleBranch Write Starting CONDVAL Attribute Error!", [&] {
            QsRuleXml::WriteStartTag(Stream, RuleXml::CondVal);
            WriteXmlAttrText(Stream, RuleXml::Val, Branch.BranchValue());
            WriteXmlText(Stream, u">");
        });
        // A branch with children writes its level here in place of its own value and default,
        // which do not reach the stream.
        if (Branch.BranchCount() > 0) {
            WriteDecideStart(Stream, &Branch, Writer, Branch);
            open.push_back({&Branch, 0});
            return;
        }
        WriteStep(&Branch, u": TQsRuleBranch Write Final DECIDE Attribute Error!", [&] {
            QsRuleXml::WriteStartTag(Stream, RuleXml::Decide);
            // The empty condition name marks a leaf for SaxStartElement, while ReadFromXMLSysNode
            // knows it by the DefaRate attribute, so both are written even when the default is
            // empty.
            WriteXmlAttrText(Stream, RuleXml::CondName, QString());
            WriteXmlAttrText(Stream, RuleXml::DefaRate, Branch.GetDefValue());
            WriteXmlText(Stream, u">");
            WriteXmlText(Stream, XmlEscapeText(Branch.GetValue()));
            QsRuleXml::WriteEndTag(Stream, RuleXml::Decide);
        });
        WriteStep(&Branch, u": TQsRuleBranch Write Ending CONDVAL Attribute Error!",
                  [&] { QsRuleXml::WriteEndTag(Stream, RuleXml::CondVal); });
    };
    start(Root);
    // For a root with two leaves, start leaves the root open with Next 0. The first two rounds
    // write the leaves and the third, with next at 2, closes the root's DECIDE and then its
    // CONDVAL.
    while (!open.empty()) {
        const TQsRuleBranch *branch = open.back().Branch;
        // The pointer and the index are copied out before start runs, since its push_back may move
        // the entries of the vector.
        const int next = open.back().Next++;
        if (next < branch->BranchCount()) {
            start(QsBranchAt(*branch, next));
            continue;
        }
        open.pop_back();
        WriteDecideEnd(Stream, branch, Writer);
        WriteStep(branch, u": TQsRuleBranch Write Ending CONDVAL Attribute Error!",
                  [&] { QsRuleXml::WriteEndTag(Stream, RuleXml::CondVal); });
    }
}

// Writer and WriterName serve only the error text of a failed step; the content comes from Level
// alone.
void WriteDecideLevel(QIODevice *Stream, const TObject *Writer, QStringView WriterName, const IRuleBranch &Level)
{
    WriteDecideStart(Stream, Writer, WriterName, Level);
    for (int i = 0; i < Level.BranchCount(); ++i)
        WriteCondVal(Stream, QsBranchAt(Level, i));
    WriteDecideEnd(Stream, Writer, WriterName);
}

// Value and DefValue are used only when Level has no branches. Otherwise each branch supplies its
// own through SaveToXMLSysNode, which calls back here for the level below it.
void AppendDecide(QDomElement Parent, const IRuleBranch &Level, const QString &Value, const QString &DefValue)
{
    QDomDocument document = Parent.ownerDocument();
    QDomElement decide = document.createElement(RuleXml::Decide.toString());
    Parent.appendChild(decide);
    if (Level.BranchCount() == 0) {
        SetXmlAttrText(decide, RuleXml::CondName.toString(), QString());
        SetXmlAttrText(decide, RuleXml::DefaRate.toString(), DefValue);
        if (!Value.isEmpty())
            decide.appendChild(document.createTextNode(Value));
        return;
    }
    SetXmlAttrText(decide, RuleXml::CondName.toString(), Level.GetBranchName(0));
    for (int i = 0; i < Level.BranchCount(); ++i) {
        QDomElement condVal = document.createElement(RuleXml::CondVal.toString());
        decide.appendChild(condVal);
        // The cast is needed because SaveToXMLSysNode is not const, though it only reads the
        // branch and changes the node.
        const_cast<TQsRuleBranch &>(QsBranchAt(Level, i)).SaveToXMLSysNode(condVal);
    }
}

// How many levels of branches stand above the ones that Decide holds: its CONDVAL
// ancestors, counted up to the limit.
int LevelsAbove(const QDomElement &Decide)
{
    // A DECIDE inside two nested CONDVAL elements gives 2, and the branches it holds stand on
    // level 3.
    int levels = 0;
    const QString condValTag = RuleXml::CondVal.toString();
    for (QDomNode node = Decide.parentNode(); !node.isNull() && levels < MaxRuleDepth; node = node.parentNode())
        if (node.isElement() && node.toElement().tagName() == condValTag)
            ++levels;
    return levels;
}

void ReadCondVals(IRuleBranch &Level, const QDomElement &Decide)
{
    // At MaxRuleDepth - 1 levels above, the new branches still fit on the last level. The check
    // comes before any branch is added, and it bounds the recursion through ReadFromXMLSysNode.
    if (LevelsAbove(Decide) >= MaxRuleDepth)
        RuleReadStep(Decide, [] { throw EQsError(RuleTooDeepMessage()); });
    QString condName;
    GetXmlAttrText(Decide, RuleXml::CondName.toString(), condName);
    const QString condValTag = RuleXml::CondVal.toString();
    for (QDomElement condVal = Decide.firstChildElement(condValTag); !condVal.isNull();
         condVal = condVal.nextSiblingElement(condValTag)) {
        QString value;
        GetXmlAttrText(condVal, RuleXml::Val.toString(), value);
        TQsRuleBranch *branch = nullptr;
        RuleReadStep(condVal, [&] {
            branch = dynamic_cast<TQsRuleBranch *>(Level.AddBranch(condName, value));
            if (!branch)
                throw LevelMismatchError(condName);
            // A default comes only from a leaf's DECIDE, read further down; a branch with children
            // or with nothing inside keeps this empty one.
            branch->SetDefValue(QString());
        });
        // A CONDVAL without a child element is accepted and stays a leaf.
        const QDomElement below = condVal.firstChildElement();
        if (!below.isNull())
            branch->ReadFromXMLSysNode(below);
    }
}

} // namespace QsRuleXml

// ---- TQsRuleBranch ----------------------------------------------------------------------

TQsRuleBranch::TQsRuleBranch(const QString &BranchName, const QString &BranchValue)
    : TRuleBranch(BranchName, BranchValue)
{
}

TQsRuleBranch::~TQsRuleBranch() = default;

// Makes the children TQsRuleBranch objects, the class that the casts in the readers and writers
// expect.
std::unique_ptr<TRuleBranch> TQsRuleBranch::NewBranch(const QString &BranchName, const QString &BranchValue) const
{
    return std::make_unique<TQsRuleBranch>(BranchName, BranchValue);
}

// Appends to what Target already holds, so a caller that wants an exact copy clears it first, as
// AssignBranch does. The two functions call each other down the tree.
void CopyRuleLevel(IRuleBranch &Target, const IRuleBranch &Source)
{
    for (int i = 0; i < Source.BranchCount(); ++i) {
        auto *branch = dynamic_cast<TQsRuleBranch *>(Target.AddBranch(Source.GetBranchName(i), Source.GetBranchValue(i)));
        QS_ASSERT(branch, QStringLiteral("复制规则时分支的条件名与本层不同"), kUnit);
        branch->AssignBranch(*dynamic_cast<const TRuleBranch *>(Source.GetBranch(i)));
    }
}

// The branch keeps its own condition name. Source must not be this branch or lie below it, since
// its children are read after ClearBranches.
void TQsRuleBranch::AssignBranch(const TRuleBranch &Source)
{
    SetBranchValue(Source.BranchValue());
    // Setting a value frees the children, so it has to come before CopyRuleLevel adds the copies.
    SetValue(Source.GetValue());
    SetDefValue(Source.GetDefValue());
    ClearBranches();
    CopyRuleLevel(*this, Source);
}

// Children are compared by position: the same branches in another order count as different.
bool TQsRuleBranch::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsRuleBranch *>(Other);
    if (!other || other->metaObject() != metaObject() || other->BranchCount() != BranchCount())
        return false;
    if (other->BranchName() != BranchName() || other->BranchValue() != BranchValue() ||
        other->GetValue() != GetValue() || other->GetDefValue() != GetDefValue())
        return false;
    for (int i = 0; i < BranchCount(); ++i)
        if (!Child(i)->Equals(other->Child(i)))
            return false;
    return true;
}

int TQsRuleBranch::SaveToStream(QIODevice *Stream)
{
    QsRuleXml::WriteCondVal(Stream, *this);
    return 0;
}

// Node is the DECIDE inside this branch's CONDVAL. The mere presence of DefaRate, even an empty
// one, makes it a leaf; without it the element is read as a further level.
int TQsRuleBranch::ReadFromXMLSysNode(const QDomElement &Node)
{
    const QString defaRate = RuleXml::DefaRate.toString();
    if (Node.hasAttribute(defaRate)) {
        RuleReadStep(Node, [&] {
            SetDefValue(Node.attribute(defaRate));
            SetValue(Node.text());
        });
        return 0;
    }
    QsRuleXml::ReadCondVals(*this, Node);
    return 0;
}

int TQsRuleBranch::SaveToXMLSysNode(QDomElement Node)
{
    SetXmlAttrText(Node, RuleXml::Val.toString(), BranchValue());
    QsRuleXml::AppendDecide(Node, *this, GetValue(), GetDefValue());
    return 0;
}

void TQsRuleBranch::LoadFromSax(const TSaxAttributes &Attributes)
{
    SetBranchValue(SaxAttrText(Attributes, RuleXml::Val));
}

int TQsRuleBranch::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    // An empty tag name brings the attributes of this branch's own element, not those of a child.
    if (TagName.isEmpty()) {
        LoadFromSax(Attributes);
        return saOk;
    }
    if (IsTag(TagName, RuleXml::Decide)) {
        const QString condName = SaxAttrText(Attributes, RuleXml::CondName);
        // An empty name is pushed too, because SaxEndElement pops once for each DECIDE whether it
        // was a leaf or a level.
        RuleReadStack().Push(condName);
        if (condName.isEmpty())
            SetDefValue(SaxAttrText(Attributes, RuleXml::DefaRate));
        return saOk;
    }
    if (IsTag(TagName, RuleXml::CondVal)) {
        // Every level below the rule's own has pushed its condition name: the new branch
        // stands one level below the stack's count.
        if (RuleReadStack().Count() >= MaxRuleDepth)
            throw EQsError(RuleTooDeepMessage());
        // Top raises the silent abort for a CONDVAL outside every DECIDE.
        auto *branch = dynamic_cast<TQsRuleBranch *>(AddBranch(RuleReadStack().Top(), QString()));
        // AddBranch was given an empty value; the real one comes from the attributes of the
        // CONDVAL here.
        branch->LoadFromSax(Attributes);
        Child = branch;
        return saOk;
    }
    throw EQsError(QStringLiteral("规则分支中不可识别的标签\"%1\"").arg(TagName));
}

// The end of a CONDVAL finishes this branch. The end of a DECIDE removes the name pushed at its
// start, which brings the outer level's name back to the top.
int TQsRuleBranch::SaxEndElement(const QString &TagName, int &Action)
{
    Action = eaKeep;
    if (IsTag(TagName, RuleXml::CondVal))
        Action = eaPop;
    else if (IsTag(TagName, RuleXml::Decide))
        RuleReadStack().Pop();
    return 0;
}

// Trimming serves only the test for blanks; the value is stored with its surrounding blanks.
int TQsRuleBranch::SaxCharacters(const QString &TagName, const QString &Text)
{
    // Blanks between the tags of a hand-edited file are no value: taking them would free
    // the children already read.
    if (IsTag(TagName, RuleXml::Decide) && !Text.trimmed().isEmpty())
        SetValue(Text);
    return 0;
}
