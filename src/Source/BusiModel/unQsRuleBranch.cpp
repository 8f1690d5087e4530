#include "unQsRuleBranch.h"

#include "unQsSAXHandler.h"
#include "unQsStringStack.h"
#include "unQsXmlFunc.h"

#include <QDomDocument>

TQsStringStack *GlobalRuleReadStack = nullptr;

namespace {

const char kUnit[] = "Source/BusiModel/unQsRuleBranch";

TQsStringStack &RuleReadStack()
{
    QS_ASSERT(GlobalRuleReadStack, QStringLiteral("规则读取栈尚未创建"), kUnit);
    return *GlobalRuleReadStack;
}

const TQsRuleBranch &QsBranchAt(const IRuleBranch &Level, int Index)
{
    const auto *branch = dynamic_cast<const TQsRuleBranch *>(Level.GetBranch(Index));
    QS_ASSERT(branch, QStringLiteral("持久化规则的分支必须是TQsRuleBranch"), kUnit);
    return *branch;
}

} // namespace

void InitQsRuleBranchUnit()
{
    if (!GlobalRuleReadStack)
        GlobalRuleReadStack = new TQsStringStack;
}

void FreeQsRuleBranchUnit()
{
    delete GlobalRuleReadStack;
    GlobalRuleReadStack = nullptr;
}

void ClearRuleReadStack()
{
    if (GlobalRuleReadStack)
        GlobalRuleReadStack->Clear();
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

void WriteDecideLevel(QIODevice *Stream, const TObject *Writer, QStringView WriterName, const IRuleBranch &Level)
{
    WriteStep(Writer, WriterSuffix(WriterName, u" Write Starting DECIDE Error!"), [&] {
        QsRuleXml::WriteStartTag(Stream, RuleXml::Decide);
        WriteXmlAttrText(Stream, RuleXml::CondName, Level.GetBranchName(0));
        WriteXmlText(Stream, u">");
    });
    for (int i = 0; i < Level.BranchCount(); ++i)
        const_cast<TQsRuleBranch &>(QsBranchAt(Level, i)).SaveToStream(Stream);
    WriteStep(Writer, WriterSuffix(WriterName, u" Write Ending DECIDE Error!"),
              [&] { QsRuleXml::WriteEndTag(Stream, RuleXml::Decide); });
}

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
        const_cast<TQsRuleBranch &>(QsBranchAt(Level, i)).SaveToXMLSysNode(condVal);
    }
}

void ReadCondVals(IRuleBranch &Level, const QDomElement &Decide)
{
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
            branch->SetDefValue(QString());
        });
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

std::unique_ptr<TRuleBranch> TQsRuleBranch::NewBranch(const QString &BranchName, const QString &BranchValue) const
{
    return std::make_unique<TQsRuleBranch>(BranchName, BranchValue);
}

void CopyRuleLevel(IRuleBranch &Target, const IRuleBranch &Source)
{
    for (int i = 0; i < Source.BranchCount(); ++i) {
        auto *branch = dynamic_cast<TQsRuleBranch *>(Target.AddBranch(Source.GetBranchName(i), Source.GetBranchValue(i)));
        QS_ASSERT(branch, QStringLiteral("复制规则时分支的条件名与本层不同"), kUnit);
        branch->AssignBranch(*dynamic_cast<const TRuleBranch *>(Source.GetBranch(i)));
    }
}

void TQsRuleBranch::AssignBranch(const TRuleBranch &Source)
{
    SetBranchValue(Source.BranchValue());
    SetValue(Source.GetValue());
    SetDefValue(Source.GetDefValue());
    ClearBranches();
    CopyRuleLevel(*this, Source);
}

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
    WriteStep(this, u": TQsRuleBranch Write Starting CONDVAL Attribute Error!", [&] {
        QsRuleXml::WriteStartTag(Stream, RuleXml::CondVal);
        WriteXmlAttrText(Stream, RuleXml::Val, BranchValue());
        WriteXmlText(Stream, u">");
    });
    if (BranchCount() == 0) {
        WriteStep(this, u": TQsRuleBranch Write Final DECIDE Attribute Error!", [&] {
            QsRuleXml::WriteStartTag(Stream, RuleXml::Decide);
            WriteXmlAttrText(Stream, RuleXml::CondName, QString());
            WriteXmlAttrText(Stream, RuleXml::DefaRate, GetDefValue());
            WriteXmlText(Stream, u">");
            WriteXmlText(Stream, XmlEscapeText(GetValue()));
            QsRuleXml::WriteEndTag(Stream, RuleXml::Decide);
        });
    } else {
        QsRuleXml::WriteDecideLevel(Stream, this, u"TQsRuleBranch", *this);
    }
    WriteStep(this, u": TQsRuleBranch Write Ending CONDVAL Attribute Error!",
              [&] { QsRuleXml::WriteEndTag(Stream, RuleXml::CondVal); });
    return 0;
}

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

void TQsRuleBranch::LoadFromSax(const QXmlStreamAttributes &Attributes)
{
    SetBranchValue(SaxAttrText(Attributes, RuleXml::Val));
}

int TQsRuleBranch::SaxStartElement(const QString &TagName, const QXmlStreamAttributes &Attributes, TObject *&Child)
{
    if (TagName.isEmpty()) {
        LoadFromSax(Attributes);
        return saOk;
    }
    if (IsTag(TagName, RuleXml::Decide)) {
        const QString condName = SaxAttrText(Attributes, RuleXml::CondName);
        RuleReadStack().Push(condName);
        if (condName.isEmpty())
            SetDefValue(SaxAttrText(Attributes, RuleXml::DefaRate));
        return saOk;
    }
    if (IsTag(TagName, RuleXml::CondVal)) {
        // Top raises the silent abort for a CONDVAL outside every DECIDE.
        auto *branch = dynamic_cast<TQsRuleBranch *>(AddBranch(RuleReadStack().Top(), QString()));
        branch->LoadFromSax(Attributes);
        Child = branch;
        return saOk;
    }
    throw EQsError(QStringLiteral("规则分支中不可识别的标签\"%1\"").arg(TagName));
}

int TQsRuleBranch::SaxEndElement(const QString &TagName, int &Action)
{
    Action = eaKeep;
    if (IsTag(TagName, RuleXml::CondVal))
        Action = eaPop;
    else if (IsTag(TagName, RuleXml::Decide))
        RuleReadStack().Pop();
    return 0;
}

int TQsRuleBranch::SaxCharacters(const QString &TagName, const QString &Text)
{
    // Blanks between the tags of a hand-edited file are no value: taking them would free
    // the children already read.
    if (IsTag(TagName, RuleXml::Decide) && !Text.trimmed().isEmpty())
        SetValue(Text);
    return 0;
}
