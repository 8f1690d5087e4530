#pragma once

#include "unObject.h"

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

class TBaseDB;

// An open query over one statement of a database handle, positioned on its first row after
// opening (Eof when there is none). The handle keeps it in its list of data sets: the caller
// deletes it when done, and the handle's CloseAllDataSets deletes whatever is still open, so
// a query must not be kept past that call.
//
// NUMERIC values come through the driver as doubles (15 significant digits): where more
// digits matter, select CAST(column AS VARCHAR(32)) and read the text.
class TDBQuery
{
public:
    ~TDBQuery();
    TDBQuery(const TDBQuery &) = delete;
    TDBQuery &operator=(const TDBQuery &) = delete;

    TBaseDB *Database() const { return FOwner; }
    bool Active() const { return FQuery.isActive(); }
    void Close();

    bool Eof() const { return FEof; }
    bool IsEmpty() const { return FEmpty; }
    void First();
    void Next();
    // Number of rows of the result; fetches them all and keeps the current row.
    int RecordCount();

    int FieldCount() const;
    QString FieldName(int index) const;
    // Index of a field by name without regard to case; -1 when the result has none.
    int FieldIndex(const QString &name) const;
    bool HasField(const QString &name) const { return FieldIndex(name) >= 0; }

    // Values of the current row; an unknown field or a position past the end reads as null.
    QVariant Value(int index) const;
    QVariant FieldByName(const QString &name) const;
    bool IsNull(const QString &name) const;
    QString AsString(const QString &name) const;
    QByteArray AsBytes(const QString &name) const;

    // For views that bind the result themselves (a table model over the rows).
    QSqlQuery &SqlQuery() { return FQuery; }

private:
    friend class TBaseDB;
    TDBQuery(TBaseDB *owner, QSqlQuery &&query);

    TBaseDB *FOwner;
    QSqlQuery FQuery;
    bool FEof = true;
    bool FEmpty = true;
};

// A database handle for one file path. Every failure is reported by the handle itself in a
// message box (caption "系统错误"); callers see only the neutral result: 1, -1, false or none.
class TBaseDB : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    explicit TBaseDB(const QString &path);
    ~TBaseDB() override;
    TBaseDB(const TBaseDB &) = delete;
    TBaseDB &operator=(const TBaseDB &) = delete;

    // The path as passed at creation.
    const QString &Path() const { return FPath; }
    // The path under which handles are told apart (see DBPathKey).
    const QString &PathKey() const { return FPathKey; }

    // 0 connected, 1 failed.
    virtual int Connect(const QString &path) = 0;
    // Called by a user when it has finished with the handle; the handle stays open.
    virtual void EndUse() {}
    // Params are bound to the statement's "?" markers in order; none when the statement
    // fails. The query belongs to this handle's list of data sets (see TDBQuery).
    virtual TDBQuery *OpenQuery(const QString &sql, const QVariantList &params = {}) = 0;
    // A statement that returns no rows; false when it failed (the failure has been shown).
    virtual bool ExecSQL(const QString &sql, const QVariantList &params = {}) = 0;
    // Deletes every query still open on the handle, the last opened first.
    virtual void CloseAllDataSets();
    // 0 started (or one already running), -1 failed.
    virtual int StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    int DataSetCount() const { return int(FDataSets.size()); }

protected:
    // Wraps an executed statement into a query of this handle's list.
    TDBQuery *AdoptQuery(QSqlQuery &&query);
    void SetPathKey(const QString &key) { FPathKey = key; }

private:
    friend class TDBQuery;
    void Forget(TDBQuery *query);

    QString FPath;
    QString FPathKey;
    QList<TDBQuery *> FDataSets;
};

// Owns the open handles, one per database file.
class TBaseDBFactory : public TObject
{
    Q_GADGET
    QS_GADGET_META
public:
    TBaseDBFactory() = default;
    ~TBaseDBFactory() override;
    TBaseDBFactory(const TBaseDBFactory &) = delete;
    TBaseDBFactory &operator=(const TBaseDBFactory &) = delete;

    // The open handle of the file that path names, none otherwise.
    TBaseDB *Find(const QString &path) const;
    // The cached handle, or a newly connected one; none when connecting fails.
    virtual TBaseDB *GetDB(const QString &path) = 0;
    int Count() const { return int(FItems.size()); }

protected:
    TBaseDB *Add(std::unique_ptr<TBaseDB> db);

private:
    std::vector<std::unique_ptr<TBaseDB>> FItems;
};

// The file that path names. Names are matched exactly first; a part that does not exist is
// then matched without regard to case when exactly one entry of its folder fits, so that
// names written for a case-blind file system ("Formula.fdb") still find their file. Empty
// when no such file exists.
QString ResolveDBFilePath(const QString &path);
// The key under which a path's handle is kept: the resolved file's canonical path, so that
// every spelling of one file (relative, with "..", through a link, in other case where the
// file system has only one such name) shares one handle, while two files whose names differ
// only in case keep two. A path naming no file gives its cleaned absolute form.
QString DBPathKey(const QString &path);

// Text for a LIKE pattern that matches text literally: "\", "%" and "_" get the escape
// character "\" in front. The statement must say ESCAPE '\' after the pattern:
//   "Name" LIKE ? ESCAPE '\'   bound with "%" + EscapeLikePattern(text) + "%"
QString EscapeLikePattern(const QString &text);
// A table or column name as a quoted identifier (embedded double quotes doubled); names
// cannot be bound, so a name that does not come from the program's own text goes through this.
QString QuoteDBIdentifier(const QString &name);
