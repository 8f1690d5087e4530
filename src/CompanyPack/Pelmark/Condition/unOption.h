#pragma once

#include "unObject.h"
#include "unOptionItem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A named list of coded values ("门名称列表" with its door names), in the order added.
// Codes are unique within an option.
class TOption : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Name READ GetName)

public:
    // An empty name is an assertion failure: option lists find their options by name.
    explicit TOption(const QString &Name);
    TOption(const TOption &) = delete;
    TOption &operator=(const TOption &) = delete;
    ~TOption() override;

    // The comparison keys of codes and texts. Here the text itself, so codes and texts
    // compare exactly, case included.
    virtual QString NormalizeCode(const QString &Code) const;
    virtual QString NormalizeText(const QString &Text) const;
    virtual std::unique_ptr<TOptionItem> NewItem(const QString &Code, const QString &Text) const;

    // -2 for an empty code, -1 for a code already present, else the new item's index.
    virtual int AddItem(const QString &Code, const QString &Text);
    // -1 for an empty code or one not present.
    virtual int IndexOfCode(const QString &Code) const;
    // An index out of range raises EListError.
    virtual TOptionItem *GetItem(int Index) const;
    virtual void DeleteItem(const QString &Code);
    virtual int Count() const;
    virtual void Clear();
    // Empty when the code (or text) is not present.
    virtual QString TextOf(const QString &Code) const;
    virtual QString CodeOf(const QString &Text) const;
    // Append every code (or text) in order; the result is List's count.
    virtual int GetCodes(QStringList &List) const;
    virtual int GetTexts(QStringList &List) const;

    QString GetName() const { return FName; }

private:
    QString FName;
    std::vector<std::unique_ptr<TOptionItem>> FItems;
};
