#pragma once

// Finding a typed code in the quota and list library and completing an item from the
// library row; filling a bill item's characteristics from the library.
//
// The library is the database CurrentLibraryDbPath() (gloQsConst), opened through the
// program's database factory. Every failure of the database is shown by the database layer
// and answered here with the neutral result; nothing here writes to the library. While no
// library is chosen (CurrentLibraryName empty) the look-ups find nothing and show nothing.

#include <QString>
#include <QStringView>

class TQsCharactorList;

// The specialty of the library's bill-list items; every other specialty holds quotas.
inline constexpr QStringView ListingSpecialty = u"清单";
// The texts of an item's import type.
inline constexpr QStringView ImpTypeListing = u"Listing";
inline constexpr QStringView ImpTypeQuota = u"Quota";

// What a look-up reads and writes of the item it completes (the sub item and the
// sub-spec answer it).
class IQsLibraryItem
{
public:
    // The serial placeholder of a bill row: its text follows the list number in ItemCode.
    virtual QString GetCompCode() const = 0;
    // The reference text: code, "|", name.
    virtual void SetQuota(const QString &Value) = 0;
    virtual void SetItemCode(const QString &Value) = 0;
    virtual void SetItemName(const QString &Value) = 0;
    virtual void SetQuotaSpec(const QString &Value) = 0;
    virtual void SetUnits(const QString &Value) = 0;
    // ImpTypeListing or ImpTypeQuota.
    virtual void SetImpType(const QString &Value) = 0;
    virtual bool GetHasSetListingQuota() const = 0;
    virtual void SetHasSetListingQuota(bool Value) = 0;

protected:
    ~IQsLibraryItem() = default;
};

// Completes Item from the library row of Code: 0 found and filled, 1 not found (Item is
// then unchanged). Within Specialty (or, for a code without "-" typed in the bill-list
// specialty, within any specialty) the code is looked for in upper case, with the code
// prefix of Specialty and SpecialtyNo in front unless it holds that prefix already. A
// bill-list row makes Item a bill row whose ItemCode is the list number followed by the
// item's serial text; any other row a quota row. When the code stands in several
// specialties, the rows of a "2017" specialty fill Item (the last of them, by specialty
// name, wins) and Ambiguous tells the caller to show which specialty was taken; without
// such a row nothing is found. Never raises.
int LookupLibraryItemByCode(const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                            bool &Ambiguous, IQsLibraryItem *Item);
// The same for a quota: a bill-list row counts as not found.
int LookupQuotaItemByCode(const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                          bool &Ambiguous, IQsLibraryItem *Item);

// Replaces the characteristics of List by those the library links to the bill item
// ListCode, in the order of the links, each with its option texts in their order. A bill
// item the library gives no characteristics for, and a library that cannot be read, leave
// List as it was; the description lines are never touched. Never raises.
void LoadListingCharacters(const QString &ListCode, TQsCharactorList *List);

// The code prefix of the power specialties ("PX" for "电力20KV" and "03"); empty for every
// other specialty and number. The quota look-up has no prefix for "电力35KV(预)" and "06".
QString LibraryCodePrefix(const QString &Specialty, const QString &SpecialtyNo, bool QuotaLookup);
// The code as looked for: upper case, with the prefix in front unless it already holds it.
QString LibraryLookupCode(const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                          bool QuotaLookup);
