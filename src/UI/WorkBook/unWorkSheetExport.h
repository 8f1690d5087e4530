// A work sheet written as an .xlsx workbook with live formulas, then opened with the
// desktop's program for it.
#pragma once

#include <QString>

class QWidget;
class TQsWorkSheet;

// The editor's export command: checks the sheet, asks for the folder and the file name
// (SheetName proposed), writes the file and opens it. Parent: the editor window.
void ExportWorkSheetCommand(QWidget *Parent, TQsWorkSheet *Sheet, const QString &SheetName);

// Writes Sheet to FileName; false with Error set when the file could not be written.
bool ExportWorkSheetToExcel(TQsWorkSheet *Sheet, const QString &FileName, QString *Error);
