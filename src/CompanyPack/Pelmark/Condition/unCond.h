#pragma once

#include "unEditProps.h"
#include "unObject.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The texts that conditions and rules share: a condition and a rule branch are both written
// as name, separator, value ("结构=框架"), and a branch whose value is the fallback marker is
// taken when no other branch of its level matches.
inline constexpr QLatin1String CondSeparator("=");
inline constexpr QLatin1String ElseCondValue("ELSECONDVAL");

// Name, "=" and Value with nothing between them, also when Value is empty.
QString CondText(const QString &Name, const QString &Value);

// One named condition that a decision rule tests. Its possible values are the texts of the
// program-wide option of the same name.
class TCond : public TObject, public IPropAccess
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Value READ GetValue WRITE SetValue)
    Q_PROPERTY(QString DefValue READ GetDefValue WRITE SetDefValue)

public:
    TCond();
    TCond(const TCond &) = delete;
    TCond &operator=(const TCond &) = delete;

    virtual void SetValue(const QString &Value);
    // Copies Name, Value and DefValue of another TCond; anything else is ignored.
    virtual void Assign(const TObject *Source);
    // Appends the texts of the program-wide option named like this condition and answers
    // List's count; 0 (List untouched) while there is no option list or no such option.
    virtual int GetOptionTexts(QStringList &List) const;

    // IPropAccess over the three published texts.
    void GetPropInfo(const QString &Name, TPropDesc &Info) const override;
    bool HasProperty(const QString &Name) const override;
    int GetPropertyList(TEPropertyList &List) const override;
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    int GetPropEditValue(const QString &Name, QVariant &Value) const override;
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    QString GetName() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }
    QString GetValue() const { return FValue; }
    QString GetDefValue() const { return FDefValue; }
    void SetDefValue(const QString &Value) { FDefValue = Value; }

private:
    QString FName;
    QString FValue;
    QString FDefValue;
};
