#pragma once

// The fixed table of business item kinds: for a class name, the kind's Chinese display name,
// its code prefix and the class of its children. The precision-rule dialogs show class
// names through it.

#include "unObject.h"

#include <QString>

#include <memory>
#include <vector>

class TQsBusiItemInfo : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString ClsName MEMBER ClsName)
    Q_PROPERTY(QString PrefixCode MEMBER PrefixCode)
    Q_PROPERTY(QString ChineseName MEMBER ChineseName)
    Q_PROPERTY(QString ChildClsName MEMBER ChildClsName)
    Q_PROPERTY(QString BasePriceCode MEMBER BasePriceCode)

public:
    QString ClsName;
    // "L" for bill items, "Q" for quota items.
    QString PrefixCode;
    QString ChineseName;
    QString ChildClsName;
    QString BasePriceCode;
};

class TQsSysBusiItemInfo : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    // Empty until Fill.
    TQsSysBusiItemInfo();
    TQsSysBusiItemInfo(const TQsSysBusiItemInfo &) = delete;
    TQsSysBusiItemInfo &operator=(const TQsSysBusiItemInfo &) = delete;
    ~TQsSysBusiItemInfo() override;

    // One empty entry, appended and owned by the table.
    virtual TQsBusiItemInfo *NewInfo();

    int Count() const;
    // Null out of range.
    TQsBusiItemInfo *GetItem(int Index) const;
    // The first kind whose ClsName is Name in any case; null when none.
    TQsBusiItemInfo *FindByClassName(const QString &Name) const;
    void Clear();
    // Clear, then the ten kinds of the program in their fixed order.
    void Fill();

private:
    std::vector<std::unique_ptr<TQsBusiItemInfo>> FItems;
};

// The program-wide table, filled when it is created (the units' start-up) and freed at
// shut-down. Creating it again keeps the one there is.
extern TQsSysBusiItemInfo *GlobalSysBusiItemInfo;
void CreateSysBusiItemInfo();
void FreeSysBusiItemInfo();
