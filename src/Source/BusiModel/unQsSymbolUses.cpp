#include "unQsSymbolUses.h"

#include "unQsSymbolTable.h"

QString TQsSymbolUseIndex::NameOfLine(const QString &Line)
{
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return (eq < 0 ? Line : Line.left(eq)).trimmed();
}

void TQsSymbolUseIndex::SetUses(TObject *User, const QStringList &Names)
{
    if (!User)
        return;
    QStringList keys;
    keys.reserve(Names.size());
    for (const QString &line : Names) {
        const QString name = NameOfLine(line);
        if (name.isEmpty())
            continue;
        const QString key = TQsSymbolTable::SymbolKey(name);
        if (!keys.contains(key))
            keys.append(key);
    }
    const auto found = FKeysByUser.constFind(User);
    if (found != FKeysByUser.constEnd() && *found == keys)
        return;
    Forget(User);
    if (keys.isEmpty())
        return;
    for (const QString &key : keys)
        FUsersByKey[key].insert(User);
    FKeysByUser.insert(User, keys);
}

void TQsSymbolUseIndex::Unlink(TObject *User, const QString &Key)
{
    auto bucket = FUsersByKey.find(Key);
    if (bucket == FUsersByKey.end())
        return;
    bucket->remove(User);
    if (bucket->isEmpty())
        FUsersByKey.erase(bucket);
}

void TQsSymbolUseIndex::Forget(TObject *User)
{
    const auto found = FKeysByUser.find(User);
    if (found == FKeysByUser.end())
        return;
    const QStringList keys = *found;
    FKeysByUser.erase(found);
    for (const QString &key : keys)
        Unlink(User, key);
}

void TQsSymbolUseIndex::Clear()
{
    FUsersByKey.clear();
    FKeysByUser.clear();
}

QList<TObject *> TQsSymbolUseIndex::UsersOf(const QString &Symbol) const
{
    return FUsersByKey.value(TQsSymbolTable::SymbolKey(Symbol)).values();
}

bool TQsSymbolUseIndex::Uses(const TObject *User, const QString &Symbol) const
{
    return FKeysByUser.value(User).contains(TQsSymbolTable::SymbolKey(Symbol));
}
