#pragma once

// The calculation book's columns fitted to the width of the window, for a user who has no
// layout of his own: the expression column (计算式), the one typed into all day, takes the
// width the other columns leave, never less than BookExprMinWidth; the narrow columns (and
// the codes) keep their widths and the name column (项目名称) gives way first, then the
// location and the quantity.
// Fitting starts from the widths the columns had when it began, so that a window made
// smaller and wider again gets the same columns back. A width the user sets himself (a
// dragged column border, the expression width commands) ends the fitting for the window.

#include "unQsColumnFit.h"

#include <QList>
#include <QPair>
#include <QObject>
#include <QStringList>

#include <functional>

class TCorvexGrid;
class QSplitter;

inline constexpr int BookExprMinWidth = 240;
// The name column gives way down to this width first, and at the last down to the next.
inline constexpr int BookNameMinWidth = 100;
inline constexpr int BookNameLastWidth = 72;
// The other columns that give way (the location, the quantity) go down to this width.
inline constexpr int BookWideMinWidth = 60;
// At the last, so that the unit stays beside the expression in a narrow window, the symbol
// (a few letters) and the list number (three digits) give way down to their captions.
inline constexpr int BookSymbolLastWidth = 44;
inline constexpr int BookListingCodeLastWidth = 52;
// The pane beside the book (the sub-section tree) takes a sixth of a narrow window, within these.
inline constexpr int BookPanePercent = 16;
inline constexpr int BookPaneMinWidth = 150;
inline constexpr int BookPaneWidth = 220;

// One column as the fit sees it.
struct TBookFitColumn
{
    int Width = 0;
    bool Visible = true;
    bool Expr = false;
    bool Name = false;
    bool GivesWay = false;
    // Gives way at the last, down to the width given.
    int LastLeast = 0;
    // Stays inside beside the expression, which it follows (the unit, typed right after).
    bool Follows = false;
};

// The widths of the columns (in their order) fitted to Available pixels; hidden columns keep
// theirs. When every column fits beside an expression column of the least width once the
// name has given way, they all do; else the columns before the expression, the expression
// and the column that follows it up to the unit fit, and the columns after them lie beyond
// the right edge.
QList<int> FitBookColumnWidths(const QList<TBookFitColumn> &Columns, int Available);

// The field names of the expression column, the name column and the other columns that give
// way, in their order.
struct TBookFitFields
{
    QString Expr;
    QString Name;
    QStringList GiveWay;
    // The column after the expression that stays inside with it.
    QString Follow;
    // The columns that give way at the last, with their least widths.
    QList<QPair<QString, int>> LastGiveWay;
};

class TQsBookColumnFit : public QObject
{
public:
    // Fitted() is called after a fit changed a width (the rows wrap to the new expression width).
    // Splitter, when given, holds a pane beside the book as its first widget.
    TQsBookColumnFit(TCorvexGrid &Grid, TBookFitFields Fields, std::function<void()> Fitted,
                     QSplitter *Splitter = nullptr);
    ~TQsBookColumnFit() override;

    // From now on the columns fit the grid, from their current widths.
    void Start();
    void Stop();
    // Stops, and while fitting gives the columns back the widths fitting began from (before
    // other widths are given to them: a width only the fit chose is no width of theirs).
    void Restore();
    bool Active() const { return FActive; }
    // True while fitting and no column width differs from what the last fit gave it.
    bool Untouched() const;
    // Fits the columns to the grid's width now; nothing when not active.
    void Fit();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<int> CurrentWidths() const;

    TCorvexGrid &FGrid;
    QObject *FViewport = nullptr;
    TQsPaneFit *FPane = nullptr;
    TBookFitFields FFields;
    std::function<void()> FFitted;
    QList<int> FBase;
    QList<int> FLastFit;
    bool FActive = false;
    bool FFitting = false;
};
