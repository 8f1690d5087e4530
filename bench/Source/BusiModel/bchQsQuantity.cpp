// Reading the quantities of a calculated book, as every summary, print and export pass
// does: one pass of GetQuantity over all rows of a book of 10,000 and of 100,000 items (the shape of
// the book benchmark), with the shipped precision rules of a new project. Reported per
// read (time_per_read, seconds with their unit prefix); a sum of the values keeps the reads from being optimised away.
//
// BM_QuantityReadAfterRuleChange makes every row decide its digits again first (the rules
// changed), which is what the first pass after a change of the precision rules costs.

#include "bchQsCalcBook.h"

#include "unQsPrecisionlist.h"
#include "unQsProject.h"
#include "unQsSubItem.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <map>
#include <memory>
#include <vector>

namespace {

struct TQuantityBook
{
    std::unique_ptr<TQsProject> Project = std::make_unique<TQsProject>();
    std::vector<TQsSubItem *> Rows;
};

TQuantityBook &Book(int Items)
{
    static std::map<int, TQuantityBook> books;
    auto found = books.find(Items);
    if (found == books.end()) {
        TQuantityBook made;
        const QString rules = QStringLiteral(QS_SOURCE_DIR "/data/系统数据/Precision.prs");
        if (QFileInfo::exists(rules))
            made.Project->GetPrecisionList()->LoadFromFile(rules);
        made.Rows = BuildCalcBook(*made.Project, TQsCalcBookShape{Items, 1000});
        made.Project->Calculate();
        found = books.emplace(Items, std::move(made)).first;
    }
    return found->second;
}

// Seconds per read, printed with its unit prefix ("23n": 23 ns).
benchmark::Counter PerRead(size_t Rows)
{
    return benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double ReadAll(const std::vector<TQsSubItem *> &Rows)
{
    double sum = 0;
    for (TQsSubItem *row : Rows)
        sum += row->GetQuantity();
    return sum;
}

void BM_QuantityRead(benchmark::State &State)
{
    TQuantityBook &book = Book(int(State.range(0)));
    if (book.Project->GetPrecisionList()->Count() == 0)
        State.SkipWithError("the shipped precision rules were not found");
    ReadAll(book.Rows);   // every row has decided its digits once
    for (auto _ : State)
        benchmark::DoNotOptimize(ReadAll(book.Rows));
    State.counters["rows"] = double(book.Rows.size());
    State.counters["time_per_read"] = PerRead(book.Rows.size());
}
BENCHMARK(BM_QuantityRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QuantityReadAfterRuleChange(benchmark::State &State)
{
    TQuantityBook &book = Book(int(State.range(0)));
    for (auto _ : State) {
        TQsPrecisionList::RulesChanged();
        benchmark::DoNotOptimize(ReadAll(book.Rows));
    }
    State.counters["time_per_read"] = PerRead(book.Rows.size());
}
BENCHMARK(BM_QuantityReadAfterRuleChange)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
