#pragma once

// Element and attribute names of the work books and sheets in the project file (the ID
// attribute and the column and row elements are in unQsWorkRowXml), and the guarded step
// every writer of a book, sheet, row or their lists runs its parts in.

#include "unNumberText.h"
#include "unObject.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

namespace WorkBookXml {
inline constexpr QStringView WorkBookList = u"WorkBookList";
inline constexpr QStringView WorkBook = u"WorkBook";
inline constexpr QStringView WorkSheetList = u"WorkSheetList";
inline constexpr QStringView WorkSheet = u"WorkSheet";
inline constexpr QStringView Name = u"NM";
inline constexpr QStringView SubItemList = u"SubItemLst";

inline bool IsTag(const QString &TagName, QStringView Name)
{
    return TagName.compare(Name, Qt::CaseInsensitive) == 0;
}

// Runs one part of an element writer; whatever fails in it is raised again as the
// writer's class name followed by Suffix, the message the user sees.
template <class TStep>
void WriteStep(const TObject *Writer, QStringView Suffix, TStep &&Step)
{
    try {
        Step();
    } catch (...) {
        throw EQsError(Writer->ClassName() + Suffix.toString());
    }
}
// The attribute ID of an element that may lack it; false, and ID untouched, when it is
// missing or no 32-bit integer.
inline bool ReadOptionalID(const QXmlStreamAttributes &Attributes, quint32 &ID)
{
    QString text;
    int value = 0;
    if (!SaxFindAttr(Attributes, u"ID", text) || !TryStrToInt(text, value))
        return false;
    ID = quint32(value);
    return true;
}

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
