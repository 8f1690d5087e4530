#include "fmProject.h"

#include "fmWorkBook.h"

#include "fmPrjSelQuotaListing.h"
#include "fmQuotietyInputBox.h"
#include "unQsPrjSurvey.h"
#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQnWorkDirReader.h"
#include "unQsDocument.h"
#include "unSafeWrite.h"
#include "unQsProject.h"
#include "unQsCalcBookColWidth.h"
#include "unQsProjectFiles.h"
#include "unQsProjectGrids.h"
#include "unQsBookColumnFit.h"
#include "unQsProjectWiring.h"
#include "unQsPrecisionlist.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"
#include "unQsSymbolTable.h"
#include "unOptionList.h"
#include "unQsItemCreator.h"

#include "CorvexGrid.h"
#include "unQsCalcBookBinding.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsCalcExprBookRowItem.h"
#include "unQsCalcBookViewRows.h"
#include "unQsLiveEntryPath.h"
#include "unCorvexDataProvider.h"
#include "unCorvexGridLayout.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

const QString SSaving = QStringLiteral("正在保存文件，请稍候....");
const QString SBackingUp = QStringLiteral("正在自动备份文件，请稍候....");
const QString SCalculating = QStringLiteral("正在计算工程，请稍候....");
const QString SOverwrite = QStringLiteral("原文件已经存在，是否覆盖原文件！");
const QString SOpenElsewhere = QStringLiteral("不能与已打开文件名称相同，请重新命名保存！");

QString ReadOnlyQuestion(const QString &FileName)
{
    return QStringLiteral("文件 \"%1\" 是只读文件，是否仍然覆盖？").arg(QFileInfo(FileName).fileName());
}

// A failure's message with the reason the document gives, on a line of its own.
QString WithReason(const QString &Message, const QString &Reason)
{
    return Reason.isEmpty() ? Message : Message + u'\r' + Reason;
}

bool SameFile(const QString &A, const QString &B)
{
    return QFileInfo(A).absoluteFilePath().compare(QFileInfo(B).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

} // namespace

TfrmProject::TfrmProject(QWidget *Parent)
    : QWidget(Parent)
    , FDocument(std::make_unique<TQsDocument>(this))
{
    setObjectName(QStringLiteral("frmProject"));
    tvSubSection = new QTreeWidget(this);
    tvSubSection->setObjectName(QStringLiteral("tvSubSection"));
    tvSubSection->setHeaderHidden(true);
    pgProject = new QTabWidget(this);
    pgProject->setObjectName(QStringLiteral("pgProject"));
    cvgCalcBook = new TQsCalcBookGrid;
    cvgCalcBook->CostPattern = [this] { return GetCostPattern(); };
    cvgCalcBook->Specialties = [] {
        QStringList List;
        if (MainServices())
            MainServices()->GetSpecialtyList(&List);
        return List;
    };
    cvgCalcBook->UnitCodes = [] { return GlobalOptionCodes(QStringLiteral("单位列表")); };
    cvgCalcBook->setObjectName(QStringLiteral("cvgCalcBook"));
    CvgInvetory = new TCorvexGrid;
    CvgInvetory->setObjectName(QStringLiteral("CvgInvetory"));
    cvgSummary = new TCorvexGrid;
    cvgSummary->setObjectName(QStringLiteral("cvgSummary"));
    pgProject->addTab(cvgCalcBook, QStringLiteral("工程量输入"));
    pgProject->addTab(CvgInvetory, QStringLiteral("清单定额明细"));
    pgProject->addTab(cvgSummary, QStringLiteral("工程汇总/分部汇总"));
    pgProject->setCurrentIndex(0);

    auto *Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->addWidget(tvSubSection);
    Splitter->addWidget(pgProject);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({220, 900});
    auto *Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(Splitter);

    FQuotietyBox = new TfrmQuotietyInputBox(this);
    cdpCalcBook = new TCorvexDataProvider(this);
    FCalcBook = std::make_unique<TQsCalcBookBinding>(*cvgCalcBook, *cdpCalcBook);
    // The view switches of the settings, when it has them; they are process-wide.
    if (SysStbFile) {
        ShowNotationRows = ReadBookSwitch(u"Notation", u"ShowNotation");
        ShowCreatorRows = ReadBookSwitch(u"Creator", u"ShowCreator");
    }
    FNotationShown = ShowNotationRows;
    FCreatorShown = ShowCreatorRows;
    SetCalcBookRows(&FCalcBook->Rows());
    HookCalcBook();
    FWiring = new TQsProjectWiring(this);

    // The grids and their editors remember the last one focused, for the character panels.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *Now) {
        if (!Now || !isAncestorOf(Now))
            return;
        for (TCorvexGrid *Grid : {static_cast<TCorvexGrid *>(cvgCalcBook), cvgSummary, CvgInvetory})
            if (Now == Grid || Grid->isAncestorOf(Now)) {
                FLastFocused = Now;
                return;
            }
    });

    const QString Layout2 = SystemDataFilePath(u"用户自定义Grid格式.xml");
    FUserGridLayout = !Layout2.isEmpty() && QFileInfo::exists(Layout2);
    if (FUserGridLayout)
        LoadGridLayoutFile(cvgCalcBook, Layout2);
    FCalcBook->TakeExprColumnWidth();
    FBookFit = new TQsBookColumnFit(
        *cvgCalcBook,
        {QStringLiteral("ExprNotain"),
         QStringLiteral("ItemName"),
         {QStringLiteral("Quantity"), QStringLiteral("Section")},
         QStringLiteral("Units"),
         {{QStringLiteral("Symbol"), BookSymbolLastWidth}, {QStringLiteral("ListingCode"), BookListingCodeLastWidth}}},
        [this] {
            if (FCalcBook->TakeExprColumnWidth())
                FCalcBook->RebindKeeping(FCalcBook->CurrentItem());
        },
        qobject_cast<QSplitter *>(tvSubSection->parentWidget()));
    StartBookFit();
    AfterLoad();
}

TfrmProject::~TfrmProject()
{
    // The live path reads the rows, the rows the grid; the grids refer to the views and the
    // project: they go first.
    FLivePath.reset();
    FCalcBook.reset();
    // The editor drops its unlinked book from the project, which must still be there.
    FWorkBookEditor.reset();
    delete pgProject;
    pgProject = nullptr;
    if (TQsProject *Project = GetProject())
        Project->DetachAllObservers();
}

TQsProject *TfrmProject::GetProject() const
{
    return FDocument ? FDocument->GetProject() : nullptr;
}

QString TfrmProject::GetCostPattern() const
{
    const TQsProject *Project = GetProject();
    QVariant Value;
    return Project && Project->GetPropValue(QStringLiteral("CostPattern"), Value) == 0 ? Value.toString() : QString();
}

bool TfrmProject::GetAuditMode() const
{
    const TQsProject *Project = GetProject();
    QVariant Value;
    return Project && Project->GetPropValue(QStringLiteral("IsIndicatoring"), Value) == 0 && Value.toBool();
}

void TfrmProject::SetAuditMode(bool Value)
{
    if (TQsProject *Project = GetProject())
        Project->SetPropValue(QStringLiteral("IsIndicatoring"), Value);
}

QString TfrmProject::DisplayName() const
{
    const QString FileName = FDocument->GetFileName();
    return FileName.isEmpty() ? windowTitle() : QFileInfo(FileName).fileName();
}

void TfrmProject::ToggleNotationRows()
{
    ToggleBookSwitch(FNotationShown, ShowNotationRows, u"Notation", u"ShowNotation");
}

void TfrmProject::ToggleCreatorRows()
{
    ToggleBookSwitch(FCreatorShown, ShowCreatorRows, u"Creator", u"ShowCreator");
}

void TfrmProject::ToggleBookSwitch(bool &Shown, bool &Switch, QStringView RecordSet, QStringView Field)
{
    const TObject *Item = CurrentBookItem();
    Shown = !Shown;
    if (Switch != Shown) {
        Switch = Shown;
        StoreBookSwitch(RecordSet, Field, Shown);
    }
    FCalcBook->RebindKeeping(Item);
}

void TfrmProject::SetCalcBookRows(ICalcBookLiveRows *Rows)
{
    FLivePath = Rows ? std::make_unique<TQsLiveEntryPath>(cvgCalcBook, Rows, [this] { return GetProject(); }) : nullptr;
    if (!FLivePath)
        return;
    FLivePath->ApplyItemCode = [this](TQsSubItem *Item, const QString &Code) {
        return FWiring ? FWiring->ApplyItemCode(Item, Code) : nullptr;
    };
    FLivePath->RebuildTree = [this] { RebuildSectionTree(); };
}

void TfrmProject::HookCalcBook()
{
    // The characteristics panel follows the item under the cursor.
    cvgCalcBook->OnAfterSelectCell = [this](QObject *, int OldCol, int OldRow, int, int NewRow) {
        // Leaving the expression of a bill item: it calculates by its own rules again (an
        // empty one takes the quota's quantity) and its rows show that.
        if (cvgCalcBook->FieldOfCol(OldCol) == u"ExprNotain") {
            auto *Left = dynamic_cast<TQsSubItem *>(FCalcBook->Rows().ItemOfRow(OldRow));
            if (Left && !dynamic_cast<TQsSubSpec *>(Left) && Left->IsListing() && GetProject()) {
                GetProject()->Calculate();
                FCalcBook->Refresh(nullptr);
            }
        }
        if (OldRow != NewRow && MainServices())
            MainServices()->ShowItemCharacters(CurrentSubItem());
    };
    cvgCalcBook->OnEditorTextChanged = [this] {
        if (FLivePath)
            FLivePath->EditorChange();
    };
    // Enter in the unit goes on to the code of the next item (or of the blank row that makes
    // items of its kind).
    cvgCalcBook->OnSelectNextCell = [this](QObject *, int, int CurRow, int &NextCol, int &NextRow) {
        if (cvgCalcBook->CurrentField() != u"Units")
            return;
        const TQsCalcBookViewRows &Rows = FCalcBook->Rows();
        TObject *Current = Rows.ItemOfRow(CurRow);
        if (!Current)
            return;
        const bool Spec = dynamic_cast<TQsSubSpec *>(Current) != nullptr;
        for (int Row = CurRow + 1; Row < cvgCalcBook->RowCount(); ++Row) {
            TObject *Item = Rows.ItemOfRow(Row);
            const TQsItemCreator *Creator = Item ? nullptr : Rows.CreatorOfRow(Row);
            const bool SameKindBlank =
                Creator && (Creator->GetItemClass().ClassName() == u"TQsSubSpec") == Spec;
            if ((Item && Item != Current) || SameKindBlank) {
                // The code shows on the item's first expression row.
                const int Head = Item ? FCalcBook->View().FirstExprRowIndex(Item) : -1;
                NextRow = Head >= 0 ? cvgCalcBook->DataRowToRow(Head) : Row;
                for (int Col = 0; Col < cvgCalcBook->ColCount(); ++Col)
                    if (cvgCalcBook->FieldOfCol(Col) == u"ItemCode")
                        NextCol = Col;
                return;
            }
        }
    };
    cvgCalcBook->OnWorkBook = [this](int Row) {
        TObject *Item = FCalcBook->Rows().ItemOfRow(Row);
        OpenWorkBook(Item ? Item : FCalcBook->Rows().CreatorOfRow(Row));
    };
    cvgCalcBook->OnEditButtonClick = [this](QObject *, int, int ARow, const QString &FieldName, QString &, bool &) {
        if (!FLivePath)
            return;
        if (FieldName == u"ExprNotain")
            FLivePath->EditCoefficient(ARow, *FQuotietyBox, {});
    };
    // The provider's rows start below the title row.
    cdpCalcBook->OnBeforeSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &Value,
                                                      int &HRValue) {
        if (FLivePath)
            FLivePath->BeforeSetEditText(ARow + 1, HRValue, Value, FieldName);
    };
    cdpCalcBook->OnAfterSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &,
                                                     int &) {
        if (FLivePath)
            FLivePath->AfterSetEditText(ARow + 1, FieldName);
    };
    const auto Display = [this](QObject *, int ARow, const QString &FieldName, QString &Value, int &) {
        if (FieldName == u"ImpType")
            Value = ImpTypeToDisplay(Value);
        // A blank row has no check mark of its own to show.
        else if (FieldName == u"Selected" && FCalcBook && FCalcBook->Rows().CreatorOfRow(cvgCalcBook->DataRowToRow(ARow)))
            Value.clear();
        auto *Row = dynamic_cast<TQsCalcExprBookRowItem *>(cdpCalcBook->GetRowDataObj(ARow));
        TQsSubItem *Item = Row ? Row->GetSubItem() : nullptr;
        if (!Item)
            return;
        const bool Spec = dynamic_cast<TQsSubSpec *>(Item) != nullptr;
        // A sub-spec is summed and priced with its item.
        if (Spec && (FieldName == u"SumMode" || FieldName == u"CalcType"))
            Value.clear();
    };
    cdpCalcBook->OnGetProviderEditText = Display;
    cdpCalcBook->OnGetProviderText = [this, Display](QObject *Sender, int ARow, const QString &FieldName, QString &Value,
                                                     int &Result) {
        Display(Sender, ARow, FieldName, Value, Result);
        auto *Row = dynamic_cast<TQsCalcExprBookRowItem *>(cdpCalcBook->GetRowDataObj(ARow));
        TQsSubItem *Item = Row ? Row->GetSubItem() : nullptr;
        if (!Item)
            return;
        // The audit figures stand on every expression row of an item.
        if (FieldName == u"PreQuantity" && Row->GetIsExpr())
            Value = ShownPreQuantity(*Item);
        else if (FieldName == u"Differential" && Row->GetIsExpr())
            Value = ShownDifferential(*Item);
        // Sub-spec numbers show while "显示子规格序号" is on.
        else if (FieldName == u"Index" && dynamic_cast<TQsSubSpec *>(Item) && !ShowSubSpecIndex())
            Value.clear();
    };
    // A column sized by dragging: the rows wrap with a new expression width, and the
    // project keeps the widths.
    cvgCalcBook->OnMouseUp = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        // While the columns fit the window, only a width the user changed counts, and it
        // ends the fitting.
        if (FBookFit->Untouched())
            return;
        FBookFit->Stop();
        TQsProject *Project = GetProject();
        if (Project && Project->GetCalcBookColWidth() && FCalcBook->AfterColumnSizing(*Project->GetCalcBookColWidth()))
            Project->SetModified(true);
    };
}

void TfrmProject::SetNavigator(TfrmPrjSelQuotaListing *Navigator)
{
    FNavigator = Navigator;
}

TfrmPrjSelQuotaListing *TfrmProject::Navigator() const
{
    return FNavigator.data();
}

void TfrmProject::FormActivate()
{
    TfrmPrjSelQuotaListing *Nav = FNavigator.data();
    TQsProject *Project = GetProject();
    if (!Nav || !Project)
        return;
    if (const TQsPrjSurvey *Survey = Project->GetPrjSurvey())
        Nav->SetLibraryYear(Survey->GetQDDEYear().mid(2, 2));
    // Only a change of the entry's presence reselects the specialty and reloads the tree.
    const QString Pattern = GetCostPattern();
    const bool WantsListing = Pattern == u"清单";
    if (Nav->SpecialtyNames().contains(QStringLiteral("清单")) != WantsListing)
        Nav->AlignWithCostPattern(Pattern);
}

void TfrmProject::InsertText(const QString &Text)
{
    QWidget *Target = FLastFocused.data();
    if (auto *Editor = qobject_cast<QLineEdit *>(Target); Editor && Editor->isVisible()) {
        // A typed text: the editor reports it as a change, so the live path writes it.
        Editor->setFocus();
        for (QChar C : Text) {
            QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
            QApplication::sendEvent(Editor, &Press);
        }
        return;
    }
    if (Target)
        Target->setFocus();
}

void TfrmProject::PressKey(int Key, const QString &Text)
{
    QWidget *Target = FLastFocused.data();
    if (!Target)
        return;
    Target->setFocus();
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &Release);
}

int TfrmProject::OpenWorkBook(TObject *Item)
{
    TQsProject *Project = GetProject();
    if (!Project || !Item)
        return -1;
    // One editor per window, made on first use and kept for every item.
    if (!FWorkBookEditor)
        FWorkBookEditor = std::make_unique<TfrmWorkBook>();
    TfrmWorkBook *Editor = FWorkBookEditor.get();
    // A key or click that reaches this window while the editor is up opens nothing more.
    if (Editor->isVisible())
        return -1;
    cvgCalcBook->SetEditorMode(false);
    Editor->OpenForItem(Project, Item);
    Editor->setWindowState(Editor->windowState() | Qt::WindowMaximized);
    // The editor frees the items its new ones replace while it is still up, and its box
    // follows: the rows go over to the new items at once.
    TQsSubSection *Section = FShownSubSection;
    Editor->OnItemsReplaced = [this, Section] { FWiring->AfterItemsReplaced(Section); };
    const int Row = cvgCalcBook->Row();
    const int Result = Editor->exec();
    Editor->OnItemsReplaced = nullptr;
    if (Result != QDialog::Accepted)
        return -1;
    // The generated items take their quantities from their expressions, as typed ones do.
    RecalculateAll();
    Project->SetModified(true);
    RebuildSectionTree();
    if (Row + 1 < cvgCalcBook->RowCount())
        cvgCalcBook->SetRow(Row + 1);
    return 0;
}

void TfrmProject::AfterLoad()
{
    // The document may hold a new project object now: observe that one, and forget what
    // was shown of the old one.
    TQsProject *Project = GetProject();
    if (FObservedProject != Project) {
        FShownSubSection = nullptr;
        FCalcBook->Show(nullptr);
        FObservedProject = Project;
        if (Project)
            Project->AttachObserver(this);
    }
}

void TfrmProject::UpdateCaption(const QString &Caption)
{
    setWindowTitle(Caption);
    if (QWidget *Frame = parentWidget(); Frame && Frame->inherits("QMdiSubWindow"))
        Frame->setWindowTitle(Caption);
}

bool TfrmProject::OpenFile(const QString &Path)
{
    UpdateCaption(Path);
    if (!QFileInfo(Path).isFile())
        return true;
    const QString WindowName = BackupCopyWindowName(Path);
    // A successful load frees the project the rows show: they go before it.
    FCalcBook->Show(nullptr);
    if (FDocument->LoadFromFile(Path) != 0) {
        FCalcBook->Show(FShownSubSection);
        ShowInformation(SLoadFileFailed.toString());
        FDocument->SetIsNew(false);
        if (TQsProject *Project = GetProject())
            Project->SetModified(false);
        close();
        return false;
    }
    AfterLoad();
    TQsProject *Project = GetProject();
    if (!WindowName.isEmpty()) {
        // A backup copy opens as a new document that must be saved under a name of its own.
        const QString Name = MainServices() ? MainServices()->MakeUniqueProjectName(WindowName) : WindowName;
        UpdateCaption(Name);
        FDocument->SetFileName(Name);
        FDocument->SetIsNew(true);
    } else {
        FDocument->SetFileName(Path);
        FDocument->SetIsNew(false);
        BackupProjectFile(Path, nullptr, ProjectOpenedCopyExt);
        if (IsNewerFileVersion(Project->GetFileVersion()))
            ShowWarning(NewerVersionMessage());
    }
    const QString Concrete = SystemDataFilePath(u"可砼换算定额.txt");
    if (!Concrete.isEmpty() && QFileInfo::exists(Concrete))
        Project->LoadConcreteQuotaList(Concrete);
    // The project's widths, over the widths the columns came with (not those a fit gave them).
    FBookFit->Restore();
    if (Project->GetCalcBookColWidth())
        FCalcBook->ApplyStoredWidths(*Project->GetCalcBookColWidth());
    // Rows the file holds as not calculated show their quantities at once.
    Project->Calculate();
    Project->SetModified(false);
    ApplyColumnWidths();
    StartBookFit();
    FSelectFirstSubSection = true;
    RebuildSectionTree();
    return true;
}

void TfrmProject::InitNewProject(const TQsProject *Source)
{
    TQsProject *Project = GetProject();
    if (!Project || !Source)
        return;
    Project->Assign(Source);
    const QString Precision = SystemDataFilePath(u"Precision.prs");
    if (!Precision.isEmpty() && QFileInfo::exists(Precision) && Project->GetPrecisionList())
        Project->GetPrecisionList()->LoadFromFile(Precision);
    const QString Concrete = SystemDataFilePath(u"可砼换算定额.txt");
    if (!Concrete.isEmpty() && QFileInfo::exists(Concrete))
        Project->LoadConcreteQuotaList(Concrete);
    // The project's widths, over the widths the columns came with (not those a fit gave them).
    FBookFit->Restore();
    if (Project->GetCalcBookColWidth())
        FCalcBook->ApplyStoredWidths(*Project->GetCalcBookColWidth());
    StartBookFit();
    FSelectFirstSubSection = true;
    RebuildSectionTree();
}

void TfrmProject::SetNewDocumentName(const QString &Name)
{
    FDocument->SetIsNew(true);
    FDocument->SetFileName(Name);
    UpdateCaption(Name);
}

void TfrmProject::RebuildSectionTree()
{
    const bool SelectFirst = FSelectFirstSubSection;
    FSelectFirstSubSection = false;
    FWiring->RebuildTree(SelectFirst);
}

void TfrmProject::ShowSubSection(TQsSubSection *Section)
{
    FShownSubSection = Section;
    FCalcBook->Show(Section);
    FWiring->BindViews(Section);
}

TObject *TfrmProject::CurrentBookItem() const
{
    return FCalcBook->CurrentItem();
}

TQsSubItem *TfrmProject::CurrentSubItem() const
{
    auto *Item = dynamic_cast<TQsSubItem *>(CurrentBookItem());
    if (auto *Spec = dynamic_cast<TQsSubSpec *>(Item))
        return Spec->OwnerItem();
    return Item;
}

void TfrmProject::RefreshCalcBook(const TObject *Item)
{
    FCalcBook->Refresh(Item);
}

TQsCalcExprBookDataView *TfrmProject::CalcBookView() const
{
    return &FCalcBook->View();
}

QAction *TfrmProject::ProjectAction(const QString &Name) const
{
    return FWiring->Action(Name);
}

bool TfrmProject::RunCommand(const QString &Name)
{
    QAction *Action = FWiring->Action(Name);
    if (!Action)
        return false;
    FWiring->PrepareSectionMenu();
    FWiring->PrepareItemMenu();
    if (!Action->isEnabled())
        return false;
    Action->trigger();
    return true;
}

void TfrmProject::StoreColumnWidths()
{
    // Widths fitted to the window are no choice of the user's: the project keeps its own.
    FWiring->StoreColumnWidths(!FBookFit->Untouched());
}

void TfrmProject::StartBookFit()
{
    // The columns fit the window from the widths the project comes with, those of a new
    // project or those it was saved with; only a layout file of the user's is kept as it is.
    // The fit is no choice of the user's: the project keeps its stored widths until he
    // sizes a column himself in this session (StoreColumnWidths).
    if (FUserGridLayout)
        FBookFit->Stop();
    else
        FBookFit->Start();
}

void TfrmProject::ApplyColumnWidths()
{
    FWiring->ApplyColumnWidths();
}

bool TfrmProject::ColumnWidthsChanged() const
{
    // Widths fitted to the window are no change of the user's.
    return !FBookFit->Untouched() && FWiring->ColumnWidthsChanged();
}

void TfrmProject::SetExprColumnWidthHorizontal()
{
    FBookFit->Stop();
    FWiring->SetExprColumnWidth(ExprWidthHorizontal);
}

void TfrmProject::SetExprColumnWidthVertical()
{
    FBookFit->Stop();
    FWiring->SetExprColumnWidth(ExprWidthVertical);
}

bool TfrmProject::CanPasteItems() const
{
    return FWiring->CanPasteItems();
}

bool TfrmProject::ShowSubSpecIndex() const
{
    const QAction *Action = FWiring ? FWiring->Action(QStringLiteral("actShowOrHideIndex")) : nullptr;
    return !Action || Action->isChecked();
}

bool TfrmProject::IsQuotaRowSelected() const
{
    return FWiring->IsQuotaRowSelected();
}

QString TfrmProject::AskSaveName(const QString &Proposal, const QString &Title)
{
    // A project that has a file of its own is saved beside it by default.
    const QString Start = SaveDialogStart(Proposal, FDocument->GetIsNew() ? QString() : FDocument->GetFileName());
    if (IQsMainServices *Services = MainServices())
        return Services->SaveFileDlg(this, Title, Start, ProjectFileFilter());
    return QFileDialog::getSaveFileName(this, Title, Start, ProjectFileFilter());
}

QString TfrmProject::CheckedSaveName(const QString &Chosen, const QString &BadNameMessage)
{
    QString Name = QFileInfo(Chosen).absoluteFilePath();
    if (!IsValidProjectFileName(QFileInfo(Name).fileName())) {
        ShowInformation(BadNameMessage);
        return {};
    }
    if (!Name.endsWith(ProjectFileExt, Qt::CaseInsensitive))
        Name += ProjectFileExt.toString();
    return Name;
}

bool TfrmProject::IsOpenInOtherWindow(const QString &FileName) const
{
    if (!FDocument->GetFileName().isEmpty() && SameFile(FDocument->GetFileName(), FileName))
        return false;
    return MainServices() && MainServices()->IsFileOpen(FileName);
}

bool TfrmProject::SaveDocumentTo(const QString &FileName, bool ShowProgressWindow)
{
    const QFileInfo Info(FileName);
    bool OverwriteReadOnly = false;
    // The document's own rule of read-only files, which holds for root as for anyone.
    if (IsReadOnlyFile(Info)) {
        // A read-only file is replaced only when the user says so.
        if (!ConfirmYesNo(ReadOnlyQuestion(FileName), false))
            return false;
        OverwriteReadOnly = true;
    }
    std::unique_ptr<TProgressScope> Progress;
    if (ShowProgressWindow)
        Progress = std::make_unique<TProgressScope>(SSaving);
    StoreColumnWidths();
    int NotSaved = 1;
    const int Status = FDocument->Save(FileName, NotSaved, OverwriteReadOnly);
    return Status == dsOk && NotSaved == 0;
}

bool TfrmProject::Save()
{
    TQsProject *Project = GetProject();
    if (!Project)
        return false;
    if (FDocument->GetIsNew()) {
        // A recovered project goes back where it came from: the dialog opens on that file.
        const QString From = FDocument->RecoveredFrom();
        const QString Proposal = !From.isEmpty() && QFileInfo(From).absoluteDir().exists()
                                     ? From
                                     : ProposeSaveName(FDocument->GetFileName(), Project->GetName());
        const QString Chosen = AskSaveName(Proposal);
        if (Chosen.isEmpty())
            return false;
        const QString Name = CheckedSaveName(Chosen, QStringLiteral("文件名中不能包含非法字符！"));
        if (Name.isEmpty())
            return false;
        if (IsOpenInOtherWindow(Name)) {
            ShowInformation(SOpenElsewhere);
            return false;
        }
        if (QFileInfo::exists(Name) && !ConfirmYesNo(SOverwrite))
            return false;
        // The file a recovered project replaces is kept as its backup first.
        if (FDocument->IsRecovered() && QFileInfo::exists(Name))
            BackupProjectFile(Name);
        if (!SaveDocumentTo(Name, true)) {
            ShowInformation(WithReason(QStringLiteral("保存失败！"), FDocument->LastError()));
            return false;
        }
        FDocument->SetFileName(Name);
        FDocument->SetIsNew(false);
    } else {
        const QString Name = FDocument->GetFileName();
        if (QFileInfo::exists(Name))
            BackupProjectFile(Name);
        if (!SaveDocumentTo(Name, false)) {
            ShowInformation(WithReason(QStringLiteral("保存失败！"), FDocument->LastError()));
            return false;
        }
    }
    Project->SetModified(false);
    UpdateCaption(FDocument->GetFileName());
    if (WorkDirReader)
        WorkDirReader->Add(FDocument->GetFileName());
    ShowInformation(QStringLiteral("保存成功！"));
    return true;
}

bool TfrmProject::SaveAs()
{
    TQsProject *Project = GetProject();
    if (!Project)
        return false;
    const QString Proposal = FDocument->GetFileName().isEmpty() ? ProposeSaveName(QString(), Project->GetName())
                                                                  : WithProjectExt(FDocument->GetFileName());
    const QString Chosen = AskSaveName(Proposal, QStringLiteral("另存为"));
    if (Chosen.isEmpty())
        return false;
    const QString Name = CheckedSaveName(Chosen, SaveAsBadNameMessage());
    if (Name.isEmpty())
        return false;
    const bool Own = !FDocument->GetIsNew() && SameFile(FDocument->GetFileName(), Name);
    if (!Own && MainServices() && MainServices()->IsFileOpen(Name)) {
        ShowInformation(SOpenElsewhere);
        return false;
    }
    const bool Exists = QFileInfo::exists(Name);
    if (Exists && !ConfirmYesNo(SOverwrite))
        return false;
    if (Exists && !Own)
        BackupProjectFile(Name);
    if (!SaveDocumentTo(Name, true)) {
        ShowInformation(WithReason(QStringLiteral("另存为失败！"), FDocument->LastError()));
        return false;
    }
    FDocument->SetFileName(Name);
    FDocument->SetIsNew(false);
    UpdateCaption(Name);
    Project->SetModified(false);
    ShowInformation(QStringLiteral("另存为成功！"));
    return true;
}

bool TfrmProject::AutoBackup()
{
    TQsProject *Project = GetProject();
    if (!Project)
        return false;
    const bool HasFile = !FDocument->GetIsNew() && QFileInfo(FDocument->GetFileName()).isFile();
    const QString BaseName = HasFile ? QFileInfo(FDocument->GetFileName()).fileName() : Project->GetName();
    const QString Identity =
        HasFile ? QFileInfo(FDocument->GetFileName()).absoluteFilePath() : FBackupIdentity.toString();

    QString Folder;
    GetSysDefSetting(QStringLiteral("AutoBackUpDirectory"), Folder);
    if (Folder.isEmpty() || !QDir().mkpath(Folder))
        Folder = DefaultAutoBackupFolder();
    if (!QDir().mkpath(Folder)) {
        ShowInformation(QStringLiteral("自动备份文件失败！"));
        return false;
    }
    Folder = IncludeTrailingSlash(Folder);
    const QString Target = Folder + AutoBackupFileName(BaseName, Identity);
    // Only what the program wrote itself goes, by the register in its own data folder.
    QStringList Written = ReadAutoBackupRegister();
    QString CountText;
    if (GetSysDefSetting(QStringLiteral("AutoBackUpCount"), CountText))
        for (const QString &Gone : RotateAutoBackups(Folder, Target, CountText.trimmed().toInt(),
                                                     HasFile ? FDocument->GetFileName() : QString(), Written))
            Written.removeAll(Gone);
    if (!PrepareAutoBackupTarget(Target)) {
        ShowInformation(QStringLiteral("自动备份文件失败！"));
        return false;
    }

    StoreColumnWidths();
    int NotSaved = 1;
    {
        TProgressScope Progress(SBackingUp);
        // A copy, as the auto-save makes: the document keeps its name, its state and a
        // recovered project its recovery copy.
        FDocument->SaveCopy(Target, NotSaved);
    }
    const QString Registered = QFileInfo(Target).absoluteFilePath();
    Written.removeAll(Registered);
    Written << Registered;
    WriteAutoBackupRegister(Written);
    if (NotSaved != 0) {
        ShowInformation(QStringLiteral("自动备份文件失败！"));
        return false;
    }
    return true;
}

int TfrmProject::RecalculateAll()
{
    TQsProject *Project = GetProject();
    if (!Project)
        return 0;
    TProgressScope Progress(SCalculating, Project->GetSections() ? Project->GetSections()->Count() : 0);
    Project->NotifyChange(FDocument.get(), 1);
    Project->Calculate();
    if (TQsSymbolTable *Symbols = Project->GetSymbolTable())
        Symbols->EvaluateAll();
    FCalcBook->Refresh(nullptr);
    return 0;
}

bool TfrmProject::CanClose()
{
    TQsProject *Project = GetProject();
    if (!Project || !Project->GetModified() || FCloseWithoutQuestion)
        return true;
    const QString Name = DisplayName();
    const int Answer =
        ConfirmYesNoCancel(QStringLiteral("工程 \"") + Name + QStringLiteral("\" 未保存，是否保存该工程？"));
    if (Answer == mrCancel)
        return false;
    if (Answer == mrYes)
        return Save();
    return true;
}

void TfrmProject::closeEvent(QCloseEvent *Event)
{
    if (CanClose())
        Event->accept();
    else
        Event->ignore();
}

bool TfrmProject::IsActiveWindow() const
{
    IQsMainServices *Services = MainServices();
    if (!Services)
        return true;
    QWidget *Active = Services->ActiveProjectWindow();
    return Active == this || (Active && Active->isAncestorOf(this));
}

void TfrmProject::Refresh()
{
    if (FOwnRefresh)
        return;
    if (IsActiveWindow()) {
        FRefreshPending = false;
        RebuildSectionTree();
    } else {
        FRefreshPending = true;
    }
}
