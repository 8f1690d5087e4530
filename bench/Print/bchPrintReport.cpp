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
#include "tstQsOneChineseFace.h"
#include "tstQsTestFaces.h"
#include "unQsPdfWriter.h"
#include "unQsReportRenderer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

struct TBook
{
    std::unique_ptr<TQsProject> Project;
    std::unique_ptr<TdmPrint> Module;
    int Items = 0;
};

// The book of the benchmark's arguments: items, and items per sub-section.
TBook &Book(int Items, int RowsPerSection);

TBook &Book(const benchmark::State &State)
{
    return Book(int(State.range(0)), int(State.range(1)));
}

TBook &Book(int Items, int RowsPerSection)
{
    return CachedLargeBook<TBook>(Items, [](TBook &book) {
        ProgramFolder = QStringLiteral(QS_SOURCE_DIR "/data/");
        book.Module = std::make_unique<TdmPrint>();
        book.Module->SetProject(book.Project.get());
        book.Module->SetCurrentReportName(QStringLiteral("【计算书】工程量计算书"));
        book.Module->LoadTemplate(GetReportTemplatePath(QStringLiteral("【计算书】工程量计算书")));
    }, RowsPerSection);
}

void BM_PrepareCalcBook(benchmark::State &State)
{
    TBook &book = Book(State);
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
    TBook &book = Book(State);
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
    TBook &book = Book(State);
    QTemporaryDir dir;
    QString error;
    int pages = 0, resident = 0;
    QElapsedTimer wall;
    wall.start();
    const std::clock_t start = std::clock();
    // QS_BENCH_PLAIN_TEXT=1 lays every text out (no simple texts placed without a layout);
    // QS_BENCH_CHECK_TEXT=1 lays the simple ones out too and counts those placed otherwise.
    const bool plainText = qEnvironmentVariable("QS_BENCH_PLAIN_TEXT") == u"1";
    const bool checkText = qEnvironmentVariable("QS_BENCH_CHECK_TEXT") == u"1";
    TQsTextLayoutCache::SetShortcuts(!plainText, checkText);
    const qint64 missedBefore = TQsTextLayoutCache::ShortcutsMissed();
    // The resident size with the book alone, and the peaks of the preparation and of the
    // writing, each from where the step before left it.
    const double bookMB = ProcStatusMB("VmRSS"), startPeakMB = ProcStatusMB("VmHWM");
    double preparedPeakMB = 0, preparedMB = 0, writtenPeakMB = 0;
    qint64 prepareNs = 0;
    for (auto _ : State) {
        ResetResidentPeak();
        QElapsedTimer preparing;
        preparing.start();
        book.Module->PrepareReport();
        prepareNs += preparing.nsecsElapsed();
        preparedPeakMB = ProcStatusMB("VmHWM");
        preparedMB = ProcStatusMB("VmRSS");
        ResetResidentPeak();
        const TQsPreparedReport &report = book.Module->Report.Prepared();
        TQsReportRenderer(report).WritePdf(dir.filePath("book.pdf"), error);
        writtenPeakMB = ProcStatusMB("VmHWM");
        pages = report.PageCount();
        resident = report.ResidentPageCount();
    }
    State.counters["book_MB"] = bookMB;
    State.counters["prepare_peak_MB"] = preparedPeakMB;
    State.counters["prepared_MB"] = preparedMB;
    State.counters["write_peak_MB"] = writtenPeakMB;
    // The peaks were started again for each step: the process's own is the largest of them.
    State.counters["peak_RSS_MB"] = std::max({startPeakMB, preparedPeakMB, writtenPeakMB});
    const double runs = double(State.iterations()) * std::max(pages, 1);
    State.counters["ms_per_page"] = double(wall.nsecsElapsed()) / 1e6 / runs;
    State.counters["prepare_ms_per_page"] = double(prepareNs) / 1e6 / runs;
    State.counters["cpu_ms_per_page"] = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC / runs;
    // QS_BENCH_KEEP_PDF=path keeps the last PDF written, to compare its pages.
    if (const QString keep = qEnvironmentVariable("QS_BENCH_KEEP_PDF"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(dir.filePath("book.pdf"), keep);
    }
    if (checkText)
        State.counters["text_shortcuts_missed"] = double(TQsTextLayoutCache::ShortcutsMissed() - missedBefore);
    TQsTextLayoutCache::SetShortcuts(true);
    State.counters["pages"] = pages;
    State.counters["pages_in_memory"] = resident;
    State.counters["pdf_MB"] = double(QFileInfo(dir.filePath("book.pdf")).size()) / (1024.0 * 1024.0);
    State.counters["cpu_ms_per_page"] = benchmark::Counter(double(pages) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ReportMachineLoad(State);
}

// The same book with one Chinese face: every Chinese face the template names stands for it,
// as on a machine whose only Chinese face it is. The third argument picks the face: 0
// WenQuanYi Micro Hei (TrueType outlines), 1 Noto Sans CJK SC (CFF outlines; the tests'
// subset of it). The CFF face's PDF should be written as fast as the TrueType face's.
void BM_CalcBookPdfInOneFace(benchmark::State &State)
{
    const bool cff = State.range(2) == 1;
    const TQsOneChineseFace face(cff ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("WenQuanYi Micro Hei"),
                                 cff ? QStringLiteral(QS_SOURCE_DIR "/tests/data/Print/fonts/NotoSansCJKsc-Subset.otf") : QString());
    if (!face.Holds())
        State.SkipWithError("the face is not there");
    else
        BM_CalcBookPdf(State);
}

// A one-page PDF of a line in a face whose character map was crafted, against the same line
// in the face it was made from (range 0: the plain face; 1: a (3,10) subtable of 1,000,000
// groups, each claiming every character; 2: a (3,1) subtable of 8,000 overlapping segments of
// 2,048 characters each). The writer's work is bounded by the glyphs drawn: all take the same
// time.
void BM_OnePageInACraftedMapFace(benchmark::State &State)
{
    const QString text = QStringLiteral("Zebra quota");
    QTemporaryDir dir;
    QString file = QsTestFaces::kLiberation;
    if (State.range(0) != 0) {
        file = dir.filePath(QStringLiteral("crafted.ttf"));
        QFile out(file);
        const QByteArray crafted = State.range(0) == 1 ? QsTestFaces::WithCraftedMap(QStringLiteral("Zebra quot"))
                                                       : QsTestFaces::WithCraftedSegments(QStringLiteral("Zebra quot"));
        if (!out.open(QIODevice::WriteOnly) || out.write(crafted) <= 0) {
            State.SkipWithError("the crafted face could not be made");
            return;
        }
    }
    const int added = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(added);
    if (families.isEmpty()) {
        State.SkipWithError("the face could not be added");
        return;
    }
    QFont font(families.first());
    font.setPixelSize(40);
    const QGlyphRun run = QsTestFaces::RunOf(QRawFont::fromFont(font), text);
    qint64 bytes = 0;
    for (auto _ : State) {
        QByteArray pdf;
        TQsPdfWriter writer([&](const char *Data, size_t Size) { pdf.append(Data, qsizetype(Size)); return true; },
                            QStringLiteral("Tabulon2009"));
        writer.StartPage(595, 842);
        writer.DrawGlyphRun(QPointF(40, 120), run, false, text);
        writer.EndPage();
        writer.Finish();
        bytes = pdf.size();
    }
    State.counters["pdf_bytes"] = double(bytes);
    QFontDatabase::removeApplicationFont(added);
}

void BM_WriteAndReadVpx(benchmark::State &State)
{
    TBook &book = Book(State);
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

// The report file alone, as 导出报表 writes it: the pages' XML made, deflated and written.
void BM_SaveVpx(benchmark::State &State)
{
    TBook &book = Book(State);
    book.Module->PrepareReport();
    const TQsPreparedReport &report = book.Module->Report.Prepared();
    QTemporaryDir dir;
    QString error;
    // The file is deflated on worker threads too: the processor time of every thread.
    const std::clock_t start = std::clock();
    for (auto _ : State)
        if (!report.SaveToFile(dir.filePath("book.vpx"), error)) {
            State.SkipWithError(error.toStdString().c_str());
            break;
        }
    State.counters["process_cpu_ms"] =
        double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC / double(std::max<benchmark::IterationCount>(State.iterations(), 1));
    State.counters["pages"] = report.PageCount();
    State.counters["vpx_MB"] = double(QFileInfo(dir.filePath("book.vpx")).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
    ReportMachineLoad(State);
    State.counters["payload_MB"] = double(report.ToXml().size()) / (1024.0 * 1024.0);
}

// The book's report file, written once per shape. QS_BENCH_REPORT_DIR=folder keeps the files
// there and reads them from there when they are there, without making the book: the reader
// then runs in a process that holds nothing else, as the reader does.
QString BookReportFile(const benchmark::State &State, QTemporaryDir &Dir)
{
    const QString kept = qEnvironmentVariable("QS_BENCH_REPORT_DIR");
    const QString name = QStringLiteral("book-%1-%2.vpx").arg(State.range(0)).arg(State.range(1));
    const QString path = kept.isEmpty() ? Dir.filePath(name) : QDir(kept).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    TBook &book = Book(State);
    book.Module->PrepareReport();
    QString error;
    book.Module->Report.Prepared().SaveToFile(path, error);
    return path;
}

// The longest wait of the window's event loop while Busy holds: a timer of interval 0 runs
// between the slices of whatever the window does, and the gap between two of its turns is
// how long a click or a key would have waited.
template <class TBusy>
double LongestWaitMs(const TBusy &Busy)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    while (Busy())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return double(longest) / 1e6;
}

// Seen once a paint of the watched widget has begun.
class TPaintSeen : public QObject
{
public:
    bool Seen = false;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint)
            Seen = true;
        return QObject::eventFilter(Watched, Event);
    }
};

// The timed part of BM_ReaderOpensToTheFirstPage, a function of its own so that a profiler
// or an instruction count can take it alone (valgrind --tool=callgrind
// --toggle-collect='*OpenToTheFirstPage*').
[[gnu::noinline]] std::unique_ptr<TfrmVistrel> OpenToTheFirstPage(const QString &Path, double &MakingMs, double &OpenMs,
                                                                  double &PaintMs)
{
    QElapsedTimer step;
    step.start();
    auto window = std::make_unique<TfrmVistrel>();
    window->resize(1366, 768);
    window->show();
    TPaintSeen painted;
    window->Preview()->viewport()->installEventFilter(&painted);
    MakingMs = double(step.nsecsElapsed()) / 1e6;
    step.restart();
    window->OpenReportFile(Path);
    OpenMs = double(step.nsecsElapsed()) / 1e6;
    step.restart();
    while (!painted.Seen && step.elapsed() < 10000)
        QApplication::processEvents();
    PaintMs = double(step.nsecsElapsed()) / 1e6;
    window->Preview()->viewport()->removeEventFilter(&painted);
    return window;
}

// The processor time of the whole process, its threads included, in milliseconds.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The reader's windows register the report file type with the desktop as they start: here
// in a folder of the benchmark's own, not as the user's reader. The application is set up
// as the reader sets up its own before its window (its font above all, which the window's
// widgets measure in before they join it): the window then starts as in the reader.
void StartAsTheReader()
{
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    static const bool setUp = (SetUpReaderApplication(), true);
    (void)setUp;
}

// The reader's window is made and shown, opens the book's report file and paints its first
// page from its event loop (the timed figure, up to the end of the loop's turn that painted
// it): open_ms is the file's open, a turn of the loop of its own in the program, and
// paint_ms what comes after it up to the first page painted (the first paint's event loop
// turn, the paint event itself most of it). Then the rest of the file is
// read as the window reads it, slice by slice from its event loop: full_read_ms (wall) and
// full_read_cpu_ms, the slices, and the longest the window's event loop waited meanwhile
// (longest_wait_ms), the rest of the window's start included. The window is closed untimed.
// The first run in a process pays for the fonts and the glyphs: first_run_ms is its timed
// figure, a fresh process's when this benchmark runs alone (its filter naming one shape),
// and first_run_cpu_ms the processor time the process spent meanwhile (on a busy machine
// the wall time counts the waits for a processor as well); of it, first_making_ms is the
// window's making and showing, first_open_ms the file's open and first_paint_ms the first
// paint.
void BM_ReaderOpensToTheFirstPage(benchmark::State &State)
{
    static QTemporaryDir dir;
    const QString path = BookReportFile(State, dir);
    StartAsTheReader();
    double fullMs = 0, cpuMs = 0, waitMs = 0, makingMs = 0, openMs = 0, paintMs = 0, firstRunMs = -1, firstRunCpuMs = -1;
    double firstMakingMs = 0, firstOpenMs = 0, firstPaintMs = 0;
    int pages = 0, slices = 0;
    for (auto _ : State) {
        QElapsedTimer timed;
        timed.start();
        const double cpuStart = ProcessCpuMs();
        auto window = OpenToTheFirstPage(path, makingMs, openMs, paintMs);
        if (firstRunMs < 0) {
            firstRunMs = double(timed.nsecsElapsed()) / 1e6;
            firstRunCpuMs = ProcessCpuMs() - cpuStart;
            firstMakingMs = makingMs;
            firstOpenMs = openMs;
            firstPaintMs = paintMs;
        }
        State.PauseTiming();
        slices = 0;
        QObject::connect(window.get(), &TfrmVistrel::PagesRead, [&] { ++slices; });
        QElapsedTimer wall;
        wall.start();
        const std::clock_t start = std::clock();
        waitMs = LongestWaitMs([&] { return window->Loading(); });
        cpuMs = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
        fullMs = double(wall.nsecsElapsed()) / 1e6;
        pages = window->Report().PageCount();
        window.reset();
        State.ResumeTiming();
    }
    State.counters["pages"] = pages;
    State.counters["slices"] = slices;
    State.counters["open_ms"] = openMs;
    State.counters["first_run_ms"] = firstRunMs;
    State.counters["first_run_cpu_ms"] = firstRunCpuMs;
    State.counters["first_making_ms"] = firstMakingMs;
    State.counters["first_open_ms"] = firstOpenMs;
    State.counters["first_paint_ms"] = firstPaintMs;
    State.counters["paint_ms"] = paintMs;
    State.counters["full_read_ms"] = fullMs;
    State.counters["full_read_cpu_ms"] = cpuMs;
    State.counters["longest_wait_ms"] = waitMs;
    State.counters["vpx_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    ReportPeakMemory(State);
    ReportMachineLoad(State);
}

// The reader opens the book's report file and the user presses End at once: the timed
// figure is from the key to the last page shown, the rest of the file read behind the
// progress window; longest_wait_ms is the longest the window's event loop waited.
void BM_ReaderGoesToTheLastPage(benchmark::State &State)
{
    static QTemporaryDir dir;
    const QString path = BookReportFile(State, dir);
    StartAsTheReader();
    double waitMs = 0;
    int pages = 0, shown = 0;
    for (auto _ : State) {
        State.PauseTiming();
        TfrmVistrel window;
        window.resize(1366, 768);
        window.show();
        window.OpenReportFile(path);
        window.Preview()->viewport()->grab();
        State.ResumeTiming();
        bool pressed = false;
        waitMs = LongestWaitMs([&] {
            if (!pressed) {
                pressed = true;
                window.Action(QStringLiteral("actLastPage"))->trigger();
            }
            return window.Loading();
        });
        shown = window.Preview()->PageNo();
        pages = window.Report().PageCount();
    }
    State.counters["pages"] = pages;
    State.counters["page_shown"] = shown;
    State.counters["longest_wait_ms"] = waitMs;
    ReportPeakMemory(State);
}

} // namespace

// Arguments: items, and items per sub-section (the shapes of the spreadsheet-brought book:
// sub-sections of 10,000, and one sub-section of all).
BENCHMARK(BM_PrepareCalcBook)->Args({1000, 1000})->Args({100000, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePdf)->Args({1000, 1000})->Args({100000, 10000})->Unit(benchmark::kMillisecond)->Iterations(1);
// The 1,000,000-item book's PDF takes a quarter of an hour: run it by its own filter.
BENCHMARK(BM_CalcBookPdf)->Apply([](auto *b) { LargeBookShapes(b); })->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CalcBookPdfInOneFace)
    ->ArgsProduct({{10000, 100000}, {10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_OnePageInACraftedMapFace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAndReadVpx)->Args({1000, 1000})->Args({100000, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVpx)->Args({1000, 1000})->Args({100000, 10000})->Unit(benchmark::kMillisecond)->Iterations(3);
// A report file holds at most 100,000 pages: the book of 1,000,000 items has more.
BENCHMARK(BM_ReaderOpensToTheFirstPage)
    ->Apply([](auto *b) { LargeBookShapes(b, 100000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ReaderGoesToTheLastPage)
    ->Apply([](auto *b) { LargeBookShapes(b, 100000); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
