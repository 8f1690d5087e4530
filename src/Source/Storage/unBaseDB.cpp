/*
 * Wraps SQL results as data sets owned by a database object, keeps the list of open databases, and
 * prepares paths and SQL text for them. A data set is registered with its database on adoption and
 * takes itself off the list when deleted, so callers may delete it early or leave it to the
 * database. It stands on its first row from the start, and FEof says whether there is a current
 * row; the value getters all go through Value(), which checks it. Databases are found by resolved
 * path, so different spellings of one existing file can lead to the same object.
 */
#include "unBaseDB.h"

#include "unTextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

#include <algorithm>

// ---------------------------------------------------------------------------- TDBQuery

TDBQuery::TDBQuery(TBaseDB *owner, QSqlQuery &&query) : FOwner(owner), FQuery(std::move(query))
{
    // next() moves from before the first row onto it, so a loop reads first and calls Next()
    // afterwards. A statement that is no select counts as ended and empty at once.
    FEof = !(FQuery.isSelect() && FQuery.next());
    FEmpty = FEof;
}

TDBQuery::~TDBQuery()
{
    FQuery.finish();
    if (FOwner)
        FOwner->Forget(this);
}

void TDBQuery::Close()
{
    // finish() makes the query inactive, after which First() does nothing and RecordCount()
    // answers 0.
    FQuery.finish();
    FEof = true;
}

void TDBQuery::First()
{
    if (FQuery.isActive() && FQuery.isSelect())
        FEof = !FQuery.first();
}

void TDBQuery::Next()
{
    if (!FEof)
        FEof = !FQuery.next();
}

int TDBQuery::RecordCount()
{
    if (!FQuery.isActive() || !FQuery.isSelect() || FEmpty)
        return 0;
    // The count comes from jumping to the last row, whose position is zero-based: at() of 4 means
    // 5 rows. The old position is then restored. A set already at its end has current -1, so the
    // seek is skipped and FEof stays true, although the cursor now rests on the last row.
    const int current = FEof ? -1 : FQuery.at();
    int count = 0;
    if (FQuery.last())
        count = FQuery.at() + 1;
    FEof = current < 0 || !FQuery.seek(current);
    return count;
}

int TDBQuery::FieldCount() const
{
    return FQuery.record().count();
}

QString TDBQuery::FieldName(int index) const
{
    return FQuery.record().fieldName(index);
}

int TDBQuery::FieldIndex(const QString &name) const
{
    const QSqlRecord record = FQuery.record();
    // Names compare without regard to case; if two columns share a name, the first one is taken.
    for (int i = 0; i < record.count(); ++i) {
        if (SameText(record.fieldName(i), name))
            return i;
    }
    return -1;
}

QVariant TDBQuery::Value(int index) const
{
    // An unknown name arrives here as -1 from FieldIndex and gives a null value, just like a
    // stored NULL or a read past the end.
    if (FEof || index < 0 || index >= FieldCount())
        return QVariant();
    return FQuery.value(index);
}

QVariant TDBQuery::FieldByName(const QString &name) const
{
    return Value(FieldIndex(name));
}

bool TDBQuery::IsNull(const QString &name) const
{
    return FieldByName(name).isNull();
}

QString TDBQuery::AsString(const QString &name) const
{
    const QVariant value = FieldByName(name);
    return value.isNull() ? QString() : value.toString();
}

QByteArray TDBQuery::AsBytes(const QString &name) const
{
    const QVariant value = FieldByName(name);
    return value.isNull() ? QByteArray() : value.toByteArray();
}

// ---------------------------------------------------------------------------- TBaseDB

TBaseDB::TBaseDB(const QString &path) : FPath(path), FPathKey(DBPathKey(path)) {}

TBaseDB::~TBaseDB()
{
    TBaseDB::CloseAllDataSets();
}

void TBaseDB::CloseAllDataSets()
{
    // The loop ends only because each TDBQuery destructor calls Forget(), which shortens this
    // list. Without that, the same pointer would be deleted again.
    while (!FDataSets.isEmpty())
        delete FDataSets.last();
}

TDBQuery *TBaseDB::AdoptQuery(QSqlQuery &&query)
{
    // The returned pointer stays valid until the caller deletes it or the database closes its data
    // sets.
    auto *result = new TDBQuery(this, std::move(query));
    FDataSets.append(result);
    return result;
}

void TBaseDB::Forget(TDBQuery *query)
{
    FDataSets.removeOne(query);
}

// ---------------------------------------------------------------------------- TBaseDBFactory

TBaseDBFactory::~TBaseDBFactory()
{
    // Handles go in reverse order of opening, as the list was built.
    while (!FItems.empty())
        FItems.pop_back();
}

TBaseDB *TBaseDBFactory::Find(const QString &path) const
{
    const QString key = DBPathKey(path);
    for (const auto &db : FItems) {
        if (db->PathKey() == key)
            return db.get();
    }
    return nullptr;
}

TBaseDB *TBaseDBFactory::Add(std::unique_ptr<TBaseDB> db)
{
    // The list holds unique_ptrs, so the returned pointer stays good when the list grows.
    FItems.push_back(std::move(db));
    return FItems.back().get();
}

// ---------------------------------------------------------------------------- paths

QString ResolveDBFilePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo exact(path);
    if (exact.exists())
        return exact.canonicalFilePath();

    // No file has this exact spelling, so the path is walked from the root one folder at a time. A
    // part that exists as written is kept; otherwise a sole entry differing only in case replaces
    // it. With only "base.db" on disk, "/data/Base.DB" gives "/data/base.db".
    const QString absolute = QDir::cleanPath(exact.absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (const QString &part : parts) {
        QString next = QDir(current).filePath(part);
        if (!QFileInfo::exists(next)) {
            const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            QStringList fits;
            std::copy_if(entries.cbegin(), entries.cend(), std::back_inserter(fits),
                         [&](const QString &entry) { return SameText(entry, part); });
            // No match means the file is missing; several, such as "base.db" and "BASE.db", leave
            // no way to choose. Both answer an empty string.
            if (fits.size() != 1)
                return QString();
            next = QDir(current).filePath(fits.first());
        }
        current = next;
    }
    return QFileInfo(current).canonicalFilePath();
}

QString DBPathKey(const QString &path)
{
    const QString resolved = ResolveDBFilePath(path);
    if (!resolved.isEmpty())
        return resolved;
    // A file that does not exist yet still gets a key, its cleaned absolute path, so it can be
    // compared too.
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString EscapeLikePattern(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped along with the wildcards, or one in the text would swallow the
        // next character: "a_b%" becomes "a\_b\%". The LIKE must use the backslash as its escape
        // character.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            result.append(QLatin1Char('\\'));
        result.append(c);
    }
    return result;
}

QString QuoteDBIdentifier(const QString &name)
{
    QString doubled = name;
    // Doubling keeps an inner quote from ending the identifier: my"col becomes "my""col".
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}
