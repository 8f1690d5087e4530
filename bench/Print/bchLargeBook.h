#pragma once

// The calculation book of a large project, for the print and export benchmarks: the book an
// estimator brings from a spreadsheet (bchQsCalcBook.h: expressions of 5 to 40 terms, every
// eighth row a bill row, a third of the rows using an earlier row's symbol), in sub-sections
// of RowsPerSection items (10,000 by default; Items for one sub-section of all), each item
// with a notation, calculated.

#include "bchQsCalcBook.h"
#include "tstQsItemTree.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

constexpr int kLargeBookRowsPerSection = 10000;

inline std::unique_ptr<TQsProject> MakeLargeCalcBook(int Items, int RowsPerSection = kLargeBookRowsPerSection)
{
    auto project = std::make_unique<TQsProject>();
    const std::vector<TQsSubItem *> rows = BuildCalcBook(*project, {Items, std::max(1, RowsPerSection)});
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->SetNotation(QStringLiteral("J-%1 独立基础").arg(i % 40 + 1));
    QsItemTree::Recalculate(*project);
    return project;
}

// The shapes the large-book benchmarks run at, as their arguments (items, items per
// sub-section): 10,000, 100,000 and 1,000,000 items in sub-sections of 10,000, and 100,000 in
// one sub-section; up to MaxItems.
inline void LargeBookShapes(benchmark::internal::Benchmark *Bench, int MaxItems = 1000000)
{
    for (const auto &[items, rows] : {std::pair{10000, 10000}, std::pair{100000, 10000}, std::pair{100000, 100000},
                                      std::pair{1000000, 10000}})
        if (items <= MaxItems)
            Bench->Args({items, rows});
}

// The benchmark's book, kept across its runs for one item count and shape and made again,
// with its own set-up (Attach), when either changes. TBook holds at least Project and Items.
template <class TBook>
TBook &CachedLargeBook(int Items, const std::function<void(TBook &)> &Attach,
                       int RowsPerSection = kLargeBookRowsPerSection)
{
    static TBook book;
    static int rowsPerSection = 0;
    if (book.Items == Items && rowsPerSection == RowsPerSection)
        return book;
    book = TBook();
    book.Project = MakeLargeCalcBook(Items, RowsPerSection);
    Attach(book);
    book.Items = Items;
    rowsPerSection = RowsPerSection;
    return book;
}

// The peak resident size of the process so far, as the counter "peak_RSS_MB".
inline void ReportPeakMemory(benchmark::State &State)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in MB ("VmRSS": resident now, "VmHWM": the peak since the last
// ResetResidentPeak), 0 where there is none.
inline double ProcStatusMB(const char *Field)
{
    FILE *file = std::fopen("/proc/self/status", "r");
    double kb = 0;
    if (file) {
        char line[256];
        const size_t length = std::strlen(Field);
        while (std::fgets(line, sizeof line, file))
            if (std::strncmp(line, Field, length) == 0 && line[length] == ':') {
                kb = std::atof(line + length + 1);
                break;
            }
        std::fclose(file);
    }
    return kb / 1024.0;
}

// Lets the peak of /proc/self/status ("VmHWM") start again from the resident size now, to
// tell the peak of one step from the steps before it.
inline void ResetResidentPeak()
{
    if (FILE *file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

// The machine's load over the last minute (/proc/loadavg) as the counter "load_1min": the
// figures of a shared machine are read beside it.
inline void ReportMachineLoad(benchmark::State &State)
{
    FILE *file = std::fopen("/proc/loadavg", "r");
    double load = 0;
    if (file) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    State.counters["load_1min"] = load;
}
