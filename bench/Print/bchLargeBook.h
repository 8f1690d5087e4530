#pragma once

// The calculation book of a large project, for the print and export benchmarks: sub-sections
// of 500 items, as an estimator keeps them, each with an expression of 5 to 40 terms, a code,
// a unit and a remark, every eighth a bill row, calculated.

#include "tstQsItemTree.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

inline std::unique_ptr<TQsProject> MakeLargeCalcBook(int Items)
{
    constexpr int itemsPerSection = 500;
    auto project = std::make_unique<TQsProject>();
    TQsSubSection *section = nullptr;
    for (int i = 0; i < Items; ++i) {
        if (i % itemsPerSection == 0)
            section = QsItemTree::AddSection(*project, QStringLiteral("第%1分部").arg(i / itemsPerSection + 1));
        QString expr = QStringLiteral("(2.4+0.3*2)*(3.6+0.3*2)*1.8*%1").arg(i % 17 + 1);
        for (int t = 5; t < 5 + (i * 7) % 36; t += 5)
            expr += QStringLiteral("+%1.25*0.24*(3.9-0.12)").arg(t);
        TQsSubItem *item =
            i % 8 == 0 ? QsItemTree::AddListing(section, QStringLiteral("现浇混凝土 矩形柱 C30 断面周长1.8m以内"), expr)
                       : QsItemTree::AddQuota(section, QStringLiteral("人工挖基坑 三类土 深2m内"), expr);
        item->SetItemCode(QStringLiteral("A1-%1").arg(i % 90 + 1));
        item->SetUnits(QStringLiteral("m3"));
        item->SetNotation(QStringLiteral("J-%1 独立基础").arg(i % 40 + 1));
    }
    QsItemTree::Recalculate(*project);
    return project;
}

// The benchmark's book, kept across its runs for one item count and made again, with its
// own set-up (Attach), when the count changes. TBook holds at least Project and Items.
template <class TBook>
TBook &CachedLargeBook(int Items, const std::function<void(TBook &)> &Attach)
{
    static TBook book;
    if (book.Items == Items)
        return book;
    book = TBook();
    book.Project = MakeLargeCalcBook(Items);
    Attach(book);
    book.Items = Items;
    return book;
}

// The peak resident size of the process so far, as the counter "peak_RSS_MB".
inline void ReportPeakMemory(benchmark::State &State)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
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
