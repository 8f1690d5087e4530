#pragma once

// The read-only grid over a library data set: its display fields as columns with their
// widths, whole rows selected, and the grid's current row kept equal to the data set's.

#include <QTableView>

class TLibraryDataSet;

class TLibraryGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TLibraryGrid(QWidget *parent = nullptr);

    void SetDataSet(TLibraryDataSet *DataSet);
    TLibraryDataSet *DataSet() const { return FDataSet; }
    // Applies the widths of the data set's display fields.
    void ApplyColumnWidths();
    // The display field that takes the width left over (the names are the long texts);
    // the last column does when none is set. A width the user drags ends the fitting until
    // the grid shows other rows.
    void SetStretchField(const QString &FieldName);

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool viewportEvent(QEvent *Event) override;

private:
    void FitColumns();
    void FollowDataSet(int Row);
    void FollowGrid(const QModelIndex &Current);

    TLibraryDataSet *FDataSet = nullptr;
    QString FStretchField;
    bool FSyncing = false;
    bool FFitting = false;
    bool FUserSized = false;
};
