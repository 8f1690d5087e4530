#pragma once

// The navigator's "增加", "插入" and "替换" (a pop-up command or a double click) on the
// active project window: the row under the calculation book's cursor decides the
// sub-section and the place, the new item is made from the navigator's row, and the cursor
// goes to the row of the item that was put in (by identity: an equal item elsewhere in the
// book does not take it).

#include "fmPrjSelQuotaListing.h"
#include "unQsProjectCommands.h"

class TObject;
class TfrmProject;
class TQsSubItem;

// What a row object of the calculation book stands for: a line of a list or quota item or
// of a sub-spec, or one of the two blank rows (for the sub-spec blank row, its sub item).
TQsCurrentRow CurrentRowOfObject(TObject *RowObject);

// The row object under the calculation book's cursor, the book brought to the front first;
// null without a window or a current row.
TObject *GetCurrentRowObject(TfrmProject *Window);

// The first grid row of the calculation book that shows Item itself; -1 when none does.
int GridRowOfItem(TfrmProject *Window, const TQsSubItem *Item);

// Runs the command with the navigator's current row of Source. Without a current row in the
// book: "请选择子目行或是子目空白行后进行操作！"; a library row without a name: "名称为空，添加子
// 目失败！"; a grid without a row does nothing. Answers the item the cursor went to, or null
// when nothing changed.
TQsSubItem *PutNavigatorItem(TfrmProject *Window, TfrmPrjSelQuotaListing &Navigator, TLibraryItemCommand Command,
                             TLibraryGridSource Source, bool FromDoubleClick);

// "套清单定额": a navigator of its own, shown modally over Window and freed when closed; its
// commands put items into Window's book as the docked navigator's do.
void ShowNavigatorDialog(TfrmProject *Window);
