#pragma once

// One entry of a project's symbol table (代号表): a symbol and the ID path of the item
// that defines it. Stored as
//   <SymbolTable ID=".."><SymbolItem ID=".." Symbol=".." ItemIdPath=".."></SymbolItem>...</SymbolTable>
// or "<SymbolTable/>" for a table without entries.

#include "unQsBaseItem.h"

#include <QString>
#include <QStringView>

// The names of the symbol table's elements and attributes.
namespace QsSymbolXml {
inline constexpr QStringView Table = u"SymbolTable";
inline constexpr QStringView Item = u"SymbolItem";
inline constexpr QStringView ID = u"ID";
inline constexpr QStringView Symbol = u"Symbol";
inline constexpr QStringView ItemIdPath = u"ItemIdPath";
} // namespace QsSymbolXml

// What the symbol table asks of an item that defines a symbol (the list and quota items
// and their sub-specs). Only such items are registered; an entry answers a value
// only for such an item that also answers IQsCalculable and is calculated.
class IQsSymbolItem
{
public:
    virtual QString GetSymbol() const = 0;
    // The item's quantity, rounded to its digits; reading may store the rounded value.
    virtual double GetQuantity() = 0;

protected:
    ~IQsSymbolItem() = default;
};

class TQsSymbolTableItem : public TQsBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Symbol READ GetSymbol WRITE SetSymbol)
    Q_PROPERTY(QString ItemIdPath READ GetItemIdPath WRITE SetItemIdPath)

public:
    TQsSymbolTableItem() = default;
    TQsSymbolTableItem(const QString &Symbol, const QString &ItemIdPath);

    QString GetSymbol() const { return FSymbol; }
    // Inside a table the table's index follows the new symbol.
    void SetSymbol(const QString &Value);
    QString GetItemIdPath() const { return FItemIdPath; }
    void SetItemIdPath(const QString &Value) { FItemIdPath = Value; }

    // The defining item, looked up by ItemIdPath through the root's IQsItemID the first
    // time it is found and kept from then on; null while the path leads nowhere (asked
    // again at the next call).
    TObject *GetLinkedItem();
    // The link as it stands, without a look-up.
    TObject *LinkedItem() const { return FLinkedItem; }
    // Links the entry to Item at once (the table does so for an item it registers).
    void LinkTo(TObject *Item);

    // Value is set to 0 first; true with the item's quantity when the linked item defines
    // symbols and is calculated.
    bool GetValue(double &Value);

    // The attributes ID, Symbol and ItemIdPath and the closing ">" of the start tag.
    int SaveToStream(QIODevice *Stream) override;
    // With the empty tag: ID, Symbol and ItemIdPath in this order; the first attribute
    // missing or unreadable ends the reading and leaves the rest as they were.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    QString FSymbol;
    QString FItemIdPath;
    TObject *FLinkedItem = nullptr;
    // The linked item's interfaces, cast once at linking: every symbol a calculation reads
    // comes through here.
    IQsSymbolItem *FLinkedSymbolItem = nullptr;
    IQsCalculable *FLinkedCalculable = nullptr;
};
