#include "unLibraryGrid.h"

#include "unLibraryDataSet.h"
#include "unQsColumnFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

TLibraryGrid::TLibraryGrid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // A width the user drags is the user's: the grid no longer fits the columns itself.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Section, int, int) {
        if (!FFitting && FDataSet && Section < FDataSet->DisplayFields().size())
            FUserSized = true;
    });
}

void TLibraryGrid::SetDataSet(TLibraryDataSet *DataSet)
{
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = DataSet;
    setModel(DataSet);
    if (!DataSet)
        return;
    connect(DataSet, &TLibraryDataSet::CurrentRowChanged, this, &TLibraryGrid::FollowDataSet);
    connect(DataSet, &QAbstractItemModel::modelReset, this, &TLibraryGrid::ApplyColumnWidths);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { FollowGrid(current); });
    ApplyColumnWidths();
    FollowDataSet(DataSet->RecNo());
}

void TLibraryGrid::ApplyColumnWidths()
{
    if (!FDataSet)
        return;
    const auto &fields = FDataSet->DisplayFields();
    bool stretched = false;
    for (int i = 0; i < fields.size(); ++i) {
        horizontalHeader()->setSectionResizeMode(i, QHeaderView::Interactive);
        stretched = stretched || (!FStretchField.isEmpty() && fields.at(i).FieldName == FStretchField);
    }
    // The names take the width the others leave (FitColumns); without them, the last column.
    horizontalHeader()->setStretchLastSection(!stretched);
    FUserSized = false;
    FitColumns();
}

void TLibraryGrid::FitColumns()
{
    if (!FDataSet || FUserSized)
        return;
    const auto &fields = FDataSet->DisplayFields();
    QList<TFitColumn> columns;
    int names = -1;
    for (int i = 0; i < fields.size(); ++i) {
        columns << TFitColumn{fields.at(i).Width, !isColumnHidden(i)};
        if (fields.at(i).FieldName == FStretchField)
            names = i;
    }
    FFitting = true;
    if (names < 0) {
        for (int i = 0; i < fields.size(); ++i)
            setColumnWidth(i, fields.at(i).Width);
        FFitting = false;
        return;
    }
    // The names take the width the others leave; in a narrow grid the units, then the
    // codes give up width, so that the names in sight show whole and keep at least half
    // the grid; never below what their title and the texts in sight need, since a cut code
    // is worse than a cut name.
    QList<TFitGiveWay> steps;
    int least = 0;
    for (int i = int(fields.size()) - 1; i >= 0; --i)
        if (i != names && columns.at(i).Visible) {
            const int need = std::min(fields.at(i).Width,
                                      std::max(horizontalHeader()->sectionSizeHint(i), sizeHintForColumn(i)));
            steps << TFitGiveWay{i, need};
            least += need;
        }
    const int room = viewport()->width();
    const int wanted = std::max(room / 2, sizeHintForColumn(names));
    const QList<int> widths =
        FitColumnWidths(columns, names, std::clamp(wanted, 1, std::max(1, room - least)), steps, int(steps.size()), room);
    for (int i = 0; i < fields.size(); ++i)
        if (columns.at(i).Visible)
            setColumnWidth(i, std::max(1, widths.at(i)));
    FFitting = false;
}

void TLibraryGrid::resizeEvent(QResizeEvent *Event)
{
    QTableView::resizeEvent(Event);
    FitColumns();
}

bool TLibraryGrid::viewportEvent(QEvent *Event)
{
    // A scroll bar that comes or goes changes the room without resizing the grid.
    if (Event->type() == QEvent::Resize)
        FitColumns();
    return QTableView::viewportEvent(Event);
}

void TLibraryGrid::SetStretchField(const QString &FieldName)
{
    FStretchField = FieldName;
    ApplyColumnWidths();
}

void TLibraryGrid::FollowDataSet(int Row)
{
    if (FSyncing || !FDataSet || FDataSet->ControlsDisabled())
        return;
    FSyncing = true;
    if (Row < 0 || Row >= FDataSet->rowCount()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = FDataSet->index(Row, std::max(column, 0));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    FSyncing = false;
}

void TLibraryGrid::FollowGrid(const QModelIndex &Current)
{
    if (FSyncing || !FDataSet || !Current.isValid())
        return;
    FSyncing = true;
    FDataSet->SetRecNo(Current.row());
    FSyncing = false;
}
