#pragma once

// The rows of one statement on a library database, as the library's grids show them and
// the navigator reads them: a table model that fetches its rows from the engine a batch at
// a time (the views ask for more as they scroll), with a current row and an after-scroll
// event, the way the navigator's queries work.
//
// Statements carry "?" markers; every value is bound. A statement fails with the engine's
// text and nothing is shown: the caller decides how to report it.

#include "unGuardedPtr.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <vector>

class TUniDACDB;

// Prepares, binds and runs a statement for reading forward only. False, with the engine's
// text in Error, when the database is not connected or the statement fails.
bool RunLibraryQuery(TUniDACDB *Database, const QString &Sql, const QVariantList &Params, QSqlQuery &Query,
                     QString *Error);

// Reports a statement of the library that failed through the error collector
// ("ErrSysExcept"): the statement as written (its markers, never the values) and the
// engine's text.
void ReportLibraryQueryFailure(const QString &Statement, const QString &EngineText);

// Every row of a statement, read at once.
struct TLibraryRows
{
    QStringList FieldNames;
    QList<QMetaType> FieldTypes;
    std::vector<QVariantList> Rows;
    // By name without regard to case; -1 when missing.
    int FieldIndex(const QString &Name) const;
};
bool ReadLibraryRows(TUniDACDB *Database, const QString &Sql, const QVariantList &Params, TLibraryRows &Rows,
                     QString *Error);

// A column the views show: the field, its title and its width in pixels.
struct TDisplayField
{
    QString FieldName;
    QString Caption;
    int Width = 100;
};

class TLibraryDataSet : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Rows read from the engine at a time.
    static constexpr int FetchRows = 100;

    explicit TLibraryDataSet(QObject *parent = nullptr);
    ~TLibraryDataSet() override;

    // The database the statements run on (not owned). A handle that goes away closes the
    // data set the next time it is used.
    void SetDatabase(TUniDACDB *Database);
    TUniDACDB *Database() const;

    void SetDisplayFields(const QList<TDisplayField> &Fields);
    const QList<TDisplayField> &DisplayFields() const { return FDisplayFields; }

    // Runs the statement and reads the first batch; the first row becomes current. False,
    // closed, with the engine's text in Error when the statement fails.
    bool Open(const QString &Sql, const QVariantList &Params = {}, QString *Error = nullptr);
    // Shows rows read before (a search over rows held in memory): all of them fetched, the
    // first current. Statement is the statement the rows answer.
    void OpenRows(const QString &Statement, const QStringList &FieldNames, const QList<QMetaType> &FieldTypes,
                  std::vector<QVariantList> Rows);
    void Close();
    bool Active() const { return FActive; }
    QString Statement() const { return FStatement; }

    bool IsEmpty() const { return FRows.empty(); }
    int FetchedCount() const { return int(FRows.size()); }
    bool AllFetched() const { return FAllFetched; }
    void FetchAll();
    // Fetches every row.
    int RecordCount();

    // The current row, -1 when there is none. Moving fires OnAfterScroll and
    // CurrentRowChanged; a row past the fetched ones is fetched first.
    int RecNo() const { return FRecNo; }
    void SetRecNo(int Row);
    void First() { SetRecNo(0); }
    void Next();
    void Prior();
    // Makes the first row whose field equals Value current (fetching as far as needed);
    // false, keeping the current row, when none does.
    bool Locate(const QString &FieldName, const QString &Value, Qt::CaseSensitivity Cs = Qt::CaseSensitive);

    // Fields of the result, by name without regard to case; -1 when missing.
    int FieldIndex(const QString &Name) const;
    QStringList FieldNames() const;
    QMetaType FieldType(const QString &Name) const;
    QVariant FieldValue(int Row, const QString &Name) const;
    // The fields of the current row; null without one.
    QVariant FieldByName(const QString &Name) const { return FieldValue(FRecNo, Name); }
    QString AsString(const QString &Name) const;

    // While disabled the views see no change; enabling shows the result in one reset.
    // Calls nest.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisabled > 0; }

    std::function<void()> OnAfterScroll;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

signals:
    void CurrentRowChanged(int Row);

private:
    // Reads up to Count more rows (all for -1); false when nothing more came.
    bool Fetch(int Count);
    void Reset(const std::function<void()> &Change);
    void SetCurrent(int Row, bool Notify);

    TGuardedPtr<TUniDACDB> FDatabase;
    QList<TDisplayField> FDisplayFields;
    QList<int> FDisplayIndexes;   // field index of each display column
    QStringList FFieldNames;
    QList<QMetaType> FFieldTypes;
    QSqlQuery FQuery;
    QString FStatement;
    std::vector<QVariantList> FRows;
    int FRecNo = -1;
    int FDisabled = 0;
    bool FActive = false;
    bool FAllFetched = true;
};
