/*
 * Ties a symbol to the item defining it, held as an ID path for storage and as a pointer once
 * found. GetValue goes through GetLinkedItem, which looks the path up at the root when there is no
 * link yet, and LinkTo keeps the pointer with its interfaces. SetSymbol and LinkTo report to the
 * owning table, whose hashes would otherwise go stale.
 */
#include "unQsSymbolTableItem.h"

#include "unKeptCast.h"
#include "unQsSAXHandler.h"
#include "unQsSymbolTable.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

TQsSymbolTableItem::TQsSymbolTableItem(const QString &Symbol, const QString &ItemIdPath)
    : FSymbol(Symbol), FItemIdPath(ItemIdPath)
{
}

void TQsSymbolTableItem::SetSymbol(const QString &Value)
{
    if (Value == FSymbol)
        return;
    const QString old = FSymbol;
    FSymbol = Value;
    if (auto *table = dynamic_cast<TQsSymbolTable *>(GetOwner()))
        table->EntrySymbolChanged(this, old);
}

TObject *TQsSymbolTableItem::GetLinkedItem()
{
    if (FLinkedItem || FItemIdPath.isEmpty())
        return FLinkedItem;
    auto *root = dynamic_cast<IQsItemID *>(GetRoot());
    // An entry that is its own root has nothing above it to ask.
    if (!root || root == static_cast<IQsItemID *>(this))
        return nullptr;
    if (TObject *found = root->FindByIDPath(FItemIdPath))
        LinkTo(found);
    return FLinkedItem;
}

void TQsSymbolTableItem::LinkTo(TObject *Item)
{
    TObject *old = FLinkedItem;
    // Stored before EntryLinked runs, which reads the new link through LinkedItem() and gets the
    // old one as an argument.
    FLinkedItem = Item;
    if (old == Item)
        return;
    FLinkedSymbolItem = KeptCast<IQsSymbolItem>(Item);
    FLinkedCalculable = KeptCast<IQsCalculable>(Item);
    if (auto *table = KeptCast<TQsSymbolTable>(GetOwner()))
        table->EntryLinked(this, old);
}

bool TQsSymbolTableItem::GetValue(double &Value)
{
    Value = 0;
    // GetLinkedItem must come first, as it may fill the two interface pointers tested after it.
    if (!GetLinkedItem() || !FLinkedSymbolItem || !FLinkedCalculable || !FLinkedCalculable->GetCalculated())
        return false;
    Value = FLinkedSymbolItem->GetQuantity();
    return true;
}

int TQsSymbolTableItem::SaveToStream(QIODevice *Stream)
{
    WriteXmlAttrText(Stream, QsSymbolXml::ID, GetID());
    WriteXmlAttrText(Stream, QsSymbolXml::Symbol, FSymbol);
    WriteXmlAttrText(Stream, QsSymbolXml::ItemIdPath, FItemIdPath);
    WriteXmlText(Stream, u">");
    return 0;
}

int TQsSymbolTableItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                        TObject *&Child)
{
    Child = nullptr;
    if (!TagName.isEmpty())
        return saOk;
    QString text;
    if (!SaxFindAttr(Attributes, QsSymbolXml::ID, text))
        return saOk;
    bool ok = false;
    const quint32 id = text.toUInt(&ok);
    // An ID such as 7x ends the reading here, so Symbol and ItemIdPath keep their earlier values.
    if (!ok)
        return saOk;
    SetID(id);
    if (!SaxFindAttr(Attributes, QsSymbolXml::Symbol, text))
        return saOk;
    SetSymbol(text);
    if (SaxFindAttr(Attributes, QsSymbolXml::ItemIdPath, text))
        FItemIdPath = text;
    return saOk;
}

int TQsSymbolTableItem::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, QsSymbolXml::Item) ? eaPop : eaKeep;
    return 0;
}
