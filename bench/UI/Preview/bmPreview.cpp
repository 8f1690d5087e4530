// The print preview on the spreadsheet-brought book (bchLargeBook.h) of the benchmark's
// arguments (items, items per sub-section): from the print command to the first page of the calculation book on screen (the window made, the
// project loaded, the remembered entry prepared and shown, the first paint), and the book
// printed to a PDF file through the preview's print run. On a copy of the report folder, so
// that the remembered print list written at closing touches nothing of the tree.
//   QT_QPA_PLATFORM=offscreen build/bench/UIPreviewBench

#include "qsBenchApp.h"

#include "bchLargeBook.h"

#include "duPrint.h"
#include "fmPreview.h"
#include "gloQsConst.h"
#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unQsReportPreview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>


namespace {

const QString kBook = QStringLiteral("【计算书】工程量计算书");

struct TSetting
{
    QTemporaryDir Dir;
    std::unique_ptr<TQsProject> Project;
    std::unique_ptr<TdmPrint> Module;
    int Items = 0;
    int RowsPerSection = 0;
};

TSetting &Setting(const benchmark::State &State)
{
    static TSetting *setting = [] {
        BenchApp("UIPreviewBench");
        InitBusiUnits();
        auto *s = new TSetting;
        CopyFolder(QStringLiteral(QS_SOURCE_DIR "/data/报表"), s->Dir.filePath("报表"));
        ProgramFolder = s->Dir.path() + u'/';
        s->Module = std::make_unique<TdmPrint>();
        return s;
    }();
    const int items = int(State.range(0));
    const int rows = int(State.range(1));
    if (setting->Items != items || setting->RowsPerSection != rows) {
        setting->Project.reset();
        setting->Project = MakeLargeCalcBook(items, rows);
        setting->Items = items;
        setting->RowsPerSection = rows;
    }
    return *setting;
}

void RememberBook()
{
    QDir().mkpath(ProgramFolder + QStringLiteral("系统数据"));
    QFile file(ProgramFolder + QStringLiteral("系统数据/History.xml"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HISTORY><PREVIEW><PRNLIST><ITEM>" + kBook.toUtf8() +
                "</ITEM></PRNLIST></PREVIEW></HISTORY>\n"));
}

void PeakMemory(benchmark::State &State)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// Manual time: from the print command (the window made) to the first page painted; the
// whole preparation, its pages coming onto the screen meanwhile, is reported as all_pages_ms.
void BM_OpenPreviewToFirstPage(benchmark::State &State)
{
    TSetting &s = Setting(State);
    int pages = 0;
    double all = 0;
    for (auto _ : State) {
        RememberBook();
        QElapsedTimer clock;
        clock.start();
        double first = -1;
        TfrmPreview preview(nullptr, s.Module.get());
        preview.OnFirstPageShown = [&] { first = clock.nsecsElapsed() / 1e9; };
        preview.resize(1366, 768);
        preview.LoadProject(s.Project.get());
        preview.ShowTemplateTab();
        preview.show();
        // The pages come onto the screen as they are made: all are in once the preparation ends.
        while ((preview.Preview->PageCount() == 0 || preview.Preparing()) && clock.elapsed() < 60000)
            QApplication::processEvents();
        all = clock.nsecsElapsed() / 1e6;
        pages = preview.Preview->PageCount();
        State.SetIterationTime(first >= 0 ? first : all / 1e3);
        preview.hide();
    }
    State.counters["pages"] = pages;
    State.counters["all_pages_ms"] = all;
    PeakMemory(State);
}

void BM_PrintBookToPdf(benchmark::State &State)
{
    TSetting &s = Setting(State);
    RememberBook();
    TfrmPreview preview(nullptr, s.Module.get());
    preview.LoadProject(s.Project.get());
    preview.show();
    while (preview.Preview->PageCount() == 0)
        QApplication::processEvents();
    TfrmPreview::PrintPauseMs = 0;
    const QString pdf = s.Dir.filePath("book.pdf");
    preview.OnPrintDialog = [&](QPrinter &Printer, QWidget *) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(pdf);
        return true;
    };
    const int pages = preview.Preview->PageCount();
    for (auto _ : State) {
        bool first = true;
        preview.PrintEntry(kBook, first);
    }
    State.counters["pages"] = pages;
    State.counters["pages_per_second"] =
        benchmark::Counter(double(pages) * double(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024.0 * 1024.0);
    PeakMemory(State);
}

} // namespace

// Arguments: items, and items per sub-section.
BENCHMARK(BM_OpenPreviewToFirstPage)
    ->Apply([](auto *b) { LargeBookShapes(b); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_PrintBookToPdf)->Args({100000, 10000})->Unit(benchmark::kMillisecond)->Iterations(1);
