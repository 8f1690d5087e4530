// The print preview on a project of 100,000 items (10 sub-sections of 10,000): from the
// print command to the first page of the calculation book on screen (the window made, the
// project loaded, the remembered entry prepared and shown, the first paint), and the book
// printed to a PDF file through the preview's print run. On a copy of the report folder, so
// that the remembered print list written at closing touches nothing of the tree.
//   QT_QPA_PLATFORM=offscreen build/bench/UIPreviewBench

#include "qsBenchApp.h"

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

using namespace QsItemTree;

namespace {

const QString kBook = QStringLiteral("【计算书】工程量计算书");

struct TSetting
{
    QTemporaryDir Dir;
    std::unique_ptr<TQsProject> Project;
    std::unique_ptr<TdmPrint> Module;
};

TSetting &Setting()
{
    static TSetting *setting = [] {
        BenchApp("UIPreviewBench");
        InitBusiUnits();
        auto *s = new TSetting;
        CopyFolder(QStringLiteral(QS_SOURCE_DIR "/data/报表"), s->Dir.filePath("报表"));
        ProgramFolder = s->Dir.path() + u'/';
        s->Project = std::make_unique<TQsProject>();
        for (int sec = 0; sec < 10; ++sec) {
            TQsSubSection *section = AddSection(*s->Project, QStringLiteral("第%1分部").arg(sec + 1));
            for (int i = 0; i < 10000; ++i) {
                TQsSubItem *item = AddQuota(section, QStringLiteral("人工挖基坑 三类土 深2m内"),
                                            QStringLiteral("(2.4+0.3*2)*(3.6+0.3*2)*1.8*%1").arg(i % 17 + 1));
                item->SetItemCode(QStringLiteral("A1-%1").arg(i % 90 + 1));
                item->SetUnits(QStringLiteral("m3"));
                item->SetNotation(QStringLiteral("J-%1 独立基础").arg(i % 40 + 1));
            }
        }
        Recalculate(*s->Project);
        s->Module = std::make_unique<TdmPrint>();
        return s;
    }();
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
// whole preparation behind the progress window is reported as all_pages_ms.
void BM_OpenPreviewToFirstPage(benchmark::State &State)
{
    TSetting &s = Setting();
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
        while (preview.Preview->PageCount() == 0 && clock.elapsed() < 60000)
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
    TSetting &s = Setting();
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

BENCHMARK(BM_OpenPreviewToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PrintBookToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
