#pragma once

#include "unBaseDataView.h"

// The rows of a list: the IList children of the data object that the row filter accepts,
// then, with ShowCreatorRow, the list's creator row (the placeholder into which a new item
// is typed) as the last row. The data object itself is never a row.
class TPlainDataView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool ShowCreatorRow READ GetShowCreatorRow WRITE SetShowCreatorRow)

public:
    TPlainDataView() = default;

    bool GetShowCreatorRow() const { return FShowCreatorRow; }
    void SetShowCreatorRow(bool Value) { FShowCreatorRow = Value; }

    // 0; -1 and no rows without a data object, for one without IList, or when the list,
    // the filter or the creator raised.
    int Rebuild() override;

private:
    bool FShowCreatorRow = false;
};
