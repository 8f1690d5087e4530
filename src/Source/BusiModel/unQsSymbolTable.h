#pragma once

// The project's symbol table: which item defines each symbol, so that an expression can
// use another item's quantity by name. The entries keep the order of the file; beside them
// a hash by symbol key answers the look-ups, so a calculation that reads many symbols
// costs no scan of the table per name.
//
// Symbols match without regard to the case of the ASCII letters a-z; every other
// character (Chinese, full-width, accented letters) must match exactly.

#include "unQsBaseItem.h"
#include "unQsSymbolTableItem.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <functional>
#include <vector>

class TQsSymbolTable : public TQsBaseItem, public IList, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsSymbolTable() = default;
    // Frees the entries.
    ~TQsSymbolTable() override;

    // The form under which symbols are compared: the ASCII letters upper-cased.
    static QString SymbolKey(const QString &Symbol);

    // IList over the owned entries; only TQsSymbolTableItem objects are taken. Delete,
    // Remove and Clear free entries, Extract hands one back unfreed. Insert takes
    // 0..Count, Delete and Move 0..Count-1 and raise EListError otherwise; GetItem
    // answers null out of range.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

    TQsSymbolTableItem *Entry(int Index) const;
    // Room for Entries entries, made before a file's table is read or a book's symbols are
    // registered: the list and its hash then do not grow step by step, moving every entry.
    void Reserve(int Entries);

    // The first entry in list order whose symbol matches Name; null when none.
    TQsSymbolTableItem *FindBySymbol(const QString &Name) const;
    // False, Value untouched, when no entry matches; else the entry's GetValue.
    bool GetValue(const QString &Name, double &Value);

    // The project's RegisterSymbol: -1 when Item defines no symbol (IQsSymbolItem), its
    // symbol is empty or already in the table; otherwise a new entry for the item's
    // symbol and current ID path, linked to the item, is appended and its index returned.
    int RegisterItem(TObject *Item);
    // The project's UnregisterSymbol. The entry of Item's current symbol is freed only
    // when it belongs to Item, so that an item whose symbol was refused as a duplicate
    // cannot take another item's entry with it; its former index is returned, -1 when
    // Item has none. Any other entry linked to Item goes as well, so that no entry keeps a
    // link to an item that is going away.
    int UnregisterItem(TObject *Item);
    // Asks every entry for its value, which links each entry that can be linked; the
    // values are discarded. Always false.
    bool EvaluateAll();
    // Links every entry not linked yet to what Find answers for its ItemIdPath, in one
    // pass (the project does so once a file has been read); an entry Find answers null
    // for stays as it was and is looked up at its first use. The number of entries linked.
    int LinkEntries(const std::function<TObject *(const QString &Path)> &Find);

    // The whole element: "<SymbolTable/>" without entries, else "<SymbolTable",
    // SaveToStream and "</SymbolTable>".
    void SaveElement(QIODevice *Stream);

    // The attribute ID, ">" and one "SymbolItem" element per entry.
    int SaveToStream(QIODevice *Stream) override;
    // The empty tag reads the table's ID (ignored when missing or not a number);
    // "SymbolItem" reads a new entry and answers it as Child. Always 0.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    // The table has only its element form.
    int ReadFromStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Node) override;
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

private:
    friend class TQsSymbolTableItem;

    static TQsSymbolTableItem *AsEntry(TObject *Item);
    void CheckIndex(int Index, int Limit) const;
    bool Contains(const TQsSymbolTableItem *Entry) const;

    // Index upkeep. An entry appended goes last in its bucket; anything else that may
    // reorder a bucket with more than one entry rebuilds that bucket from the list.
    void IndexAppended(TQsSymbolTableItem *Entry);
    void IndexInserted(TQsSymbolTableItem *Entry);
    // The symbol part of IndexInserted.
    void BucketInserted(TQsSymbolTableItem *Entry);
    void IndexRemoved(TQsSymbolTableItem *Entry);
    void RebuildBucket(const QString &Key);
    void RebuildIndex();
    // Called by an entry of this table.
    void EntrySymbolChanged(TQsSymbolTableItem *Entry, const QString &OldSymbol);
    void EntryLinked(TQsSymbolTableItem *Entry, const TObject *OldLink);

    // Takes the entry at Index out of the list and the index, without freeing it.
    TQsSymbolTableItem *TakeAt(int Index);

    std::vector<TQsSymbolTableItem *> FItems;
    // Symbol key -> the entries with that key, in list order (more than one only from a
    // damaged file or direct list operations).
    QHash<QString, QList<TQsSymbolTableItem *>> FBySymbol;
    // Linked item -> the entries linked to it.
    QMultiHash<const TObject *, TQsSymbolTableItem *> FByLinkedItem;
};
