#pragma once

// Element and attribute names of the work-sheet columns, rows and cells in the project
// file and the sheet templates. The helpers their readers and writers share are in
// unQsXmlElement.

#include "unQsXmlElement.h"

#include <QStringView>

namespace WorkRowXml {
inline constexpr QStringView WorkColList = u"WorkColList";
inline constexpr QStringView WorkCol = u"WorkCol";
inline constexpr QStringView WorkRowList = u"WorkRowList";
inline constexpr QStringView WorkRow = u"WorkRow";
inline constexpr QStringView WorkCellList = u"WorkCellList";
inline constexpr QStringView WorkCell = u"WorkCell";
inline constexpr QStringView Expr = u"Expr";

inline constexpr QStringView ID = u"ID";
inline constexpr QStringView Code = u"Code";
inline constexpr QStringView ColType = u"ColType";
inline constexpr QStringView Units = u"Units";
inline constexpr QStringView Digits = u"Digits";
inline constexpr QStringView ColIDPath = u"ColIDPath";
inline constexpr QStringView CalcError = u"CalcError";
inline constexpr QStringView Notes = u"Notes";
} // namespace WorkRowXml
