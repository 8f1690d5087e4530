#include "unQsBookColumnFit.h"

#include "CorvexGrid.h"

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

QList<int> FitBookColumnWidths(const QList<TBookFitColumn> &Columns, int Available)
{
    QList<int> widths;
    int expr = -1;
    for (int i = 0; i < Columns.size(); ++i) {
        widths << Columns.at(i).Width;
        if (Columns.at(i).Visible && Columns.at(i).Expr)
            expr = i;
    }
    if (expr < 0)
        return widths;
    const auto sum = [&](int from, int to) {
        int total = 0;
        for (int i = from; i < to; ++i)
            if (Columns.at(i).Visible && i != expr)
                total += widths.at(i);
        return total;
    };
    // The order in which the columns give way: the name, then the other wide columns down
    // to BookWideMinWidth in the order given, then the name down to its last width.
    QList<QPair<int, int>> order;
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < Columns.size(); ++i) {
            const TBookFitColumn &column = Columns.at(i);
            if (!column.Visible || column.Expr)
                continue;
            if (pass == 0 && column.Name)
                order << qMakePair(i, BookNameMinWidth);
            else if (pass == 1 && !column.Name && column.GivesWay)
                order << qMakePair(i, BookWideMinWidth);
            else if (pass == 2 && column.Name)
                order << qMakePair(i, BookNameLastWidth);
        }
    // Every column inside, when the name alone can make the room; else the columns up to the
    // expression, and those after it lie beyond the right edge.
    int name = -1;
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns.at(i).Visible && Columns.at(i).Name)
            name = i;
    const int all = sum(0, int(Columns.size()));
    const int nameRoom = name < 0 ? 0 : std::max(0, widths.at(name) - BookNameMinWidth);
    if (Available - all + nameRoom >= BookExprMinWidth) {
        GiveWay(widths, name, BookNameMinWidth, BookExprMinWidth - (Available - all));
        widths[expr] = Available - sum(0, int(Columns.size()));
        return widths;
    }
    int shortBy = BookExprMinWidth - (Available - sum(0, expr));
    for (const auto &[index, least] : order)
        if (index < expr)
            shortBy = GiveWay(widths, index, least, shortBy);
    widths[expr] = std::max(BookExprMinWidth, Available - sum(0, expr));
    return widths;
}

TQsBookColumnFit::TQsBookColumnFit(TCorvexGrid &Grid, TBookFitFields Fields, std::function<void()> Fitted,
                                   QSplitter *Splitter)
    : QObject(&Grid)
    , FGrid(Grid)
    , FFields(std::move(Fields))
    , FFitted(std::move(Fitted))
{
    FSplitter = Splitter;
    // A separator the user drags is his.
    if (FSplitter)
        connect(FSplitter, &QSplitter::splitterMoved, this, [this] { FSplitterMoved = true; });
    FViewport = FGrid.viewport();
    FViewport->installEventFilter(this);
}

TQsBookColumnFit::~TQsBookColumnFit() = default;

QList<int> TQsBookColumnFit::CurrentWidths() const
{
    QList<int> widths;
    const TCorvexGridColumns *columns = FGrid.Columns();
    for (int i = 0; i < columns->Count(); ++i)
        widths << columns->GetColumn(i)->StoredWidth();
    return widths;
}

void TQsBookColumnFit::Start()
{
    FBase = CurrentWidths();
    FLastFit = FBase;
    FActive = true;
    Fit();
}

void TQsBookColumnFit::Stop()
{
    FActive = false;
}

bool TQsBookColumnFit::Untouched() const
{
    return FActive && CurrentWidths() == FLastFit;
}

void TQsBookColumnFit::Fit()
{
    if (!FActive || FFitting)
        return;
    TCorvexGridColumns *columns = FGrid.Columns();
    // A column set that changed since the fit began (another layout) is not fitted.
    if (columns->Count() != FBase.size()) {
        FActive = false;
        return;
    }
    FFitting = true;
    // In a narrow window the pane beside the book gives up width first.
    if (FSplitter && !FSplitterMoved && FSplitter->count() == 2 && FSplitter->width() > 0) {
        const int pane = std::clamp(FSplitter->width() * 16 / 100, BookPaneMinWidth, BookPaneWidth);
        const QList<int> sizes = FSplitter->sizes();
        if (sizes.at(0) != pane && sizes.at(0) > 0)
            FSplitter->setSizes({pane, sizes.at(0) + sizes.at(1) - pane});
    }
    // The pixels the columns may take: the grid's client area less its fixed columns.
    // The viewport has its new size already when the grid hears of it.
    int available = FGrid.viewport()->width();
    for (int i = 0; i < FGrid.FixedCols(); ++i)
        available -= FGrid.GetColWidths(i) + FGrid.GridLineWidth();
    if (available <= 0) {
        FFitting = false;
        return;
    }
    QList<TBookFitColumn> fit;
    for (int i = 0; i < columns->Count(); ++i) {
        const TCorvexColumn *column = columns->GetColumn(i);
        const QString field = column->FieldName();
        fit << TBookFitColumn{FBase.at(i), column->Visible(), field == FFields.Expr, field == FFields.Name,
                              FFields.GiveWay.contains(field)};
        // Each column's grid line takes pixels of its own.
        if (column->Visible())
            available -= FGrid.GridLineWidth();
    }
    const QList<int> widths = FitBookColumnWidths(fit, available);
    bool changed = false;
    for (int i = 0; i < columns->Count(); ++i) {
        const int width = widths.at(i);
        TCorvexColumn *column = columns->GetColumn(i);
        if (column->Visible() && column->StoredWidth() != width) {
            column->SetWidth(width);
            changed = true;
        }
    }
    FFitting = false;
    FLastFit = CurrentWidths();
    if (changed) {
        FGrid.SetLeftCol(FGrid.FixedCols());
        if (FFitted)
            FFitted();
    }
}

bool TQsBookColumnFit::eventFilter(QObject *Watched, QEvent *Event)
{
    // The viewport is compared by address only: while the grid goes, it is no grid any more.
    if (Event->type() == QEvent::Resize && FActive && Watched == FViewport) {
        // The user changed a width since the last fit: his widths hold from now on.
        if (CurrentWidths() != FLastFit)
            FActive = false;
        else
            Fit();
    }
    return QObject::eventFilter(Watched, Event);
}
