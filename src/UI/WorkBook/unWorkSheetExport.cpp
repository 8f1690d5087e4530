#include "unWorkSheetExport.h"

#include "unMessageService.h"

void ExportWorkSheetCommand(QWidget *Parent, TQsWorkSheet *Sheet, const QString &SheetName)
{
    Q_UNUSED(Parent);
    Q_UNUSED(Sheet);
    Q_UNUSED(SheetName);
}

bool ExportWorkSheetToExcel(TQsWorkSheet *Sheet, const QString &FileName, QString *Error)
{
    Q_UNUSED(Sheet);
    Q_UNUSED(FileName);
    if (Error)
        *Error = QString();
    return false;
}
