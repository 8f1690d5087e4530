#pragma once

// Library rows into the project: the navigator's "增加", "插入" and "替换" (by pop-up or
// double click) make a list or quota item of the sub-section under the calculation book's
// cursor. Only list and quota items are made, never sub-specs: on a sub-spec
// row the item goes into the sub-section of that row's item.

#include "fmPrjSelQuotaListing.h"
#include "unQsProjectCommands.h"

#include <functional>
#include <memory>

class TQsSubItem;
class TQsSubSection;

// What a command works on: the sub-section, the list or quota item under the cursor (none on
// a sub-spec or a creator row) and its index (-1 without one).
struct TQsLibraryTarget
{
    TQsSubSection *Section = nullptr;
    TQsSubItem *Current = nullptr;
    int Index = -1;
};

// Shown: the sub-section of the book, which the creator row of its items belongs to.
TQsLibraryTarget LibraryTargetOf(const TQsCurrentRow &Row, TQsSubSection *Shown);

// A new item from a library row: a quota item keeps the row's number as its code, a list
// item gets the serial "000" until the sub-section numbers it. Null for a row without a
// name (the caller says "名称为空，添加子目失败！").
std::unique_ptr<TQsSubItem> NewSubItemFromLibrary(const TLibraryRow &Row, const QString &LibraryYear);

// Where "增加" puts Item: a quota directly behind the quota item under the cursor, behind
// the quota rows of the bill item under it (of a sub-spec's item), else -1 for the end; a
// list item always at the end.
int GetAppendIndex(const TQsCurrentRow &Row, const TQsSubItem *Item);

// "替换": a list item of the same list number keeps its code, name, serial and
// characteristics and takes only specialty, units and kind; any other target takes code,
// name, serial, specialty, units and kind and is numbered again in its sub-section.
void ReplaceSubItem(const TQsSubItem *Source, TQsSubItem *Target);

// Runs Command with the new Item on the target. Answers the item whose row the cursor goes
// to: the new item, or the replaced one (the new item is then freed). Null when the row
// gives no sub-section (Item is freed). "插入" puts the item before the item under the
// cursor as the book's 插入子目 does (GroupSafeIndex), at the end without one.
TQsSubItem *PutLibraryItem(TLibraryItemCommand Command, std::unique_ptr<TQsSubItem> Item, const TQsCurrentRow &Row,
                           TQsSubSection *Shown);

// A double-clicked 2013 list item is a measure item when the name of its list type (the
// first four characters of its code) holds "措施". ListTypeName asks the library.
void MarkMeasureItem(TQsSubItem *Item, const std::function<QString(const QString &TypeCode)> &ListTypeName);
