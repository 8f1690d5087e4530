// Painting one 1280 x 800 screen of the base grid through its widget's paint path, and
// scrolling through the rows, at 1,000 and at 100,000 rows. The time column is
// milliseconds per frame.
#include "CorvexBaseGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include "qsBenchApp.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QApplication &App()
{
    return BenchApp("GridBench");
}

// Cells as the calculation book shows them: a number, a code, a name and an expression.
class TBenchGrid : public TCorvexBaseGrid
{
protected:
    void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) override
    {
        QString text;
        if (ARow == 0)
            text = QStringLiteral("标题%1").arg(ACol);
        else if (ACol == 0)
            text = QString::number(ARow);
        else if (ACol % 4 == 1)
            text = QStringLiteral("010101%1").arg(ARow % 1000, 3, 10, QLatin1Char('0'));
        else if (ACol % 4 == 2)
            text = QStringLiteral("挖基础土方 第%1项").arg(ARow);
        else if (ACol % 4 == 3)
            text = QStringLiteral("1.2×3.5×%1").arg(ARow % 97);
        else
            text = QString::number(ARow * 0.25, 'f', 2);
        Canvas()->drawText(ARect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        Q_UNUSED(AState);
    }
    bool GetCellCanEdit(int, int) override { return true; }
};

struct TBench
{
    explicit TBench(int rows)
    {
        Grid.SetColCount(24);
        Grid.SetRowCount(rows);
        Grid.resize(1280, 800);
        Grid.show();
        QApplication::processEvents();
        Image = QImage(Grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    double PaintMs()
    {
        QElapsedTimer timer;
        timer.start();
        Grid.viewport()->render(&Image);
        return double(timer.nsecsElapsed()) / 1e6;
    }
    QApplication &Application = App();   // before the grid: widgets need it
    TBenchGrid Grid;
    QImage Image;
};

void ReportFrames(benchmark::State &state, double totalMs)
{
    state.counters["ms_per_frame"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
}

// One screen painted again and again at the middle of the view.
void BM_PaintScreen(benchmark::State &state)
{
    TBench bench(int(state.range(0)));
    bench.Grid.SetTopRow(int(state.range(0)) / 2);
    double total = 0;
    for (auto _ : state) {
        const double ms = bench.PaintMs();
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    ReportFrames(state, total);
}

// A page of rows further on each frame, wrapping at the end.
void BM_ScrollByPage(benchmark::State &state)
{
    TBench bench(int(state.range(0)));
    const int page = bench.Grid.VisibleRowCount();
    const int last = bench.Grid.MaxTopLeft().Y;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int next = bench.Grid.TopRow() + page;
        bench.Grid.SetTopRow(next > last ? 1 : next);
        bench.Grid.viewport()->render(&bench.Image);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    ReportFrames(state, total);
}

// One wheel notch per frame through the window's event path: the current row moves
// down one row and the rows scroll once it reaches the bottom of the screen.
void BM_WheelScroll(benchmark::State &state)
{
    TBench bench(int(state.range(0)));
    const QPoint pos(200, 200);
    double total = 0;
    for (auto _ : state) {
        if (bench.Grid.Row() >= bench.Grid.RowCount() - 1)
            bench.Grid.SetRow(1);
        QElapsedTimer timer;
        timer.start();
        QWheelEvent wheel(pos, bench.Grid.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bench.Grid.viewport(), &wheel);
        bench.Grid.viewport()->render(&bench.Image);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        total += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    ReportFrames(state, total);
}

BENCHMARK(BM_PaintScreen)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollByPage)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelScroll)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
