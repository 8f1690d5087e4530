#include "fmDefParam.h"

#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unMessageService.h"
#include "unOptionList.h"
#include "unPlainDataView.h"
#include "unQsError.h"
#include "unQsStbFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QPair>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString IndexField = QStringLiteral("Index");
const QString CaptionField = QStringLiteral("Caption");
const QString ValueField = QStringLiteral("Value");
const QString KeyField = QStringLiteral("PropName");
const QString GridTypeField = QStringLiteral("GridType");

// Kept in the file, never shown: the main window and the start-up write them themselves.
const QStringList HiddenKeys = {QStringLiteral("RememberColWidth"), QStringLiteral("EnabledUpdateCheck")};
// Chosen through their list or button only.
const QStringList ReadOnlyKeys = {QStringLiteral("DefImeName"), QStringLiteral("DefQDDE"),
                                  QStringLiteral("AutoBackUpDirectory")};

// The keys whose value is picked from a named option of the program's option list.
const std::pair<const char16_t *, const char16_t *> OptionOfKey[] = {
    {u"DefImeName", u"中文输入法"}, {u"DefQDDE", u"清单定额库"}, {u"DefArea", u"地区编码"},
    {u"DefBzType", u"编制类型"},    {u"PrjType", u"工程类别"},   {u"NWHType", u"内外海工程"},
    {u"Region", u"地区"},           {u"Distance", u"距离"},
};
constexpr quint32 MaxDropDownRows = 20;

// The numbers the program reads from the settings, each with its range and messages.
struct TNumericSetting
{
    const char16_t *Key;
    int Min;
    int Max;
    const char16_t *NotInteger;
    const char16_t *OutOfRange;
};
const TNumericSetting NumericSettings[] = {
    // 0 switches the auto-save off.
    {u"AutoSaveInterval", 0, 10000, u"自动保存时间间隔必须为整数。", u"自动保存时间间隔须在0-10000分钟之间。"},
    {u"AutoBackUpInterval", 1, 10000, u"自动备份时间间隔必须为整数。", u"自动备份时间间隔须在1-10000分钟之间。"},
    {u"AutoBackUpCount", 1, 10, u"自动备份副本数量须是1-10之间的整数。", u"自动备份副本数量须是1-10之间的整数。"},
};

QString OptionNameOf(const QString &Key)
{
    for (const auto &[key, option] : OptionOfKey)
        if (Key == QStringView(key))
            return QString::fromUtf16(option);
    return QString();
}

QString RecordText(const TQsStbRecord *Record, const QString &Field)
{
    QVariant value;
    if (!Record || Record->GetPropValue(Field, value) != 0)
        return QString();
    return value.toString();
}

QString DefaultFolderChooser(QWidget *Parent, const QString &Title, const QString &Start)
{
    // Folders only, and none made from here: the backup folder is one that exists.
    return QFileDialog::getExistingDirectory(Parent, Title, Start, QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
}

QString DefaultFileChooser(QWidget *Parent, const QString &Filter, const QString &Start)
{
    return QFileDialog::getOpenFileName(Parent, QString(), Start, Filter);
}

// The value of each setting as the dialog shows it, by record set and key.
using TSettingValues = QHash<QPair<QString, QString>, QString>;

TSettingValues ValuesOf(const TQsStbFile &File)
{
    TSettingValues values;
    for (int i = 0; i < File.RecordSetCount(); ++i) {
        const TQsStbRecordSet *set = File.GetRecordSet(i);
        for (int r = 0; r < set->RecordCount(); ++r) {
            const TQsStbRecord *record = set->GetRecord(r);
            const QString key = RecordText(record, KeyField);
            if (!key.isEmpty())
                values.insert({set->GetName().toUpper(), key.toUpper()}, RecordText(record, ValueField));
        }
    }
    return values;
}

// Puts each value of Changes into the record of its set and key in File; a set or key File
// lacks is left out.
void MergeValues(TQsStbFile &File, const TSettingValues &Changes)
{
    for (auto it = Changes.constBegin(); it != Changes.constEnd(); ++it) {
        TQsStbRecordSet *set = File.FindRecordSet(it.key().first);
        for (int r = 0; set && r < set->RecordCount(); ++r) {
            TQsStbRecord *record = set->GetRecord(r);
            if (RecordText(record, KeyField).toUpper() == it.key().second) {
                record->SetPropValue(ValueField, it.value());
                break;
            }
        }
    }
}

} // namespace

bool CheckNumericSetting(const QString &Key, QString &Value, QString &Message)
{
    for (const TNumericSetting &setting : NumericSettings) {
        if (Key != QStringView(setting.Key))
            continue;
        bool isInteger = false;
        const int number = Value.trimmed().toInt(&isInteger);
        if (!isInteger) {
            Message = QString::fromUtf16(setting.NotInteger);
            return false;
        }
        if (number < setting.Min || number > setting.Max) {
            Message = QString::fromUtf16(setting.OutOfRange);
            return false;
        }
        Value = QString::number(number);
        return true;
    }
    return true;
}

// One page: its tab, its grid and what binds the grid to the record set.
struct TfrmDefParam::TPage
{
    TQsStbRecordSet *Set = nullptr;
    QWidget *Sheet = nullptr;
    TCorvexGrid *Grid = nullptr;
    std::unique_ptr<TCorvexDataProvider> Provider;
    std::unique_ptr<TPlainDataView> View;
    // The GridType text of each row shown, in row order.
    QStringList GridTypes;
};

TfrmDefParam::TfrmDefParam(QWidget *Parent)
    : QDialog(Parent),
      ChooseFolder(DefaultFolderChooser),
      ChooseFile(DefaultFileChooser)
{
    setObjectName(QStringLiteral("frmDefParam"));
    setWindowTitle(QStringLiteral("默认参数维护"));
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter belongs to the grid's editor; the buttons are clicked or reached with Tab. A
    // click leaves the focus in the grid, so that "确定" itself stores the value being
    // typed and sees it refused.
    for (QPushButton *button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
    }
    // Keyboard first: the keys go to the values of the page shown, as the dialog opens and
    // after another page is chosen.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int Index) { FocusPageGrid(Index); });
    connect(btnOK, &QPushButton::clicked, this, &TfrmDefParam::SaveAndClose);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addLayout(buttons);
    resize(480, 440);
}

TfrmDefParam::~TfrmDefParam()
{
    ClearPages();
}

void TfrmDefParam::ClearPages()
{
    // Each grid goes before the provider and the view it refers to, the copy of the file
    // after every view over it.
    for (auto &page : FPages) {
        delete page->Grid;
        page->Grid = nullptr;
        page->Provider.reset();
        page->View.reset();
        delete page->Sheet;
    }
    FPages.clear();
    FSettings.reset();
}

bool TfrmDefParam::LoadSettings(const QString &FileName)
{
    ClearPages();
    if (!QFileInfo(FileName).isFile()) {
        ShowError(QStringLiteral("找不到") + FileName + QStringLiteral("文件！无法进入维护界面。"));
        return false;
    }
    auto settings = std::make_unique<TQsStbFile>();
    bool loaded = false;
    try {
        loaded = settings->LoadFromFile(FileName) == 0;
    } catch (const EQsError &) {
        loaded = false;
    }
    if (!loaded) {
        ShowError(QStringLiteral("读取") + FileName + QStringLiteral("文件失败！无法进入维护界面。"));
        return false;
    }
    FSettings = std::move(settings);
    FFileName = FileName;
    FLoadedValues = ValuesOf(*FSettings);
    setWindowTitle(FSettings->GetCaption() + QStringLiteral("维护"));
    for (int i = 0; i < FSettings->RecordSetCount(); ++i)
        AddPage(FSettings->GetRecordSet(i));
    int widest = 0;
    for (int i = 0; i < PageCount(); ++i) {
        const TPage &page = *FPages[size_t(i)];
        pcMain->setTabVisible(i, page.Set->GetVisible());
        int width = 0;
        for (int col = 0; col < page.Grid->Columns()->Count(); ++col)
            width += page.Grid->Columns()->GetColumn(col)->Width() + 1;
        widest = std::max(widest, width);
    }
    // Room for every column and the scroll bar, within the screen.
    resize(std::max(width(), widest + 60), height());
    FocusPageGrid(pcMain->currentIndex());
    return true;
}

void TfrmDefParam::FocusPageGrid(int Index)
{
    if (Index >= 0 && Index < PageCount())
        if (TCorvexGrid *grid = FPages[size_t(Index)]->Grid)
            grid->setFocus();
}

void TfrmDefParam::AddPage(TQsStbRecordSet *Set)
{
    auto page = std::make_unique<TPage>();
    TPage &p = *page;
    p.Set = Set;
    p.Sheet = new QWidget;
    p.Sheet->setObjectName(QStringLiteral("ts") + Set->GetName());
    p.Grid = new TCorvexGrid(p.Sheet);
    p.Grid->setObjectName(QStringLiteral("cvg") + Set->GetName());
    auto *layout = new QVBoxLayout(p.Sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p.Grid);

    TCorvexGrid *grid = p.Grid;
    grid->SetFixedCols(0);
    grid->SetDefaultColWidth(200);
    grid->SetOptions(grid->Options() + goColSizing + goEditing);
    const struct
    {
        const QString &Field;
        const char16_t *Title;
        int Width;
        bool Editable;
    } columns[] = {{IndexField, u"序号", 40, false}, {CaptionField, u"名称", 160, false}, {ValueField, u"内容", 200, true}};
    for (const auto &spec : columns) {
        TCorvexColumn *column = grid->Columns()->Add();
        column->SetFieldName(spec.Field);
        column->Title()->SetCaption(QString::fromUtf16(spec.Title));
        column->SetWidth(spec.Width);
        column->SetCanEdit(spec.Editable);
        column->SetButtonStyle(cgbsNone);
        if (spec.Field == IndexField)
            column->SetAlignment(taCenter);
    }

    p.Provider = std::make_unique<TCorvexDataProvider>(this);
    TCorvexProvFields *fields = p.Provider->Fields();
    fields->AddField(IndexField, cdpString, QString());
    fields->AddField(CaptionField, cdpString, CaptionField);
    fields->AddField(ValueField, cdpString, ValueField);
    p.View = std::make_unique<TPlainDataView>();
    p.View->OnRowFilter = [](TObject *Obj, bool &Accept) {
        Accept = Accept && !HiddenKeys.contains(RecordText(dynamic_cast<TQsStbRecord *>(Obj), KeyField), Qt::CaseInsensitive);
    };
    HookGrid(p);

    p.Provider->SetDataView(p.View.get());
    p.View->SetProvider(p.Provider.get());
    p.View->SetDataObject(Set);
    grid->SetDataProvider(p.Provider.get());
    p.Provider->SetComponentView(grid);
    p.Provider->DataBind();
    int captionWidth = 0;
    for (int row = 0; row < p.Provider->GetRowCount(); ++row) {
        const TQsStbRecord *record = RecordOfRow(p, row);
        p.GridTypes << RecordText(record, GridTypeField);
        captionWidth = std::max(captionWidth, grid->fontMetrics().horizontalAdvance(RecordText(record, CaptionField)));
    }
    // A caption longer than its column is widened to, so that no setting is cut short.
    TCorvexColumn *captions = grid->Columns()->GetColumn(1);
    captions->SetWidth(std::max(captions->Width(), captionWidth + 12));
    grid->SetCol(2);
    grid->SetRow(grid->FixedRows());

    pcMain->addTab(p.Sheet, Set->GetCaption());
    FPages.push_back(std::move(page));
}

void TfrmDefParam::HookGrid(TPage &Page)
{
    TPage *page = &Page;
    TCorvexGrid *grid = Page.Grid;
    const auto keyOfGridRow = [this, page](int ARow) {
        return RecordText(RecordOfRow(*page, page->Grid->RowToDataRow(ARow)), KeyField);
    };

    page->Provider->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value,
                                           int &HRValue) {
        if (FieldName == IndexField) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        }
    };
    page->Provider->OnBeforeSetProviderEidtText = [this, page](QObject *, int ARow, const QString &FieldName,
                                                               QVariant &Value, int &HRValue) {
        if (HRValue != 0 || FieldName != ValueField)
            return;
        QString text = Value.toString();
        QString message;
        if (!CheckNumericSetting(RecordText(RecordOfRow(*page, ARow), KeyField), text, message)) {
            ++FRefusals;
            ShowInformation(message);
            HRValue = 1;
            return;
        }
        Value = text;
    };

    // Every row takes the control its record names; a record without one, or with a number
    // that names none, keeps the plain text cell.
    grid->OnGetCellButtonStyle = [page](QObject *, int, int ARow, const QString &FieldName,
                                        TCorvexButtonStyle &Style) {
        if (FieldName != ValueField)
            return;
        const int dataRow = page->Grid->RowToDataRow(ARow);
        if (dataRow < 0 || dataRow >= page->GridTypes.size())
            return;
        bool isNumber = false;
        const int type = page->GridTypes.at(dataRow).trimmed().toInt(&isNumber);
        if (isNumber && type >= cgbsNone && type <= cgbsDateTime)
            Style = TCorvexButtonStyle(type);
    };
    grid->OnGetCellIsReadOnly = [keyOfGridRow](QObject *, int, int ARow, const QString &FieldName, bool &ReadOnly) {
        if (FieldName == ValueField && ReadOnlyKeys.contains(keyOfGridRow(ARow)))
            ReadOnly = true;
    };
    grid->OnPickListGetOption = [keyOfGridRow](QObject *, int, int ARow, const QString &FieldName, QStringList &List,
                                               quint32 &DropDownRows) {
        if (FieldName != ValueField || !GlobalOptionList)
            return;
        const QString name = OptionNameOf(keyOfGridRow(ARow));
        const TOption *option = name.isEmpty() ? nullptr : GlobalOptionList->FindOption(name);
        if (!option)
            return;
        option->GetTexts(List);
        DropDownRows = quint32(std::min<qsizetype>(List.size(), MaxDropDownRows));
    };
    grid->OnEditButtonClick = [this, page](QObject *, int, int ARow, const QString &FieldName, QString &Value,
                                           bool &Changed) {
        if (FieldName == ValueField)
            ButtonClick(*page, ARow, Value, Changed);
    };
    grid->OnAfterChanged = [this, keyOfGridRow](QObject *, int, int ARow, const QString &FieldName, const QString &,
                                                const QString &NewValue) {
        if (FieldName == ValueField && keyOfGridRow(ARow) == u"DefSavePath")
            OfferToCreateFolder(NewValue);
    };
    UseCellColors(*grid);
}

TQsStbRecord *TfrmDefParam::RecordOfRow(const TPage &Page, int DataRow) const
{
    if (DataRow < 0 || DataRow >= Page.Provider->GetRowCount())
        return nullptr;
    return dynamic_cast<TQsStbRecord *>(Page.Provider->GetRowDataObj(DataRow));
}

TCorvexGrid *TfrmDefParam::PageGrid(int Index) const
{
    return Index >= 0 && Index < PageCount() ? FPages[size_t(Index)]->Grid : nullptr;
}

QString TfrmDefParam::KeyOfRow(int Page, int ARow) const
{
    if (Page < 0 || Page >= PageCount())
        return QString();
    const TPage &page = *FPages[size_t(Page)];
    return RecordText(RecordOfRow(page, page.Grid->RowToDataRow(ARow)), KeyField);
}

int TfrmDefParam::RowOfKey(int Page, const QString &Key) const
{
    if (Page < 0 || Page >= PageCount())
        return -1;
    const TPage &page = *FPages[size_t(Page)];
    for (int row = 0; row < page.Provider->GetRowCount(); ++row)
        if (RecordText(RecordOfRow(page, row), KeyField) == Key)
            return row + page.Grid->FixedRows();
    return -1;
}

void TfrmDefParam::ButtonClick(TPage &Page, int ARow, QString &Value, bool &Changed)
{
    Q_UNUSED(Changed);
    const QString key = RecordText(RecordOfRow(Page, Page.Grid->RowToDataRow(ARow)), KeyField);
    if (key == u"AutoBackUpDirectory") {
        const QString start = QFileInfo(Value).isDir() ? Value : QString();
        const QString folder = ChooseFolder ? ChooseFolder(this, QStringLiteral("选择默认保存路径"), start) : QString();
        if (!folder.isEmpty())
            Value = QDir::toNativeSeparators(folder);
    } else if (key == u"DefSkinFileName") {
        const QString file = ChooseFile ? ChooseFile(this, QStringLiteral("*.skn"), Value) : QString();
        if (!file.isEmpty())
            Value = file;
    } else if (key == u"DefPrecisionList") {
        if (EditPrecisions)
            EditPrecisions(this);
    }
}

void TfrmDefParam::OfferToCreateFolder(const QString &Path)
{
    const QString folder = Path.trimmed();
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    if (!ConfirmYesNo(QStringLiteral("您选择的默认保存路径不存在！是否现在创建？？")))
        return;
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        ShowInformation(QStringLiteral("目录创建成功！"));
    else
        ShowInformation(QStringLiteral("目录创建失败！请检查目录格式和读写权限！"));
}

void TfrmDefParam::SaveAndClose()
{
    if (!FSettings)
        return;
    // A value being typed is stored first; one refused keeps the dialog, so that the user
    // sees the cell again after its message.
    const int refusals = FRefusals;
    for (auto &page : FPages)
        if (page->Grid->EditorMode())
            page->Grid->SetEditorMode(false);
    if (FRefusals != refusals)
        return;
    // Only what was changed here is written, over the file as it is now: what another
    // running copy (or anything else) saved meanwhile stays. Without a change nothing is
    // written at all.
    TSettingValues changes;
    const TSettingValues shown = ValuesOf(*FSettings);
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it)
        if (FLoadedValues.value(it.key()) != it.value())
            changes.insert(it.key(), it.value());
    if (changes.isEmpty()) {
        accept();
        return;
    }
    // A file that cannot be written keeps the dialog and its changes: the user can make
    // the file writable and press "确定" again, or give the changes up with "取消".
    try {
        // A file that went or no longer reads takes the dialog's whole copy.
        TQsStbFile current;
        bool merged = false;
        try {
            merged = current.LoadFromFile(FFileName) == 0;
        } catch (const EQsError &) {
            merged = false;
        }
        TQsStbFile *target = FSettings.get();
        if (merged) {
            MergeValues(current, changes);
            target = &current;
        }
        if (target->SaveToFile(FFileName) != 0) {
            ShowInformation(QStringLiteral("文件“%1”是只读的，设置没有保存！").arg(FFileName));
            return;
        }
    } catch (const EQsError &error) {
        ShowError(error.Message());
        return;
    }
    accept();
}
