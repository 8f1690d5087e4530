/*
 * Ties the project window's tree, grids, menus and actions to the items of the project. A tree
 * node holds an item's address, ID and place, and NodeItem checks these from the root downwards
 * before the item is used. Commands that add, move or rename leave the wanted item's ID path in
 * FSelectAfterRebuild and have the window rebuild its tree; RebuildTree then chooses that node,
 * and NodeChanged shows its sub-section. FBuilding is set while code changes nodes, so that the
 * tree's signals are not taken for acts of the user. The detail and summary grids are filled for
 * the page that is shown and emptied when bound while hidden.
 */
#include "unQsProjectWiring.h"

#include "fmProject.h"
#include "fmPrjSelQuotaListing.h"
#include "fmSummaryGuide.h"
#include "unQsProjectActions.h"
#include "unQsProjectGrids.h"

#include "CorvexGrid.h"
#include "CorvexBaseGrid.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unPlainDataView.h"
#include "unQsCalcBookBinding.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"

#include "unBusiEnvInitial.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unQsClipBoard.h"
#include "unQsExpr.h"
#include "unQsInputService.h"
#include "unQsLibraryLookup.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsStbFile.h"
#include "unQsSubSpec.h"
#include "unQsSummary.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

// What a node keeps of its item: the item (compared, and followed only once its owner
// holds it), its ID then and its place in its owner's list then.
constexpr int ItemRole = Qt::UserRole;
// Checked together with the address, since a new item can be made at the address of a deleted one.
constexpr int IDRole = Qt::UserRole + 1;
// A first guess and no proof: NodeItem tries this index and searches the list when the item has
// moved.
constexpr int PlaceRole = Qt::UserRole + 2;

// A node keeps the three as plain fields: they are never shown, so a change tells no view,
// and a command that moves the items below it moves thousands of places.
class TQsItemNode : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // The fields answer for column 0 alone; text, flags and the other roles stay with the base
    // class.
    QVariant data(int Column, int Role) const override
    {
        if (Column == 0)
            switch (Role) {
            case ItemRole:
                return QVariant::fromValue(FItem);
            case IDRole:
                return FID;
            case PlaceRole:
                return FPlace;
            default:
                break;
            }
        return QTreeWidgetItem::data(Column, Role);
    }
    // The three roles return before the base class is reached, so no itemChanged is sent and
    // NodeEdited does not run for them.
    void setData(int Column, int Role, const QVariant &Value) override
    {
        if (Column == 0)
            switch (Role) {
            case ItemRole:
                FItem = Value.value<quintptr>();
                return;
            case IDRole:
                FID = Value.toUInt();
                return;
            case PlaceRole:
                FPlace = Value.toInt();
                return;
            default:
                break;
            }
        QTreeWidgetItem::setData(Column, Role, Value);
    }

    // Direct reads for NodeStandsFor, which compares long runs of nodes and is spared a QVariant
    // each time.
    quintptr Item() const { return FItem; }
    quint32 ID() const { return FID; }

private:
    quintptr FItem = 0;
    quint32 FID = 0;
    int FPlace = 0;
};

// Whether a list node's text is "code|name" of Row, read without making the text.
bool ShowsCodeAndName(const QTreeWidgetItem *Node, const TQsSubItem *Row)
{
    const QString text = Node->text(0);
    const QString code = Row->GetItemCode();
    const QString name = Row->GetItemName();
    // The size is compared first, which also keeps at(code.size()) in range. "A1|Wall" passes for
    // code "A1" and name "Wall": 7 = 2 + 1 + 4 characters, with the bar at index 2.
    return text.size() == code.size() + 1 + name.size() && text.startsWith(code) && text.at(code.size()) == u'|' &&
           text.endsWith(name);
}

// Null goes in and comes out as null, so callers may pass SelectedItem() without a check.
TQsSubSection *SectionOfNode(TQsBaseItem *Item)
{
    return dynamic_cast<TQsSubSection *>(Item);
}

// Besides the listing type, the row's owner must itself be a sub-section. A sub-section is ruled
// out even where it passes as a TQsSubItem.
bool IsListItem(const TQsBaseItem *Item)
{
    const auto *row = dynamic_cast<const TQsSubItem *>(Item);
    return row && !dynamic_cast<const TQsSubSection *>(Item) && row->GetImpTypeValue() == itListing
           && dynamic_cast<const TQsSubSection *>(row->GetOwner());
}

// Other values pass unchanged, also a text that is already translated.
QString ImpTypeText(const QString &Value)
{
    if (Value == u"Listing")
        return QStringLiteral("清单");
    if (Value == u"Quota")
        return QStringLiteral("定额");
    return Value;
}

// A field of type cdpNone is added with an empty last argument: PreQuantity and CalcType have
// their text made in the OnGetProviderText handlers.
void AddFields(TCorvexDataProvider *Provider, std::initializer_list<std::pair<const char *, TCorvexProvDataType>> Fields)
{
    for (const auto &[name, type] : Fields) {
        const QString field = QString::fromLatin1(name);
        Provider->Fields()->AddField(field, type, type == cdpNone ? QString() : field);
    }
}

// The calculation book's rows are wrapped to the expression column's width.
void ApplyWrapWidth(TfrmProject *W)
{
    const TCorvexColumn *column = FindColumnByFieldName(*W->cvgCalcBook->Columns(), QStringLiteral("ExprNotain"));
    ICorvexDataView *view = nullptr;
    W->cdpCalcBook->GetDataView(view);
    auto *book = dynamic_cast<TQsCalcExprBookDataView *>(view);
    // Binding again is costly on a long book, so an unchanged width ends here, as do a missing
    // column and a view of another kind.
    if (!column || !book || book->GetWidth() == column->StoredWidth())
        return;
    // The view must have the new width before DataBind, which shows the rows again.
    book->SetWidth(column->StoredWidth());
    W->cdpCalcBook->DataBind();
}

} // namespace

// The window's tree, grids and tabs must exist already, as they are used at once. The window is
// also the QObject parent, so this object goes with it.
TQsProjectWiring::TQsProjectWiring(TfrmProject *Window)
    : QObject(Window), W(Window), FInventoryView(std::make_unique<TPlainDataView>()),
      FSummaryView(std::make_unique<TPlainDataView>())
{
    FActions = new TQsProjectActions(Window);
    // The dialogs are held as callables, and the commands below get AskName as an argument instead
    // of opening a dialog themselves.
    AskName = [](const QString &Caption, const QString &Prompt, QString &Name) {
        return InputFileName(Caption, Prompt, Name);
    };
    AskCode = AskName;
    // True means the lookup answered 0. A TQsSubSpec is looked up among the quota items, any other
    // item in the library; without a navigator the specialty is empty. Whether the code was
    // ambiguous is not passed on.
    LookupCode = [this](const QString &Code, TQsSubItem *Item) {
        const TfrmPrjSelQuotaListing *navigator = W->Navigator();
        const QString specialty = navigator ? navigator->GetSpecialty() : QString();
        bool ambiguous = false;
        const bool quota = dynamic_cast<TQsSubSpec *>(Item) != nullptr;
        return (quota ? LookupQuotaItemByCode(Code, specialty, QString(), ambiguous, Item)
                      : LookupLibraryItemByCode(Code, specialty, QString(), ambiguous, Item)) == 0;
    };

    QTreeWidget *tree = W->tvSubSection;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Node) { NodeChanged(Node); });
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Node) { NodeEdited(Node); });
    connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Node) {
        // setExpanded in a rebuild sends this signal too. Without the FBuilding test, restoring
        // the tree would write the expanded state back into the items it was read from.
        if (TQsBaseItem *item = FBuilding ? nullptr : NodeItem(Node))
            item->Expand(false);
    });
    connect(tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *Node) {
        if (TQsBaseItem *item = FBuilding ? nullptr : NodeItem(Node))
            item->Collapse(false);
    });
    // A right click chooses the node under the mouse first, as the pop-up is about it.
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        if (QTreeWidgetItem *node = W->tvSubSection->itemAt(Pos))
            W->tvSubSection->setCurrentItem(node);
        // The position counts from the viewport's corner. On a click beside the nodes the current
        // node stays, and the menu is about that one.
        FActions->pmSubSection->popup(W->tvSubSection->viewport()->mapToGlobal(Pos));
    });
    // The menu's state is worked out each time it opens, so a change of selection or clipboard
    // need not be reported to it.
    connect(FActions->pmSubSection, &QMenu::aboutToShow, this, &TQsProjectWiring::PrepareSectionMenu);

    W->cvgCalcBook->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(W->cvgCalcBook, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        TCorvexGrid *grid = W->cvgCalcBook;
        const TGridCoord cell = grid->MouseCoord(Pos.x(), Pos.y());
        // Title rows and the space below the last row do not move the cursor. On the current row
        // nothing is done, so an open editor there stays open. Otherwise editing ends before
        // SetRow, while the typed text still belongs to the old row.
        if (cell.Y >= grid->FixedRows() && cell.Y < grid->RowCount() && cell.Y != grid->Row()) {
            EndBookEditing();
            grid->SetRow(cell.Y);
        }
        // A scroll area reports the position in its viewport.
        FActions->pmSubItem->popup(grid->viewport()->mapToGlobal(Pos));
    });
    connect(FActions->pmSubItem, &QMenu::aboutToShow, this, &TQsProjectWiring::PrepareItemMenu);
    // The window system gives the menu key's pop-up the middle of the grid as its place;
    // the row there is not the one the user works on.
    W->cvgCalcBook->installEventFilter(this);
    // The event can arrive at the grid or at its viewport, so both are watched; eventFilter
    // accepts either.
    W->cvgCalcBook->viewport()->installEventFilter(this);
    // The book's own keys for the item commands run them as the menus do.
    W->cvgCalcBook->OnShortcut = [this](TCalcBookShortcut Shortcut) {
        // Pasting is kept apart because the key has already settled what to paste, and PasteByKey
        // needs to know which of the three it was.
        if (Shortcut == TCalcBookShortcut::PasteSubItem || Shortcut == TCalcBookShortcut::PasteSubSpec
            || Shortcut == TCalcBookShortcut::PasteNothing) {
            PasteByKey(Shortcut);
            return;
        }
        // A shortcut that has no command here gives null and runs nothing.
        const char *name = Shortcut == TCalcBookShortcut::CopyItems     ? "actCopyItem"
                           : Shortcut == TCalcBookShortcut::CutItems    ? "actCutItem"
                           : Shortcut == TCalcBookShortcut::DeleteItems ? "actDeleteItem"
                                                                        : nullptr;
        if (name)
            W->RunCommand(QString::fromLatin1(name));
    };
    // Asked whenever the book needs the paste states. Each kind needs a filled clipboard and a
    // place with an owner for the current row; items also need a shown sub-section.
    W->cvgCalcBook->PasteStates = [this] {
        TQsCalcBookGrid *grid = W->cvgCalcBook;
        const TQsCurrentRow row = CurrentRow();
        const bool items = W->ShownSubSection() && SubItemClipBoard && !SubItemClipBoard->IsEmpty()
                           && SubItemPastePlace(row, W->ShownSubSection()).Owner != nullptr;
        const bool specs = SubSpecClipBoard && !SubSpecClipBoard->IsEmpty() && SubSpecPastePlace(row).Owner != nullptr;
        // RowFacts may be unset, in which case default facts stand for the row.
        return CalcBookPasteStates(grid->RowFacts ? grid->RowFacts(grid->Row()) : TCalcBookRowFacts(), items, specs);
    };
    QLineEdit *editor = W->cvgCalcBook->Editor();
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // The editor's pop-up by its column: the item menu over the item's own fields, the
    // editing menu over the expression, none elsewhere.
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint &Pos) {
        TQsCalcBookGrid *grid = W->cvgCalcBook;
        // CurrentField is asked only once the current column is known to exist.
        if (grid->Col() < 0 || grid->Col() >= grid->ColCount())
            return;
        const QString field = grid->CurrentField();
        if (field == u"Section" || field == u"Quota" || field == u"ItemCode" || field == u"ItemName")
            FActions->pmSubItem->popup(editor->mapToGlobal(Pos));
        else if (field == u"ExprNotain")
            FActions->pmSystem->popup(editor->mapToGlobal(Pos));
    });
    connect(FActions->pmSystem, &QMenu::aboutToShow, this, &TQsProjectWiring::PrepareEditorMenu);

    // Binds just the page that was chosen. The page left behind keeps its rows until it is bound
    // again, which happens at the latest when its tab is chosen, so old rows do not come back into
    // view.
    connect(W->pgProject, &QTabWidget::currentChanged, this, [this](int Index) {
        if (W->pgProject->widget(Index) == W->cvgSummary)
            BindSummary(W->ShownSubSection());
        else if (W->pgProject->widget(Index) == W->CvgInvetory)
            BindDetails(W->ShownSubSection());
    });

    // The grids get their columns first: the steps below look columns up by field name and would
    // find none.
    SetupGrids();
    ConnectActions();
    ApplyAuditColumns();
    // The listing-code column and the sub-spec numbers as the settings keep them.
    if (SysStbFile && SysStbFile->FindRecordSet(QStringLiteral("LstCode")))
        if (TCorvexColumn *column = FindColumnByFieldName(*W->cvgCalcBook->Columns(), QStringLiteral("ListingCode")))
            column->SetVisible(ReadBookSwitch(u"LstCode", u"ShowListingCode"));
    // Sub-spec numbers show until the settings say otherwise.
    Action(QStringLiteral("actShowOrHideIndex"))->setChecked(true);
    // Read only when the settings have the record set; otherwise the checked state set above
    // stands.
    if (SysStbFile && SysStbFile->FindRecordSet(QStringLiteral("Idx")))
        Action(QStringLiteral("actShowOrHideIndex"))->setChecked(ReadBookSwitch(u"Idx", u"ShowIndex"));
}

// This body runs before the members are destroyed, so FInventoryView and FSummaryView still exist
// while the providers go.
TQsProjectWiring::~TQsProjectWiring()
{
    // The providers let go of the views before these go.
    delete cdpInvetory;
    delete cdpSummary;
}

QAction *TQsProjectWiring::Action(const QString &Name) const
{
    return FActions->Action(Name);
}

// Asked of the window on each call and not kept, so another project needs no notice here. It can
// be null, and the callers test for that.
TQsProject *TQsProjectWiring::Project() const
{
    return W->GetProject();
}

// ---- Tree ---------------------------------------------------------------------------------------

TQsBaseItem *TQsProjectWiring::NodeItem(const QTreeWidgetItem *Node) const
{
    // Works by recursion: a node is valid only if its parent is, up to the root, which must stand
    // for the present project. One outdated ancestor makes the whole branch answer null.
    TQsProject *project = Project();
    if (!Node || !project)
        return nullptr;
    // Not yet proven to exist: until the list below confirms it, this address may only be
    // compared.
    const TObject *object = NodeObject(Node);
    const QTreeWidgetItem *parent = Node->parent();
    if (!parent)
        return object == project ? project : nullptr;
    // A node may outlive its item (deleted by a path that rebuilds no tree): the item counts
    // only while the parent node's item still holds it, and its pointer is compared, never
    // followed, until then. The ID tells an item from a new one made where it stood.
    TQsBaseItem *owner = NodeItem(parent);
    // The project's children are in its section list; any other owner must be a list itself. An
    // owner that came back as null gives a null list and ends the search.
    const IList *list = owner == project ? static_cast<const IList *>(project->GetSections()) : dynamic_cast<const IList *>(owner);
    if (!list || !object)
        return nullptr;
    const int place = Node->data(0, PlaceRole).toInt();
    // The stored place is tried first, which keeps the usual case quick. If two rows were put in
    // above an item stored at place 5, GetItem(5) gives another item, and IndexOf then finds it at
    // 7, so the node still counts.
    if (list->GetItem(place) != object && list->IndexOf(object) < 0)
        return nullptr;
    // The first line that follows the pointer, as dynamic_cast reads the object itself. It must
    // stay below the list check.
    auto *item = dynamic_cast<TQsBaseItem *>(const_cast<TObject *>(object));
    return item && item->GetIDValue() == Node->data(0, IDRole).toUInt() ? item : nullptr;
}

// The bare address as stored, without any check; it may point to an item that is gone. NodeItem is
// the way to an item that can be used.
const TObject *TQsProjectWiring::NodeObject(const QTreeWidgetItem *Node)
{
    return Node ? reinterpret_cast<const TObject *>(Node->data(0, ItemRole).value<quintptr>()) : nullptr;
}

// Item must be alive, as its ID is read. The node's own address is compared and not followed, so
// an outdated node is harmless here.
bool TQsProjectWiring::NodeStandsFor(const QTreeWidgetItem *Node, const TQsBaseItem *Item)
{
    // The quick path for nodes from MakeNode; other nodes are read through their data roles, with
    // the same result.
    if (const auto *node = dynamic_cast<const TQsItemNode *>(Node))
        return node->Item() == quintptr(static_cast<const TObject *>(Item)) && node->ID() == Item->GetIDValue();
    return Node && NodeObject(Node) == static_cast<const TObject *>(Item) && Node->data(0, IDRole).toUInt() == Item->GetIDValue();
}

// The caller owns the node until it is hung into the tree or under a parent.
QTreeWidgetItem *TQsProjectWiring::MakeNode(const QString &Text, const TQsBaseItem *Item, int Place, bool Editable)
{
    auto *node = new TQsItemNode(QStringList{Text});
    // The address is stored as that of the TObject part, the form in which NodeItem and
    // NodeStandsFor compare it. The address of another base class of the same object may differ.
    node->setData(0, ItemRole, QVariant::fromValue(quintptr(static_cast<const TObject *>(Item))));
    node->setData(0, IDRole, Item->GetIDValue());
    node->setData(0, PlaceRole, Place);
    if (Editable)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

QString TQsProjectWiring::ListNodeText(const TQsSubItem *Row)
{
    // ShowsCodeAndName tests for this very form, so the two have to change together.
    return Row->GetItemCode() + u'|' + Row->GetItemName();
}

TQsBaseItem *TQsProjectWiring::SelectedItem() const
{
    return NodeItem(W->tvSubSection->currentItem());
}

QTreeWidgetItem *TQsProjectWiring::SectionNode(const TQsSubSection *Section) const
{
    QTreeWidgetItem *root = W->tvSubSection->topLevelItem(0);
    // Root and Section are tested in the loop's condition: an empty tree or a null section runs no
    // round and gives null.
    for (int i = 0; root && Section && i < root->childCount(); ++i)
        if (NodeStandsFor(root->child(i), Section))
            return root->child(i);
    return nullptr;
}

// False when the item has no node, as with a row that is no list item. Success makes the node
// current, and if that is a change, NodeChanged shows its sub-section.
bool TQsProjectWiring::SelectNodeOf(const TQsBaseItem *Item)
{
    if (!Item)
        return false;
    QTreeWidgetItem *root = W->tvSubSection->topLevelItem(0);
    QTreeWidgetItem *found = nullptr;
    if (root && NodeStandsFor(root, Item)) {
        found = root;
    } else if (const auto *row = dynamic_cast<const TQsSubItem *>(Item); row && !dynamic_cast<const TQsSubSection *>(Item)) {
        if (QTreeWidgetItem *section = SectionNode(dynamic_cast<const TQsSubSection *>(row->GetOwner())))
            for (int i = 0; !found && i < section->childCount(); ++i)
                if (NodeStandsFor(section->child(i), Item))
                    found = section->child(i);
    } else {
        // An item that is neither the project, a row nor a sub-section becomes null in the cast,
        // and SectionNode then finds nothing.
        found = SectionNode(dynamic_cast<const TQsSubSection *>(Item));
    }
    if (!found)
        return false;
    W->tvSubSection->setCurrentItem(found);
    return true;
}

// From and To (exclusive) count rows of the section, At counts child nodes. The two differ,
// because rows other than list items get no node.
void TQsProjectWiring::AddListNodes(QTreeWidgetItem *SectionNode, const TQsSubSection *Section, int From, int To,
                                    int At)
{
    QList<QTreeWidgetItem *> nodes;
    for (int r = From; r < To; ++r) {
        const TQsSubItem *row = Section->Row(r);
        // The place stored is the row's index and not the node's: with list items in rows 0 and 3
        // and quotas between them, nodes 0 and 1 carry the places 0 and 3.
        if (row && row->GetImpTypeValue() == itListing)
            nodes.append(MakeNode(ListNodeText(row), row, r, false));
    }
    SectionNode->insertChildren(At, nodes);
    // A list item's node has no children: it shows expanded or not by nothing.
}

// Makes all nodes anew, so a QTreeWidgetItem pointer held from before is void afterwards.
// SelectFirst counts only when no command asked for a node.
void TQsProjectWiring::RebuildTree(bool SelectFirst)
{
    QTreeWidget *tree = W->tvSubSection;
    TQsProject *project = Project();
    // Set before clear(), which changes the current node and would otherwise run NodeChanged in
    // the middle of the rebuild.
    FBuilding = true;
    tree->setUpdatesEnabled(false);
    tree->clear();
    // The node a command asked for, else the first sub-section on a fresh start, else the
    // shown one.
    QTreeWidgetItem *asked = nullptr;
    QTreeWidgetItem *first = nullptr;
    QTreeWidgetItem *shown = nullptr;
    bool shownFound = false;
    if (project) {
        QTreeWidgetItem *root = MakeNode(project->GetName(), project, 0, true);
        tree->addTopLevelItem(root);
        if (FSelectAfterRebuild == project->GetIDPath())
            asked = root;
        TQsSubSectionList *sections = project->GetSections();
        QList<QTreeWidgetItem *> sectionNodes;
        for (int i = 0; sections && i < sections->Count(); ++i) {
            TQsSubSection *section = sections->Section(i);
            QTreeWidgetItem *node = MakeNode(section->GetName(), section, i, true);
            sectionNodes.append(node);
            // Compared by address only, so a shown sub-section that has been deleted is simply not
            // found.
            if (section == W->ShownSubSection()) {
                shownFound = true;
                shown = node;
            }
            if (!FSelectAfterRebuild.isEmpty() && FSelectAfterRebuild == section->GetIDPath())
                asked = node;
            if (SelectFirst && i == 0)
                first = node;
            AddListNodes(node, section, 0, section->Count(), 0);
        }
        // Nodes are added while they hang in no view, and expanded from their items' flags
        // once they do.
        root->addChildren(sectionNodes);
        // Expanding happens with FBuilding still set, so the items' own flags are read here and
        // not written.
        root->setExpanded(project->GetExpanded() && root->childCount() > 0);
        for (int i = 0; i < sectionNodes.size(); ++i)
            if (sectionNodes[i]->childCount() > 0 && sections->Section(i)->GetExpanded())
                sectionNodes[i]->setExpanded(true);
    }
    // A request holds for one rebuild; left in place it would pull the selection back at the next
    // one.
    FSelectAfterRebuild.clear();
    tree->setUpdatesEnabled(true);
    // Must be cleared before setCurrentItem below, or NodeChanged would return at once and the
    // chosen sub-section would not be shown.
    FBuilding = false;
    // The shown sub-section went (a delete, another project): nothing is shown of it.
    if (!shownFound && W->ShownSubSection())
        W->ShowSubSection(nullptr);
    // With none of the three the tree stays without a current node.
    if (QTreeWidgetItem *select = asked ? asked : first ? first : shown)
        tree->setCurrentItem(select);
}

void TQsProjectWiring::RefreshSectionNodes(TQsSubSection *Section)
{
    // A section the tree does not know yet cannot be patched, so the whole tree is made again.
    QTreeWidgetItem *node = SectionNode(Section);
    if (!node) {
        W->RebuildSectionTree();
        return;
    }
    // A command changes a few items in one place: the nodes before and after it stay, the
    // ones between are made again. Nodes are matched with the list items by item and ID,
    // compared only, so a node whose item went is never followed.
    std::vector<int> listRows;
    // Position i in this list is the child node's index, the value is the row in the section.
    listRows.reserve(size_t(node->childCount()) + 16);
    for (int r = 0; r < Section->Count(); ++r)
        if (const TQsSubItem *row = Section->Row(r); row && row->GetImpTypeValue() == itListing)
            listRows.push_back(r);
    const int nodes = node->childCount();
    const int rows = int(listRows.size());
    // Counts the nodes at the front that still match their list items.
    int head = 0;
    while (head < nodes && head < rows && NodeStandsFor(node->child(head), Section->Row(listRows[size_t(head)])))
        ++head;
    // Counts matches from the end, but stops where the head ended, so no node is counted twice. If
    // nothing changed, head takes them all and tail stays 0.
    int tail = 0;
    while (tail < nodes - head && tail < rows - head &&
           NodeStandsFor(node->child(nodes - 1 - tail), Section->Row(listRows[size_t(rows - 1 - tail)])))
        ++tail;
    QTreeWidget *tree = W->tvSubSection;
    FBuilding = true;
    tree->setUpdatesEnabled(false);
    QTreeWidgetItem *current = tree->currentItem();
    // Worked out before the deletion, since current may be one of the nodes deleted below; only
    // this flag is used afterwards.
    const bool currentGoes = current && current->parent() == node;
    // Runs from the back so that the indices still to come stay valid. takeChild only loosens the
    // node, and delete frees it.
    for (int i = nodes - tail - 1; i >= head; --i)
        delete node->takeChild(i);
    // Nodes A B C against list items A B X C give head 2 and tail 1: nothing is deleted, and X is
    // added from row listRows[2] at child 2. When nothing is new the test fails, which also keeps
    // listRows[head] from being read past its end.
    if (head < rows - tail)
        AddListNodes(node, Section, listRows[size_t(head)], listRows[size_t(rows - tail - 1)] + 1, head);
    // The kept nodes take the places of their items now. The commands that come here change
    // no code or name of an item they leave alone (a new bill row is numbered by itself), so
    // only the two kept nodes beside the change read their items again: reading the
    // thousands of kept items costs a cache miss each.
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        // Children and list rows pair up by now: head nodes, then rows - tail - head new ones,
        // then tail nodes, together rows.
        const int r = listRows[size_t(i)];
        if (child->data(0, PlaceRole).toInt() != r)
            child->setData(0, PlaceRole, r);
        // The last kept node before the change and the first after it: with head 2, rows 4 and
        // tail 1 these are nodes 1 and 3. A head or tail of 0 gives an index no child has.
        if (i == head - 1 || i == rows - tail)
            if (const TQsSubItem *row = Section->Row(r); !ShowsCodeAndName(child, row))
                child->setText(0, ListNodeText(row));
    }
    node->setExpanded(node->childCount() > 0 && Section->GetExpanded());
    tree->setUpdatesEnabled(true);
    FBuilding = false;
    // For a removed current node when the tree has not taken another. FBuilding is off by now, so
    // NodeChanged runs for the section's node.
    if (currentGoes && !tree->currentItem())
        tree->setCurrentItem(node);
}

void TQsProjectWiring::NodeChanged(QTreeWidgetItem *Node)
{
    if (FBuilding || !Node)
        return;
    // Null for a node whose item is gone; such a node changes nothing in the views.
    TQsBaseItem *item = NodeItem(Node);
    if (!item)
        return;
    QTreeWidget *tree = W->tvSubSection;
    const bool listNode = IsListItem(item);
    // A list node's text is put together from code and name and cannot be taken back as a name, so
    // no edit may start on it.
    tree->setEditTriggers(listNode ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    if (TQsSubSection *section = SectionOfNode(item)) {
        // The open editor has to write its text while its row is still shown.
        EndBookEditing();
        if (W->ShownSubSection() != section) {
            W->ShowSubSection(section);
            // Starts on the first row below the titles, unless the sub-section has no rows at all.
            if (W->cvgCalcBook->RowCount() > W->cvgCalcBook->FixedRows())
                W->cvgCalcBook->SetRow(W->cvgCalcBook->FixedRows());
        }
    } else if (listNode) {
        // IsListItem has already proved the type, so the static cast holds; it also proved that
        // the owner is a sub-section.
        auto *row = static_cast<TQsSubItem *>(item);
        auto *section = dynamic_cast<TQsSubSection *>(row->GetOwner());
        if (W->ShownSubSection() != section) {
            EndBookEditing();
            W->ShowSubSection(section);
        }
        // Comes after ShowSubSection, as the row can be found only in the book of its own section.
        SetCurrentRowOf(row);
    } else if (item == Project()) {
        // The project's own node stands for no single sub-section, so the book shows none.
        W->ShowSubSection(nullptr);
    }
}

void TQsProjectWiring::NodeEdited(QTreeWidgetItem *Node)
{
    // Text set by code arrives here too; only what the user typed may rename an item.
    if (FBuilding)
        return;
    TQsBaseItem *item = NodeItem(Node);
    if (!item || IsListItem(item))
        return;
    // Blanks at both ends do not count: a name of blanks alone is refused as empty.
    const QString text = Node->text(0).trimmed();
    QString refusal;
    if (text.isEmpty())
        refusal = QString::fromUtf16(SInputEmpty);
    else if (HasFileNameCharacters(text))
        refusal = QString::fromUtf16(SFileNameCharacters);
    if (!refusal.isEmpty()) {
        // Putting the old name back sends itemChanged again; the flag keeps this handler from
        // running a second time inside itself.
        FBuilding = true;
        Node->setText(0, item->GetName());
        FBuilding = false;
        ShowWarning(refusal);
        return;
    }
    // Leaving the editor without a real change must not mark the project as modified.
    if (text == item->GetName())
        return;
    item->SetName(text);
    // Project() cannot be null here, because NodeItem gives no item without one.
    Project()->SetModified(true);
}

void TQsProjectWiring::PrepareSectionMenu()
{
    TQsNodeKind kind = TQsNodeKind::None;
    // SelectedItem answers null for an outdated node as well, so the menu then follows the rules
    // for no node.
    if (TQsBaseItem *item = SelectedItem())
        kind = item == Project()          ? TQsNodeKind::Project
               : SectionOfNode(item)      ? TQsNodeKind::SubSection
               : IsListItem(item)         ? TQsNodeKind::ListItem
                                          : TQsNodeKind::None;
    FActions->ApplySectionMenu(SectionMenuRules(kind, SectionClipBoard && !SectionClipBoard->IsEmpty()));
}

// ---- Sub-section commands ---------------------------------------------------------------------

void TQsProjectWiring::AddSection()
{
    if (TQsSubSection *added = AddSubSection(Project(), AskName)) {
        // The path is kept and not a node, since the rebuild deletes the nodes. A null result
        // leaves the tree as it is.
        FSelectAfterRebuild = added->GetIDPath();
        W->RebuildSectionTree();
    }
}

void TQsProjectWiring::InsertSection()
{
    if (TQsSubSection *inserted = InsertSubSection(Project(), SelectedItem(), AskName)) {
        FSelectAfterRebuild = inserted->GetIDPath();
        W->RebuildSectionTree();
    }
}

void TQsProjectWiring::DeleteSection()
{
    // With the project or a list item selected this is null, and nothing is deleted.
    TQsSubSection *section = SectionOfNode(SelectedItem());
    if (!section)
        return;
    TQsSubSection *next = nullptr;
    // The editor writes its text and the rows go before the items they show are freed.
    const auto letGo = [this, section] {
        EndBookEditing();
        if (W->ShownSubSection() == section)
            W->ShowSubSection(nullptr);
        if (MainServices())
            MainServices()->ShowItemCharacters(nullptr);
    };
    if (!DeleteSubSection(Project(), section, next, letGo))
        return;
    // The views show the sub-section before the deleted one, or nothing after the first.
    W->ShowSubSection(next);
    // No path is asked for, so RebuildTree chooses the node of the shown sub-section. That is why
    // next has to be shown first.
    W->RebuildSectionTree();
}

void TQsProjectWiring::MoveSection(int Delta)
{
    TQsSubSection *section = SectionOfNode(SelectedItem());
    if (section && MoveSubSection(Project(), section, Delta)) {
        // The path is read after the move, so it names the section as it stands now.
        FSelectAfterRebuild = section->GetIDPath();
        W->RebuildSectionTree();
    }
}

void TQsProjectWiring::RenameSelected()
{
    TQsBaseItem *item = SelectedItem();
    // Works for the project as well as for a sub-section, since RebuildTree can find both by their
    // path.
    if (item && RenameNode(Project(), item, AskName)) {
        FSelectAfterRebuild = item->GetIDPath();
        W->RebuildSectionTree();
    }
}

void TQsProjectWiring::CopySection()
{
    CopySubSection(SectionClipBoard, SectionOfNode(SelectedItem()));
}

void TQsProjectWiring::PasteSection()
{
    TQsBaseItem *selected = SelectedItem();
    // A list item is no target for a paste; a sub-section or the project is.
    if (!SectionOfNode(selected) && selected != Project())
        return;
    const QList<TQsSubSection *> kept = PasteSubSections(SectionClipBoard, Project(), selected, AskName);
    // After several sub-sections the last one kept becomes current. If none was kept, the path
    // stays as it was and the rebuild returns to the shown one.
    if (!kept.isEmpty())
        FSelectAfterRebuild = kept.last()->GetIDPath();
    W->RebuildSectionTree();
}

void TQsProjectWiring::TotalSection()
{
    if (!Project())
        return;
    // Text still in the editor is written first, so that the guide works with it.
    EndBookEditing();
    if (ShowSummaryGuide(Project(), W))
        W->RebuildSectionTree();
}

// ---- Detail and summary grids -----------------------------------------------------------------

void TQsProjectWiring::SetupGrids()
{
    // The book's columns come first, so that the layout file and the project's widths find them.
    if (W->cvgCalcBook->Columns()->Count() == 0)
        SetupCalcBookColumns(W->cvgCalcBook);
    SetupInventoryColumns(W->CvgInvetory);
    SetupSummaryColumns(W->cvgSummary);
    for (TCorvexGrid *grid : {W->CvgInvetory, W->cvgSummary}) {
        grid->SetFixedCols(0);
        // Both grids are for reading only; their columns may still be dragged wider.
        grid->SetOptions((grid->Options() + goColSizing) - goEditing);
        // Takes the grid from Sender and captures nothing, so one handler text serves both grids.
        // It colours the title rows alone.
        grid->OnGetCellParams = [](QObject *Sender, int, int ARow, const QString &, TGridFont &Font, QColor &Background) {
            auto *grid = qobject_cast<TCorvexGrid *>(Sender);
            if (grid && ARow < grid->FixedRows())
                ApplyGridCellColors(u"caption", Font, Background);
        };
        UseRowColorKinds(*grid, {ColorKind::Caption.toString()}, {});
    }
    W->cvgSummary->OnGetCellCanEdit = [](QObject *, int, int, const QString &, bool &CanEdit) { CanEdit = false; };

    cdpInvetory = new TCorvexDataProvider(W);
    cdpInvetory->setObjectName(QStringLiteral("cdpInvetory"));
    AddFields(cdpInvetory, {{"Index", cdpString},
                            {"ItemCode", cdpString},
                            {"ItemName", cdpString},
                            {"Units", cdpString},
                            {"Section", cdpString},
                            {"ImpType", cdpString},
                            {"Quantity", cdpFloat},
                            {"Differential", cdpFloat},
                            {"PreQuantity", cdpNone},
                            {"CalcType", cdpNone}});
    // Value arrives with what the provider read for the field, and fields not named here keep it.
    // Index counts from 1 while ARow counts from 0.
    cdpInvetory->OnGetProviderText = [this](QObject *, int ARow, const QString &Field, QString &Value, int &) {
        auto *item = dynamic_cast<TQsSubItem *>(cdpInvetory->GetRowDataObj(ARow));
        // A row without an item keeps the text it came with.
        if (!item)
            return;
        if (Field == u"Index") {
            Value = QString::number(ARow + 1);
        } else if (Field == u"ImpType") {
            Value = ImpTypeText(Value);
        } else if (Field == u"PreQuantity") {
            Value = ShownPreQuantity(*item);
        } else if (Field == u"Differential") {
            Value = ShownDifferential(*item);
        } else if (Field == u"CalcType") {
            Value = item->GetCalcType();
        }
    };
    FInventoryView->SetShowCreatorRow(false);
    // The provider gets a plain pointer; the view stays owned by its unique_ptr member, which is
    // why the destructor deletes the providers itself.
    cdpInvetory->SetDataView(FInventoryView.get());
    W->CvgInvetory->SetDataProvider(cdpInvetory);
    cdpInvetory->SetComponentView(W->CvgInvetory);

    cdpSummary = new TCorvexDataProvider(W);
    cdpSummary->setObjectName(QStringLiteral("cdpSummary"));
    AddFields(cdpSummary, {{"Index", cdpString},
                           {"ItemSort", cdpString},
                           {"ItemCode", cdpString},
                           {"ItemName", cdpString},
                           {"ItemUnits", cdpString},
                           {"ItemSection", cdpString},
                           {"ImpType", cdpString},
                           {"ItemQuantity", cdpFloat},
                           {"RepeatCount", cdpInteger},
                           {"CalcType", cdpNone}});
    // Summary rows are taken as TQsBaseItem, so CalcType is read by property name; when that
    // fails, the text stays as it came.
    cdpSummary->OnGetProviderText = [this](QObject *, int ARow, const QString &Field, QString &Value, int &) {
        if (Field == u"Index")
            Value = QString::number(ARow + 1);
        else if (Field == u"ImpType")
            Value = ImpTypeText(Value);
        else if (Field == u"CalcType")
            if (auto *item = dynamic_cast<TQsBaseItem *>(cdpSummary->GetRowDataObj(ARow))) {
                QVariant type;
                if (item->GetPropValue(QStringLiteral("CalcType"), type) == 0)
                    Value = type.toString();
            }
    };
    FSummaryView->SetShowCreatorRow(false);
    cdpSummary->SetDataView(FSummaryView.get());
    W->cvgSummary->SetDataProvider(cdpSummary);
    cdpSummary->SetComponentView(W->cvgSummary);
    W->cvgSummary->OnMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        if (Button != Qt::LeftButton)
            return;
        const TGridCoord cell = W->cvgSummary->MouseCoord(X, Y);
        // Only a click in the title rows sorts. Column 0 is left out here just as
        // SummaryTitleClick refuses it.
        if (cell.Y >= 0 && cell.Y < W->cvgSummary->FixedRows() && cell.X > 0)
            SummaryTitleClicked(cell.X);
    };
}

// Safe to call whichever page is open: each of the two looks for itself whether it is shown.
void TQsProjectWiring::BindViews(TQsSubSection *Section)
{
    BindDetails(Section);
    BindSummary(Section);
}

// The details and the summary each list every item of a sub-section, 100,000 in a long one:
// the page shown is filled, a hidden one holds no rows until its tab is chosen
// (currentChanged above), so that it never shows another sub-section's items.
void TQsProjectWiring::BindDetails(TQsSubSection *Section)
{
    const bool shown = W->pgProject->currentWidget() == W->CvgInvetory;
    // A null data object empties the grid once DataBind has run.
    FInventoryView->SetDataObject(shown ? Section : nullptr);
    cdpInvetory->DataBind();
}

void TQsProjectWiring::BindSummary(TQsSubSection *Section)
{
    const bool shown = W->pgProject->currentWidget() == W->cvgSummary;
    // The summary is worked out anew before its list is handed over, but only for the page in
    // view, as it goes through the whole section.
    if (shown && Section)
        Section->RebuildSummary();
    FSummaryView->SetDataObject(shown && Section ? Section->GetSummaryList() : nullptr);
    cdpSummary->DataBind();
}

void TQsProjectWiring::RefreshSummary()
{
    BindSummary(W->ShownSubSection());
}

void TQsProjectWiring::SummaryTitleClicked(int Col)
{
    // Tested before the titles are touched, so that no title shows a mark for a sort that did not
    // take place.
    auto *list = dynamic_cast<IList *>(FSummaryView->GetDataObject());
    if (!list)
        return;
    const TQsSummarySort sort = SummaryTitleClick(W->cvgSummary, Col);
    if (!sort.Sorted)
        return;
    // The list itself is put in order; DataBind then makes the rows follow it.
    list->Sort({sort.Field}, {sort.Descending});
    cdpSummary->DataBind();
    W->cvgSummary->update();
}

// ---- Column widths ------------------------------------------------------------------------------

void TQsProjectWiring::StoreColumnWidths(bool Book)
{
    TQsProject *project = Project();
    if (!project)
        return;
    // Book false leaves the project's stored book widths alone, while the summary's are stored in
    // both cases. The leading :: is needed because this method's own name hides the free
    // functions.
    if (Book)
        ::StoreColumnWidths(*W->cvgCalcBook->Columns(), *project->GetCalcBookColWidth());
    ::StoreColumnWidths(*W->cvgSummary->Columns(), *project->GetCalcBookSummaryColWidth());
}

void TQsProjectWiring::ApplyColumnWidths()
{
    TQsProject *project = Project();
    if (!project)
        return;
    ::ApplyColumnWidths(*W->cvgCalcBook->Columns(), *project->GetCalcBookColWidth());
    ::ApplyColumnWidths(*W->cvgSummary->Columns(), *project->GetCalcBookSummaryColWidth());
    // Comes after the widths, because the wrapping reads the width the expression column has just
    // been given.
    ApplyWrapWidth(W);
    ApplyAuditColumns();
}

bool TQsProjectWiring::ColumnWidthsChanged() const
{
    TQsProject *project = Project();
    // Without a project nothing counts as changed. Only the book is compared, not the summary.
    return project && ::ColumnWidthsChanged(*W->cvgCalcBook->Columns(), *project->GetCalcBookColWidth());
}

void TQsProjectWiring::SetExprColumnWidth(int Width)
{
    TQsProject *project = Project();
    TCorvexColumn *column = FindColumnByFieldName(*W->cvgCalcBook->Columns(), QStringLiteral("ExprNotain"));
    if (!project || !column)
        return;
    // Worked out before SetWidth, after which the column would agree in any case. Either
    // difference counts: a column dragged to 400 with 330 stored is a change when 330 is asked
    // for.
    const bool changed = column->StoredWidth() != Width || project->GetCalcBookColWidth()->ExprNotainWidth != Width;
    column->SetWidth(Width);
    if (!changed)
        return;
    // Stored at once, so that ColumnWidthsChanged does not report this column afterwards.
    project->GetCalcBookColWidth()->ExprNotainWidth = Width;
    ApplyWrapWidth(W);
    project->SetModified(true);
}

bool TQsProjectWiring::eventFilter(QObject *Watched, QEvent *Event)
{
    // The cast is reached only for a context menu event, as || stops at the first true part. Menus
    // opened by the mouse pass on to the customContextMenuRequested handlers.
    if (Event->type() != QEvent::ContextMenu || static_cast<QContextMenuEvent *>(Event)->reason() != QContextMenuEvent::Keyboard)
        return QObject::eventFilter(Watched, Event);
    TCorvexGrid *grid = W->cvgCalcBook;
    if (Watched == grid || Watched == grid->viewport()) {
        // A current column below 0 is taken as the first one.
        const QRect cell = grid->CellRect(std::max(grid->Col(), 0), grid->Row());
        // The menu opens at the lower left of the current cell; if that cell has no visible area,
        // at the grid's upper left corner.
        const QPoint at = cell.isEmpty() ? QPoint(0, 0) : cell.bottomLeft();
        FActions->pmSubItem->popup(grid->viewport()->mapToGlobal(at));
        Event->accept();
        // True ends the event here; passed on, it would open the menu a second time through the
        // custom context menu signal.
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}
