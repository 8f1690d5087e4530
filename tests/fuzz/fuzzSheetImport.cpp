// The sheet import: the header names of every sheet of any workbook the reader takes.

#include "qsFuzzSupport.h"
#include "unQsImportExcel.h"
#include "unWorkbook.h"

#include <QSet>

// False makes Start create a plain QCoreApplication, with the silent message service set before
// the first input runs.
QS_FUZZ_START(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TWorkbook book;
    if (!book.Load(QsFuzz::AsFile(Data, Size, QStringLiteral("input.xlsx"))))
        return 0;
    for (int s = 0; s < book.SheetCount(); ++s) {
        const TQsExcelSheetHeader header = ReadExcelSheetHeader(*book.Sheet(s));
        QsFuzz::Check(header.Names.size() == header.Columns.size(), "a name for every column");
        // Made anew for each sheet, so two sheets may share a header name. Within one sheet names
        // are compared case-folded: "Code" and "CODE" count as a duplicate and abort the run.
        QSet<QString> seen;
        for (const QString &name : header.Names)
        {
            QsFuzz::Check(!seen.contains(name.toCaseFolded()), "header names are unique");
            seen.insert(name.toCaseFolded());
        }
    }
    return 0;
}
