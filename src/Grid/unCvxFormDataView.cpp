/*
 * Rebuilds a view of one row, dropping old rows when no object is set.
 */
#include "unCvxFormDataView.h"

int TCvxFormDataView::Rebuild()
{
    TObject *data = GetDataObject();
    if (!data) {
        Clear();
        return -1;
    }
    AssignRows({data});
    return 0;
}
