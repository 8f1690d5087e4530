#pragma once

// Spreadsheet sheets read as work sheet columns. Each worksheet of a workbook becomes a
// TQsWorkSheet without rows: its title from the first merged cell of the header row, one
// column per used column named after its header cell, and a result column wherever a
// column repeats one formula over the cells of its own row. That formula is translated
// into the program's formula language (same-row references "RC[n]" become "[code]", the
// function names are mapped by the program-wide table); the columns it names become
// parameter columns. Every sheet gets a view-item list that the import dialog's grid shows.

#include "unQsBaseItem.h"
#include "unQsBaseItemList.h"

#include <QString>
#include <QStringList>

#include <functional>

class TQsExcelFuncTranslate;
class TQsWorkCol;
class TQsWorkSheet;
class TQsWorkSheetList;
class TWorkbook;
class TWorksheet;

// One row of the import grid, bound to one column (not owned).
class TQsImportExcelViewItem : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString ColName READ GetColName WRITE SetColName)
    Q_PROPERTY(QString Sort READ GetSort WRITE SetSort)
    Q_PROPERTY(QString BeforeImport READ GetBeforeImport WRITE SetBeforeImport)
    Q_PROPERTY(QString AfterImport READ GetAfterImport WRITE SetAfterImport)
    Q_PROPERTY(bool CanImport READ GetCanImport WRITE SetCanImport)

public:
    explicit TQsImportExcelViewItem(TQsWorkCol *Col = nullptr);

    TQsWorkCol *GetWorkCol() const { return FCol; }
    void SetWorkCol(TQsWorkCol *Col);

    QString GetColName() const;
    // Sets the column's code (EQsError when another column of its list has it).
    void SetColName(const QString &Value);
    // The column's kind in Chinese: "注释", "参数", "结果".
    QString GetSort() const;
    void SetSort(const QString &) {}
    // The spreadsheet formula of a result column as read (A1 form, without "=").
    QString GetBeforeImport() const { return FBeforeImport; }
    void SetBeforeImport(const QString &Value) { FBeforeImport = Value; }
    // The column's formula when it can be imported, else "暂不支持！".
    QString GetAfterImport() const;
    void SetAfterImport(const QString &) {}
    bool GetCanImport() const { return FCanImport; }
    void SetCanImport(bool Value) { FCanImport = Value; }

private:
    TQsWorkCol *FCol = nullptr;
    QString FBeforeImport;
    bool FCanImport = false;
};

// The view items of one imported sheet, owned, in the sheet's column order.
class TQsImportExcelViewItemList : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsImportExcelViewItemList();
    TQsImportExcelViewItem *ViewItem(int Index) const { return dynamic_cast<TQsImportExcelViewItem *>(GetItem(Index)); }
};

inline const QString ImportNotSupportedText = QStringLiteral("暂不支持！");
inline const QString ImportEmptyColumnName = QStringLiteral("空列");
inline const QString ImportNewColumnName = QStringLiteral("新建列");
inline const QString ImportDuplicateSuffix = QStringLiteral("_重复");

// The header names of a worksheet and the row after which the data rows begin. The header
// row is the first row of the used range (row 1 of a sheet that starts at A1).
// The most columns a sheet brings; a wider sheet's further columns are left out.
inline constexpr int ImportMaxColumns = 256;

// Makes every name unique without regard to case: a name met before gets "_重复" appended
// until it is free (B, B, B give B, B_重复, B_重复_重复).
void MakeImportNamesUnique(QStringList &Names);
// A header text as a column code: "[" and "]", which would end a reference to it, in their
// full-width forms.
QString ImportColumnName(const QString &Text);

struct TQsExcelSheetHeader
{
    QString Title;
    int DroppedColumns = 0; // used columns beyond ImportMaxColumns, not read
    QStringList Names;    // one per used column, unique ignoring case
    QList<int> Columns;   // the sheet column of each name
    int StartRow = 0;     // data rows follow it
    int LastRow = 0;      // the last row of the used range
};
TQsExcelSheetHeader ReadExcelSheetHeader(const TWorksheet &Sheet);

// A same-row R1C1 formula ("=RC[-2]*RC[-1]") of the column at Index of Sheet's columns in
// the program's form ("[L]*[B]"), the columns it names made parameter columns; the empty
// text when it names no column. Function names are not mapped here.
QString TranslateExcelFormula(TQsWorkSheet &Sheet, int Index, const QString &R1C1);

// A formula rounded as a whole, "ROUND(<formula>,<digits>)" with whole digits a column can
// round to, as the work sheet export writes a rounded result column: gives the formula inside
// and the digits. False for any other formula (a rounding inside a larger formula included).
bool SplitWholeRounding(const QString &Formula, QString &Inner, int &Digits);

// Fills Target (a sheet without rows) and Items from Source. Functions maps the function
// names (the program-wide table when null). Pump, when set, is called now and then so that
// the window keeps painting. DroppedColumns, when given, receives the number of used columns
// left out beyond ImportMaxColumns.
void ReadExcelSheet(const TWorksheet &Source, TQsWorkSheet &Target, TQsImportExcelViewItemList &Items,
                    const TQsExcelFuncTranslate *Functions = nullptr, const std::function<void()> &Pump = {},
                    int *DroppedColumns = nullptr);
