#include "unLibraryGrid.h"

#include "unLibraryDataSet.h"

#include <QHeaderView>
#include <QItemSelectionModel>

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
        const bool stretch = !FStretchField.isEmpty() && fields.at(i).FieldName == FStretchField;
        horizontalHeader()->setSectionResizeMode(i, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        stretched = stretched || stretch;
        setColumnWidth(i, fields.at(i).Width);
    }
    horizontalHeader()->setStretchLastSection(!stretched);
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
