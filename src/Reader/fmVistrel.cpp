#include "fmVistrel.h"

#include "fmAbout.h"
#include "unDesktopFiles.h"
#include "unInstallFontSubstitutes.h"
#include "unMessageService.h"
#include "unQsReportPreview.h"
#include "unQsMessageBox.h"
#include "unQsReport.h"
#include "unQsReportRenderer.h"
#include "unVrCommonInfo.h"
#include "unVrRules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <utility>

namespace {

const QString kPageWidth = QStringLiteral("占满屏幕");
const QString kWholePage = QStringLiteral("展示整页");
// Pages read before the window shows the file, then per slice of the event loop, and the
// time one slice may take, so the window keeps answering while a long file comes in.
constexpr int kFirstPages = 2;
constexpr int kSlicePages = 4;
constexpr int kSliceMs = 20;
// How long the read waits for the first page to be painted before it goes on all the same
// (a window that is shown but not painted: minimized, on another desktop).
constexpr int kFirstPaintWaitMs = 100;

} // namespace

// The icons live in the library's resources, which a static library must bring in.
static void InitReaderResources()
{
    Q_INIT_RESOURCE(vistrelicons);
}

// The first image a process reads, whatever its format, loads every image format plugin
// there is (Qt asks each of them whether it reads the format before its own readers), and
// the tool bar reads one as it is made (its extension button's icon). A thread of the pool
// loads them while the window is made, so that on a machine of more than one processor
// the tool bar finds them loaded; on one processor it costs what it cost.
static void LoadImagePluginsAside()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
}

TfrmVistrel::TfrmVistrel(const QStringList &Arguments, QWidget *Parent) : QMainWindow(Parent), FArguments(Arguments)
{
    LoadImagePluginsAside();
    setWindowTitle(VrInfo::Title.toString() + QLatin1Char(' ') + VrInfo::Version.toString());
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    FPreview = new TQsReportPreview;
    FPreview->setObjectName(QStringLiteral("Preview"));
    FThumbnails = FPreview->CreateThumbnails(nullptr);
    FThumbnails->setObjectName(QStringLiteral("Thumbnails"));
    FThumbnails->hide();
    auto *splitter = new QSplitter;
    splitter->addWidget(FThumbnails);
    splitter->addWidget(FPreview);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);

    FStatus = new QLabel;
    FStatus->setObjectName(QStringLiteral("StatusPanel"));
    FStatus->setMinimumWidth(200);
    statusBar()->addWidget(FStatus);

    FReadTimer = new QTimer(this);
    FReadTimer->setSingleShot(true);
    FReadTimer->setInterval(0);
    connect(FReadTimer, &QTimer::timeout, this, &TfrmVistrel::ReadMorePages);

    OnPrintDialog = [this](QPrinter &Printer) { return AskPrintSetup(FReport, Printer, this); };

    InitReaderResources();
    BuildActions();
    BuildToolBar();
    qApp->installEventFilter(this);
    connect(FPreview, &TQsReportPreview::PageChanged, this, &TfrmVistrel::PreviewPageChanged);
    PreviewPageChanged();
}

TfrmVistrel::~TfrmVistrel()
{
    // A window closed before its first paint registers the file type all the same: the
    // start registers it every time. A registration under way ends first.
    if (FStarted && !FStartFinished)
        RegisterFileType(false);
    if (FRegistration.valid())
        FRegistration.wait();
    FPreview->Clear();
}

QAction *TfrmVistrel::MakeAction(const QString &Name, const QString &Caption, const QKeySequence &Key)
{
    auto *action = new QAction(Caption, this);
    action->setObjectName(Name);
    if (!Key.isEmpty())
        action->setShortcut(Key);
    action->setToolTip(Caption);
    action->setStatusTip(Caption);
    addAction(action);
    FActions.insert(Name, action);
    return action;
}

QAction *TfrmVistrel::Action(const QString &Name) const
{
    return FActions.value(Name);
}

void TfrmVistrel::BuildActions()
{
    connect(MakeAction("actPrint", "打印", QKeySequence(Qt::CTRL | Qt::Key_P)), &QAction::triggered, this,
            &TfrmVistrel::Print);
    connect(MakeAction("actOpen", "打开", QKeySequence(Qt::CTRL | Qt::Key_O)), &QAction::triggered, this,
            &TfrmVistrel::Open);
    QAction *save = MakeAction("actSave", "保存", QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setVisible(false);
    connect(save, &QAction::triggered, this, &TfrmVistrel::PageSetup);
    connect(MakeAction("actFind", "查找", QKeySequence(Qt::CTRL | Qt::Key_F)), &QAction::triggered, this,
            &TfrmVistrel::ShowFind);
    connect(MakeAction("actFindNext", "查找下一个", QKeySequence(Qt::Key_F3)), &QAction::triggered, this,
            &TfrmVistrel::FindNext);
    // The numeric pad's + and - are read as keys (eventFilter): a shortcut with the keypad
    // modifier is never matched from the keys X11 sends.
    connect(MakeAction("actZoomIn", "放大", QKeySequence()), &QAction::triggered, this, [this] { ZoomBy(VrZoomStep); });
    connect(MakeAction("actZoomOut", "缩小", QKeySequence()), &QAction::triggered, this,
            [this] { ZoomBy(-VrZoomStep); });
    QAction *thumbs = MakeAction("actThumbnail", "缩略图", QKeySequence());
    thumbs->setCheckable(true);
    connect(thumbs, &QAction::triggered, this, &TfrmVistrel::ToggleThumbnails);
    connect(MakeAction("actPageSetup", "页面设置", QKeySequence()), &QAction::triggered, this, &TfrmVistrel::PageSetup);
    connect(MakeAction("actFirstPage", "第一页", QKeySequence(Qt::Key_Home)), &QAction::triggered, this,
            [this] { FPreview->First(); });
    connect(MakeAction("actPrior", "上一页", QKeySequence(Qt::Key_PageUp)), &QAction::triggered, this,
            [this] { FPreview->Prior(); });
    connect(MakeAction("actNext", "下一页", QKeySequence(Qt::Key_PageDown)), &QAction::triggered, this,
            [this] { FPreview->Next(); });
    connect(MakeAction("actLastPage", "最后一页", QKeySequence(Qt::Key_End)), &QAction::triggered, this, [this] {
        if (ReadAhead(std::numeric_limits<int>::max()))
            FPreview->Last();
    });
    connect(MakeAction("actAbout", "关于", QKeySequence()), &QAction::triggered, this, &TfrmVistrel::ShowAbout);
    connect(MakeAction("actExit", "退出", QKeySequence(Qt::Key_Escape)), &QAction::triggered, this, &QWidget::close);
    Action("actZoomIn")->setToolTip(QStringLiteral("放大 (小键盘 +)"));
    Action("actZoomOut")->setToolTip(QStringLiteral("缩小 (小键盘 -)"));
    // Until the icons come (LoadIcons), an empty one of the tool bar's size holds each
    // button's place, so that the tool bar keeps its height when they come.
    const int side = style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, this);
    QPixmap empty(side, side);
    empty.fill(Qt::transparent);
    const QIcon placeholder(empty);
    for (QAction *action : std::as_const(FActions))
        action->setIcon(placeholder);
}

void TfrmVistrel::LoadIcons()
{
    // Icons of our own: each says what its command does, whatever icon theme is there.
    for (const auto &[name, icon] : {std::pair{"actPrint", "print"}, {"actOpen", "open"}, {"actFind", "find"},
                                     {"actFindNext", "findnext"}, {"actZoomIn", "zoomin"}, {"actZoomOut", "zoomout"}})
        Action(name)->setIcon(QIcon(QStringLiteral(":/reader/%1.svg").arg(QLatin1String(icon))));
    QStyle *st = style();
    for (const auto &[name, icon] : {std::pair{"actThumbnail", QStyle::SP_FileDialogContentsView},
                                     {"actPageSetup", QStyle::SP_FileDialogDetailedView},
                                     {"actFirstPage", QStyle::SP_MediaSkipBackward},
                                     {"actPrior", QStyle::SP_MediaSeekBackward},
                                     {"actNext", QStyle::SP_MediaSeekForward},
                                     {"actLastPage", QStyle::SP_MediaSkipForward},
                                     {"actAbout", QStyle::SP_MessageBoxInformation},
                                     {"actExit", QStyle::SP_DialogCloseButton}})
        Action(name)->setIcon(st->standardIcon(icon));
}

void TfrmVistrel::BuildToolBar()
{
    auto *bar = addToolBar(QStringLiteral("ToolBarTop"));
    bar->setObjectName(QStringLiteral("ToolBarTop"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addAction(Action("actPrint"));
    bar->addAction(Action("actOpen"));
    bar->addAction(Action("actSave"));
    bar->addAction(Action("actFind"));
    bar->addAction(Action("actFindNext"));
    bar->addSeparator();
    bar->addAction(Action("actZoomIn"));
    FZoomBox = new QComboBox;
    FZoomBox->setObjectName(QStringLiteral("cbbZoom"));
    FZoomBox->setEditable(true);
    FZoomBox->setInsertPolicy(QComboBox::NoInsert);
    // What is typed stays as typed: "20" is 20 %, never completed to "200%".
    FZoomBox->setCompleter(nullptr);
    FZoomBox->addItems({"25%", "50%", "75%", "100%", "150%", "200%", kPageWidth, kWholePage});
    FZoomBox->setMinimumWidth(90);
    FZoomBox->setToolTip(QStringLiteral("缩放比例"));
    FZoomBox->lineEdit()->installEventFilter(this);
    connect(FZoomBox, &QComboBox::activated, this, &TfrmVistrel::ZoomBoxChosen);
    // A zoom that changes by itself (a fitted one the window's size changes, the wheel over
    // the pages) shows in the box, unless the box names the fit or is being typed into.
    connect(FPreview, &TQsReportPreview::ZoomChanged, this, [this] {
        const QString text = FZoomBox->currentText();
        if (!FZoomBox->hasFocus() && text != kPageWidth && text != kWholePage)
            FZoomBox->setEditText(ZoomText());
    });
    connect(FZoomBox->lineEdit(), &QLineEdit::returnPressed, this, &TfrmVistrel::ZoomBoxEntered);
    bar->addWidget(FZoomBox);
    bar->addAction(Action("actZoomOut"));
    bar->addAction(Action("actThumbnail"));
    bar->addAction(Action("actPageSetup"));
    bar->addSeparator();
    bar->addAction(Action("actFirstPage"));
    bar->addAction(Action("actPrior"));
    FPageBox = new QLineEdit;
    FPageBox->setObjectName(QStringLiteral("edtPage"));
    FPageBox->setFixedWidth(48);
    FPageBox->setAlignment(Qt::AlignCenter);
    FPageBox->setToolTip(QStringLiteral("页码"));
    connect(FPageBox, &QLineEdit::returnPressed, this, &TfrmVistrel::PageBoxEntered);
    bar->addWidget(FPageBox);
    bar->addAction(Action("actNext"));
    bar->addAction(Action("actLastPage"));
    bar->addSeparator();
    bar->addAction(Action("actAbout"));
    bar->addAction(Action("actExit"));
}

// ---- Opening ---------------------------------------------------------------------------

bool TfrmVistrel::OpenReportFile(const QString &Path)
{
    if (!VrExtensionAccepted(Path)) {
        ShowWarning(QStringLiteral("本软件只能打开后缀名为.vpx的文件！"));
        return false;
    }
    if (!QFileInfo(Path).isFile()) {
        ShowInformation(QStringLiteral("该文件不存在!"));
        return false;
    }
    FReadTimer->stop();
    FPreview->Clear();
    FLoader = std::make_unique<TQsVpxLoader>();
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = FLoader->Open(Path, FReport, error) && FLoader->ReadPages(kFirstPages, error);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        LoadFailed(error);
        return false;
    }
    setWindowTitle(VrInfo::Title.toString() + QLatin1Char(' ') + VrInfo::Version.toString() + QStringLiteral(" - ")
                   + QFileInfo(Path).fileName());
    FPreview->SetReport(&FReport);
    // The first page is painted before the rest of the file is read: the window's first
    // paint and a slice of the read would otherwise come in one stretch.
    FAwaitingPaint = false;
    if (FLoader->Done()) {
        FLoader.reset();
    } else if (isVisible()) {
        FAwaitingPaint = true;
        FReadTimer->start(kFirstPaintWaitMs);
    } else {
        FReadTimer->start(0);
    }
    FZoomBox->setEditText(ZoomText());
    UpdateControls();
    return true;
}

bool TfrmVistrel::ReadSlice()
{
    if (!FLoader)
        return true;
    QElapsedTimer clock;
    clock.start();
    QString error;
    while (!FLoader->Done() && clock.elapsed() < kSliceMs)
        if (!FLoader->ReadPages(kSlicePages, error)) {
            LoadFailed(error);
            return false;
        }
    FPreview->PagesAdded();
    if (FLoader->Done())
        FLoader.reset();
    UpdateControls();
    emit PagesRead(FReport.PageCount());
    return true;
}

void TfrmVistrel::ReadMorePages()
{
    FAwaitingPaint = false;
    if (ReadSlice() && FLoader && !FInSlices)
        FReadTimer->start(0);
}

// The progress window of a long piece of work done in slices: it shows when the work
// needs a second slice, window-modal, so that the window paints and the progress window
// answers while no command of the window starts in the middle.
class TSliceProgress
{
public:
    TSliceProgress(QWidget *Owner, const QString &Name, const QString &Label) : FOwner(Owner), FName(Name), FLabel(Label)
    {
    }

    // Between two slices: the progress window shows Permille (how far the work is), the
    // window answers, and the answer is whether to go on (false once cancelled).
    bool Next(int Permille)
    {
        if (!FProgress) {
            FProgress = std::make_unique<QProgressDialog>(FLabel, QStringLiteral("取消"), 0, 1000, FOwner);
            FProgress->setObjectName(FName);
            FProgress->setWindowTitle(VrInfo::Title.toString());
            FProgress->setWindowModality(Qt::WindowModal);
            FProgress->setAutoReset(false);
            FProgress->setAutoClose(false);
            FProgress->setMinimumDuration(0);
            // Esc and the window's close button cancel, as its button does.
            QObject::connect(FProgress.get(), &QDialog::rejected, FProgress.get(), &QProgressDialog::cancel);
            FProgress->setValue(std::clamp(Permille, 0, 999));
            FProgress->show();
        } else {
            FProgress->setValue(std::clamp(Permille, 0, 999));
        }
        QApplication::processEvents();
        return !FProgress->wasCanceled();
    }

private:
    QWidget *FOwner;
    QString FName;
    QString FLabel;
    std::unique_ptr<QProgressDialog> FProgress;
};

bool TfrmVistrel::RunInSlices(const QString &Label, const std::function<bool()> &Step,
                              const std::function<int()> &Permille)
{
    if (FInSlices)
        return false;
    FInSlices = true;
    FReadTimer->stop();
    bool done = Step();
    {
        TSliceProgress progress(this, QStringLiteral("ReadProgress"), Label);
        while (!done && progress.Next(Permille()))
            done = Step();
    }
    EndSlices();
    return done;
}

void TfrmVistrel::EndSlices()
{
    FInSlices = false;
    // The window takes the keys again, where the desktop does not give them back itself.
    if (isVisible())
        activateWindow();
    if (FLoader)
        FReadTimer->start(0);
}

bool TfrmVistrel::ReadAhead(int Pages)
{
    if (!FLoader || FReport.PageCount() >= Pages)
        return true;
    const bool done = RunInSlices(
        QStringLiteral("正在读取报表文件，请稍候……"),
        [this, Pages] { return !ReadSlice() || !FLoader || FReport.PageCount() >= Pages; },
        [this] {
            return FLoader && FLoader->PayloadBytes() > 0
                       ? int(FLoader->InflatedBytes() * 1000 / FLoader->PayloadBytes())
                       : 1000;
        });
    return done && FReport.PageCount() > 0;
}

bool TfrmVistrel::Loading() const
{
    return FLoader != nullptr;
}

void TfrmVistrel::FinishLoading()
{
    if (!FLoader)
        return;
    FReadTimer->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = FLoader->ReadPages(std::numeric_limits<int>::max(), error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        LoadFailed(error);
        return;
    }
    FLoader.reset();
    FPreview->PagesAdded();
    UpdateControls();
}

void TfrmVistrel::LoadFailed(const QString &Error)
{
    // A damaged file leaves nothing of itself on screen.
    FReadTimer->stop();
    FLoader.reset();
    FPreview->Clear();
    FReport.Clear();
    setWindowTitle(VrInfo::Title.toString() + QLatin1Char(' ') + VrInfo::Version.toString());
    UpdateControls();
    PreviewPageChanged();
    ShowError(Error);
}

void TfrmVistrel::OpenCommandLineFile()
{
    const QString path = VrCommandLineFile(FArguments);
    if (!path.isEmpty() && QFileInfo(path).isFile())
        OpenReportFile(path);
}

void TfrmVistrel::StartUp()
{
    OpenCommandLineFile();
    FStartOpened = true;
    // What a window that has not painted its page yet waits for (a minimized one, one on
    // another desktop) comes all the same.
    QTimer::singleShot(kFirstPaintWaitMs, this, &TfrmVistrel::AfterFirstPaint);
}

void TfrmVistrel::RegisterFileType(bool Aside)
{
    const QString program = QCoreApplication::applicationFilePath();
    const auto write = [program] {
        RegisterFileTypes({QStringLiteral("vistrel"), VrInfo::Title.toString(), program},
                          {{VrInfo::Extension.toString(), VrInfo::FileTypeKey.toString(),
                            VrInfo::FileTypeDescription.toString()}});
    };
    if (!Aside) {
        write();
        return;
    }
    // The desktop's files are written through to the disk when they change (the first start,
    // a program moved), which may take a while on a busy disk: a thread of the pool writes
    // them, and the window answers meanwhile.
    auto task = std::make_shared<std::packaged_task<void()>>(write);
    FRegistration = task->get_future();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
}

void TfrmVistrel::AfterFirstPaint()
{
    if (!FStartOpened || FStartFinished)
        return;
    FStartFinished = true;
    LoadIcons();
    RegisterFileType(true);
}

void TfrmVistrel::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    if (!FStarted) {
        FStarted = true;
        // After the first paint, as the window's own message did.
        QTimer::singleShot(0, this, &TfrmVistrel::StartUp);
    }
}

void TfrmVistrel::Open()
{
    QFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("启衡算量成果文件(*.vpx)"));
    dialog.setDefaultSuffix(QStringLiteral("vpx"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenReportFile(dialog.selectedFiles().constFirst());
}

// ---- Texts and controls ------------------------------------------------------------------

QString TfrmVistrel::ZoomText() const
{
    return VrZoomText(FPreview->Zoom());
}

QString TfrmVistrel::PageNoText() const
{
    return QString::number(FPreview->PageNo());
}

QString TfrmVistrel::PageCountText() const
{
    return QString::number(FPreview->PageCount());
}

QString TfrmVistrel::PageBoxText() const
{
    return VrPageBoxText(FPreview->PageNo(), FPreview->PageCount());
}

QString TfrmVistrel::StatusText() const
{
    return VrStatusText(FPreview->PageNo(), FPreview->PageCount());
}

void TfrmVistrel::UpdateControls()
{
    const bool pages = FPreview->PageCount() > 0;
    FPreview->setEnabled(pages);
    for (const char *name : {"actPrint", "actSave", "actFind", "actFindNext", "actZoomIn", "actZoomOut", "actThumbnail",
                             "actPageSetup"})
        Action(name)->setEnabled(pages);
    FZoomBox->setEnabled(pages);
    FPageBox->setEnabled(pages);
    const int page = FPreview->PageNo();
    // The last page is known once the whole file is read.
    const bool atEnd = page >= FPreview->PageCount() && !Loading();
    Action("actFirstPage")->setEnabled(pages && page > 1);
    Action("actPrior")->setEnabled(pages && page > 1);
    Action("actNext")->setEnabled(pages && !atEnd);
    Action("actLastPage")->setEnabled(pages && !atEnd);
    Action("actSave")->setVisible(false);
}

void TfrmVistrel::PreviewPageChanged()
{
    if (!FPageBox->hasFocus())
        FPageBox->setText(PageBoxText());
    FStatus->setText(StatusText());
    UpdateControls();
}

// ---- Zoom --------------------------------------------------------------------------------

void TfrmVistrel::ZoomBy(double Delta)
{
    if (!FPreview->PageCount())
        return;
    const TVrZoomAnswer answer = VrStepZoom(FPreview->Zoom(), Delta);
    if (!answer.Message.isEmpty())
        ShowInformation(answer.Message);
    FPreview->SetZoom(answer.Zoom);
    FZoomBox->setEditText(ZoomText());
}

void TfrmVistrel::ApplyZoomText(const QString &Text)
{
    const TVrZoomAnswer answer = VrApplyZoomText(Text);
    if (!answer.Message.isEmpty())
        ShowInformation(answer.Message);
    if (answer.Changed)
        FPreview->SetZoom(answer.Zoom);
}

void TfrmVistrel::ZoomBoxChosen(int Index)
{
    const QString item = FZoomBox->itemText(Index);
    if (item == kPageWidth)
        FPreview->SetZoomMode(TQsZoomMode::PageWidth);
    else if (item == kWholePage)
        FPreview->SetZoomMode(TQsZoomMode::WholePage);
    else
        ApplyZoomText(item);
    FPreview->setFocus();
}

void TfrmVistrel::ZoomBoxEntered()
{
    const TVrZoomAnswer answer = VrZoomBoxEnter(FZoomBox->currentText(), ZoomText());
    if (!answer.Message.isEmpty())
        ShowInformation(answer.Message);
    if (answer.Changed)
        FPreview->SetZoom(answer.Zoom);
    FPreview->setFocus();
    FZoomBox->setEditText(ZoomText());
}

bool TfrmVistrel::eventFilter(QObject *Watched, QEvent *Event)
{
    // The numeric pad's + and - zoom wherever the focus is in this window, except in a box
    // being typed into.
    if (Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        auto *widget = qobject_cast<QWidget *>(Watched);
        if ((key->modifiers() & Qt::KeypadModifier) && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus)
            && widget && widget->window() == this && !qobject_cast<QLineEdit *>(widget)) {
            QAction *action = Action(key->key() == Qt::Key_Plus ? "actZoomIn" : "actZoomOut");
            if (action->isEnabled())
                action->trigger();
            return true;
        }
    }
    // The zoom box shows the zoom again when it loses the focus.
    if (FZoomBox && Watched == FZoomBox->lineEdit() && Event->type() == QEvent::FocusOut)
        QTimer::singleShot(0, this, [this] {
            if (!FZoomBox->hasFocus())
                FZoomBox->setEditText(ZoomText());
        });
    if (Event->type() == QEvent::Paint && Watched == FPreview->viewport()) {
        // The first page painted: the read of the rest starts in the next turn of the loop.
        if (FAwaitingPaint) {
            FAwaitingPaint = false;
            if (FLoader && !FInSlices)
                FReadTimer->start(0);
        }
        // The window's first paint after the command-line file opened, its first page in it:
        // the rest of the start follows in a turn of its own.
        if (FStartOpened && !FStartFinished)
            QTimer::singleShot(0, this, &TfrmVistrel::AfterFirstPaint);
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmVistrel::wheelEvent(QWheelEvent *Event)
{
    // Over the tool bar or the status bar the wheel scrolls the pages as well.
    QScrollBar *bar = FPreview->verticalScrollBar();
    bar->setValue(bar->value() - Event->angleDelta().y());
    Event->accept();
}

// ---- Pages -------------------------------------------------------------------------------

void TfrmVistrel::PageBoxEntered()
{
    // A page not read yet is read up to; a text that is no page number waits for the page
    // count it names.
    const QString typed = FPageBox->text();
    const TVrPageAnswer wanted = VrPageBoxEnter(typed, std::numeric_limits<int>::max());
    const int needed = wanted.Message.isEmpty() ? wanted.Page : wanted.Page == 1 ? 1 : std::numeric_limits<int>::max();
    if (!ReadAhead(needed)) {
        FPageBox->setText(PageBoxText());
        return;
    }
    const TVrPageAnswer answer = VrPageBoxEnter(typed, FPreview->PageCount());
    if (!answer.Message.isEmpty())
        ShowInformation(answer.Message);
    if (answer.Page > 0)
        FPreview->GoToPage(answer.Page);
    FPageBox->setText(PageBoxText());
    FPreview->setFocus();
}

// ---- Find --------------------------------------------------------------------------------

bool TfrmVistrel::FindFrom(int Page, int Item)
{
    int page = Page, item = Item;
    bool wrapped = false, found = false;
    const auto step = [&] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kSliceMs) {
            if (!wrapped && page >= FReport.PageCount()) {
                if (Loading())
                    return !ReadSlice();
                wrapped = true;
                page = item = 0;
            }
            if ((wrapped && page > Page) || page >= FReport.PageCount())
                return true;
            if (FPreview->FindOnPage(FFindText, FFindCase, page, item))
                return found = true;
            ++page;
            item = 0;
        }
        return false;
    };
    const auto permille = [&] {
        const int count = std::max(1, FReport.PageCount());
        return wrapped ? 500 + 500 * page / std::max(1, Page + 1) : 500 * page / count;
    };
    if (!RunInSlices(QStringLiteral("正在查找“%1”……").arg(FFindText), step, permille))
        return false;
    if (!found)
        ShowInformation(QStringLiteral("没有找到“%1”。").arg(FFindText));
    return found;
}

bool TfrmVistrel::FindText(const QString &Text, bool CaseSensitive)
{
    if (Text.isEmpty())
        return false;
    FFindText = Text;
    FFindCase = CaseSensitive;
    return FindFrom(std::max(0, FPreview->PageNo() - 1), 0);
}

bool TfrmVistrel::FindNext()
{
    if (FFindText.isEmpty()) {
        ShowFind();
        return FPreview->CurrentHit().IsValid();
    }
    const TQsFindHit hit = FPreview->CurrentHit();
    return hit.IsValid() ? FindFrom(hit.Page, hit.Item + 1) : FindFrom(std::max(0, FPreview->PageNo() - 1), 0);
}

void TfrmVistrel::ShowFind()
{
    if (!FPreview->PageCount())
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FindDialog"));
    dialog.setWindowTitle(QStringLiteral("查找"));
    auto *text = new QLineEdit(FFindText);
    text->setObjectName(QStringLiteral("FindText"));
    auto *caseBox = new QCheckBox(QStringLiteral("区分大小写(&C)"));
    caseBox->setChecked(FFindCase);
    auto *buttons = new QDialogButtonBox;
    QPushButton *find = buttons->addButton(QStringLiteral("查找(&F)"), QDialogButtonBox::AcceptRole);
    find->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    // The label's mnemonic (Alt+N) goes to the box: shown as the underlined key, never as "&".
    auto *label = new QLabel(QStringLiteral("查找内容(&N)："));
    label->setBuddy(text);
    row->addWidget(label);
    row->addWidget(text, 1);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(caseBox);
    layout->addWidget(buttons);
    text->selectAll();
    if (dialog.exec() == QDialog::Accepted)
        FindText(text->text(), caseBox->isChecked());
}

// ---- Thumbnails, page setup, print, about -------------------------------------------------

void TfrmVistrel::ToggleThumbnails()
{
    FThumbnails->setVisible(!FThumbnails->isVisible());
    Action("actThumbnail")->setChecked(FThumbnails->isVisible());
}

void TfrmVistrel::PageSetup()
{
    // The pages keep the layout they were prepared with; the setup chosen goes to the
    // printer with the next print.
    if (FPreview->PageSetup())
        FPageLayout = FPreview->PageLayout();
}

void TfrmVistrel::Print()
{
    if (!FPreview->PageCount()) {
        ShowInformation(QStringLiteral("没有可打印的数据，请打开文件后再执行打印操作!"));
        return;
    }
    if (!ReadAhead(std::numeric_limits<int>::max()) || FInSlices)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (FPageLayout.isValid())
        printer.setPageLayout(FPageLayout);
    if (!OnPrintDialog(printer))
        return;
    // The pages go to the printer a slice at a time, behind a progress window, the window
    // answering between slices.
    FInSlices = true;
    bool cancelled = false;
    bool printed = false;
    QString error;
    {
        TSliceProgress progress(this, QStringLiteral("PrintProgress"), QStringLiteral("正在打印报表，请稍候……"));
        QElapsedTimer slice;
        slice.start();
        printed = TQsReportRenderer(FReport).Print(printer, [&](int Done, int Total) {
            if (slice.elapsed() < kSliceMs)
                return true;
            emit PagesPrinted(Done);
            cancelled = !progress.Next(int(qint64(Done) * 1000 / std::max(1, Total)));
            slice.restart();
            return !cancelled;
        }, &error);
    }
    EndSlices();
    // As the main program's preview says it.
    if (!printed && !cancelled)
        ShowInformation(error.isEmpty() ? QStringLiteral("打印失败，请检查打印机设置！") : error);
}

void TfrmVistrel::ShowAbout()
{
    TfrmAbout about(this);
    about.exec();
}

void NameReaderApplication()
{
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    QApplication::setApplicationVersion(VrInfo::Version.toString());
}

void SetUpReaderApplication()
{
    InstallStandardDialogTexts();
    InstallFontSubstitutes();
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

void ScheduleReaderScreenshotsIfAsked(TfrmVistrel *Window)
{
    const QString folder = qEnvironmentVariable("QS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTimer::singleShot(1500, Window, [Window, folder] {
        Window->FinishLoading();
        QDir().mkpath(folder);
        QApplication::processEvents();
        Window->grab().save(folder + QStringLiteral("/reader.png"));
        Window->Action(QStringLiteral("actThumbnail"))->trigger();
        Window->Preview()->SetZoomMode(TQsZoomMode::WholePage);
        QApplication::processEvents();
        QTimer::singleShot(300, Window, [Window, folder] {
            Window->grab().save(folder + QStringLiteral("/reader-thumbnails.png"));
            QApplication::quit();
        });
    });
}
