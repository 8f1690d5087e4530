// The calculation book of a large project: preparing its pages from the shipped portrait
// template, writing them as PDF, writing and reading the report file, and opening the
// report file in the report reader's window to its first page. Reported as pages per
// second, with the peak resident size of the process.
//   QT_QPA_PLATFORM=offscreen build/bench/PrintBench

#include "duPrint.h"
#include "fmVistrel.h"
#include "gloQsConst.h"
#include "bchLargeBook.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsAllPrintDataView.h"
#include "unQsReportPreview.h"
#include "unQsReportRenderer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

struct TBook
{
    std::unique_ptr<TQsProject> Project;
    std::unique_ptr<TdmPrint> Module;
    int Items = 0;
};

TBook &Book(int Items)
{
    return CachedLargeBook<TBook>(Items, [](TBook &book) {
        ProgramFolder = QStringLiteral(QS_SOURCE_DIR "/data/");
        book.Module = std::make_unique<TdmPrint>();
        book.Module->SetProject(book.Project.get());
        book.Module->SetCurrentReportName(QStringLiteral("【计算书】工程量计算书"));
        book.Module->LoadTemplate(GetReportTemplatePath(QStringLiteral("【计算书】工程量计算书")));
    });
}

void BM_PrepareCalcBook(benchmark::State &State)
{
    TBook &book = Book(int(State.range(0)));
    int pages = 0;
    for (auto _ : State) {
        book.Module->PrepareReport();
        pages = book.Module->Report.Prepared().PageCount();
    }
    State.counters["pages"] = pages;
    State.counters["pages_per_second"] = benchmark::Counter(double(pages) * double(State.iterations()), benchmark::Counter::kIsRate);
    ReportPeakMemory(State);
}

void BM_WritePdf(benchmark::State &State)
{
    TBook &book = Book(int(State.range(0)));
    book.Module->PrepareReport();
    const TQsPreparedReport &report = book.Module->Report.Prepared();
    QTemporaryDir dir;
    QString error;
    for (auto _ : State)
        TQsReportRenderer(report).WritePdf(dir.filePath("book.pdf"), error);
    State.counters["pages"] = report.PageCount();
    State.counters["pages_per_second"] =
        benchmark::Counter(double(report.PageCount()) * double(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["pdf_MB"] = double(QFileInfo(dir.filePath("book.pdf")).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
}

// What the user waits for when the book goes to PDF: the pages prepared and written, with
// the pages streaming through their window. Run it alone for its peak:
//   build/bench/PrintBench --benchmark_filter=BM_CalcBookPdf/100000
void BM_CalcBookPdf(benchmark::State &State)
{
    TBook &book = Book(int(State.range(0)));
    QTemporaryDir dir;
    QString error;
    int pages = 0, resident = 0;
    for (auto _ : State) {
        book.Module->PrepareReport();
        const TQsPreparedReport &report = book.Module->Report.Prepared();
        TQsReportRenderer(report).WritePdf(dir.filePath("book.pdf"), error);
        pages = report.PageCount();
        resident = report.ResidentPageCount();
    }
    // QS_BENCH_KEEP_PDF=path keeps the last PDF written, to compare its pages.
    if (const QString keep = qEnvironmentVariable("QS_BENCH_KEEP_PDF"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(dir.filePath("book.pdf"), keep);
    }
    State.counters["pages"] = pages;
    State.counters["pages_in_memory"] = resident;
    State.counters["pdf_MB"] = double(QFileInfo(dir.filePath("book.pdf")).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
}

void BM_WriteAndReadVpx(benchmark::State &State)
{
    TBook &book = Book(int(State.range(0)));
    book.Module->PrepareReport();
    const TQsPreparedReport &report = book.Module->Report.Prepared();
    QTemporaryDir dir;
    QString error;
    for (auto _ : State) {
        report.SaveToFile(dir.filePath("book.vpx"), error);
        TQsPreparedReport back;
        back.LoadFromFile(dir.filePath("book.vpx"), error);
        benchmark::DoNotOptimize(back.PageCount());
    }
    State.counters["pages"] = report.PageCount();
    State.counters["pages_per_second"] =
        benchmark::Counter(double(report.PageCount()) * double(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["vpx_MB"] = double(QFileInfo(dir.filePath("book.vpx")).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
}

// The reader's window opens the book's report file and paints its first page; the rest
// of the file is then read while the window answers (full_load_cpu_ms: the processor time
// of reading it to the last page).
void BM_ReaderOpensToTheFirstPage(benchmark::State &State)
{
    TBook &book = Book(int(State.range(0)));
    book.Module->PrepareReport();
    QTemporaryDir dir;
    const QString path = dir.filePath("book.vpx");
    QString error;
    book.Module->Report.Prepared().SaveToFile(path, error);
    double fullMs = 0;
    int pages = 0;
    for (auto _ : State) {
        TfrmVistrel window;
        window.resize(1366, 768);
        window.OpenReportFile(path);
        window.Preview()->viewport()->grab();
        State.PauseTiming();
        // Processor time: the figure that a busy machine does not stretch.
        const std::clock_t start = std::clock();
        window.FinishLoading();
        fullMs = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
        pages = window.Report().PageCount();
        State.ResumeTiming();
    }
    State.counters["pages"] = pages;
    State.counters["full_load_cpu_ms"] = fullMs;
    State.counters["vpx_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
}

} // namespace

BENCHMARK(BM_PrepareCalcBook)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePdf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CalcBookPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteAndReadVpx)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderOpensToTheFirstPage)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitBusiUnits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeBusiUnits();
    return 0;
}
