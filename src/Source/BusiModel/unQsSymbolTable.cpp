/*
 * Keeps the owned entries in order in FItems and answers look-ups by name from FBySymbol, where a
 * bucket's first entry is also the first in the list. FByLinkedItem leads from a linked item back
 * to its entries, so that UnregisterItem finds those filed under another symbol. Changes to the
 * list come first and the hashes follow, because a bucket is rebuilt by reading the list. Entries
 * arrive linked through RegisterItem, or unlinked through SaxStartElement, to be linked by
 * LinkEntries or at their first GetValue.
 */
#include "unQsSymbolTable.h"

#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace {

const char kUnit[] = "Source/BusiModel/unQsSymbolTable";

[[noreturn]] void RaiseNotImplemented(const char *Method)
{
    throw EQsError(QStringLiteral("TQsSymbolTable.%1方法未实现").arg(QLatin1String(Method)));
}

// Empty for an object without IQsItemID. RegisterItem stores that as it is; LinkEntries passes
// over an entry with an empty path, and UnregisterItem matches nothing by it.
QString IDPathOf(const TObject *Item)
{
    const auto *id = dynamic_cast<const IQsItemID *>(Item);
    return id ? id->GetIDPath() : QString();
}

} // namespace

TQsSymbolTable::~TQsSymbolTable()
{
    TQsSymbolTable::Clear();
}

// Example: "ab数1" becomes "AB数1"; for b the step is 98 - 97 + 65 = 66. Filing and look-up must
// both use this key, or an entry would land in a bucket no search asks for.
QString TQsSymbolTable::SymbolKey(const QString &Symbol)
{
    // The calculator hands over names upper-cased already: those are their own key.
    if (std::none_of(Symbol.cbegin(), Symbol.cend(),
                     [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }))
        return Symbol;
    QString key = Symbol;
    for (QChar &c : key)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(char16_t(c.unicode() - u'a' + u'A'));
    return key;
}

// ---- The list ---------------------------------------------------------------------------

TQsSymbolTableItem *TQsSymbolTable::AsEntry(TObject *Item)
{
    auto *entry = dynamic_cast<TQsSymbolTableItem *>(Item);
    QS_ASSERT(entry, QStringLiteral("代号表中只能加入代号项"), kUnit);
    return entry;
}

// Limit is the highest index allowed, not a count. With an empty table Delete and Move pass
// Count() - 1 = -1, so even index 0 raises.
void TQsSymbolTable::CheckIndex(int Index, int Limit) const
{
    if (Index < 0 || Index > Limit)
        RaiseListIndexError(Index);
}

// The owner is not set here: callers set it first, since SetSymbol and LinkTo reach the hashes
// only through it. A duplicate symbol is accepted and goes last in its bucket, so FindBySymbol
// keeps answering the earlier entry.
int TQsSymbolTable::Add(TObject *Item)
{
    TQsSymbolTableItem *entry = AsEntry(Item);
    FItems.push_back(entry);
    IndexAppended(entry);
    return int(FItems.size()) - 1;
}

void TQsSymbolTable::Insert(int Index, TObject *Item)
{
    CheckIndex(Index, Count());
    TQsSymbolTableItem *entry = AsEntry(Item);
    FItems.insert(FItems.begin() + Index, entry);
    IndexInserted(entry);
}

// Index must be valid; callers check it or get it from IndexOf. The entry must still be alive when
// IndexRemoved runs, which reads its symbol and link to find what to clear.
TQsSymbolTableItem *TQsSymbolTable::TakeAt(int Index)
{
    TQsSymbolTableItem *entry = FItems[size_t(Index)];
    FItems.erase(FItems.begin() + Index);
    IndexRemoved(entry);
    return entry;
}

void TQsSymbolTable::Delete(int Index)
{
    CheckIndex(Index, Count() - 1);
    delete TakeAt(Index);
}

int TQsSymbolTable::Remove(TObject *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

TObject *TQsSymbolTable::Extract(TObject *Item)
{
    const int index = IndexOf(Item);
    return index < 0 ? nullptr : TakeAt(index);
}

// NewIndex is the position after the move: Move(0, 2) on A, B, C first leaves B, C and then gives
// B, C, A.
void TQsSymbolTable::Move(int CurIndex, int NewIndex)
{
    CheckIndex(CurIndex, Count() - 1);
    CheckIndex(NewIndex, Count() - 1);
    if (CurIndex == NewIndex)
        return;
    TQsSymbolTableItem *entry = FItems[size_t(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, entry);
    // List order matters to the index only among entries sharing a key, so a bucket of one stays
    // as it is.
    const QString key = SymbolKey(entry->GetSymbol());
    if (FBySymbol.value(key).size() > 1)
        RebuildBucket(key);
}

void TQsSymbolTable::Clear()
{
    // The table is empty before the first entry is freed.
    std::vector<TQsSymbolTableItem *> items;
    items.swap(FItems);
    FBySymbol.clear();
    FByLinkedItem.clear();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        delete *it;
}

void TQsSymbolTable::Reserve(int Entries)
{
    if (Entries <= 0)
        return;
    if (FItems.capacity() < size_t(Entries))
        FItems.reserve(size_t(Entries));
    if (FBySymbol.capacity() < Entries)
        FBySymbol.reserve(Entries);
}

int TQsSymbolTable::Count() const
{
    return int(FItems.size());
}

int TQsSymbolTable::IndexOf(const TObject *Item) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TObject *TQsSymbolTable::GetItem(int Index) const
{
    return Entry(Index);
}

TQsSymbolTableItem *TQsSymbolTable::Entry(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[size_t(Index)];
}

void TQsSymbolTable::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    if (FItems.size() < 2 || PropNames.isEmpty())
        return;
    std::vector<const IPropAccess *> items(FItems.begin(), FItems.end());
    // The result holds old positions in their new sequence: 2, 0, 1 puts the third entry first.
    // Only pointers are rearranged, and the links do not depend on order, so RebuildIndex renews
    // just the symbol buckets.
    const std::vector<qsizetype> order = PropSortOrder(items, PropNames, Descending);
    std::vector<TQsSymbolTableItem *> sorted;
    sorted.reserve(FItems.size());
    for (const qsizetype i : order)
        sorted.push_back(FItems[size_t(i)]);
    FItems = std::move(sorted);
    RebuildIndex();
}

// ---- The index --------------------------------------------------------------------------

bool TQsSymbolTable::Contains(const TQsSymbolTableItem *Entry) const
{
    // Looks under the entry's present symbol. An entry still being set up is not found, which
    // keeps EntryLinked from filing it early.
    const auto it = FBySymbol.constFind(SymbolKey(Entry->GetSymbol()));
    return it != FBySymbol.cend() && it->contains(Entry);
}

void TQsSymbolTable::IndexAppended(TQsSymbolTableItem *Entry)
{
    FBySymbol[SymbolKey(Entry->GetSymbol())].append(Entry);
    if (const TObject *link = Entry->LinkedItem())
        FByLinkedItem.insert(link, Entry);
}

// Entry must already be in FItems, as RebuildBucket collects the bucket from there. A bucket just
// created by operator[] is filled directly, which spares a unique symbol the scan of the list.
void TQsSymbolTable::BucketInserted(TQsSymbolTableItem *Entry)
{
    const QString key = SymbolKey(Entry->GetSymbol());
    QList<TQsSymbolTableItem *> &bucket = FBySymbol[key];
    if (bucket.isEmpty())
        bucket.append(Entry);
    else
        RebuildBucket(key);
}

void TQsSymbolTable::IndexInserted(TQsSymbolTableItem *Entry)
{
    BucketInserted(Entry);
    if (const TObject *link = Entry->LinkedItem())
        FByLinkedItem.insert(link, Entry);
}

void TQsSymbolTable::IndexRemoved(TQsSymbolTableItem *Entry)
{
    const auto it = FBySymbol.find(SymbolKey(Entry->GetSymbol()));
    if (it != FBySymbol.end()) {
        it->removeOne(Entry);
        if (it->isEmpty())
            FBySymbol.erase(it);
    }
    // Takes out this pair alone; other entries linked to the same item keep theirs.
    if (const TObject *link = Entry->LinkedItem())
        FByLinkedItem.remove(link, Entry);
}

void TQsSymbolTable::RebuildBucket(const QString &Key)
{
    QList<TQsSymbolTableItem *> bucket;
    for (TQsSymbolTableItem *entry : FItems)
        if (SymbolKey(entry->GetSymbol()) == Key)
            bucket.append(entry);
    if (bucket.isEmpty())
        FBySymbol.remove(Key);
    else
        FBySymbol.insert(Key, bucket);
}

void TQsSymbolTable::RebuildIndex()
{
    FBySymbol.clear();
    for (TQsSymbolTableItem *entry : FItems)
        FBySymbol[SymbolKey(entry->GetSymbol())].append(entry);
}

// SetSymbol has stored the new symbol before this call, so the old bucket is found by OldSymbol
// and BucketInserted files the entry by its current one. A change of case alone, b1 to B1, ends in
// the same bucket.
void TQsSymbolTable::EntrySymbolChanged(TQsSymbolTableItem *Entry, const QString &OldSymbol)
{
    const auto it = FBySymbol.find(SymbolKey(OldSymbol));
    if (it == FBySymbol.end() || !it->removeOne(Entry))
        return; // not (or not yet) one of the table's entries
    if (it->isEmpty())
        FBySymbol.erase(it);
    BucketInserted(Entry);
}

// An entry not yet added is ignored, since IndexAppended or IndexInserted files its link later;
// doing it here too would put the pair into the multi-hash twice.
void TQsSymbolTable::EntryLinked(TQsSymbolTableItem *Entry, const TObject *OldLink)
{
    if (!Contains(Entry))
        return;
    if (OldLink)
        FByLinkedItem.remove(OldLink, Entry);
    if (const TObject *link = Entry->LinkedItem())
        FByLinkedItem.insert(link, Entry);
}

// ---- Symbols ----------------------------------------------------------------------------

TQsSymbolTableItem *TQsSymbolTable::FindBySymbol(const QString &Name) const
{
    const auto it = FBySymbol.constFind(SymbolKey(Name));
    return it == FBySymbol.cend() || it->isEmpty() ? nullptr : it->first();
}

bool TQsSymbolTable::GetValue(const QString &Name, double &Value)
{
    TQsSymbolTableItem *entry = FindBySymbol(Name);
    return entry && entry->GetValue(Value);
}

int TQsSymbolTable::RegisterItem(TObject *Item)
{
    const auto *symbolItem = dynamic_cast<const IQsSymbolItem *>(Item);
    if (!symbolItem)
        return -1;
    // The comparison is by key: with A1 in the table, an item defining a1 is refused.
    const QString symbol = symbolItem->GetSymbol();
    if (symbol.isEmpty() || FindBySymbol(symbol))
        return -1;
    // Until Add takes over, the unique_ptr frees the entry if a step throws. LinkTo already
    // reaches this table through the owner, but has no effect on the index before Add.
    auto entry = std::make_unique<TQsSymbolTableItem>(symbol, IDPathOf(Item));
    entry->SetOwner(this);
    // The item is at hand: its entry needs no look-up by path, which would fail anyway
    // for an item not yet placed in its list.
    entry->LinkTo(Item);
    return Add(entry.release());
}

int TQsSymbolTable::UnregisterItem(TObject *Item)
{
    const auto *symbolItem = dynamic_cast<const IQsSymbolItem *>(Item);
    if (!symbolItem)
        return -1;
    // Whether an entry stands for Item is judged without a look-up in the tree, which may
    // be half freed when items unregister while their project goes; the item's own path
    // is asked only for an entry not linked yet.
    QString path;
    bool havePath = false;
    auto belongs = [&](const TQsSymbolTableItem *entry) {
        if (const TObject *link = entry->LinkedItem())
            return link == Item;
        if (!havePath) {
            path = IDPathOf(Item);
            havePath = true;
        }
        return !path.isEmpty() && entry->GetItemIdPath() == path;
    };
    int result = -1;
    // Walks a copy of the bucket, because TakeAt changes the hash and may erase the bucket itself.
    const QList<TQsSymbolTableItem *> bucket = FBySymbol.value(SymbolKey(symbolItem->GetSymbol()));
    for (TQsSymbolTableItem *entry : bucket)
        if (belongs(entry)) {
            // TakeAt also drops the entry's pair from FByLinkedItem, so the list fetched below no
            // longer holds the entry freed here.
            result = IndexOf(entry);
            delete TakeAt(result);
            break;
        }
    // Entries linked to the item under another symbol (a file whose table disagrees with
    // the items' own symbols) would otherwise keep a link to a freed item.
    const QList<TQsSymbolTableItem *> linked = FByLinkedItem.values(Item);
    for (TQsSymbolTableItem *entry : linked) {
        const int index = IndexOf(entry);
        if (index >= 0)
            delete TakeAt(index);
    }
    return result;
}

bool TQsSymbolTable::EvaluateAll()
{
    // Count is asked again on each pass and no iterator is held while GetValue runs the items' own
    // code.
    for (int i = 0; i < Count(); ++i) {
        double ignored = 0;
        Entry(i)->GetValue(ignored);
    }
    return false;
}

// Find must not add or remove entries, because the loop walks FItems directly. LinkTo changes
// FByLinkedItem through EntryLinked, not the list. Entries already linked are not counted.
int TQsSymbolTable::LinkEntries(const std::function<TObject *(const QString &Path)> &Find)
{
    int linked = 0;
    // Most entries of a file that was just read get their link here: the table of links
    // grows once, not step by step.
    FByLinkedItem.reserve(qsizetype(FItems.size()));
    for (TQsSymbolTableItem *entry : FItems) {
        if (entry->LinkedItem() || entry->GetItemIdPath().isEmpty())
            continue;
        if (TObject *item = Find(entry->GetItemIdPath())) {
            entry->LinkTo(item);
            ++linked;
        }
    }
    return linked;
}

// ---- Storage ----------------------------------------------------------------------------

void TQsSymbolTable::SaveElement(QIODevice *Stream)
{
    // Without entries the element carries no attributes, so the table's ID is not written.
    if (FItems.empty()) {
        WriteXmlText(Stream, QStringLiteral("<%1/>").arg(QsSymbolXml::Table));
        return;
    }
    WriteXmlText(Stream, QStringLiteral("<%1").arg(QsSymbolXml::Table));
    SaveToStream(Stream);
    WriteXmlText(Stream, QStringLiteral("</%1>").arg(QsSymbolXml::Table));
}

int TQsSymbolTable::SaveToStream(QIODevice *Stream)
{
    WriteXmlAttrText(Stream, QsSymbolXml::ID, GetID());
    WriteXmlText(Stream, u">");
    const QString open = QStringLiteral("<%1").arg(QsSymbolXml::Item);
    const QString close = QStringLiteral("</%1>").arg(QsSymbolXml::Item);
    for (TQsSymbolTableItem *entry : FItems) {
        try {
            WriteXmlText(Stream, open);
            entry->SaveToStream(Stream);
            WriteXmlText(Stream, close);
        } catch (const std::exception &) {
            throw EQsError(ClassName() + QStringLiteral(": TSectionShpae Write COMP Error!"));
        }
    }
    return 0;
}

// The empty tag name stands for the table's own start tag. An ID such as 12x fails toUInt and
// leaves the present ID.
int TQsSymbolTable::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                    TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        QString text;
        bool ok = false;
        if (SaxFindAttr(Attributes, QsSymbolXml::ID, text)) {
            const quint32 id = text.toUInt(&ok);
            if (ok)
                SetID(id);
        }
        return saOk;
    }
    if (IsTag(TagName, QsSymbolXml::Item)) {
        auto entry = std::make_unique<TQsSymbolTableItem>();
        // With the owner set, reading the attributes makes SetSymbol call EntrySymbolChanged,
        // which does nothing for an entry not yet filed. Add then files it once, under the symbol
        // just read.
        entry->SetOwner(this);
        TObject *ignored = nullptr;
        entry->SaxStartElement(QString(), Attributes, ignored);
        // Must precede release(), which leaves the unique_ptr empty.
        Child = entry.get();
        Add(entry.release());
    }
    return saOk;
}

int TQsSymbolTable::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, QsSymbolXml::Table) ? eaPop : eaKeep;
    return 0;
}

int TQsSymbolTable::ReadFromStream(QIODevice *) { RaiseNotImplemented("ReadFromStream"); }
int TQsSymbolTable::ReadFromXMLNode(const QDomElement &) { RaiseNotImplemented("ReadFromXMLNode"); }
int TQsSymbolTable::SaveToXMLNode(QDomElement) { RaiseNotImplemented("SaveToXMLNode"); }
// The system-node forms share the message of the stream form.
int TQsSymbolTable::ReadFromXMLSysNode(const QDomElement &) { RaiseNotImplemented("ReadFromStream"); }
int TQsSymbolTable::SaveToXMLSysNode(QDomElement) { RaiseNotImplemented("ReadFromStream"); }
