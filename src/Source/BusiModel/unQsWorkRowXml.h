#pragma once

// Element and attribute names of the work-sheet columns, rows and cells in the project
// file and the sheet templates, and the attribute routines their readers share. The
// guarded writing step and the tag comparison are the work book's (unQsWorkBookXml).

#include "unQsBaseItem.h"
#include "unQsWorkBookXml.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

namespace WorkRowXml {
using WorkBookXml::IsTag;
using WorkBookXml::WriteStep;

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

// IDs are stored as the 32-bit value taken as a signed integer.
QString IDText(quint32 ID);
// The required ID of an element; a missing or non-integer one raises EQsError naming the
// element, which ends the reading of the file.
quint32 ReadRequiredID(const QXmlStreamAttributes &Attributes, QStringView Element);
// The required attribute Name as a whole number, raising as ReadRequiredID.
int ReadRequiredInt(const QXmlStreamAttributes &Attributes, QStringView Name, QStringView Element);
// An empty list is written as its element holding one child without attributes; that
// blank child stands for no item at all.
inline bool IsBlankElement(const QXmlStreamAttributes &Attributes)
{
    return Attributes.isEmpty();
}

// Writes "<Tag", the object's attributes and children, and "</Tag>", as one guarded step
// of Writer that fails with Suffix.
void WriteChildElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag,
                       IQsXmlStorable *Child);
// The blank child of an empty list, "<Tag/>", as one guarded step.
void WriteBlankElement(QIODevice *Stream, const TObject *Writer, QStringView Suffix, QStringView Tag);
} // namespace WorkRowXml
