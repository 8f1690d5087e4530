#pragma once

#include "unBaseDataView.h"

// The data view of a form panel: one business object shown in bound edits and memos.
// Its only row is the data object itself.
class TCvxFormDataView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    TCvxFormDataView() = default;

    // 0 with the data object as the one row; -1 and no row without a data object.
    int Rebuild() override;
};
