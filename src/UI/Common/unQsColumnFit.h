#pragma once

// Columns fitted to the width of their grid, for a user who has not sized them himself:
// one column (the text read or typed all day) takes the width the others leave, never less
// than its least width; when that is short, the other columns give way step by step, each
// down to a width of its own. And the pane beside a grid, which gives up width first in a
// narrow window. The calculation book and the library navigator fit their columns so.

#include <QList>
#include <QObject>

class QSplitter;

// One column as the fit sees it; hidden columns keep their widths.
struct TFitColumn
{
    int Width = 0;
    bool Visible = true;
};

// One step of giving way: column Index gives up width down to Least.
struct TFitGiveWay
{
    int Index = -1;
    int Least = 0;
};

// The widths of Columns (in their order) fitted to Available pixels, column Fill taking
// what the others leave. When the first InsideSteps of Steps make room for Fill at its
// least width with every column inside, only as much is given as Fill needs; else the
// columns before Fill give way by every step, Fill gets at least FillLeast, and the
// columns after it lie beyond the right edge, all but the first Followers visible ones,
// which stay inside beside Fill.
QList<int> FitColumnWidths(const QList<TFitColumn> &Columns, int Fill, int FillLeast, const QList<TFitGiveWay> &Steps,
                           int InsideSteps, int Available, int Followers = 0);

// The first pane of a splitter of two beside the grid in the second: Percent of the
// splitter's width, within Least and Most, the grid the rest. A separator the user drags is
// his: the pane keeps what he gave it from then on.
class TQsPaneFit : public QObject
{
public:
    TQsPaneFit(QSplitter &Splitter, int Percent, int Least, int Most);

    // Sizes the pane for the splitter's width now.
    void Fit();
    // From now on the pane is sized whenever the splitter is.
    void FollowSplitter();
    bool UserMoved() const { return FUserMoved; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QSplitter &FSplitter;
    int FPercent;
    int FLeast;
    int FMost;
    bool FUserMoved = false;
};
