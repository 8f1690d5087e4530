/*
 * Turns the sheets of an .xlsx workbook into work sheet columns, lists one sheet at a time in a
 * grid and leaves the picked sheet's columns with the dialog for the caller. ReadWorkbook compares
 * the file's digest with the last one and calls ReadFile only for new content; ReadFile fills
 * FSheets and FViewLists side by side, so one index names a sheet in both. PickSheet finds a sheet
 * by its code and Bind hangs its view items on the grid. Edited names come back through the
 * provider to AcceptRename, which carries them into the other columns' formulas. FPickedItems and
 * FPickedColumns point into those lists, so ClearReading unbinds the grid before it empties them.
 */
#include "fmImportExcelTemplate.h"

#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unMessageService.h"
#include "unPlainDataView.h"
#include "unProgressService.h"
#include "unQsError.h"
#include "unQsImportExcel.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"
#include "unQsWorkSheetList.h"
#include "unWorkbook.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString IndexField = QStringLiteral("Index");
const QString ColNameField = QStringLiteral("ColName");
const QString SortField = QStringLiteral("Sort");
const QString BeforeField = QStringLiteral("BeforeImport");
const QString AfterField = QStringLiteral("AfterImport");
const QString CanImportField = QStringLiteral("CanImport");

// The file is read whole before the sheets are turned into columns, so nothing the user
// does meanwhile can disturb the import.
const QString ProgressSuffix = QStringLiteral("请稍候...");

const QString Banner = QStringLiteral(
    "　　本版本仅支持Excel中单页签的四则运算、向上舍入、向下舍入、正弦、余弦、正切、余切、反正弦、反余弦、反正切、乘幂、\r\n"
    "平方根、最大值、最小值等函数的导入。");

// The marks of the column "能否导入": a green tick, a red cross.
QPixmap ImportMark(bool Can)
{
    QPixmap pixmap(16, 16);
    // Transparent, so that the cell's own background shows around the mark.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Can ? QColor(0x1f, 0x9d, 0x3a) : QColor(0xd0, 0x21, 0x21), 2.4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    if (Can) {
        painter.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
        painter.drawLine(QPointF(6.5, 12), QPointF(13, 4));
    } else {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return pixmap;
}

} // namespace

TfrmImportExcelTemplate::TfrmImportExcelTemplate(QWidget *Parent)
    : QDialog(Parent),
      FSheets(std::make_unique<TQsWorkSheetList>()),
      FProvider(std::make_unique<TCorvexDataProvider>(this)),
      FDataView(std::make_unique<TPlainDataView>())
{
    setObjectName(QStringLiteral("frmImportExcelTemplate"));
    setWindowTitle(QStringLiteral("导入Excel模板"));

    lblBanner = new QLabel(QString(Banner).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    lblBanner->setObjectName(QStringLiteral("lblBanner"));
    lblBanner->setWordWrap(true);
    lblBanner->setFrameShape(QFrame::StyledPanel);
    lblBanner->setMargin(6);

    BuildGrid();

    auto *sheetLabel = new QLabel(QStringLiteral("选择工作表(&S)"), this);
    cbbSheets = new QComboBox(this);
    cbbSheets->setObjectName(QStringLiteral("cbbSheets"));
    cbbSheets->setMinimumWidth(200);
    sheetLabel->setBuddy(cbbSheets);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // With autoDefault off on both buttons the dialog has no default button, so Enter pressed in
    // the grid neither accepts nor cancels.
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(sheetLabel);
    bottom->addWidget(cbbSheets);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblBanner);
    layout->addWidget(cvgCols, 1);
    layout->addLayout(bottom);
    resize(856, 430);

    // textActivated comes from a choice by the user only, not from the addItem and setCurrentIndex
    // calls in ReadFile; ReadWorkbook therefore calls PickSheet itself.
    connect(cbbSheets, &QComboBox::textActivated, this, &TfrmImportExcelTemplate::PickSheet);
    connect(btnOK, &QPushButton::clicked, this, &TfrmImportExcelTemplate::actOKExecute);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmImportExcelTemplate::~TfrmImportExcelTemplate()
{
    // The grid goes before the provider and the view, the view items before the columns
    // they are bound to.
    delete cvgCols;
    // Deleting the grid has also taken it out of this dialog's children, so QDialog's destructor
    // does not delete it a second time.
    cvgCols = nullptr;
    FProvider.reset();
    FDataView.reset();
    FViewLists.clear();
    FSheets.reset();
}

void TfrmImportExcelTemplate::BuildGrid()
{
    cvgCols = new TCorvexGrid(this);
    cvgCols->setObjectName(QStringLiteral("cvgCols"));
    cvgCols->SetFixedCols(0);
    cvgCols->SetOptions(cvgCols->Options() + goEditing);
    const struct
    {
        const QString &Field;
        const char16_t *Caption;
        int Width;
        TAlignment Alignment;
    } columns[] = {
        {IndexField, u"序号", 40, taCenter},          {ColNameField, u"列名", 112, taLeftJustify},
        {SortField, u"分类", 59, taCenter},            {BeforeField, u"导入前表达式", 276, taLeftJustify},
        {AfterField, u"导入后表达式", 273, taLeftJustify}, {CanImportField, u"能否导入", 81, taCenter},
    };
    for (const auto &spec : columns) {
        TCorvexColumn *column = cvgCols->Columns()->Add();
        column->SetFieldName(spec.Field);
        column->Title()->SetCaption(QString::fromUtf16(spec.Caption));
        column->SetWidth(spec.Width);
        column->SetButtonStyle(cgbsNone);
        column->SetAlignment(spec.Alignment);
    }
    TCorvexProvFields *fields = FProvider->Fields();
    fields->AddField(IndexField, cdpInteger, QString());
    fields->AddField(ColNameField, cdpString, ColNameField);
    fields->AddField(SortField, cdpString, SortField);
    fields->AddField(BeforeField, cdpString, BeforeField);
    fields->AddField(AfterField, cdpString, AfterField);
    fields->AddField(CanImportField, cdpBoolean, CanImportField);

    // ARow counts data rows from 0, so the first row shows 1.
    FProvider->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (FieldName == IndexField) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        } else if (FieldName == CanImportField) {
            Value.clear(); // drawn as a mark
        }
    };
    // AcceptRename runs before the new name is written and has effects of its own, so an edit
    // already refused (HRValue not 0) must not reach it. A field other than the name is refused
    // without calling it.
    FProvider->OnBeforeSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &Value,
                                                    int &HRValue) {
        if (HRValue != 0)
            return;
        if (FieldName != ColNameField || !AcceptRename(ARow, Value.toString()))
            HRValue = 1;
    };
    // Only narrows what the grid allows: a cell it has already closed to editing stays closed.
    cvgCols->OnGetCellCanEdit = [](QObject *, int, int, const QString &FieldName, bool &NewCanEdit) {
        NewCanEdit = NewCanEdit && FieldName == ColNameField;
    };
    // A rename can change the formulas of other rows, so the whole grid is painted again, not just
    // the edited cell.
    cvgCols->OnAfterChanged = [this](QObject *, int, int, const QString &, const QString &, const QString &) {
        cvgCols->Repaint();
    };
    UseCellColors(*cvgCols);
    cvgCols->OnDrawCell = [this](QObject *, int ACol, int ARow, const QRect &Rect, TGridDrawState) {
        if (cvgCols->FieldNameOf(ACol) != CanImportField || ARow < cvgCols->FixedRows() || !FPickedItems)
            return;
        const TQsImportExcelViewItem *item = FPickedItems->ViewItem(cvgCols->RowToDataRow(ARow));
        QPainter *painter = cvgCols->Canvas();
        if (!item || !painter)
            return;
        // Made at the first drawing and kept: a QPixmap needs the running application, so these
        // cannot be constants at file level.
        static const QPixmap can = ImportMark(true);
        static const QPixmap cannot = ImportMark(false);
        // The mark is 16 pixels wide and high, hence the 8 to the left of the centre. In a row 20
        // pixels high it starts at 1 + (20 - 18) / 2 = 2 below the top, which leaves 2 pixels
        // under it.
        painter->drawPixmap(Rect.center().x() - 8, Rect.top() + 1 + (Rect.height() - 18) / 2,
                            item->GetCanImport() ? can : cannot);
    };
}

void TfrmImportExcelTemplate::showEvent(QShowEvent *Event)
{
    // Centred on the screen it opens on, as it has no owner window.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(Event);
}

// Gives null for an index outside the last reading, which Bind takes as nothing to show.
TQsImportExcelViewItemList *TfrmImportExcelTemplate::ViewItems(int Index) const
{
    return Index >= 0 && Index < int(FViewLists.size()) ? FViewLists[size_t(Index)].get() : nullptr;
}

// Joins view, provider and grid in both directions. Null detaches the data; FPickedItems is set
// first because drawing and renaming read it.
void TfrmImportExcelTemplate::Bind(TQsImportExcelViewItemList *Items)
{
    FPickedItems = Items;
    FProvider->SetDataView(FDataView.get());
    FDataView->SetProvider(FProvider.get());
    FDataView->SetDataObject(Items);
    cvgCols->SetDataProvider(FProvider.get());
    FProvider->SetComponentView(cvgCols);
    FProvider->DataBind();
    cvgCols->Repaint();
}

// The order matters: the grid lets go of the items, then the view items go, then the sheets whose
// columns they are bound to.
void TfrmImportExcelTemplate::ClearReading()
{
    Bind(nullptr);
    FPickedColumns = nullptr;
    FPickedTitle.clear();
    cbbSheets->clear();
    FViewLists.clear();
    FSheets->Clear();
}

bool TfrmImportExcelTemplate::ReadWorkbook(const QString &FileName)
{
    if (!QFileInfo(FileName).isFile()) {
        ShowError(QStringLiteral("文件不存在，无法导入公式!"));
        return false;
    }
    // Stays empty when the file cannot be opened or read; the comparison below is then skipped and
    // ReadFile gets to report the trouble. The inner block closes the file before the workbook is
    // loaded.
    QByteArray digest;
    {
        QFile file(FileName);
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            digest = hash.result();
    }
    // Content decides, not the name: a copy of the same file under another name also counts as
    // already read.
    if (!digest.isEmpty() && digest == FDigest)
        return true;
    try {
        // ReadFile empties the dialog before it can fail, so the old digest must go too.
        // Otherwise, after reading A and failing on B, choosing A again would match the digest and
        // return true with no sheets held.
        if (!ReadFile(FileName)) {
            FDigest.clear();
            return false;
        }
        PickSheet(cbbSheets->currentText());
        FDigest = digest;
        return true;
    } catch (const std::exception &) {
        // An exception skips the HideMsg in ReadFile and may leave half-filled lists, so both are
        // cleaned up before the message is shown.
        HideMsg();
        FDigest.clear();
        ClearReading();
        ShowError(QStringLiteral("读取Excel文件时发生异常，可能存在错误的公式或文件格式不对，无法导入Excel公式."));
        return false;
    }
}

// Clears the former reading first, so a refused file leaves the dialog empty. A workbook without
// sheets still gives true, with nothing to pick.
bool TfrmImportExcelTemplate::ReadFile(const QString &FileName)
{
    ClearReading();
    if (TWorkbook::IsLegacyWorkbook(FileName)) {
        ShowError(TWorkbook::LegacyFormatMessage(FileName));
        return false;
    }
    TWorkbook book;
    QString reason;
    if (!book.Load(FileName, &reason)) {
        ShowError(QStringLiteral("无法打开文件，可能文件格式不正确或文件已损坏!") +
                  (reason.isEmpty() ? QString() : QStringLiteral("\r") + reason));
        return false;
    }
    ++FReadCount;
    const int count = book.SheetCount();
    TProgressScope progress(QStringLiteral("开始导入Excel，") + ProgressSuffix);
    QStringList narrowed;
    if (count > 0) {
        // Share of the progress bar per sheet, rounded: 3 sheets give 33, so they end at 33, 66
        // and 99, and the closing message after the loop sets 100.
        const int step = int(std::lround(100.0 / count));
        // Lets the windows repaint during a long sheet while clicks and keys wait, so the user
        // cannot start a second import from inside this one.
        const auto pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        for (int k = 0; k < count; ++k) {
            const TWorksheet *source = book.Sheet(k);
            ShowMsgText(QStringLiteral("正在导入工作表[") + source->Name() + QStringLiteral("]，") + ProgressSuffix,
                        k * step);
            // One sheet and one view list are added per round, which keeps their indexes equal for
            // PickSheet.
            TQsWorkSheet *sheet = FSheets->AddDefaultSheet();
            FViewLists.push_back(std::make_unique<TQsImportExcelViewItemList>());
            int dropped = 0;
            ReadExcelSheet(*source, *sheet, *FViewLists.back(), nullptr, pump, &dropped);
            if (dropped > 0)
                narrowed << QStringLiteral("工作表[%1]只导入了前%2列，其后的%3列未导入。")
                                .arg(source->Name(), QString::number(ImportMaxColumns), QString::number(dropped));
            ShowMsgText(QStringLiteral("导入工作表[") + source->Name() + QStringLiteral("]完毕，") + ProgressSuffix,
                        (k + 1) * step);
        }
        ShowMsgText(QStringLiteral("工作表全部导入完毕!"), 100);
    }
    HideMsg();
    // Notes on columns left out are gathered over all sheets and shown as one message, after the
    // progress display has gone.
    if (!narrowed.isEmpty())
        ShowInformation(narrowed.join(u'\r'));
    // The box lists codes because PickSheet compares its text with GetCode; the title kept for the
    // caller is GetName.
    for (int k = 0; k < FSheets->Count(); ++k)
        cbbSheets->addItem(FSheets->GetSheet(k)->GetCode());
    if (cbbSheets->count() > 0)
        cbbSheets->setCurrentIndex(0);
    return true;
}

// Takes the first sheet whose code equals Name, letter case included. A name that matches none
// leaves the current pick as it was.
void TfrmImportExcelTemplate::PickSheet(const QString &Name)
{
    try {
        for (int k = 0; k < FSheets->Count(); ++k) {
            TQsWorkSheet *sheet = FSheets->GetSheet(k);
            if (sheet->GetCode() != Name)
                continue;
            FPickedColumns = sheet->GetWorkColList();
            FPickedTitle = sheet->GetName();
            Bind(ViewItems(k));
            return;
        }
    } catch (const std::exception &) {
        ShowError(QStringLiteral("切换表格时发生问题，数据无法正常读取!"));
    }
}

// Decides on a new name and rewrites the references to it, but leaves setting the code of the
// column itself to the provider, which does so after a true result.
bool TfrmImportExcelTemplate::AcceptRename(int DataRow, const QString &NewName)
{
    TQsImportExcelViewItem *item = FPickedItems ? FPickedItems->ViewItem(DataRow) : nullptr;
    TQsWorkCol *col = item ? item->GetWorkCol() : nullptr;
    if (!col || !FPickedColumns)
        return false;
    if (NewName.isEmpty()) {
        ShowError(QStringLiteral("列名不能为空!"));
        return false;
    }
    // Brackets enclose a reference such as [L], so a name holding one could not be told from the
    // end of its own reference.
    if (NewName.contains(u'[') || NewName.contains(u']')) {
        ShowError(QStringLiteral("列名不能含有“[”或“]”!"));
        return false;
    }
    const QString old = col->GetCode();
    if (NewName == old)
        return true;
    // Codes are unique ignoring case, as every look-up of a column ignores it.
    if (!FPickedColumns->IsCodeFree(NewName, col)) {
        ShowError(QStringLiteral("列名不能重复!"));
        return false;
    }
    // The brackets are part of the search, so a longer code with the same start is left alone:
    // renaming L to Len turns [L]*2+[L1] into [Len]*2+[L1].
    const QString from = u'[' + old + u']';
    const QString to = u'[' + NewName + u']';
    for (int i = 0; i < FPickedColumns->Count(); ++i) {
        TQsWorkCol *other = FPickedColumns->Column(i);
        if (other != col && other->GetColType() == ctResult && other->GetExpr().contains(from))
            other->SetExpr(other->GetExpr().replace(from, to));
    }
    return true;
}

// Clears nothing itself: the question warns of what follows acceptance, and a "no" keeps the
// dialog open.
void TfrmImportExcelTemplate::actOKExecute()
{
    if (ConfirmYesNo(QStringLiteral("此操作将清空表格中的数据，确定继续?")))
        accept();
}

TfrmImportExcelTemplate *ImportExcelTemplateDialog()
{
    // Built at the first call, which must come after the application object exists. The pointer is
    // static and the dialog is not deleted at exit, so no widget is destroyed after the
    // application has gone.
    static TfrmImportExcelTemplate *dialog = new TfrmImportExcelTemplate;
    return dialog;
}
