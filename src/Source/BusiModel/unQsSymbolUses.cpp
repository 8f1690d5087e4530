/*
 * Records which objects read which symbols, in both directions: FUsers holds each user's keys and
 * waiting flag, FUsersByKey the users of a key. SetUses compares a user's new keys with the
 * recorded ones and touches only the buckets that differ, and Forget takes a user out of both.
 * Users are held by pointer, so one must be forgotten before it is freed.
 */
#include "unQsSymbolUses.h"

#include "unQsBaseItem.h"
#include "unQsSymbolTable.h"

#include <algorithm>

QString SymbolKeyOf(const QString &Symbol)
{
    return TQsSymbolTable::SymbolKey(Symbol);
}

// FCast is set whatever the casts give, so an object lacking an interface is not cast again at
// each call. Object must still be alive at the first call.
void TQsSymbolUseIndex::TUser::Cast() const
{
    if (FCast)
        return;
    FCast = true;
    FCalculable = dynamic_cast<IQsCalculable *>(Object);
    FDependent = dynamic_cast<IQsSymbolDependent *>(Object);
    FNotify = dynamic_cast<IQsChangeNotify *>(Object);
}

// "A1 = 3+4" gives "A1", a line without "=" is taken whole, and "=5" gives an empty name, which
// SetUses skips.
QString TQsSymbolUseIndex::NameOfLine(const QString &Line)
{
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return (eq < 0 ? Line : Line.left(eq)).trimmed();
}

void TQsSymbolUseIndex::SetUses(TObject *User, const QStringList &Names, bool Waiting)
{
    if (!User)
        return;
    // Most rows read no symbol: they are known to the index by their absence.
    if (Names.isEmpty()) {
        Forget(User);
        return;
    }
    QStringList keys;
    keys.reserve(Names.size());
    for (const QString &line : Names) {
        const QString name = NameOfLine(line);
        if (name.isEmpty())
            continue;
        const QString key = SymbolKeyOf(name);
        // Keeps one key per symbol: "a1=5", "A1" and "b" give A1 and B.
        if (!keys.contains(key))
            keys.append(key);
    }
    auto found = FUsers.find(User);
    if (found != FUsers.end() && found->Keys == keys) {
        if (found->Waiting != Waiting) {
            FWaiting += Waiting ? 1 : -1;
            found->Waiting = Waiting;
        }
        return;
    }
    if (keys.isEmpty()) {
        Forget(User);
        return;
    }
    if (found == FUsers.end()) {
        TUser user;
        user.Object = User;
        found = FUsers.insert(User, user);
    } else {
        // Runs while found->Keys still holds the old keys. Unlink changes FUsersByKey alone, so
        // found stays valid.
        for (const QString &key : std::as_const(found->Keys))
            if (!keys.contains(key))
                Unlink(User, key);
    }
    for (const QString &key : std::as_const(keys))
        if (!found->Keys.contains(key))
            FUsersByKey[key].append(User);
    found->Keys = keys;
    // FWaiting counts the users whose flag is set, so it moves only when the flag flips.
    if (found->Waiting != Waiting) {
        FWaiting += Waiting ? 1 : -1;
        found->Waiting = Waiting;
    }
}

// The last user fills the gap: removing the first of u1, u2, u3 leaves u3, u2. The order of users
// in a bucket is therefore not kept.
void TQsSymbolUseIndex::Unlink(TObject *User, const QString &Key)
{
    auto bucket = FUsersByKey.find(Key);
    if (bucket == FUsersByKey.end())
        return;
    TUserList &users = *bucket;
    const auto at = std::find(users.begin(), users.end(), User);
    if (at != users.end()) {
        *at = users.back();
        users.removeLast();
    }
    if (users.isEmpty())
        FUsersByKey.erase(bucket);
}

void TQsSymbolUseIndex::Forget(TObject *User)
{
    const auto found = FUsers.find(User);
    if (found == FUsers.end())
        return;
    // Copied because erasing the user destroys its key list, which the loop below still needs.
    const QStringList keys = found->Keys;
    if (found->Waiting)
        --FWaiting;
    FUsers.erase(found);
    for (const QString &key : keys)
        Unlink(User, key);
}

void TQsSymbolUseIndex::Reserve(int Users, int Symbols)
{
    if (FUsers.capacity() < Users)
        FUsers.reserve(Users);
    if (FUsersByKey.capacity() < Symbols)
        FUsersByKey.reserve(Symbols);
}

void TQsSymbolUseIndex::Clear()
{
    FUsersByKey.clear();
    FUsers.clear();
    FWaiting = 0;
}

// Answers a separate list, so a caller may call SetUses or Forget while walking it; an unknown
// symbol gives an empty one.
QList<TObject *> TQsSymbolUseIndex::UsersOf(const QString &Symbol) const
{
    const TUserList users = FUsersByKey.value(SymbolKeyOf(Symbol));
    return QList<TObject *>(users.begin(), users.end());
}

std::vector<TQsSymbolUseIndex::TUser> TQsSymbolUseIndex::UserInfosOf(const QString &Symbol) const
{
    std::vector<TUser> result;
    ForEachUser(Symbol, [&result](const TUser &User) { result.push_back(User); });
    return result;
}

bool TQsSymbolUseIndex::Uses(const TObject *User, const QString &Symbol) const
{
    const auto found = FUsers.constFind(User);
    return found != FUsers.constEnd() && found->Keys.contains(SymbolKeyOf(Symbol));
}
