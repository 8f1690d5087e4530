// The item commands of the calculation book. They read the rows through the book's provider
// (whatever view the window binds to it) and change the model; the rows are built again
// from the items afterwards, so nothing here keeps a row.

#include "unQsProjectWiring.h"

#include "fmCalcAndNote.h"
#include "fmDeleteQDDE.h"
#include "fmHideGridCol.h"
#include "fmPreview.h"
#include "fmPrjSelQuotaListing.h"
#include "fmProject.h"
#include "unQsLibraryCommands.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsCalcExprBookRowItem.h"
#include "unQsProjectActions.h"
#include "unQsProjectExports.h"

#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unQsCalcBookBinding.h"
#include "unQsCalcBookGrid.h"
#include "unQsLiveEntryPath.h"
#include "unQsMessageBox.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unMainServicesIntf.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unPlatformPaths.h"
#include "unQsClipBoard.h"
#include "unQsDocument.h"
#include "unQsError.h"
#include "unQsItemCreator.h"
#include "unQsLibraryLookup.h"
#include "unQsProject.h"
#include "unQsStbFile.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>

#include <memory>

namespace {

bool IsSpec(const TQsSubItem *Item)
{
    return dynamic_cast<const TQsSubSpec *>(Item) != nullptr;
}

TQsSubItem *OwnerItem(const TQsSubItem *Spec)
{
    return Spec ? dynamic_cast<TQsSubItem *>(Spec->GetOwner()) : nullptr;
}

// The item a row object stands for, or the creator it is.
TQsSubItem *ItemOfRowObject(TObject *Object)
{
    auto *row = dynamic_cast<TQsCalcExprBookRowItem *>(Object);
    return row ? row->GetSubItem() : nullptr;
}

TQsCurrentRow RowOfObject(TObject *Object)
{
    TQsCurrentRow row;
    if (auto *creator = dynamic_cast<TQsItemCreator *>(Object)) {
        if (creator->GetItemClass().ClassName() == u"TQsSubSpec") {
            row.Kind = TQsRowKind::SubSpecCreator;
            row.Item = dynamic_cast<TQsSubItem *>(creator->GetOwner());
        } else {
            row.Kind = TQsRowKind::SubItemCreator;
        }
        return row;
    }
    if (TQsSubItem *item = ItemOfRowObject(Object)) {
        row.Kind = IsSpec(item) ? TQsRowKind::SubSpec : TQsRowKind::SubItem;
        row.Item = item;
    }
    return row;
}

// What the clipboard's last paste made, in order.
QList<TQsSubItem *> PastedRows(const TQsClipBoard &Clip)
{
    QList<TQsSubItem *> rows;
    rows.reserve(Clip.PastedCount());
    for (int i = 0; i < Clip.PastedCount(); ++i)
        if (auto *row = dynamic_cast<TQsSubItem *>(Clip.PastedItem(i)))
            rows.append(row);
    return rows;
}

// Whether the clipboard's copies hold a bill row.
bool ClipHoldsBillRow(const TQsClipBoard &Clip)
{
    for (int i = 0; i < Clip.CopyCount(); ++i)
        if (const auto *item = dynamic_cast<const TQsSubItem *>(Clip.CopyItem(i)); item && item->IsListing())
            return true;
    return false;
}

// The next free serial of a bill row's list number in its sub-section.
QString NextSerialOf(TQsSubItem *Item)
{
    TQsSubSection *section = Item->GetSubSection();
    return section ? section->NextListingSerial(Item) : QStringLiteral("001");
}

// A bill row's code: the list number and its serial, in the code and in the reference text.
void SetListingCode(TQsSubItem *Item, const QString &ListNo, const QString &Serial)
{
    Item->SetCompCode(Serial);
    Item->SetQuota(ListNo + Serial + u'|' + Item->GetQuotaTail());
    Item->SetItemCode(ListNo + Serial);
}

// A code of the bill code's form that the library lacks makes a bill row of the user's own,
// which the tender's bill list then holds as the bills of the library: nine digits take the
// next serial of the sub-section, twelve keep the three typed. False for any other code.
bool TakeOwnBillCode(TQsSubItem *Item, const QString &Code)
{
    if (!IsBillCodeForm(Code))
        return false;
    Item->SetImpTypeValue(itListing);
    Item->SetQuotaSpec(ListingSpecialty.toString());
    const QString listNo = Code.left(9);
    // The serials are counted by list number, which the code gives.
    Item->SetItemCode(listNo + Item->GetCompCode());
    SetListingCode(Item, listNo, Code.size() == 12 ? Code.mid(9) : NextSerialOf(Item));
    return true;
}

// The item of the current row itself: none on a blank row.
TQsSubItem *OwnItem(const TQsCurrentRow &Row)
{
    return Row.Kind == TQsRowKind::SubItem || Row.Kind == TQsRowKind::SubSpec ? Row.Item : nullptr;
}

// A copy or cut of items puts a mark of its own on the system clipboard beside the text;
// the mark of the last one is kept, and while the clipboard shows it nobody has copied
// anything since. A process of its own, and a count, tell one copy from every other.
const QString BookItemsFormat = QStringLiteral("application/x-qs-calcbook-items");

QByteArray &LastBookItemsMark()
{
    static QByteArray mark;
    return mark;
}

void PutBookItemsOnClipboard(const QString &Text)
{
    static quint64 copies = 0;
    LastBookItemsMark() = QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(++copies);
    auto *data = new QMimeData;
    if (!Text.isEmpty())
        data->setText(Text);
    data->setData(BookItemsFormat, LastBookItemsMark());
    QGuiApplication::clipboard()->setMimeData(data);
}

bool ClipboardHoldsBookItems()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && !LastBookItemsMark().isEmpty() && data->data(BookItemsFormat) == LastBookItemsMark();
}

// What the book says when the clipboard holds something else than its own items.
QString CannotPasteMessage()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QString text = data && data->hasText() ? data->text() : QString();
    // The start of it, on one line, so that the user knows it again.
    constexpr int Shown = 20;
    QString start = text.left(Shown);
    for (QChar &ch : start)
        if (ch.category() == QChar::Other_Control)
            ch = u' ';
    start = start.simplified();
    if (start.isEmpty())
        return QStringLiteral("剪贴板里没有计算书复制的子目，不能粘贴。");
    if (text.size() > Shown)
        start += u'…';
    return QStringLiteral("剪贴板里是其他程序复制的内容“%1”，不是计算书复制的子目，不能粘贴为子目。"
                          "要把文字粘贴到单元格里，请先进入单元格编辑。")
        .arg(start);
}

} // namespace

// ---- The rows -----------------------------------------------------------------------------------

TQsCurrentRow TQsProjectWiring::CurrentRow() const
{
    TCorvexGrid *grid = W->cvgCalcBook;
    const int dataRow = grid->RowToDataRow(grid->Row());
    if (dataRow < 0 || dataRow >= W->cdpCalcBook->GetRowCount())
        return {};
    return RowOfObject(W->cdpCalcBook->GetRowDataObj(dataRow));
}

QList<TQsSubItem *> TQsProjectWiring::RowItems() const
{
    // The book's own view answers from its row lists; a sub-section of 100,000 items has
    // several times as many rows.
    ICorvexDataView *view = nullptr;
    W->cdpCalcBook->GetDataView(view);
    if (view == W->CalcBookView())
        return W->CalcBookView()->ShownItems();
    QList<TQsSubItem *> items;
    const int count = W->cdpCalcBook->GetRowCount();
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(ItemOfRowObject(W->cdpCalcBook->GetRowDataObj(i)));
    return items;
}

QList<TQsSubItem *> TQsProjectWiring::TickedRowItems() const
{
    // Most often nothing is ticked. The book's sub-section and the sub-specs of its expanded
    // items hold every item the book shows, so one pass over them, reading each item once,
    // tells that before the display rows are gone through.
    ICorvexDataView *view = nullptr;
    W->cdpCalcBook->GetDataView(view);
    if (view == W->CalcBookView())
        if (const auto *section = dynamic_cast<const TQsSubSection *>(W->CalcBookView()->GetDataObject())) {
            bool any = false;
            for (int i = 0; !any && i < section->Count(); ++i) {
                const TQsSubItem *row = section->Row(i);
                any = row->GetSelected();
                for (int k = 0; !any && row->GetExpanded() && k < row->Count(); ++k)
                    any = row->SubSpec(k)->GetSelected();
            }
            if (!any)
                return {};
        }
    return Ticked(RowItems());
}

void TQsProjectWiring::EndBookEditing()
{
    if (W->cvgCalcBook->EditorMode())
        W->cvgCalcBook->SetEditorMode(false);
}

void TQsProjectWiring::RefreshBook(TQsSubItem *Item)
{
    // The commands change which items the sub-section holds, not what the others show:
    // only the rows of the items that came, went or moved are made again.
    if (W->ShownSubSection())
        W->CalcBookView()->RefreshStructure();
    if (Item)
        SetCurrentRowOf(Item);
    else
        ClampCurrentRow();
    W->cvgCalcBook->update();
}

void TQsProjectWiring::SetCurrentRowOf(TQsSubItem *Item)
{
    if (const int row = Item ? W->CalcBookView()->FirstRowIndex(Item) : -1; row >= 0 && row < W->cdpCalcBook->GetRowCount()) {
        W->cvgCalcBook->SetRow(W->cvgCalcBook->DataRowToRow(row));
        return;
    }
    ClampCurrentRow();
}

void TQsProjectWiring::ClampCurrentRow()
{
    TCorvexGrid *grid = W->cvgCalcBook;
    const int last = grid->RowCount() - 1;
    if (last >= grid->FixedRows() && grid->Row() > last)
        grid->SetRow(last);
}

void TQsProjectWiring::AfterItemChange(TQsSubItem *Current, TQsSubSection *Changed)
{
    TQsProject *project = Project();
    project->Calculate();
    project->SetModified(true);
    RefreshBook(Current);
    AfterSectionItemsChanged(Changed ? Changed : W->ShownSubSection());
}

void TQsProjectWiring::AfterSectionItemsChanged(TQsSubSection *Section)
{
    // Only the sub-section's own nodes can have changed.
    if (Section)
        RefreshSectionNodes(Section);
    else
        W->RebuildSectionTree();
    BindViews(W->ShownSubSection());
}

// ---- Pop-up -------------------------------------------------------------------------------------

void TQsProjectWiring::PrepareItemMenu()
{
    TQsItemMenuInput in;
    in.HasShownSection = W->ShownSubSection() != nullptr;
    in.Current = CurrentRow().Kind;
    for (const TQsSubItem *item : TickedRowItems()) {
        in.AnyTicked = true;
        if (!IsSpec(item))
            in.SubItemTicked = true;
    }
    in.SubItemClip = SubItemClipBoard && !SubItemClipBoard->IsEmpty();
    in.SubSpecClip = SubSpecClipBoard && !SubSpecClipBoard->IsEmpty();
    FActions->ApplyItemMenu(ItemMenuRules(in));
    const TCorvexColumn *listingCode = FindColumnByFieldName(*W->cvgCalcBook->Columns(), QStringLiteral("ListingCode"));
    for (const auto &[name, on] : {std::pair{"actShowOrHideNotation", ShowNotationRows},
                                   std::pair{"actShowOrHideCreator", ShowCreatorRows},
                                   std::pair{"acShowOrHideListingCode", listingCode && listingCode->Visible()}})
        Action(QString::fromLatin1(name))->setChecked(on);
}

bool TQsProjectWiring::CanPasteItems() const
{
    if (!W->ShownSubSection() || !W->cvgCalcBook->PasteStates)
        return false;
    const TPasteStates states = W->cvgCalcBook->PasteStates();
    return states.PasteSubItem || states.PasteSubSpec;
}

bool TQsProjectWiring::CanInsertNote() const
{
    TCorvexGrid *grid = W->cvgCalcBook;
    const int dataRow = grid->RowToDataRow(grid->Row());
    return W->pgProject->currentWidget() == W->cvgCalcBook && W->cvgCalcBook->CurrentField() == u"ExprNotain"
           && W->cvgCalcBook->EditorMode() && dataRow >= 0 && dataRow < W->cdpCalcBook->GetRowCount()
           && dynamic_cast<TQsCalcExprBookRowItem *>(W->cdpCalcBook->GetRowDataObj(dataRow));
}

bool TQsProjectWiring::IsQuotaRowSelected() const
{
    // The first line of a quota item on the book's page (the line that shows its code).
    if (W->pgProject->currentWidget() != W->cvgCalcBook)
        return false;
    TQsSubItem *item = OwnItem(CurrentRow());
    if (!item || item->GetImpType() != ImpTypeQuota)
        return false;
    QString code;
    W->cdpCalcBook->GetText(W->cvgCalcBook->RowToDataRow(W->cvgCalcBook->Row()), QStringLiteral("ItemCode"), code);
    return !code.isEmpty();
}

// ---- New items ------------------------------------------------------------------------------------

void TQsProjectWiring::NewItem(bool Spec, bool Insert)
{
    TQsSubSection *shown = W->ShownSubSection();
    if (!shown)
        return;
    const TQsCurrentRow row = CurrentRow();
    TQsPlace place;
    if (!Spec)
        place = Insert ? InsertSubItemPlace(row, shown) : TQsPlace{shown, nullptr, -1};
    else if (Insert)
        place = InsertSubSpecPlace(row);
    else
        place = TQsPlace{SubSpecTarget(row), nullptr, -1};
    auto *owner = dynamic_cast<IList *>(place.Owner);
    if (!owner)
        return;
    if (!(Spec && !Insert))
        EndBookEditing();

    QString caption, prompt, code;
    if (Spec) {
        caption = Insert ? QStringLiteral("插入子规格") : QStringLiteral("增加子规格");
        prompt = Insert ? QStringLiteral("输入定额编号/项目名称：") : QStringLiteral("请输入定额编号/项目名称：");
        code = QStringLiteral("未命名子规格");
    } else {
        caption = Insert ? QStringLiteral("插入子目") : QStringLiteral("增加子目");
        prompt = Insert ? QStringLiteral("输入清单/定额编号：") : QStringLiteral("请输入清单/定额编号：");
        code = QStringLiteral("未命名子目");
    }
    if (!AskCode || !AskCode(caption, prompt, code))
        return;   // nothing was made yet, so nothing is left over

    std::unique_ptr<TQsSubItem> item(Spec ? new TQsSubSpec() : new TQsSubItem());
    item->SetOwner(place.Owner);
    if ((!LookupCode || !LookupCode(code, item.get())) && (Spec || !TakeOwnBillCode(item.get(), code))) {
        item->SetQuota(code);
        item->SetItemName(code);
    }
    TQsSubItem *made = item.get();
    // What the code made decides where it may go: a bill row never between a bill row and
    // its quota rows.
    if (!Spec && Insert)
        place = InsertSubItemPlace(row, shown, made->IsListing());
    if (place.Index < 0 || place.Index >= owner->Count())
        owner->Add(item.release());
    else
        owner->Insert(place.Index, item.release());
    if (auto *target = dynamic_cast<TQsSubItem *>(place.Owner))
        target->NotifyChange(target, ndDown);
    AfterItemChange(made);
}

void TQsProjectWiring::AddSubItem()
{
    NewItem(false, false);
}

void TQsProjectWiring::InsertSubItem()
{
    NewItem(false, true);
}

void TQsProjectWiring::AddSubSpec()
{
    NewItem(true, false);
}

void TQsProjectWiring::InsertSubSpec()
{
    NewItem(true, true);
}

// ---- Delete, copy, cut, paste ---------------------------------------------------------------------

void TQsProjectWiring::DeleteItems()
{
    if (!W->ShownSubSection())
        return;
    const QList<TQsSubItem *> items = ItemsToDelete(TickedRowItems(), OwnItem(CurrentRow()));
    EndBookEditing();
    if (items.isEmpty())
        return;
    // The rows that read a symbol of the items could not calculate without them: they are
    // named in the question, whose answer is then No unless the user says otherwise.
    QStringList used;
    for (const QString &symbol : SymbolsDefinedBy(items))
        if (!SymbolUsers(Project(), {symbol}, items).isEmpty())
            used << symbol;
    const QList<TQsSubItem *> users = SymbolUsers(Project(), used, items);
    const QString question = users.isEmpty() ? QStringLiteral("是否要删除子目/子规格！") : DeleteWithUsersQuestion(used, users);
    if (!ConfirmYesNo(question, users.isEmpty(), TMsgKind::Information))
        return;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        TQsSubItem *item = *it;
        if (IsSpec(item)) {
            TQsSubItem *owner = OwnerItem(item);
            owner->Remove(item);
            owner->NotifyChange(owner, ndDown);
        } else if (auto *section = dynamic_cast<TQsSubSection *>(item->GetOwner())) {
            section->Remove(item);
        }
    }
    AfterItemChange(nullptr);
}

void TQsProjectWiring::DeleteSameKindItems()
{
    TQsSubSection *section = W->ShownSubSection();
    TQsProject *project = Project();
    if (!section && project && project->GetSections() && project->GetSections()->Count() > 0)
        section = project->GetSections()->Section(0);
    if (!section)
        return;
    const QList<TQsSubItem *> items = ItemsForSameKind(TickedRowItems(), OwnItem(CurrentRow()));
    EndBookEditing();
    TFrmDeleteQDDE dialog(W);
    dialog.Prepare(items, section);
    dialog.OnLocateItem = [this](TQsSubItem *Item, QTreeWidgetItem *) { SetCurrentRowOf(Item); };
    // The rows of deleted items go before anything is painted again.
    connect(&dialog, &QDialog::accepted, this, [this, section] { AfterItemChange(nullptr, section); });
    dialog.exec();
}

void TQsProjectWiring::CopyItems()
{
    const QList<TQsSubItem *> ticked = TickedRowItems();
    QList<TQsSubItem *> items;
    if (!ItemsToCopy(ticked, OwnItem(CurrentRow()), items)) {
        ShowInformation(QStringLiteral("不能复制多个不同类别的对象！"));
        return;
    }
    if (items.isEmpty())
        return;
    TQsClipBoard *clip = IsSpec(items.first()) ? SubSpecClipBoard : SubItemClipBoard;
    if (!clip)
        return;
    try {
        clip->Copy(QList<TObject *>(items.cbegin(), items.cend()));
    } catch (const EQsError &error) {
        ShowInformation(QString::fromUtf8(error.what()));
        return;
    }
    if (!RememberCheckState)
        for (TQsSubItem *item : ticked)
            item->SetSelected(false);
    // The current item's quantity, as "复制结果" gives it, with the book's mark.
    PutBookItemsOnClipboard(ResultText());
    PrepareItemMenu();
    W->cvgCalcBook->update();
}

void TQsProjectWiring::CutItems()
{
    EndBookEditing();
    QList<TQsSubItem *> items;
    if (!ItemsToCopy(TickedRowItems(), OwnItem(CurrentRow()), items)) {
        ShowInformation(QStringLiteral("不能剪切多个不同类别的对象！"));
        return;
    }
    if (items.isEmpty())
        return;
    const int rememberedRow = W->cvgCalcBook->DataRowToRow(std::max(0, W->CalcBookView()->FirstRowIndex(items.last())));
    const bool specs = IsSpec(items.first());
    TQsClipBoard *clip = specs ? SubSpecClipBoard : SubItemClipBoard;
    if (!clip)
        return;
    // The owners of cut sub-specs are calculated again at once.
    QList<TQsSubItem *> owners;
    if (specs)
        for (TQsSubItem *spec : items)
            if (TQsSubItem *owner = OwnerItem(spec); owner && !owners.contains(owner))
                owners.append(owner);
    const QString quantityText = ResultText();
    int result = -1;
    try {
        result = clip->Cut(QList<TObject *>(items.cbegin(), items.cend()));
    } catch (const EQsError &error) {
        ShowInformation(QString::fromUtf8(error.what()));
    }
    if (result == 0) {
        for (TQsSubItem *owner : owners)
            owner->NotifyChange(owner, ndDown);
        Project()->SetModified(true);
        PutBookItemsOnClipboard(quantityText);
    }
    Project()->Calculate();
    RefreshBook(nullptr);
    TCorvexGrid *grid = W->cvgCalcBook;
    if (grid->RowCount() > grid->FixedRows())
        grid->SetRow(std::min(rememberedRow, grid->RowCount() - 1));
    AfterSectionItemsChanged(W->ShownSubSection());
}

bool TQsProjectWiring::BookItemsToPaste()
{
    // Another program's copy since the book's: a paste means that, which the book cannot
    // take, and not the items copied before it. Every paste command, by key or by menu,
    // asks the same.
    if (ClipboardHoldsBookItems())
        return true;
    ShowInformation(CannotPasteMessage());
    return false;
}

void TQsProjectWiring::PasteSubItems()
{
    TQsSubSection *shown = W->ShownSubSection();
    if (!shown || !SubItemClipBoard)
        return;
    EndBookEditing();
    if (!BookItemsToPaste())
        return;
    const TQsPlace place = SubItemPastePlace(CurrentRow(), shown, ClipHoldsBillRow(*SubItemClipBoard));
    // Each pasted bill row asks the window to rebuild its tree; the command refreshes the
    // nodes of the sub-section once, at its end.
    W->SetOwnRefresh(true);
    const auto ownRefresh = qScopeGuard([this] { W->SetOwnRefresh(false); });
    if (!place.Owner || SubItemClipBoard->Paste(place.Owner, false, place.After) < 0)
        return;
    const QList<TQsSubItem *> pasted = PastedRows(*SubItemClipBoard);
    NotifyPastedRows(pasted);
    AfterItemChange(pasted.value(0));
    RecolorEditor();
    if (const QStringList names = SubItemClipBoard->SymbolsNotMoved(); !names.isEmpty())
        ShowInformation(QStringLiteral("变量名 %1 在这里已被定义，移来的子目不再定义它。").arg(names.join(u'、')));
}

void TQsProjectWiring::PasteByKey(TCalcBookShortcut Shortcut)
{
    if (Shortcut == TCalcBookShortcut::PasteSubItem)
        W->RunCommand(QStringLiteral("actPasteSubItem"));
    else if (Shortcut == TCalcBookShortcut::PasteSubSpec)
        W->RunCommand(QStringLiteral("actPasteSubSpec"));
    else
        BookItemsToPaste();   // nothing of the book's to paste here: says so after another copy
}

void TQsProjectWiring::PasteSubSpecs()
{
    if (!W->ShownSubSection() || !SubSpecClipBoard)
        return;
    EndBookEditing();
    if (!BookItemsToPaste())
        return;
    const TQsPlace place = SubSpecPastePlace(CurrentRow());
    if (!place.Owner || SubSpecClipBoard->Paste(place.Owner, false, place.After) < 0)
        return;
    if (auto *target = dynamic_cast<TQsSubItem *>(place.Owner))
        target->NotifyChange(target, ndDown);
    const QList<TQsSubItem *> pasted = PastedRows(*SubSpecClipBoard);
    NotifyPastedRows(pasted);
    AfterItemChange(pasted.value(0));
    RecolorEditor();
}

void TQsProjectWiring::AfterItemsReplaced(TQsSubSection *Section)
{
    EndBookEditing();
    RefreshBook(nullptr);
    AfterSectionItemsChanged(Section ? Section : W->ShownSubSection());
}

void TQsProjectWiring::RecolorEditor()
{
    // The editor's text colour follows the calculation state of the row it stands on now.
    if (TQsLiveEntryPath *path = W->LivePath())
        path->ColorEditor();
}

// ---- Moves, expansion, ticks ------------------------------------------------------------------------

void TQsProjectWiring::MoveCurrentItem(int Delta)
{
    EndBookEditing();
    TQsSubItem *item = OwnItem(CurrentRow());
    if (!item) {
        FCanMoveUp = FCanMoveDown = false;
        return;
    }
    if (MoveItem(item, Delta) >= 0) {
        Project()->SetModified(true);
        RefreshBook(item);
        if (!IsSpec(item))
            AfterSectionItemsChanged(dynamic_cast<TQsSubSection *>(item->GetOwner()));
    }
    FCanMoveUp = CanMoveItem(item, -1);
    FCanMoveDown = CanMoveItem(item, 1);
}

void TQsProjectWiring::ExpandAll(bool Expand)
{
    EndBookEditing();
    QSet<const TQsSubItem *> done;
    for (TQsSubItem *item : RowItems())
        if (item && !done.contains(item)) {
            done.insert(item);
            if (Expand)
                item->Expand(true);
            else
                item->Collapse(true);
        }
    if (done.isEmpty())
        return;
    Project()->SetModified(true);
    RefreshBook(nullptr);
}

void TQsProjectWiring::TickAll(bool Tick)
{
    for (TQsSubItem *item : RowItems())
        if (item)
            item->SetSelected(Tick);
    W->cvgCalcBook->update();
    PrepareItemMenu();
}

QString TQsProjectWiring::ResultText() const
{
    const TQsSubItem *item = OwnItem(CurrentRow());
    return item ? FloatToStr(item->ReadQuantity()) : QString();
}

void TQsProjectWiring::CopyResult()
{
    if (const QString text = ResultText(); !text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

TQsSubItem *TQsProjectWiring::ApplyItemCode(TQsSubItem *Item, const QString &Code)
{
    if (!Item || Code.isEmpty())
        return nullptr;
    TfrmPrjSelQuotaListing *navigator = W->Navigator();
    const QString specialty = navigator ? navigator->GetSpecialty() : QString();
    const QString chapter = navigator ? navigator->GetChapterCode() : QString();
    bool ambiguous = false;
    const bool spec = IsSpec(Item);
    const int found = spec ? LookupQuotaItemByCode(Code, specialty, chapter, ambiguous, Item)
                           : LookupLibraryItemByCode(Code, specialty, chapter, ambiguous, Item);
    if (found != 0) {
        if (spec || !TakeOwnBillCode(Item, Code))
            return nullptr;
    } else {
        if (ambiguous && navigator)
            navigator->ShowSpecialtyHint();
        if (!spec && Item->IsListing()) {
            SetListingCode(Item, Item->GetListNo().isEmpty() ? Code : Item->GetListNo(), NextSerialOf(Item));
            Item->LoadCharactorsFromDB();
        }
    }
    if (navigator)
        Item->SetListingYear(navigator->GetLibraryYear());
    return Item;
}

void TQsProjectWiring::CopyExpression()
{
    TQsSubItem *item = OwnItem(CurrentRow());
    if (!item)
        return;
    const QString text = item->TransCalcExpression();
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    ShowInformation(QStringLiteral("计算式已复制到系统剪贴板。"));
}

void TQsProjectWiring::InsertRemark()
{
    const TQsProject *project = Project();
    if (!project)
        return;
    const int style = project->GetRemarkBracketStyle();
    QChar key = style == rbsBrace ? u'{' : style == rbsFullWidthBrace ? u'｛' : u'[';
    TQsCalcBookGrid *grid = W->cvgCalcBook;
    if (grid->EditorMode() && !grid->ExprEditorKeyPress(key))
        grid->Editor()->insert(QString(key));
}

void TQsProjectWiring::ShowColumnDialog()
{
    EndBookEditing();
    ShowColumnVisibilityDialog(W->cvgCalcBook, W);
}

// ---- Audit ------------------------------------------------------------------------------------------

namespace {

// Every list and quota item of the project with its sub-specs.
template <class F>
void ForEachItem(TQsProject *Project, F &&Do)
{
    TQsSubSectionList *sections = Project ? Project->GetSections() : nullptr;
    for (int s = 0; sections && s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        for (int r = 0; r < section->Count(); ++r) {
            TQsSubItem *row = section->Row(r);
            Do(row);
            for (int i = 0; i < row->Count(); ++i)
                if (auto *spec = dynamic_cast<TQsSubItem *>(row->GetItem(i)))
                    Do(spec);
        }
    }
}

void ShowFieldColumn(TCorvexGrid *Grid, const QString &Field, bool Show)
{
    if (TCorvexColumn *column = FindColumnByFieldName(*Grid->Columns(), Field))
        column->SetVisible(Show);
}

} // namespace

bool TQsProjectWiring::GetAuditInitPending() const
{
    QVariant value;
    return Project() && Project()->GetPropValue(QStringLiteral("IsFstIndicator"), value) == 0 && value.toBool();
}

void TQsProjectWiring::SetAuditInitPending(bool Pending)
{
    if (Project())
        Project()->SetPropValue(QStringLiteral("IsFstIndicator"), Pending);
}

void TQsProjectWiring::CopyQuantitiesToPreQuantities()
{
    ForEachItem(Project(), [](TQsSubItem *Item) { Item->SetPreQuantity(FloatToStr(Item->ReadQuantity())); });
    if (Project())
        Project()->SetModified(true);
    RefreshBook(OwnItem(CurrentRow()));
    BindViews(W->ShownSubSection());
}

void TQsProjectWiring::ClearPreQuantities()
{
    ForEachItem(Project(), [](TQsSubItem *Item) { Item->SetPreQuantity(QStringLiteral("0")); });
    if (Project())
        Project()->SetModified(true);
    RefreshBook(OwnItem(CurrentRow()));
    BindViews(W->ShownSubSection());
}

void TQsProjectWiring::ShowPreQuantityColumn(bool Show)
{
    for (TCorvexGrid *grid : {static_cast<TCorvexGrid *>(W->cvgCalcBook), W->CvgInvetory})
        ShowFieldColumn(grid, QStringLiteral("PreQuantity"), Show);
}

void TQsProjectWiring::ShowDifferentialColumn(bool Show)
{
    for (TCorvexGrid *grid : {static_cast<TCorvexGrid *>(W->cvgCalcBook), W->CvgInvetory})
        ShowFieldColumn(grid, QStringLiteral("Differential"), Show);
}

void TQsProjectWiring::ApplyAuditColumns()
{
    const bool audit = W->GetAuditMode();
    ShowPreQuantityColumn(audit);
    ShowDifferentialColumn(audit);
}

void TQsProjectWiring::ExportTenderList08(bool Guideline2011)
{
    ExportProject(Guideline2011 ? TQsProjectExport::Bill2011 : TQsProjectExport::Bill2008);
}

void TQsProjectWiring::ExportProject(TQsProjectExport Export)
{
    EndBookEditing();
    const TQsDocument *document = W->GetDocument();
    const QString folder = document && !document->GetIsNew() && !document->GetFileName().isEmpty()
                               ? QFileInfo(document->GetFileName()).absolutePath()
                               : QString();
    RunProjectExport(W, Project(), Export, folder);
}

// ---- Calculate and annotate ------------------------------------------------------------------------

void TQsProjectWiring::PrepareEditorMenu()
{
    TQsCalcBookGrid *grid = W->cvgCalcBook;
    const int dataRow = grid->RowToDataRow(grid->Row());
    const auto *row = dataRow >= 0 && dataRow < W->cdpCalcBook->GetRowCount()
                          ? dynamic_cast<TQsCalcExprBookRowItem *>(W->cdpCalcBook->GetRowDataObj(dataRow))
                          : nullptr;
    const bool exprCell = row && row->GetIsExpr() && grid->Col() >= 0;
    FActions->ApplySystemMenu(exprCell, grid->EditorMode() ? grid->Editor()->selectedText() : QString());
}

void TQsProjectWiring::CalcAndAnnotate()
{
    TQsCalcBookGrid *grid = W->cvgCalcBook;
    if (!grid->EditorMode() || !Project())
        return;
    TCorvexInplaceEdit *editor = grid->Editor();
    const QString selected = editor->selectedText();
    if (selected.trimmed().isEmpty())
        return;
    const QString before = editor->text().left(editor->selectionStart());
    TfrmCalcAndNote dialog(W);
    dialog.SetExprText(selected);
    dialog.SetRemarkType(quint8(Project()->GetRemarkBracketStyle()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The row above takes the value when it is a notation row.
    const int above = grid->RowToDataRow(grid->Row()) - 1;
    auto *row = above >= 0 ? dynamic_cast<TQsCalcExprBookRowItem *>(W->cdpCalcBook->GetRowDataObj(above)) : nullptr;
    if (!row || row->GetIsExpr())
        return;
    row->WriteExprNotain(OverwriteAnnotation(row->GetExprNotain(), GbkLength(before), GbkLength(selected), dialog.Result()));
    Project()->SetModified(true);
    grid->update();
}

// ---- Actions ------------------------------------------------------------------------------------

void TQsProjectWiring::ConnectActions()
{
    const std::pair<const char *, void (TQsProjectWiring::*)()> commands[] = {
        {"actAddSection", &TQsProjectWiring::AddSection},
        {"actInsertSection", &TQsProjectWiring::InsertSection},
        {"actDeleteSection", &TQsProjectWiring::DeleteSection},
        {"actReName", &TQsProjectWiring::RenameSelected},
        {"actCopySection", &TQsProjectWiring::CopySection},
        {"actPasteSection", &TQsProjectWiring::PasteSection},
        {"actTotalSection", &TQsProjectWiring::TotalSection},
        {"actAddSubItem", &TQsProjectWiring::AddSubItem},
        {"actInsertSubItem", &TQsProjectWiring::InsertSubItem},
        {"actAddSubSpec", &TQsProjectWiring::AddSubSpec},
        {"actInsertSubSpec", &TQsProjectWiring::InsertSubSpec},
        {"actDeleteItem", &TQsProjectWiring::DeleteItems},
        {"actDelSameTypeItems", &TQsProjectWiring::DeleteSameKindItems},
        {"actCopyItem", &TQsProjectWiring::CopyItems},
        {"actCutItem", &TQsProjectWiring::CutItems},
        {"actPasteSubItem", &TQsProjectWiring::PasteSubItems},
        {"actPasteSubSpec", &TQsProjectWiring::PasteSubSpecs},
        {"actCopyResult", &TQsProjectWiring::CopyResult},
        {"actCopyExpr", &TQsProjectWiring::CopyExpression},
        {"actInsertNote", &TQsProjectWiring::InsertRemark},
        {"actHideGridCol", &TQsProjectWiring::ShowColumnDialog},
        {"actCalc", &TQsProjectWiring::CalcAndAnnotate},
    };
    for (const auto &[name, method] : commands)
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, method);
    const auto on = [this](const char *Name, auto Slot) {
        connect(Action(QString::fromLatin1(Name)), &QAction::triggered, this, Slot);
    };
    on("actMoveUp", [this] { MoveSection(-1); });
    on("actMoveDown", [this] { MoveSection(1); });
    on("actItemMoveUp", [this] { MoveCurrentItem(-1); });
    on("actItemMoveDown", [this] { MoveCurrentItem(1); });
    on("ActAllExpand", [this] { ExpandAll(true); });
    on("ActAllCollapse", [this] { ExpandAll(false); });
    on("actAllSelected", [this] { TickAll(true); });
    on("actAllUnSelected", [this] { TickAll(false); });
    on("actRefresh", [this] { RefreshBook(OwnItem(CurrentRow())); });
    on("actSelectAll", [this] {
        if (W->cvgCalcBook->EditorMode())
            W->cvgCalcBook->Editor()->selectAll();
    });
    // The window flips the process-wide switch and its setting; the other windows follow.
    on("actShowOrHideNotation", [this] {
        EndBookEditing();
        W->ToggleNotationRows();
        if (MainServices())
            MainServices()->ApplyNotationToOthers(W);
    });
    on("actShowOrHideCreator", [this] {
        EndBookEditing();
        W->ToggleCreatorRows();
        if (MainServices())
            MainServices()->ApplyCreatorToOthers(W);
    });
    on("acShowOrHideListingCode", [this] {
        EndBookEditing();
        if (TCorvexColumn *column = FindColumnByFieldName(*W->cvgCalcBook->Columns(), QStringLiteral("ListingCode"))) {
            column->SetVisible(!column->Visible());
            Action(QStringLiteral("acShowOrHideListingCode"))->setChecked(column->Visible());
            StoreBookSwitch(u"LstCode", u"ShowListingCode", column->Visible());
        }
    });
    on("actShowOrHideIndex", [this] {
        EndBookEditing();
        StoreBookSwitch(u"Idx", u"ShowIndex", Action(QStringLiteral("actShowOrHideIndex"))->isChecked());
        W->cvgCalcBook->update();
    });
    on("act1", [this] {
        EndBookEditing();
        ShowNavigatorDialog(W);
    });
    on("AcPrint", [this] {
        EndBookEditing();
        // The preview prints and exports the reports: items without a good quantity are
        // named before, as the tender exports name them.
        if (!ConfirmItemsWithoutQuantity(Project(), QStringLiteral("以下项目计算有误或未能计算，打印或导出报表时其工程量将为0："),
                                         QStringLiteral("是否仍然打印或导出？")))
            return;
        TfrmPreview preview(W);
        preview.LoadProject(W->GetProject());
        preview.ShowTemplateTab();
        preview.exec();
    });
    on("AcExportSZTBList08", [this] { ExportTenderList08(false); });
    on("AcExportSZTBList06", [this] { ExportProject(TQsProjectExport::Bill2005); });
    on("AcExportZBListing", [this] { ExportProject(TQsProjectExport::TenderList); });
    on("actExportQHJHWJ", [this] { ExportProject(TQsProjectExport::Exchange); });
    // The editor's own clipboard commands go to the control that has the focus; a cell
    // editor pastes through its key rules, as Ctrl+V there does.
    for (const auto &[name, slot] : {std::pair{"actCopy", "copy"}, std::pair{"actCut", "cut"}, std::pair{"actPaste", "paste"}})
        on(name, [slot = slot] {
            QWidget *focus = QApplication::focusWidget();
            if (auto *cell = qobject_cast<TCorvexGridInplaceEdit *>(focus); cell && qstrcmp(slot, "paste") == 0)
                RunGuarded([cell] { cell->PasteTyped(); });
            else if (focus)
                QMetaObject::invokeMethod(focus, slot);
        });
    on("actLocateDE", [this] {
        EndBookEditing();
        TfrmPrjSelQuotaListing *navigator = W->Navigator();
        TQsSubItem *item = OwnItem(CurrentRow());
        if (navigator && item)
            navigator->LocateItem(item);
    });
}
