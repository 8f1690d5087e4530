#pragma once

#include "unObject.h"

#include <QString>

class IScript;

// An expression text with the value it last evaluated to and whether that value is still
// current. The value stays cached until the text changes, the owner clears Calculated or
// the next Calculate.
class TExpr : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    TExpr() = default;

    virtual double GetValue() const { return FValue; }
    virtual void SetValue(double Value) { FValue = Value; }
    virtual QString GetText() const { return FText; }
    // A different text clears Calculated; the same text changes nothing.
    virtual void SetText(const QString &S);
    virtual bool GetCalculated() const { return FCalculated; }
    virtual void SetCalculated(bool Value) { FCalculated = Value; }
    // Text, Value and Calculated of Source; nothing for a null Source.
    virtual void Assign(const TExpr *Source);
    // Evaluates Text with GlobalCalcObj in Script: the calculator's result; Calculated
    // exactly when it is 0, and Value 0 otherwise.
    virtual int Calculate(IScript *Script);

protected:
    QString FText;
    double FValue = 0;
    bool FCalculated = false;
};
