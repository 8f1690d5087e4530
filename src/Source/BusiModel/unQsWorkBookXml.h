#pragma once

// Element and attribute names of the work books and sheets in the project file (the ID
// attribute and the column and row elements are in unQsWorkRowXml); the helpers their
// readers and writers share are in unQsXmlElement.

#include "unQsXmlElement.h"

#include <QString>
#include <QStringView>

namespace WorkBookXml {
inline constexpr QStringView WorkBookList = u"WorkBookList";
inline constexpr QStringView WorkBook = u"WorkBook";
inline constexpr QStringView WorkSheetList = u"WorkSheetList";
inline constexpr QStringView WorkSheet = u"WorkSheet";
inline constexpr QStringView Name = u"NM";
inline constexpr QStringView SubItemList = u"SubItemLst";

// The part of an ID path below the item whose ID is ID: "5.17" of "3.5.17" for item 3.
// False when Path does not lead through that item (the ID must be whole: 15.5 does not
// lead through item 1).
inline bool IDPathBelow(const QString &Path, const QString &ID, QString &Rest)
{
    if (Path.size() <= ID.size() + 1 || !Path.startsWith(ID) || Path.at(ID.size()) != QLatin1Char('.'))
        return false;
    Rest = Path.mid(ID.size() + 1);
    return true;
}
} // namespace WorkBookXml
