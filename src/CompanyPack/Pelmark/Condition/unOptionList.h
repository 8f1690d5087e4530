#pragma once

#include "unObject.h"
#include "unOption.h"

#include <QString>

#include <memory>
#include <vector>

// The options of the program by name, kept sorted by NormalizeName of their names so that
// a name is found by bisection.
class TOptionList : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Name READ GetName WRITE SetName)

public:
    TOptionList();
    TOptionList(const TOptionList &) = delete;
    TOptionList &operator=(const TOptionList &) = delete;
    ~TOptionList() override;

    // The sort and search key: the upper-cased name, so "alpha" and "ALPHA" are one option.
    virtual QString NormalizeName(const QString &Name) const;
    virtual std::unique_ptr<TOption> NewOption(const QString &Name) const;

    // Takes Option over at the sorted position of its key and answers that position. A key
    // already present (or no option) answers -1 and leaves Option with the caller.
    virtual int AddOption(std::unique_ptr<TOption> &Option);
    // Null out of range.
    virtual TOption *GetOption(int Index) const;
    // A new empty option under Name; null for an empty name or one already present.
    virtual TOption *CreateOption(const QString &Name);
    virtual void DeleteOption(const QString &Name);
    virtual void DeleteOption(int Index);
    // -1 when absent.
    virtual int IndexOfOption(const QString &Name) const;
    virtual TOption *FindOption(const QString &Name) const;
    virtual void Clear();
    virtual int Count() const;

    QString GetName() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }

private:
    // Whether an option has the key Key; Index is its position, or where it would go.
    bool FindKey(const QString &Key, int &Index) const;

    QString FName;
    std::vector<std::unique_ptr<TOption>> FOptions;
};

// The program-wide options that conditions offer as their values. The business
// environment's start-up creates it and its shut-down frees it; before and after, it is
// null and a condition offers no values.
extern TOptionList *GlobalOptionList;

// A fresh, empty GlobalOptionList (a list left from before is freed first).
TOptionList *CreateGlobalOptionList();
void FreeGlobalOptionList();
// The codes of the global option Name, in their order; none without the list or the option.
QStringList GlobalOptionCodes(const QString &Name);
