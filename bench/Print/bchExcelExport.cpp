// The calculation book of a large project exported to an .xlsx workbook through the Excel
// template engine, from the shipped template database, as the preview's export runs it
// (one workbook, a sheet per sub-section). Reported with the time, the workbook's size and
// the peak resident size of the process, beside the resident size of the book before it.
//   QT_QPA_PLATFORM=offscreen build/bench/ExcelExportBench

#include "gloQsConst.h"
#include "bchLargeBook.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsAllPrintDataView.h"
#include "unReportExport.h"
#include "unUniDACDB.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct TBook
{
    std::unique_ptr<TQsProject> Project;
    std::unique_ptr<TQsAllPrintDataView> View;
    int Items = 0;
};

TBook &Book(int Items, int RowsPerSection)
{
    return CachedLargeBook<TBook>(Items, [](TBook &book) {
        ProgramFolder = QStringLiteral(QS_PROGRAM_DIR "/");
        book.View = std::make_unique<TQsAllPrintDataView>();
        book.View->SetDataObject(book.Project.get());
    }, RowsPerSection);
}

// The resident size of the process now, in MB (/proc/self/status), 0 when unknown.
double ResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_ExportCalcBookToXlsx(benchmark::State &State)
{
    TBook &book = Book(int(State.range(0)), int(State.range(1)));
    // What the book itself holds before the export: the peak less this is the export's.
    State.counters["book_RSS_MB"] = ResidentMB();
    TScriptedMessageService boxes;
    TReportExporter exporter;
    exporter.Project = book.Project.get();
    exporter.View = book.View.get();
    const QList<TExportListEntry> list = {{QStringLiteral("【计算书】工程量计算书"), true}};
    QTemporaryDir dir;
    // QS_BENCH_KEEP keeps the workbook to look at (its folder goes to the error stream).
    if (!qEnvironmentVariableIsEmpty("QS_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        fprintf(stderr, "%s\n", qPrintable(dir.path()));
    }
    bool ok = false;
    for (auto _ : State)
        ok = exporter.ExportExcelByTemplates(list, ExportChecked, dir.path(), QStringLiteral("计算书"), true,
                                             ExcelOneWorkbook | ExcelSheetPerGroup);
    if (!ok)
        State.SkipWithError(boxes.Texts().join(QLatin1Char('|')).toStdString().c_str());
    State.counters["rows"] = book.View->GetRowCount();
    State.counters["xlsx_MB"] = double(QFileInfo(dir.filePath(QStringLiteral("计算书.xlsx"))).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
    ReportMachineLoad(State);
}

} // namespace

// Each export once per process: bench/run-figures takes the median of fresh runs.
// Arguments: items, and items per sub-section (a sheet each).
BENCHMARK(BM_ExportCalcBookToXlsx)
    ->Args({1000, 1000})
    ->Apply([](auto *b) { LargeBookShapes(b); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InitBusiUnits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeUniDACFactory();
    FreeBusiUnits();
    return 0;
}
