/*
 * Shows the characteristics of one bill-list item in a grid and keeps an editable description
 * below it. ShowCharacters binds an item: it fills the memo, hands the item's characteristic list
 * to the grid through the data view and provider, and then turns the commands on. The three
 * commands build numbered lines and append them to the memo, and typing goes through MemoChanged;
 * both paths write the memo back to the item's list and mark the project modified. LiveItem guards
 * these paths and also runs on a timer, so a vanished item is dropped before anything is written
 * to it.
 */
#include "fmProjectCharacter.h"

#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unPlainDataView.h"
#include "unQsCharactor.h"
#include "unQsProject.h"
#include "unQsSubItem.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These names tie three places together: the grid columns, the provider's fields and the
// comparisons in the event handlers. A changed name has to stay the same in all of them.
const char kIndexField[] = "Index";
const char kNameField[] = "Name";
const char kContentField[] = "Content";

// Decodes the literal as UTF-8, which the Chinese captions need; the literals must therefore be
// compiled as UTF-8.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// How often the panel checks that its item still exists while it shows.
constexpr int kIdleCheckMs = 250;

} // namespace

// Accepts null and answers false for it, which LiveItem relies on when the watched item is gone.
bool CharacterCommandsEnabled(const TQsSubItem *Item)
{
    return Item && Item->IsListing();
}

QString CharacterLine(int Row, const TQsCharactorItem &Character)
{
    if (Character.GetContent().isEmpty())
        return QString();
    return QString::number(Row) + QLatin1Char('.') + Character.GetName() + QLatin1Char(':') + Character.GetContent();
}

// Numbers run over the lines produced, not over list positions. With three characteristics of
// which the second has no content, the third gets "2.", while actSingleExecute on grid row 3
// writes "3." for it.
QStringList AllCharacterLines(const TQsSubItem &Item)
{
    QStringList lines;
    const TQsCharactorList *list = Item.GetCharactorList();
    for (int i = 0; list && i < list->Count(); ++i) {
        const TQsCharactorItem *character = list->Charactor(i);
        if (character && !character->GetContent().isEmpty())
            lines << CharacterLine(int(lines.size()) + 1, *character);
    }
    return lines;
}

// Unlike AllCharacterLines, nothing is filtered here: a quota with an empty name still takes a
// number and yields a line such as "2.".
QStringList QuotaNameLines(TQsSubItem &Item)
{
    QList<TQsSubItem *> quotas;
    CollectQuotaItemsOfListing(&Item, quotas);
    QStringList lines;
    for (const TQsSubItem *quota : quotas)
        lines << QString::number(lines.size() + 1) + QLatin1Char('.') + quota->GetItemName();
    return lines;
}

// ---------------------------------------------------------------------------- panel

TFrmProjectCharacter::TFrmProjectCharacter(QWidget *parent)
    : QWidget(parent),
      cdpProjectCharater(std::make_unique<TCorvexDataProvider>(this)),
      FDataView(std::make_unique<TPlainDataView>())
{
    setObjectName(QStringLiteral("FrmProjectCharacter"));
    setWindowTitle(S("项目特征"));
    BuildWindow();
    // Must follow BuildWindow, since it touches the actions, the memo and the timer created there.
    SetActionsEnabled(false);
}

// The unique_ptr members are destroyed before the QWidget base deletes its children, so leaving
// the grid to its parent would let it outlive the provider and the view.
TFrmProjectCharacter::~TFrmProjectCharacter()
{
    // The grid goes before the provider and the view it refers to.
    delete cvgProjectCharacter;
    cvgProjectCharacter = nullptr;
}

void TFrmProjectCharacter::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    auto *heading = new QFormLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    edtNo = new QLineEdit(this);
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtNo->setReadOnly(true);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setReadOnly(true);
    heading->addRow(S("编号"), edtNo);
    heading->addRow(S("名称"), edtName);
    layout->addLayout(heading);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);

    cvgProjectCharacter = new TCorvexGrid(splitter);
    cvgProjectCharacter->setObjectName(QStringLiteral("cvgProjectCharacter"));
    cvgProjectCharacter->SetFixedCols(0);
    cvgProjectCharacter->SetOptions(cvgProjectCharacter->Options() + goEditing);
    const struct
    {
        const char *Field;
        const char *Caption;
        int Width;
    } columns[] = {{kIndexField, "序号", 30}, {kNameField, "特征名称", 130}, {kContentField, "特征描述", 179}};
    for (const auto &spec : columns) {
        TCorvexColumn *column = cvgProjectCharacter->Columns()->Add();
        column->SetFieldName(S(spec.Field));
        column->Title()->SetCaption(S(spec.Caption));
        column->SetWidth(spec.Width);
    }
    // The index field is registered with an empty third argument, as its text comes from
    // OnGetProviderText; the other two pass their own field name.
    TCorvexProvFields *fields = cdpProjectCharater->Fields();
    fields->AddField(S(kIndexField), cdpString, QString());
    fields->AddField(S(kNameField), cdpString, S(kNameField));
    fields->AddField(S(kContentField), cdpString, S(kContentField));

    auto *descriptionPane = new QWidget(splitter);
    auto *descriptionLayout = new QVBoxLayout(descriptionPane);
    descriptionLayout->setContentsMargins(0, 0, 0, 0);
    descriptionLayout->setSpacing(3);
    auto *buttons = new QHBoxLayout;
    actSingle = new QAction(S("单个"), this);
    actSingle->setToolTip(S("把当前行的特征加入特征描述"));
    actAll = new QAction(S("全部"), this);
    actAll->setToolTip(S("把所有已填写内容的特征加入特征描述"));
    actDEName = new QAction(S("定额名称"), this);
    actDEName->setToolTip(S("把所属定额的名称加入特征描述"));
    auto *describe = new QLabel(S("特征描述:"), descriptionPane);
    buttons->addWidget(describe);
    buttons->addStretch(1);
    for (QAction *action : {actSingle, actAll, actDEName}) {
        auto *button = new QToolButton(descriptionPane);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(button);
    }
    descriptionLayout->addLayout(buttons);
    mmoProjectCharater = new QPlainTextEdit(descriptionPane);
    mmoProjectCharater->setObjectName(QStringLiteral("mmoProjectCharater"));
    // Without wrapping, each visible row of the memo is one stored description line.
    mmoProjectCharater->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoProjectCharater->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mmoProjectCharater->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    describe->setBuddy(mmoProjectCharater);
    descriptionLayout->addWidget(mmoProjectCharater, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    connect(actSingle, &QAction::triggered, this, &TFrmProjectCharacter::actSingleExecute);
    connect(actAll, &QAction::triggered, this, &TFrmProjectCharacter::actAllExecute);
    connect(actDEName, &QAction::triggered, this, &TFrmProjectCharacter::actDENameExecute);
    // Every change of the text, typed, pasted or committed by an input method, is stored.
    connect(mmoProjectCharater, &QPlainTextEdit::textChanged, this, &TFrmProjectCharacter::MemoChanged);

    // Computes the index column from the row: ARow 0 shows "1". Other fields are left untouched.
    cdpProjectCharater->OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value,
                                               int &HRValue) {
        if (FieldName == QLatin1String(kIndexField)) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        }
    };
    // An edit in the grid changes the characteristic through the provider, not through the memo,
    // so the project is marked modified here, and only when the result code is 0.
    cdpProjectCharater->OnAfterSetProviderEidtText = [this](QObject *, int, const QString &, QVariant &, int &HRValue) {
        if (HRValue == 0)
            if (TQsSubItem *item = LiveItem())
                MarkProjectModified(item);
    };
    cvgProjectCharacter->OnSelectCell = [this](QObject *, int, int ARow, bool &) { FCurrentRow = ARow; };
    // The grid as a whole has goEditing; this narrows editing to the content column.
    cvgProjectCharacter->OnGetCellCanEdit = [](QObject *, int, int, const QString &FieldName, bool &NewCanEdit) {
        NewCanEdit = FieldName == QLatin1String(kContentField);
    };
    cvgProjectCharacter->OnGetCellButtonStyle = [](QObject *, int, int, const QString &FieldName,
                                                   TCorvexButtonStyle &NewButtonStyle) {
        if (FieldName == QLatin1String(kContentField))
            NewButtonStyle = cgbsDropDown;
    };
    // The texts offered are those of the characteristic at FCurrentRow, the row last reported by
    // OnSelectCell, not of the row passed to this handler.
    cvgProjectCharacter->OnPickListGetOption = [this](QObject *, int, int, const QString &FieldName,
                                                      QStringList &APickList, quint32 &) {
        if (FieldName != QLatin1String(kContentField))
            return;
        if (const TQsCharactorItem *character = GetCurrentCharacter())
            APickList << character->ContentList();
    };

    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(kIdleCheckMs);
    connect(FIdleTimer, &QTimer::timeout, this, &TFrmProjectCharacter::UpdateActions);
    BindGrid(nullptr);
}

// A null List is the normal way to empty the grid; it also detaches the view from the list of an
// item that is gone.
void TFrmProjectCharacter::BindGrid(TObject *List)
{
    cdpProjectCharater->SetDataView(FDataView.get());
    FDataView->SetProvider(cdpProjectCharater.get());
    FDataView->SetDataObject(List);
    cvgProjectCharacter->SetDataProvider(cdpProjectCharater.get());
    cdpProjectCharater->SetComponentView(cvgProjectCharacter);
    cdpProjectCharater->RefreshView();
    cdpProjectCharater->DataBind();
}

// Checks at once on showing instead of waiting for the next timer tick.
void TFrmProjectCharacter::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    UpdateActions();
}

// The enabled state of actAll doubles as the flag that a bill-list item is bound, which LiveItem
// reads. The actions, the memo and the timer therefore have to switch together, through this
// method.
void TFrmProjectCharacter::SetActionsEnabled(bool Enabled)
{
    for (QAction *action : {actSingle, actAll, actDEName})
        action->setEnabled(Enabled);
    mmoProjectCharater->setReadOnly(!Enabled);
    // Watching costs nothing while no item is bound.
    if (Enabled)
        FIdleTimer->start();
    else
        FIdleTimer->stop();
}

void TFrmProjectCharacter::ClearDisplay()
{
    // Unblocked, clearing the memo would run MemoChanged, which calls LiveItem; when LiveItem
    // itself is clearing, that would re-enter it while the actions are still on.
    const QSignalBlocker blocker(mmoProjectCharater);
    edtNo->clear();
    edtName->clear();
    mmoProjectCharater->clear();
}

void TFrmProjectCharacter::ShowCharacters(TQsSubItem *SubItem)
{
    // The cell editor is closed while the previous list is still bound, so it is not left open
    // over another item's rows.
    cvgProjectCharacter->SetEditorMode(false);
    FSubItem = SubItem;
    FCurrentRow = 1;
    // A quota item remains in FSubItem, so BoundItem still returns it, but with the actions off
    // LiveItem gives null and nothing is written to it.
    if (!SubItem || !SubItem->IsListing()) {
        ClearDisplay();
        BindGrid(nullptr);
        SetActionsEnabled(false);
        return;
    }
    {
        // Filling the memo is not an edit: unblocked, it could store text back and mark a project
        // modified merely because an item was shown.
        const QSignalBlocker blocker(mmoProjectCharater);
        edtNo->setText(SubItem->GetItemCode());
        edtName->setText(SubItem->GetItemName());
        mmoProjectCharater->setPlainText(SubItem->GetCharactorList()->ChaNameStrList().join(QLatin1Char('\n')));
    }
    BindGrid(SubItem->GetCharactorList());
    SetActionsEnabled(true);
}

void TFrmProjectCharacter::ClearCharacters()
{
    // The item goes with the display: an item kept behind an empty memo would take the
    // empty text as its description at the next key or command.
    ShowCharacters(nullptr);
}

// Every write path starts here. A null watch with actAll still enabled means the item has vanished
// since it was bound; the cleanup ends by disabling actAll, so it runs once per lost item. Callers
// must expect null.
TQsSubItem *TFrmProjectCharacter::LiveItem()
{
    TQsSubItem *item = FSubItem.Get();
    if (!item && actAll->isEnabled()) {
        // The item went away with its row or its project: nothing of it may be shown or
        // written any more.
        FSubItem = nullptr;
        cvgProjectCharacter->SetEditorMode(false);
        ClearDisplay();
        BindGrid(nullptr);
        SetActionsEnabled(false);
    }
    return CharacterCommandsEnabled(item) && actAll->isEnabled() ? item : nullptr;
}

void TFrmProjectCharacter::UpdateActions()
{
    LiveItem();
}

// The hook replaces the default rather than adding to it. Without a hook, an item that has no root
// project is passed over silently.
void TFrmProjectCharacter::MarkProjectModified(TQsSubItem *Item)
{
    if (OnMarkProjectModified) {
        OnMarkProjectModified(Item);
        return;
    }
    if (IQsProjectServices *project = Item->RootProjectServices())
        project->SetModified(true);
}

// Rebuilds the whole list from the memo instead of patching it. The text "A", an empty line, "B"
// is stored as two lines; the empty one stays visible in the memo until the item is shown again.
void TFrmProjectCharacter::StoreDescription(TQsSubItem *Item)
{
    QStringList lines;
    for (const QString &line : mmoProjectCharater->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            lines << line;
    }
    Item->GetCharactorList()->ChaNameStrList() = lines;
}

void TFrmProjectCharacter::AppendDescriptionLine(const QString &Line)
{
    TQsSubItem *item = LiveItem();
    if (!item || Line.isEmpty())
        return;
    {
        // With the signal blocked, MemoChanged does not run for this change, so the store and the
        // modified mark below happen exactly once per line.
        const QSignalBlocker blocker(mmoProjectCharater);
        mmoProjectCharater->appendPlainText(Line);
    }
    StoreDescription(item);
    MarkProjectModified(item);
}

void TFrmProjectCharacter::MemoChanged()
{
    TQsSubItem *item = LiveItem();
    if (!item)
        return;
    StoreDescription(item);
    MarkProjectModified(item);
}

// Gives null when no live item is bound, when the row is 0 or less, or when the row's object is
// not a characteristic. RowToDataRow converts the grid row into the provider's row first.
TQsCharactorItem *TFrmProjectCharacter::GetCurrentCharacter()
{
    if (!LiveItem() || FCurrentRow <= 0)
        return nullptr;
    return dynamic_cast<TQsCharactorItem *>(cdpProjectCharater->GetRowDataObj(cvgProjectCharacter->RowToDataRow(FCurrentRow)));
}

// Numbers the line by grid row; a characteristic without content gives an empty line, which
// AppendDescriptionLine ignores.
void TFrmProjectCharacter::actSingleExecute()
{
    if (const TQsCharactorItem *character = GetCurrentCharacter())
        AppendDescriptionLine(CharacterLine(FCurrentRow, *character));
}

// Lines are added after the existing text without looking for duplicates, so running the command
// twice adds them twice. Each line is stored separately, with the item checked again every time.
void TFrmProjectCharacter::actAllExecute()
{
    TQsSubItem *item = LiveItem();
    if (!item)
        return;
    for (const QString &line : AllCharacterLines(*item))
        AppendDescriptionLine(line);
}

void TFrmProjectCharacter::actDENameExecute()
{
    TQsSubItem *item = LiveItem();
    if (!item)
        return;
    // The names are collected completely before the first line is appended; numbering restarts at
    // 1 whatever the memo already holds.
    for (const QString &line : QuotaNameLines(*item))
        AppendDescriptionLine(line);
}
