#pragma once

#include "UnQsRule.h"

#include "unCondSet.h"
#include "unQsBaseItem.h"

#include <QString>

#include <memory>

// One precision rule: for the field named by Code ("Qty"), the rule decides the rounding
// position, the exponent of the power of ten that values are rounded to (-2 hundredths,
// -3 thousandths, 0 units). The rule's values are whole numbers; any other text is refused
// when it is set or read.
//
// Code and Name are the rule's Code and Name as well: setting one sets the other, as
// reading sets both.
class TQsPrecisionItem : public TObject, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)

public:
    TQsPrecisionItem();
    TQsPrecisionItem(const TQsPrecisionItem &) = delete;
    TQsPrecisionItem &operator=(const TQsPrecisionItem &) = delete;
    ~TQsPrecisionItem() override;

    // The owned rule, which the precision windows edit in place.
    TQsRule *GetRule() const { return FRule.get(); }
    // Value cleared, then the rule decides. Never raises.
    bool Decide(const TCondSet *Conds, QString &Value) const;
    // From another TQsPrecisionItem: Code, Name and a copy of the rule.
    void Assign(const TObject *Source);

    QString GetCode() const { return FCode; }
    void SetCode(const QString &Value);
    QString GetName() const { return FName; }
    void SetName(const QString &Value);

    // Project-file form: CODE, NAME, ">" and the rule's DECIDE. A rule without branches
    // writes its DECIDE only when it holds a value or a default.
    int SaveToStream(QIODevice *Stream) override;
    // Document form on the RULE element.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

    int SaxStartElement(const QString &TagName, const QXmlStreamAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    int SaxCharacters(const QString &TagName, const QString &Text) override;

private:
    std::unique_ptr<TQsRule> FRule;
    QString FCode;
    QString FName;
};
