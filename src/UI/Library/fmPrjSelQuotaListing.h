#pragma once

// The quota and list library navigator (docked as "清单定额导航"): the library edition and
// the specialty, the search frame over the library's items, the items found, and for a
// bill-list item the quota guide: the quotas the library links to it, by specialty. The
// project window and the live entry ask it for the specialty, the chapter and the library
// year, and to show an item's library row.
//
// Library editions are the sub-folders of ProgramFolder + "清单定额库/" that hold
// "清单定额数据库.ini"; each has its database "清单定额数据库.FDB". CurrentLibraryName holds
// the edition in use and changes only when an edition has been opened.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QMenu;
class QSplitter;
class QTabBar;
class QTabWidget;
class QToolButton;
class TframSearch;
class TLibraryDataSet;
class TLibraryGrid;
class TOptionList;
class TQsProject;
class TQsSubItem;
class TUniDACDB;

// What a double click or a popup command does with a library row.
enum class TLibraryItemCommand { Append, Insert, Replace };
// The grid a command takes its row from: the items found, or the quota guide.
enum class TLibraryGridSource { Items, Guide };

// A library row as a command turns it into a sub item; the texts trimmed.
struct TLibraryRow
{
    QString No;
    QString Spec;
    QString Name;
    QString Unit;
    bool IsQuota = true;
};

// The library editions under Root, sorted by name: every sub-folder holding
// "清单定额数据库.ini".
QStringList ListLibraryFolders(const QString &Root);
// The edition a year code asks for ("13" gives "13清单定额库"; an empty code means "08").
QString LibraryNameOfYear(const QString &YearCode);

class TfrmPrjSelQuotaListing : public QWidget
{
    Q_OBJECT
public:
    // Lists the editions and opens the default one ("DefQDDE" of the settings, else the
    // first).
    explicit TfrmPrjSelQuotaListing(QWidget *parent = nullptr);
    ~TfrmPrjSelQuotaListing() override;

    // Selects the specialty "清单" and loads its catalogue, items and quota guide.
    void OpenLibrary();
    // Reloads catalogue, items and quota guide for the specialty in the box.
    void RefreshQuotaList();
    // Chooses the edition of a project's year code and locks the edition box: from the
    // first project on, the edition follows the projects.
    void SetLibraryYear(const QString &YearCode);
    // "20" and the first two characters of the edition ("2013").
    QString GetLibraryYear() const;
    QString GetSpecialty() const;
    // The first two characters of the catalogue code last selected.
    QString GetChapterCode() const;
    // Shows the library row of the item: its edition, specialty and catalogue node.
    void LocateItem(TQsSubItem *SubItem);
    // The note on the specialty box that a code stands in several specialties.
    void ShowSpecialtyHint();
    static QString SpecialtyHintText();

    // The specialties offered, in the box's order.
    QStringList SpecialtyNames() const;
    // Offers the specialty "清单" exactly for a project priced by bill list (CostPattern
    // "清单"), selects the first specialty and reloads.
    void AlignWithCostPattern(const QString &CostPattern);

    // The row a command takes from a grid; false when that grid shows no row.
    bool CurrentLibraryRow(TLibraryGridSource Source, TLibraryRow &Row) const;
    TLibraryItemCommand DoubleClickCommand() const;
    // The name of the list type of a code's first four characters; empty when the library
    // has none.
    QString ListTypeName(const QString &TypeCode) const;

    // The active project, whose pricing kind decides whether "清单" is offered; unset or
    // null while no project window is active.
    std::function<TQsProject *()> OnGetActiveProject;
    // A library row goes into the active project (a double click, Enter, or a popup
    // command); FromDoubleClick tells the two apart.
    std::function<void(TLibraryItemCommand Command, TLibraryGridSource Source, bool FromDoubleClick)> OnPutLibraryItem;

    TframSearch *SearchFrame() const { return framSearch; }
    QComboBox *LibraryBox() const { return cmbQDDE; }
    QComboBox *SpecialtyBox() const { return cmbSpec; }
    TLibraryGrid *ItemGrid() const { return dbgQuotaListing; }
    TLibraryGrid *GuideGrid() const { return dbgQuota; }
    TLibraryDataSet *GuideDataSet() const { return adodQuota; }
    QTabBar *GuideSpecialties() const { return tbcSpec; }
    QWidget *GuidePanel() const { return pnlQuota; }
    QMenu *ItemMenu() const { return FItemMenu; }
    QMenu *GuideMenu() const { return FGuideMenu; }

    // The handlers.
    void cmbQDDEChange();
    void cmbSpecChange();
    void tbcSpecChange();
    void LoadListGuide();

private:
    void BuildWindow();
    QMenu *BuildPopup(TLibraryGridSource Source);
    void ListLibraries();
    bool OpenLibraryDatabase();
    void FillSpecialties();
    void LoadItems(const QString &Specialty);
    // Catalogue, items, search fields and quota guide of the specialty in the box.
    void ReloadItems();
    void RegisterSearchFields();
    void UpdateQuotaPanel();
    void OpenGuideQuotas();
    void SelectSpecialty(const QString &Name);
    void SelectLibrary(const QString &Name);
    TOptionList *Options();
    void PutItem(TLibraryItemCommand Command, TLibraryGridSource Source, bool FromDoubleClick);

    QComboBox *cmbQDDE;
    QComboBox *cmbSpec;
    QToolButton *btnAppend;
    QToolButton *btnInsert;
    QToolButton *btnReplace;
    QButtonGroup *FModeButtons;
    QSplitter *FSplitter;
    QWidget *pnlSearch;
    TframSearch *framSearch;
    TLibraryGrid *dbgQuotaListing;
    QWidget *pnlQuota;
    QTabWidget *FGuidePages;
    QTabBar *tbcSpec;
    TLibraryGrid *dbgQuota;
    TLibraryDataSet *adodQuota;
    QMenu *FItemMenu;
    QMenu *FGuideMenu;
    TUniDACDB *FDatabase = nullptr;
    // Options of their own while the program has no option list (a lone navigator).
    std::unique_ptr<TOptionList> FOwnOptions;
    bool FRefilling = false;
};
