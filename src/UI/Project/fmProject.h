#pragma once

// The window of one open project (a sub-window of the main window's MDI area). It owns the
// project's document, which owns the project; it never keeps the project across a load:
// every use asks the document (a successful load replaces the project object).
//
// Here: creation, opening (with the ".cob" copy and the version warning), taking over a
// new project, saving (the ".qsk" copy of the previous file), saving under another name,
// the timed backup, recalculation, the close query and the project's refresh requests.

#include "unQsFrmObserverIntf.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class QTabWidget;
class QTreeWidget;
class TCorvexDataProvider;
class TCorvexGrid;
class TQsCalcBookGrid;
class TQsBookColumnFit;
class TQsCalcBookBinding;
class TQsCalcExprBookDataView;
class ICalcBookLiveRows;
class TQsLiveEntryPath;
class TObject;
class TQsClipBoard;
class TfrmPrjSelQuotaListing;
class TQsDocument;
class TQsProject;
class TQsSubItem;
class TQsSubSection;
class TfrmQuotietyInputBox;
class QAction;
class TQsProjectWiring;
class TfrmWorkBook;

class TfrmProject : public QWidget, public IQsFrmObserver
{
    Q_OBJECT

public:
    explicit TfrmProject(QWidget *Parent = nullptr);
    ~TfrmProject() override;

    TQsProject *GetProject() const;
    TQsDocument *GetDocument() const { return FDocument.get(); }

    // Loads a project file; nothing happens when it does not exist. False when the load
    // failed: the message has been shown, the window is closed, and the document still
    // holds the project it had.
    bool OpenFile(const QString &Path);
    // Takes over the project built by the new-project dialog.
    void InitNewProject(const TQsProject *Project);
    // A restored auto-save file: new, named Name.
    void SetNewDocumentName(const QString &Name);

    bool Save();
    bool SaveAs();
    bool AutoBackup();
    int RecalculateAll();

    // The close query: true when the window may close (saved, or the user said No).
    bool CanClose();
    // The session ends: the window closes without asking about its project.
    void SetCloseWithoutQuestion(bool Value) { FCloseWithoutQuestion = Value; }

    // IQsFrmObserver
    void Refresh() override;
    bool GetRefreshPending() const override { return FRefreshPending; }
    // Set while a command of the window refreshes the nodes it changed itself: the
    // project's notices then rebuild no tree in between (a pasted bill row sends one).
    void SetOwnRefresh(bool Value) { FOwnRefresh = Value; }

    // Whether the window is the main window's active project window; a window outside a
    // main window counts as active.
    bool IsActiveWindow() const;

    // The project's pricing kind, "清单" or "定额".
    QString GetCostPattern() const;
    // The project's audit-mode flag; false without a project.
    bool GetAuditMode() const;
    void SetAuditMode(bool Value);
    // The document's file name without folders, else the window caption.
    QString DisplayName() const;
    // The calculation book's notation and blank rows: the window shows the other state than
    // it shows now, the process-wide switch and the settings follow, and the current item
    // stays in view. The main window toggles the other windows too, which then take the
    // state the switch already has.
    void ToggleNotationRows();
    void ToggleCreatorRows();

    // The library navigator this window hands its library year and pricing kind to.
    void SetNavigator(TfrmPrjSelQuotaListing *Navigator);
    TfrmPrjSelQuotaListing *Navigator() const;
    // Activation (the main window calls it when it brings the window forward): the
    // navigator takes the project's library year ("2008" gives "08") and offers "清单"
    // exactly for a project priced by bill list.
    void FormActivate();

    // The rows of the calculation book as the live path reads and writes them (the
    // calculation-book view answers them); not owned. Installs the live path.
    void SetCalcBookRows(ICalcBookLiveRows *Rows);
    TQsLiveEntryPath *LivePath() const { return FLivePath.get(); }
    TCorvexDataProvider *cdpCalcBook = nullptr;

    // The character panels' text (the symbol pages, the character map): inserted at the
    // caret of the grid editor that last had the focus, which gets the focus again.
    void InsertText(const QString &Text);
    // The on-screen keyboard's key: pressed in the editor that last had the focus.
    void PressKey(int Key, const QString &Text = QString());
    // The editor or grid that last had the focus inside this window.
    QWidget *LastFocusedEditor() const { return FLastFocused.data(); }

    // The work book editor on an item (or the blank row for new items), maximised and
    // modal: 0 when items were generated (the project is then calculated and shown
    // again), -1 otherwise.
    int OpenWorkBook(TObject *Item);

    // A sub-section pasted from the main window's clipboard: the sub-section commands take
    // it up; nothing here yet.
    void PasteSection(TQsClipBoard *, TObject *, TObject *, TObject *) {}

    // The sub-section bound to the views; null while none is shown.
    TQsSubSection *ShownSubSection() const { return FShownSubSection; }
    void ShowSubSection(TQsSubSection *Section);

    // The item of the calculation book's current row; null on a blank row or without rows.
    TObject *CurrentBookItem() const;
    // The list or quota item of the current row (a sub-spec's own item); null on a blank
    // row.
    TQsSubItem *CurrentSubItem() const;
    // The calculation-book rows made again after a change of the model: of Item's item
    // alone, or all of them with null.
    void RefreshCalcBook(const TObject *Item = nullptr);
    // The calculation book's data view (over the shown sub-section).
    TQsCalcExprBookDataView *CalcBookView() const;
    // Rebuilds the sub-section tree from the project.
    void RebuildSectionTree();

    // The tree, the grids' columns and the item and sub-section commands.
    TQsProjectWiring *Wiring() const { return FWiring; }
    // One of the window's actions by name ("actCopyItem", ...); null for an unknown name.
    QAction *ProjectAction(const QString &Name) const;
    // Runs one of them as the ribbon does: its enabled state is brought up to date first,
    // and a command that does not apply now does nothing. False when it did not run.
    bool RunCommand(const QString &Name);
    // The project's column widths: stored before a save, applied after an open.
    void StoreColumnWidths();
    void ApplyColumnWidths();
    bool ColumnWidthsChanged() const;
    void SetExprColumnWidthHorizontal();
    void SetExprColumnWidthVertical();
    // What the main window's commands ask of the book: something to paste, a quota row.
    bool CanPasteItems() const;
    // "显示子规格序号": the sub-spec rows show their numbers.
    bool ShowSubSpecIndex() const;
    bool IsQuotaRowSelected() const;

    QTreeWidget *tvSubSection = nullptr;
    QTabWidget *pgProject = nullptr;
    TQsCalcBookGrid *cvgCalcBook = nullptr;
    TCorvexGrid *CvgInvetory = nullptr;
    TCorvexGrid *cvgSummary = nullptr;
    TfrmQuotietyInputBox *QuotietyBox() const { return FQuotietyBox; }


protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    // The save of Save and SaveAs once the name is known: progress, the read-only question,
    // the document's save. False when it did not happen.
    bool SaveDocumentTo(const QString &FileName, bool ShowProgressWindow);
    // The chosen name expanded, checked and given its extension; empty when refused (the
    // message has been shown).
    QString CheckedSaveName(const QString &Chosen, const QString &BadNameMessage);
    QString AskSaveName(const QString &Proposal, const QString &Title = QStringLiteral("保存"));
    bool IsOpenInOtherWindow(const QString &FileName) const;
    void AfterLoad();
    // Shown flips; the process-wide Switch and the setting follow when they differ; the
    // rows are made again with the current item kept.
    void ToggleBookSwitch(bool &Shown, bool &Switch, QStringView RecordSet, QStringView Field);
    void HookCalcBook();
    // The book's columns fit the window while the user has no layout of his own.
    void StartBookFit();
    void UpdateCaption(const QString &Caption);

    std::unique_ptr<TQsDocument> FDocument;
    TfrmQuotietyInputBox *FQuotietyBox = nullptr;
    TQsProjectWiring *FWiring = nullptr;
    bool FCloseWithoutQuestion = false;
    TQsSubSection *FShownSubSection = nullptr;
    QPointer<QWidget> FLastFocused;
    std::unique_ptr<TQsCalcBookBinding> FCalcBook;
    std::unique_ptr<TQsLiveEntryPath> FLivePath;
    std::unique_ptr<TfrmWorkBook> FWorkBookEditor;
    QPointer<TfrmPrjSelQuotaListing> FNavigator;
    TQsProject *FObservedProject = nullptr;
    bool FRefreshPending = false;
    bool FOwnRefresh = false;
    bool FSelectFirstSubSection = true;
    // The view switches as this window shows them.
    bool FNotationShown = true;
    bool FCreatorShown = true;
    // The layout file of the user's was read into the book's grid.
    bool FUserGridLayout = false;
    TQsBookColumnFit *FBookFit = nullptr;
    // Tells the timed backup files of projects of the same name apart while the document
    // has no file.
    QUuid FBackupIdentity = QUuid::createUuid();
};
