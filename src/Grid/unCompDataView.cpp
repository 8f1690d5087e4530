/*
 * Flattens the tree under the data object into a row list with an explicit stack instead of
 * recursion, then hands the finished list to AssignRows.
 */
#include "unCompDataView.h"

#include "unQsItemCreator.h"

#include <vector>

int TCompDataView::Rebuild()
{
    TObject *data = GetDataObject();
    if (!data) {
        Clear();
        return -1;
    }
    std::vector<TObject *> rows;
    std::vector<TObject *> stack{data};
    while (!stack.empty()) {
        TObject *obj = stack.back();
        stack.pop_back();
        const bool accepted = AcceptRow(obj);
        if (accepted)
            rows.push_back(obj);
        auto *node = dynamic_cast<IBaseItem *>(obj);
        if (!node || (accepted && !node->GetExpanded()))
            continue;
        // Pushed before the children, so popped after the whole subtree.
        if (auto *support = dynamic_cast<ICreatorSupport *>(obj))
            stack.push_back(support->GetCreator());
        // Pushed last to first because the stack reverses the order: with children A and B, A is
        // popped first, then A's whole subtree, then B.
        if (auto *list = dynamic_cast<IList *>(obj))
            for (int i = list->Count() - 1; i >= 0; --i)
                stack.push_back(list->GetItem(i));
    }
    AssignRows(std::move(rows));
    return 0;
}
