/*
 * Edits one formula of a work sheet, with a preview, a list of the sheet's columns and a
 * searchable table of stored formulas. Setup begins each use: it keeps the formula and every
 * column's code, then fills the text box. Sign buttons, double clicks in the column list and
 * chosen formulas all insert into memExpr, whose changes redraw the preview. Renaming a column
 * acts on the sheet at once, through the provider's before and after callbacks and ColumnRenamed,
 * so cancelling has to run UndoRenames against the codes Setup kept. FResult ends as the trimmed
 * text after OK and as the starting formula after cancel.
 */
#include "fmModiExpr.h"

#include "CorvexGrid.h"
#include "fmFormula.h"
#include "gloQsConst.h"
#include "unBaseDB.h"
#include "unCorvexDataProvider.h"
#include "unFormula.h"
#include "unLibraryDataSet.h"
#include "unLibraryGrid.h"
#include "unMessageService.h"
#include "unPlainDataView.h"
#include "unPlainToolTip.h"
#include "unQsBaseItem.h"
#include "unQsError.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"
#include "unSheetClipboard.h"
#include "unTextUtils.h"
#include "unUniDACDB.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kIndexField = QStringLiteral("Index");
const QString kCodeField = QStringLiteral("Code");

// The characters a column code may not hold: they would break a reference "[code]" or the
// sheet's export to a workbook.
const QString kForbiddenCodeChars = QStringLiteral("\"#*./:<>?[\\]|");

// Quoted because SQL folds unquoted names to one case, while these are mixed. The list shows three
// of the five fields; the data set with all of them is handed to the formula dialog.
const char *const kFormulaColumns = R"("FormulaID", "Code", "FormulaName", "FormulaStr", "FormulaType")";

// A memo whose text is one formula: no line breaks are typed or pasted into it (Enter goes
// to the dialog's default button).
class TExprMemo : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *Event) override
    {
        // An ignored key event travels on to the parent, so Enter reaches the dialog's
        // keyPressEvent and through it btnOk.
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
            Event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(Event);
    }
    // One expression: the cells of a block are refused, never joined into one number.
    bool canInsertFromMimeData(const QMimeData *Source) const override
    {
        // Lets any content with a format through, so that the decision falls in insertFromMimeData
        // instead of in the stricter default test.
        return Source && !Source->formats().isEmpty();
    }
    void insertFromMimeData(const QMimeData *Source) override
    {
        QString text;
        // Content that does not yield one value leaves the text as it is.
        if (QsSheetPaste::OneValuePasteText(Source, text))
            insertPlainText(text);
    }
};

QToolButton *MakeToolButton(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Text);
    button->setToolTip(Hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without focus of its own, a clicked button leaves the focus, and with it an open editor,
    // where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Takes the brackets off references to known columns and writes them in the column's own spelling:
// with a column A, [a]*2 becomes A*2 before the signs are widened. References to unknown codes
// keep their brackets, and a null Columns leaves them all.
QString FormulaPreviewText(const QString &Text, const TQsWorkColList *Columns)
{
    QString text = Text;
    for (int i = 0; Columns && i < Columns->Count(); ++i) {
        const TQsWorkCol *col = Columns->Column(i);
        if (!col)
            continue;
        const QString code = col->GetCode();
        text.replace(QLatin1Char('[') + code + QLatin1Char(']'), code, Qt::CaseInsensitive);
    }
    return ExprSignsToFullWidth(text);
}

// Goes through the text once and applies at most one rename to each reference, so exchanges work:
// with A to B and B to A, [A]+[B] becomes [B]+[A]. Codes are compared without regard to case, and
// the first fitting pair wins.
QString RenameFormulaRefs(const QString &Text, const QList<QPair<QString, QString>> &Renames)
{
    if (Renames.isEmpty())
        return Text;
    // Matches a bracket pair with no bracket inside; group 1 is the code. A lone bracket is not
    // matched and is copied as plain text.
    static const QRegularExpression ref(QStringLiteral(R"(\[([^\[\]]*)\])"));
    QString result;
    qsizetype pos = 0;
    for (auto it = ref.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the last reference and this one: for 2*[a] the first round
        // copies 2* from position 0, then pos moves behind the closing bracket.
        result += QStringView(Text).mid(pos, match.capturedStart() - pos);
        const QString code = match.captured(1);
        // The whole match is the default, so a reference that no rename names goes back unchanged.
        QString replaced = match.captured(0);
        for (const auto &rename : Renames)
            if (SameText(code, rename.first)) {
                replaced = QLatin1Char('[') + rename.second + QLatin1Char(']');
                break;
            }
        result += replaced;
        pos = match.capturedEnd();
    }
    // The rest after the last reference, or the whole text when there was none.
    result += QStringView(Text).mid(pos);
    return result;
}

// ---------------------------------------------------------------------------- dialog

TfrmModiExpr::TfrmModiExpr(QWidget *Parent)
    : QDialog(Parent),
      cdpParamExpr(std::make_unique<TCorvexDataProvider>(this)),
      FColumnView(std::make_unique<TPlainDataView>()),
      FFormulaTable(std::make_unique<TLibraryDataSet>())
{
    setObjectName(QStringLiteral("frmModiExpr"));
    setWindowTitle(QStringLiteral("编辑表达式"));
    resize(588, 444);
    // Must come first, as the later steps use the grid and the tabs made here. The database is
    // opened last; if that fails the dialog still works, only without stored formulas.
    BuildWindow();
    BindColumns();
    pgcExpr->setCurrentIndex(0);
    OpenFormulaDatabase();
}

TfrmModiExpr::~TfrmModiExpr()
{
    // The grids go before the provider and the data set they show, and tell this dialog
    // nothing more while they go.
    dbgrdFormula->viewport()->removeEventFilter(this);
    dbgrdFormula->removeEventFilter(this);
    cvgParamExpr->viewport()->removeEventFilter(this);
    edtSearchCol->removeEventFilter(this);
    delete cvgParamExpr;
    // eventFilter tests the grid pointers before using them, so they are cleared along with the
    // grids.
    cvgParamExpr = nullptr;
    delete dbgrdFormula;
    dbgrdFormula = nullptr;
    FFormulaTable->Close();
}

void TfrmModiExpr::BuildWindow()
{
    memExpr = new TExprMemo(this);
    memExpr->setObjectName(QStringLiteral("memExpr"));
    // Tab moves on to the next control instead of putting a tab character into the formula.
    memExpr->setTabChangesFocus(true);
    // Three lines high: at a line spacing of 16 pixels this gives 3 * 16 + 12 = 60. Both text
    // boxes are fixed so that the tab pages, the only stretched row, take the spare height.
    memExpr->setFixedHeight(memExpr->fontMetrics().lineSpacing() * 3 + 12);
    memExprCh = new QPlainTextEdit(this);
    memExprCh->setObjectName(QStringLiteral("memExprCh"));
    memExprCh->setReadOnly(true);
    memExprCh->setTabChangesFocus(true);
    memExprCh->setFixedHeight(memExprCh->fontMetrics().lineSpacing() * 2 + 12);

    auto *signs = new QHBoxLayout;
    signs->setSpacing(2);
    const struct
    {
        const char *Name;
        const char *Text;
        const char *Hint;
    } signButtons[] = {{"sspbtnAdd", "+", "加"},       {"spbtnSubtract", "-", "减"},    {"spbtnMult", "*", "乘"},
                     {"spbtnDiv", "/", "除"},        {"spbtnPower", "^", "乘方"},     {"spbtnLeftBrace", "(", "左括号"},
                     {"spbtnRightBrace", ")", "右括号"}};
    for (const auto &entry : signButtons) {
        const QString sign = QString::fromLatin1(entry.Text);
        QToolButton *button = MakeToolButton(this, entry.Name, sign, QString::fromUtf8(entry.Hint));
        button->setMinimumWidth(28);
        signs->addWidget(button);
        FSignButtons << button;
        connect(button, &QToolButton::clicked, this, [this, sign] {
            // The sign arrives as its key would: typed into the text box at the caret.
            memExpr->setFocus(Qt::OtherFocusReason);
            // The modifiers a keyboard would send: the four arithmetic signs as from the number
            // pad, and ^ ( ) with Shift.
            const Qt::KeyboardModifiers modifiers =
                QStringLiteral("+-*/").contains(sign) ? Qt::KeypadModifier : Qt::ShiftModifier;
            // For these signs the character's code is also the Qt key value: + is 0x2B, the same
            // as Qt::Key_Plus. The event may live on the stack because sendEvent returns only
            // after it is handled.
            QKeyEvent press(QEvent::KeyPress, sign.at(0).unicode(), modifiers, sign);
            QApplication::sendEvent(memExpr, &press);
            QKeyEvent release(QEvent::KeyRelease, sign.at(0).unicode(), modifiers, sign);
            QApplication::sendEvent(memExpr, &release);
        });
    }
    signs->addSpacing(12);
    btnClear = MakeToolButton(this, "btnClear", QStringLiteral("清除"), QStringLiteral("清除基数表达式"));
    btnRestore = MakeToolButton(this, "btnRestore", QStringLiteral("恢复"), QStringLiteral("恢复原基数表达式"));
    signs->addWidget(btnClear);
    signs->addWidget(btnRestore);
    signs->addStretch(1);
    connect(btnClear, &QToolButton::clicked, this, &TfrmModiExpr::AcClearMemoExecute);
    connect(btnRestore, &QToolButton::clicked, this, &TfrmModiExpr::AcUndoBaseExprExecute);

    pgcExpr = new QTabWidget(this);
    pgcExpr->setObjectName(QStringLiteral("pgcExpr"));
    auto *paramPage = new QWidget(pgcExpr);
    paramPage->setObjectName(QStringLiteral("tsParam"));
    BuildParamPage(paramPage);
    pgcExpr->addTab(paramPage, QStringLiteral("参数"));
    auto *formulaPage = new QWidget(pgcExpr);
    formulaPage->setObjectName(QStringLiteral("tsFormula"));
    BuildFormulaPage(formulaPage);
    pgcExpr->addTab(formulaPage, QStringLiteral("常用公式"));

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("保存后退出"));
    // The button that Enter in the expression box ends up pressing.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("不保存退出"));
    // An autoDefault button becomes the default while it has the focus; turning that off keeps
    // Enter on btnOk.
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TfrmModiExpr::AcSaveAndExitExecute);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmModiExpr::AcExitWithoutSaveExecute);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *exprLabel = new QLabel(QStringLiteral("表达式(&E)："), this);
    exprLabel->setBuddy(memExpr);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(exprLabel);
    layout->addWidget(memExpr);
    layout->addLayout(signs);
    layout->addWidget(new QLabel(QStringLiteral("预览："), this));
    layout->addWidget(memExprCh);
    layout->addWidget(pgcExpr, 1);
    layout->addLayout(buttons);

    connect(memExpr, &QPlainTextEdit::textChanged, this, &TfrmModiExpr::UpdatePreview);

    // Esc closes the dialog from any control, an open cell editor included.
    auto *escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    addAction(escape);
    connect(escape, &QAction::triggered, this, &TfrmModiExpr::AcExitWithoutSaveExecute);
}

void TfrmModiExpr::BuildParamPage(QWidget *Page)
{
    auto *layout = new QVBoxLayout(Page);
    layout->setContentsMargins(4, 4, 4, 4);
    cvgParamExpr = new TCorvexGrid(Page);
    cvgParamExpr->setObjectName(QStringLiteral("cvgParamExpr"));
    cvgParamExpr->setToolTip(QStringLiteral("双击把列名插入表达式，可直接修改列名"));
    cvgParamExpr->SetFixedCols(0);
    cvgParamExpr->SetOptions(cvgParamExpr->Options() + goEditing);
    AddFormulaGridColumn(cvgParamExpr, cdpParamExpr.get(), kIndexField, QStringLiteral("序号"), 36, QString());
    AddFormulaGridColumn(cvgParamExpr, cdpParamExpr.get(), kCodeField, QStringLiteral("列名"), 100, kCodeField);
    layout->addWidget(cvgParamExpr);

    // Notes columns are left out of the list, so a row number here is not an index into the column
    // list. Anything that needs the column of a row must go through ColumnOfRow.
    FColumnView->OnRowFilter = [](TObject *Obj, bool &Accept) {
        const auto *col = dynamic_cast<const TQsWorkCol *>(Obj);
        Accept = col && col->GetColType() != ctNotes;
    };
    // The list's selection (Ctrl+A, Ctrl+I) is the dialog's own: the columns' flags are the
    // work book editor's selection, which a command there acts on.
    cdpParamExpr->OnGetProviderRowSelected = [this](QObject *, int ARow, bool &Selected) {
        Selected = FListSelection.contains(ColumnOfRow(ARow));
    };
    cdpParamExpr->OnBeforeSetProviderRowSelected = [this](QObject *, int ARow, bool &Value, int &HRValue) {
        if (const TQsWorkCol *col = ColumnOfRow(ARow)) {
            if (Value)
                FListSelection.insert(col);
            else
                FListSelection.remove(col);
        }
        HRValue = 0;
    };
    cvgParamExpr->OnGetCellCanEdit = [](QObject *, int, int, const QString &FieldName, bool &NewCanEdit) {
        NewCanEdit = FieldName == kCodeField;
    };
    cdpParamExpr->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (FieldName == kIndexField) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        }
    };
    // First half of a rename: checks the typed code and keeps the old one, since after the write
    // the column gives only the new code. Setting HRValue to 1 refuses the edit.
    cdpParamExpr->OnBeforeSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &Value,
                                                       int &HRValue) {
        if (HRValue != 0 || FieldName != kCodeField)
            return;
        const TQsWorkCol *col = ColumnOfRow(ARow);
        if (!col)
            return;
        const QString message = CheckNewCode(col, Value.toString());
        if (!message.isEmpty()) {
            ShowInformation(message);
            HRValue = 1;
            return;
        }
        FPendingOldCode = col->GetCode();
    };
    // Second half, after the code has been written: the references follow. A refused write arrives
    // with HRValue not 0 and leaves them alone.
    cdpParamExpr->OnAfterSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &Value,
                                                      int &HRValue) {
        if (HRValue != 0 || FieldName != kCodeField)
            return;
        if (TQsWorkCol *col = ColumnOfRow(ARow))
            ColumnRenamed(col, FPendingOldCode, Value.toString());
    };
    // The column is the one under the mouse: a double click on a grid without the focus
    // does not make its row current first. From the open cell editor it is the editor's.
    cvgParamExpr->viewport()->installEventFilter(this);
    cvgParamExpr->OnDblClick = [this](QObject *) {
        int row = cvgParamExpr->Row();
        // eventFilter stores the position just before the grid reports the double click. It is
        // used once and then dropped, so a later double click from the cell editor falls back to
        // the current row.
        if (FDblClickAt) {
            const TGridCoord cell = cvgParamExpr->MouseCoord(FDblClickAt->x(), FDblClickAt->y());
            FDblClickAt.reset();
            row = cell.Y;
        }
        // Row 0 holds the titles; it and anything below it insert nothing.
        if (row < 1)
            return;
        if (const TQsWorkCol *col = ColumnOfRow(cvgParamExpr->RowToDataRow(row)))
            InsertAtCaret(QLatin1Char('[') + col->GetCode() + QLatin1Char(']'));
    };
}

void TfrmModiExpr::BuildFormulaPage(QWidget *Page)
{
    auto *layout = new QVBoxLayout(Page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *search = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("查找公式或说明(&F)："), Page);
    edtSearchCol = new QLineEdit(Page);
    edtSearchCol->setObjectName(QStringLiteral("edtSearchCol"));
    edtSearchCol->setToolTip(QStringLiteral("输入查询条件后按回车或右侧打勾按钮查询"));
    label->setBuddy(edtSearchCol);
    btnLocate = MakeToolButton(Page, "btnLocate", QStringLiteral("✓"), QStringLiteral("过滤"));
    btnClearEdt = MakeToolButton(Page, "btnClearEdt", QStringLiteral("✗"), QStringLiteral("显示全部"));
    search->addWidget(label);
    search->addWidget(edtSearchCol, 1);
    search->addWidget(btnLocate);
    search->addWidget(btnClearEdt);
    layout->addLayout(search);

    dbgrdFormula = new TLibraryGrid(Page);
    dbgrdFormula->setObjectName(QStringLiteral("dbgrdFormula"));
    FFormulaTable->SetDisplayFields({{QStringLiteral("Code"), QStringLiteral("公式代号"), 80},
                                     {QStringLiteral("FormulaName"), QStringLiteral("公式说明"), 130},
                                     {QStringLiteral("FormulaStr"), QStringLiteral("公式"), 80}});
    dbgrdFormula->SetDataSet(FFormulaTable.get());
    // Two filters, because the mouse wheel arrives at the viewport while keys arrive at the grid
    // itself.
    dbgrdFormula->viewport()->installEventFilter(this);
    dbgrdFormula->installEventFilter(this);
    layout->addWidget(dbgrdFormula, 1);

    auto *use = new QHBoxLayout;
    btnUseCurFormula = new QToolButton(Page);
    btnUseCurFormula->setObjectName(QStringLiteral("btnUseCurFormula"));
    btnUseCurFormula->setText(QStringLiteral("选择当前公式"));
    btnUseCurFormula->setToolButtonStyle(Qt::ToolButtonTextOnly);
    use->addStretch(1);
    use->addWidget(btnUseCurFormula);
    layout->addLayout(use);

    // Enter in the search box filters; it must not reach the default button.
    edtSearchCol->installEventFilter(this);
    connect(btnLocate, &QToolButton::clicked, this, &TfrmModiExpr::actSetFilterExecute);
    connect(btnClearEdt, &QToolButton::clicked, this, &TfrmModiExpr::actCancelFilterExecute);
    connect(btnUseCurFormula, &QToolButton::clicked, this, &TfrmModiExpr::actUseCurFormulaExecute);
    connect(dbgrdFormula, &QAbstractItemView::doubleClicked, this, &TfrmModiExpr::actUseCurFormulaExecute);
    // The clicked cell's text becomes the grid's tooltip, so that a formula longer than its column
    // can be read in full.
    connect(dbgrdFormula, &QAbstractItemView::clicked, this, [this](const QModelIndex &Index) {
        dbgrdFormula->setToolTip(PlainToolTip(Index.data(Qt::DisplayRole).toString()));
    });
}

// Gets the database and lists all its formulas. On failure FFormulaDB stays null, and
// OpenFormulaTable then returns at once, so later searches do nothing and repeat no message.
void TfrmModiExpr::OpenFormulaDatabase()
{
    // The table is closed before its database is replaced.
    FFormulaTable->Close();
    FFormulaDB = nullptr;
    const QString path = SystemDataFilePath(FormulaDbName);
    TUniDACDB *db = nullptr;
    QString why;
    {
        // This dialog says in its own words what failed, and below it why (a full disk, a
        // damaged file); the database layer stays quiet.
        TQuietDBErrors quiet;
        if (!path.isEmpty() && !ResolveDBFilePath(path).isEmpty())
            db = GetUniDACFactory()->GetDB(path);
        // Read inside the block, while the object that collected the error still exists.
        why = quiet.LastError();
    }
    if (!db) {
        ShowInformation(MessageWithReason(QStringLiteral("打开Formula.FDB出错"), why));
        return;
    }
    FFormulaDB = db;
    FFormulaTable->SetDatabase(db);
    OpenFormulaTable(QString());
}

// Runs the query anew for each search; an empty Search lists every formula.
void TfrmModiExpr::OpenFormulaTable(const QString &Search)
{
    if (!FFormulaDB)
        return;
    QString sql = QStringLiteral("SELECT %1 FROM \"Formula\"").arg(QLatin1String(kFormulaColumns));
    QVariantList params;
    if (!Search.isEmpty()) {
        // Codes and descriptions are found in either case.
        sql += QStringLiteral(R"( WHERE UPPER("Code") LIKE ? ESCAPE '\' OR UPPER("FormulaName") LIKE ? ESCAPE '\')");
        // Both sides are in upper case: a search for sin gives %SIN%, bound once for the code and
        // once for the description. The user's text is passed as a parameter and never becomes
        // part of the SQL.
        const QString pattern = QLatin1Char('%') + EscapeLikePattern(Search.toUpper()) + QLatin1Char('%');
        params << pattern << pattern;
    }
    sql += QStringLiteral(R"( ORDER BY "FormulaID")");
    bool opened = false;
    QString why;
    {
        TQuietDBErrors quiet;
        // Connect returns 0 on success. The query is tried only over a standing connection, so a
        // failed connection is not followed by an error from the query.
        opened = (FFormulaDB->Connected() || FFormulaDB->Connect(FFormulaDB->Path()) == 0)
                 && FFormulaTable->Open(sql, params);
        // Only a connection that failed says why: a table the file lacks is what the
        // message itself says.
        if (!FFormulaDB->Connected())
            why = quiet.LastError();
    }
    if (!opened) {
        // Leaves the table inactive, which actUseCurFormulaExecute tests before it uses a row.
        FFormulaTable->Close();
        ShowInformation(MessageWithReason(QStringLiteral("无法打开表达式数据库") + QStringLiteral("系统数据/") + FormulaDbName.toString(), why));
        return;
    }
    FFormulaTable->FetchAll();
}

// Joins view, provider and grid around the present FColumns. Setup calls it again because each use
// can bring another column list.
void TfrmModiExpr::BindColumns()
{
    cdpParamExpr->SetDataView(FColumnView.get());
    FColumnView->SetProvider(cdpParamExpr.get());
    FColumnView->SetDataObject(FColumns);
    cvgParamExpr->SetDataProvider(cdpParamExpr.get());
    cdpParamExpr->SetComponentView(cvgParamExpr);
    cdpParamExpr->RefreshView();
    cdpParamExpr->DataBind();
}

void TfrmModiExpr::Setup(TQsWorkColList *Columns, const QString &Formula)
{
    // Ends an edit left open while the provider still shows the former list; done later, its text
    // could meet the new columns.
    cvgParamExpr->SetEditorMode(false);
    FColumns = Columns;
    // Every column is recorded, notes columns too, with the code it has now; UndoRenames goes back
    // to exactly these. The pointers are not owned and may outlive their columns, which
    // UndoRenames allows for.
    FOriginalCodes.clear();
    for (int i = 0; Columns && i < Columns->Count(); ++i)
        if (TQsWorkCol *col = Columns->Column(i))
            FOriginalCodes << qMakePair(col, col->GetCode());
    FStart = Formula;
    // Already a valid result, so a caller reading it before the dialog closes gets the formula
    // unchanged.
    FResult = Formula;
    FRenamed = false;
    FListSelection.clear();
    // Comes after FColumns is set, because the preview is made from the new columns' codes.
    SetExprText(Formula);
    BindColumns();
    // The first code cell: column 0 holds the row number and row 0 the titles.
    cvgParamExpr->SetCol(1);
    cvgParamExpr->SetRow(1);
    memExpr->setFocus(Qt::OtherFocusReason);
}

QToolButton *TfrmModiExpr::SignButton(const QString &Sign) const
{
    // Finds a button by its caption, so the captions must stay different; gives null for a sign
    // that has no button.
    for (QToolButton *button : FSignButtons)
        if (button->text() == Sign)
            return button;
    return nullptr;
}

TQsWorkSheet *TfrmModiExpr::Sheet() const
{
    // Null when there is no list or when its owner is not a work sheet; ColumnRenamed then changes
    // only the text in the box.
    return FColumns ? dynamic_cast<TQsWorkSheet *>(FColumns->GetOwner()) : nullptr;
}

TQsWorkCol *TfrmModiExpr::ColumnOfRow(int DataRow) const
{
    // Null for a row that has no work column behind it, so callers test the result.
    return dynamic_cast<TQsWorkCol *>(cdpParamExpr->GetRowDataObj(DataRow));
}

// Returns the message to show, or an empty string when the code may be used. Col is the column
// being renamed, handed to IsCodeFree along with the code.
QString TfrmModiExpr::CheckNewCode(const TQsWorkCol *Col, const QString &Code) const
{
    // Codes are unique over every column of the sheet, notes columns too, without regard
    // to case: every reference and look-up ignores case.
    if (FColumns && !FColumns->IsCodeFree(Code, Col))
        return QStringLiteral("列名不能重复！");
    // A code of blanks alone counts as empty.
    if (Code.trimmed().isEmpty())
        return QStringLiteral("列名不能为空！");
    for (QChar c : Code)
        if (kForbiddenCodeChars.contains(c))
            return QStringLiteral("列名不能含有下列任何字符之一：\n\r< > ? / \\ : * | \" . [ ] #");
    return QString();
}

void TfrmModiExpr::ColumnRenamed(TQsWorkCol *Col, const QString &OldCode, const QString &NewCode)
{
    // The text being edited is not yet part of the sheet, so its references are changed here,
    // apart from those in the sheet's own formulas.
    const QString before = memExpr->toPlainText();
    memExpr->clear();
    memExprCh->clear();
    // A reference names its column in any case, as the sheet's look-ups do.
    const QString text = RenameFormulaRefs(before, {qMakePair(OldCode, NewCode)});
    // Formulas of the sheet are rewritten for parameter and result columns only; renaming a notes
    // column leaves them alone, and so does a list without a sheet.
    if (TQsWorkSheet *sheet = Sheet(); sheet && (Col->GetColType() == ctParam || Col->GetColType() == ctResult))
        sheet->RenameColumnRefs(OldCode, NewCode);
    // Puts the caret at the end and builds the preview with the new code.
    SetExprText(text);
    cdpParamExpr->RefreshView();
    FRenamed = true;
}

// Takes back the renames of this use in three steps: collect the columns whose code differs from
// the one Setup kept, rewrite the references in all result formulas, then set the codes
// themselves.
void TfrmModiExpr::UndoRenames()
{
    QList<QPair<QString, QString>> renames;
    QList<QPair<TQsWorkCol *, QString>> restore;
    for (const auto &[col, code] : FOriginalCodes) {
        // The order of the tests matters: IndexOf looks for the pointer in the list first, and
        // only a column still there is asked for its code. One removed in the meantime is skipped.
        if (!FColumns || FColumns->IndexOf(col) < 0 || col->GetCode() == code)
            continue;
        // Pairs run from the present code to the original one, for the same column types whose
        // references ColumnRenamed changes.
        if (col->GetColType() == ctParam || col->GetColType() == ctResult)
            renames << qMakePair(col->GetCode(), code);
        restore << qMakePair(col, code);
    }
    // Past this point FColumns is not null, as an entry is made only while it is set.
    if (restore.isEmpty())
        return;
    // All references go back in one pass: after A to X and then B to A, [X]*[A] must
    // become [A]*[B], which renaming one column after the other would not give.
    for (int i = 0; i < FColumns->Count(); ++i) {
        TQsWorkCol *col = FColumns->Column(i);
        if (col && col->GetColType() == ctResult) {
            // Set only when the text differs, so formulas without a renamed reference are not
            // written.
            const QString formula = RenameFormulaRefs(col->GetExpr(), renames);
            if (formula != col->GetExpr())
                col->SetExpr(formula);
        }
    }
    // Codes exchanged between columns pass through codes no column can have, so that no
    // step meets a code another column still holds.
    for (int i = 0; i < restore.size(); ++i)
        restore[i].first->SetCode(QStringLiteral("\x01%1").arg(i));
    // If A and B were exchanged, both now hold a control character followed by 0 or 1, so each can
    // take its original code without meeting the other's.
    for (const auto &[col, code] : restore)
        col->SetCode(code);
}

void TfrmModiExpr::InsertAtCaret(const QString &Text)
{
    // Goes in where the caret stands and replaces a selection, unlike a stored formula, which is
    // added at the end.
    memExpr->textCursor().insertText(Text);
    memExpr->setFocus(Qt::OtherFocusReason);
}

void TfrmModiExpr::SetExprText(const QString &Text)
{
    memExpr->setPlainText(Text);
    memExpr->moveCursor(QTextCursor::End);
    // The preview depends on the column codes as well as on the text, so it is rebuilt here in any
    // case.
    UpdatePreview();
}

void TfrmModiExpr::UpdatePreview()
{
    memExprCh->setPlainText(FormulaPreviewText(memExpr->toPlainText(), FColumns));
}

// ---------------------------------------------------------------------------- commands

void TfrmModiExpr::AcSaveAndExitExecute()
{
    // A code still being typed is written (and checked) before the dialog closes.
    if (cvgParamExpr->EditorMode())
        cvgParamExpr->SetEditorMode(false);
    // Read after the cell editor has closed, because a code written at that moment also changes
    // the references in this text.
    FResult = memExpr->toPlainText().trimmed();
    accept();
}

// The one way out without saving, for the button, for Esc and for reject(). FClosing turns away a
// second call that arrives while the first is still ending the edit or showing a message.
void TfrmModiExpr::AcExitWithoutSaveExecute()
{
    if (FClosing)
        return;
    FClosing = true;
    try {
        // An open edit is ended first, so that a code it still writes is taken back with the other
        // renames.
        cvgParamExpr->SetEditorMode(false);
        UndoRenames();
    } catch (const EQsError &error) {
        // A failed undo is reported but does not keep the dialog open.
        ShowError(error.Message());
    }
    FResult = FStart;
    // Names the base class on purpose: the override below would lead back into this method.
    QDialog::reject();
    // Released again so that the next use of the same dialog can be cancelled too.
    FClosing = false;
}

// QDialog calls reject() when its window is closed, so that way out takes back the renames as
// well.
void TfrmModiExpr::reject()
{
    AcExitWithoutSaveExecute();
}

void TfrmModiExpr::AcClearMemoExecute()
{
    memExpr->clear();
    memExpr->setFocus(Qt::OtherFocusReason);
}

void TfrmModiExpr::AcUndoBaseExprExecute()
{
    SetExprText(FStart);
    memExpr->setFocus(Qt::OtherFocusReason);
}

void TfrmModiExpr::actSetFilterExecute()
{
    const QString search = edtSearchCol->text().trimmed();
    // The box shows the text actually searched for; blanks alone become empty and list every
    // formula.
    edtSearchCol->setText(search);
    OpenFormulaTable(search);
}

void TfrmModiExpr::actCancelFilterExecute()
{
    edtSearchCol->clear();
    OpenFormulaTable(QString());
}

void TfrmModiExpr::actUseCurFormulaExecute()
{
    // The table is inactive after a failed opening and empty after a search without hits; both
    // leave nothing to take.
    if (!FFormulaTable->Active() || FFormulaTable->IsEmpty())
        return;
    TfrmFormula dialog(nullptr);
    dialog.LoadFormula(FFormulaTable.get());
    // A handler, when set, takes the place of the modal run and supplies its result.
    const int result = OnShowFormulaDialog ? OnShowFormulaDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    // The expression goes to the end of the text wherever the caret stood.
    memExpr->moveCursor(QTextCursor::End);
    memExpr->insertPlainText(dialog.GetExpr());
    memExpr->moveCursor(QTextCursor::End);
    memExpr->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------- events

bool TfrmModiExpr::eventFilter(QObject *Watched, QEvent *Event)
{
    if (dbgrdFormula && Watched == dbgrdFormula->viewport() && Event->type() == QEvent::Wheel && dbgrdFormula->hasFocus()) {
        // With the focus on the list, one row a notch: towards the user is the next row.
        const auto *wheel = static_cast<QWheelEvent *>(Event);
        // Only the sign counts, so -120 and -240 both move one row. The event ends here, so the
        // list does not scroll by itself as well; without the focus it scrolls as usual.
        const int delta = wheel->angleDelta().y();
        if (delta < 0)
            FFormulaTable->Next();
        else if (delta > 0)
            FFormulaTable->Prior();
        return true;
    }
    // Only notes the position; the event goes on to the grid, whose OnDblClick then reads it.
    if (cvgParamExpr && Watched == cvgParamExpr->viewport() && Event->type() == QEvent::MouseButtonDblClick)
        FDblClickAt = static_cast<QMouseEvent *>(Event)->position().toPoint();
    if ((Watched == edtSearchCol || Watched == dbgrdFormula) && Event->type() == QEvent::KeyPress) {
        // Enter filters in the search box and takes the current formula in the list, as a
        // double click does; it never closes the dialog from there.
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (Watched == edtSearchCol)
                actSetFilterExecute();
            else
                actUseCurFormulaExecute();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmModiExpr::keyPressEvent(QKeyEvent *Event)
{
    // Enter in the grid's cell editor ends the edit, never the dialog.
    QWidget *focus = focusWidget();
    // Covers the grid and any widget inside it, such as its cell editor. Passed on to QDialog, the
    // key would press btnOk and close the dialog in the middle of a rename.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && focus
        && (focus == cvgParamExpr || cvgParamExpr->isAncestorOf(focus))) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
