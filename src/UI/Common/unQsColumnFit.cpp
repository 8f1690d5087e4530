#include "unQsColumnFit.h"

#include <QEvent>
#include <QSplitter>

#include <algorithm>

namespace {

// Takes up to Short pixels from a column down to Least; answers what is still short.
int GiveWay(QList<int> &Widths, int Index, int Least, int Short)
{
    if (Index < 0 || Short <= 0 || Widths.at(Index) <= Least)
        return Short;
    const int take = std::min(Short, Widths.at(Index) - Least);
    Widths[Index] -= take;
    return Short - take;
}

} // namespace

QList<int> FitColumnWidths(const QList<TFitColumn> &Columns, int Fill, int FillLeast, const QList<TFitGiveWay> &Steps,
                           int InsideSteps, int Available, int Followers)
{
    QList<int> widths;
    for (const TFitColumn &column : Columns)
        widths << column.Width;
    if (Fill < 0 || Fill >= Columns.size() || !Columns.at(Fill).Visible)
        return widths;
    // The width of the other visible columns from From up to To.
    const auto others = [&](const QList<int> &Widths, int From, int To) {
        int total = 0;
        for (int i = From; i < To; ++i)
            if (Columns.at(i).Visible && i != Fill)
                total += Widths.at(i);
        return total;
    };
    const auto takes = [&](const TFitGiveWay &Step) {
        return Step.Index >= 0 && Step.Index < Columns.size() && Step.Index != Fill && Columns.at(Step.Index).Visible;
    };
    const int count = int(Columns.size());
    // Every column inside, when the first steps can make the room.
    QList<int> inside = widths;
    int shortBy = FillLeast - (Available - others(inside, 0, count));
    for (int i = 0; i < std::min(InsideSteps, int(Steps.size())); ++i)
        if (takes(Steps.at(i)))
            shortBy = GiveWay(inside, Steps.at(i).Index, Steps.at(i).Least, shortBy);
    if (shortBy <= 0) {
        inside[Fill] = Available - others(inside, 0, count);
        return inside;
    }
    // Else the columns up to Fill and its followers, and the others after it lie beyond the
    // right edge.
    int end = Fill + 1;
    for (int followed = 0; end < count && followed < Followers; ++end)
        if (Columns.at(end).Visible)
            ++followed;
    shortBy = FillLeast - (Available - others(widths, 0, end));
    for (const TFitGiveWay &step : Steps)
        if (takes(step) && step.Index < Fill)
            shortBy = GiveWay(widths, step.Index, step.Least, shortBy);
    widths[Fill] = std::max(FillLeast, Available - others(widths, 0, end));
    return widths;
}

TQsPaneFit::TQsPaneFit(QSplitter &Splitter, int Percent, int Least, int Most)
    : QObject(&Splitter)
    , FSplitter(Splitter)
    , FPercent(Percent)
    , FLeast(Least)
    , FMost(Most)
{
    connect(&FSplitter, &QSplitter::splitterMoved, this, [this] { FUserMoved = true; });
}

void TQsPaneFit::Fit()
{
    if (FUserMoved || FSplitter.count() != 2 || FSplitter.width() <= 0)
        return;
    const bool across = FSplitter.orientation() == Qt::Horizontal;
    const int length = across ? FSplitter.width() : FSplitter.height();
    const int pane = std::clamp(length * FPercent / 100, FLeast, FMost);
    const QList<int> sizes = FSplitter.sizes();
    if (sizes.at(0) != pane && sizes.at(0) > 0)
        FSplitter.setSizes({pane, sizes.at(0) + sizes.at(1) - pane});
}

void TQsPaneFit::FollowSplitter()
{
    FSplitter.installEventFilter(this);
}

bool TQsPaneFit::eventFilter(QObject *Watched, QEvent *Event)
{
    // The splitter has its new size when it hears of it, its panes not yet.
    if (Watched == &FSplitter && Event->type() == QEvent::Resize)
        Fit();
    return QObject::eventFilter(Watched, Event);
}
