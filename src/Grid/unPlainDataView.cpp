#include "unPlainDataView.h"

#include "unQsItemCreator.h"

#include <algorithm>

int TPlainDataView::Rebuild()
{
    TObject *data = GetDataObject();
    auto *list = dynamic_cast<IList *>(data);
    if (!list) {
        Clear();
        return -1;
    }
    std::vector<TObject *> rows;
    try {
        const int count = list->Count();
        rows.reserve(size_t(std::max(count, 0)) + 1);
        for (int i = 0; i < count; ++i) {
            TObject *item = list->GetItem(i);
            if (AcceptRow(item))
                rows.push_back(item);
        }
        // A list without a creator object offers no creator row: a null row would show as
        // a blank line that nothing can be typed into.
        if (FShowCreatorRow)
            if (auto *support = dynamic_cast<ICreatorSupport *>(data)) {
                TObject *creator = support->GetCreator();
                if (AcceptRow(creator))
                    rows.push_back(creator);
            }
    } catch (...) {
        Clear();
        return -1;
    }
    AssignRows(std::move(rows));
    return 0;
}
