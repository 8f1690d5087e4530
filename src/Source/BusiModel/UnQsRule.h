#pragma once

#include "unQsRuleBranch.h"
#include "unRule.h"

#include <QDomElement>
#include <QString>

class QIODevice;

// A decision rule that writes itself as rule XML and reads itself back, from SAX events
// (the project file) or from a document (the precision and colour files). Its branches are
// TQsRuleBranch objects.
//
// Its fallback differs from the plain rule's: a level's ELSECONDVAL branch is taken only
// when the condition set holds a condition of that level's name with another value, so a
// set without the level's condition fails at that level.
class TQsRule : public TRule, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool LX READ GetLX WRITE SetLX)

public:
    explicit TQsRule(const QString &Code = QString(), const QString &Name = QString());
    ~TQsRule() override;

    std::unique_ptr<TRuleBranch> NewBranch(const QString &BranchName, const QString &BranchValue) const override;

    // From another TQsRule: Code, Name, Value, DefValue, LX and the branches rebuilt as
    // copies; anything else changes nothing. Where this rule asks for whole numbers, a
    // source value that is none raises EQsError.
    void AssignRule(const TObject *Source);
    // Same class, Code, Name and LX (case-sensitive) and the root branches pairwise equal;
    // the rule's own Value and DefValue take no part.
    virtual bool Equals(const TObject *Other) const;

    // Stored, copied and compared; no part in deciding.
    bool GetLX() const { return FLX; }
    void SetLX(bool Value) { FLX = Value; }

    // The attributes of RULE, ">" and the DECIDE. The owner writes "<RULE" and "</RULE>".
    int SaveToStream(QIODevice *Stream) override;
    // The DECIDE alone, with Writer's class name and WriterName in the error messages: a
    // branchless rule's DECIDE holds DefValue "|" Value, otherwise the root level.
    void SaveDecideToStream(QIODevice *Stream, const TObject *Writer, QStringView WriterName) const;
    // Node is the RULE element. A value that is not a whole number, where the rule asks for
    // whole numbers, raises EQsError with the line of its node; branches read before it
    // stay.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;
    // Raise "not implement!".
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Node) override;

    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    // A DECIDE text with "|" gives DefValue (before the first "|") and Value (after it).
    int SaxCharacters(const QString &TagName, const QString &Text) override;

    TQsRuleBranch *Branch(int Index) const { return dynamic_cast<TQsRuleBranch *>(GetBranch(Index)); }

protected:
    TBranchMatch MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const override;

private:
    bool FLX = false;
    // The condition of the root level, from the DECIDE being read.
    QString FRootCondName;
};
