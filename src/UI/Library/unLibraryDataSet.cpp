/*
 * Runs parameterised SELECT statements and keeps their rows in memory behind a Qt table model with
 * a current row. Open reads the first batch from a live forward-only query; later batches come
 * through Fetch, driven by a scrolling view, by SetRecNo and Locate when they run past the fetched
 * rows, or by FetchAll. OpenRows fills the same state from rows already in memory and leaves no
 * query behind. Both begin with Close, so a new result starts from empty fields and no current
 * row. Moves of the current row go through SetCurrent, which tells the listeners.
 */
#include "unLibraryDataSet.h"

#include "gloQsErrMsg.h"
#include "unQsError.h"
#include "unUniDACDB.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

bool RunLibraryQuery(TUniDACDB *Database, const QString &Sql, const QVariantList &Params, QSqlQuery &Query,
                     QString *Error)
{
    QString error;
    if (!Database || !Database->Connected()) {
        error = QStringLiteral("数据库未连接。");
    } else {
        // The statement runs on a local query that is moved to the caller only on success, so a
        // failure leaves Query as it was.
        QSqlQuery query(Database->Connection());
        // Forward-only has to be set before the statement is prepared and run; rows can then be
        // read with next() alone, which is all ReadRows uses.
        query.setForwardOnly(true);
        bool done = query.prepare(Sql);
        if (done) {
            // Values are bound by position, so Params must follow the order of the "?" markers.
            for (const QVariant &value : Params)
                query.addBindValue(value);
            // A statement that runs but yields no result set counts as failed too.
            done = query.exec() && query.isSelect();
        }
        if (done) {
            Query = std::move(query);
            return true;
        }
        error = query.lastError().text().trimmed();
    }
    if (Error)
        *Error = error;
    return false;
}

void ReportLibraryQueryFailure(const QString &Statement, const QString &EngineText)
{
    const EQsError failure(EngineText);
    RaiseErr(QStringLiteral("ErrSysExcept"),
             QStringLiteral("查询数据库出现错误！\rSQL语句为 ") + Statement + QStringLiteral("\r错误信息："), QString(),
             &failure);
}

namespace {

// Appends to both lists in step, so that one index serves name and type; the callers pass them
// empty.
void ReadFieldsOf(const QSqlRecord &Record, QStringList &Names, QList<QMetaType> &Types)
{
    for (int i = 0; i < Record.count(); ++i) {
        Names << Record.fieldName(i);
        Types << Record.field(i).metaType();
    }
}

int IndexOfName(const QStringList &Names, const QString &Name)
{
    // With duplicate names, such as "Code" and "CODE" from a join, the first column wins.
    for (int i = 0; i < Names.size(); ++i) {
        if (Names.at(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Reads up to Count rows of Query (all for -1) onto Rows; false when it met the end.
bool ReadRows(QSqlQuery &Query, int Fields, int Count, std::vector<QVariantList> &Rows)
{
    // A negative Count lifts the limit. A result that stops exactly at Count still returns true;
    // its end is met on the next call.
    for (int read = 0; Count < 0 || read < Count; ++read) {
        if (!Query.next())
            return false;
        QVariantList row;
        row.reserve(Fields);
        for (int i = 0; i < Fields; ++i)
            row << Query.value(i);
        Rows.push_back(std::move(row));
    }
    return true;
}

} // namespace

int TLibraryRows::FieldIndex(const QString &Name) const
{
    return IndexOfName(FieldNames, Name);
}

bool ReadLibraryRows(TUniDACDB *Database, const QString &Sql, const QVariantList &Params, TLibraryRows &Rows,
                     QString *Error)
{
    QSqlQuery query;
    if (!RunLibraryQuery(Database, Sql, Params, query, Error))
        return false;
    // Cleared only once the statement has run, so a failure keeps the rows the caller had.
    Rows = {};
    ReadFieldsOf(query.record(), Rows.FieldNames, Rows.FieldTypes);
    ReadRows(query, int(Rows.FieldNames.size()), -1, Rows.Rows);
    query.finish();
    return true;
}

TLibraryDataSet::TLibraryDataSet(QObject *parent) : QAbstractTableModel(parent) {}

TLibraryDataSet::~TLibraryDataSet()
{
    FQuery.finish();
}

void TLibraryDataSet::SetDatabase(TUniDACDB *Database)
{
    if (Database == FDatabase.Get())
        return;
    // The open query belongs to the old database, so it is finished before the handle changes.
    Close();
    FDatabase = Database;
}

TUniDACDB *TLibraryDataSet::Database() const
{
    return FDatabase.Get();
}

void TLibraryDataSet::SetDisplayFields(const QList<TDisplayField> &Fields)
{
    // The indexes are looked up in the current result. With nothing open they are all -1, and Open
    // or OpenRows works them out again.
    Reset([&] {
        FDisplayFields = Fields;
        FDisplayIndexes.clear();
        for (const TDisplayField &field : FDisplayFields)
            FDisplayIndexes << FieldIndex(field.FieldName);
    });
}

void TLibraryDataSet::Reset(const std::function<void()> &Change)
{
    // DisableControls has already begun a reset that is still open, so the change runs bare
    // instead of starting a second one.
    if (FDisabled > 0) {
        Change();
        return;
    }
    beginResetModel();
    Change();
    endResetModel();
}

bool TLibraryDataSet::Open(const QString &Sql, const QVariantList &Params, QString *Error)
{
    Close();
    QSqlQuery query;
    if (!RunLibraryQuery(FDatabase.Get(), Sql, Params, query, Error))
        return false;
    FQuery = std::move(query);
    Reset([&] {
        FStatement = Sql;
        FActive = true;
        // Close leaves this flag true, and Fetch would return at once if it stayed so. The field
        // names must also be read before Fetch, which takes the row width from them.
        FAllFetched = false;
        ReadFieldsOf(FQuery.record(), FFieldNames, FFieldTypes);
        FDisplayIndexes.clear();
        for (const TDisplayField &field : FDisplayFields)
            FDisplayIndexes << FieldIndex(field.FieldName);
        Fetch(FetchRows);
    });
    // Runs after the reset has ended, so listeners find the new rows in place. An empty result
    // gives -1 and still fires OnAfterScroll.
    SetCurrent(FRows.empty() ? -1 : 0, true);
    return true;
}

// With FAllFetched set, Fetch never turns to the empty FQuery. Rows must hold their values in the
// order of FieldNames, since fields are read by that index.
void TLibraryDataSet::OpenRows(const QString &Statement, const QStringList &FieldNames,
                               const QList<QMetaType> &FieldTypes, std::vector<QVariantList> Rows)
{
    Close();
    Reset([&] {
        FStatement = Statement;
        FActive = true;
        FAllFetched = true;
        FFieldNames = FieldNames;
        FFieldTypes = FieldTypes;
        FRows = std::move(Rows);
        FDisplayIndexes.clear();
        for (const TDisplayField &field : FDisplayFields)
            FDisplayIndexes << FieldIndex(field.FieldName);
    });
    SetCurrent(FRows.empty() ? -1 : 0, true);
}

void TLibraryDataSet::Close()
{
    // Closing a data set that is already closed sends no reset and no signal.
    if (!FActive && FRows.empty() && FRecNo < 0)
        return;
    Reset([&] {
        FQuery.finish();
        FQuery = QSqlQuery();
        FActive = false;
        FAllFetched = true;
        FRows.clear();
        FFieldNames.clear();
        FFieldTypes.clear();
        FDisplayIndexes.clear();
        FStatement.clear();
        FRecNo = -1;
    });
    emit CurrentRowChanged(-1);
}

bool TLibraryDataSet::Fetch(int Count)
{
    if (FAllFetched)
        return false;
    // The handle went away (the program is closing, or a test freed it): the engine's
    // statement went with it.
    if (!FDatabase || !FDatabase->Connected()) {
        // The rows read so far stay readable; marking the end keeps later calls away from the lost
        // statement.
        FAllFetched = true;
        FQuery = QSqlQuery();
        return false;
    }
    std::vector<QVariantList> batch;
    // For 250 rows the batches are 100, 100 and 50. The third meets the end, finishes the query
    // and still returns true because it brought rows; the next call returns false.
    if (!ReadRows(FQuery, int(FFieldNames.size()), Count, batch)) {
        FAllFetched = true;
        FQuery.finish();
    }
    if (batch.empty())
        return false;
    // Without display fields rowCount reports 0, so announcing inserted rows would contradict it;
    // while disabled, the pending reset covers the change.
    const bool notify = FDisabled == 0 && !FDisplayFields.isEmpty();
    // The last position is inclusive: 50 rows added to 100 are announced as 100 to 149.
    if (notify)
        beginInsertRows({}, int(FRows.size()), int(FRows.size() + batch.size()) - 1);
    FRows.insert(FRows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    if (notify)
        endInsertRows();
    return true;
}

void TLibraryDataSet::FetchAll()
{
    Fetch(-1);
}

int TLibraryDataSet::RecordCount()
{
    FetchAll();
    return int(FRows.size());
}

void TLibraryDataSet::SetCurrent(int Row, bool Notify)
{
    const bool changed = Row != FRecNo;
    FRecNo = Row;
    if (!Notify)
        return;
    // Setting the same valid row again still signals, as when Locate finds the current row; a
    // repeated -1 does not.
    if (changed || Row >= 0)
        emit CurrentRowChanged(FRecNo);
    if (OnAfterScroll)
        OnAfterScroll();
}

void TLibraryDataSet::SetRecNo(int Row)
{
    if (!FActive)
        return;
    // With 100 of 250 rows fetched, asking for row 220 takes two more batches. Asking for row 400
    // reads to the end and is then clamped to 249.
    while (Row >= int(FRows.size()) && Fetch(FetchRows)) {
    }
    // Handled apart because std::clamp needs a lower bound that does not exceed the upper one.
    if (FRows.empty())
        Row = -1;
    else
        Row = std::clamp(Row, 0, int(FRows.size()) - 1);
    // Next on the last row and Prior on the first end here, so no event fires.
    if (Row == FRecNo)
        return;
    SetCurrent(Row, true);
}

void TLibraryDataSet::Next()
{
    SetRecNo(FRecNo + 1);
}

void TLibraryDataSet::Prior()
{
    SetRecNo(std::max(FRecNo - 1, 0));
}

bool TLibraryDataSet::Locate(const QString &FieldName, const QString &Value, Qt::CaseSensitivity Cs)
{
    const int field = FieldIndex(FieldName);
    if (!FActive || field < 0)
        return false;
    // The search starts at the top, not at the current row. Batches fetched on the way stay even
    // when nothing matches. A null field reads as an empty string and so matches an empty Value.
    for (int row = 0;; ++row) {
        if (row >= int(FRows.size()) && !Fetch(FetchRows))
            return false;
        if (FRows[row].at(field).toString().compare(Value, Cs) == 0) {
            SetCurrent(row, true);
            return true;
        }
    }
}

int TLibraryDataSet::FieldIndex(const QString &Name) const
{
    return IndexOfName(FFieldNames, Name);
}

QStringList TLibraryDataSet::FieldNames() const
{
    return FFieldNames;
}

QMetaType TLibraryDataSet::FieldType(const QString &Name) const
{
    const int field = FieldIndex(Name);
    return field < 0 ? QMetaType() : FFieldTypes.at(field);
}

QVariant TLibraryDataSet::FieldValue(int Row, const QString &Name) const
{
    const int field = FieldIndex(Name);
    // Looks at fetched rows only; a row further on gives null and is not fetched.
    if (Row < 0 || Row >= int(FRows.size()) || field < 0)
        return QVariant();
    return FRows[Row].at(field);
}

QString TLibraryDataSet::AsString(const QString &Name) const
{
    const QVariant value = FieldByName(Name);
    return value.isNull() ? QString() : value.toString();
}

void TLibraryDataSet::DisableControls()
{
    if (FDisabled++ == 0)
        beginResetModel();
}

void TLibraryDataSet::EnableControls()
{
    // A call without a matching DisableControls is ignored, so the counter cannot go below zero.
    if (FDisabled == 0)
        return;
    if (--FDisabled == 0) {
        endResetModel();
        // TLibraryGrid ignores row changes while controls are disabled, and a reset drops a view's
        // selection, so the current row is announced again.
        emit CurrentRowChanged(FRecNo);
    }
}

int TLibraryDataSet::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || FDisplayFields.isEmpty() ? 0 : int(FRows.size());
}

int TLibraryDataSet::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FDisplayFields.size());
}

QVariant TLibraryDataSet::data(const QModelIndex &index, int role) const
{
    // Closing clears FDisplayIndexes while columnCount still reports the display fields, so the
    // column is checked against the indexes.
    if (!index.isValid() || index.row() >= int(FRows.size()) || index.column() >= FDisplayIndexes.size())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const int field = FDisplayIndexes.at(index.column());
    // A display field that the statement does not return shows as a blank column.
    if (field < 0)
        return QVariant();
    const QVariant &value = FRows[index.row()].at(field);
    // Trimmed for display only; FieldValue and AsString return the text untrimmed.
    return value.isNull() ? QVariant() : QVariant(value.toString().trimmed());
}

QVariant TLibraryDataSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FDisplayFields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return FDisplayFields.at(section).Caption;
}

bool TLibraryDataSet::canFetchMore(const QModelIndex &parent) const
{
    // While controls are disabled a reset is open, so views are not invited to add rows.
    return !parent.isValid() && FActive && !FAllFetched && FDisabled == 0;
}

void TLibraryDataSet::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        Fetch(FetchRows);
}
