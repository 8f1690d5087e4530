#include "bchQsMemory.h"

#include "unBusiEnvInitial.h"
#include "unPlatformPaths.h"
#include "gloQsConst.h"
#include "unCalcObj.h"
#include "unQsDocument.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

// Whole projects: built, calculated from scratch, recalculated after one row changed,
// saved to a project file and opened again, at 1,000, 10,000 and 100,000 rows.
//
// The mix is that of a calculation book: sections of 40 rows, a bill row heading every
// eight rows, the rest quota rows; every third row defines a symbol that rows further
// down use, so about a third of the rows feed later ones; expressions carry remarks and
// brackets the way estimators type them.
//
// Each case reports the time per row (as an inverted rate: "s/row" is what a counter of
// rows per second prints as its inverse) and the heap in use and the process's peak
// resident size afterwards, so that growth with the size of the project stays visible; the
// calculation also reports what it allocated (calc_heap_MB).

namespace {

constexpr int RowsPerSection = 40;


QString SymbolOf(int Row)
{
    return QStringLiteral("S%1").arg(Row);
}

// The expression of row i. Every third row defines a symbol (a wall length, say); the two
// rows after it use the symbol defined above them, and within a section the symbol rows
// also build on each other a little (every other one uses the symbol six rows up), so a
// change reaches a handful of rows, as in a real book, not the rest of the project.
QString ExpressionOf(int Row)
{
    const QString own = QStringLiteral("(3.6+0.24*2)*(2.8-0.12)[墙%1]-1.5*2.1[门]").arg(Row % 17);
    const int inSection = Row % RowsPerSection;
    int used = -1;
    if (Row % 3 != 0)
        used = Row / 3 * 3;
    else if (inSection >= 6 && Row % 2 == 0)
        used = Row - 6;
    if (used < 0 || used / RowsPerSection != Row / RowsPerSection)
        return own;
    return own + QStringLiteral("+%1*0.5[引用]").arg(SymbolOf(used));
}

// Fills Project with Rows rows; answers the rows in order.
std::vector<TQsSubItem *> BuildProject(TQsProject &Project, int Rows)
{
    std::vector<TQsSubItem *> result;
    TQsSubSectionList *sections = Project.GetSections();
    result.reserve(size_t(Rows));
    TQsSubSection *section = nullptr;
    for (int i = 0; i < Rows; ++i) {
        if (i % RowsPerSection == 0) {
            section = new TQsSubSection();
            section->SetOwner(sections);
            section->SetName(QStringLiteral("分部%1").arg(i / RowsPerSection + 1));
            sections->Add(section);
        }
        auto *row = new TQsSubItem();
        row->SetOwner(section);
        const bool listing = i % 8 == 0;
        row->SetImpTypeValue(listing ? itListing : itQuota);
        row->SetItemCode(listing ? QStringLiteral("010401003") : QStringLiteral("4-%1").arg(i % 60 + 1));
        row->SetItemName(listing ? QStringLiteral("实心砖墙") : QStringLiteral("混合砂浆砌砖墙"));
        row->SetUnits(QStringLiteral("m3"));
        section->Add(row);
        row->SetCalcExpression(ExpressionOf(i));
        if (i % 3 == 0)
            row->SetSymbol(SymbolOf(i));
        result.push_back(row);
    }
    return result;
}

void PerRow(benchmark::State &State, int Rows)
{
    State.counters["rows"] = Rows;
    State.counters["time_per_row"] =
        benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
}

// From scratch: a project just built, whose rows have never calculated, calculated as a
// whole, as after opening a file; every iteration builds its project anew (not timed), so
// that each size measures the same first calculation.
void BM_CalculateFromScratch(benchmark::State &State)
{
    const int rows = int(State.range(0));
    int uncalculated = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto project = std::make_unique<TQsProject>();
        const std::vector<TQsSubItem *> built = BuildProject(*project, rows);
        project->NotifyChange(nullptr, ndDown);
        ForgetCalculatorPrograms();
        const double before = double(mallinfo2().uordblks + mallinfo2().hblkhd);
        State.ResumeTiming();
        project->Calculate();
        State.PauseTiming();
        State.counters["calc_heap_MB"] = (double(mallinfo2().uordblks + mallinfo2().hblkhd) - before) / (1024.0 * 1024.0);
        // Every row of the mix calculates: a row left over would mean a wrong measurement.
        uncalculated = 0;
        for (TQsSubItem *row : built)
            uncalculated += row->GetCalculated() ? 0 : 1;
        ReportMemory(State);
        project.reset();
        State.ResumeTiming();
    }
    State.counters["uncalculated"] = uncalculated;
    PerRow(State, rows);
}

// One row's expression changes, then the project calculates again: only the rows that
// depend on it are uncalculated.
void BM_RecalculateAfterOneChange(benchmark::State &State)
{
    const int rows = int(State.range(0));
    TQsProject project;
    const std::vector<TQsSubItem *> built = BuildProject(project, rows);
    project.NotifyChange(nullptr, ndDown);
    project.Calculate();
    // A row half-way down that defines a symbol, so that the change reaches its users.
    TQsSubItem *changed = built[size_t(rows / 2 / 3 * 3)];
    int step = 0;
    for (auto _ : State) {
        changed->SetCalcExpression(QStringLiteral("2.5*%1").arg(++step % 7 + 1));
        project.Calculate();
    }
    State.counters["rows"] = rows;
    ReportMemory(State);
}

QString BenchFile(int Rows)
{
    return QDir(PrivateTempFolder()).filePath(QStringLiteral("bench-%1.qsf").arg(Rows));
}

void BM_SaveProject(benchmark::State &State)
{
    const int rows = int(State.range(0));
    TQsDocument document;
    BuildProject(*document.GetProject(), rows);
    document.GetProject()->NotifyChange(nullptr, ndDown);
    document.GetProject()->Calculate();
    const QString file = BenchFile(rows);
    for (auto _ : State) {
        int notSaved = 1;
        if (document.Save(file, notSaved) != 0 || notSaved != 0)
            State.SkipWithError("save failed");
    }
    State.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
    PerRow(State, rows);
    ReportMemory(State);
}

void BM_OpenProject(benchmark::State &State)
{
    const int rows = int(State.range(0));
    const QString file = BenchFile(rows);
    if (!QFile::exists(file)) {
        State.SkipWithError("no saved project (run the save case first)");
        return;
    }
    for (auto _ : State) {
        auto document = std::make_unique<TQsDocument>();
        if (document->LoadFromFile(file) != 0)
            State.SkipWithError("open failed");
        benchmark::DoNotOptimize(document->GetProject());
        // Closing the project is not part of opening it.
        State.PauseTiming();
        const struct mallinfo2 heap = mallinfo2();
        State.counters["project_heap_MB"] = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
        document.reset();
        State.ResumeTiming();
    }
    PerRow(State, rows);
    ReportMemory(State);
}

} // namespace

BENCHMARK(BM_CalculateFromScratch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculateAfterOneChange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitBusiUnits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeBusiUnits();
    return 0;
}
