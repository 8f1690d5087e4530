#pragma once

// The commands of a project window, installed on it: the sub-section tree (its nodes,
// selection, editing, expansion and pop-up), the sub-section commands, the list and quota
// details and the summary with their providers, titles and sort, the item commands of the
// calculation book with their pop-up, and the project's column widths. The window keeps
// its own life cycle (open, save, close) and calls in here for what it shows.

#include "unQsProjectCommands.h"
#include "unQsProjectExports.h"
#include "unQsSubSectionTree.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QTreeWidgetItem;
class TCorvexDataProvider;
class TPlainDataView;
class TObject;
class TQsBaseItem;
class TQsProjectActions;
class TQsSubItem;
class TQsSubSection;
class TfrmProject;
enum class TCalcBookShortcut;

class TQsProjectWiring : public QObject
{
    Q_OBJECT

public:
    // Builds the actions and menus, the detail and summary grids' columns and providers,
    // and connects the tree. The window owns the object.
    explicit TQsProjectWiring(TfrmProject *Window);
    ~TQsProjectWiring() override;

    TQsProjectActions *Actions() const { return FActions; }
    QAction *Action(const QString &Name) const;

    // ---- Tree --------------------------------------------------------------------------
    // Rebuilds the nodes from the project: the project, its sub-sections, their list items
    // (quota items have no node). SelectFirst selects the first sub-section; otherwise the
    // shown one, or the one a paste asked for, is selected again.
    void RebuildTree(bool SelectFirst);
    // The list-item nodes of one sub-section made again after a command changed its items
    // (only those between the first and the last node that changed); the whole tree when
    // the sub-section has no node.
    void RefreshSectionNodes(TQsSubSection *Section);
    // The item of a node; null for none, also when the item is no longer where the node
    // saw it (deleted, or moved to another owner).
    TQsBaseItem *NodeItem(const QTreeWidgetItem *Node) const;
    TQsBaseItem *SelectedItem() const;
    // Selects the node of Item; false when it has none.
    bool SelectNodeOf(const TQsBaseItem *Item);
    // What the tree's pop-up shows for the current node (applied to the actions).
    void PrepareSectionMenu();

    // ---- Views -------------------------------------------------------------------------
    // The details and the summary follow the shown sub-section: the one shown now is filled
    // (the summary rebuilt, unsorted), a hidden one is emptied and filled when its page is
    // chosen.
    void BindViews(TQsSubSection *Section);
    void BindDetails(TQsSubSection *Section);
    void BindSummary(TQsSubSection *Section);
    // The summary of the shown sub-section again, after its items' quantities changed.
    void RefreshSummary();
    TCorvexDataProvider *InventoryProvider() const { return cdpInvetory; }
    TCorvexDataProvider *SummaryProvider() const { return cdpSummary; }
    // A title click on the summary grid's column Col.
    void SummaryTitleClicked(int Col);

    // ---- Column widths -----------------------------------------------------------------
    // The grids' widths into the project; the book's only with Book.
    void StoreColumnWidths(bool Book = true);
    // The stored widths, and the audit columns as the project's audit mode says.
    void ApplyColumnWidths();
    bool ColumnWidthsChanged() const;
    // The expression column's width (498 or 330): the project is marked modified only
    // when the width changed.
    void SetExprColumnWidth(int Width);

    // ---- Sub-section commands ----------------------------------------------------------
    void AddSection();
    void InsertSection();
    void DeleteSection();
    void MoveSection(int Delta);
    void RenameSelected();
    void CopySection();
    void PasteSection();
    void TotalSection();

    // ---- Calculation-book commands ------------------------------------------------------
    // The current row as the commands see it, and the items the display rows show, once
    // each in row order.
    TQsCurrentRow CurrentRow() const;
    QList<TQsSubItem *> RowItems() const;
    // The ticked ones of RowItems, in row order: what the commands on ticked items take.
    QList<TQsSubItem *> TickedRowItems() const;
    // What the calculation book's pop-up shows (applied to the actions).
    void PrepareItemMenu();
    // Whether a paste has something to go into here, for the main window's paste menu.
    bool CanPasteItems() const;
    bool IsQuotaRowSelected() const;
    // The book is showing with an expression cell of a row current: a remark bracket can go
    // into it.
    bool CanInsertNote() const;

    void AddSubItem();
    void InsertSubItem();
    void AddSubSpec();
    void InsertSubSpec();
    void DeleteItems();
    void DeleteSameKindItems();
    void CopyItems();
    void CutItems();
    // The paste commands, by key, menu or ribbon, paste the copied items only while the
    // system clipboard still holds what the book's copy or cut put there; otherwise a
    // message says what the clipboard holds that the book cannot paste.
    void PasteSubItems();
    void PasteSubSpecs();
    // Ctrl+V on the book outside the editor.
    void PasteByKey(TCalcBookShortcut Shortcut);
    // After another window put new items in the place of items of Section that it freed:
    // the rows, the nodes and the details show Section's items as they stand now.
    void AfterItemsReplaced(TQsSubSection *Section);
    void MoveCurrentItem(int Delta);
    void ExpandAll(bool Expand);
    void TickAll(bool Tick);
    void CopyResult();
    // The current item's quantity as "复制结果" puts it on the clipboard; empty on a blank row.
    QString ResultText() const;
    void CopyExpression();
    // A code typed or chosen for Item, looked up in the library within the navigator's
    // specialty and chapter: name, quota, unit and specialty filled; a bill item takes the
    // next serial of that code in its sub-section and the library's characteristics. Item
    // when found, else null (Item unchanged).
    TQsSubItem *ApplyItemCode(TQsSubItem *Item, const QString &Code);
    // "插入注释": the remark bracket of the project's style typed into the editor.
    void InsertRemark();
    void ShowColumnDialog();
    // "计算及注释": the editor's selection is calculated and its value written into the
    // notation row above, centred under the selection.
    void CalcAndAnnotate();
    // What the editor's pop-up shows (applied to the actions).
    void PrepareEditorMenu();

    // ---- Audit ----------------------------------------------------------------------------
    // The pre-quantities still wait for their first initialisation.
    bool GetAuditInitPending() const;
    void SetAuditInitPending(bool Pending);
    // Every item's quantity becomes its pre-audit quantity, or every pre-quantity is cleared.
    void CopyQuantitiesToPreQuantities();
    void ClearPreQuantities();
    // The pre-quantity and difference columns of the book and the details.
    void ShowPreQuantityColumn(bool Show);
    void ShowDifferentialColumn(bool Show);
    // Both shown exactly in audit mode.
    void ApplyAuditColumns();

    // ---- Exports --------------------------------------------------------------------------
    // The provincial tender list of the 2008 guideline, or of the 2011 one: the guideline is
    // the export's own parameter, so no switch outlives a failed export.
    void ExportTenderList08(bool Guideline2011);
    // The other exports: the 2005 list, the tender-list file, the exchange file.
    void ExportProject(TQsProjectExport Export);

    // The main window's move commands after an item move: which of them apply now.
    bool CanMoveUp() const { return FCanMoveUp; }
    bool CanMoveDown() const { return FCanMoveDown; }

    // The names the commands ask for (sub-sections and the project); the input box in
    // file-name mode unless replaced.
    TQsNameAsker AskName;
    // The code of a new item (caption, prompt, the default in, the answer out).
    TQsNameAsker AskCode;
    // Looks a typed code up in the library and fills Item; false when the library lacks
    // it. Unset: every code is unknown.
    std::function<bool(const QString &Code, TQsSubItem *Item)> LookupCode;

protected:
    // The menu key on the book: the pop-up for the current row, where it stands.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TQsProject *Project() const;
    static const TObject *NodeObject(const QTreeWidgetItem *Node);
    static bool NodeStandsFor(const QTreeWidgetItem *Node, const TQsBaseItem *Item);
    static QTreeWidgetItem *MakeNode(const QString &Text, const TQsBaseItem *Item, int Place, bool Editable);
    static QString ListNodeText(const TQsSubItem *Row);
    QTreeWidgetItem *SectionNode(const TQsSubSection *Section) const;
    // Nodes for the list items among the sub-section's rows From .. To - 1, inserted at At.
    void AddListNodes(QTreeWidgetItem *SectionNode, const TQsSubSection *Section, int From, int To, int At);
    void NodeChanged(QTreeWidgetItem *Node);
    void NodeEdited(QTreeWidgetItem *Node);
    void SetupGrids();
    void ConnectActions();
    void EndBookEditing();
    // Whether the system clipboard holds the book's copied items; says what it holds instead
    // when not.
    bool BookItemsToPaste();
    // The view's rows again, the current row on Item's first row (or clamped).
    void RefreshBook(TQsSubItem *Item = nullptr);
    void SetCurrentRowOf(TQsSubItem *Item);
    void ClampCurrentRow();
    // Mark modified, calculate, refresh the rows, the nodes of Changed (the shown
    // sub-section when null) and the details.
    void AfterItemChange(TQsSubItem *Current, TQsSubSection *Changed = nullptr);
    // The nodes of Section (the whole tree when null) and the details after its items
    // changed.
    void AfterSectionItemsChanged(TQsSubSection *Section);
    void NewItem(bool IsSpec, bool Insert);
    void RecolorEditor();

    TfrmProject *W;
    TQsProjectActions *FActions = nullptr;
    TCorvexDataProvider *cdpInvetory = nullptr;
    TCorvexDataProvider *cdpSummary = nullptr;
    std::unique_ptr<TPlainDataView> FInventoryView;
    std::unique_ptr<TPlainDataView> FSummaryView;
    QString FSelectAfterRebuild;   // the ID path of the sub-section to select
    bool FBuilding = false;
    bool FCanMoveUp = false;
    bool FCanMoveDown = false;
};
