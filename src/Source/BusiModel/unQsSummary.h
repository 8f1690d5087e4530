#pragma once

#include <span>

// The summary of a sub-section: one line per distinct item (same code, name, unit, kind and
// calculation type, letter case ignored) with the summed quantity, the number of items
// merged into it and their locations. The sub-section rebuilds it from its rows; it is not
// stored in the project file.

#include "unQsBaseItem.h"
#include "unQsBaseItemList.h"

#include <QString>

class TQsSubItem;

class TQsSummaryItem : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString ItemSort MEMBER FItemSort)
    Q_PROPERTY(QString ItemCode MEMBER FItemCode)
    Q_PROPERTY(QString ItemName MEMBER FItemName)
    Q_PROPERTY(double ItemQuantity MEMBER FItemQuantity)
    Q_PROPERTY(QString ItemUnits MEMBER FItemUnits)
    Q_PROPERTY(QString ItemSection MEMBER FItemSection)
    Q_PROPERTY(int RepeatCount MEMBER FRepeatCount)
    Q_PROPERTY(QString ImpType MEMBER FImpType)
    Q_PROPERTY(QString CalcType MEMBER FCalcType)
    Q_PROPERTY(QString PrjName READ GetPrjName WRITE SetPrjName)
    Q_PROPERTY(QString SubName READ GetSubName WRITE SetSubName)

public:
    TQsSummaryItem() = default;

    // Free text for ordering; the list does not fill it.
    QString ItemSort() const { return FItemSort; }
    void SetItemSort(const QString &Value) { FItemSort = Value; }
    QString ItemCode() const { return FItemCode; }
    void SetItemCode(const QString &Value) { FItemCode = Value; }
    QString ItemName() const { return FItemName; }
    void SetItemName(const QString &Value) { FItemName = Value; }
    double ItemQuantity() const { return FItemQuantity; }
    void SetItemQuantity(double Value) { FItemQuantity = Value; }
    QString ItemUnits() const { return FItemUnits; }
    void SetItemUnits(const QString &Value) { FItemUnits = Value; }
    // Each merged item's location followed by ";" ("无;" for an item without one).
    QString ItemSection() const { return FItemSection; }
    void SetItemSection(const QString &Value) { FItemSection = Value; }
    int RepeatCount() const { return FRepeatCount; }
    void SetRepeatCount(int Value) { FRepeatCount = Value; }
    // The items' kind text ("Listing" or "Quota").
    QString ImpType() const { return FImpType; }
    void SetImpType(const QString &Value) { FImpType = Value; }
    QString CalcType() const { return FCalcType; }
    void SetCalcType(const QString &Value) { FCalcType = Value; }
    // Project and sub-section names, filled by the print views while printing.
    QString GetPrjName() const { return FPrjName; }
    void SetPrjName(const QString &Value) { FPrjName = Value; }
    QString GetSubName() const { return FSubName; }
    void SetSubName(const QString &Value) { FSubName = Value; }

private:
    QString FItemSort;
    QString FItemCode;
    QString FItemName;
    double FItemQuantity = 0;
    QString FItemUnits;
    QString FItemSection;
    int FRepeatCount = 1;
    QString FImpType;
    QString FCalcType;
    QString FPrjName;
    QString FSubName;
};

// The owning list of summary lines. Unlike a plain item list it takes only summary lines
// whose owner it is, and asks each line's insert and delete hooks.
class TQsSummaryList : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsSummaryList();

    // -1 for null or an object that is no summary line; a line owned elsewhere raises
    // "该参数父项不是自身,链接有问题，无法新增!" and is not added.
    int Add(TObject *Item) override;
    // Ignores null and other classes; the same owner check; an Index below 0 or above Count
    // appends.
    void Insert(int Index, TObject *Item) override;
    // An index out of range raises the list's index error.
    void Delete(int Index) override;
    // An object that is no business item raises
    // "TQsSubSectionList的子项必须是TQnBaseItem或其派生类!"; a line not in the list answers
    // -1 (Remove) or null (Extract).
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    // Every line from the last to the first, each through its delete hook.
    void Clear() override;
    // Sorting is the item list's: numbers as numbers, texts by ordinal comparison.

    TQsSummaryItem *Line(int Index) const { return dynamic_cast<TQsSummaryItem *>(GetItem(Index)); }

    // Merges Item into the line it matches, or appends a new line for it; null is ignored.
    void AddSubItem(TQsSubItem *Item);
    // AddSubItem for each item in turn, with the lines found through an index of their
    // folded texts instead of a scan of the list per item.
    void AddSubItems(std::span<TQsSubItem *const> Items);
    // The first line with the item's code, name, unit, kind text and calculation type text,
    // each compared without regard to case; -1 when none.
    int FindLine(TQsSubItem *Item) const;

private:
    struct TLineIndex;
    void MergeSubItem(TQsSubItem *Item, TQsSummaryItem *Found);
    // A summary line this list may take; raises for a line owned elsewhere.
    TQsSummaryItem *CheckedLine(TObject *Item);
    void CheckBusinessItem(TObject *Item) const;
};
