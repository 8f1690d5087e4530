#pragma once

// The report reader's window: one report file at a time in the engine's preview, with
// zoom, paging, find, thumbnails, page setup and print. The file is read a few pages at a
// time, so that the first page shows at once while the rest comes in.

#include "unQsVpxLoader.h"

#include <QMainWindow>
#include <QPageLayout>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QTimer;
class TQsReportPreview;
class TQsThumbnailView;

class TfrmVistrel : public QMainWindow
{
    Q_OBJECT

public:
    // Arguments: the program's command line (the program's own path first).
    explicit TfrmVistrel(const QStringList &Arguments = QStringList(), QWidget *Parent = nullptr);
    ~TfrmVistrel() override;

    // Opens Path in place of the shown report: a wrong extension is refused with a warning
    // and the shown report stays; a missing file says so; a damaged one gives the engine's
    // message and leaves the window empty. True when the file opened.
    bool OpenReportFile(const QString &Path);
    // The file named on the command line, when there is one and it exists.
    void OpenCommandLineFile();
    // Opens the command-line file: what the first show starts. What the first page does
    // not need (the tool bar's icons, the report file type's registration with the
    // desktop) follows once the window has painted it (AfterFirstPaint).
    void StartUp();

    // True while pages of the file are still coming in.
    bool Loading() const;
    // Reads the rest of the file at once (tests and the screenshots).
    void FinishLoading();
    // Reads on until Pages pages are in (or the file ends) in slices, the window answering
    // between them; past the first slice a progress window shows, whose cancel stops the
    // wait (the background read goes on). False when cancelled or the file is damaged. What
    // End, the page box, find and print wait for.
    bool ReadAhead(int Pages);

    QString ZoomText() const;
    QString PageNoText() const;
    QString PageCountText() const;
    QString PageBoxText() const;
    QString StatusText() const;
    void ApplyZoomText(const QString &Text);
    void UpdateControls();

    TQsReportPreview *Preview() const { return FPreview; }
    const TQsPreparedReport &Report() const { return FReport; }
    QComboBox *ZoomBox() const { return FZoomBox; }
    QLineEdit *PageBox() const { return FPageBox; }
    QLabel *StatusPanel() const { return FStatus; }
    TQsThumbnailView *Thumbnails() const { return FThumbnails; }
    QAction *Action(const QString &Name) const;

    // The print dialog a print starts with, on the printer it sets up; false when cancelled.
    std::function<bool(QPrinter &Printer)> OnPrintDialog;

    // The find dialog's work: false (with a message) when nothing is found.
    bool FindText(const QString &Text, bool CaseSensitive);
    bool FindNext();

signals:
    // After each slice of the file read: the pages read so far.
    void PagesRead(int Pages);
    // Between the slices of a print: the pages printed so far.
    void PagesPrinted(int Pages);

protected:
    void showEvent(QShowEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QAction *MakeAction(const QString &Name, const QString &Caption, const QKeySequence &Key);
    void BuildActions();
    // The tool bar's icons in place of the empty ones the window is made with: reading
    // them (the style's pictures decoded, the SVG renderer's plugin loaded) is work the
    // first page does not wait for.
    void LoadIcons();
    // Registers the report file type with the desktop, on a thread of the pool when Aside.
    void RegisterFileType(bool Aside);
    // The rest of the start, once, in the turn after the window's first paint (or a while
    // after the start when the page is not painted).
    void AfterFirstPaint();
    void BuildToolBar();
    void PreviewPageChanged();
    void ZoomBy(double Delta);
    void ZoomBoxChosen(int Index);
    void ZoomBoxEntered();
    void PageBoxEntered();
    void ReadMorePages();
    bool ReadSlice();
    // Runs Step (a slice of a long piece of work: true once the work is done) until it is
    // done, the window answering between slices, behind a progress window from the second
    // slice on (Permille: how far it is). False when cancelled there.
    bool RunInSlices(const QString &Label, const std::function<bool()> &Step, const std::function<int()> &Permille);
    // After a piece of work in slices: the window has the keys again and the file's read
    // goes on.
    void EndSlices();
    // Finds the find text from item Item of page Page (from 0) to the end of the file, the
    // pages not read yet included, then from the first page round to Page.
    bool FindFrom(int Page, int Item);
    void LoadFailed(const QString &Error);
    void Print();
    void Open();
    void ShowFind();
    void ToggleThumbnails();
    void PageSetup();
    void ShowAbout();

    TQsPreparedReport FReport;
    std::unique_ptr<TQsVpxLoader> FLoader;
    QTimer *FReadTimer = nullptr;
    QStringList FArguments;
    bool FStarted = false;
    // The start's steps: the command-line file opened (StartUp), then AfterFirstPaint.
    bool FStartOpened = false;
    bool FStartFinished = false;
    std::future<void> FRegistration;
    bool FInSlices = false;
    // A file just opened waits for its first page's paint before its read goes on.
    bool FAwaitingPaint = false;
    QString FFindText;
    bool FFindCase = false;
    QPageLayout FPageLayout;

    TQsReportPreview *FPreview = nullptr;
    TQsThumbnailView *FThumbnails = nullptr;
    QComboBox *FZoomBox = nullptr;
    QLineEdit *FPageBox = nullptr;
    QLabel *FStatus = nullptr;
    QHash<QString, QAction *> FActions;
};

// What the program sets up once its application is made, before its window: Qt's own
// dialogs and buttons in Chinese, the report fonts' substitutes, and the window's font as
// the application's (a widget that measures its text before it joins the window, a line
// edit as it is made, a drop-down list, measures in it).
void SetUpReaderApplication();
// The program's name and version as the application has them (its PDF files name both).
void NameReaderApplication();

// With QS_SCREENSHOT_DIR set, the window takes its picture (reader.png, and
// reader-thumbnails.png with the thumbnails shown) once the command-line file has opened,
// then the program quits. scripts/screenshot runs it so under Xvfb.
void ScheduleReaderScreenshotsIfAsked(TfrmVistrel *Window);
