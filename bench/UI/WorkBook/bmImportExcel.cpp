// Importing a sheet of 10,000 rows from an .xlsx file: a title merged over the header row,
// a notes column, three parameter columns and a volume formula repeated in every row (written
// as one shared formula), with a total row at the bottom. The target is under 2 s for the
// whole reading of the import dialog.
#include "fmImportExcelTemplate.h"
#include "qsBenchApp.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unQsFuncExprCalcObj.h"
#include "unQsImportExcel.h"
#include "unQsWorkSheet.h"
#include "unWorkbook.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr int SheetRows = 10000;

struct TFixture
{
    QTemporaryDir Dir;
    QString File;
    TFixture()
    {
        BenchApp("UIWorkBookXlsxBench");
        InitBusiUnits();
        HookExtraExprFunctions(GlobalCalcObj);
        TWorkbook book;
        TWorksheet *sheet = book.AddSheet(QStringLiteral("墙体"));
        sheet->SetText(1, 1, QStringLiteral("砖墙工程量"));
        sheet->Merge(TCellRange{1, 1, 1, 5});
        const QStringList names = {QStringLiteral("部位"), QStringLiteral("长"), QStringLiteral("高"),
                                   QStringLiteral("厚"), QStringLiteral("体积")};
        for (int c = 0; c < names.size(); ++c)
            sheet->SetText(2, c + 1, names.at(c));
        for (int r = 3; r < SheetRows + 3; ++r) {
            sheet->SetText(r, 1, QStringLiteral("第%1段外墙").arg(r));
            sheet->SetNumber(r, 2, 3.6 + r % 17);
            sheet->SetNumber(r, 3, 2.9);
            sheet->SetNumber(r, 4, 0.24);
            sheet->SetFormula(r, 5, QStringLiteral("B%1*C%1*D%1").arg(r));
        }
        sheet->SetFormula(SheetRows + 3, 5, QStringLiteral("SUM(E3:E%1)").arg(SheetRows + 2));
        File = QDir(Dir.path()).filePath(QStringLiteral("墙体.xlsx"));
        book.Save(File);
    }
};

TFixture &Fixture()
{
    static TFixture fixture;
    return fixture;
}

// What the user waits for: the file's digest, the load, every sheet read, the grid bound.
void BM_ImportDialogReadsSheet(benchmark::State &State)
{
    TFixture &fixture = Fixture();
    for (auto _ : State) {
        TfrmImportExcelTemplate dialog;
        if (!dialog.ReadWorkbook(fixture.File))
            State.SkipWithError("the reading failed");
        benchmark::DoNotOptimize(dialog.PickedColumns());
    }
}
BENCHMARK(BM_ImportDialogReadsSheet)->Unit(benchmark::kMillisecond);

void BM_WorkbookLoad(benchmark::State &State)
{
    TFixture &fixture = Fixture();
    for (auto _ : State) {
        TWorkbook book;
        book.Load(fixture.File);
        benchmark::DoNotOptimize(book.SheetCount());
    }
}
BENCHMARK(BM_WorkbookLoad)->Unit(benchmark::kMillisecond);

void BM_SheetToColumns(benchmark::State &State)
{
    TFixture &fixture = Fixture();
    TWorkbook book;
    book.Load(fixture.File);
    for (auto _ : State) {
        TQsWorkSheet sheet;
        TQsImportExcelViewItemList items;
        ReadExcelSheet(*book.Sheet(0), sheet, items);
        benchmark::DoNotOptimize(items.Count());
    }
}
BENCHMARK(BM_SheetToColumns)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
