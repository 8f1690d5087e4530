/*
 * Implements a modal table editor: a grid, a formula box and a ribbon over the first sheet of one
 * work book, whose result columns are turned into items of a sub-section. OpenForItem finds the
 * book linked to an item or adds a new one, BindBook derives the grid columns from it, and the
 * grid hooks carry cursor moves, edits and mouse presses back to the model. Commands change the
 * model first, then call Rebind when columns may have changed, or RefreshGrid for rows.
 * FCurrentCell and FCurColIndex hold the cursor between commands and must be taken anew after rows
 * are freed. GenerateSubItems replaces the linked items and accepts; reject asks CloseQuery first,
 * and done lets go of the rows and an unlinked book.
 */
#include "fmWorkBook.h"

#include "fmColOrder.h"
#include "fmColProperty.h"
#include "fmImportExcelTemplate.h"
#include "fmInputBoxes.h"
#include "fmModiExpr.h"
#include "fmTableModel.h"
#include "fmTemplateDialogs.h"
#include "unWorkSheetExport.h"

#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unPlainDataView.h"
#include "unQsClipBoard.h"
#include "unQsError.h"
#include "unQsProject.h"
#include "unQsRibbon.h"
#include "unQsSkin.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkCell.h"
#include "unQsWorkCellList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "unQsWorkSheetList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

// Field of the row-number column. It matches no sheet column: BindBook adds it ahead of the
// sheet's own fields, and the provider's text hook answers it from the row index.
const QString kIndexField = QStringLiteral("Index");
const QString kSumRowText = QStringLiteral("合计行");

// How often the enable rules run while the editor idles.
constexpr int kIdleUpdateMs = 200;

// Code "A" with units "m" gives "A(m)"; a column without units shows its bare code, with no empty
// brackets.
QString ColumnTitle(const TQsWorkCol *Col)
{
    return Col->GetUnits().isEmpty() ? Col->GetCode() : Col->GetCode() + u'(' + Col->GetUnits() + u')';
}

} // namespace

// ---- The grid -------------------------------------------------------------------------

TQsWorkSheetGrid::TQsWorkSheetGrid(QWidget *Parent) : TCorvexGrid(Parent)
{
    // While the base constructor runs, a virtual call cannot reach the CreateEditor below, so an
    // editor made that early has no hook yet and gets it here. One made later is hooked in
    // CreateEditor.
    if (TCorvexInplaceEdit *edit = InplaceEditor())
        edit->OnChange = [this](QObject *) {
            if (OnEditorTextChanged)
                OnEditorTextChanged();
        };
}

// The lambda looks at OnEditorTextChanged when the text changes, not when the editor is made, so
// the form may assign that hook after the editor exists.
TCorvexInplaceEdit *TQsWorkSheetGrid::CreateEditor()
{
    TCorvexInplaceEdit *edit = TCorvexGrid::CreateEditor();
    edit->OnChange = [this](QObject *) {
        if (OnEditorTextChanged)
            OnEditorTextChanged();
    };
    return edit;
}

void TQsWorkSheetGrid::DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState)
{
    // The hook draws after the base class so that its text lies on top of the cell's background;
    // the other way round the total row's caption would be painted over.
    TCorvexGrid::DrawCell(ACol, ARow, ARect, AState);
    if (OnAfterDrawCell)
        OnAfterDrawCell(ACol, ARow, ARect);
}

void TQsWorkSheetGrid::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool DoubleClick)
{
    // A rule that sets this to true takes the press for itself: the base grid then does not see it
    // and starts no cursor move or edit of its own.
    bool handled = false;
    if (OnMouseDownRules)
        OnMouseDownRules(Button, Shift, X, Y, handled);
    if (!handled)
        TCorvexGrid::MouseDown(Button, Shift, X, Y, DoubleClick);
}

void TQsWorkSheetGrid::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseMoveRules)
        OnMouseMoveRules(Shift, X, Y);
    TCorvexGrid::MouseMove(Shift, X, Y);
    const TGridCoord cell = MouseCoord(X, Y);
    if (OnCellHint && cell.X >= 0 && cell.Y >= 0)
        if (const QString hint = OnCellHint(cell.X, cell.Y); !hint.isEmpty())
            viewport()->setToolTip(hint);
}

void TQsWorkSheetGrid::KeyPress(QChar &Key)
{
    // The hook comes before the base class handles Enter, so a row that EditorEnter appends is
    // already there when the grid looks for the next cell.
    if (Key == QLatin1Char('\r') && EditorMode() && OnEditorEnter)
        OnEditorEnter();
    TCorvexGrid::KeyPress(Key);
}

void TQsWorkSheetGrid::HideEditor()
{
    // The state is read before the base call, which ends edit mode. A call with no open editor
    // therefore does not run the hook and leaves the formula box alone.
    const bool wasOpen = EditorMode();
    TCorvexGrid::HideEditor();
    if (wasOpen && OnEditorHidden)
        OnEditorHidden();
}

// ---- The editor: window -----------------------------------------------------------------

TfrmWorkBook::TfrmWorkBook(QWidget *Parent)
    : QDialog(Parent),
      FRowClipBoard(std::make_unique<TQsClipBoard>(1)),
      FView(std::make_unique<TPlainDataView>())
{
    setObjectName(QStringLiteral("frmWorkBook"));
    setWindowTitle(QStringLiteral("表格输入器"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);
    resize(1000, 640);
    cdpWorkBook = new TCorvexDataProvider(this);
    cdpWorkBook->setObjectName(QStringLiteral("cdpWorkBook"));
    // The order matters: the ribbon of BuildWindow takes the actions, and BuildGrid and
    // HookGridEvents work on the grid that BuildWindow creates.
    BuildActions();
    BuildWindow();
    BuildGrid();
    HookGridEvents();

    // Five times a second the enable rules are run again, which catches state changes that no
    // command announces, such as the grid cursor moving onto the total row.
    auto *idle = new QTimer(this);
    idle->setInterval(kIdleUpdateMs);
    connect(idle, &QTimer::timeout, this, &TfrmWorkBook::UpdateActions);
    idle->start();
    UpdateActions();
}

TfrmWorkBook::~TfrmWorkBook()
{
    // This covers a dialog destroyed without passing through done(). After done() an unlinked book
    // is already gone and FBook is null, and a linked one stays, so nothing happens twice.
    DropUnlinkedBook();
    // The grid goes before the provider and the view it reads.
    delete cvgWorkSheet;
    // The members are destroyed before QWidget frees its children, so a grid left to its parent
    // would outlive FView. ReleaseRows tests this pointer before it binds.
    cvgWorkSheet = nullptr;
}

void TfrmWorkBook::BuildActions()
{
    const auto make = [this](QAction *&Action, const char *Name, const QString &Caption, const QString &Icon,
                             void (TfrmWorkBook::*Execute)()) {
        Action = new QAction(QsIcon(Icon), Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        // Adding the action to the dialog itself is what makes its shortcut work: the
        // widget-with-children context counts from the widgets an action was added to, here the
        // whole window.
        addAction(Action);
        connect(Action, &QAction::triggered, this, [this, Execute] {
            // No failure of the model goes past the command that met it.
            RunGuarded([&] { (this->*Execute)(); });
            UpdateActions();
        });
    };
    make(actAddRow, "actAddRow", QStringLiteral("增加行"), QString(), &TfrmWorkBook::actAddRowExecute);
    make(actInsertRow, "actInsertRow", QStringLiteral("插入行"), QString(), &TfrmWorkBook::actInsertRowExecute);
    make(actDeleteRow, "actDeleteRow", QStringLiteral("删除行"), QString(), &TfrmWorkBook::actDeleteRowExecute);
    make(actCopyRow, "actCopyRow", QStringLiteral("复制行"), QStringLiteral("copy"), &TfrmWorkBook::actCopyRowExecute);
    make(actPasteRow, "actPasteRow", QStringLiteral("粘贴行"), QStringLiteral("paste"),
         &TfrmWorkBook::actPasteRowExecute);
    make(actColAdd, "actColAdd", QStringLiteral("增加列"), QString(), &TfrmWorkBook::actColAddExecute);
    make(actColInsert, "actColInsert", QStringLiteral("插入列"), QString(), &TfrmWorkBook::actColInsertExecute);
    make(actColDelete, "actColDelete", QStringLiteral("删除列"), QString(), &TfrmWorkBook::actColDeleteExecute);
    make(actColEdit, "actColEdit", QStringLiteral("编辑列属性"), QString(), &TfrmWorkBook::actColEditExecute);
    make(actColOrder, "actColOrder", QStringLiteral("列排序"), QString(), &TfrmWorkBook::actColOrderExecute);
    make(actEditFormula, "actEditFormula", QStringLiteral("编辑公式"), QString(),
         &TfrmWorkBook::actEditFormulaExecute);
    make(actTemplateLoad, "actTemplateLoad", QStringLiteral("选择模板"), QStringLiteral("open"),
         &TfrmWorkBook::actTemplateLoadExecute);
    make(actTemplateSave, "actTemplateSave", QStringLiteral("保存模板"), QStringLiteral("save"),
         &TfrmWorkBook::actTemplateSaveExecute);
    make(actTemplateManage, "actTemplateManage", QStringLiteral("模板文件管理"), QStringLiteral("templates"),
         &TfrmWorkBook::actTemplateManageExecute);
    make(actImportExcel, "actImportExcel", QStringLiteral("导入Excel模板"), QStringLiteral("open"),
         &TfrmWorkBook::actImportExcelExecute);
    make(actExportExcel, "actExportExcel", QStringLiteral("导出到Excel"), QStringLiteral("export"),
         &TfrmWorkBook::actExportExcelExecute);
    make(actPasteExcel, "actPasteExcel", QStringLiteral("粘贴Excel数据"), QStringLiteral("paste"),
         &TfrmWorkBook::actPasteExcelExecute);
    make(actNewWorkBook, "actNewWorkBook", QStringLiteral("新建空表"), QStringLiteral("new"),
         &TfrmWorkBook::actNewWorkBookExecute);
    make(actGenSubItemWithoutSubspec, "actGenSubItemWithoutSubspec", QStringLiteral("不含子规格"),
         QStringLiteral("calculate"), &TfrmWorkBook::actGenSubItemWithoutSubspecExecute);
    make(actGenSubItemWithSubspec, "actGenSubItemWithSubspec", QStringLiteral("含子规格"),
         QStringLiteral("calculate"), &TfrmWorkBook::actGenSubItemWithSubspecExecute);
    make(actExit, "actExit", QStringLiteral("退出表格"), QStringLiteral("exit"), &TfrmWorkBook::actExitExecute);
    actTemplateLoad->setToolTip(QStringLiteral("选择已有模板"));
    actTemplateSave->setToolTip(QStringLiteral("将表格保存到模板"));
    actExportExcel->setToolTip(QStringLiteral("表格导出到Excel"));

    // Keyboard first: the row commands on the usual keys, within the editor.
    const auto shortcut = [](QAction *Action, const QKeySequence &Keys) {
        Action->setShortcut(Keys);
        Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    };
    shortcut(actInsertRow, QKeySequence(Qt::CTRL | Qt::Key_Insert));
    shortcut(actDeleteRow, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    shortcut(actAddRow, QKeySequence(Qt::CTRL | Qt::Key_N));
    shortcut(actCopyRow, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    shortcut(actPasteRow, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    shortcut(actPasteExcel, QKeySequence(Qt::CTRL | Qt::Key_V));
    shortcut(actEditFormula, QKeySequence(Qt::Key_F3));

    pmWorkBook = new QMenu(this);
    pmWorkBook->setObjectName(QStringLiteral("pmWorkBook"));
    // The menu gets items of its own that forward to the actions, because PreparePopupMenu hides
    // items by selection. Hiding the shared action would take the button off the ribbon as well.
    const auto item = [this](QAction *&Item, const char *Name, QAction *Action) {
        Item = pmWorkBook->addAction(Action->text());
        Item->setObjectName(QString::fromLatin1(Name));
        Item->setShortcut(Action->shortcut());
        connect(Item, &QAction::triggered, Action, &QAction::trigger);
    };
    item(mnuAddRow, "mnuAddRow", actAddRow);
    item(mnuInsertRow, "mnuInsertRow", actInsertRow);
    item(mnuDeleteRow, "mnuDeleteRow", actDeleteRow);
    item(mnuCopyRow, "mnuCopyRow", actCopyRow);
    item(mnuPasteRow, "mnuPasteRow", actPasteRow);
    pmWorkBook->addSeparator();
    item(mnuAddCol, "mnuAddCol", actColAdd);
    item(mnuInsertCol, "mnuInsertCol", actColInsert);
    item(mnuDeleteCol, "mnuDeleteCol", actColDelete);
    item(mnuEditCol, "mnuEditCol", actColEdit);
    pmWorkBook->addSeparator();
    item(mnuColOrder, "mnuColOrder", actColOrder);
    pmWorkBook->addSeparator();
    item(mnuEditFormula, "mnuEditFormula", actEditFormula);
    pmWorkBook->addSeparator();
    item(mnuPasteExcel, "mnuPasteExcel", actPasteExcel);
}

void TfrmWorkBook::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    rbnWorkBook = NewOrangeRibbon(this, QStringLiteral("rbnWorkBook"));
    const int tab = rbnWorkBook->AddTab(QString());
    TQsRibbonGroup *templates = rbnWorkBook->AddGroup(tab, QStringLiteral("模板管理"));
    for (QAction *action : {actTemplateLoad, actTemplateSave, actTemplateManage, actImportExcel})
        templates->AddAction(action);
    TQsRibbonGroup *generate = rbnWorkBook->AddGroup(tab, QStringLiteral("生成子目"));
    for (QAction *action : {actGenSubItemWithoutSubspec, actGenSubItemWithSubspec})
        generate->AddAction(action);
    TQsRibbonGroup *others = rbnWorkBook->AddGroup(tab, QStringLiteral("其它操作"));
    for (QAction *action : {actExportExcel, actNewWorkBook, actExit})
        others->AddAction(action);
    layout->addWidget(rbnWorkBook);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlEdit"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 2, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    edtWorkSheetName = new QLineEdit(panel);
    edtWorkSheetName->setObjectName(QStringLiteral("edtWorkSheetName"));
    edtExpr = new QLineEdit(panel);
    edtExpr->setObjectName(QStringLiteral("edtExpr"));
    // A formula or a value: several pasted cells never become one.
    QsSheetPaste::PasteOneValueInto(edtExpr);
    // The box stays locked until TakeCurrentCell finds a cell for it. CommitFormulaBox and
    // RestoreFormulaBox both leave a locked box alone.
    edtExpr->setReadOnly(true);
    // The box shows and edits the whole text of a cell.
    edtExpr->setMaxLength(TCorvexInplaceEdit::DefaultTextLimit);
    auto *nameLabel = new QLabel(QStringLiteral("表格名称："), panel);
    nameLabel->setBuddy(edtWorkSheetName);
    auto *exprLabel = new QLabel(QStringLiteral("计算公式："), panel);
    exprLabel->setBuddy(edtExpr);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(edtWorkSheetName, 0, 1);
    grid->addWidget(exprLabel, 1, 0);
    grid->addWidget(edtExpr, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(panel);

    cvgWorkSheet = new TQsWorkSheetGrid(this);
    cvgWorkSheet->setObjectName(QStringLiteral("cvgWorkSheet"));
    layout->addWidget(cvgWorkSheet, 1);

    // textChanged also fires when BindBook fills the box, so FLoading separates that from typing:
    // the name is written back either way, but an opening alone does not mark the table as
    // modified.
    connect(edtWorkSheetName, &QLineEdit::textChanged, this, [this](const QString &Text) {
        if (TQsWorkSheet *sheet = Sheet()) {
            sheet->SetName(Text.trimmed());
            if (!FLoading)
                SetModified();
        }
    });
    edtExpr->installEventFilter(this);
    // Only keys typed into the box make its text one to commit; the cell editor's text
    // shown there is written by the grid, or dropped with Esc.
    connect(edtExpr, &QLineEdit::textEdited, this, [this] { FBoxEdited = true; });
}

void TfrmWorkBook::BuildGrid()
{
    cvgWorkSheet->SetTitleRows(1);
    cvgWorkSheet->SetDefaultRowHeight(20);
    cvgWorkSheet->SetOptions(cvgWorkSheet->Options() + goRangeSelect + goColSizing + goEditing);
    cvgWorkSheet->setContextMenuPolicy(Qt::CustomContextMenu);
    // The chain is row list, FView, cdpWorkBook, grid. The links are made once here; BindBook
    // later sets the row list, which changes with the book.
    cdpWorkBook->SetDataView(FView.get());
    FView->SetProvider(cdpWorkBook);
    cvgWorkSheet->SetDataProvider(cdpWorkBook);
    cdpWorkBook->SetComponentView(cvgWorkSheet);
}

void TfrmWorkBook::HookGridEvents()
{
    // The last grid row is the total row.
    cdpWorkBook->OnGetProviderRowCount = [this](QObject *, int &Count) {
        // Three rows are reported as four. With the title in grid row 0, the data lies in grid
        // rows 1 to 3 and the total in grid row 4, which is the count IsTotalRow tests against.
        if (Sheet())
            ++Count;
    };
    cdpWorkBook->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (FieldName == kIndexField) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        }
    };
    // A result of 0 means the write was taken; after a refused one there is nothing to recalculate
    // and the table is not marked as modified.
    cdpWorkBook->OnAfterSetProviderEidtText = [this](QObject *, int ARow, const QString &, QVariant &, int &HRValue) {
        if (HRValue == 0)
            AfterCellWritten(ARow);
    };
    cvgWorkSheet->OnSelectCell = [this](QObject *, int ACol, int ARow, bool &) { TakeCurrentCell(ACol, ARow); };
    // The row number and the total are computed, so neither opens an editor. Result columns need
    // no test here because BindBook locks them as whole columns.
    cvgWorkSheet->OnGetCellCanEdit = [this](QObject *, int ACol, int ARow, const QString &, bool &NewCanEdit) {
        if (ACol == 0 || IsTotalRow(ARow))
            NewCanEdit = false;
    };
    cvgWorkSheet->OnGetCellIsReadOnly = [this](QObject *, int, int ARow, const QString &, bool &NewReadOnly) {
        if (IsTotalRow(ARow))
            NewReadOnly = true;
    };
    cvgWorkSheet->OnGetCellParams = [this](QObject *, int ACol, int ARow, const QString &, TGridFont &AFont,
                                           QColor &Background) {
        // An empty rule name leaves the font and background as the grid set them, which is how
        // plain parameter cells look.
        const QString rule = CellRuleName(ACol, ARow);
        if (!rule.isEmpty())
            ApplyGridCellColors(rule, AFont, Background);
    };
    // The rows hold the fonts of every rule CellRuleName may choose.
    UseRowColorKinds(*cvgWorkSheet, {QStringLiteral("selected"), QStringLiteral("Index"), QStringLiteral("caption")},
                     {QStringLiteral("selected"), QStringLiteral("Index"), QStringLiteral("SumRow"), QStringLiteral("CurCell"),
                      QStringLiteral("ExprWrong"), QStringLiteral("CalcNAN"), QStringLiteral("ResultCol"),
                      QStringLiteral("ParamCol")});
    cvgWorkSheet->OnAfterDrawCell = [this](int ACol, int ARow, const QRect &Rect) {
        if (IsTotalRow(ARow))
            DrawTotalRow(ACol, ARow, Rect);
    };
    cvgWorkSheet->OnCellHint = [this](int ACol, int ARow) { return IsTotalRow(ARow) ? TotalText(ACol) : QString(); };
    cvgWorkSheet->OnEditorTextChanged = [this] { EditorTextChanged(); };
    cvgWorkSheet->OnEditorPaste = [this](QObject *, const QMimeData *Data, QString &Text) {
        return EditorPaste(Data, Text);
    };
    cvgWorkSheet->OnEditorEnter = [this] { EditorEnter(); };
    // When the cell editor closes, by a write or by Esc, the box goes back to what the cell really
    // holds. Text typed into the box itself is still waiting to be committed and must not be wiped
    // here.
    cvgWorkSheet->OnEditorHidden = [this] {
        if (!FBoxEdited)
            RestoreFormulaBox();
    };
    cvgWorkSheet->OnMouseDownRules = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y,
                                            bool &Handled) { MouseDownRules(Button, Shift, X, Y, Handled); };
    cvgWorkSheet->OnMouseMoveRules = [this](Qt::KeyboardModifiers Shift, int X, int Y) { MouseMoveRules(Shift, X, Y); };
    connect(cvgWorkSheet, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        PreparePopupMenu();
        pmWorkBook->popup(cvgWorkSheet->mapToGlobal(Pos));
    });
}

// ---- Model access ---------------------------------------------------------------------

TQsWorkBook *TfrmWorkBook::Book() const
{
    return FBook.Get();
}

// Commands here work on the book's first sheet. Null means no book is open, and most commands test
// for it and return.
TQsWorkSheet *TfrmWorkBook::Sheet() const
{
    TQsWorkBook *book = Book();
    return book ? book->GetFirstSheet() : nullptr;
}

TQsWorkCell *TfrmWorkBook::CurrentCell() const
{
    return FCurrentCell.Get();
}

// Grid row 1 is data row 0. The title row gives null, and TakeCurrentCell reads a null result as a
// row without cells of its own.
TQsWorkRow *TfrmWorkBook::RowOfGridRow(int GridRow) const
{
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet || GridRow < 1)
        return nullptr;
    return sheet->GetWorkRowList()->Row(GridRow - 1);
}

// With three rows the total is grid row 4, since 4 - 1 equals the count. On a sheet without rows
// it is grid row 1.
bool TfrmWorkBook::IsTotalRow(int GridRow) const
{
    const TQsWorkSheet *sheet = Sheet();
    return sheet && GridRow >= 1 && GridRow - 1 == sheet->GetWorkRowList()->Count();
}

// The current cell goes before the grid cursor: while the cursor stands on the total row the cell
// stays set, so row commands go on acting on the last data row visited.
TQsWorkRow *TfrmWorkBook::CurrentRow() const
{
    const TQsWorkCell *cell = CurrentCell();
    if (TQsWorkRow *row = cell ? cell->GetWorkRow() : nullptr)
        return row;
    return RowOfGridRow(cvgWorkSheet->Row());
}

// Returns the flagged rows in sheet order whatever order they were picked in, or the current row
// when none is flagged, so delete and copy need no case of their own for a single row. The list is
// empty without either.
QList<TQsWorkRow *> TfrmWorkBook::SelectedRows() const
{
    QList<TQsWorkRow *> rows;
    if (const TQsWorkSheet *sheet = Sheet()) {
        const TQsWorkRowList *list = sheet->GetWorkRowList();
        for (int i = 0; i < list->Count(); ++i)
            if (list->Row(i)->GetSelected())
                rows.append(list->Row(i));
    }
    if (rows.isEmpty())
        if (TQsWorkRow *row = CurrentRow())
            rows.append(row);
    return rows;
}

// Works like SelectedRows, but falls back on the column of the current cell rather than on the
// grid cursor.
QList<TQsWorkCol *> TfrmWorkBook::SelectedCols() const
{
    QList<TQsWorkCol *> cols;
    if (const TQsWorkSheet *sheet = Sheet()) {
        const TQsWorkColList *list = sheet->GetWorkColList();
        for (int i = 0; i < list->Count(); ++i)
            if (list->Column(i)->GetSelected())
                cols.append(list->Column(i));
    }
    if (cols.isEmpty())
        if (const TQsWorkCell *cell = CurrentCell(); cell && cell->GetWorkCol())
            cols.append(cell->GetWorkCol());
    return cols;
}

// Sets or clears the flag on every row, so a new range replaces the old one. The ends may come in
// either order: 4 and 2 give low 1 and high 3, which flags data rows 1 to 3. Callers pass -1, -1
// to clear the selection.
void TfrmWorkBook::SelectRows(int FromGridRow, int ToGridRow)
{
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    const int low = std::min(FromGridRow, ToGridRow) - 1;
    const int high = std::max(FromGridRow, ToGridRow) - 1;
    const TQsWorkRowList *list = sheet->GetWorkRowList();
    for (int i = 0; i < list->Count(); ++i)
        list->Row(i)->SetSelected(FromGridRow >= 0 && i >= low && i <= high);
}

// The column twin of SelectRows: grid column 0 holds the row numbers, so grid column 1 is sheet
// column 0, and -1, -1 clears the flags. A drag to the left of its anchor works because the ends
// are put in order first.
void TfrmWorkBook::SelectCols(int FromGridCol, int ToGridCol)
{
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    const int low = std::min(FromGridCol, ToGridCol) - 1;
    const int high = std::max(FromGridCol, ToGridCol) - 1;
    const TQsWorkColList *list = sheet->GetWorkColList();
    for (int i = 0; i < list->Count(); ++i)
        list->Column(i)->SetSelected(FromGridCol >= 0 && i >= low && i <= high);
}

// ---- Opening and binding ----------------------------------------------------------------

void TfrmWorkBook::OpenForItem(TObject *Project, TObject *Item)
{
    // FLoading spans the whole opening, so filling the name box does not count as a change. The
    // references to the former book are dropped before the new one is looked up.
    FLoading = true;
    FOriginItem = nullptr;
    FModified = false;
    FCurrentCell = nullptr;
    FCurColIndex = -1;
    FRowClipBoard->Clear();
    FProject = dynamic_cast<TQsProject *>(Project);
    // Generated items go into the sub-section that directly owns the opening item. With another
    // kind of owner this stays null, and GenerateSubItems then reports that there is nothing to
    // generate.
    auto *itemBase = dynamic_cast<TQsBaseItem *>(Item);
    FSubSection = itemBase ? dynamic_cast<TQsSubSection *>(itemBase->GetOwner()) : nullptr;
    FBook = nullptr;
    FBackup.reset();
    TQsProject *project = FProject.Get();
    TQsWorkBookList *books = project ? project->GetWorkBookList() : nullptr;
    auto *subItem = dynamic_cast<TQsSubItem *>(Item);
    // The first book that links the item is taken and the search stops there. An item that no book
    // links gets a fresh book further down.
    if (subItem && books) {
        for (int i = 0; i < books->Count(); ++i) {
            TQsWorkBook *book = books->GetBook(i);
            if (book && book->IndexOfLinkedItem(subItem) >= 0) {
                FBook = book;
                break;
            }
        }
    }
    // An opening starts without a selection: no command acts on rows or columns picked
    // the last time.
    SelectRows(-1, -1);
    SelectCols(-1, -1);
    if (TQsWorkBook *book = Book()) {
        // This copy is what CloseQuery assigns back when the user discards the changes to a linked
        // book. It is made after the selection flags were cleared.
        FBackup = std::make_unique<TQsWorkBook>();
        FBackup->Assign(book);
    } else if (books) {
        // The new book belongs to the project's list from here on, though no item links to it yet.
        // If the dialog ends without generating, DropUnlinkedBook takes it out again; otherwise
        // FOriginItem is the item that the generated ones replace.
        auto *book = new TQsWorkBook();
        book->SetOwner(books);
        books->Add(book);
        book->InitDefaultBook();
        FBook = book;
        FOriginItem = subItem;
    }
    BindBook();
    FLoading = false;
}

void TfrmWorkBook::BindBook()
{
    // The old value is put back at the end instead of false, because OpenForItem calls this with
    // FLoading already set and still needs it afterwards.
    const bool loading = FLoading;
    FLoading = true;
    TQsWorkSheet *sheet = Sheet();
    edtWorkSheetName->setText(sheet ? sheet->GetName() : QString());
    cvgWorkSheet->SetEditorMode(false);
    TCorvexGridColumns *columns = cvgWorkSheet->Columns();
    // The fixed column is given up before the columns are cleared and taken back once there is at
    // least one data column beside the row numbers.
    if (cvgWorkSheet->FixedCols() > 0)
        cvgWorkSheet->SetFixedCols(0);
    columns->BeginUpdate();
    columns->Clear();
    cdpWorkBook->Fields()->Clear();
    const TQsWorkRowList *rows = sheet ? sheet->GetWorkRowList() : nullptr;
    // The columns come from the cells of the first row, so a sheet without rows shows none at all,
    // not even the row numbers. This is why the row commands bind anew when ColCount() is 1 or
    // less, and why deleting the last row puts an empty one in its place.
    if (rows && rows->Count() > 0) {
        TCorvexColumn *index = columns->Add();
        index->SetFieldName(kIndexField);
        index->Title()->SetCaption(QStringLiteral("序号"));
        index->SetWidth(50);
        index->SetAlignment(taCenter);
        index->SetCanEdit(false);
        index->SetReadOnly(true);
        cdpWorkBook->Fields()->AddField(kIndexField, cdpString, kIndexField);
        // Cell i becomes grid column i + 1, after the row numbers. TakeCurrentCell, the colours
        // and the mouse rules use the same offset to get back to the model.
        const TQsWorkCellList *cells = rows->Row(0)->GetWorkCellList();
        for (int i = 0; i < cells->Count(); ++i) {
            const TQsWorkCol *col = cells->Cell(i)->GetWorkCol();
            if (!col)
                continue;
            TCorvexColumn *column = columns->Add();
            column->SetFieldName(col->GetCode());
            column->Title()->SetCaption(ColumnTitle(col));
            // A result cell's formula belongs to its whole column, so it is not edited in the grid
            // but through the formula box or the formula dialog.
            const bool result = col->GetColType() == ctResult;
            column->SetCanEdit(!result);
            column->SetReadOnly(result);
            column->SetAlignment(col->GetColType() == ctNotes ? taLeftJustify : taRightJustify);
            cdpWorkBook->Fields()->AddField(col->GetCode(), cdpString, col->GetID());
        }
    }
    columns->EndUpdate();
    columns->Update(nullptr);
    if (columns->Count() > 1)
        cvgWorkSheet->SetFixedCols(1);
    FView->SetDataObject(sheet ? sheet->GetWorkRowList() : nullptr);
    cdpWorkBook->DataBind();
    if (columns->Count() > 1) {
        // Rows and cells may be new, so the cursor starts at the first data cell again. Callers
        // that want another place move it after this returns.
        MoveCursor(1, 1);
        // MoveCursor returns early when the grid has no such cell. This direct call still takes
        // the model's cell, or locks the box when there is no row.
        TakeCurrentCell(1, 1);
    } else {
        FCurrentCell = nullptr;
        FCurColIndex = -1;
        edtExpr->clear();
        edtExpr->setReadOnly(true);
    }
    FLoading = loading;
}

// The common end of commands that change columns: recalculate, rebuild the grid, mark as modified.
// Named is a column just added or edited; the cursor then goes to it, and the copied rows are
// dropped because their cells follow the former columns. Callers without a column clear the row
// clipboard themselves where needed.
void TfrmWorkBook::Rebind(TQsWorkCol *Named)
{
    TQsWorkBook *book = Book();
    if (!book)
        return;
    book->NotifyChange(nullptr, ndDown);
    book->Calculate();
    BindBook();
    if (Named) {
        FRowClipBoard->Clear();
        const int index = Sheet()->GetWorkColList()->IndexOf(Named);
        if (index >= 0) {
            MoveCursor(GridColOf(index), 1);
            TakeCurrentCell(GridColOf(index), 1);
        }
    }
    SetModified();
}

void TfrmWorkBook::RefreshGrid()
{
    cdpWorkBook->RefreshView();
}

// Moves the grid cursor and takes the cell there as current. A position outside the grid is
// ignored, so after adding rows the grid must be refreshed first or the new row is out of reach.
void TfrmWorkBook::MoveCursor(int GridCol, int GridRow)
{
    if (GridCol < 0 || GridRow < 0 || GridCol >= cvgWorkSheet->ColCount() || GridRow >= cvgWorkSheet->RowCount())
        return;
    // Closing the editor first lets its text go to the cell it was opened on, not to the one the
    // cursor moves to.
    cvgWorkSheet->SetEditorMode(false);
    if (cvgWorkSheet->Row() != GridRow)
        cvgWorkSheet->SetRow(GridRow);
    if (cvgWorkSheet->Col() != GridCol)
        cvgWorkSheet->SetCol(GridCol);
    // The grid's select event may not come when the cursor already stands there, so the cell is
    // taken explicitly. Taking it twice does no harm to the state.
    TakeCurrentCell(GridCol, GridRow);
}

void TfrmWorkBook::TakeCurrentCell(int GridCol, int GridRow)
{
    TQsWorkRow *row = RowOfGridRow(GridRow);
    if (!row) {
        // The total row has no cell of its own: the current cell stays.
        edtExpr->clear();
        edtExpr->setReadOnly(true);
        return;
    }
    // Column 0 gives no cell and an index of -1, which the paste and the formula box tests turn
    // away. Grid column 3 gives cell 2.
    TQsWorkCell *cell = GridCol >= 1 ? row->GetWorkCellList()->Cell(GridCol - 1) : nullptr;
    FCurrentCell = cell;
    FCurColIndex = GridCol - 1;
    // The lock goes first, because RestoreFormulaBox leaves a read-only box as it is.
    edtExpr->setReadOnly(false);
    RestoreFormulaBox();
    UpdateActions();
}

// Puts the stored text of the current cell into the box and forgets anything typed: the column's
// formula for a result cell, the cell's own expression otherwise. setText does not emit
// textEdited, so the box does not count as edited afterwards.
void TfrmWorkBook::RestoreFormulaBox()
{
    FBoxEdited = false;
    if (edtExpr->isReadOnly())
        return;
    const TQsWorkCell *cell = CurrentCell();
    if (!cell)
        edtExpr->clear();
    else
        edtExpr->setText(cell->GetColType() == ctResult ? cell->GetColExpr() : cell->GetExpr());
}

// ---- Cells and the formula box ----------------------------------------------------------

void TfrmWorkBook::EditorTextChanged()
{
    // Mirrors the open cell editor in the formula box while the user types. FBoxEdited stays
    // false, so CommitFormulaBox does not write this copy a second time. Result cells are left out
    // because the box shows their column's formula.
    const TQsWorkCell *cell = CurrentCell();
    if (IsTotalRow(cvgWorkSheet->Row()) || !cell || cell->GetColType() == ctResult)
        return;
    if (TCorvexInplaceEdit *edit = cvgWorkSheet->InplaceEditor())
        edtExpr->setText(edit->text());
}

void TfrmWorkBook::AfterCellWritten(int DataRow)
{
    // The provider counts rows from 0 and the grid from the title row, hence the + 1. One row is
    // enough to recalculate, since a cell's value feeds its own row and the totals are summed anew
    // when they are drawn.
    TQsWorkRow *row = RowOfGridRow(DataRow + 1);
    if (!row)
        return;
    row->NotifyChange(row, ndDown);
    row->Calculate();
    // The rows stay as they are: a repaint shows the row's new values and the totals.
    cvgWorkSheet->Repaint();
    SetModified();
}

// Writes the text typed into the box to the current cell. Focus loss, Enter, closing, exporting
// and generating all call it, so it must do nothing when there is nothing typed, no cell, or the
// cursor stands on the total row.
void TfrmWorkBook::CommitFormulaBox()
{
    TQsWorkCell *cell = CurrentCell();
    TQsWorkBook *book = Book();
    if (!FBoxEdited || !cell || !book || IsTotalRow(cvgWorkSheet->Row()) || edtExpr->isReadOnly())
        return;
    // The flag goes before the write: should the write throw, the next focus change does not try
    // the same text again.
    FBoxEdited = false;
    const QString text = edtExpr->text().trimmed();
    bool changed = false;
    // A column formula affects each row, so the whole book is recalculated; a single cell needs
    // just its own row. Unchanged text skips both and leaves the table unmodified.
    if (cell->GetColType() == ctResult) {
        if (text != cell->GetColExpr()) {
            cell->SetColExpr(text);
            book->NotifyChange(nullptr, ndDown);
            book->Calculate();
            changed = true;
        }
    } else if (text != cell->GetExpr()) {
        cell->SetExpr(text);
        if (TQsWorkRow *row = cell->GetWorkRow()) {
            row->NotifyChange(row, ndDown);
            row->Calculate();
        }
        changed = true;
    }
    if (changed) {
        cvgWorkSheet->Repaint();
        SetModified();
    }
}

// Enter in the box commits and moves on as in a filled-in form: to the next column, or to the
// start of the next row when a result column follows. With notes, parameter and result as columns
// 0 to 2, Enter in column 1 of the last row appends a row and goes to its column 0.
void TfrmWorkBook::FormulaBoxEnter()
{
    CommitFormulaBox();
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet || !CurrentCell() || IsTotalRow(cvgWorkSheet->Row()))
        return;
    const int next = FCurColIndex + 1;
    if (next >= sheet->GetWorkColList()->Count())
        return;
    if (sheet->GetColTypeAt(next) == ctResult) {
        const TQsWorkRow *row = CurrentRow();
        const int index = sheet->GetWorkRowList()->IndexOf(row);
        if (index == sheet->GetWorkRowList()->Count() - 1)
            InsertNewRow(-1);
        // The refresh has to come before the move, since MoveCursor checks against the grid's row
        // count and would ignore the row just appended.
        RefreshGrid();
        MoveCursor(GridColOf(0), GridRowOf(index + 1));
    } else {
        RefreshGrid();
        MoveCursor(GridColOf(next), cvgWorkSheet->Row());
    }
    SetModified();
}

void TfrmWorkBook::EditorEnter()
{
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet || !CurrentCell())
        return;
    const int next = FCurColIndex + 1;
    const TQsWorkRowList *rows = sheet->GetWorkRowList();
    // A row is appended just when the grid would run out of them: the cursor is in the last row
    // and a result column comes next. The grid does the moving itself, unlike in FormulaBoxEnter.
    if (next < sheet->GetWorkColList()->Count() && sheet->GetColTypeAt(next) == ctResult
        && rows->IndexOf(CurrentRow()) == rows->Count() - 1) {
        // Only the rows are made known here: the open editor's text is written by the
        // grid when it moves on, and a refresh would load the cell into it again.
        InsertNewRow(-1);
        FView->Rebuild();
        cvgWorkSheet->UpdateScrollRange();
        // A timer of 0 ms runs after the current key event has been handled, when the refresh no
        // longer disturbs the open editor. With this as its context the call is dropped if the
        // dialog is destroyed first.
        QTimer::singleShot(0, this, [this] { RefreshGrid(); });
        SetModified();
    }
}

bool TfrmWorkBook::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtExpr) {
        if (Event->type() == QEvent::FocusOut) {
            // The commit happens on the way; the event still goes on to the line edit, which needs
            // it to hide its caret.
            RunGuarded([this] { CommitFormulaBox(); });
        } else if (Event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(Event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !(key->modifiers() & Qt::ControlModifier)) {
                // Returning true keeps the key from the dialog, where Enter could press a default
                // button. Enter with Ctrl is left to the normal handling.
                RunGuarded([this] { FormulaBoxEnter(); });
                return true;
            }
            // Esc drops what was typed into the box, as it does in a cell; with nothing
            // typed it goes on to the window.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && FBoxEdited) {
                RestoreFormulaBox();
                return true;
            }
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            // A double click opens the formula dialog instead of selecting a word in the box, so
            // the event ends here.
            RunGuarded([this] { actEditFormulaExecute(); });
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- Colours and the total row ----------------------------------------------------------

QString TfrmWorkBook::CellRuleName(int ACol, int ARow)
{
    // The order of the tests is the priority of the colours. A selected row wins everywhere, the
    // total row keeps its look inside a selected column, and the current cell hides an error
    // colour. A name added here also has to go into the lists given to UseRowColorKinds.
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return {};
    const TQsWorkRow *row = RowOfGridRow(ARow);
    if (row && row->GetSelected())
        return QStringLiteral("selected");
    if (ACol == 0)
        return QStringLiteral("Index");
    if (IsTotalRow(ARow))
        return QStringLiteral("SumRow");
    const TQsWorkCol *col = sheet->GetWorkColList()->Column(ACol - 1);
    const bool colSelected = col && col->GetSelected();
    if (ARow == 0)
        return colSelected ? QStringLiteral("selected") : QStringLiteral("caption");
    if (colSelected)
        return QStringLiteral("selected");
    if (ACol == cvgWorkSheet->Col() && ARow == cvgWorkSheet->Row())
        return QStringLiteral("CurCell");
    const TQsWorkCell *cell = row ? row->GetWorkCellList()->Cell(ACol - 1) : nullptr;
    if (cell && cell->GetCalcError() == ceExprError)
        return QStringLiteral("ExprWrong");
    if (cell && cell->GetCalcError() == ceNAN)
        return QStringLiteral("CalcNAN");
    if (!col)
        return {};
    if (col->GetColType() == ctResult)
        return QStringLiteral("ResultCol");
    if (col->GetColType() == ctNotes)
        return QStringLiteral("ParamCol");
    return {};
}

void TfrmWorkBook::DrawTotalRow(int ACol, int ARow, const QRect &Rect)
{
    QPainter *painter = cvgWorkSheet->Canvas();
    TQsWorkBook *book = Book();
    const TQsWorkSheet *sheet = Sheet();
    if (!painter || !book || !sheet || ACol < 1)
        return;
    const TQsWorkCol *col = sheet->GetWorkColList()->Column(ACol - 1);
    if (!col)
        return;
    painter->save();
    painter->setClipRect(Rect, Qt::IntersectClip);
    // One notes and two parameter columns give 3: grid columns 1 to 3 share the caption. This
    // counts on those columns standing before the result columns.
    const int spanned = book->CountColumnsOfType(ctNotes) + book->CountColumnsOfType(ctParam);
    if (ACol == 1 || (spanned >= 2 && ACol <= spanned)) {
        // The caption runs across the notes and parameter columns: each of them draws its
        // part of one text that starts in the first data column.
        const QRect first = cvgWorkSheet->CellRect(1, ARow);
        // The first data column has no rectangle once it is scrolled out of view, so its left edge
        // is estimated as if the columns were equally wide: column 3 at 200 with a width of 80
        // gives 200 - 2 * 80 = 40.
        const int left = first.isEmpty() ? Rect.left() - (ACol - 1) * Rect.width() : first.left();
        QFont bold = painter->font();
        bold.setBold(true);
        painter->setFont(bold);
        // The fill reaches one pixel to the left to cover the line between two columns, which
        // would cut through the caption.
        if (ACol > 1 && ACol <= spanned)
            painter->fillRect(Rect.adjusted(-1, 0, 0, 0), painter->brush());
        // The width of 4000 keeps the text from being broken or cut by its own rectangle; the clip
        // set above limits each cell to its part.
        painter->drawText(QRect(left + 10, Rect.top() + 4, 4000, Rect.height()), Qt::AlignLeft | Qt::AlignTop,
                          kSumRowText);
    }
    if (const QString text = TotalText(ACol); !text.isEmpty()) {
        // A sum wider than its column is shown smaller, or as "#", never cut.
        const QRect where(Rect.left(), Rect.top() + 4, Rect.width() - 2, Rect.height() - 4);
        const TCellTextFit fit = FitCellText(text, painter->font(), where.width(), painter->device());
        painter->setFont(fit.Font);
        painter->drawText(where, Qt::AlignRight | Qt::AlignTop, fit.Text);
    }
    painter->restore();
}

// The column's sum as text, empty for anything but a result column. The cell hint uses the same
// text, so the full figure can be read there where the drawn one had to be shrunk.
QString TfrmWorkBook::TotalText(int ACol) const
{
    TQsWorkBook *book = Book();
    TQsWorkSheet *sheet = Sheet();
    TQsWorkCol *col = book && sheet && ACol >= 1 ? sheet->GetWorkColList()->Column(ACol - 1) : nullptr;
    if (!col || col->GetColType() != ctResult)
        return {};
    return FloatToStr(book->GetColumnSum(col->GetCode()));
}

// ---- Selection by mouse -----------------------------------------------------------------

void TfrmWorkBook::MouseDownRules(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, bool &Handled)
{
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    const TGridCoord cell = cvgWorkSheet->MouseCoord(X, Y);
    const bool onCell = cell.X >= 0 && cell.Y >= 0;
    const auto colSelected = [&](int GridCol) {
        const TQsWorkCol *col = sheet->GetWorkColList()->Column(GridCol - 1);
        return col && col->GetSelected();
    };
    const auto rowSelected = [&](int GridRow) {
        const TQsWorkRow *row = RowOfGridRow(GridRow);
        return row && row->GetSelected();
    };
    if (Button == Qt::LeftButton) {
        // Each left press ends an earlier drag. A selection can then grow only from a press that
        // began on a title or on a row number.
        FColDragArmed = false;
        FRowDragArmed = false;
        if (!onCell)
            return;
        // A press on a title selects columns and clears the rows, as the two kinds exclude each
        // other. With Ctrl it toggles one column and leaves the rest; without it the column
        // becomes the anchor of a drag.
        if (cell.Y == 0 && cell.X >= 1) {
            SelectRows(-1, -1);
            if (Shift & Qt::ControlModifier) {
                TQsWorkCol *col = sheet->GetWorkColList()->Column(cell.X - 1);
                if (col)
                    col->SetSelected(!col->GetSelected());
            } else {
                // The column commands work from the current cell, so the cursor has to move into
                // the pressed column as well, not just the flag.
                MoveCursor(cell.X, 1);
                FColAnchor = cell.X;
                SelectCols(cell.X, cell.X);
            }
            cvgWorkSheet->Repaint();
            FColDragArmed = true;
            Handled = true;
            return;
        }
        if (cell.Y >= 1) {
            FRowAnchor = cell.Y;
            SelectCols(-1, -1);
            // A press on a row number selects that row and arms the drag. The total row also has a
            // cell in column 0 but no row behind it, so it falls through to the plain case.
            if (cell.X == 0 && RowOfGridRow(cell.Y)) {
                MoveCursor(1, cell.Y);
                SelectRows(cell.Y, cell.Y);
                FRowDragArmed = true;
                cvgWorkSheet->Repaint();
                Handled = true;
                return;
            }
            // A press on an ordinary cell drops the selection and leaves Handled false, so the
            // grid still places its cursor and opens its editor.
            SelectRows(-1, -1);
            cvgWorkSheet->Repaint();
        }
        return;
    }
    if (Button != Qt::RightButton)
        return;
    // The right button just prepares the context menu, so the grid does not get it. A press inside
    // a selected row or column keeps the selection, and the command chosen then acts on the whole
    // of it; a press elsewhere moves the selection or the cursor there first.
    Handled = true;
    if (!onCell) {
        SelectRows(-1, -1);
        SelectCols(-1, -1);
    } else if (cell.Y == 0 && cell.X >= 1) {
        if (!colSelected(cell.X)) {
            MoveCursor(cell.X, std::max(1, cvgWorkSheet->Row()));
            SelectRows(-1, -1);
            SelectCols(cell.X, cell.X);
        }
    } else if (cell.X == 0 && cell.Y >= 1) {
        if (RowOfGridRow(cell.Y) && !rowSelected(cell.Y)) {
            MoveCursor(std::max(1, cvgWorkSheet->Col()), cell.Y);
            SelectCols(-1, -1);
            SelectRows(cell.Y, cell.Y);
        }
    } else if (cell.Y >= 1 && !rowSelected(cell.Y) && !colSelected(cell.X)) {
        SelectRows(-1, -1);
        SelectCols(-1, -1);
        MoveCursor(cell.X, cell.Y);
    }
    cvgWorkSheet->Repaint();
}

void TfrmWorkBook::MouseMoveRules(Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Shift);
    // Moves arrive without a pressed button too, and a release is not reported to these rules, so
    // the button is asked for here.
    if (!(QApplication::mouseButtons() & Qt::LeftButton) || !Sheet())
        return;
    const TGridCoord cell = cvgWorkSheet->MouseCoord(X, Y);
    if (FColDragArmed && cell.Y == 0 && cell.X >= 1) {
        // The range is built anew from the anchor on each move, so dragging back shrinks it again.
        // From anchor 2 to column 5 and back to 3, columns 2 and 3 remain.
        SelectCols(FColAnchor, cell.X);
        cvgWorkSheet->Repaint();
    } else if (FRowDragArmed && cell.X == 0 && RowOfGridRow(cell.Y)) {
        SelectRows(FRowAnchor, cell.Y);
        cvgWorkSheet->Repaint();
    }
}

void TfrmWorkBook::PreparePopupMenu()
{
    // The enable rules run first because the idle timer's last pass may be up to 200 ms old, and
    // the items copy their state from the actions below.
    UpdateActions();
    // The flags are counted directly instead of through SelectedRows and SelectedCols: those fall
    // back on the current cell, which would make it look as if something were selected nearly all
    // the time.
    int rowsFlagged = 0;
    int colsFlagged = 0;
    if (const TQsWorkSheet *sheet = Sheet()) {
        const TQsWorkRowList *rows = sheet->GetWorkRowList();
        for (int i = 0; i < rows->Count(); ++i)
            rowsFlagged += rows->Row(i)->GetSelected() ? 1 : 0;
        const TQsWorkColList *cols = sheet->GetWorkColList();
        for (int i = 0; i < cols->Count(); ++i)
            colsFlagged += cols->Column(i)->GetSelected() ? 1 : 0;
    }
    const bool rowsSelected = rowsFlagged > 0;
    const bool colsSelected = colsFlagged > 0;
    // Selected columns hide the row items and selected rows hide the column items. With neither
    // selected, both groups show.
    for (QAction *item : {mnuAddRow, mnuInsertRow, mnuDeleteRow, mnuCopyRow, mnuPasteRow})
        item->setVisible(!colsSelected);
    for (QAction *item : {mnuAddCol, mnuInsertCol, mnuDeleteCol, mnuEditCol, mnuColOrder})
        item->setVisible(!rowsSelected);
    mnuEditFormula->setVisible(!rowsSelected && actEditFormula->isEnabled());
    mnuPasteExcel->setVisible(CanPasteExcel());
    const auto follow = [](QAction *Item, const QAction *Action) { Item->setEnabled(Action->isEnabled()); };
    follow(mnuAddRow, actAddRow);
    follow(mnuInsertRow, actInsertRow);
    follow(mnuDeleteRow, actDeleteRow);
    follow(mnuCopyRow, actCopyRow);
    follow(mnuPasteRow, actPasteRow);
    follow(mnuAddCol, actColAdd);
    follow(mnuInsertCol, actColInsert);
    follow(mnuDeleteCol, actColDelete);
    follow(mnuEditCol, actColEdit);
    follow(mnuEditFormula, actEditFormula);
}

void TfrmWorkBook::UpdateActions()
{
    const bool hasRow = CurrentRow() != nullptr;
    for (QAction *action : {actAddRow, actInsertRow, actDeleteRow, actCopyRow})
        action->setEnabled(hasRow);
    actPasteRow->setEnabled(hasRow && !FRowClipBoard->IsEmpty());
    const TQsWorkCell *cell = CurrentCell();
    // The current cell stays set while the cursor is on the total row, so the cell alone does not
    // tell whether cell commands apply.
    const bool onTotal = IsTotalRow(cvgWorkSheet->Row());
    const bool cellCommands = cell && !onTotal;
    actColAdd->setEnabled(cellCommands);
    actColInsert->setEnabled(cellCommands);
    actColEdit->setEnabled(cellCommands && cell->GetWorkCol());
    actColDelete->setEnabled(!cell || cellCommands);
    actEditFormula->setEnabled(!cell || (cellCommands && cell->GetColType() == ctResult));
}

// ---- Rows -------------------------------------------------------------------------------

TQsWorkRow *TfrmWorkBook::NewRow() const
{
    // The caller has to make sure there is a sheet. The row gets one cell per column, in column
    // order, because the grid and the pastes address cells by column index; it is not in the list
    // until InsertRow.
    TQsWorkSheet *sheet = Sheet();
    auto *row = new TQsWorkRow();
    row->SetOwner(sheet->GetWorkRowList());
    TQsWorkCellList *cells = row->GetWorkCellList();
    const TQsWorkColList *cols = sheet->GetWorkColList();
    for (int i = 0; i < cols->Count(); ++i)
        cells->InsertCell(-1, cols->Column(i));
    return row;
}

void TfrmWorkBook::InsertNewRow(int Index)
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    // An Index of -1 appends. The row is calculated after it is in the list, so its result cells
    // have their values before the grid reads them.
    TQsWorkRow *row = NewRow();
    sheet->GetWorkRowList()->InsertRow(Index, row);
    row->Calculate();
}

void TfrmWorkBook::actAddRowExecute()
{
    const TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    cvgWorkSheet->SetEditorMode(false);
    InsertNewRow(-1);
    // One column or none means the grid was bound while the sheet had no rows, so it has no data
    // columns yet. A refresh would not create them; BindBook does.
    if (cvgWorkSheet->ColCount() <= 1) {
        BindBook();
    } else {
        RefreshGrid();
        MoveCursor(std::max(1, cvgWorkSheet->Col()), GridRowOf(sheet->GetWorkRowList()->Count() - 1));
    }
    SetModified();
}

void TfrmWorkBook::actInsertRowExecute()
{
    const TQsWorkSheet *sheet = Sheet();
    TQsWorkRow *current = CurrentRow();
    if (!sheet || !current)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // The new row takes the current row's index and pushes that row down, so the same number, read
    // before the insert, leads the cursor to the new row.
    const int index = sheet->GetWorkRowList()->IndexOf(current);
    InsertNewRow(index);
    RefreshGrid();
    MoveCursor(std::max(1, cvgWorkSheet->Col()), GridRowOf(index));
    SetModified();
}

void TfrmWorkBook::actDeleteRowExecute()
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // The rows are collected before the first one goes, and each index is looked up anew in the
    // loop, since every deletion shifts the rows behind it.
    const QList<TQsWorkRow *> rows = SelectedRows();
    if (!rows.isEmpty() && ConfirmYesNo(QStringLiteral("是否删除当前选中行？"), false, TMsgKind::Warning)) {
        // The current cell may belong to a row about to be freed, so it is let go first; the end
        // of this command takes a cell again.
        FCurrentCell = nullptr;
        TQsWorkRowList *list = sheet->GetWorkRowList();
        for (TQsWorkRow *row : rows)
            list->Delete(list->IndexOf(row));
        // The sheet keeps at least one row, because BindBook reads the columns from it. Emptying
        // the table this way also clears the formulas of the result columns.
        if (list->Count() == 0) {
            sheet->GetWorkColList()->ClearResultExprs();
            InsertNewRow(-1);
        }
        if (TQsWorkBook *book = Book()) {
            book->NotifyChange(nullptr, ndDown);
            book->Calculate();
        }
    }
    if (cvgWorkSheet->ColCount() <= 1)
        BindBook();
    else
        RefreshGrid();
    SetModified();
    // After the last data row is deleted the cursor can find itself on the total row. It then
    // steps up one row; otherwise the cell now under it is taken, since FCurrentCell was cleared.
    if (IsTotalRow(cvgWorkSheet->Row()))
        MoveCursor(std::max(1, cvgWorkSheet->Col()), cvgWorkSheet->Row() - 1);
    else
        TakeCurrentCell(cvgWorkSheet->Col(), cvgWorkSheet->Row());
}

void TfrmWorkBook::actCopyRowExecute()
{
    QList<TObject *> items;
    for (TQsWorkRow *row : SelectedRows())
        items.append(row);
    if (!items.isEmpty())
        FRowClipBoard->Copy(items);
}

void TfrmWorkBook::actPasteRowExecute()
{
    TQsWorkSheet *sheet = Sheet();
    TQsWorkRow *current = CurrentRow();
    if (!sheet || !current)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // A result other than 0 ends the command before anything is recalculated, so the table is not
    // marked as modified for a paste that did not happen.
    if (FRowClipBoard->Paste(sheet->GetWorkRowList(), true, current) != 0)
        return;
    sheet->NotifyChange(nullptr, ndDown);
    sheet->Calculate();
    RefreshGrid();
    SetModified();
    MoveCursor(std::max(1, cvgWorkSheet->Col()), cvgWorkSheet->Row() + 1);
}

// ---- Columns ----------------------------------------------------------------------------

void TfrmWorkBook::AddColumn(bool Insert)
{
    TQsWorkSheet *sheet = Sheet();
    const TQsWorkCell *cell = CurrentCell();
    const TQsWorkCol *current = cell ? cell->GetWorkCol() : nullptr;
    if (!sheet || !current)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // The column is owned here until the user accepts, so cancelling the dialog frees it. It
    // starts with the type, units and digits of the current column.
    auto col = std::make_unique<TQsWorkCol>();
    col->SetColType(current->GetColType());
    col->SetUnits(current->GetUnits());
    // "No rounding" is a special digits value with a setter of its own, so it is not passed
    // through SetDigits like a real number of digits.
    if (current->GetDigits() == QsNoRoundingDigits)
        col->SetNoRounding();
    else
        col->SetDigits(current->GetDigits());
    TfrmColProperty dialog(this);
    dialog.Setup(sheet, col.get(), false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TQsWorkCol *made = col.release();
    try {
        // Inserting puts the column at the cursor's place; adding leaves the place to the sheet,
        // which goes by the column's type.
        if (Insert)
            sheet->InsertColumnAt(FCurColIndex, made);
        else
            sheet->AddColumnOfType(made);
    } catch (...) {
        // The list refused it: the column is still ours.
        if (sheet->GetWorkColList()->IndexOf(made) < 0)
            delete made;
        // Thrown on to RunGuarded around the action, after the ownership is settled, so that
        // Rebind does not run for a column that was not added.
        throw;
    }
    Rebind(made);
}

void TfrmWorkBook::actColAddExecute()
{
    AddColumn(false);
}

void TfrmWorkBook::actColInsertExecute()
{
    AddColumn(true);
}

void TfrmWorkBook::actColEditExecute()
{
    TQsWorkSheet *sheet = Sheet();
    const TQsWorkCell *cell = CurrentCell();
    TQsWorkCol *col = cell ? cell->GetWorkCol() : nullptr;
    if (!sheet || !col)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // The dialog works on the column itself, so its former state is copied first; ColumnRenamed
    // needs both the old and the new one.
    TQsWorkCol before;
    before.Assign(col);
    TfrmColProperty dialog(this);
    dialog.Setup(sheet, col, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    sheet->ColumnRenamed(&before, col);
    Rebind(col);
}

// Puts back one column of each kind that a deletion removed completely. The order of the three
// steps matters, as each finds its place behind the kind before it. From an empty list they give
// notes, parameter, result; with notes and result left, the parameter column goes to index 1,
// between them.
void TfrmWorkBook::RestoreMissingColumnKinds()
{
    TQsWorkSheet *sheet = Sheet();
    TQsWorkColList *cols = sheet->GetWorkColList();
    const auto lastOfType = [cols](TQsColType Type) {
        int last = -1;
        for (int i = 0; i < cols->Count(); ++i)
            if (cols->Column(i)->GetColType() == Type)
                last = i;
        return last;
    };
    const auto restore = [&](TQsColType Type, int Index) {
        auto col = std::make_unique<TQsWorkCol>();
        col->SetColType(Type);
        if (Type == ctParam)
            col->SetNoRounding();
        col->SetCode(cols->MakeUniqueCode(ColTypeToChsColType(Type) + u'1'));
        sheet->InsertColumn(col.release(), Index >= cols->Count() ? -1 : Index);
    };
    if (sheet->CountOfType(ctNotes) == 0)
        restore(ctNotes, cols->Count() == 0 ? -1 : 0);
    if (sheet->CountOfType(ctParam) == 0)
        restore(ctParam, lastOfType(ctNotes) + 1);
    if (sheet->CountOfType(ctResult) == 0)
        restore(ctResult, lastOfType(ctParam) + 1);
}

void TfrmWorkBook::actColDeleteExecute()
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet || !CurrentCell())
        return;
    cvgWorkSheet->SetEditorMode(false);
    const QList<TQsWorkCol *> cols = SelectedCols();
    if (cols.isEmpty())
        return;
    const bool allNotes =
        std::all_of(cols.begin(), cols.end(), [](const TQsWorkCol *Col) { return Col->GetColType() == ctNotes; });
    const QString question = allNotes ? QStringLiteral("确定删除当前选中列?")
                                      : QStringLiteral("确定删除当前选中列?\r\n所有结果列的公式有引用到当前列的都需要手动修改计算公式！");
    if (!ConfirmYesNo(question, false))
        return;
    // Deleting a column also removes cells, so the reference to the current one goes first.
    FCurrentCell = nullptr;
    for (TQsWorkCol *col : cols) {
        // Each column is tried by itself: one that is refused is reported and the others are still
        // deleted.
        try {
            sheet->DeleteColumn(col);
        } catch (const std::exception &error) {
            ShowError(QString::fromUtf8(error.what()));
        }
    }
    // This runs before Rebind, so that the grid and the calculation see a sheet with each kind of
    // column present.
    RestoreMissingColumnKinds();
    FRowClipBoard->Clear();
    Rebind();
}

void TfrmWorkBook::actColOrderExecute()
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    cvgWorkSheet->SetEditorMode(false);
    TfrmColOrder dialog(this);
    // When Setup returns false the dialog is not shown at all, and the order stays as it is.
    const bool accepted = dialog.Setup(sheet->GetWorkColList()) && dialog.exec() == QDialog::Accepted;
    FRowClipBoard->Clear();
    if (!accepted)
        return;
    sheet->ReorderColumns(dialog.NewOrder());
    Rebind();
}

void TfrmWorkBook::actEditFormulaExecute()
{
    TQsWorkSheet *sheet = Sheet();
    TQsWorkBook *book = Book();
    TQsWorkCell *cell = CurrentCell();
    if (!sheet || !book || !cell || cell->GetColType() != ctResult || IsTotalRow(cvgWorkSheet->Row()))
        return;
    cvgWorkSheet->SetEditorMode(false);
    TfrmModiExpr dialog(this);
    dialog.Setup(sheet->GetWorkColList(), cell->GetColExpr());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        const QString text = dialog.ResultText();
        edtExpr->setText(text);
        if (text != cell->GetColExpr()) {
            cell->SetColExpr(text);
            book->NotifyChange(nullptr, ndDown);
            book->Calculate();
            SetModified();
            cvgWorkSheet->Repaint();
        }
    }
    // The grid shows the selection its commands act on.
    cvgWorkSheet->Repaint();
    // Column names can be changed in the dialog even if the formula itself is cancelled, so this
    // is tested outside the accepted branch. BindBook sends the cursor to the first cell, hence
    // the position is noted before and restored after.
    if (dialog.Renamed()) {
        const int col = cvgWorkSheet->Col();
        const int row = cvgWorkSheet->Row();
        BindBook();
        MoveCursor(col, row);
        SetModified();
    }
}

// ---- Templates, import and export -------------------------------------------------------

void TfrmWorkBook::actTemplateLoadExecute()
{
    TQsWorkBook *book = Book();
    if (!book)
        return;
    cvgWorkSheet->SetEditorMode(false);
    if (!LoadSheetTemplate(Sheet(), book->HasLinkedItems(), this))
        return;
    // The template has replaced the rows, so the old cell and the copied rows no longer fit the
    // sheet. Rebind then takes a cell of the new first row.
    FCurrentCell = nullptr;
    FRowClipBoard->Clear();
    Rebind();
}

void TfrmWorkBook::actTemplateSaveExecute()
{
    cvgWorkSheet->SetEditorMode(false);
    SaveSheetTemplate(Sheet(), this);
}

void TfrmWorkBook::actTemplateManageExecute()
{
    TfrmTableModel dialog;
    dialog.exec();
}

void TfrmWorkBook::actImportExcelExecute()
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // A callback, when set, supplies the file name in place of the file dialog. An empty name
    // means cancelled, and the sheet is not touched until the import dialog is accepted as well.
    const QString file = OnAskImportFile ? OnAskImportFile(this)
                                         : QFileDialog::getOpenFileName(this, QStringLiteral("导入Excel模板"), QString(),
                                                                        QStringLiteral("Excel文件 (*.xlsx);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    TfrmImportExcelTemplate *dialog = ImportExcelTemplateDialog();
    if (!dialog->ReadWorkbook(file))
        return;
    if (dialog->exec() != QDialog::Accepted || !dialog->PickedColumns())
        return;
    FCurrentCell = nullptr;
    // The rows go before the columns are replaced, because their cells refer to the old columns.
    // One new row is made from the new columns afterwards, so that BindBook has something to build
    // the grid from.
    sheet->GetWorkRowList()->Clear();
    sheet->SetName(dialog->PickedTitle());
    TQsWorkColList *picked = dialog->PickedColumns();
    for (int i = 0; i < picked->Count(); ++i)
        if (picked->Column(i)->GetColType() == ctParam)
            picked->Column(i)->SetNoRounding();
    sheet->GetWorkColList()->Assign(picked);
    InsertNewRow(-1);
    FRowClipBoard->Clear();
    Rebind();
}

void TfrmWorkBook::actExportExcelExecute()
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    cvgWorkSheet->SetEditorMode(false);
    // A formula typed into the box is part of the sheet the check sees and the file holds.
    CommitFormulaBox();
    ExportWorkSheetCommand(this, sheet, sheet->GetName());
}

// ---- New table --------------------------------------------------------------------------

void TfrmWorkBook::actNewWorkBookExecute()
{
    TQsWorkBook *book = Book();
    if (!book)
        return;
    cvgWorkSheet->SetEditorMode(false);
    if (book->HasLinkedItems()) {
        // Items already depend on this book, so the user chooses: 0 resets this book, 1 leaves it
        // with its items and goes on in a second one.
        TfrmRadio choice(this);
        choice.setWindowTitle(QStringLiteral("新建空表格"));
        choice.SetGroupCaption(QStringLiteral("选择"));
        choice.SetItems({QStringLiteral("覆盖原表格子目"), QStringLiteral("新增表格子目")});
        choice.SetItemIndex(0);
        if (choice.exec() != QDialog::Accepted)
            return;
        if (choice.ItemIndex() == 1) {
            TQsProject *project = Project();
            TQsWorkBookList *books = project ? project->GetWorkBookList() : nullptr;
            if (!books)
                return;
            auto *fresh = new TQsWorkBook();
            fresh->SetOwner(books);
            books->Add(fresh);
            fresh->InitDefaultBook();
            FCurrentCell = nullptr;
            FBook = fresh;
            // The backup belongs to the old book. Kept, it could later be assigned into the new
            // one when changes are discarded.
            FBackup.reset();
            // The old book keeps its items; nothing generated from the new one replaces them.
            FOriginItem = nullptr;
            FRowClipBoard->Clear();
            Rebind();
            return;
        }
    } else if (!ConfirmYesNo(QStringLiteral("确定要新建表格并清空原表格的数据吗？"), false)) {
        return;
    }
    // The default content replaces the rows the current cell belongs to, so the reference goes
    // before the reset and Rebind finds a new one.
    FCurrentCell = nullptr;
    book->InitDefaultBook();
    FRowClipBoard->Clear();
    Rebind();
}

// ---- Pasting spreadsheet cells ----------------------------------------------------------

const QMimeData *TfrmWorkBook::ClipboardData() const
{
    // A callback, when set, stands in for the system clipboard. Both the menu's test and the paste
    // itself come through here, so they look at the same data.
    if (OnClipboardData)
        return OnClipboardData();
    const QClipboard *clipboard = QApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

bool TfrmWorkBook::CanPasteExcel() const
{
    return PasteExcelRefusal().isEmpty();
}

QString TfrmWorkBook::PasteExcelRefusal() const
{
    return PasteRefusal(ClipboardData());
}

// Returns the reason a paste is not possible, or an empty text when it is. The menu uses it to
// hide its item and PasteBlock to tell the user, so both follow one rule. The cursor must be on a
// notes or parameter cell.
QString TfrmWorkBook::PasteRefusal(const QMimeData *Data) const
{
    // A block of cells, or a text table as a text editor or a web page copies it.
    if (!QsSheetPaste::OffersSheetBlock(Data) && !QsSheetPaste::OffersText(Data))
        return QStringLiteral("剪贴板中没有可粘贴的表格数据。");
    const TQsWorkCell *cell = CurrentCell();
    if (!CurrentRow() || FCurColIndex < 0 || !cell || IsTotalRow(cvgWorkSheet->Row()))
        return QStringLiteral("请先选中注释列或参数列中要粘贴到的单元格。");
    if (cell->GetColType() == ctResult)
        return QStringLiteral("表格数据只能粘贴到注释列和参数列，请先选中注释列或参数列中的单元格。");
    return QString();
}

void TfrmWorkBook::actPasteExcelExecute()
{
    PasteBlock(ClipboardData());
}

namespace {

// A value as a message quotes it: short enough for one line.
QString QuotedValue(const QString &Value)
{
    // A value of 25 characters is cut to its first 20 and an ellipsis; simplified() turns line
    // breaks and runs of spaces into single spaces first.
    constexpr int most = 20;
    const QString value = Value.simplified();
    return QStringLiteral("“%1”").arg(value.size() > most ? value.left(most) + u'…' : value);
}

} // namespace

// Pastes a block with its top left corner at the current cell, in four steps: read the clipboard,
// check each value against the column it lands on, make room, write. The checks come first so that
// a refusal can leave the table untouched, and new rows or columns must come before the writing
// because cells are addressed by index.
void TfrmWorkBook::PasteBlock(const QMimeData *Data)
{
    TQsWorkSheet *sheet = Sheet();
    if (!sheet)
        return;
    if (const QString refusal = PasteRefusal(Data); !refusal.isEmpty()) {
        ShowInformation(refusal);
        return;
    }
    const bool block = QsSheetPaste::OffersSheetBlock(Data);
    TQsWorkRowList *rows = sheet->GetWorkRowList();
    TQsWorkColList *cols = sheet->GetWorkColList();
    const int top = rows->IndexOf(CurrentRow());
    const int left = FCurColIndex;
    const int notes = sheet->CountOfType(ctNotes);
    const int params = sheet->CountOfType(ctParam);
    if (top < 0 || left < 0)
        return;

    // Everything is read and checked before the sheet changes: a clipboard too large for
    // memory, or a value no column can take, leaves the sheet as it was.
    QList<QStringList> lines;
    // Runs parallel to lines: entry j, i is the stored value behind the shown text at the same
    // place. It stays empty for plain text, which has no second form.
    QList<QStringList> raw;
    qint64 blockRows = 0;
    qint64 blockCols = 0;
    try {
        int claimedRows = 0;
        int claimedCols = 0;
        QsSheetPaste::BlockSize(Data, claimedRows, claimedCols);
        lines = QsSheetPaste::ShownValues(Data);
        // The value a spreadsheet keeps beside the text it shows stands for a shown text
        // that is no number ("50%"), where its table shows that text at that place.
        raw = block ? QsSheetPaste::RawValuesFor(Data, lines) : QList<QStringList>();
        // The block is what the values can fill: the size a format claims is believed only
        // as far as they go.
        qint64 valueRows = 0;
        qint64 valueCols = 0;
        if (const QString text = Data->text(); !text.isEmpty()) {
            QsSheetPaste::TextCapacity(text, valueRows, valueCols);
        } else {
            valueRows = lines.size();
            for (const QStringList &line : lines)
                valueCols = std::max<qint64>(valueCols, line.size());
        }
        // A format that claims 1048576 rows while the text can fill 3 counts as 3 rows. Without
        // this limit the paste would append rows for cells that hold nothing.
        blockRows = std::min<qint64>(claimedRows, valueRows);
        blockCols = std::min<qint64>(claimedCols, valueCols);
    } catch (const std::bad_alloc &) {
        ShowError(QStringLiteral("剪贴板中的数据太多，内存不足，无法粘贴。"));
        return;
    }
    // The values may reach further than the limited block size, so room is made for the larger of
    // the two. The clearing step below still covers just the block.
    const qint64 neededRows = std::max<qint64>(blockRows, lines.size());
    qint64 neededCols = blockCols;
    bool anyValue = false;
    for (const QStringList &line : lines) {
        neededCols = std::max<qint64>(neededCols, line.size());
        anyValue = anyValue || std::any_of(line.begin(), line.end(), [](const QString &v) { return !v.trimmed().isEmpty(); });
    }
    // No cell to read (a spreadsheet form without text or table), or a text of empty values
    // only, which would only empty cells.
    if (neededRows == 0 || (!block && !anyValue)) {
        ShowInformation(QStringLiteral("剪贴板中没有可粘贴的内容。"));
        return;
    }
    // Row and column indexes are cast to int further down; this test in 64 bits keeps those casts
    // within range.
    if (top + neededRows > std::numeric_limits<int>::max() || left + neededCols > std::numeric_limits<int>::max()) {
        ShowError(QStringLiteral("剪贴板中的数据太多，内存不足，无法粘贴。"));
        return;
    }
    // With one notes and two parameter columns, a block of 4 columns pasted at column 1 needs 1 -
    // 1 + 4 = 4 parameter columns, so 2 are added. A negative result means there is room enough
    // and counts as 0.
    const qint64 addedCols = std::max<qint64>(0, left - notes + neededCols - params);

    // The columns the block lands on, with the parameter columns it needs added after the
    // last one, as they will be.
    QList<TQsColType> kinds;
    QStringList codes;
    for (int i = 0; i < cols->Count(); ++i) {
        kinds << cols->Column(i)->GetColType();
        codes << cols->Column(i)->GetCode();
    }
    TQsWorkCol paramKind;
    paramKind.SetColType(ctParam);
    const int lastParam = cols->LastIndexOfTypeRun(&paramKind);
    const int insertAt = lastParam < 0 ? int(kinds.size()) : lastParam + 1;
    // This is a preview of the columns to come, for the checks and messages; the sheet itself does
    // not change yet. Each one moves the result columns further right, as the real insertion will.
    for (qint64 k = 0; k < addedCols; ++k) {
        kinds.insert(insertAt + int(k), ctParam);
        codes.insert(insertAt + int(k), cols->MakeUniqueCode(QStringLiteral("参数%1").arg(params + k + 1)));
    }
    // Each value as the cell keeps it: the text in a notes column, the number in a
    // parameter column; the first value that cannot be taken refuses the paste.
    QString refusal;
    int refused = 0;
    for (qsizetype j = 0; j < lines.size(); ++j)
        for (qsizetype i = 0; i < lines[j].size(); ++i) {
            QString &value = lines[j][i];
            const qint64 at = left + i;
            const TQsColType kind = at < kinds.size() ? kinds[at] : ctParam;
            const auto where = [&] {
                return QStringLiteral("第%1行的“%2”").arg(top + j + 1).arg(at < codes.size() ? codes[at] : QString());
            };
            if (kind == ctNotes)
                continue;
            // An empty value over a result column is passed over, since the writing step skips
            // that column anyway. Anything else there refuses the paste.
            if (kind == ctResult) {
                if (value.trimmed().isEmpty())
                    continue;
                // The first problem gives the message and the counter goes on, so the user learns
                // how many cells are affected without reading one line for each.
                if (refused++ == 0)
                    refusal = QStringLiteral("%1是结果列，不能粘贴%2。").arg(where(), QuotedValue(value));
                continue;
            }
            const QString rawValue = i < (raw.isEmpty() ? 0 : raw[j].size()) ? raw[j][i] : QString();
            const QString number = QsSheetPaste::PastedNumber(value, rawValue);
            // An empty number from a non-empty value means the text cannot be read as one. A value
            // that was empty to begin with is accepted and leaves its cell empty.
            if (number.isEmpty() && !value.trimmed().isEmpty()) {
                if (refused++ == 0)
                    refusal = QStringLiteral("%1不是数字，不能粘贴到%2：参数列只能粘贴数字。").arg(QuotedValue(value), where());
                continue;
            }
            // The checked number replaces the shown text in lines, so the writing step below needs
            // no conversion of its own.
            value = number;
        }
    // One refused value refuses the whole block; nothing has been written so far, so the table
    // needs no repair.
    if (refused > 0) {
        if (refused > 1)
            refusal += QStringLiteral("（共有%1个单元格不能粘贴。）").arg(refused);
        ShowInformation(refusal + QStringLiteral("\r\n表格未粘贴，原有的数据未改变。"));
        return;
    }
    // The question about size comes after the checks, so the user is not asked to wait for a paste
    // that would be refused anyway.
    if ((neededRows > QsSheetPaste::AskAboveRows || neededCols > QsSheetPaste::AskAboveCols)
        && !ConfirmYesNo(QStringLiteral("要粘贴的数据有%1行%2列，粘贴可能需要较长时间并占用大量内存，是否继续？")
                             .arg(neededRows)
                             .arg(neededCols),
                         false))
        return;

    // What the cell editor holds is written before the block goes over it.
    cvgWorkSheet->SetEditorMode(false);
    // Room: rows appended and parameter columns added after the last one, in 64 bits.
    const int rowsBefore = rows->Count();
    QList<TQsWorkCol *> added;
    try {
        // A block of 5 rows at row index 2 needs 7 rows; on a sheet of 4 this appends 3.
        while (rows->Count() < top + neededRows)
            InsertNewRow(-1);
        // The same count as addedCols, asked from the sheet each time round, so the loop ends when
        // enough parameter columns really exist.
        while (sheet->CountOfType(ctParam) < left - notes + neededCols) {
            auto col = std::make_unique<TQsWorkCol>();
            col->SetColType(ctParam);
            col->SetNoRounding();
            col->SetCode(cols->MakeUniqueCode(QStringLiteral("参数%1").arg(sheet->CountOfType(ctParam) + 1)));
            sheet->AddColumnOfType(col.get());
            added.append(col.release());
        }
    } catch (const std::bad_alloc &) {
        // What was added goes again; no cell was written yet.
        ReleaseRows();
        // The appended rows are the last ones, so deleting from the end down to the old count
        // removes exactly those. The grid had to let go of them before.
        while (rows->Count() > rowsBefore)
            rows->Delete(rows->Count() - 1);
        for (TQsWorkCol *col : added)
            sheet->DeleteColumn(col);
        Rebind();
        ShowError(QStringLiteral("剪贴板中的数据太多，内存不足，无法粘贴。"));
        return;
    }
    if (!added.isEmpty())
        FRowClipBoard->Clear();

    // A result cell keeps its column's formula: the block passes over it.
    const auto writable = [&](qint64 c) { return c < cols->Count() && cols->Column(int(c))->GetColType() != ctResult; };
    // The whole block is emptied before the values go in, so short lines leave no old content
    // behind: in a block of 3 columns, a line with one value clears the other two cells.
    for (qint64 r = top; r < top + blockRows; ++r)
        for (qint64 c = left; c < left + blockCols; ++c)
            if (writable(c))
                rows->Row(int(r))->GetWorkCellList()->SetCellExpr(int(c), QString());
    for (qsizetype j = 0; j < lines.size(); ++j) {
        TQsWorkCellList *cells = rows->Row(int(top + j))->GetWorkCellList();
        const QStringList &values = lines[j];
        for (qsizetype i = 0; i < values.size(); ++i)
            if (writable(left + i))
                cells->SetCellExpr(int(left + i), values[i]);
    }
    Rebind();
    // Rebind leaves the cursor on the first cell, so it is brought back to where the block begins.
    MoveCursor(GridColOf(left), GridRowOf(top));
}

// Decides what a paste into the open cell editor means. True says the paste is done, as a block
// over the sheet; false leaves it to the editor to insert Text, which may have been changed here.
bool TfrmWorkBook::EditorPaste(const QMimeData *Data, QString &Text)
{
    const QList<QStringList> values = QsSheetPaste::ShownValues(Data);
    if (values.size() > 1 || (values.size() == 1 && values.first().size() > 1)) {
        PasteBlock(Data);
        return true;
    }
    if (values.size() != 1 || values.first().size() != 1)
        return false;
    // One cell: its text goes in at the caret, a trailing line end dropped; in a parameter
    // cell a number shown with thousands separators (or a shown text that is no number with
    // a number kept beside it) goes in as the plain number. A shown number goes in as shown.
    Text = values.first().first();
    const TQsWorkCell *cell = CurrentCell();
    double plain = 0;
    // Just a parameter cell needs a plain number, and a text that already parses is kept as it is.
    // If no number can be made of it, the text goes in unchanged.
    if (cell && cell->GetColType() == ctParam && !TryStrToFloat(Text, plain)) {
        const QList<QStringList> raw = QsSheetPaste::OffersSheetBlock(Data) ? QsSheetPaste::RawValuesFor(Data, values)
                                                                           : QList<QStringList>();
        const QString rawValue = raw.size() == 1 && !raw.first().isEmpty() ? raw.first().first() : QString();
        if (const QString number = QsSheetPaste::PastedNumber(Text, rawValue); !number.isEmpty())
            Text = number;
    }
    return false;
}

// ---- Generating items -------------------------------------------------------------------

QList<TfrmWorkBook::TSymbolUse> TfrmWorkBook::UsedSymbolsOf(const QList<TQsSubItem *> &Items,
                                                            const TQsSubSection *Section) const
{
    // Lists the symbols defined by the given items and their sub-specs that are still read from
    // outside, with the number of items reading them. GenerateSubItems warns from it and picks the
    // symbol to hand on. Section must not be null.
    QList<TSymbolUse> used;
    const TQsProject *project = Project();
    if (!project)
        return used;
    // In the order of the sub-section: "the first" is the one standing first.
    QList<TQsSubItem *> items = Items;
    std::stable_sort(items.begin(), items.end(), [Section](TQsSubItem *A, TQsSubItem *B) {
        return Section->IndexOf(A) < Section->IndexOf(B);
    });
    // The item a user stands for: itself, or the item whose 子规格 it is.
    const auto itemOf = [](TObject *User) -> TObject * {
        // Climbs from the user to its owners until it meets an item. A sub-spec passes the cast to
        // an item too, so it is ruled out separately; a user with no item above it stands for
        // itself.
        for (TObject *object = User; object;) {
            if (dynamic_cast<TQsSubItem *>(object) && !dynamic_cast<TQsSubSpec *>(object))
                return object;
            const auto *base = dynamic_cast<TQsBaseItem *>(object);
            object = base ? base->GetOwner() : nullptr;
        }
        return User;
    };
    const auto add = [&](const TQsSubItem *Definer, bool OfItem) {
        const QString symbol = Definer->GetSymbol();
        if (symbol.trimmed().isEmpty())
            return;
        // A set, so an item that reads the symbol in its own formula and in two sub-specs counts
        // once.
        QSet<TObject *> users;
        for (TObject *user : project->GetSymbolUses().UsersOf(symbol)) {
            TObject *of = itemOf(user);
            // Users among the replaced items do not count, because they go together with the
            // symbol. The cast serves this pointer comparison and nothing else.
            if (!items.contains(static_cast<TQsSubItem *>(of)))
                users.insert(of);
        }
        if (!users.isEmpty())
            used.append({symbol, int(users.size()), OfItem});
    };
    for (const TQsSubItem *item : items) {
        add(item, true);
        for (int i = 0; i < item->Count(); ++i)
            if (const TQsSubSpec *spec = item->SubSpec(i))
                add(spec, false);
    }
    return used;
}

// Turns each result column that has a formula into an item of the sub-section, replacing what the
// book generated before. Mode 1 also adds a sub-spec per row. The order is check, ask, delete the
// old items, create the new ones, tell the owner of the window; up to the question nothing but the
// user's own pending text has changed.
void TfrmWorkBook::GenerateSubItems(int Mode)
{
    TQsWorkBook *book = Book();
    TQsWorkSheet *sheet = Sheet();
    TQsSubSection *section = FSubSection.Get();
    cvgWorkSheet->SetEditorMode(false);
    // Pending text is written before the columns are examined, since it may be the very formula
    // that makes a result column count.
    CommitFormulaBox();
    const TQsWorkColList *cols = sheet ? sheet->GetWorkColList() : nullptr;
    QList<TQsWorkCol *> results;
    for (int i = 0; cols && i < cols->Count(); ++i)
        if (cols->Column(i)->GetColType() == ctResult && !cols->Column(i)->GetExpr().trimmed().isEmpty())
            results.append(cols->Column(i));
    if (!book || !section || results.isEmpty()) {
        ShowInformation(QStringLiteral("没有子目可生成！"));
        return;
    }
    book->Calculate();
    TQsWorkRowList *rows = sheet->GetWorkRowList();
    if (!rows->IsAllCorrect()) {
        ShowInformation(QStringLiteral("存在计算错误，不能生成子目，请检查后再试！"));
        return;
    }
    // The items the new ones replace: those the book made before, and the item that
    // opened a new book. Nothing is linked or removed before the user agreed.
    QList<TQsSubItem *> replaced;
    for (int i = 0; i < book->LinkedItemCount(); ++i)
        if (auto *item = dynamic_cast<TQsSubItem *>(book->GetLinkedItem(i)))
            replaced.append(item);
    int insertAt = -1;
    // insertAt becomes the lowest index of the replaced items in this section, so the new ones
    // take their place. If a linked object is not an item, the position is given up and the new
    // items go to the end.
    bool allItems = book->LinkedItemCount() > 0;
    for (int i = 0; i < book->LinkedItemCount(); ++i) {
        auto *item = dynamic_cast<TQsSubItem *>(book->GetLinkedItem(i));
        const int index = item ? section->IndexOf(item) : -1;
        if (!item) {
            allItems = false;
            continue;
        }
        if (index >= 0 && (insertAt < 0 || index < insertAt))
            insertAt = index;
    }
    TQsSubItem *origin = FOriginItem.Get();
    if (origin && !replaced.contains(origin)) {
        replaced.append(origin);
        const int index = section->IndexOf(origin);
        if (index >= 0 && (insertAt < 0 || index < insertAt))
            insertAt = index;
        // With no linked items yet, the item that opened the new book decides the position by
        // itself.
        allItems = allItems || book->LinkedItemCount() == 0;
    }
    if (!allItems)
        insertAt = -1;
    // Symbols of the replaced items that other items read: the first generated item takes
    // over the first of them, so that its users keep a value; the others are named first.
    const QList<TSymbolUse> used = UsedSymbolsOf(replaced, section);
    QString kept;
    QStringList lost;
    for (const TSymbolUse &use : used) {
        // One symbol can be carried on, and it has to be an item's own; symbols of sub-specs and
        // the remaining item symbols are listed in the question as lost.
        if (kept.isEmpty() && use.OfItem)
            kept = use.Symbol;
        else
            lost << QStringLiteral("[%1]（%2个子目引用）").arg(use.Symbol, QString::number(use.Users));
    }
    QString question = QStringLiteral("该操作会覆盖原有的子目，是否确定？");
    if (!kept.isEmpty())
        question += QStringLiteral("\r\n\r\n原子目的符号[%1]由生成的第一个子目接替。").arg(kept);
    if (!lost.isEmpty())
        question += QStringLiteral("\r\n下列符号将不再存在，引用它们的子目将无法计算：") + lost.join(QStringLiteral("、"));
    if (!replaced.isEmpty() && !ConfirmYesNo(question, false))
        return;

    // The book must outlive its former items: with its list emptied first, freeing them
    // unlinks nothing (unlinking the last one would take the book out of the project).
    book->ClearLinkedItems();
    FOriginItem = nullptr;
    // Each from its own sub-section: an item of the book moved into another one by a cut
    // and a paste is replaced as well, not left behind with the old quantity.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        auto *owner = dynamic_cast<TQsSubSection *>((*it)->GetOwner());
        const int index = owner ? owner->IndexOf(*it) : -1;
        if (index >= 0)
            owner->Delete(index);
    }

    const QString prefix = sheet->GetName().trimmed();
    // Each row's term gives what the sheet shows in that row, so the item's quantity is the
    // total row's figure in either mode.
    const int remarks = Project() ? Project()->GetRemarkBracketStyle() : int(rbsSquare);
    for (TQsWorkCol *col : results) {
        const int colIndex = cols->IndexOf(col);
        auto *item = new TQsSubItem();
        item->SetOwner(section);
        item->SetQuota(prefix + col->GetCode());
        item->SetItemName(prefix + col->GetCode());
        item->SetUnits(col->GetUnits());
        if (insertAt < 0 || insertAt > section->Count()) {
            section->Add(item);
        } else {
            section->Insert(insertAt, item);
            // Moving the position on keeps the items in the order of the result columns; without
            // it each would land in front of the one before.
            ++insertAt;
        }
        // The rows' terms add up to the total row's figure; rounded once, to the item's
        // digits, they give the total as the sheet shows it. With a sub-spec per row the item
        // keeps that sum as its own (独立计算): its sub-specs, each rounded to the item's
        // digits, would add up to another figure where the sheet keeps more digits.
        QStringList terms;
        for (int r = 0; r < rows->Count(); ++r)
            if (const TQsWorkCell *cell = rows->Row(r)->GetWorkCellList()->Cell(colIndex))
                terms.append(cell->GetItemExpr(remarks));
        // Three rows give a formula of the form a+b+c, one term per row.
        item->SetCalcExpression(terms.join(u'+'));
        if (Mode == 1) {
            item->SetSumMode(SumModeIndependent.toString());
            for (int r = 0; r < rows->Count(); ++r) {
                const TQsWorkCell *cell = rows->Row(r)->GetWorkCellList()->Cell(colIndex);
                if (!cell)
                    continue;
                auto *spec = new TQsSubSpec();
                spec->SetOwner(item);
                item->Add(spec);
                spec->SetUnits(col->GetUnits());
                spec->SetCalcExpression(cell->GetItemExpr(remarks));
            }
        }
        // The link is what lets OpenForItem find this book from the item again, and what keeps
        // DropUnlinkedBook from removing it when the dialog ends.
        book->LinkItem(item);
        // The former holder of the symbol was deleted above, so the symbol does not exist twice at
        // any moment.
        if (!kept.isEmpty() && col == results.first())
            item->SetSymbol(kept);
    }
    // The former items are freed: whatever shows them lets go before the box below runs an
    // event loop (a paint or the main window's idle update would read them).
    if (OnItemsReplaced)
        OnItemsReplaced();
    FModified = false;
    ShowInformation(Mode == 0 ? QStringLiteral("成功生成子目（不含子规格）！") : QStringLiteral("成功生成子目（含子规格）！"));
    if (Mode == 1)
        if (TQsProject *project = Project())
            project->Calculate();
    // This ends in done() without passing CloseQuery, so there is no question about unsaved data.
    // The book now has linked items and stays in the project.
    accept();
}

// ---- Closing ----------------------------------------------------------------------------

bool TfrmWorkBook::CloseQuery()
{
    // Both pending texts are written first, because doing so may set FModified, which decides
    // whether the user is asked at all.
    cvgWorkSheet->SetEditorMode(false);
    CommitFormulaBox();
    if (!FModified)
        return true;
    TQsWorkBook *book = Book();
    if (book && book->HasLinkedItems()) {
        if (!ConfirmYesNo(QStringLiteral("当前表格数据已被修改，\r\n是否丢弃当前表格数据不重新生成子目直接退出？"), false,
                          TMsgKind::Warning))
            return false;
        // A linked book stays in the project, so discarding means copying the state from the
        // opening back into it. The rows are released before, as the assignment replaces the ones
        // the grid shows.
        if (FBackup) {
            ReleaseRows();
            book->Assign(FBackup.get());
        }
        FModified = false;
        return true;
    }
    if (!ConfirmYesNo(QStringLiteral("当前表格数据还没有生成子目，\r\n是否丢弃当前表格数据直接退出？"), false,
                      TMsgKind::Warning))
        return false;
    // An unlinked book needs no restoring: done() takes it out of the project once the dialog
    // closes.
    FModified = false;
    return true;
}

void TfrmWorkBook::reject()
{
    // Esc, the window's close box and the exit command all end here.
    if (!CloseQuery())
        return;
    // The base class ends in done(), where the rows are released. Refusing to close therefore has
    // to happen before this call.
    QDialog::reject();
}

void TfrmWorkBook::done(int Result)
{
    // The base call hides the window and emits its result signals first, so handlers of those
    // signals still find the book; the clean-up follows.
    QDialog::done(Result);
    // Whatever ended the opening, the grid lets go of the rows and an unlinked book goes.
    ReleaseRows();
    DropUnlinkedBook();
}

void TfrmWorkBook::ReleaseRows()
{
    // Takes the model out of the display: first the current cell, then the view's rows, then a
    // bind so that the grid reads the empty view. The destructor comes here too, which is why the
    // grid is tested for null.
    FCurrentCell = nullptr;
    FView->SetDataObject(nullptr);
    if (cvgWorkSheet)
        cdpWorkBook->DataBind();
}

void TfrmWorkBook::DropUnlinkedBook()
{
    TQsWorkBook *book = Book();
    if (!book || book->HasLinkedItems())
        return;
    // FBook is cleared before the grid binds again: Sheet() is then null and the row count hook
    // adds no total row for a book that is about to go.
    FBook = nullptr;
    ReleaseRows();
    // The book is taken out only if its owner is a list that still holds it, so a book already
    // removed elsewhere is left alone.
    if (auto *owner = dynamic_cast<IList *>(book->GetOwner()); owner && owner->IndexOf(book) >= 0)
        owner->Remove(book);
}
