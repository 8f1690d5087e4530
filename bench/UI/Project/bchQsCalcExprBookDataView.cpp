// The rows of the calculation-book grid for one sub-section of 10,000 items: made from
// scratch (a sub-section chosen in the tree, a full refresh) and made again for one item
// whose expression changed (a keystroke of live entry), whose target is well under a
// millisecond at any size of sub-section.
//
// The mix is that of a calculation book: a bill row heading every eight rows, the rest
// quota rows; expressions with remarks, some long enough to wrap onto a second line at
// the usual column width of 330 pixels; half the rows with a notation; every tenth row
// summed from two sub-specs.
#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

QString ExpressionOf(int Row)
{
    if (Row % 4 == 0)
        return QStringLiteral("(3.6+0.24*2)*(2.8-0.12)*%1[墙%2]-1.5*2.1*2[门]+0.9*1.2[窗]-0.24*0.24*2.8*4[构造柱]")
            .arg(Row % 9 + 1)
            .arg(Row % 17);
    return QStringLiteral("(3.6+0.24*2)*(2.8-0.12)[墙%1]-1.5*2.1[门]").arg(Row % 17);
}

struct TBook
{
    TQsProject Project;
    TQsSubSection *Section = nullptr;
    std::vector<TQsSubItem *> Items;
};

std::unique_ptr<TBook> BuildBook(int Rows)
{
    auto book = std::make_unique<TBook>();
    TQsSubSectionList *sections = book->Project.GetSections();
    book->Section = new TQsSubSection();
    book->Section->SetOwner(sections);
    book->Section->SetName(QStringLiteral("分部1"));
    sections->Add(book->Section);
    book->Items.reserve(size_t(Rows));
    for (int i = 0; i < Rows; ++i) {
        auto *row = new TQsSubItem();
        row->SetOwner(book->Section);
        row->SetImpTypeValue(i % 8 == 0 ? itListing : itQuota);
        row->SetItemCode(QStringLiteral("A1-%1").arg(i));
        row->SetItemName(QStringLiteral("人工挖沟槽 三类土 深度2m以内"));
        row->SetUnits(QStringLiteral("m3"));
        row->SetQuota(row->GetItemCode() + QStringLiteral("|") + row->GetItemName());
        book->Section->Add(row);
        if (i % 10 == 5) {
            for (int s = 0; s < 2; ++s) {
                auto *spec = new TQsSubSpec();
                spec->SetOwner(row);
                row->Add(spec);
                spec->SetCalcExpression(QStringLiteral("1.2*0.8*%1[垫层]").arg(s + 2));
            }
        } else {
            row->SetCalcExpression(ExpressionOf(i));
            if (i % 2 == 0)
                row->SetNotation(QStringLiteral("外墙 轴线A-D 第%1段").arg(i % 13 + 1));
        }
        book->Items.push_back(row);
    }
    book->Project.NotifyChange(nullptr, ndDown);
    book->Project.Calculate();
    return book;
}

// The view at the usual column width, built once: the first rebuild also makes the blank
// rows of the items and the code page's table.
void ShowBook(TQsCalcExprBookDataView &View, TBook &Book)
{
    View.SetWidth(330);
    View.SetDataObject(Book.Section);
    View.Rebuild();
}

// Out of line, so that an instruction profile can count the timed rebuilds alone.
[[gnu::noinline]] int TimedRebuild(TQsCalcExprBookDataView &View)
{
    return View.Rebuild();
}

[[gnu::noinline]] int TimedRebuildItem(TQsCalcExprBookDataView &View, const TObject *Item)
{
    return View.RebuildItem(Item);
}

void BM_BuildRows(benchmark::State &State)
{
    const int rows = int(State.range(0));
    const std::unique_ptr<TBook> book = BuildBook(rows);
    TQsCalcExprBookDataView view;
    ShowBook(view, *book);
    for (auto _ : State)
        benchmark::DoNotOptimize(TimedRebuild(view));
    State.counters["items"] = rows;
    State.counters["view_rows"] = view.GetRowCount();
}

// One item half-way down changes its expression, alternately to a text of one display
// line and to one of two, so the rows below it move every time.
void BM_RebuildOneItem(benchmark::State &State)
{
    const int rows = int(State.range(0));
    const std::unique_ptr<TBook> book = BuildBook(rows);
    TQsCalcExprBookDataView view;
    ShowBook(view, *book);
    TQsSubItem *changed = book->Items[size_t(rows / 2)];
    const QString texts[] = {ExpressionOf(1), ExpressionOf(4)};
    int step = 0;
    int refused = 0;
    for (auto _ : State) {
        changed->SetCalcExpression(texts[++step % 2]);
        refused += TimedRebuildItem(view, changed) != 0;
    }
    State.counters["items"] = rows;
    State.counters["refused"] = refused;
}

} // namespace

BENCHMARK(BM_BuildRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildOneItem)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
