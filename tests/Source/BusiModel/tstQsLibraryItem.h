#pragma once

// A stand-in for the sub item, as far as the characteristics, the quota adjustments and the
// library look-ups reach: the fields a look-up fills, an owned characteristic list and an
// owned adjustment list, written and read as
//   <ITEMDOC><ITEM CD=".." NM=".."><CHARACTORLIST .../><Adjusts><concreteAdj expr=".." /></Adjusts></ITEM></ITEMDOC>

#include "unQsBaseItem.h"
#include "unQsCharactor.h"
#include "unQsLibraryLookup.h"
#include "unQsQuotaAdjust.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <vector>

class TTestLibraryItem : public TQsBaseItem, public IQsLibraryItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    QString CompCode = QStringLiteral("000");
    QString Quota;
    QString ItemCode;
    QString ItemName;
    QString QuotaSpec;
    QString Units;
    QString ImpType = QStringLiteral("Quota");
    bool HasSetListingQuota = false;
    int HasSetWrites = 0;

    TQsCharactorList Charactors;
    TQsQuotaAdjustList Adjusts;
    // The expr attributes of the concreteAdj elements read back.
    QStringList ReadAdjustExprs;

    // Every field a look-up writes, as one text.
    QString Filled() const;

    QString GetCompCode() const override { return CompCode; }
    void SetQuota(const QString &Value) override { Quota = Value; }
    void SetItemCode(const QString &Value) override { ItemCode = Value; }
    void SetItemName(const QString &Value) override { ItemName = Value; }
    void SetQuotaSpec(const QString &Value) override { QuotaSpec = Value; }
    void SetUnits(const QString &Value) override { Units = Value; }
    void SetImpType(const QString &Value) override { ImpType = Value; }
    bool GetHasSetListingQuota() const override { return HasSetListingQuota; }
    void SetHasSetListingQuota(bool Value) override
    {
        HasSetListingQuota = Value;
        ++HasSetWrites;
    }

    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};

// The root of a document of items.
class TTestItemDoc : public TObject, public IQsSaxReadable
{
    Q_GADGET
    QS_GADGET_META

public:
    TTestItemDoc() = default;
    TTestItemDoc(const TTestItemDoc &) = delete;
    TTestItemDoc &operator=(const TTestItemDoc &) = delete;

    std::vector<std::unique_ptr<TTestLibraryItem>> Items;

    TTestLibraryItem *AddItem();
    QByteArray Save();

    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};
