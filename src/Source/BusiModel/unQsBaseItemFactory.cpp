/*
 * Keeps class references in a vector sorted by normalized key and makes new items from them.
 * Registering, removing and looking up all build the key with NormalizeName, so spellings that
 * differ only in ASCII case meet in one entry. A name becomes an instance by way of IndexOf,
 * GetClass and the reference's Create. An unknown name passes along that path as -1, then as the
 * null reference, and ends as a null pointer.
 */
#include "unQsBaseItemFactory.h"

TQsBaseItemFactory *GlobalBaseItemFactory = nullptr;

TQsBaseItemFactory::TQsBaseItemFactory() = default;

TQsBaseItemFactory::~TQsBaseItemFactory() = default;

QString TQsBaseItemFactory::NormalizeName(const QString &Name) const
{
    // Only ASCII letters change: class names are ASCII, and a locale's case rules must not
    // make two keys of one name.
    QString key = Name;
    for (QChar &c : key)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return key;
}

// With keys A, C, E and Key D, mid 1 moves low to 2, then mid 2 moves high to 2, and 2 is
// answered. A Key above all others gives Count().
int TQsBaseItemFactory::LowerBound(const QString &Key) const
{
    int low = 0;
    int high = int(FClasses.size());
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (FClasses[size_t(mid)].Key.compare(Key, Qt::CaseSensitive) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int TQsBaseItemFactory::RegisterClass(const TQsItemClass &ClassRef)
{
    if (ClassRef.IsNull())
        return -1;
    const QString key = NormalizeName(ClassRef.ClassName());
    const int index = LowerBound(key);
    if (index < Count() && FClasses[size_t(index)].Key == key)
        return -1;
    // Later entries move up by one, so a position is good only until the next registration or
    // removal.
    FClasses.insert(FClasses.begin() + index, TEntry{key, ClassRef});
    return index;
}

void TQsBaseItemFactory::UnregisterClass(const TQsItemClass &ClassRef)
{
    // The null reference has an empty class name, for which IndexOf answers -1, so nothing is
    // erased.
    const int index = IndexOf(ClassRef.ClassName());
    if (index >= 0)
        FClasses.erase(FClasses.begin() + index);
}

int TQsBaseItemFactory::Count() const
{
    return int(FClasses.size());
}

int TQsBaseItemFactory::IndexOf(const QString &Name) const
{
    if (Name.isEmpty())
        return -1;
    const QString key = NormalizeName(Name);
    const int index = LowerBound(key);
    return index < Count() && FClasses[size_t(index)].Key == key ? index : -1;
}

TQsItemClass TQsBaseItemFactory::GetClass(int Index) const
{
    if (Index < 0 || Index >= Count())
        return TQsItemClass();
    return FClasses[size_t(Index)].ClassRef;
}

TQsItemClass TQsBaseItemFactory::FindClass(const QString &Name) const
{
    return GetClass(IndexOf(Name));
}

std::unique_ptr<TQsBaseItem> TQsBaseItemFactory::CreateByName(const QString &Name) const
{
    return FindClass(Name).Create();
}

void CreateBaseItemFactory()
{
    if (!GlobalBaseItemFactory)
        GlobalBaseItemFactory = new TQsBaseItemFactory;
}

void FreeBaseItemFactory()
{
    delete GlobalBaseItemFactory;
    // Lets a later CreateBaseItemFactory build a new one.
    GlobalBaseItemFactory = nullptr;
}
