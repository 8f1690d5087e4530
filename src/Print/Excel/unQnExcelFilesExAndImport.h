#pragma once

// The Excel report templates stored in the template database "ReportFormsExcelData.FDB"
// (folder 系统数据/): table "ReportFormsInf", one workbook ("File") per key ("FileName",
// the workbook's file name with every "." replaced by "\"; a report's template is stored
// under the report name followed by "\xls").

#include "unSafeWrite.h"

#include <QString>

#include <memory>

class TDBQuery;
class TUniDACDB;

class TQnExcelFilesExAndImport
{
public:
    TQnExcelFilesExAndImport();
    ~TQnExcelFilesExAndImport();

    // The database of the program folder, or the one at DatabaseFile (tests). False, with
    // its message shown, when it cannot be opened.
    bool Open(const QString &DatabaseFile = QString());
    // Writes the template stored under Key to TargetFile (".xlsx" added when it has no
    // extension); true when the file exists afterwards. Shows its own messages; Failure,
    // when given, tells a file that could not be written why (a full disk). Raises
    // EQsError when the database was not opened.
    bool ExtractTemplate(const QString &Key, const QString &TargetFile, bool ReplaceSilently,
                         TWriteFailure *Failure = nullptr);

    static QString DatabaseKey(const QString &Key);

private:
    TUniDACDB *FDB = nullptr;
};
