#pragma once

// The branch of a persisted decision rule, and what the rule readers share: the names of
// the rule XML and the stack of condition names while a rule is read from SAX events.
//
// Rule XML. A rule is a RULE element holding one DECIDE; a DECIDE names the condition of
// its level in CONDNAME and holds one CONDVAL per branch of that level; a CONDVAL carries
// the branch's value in VAL and holds the DECIDE of the next level. A leaf's DECIDE has an
// empty CONDNAME, the default in DEFARATE and the value as its text. The text form inside
// the project file writes a branchless rule's DECIDE as DefValue "|" Value instead.

#include "unRuleBranch.h"

#include "unQsBaseItem.h"
#include "unQsError.h"
#include "unQsXmlElement.h"

#include <QDomElement>
#include <QString>
#include <QStringView>

class QIODevice;
class TQsStringStack;

namespace RuleXml {
inline constexpr QStringView Document = u"TLSTRULE";
inline constexpr QStringView Rule = u"RULE";
inline constexpr QStringView Decide = u"DECIDE";
inline constexpr QStringView CondVal = u"CONDVAL";
inline constexpr QStringView Code = u"CODE";
inline constexpr QStringView Name = u"NAME";
inline constexpr QStringView LX = u"LX";
inline constexpr QStringView CondName = u"CONDNAME";
inline constexpr QStringView DefaRate = u"DEFARATE";
inline constexpr QStringView Val = u"VAL";
// Between the default and the value of a branchless rule in the text form.
inline constexpr QChar ValueSeparator = u'|';
} // namespace RuleXml

// The condition names of the DECIDE levels open while a rule is read from SAX events; one
// rule is read at a time. Exists between InitQsRuleBranchUnit and FreeQsRuleBranchUnit.
extern TQsStringStack *GlobalRuleReadStack;
void InitQsRuleBranchUnit();
void FreeQsRuleBranchUnit();
void ClearRuleReadStack();

// No real rule tests more conditions one below the other than this. A file that nests a
// rule deeper is damaged, or made to exhaust the stack of every walk over the tree (the
// save, a copy, a decision): both readers stop with RuleTooDeepMessage.
inline constexpr int MaxRuleDepth = 1000;
QString RuleTooDeepMessage();

// One step of a DOM reader at Node: a failure in it is raised again with the node's line
// added, so that the message of a damaged file says where it is damaged.
template <class TStep>
void RuleReadStep(const QDomNode &Node, TStep &&Step)
{
    try {
        Step();
    } catch (const EQsError &e) {
        throw EQsError(e.Message() + QStringLiteral("\r错误位置: 第%1行").arg(Node.lineNumber()));
    }
}

class TQsRuleBranch : public TRuleBranch, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsRuleBranch(const QString &BranchName, const QString &BranchValue);
    ~TQsRuleBranch() override;

    std::unique_ptr<TRuleBranch> NewBranch(const QString &BranchName, const QString &BranchValue) const override;

    // BranchValue, Value, DefValue and the children copied from Source (rebuilt, in order).
    void AssignBranch(const TRuleBranch &Source);
    // Same class, BranchName, BranchValue, Value and DefValue (case-sensitive) and the
    // children pairwise equal.
    virtual bool Equals(const TObject *Other) const;

    // The whole CONDVAL element: start tag, the DECIDE below, end tag.
    int SaveToStream(QIODevice *Stream) override;
    // Node is the DECIDE under the branch's CONDVAL: with DEFARATE a leaf, otherwise one
    // child branch per CONDVAL. A value that is not a whole number, where the rule asks for
    // whole numbers, raises EQsError with the line of its node.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    // Node is the branch's CONDVAL: VAL and the DECIDE below.
    int SaveToXMLSysNode(QDomElement Node) override;

    // The attributes of the branch's own CONDVAL start tag.
    void LoadFromSax(const TSaxAttributes &Attributes);
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    int SaxCharacters(const QString &TagName, const QString &Text) override;

    TQsRuleBranch *Child(int Index) const { return dynamic_cast<TQsRuleBranch *>(GetBranch(Index)); }
};

// Target's branches rebuilt after Source's level, each copied whole (AssignBranch).
void CopyRuleLevel(IRuleBranch &Target, const IRuleBranch &Source);

// The DECIDE levels of the rule XML, shared by the rule (its root level), the branches
// and the precision items. A level is one DECIDE naming the first branch's condition and
// holding the CONDVAL of each branch, in order.
namespace QsRuleXml {
// "<" Name, and "</" Name ">", in the global output mode.
void WriteStartTag(QIODevice *Stream, QStringView Name);
void WriteEndTag(QIODevice *Stream, QStringView Name);
// ": ", WriterName and Step: what follows the class name in a writer's error message.
QString WriterSuffix(QStringView WriterName, QStringView Step);
// A damaged file gives one level branches of two conditions.
EQsError LevelMismatchError(const QString &CondName);
// Text form. Failures raise the class name of Writer, ": ", WriterName and " Write
// Starting DECIDE Error!" or " Write Ending DECIDE Error!"; a branch's own failure
// arrives as the branch raised it.
void WriteDecideLevel(QIODevice *Stream, const TObject *Writer, QStringView WriterName, const IRuleBranch &Level);
// Document form: the DECIDE below a rule or branch appended to Parent. For a node without
// branches the leaf form: empty CONDNAME, DefValue in DEFARATE and Value as the text;
// otherwise Level's CONDVAL elements, each written by its branch.
void AppendDecide(QDomElement Parent, const IRuleBranch &Level, const QString &Value, const QString &DefValue);
// One branch of Level per CONDVAL child of Decide, each reading the DECIDE below it.
void ReadCondVals(IRuleBranch &Level, const QDomElement &Decide);
} // namespace QsRuleXml
