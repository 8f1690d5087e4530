/*
 * Shows a list of precision rules as tabs, with the current tab's rule as a tree in one shared
 * grid, and serves as the base of the precision dialogs. RebuildTabs makes an empty slot for each
 * rule, ShowTab loads a slot's tree on the first visit and binds it, and MakeAllValues writes the
 * loaded trees back into the rules. A derived dialog supplies the list through PrecisionList() and
 * must call FreeRoots before it replaces the list's content.
 */
#include "fmPrecisionsBase.h"

#include "CorvexGrid.h"
#include "gloQsConst.h"
#include "unCompDataView.h"
#include "unCorvexDataProvider.h"
#include "unGridCellColors.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unQsDispRule.h"
#include "unQsError.h"
#include "unQsPrecisionlist.h"
#include "unQsSysBusiItemInfo.h"
#include "unRuleBranch.h"
#include "unRuleTreeGrid.h"
#include "unTextUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// These names tie the grid columns, the provider's fields and the tests in the handlers together,
// so all three places must use the same ones.
const QString ColField = RuleTreeColumn.toString();
const QString DefValueField = QStringLiteral("DefValue");
const QString ValueField = QStringLiteral("Value");
const QString ElseCondValue = QStringLiteral("ELSECONDVAL");

// The tree column's text as the user reads it: on the rule's own row the condition
// "ClassName" is "项目名"; below it a business class is shown by its kind's Chinese name
// and the fallback branch as "默认".
QString ShownConditionText(const QString &Text, bool RootRow)
{
    if (RootRow) {
        QString shown = Text;
        // The match ignores case and replaces each occurrence, so "CLASSNAME" is shown as "项目名"
        // too; the text around it stays.
        return shown.replace(QStringLiteral("ClassName"), QStringLiteral("项目名"), Qt::CaseInsensitive);
    }
    if (Text == ElseCondValue)
        return QStringLiteral("默认");
    // Without the global table, or for a name it does not know, the text is shown unchanged.
    if (GlobalSysBusiItemInfo)
        if (const TQsBusiItemInfo *info = GlobalSysBusiItemInfo->FindByClassName(Text))
            return info->ChineseName;
    return Text;
}

} // namespace

QString PrecisionOpenFilter()
{
    return QStringLiteral("精度文件(*.pbf;*.prs) (*.pbf *.prs)");
}

QString PrecisionSaveFilter()
{
    // ChooseFile searches the chosen entry for "*.pbf" to pick the extension, so that pattern must
    // stay the same in both places.
    return QStringLiteral("项目精度文件(.prs) (*.prs);;系统精度备份文件(.pbf) (*.pbf)");
}

QString SystemPrecisionFile()
{
    return SystemDataFilePath(u"Precision.prs");
}

TfrmPrecisionsBase::TfrmPrecisionsBase(bool CellColors, QWidget *Parent)
    : QDialog(Parent),
      FProvider(std::make_unique<TCorvexDataProvider>(this)),
      FDataView(std::make_unique<TCompDataView>())
{
    setWindowTitle(QStringLiteral("精度编辑"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    tcPrecisions = new QTabBar(this);
    tcPrecisions->setObjectName(QStringLiteral("tcPrecisions"));
    tcPrecisions->setExpanding(false);
    tcPrecisions->setDrawBase(true);
    BuildGrid(CellColors);
    FButtons = new QHBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(tcPrecisions);
    layout->addWidget(cgPrecisions, 1);
    layout->addSpacing(8);
    layout->addLayout(FButtons);
    // The signal also comes while tabs are removed and added, when FRoots and the tabs do not
    // match yet; FRebuilding mutes it then. An index of -1 means that no tab is left.
    connect(tcPrecisions, &QTabBar::currentChanged, this, [this](int Index) {
        if (!FRebuilding && Index >= 0)
            RunGuarded([&] { ShowTab(Index); });
    });
}

// Members are destroyed before QWidget deletes its children, so without the explicit delete the
// grid would outlive the provider bound to it. Deleting a child also takes it off the dialog's
// list, so it is not deleted twice.
TfrmPrecisionsBase::~TfrmPrecisionsBase()
{
    // The grid goes before the provider, the view and the trees it shows.
    delete cgPrecisions;
    cgPrecisions = nullptr;
    FProvider.reset();
    FDataView.reset();
    FRoots.clear();
}

void TfrmPrecisionsBase::BuildGrid(bool CellColors)
{
    auto *grid = new TCorvexGrid(this);
    cgPrecisions = grid;
    grid->setObjectName(QStringLiteral("cgPrecisions"));
    // The order counts: ShowTab puts the caret in column 2, which is the value column only while
    // the hidden default column stands between it and the tree.
    const struct
    {
        const QString &Field;
        const char16_t *Caption;
        int Width;
        bool Visible;
    } columns[] = {{ColField, u"条件", 188, true},
                   {DefValueField, u"默认精度值", 103, false},
                   {ValueField, u"精度值", 103, true}};
    for (const auto &spec : columns)
        AddRuleGridColumn(*grid, spec.Field, QString::fromUtf16(spec.Caption), spec.Width, spec.Field != ColField)
            ->SetVisible(spec.Visible);
    SetUpRuleTreeGrid(*grid);
    if (CellColors)
        UseCellColors(*grid);

    TCorvexProvFields *fields = FProvider->Fields();
    fields->AddField(ColField, cdpString, ColField);
    fields->AddField(DefValueField, cdpString, DefValueField);
    fields->AddField(ValueField, cdpString, ValueField);
    // Only the text handed out for display changes. Row 0 is the rule's own row, and a value
    // already marked as failed is left alone.
    FProvider->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (HRValue == 0 && FieldName == ColField)
            Value = ShownConditionText(Value, ARow == 0);
    };
    // Checks an entry before it is stored; HRValue 1 turns it down. " 2 " is trimmed to "2",
    // tested as a whole number, then for its range, and stored trimmed. "abc" fails the first test
    // and never reaches the range.
    FProvider->OnBeforeSetProviderEidtText = [](QObject *, int, const QString &FieldName, QVariant &Value,
                                                int &HRValue) {
        if (HRValue != 0 || (FieldName != ValueField && FieldName != DefValueField))
            return;
        const QString text = Value.toString().trimmed();
        int digits = 0;
        if (!TryStrToInt(text, digits) || !IsWholeRuleValue(text)) {
            ShowError(QStringLiteral("请输入一个整数！"));
            HRValue = 1;
            return;
        }
        // A number must lie where the rounding honours it.
        if (!IsDigitsInRange(digits)) {
            ShowError(DigitsRangeMessage());
            HRValue = 1;
            return;
        }
        Value = text;
    };
    // Only a leaf holds digits: the values of the rule's inner levels are not edited.
    grid->OnGetCellCanEdit = [this](QObject *, int, int ARow, const QString &FieldName, bool &NewCanEdit) {
        // The handler can only withdraw permission: a cell the grid has already refused stays
        // refused, and the tree column is refused in each row.
        if (!NewCanEdit || FieldName == ColField) {
            NewCanEdit = false;
            return;
        }
        // Title rows and rows outside the data give no node, and so no editing.
        const int dataRow = cgPrecisions->RowToDataRow(ARow);
        const auto *node = dataRow >= 0 && dataRow < FProvider->GetRowCount()
                               ? dynamic_cast<TQsRuleNode *>(FProvider->GetRowDataObj(dataRow))
                               : nullptr;
        NewCanEdit = node && node->Count() == 0;
    };
}

QPushButton *TfrmPrecisionsBase::AddButton(const QString &Name, const QString &Caption,
                                           const std::function<void()> &Command)
{
    auto *button = new QPushButton(Caption, this);
    button->setObjectName(Name);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press one of them.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [Command] { RunGuarded(Command); });
    FButtons->addWidget(button);
    return button;
}

// Null also for a tab not visited yet, since ShowTab loads its tree only when it is first shown.
TQsRuleRoot *TfrmPrecisionsBase::RuleRoot(int Index) const
{
    return Index >= 0 && Index < int(FRoots.size()) ? FRoots[size_t(Index)].get() : nullptr;
}

// Links provider, view and grid around Root, then binds. Null empties the grid, which FreeRoots
// uses before it deletes the trees; the layer is set only when there is a root to ask.
void TfrmPrecisionsBase::Bind(TQsRuleRoot *Root)
{
    FProvider->SetDataView(FDataView.get());
    FDataView->SetProvider(FProvider.get());
    FDataView->SetDataObject(Root);
    cgPrecisions->SetDataProvider(FProvider.get());
    FProvider->SetComponentView(cgPrecisions);
    FProvider->DataBind();
    if (Root)
        cgPrecisions->SetRootObjectLayer(Root->GetLayer());
}

void TfrmPrecisionsBase::FreeRoots()
{
    EndEditing();
    // The grid lets go of the rows before the trees behind them are freed.
    Bind(nullptr);
    FRoots.clear();
}

void TfrmPrecisionsBase::RebuildTabs(int Index)
{
    FreeRoots();
    TQsPrecisionList *list = PrecisionList();
    const int count = list ? list->Count() : 0;
    // Each slot starts as null; with 3 rules there are 3 tabs but only the tree of the one shown
    // is loaded.
    FRoots.resize(size_t(count));
    {
        FRebuilding = true;
        while (tcPrecisions->count() > 0)
            tcPrecisions->removeTab(0);
        for (int i = 0; i < count; ++i)
            tcPrecisions->addTab(list->GetItem(i)->GetName());
        FRebuilding = false;
    }
    if (count == 0)
        return;
    const int shown = Index >= 0 && Index < count ? Index : 0;
    // The first addTab has already selected tab 0, so setting 0 again would emit no signal. The
    // handler is therefore muted and ShowTab called directly, which loads the tab exactly once
    // whatever the index.
    FRebuilding = true;
    tcPrecisions->setCurrentIndex(shown);
    FRebuilding = false;
    ShowTab(shown);
}

void TfrmPrecisionsBase::ShowTab(int Index)
{
    // The editor closes while the tree of the tab being left is still bound.
    EndEditing();
    TQsPrecisionList *list = PrecisionList();
    if (!list || Index < 0 || Index >= int(FRoots.size()) || !list->GetItem(Index))
        return;
    auto &root = FRoots[size_t(Index)];
    // A loaded tree is kept until FreeRoots, so edits survive a change of tabs.
    if (!root) {
        root = std::make_unique<TQsRuleRoot>();
        root->LoadFromRule(list->GetItem(Index)->GetRule());
    }
    Bind(root.get());
    // The caret goes to the first row that takes digits.
    int first = 0;
    // If the rows are rule, class and leaf, the caret lands on data row 2; without a leaf it stays
    // on row 0.
    for (int row = 0; row < FProvider->GetRowCount(); ++row)
        if (const auto *node = dynamic_cast<TQsRuleNode *>(FProvider->GetRowDataObj(row)); node && node->Count() == 0) {
            first = row;
            break;
        }
    cgPrecisions->SetCol(2);
    cgPrecisions->SetRow(cgPrecisions->DataRowToRow(first));
    // The levels above the leaf stay in sight.
    cgPrecisions->SetTopRow(cgPrecisions->TitleRows());
}

void TfrmPrecisionsBase::EndEditing()
{
    if (cgPrecisions->EditorMode())
        cgPrecisions->SetEditorMode(false);
}

void TfrmPrecisionsBase::MakeAllValues()
{
    EndEditing();
    // A null slot is a tab never opened: nothing was edited there, and its rule keeps its values.
    for (const auto &root : FRoots)
        if (root)
            root->MakeValues();
    // Rows keep their rounding digits until the rules are said to have changed.
    TQsPrecisionList::RulesChanged();
}

QString TfrmPrecisionsBase::ChooseFile(bool Save, const QString &Caption) const
{
    const QString folder = ProgramFolder + SystemDataFolder.toString();
    const QString filter = Save ? PrecisionSaveFilter() : PrecisionOpenFilter();
    auto *self = const_cast<TfrmPrecisionsBase *>(this);
    QString file;
    // SaveDialog and OpenDialog, when set, take the place of Qt's file dialogs.
    if (Save && SaveDialog)
        file = SaveDialog(self, Caption, folder, filter);
    else if (!Save && OpenDialog)
        file = OpenDialog(self, Caption, folder, filter);
    else if (Save) {
        QString chosenFilter;
        // Qt's own overwrite question is off because the name can still change: "rules" may become
        // "rules.pbf" below. ExportPrecisions asks about the final name.
        file = QFileDialog::getSaveFileName(self, Caption, folder, filter, &chosenFilter,
                                            QFileDialog::DontConfirmOverwrite);
        // The chosen kind gives the extension when none was typed.
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
            file += chosenFilter.contains(QStringLiteral("*.pbf")) ? QStringLiteral(".pbf") : QStringLiteral(".prs");
    } else {
        file = QFileDialog::getOpenFileName(self, Caption, folder, filter);
    }
    // Covers names from the open dialog and from the two replacements: "rules" becomes
    // "rules.prs". An empty name, meaning cancelled, stays empty.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".prs");
    return file;
}

void TfrmPrecisionsBase::ExportPrecisions(const QString &Caption)
{
    TQsPrecisionList *list = PrecisionList();
    if (!list)
        return;
    EndEditing();
    const QString file = ChooseFile(true, Caption);
    if (file.isEmpty())
        return;
    if (QFileInfo::exists(file)
        && !ConfirmYesNo(QStringLiteral("相同名称的精度文件已存在，是否覆盖?"), true, TMsgKind::Confirmation))
        return;
    // Exporting writes the edits into the rules themselves, not just into the file, so it waits
    // until both ways out are passed. A dialog that offers to undo needs its own copy of the list.
    MakeAllValues();
    // The list reports a failed save itself.
    if (list->SaveToFile(file) == 0)
        ShowInformation(QStringLiteral("导出成功！"));
}

bool TfrmPrecisionsBase::ConfirmCancel() const
{
    return ConfirmYesNo(QStringLiteral("确定要取消吗？当前所做的修改将全部撤消！"));
}
