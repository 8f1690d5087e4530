#pragma once

// The work book editor ("表格输入器"): the first sheet of one item's work book in a grid
// of typed columns with a total row, the formula box, the row, column, template and
// clipboard commands, and the generation of items from the result columns. The project
// window makes one editor and reuses it for every item; it is shown maximised and modal,
// and returns Accepted only after items were generated.

#include "CorvexGrid.h"
#include "unSheetClipboard.h"
#include "unGuardedPtr.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class TCorvexDataProvider;
class TPlainDataView;
class TQsClipBoard;
class TQsProject;
class TQsRibbonBar;
class TQsSubSection;
class TQsSubItem;
class TQsWorkBook;
class TQsWorkCell;
class TQsWorkCol;
class TQsWorkRow;
class TQsWorkSheet;
class TObject;


// ---- The grid -------------------------------------------------------------------------

// The sheet's grid: the editor's own selection rules for mouse and keys run before the
// grid's (title clicks, the row-number column, dragging a range), and the in-place
// editor's text changes go to the formula box.
class TQsWorkSheetGrid : public TCorvexGrid
{
    Q_OBJECT
public:
    explicit TQsWorkSheetGrid(QWidget *Parent = nullptr);

    // Handled set true keeps the grid's own handling away.
    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool &Handled)> OnMouseDownRules;
    std::function<void(Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMoveRules;
    // Enter while the cell editor is open, before the grid moves on.
    std::function<void()> OnEditorEnter;
    std::function<void()> OnEditorTextChanged;
    // The total row is drawn over the grid's painting of it.
    std::function<void(int ACol, int ARow, const QRect &Rect)> OnAfterDrawCell;
    // The tool tip of a cell the grid has no text for (the total row's sums); empty: the
    // grid's own.
    std::function<QString(int ACol, int ARow)> OnCellHint;
    // The cell editor closed: its text written back, or dropped by Esc.
    std::function<void()> OnEditorHidden;

    TCorvexInplaceEdit *Editor() { return EnsureInplaceEditor(); }

protected:
    TCorvexInplaceEdit *CreateEditor() override;
    void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) override;
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick = false) override;
    void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) override;
    void KeyPress(QChar &Key) override;
    void HideEditor() override;
};

// ---- The editor -----------------------------------------------------------------------

class TfrmWorkBook : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWorkBook(QWidget *Parent = nullptr);
    // Frees the view, the row clipboard and the backup; a book that no item is linked to
    // leaves the project with the editor.
    ~TfrmWorkBook() override;

    // Binds the editor to Project and Item and loads Item's book: the first book linked to
    // a list or quota item, else a new default book in the project (for a list or quota
    // item, the item that the generated items will replace).
    void OpenForItem(TObject *Project, TObject *Item);

    TQsWorkBook *Book() const;
    TQsWorkSheet *Sheet() const;
    TQsProject *Project() const { return FProject.Get(); }
    bool Modified() const { return FModified; }
    TQsWorkCell *CurrentCell() const;
    int CurrentColIndex() const { return FCurColIndex; }
    // The row behind a grid row; null on the title and the total row.
    TQsWorkRow *RowOfGridRow(int GridRow) const;
    // The grid row of a sheet row at Index, and the grid column of a column at Index.
    static int GridRowOf(int Index) { return Index + 1; }
    static int GridColOf(int Index) { return Index + 1; }
    bool IsTotalRow(int GridRow) const;

    // The rows and columns a command acts on: the flagged ones, else the current one.
    QList<TQsWorkRow *> SelectedRows() const;
    QList<TQsWorkCol *> SelectedCols() const;
    // The selection in the flags: grid rows (columns) From..To inclusive, (-1, -1) none.
    void SelectRows(int FromGridRow, int ToGridRow);
    void SelectCols(int FromGridCol, int ToGridCol);

    // The colour rule a cell is drawn with; empty for none (exposed for the tests).
    QString CellRuleName(int ACol, int ARow);
    // Whether the paste of spreadsheet cells is possible now.
    bool CanPasteExcel() const;
    // Why the paste of spreadsheet cells is not possible now, as the user is told; empty
    // when it is.
    QString PasteExcelRefusal() const;
    // Pastes the block of Data at the current cell, a notes or a parameter cell: the texts
    // into notes columns, the numbers into parameter columns (added where the block needs
    // more). A value a column cannot take refuses the whole paste with a message that names
    // its cell; nothing changes then.
    void PasteBlock(const QMimeData *Data);
    // The popup menu made ready for the current selection, as a right click shows it.
    void PreparePopupMenu();

    // The commands, also as the ribbon and the popup menu run them.
    void actAddRowExecute();
    void actInsertRowExecute();
    void actDeleteRowExecute();
    void actCopyRowExecute();
    void actPasteRowExecute();
    void actColAddExecute();
    void actColInsertExecute();
    void actColDeleteExecute();
    void actColEditExecute();
    void actColOrderExecute();
    void actEditFormulaExecute();
    void actTemplateLoadExecute();
    void actTemplateSaveExecute();
    void actTemplateManageExecute();
    void actImportExcelExecute();
    void actExportExcelExecute();
    void actPasteExcelExecute();
    void actNewWorkBookExecute();
    void actGenSubItemWithoutSubspecExecute() { GenerateSubItems(0); }
    void actGenSubItemWithSubspecExecute() { GenerateSubItems(1); }
    void actExitExecute() { close(); }
    // The enable rules, as the idle update runs them.
    void UpdateActions();

    // Asks for the workbook to import; the file dialog unless a test replaces it.
    std::function<QString(QWidget *Parent)> OnAskImportFile;
    // The clipboard the paste reads; the system clipboard unless a test replaces it.
    std::function<const QMimeData *()> OnClipboardData;
    // Runs as soon as generated items have taken the place of the items they replace, before
    // anything is shown: the window that shows the sub-section's items drops the rows of the
    // items that went and shows the new ones.
    std::function<void()> OnItemsReplaced;

    TQsRibbonBar *rbnWorkBook = nullptr;
    QLineEdit *edtWorkSheetName = nullptr;
    QLineEdit *edtExpr = nullptr;
    TQsWorkSheetGrid *cvgWorkSheet = nullptr;
    QMenu *pmWorkBook = nullptr;

    QAction *actAddRow = nullptr;
    QAction *actInsertRow = nullptr;
    QAction *actDeleteRow = nullptr;
    QAction *actCopyRow = nullptr;
    QAction *actPasteRow = nullptr;
    QAction *actColAdd = nullptr;
    QAction *actColInsert = nullptr;
    QAction *actColDelete = nullptr;
    QAction *actColEdit = nullptr;
    QAction *actColOrder = nullptr;
    QAction *actEditFormula = nullptr;
    QAction *actTemplateLoad = nullptr;
    QAction *actTemplateSave = nullptr;
    QAction *actTemplateManage = nullptr;
    QAction *actImportExcel = nullptr;
    QAction *actExportExcel = nullptr;
    QAction *actPasteExcel = nullptr;
    QAction *actNewWorkBook = nullptr;
    QAction *actGenSubItemWithoutSubspec = nullptr;
    QAction *actGenSubItemWithSubspec = nullptr;
    QAction *actExit = nullptr;

    QAction *mnuAddRow = nullptr;
    QAction *mnuInsertRow = nullptr;
    QAction *mnuDeleteRow = nullptr;
    QAction *mnuCopyRow = nullptr;
    QAction *mnuPasteRow = nullptr;
    QAction *mnuAddCol = nullptr;
    QAction *mnuInsertCol = nullptr;
    QAction *mnuDeleteCol = nullptr;
    QAction *mnuEditCol = nullptr;
    QAction *mnuColOrder = nullptr;
    QAction *mnuEditFormula = nullptr;
    QAction *mnuPasteExcel = nullptr;

protected:
    void reject() override;
    void done(int Result) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildWindow();
    void BuildActions();
    void BuildGrid();
    void HookGridEvents();

    void BindBook();
    // Rebinds after a command: the grid again, the cursor on row 1 of Named (when given,
    // which also empties the row clipboard), the name box, the book notified and
    // calculated, the editor modified.
    void Rebind(TQsWorkCol *Named = nullptr);
    void RefreshGrid();
    void SetModified() { FModified = true; }
    void MoveCursor(int GridCol, int GridRow);
    void TakeCurrentCell(int GridCol, int GridRow);
    // Writes what the user typed into the formula box; nothing when the box only shows the
    // cell (or the open cell editor's text).
    void CommitFormulaBox();
    // The box shows the current cell again, dropping what was typed into it.
    void RestoreFormulaBox();
    void FormulaBoxEnter();
    void EditorEnter();
    void EditorTextChanged();
    void AfterCellWritten(int DataRow);
    TQsWorkRow *NewRow() const;
    void InsertNewRow(int Index);
    TQsWorkRow *CurrentRow() const;
    void AddColumn(bool Insert);
    void RestoreMissingColumnKinds();
    void GenerateSubItems(int Mode);
    struct TSymbolUse
    {
        QString Symbol;
        int Users = 0;
        bool OfItem = true; // false: the symbol of a 子规格 row
    };
    // The symbols of Items (in the order of Section) that items outside them read, with
    // the number of those items.
    QList<TSymbolUse> UsedSymbolsOf(const QList<TQsSubItem *> &Items, const TQsSubSection *Section) const;
    bool CloseQuery();
    // The book leaves the project when no item is linked to it.
    void DropUnlinkedBook();
    // The grid lets go of the sheet's rows (before they are replaced or freed).
    void ReleaseRows();
    void DrawTotalRow(int ACol, int ARow, const QRect &Rect);
    // The sum the total row shows under a result column; empty under any other column.
    QString TotalText(int ACol) const;
    void MouseDownRules(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool &Handled);
    void MouseMoveRules(Qt::KeyboardModifiers Shift, int X, int Y);
    const QMimeData *ClipboardData() const;
    QString PasteRefusal(const QMimeData *Data) const;
    // A paste into the open cell editor: a block of several cells goes to PasteBlock; one
    // value stays the editor's, a number with thousands separators in a parameter cell
    // turned into the plain number.
    bool EditorPaste(const QMimeData *Data, QString &Text);

    TGuardedPtr<TQsProject> FProject;
    TGuardedPtr<TQsSubSection> FSubSection;
    TGuardedPtr<TQsWorkBook> FBook;
    std::unique_ptr<TQsWorkBook> FBackup;
    TGuardedPtr<TQsSubItem> FOriginItem;
    TGuardedPtr<TQsWorkCell> FCurrentCell;
    int FCurColIndex = -1;
    bool FModified = false;
    bool FLoading = false;
    // The user typed into the formula box since it last showed the current cell.
    bool FBoxEdited = false;
    std::unique_ptr<TQsClipBoard> FRowClipBoard;
    int FRowAnchor = -1;
    int FColAnchor = -1;
    bool FColDragArmed = false;
    bool FRowDragArmed = false;
    bool FClosing = false;
    std::unique_ptr<TPlainDataView> FView;
    TCorvexDataProvider *cdpWorkBook = nullptr;
};
