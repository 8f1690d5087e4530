// A work sheet written as an .xlsx workbook with live formulas, then opened with the
// desktop's program for it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TQsWorkSheet;

// The editor's export command: checks the sheet, asks for the folder and the file name
// (SheetName proposed), writes the file and opens it. Parent: the editor window.
void ExportWorkSheetCommand(QWidget *Parent, TQsWorkSheet *Sheet, const QString &SheetName);

// Writes Sheet to FileName; false with Error set when the file could not be written.
// Title heads the sheet (the sheet's name when empty). ValueOnly, when given, receives the
// codes of the result columns whose formula has no spreadsheet form (a function the table
// cannot map, a reference that names no cell): their cells hold the program's values.
bool ExportWorkSheetToExcel(TQsWorkSheet *Sheet, const QString &FileName, QString *Error,
                            const QString &Title = QString(), QStringList *ValueOnly = nullptr);

// Whether an A1 formula (with or without "=") is one the spreadsheet can calculate: every
// name followed by "(" one of Known (ignoring case), every other name a cell address (one
// of Cells when given, "$" aside), no name in other than Latin letters, and no square or
// curly brackets.
bool IsSpreadsheetFormula(const QString &Formula, const QStringList &Known, const QStringList *Cells = nullptr);

// Whether the desktop names a program for File's type (true when it cannot be asked).
bool DesktopHasProgramFor(const QString &File);
// Opens an exported file; the desktop's program for it unless a test replaces it. False
// when no program could open it.
std::function<bool(const QString &File)> &WorkSheetExportOpener();
