/*
 * Lets the user browse an installed library by catalogue and search, and put a row into the
 * project. The library box decides which database is open, the specialty box decides which
 * catalogue and items are read from it, and the current item decides which quotas the guide grid
 * lists. Code that sets the boxes blocks their signals and then reloads explicitly, so one change
 * leads to one reload. The choice of a row ends in PutItem, which hands the command to the
 * OnPutLibraryItem handler.
 */
#include "fmPrjSelQuotaListing.h"

#include "frSearch.h"
#include "gloQsConst.h"
#include "unBaseDB.h"
#include "unBusiEnvInitial.h"
#include "unLibraryDataSet.h"
#include "unLibraryGrid.h"
#include "unMessageService.h"
#include "unOptionList.h"
#include "unPlainToolTip.h"
#include "unPlatformPaths.h"
#include "unQsColumnFit.h"
#include "unQsLibraryLookup.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unUniDACDB.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A folder counts as a library only if it holds this file; its content is not read here.
const char kMarkerFile[] = "清单定额数据库.ini";
// The tail of a library's folder name, after the two-digit year. The option key below has the same
// text but a separate use.
const char kLibrarySuffix[] = "清单定额库";
const char kLibraryOption[] = "清单定额库";
const char kSpecialtyOption[] = "定额专业";

// The Chinese literals are stored as plain char arrays, so they have to be read as UTF-8.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The box entry that stands for the bill list rather than for a quota specialty. Comparing the
// chosen specialty with it decides whether the guide is shown and whether a row is a quota.
QString Listing()
{
    return ListingSpecialty.toString();
}

// Items of a specialty whose catalogue code starts with the chapter, in their order.
const char kItemsOfChapter[] =
    R"(SELECT * FROM "QuotaList" WHERE "SectionCode" STARTING WITH ? AND "Spec" = ? ORDER BY "SNo")";
// The items of the catalogue node that holds an item. A library may hold a code twice in
// one specialty: the first row (by order) decides the node.
const char kItemsBesideItem[] =
    R"(SELECT * FROM "QuotaList" WHERE "Spec" = ? AND "SectionCode" = )"
    R"((SELECT FIRST 1 "SectionCode" FROM "QuotaList" WHERE "No" = ? AND "Spec" = ? ORDER BY "SNo") ORDER BY "SNo")";
// The specialties that have guide rows for one item; LoadListGuide makes tabs of them.
const char kGuideSpecialties[] = R"(SELECT DISTINCT "Spec" FROM "ListGuide" WHERE "LNo" = ?)";
// OpenGuideQuotas builds its query from this and the two pieces below, whose leading blanks keep
// the words apart. The left join keeps a guide row even if the library has no matching quota; its
// quota columns are then null.
const char kGuideQuotas[] =
    R"(SELECT "QuotaList"."No", "QuotaList"."Spec", "QuotaList"."Unit", "QuotaList"."Name" FROM "ListGuide" )"
    R"(LEFT JOIN "QuotaList" ON "ListGuide"."Qno" = "QuotaList"."No" AND "ListGuide"."Spec" = "QuotaList"."Spec" )"
    R"(WHERE "ListGuide"."LNo" = ?)";
// Adds a second placeholder, so the tab's specialty has to follow the item number in the
// parameters.
const char kGuideQuotasOfSpecialty[] = R"( AND "ListGuide"."Spec" = ?)";
const char kGuideOrder[] = R"( ORDER BY "QuotaList"."SNo")";
const char kListTypeName[] = R"(SELECT "Name" FROM "ListType" WHERE "Code" = ?)";

// The search panel's width at first, and the shape from which on the quota guide stands
// beside the items instead of under them (a panel docked at the bottom).
constexpr int kSearchPanelWidth = 280;
// Width over height. A panel of 1000 by 390 is wide, since 390 * 2.5 = 975; one of 1000 by 400 is
// not, as the comparison is strict.
constexpr double kWideGrids = 2.5;
// In a narrow navigator the search panel takes a quarter of it, down to this width.
constexpr int kSearchPanelPercent = 25;
constexpr int kSearchPanelMinWidth = 170;

QToolButton *ModeButton(const QString &caption, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// Gives bare folder names, not paths, sorted by name. The order matters: ListLibraries falls back
// to the first one. A root that does not exist gives an empty list.
QStringList ListLibraryFolders(const QString &Root)
{
    QStringList names;
    const QDir root(Root);
    for (const QFileInfo &entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(QDir(entry.filePath()).filePath(S(kMarkerFile))).isFile())
            names << entry.fileName();
    }
    return names;
}

// "17" gives "17清单定额库"; an empty code is taken as "08".
QString LibraryNameOfYear(const QString &YearCode)
{
    return (YearCode.isEmpty() ? QStringLiteral("08") : YearCode) + S(kLibrarySuffix);
}

QString TfrmPrjSelQuotaListing::SpecialtyHintText()
{
    return S("数据库中存在多条相同编码的数据，已默认为您选择闽2017相关专业定额。如需更改，请选择具体专业后，重新输入编码！");
}

// ---------------------------------------------------------------------------- window

TfrmPrjSelQuotaListing::TfrmPrjSelQuotaListing(QWidget *parent)
    : QWidget(parent), adodQuota(new TLibraryDataSet(this))
{
    // The order is fixed: the boxes must exist before they are filled, and the database is opened
    // for the name the library box then shows. No items are read yet; that is left to OpenLibrary,
    // RefreshQuotaList or LocateItem.
    setObjectName(QStringLiteral("frmPrjSelQuotaListing"));
    setWindowTitle(S("选择清单定额"));
    BuildWindow();
    ListLibraries();
    OpenLibraryDatabase();
}

TfrmPrjSelQuotaListing::~TfrmPrjSelQuotaListing()
{
    // The queries go before the grids that show them.
    dbgQuotaListing->SetDataSet(nullptr);
    dbgQuota->SetDataSet(nullptr);
    adodQuota->Close();
    framSearch->SearchDataSet()->Close();
}

// Builds the boxes and mode buttons on top and, below them, the search panel beside the two grids.
// The signals are connected at the end, when all the widgets that the handlers touch exist.
void TfrmPrjSelQuotaListing::BuildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);

    auto *boxes = new QHBoxLayout;
    auto *libraryLabel = new QLabel(S("清单定额库(&K):"), this);
    cmbQDDE = new QComboBox(this);
    cmbQDDE->setObjectName(QStringLiteral("cmbQDDE"));
    cmbQDDE->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    libraryLabel->setBuddy(cmbQDDE);
    auto *specLabel = new QLabel(S("专业(&Z):"), this);
    cmbSpec = new QComboBox(this);
    cmbSpec->setObjectName(QStringLiteral("cmbSpec"));
    cmbSpec->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    specLabel->setBuddy(cmbSpec);
    // One row of boxes and mode buttons: the docked panel is short and wide.
    cmbQDDE->setMinimumContentsLength(10);
    cmbSpec->setMinimumContentsLength(14);
    boxes->addWidget(libraryLabel);
    boxes->addWidget(cmbQDDE, 2);
    boxes->addSpacing(8);
    boxes->addWidget(specLabel);
    boxes->addWidget(cmbSpec, 3);
    boxes->addSpacing(12);
    QHBoxLayout *modes = boxes;
    modes->addWidget(new QLabel(S("双击时:"), this));
    btnAppend = ModeButton(S("添加"), this);
    btnInsert = ModeButton(S("插入"), this);
    btnReplace = ModeButton(S("替换"), this);
    btnAppend->setObjectName(QStringLiteral("btnAppend"));
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnReplace->setObjectName(QStringLiteral("btnReplace"));
    FModeButtons = new QButtonGroup(this);
    FModeButtons->setExclusive(true);
    // The command itself is the button's id, so DoubleClickCommand can turn the checked id
    // straight back into a command.
    FModeButtons->addButton(btnAppend, int(TLibraryItemCommand::Append));
    FModeButtons->addButton(btnInsert, int(TLibraryItemCommand::Insert));
    FModeButtons->addButton(btnReplace, int(TLibraryItemCommand::Replace));
    // One button has to be checked from the start: without one the group's checked id would be -1,
    // which is no command.
    btnAppend->setChecked(true);
    modes->addWidget(btnAppend);
    modes->addWidget(btnInsert);
    modes->addWidget(btnReplace);
    modes->addStretch(1);
    layout->addLayout(boxes);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setChildrenCollapsible(false);
    pnlSearch = new QWidget(FSplitter);
    pnlSearch->setMinimumWidth(100);
    auto *searchLayout = new QVBoxLayout(pnlSearch);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    framSearch = new TframSearch(pnlSearch);
    searchLayout->addWidget(framSearch);

    auto *grids = new QSplitter(Qt::Vertical, FSplitter);
    FGridSplitter = grids;
    grids->setChildrenCollapsible(false);
    dbgQuotaListing = new TLibraryGrid(grids);
    dbgQuotaListing->setObjectName(QStringLiteral("dbgQuotaListing"));
    framSearch->SearchDataSet()->SetDisplayFields(
        {{QStringLiteral("No"), S("编号"), 100}, {QStringLiteral("Name"), S("名称"), 145}, {QStringLiteral("Unit"), S("单位"), 100}});
    dbgQuotaListing->SetDataSet(framSearch->SearchDataSet());
    dbgQuotaListing->SetStretchField(QStringLiteral("Name"));

    pnlQuota = new QWidget(grids);
    pnlQuota->setObjectName(QStringLiteral("pnlQuota"));
    auto *quotaLayout = new QVBoxLayout(pnlQuota);
    quotaLayout->setContentsMargins(0, 0, 0, 0);
    FGuidePages = new QTabWidget(pnlQuota);
    auto *guidePage = new QWidget;
    auto *guideLayout = new QVBoxLayout(guidePage);
    guideLayout->setContentsMargins(2, 2, 2, 2);
    guideLayout->setSpacing(0);
    tbcSpec = new QTabBar(guidePage);
    tbcSpec->setObjectName(QStringLiteral("tbcSpec"));
    tbcSpec->setExpanding(false);
    tbcSpec->setUsesScrollButtons(true);
    tbcSpec->setElideMode(Qt::ElideNone);
    dbgQuota = new TLibraryGrid(guidePage);
    dbgQuota->setObjectName(QStringLiteral("dbgQuota"));
    adodQuota->SetDisplayFields(
        {{QStringLiteral("No"), S("编号"), 137}, {QStringLiteral("Name"), S("名称"), 164}, {QStringLiteral("Unit"), S("单位"), 100}});
    dbgQuota->SetDataSet(adodQuota);
    dbgQuota->SetStretchField(QStringLiteral("Name"));
    guideLayout->addWidget(tbcSpec);
    guideLayout->addWidget(dbgQuota, 1);
    FGuidePages->addTab(guidePage, S("定额指引"));
    quotaLayout->addWidget(FGuidePages);
    // Three parts for the items to two for the guide, the same share that resizeEvent gives them.
    grids->setStretchFactor(0, 3);
    grids->setStretchFactor(1, 2);
    // The catalogue needs a tree's width; the items and their quota guide take the rest.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({kSearchPanelWidth, 3 * kSearchPanelWidth});
    // Beside an input panel on a narrow screen the catalogue gives up width to the grids.
    auto *paneFit = new TQsPaneFit(*FSplitter, kSearchPanelPercent, kSearchPanelMinWidth, kSearchPanelWidth);
    paneFit->FollowSplitter();
    layout->addWidget(FSplitter, 1);

    // The menus are made before the loop below, which captures their pointers in its handlers.
    FItemMenu = BuildPopup(TLibraryGridSource::Items);
    FGuideMenu = BuildPopup(TLibraryGridSource::Guide);
    for (TLibraryGrid *grid : {dbgQuotaListing, dbgQuota}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // Each grid is tied to its own source here, so PutItem knows which data set the row comes
        // from.
        const TLibraryGridSource source = grid == dbgQuota ? TLibraryGridSource::Guide : TLibraryGridSource::Items;
        QMenu *menu = grid == dbgQuota ? FGuideMenu : FItemMenu;
        connect(grid, &QWidget::customContextMenuRequested, this,
                [grid, menu](const QPoint &pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
        // Enter and a double click put the row into the project, as the mode buttons say.
        connect(grid, &QAbstractItemView::activated, this,
                [this, source] { PutItem(DoubleClickCommand(), source, true); });
    }

    // The lambdas drop the index that the signals carry; the handlers read the current text from
    // the boxes.
    connect(cmbQDDE, &QComboBox::currentIndexChanged, this, [this] { cmbQDDEChange(); });
    connect(cmbSpec, &QComboBox::currentIndexChanged, this, [this] { cmbSpecChange(); });
    connect(tbcSpec, &QTabBar::currentChanged, this, [this] { tbcSpecChange(); });
    // A new current item shows its quota guide, whether clicked or reached by the keys.
    framSearch->SearchDataSet()->OnAfterScroll = [this] { LoadListGuide(); };
}

// Sets the two grids side by side in a wide panel and one above the other otherwise. While the
// shape stays the same it returns early, so sizes the user has dragged survive a plain resize.
void TfrmPrjSelQuotaListing::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // The children are laid out after this event: the shape is the panel's own.
    const Qt::Orientation wanted = width() > kWideGrids * height() ? Qt::Horizontal : Qt::Vertical;
    if (FGridSplitter->orientation() == wanted)
        return;
    FGridSplitter->setOrientation(wanted);
    // With a width of 1000 and a search panel of 280, 720 is left, shared as 432 and 288. The
    // lower bound keeps the length positive when the search panel is wider than the panel itself.
    const int length = wanted == Qt::Horizontal ? std::max(width() - pnlSearch->width(), 2) : height();
    FGridSplitter->setSizes({length * 3 / 5, length * 2 / 5});
}

// Makes the menu of one grid, with the same three commands as the mode buttons. A menu command
// acts at once and does not change the checked mode.
QMenu *TfrmPrjSelQuotaListing::BuildPopup(TLibraryGridSource Source)
{
    auto *menu = new QMenu(this);
    const struct
    {
        const char *Caption;
        TLibraryItemCommand Command;
    } items[] = {{"增加", TLibraryItemCommand::Append}, {"插入", TLibraryItemCommand::Insert},
                 {"替换", TLibraryItemCommand::Replace}};
    for (const auto &item : items) {
        QAction *action = menu->addAction(S(item.Caption));
        const TLibraryItemCommand command = item.Command;
        // The last argument tells the receiver that the command comes from the menu and not from a
        // double click.
        connect(action, &QAction::triggered, this, [this, command, Source] { PutItem(command, Source, false); });
    }
    // The commands need a row to take.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, Source] {
        const TLibraryDataSet *data = Source == TLibraryGridSource::Guide ? adodQuota : framSearch->SearchDataSet();
        const bool enabled = data->Active() && !data->IsEmpty();
        for (QAction *action : menu->actions())
            action->setEnabled(enabled);
    });
    return menu;
}

// The shared list is preferred whenever it exists. Otherwise a private one is created on first use
// and kept, so that ListLibraries and FillSpecialties work on the same options.
TOptionList *TfrmPrjSelQuotaListing::Options()
{
    if (GlobalOptionList)
        return GlobalOptionList;
    if (!FOwnOptions)
        FOwnOptions = std::make_unique<TOptionList>();
    return FOwnOptions.get();
}

// Fills the library box and picks the saved default without opening anything; the caller opens the
// database afterwards.
void TfrmPrjSelQuotaListing::ListLibraries()
{
    TOptionList *options = Options();
    TOption *option = options->FindOption(S(kLibraryOption));
    if (!option)
        option = options->CreateOption(S(kLibraryOption));
    const QStringList names = ListLibraryFolders(ProgramFolder + LibraryFolder.toString());
    for (const QString &name : names)
        option->AddItem(name, name);
    // Clearing, filling and selecting would each fire cmbQDDEChange, which opens a database.
    const QSignalBlocker blocker(cmbQDDE);
    cmbQDDE->clear();
    cmbQDDE->addItems(names);
    QString chosen;
    GetSysDefSetting(QStringLiteral("DefQDDE"), chosen);
    const int index = cmbQDDE->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A saved edition that is not installed gives way to the first one, and an empty list to no
    // selection.
    cmbQDDE->setCurrentIndex(index >= 0 ? index : (names.isEmpty() ? -1 : 0));
    cmbQDDE->setToolTip(PlainToolTip(cmbQDDE->currentText()));
}

// Changes the box without opening the library. A name that is not in the list leaves the box as it
// was, so a caller that needs to know compares the current text afterwards.
void TfrmPrjSelQuotaListing::SelectLibrary(const QString &Name)
{
    const QSignalBlocker blocker(cmbQDDE);
    const int index = cmbQDDE->findText(Name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        cmbQDDE->setCurrentIndex(index);
}

// Switches to the library named in the box. The current name, the database pointer and the
// connections change only after the new database has been obtained, so a failure leaves the former
// library working. It refills the specialty box but reads no items; callers do that after a true
// result.
bool TfrmPrjSelQuotaListing::OpenLibraryDatabase()
{
    const QString name = cmbQDDE->currentText();
    const QString folder = LibraryFolderPath(name);
    // One box says what failed and, below it, why: the database layer keeps its own.
    TQuietDBErrors quiet;
    TUniDACDB *db = folder.isEmpty() ? nullptr : GetUniDACFactory()->GetDB(folder + LibraryDbName.toString());
    if (!db) {
        ShowError(MessageWithReason(S("打开清单定额库出错。"), quiet.LastError()));
        // The edition in use stays in use, and the box shows it.
        SelectLibrary(CurrentLibraryName);
        return false;
    }
    CurrentLibraryName = name;
    FDatabase = db;
    // Both data sources have to move together: the item search and the guide query must read the
    // same library.
    framSearch->SetConnection(db);
    adodQuota->SetDatabase(db);

    TOptionList *options = Options();
    TOption *specialties = options->FindOption(S(kSpecialtyOption));
    if (!specialties)
        specialties = options->CreateOption(S(kSpecialtyOption));
    FillOptionFromDB(specialties, db->Path(), QString(), QStringLiteral("\"QuotaSpec\""), QStringLiteral("SpecName"),
                     QStringLiteral("SpecVis"), QStringLiteral("SpecSno"));
    FillSpecialties();
    SelectSpecialty(Listing());
    // In an active project whose cost pattern is not the bill list, that entry is taken out of the
    // box and the first remaining specialty is chosen. AlignWithCostPattern keeps the same rule
    // when the pattern changes later.
    if (TQsProject *project = OnGetActiveProject ? OnGetActiveProject() : nullptr) {
        QVariant pattern;
        project->GetPropValue(QStringLiteral("CostPattern"), pattern);
        if (pattern.toString() != Listing()) {
            const QSignalBlocker blocker(cmbSpec);
            const int listing = cmbSpec->findText(Listing(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
            if (listing >= 0)
                cmbSpec->removeItem(listing);
            cmbSpec->setCurrentIndex(cmbSpec->count() > 0 ? 0 : -1);
        }
    }
    return true;
}

// Offers the codes of those options whose text is "-1". The bill list is put first when the
// options do not hold it, so the box has at least one entry.
void TfrmPrjSelQuotaListing::FillSpecialties()
{
    const QSignalBlocker blocker(cmbSpec);
    cmbSpec->clear();
    QStringList names;
    if (const TOption *specialties = Options()->FindOption(S(kSpecialtyOption))) {
        for (int i = 0; i < specialties->Count(); ++i) {
            const TOptionItem *item = specialties->GetItem(i);
            if (item->GetText().compare(QLatin1String("-1"), Qt::CaseInsensitive) == 0)
                names << item->GetCode();
        }
    }
    if (!names.contains(Listing()))
        names.prepend(Listing());
    cmbSpec->addItems(names);
}

// Unlike SelectLibrary, an unknown name clears the selection, and GetSpecialty then returns an
// empty text.
void TfrmPrjSelQuotaListing::SelectSpecialty(const QString &Name)
{
    const QSignalBlocker blocker(cmbSpec);
    cmbSpec->setCurrentIndex(cmbSpec->findText(Name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

QStringList TfrmPrjSelQuotaListing::SpecialtyNames() const
{
    QStringList names;
    for (int i = 0; i < cmbSpec->count(); ++i)
        names << cmbSpec->itemText(i);
    return names;
}

// Makes the bill list entry present exactly when the project is priced by it, then returns to the
// first entry. With the bill list pattern and no such entry it is inserted at 0; with another
// pattern it is removed.
void TfrmPrjSelQuotaListing::AlignWithCostPattern(const QString &CostPattern)
{
    {
        // Lives in a block of its own so that the signals are free again before the reload, which
        // runs once.
        const QSignalBlocker blocker(cmbSpec);
        const int listing = cmbSpec->findText(Listing(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (CostPattern == Listing() && listing < 0)
            cmbSpec->insertItem(0, Listing());
        else if (CostPattern != Listing() && listing >= 0)
            cmbSpec->removeItem(listing);
        cmbSpec->setCurrentIndex(cmbSpec->count() > 0 ? 0 : -1);
    }
    RefreshQuotaList();
}

void TfrmPrjSelQuotaListing::cmbQDDEChange()
{
    cmbQDDE->setToolTip(PlainToolTip(cmbQDDE->currentText()));
    // After a failed opening the rows of the former library stay on show.
    if (OpenLibraryDatabase())
        RefreshQuotaList();
}

void TfrmPrjSelQuotaListing::cmbSpecChange()
{
    RefreshQuotaList();
}

// Registered afresh after each OpenSearch, since the list is cleared first and would otherwise be
// filled twice. Index 1 makes the name, added second, the field to search in.
void TfrmPrjSelQuotaListing::RegisterSearchFields()
{
    framSearch->ClearSearchFields();
    framSearch->AddSearchField(QStringLiteral("No"), S("编号"), QMetaType::QString);
    framSearch->AddSearchField(QStringLiteral("Name"), S("名称"), QMetaType::QString);
    framSearch->FieldBox()->setCurrentIndex(1);
}

// Loads the catalogue of the specialty first, then the items of chapter "01". The two values in
// braces fill the placeholders of the query in order: chapter, then specialty.
void TfrmPrjSelQuotaListing::LoadItems(const QString &Specialty)
{
    framSearch->LoadCatalogue(QStringLiteral("Section"), QStringLiteral("SectionCode"), Specialty,
                              QStringLiteral("SectionName"));
    framSearch->OpenSearch(QStringLiteral("QuotaList"), QStringLiteral("SectionCode"), QString::fromUtf8(kItemsOfChapter),
                           {QStringLiteral("01"), Specialty}, QStringLiteral("Name"), QStringLiteral("Spell"),
                           QStringLiteral("SNo"));
    RegisterSearchFields();
}

void TfrmPrjSelQuotaListing::ReloadItems()
{
    // Without an open library there is nothing to read: the failure has been reported
    // when the library was opened.
    if (!FDatabase)
        return;
    TLibraryDataSet *items = framSearch->SearchDataSet();
    // The data set is closed and its controls are held while it is refilled; the guide is then
    // loaded once for the row it ends on.
    items->Close();
    items->DisableControls();
    LoadItems(GetSpecialty());
    items->EnableControls();
    UpdateQuotaPanel();
    LoadListGuide();
}

// The full reset after a change of library, specialty or cost pattern: it drops the search, reads
// the items and goes to chapter "01".
void TfrmPrjSelQuotaListing::RefreshQuotaList()
{
    framSearch->ClearSearch();
    ReloadItems();
    TLibraryDataSet *items = framSearch->SearchDataSet();
    framSearch->SetChapterCode(QStringLiteral("01"));
    // A specialty without a chapter "01" shows its first node.
    QTreeWidget *tree = framSearch->CatalogueTree();
    if (items->IsEmpty() && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

// Returns to the bill list and reads its items, but leaves the search as it is, unlike
// RefreshQuotaList.
void TfrmPrjSelQuotaListing::OpenLibrary()
{
    SelectSpecialty(Listing());
    ReloadItems();
}

// Shows the edition that belongs to a project's year. Nothing is reloaded when the box already
// shows it.
void TfrmPrjSelQuotaListing::SetLibraryYear(const QString &YearCode)
{
    const QString name = LibraryNameOfYear(YearCode);
    if (cmbQDDE->currentText() != name) {
        SelectLibrary(name);
        // A year whose edition is not installed keeps the edition in use as it is: every
        // activation of such a project would otherwise reload it and lose the search.
        if (cmbQDDE->currentText() == name && OpenLibraryDatabase())
            RefreshQuotaList();
    }
    // Locked in each case, even if the edition was not found or failed to open: from here on the
    // year decides, not the user.
    cmbQDDE->setEnabled(false);
}

QString TfrmPrjSelQuotaListing::GetLibraryYear() const
{
    // "17清单定额库" gives "2017".
    return QStringLiteral("20") + cmbQDDE->currentText().left(2);
}

QString TfrmPrjSelQuotaListing::GetSpecialty() const
{
    return cmbSpec->currentText();
}

QString TfrmPrjSelQuotaListing::GetChapterCode() const
{
    return framSearch->GetChapterCode();
}

void TfrmPrjSelQuotaListing::UpdateQuotaPanel()
{
    // Quota guides belong to bill items, so the lower grid is hidden while the items themselves
    // are quotas.
    pnlQuota->setVisible(GetSpecialty() == Listing());
}

// Fills the guide for the current bill item in two steps: the specialties that have guide rows
// become tabs, then the quotas of the first tab are read. Nothing is done while the box shows a
// quota specialty or no library is open.
void TfrmPrjSelQuotaListing::LoadListGuide()
{
    if (GetSpecialty() != Listing() || !FDatabase)
        return;
    const QString listNo = framSearch->SearchDataSet()->AsString(QStringLiteral("No")).trimmed();
    QSet<QString> specialties;
    {
        // The query object is owned here and released at the end of the block. If the query fails,
        // the set stays empty and no tabs appear.
        std::unique_ptr<TDBQuery> query(FDatabase->OpenQuery(QString::fromUtf8(kGuideSpecialties), {listNo}));
        for (; query && !query->Eof(); query->Next())
            specialties.insert(query->AsString(QStringLiteral("Spec")).trimmed());
    }
    // Together with the signal blocker this keeps tbcSpecChange from reading quotas for each tab
    // removed or added; they are read once at the end.
    FRefilling = true;
    {
        const QSignalBlocker blocker(tbcSpec);
        while (tbcSpec->count() > 0)
            tbcSpec->removeTab(0);
        // The tabs follow the specialty box, not the guide's rows.
        for (int i = 1; i < cmbSpec->count(); ++i) {
            // Position 0 is passed over, as the bill list stands there. With "A", "B" and "C"
            // after it and guide rows for "C" and "A", the tabs are "A" and "C".
            if (specialties.contains(cmbSpec->itemText(i)))
                tbcSpec->addTab(cmbSpec->itemText(i));
        }
    }
    OpenGuideQuotas();
    FRefilling = false;
}

// Reads the quotas of the current item, limited to the chosen tab. Without a tab the specialty
// condition and its parameter are both left out, so they still match in number.
void TfrmPrjSelQuotaListing::OpenGuideQuotas()
{
    const QString listNo = framSearch->SearchDataSet()->AsString(QStringLiteral("No")).trimmed();
    QString sql = QString::fromUtf8(kGuideQuotas);
    QVariantList params{listNo};
    if (tbcSpec->currentIndex() >= 0) {
        sql += QString::fromUtf8(kGuideQuotasOfSpecialty);
        params << tbcSpec->tabText(tbcSpec->currentIndex());
    }
    sql += QString::fromUtf8(kGuideOrder);
    QString error;
    adodQuota->DisableControls();
    const bool opened = adodQuota->Open(sql, params, &error);
    adodQuota->EnableControls();
    // Reported after the controls are enabled again, so a failure does not leave the grid frozen.
    if (!opened)
        ReportLibraryQueryFailure(sql, error);
}

void TfrmPrjSelQuotaListing::tbcSpecChange()
{
    if (FRefilling || GetSpecialty() != Listing())
        return;
    OpenGuideQuotas();
}

// Shows the library row that a project item came from: it switches edition and specialty if
// needed, reads the items of the same catalogue node and moves to the one with the item's code. An
// item without a listing year is ignored.
void TfrmPrjSelQuotaListing::LocateItem(TQsSubItem *SubItem)
{
    if (!SubItem || SubItem->GetListingYear().isEmpty())
        return;
    const QString specialty = SubItem->GetQuotaSpec();
    const QString code = SubItem->GetItemCode();
    // The edition first: it brings its own specialties and catalogues, so what is shown
    // is decided after it has opened, against the specialty its box then holds.
    const QString library = SubItem->GetListingYear().mid(2, 2) + S(kLibrarySuffix);
    if (cmbQDDE->currentText() != library && cmbQDDE->findText(library, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) {
        SelectLibrary(library);
        // Called by hand, because SelectLibrary has kept the box from signalling.
        cmbQDDEChange();
    }
    // A specialty the box does not offer (the bill list of a project priced by quotas):
    // its rows would be put into the project as the box's kind of item.
    if (cmbSpec->findText(specialty, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        return;
    // Compared after the edition has opened, because opening resets the specialty box. The
    // catalogue and the search are renewed only if the specialty differs.
    const bool otherSpecialty = specialty != GetSpecialty();
    TLibraryDataSet *items = framSearch->SearchDataSet();
    if (otherSpecialty)
        framSearch->ClearSearch();
    items->Close();
    items->DisableControls();
    if (otherSpecialty)
        framSearch->LoadCatalogue(QStringLiteral("Section"), QStringLiteral("SectionCode"), specialty,
                                  QStringLiteral("SectionName"));
    // The specialty is passed twice, once for the outer query and once for the inner one that
    // finds the node of the code.
    framSearch->OpenSearch(QStringLiteral("QuotaList"), QStringLiteral("SectionCode"), QString::fromUtf8(kItemsBesideItem),
                           {specialty, code, specialty}, QStringLiteral("Name"), QStringLiteral("Spell"),
                           QStringLiteral("SNo"));
    RegisterSearchFields();
    items->EnableControls();

    // The rows share one section, so the first row tells the node; without rows the text is empty.
    const QString section = items->FieldValue(0, QStringLiteral("SectionCode")).toString().trimmed();
    SelectSpecialty(specialty);
    int node = framSearch->IndexOfCode(section);
    if (node < 0) {
        const int point = framSearch->CodeInsertionPoint(section);
        // A section missing from the catalogue goes to the node before its insertion point: point
        // 4 gives node 3, while 0 and 1 stay as they are. The next line keeps the result within
        // the last node.
        node = point <= 1 ? point : point - 1;
        node = std::min(node, framSearch->CodeCount() - 1);
    }
    framSearch->ShowNode(framSearch->NodeAt(node));
    items->Locate(QStringLiteral("No"), code, Qt::CaseInsensitive);
    UpdateQuotaPanel();
    framSearch->SetChapterCode(QStringLiteral("01"));
}

void TfrmPrjSelQuotaListing::ShowSpecialtyHint()
{
    const QString html = QStringLiteral("<table width=\"200\"><tr><td><b>") + S("温馨提示")
                         + QStringLiteral("</b></td></tr><tr><td>") + SpecialtyHintText().toHtmlEscaped()
                         + QStringLiteral("</td></tr></table>");
    // Shown just under the specialty box for up to 30 seconds. The table width makes the long text
    // wrap, and the text is escaped because the tip is rich text.
    QToolTip::showText(cmbSpec->mapToGlobal(QPoint(0, cmbSpec->height())), html, cmbSpec, QRect(), 30000);
}

// Empty without an open library, after a failed query and for an unknown code, so a caller cannot
// tell these apart.
QString TfrmPrjSelQuotaListing::ListTypeName(const QString &TypeCode) const
{
    if (!FDatabase)
        return {};
    std::unique_ptr<TDBQuery> query(FDatabase->OpenQuery(QString::fromUtf8(kListTypeName), {TypeCode}));
    return query && !query->Eof() ? query->AsString(QStringLiteral("Name")).trimmed() : QString();
}

// Copies the current row of the chosen grid, trimmed. On false, Row is left untouched.
bool TfrmPrjSelQuotaListing::CurrentLibraryRow(TLibraryGridSource Source, TLibraryRow &Row) const
{
    const TLibraryDataSet *data = Source == TLibraryGridSource::Guide ? adodQuota : framSearch->SearchDataSet();
    if (!data->Active() || data->RecNo() < 0)
        return false;
    Row.No = data->AsString(QStringLiteral("No")).trimmed();
    Row.Spec = data->AsString(QStringLiteral("Spec")).trimmed();
    Row.Name = data->AsString(QStringLiteral("Name")).trimmed();
    Row.Unit = data->AsString(QStringLiteral("Unit")).trimmed();
    // A guide row is a quota by its source. A row of the item grid is one unless the box shows the
    // bill list.
    Row.IsQuota = Source == TLibraryGridSource::Guide || GetSpecialty().trimmed() != Listing();
    return true;
}

TLibraryItemCommand TfrmPrjSelQuotaListing::DoubleClickCommand() const
{
    return TLibraryItemCommand(FModeButtons->checkedId());
}

// The row is read only to make sure that there is one. The handler gets the command and the
// source, not the row itself.
void TfrmPrjSelQuotaListing::PutItem(TLibraryItemCommand Command, TLibraryGridSource Source, bool FromDoubleClick)
{
    TLibraryRow row;
    if (!CurrentLibraryRow(Source, row))
        return;
    if (OnPutLibraryItem)
        OnPutLibraryItem(Command, Source, FromDoubleClick);
}
