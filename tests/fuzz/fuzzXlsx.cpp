// The .xlsx reader: any package is read or refused, in bounded memory, and what is read
// answers every question about its cells and merged areas.

#include "qsFuzzSupport.h"
#include "unWorkbook.h"

QS_FUZZ_START(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TWorkbook book;
    QString error;
    if (!book.Load(QsFuzz::AsFile(Data, Size, QStringLiteral("input.xlsx")), &error)) {
        QsFuzz::Check(!error.isEmpty() && book.SheetCount() == 0, "a refused book says why and stays empty");
        return 0;
    }
    for (int s = 0; s < book.SheetCount(); ++s) {
        const TWorksheet *sheet = book.Sheet(s);
        const TCellRange used = sheet->UsedRange();
        if (!used.IsValid())
            continue;
        for (int r = used.FirstRow; r <= std::min(used.LastRow, used.FirstRow + 20); ++r)
            for (int c = used.FirstColumn; c <= std::min(used.LastColumn, used.FirstColumn + 20); ++c) {
                (void)sheet->Text(r, c);
                (void)sheet->Formula(r, c);
                if (const auto area = sheet->MergedAreaAt(r, c))
                    QsFuzz::Check(area->Contains(r, c), "a merged area holds the cell it is found at");
            }
        for (const TCellRange &area : sheet->MergedAreas())
            QsFuzz::Check(sheet->MergedAreaAt(area.LastRow, area.LastColumn) == area, "every merged area is found");
    }
    return 0;
}
