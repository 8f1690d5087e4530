#pragma once

#include "unObject.h"

#include <QList>
#include <QString>

// The names of "ExcelFuncTrans.xml": a root element with one child per pair of names; the
// child's own name is not looked at, a missing attribute counts as the empty text.
namespace QsExcelFuncXml {
inline constexpr QStringView Root = u"ExcelFuncTrans";
inline constexpr QStringView Item = u"FuncItem";
inline constexpr QStringView ExcelFunc = u"ExcelFunc";
inline constexpr QStringView ProgramFunc = u"ProgramFunc";
} // namespace QsExcelFuncXml

// One pair: an Excel function name and the program's name of the same function ("SQRT",
// "_SQRT").
class TQsExcelFuncTransItem : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsExcelFuncTransItem() = default;
    TQsExcelFuncTransItem(const QString &ExcelFunc, const QString &ProgramFunc)
        : ExcelFunc(ExcelFunc), ProgramFunc(ProgramFunc)
    {
    }

    QString ExcelFunc;
    QString ProgramFunc;
};

// The table between the program's function names and Excel's, read from
// "ExcelFuncTrans.xml" of the system-data folder. Pairs keep the order of the file, and
// where two pairs could apply the earlier one wins.
class TQsExcelFuncTranslate : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    // The table of the system-data folder, loaded at once.
    TQsExcelFuncTranslate();
    // The table of FileName, loaded at once; an empty name gives an empty table.
    explicit TQsExcelFuncTranslate(const QString &FileName);

    const QString &FileName() const { return FFileName; }
    // Empties the table, then reads the file; a missing file leaves the table empty. A
    // file that cannot be read or parsed raises EQsError naming the file (and the line
    // and column of a parse error); the table is then empty.
    void LoadTable();

    int Count() const { return int(FItems.size()); }
    const TQsExcelFuncTransItem &Item(int Index) const { return FItems.at(Index); }
    void Clear() { FItems.clear(); }
    void Add(const QString &ExcelFunc, const QString &ProgramFunc) { FItems.append({ExcelFunc, ProgramFunc}); }

    // The program's form of an Excel formula: every name (a run of ASCII letters, digits and
    // "_") that is followed by "(" and stands outside "[...]" and "\"...\"" becomes the
    // program's name of the first pair whose Excel name it is (exact case). Each occurrence
    // is mapped once.
    QString ExcelToProgram(const QString &Formula) const;
    // The Excel name of the first pair whose program name is Name, ignoring the case of
    // ASCII letters; Name itself when no pair has it.
    QString ProgramToExcel(const QString &Name) const;

private:
    QString FFileName;
    QList<TQsExcelFuncTransItem> FItems;
};

// The program-wide table: it exists from CreateExcelFuncTable to FreeExcelFuncTable.
extern TQsExcelFuncTranslate *GlobalExcelFuncTranslate;
// Makes the program-wide table from the system-data folder. A file that cannot be read is
// reported in a warning box and the table stays empty: the program starts all the same.
// Nothing happens when the table exists.
void CreateExcelFuncTable();
void FreeExcelFuncTable();

// The Excel name of a program function through the program-wide table; the name itself
// while there is no table.
QString ExcelFuncNameOf(const QString &ProgramFunc);
