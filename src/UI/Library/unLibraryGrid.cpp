#include "unLibraryGrid.h"

#include "unLibraryDataSet.h"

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
        if (!FFitting && FDataSet && Section < FDataSet->DisplayFields().size()
            && FDataSet->DisplayFields().at(Section).FieldName != FStretchField)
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
        const bool stretch = !FStretchField.isEmpty() && fields.at(i).FieldName == FStretchField;
        horizontalHeader()->setSectionResizeMode(i, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
        stretched = stretched || stretch;
    }
    horizontalHeader()->setStretchLastSection(!stretched);
    FUserSized = false;
    FitColumns();
}

void TLibraryGrid::FitColumns()
{
    if (!FDataSet || FUserSized)
        return;
    const auto &fields = FDataSet->DisplayFields();
    int fixed = 0;
    bool stretched = false;
    for (const auto &field : fields)
        if (field.FieldName == FStretchField)
            stretched = true;
        else
            fixed += field.Width;
    // In a narrow panel the fixed columns (codes, units) give up width, so that the
    // stretched column (the names) keeps half the grid; never below what their title and
    // the texts in sight need, since a cut code is worse than a cut name.
    const int room = viewport()->width();
    const double scale = !stretched || fixed <= 0 || room <= 0 || room - fixed >= room / 2 ? 1.0 : double(room / 2) / fixed;
    FFitting = true;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).FieldName == FStretchField)
            continue;
        const int least = std::max(horizontalHeader()->sectionSizeHint(i), sizeHintForColumn(i));
        setColumnWidth(i, std::max(std::min(least, fields.at(i).Width), int(fields.at(i).Width * scale)));
    }
    FFitting = false;
}

void TLibraryGrid::resizeEvent(QResizeEvent *Event)
{
    QTableView::resizeEvent(Event);
    FitColumns();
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
