// A report's walk over the index codes of one long sub-section, and freeing many rows at once: a whole project closed, a sub-section deleted by the user (its
// rows leave the symbol table, the symbol uses and the calculation pool while the project
// stays open), and a sub-section's rows replaced by a copy of another's. The book is the
// spreadsheet-brought one (bchQsCalcBook.h), calculated, in sub-sections of the second
// argument's rows; only the freeing is timed (manual time), so that the time per row stays
// flat as the sub-section grows.
//   taskset -c 4 build/bench/BusiProjectBench --benchmark_filter='IndexCodes|Free|DeleteSub|ReplaceSub'

#include "bchQsCalcBook.h"

#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TQsProject> CalculatedBook(int Items, int RowsPerSection)
{
    auto project = std::make_unique<TQsProject>();
    BuildCalcBook(*project, {Items, RowsPerSection});
    project->NotifyChange(nullptr, ndDown);
    project->Calculate();
    return project;
}

void Report(benchmark::State &State, int Rows)
{
    State.counters["rows"] = Rows;
    State.counters["time_per_row"] =
        benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    double load = 0;
    if (FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    State.counters["load_1min"] = load;
}

template <class TStep>
double Timed(TStep &&Step)
{
    const auto start = std::chrono::steady_clock::now();
    Step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The project window closed: the whole project freed.
void BM_FreeProject(benchmark::State &State)
{
    const int items = int(State.range(0));
    for (auto _ : State) {
        std::unique_ptr<TQsProject> project = CalculatedBook(items, int(State.range(1)));
        State.SetIterationTime(Timed([&] { project.reset(); }));
    }
    Report(State, items);
}

// The user deletes the first of two sub-sections of the second argument's rows; the rows
// of the other read its symbols.
void BM_DeleteSubSection(benchmark::State &State)
{
    const int rows = int(State.range(0));
    for (auto _ : State) {
        std::unique_ptr<TQsProject> project = CalculatedBook(2 * rows, rows);
        State.SetIterationTime(Timed([&] { project->GetSections()->Delete(0); }));
    }
    Report(State, rows);
}

// A sub-section's rows replaced by copies of another's (a paste of a whole sub-section, the
// copies print makes): the old rows are freed while the project stays open.
void BM_ReplaceSubSectionRows(benchmark::State &State)
{
    const int rows = int(State.range(0));
    for (auto _ : State) {
        std::unique_ptr<TQsProject> project = CalculatedBook(2 * rows, rows);
        TQsSubSectionList *sections = project->GetSections();
        State.SetIterationTime(Timed([&] { sections->Section(0)->Assign(sections->Section(1)); }));
    }
    Report(State, rows);
}

// What a report reads of every row of one sub-section in turn: its index code (the row's
// place in the sub-section), as the preview and the print of the calculation book do.
void BM_ReadIndexCodes(benchmark::State &State)
{
    const int rows = int(State.range(0));
    std::unique_ptr<TQsProject> project = CalculatedBook(rows, rows);
    TQsSubSection *section = project->GetSections()->Section(0);
    qsizetype length = 0;
    for (auto _ : State) {
        State.SetIterationTime(Timed([&] {
            for (int i = 0; i < section->Count(); ++i)
                length += section->Row(i)->GetIndexCode().size();
        }));
    }
    benchmark::DoNotOptimize(length);
    Report(State, rows);
}

} // namespace

BENCHMARK(BM_ReadIndexCodes)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeProject)
    ->Args({10000, 10000})
    ->Args({100000, 10000})
    ->Args({100000, 100000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteSubSection)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceSubSectionRows)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
