#pragma once

// Which rows read which symbols at their last calculation. The project keeps one, so that
// a changed value reaches exactly the rows that used it instead of every row of the
// project, and a one-row change costs in proportion to what depends on it.
//
// Symbols are keyed as the symbol table keys them (ASCII letters upper-cased). The index
// never owns the rows; a row forgets its uses when it leaves the project or is freed.

#include "unObject.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <vector>

// The form under which symbols are compared (the symbol table's key).
QString SymbolKeyOf(const QString &Symbol);

// Who uses which symbols: the project keeps, for every symbol, the rows whose last
// calculation read it, so that a changed value reaches exactly those rows. A row reports
// the names of its NameValueList whenever that list changes, and forgets them when it
// leaves the project.
class IQsSymbolUses
{
public:
    virtual void SetSymbolUses(TObject *User, const QStringList &Names) = 0;
    // The same for a row whose calculation failed: it waits for one of Names.
    virtual void SetSymbolWaits(TObject *User, const QStringList &Names) { SetSymbolUses(User, Names); }
    virtual void ForgetSymbolUses(TObject *User) = 0;

protected:
    ~IQsSymbolUses() = default;
};

// What the project calls on a row whose input symbol changed.
class IQsSymbolDependent
{
public:
    virtual void SymbolChanged(const QString &Symbol) = 0;

protected:
    ~IQsSymbolDependent() = default;
};

class IQsCalculable;
class IQsChangeNotify;

class TQsSymbolUseIndex
{
public:
    // A row known to the index. Its interfaces are cast when first asked for (a notice
    // needs them; reporting uses, which every calculation does, does not).
    struct TUser
    {
        TObject *Object = nullptr;
        QStringList Keys;
        // The row's last calculation failed, waiting for one of its names.
        bool Waiting = false;

        IQsCalculable *Calculable() const { return Cast(), FCalculable; }
        IQsSymbolDependent *Dependent() const { return Cast(), FDependent; }
        IQsChangeNotify *Notify() const { return Cast(), FNotify; }

    private:
        void Cast() const;
        mutable bool FCast = false;
        mutable IQsCalculable *FCalculable = nullptr;
        mutable IQsSymbolDependent *FDependent = nullptr;
        mutable IQsChangeNotify *FNotify = nullptr;
    };

    // Replaces what User is known to use by Names (duplicates and empty names ignored).
    // Lines of the form "NAME=value" are taken by their name.
    void SetUses(TObject *User, const QStringList &Names, bool Waiting = false);
    // How many rows wait: none in a project that calculated without a failure.
    int WaitingCount() const { return FWaiting; }
    void Forget(TObject *User);
    void Clear();
    // Room for Users rows reading Symbols symbols, made before a project calculates: the
    // tables then do not grow step by step, moving every entry, while its rows report.
    void Reserve(int Users, int Symbols);

    // The rows that used Symbol (in no particular order).
    QList<TObject *> UsersOf(const QString &Symbol) const;
    // The same rows with their interfaces, without copying; Visit must not change the index.
    template <class TVisit>
    void ForEachUser(const QString &Symbol, TVisit &&Visit) const;
    // The rows that used Symbol, with their interfaces (a snapshot: the index may change
    // while they are told).
    std::vector<TUser> UserInfosOf(const QString &Symbol) const;
    bool Uses(const TObject *User, const QString &Symbol) const;
    int UserCount() const { return int(FUsers.size()); }

    // The name part of a "NAME=value" line, the whole line when it has no "=".
    static QString NameOfLine(const QString &Line);

private:
    void Unlink(TObject *User, const QString &Key);

    // Most symbols have a few users: they are kept in place, without a table of their own
    // (a row is in a symbol's list once).
    using TUserList = QVarLengthArray<TObject *, 2>;
    QHash<QString, TUserList> FUsersByKey;
    QHash<const TObject *, TUser> FUsers;
    int FWaiting = 0;
};

template <class TVisit>
void TQsSymbolUseIndex::ForEachUser(const QString &Symbol, TVisit &&Visit) const
{
    const auto bucket = FUsersByKey.constFind(SymbolKeyOf(Symbol));
    if (bucket == FUsersByKey.constEnd())
        return;
    for (TObject *object : *bucket) {
        const auto user = FUsers.constFind(object);
        if (user != FUsers.constEnd())
            Visit(*user);
    }
}
