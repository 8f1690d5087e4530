#pragma once

#include "unBaseDB.h"

#include <QSqlDatabase>
#include <QString>

// A handle over one Firebird database file, opened embedded through Qt's QIBASE driver
// (user SYSDBA, the password of DatabasePassword(), character set UTF8, SQL dialect 3).
class TUniDACDB : public TBaseDB
{
    Q_GADGET
    QS_GADGET_META
public:
    explicit TUniDACDB(const QString &path);
    ~TUniDACDB() override;

    int Connect(const QString &path) override;
    TDBQuery *OpenQuery(const QString &sql, const QVariantList &params = {}) override;
    bool ExecSQL(const QString &sql, const QVariantList &params = {}) override;
    int StartTransaction() override;
    void Commit() override;
    void Rollback() override;

    // The connection, for views that run their own queries on it (a table model).
    QSqlDatabase Connection() const;
    bool Connected() const;
    bool InTransaction() const { return FInTransaction; }

private:
    // Prepares, binds and runs a statement; false with the failure's text.
    bool Execute(QSqlQuery &query, const QString &sql, const QVariantList &params, QString &error);
    void EndTransaction(bool commit);

    QString FConnectionName;
    bool FInTransaction = false;
};

class TUniDACFactory : public TBaseDBFactory
{
    Q_GADGET
    QS_GADGET_META
public:
    TUniDACDB *GetDB(const QString &path) override;
};

// The program's one factory, created on the first call. Its handles and connections are
// freed by FreeUniDACFactory, which the shut-down calls (and which also runs when the
// application object goes away).
TUniDACFactory *GetUniDACFactory();
void FreeUniDACFactory();

// While one lives, the database layer shows no box of its own: the text of the last
// failure is kept for the caller, which says what failed in its own words (or nothing, for
// a read nobody asked for).
class TQuietDBErrors
{
public:
    TQuietDBErrors();
    ~TQuietDBErrors();
    TQuietDBErrors(const TQuietDBErrors &) = delete;
    TQuietDBErrors &operator=(const TQuietDBErrors &) = delete;
    QString LastError() const;
};

// The password the handles connect with: the setting "DatabasePassword", which the shell
// hands over at start-up from the settings table; "pinewoods" until then. It is never
// written into a message.
QString DatabasePassword();
void SetDatabasePassword(const QString &password);

// The message text of a failed connection to path, from the engine's own error text:
// "uniDAC连接失败:" followed by what went wrong in Chinese (missing file, not a database,
// held by another program, ...).
QString ConnectFailureText(const QString &path, const QString &engineText);
