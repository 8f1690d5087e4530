#pragma once

// The print preview "打印预览": on the left the print list (the reports to print, in order,
// each with a check mark), the check list of the project's sub-sections, and the trees of
// the print schemes and of the report templates from which reports are added; on the right
// the report of the selected entry, prepared by the print data module and shown in the
// report engine's preview. From here the reports are printed (the one on screen, the checked
// ones or the whole list, with the print dialog once), the list is saved as a print scheme,
// and the report export starts.
//
// The print list is remembered in History.xml (PREVIEW/PRNLIST): read when a project is
// loaded, written when the window goes. A damaged History.xml is reported and never
// written over.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPrinter;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TdmPrint;
class TQsAllPrintDataView;
class TQsProject;
class TQsReportPreview;

class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    // Module: the print data module to use (the program's dmPrint when null; a module of the
    // window's own when there is none).
    explicit TfrmPreview(QWidget *Parent = nullptr, TdmPrint *Module = nullptr);
    ~TfrmPreview() override;

    void LoadProject(TQsProject *Project);
    void ShowTemplateTab();

    // Prepares and shows Entry's report unless it is the one shown; false (and nothing
    // else) when its template does not exist.
    bool ShowReport(const QString &Entry);
    // The selected entry, prepared again; a missing template removes the entry with its
    // message and gives false.
    bool ShowSelectedReport();
    void clbPrnListClick();

    void BuildSchemeTree();
    void BuildTemplateTree();
    void AddCheckedSchemeEntries();
    void AddCheckedTemplateEntries();
    void FillSubSectionList();
    void RemoveMissingEntries();
    void ShowFirstEntry();
    void ShowCurrentEntry();
    static void CheckSubtree(QTreeWidgetItem *Node);
    static void UncheckSubtree(QTreeWidgetItem *Node);
    void ClearPreviewWhenEmpty();
    // What the first activation and every later one do (run on showing and on activation).
    void FormActivate();

    // Printing and saving the list as a scheme.
    void actPrintExecute();
    bool PrintEntry(const QString &Entry, bool &First);
    void actSavePrnListExecute();
    // The report export: the export wizard's entry points.
    // The report export: the wizard, then the report file or the Excel workbooks.
    void ExportReports();
    // The wizard's run; tests answer it (true: OK). Null: shown modally.
    std::function<bool(class TfrmExportRpt &Wizard)> ExportWizard;

    // ---- The print list -----------------------------------------------------------------
    QStringList Entries() const;
    QStringList CheckedEntries() const;
    int EntryIndex(const QString &Entry) const;
    // Appends Entry (checked) unless the list holds it (without regard to case); its row.
    int AddEntry(const QString &Entry);
    void RemoveEntry(int Row);
    const QString &CurrentEntry() const { return FCurrentEntry; }
    TQsProject *Project() const { return FProject; }
    TdmPrint &Module();

    // ---- What printing uses; tests inject a PDF printer and a dialog that counts -------
    // The print dialog over Printer: false when cancelled (default: Qt's print dialog).
    std::function<bool(QPrinter &Printer, QWidget *Parent)> OnPrintDialog;
    // Whether anything can be printed at all (default: always, as printing to a PDF file
    // needs no printer).
    std::function<bool()> OnCanPrint;
    // The printer of the print runs (the window's own when none is set; not owned).
    void SetPrinter(QPrinter *Printer) { FPrinter = Printer; }
    QPrinter &Printer();
    // The pause before each printed list entry, in milliseconds.
    static int PrintPauseMs;
    // How long a preparation runs between two looks at the window's events, in
    // milliseconds.
    static int PreparationSliceMs;
    // Called once the first page of a report being prepared is on screen (the benchmark).
    std::function<void()> OnFirstPageShown;
    // Whether the last preparation was stopped by the user.
    bool PreparationStopped() const { return FStopped; }
    // Whether a report is being prepared (its pages coming onto the screen).
    bool Preparing() const { return FPreparing; }

    // ---- The controls -----------------------------------------------------------------
    QWidget *pnlTplList = nullptr;
    QToolBar *tbPrnList = nullptr;
    QListWidget *clbPrnList = nullptr;
    QListWidget *chklstSubSection = nullptr;
    QTabWidget *pgcSelList = nullptr;
    QWidget *tbsScheme = nullptr;
    QWidget *tbsTemplet = nullptr;
    QTreeWidget *tvScheme = nullptr;
    QTreeWidget *tvTemplet = nullptr;
    QToolBar *tbSelList = nullptr;
    // The second rows of the print list's and the trees' bars (the check commands).
    QToolBar *tbPrnListChecks = nullptr;
    QToolBar *tbSelListChecks = nullptr;
    QToolBar *tbCommon = nullptr;
    QToolBar *tbPreview = nullptr;
    QToolButton *btnZoom = nullptr;
    QMenu *mnuZoom = nullptr;
    QToolButton *btnFontSize = nullptr;
    QMenu *mnuFontSize = nullptr;
    QComboBox *cbPrnList = nullptr;
    TQsReportPreview *Preview = nullptr;
    QSplitter *Splitter = nullptr;

    QAction *actExit = nullptr;
    QAction *actShowTplList = nullptr;
    QAction *actPrint = nullptr;
    QAction *actPage = nullptr;
    QAction *actExport = nullptr;
    QAction *actFirst = nullptr;
    QAction *actPrev = nullptr;
    QAction *actNext = nullptr;
    QAction *actLast = nullptr;
    QAction *actSavePrnList = nullptr;
    QAction *actUp = nullptr;
    QAction *actDown = nullptr;
    QAction *actPrnAllCheck = nullptr;
    QAction *actPrnNoneCheck = nullptr;
    QAction *actPrnCounterCheck = nullptr;
    QAction *actDelTpl = nullptr;
    QAction *actClearPrnList = nullptr;
    QAction *actAddTpl = nullptr;
    QAction *actExpand = nullptr;
    QAction *actCollapse = nullptr;
    QAction *actSelAllCheck = nullptr;
    QAction *actSelNoneCheck = nullptr;
    QAction *actSelCounterCheck = nullptr;
    // The zoom and font-size menus as actions of their bars; the thumbnail strip's switch.
    QAction *actZoom = nullptr;
    QAction *actFontSize = nullptr;
    QAction *actThumbnails = nullptr;

    // The command handlers (the actions run these).
    void actAddTplExecute();
    void actDelTplExecute();
    void actClearPrnListExecute();
    void actMove(int Delta);
    void actPageExecute();
    void actShowTplListExecute(bool Show);
    // A zoom choice of the menu: a percentage, or PageWidthZoom for the page's width.
    void ZoomTo(int Percent);
    static constexpr int PageWidthZoom = 0;
    void SetListFontSize(int Points);
    void tvTempletDblClick(QTreeWidgetItem *Node);
    void tvSchemeDblClick(QTreeWidgetItem *Node);
    void cbPrnListChange(int Index);
    void chklstSubSectionClickCheck(QListWidgetItem *Item);

protected:
    void showEvent(QShowEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

public:
    // Esc, the exit command and the window's close box: while a report is being prepared
    // the preparation stops first.
    void reject() override;

private:
    enum class TGenResult { Shown, Missing, Failed, Stopped };
    void CreateActions();
    void CreateLayout();
    // A checked item of the print list for Entry, at its end.
    QListWidgetItem *NewEntryItem(const QString &Entry);
    // Loads Entry's template and prepares its pages into the preview.
    TGenResult Generate(const QString &Entry);
    TGenResult ShowReportResult(const QString &Entry);
    // Removes Entry from the list (and the drop-down) and shows the missing-template box.
    void DropMissing(const QString &Entry);
    void TreeClick(QTreeWidget *Tree);
    QTreeWidget *ActiveTree() const;
    void SetAllChecks(bool Checked);
    void SavePrintList();
    void LoadPrintList();
    // The print dialog over the printer; true when the user prints. It starts a run: the
    // file it names (when printing to a file) is the run's.
    bool RunPrintDialog();
    // Points the printer at the file of a job of the run: the named file for the first
    // (replaced only after the user agrees), the next free numbered name beside it for
    // the others. False when the user keeps the existing file.
    bool TakeOutputFile(bool FirstJob);
    // Prints the prepared pages of the report on screen; false when it failed (the
    // failure message shown).
    bool PrintPages();
    bool ConfirmClear(const QString &Question);

    TdmPrint *FModule = nullptr;
    std::unique_ptr<TdmPrint> FOwnModule;
    TQsProject *FProject = nullptr;
    QStringList FDefaultSchemes;
    bool FActivated = false;
    bool FFirstEntryPending = false;
    bool FPreparing = false;
    bool FCloseWanted = false;
    bool FPrinting = false;
    bool FLoaded = false;
    bool FHistoryDamaged = false;
    bool FSaved = false;
    bool FStopped = false;
    QString FCurrentEntry;
    std::unique_ptr<TQsAllPrintDataView> FAllView;
    std::unique_ptr<class TReportExporter> FExporter;
    QList<struct TExportListEntry> ExportEntries() const;
    void PrepareExporter();
    std::unique_ptr<QPrinter> FOwnPrinter;
    QPrinter *FPrinter = nullptr;
    // The output file chosen in the print dialog, when printing to a file: each job of a run
    // after the first gets a numbered name beside it, from FNextNumber on.
    QString FRunOutputFile;
    int FNextNumber = 2;
    // The existing file the print dialog itself had the user confirm (not asked again).
    QString FConfirmedFile;
    // The zoom choice in force (marked in the menu).
    QAction *FZoomChoice = nullptr;
};

// The message for an entry whose template is missing (it has been removed from the list).
QString MissingTemplateMessage(const QString &Entry);
