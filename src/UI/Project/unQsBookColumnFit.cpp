#include "unQsBookColumnFit.h"

#include "CorvexGrid.h"

#include <QEvent>

QList<int> FitBookColumnWidths(const QList<TBookFitColumn> &Columns, int Available)
{
    QList<TFitColumn> columns;
    int expr = -1;
    for (int i = 0; i < Columns.size(); ++i) {
        columns << TFitColumn{Columns.at(i).Width, Columns.at(i).Visible};
        if (Columns.at(i).Visible && Columns.at(i).Expr)
            expr = i;
    }
    // The order in which the columns give way: the name, then the other wide columns down
    // to BookWideMinWidth in the order given, then the name down to its last width. Only
    // the name's first step may keep every column inside.
    QList<TFitGiveWay> steps;
    const auto add = [&](bool (*Wanted)(const TBookFitColumn &), int Least) {
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns.at(i).Visible && !Columns.at(i).Expr && Wanted(Columns.at(i)))
                steps << TFitGiveWay{i, Least};
    };
    add([](const TBookFitColumn &Column) { return Column.Name; }, BookNameMinWidth);
    const qsizetype inside = steps.size();
    add([](const TBookFitColumn &Column) { return !Column.Name && Column.GivesWay; }, BookWideMinWidth);
    add([](const TBookFitColumn &Column) { return Column.Name; }, BookNameLastWidth);
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns.at(i).Visible && !Columns.at(i).Expr && Columns.at(i).LastLeast > 0)
            steps << TFitGiveWay{i, Columns.at(i).LastLeast};
    // The visible columns after the expression up to the one that follows it stay inside.
    int followers = 0;
    for (int i = expr + 1, visible = 0; expr >= 0 && i < Columns.size(); ++i) {
        visible += Columns.at(i).Visible ? 1 : 0;
        if (Columns.at(i).Visible && Columns.at(i).Follows) {
            followers = visible;
            break;
        }
    }
    return FitColumnWidths(columns, expr, BookExprMinWidth, steps, int(inside), Available, followers);
}

TQsBookColumnFit::TQsBookColumnFit(TCorvexGrid &Grid, TBookFitFields Fields, std::function<void()> Fitted,
                                   QSplitter *Splitter)
    : QObject(&Grid)
    , FGrid(Grid)
    , FFields(std::move(Fields))
    , FFitted(std::move(Fitted))
{
    // In a narrow window the pane beside the book gives up width first.
    if (Splitter)
        FPane = new TQsPaneFit(*Splitter, BookPanePercent, BookPaneMinWidth, BookPaneWidth);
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

void TQsBookColumnFit::Restore()
{
    TCorvexGridColumns *columns = FGrid.Columns();
    if (FActive && columns->Count() == FBase.size())
        for (int i = 0; i < columns->Count(); ++i)
            if (columns->GetColumn(i)->StoredWidth() != FBase.at(i))
                columns->GetColumn(i)->SetWidth(FBase.at(i));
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
    if (FPane)
        FPane->Fit();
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
                              FFields.GiveWay.contains(field), 0, field == FFields.Follow};
        for (const auto &[name, least] : FFields.LastGiveWay)
            if (name == field)
                fit.last().LastLeast = least;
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
