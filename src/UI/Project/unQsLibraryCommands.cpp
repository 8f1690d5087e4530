/*
 * Puts rows picked in the library navigator into the calculation book of a project window, and
 * finds which book row a command refers to. A command reads the object under the grid cursor,
 * classifies it as a TQsCurrentRow, makes an item from the navigator's row and hands both to
 * PutLibraryItem; then the grid is refreshed and searched for the placed item. ShowNavigatorDialog
 * wires a modal navigator to the same PutNavigatorItem path.
 */
#include "unQsLibraryCommands.h"

#include "fmProject.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookRowItem.h"
#include "unQsLibraryItems.h"

#include "unCorvexDataProvider.h"
#include "unMessageService.h"
#include "unQsItemCreator.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSpec.h"

#include <QDialog>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString SNoRow = QStringLiteral("请选择子目行或是子目空白行后进行操作！");
const QString SNoName = QStringLiteral("名称为空，添加子目失败！");

// Grid rows and provider rows are numbered differently, so the index is converted and then checked
// against the provider's row count; a missing grid or provider, or a row outside the data, gives
// null.
TObject *RowObjectAt(TfrmProject *Window, int GridRow)
{
    TCorvexGrid *grid = Window->cvgCalcBook;
    ICorvexDataProvider *provider = grid ? grid->DataProvider() : nullptr;
    const int dataRow = grid ? grid->RowToDataRow(GridRow) : -1;
    return provider && dataRow >= 0 && dataRow < provider->GetRowCount() ? provider->GetRowDataObj(dataRow) : nullptr;
}

} // namespace

// The kind stays None, with no item, for null, for a book row without a sub item and for a creator
// of another class; LibraryTargetOf then finds no section.
TQsCurrentRow CurrentRowOfObject(TObject *RowObject)
{
    TQsCurrentRow row;
    if (auto *bookRow = dynamic_cast<TQsCalcExprBookRowItem *>(RowObject)) {
        if (TQsSubItem *item = bookRow->GetSubItem()) {
            // A sub-spec is held through a TQsSubItem pointer too, so its dynamic type has to tell
            // the two kinds apart.
            row.Kind = dynamic_cast<TQsSubSpec *>(item) ? TQsRowKind::SubSpec : TQsRowKind::SubItem;
            row.Item = item;
        }
    } else if (auto *creator = dynamic_cast<TQsItemCreator *>(RowObject)) {
        const TQsItemClass itemClass = creator->GetItemClass();
        if (itemClass == TQsItemClass::Of<TQsSubSpec>()) {
            row.Kind = TQsRowKind::SubSpecCreator;
            row.Item = dynamic_cast<TQsSubItem *>(creator->GetOwner());
        } else if (itemClass == TQsItemClass::Of<TQsSubItem>()) {
            // Item stays null here; LibraryTargetOf takes the section of this blank row from the
            // shown sub-section instead.
            row.Kind = TQsRowKind::SubItemCreator;
        }
    }
    return row;
}

TObject *GetCurrentRowObject(TfrmProject *Window)
{
    if (!Window || !Window->cvgCalcBook)
        return nullptr;
    // The commands work on the calculation book even when another page shows.
    if (Window->pgProject && Window->pgProject->currentIndex() != 0)
        Window->pgProject->setCurrentIndex(0);
    return RowObjectAt(Window, Window->cvgCalcBook->Row());
}

int GridRowOfItem(TfrmProject *Window, const TQsSubItem *Item)
{
    if (!Window || !Window->cvgCalcBook || !Item)
        return -1;
    TCorvexGrid *grid = Window->cvgCalcBook;
    for (int gridRow = grid->TitleRows(); gridRow < grid->RowCount(); ++gridRow) {
        const auto *bookRow = dynamic_cast<const TQsCalcExprBookRowItem *>(RowObjectAt(Window, gridRow));
        if (bookRow && bookRow->GetSubItem() == Item)
            return gridRow;
    }
    return -1;
}

TQsSubItem *PutNavigatorItem(TfrmProject *Window, TfrmPrjSelQuotaListing &Navigator, TLibraryItemCommand Command,
                             TLibraryGridSource Source, bool FromDoubleClick)
{
    TObject *rowObject = GetCurrentRowObject(Window);
    if (!rowObject) {
        ShowInformation(SNoRow);
        return nullptr;
    }
    Window->cvgCalcBook->SetEditorMode(false);
    TLibraryRow libraryRow;
    if (!Navigator.CurrentLibraryRow(Source, libraryRow))
        return nullptr;
    std::unique_ptr<TQsSubItem> item = NewSubItemFromLibrary(libraryRow, Navigator.GetLibraryYear());
    if (!item) {
        ShowInformation(SNoName);
        return nullptr;
    }
    // The characteristics a list item offers come from the library (nothing for a quota).
    if (Source == TLibraryGridSource::Items)
        item->LoadCharactorsFromDB();
    if (FromDoubleClick)
        MarkMeasureItem(item.get(), [&Navigator](const QString &code) { return Navigator.ListTypeName(code); });

    const TQsCurrentRow row = CurrentRowOfObject(rowObject);
    // Read before PutLibraryItem, because a replace writes the new kind into this same object and
    // the tree must still be rebuilt when a list item turns into a quota.
    const bool wasListing = row.Item && row.Item->IsListing();
    // Ownership moves into the call; from here the item is reached through the returned pointer,
    // which for a replace is the old item and not the new one.
    TQsSubItem *placed = PutLibraryItem(Command, std::move(item), row, Window->ShownSubSection());
    if (!placed)
        return nullptr;
    if (TQsProject *project = Window->GetProject())
        project->SetModified(true);
    // A replaced item has rows to make again; a new one needs the rows of the sub-section.
    Window->RefreshCalcBook(placed == row.Item ? placed : nullptr);
    // The tree lists the list items: a new one, or one a quota replaced.
    if (wasListing || placed->IsListing())
        Window->RebuildSectionTree();
    // Looked up only after the refresh, since an inserted item shifts the rows below it; with -1
    // the cursor is left alone.
    const int gridRow = GridRowOfItem(Window, placed);
    if (gridRow >= 0)
        Window->cvgCalcBook->SetRow(gridRow);
    return placed;
}

void ShowNavigatorDialog(TfrmProject *Window)
{
    if (!Window)
        return;
    QDialog dialog(Window);
    dialog.setObjectName(QStringLiteral("dlgSelQuotaListing"));
    dialog.setWindowTitle(QStringLiteral("选择清单定额"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new TfrmPrjSelQuotaListing(&dialog);
    layout->addWidget(navigator);
    navigator->OnGetActiveProject = [Window] { return Window->GetProject(); };
    navigator->OnPutLibraryItem = [Window, navigator](TLibraryItemCommand Command, TLibraryGridSource Source,
                                                      bool FromDoubleClick) {
        PutNavigatorItem(Window, *navigator, Command, Source, FromDoubleClick);
    };
    // Characters three and four of the survey's year are passed on, so "2013" gives "13"; without
    // a project or survey no year is set here.
    if (TQsProject *project = Window->GetProject())
        if (const TQsPrjSurvey *survey = project->GetPrjSurvey())
            navigator->SetLibraryYear(survey->GetQDDEYear().mid(2, 2));
    navigator->OpenLibrary();
    const QString pattern = Window->GetCostPattern();
    // Two yes-or-no answers are compared: the navigator is realigned only when its specialty names
    // hold 清单 and the cost pattern is not 清单, or the other way round.
    if (navigator->SpecialtyNames().contains(QStringLiteral("清单")) != (pattern == u"清单"))
        navigator->AlignWithCostPattern(pattern);
    // Room for the catalogue, the items and the quota guide side by side.
    if (const QWidget *top = Window->window())
        dialog.resize(qMin(top->width(), 1100), qMin(top->height(), 640));
    dialog.exec();
}
