/*
 * Lets the user pick reports, prepares them through the print module and shows, prints or exports
 * the pages. Entries come from the history file, the project's default scheme and the two trees;
 * showing one runs through ShowReportResult to Generate, which leaves the pages in the module's
 * report, where printing and export read them. FCurrentEntry names a report prepared whole and is
 * cleared when that no longer holds, so that the next request prepares it again. LoadProject comes
 * before the window is shown or after; the first report waits for a visible window. Preparation
 * handles events, so flags and disabled controls hold back closing and other reports meanwhile.
 */
#include "fmPreview.h"

#include "unQsScreenFill.h"

#include "fmInputBoxes.h"
#include "unQsInputService.h"
#include "fmSaveScheme.h"
#include "fmExportRpt.h"
#include "unPlainToolTip.h"
#include "unReportExport.h"
#include "unQsMessageBox.h"
#include "unQsSkin.h"

#include "duPrint.h"
#include "gloQsConst.h"
#include "unFolderUtils.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQsAllPrintDataView.h"
#include "unQsHistoryFile.h"
#include "unQsPrintScheme.h"
#include "unQsProject.h"
#include "unQsReportDesigner.h"
#include "unQsReportPreview.h"
#include "unQsReportRenderer.h"
#include "unQsSubSection.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <vector>

// Milliseconds of preparation between two rounds of event handling. TStoppablePreparation looks at
// the clock only on each 16th end-of-data query, so the real gap can be longer.
int TfrmPreview::PreparationSliceMs = 100;
// Milliseconds waited before each job of a list run; zero or less leaves the pause out, see
// PrintEntry.
int TfrmPreview::PrintPauseMs = 2000;

namespace {

// What a node of the two trees stands for.
enum TNodeKind { nkRoot = 0, nkFolder = 1, nkScheme = 2, nkLine = 3, nkCategory = 4, nkTemplate = 5 };
// Data kept in column 0 of a node: KindRole holds a TNodeKind, PathRole a folder or scheme file. A
// node made without a path has no PathRole value and reads back as an empty string.
constexpr int KindRole = Qt::UserRole;
constexpr int PathRole = Qt::UserRole + 1;

// The section of the history file that holds the print list. LoadPrintList and SavePrintList must
// name the same one, or a saved list would not be found again.
const QStringList kPreviewHistory{QStringLiteral("PREVIEW"), QStringLiteral("PRNLIST")};

// The entries of a list as wide as the list: a name longer than that is cut where the list's
// elide mode says, not scrolled out of sight at the right.
class TListWidthDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // A width of 1 keeps an item from asking for more room than the list has; the height is
        // still the base class's, so a larger font makes higher rows.
        return {1, QStyledItemDelegate::sizeHint(Option, Index).height()};
    }
};

QTreeWidgetItem *NewNode(QTreeWidgetItem *Parent, const QString &Text, int Kind, const QString &Path = QString())
{
    auto *node = new QTreeWidgetItem(Parent, {Text});
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    // A tree item shows a check box only once it has a check state, so the state is set here even
    // though unchecked is what one would expect anyway.
    node->setCheckState(0, Qt::Unchecked);
    node->setData(0, KindRole, Kind);
    if (!Path.isEmpty())
        node->setData(0, PathRole, Path);
    return node;
}

int KindOf(const QTreeWidgetItem *Node)
{
    // The -1 for a null node equals no TNodeKind. A node that never got a KindRole would read as
    // 0, the same as nkRoot.
    return Node ? Node->data(0, KindRole).toInt() : -1;
}

// Sets all descendants but not Node itself. Each setCheckState emits itemChanged, whose handler
// calls this function again; that handler and TreeClick therefore block the tree's signals around
// the call.
void SetSubtree(QTreeWidgetItem *Node, Qt::CheckState State)
{
    for (int i = 0; i < Node->childCount(); ++i) {
        Node->child(i)->setCheckState(0, State);
        SetSubtree(Node->child(i), State);
    }
}

// Scheme nodes for the ".sch" files of Folder under Parent, each with its lines below it.
void AddSchemeNodes(QTreeWidgetItem *Parent, const QString &Folder, bool Sorted)
{
    QStringList files;
    ListFilesByExt(files, Folder, QsPrintConst::SchemeExt, false, false);
    if (Sorted)
        files.sort(Qt::CaseInsensitive);
    for (const QString &file : files) {
        const QString path = JoinPath(Folder, file);
        QTreeWidgetItem *scheme = NewNode(Parent, ExtractFileNameNoExt(file), nkScheme, path);
        QStringList lines;
        ReadSchemeFile(path, lines);
        // The text of a line node is the print entry itself. Its path is that of the scheme file
        // it was read from, which tvSchemeDblClick tests before it adds the entry.
        for (const QString &line : lines)
            NewNode(scheme, line, nkLine, path);
    }
}

// A file name for the Job-th job of a run printed to a file: the chosen name, then
// "name(2).pdf", "name(3).pdf", ... beside it.
QString NumberedOutputFile(const QString &File, int Job)
{
    // Job 1 or less keeps the chosen name. For "/out/a.b.pdf" and Job 3 the base name is "a.b" and
    // the suffix ".pdf", which gives "/out/a.b(3).pdf"; a file without a suffix just gets the
    // number at its end.
    if (Job <= 1)
        return File;
    const QFileInfo info(File);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return JoinPath(info.absolutePath(), info.completeBaseName() + QStringLiteral("(%1)").arg(Job) + suffix);
}

// Keeps the program painting while a report is prepared and lets the user stop it: every
// dataset the engine asks for its end is answered "at the end" once the user asked to stop,
// so the engine closes the pages it has. Without Pages the stop is the progress window's
// button. With Pages the window shows the pages as they come and answers meanwhile: the
// user's input stays on, Pages runs once the first page is complete and then before every
// pause for the window, and the stop is *Stop (set when the user closes the window).
class TStoppablePreparation
{
public:
    // Wraps the OnCheckEOF of each dataset the report has at this moment. The new handlers capture
    // this object, so it must be made before PrepareReport and live until that returns; the
    // destructor puts the old handlers back.
    explicit TStoppablePreparation(TQsReport &Report, std::function<void()> Pages = {}, const bool *Stop = nullptr)
        : FReport(Report), FPages(std::move(Pages)), FStopWanted(Stop)
    {
        for (TQsUserDataset *d : Report.Datasets()) {
            FSaved.emplace_back(d, d->OnCheckEOF);
            // The capture of inner is evaluated before the assignment replaces the handler, so it
            // holds the old one, not itself.
            d->OnCheckEOF = [this, inner = d->OnCheckEOF](TQsUserDataset &D, bool &Eof) {
                if (FStop) {
                    Eof = true;
                    return;
                }
                // The old handler answers first and Tick runs after it, so a stop noticed in Tick
                // takes effect with the next query. A dataset without a handler is answered "at
                // the end", whatever Eof held before.
                if (inner)
                    inner(D, Eof);
                else
                    Eof = true;
                Tick();
            };
        }
        Report.KeepInputWhilePreparing = bool(FPages);
        if (!FPages)
            SetProgressStoppable(true);
        FClock.start();
    }
    ~TStoppablePreparation()
    {
        // Runs on every way out of the preparation, an exception included, so that no dataset
        // keeps a handler pointing to this dead object.
        for (auto &[dataset, handler] : FSaved)
            dataset->OnCheckEOF = handler;
        // Set to false, not to its earlier value: two of these objects must not be nested on one
        // report.
        FReport.KeepInputWhilePreparing = false;
        if (!FPages)
            SetProgressStoppable(false);
    }
    bool Stopped() const { return FStop; }

private:
    void Tick()
    {
        // Counts the queries of all datasets together and goes on only at 16, 32, 48 and so on,
        // which keeps the cost per row low. A stop request is therefore noticed up to 15 queries
        // late.
        if (++FCalls % 16 != 0)
            return;
        // Two pages mean that the first is complete, since the last one is still being filled.
        // This does not wait for the time slice, so the first page appears as early as it can.
        const bool firstPage = FPages && !FFirstShown && FReport.Prepared().PageCount() >= 2;
        if (firstPage) {
            FFirstShown = true;
            FPages();
        }
        if (FClock.elapsed() >= TfrmPreview::PreparationSliceMs) {
            // Started again before the events are handled, so the time they take counts towards
            // the next slice.
            FClock.restart();
            // When firstPage is set, FPages has run a few lines above in this same call and would
            // find nothing new.
            if (FPages && !firstPage && FFirstShown)
                FPages();
            // Clicks, painting and a wish to close the window are taken in here.
            // TfrmPreview::reject may set the flag behind FStopWanted during this call, and the
            // test below sees it at once.
            QCoreApplication::processEvents();
        }
        // FStop is set here and stays set for the life of the object, so each preparation needs a
        // new one.
        if ((!FPages && ProgressStopRequested()) || (FStopWanted && *FStopWanted))
            FStop = true;
    }

    TQsReport &FReport;
    std::function<void()> FPages;
    // Not owned and possibly null. Generate passes the address of the window's FCloseWanted;
    // actPageExecute passes nothing.
    const bool *FStopWanted;
    // Each dataset with the handler it had before the wrapping, for the destructor.
    std::vector<std::pair<TQsUserDataset *, std::function<void(TQsUserDataset &, bool &)>>> FSaved;
    QElapsedTimer FClock;
    int FCalls = 0;
    bool FFirstShown = false;
    bool FStop = false;
};

} // namespace

// The text tells the user that the entry has already left the print list, so it belongs after the
// removal, as in DropMissing.
QString MissingTemplateMessage(const QString &Entry)
{
    return QStringLiteral("模板库中没有找到名为\"%1\"的模板，无法生成报表。\r系统已自动将它从打印列表中移除。").arg(Entry);
}

TfrmPreview::TfrmPreview(QWidget *Parent, TdmPrint *Module) : QDialog(Parent), FModule(Module)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FAllView = std::make_unique<TQsAllPrintDataView>();
    // The order of these calls matters: CreateLayout puts the actions into tool bars, and
    // ShowTemplateTab needs the tabs that CreateLayout makes.
    CreateActions();
    CreateLayout();
    ShowTemplateTab();
    // The whole screen, title bar included: the lists on the left, the pages on the right.
    FillScreenWithFrame(this);
    OnPrintDialog = [this](QPrinter &Printer, QWidget *Owner) {
        QPrintDialog dialog(&Printer, Owner);
        dialog.setWindowTitle(QStringLiteral("打印"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The dialog itself asks before it accepts a file that exists: the user has said
        // yes to that file already.
        if (Printer.outputFormat() == QPrinter::PdfFormat && QFileInfo::exists(Printer.outputFileName()))
            FConfirmedFile = Printer.outputFileName();
        return true;
    };
    // The default lets printing through. A handler that answers false greys the print action in
    // FormActivate and makes actPrintExecute refuse with a warning.
    OnCanPrint = [] { return true; };
}

TfrmPreview::~TfrmPreview()
{
    // The list is read from clbPrnList. That still works here, because the child widgets are
    // deleted only later, in the base class's destructor.
    SavePrintList();
    // The view points into the prepared report of the module. If that is FOwnModule, it is
    // destroyed as a member before the child widgets, so the view has to let go of it first.
    if (Preview)
        Preview->Clear();
}

TdmPrint &TfrmPreview::Module()
{
    // Takes the module given to the constructor, else the global dmPrint, else one of its own made
    // on demand. The choice is kept in FModule, so a dmPrint set after the first call is not
    // picked up.
    if (!FModule)
        FModule = dmPrint;
    if (!FModule) {
        FOwnModule = std::make_unique<TdmPrint>();
        FModule = FOwnModule.get();
    }
    return *FModule;
}

QPrinter &TfrmPreview::Printer()
{
    // A printer in FPrinter goes first. Otherwise one is made on first use and kept, so what the
    // user chose in one print dialog is still set on the printer when the next one opens.
    if (FPrinter)
        return *FPrinter;
    if (!FOwnPrinter)
        FOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FOwnPrinter;
}

// ---- Building the window --------------------------------------------------------------------

void TfrmPreview::CreateActions()
{
    // Creates an action owned by the window and stores it in the member passed by reference, so
    // each member is set before the connections below use it.
    const auto make = [this](QAction *&Action, const char *Name, const QString &Caption, const QString &Hint,
                             const QString &Icon = QString()) {
        Action = new QAction(Caption, this);
        Action->setObjectName(QString::fromLatin1(Name));
        Action->setToolTip(Hint);
        Action->setStatusTip(Hint);
        if (!Icon.isEmpty())
            Action->setIcon(QsIcon(Icon));
    };
    make(actExit, "actExit", QStringLiteral("退出(&X)"), QStringLiteral("退出"), QStringLiteral("exit"));
    make(actShowTplList, "actShowTplList", QStringLiteral("显示打印列表"), QStringLiteral("显示/关闭打印列表"));
    actShowTplList->setCheckable(true);
    // Checked before toggled is connected, so this does not run actShowTplListExecute, whose
    // widgets do not exist yet.
    actShowTplList->setChecked(true);
    make(actPrint, "actPrint", QStringLiteral("打印(&P)"), QStringLiteral("打印报表"), QStringLiteral("print"));
    make(actPage, "actPage", QStringLiteral("页面设置..."), QStringLiteral("页面设置"), QStringLiteral("settings"));
    make(actExport, "actExport", QStringLiteral("导出报表(&E)"), QStringLiteral("导出报表"), QStringLiteral("export"));
    make(actFirst, "actFirst", QStringLiteral("第一页"), QStringLiteral("显示第一页"));
    make(actPrev, "actPrev", QStringLiteral("上一页"), QStringLiteral("显示上一页"));
    make(actNext, "actNext", QStringLiteral("下一页"), QStringLiteral("显示下一页"));
    make(actLast, "actLast", QStringLiteral("最后一页"), QStringLiteral("显示最后一页"));
    make(actSavePrnList, "actSavePrnList", QStringLiteral("保存当前打印列表"), QStringLiteral("将当前打印列表保存成方案"),
         QStringLiteral("save"));
    make(actUp, "actUp", QStringLiteral("上移(&U)"), QStringLiteral("上移"), QStringLiteral("up"));
    make(actDown, "actDown", QStringLiteral("下移(&D)"), QStringLiteral("下移"), QStringLiteral("down"));
    make(actPrnAllCheck, "actPrnAllCheck", QStringLiteral("全选"), QStringLiteral("全部选中"));
    make(actPrnNoneCheck, "actPrnNoneCheck", QStringLiteral("全不选"), QStringLiteral("全部不选中"));
    make(actPrnCounterCheck, "actPrnCounterCheck", QStringLiteral("反选"), QStringLiteral("反向选中"));
    make(actDelTpl, "actDelTpl", QStringLiteral("删除(&D)"), QStringLiteral("删除当前打印列表中选中的模板"));
    make(actClearPrnList, "actClearPrnList", QString(), QStringLiteral("批量删除当前打印列表中的模板"),
         QStringLiteral("close"));
    // The caption is empty, so this text is what the text-only tool bar shows on the button.
    actClearPrnList->setIconText(QStringLiteral("批量删除"));
    make(actAddTpl, "actAddTpl", QStringLiteral("添加(&A)"), QStringLiteral("向当前打印列表添加模板"));
    make(actExpand, "actExpand", QStringLiteral("全部展开(&+)"), QStringLiteral("展开所有节点"));
    make(actCollapse, "actCollapse", QStringLiteral("全部折叠(&-)"), QStringLiteral("折叠所有节点"));
    make(actSelAllCheck, "actSelAllCheck", QStringLiteral("全选"), QStringLiteral("全部选中"));
    make(actSelNoneCheck, "actSelNoneCheck", QStringLiteral("全不选"), QStringLiteral("全部不选中"));
    make(actSelCounterCheck, "actSelCounterCheck", QStringLiteral("反选"), QStringLiteral("反向选中"));
    actPrint->setShortcut(QKeySequence::Print);
    actFirst->setShortcut(Qt::CTRL | Qt::Key_Home);
    actLast->setShortcut(Qt::CTRL | Qt::Key_End);

    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(actShowTplList, &QAction::toggled, this, [this](bool On) { actShowTplListExecute(On); });
    connect(actPrint, &QAction::triggered, this, [this] { actPrintExecute(); });
    connect(actPage, &QAction::triggered, this, [this] { actPageExecute(); });
    connect(actExport, &QAction::triggered, this, [this] { ExportReports(); });
    // Preview is still to be created by CreateLayout. The lambdas capture the window and read the
    // member when triggered, so the order does no harm.
    connect(actFirst, &QAction::triggered, this, [this] { Preview->First(); });
    connect(actPrev, &QAction::triggered, this, [this] { Preview->Prior(); });
    connect(actNext, &QAction::triggered, this, [this] { Preview->Next(); });
    connect(actLast, &QAction::triggered, this, [this] { Preview->Last(); });
    connect(actSavePrnList, &QAction::triggered, this, [this] { actSavePrnListExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actMove(-1); });
    connect(actDown, &QAction::triggered, this, [this] { actMove(1); });
    // How is 0 to check, 1 to uncheck and 2 to invert each entry on its own.
    const auto checkAll = [this](int How) {
        for (int i = 0; i < clbPrnList->count(); ++i) {
            QListWidgetItem *item = clbPrnList->item(i);
            const bool on = How == 0 ? true : How == 1 ? false : item->checkState() != Qt::Checked;
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    };
    connect(actPrnAllCheck, &QAction::triggered, this, [checkAll] { checkAll(0); });
    connect(actPrnNoneCheck, &QAction::triggered, this, [checkAll] { checkAll(1); });
    connect(actPrnCounterCheck, &QAction::triggered, this, [checkAll] { checkAll(2); });
    connect(actDelTpl, &QAction::triggered, this, [this] { actDelTplExecute(); });
    connect(actClearPrnList, &QAction::triggered, this, [this] { actClearPrnListExecute(); });
    connect(actAddTpl, &QAction::triggered, this, [this] { actAddTplExecute(); });
    connect(actExpand, &QAction::triggered, this, [this] {
        QTreeWidget *tree = ActiveTree();
        tree->expandAll();
        tree->scrollToTop();
    });
    connect(actCollapse, &QAction::triggered, this, [this] {
        QTreeWidget *tree = ActiveTree();
        QTreeWidgetItem *root = tree->topLevelItem(0);
        // With the root closed or without children nothing is to be folded. Otherwise everything
        // is folded and the root opened again, so that its direct children stay in sight.
        if (!root || root->childCount() == 0 || !root->isExpanded())
            return;
        tree->collapseAll();
        root->setExpanded(true);
        tree->scrollToTop();
    });
    connect(actSelAllCheck, &QAction::triggered, this, [this] { SetAllChecks(true); });
    connect(actSelNoneCheck, &QAction::triggered, this, [this] { SetAllChecks(false); });
    connect(actSelCounterCheck, &QAction::triggered, this, [this] {
        QTreeWidget *tree = ActiveTree();
        const bool schemes = tree == tvScheme;
        QTreeWidgetItemIterator it(tree);
        const QSignalBlocker block(tree);
        for (; *it; ++it) {
            QTreeWidgetItem *node = *it;
            // Only what can be added is inverted; parents keep their mark. In the template tree
            // the kind is tested and not the child count, because a category without templates has
            // no children either.
            if (schemes ? node->childCount() == 0 : KindOf(node) == nkTemplate)
                node->setCheckState(0, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });
    // Also added to the window itself, so that the shortcuts set above do not depend on the tool
    // bars that hold the actions.
    addActions({actExit, actPrint, actFirst, actLast});
}

void TfrmPreview::CreateLayout()
{
    // The tool bars at the top.
    auto *clbPreview = new QWidget(this);
    clbPreview->setObjectName(QStringLiteral("clbPreview"));
    auto *barLayout = new QHBoxLayout(clbPreview);
    barLayout->setContentsMargins(2, 2, 2, 2);
    tbCommon = new QToolBar(clbPreview);
    tbCommon->setObjectName(QStringLiteral("tbCommon"));
    tbCommon->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbCommon->addActions({actExit, actShowTplList, actPrint, actPage, actExport});
    tbPreview = new QToolBar(clbPreview);
    tbPreview->setObjectName(QStringLiteral("tbPreview"));
    // Every item of the tool bars is an action, so that what a narrow window cannot show
    // stands in the bar's overflow menu.
    mnuZoom = new QMenu(this);
    mnuZoom->setObjectName(QStringLiteral("mnuZoom"));
    auto *zoomGroup = new QActionGroup(mnuZoom);
    // A zoom of none of the choices (the wheel with Ctrl over the pages) marks none.
    zoomGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The mark stands on what the view shows: the page's width at the start.
    for (int percent : {PageWidthZoom, 200, 150, 100, 75, 50, 25}) {
        const bool width = percent == PageWidthZoom;
        QAction *choice = mnuZoom->addAction(width ? QStringLiteral("页宽(&W)") : QStringLiteral("%1%").arg(percent));
        // ZoomTo and the ZoomChanged handler find a choice again by this name, for example
        // "mnuZoom75" for 75 percent, so all three places must build it alike.
        choice->setObjectName(width ? QStringLiteral("mnuZoomPageWidth") : QStringLiteral("mnuZoom%1").arg(percent));
        choice->setCheckable(true);
        choice->setChecked(width);
        zoomGroup->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, percent] { ZoomTo(percent); });
        if (width)
            mnuZoom->addSeparator();
    }
    // The choice that carries the mark, or null when the zoom is none of the choices. ZoomTo puts
    // the mark back on it when a new choice cannot be carried out.
    FZoomChoice = mnuZoom->findChild<QAction *>(QStringLiteral("mnuZoomPageWidth"));
    actZoom = new QAction(QStringLiteral("页宽(&W)"), this);
    actZoom->setObjectName(QStringLiteral("actZoom"));
    // Once set, the icon text no longer follows the text. Every change of the caption therefore
    // sets both, here, in ZoomTo and in the ZoomChanged handler.
    actZoom->setIconText(actZoom->text());
    actZoom->setMenu(mnuZoom);
    tbPreview->addAction(actZoom);
    // The tool bar makes the button itself when the action is added, so it can be asked for only
    // after addAction.
    btnZoom = qobject_cast<QToolButton *>(tbPreview->widgetForAction(actZoom));
    btnZoom->setObjectName(QStringLiteral("btnZoom"));
    btnZoom->setPopupMode(QToolButton::InstantPopup);
    tbPreview->addActions({actFirst, actPrev, actNext, actLast});
    actThumbnails = new QAction(QStringLiteral("缩略图"), this);
    actThumbnails->setObjectName(QStringLiteral("actThumbnails"));
    actThumbnails->setToolTip(QStringLiteral("显示/关闭页面缩略图"));
    actThumbnails->setCheckable(true);
    tbPreview->addAction(actThumbnails);
    // The drop-down stands beside the bars, never in an overflow menu (a widget cannot).
    cbPrnList = new QComboBox(clbPreview);
    cbPrnList->setObjectName(QStringLiteral("cbPrnList"));
    cbPrnList->setMinimumWidth(220);
    // The width follows the minimum of 24 characters and not the longest entry, so that a long
    // report name does not squeeze the tool bars.
    cbPrnList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPrnList->setMinimumContentsLength(24);
    // Stands in for the left panel while that is hidden; actShowTplListExecute swaps the two.
    cbPrnList->setVisible(false);
    // The signal activated comes only from a choice of the user. Filling the box or setting its
    // index in code therefore does not start a report.
    connect(cbPrnList, &QComboBox::activated, this, [this](int Index) { cbPrnListChange(Index); });
    barLayout->addWidget(tbCommon);
    barLayout->addWidget(tbPreview, 1);
    barLayout->addWidget(cbPrnList);

    // The left panel: the print list and the sub-sections above, the trees below.
    pnlTplList = new QWidget(this);
    pnlTplList->setObjectName(QStringLiteral("pnlTplList"));
    auto *upper = new QWidget(pnlTplList);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    tbPrnList = new QToolBar(upper);
    tbPrnList->setObjectName(QStringLiteral("tbPrnList"));
    tbPrnList->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPrnList->addAction(actSavePrnList);
    mnuFontSize = new QMenu(this);
    mnuFontSize->setObjectName(QStringLiteral("mnuFontSize"));
    auto *sizeGroup = new QActionGroup(mnuFontSize);
    for (int points = 9; points <= 14; ++points) {
        QAction *choice = mnuFontSize->addAction(QString::number(points));
        choice->setCheckable(true);
        // The marked size has to match the size of the font given to clbPrnList below.
        choice->setChecked(points == 10);
        sizeGroup->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, points] { SetListFontSize(points); });
    }
    actFontSize = new QAction(QStringLiteral("字号"), this);
    actFontSize->setObjectName(QStringLiteral("actFontSize"));
    actFontSize->setToolTip(QStringLiteral("字号"));
    actFontSize->setMenu(mnuFontSize);
    tbPrnList->addAction(actFontSize);
    btnFontSize = qobject_cast<QToolButton *>(tbPrnList->widgetForAction(actFontSize));
    btnFontSize->setObjectName(QStringLiteral("btnFontSize"));
    btnFontSize->setPopupMode(QToolButton::InstantPopup);
    tbPrnList->addActions({actUp, actDown});
    // The check and delete commands on a second row: the panel is narrow on a small screen.
    tbPrnListChecks = new QToolBar(upper);
    tbPrnListChecks->setObjectName(QStringLiteral("tbPrnListChecks"));
    tbPrnListChecks->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPrnListChecks->addActions({actPrnAllCheck, actPrnNoneCheck, actPrnCounterCheck, actDelTpl, actClearPrnList});
    auto *lists = new QSplitter(Qt::Horizontal, upper);
    clbPrnList = new QListWidget(lists);
    clbPrnList->setObjectName(QStringLiteral("clbPrnList"));
    clbPrnList->setFont(QFont(QStringLiteral("宋体"), 10));
    // Entries of one category differ at their ends ("分部工程量汇总表", "…汇总表(不合并)"):
    // a narrow column cuts them in the middle, so that each keeps its category and its end.
    clbPrnList->setTextElideMode(Qt::ElideMiddle);
    // The list does not take ownership of a delegate, so it is also made the delegate's parent to
    // have it deleted.
    clbPrnList->setItemDelegate(new TListWidthDelegate(clbPrnList));
    clbPrnList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chklstSubSection = new QListWidget(lists);
    chklstSubSection->setObjectName(QStringLiteral("chklstSubSection"));
    lists->setStretchFactor(0, 3);
    lists->setStretchFactor(1, 2);
    upperLayout->addWidget(tbPrnList);
    upperLayout->addWidget(tbPrnListChecks);
    upperLayout->addWidget(lists, 1);
    // One user action can bring both a click and an activation. The second finds its entry already
    // in FCurrentEntry and prepares nothing.
    connect(clbPrnList, &QListWidget::itemClicked, this, [this] { clbPrnListClick(); });
    // Enter on an entry shows it, as a click does.
    connect(clbPrnList, &QListWidget::itemActivated, this, [this] { clbPrnListClick(); });
    // This signal also comes when code changes an item, which is why FillSubSectionList blocks it
    // while it fills the list.
    connect(chklstSubSection, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *Item) { chklstSubSectionClickCheck(Item); });
    connect(chklstSubSection, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { chklstSubSection->setToolTip(PlainToolTip(Item->text())); });

    auto *lower = new QWidget(pnlTplList);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    pgcSelList = new QTabWidget(lower);
    pgcSelList->setObjectName(QStringLiteral("pgcSelList"));
    const auto makeTree = [this](QWidget *&Tab, QTreeWidget *&Tree, const char *TabName, const char *TreeName,
                                 const QString &Caption) {
        Tab = new QWidget(pgcSelList);
        Tab->setObjectName(QString::fromLatin1(TabName));
        auto *layout = new QVBoxLayout(Tab);
        layout->setContentsMargins(0, 0, 0, 0);
        Tree = new QTreeWidget(Tab);
        Tree->setObjectName(QString::fromLatin1(TreeName));
        Tree->setHeaderHidden(true);
        layout->addWidget(Tree);
        pgcSelList->addTab(Tab, Caption);
        QTreeWidget *tree = Tree;
        connect(Tree, &QTreeWidget::itemChanged, this, [this, tree](QTreeWidgetItem *Node, int Column) {
            // A mark on a node with children is carried to its whole subtree. It goes downwards
            // only: a changed leaf leaves its parent as it is.
            if (Column != 0 || Node->childCount() == 0)
                return;
            // Without the block each child that has children would come back into this handler and
            // walk its subtree once more.
            const QSignalBlocker block(tree);
            SetSubtree(Node, Node->checkState(0));
        });
        connect(Tree, &QTreeWidget::itemClicked, this, [this, tree] { TreeClick(tree); });
    };
    makeTree(tbsScheme, tvScheme, "tbsScheme", "tvScheme", QStringLiteral("方案列表"));
    makeTree(tbsTemplet, tvTemplet, "tbsTemplet", "tvTemplet", QStringLiteral("类型列表"));
    connect(tvTemplet, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Node) { tvTempletDblClick(Node); });
    connect(tvScheme, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Node) { tvSchemeDblClick(Node); });
    tbSelList = new QToolBar(lower);
    tbSelList->setObjectName(QStringLiteral("tbSelList"));
    tbSelList->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbSelList->addActions({actAddTpl, actExpand, actCollapse});
    tbSelListChecks = new QToolBar(lower);
    tbSelListChecks->setObjectName(QStringLiteral("tbSelListChecks"));
    tbSelListChecks->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbSelListChecks->addActions({actSelAllCheck, actSelNoneCheck, actSelCounterCheck});
    lowerLayout->addWidget(pgcSelList, 1);
    lowerLayout->addWidget(tbSelList);
    lowerLayout->addWidget(tbSelListChecks);

    auto *panelSplit = new QSplitter(Qt::Vertical, pnlTplList);
    panelSplit->addWidget(upper);
    panelSplit->addWidget(lower);
    auto *panelLayout = new QVBoxLayout(pnlTplList);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(panelSplit);

    // The pages, with their thumbnails.
    auto *pages = new QWidget(this);
    auto *pagesLayout = new QHBoxLayout(pages);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    Preview = new TQsReportPreview(pages);
    Preview->setObjectName(QStringLiteral("Preview"));
    // A zoom set on the pages themselves (the wheel with Ctrl) shows on the zoom button, and
    // the menu marks its choice if it is one.
    connect(Preview, &TQsReportPreview::ZoomChanged, this, [this](double Zoom) {
        // In a mode such as page width the factor is a result of the window's size, so the caption
        // set by ZoomTo stays and no percentage replaces it.
        if (Preview->ZoomMode() != TQsZoomMode::Factor)
            return;
        // A factor of 0.5 gives 50 and finds "mnuZoom50". A factor of 1.1 gives 110 and finds
        // nothing: FZoomChoice becomes null, no choice is marked and the button shows "110%".
        const int percent = qRound(Zoom * 100);
        // Unmarked by hand, since the group takes a mark away only when another choice gets one.
        if (FZoomChoice)
            FZoomChoice->setChecked(false);
        FZoomChoice = mnuZoom->findChild<QAction *>(QStringLiteral("mnuZoom%1").arg(percent));
        if (FZoomChoice)
            FZoomChoice->setChecked(true);
        actZoom->setText(QStringLiteral("%1%").arg(percent));
        actZoom->setIconText(actZoom->text());
    });
    TQsThumbnailView *thumbs = Preview->CreateThumbnails(pages);
    thumbs->setObjectName(QStringLiteral("PreviewThumbnails"));
    pagesLayout->addWidget(thumbs);
    // Below 1280 pixels the pages need the room: the strip starts hidden there.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const bool wide = !screen || screen->availableGeometry().width() >= 1280;
    // The toggled signal is connected only below, so the strip's visibility is set separately to
    // agree with the action.
    actThumbnails->setChecked(wide);
    thumbs->setVisible(wide);
    connect(actThumbnails, &QAction::toggled, thumbs, &QWidget::setVisible);
    pagesLayout->addWidget(Preview, 1);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->addWidget(pnlTplList);
    Splitter->addWidget(pages);
    // Width gained by the window goes to the pages. The sizes below are just a start: the first
    // showEvent sets them again from the real width.
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({420, 900});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(clbPreview);
    layout->addWidget(Splitter, 1);
}

void TfrmPreview::ShowTemplateTab()
{
    pgcSelList->setCurrentWidget(tbsTemplet);
}

QTreeWidget *TfrmPreview::ActiveTree() const
{
    // Any tab other than the scheme tab counts as the template tree, so the result is not null
    // once the layout exists.
    return pgcSelList->currentWidget() == tbsScheme ? tvScheme : tvTemplet;
}

// ---- Loading ----------------------------------------------------------------------------------

void TfrmPreview::LoadProject(TQsProject *Project)
{
    BuildSchemeTree();
    BuildTemplateTree();
    FProject = Project;
    if (Project) {
        QVariant scheme;
        Project->GetPropValue(QStringLiteral("PrintScheme"), scheme);
        // A project without a stored scheme adds an empty string here, which FormActivate skips.
        FDefaultSchemes.append(scheme.toString());
    }
    // Makes the next showEvent set the panel widths and run the first-time part of FormActivate
    // for this project.
    FActivated = false;
    LoadPrintList();
    actPrint->setEnabled(true);
    actExport->setEnabled(true);
    TdmPrint &module = Module();
    // The module needs the project before a report is prepared, so this stands ahead of the first
    // entry shown below.
    module.SetProject(Project);
    if (clbPrnList->count() > 0)
        module.SetCurrentReportName(clbPrnList->item(0)->text());
    FillSubSectionList();
    // The first report is prepared once the window is on screen, so that its first page
    // shows while the rest is prepared.
    if (isVisible())
        ShowFirstEntry();
    else
        FFirstEntryPending = true;
    if (Project)
        FAllView->SetDataObject(Project);
}

void TfrmPreview::LoadPrintList()
{
    clbPrnList->clear();
    QStringList values;
    QString error;
    // Set even if the read fails. SavePrintList writes nothing until a load was tried, so the
    // empty list of a window that was never loaded cannot replace the saved one.
    FLoaded = true;
    if (!ReadHistorySection(HistoryFilePath(), kPreviewHistory, values, &error)) {
        // Keeps SavePrintList from writing over a file whose contents could not be read.
        FHistoryDamaged = true;
        ShowWarning(QStringLiteral("打印列表的保存文件“%1”无法读取（%2），本次不保存打印列表。")
                        .arg(QDir::toNativeSeparators(HistoryFilePath()), error));
        return;
    }
    // The saved order is kept, and the entries go in without the test for duplicates that AddEntry
    // makes.
    for (const QString &value : values)
        NewEntryItem(value);
}

void TfrmPreview::SavePrintList()
{
    if (!FLoaded || FSaved || FHistoryDamaged)
        return;
    // Set before the write, so that a failure is reported once and not tried again by a later
    // call.
    FSaved = true;
    QString error;
    if (!WriteHistorySection(HistoryFilePath(), kPreviewHistory, QStringLiteral("ITEM"), Entries(), &error))
        ShowError(QStringLiteral("打印列表无法保存到“%1”：%2").arg(QDir::toNativeSeparators(HistoryFilePath()), error));
}

// The left panel gets three tenths of the width but at most 420: a width of 1000 is split into 300
// and 700, one of 1920 into 420 and 1500. This is done only until FormActivate has run, so a later
// show leaves the splitter where the user put it.
void TfrmPreview::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The lists take at most a third of a small screen; the pages the rest.
    if (!FActivated)
        Splitter->setSizes({std::min(420, width() * 3 / 10), std::max(0, width() - std::min(420, width() * 3 / 10))});
    // The zero timer runs once control is back in the event loop, when the window is on screen and
    // Generate can show pages live. With the window as its context, the call is dropped if the
    // window is deleted first.
    if (!FActivated)
        QTimer::singleShot(0, this, [this] {
            if (FFirstEntryPending) {
                // Cleared before the report is prepared, because the preparation handles events
                // and another show in that time must not start it a second time.
                FFirstEntryPending = false;
                ShowFirstEntry();
            }
            FormActivate();
        });
}

void TfrmPreview::changeEvent(QEvent *Event)
{
    QDialog::changeEvent(Event);
    // Until the timer of showEvent has done the first-time part, activations are ignored here.
    // Afterwards each return to the window checks again which templates still exist.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && FActivated)
        FormActivate();
}

void TfrmPreview::FormActivate()
{
    if (!FActivated) {
        // Set first, so that a further activation does not add the default schemes again.
        FActivated = true;
        for (const QString &path : std::as_const(FDefaultSchemes)) {
            if (path.isEmpty())
                continue;
            // Stored with either separator; a path that would leave the library names nothing.
            const QString relative = QString(path).replace(u'\\', u'/');
            // One part equal to ".." is enough to skip the path, even if it would end inside the
            // library: "a/../b.sch" is skipped, while "a..b.sch" is a plain name and passes.
            if (relative.startsWith(u'/') || relative.split(u'/').contains(QStringLiteral("..")))
                continue;
            QStringList lines;
            if (!ReadSchemeFile(SchemeLibraryFolder() + relative, lines))
                continue;
            // AddEntry leaves out what the saved list already holds, so a default scheme only adds
            // its new entries behind it.
            for (const QString &line : lines)
                AddEntry(line);
        }
        for (int i = 0; i < clbPrnList->count(); ++i)
            clbPrnList->item(i)->setCheckState(Qt::Checked);
    }
    // An empty OnCanPrint counts as yes.
    actPrint->setEnabled(!OnCanPrint || OnCanPrint());
    RemoveMissingEntries();
}

// ---- The trees -------------------------------------------------------------------------------

void TfrmPreview::BuildSchemeTree()
{
    // Each check state set on a new node would otherwise call the itemChanged handler while the
    // tree is half built.
    const QSignalBlocker block(tvScheme);
    tvScheme->clear();
    // Set up by hand because NewNode takes an item as its parent, and here the parent is the tree
    // itself.
    auto *root = new QTreeWidgetItem(tvScheme, {QStringLiteral("打印方案库")});
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    root->setData(0, KindRole, nkRoot);
    const QString library = SchemeLibraryFolder();
    for (const QString &folder : SortedSubFolders(library)) {
        QTreeWidgetItem *node = NewNode(root, folder, nkFolder, JoinPath(library, folder));
        AddSchemeNodes(node, JoinPath(library, folder), false);
    }
    // Schemes lying directly in the library come after its folders and hang from the root.
    AddSchemeNodes(root, library, false);
    root->setExpanded(true);
    tvScheme->scrollToTop();
}

void TfrmPreview::BuildTemplateTree()
{
    const QSignalBlocker block(tvTemplet);
    tvTemplet->clear();
    auto *root = new QTreeWidgetItem(tvTemplet, {QStringLiteral("打印模板列表")});
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    root->setData(0, KindRole, nkRoot);
    const QString library = ReportTemplateFolder();
    for (const QString &category : SortedSubFolders(library)) {
        // The category's text is more than a caption: together with the text of the template node
        // it makes up the print entry, see AddCheckedTemplateEntries.
        QTreeWidgetItem *node = NewNode(root, category, nkCategory);
        for (const QString &name : TemplateNames(JoinPath(library, category)))
            NewNode(node, name, nkTemplate);
    }
    tvTemplet->expandAll();
    tvTemplet->scrollToTop();
}

void TfrmPreview::CheckSubtree(QTreeWidgetItem *Node)
{
    SetSubtree(Node, Qt::Checked);
}

void TfrmPreview::UncheckSubtree(QTreeWidgetItem *Node)
{
    SetSubtree(Node, Qt::Unchecked);
}

void TfrmPreview::TreeClick(QTreeWidget *Tree)
{
    QTreeWidgetItem *node = Tree->currentItem();
    if (!node || node->childCount() == 0)
        return;
    // Every click on a parent carries its mark down again, even if the mark did not change, so
    // children that were marked differently fall in line with it.
    const QSignalBlocker block(Tree);
    SetSubtree(node, node->checkState(0));
}

void TfrmPreview::SetAllChecks(bool Checked)
{
    QTreeWidget *tree = ActiveTree();
    // Every node is set by the loop itself; the handler that carries marks downwards would only
    // repeat the work.
    const QSignalBlocker block(tree);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
}

// ---- The print list ------------------------------------------------------------------------------

QStringList TfrmPreview::Entries() const
{
    QStringList entries;
    for (int i = 0; i < clbPrnList->count(); ++i)
        entries.append(clbPrnList->item(i)->text());
    return entries;
}

QStringList TfrmPreview::CheckedEntries() const
{
    QStringList entries;
    for (int i = 0; i < clbPrnList->count(); ++i)
        if (clbPrnList->item(i)->checkState() == Qt::Checked)
            entries.append(clbPrnList->item(i)->text());
    return entries;
}

int TfrmPreview::EntryIndex(const QString &Entry) const
{
    // A negative result means that the entry is not in the list. RemoveEntry accepts such a row
    // and does nothing.
    return IndexOfEntry(Entries(), Entry);
}

// Returns the row of the entry whether it was there before or not, so callers may use the result
// as a row without testing it. An entry already listed keeps its place and its check mark.
int TfrmPreview::AddEntry(const QString &Entry)
{
    const int at = EntryIndex(Entry);
    if (at >= 0)
        return at;
    NewEntryItem(Entry);
    // NewEntryItem makes the item with the list as its parent, which appends it, so the new row is
    // the last one.
    return clbPrnList->count() - 1;
}

QListWidgetItem *TfrmPreview::NewEntryItem(const QString &Entry)
{
    auto *item = new QListWidgetItem(Entry, clbPrnList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    // A name the column cuts shows whole under the mouse.
    item->setToolTip(PlainToolTip(Entry));
    return item;
}

void TfrmPreview::RemoveEntry(int Row)
{
    if (Row < 0 || Row >= clbPrnList->count())
        return;
    // Read before the item is deleted, since the drop-down is searched by this text.
    const QString entry = clbPrnList->item(Row)->text();
    // The list gives up ownership of an item it hands out, so the item is deleted here.
    delete clbPrnList->takeItem(Row);
    // The drop-down holds a copy of the list while the left panel is hidden; removing the entry
    // there too keeps the user from choosing it again.
    const int combo = cbPrnList->findText(entry);
    if (combo >= 0)
        cbPrnList->removeItem(combo);
}

void TfrmPreview::DropMissing(const QString &Entry)
{
    // An entry that is not in the list gives a negative row and nothing is removed; the message is
    // shown all the same.
    RemoveEntry(EntryIndex(Entry));
    ShowInformation(MissingTemplateMessage(Entry));
    ClearPreviewWhenEmpty();
}

void TfrmPreview::RemoveMissingEntries()
{
    // Walked from the end, because each removal moves the rows behind it up by one. Unlike
    // DropMissing this says nothing to the user.
    for (int i = clbPrnList->count() - 1; i >= 0; --i)
        if (!ReportTemplateExists(clbPrnList->item(i)->text()))
            RemoveEntry(i);
    ClearPreviewWhenEmpty();
}

void TfrmPreview::ClearPreviewWhenEmpty()
{
    // As long as the list has entries the pages stay, even if the report on screen was the one
    // removed. With the pages FCurrentEntry goes too, or the same entry added again would count as
    // already shown.
    if (clbPrnList->count() == 0 && Preview->PageCount() > 0) {
        Preview->Clear();
        FCurrentEntry.clear();
    }
}

void TfrmPreview::actAddTplExecute()
{
    if (clbPrnList->count() > 0 && ConfirmYesNo(QStringLiteral("是否要在增加模板之前清空现有打印列表？"), false)) {
        // The drop-down needs no clearing here: this command stands in the left panel, and the
        // drop-down is filled anew whenever that panel is hidden.
        clbPrnList->clear();
        ClearPreviewWhenEmpty();
    }
    if (pgcSelList->currentWidget() == tbsScheme)
        AddCheckedSchemeEntries();
    else
        AddCheckedTemplateEntries();
}

void TfrmPreview::AddCheckedSchemeEntries()
{
    for (QTreeWidgetItemIterator it(tvScheme); *it; ++it) {
        QTreeWidgetItem *node = *it;
        // A line's text is already the full entry, so nothing has to be put together as for
        // templates. The same line checked in two schemes ends up in one row, and the marks in the
        // tree stay.
        if (node->childCount() == 0 && node->checkState(0) == Qt::Checked)
            clbPrnList->item(AddEntry(node->text(0)))->setCheckState(Qt::Checked);
    }
}

void TfrmPreview::AddCheckedTemplateEntries()
{
    for (QTreeWidgetItemIterator it(tvTemplet); *it; ++it) {
        QTreeWidgetItem *node = *it;
        // A template node knows only its own name; the category comes from its parent.
        if (KindOf(node) == nkTemplate && node->checkState(0) == Qt::Checked)
            clbPrnList->item(AddEntry(MakeReportEntry(node->parent()->text(0), node->text(0))))
                ->setCheckState(Qt::Checked);
    }
    // The marks are taken away once the entries are added, so that the next use of the command
    // adds only what is checked from then on.
    const QSignalBlocker block(tvTemplet);
    for (QTreeWidgetItemIterator it(tvTemplet); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
}

void TfrmPreview::tvTempletDblClick(QTreeWidgetItem *Node)
{
    if (KindOf(Node) != nkTemplate)
        return;
    Module().SetCurrentReportName(Node->text(0));
    const QString entry = MakeReportEntry(Node->parent()->text(0), Node->text(0));
    const int row = AddEntry(entry);
    clbPrnList->item(row)->setCheckState(Qt::Checked);
    clbPrnList->setCurrentRow(row);
    // The template can have gone since the tree was built. DropMissing then takes out again the
    // row that was added above.
    if (ShowReportResult(entry) == TGenResult::Missing)
        DropMissing(entry);
}

void TfrmPreview::tvSchemeDblClick(QTreeWidgetItem *Node)
{
    if (KindOf(Node) != nkLine || !QFileInfo(Node->data(0, PathRole).toString()).isFile())
        return;
    const QString entry = Node->text(0);
    // Tested before the entry is added, so a scheme line without a template never enters the list;
    // tvTempletDblClick adds first and removes afterwards.
    if (!ReportTemplateExists(entry)) {
        ShowError(QStringLiteral("模板文件") + entry + QStringLiteral("不存在，未添加成功。"));
        return;
    }
    const int row = AddEntry(entry);
    clbPrnList->item(row)->setCheckState(Qt::Checked);
    clbPrnList->setCurrentRow(row);
    ShowReport(entry);
}

void TfrmPreview::actMove(int Delta)
{
    const int row = clbPrnList->currentRow();
    // Without a current row this starts from -1, which the test below catches together with a move
    // beyond either end.
    const int to = row + Delta;
    if (row < 0 || to < 0 || to >= clbPrnList->count())
        return;
    const QSignalBlocker block(clbPrnList);
    // The target row holds for both directions, because it is used after the item is out. Moving A
    // down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    QListWidgetItem *item = clbPrnList->takeItem(row);
    clbPrnList->insertItem(to, item);
    clbPrnList->setCurrentRow(to);
}

void TfrmPreview::actDelTplExecute()
{
    // Works on the current row, whatever the check marks say; removing by check marks is the task
    // of actClearPrnListExecute.
    const int row = clbPrnList->currentRow();
    if (row < 0)
        return;
    const QString entry = clbPrnList->item(row)->text();
    if (!ConfirmYesNo(QStringLiteral("您确定要将报表\"%1\"从当前打印列表中移除吗？").arg(entry), false))
        return;
    RemoveEntry(row);
    ClearPreviewWhenEmpty();
}

bool TfrmPreview::ConfirmClear(const QString &Question)
{
    return ConfirmYesNo(Question, false);
}

void TfrmPreview::actClearPrnListExecute()
{
    if (clbPrnList->count() == 0)
        return;
    TfrmRadio dialog(this);
    dialog.setWindowTitle(QStringLiteral("删除报表"));
    dialog.SetGroupCaption(QStringLiteral("删除选项"));
    dialog.SetItems({QStringLiteral("清空当前打印列表"), QStringLiteral("删除被选中的报表"), QStringLiteral("删除未被选中的报表")});
    dialog.SetItemIndex(0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // From the end towards the start, so that a removal does not shift rows still to be tested.
    const auto removeWhere = [this](Qt::CheckState State) {
        for (int i = clbPrnList->count() - 1; i >= 0; --i)
            if (clbPrnList->item(i)->checkState() == State)
                RemoveEntry(i);
    };
    // Asked before the confirmation, so that the user is not questioned when no entry would be
    // removed.
    const auto any = [this](Qt::CheckState State) {
        for (int i = 0; i < clbPrnList->count(); ++i)
            if (clbPrnList->item(i)->checkState() == State)
                return true;
        return false;
    };
    switch (dialog.ItemIndex()) {
    case 0:
        if (ConfirmClear(QStringLiteral("是否清空打印列表"))) {
            clbPrnList->clear();
            cbPrnList->clear();
        }
        break;
    case 1:
        if (any(Qt::Checked) && ConfirmClear(QStringLiteral("是否删除选中的报表")))
            removeWhere(Qt::Checked);
        break;
    case 2:
        if (any(Qt::Unchecked) && ConfirmClear(QStringLiteral("是否删除未被选中的报表")))
            removeWhere(Qt::Unchecked);
        break;
    default: break;
    }
    // Does nothing while entries are left, so it may also run after the user said no.
    ClearPreviewWhenEmpty();
}

void TfrmPreview::SetListFontSize(int Points)
{
    // Starts from the present font, so that only the size changes and the family set in
    // CreateLayout stays.
    QFont font = clbPrnList->font();
    font.setPointSize(Points);
    clbPrnList->setFont(font);
}

// ---- The sub-sections -----------------------------------------------------------------------------

void TfrmPreview::FillSubSectionList()
{
    // Setting the check state of a new item would otherwise call chklstSubSectionClickCheck, which
    // writes to the project and prepares the report again.
    const QSignalBlocker block(chklstSubSection);
    chklstSubSection->clear();
    // No project, or a list of another type, gives null here, and the loop leaves the box empty.
    auto *list = FProject ? dynamic_cast<IList *>(FProject->GetSubSectionList()) : nullptr;
    for (int i = 0; list && i < list->Count(); ++i) {
        auto *section = dynamic_cast<TQsSubSection *>(list->GetItem(i));
        if (!section)
            continue;
        auto *item = new QListWidgetItem(section->GetName(), chklstSubSection);
        item->setToolTip(PlainToolTip(section->GetName()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(section->GetIsPrint() ? Qt::Checked : Qt::Unchecked);
    }
    if (chklstSubSection->count() > 0)
        chklstSubSection->setCurrentRow(0);
}

void TfrmPreview::chklstSubSectionClickCheck(QListWidgetItem *Item)
{
    auto *list = FProject ? dynamic_cast<IList *>(FProject->GetSubSectionList()) : nullptr;
    const int row = chklstSubSection->row(Item);
    auto *section = list && row >= 0 && row < list->Count() ? dynamic_cast<TQsSubSection *>(list->GetItem(row)) : nullptr;
    if (!section)
        return;
    // A print filter: the project does not count as changed by it.
    const bool modified = FProject->GetModified();
    section->SetIsPrint(Item->checkState() == Qt::Checked);
    if (FProject->GetModified() != modified)
        FProject->SetModified(modified);
    // The pages on screen no longer match the filter. This matters even when no entry is selected
    // and ShowCurrentEntry does nothing: the next request for the same entry must prepare it anew.
    FCurrentEntry.clear();
    ShowCurrentEntry();
}

// ---- Showing reports --------------------------------------------------------------------------------

TfrmPreview::TGenResult TfrmPreview::Generate(const QString &Entry)
{
    // Events are handled during the preparation, and a click in the list would start another
    // report inside this one. The guard switches the list on again on every way out.
    clbPrnList->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { clbPrnList->setEnabled(true); });
    FStopped = false;
    // The view points at the module's prepared report, which is about to be made anew, so it lets
    // go of it first.
    Preview->Clear();
    TdmPrint &module = Module();
    // Each report is prepared under its own name: the rows of an audit report ("_审核")
    // are built otherwise than those of the plain one.
    module.SetCurrentReportName(Entry);
    if (!module.LoadTemplate(GetReportTemplatePath(Entry))) {
        ShowError(module.LastError());
        // Left set, the name would make the next request for this entry count as already shown.
        FCurrentEntry.clear();
        return TGenResult::Failed;
    }
    bool ok = false;
    // On a window in sight the pages go on screen as they are made, and the user pages
    // through them meanwhile; what would prepare another report waits until this one is in.
    const bool live = isVisible() && !FPrinting;
    std::vector<std::pair<QObject *, bool>> waiting;
    if (live)
        for (QObject *o : std::initializer_list<QObject *>{pnlTplList, cbPrnList, actPrint, actPage, actExport}) {
            auto *widget = qobject_cast<QWidget *>(o);
            auto *action = qobject_cast<QAction *>(o);
            // The state found is recorded, not assumed: actPrint may be off already because of
            // OnCanPrint and must not come back on. Each object in the list is either a widget or
            // an action, so one of the two casts succeeds.
            waiting.emplace_back(o, widget ? widget->isEnabled() : action->isEnabled());
            widget ? widget->setEnabled(false) : action->setEnabled(false);
        }
    // From here until the guard below runs, reject only notes the wish to close in FCloseWanted.
    FPreparing = true;
    FCloseWanted = false;
    {
        // Declared before the preparation object and thus run after its destructor: the datasets
        // have their own handlers back before the controls accept input again.
        const auto done = qScopeGuard([this, &waiting] {
            FPreparing = false;
            for (auto &[o, enabled] : waiting)
                if (auto *widget = qobject_cast<QWidget *>(o))
                    widget->setEnabled(enabled);
                else
                    static_cast<QAction *>(o)->setEnabled(enabled);
        });
        const TQsPreparedReport &all = module.Report.Prepared();
        bool firstShown = false;
        // Runs with two pages or more, so the count handed on is at least 1. The first call gives
        // the view the report, later ones only the new count, and a call without a new page
        // changes nothing: with 5 pages made, 4 are shown until the sixth is begun.
        const auto pages = [this, &all, &firstShown] {
            // The last page is still being made.
            if (Preview->Report() != &all)
                Preview->SetReport(&all, all.PageCount() - 1);
            else if (Preview->PageCount() != all.PageCount() - 1)
                Preview->PagesAdded(all.PageCount() - 1);
            if (!firstShown) {
                firstShown = true;
                // Paints at once; an update would wait until events are handled again.
                Preview->repaint();
                if (OnFirstPageShown)
                    OnFirstPageShown();
            }
        };
        TStoppablePreparation preparation(module.Report, live ? std::function<void()>(pages) : std::function<void()>(),
                                          &FCloseWanted);
        ok = module.PrepareReport();
        // Read here because the preparation object ends with this block, while the result is
        // needed further down.
        FStopped = preparation.Stopped();
    }
    // The page the user went to stays in sight; the figures filled in at the end show now.
    const int pageNo = Preview->PageNo();
    // Setting the report anew lets the view take in the last page, which was held back while it
    // was being made.
    Preview->Clear();
    if (!ok) {
        ShowError(module.LastError());
        FCurrentEntry.clear();
        return TGenResult::Failed;
    }
    Preview->SetReport(&module.Report.Prepared());
    if (pageNo > 1)
        Preview->GoToPage(pageNo);
    // Asked before FStopped, because closing the window stops the preparation too. A wish to close
    // that came too late to stop it still closes the window here.
    if (FCloseWanted) {
        // The user closed the window while the report was prepared.
        FCloseWanted = false;
        FCurrentEntry.clear();
        // The base class is called directly, since the user's wish has already been through the
        // window's own reject. The result Stopped makes a list run in PrintEntry end.
        QDialog::reject();
        return TGenResult::Stopped;
    }
    if (FStopped) {
        // What was prepared stays on screen; the next request prepares it whole.
        FCurrentEntry.clear();
        return TGenResult::Stopped;
    }
    return TGenResult::Shown;
}

void TfrmPreview::reject()
{
    // Closed while a report is being prepared: the preparation stops, and the window closes
    // as soon as it has.
    if (FPreparing) {
        FCloseWanted = true;
        return;
    }
    QDialog::reject();
}

TfrmPreview::TGenResult TfrmPreview::ShowReportResult(const QString &Entry)
{
    // A repeated request for the same entry costs nothing; whoever needs fresh pages clears
    // FCurrentEntry beforehand. The second test keeps an empty entry from matching a cleared
    // FCurrentEntry.
    if (Entry == FCurrentEntry && !Entry.isEmpty())
        return TGenResult::Shown;
    // Set in advance and cleared again by Generate on failure, stop or close, so it stays only for
    // a report that was prepared whole.
    FCurrentEntry = Entry;
    if (!ReportTemplateExists(Entry)) {
        FCurrentEntry.clear();
        return TGenResult::Missing;
    }
    return Generate(Entry);
}

// False says only that the template is missing; a report that failed or was stopped gives true as
// well.
bool TfrmPreview::ShowReport(const QString &Entry)
{
    return ShowReportResult(Entry) != TGenResult::Missing;
}

bool TfrmPreview::ShowSelectedReport()
{
    QListWidgetItem *item = clbPrnList->currentItem();
    if (!item)
        return false;
    const QString entry = item->text();
    // Clearing the name forces a new preparation even for the entry on screen, which is what tells
    // this method from a click in the list.
    FCurrentEntry.clear();
    if (ShowReportResult(entry) == TGenResult::Missing) {
        DropMissing(entry);
        return false;
    }
    return true;
}

void TfrmPreview::clbPrnListClick()
{
    QListWidgetItem *item = clbPrnList->currentItem();
    if (!item)
        return;
    const QString entry = item->text();
    Module().SetCurrentReportName(entry);
    // A click on the entry already on screen ends in ShowReportResult without preparing it again.
    if (ShowReportResult(entry) == TGenResult::Missing)
        DropMissing(entry);
    else
        clbPrnList->setToolTip(PlainToolTip(entry));
}

void TfrmPreview::ShowFirstEntry()
{
    if (clbPrnList->count() == 0)
        return;
    // Selecting the row does not show the report by itself, as only clicks and activation are
    // connected, so it is asked for below.
    clbPrnList->setCurrentRow(0);
    const QString entry = clbPrnList->item(0)->text();
    if (ShowReportResult(entry) == TGenResult::Missing)
        DropMissing(entry);
}

void TfrmPreview::ShowCurrentEntry()
{
    if (clbPrnList->currentItem())
        ShowSelectedReport();
}

void TfrmPreview::cbPrnListChange(int Index)
{
    const QString entry = cbPrnList->itemText(Index);
    if (entry.isEmpty())
        return;
    // Takes the keyboard focus off the drop-down, so that arrow keys pressed next do not choose
    // another report there.
    Preview->setFocus();
    if (ShowReportResult(entry) == TGenResult::Missing) {
        DropMissing(entry);
        return;
    }
    // The hidden list follows the drop-down, because page setup and export go by its current row.
    const int row = EntryIndex(entry);
    if (row >= 0)
        clbPrnList->setCurrentRow(row);
}

void TfrmPreview::ZoomTo(int Percent)
{
    const bool width = Percent == PageWidthZoom;
    QAction *choice = mnuZoom->findChild<QAction *>(width ? QStringLiteral("mnuZoomPageWidth")
                                                          : QStringLiteral("mnuZoom%1").arg(Percent));
    // The click has already moved the mark to the new choice. With nothing to zoom it is moved
    // back, so that the menu agrees with the button's caption.
    if (!clbPrnList->currentItem() || Preview->PageCount() == 0) {
        // Nothing on screen: the mark stays where it was.
        if (choice && choice != FZoomChoice)
            choice->setChecked(false);
        if (FZoomChoice)
            FZoomChoice->setChecked(true);
        return;
    }
    if (width)
        Preview->SetZoomMode(TQsZoomMode::PageWidth);
    else
        Preview->SetZoom(Percent / 100.0);
    // Stored after the zoom was set, since ZoomChanged may have run in between and changed the
    // member.
    FZoomChoice = choice;
    // Choosing the marked entry once more takes its mark away in a group that allows none, so it
    // is set again here.
    if (choice)
        choice->setChecked(true);
    actZoom->setText(width ? QStringLiteral("页宽(&W)") : QStringLiteral("%1%").arg(Percent));
    actZoom->setIconText(actZoom->text());
}

void TfrmPreview::actPageExecute()
{
    if (!clbPrnList->currentItem() || FCurrentEntry.isEmpty()) {
        ShowWarning(QStringLiteral("请先选中要预览的报表"));
        return;
    }
    TdmPrint &module = Module();
    // A copy is edited, so that a cancelled dialog leaves the loaded template as it was.
    TQsPageSetup page = module.Report.Template().Page;
    if (!EditReportPageSetup(page, this))
        return;
    // The report on screen is prepared again on the new paper; the template file stays.
    const int pageNo = Preview->PageNo();
    // Changes just the template in memory; the new paper lasts until Generate loads a template
    // again.
    module.Report.Template().Page = page;
    Preview->Clear();
    {
        // Without a page callback the view stays empty until the end, and the user stops the run
        // with the progress window's button.
        TStoppablePreparation preparation(module.Report);
        const bool prepared = module.PrepareReport();
        FStopped = preparation.Stopped();
        if (!prepared) {
            ShowError(module.LastError());
            FCurrentEntry.clear();
            return;
        }
    }
    // What a stop left stays on screen on the new paper; it is not the entry's report, so
    // the next request prepares that whole.
    if (FStopped)
        FCurrentEntry.clear();
    Preview->SetReport(&module.Report.Prepared());
    // The new paper can give fewer pages: from page 9 of a report that now has 7, the view goes to
    // page 7.
    Preview->GoToPage(std::min(pageNo, Preview->PageCount()));
}

void TfrmPreview::actShowTplListExecute(bool Show)
{
    if (Show) {
        pnlTplList->show();
        cbPrnList->hide();
        // Looked up by its text, since entries may have been added or removed since the drop-down
        // was filled. An entry that is no longer listed leaves the current row alone.
        const int row = EntryIndex(cbPrnList->currentText());
        if (row >= 0)
            clbPrnList->setCurrentRow(row);
    } else {
        pnlTplList->hide();
        cbPrnList->clear();
        cbPrnList->addItems(Entries());
        // The box has just been filled from the list, so its indexes equal the rows. Without a
        // current row the -1 leaves the box with no choice.
        cbPrnList->setCurrentIndex(clbPrnList->currentRow());
        cbPrnList->show();
    }
}

void TfrmPreview::wheelEvent(QWheelEvent *Event)
{
    // The wheel anywhere over the window scrolls the pages.
    QWheelEvent forwarded(Preview->viewport()->mapFromGlobal(Event->globalPosition()), Event->globalPosition(),
                          Event->pixelDelta(), Event->angleDelta(), Event->buttons(), Qt::NoModifier, Event->phase(),
                          Event->inverted());
    // The copy carries the position in the viewport's own coordinates and no modifier keys, so the
    // wheel with Ctrl beside the pages scrolls and does not zoom.
    QApplication::sendEvent(Preview->viewport(), &forwarded);
    Event->accept();
}

// ---- Printing ------------------------------------------------------------------------------------

bool TfrmPreview::RunPrintDialog()
{
    QPrinter &printer = Printer();
    // OnPrintDialog fills this only for an existing PDF file whose replacement the user has
    // confirmed; a name from an earlier run must not count for this one.
    FConfirmedFile.clear();
    if (!OnPrintDialog || !OnPrintDialog(printer, this))
        return false;
    // Empty for a real printer, which is how TakeOutputFile knows that no file name has to be
    // chosen.
    FRunOutputFile = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    // The first job takes the plain name, so numbering begins at 2. The counter runs on through
    // the whole run.
    FNextNumber = 2;
    return true;
}

bool TfrmPreview::TakeOutputFile(bool FirstJob)
{
    if (FRunOutputFile.isEmpty())
        return true;
    // Three reports printed to "a.pdf" where "a(2).pdf" exists already: the first job takes
    // "a.pdf", the second finds number 2 in use and takes "a(3).pdf", the third "a(4).pdf".
    QString target = FRunOutputFile;
    if (FirstJob) {
        // The file the user named: replaced only when the user says so.
        if (QFileInfo::exists(target) && !SameFilePath(target, FConfirmedFile)
            && !ConfirmYesNo(QStringLiteral("文件已存在，要覆盖吗？"), false))
            return false;
    } else {
        // The numbered files beside it: one that exists is kept, the next free number taken.
        do
            target = NumberedOutputFile(FRunOutputFile, FNextNumber++);
        while (QFileInfo::exists(target));
    }
    // Set for each job, or every report of a run would go to the same file.
    Printer().setOutputFileName(target);
    return true;
}

bool TfrmPreview::PrintPages()
{
    // Prints whatever the module has prepared at this moment, so the caller must have made sure
    // that it is the wanted report.
    const TQsPreparedReport &pages = Module().Report.Prepared();
    bool ok = false;
    QString error; // a PDF file's, which says more than the printer's message
    // An exception from the renderer counts as a failed print. If it left no text in error, the
    // general message is shown.
    try {
        TProgressScope progress(QStringLiteral("正在打印报表，请稍候...."));
        ok = TQsReportRenderer(pages).Print(Printer(), {}, &error);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok)
        ShowInformation(error.isEmpty() ? QStringLiteral("打印失败，请检查打印机设置！") : error);
    return ok;
}

void TfrmPreview::actPrintExecute()
{
    if (OnCanPrint && !OnCanPrint()) {
        ShowWarning(QStringLiteral("没有安装打印机，无法打印！"));
        return;
    }
    if (clbPrnList->count() == 0) {
        ShowWarning(QStringLiteral("当前打印列表为空，无法打印！"));
        return;
    }
    TfrmRadio dialog(this);
    dialog.setObjectName(QStringLiteral("frmPrintChoice"));
    dialog.setWindowTitle(QStringLiteral("打印报表"));
    dialog.SetGroupCaption(QStringLiteral("打印选项"));
    dialog.SetItems({QStringLiteral("打印当前预览的报表"), QStringLiteral("打印当前选中的报表"), QStringLiteral("打印列表中所有报表")});
    dialog.SetItemIndex(0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int choice = dialog.ItemIndex();
    if (choice == 0) {
        // A report that failed or was cut short leaves FCurrentEntry empty and is refused here,
        // even if some of its pages are on screen.
        if (FCurrentEntry.isEmpty() || Preview->PageCount() == 0) {
            ShowWarning(QStringLiteral("请先选中要预览的报表"));
            return;
        }
        // The report on screen is printed under the options the user chooses now, never
        // under those a list run left behind.
        if (RunPrintDialog() && TakeOutputFile(true))
            PrintPages();
        return;
    }
    FRunOutputFile.clear();
    // Stays true until a job is about to be printed. The print dialog therefore comes once, for
    // the first entry that really has a report, even if entries before it were missing.
    bool first = true;
    const bool checkedOnly = choice == 1;
    // The list may lose entries on the way (missing templates): walk it by position.
    int row = 0;
    while (row < clbPrnList->count()) {
        QListWidgetItem *item = clbPrnList->item(row);
        if (checkedOnly && item->checkState() != Qt::Checked) {
            ++row;
            continue;
        }
        const QString entry = item->text();
        // PrintEntry may drop the entry it was given, and the next one then moves up into its row.
        // With A, B, C and B missing, the count falls from 3 to 2 at row 1, and C is now found at
        // row 1, so the row stays.
        const int before = clbPrnList->count();
        // False ends the whole run: the user cancelled or stopped, refused to overwrite a file, or
        // the report or its printing failed.
        if (!PrintEntry(entry, first))
            break;
        if (clbPrnList->count() == before)
            ++row;
    }
}

bool TfrmPreview::PrintEntry(const QString &Entry, bool &First)
{
    // Makes Generate prepare without showing pages live, even in a visible window. The guard takes
    // the flag back on every way out.
    FPrinting = true;
    const auto printed = qScopeGuard([this] { FPrinting = false; });
    const TGenResult shown = ShowReportResult(Entry);
    if (shown == TGenResult::Missing) {
        DropMissing(Entry);
        // A missing template does not end the run. First is left as it was, so the dialog is still
        // to come if nothing was printed yet.
        return true;
    }
    if (shown == TGenResult::Stopped && isVisible()) {
        // The part of a report that was made is no report: the window shows again the one
        // its list selects, prepared whole, so that nothing prints or exports that part
        // under the selected entry's name.
        FPrinting = false;
        // With FPrinting off again, this report is shown live like one chosen by hand.
        ShowSelectedReport();
    }
    if (shown != TGenResult::Shown)
        return false;
    const int row = EntryIndex(Entry);
    if (row >= 0) {
        // The list shows which entry is being printed, without its signals reaching any handler.
        const QSignalBlocker block(clbPrnList);
        clbPrnList->setCurrentRow(row);
    }
    // Asked only after the first report is prepared, so a list of nothing but missing templates
    // never brings up the print dialog.
    if (First && !RunPrintDialog())
        return false;
    if (!TakeOutputFile(First))
        return false;
    // The pause between jobs lets the printer's queue take each job whole.
    if (PrintPauseMs > 0) {
        QEventLoop wait;
        QTimer::singleShot(PrintPauseMs, &wait, &QEventLoop::quit);
        // Input is off for the whole program while the local loop waits, yet windows still
        // repaint. The two calls must stay paired around the wait, or the program would no longer
        // take input.
        EnableAppInput(false);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        EnableAppInput(true);
    }
    First = false;
    return PrintPages();
}

// ---- Saving the list as a scheme --------------------------------------------------------------------

void TfrmPreview::actSavePrnListExecute()
{
    if (clbPrnList->count() == 0)
        return;
    TfrmSaveScheme dialog(this);
    QStringList folders;
    ListSubFolders(folders, SchemeLibraryFolder(), false);
    dialog.SetFolders(folders);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString folder = dialog.FolderName();
    const QString name = dialog.SchemeName();
    // Both names become parts of a path; one that does not fit ends the command without a message.
    if (!IsSafeNameForPath(folder) || !IsSafeNameForPath(name))
        return;
    const QString file = JoinPath(JoinPath(SchemeLibraryFolder(), folder), name + QsPrintConst::SchemeExt);
    if (QFileInfo::exists(file) &&
        !ConfirmYesNo(QStringLiteral("打印方案库: 文件夹%1中已包含一个名为\"%2\"的方案，是否覆盖?").arg(folder, name), false))
        return;
    QString error;
    // All entries are written, checked or not, in the order of the list.
    if (!WriteSchemeFile(file, Entries(), &error)) {
        ShowError(QStringLiteral("打印方案保存失败：%1").arg(error));
        return;
    }
    // Reads the library again, so that the new scheme stands in the tree whatever the user answers
    // below.
    BuildSchemeTree();
    if (!ConfirmYesNo(QStringLiteral("是否将这个打印方案设置为默认打印方案？"), false))
        return;
    if (FProject) {
        // Stored relative to the library and with a backslash: folder "A" and name "B" give
        // "A\B.sch". LoadProject reads it back, and FormActivate turns the separator round before
        // it opens the file.
        FProject->SetPropValue(QStringLiteral("PrintScheme"), QString(folder + u'\\' + name + QsPrintConst::SchemeExt));
        FProject->SetModified(true);
    }
    ShowInformation(QStringLiteral("已保存默认打印方案！"));
}

// ---- The report export ------------------------------------------------------------------------------

QList<TExportListEntry> TfrmPreview::ExportEntries() const
{
    // An entry's place in the result equals its row in the list, so the current row can be handed
    // to the wizard beside it.
    QList<TExportListEntry> entries;
    for (int i = 0; i < clbPrnList->count(); ++i)
        entries.append({clbPrnList->item(i)->text(), clbPrnList->item(i)->checkState() == Qt::Checked});
    return entries;
}

void TfrmPreview::PrepareExporter()
{
    if (!FExporter)
        FExporter = std::make_unique<TReportExporter>();
    // Set again before each export, because the exporter is kept and the project may have been
    // replaced since the last one.
    FExporter->Project = FProject;
    FExporter->View = FAllView.get();
    FExporter->SavePreparedReport = [this](const QString &File, QString *Error) {
        // SaveToFile needs a string to write to, while the caller may pass null for Error.
        QString reason;
        const bool saved = Module().Report.Prepared().SaveToFile(File, reason);
        if (Error)
            *Error = reason;
        return saved;
    };
    // Lets the exporter bring up another entry by its row; the report is prepared anew each time,
    // and the module then holds that entry's pages.
    FExporter->SelectEntry = [this](int Index) {
        clbPrnList->setCurrentRow(Index);
        ShowSelectedReport();
    };
    FExporter->CurrentReportName = [this] { return Module().CurrentReportName(); };
}

// "导出报表": the wizard chooses the kind, the reports, the folder and the name.
void TfrmPreview::ExportReports()
{
    if (!FProject)
        return;
    if (clbPrnList->currentRow() < 0) {
        ShowWarning(QStringLiteral("导出报表前，请先选中一张报表。"));
        return;
    }
    const QList<TExportListEntry> entries = ExportEntries();
    TfrmExportRpt wizard(this);
    wizard.Init(entries, clbPrnList->currentRow(), FProject->GetName());
    // ExportWizard, when set, answers in place of the dialog, and a false from it counts as a
    // cancel.
    if (ExportWizard ? !ExportWizard(wizard) : wizard.exec() != QDialog::Accepted)
        return;
    // The report on screen is written only as the list selects it and prepared whole: one
    // that a stop cut short, or another entry's that a print run left, is prepared again.
    if (wizard.KindCode() == 5 || wizard.Option() == ExportShown) {
        if (!clbPrnList->currentItem())
            return;
        const QString entry = clbPrnList->currentItem()->text();
        // ShowSelectedReport also returns true for a report that failed or was stopped. Only
        // FCurrentEntry tells whether the entry is there whole, so it is compared once more
        // afterwards.
        if (FCurrentEntry != entry && (!ShowSelectedReport() || FCurrentEntry != entry))
            return;
    }
    PrepareExporter();
    if (wizard.KindCode() == 5) {
        FExporter->ExportReportFile(wizard.Folder(), wizard.FileName(), wizard.Extension(), wizard.AutoOverwrite());
    } else {
        // Preparing reports handles events, so the action is off to keep a second export from
        // starting inside the first.
        actExport->setEnabled(false);
        FExporter->ExportExcelByTemplates(entries, wizard.Option(), wizard.Folder(), wizard.FileName(),
                                          wizard.AutoOverwrite(), wizard.GetExcelOptions());
        ShowSelectedReport();
        actExport->setEnabled(true);
    }
    // Sets the module's report name to the selected entry again. If that report is on screen
    // whole, it is not prepared a second time.
    clbPrnListClick();
}
