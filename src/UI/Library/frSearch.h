#pragma once

// The library search frame: finds the rows of one table of the quota and list library in
// three ways, on three pages: the catalogue tree ("目录"), the pinyin index ("索引") and
// the field search with match conditions ("搜索"), optionally within the previous result.
// Its item query (SearchDataSet) feeds the navigator's upper grid. The frame knows
// nothing of projects.
//
// Every statement compares the table's "Spec" column with the specialty of the catalogue
// and binds every value (specialty, codes, typed texts); table and column names are
// quoted identifiers. Typed texts are matched literally: "starts with" is STARTING WITH,
// "contains" a LIKE pattern in which only the escape character, "%" and "_" are escaped,
// so that names such as "C30(40)", "Φ12.5" or "100%" are found as they are written.

#include "unGuardedPtr.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TLibraryDataSet;
class TUniDACDB;
struct TLibraryRows;

// How a search field is matched, by the data type of its column.
enum class TSearchFieldKind { Text, Number, Boolean, Other };
TSearchFieldKind SearchFieldKindOf(QMetaType::Type FieldType);

// A column offered by the field search.
struct TDBFieldInfo
{
    QString ColumnName;
    QString Caption;
    QMetaType::Type FieldType = QMetaType::QString;
    TSearchFieldKind Kind() const { return SearchFieldKindOf(FieldType); }
};

// One predicate of a condition as it holds for a value read from its column: Column is the
// quoted identifier of the statement, Kind the kind of column the test is exact for.
struct TRowTest
{
    QString Column;
    TSearchFieldKind Kind = TSearchFieldKind::Other;
    std::function<bool(const QVariant &)> Holds;
};

// Predicates with their bound values, in the order of their markers, and the same
// predicates as tests of the rows held in memory.
struct TSearchCondition
{
    QString Sql;
    QVariantList Params;
    std::vector<TRowTest> Tests;
    bool IsEmpty() const { return Sql.isEmpty(); }
    // Both conditions must hold.
    TSearchCondition And(const TSearchCondition &Other) const;
};

// The match choices of the three groups, in the order of their buttons.
enum class TTextMatch { Exact, StartsWith, Contains };
enum class TNumberMatch { Equal, NotEqual, Greater, GreaterOrEqual, Less, LessOrEqual };

// The condition of the field search on Column (a quoted identifier); empty when the typed
// text gives none (no word to look for, not a number).
TSearchCondition TextCondition(const QString &Column, TTextMatch Match, const QString &Text);
TSearchCondition NumberCondition(const QString &Column, TNumberMatch Match, const QString &Text);
TSearchCondition BooleanCondition(const QString &Column, bool Value);

class TframSearch : public QWidget
{
    Q_OBJECT
public:
    explicit TframSearch(QWidget *parent = nullptr);
    ~TframSearch() override;

    // The database of both queries (not owned).
    void SetConnection(TUniDACDB *Database);
    TUniDACDB *Connection() const;

    // Stores the catalogue settings and rebuilds the tree from the catalogue table.
    void LoadCatalogue(const QString &Table, const QString &CodeColumn, const QString &Specialty,
                       const QString &NameColumn);
    // Stores the item settings and opens the item query with the given statement; false,
    // reported, when the statement fails (the query stays closed).
    bool OpenSearch(const QString &Table, const QString &CodeColumn, const QString &Statement,
                    const QVariantList &Params, const QString &NameColumn, const QString &SpellColumn,
                    const QString &OrderColumn);
    // Appends a field to the field search.
    void AddSearchField(const QString &ColumnName, const QString &Caption, QMetaType::Type FieldType);
    void ClearSearchFields();
    // Back to the empty state: tree, index, result list, filter, fields, "在上一次结果中搜索",
    // the settings and the last condition; both queries closed.
    void ClearSearch();

    // The item query.
    TLibraryDataSet *SearchDataSet() const { return FSearch; }

    // The pinyin index and the field search read the items of the specialty once and then
    // search them in memory. Forgets them: the next search reads them again. The frame
    // forgets them itself when the database, the item table or the specialty changes.
    void DropSearchRows();

    // The first two characters of the code of the catalogue node last selected.
    QString GetChapterCode() const { return FChapterCode; }
    void SetChapterCode(const QString &Value) { FChapterCode = Value; }
    QString Specialty() const { return FSpecialty; }

    // The catalogue codes with their nodes, in the order the catalogue statement gives
    // them (ascending code, as the database orders it).
    int CodeCount() const { return int(FCodeIndex.size()); }
    QString CodeAt(int Index) const;
    QTreeWidgetItem *NodeAt(int Index) const;
    // The position of Code in the index, -1 when it is not there.
    int IndexOfCode(const QString &Code) const;
    // Where Code would stand in the index: the number of codes before it.
    int CodeInsertionPoint(const QString &Code) const;

    // Focuses the tree, opens the parent of Node with everything below it and selects
    // Node, which loads its items.
    void ShowNode(QTreeWidgetItem *Node);

    // The handlers, also for the navigator and the tests.
    void ptvSearchChange(QTreeWidgetItem *Node);
    void edtIdxChange();
    void lbIdxClick(QListWidgetItem *Item);
    void cmbFieldChange(int Index);
    void btnSearchClick();

    QTabWidget *Pages() const { return pgcQuota; }
    QTreeWidget *CatalogueTree() const { return ptvSearch; }
    QLineEdit *IndexEdit() const { return edtIdx; }
    QListWidget *IndexList() const { return lbIdx; }
    QComboBox *FieldBox() const { return cmbField; }
    QLineEdit *FilterEdit() const { return edtFilter; }
    QCheckBox *WithinLastResult() const { return chkSub; }
    QPushButton *SearchButton() const { return btnSearch; }
    QLabel *ResultLabel() const { return lblResult; }
    QGroupBox *TextMatchGroup() const { return grpStr; }
    QGroupBox *NumberMatchGroup() const { return grpInt; }
    QGroupBox *BooleanMatchGroup() const { return grpBool; }
    void SetTextMatch(TTextMatch Match);
    void SetNumberMatch(TNumberMatch Match);
    void SetBooleanMatch(bool Value);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TCodeEntry
    {
        QString Code;
        QTreeWidgetItem *Node;
    };

    void BuildPages();
    // The search page with each label beside its box (Wide) or over it.
    void ArrangeSearchForm(bool Wide);
    // The arrangement that the search page's width allows.
    void FitSearchForm(int Width);
    void ClearTree();
    // Reopens the item query with Condition and the specialty; false with the engine's text.
    bool OpenItems(const TSearchCondition &Condition, const QString &OrderColumn, QString *Error);
    QString ItemStatement(const TSearchCondition &Condition, const QString &OrderColumn) const;
    // The items of the specialty, read on first use; null when they cannot be read.
    const TLibraryRows *SearchRows();
    // Opens the item query on the rows held in memory that meet Condition; false, doing
    // nothing, when a test of Condition cannot be decided there (the statement then runs).
    bool OpenItemsInMemory(const TSearchCondition &Condition);
    const TDBFieldInfo *CurrentField() const;
    TSearchCondition BuildCondition(const TDBFieldInfo &Field) const;
    // Whether the filter edit takes the typed character for the current field.
    bool FilterAccepts(QChar Key) const;
    void IndexPageLeft();

    QTabWidget *pgcQuota;
    QWidget *tbsType;
    QWidget *tbsIndex;
    QWidget *tbsSearch;
    QTreeWidget *ptvSearch;
    QLineEdit *edtIdx;
    QListWidget *lbIdx;
    QComboBox *cmbField;
    QLabel *lblFilter;
    QLineEdit *edtFilter;
    QGroupBox *grpStr;
    QGroupBox *grpInt;
    QGroupBox *grpBool;
    QButtonGroup *FStrButtons;
    QButtonGroup *FIntButtons;
    QButtonGroup *FBoolButtons;
    QGridLayout *FSearchLayout = nullptr;
    QLabel *FFieldLabel = nullptr;
    QScrollArea *FSearchScroll = nullptr;
    bool FWideSearchForm = true;
    QCheckBox *chkSub;
    QPushButton *btnSearch;
    QLabel *lblResult;
    TLibraryDataSet *FSearch;

    // Catalogue settings.
    QString FTypeTable;
    QString FTypeCodeColumn;
    QString FTypeNameColumn;
    QString FSpecialty;
    // Item settings.
    QString FItemTable;
    QString FItemCodeColumn;
    QString FItemOrderColumn;
    QString FItemSpellColumn;
    QString FItemNameColumn;

    std::vector<TDBFieldInfo> FFields;
    TSearchCondition FLastCondition;
    QString FChapterCode;
    std::vector<TCodeEntry> FCodeIndex;
    QHash<QString, int> FCodePositions;
    std::unique_ptr<TLibraryRows> FSearchRows;
    TGuardedPtr<TUniDACDB> FSearchRowsDatabase;
    QString FSearchRowsTable;
    QString FSearchRowsSpecialty;
    bool FSearchRowsFailed = false;
    int FLastPage = 0;
    bool FExpanding = false;
};
