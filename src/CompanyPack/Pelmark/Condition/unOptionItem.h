#pragma once

#include "unObject.h"

#include <QString>

// One value of an option: a code, which is never empty, and the text shown for it.
class TOptionItem : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Text READ GetText WRITE SetText)

public:
    // An empty code is an assertion failure: options look their items up by code.
    TOptionItem(const QString &Code, const QString &Text);

    virtual void SetCode(const QString &Value);
    virtual void SetText(const QString &Value);
    QString GetCode() const { return FCode; }
    QString GetText() const { return FText; }

private:
    QString FCode;
    QString FText;
};
