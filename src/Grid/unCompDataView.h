#pragma once

#include "unBaseDataView.h"

// The rows of a tree, in pre-order: the data object first, each node followed by its
// children in list order with their subtrees, and a node's creator row after all of its
// descendants. Nothing below a shown node that is collapsed is listed; a node that the
// row filter refuses is not shown but is always walked through, so its children and its
// creator row can still appear.
class TCompDataView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    TCompDataView() = default;

    // 0; -1 and no rows without a data object. An exception of the tree or the filter
    // reaches the caller and leaves the previous rows as they were.
    int Rebuild() override;
};
