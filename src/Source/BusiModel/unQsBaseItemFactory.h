#pragma once

// Creation of business items by class name. The clipboard clones items through it, and the
// editing windows create items of a class they know only by its name.

#include "unQsBaseItem.h"

#include <QString>

#include <memory>
#include <vector>

class TQsBaseItemFactory
{
public:
    TQsBaseItemFactory();
    virtual ~TQsBaseItemFactory();

    // The key under which a class name is kept and looked up: its ASCII letters upper-cased.
    virtual QString NormalizeName(const QString &Name) const;
    // Inserts the class at its place in key order and answers that position; -1, with
    // nothing changed, for the null reference or a class whose key is registered already.
    virtual int RegisterClass(const TQsItemClass &ClassRef);
    // Removes the class registered under ClassRef's key, if any.
    virtual void UnregisterClass(const TQsItemClass &ClassRef);
    virtual int Count() const;
    // The position of the class registered under Name's key; -1 when none.
    virtual int IndexOf(const QString &Name) const;
    // The null reference out of range.
    virtual TQsItemClass GetClass(int Index) const;
    // The null reference when Name is not registered.
    virtual TQsItemClass FindClass(const QString &Name) const;
    // A new instance without an owner; null when Name is not registered.
    virtual std::unique_ptr<TQsBaseItem> CreateByName(const QString &Name) const;

private:
    // The first position whose key is not below Key (binary search, ordinal comparison).
    int LowerBound(const QString &Key) const;

    struct TEntry
    {
        QString Key;
        TQsItemClass ClassRef;
    };
    std::vector<TEntry> FClasses;
};

// The program-wide factory, from CreateBaseItemFactory to FreeBaseItemFactory (the units'
// start-up and shut-down). Creating it again keeps the one there is.
extern TQsBaseItemFactory *GlobalBaseItemFactory;
void CreateBaseItemFactory();
void FreeBaseItemFactory();
