/*
 * Copies, compares, saves and reads a list of characteristics together with its description lines.
 * On saving, SaveElement writes the tags around SaveToStream, which writes the attributes, the
 * closing ">" of the start tag and then the children; SaveToStream alone therefore gives no
 * complete element. On reading, the list creates an item for each CHA tag, lets it read its
 * attributes through an empty tag name and hands it back as Child, and the end tags ask for the
 * pop. Add and Insert check the type of what they take, so the list can treat its entries as
 * characteristics.
 */
#include "unQsCharactor.h"

#include "unCommaText.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QRegularExpression>

// ---- TQsCharactorItem -------------------------------------------------------------------

void TQsCharactorItem::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsCharactorItem *>(Source);
    if (!source || source == this)
        return;
    SetName(source->GetName());
    FContent = source->FContent;
    FContentList = source->FContentList;
}

bool TQsCharactorItem::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsCharactorItem *>(Other);
    return other && other->GetName() == GetName() && other->FContent == FContent &&
           other->FContentList == FContentList;
}

int TQsCharactorItem::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, QsCharactorXml::Name, GetName());
        WriteXmlAttrText(Stream, QsCharactorXml::Content, FContent);
        // The offered texts are packed into one attribute as comma text; SaxStartElement unpacks
        // them with CommaTextToList, so both sides must keep the same form.
        WriteXmlAttrText(Stream, QsCharactorXml::ContentList, ListToCommaText(FContentList));
        WriteXmlText(Stream, u">");
    });
    return 0;
}

int TQsCharactorItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                      TObject *&Child)
{
    Child = nullptr;
    // A non-empty name is a tag met inside the element: the fields stay as they are and no child
    // is handed back.
    if (!TagName.isEmpty())
        return saOk;
    SetName(AttrOr(Attributes, QsCharactorXml::Name));
    FContent = AttrOr(Attributes, QsCharactorXml::Content);
    FContentList = CommaTextToList(AttrOr(Attributes, QsCharactorXml::ContentList));
    return saOk;
}

int TQsCharactorItem::SaxEndElement(const QString &TagName, int &Action)
{
    // For another tag Action keeps the value the caller gave it.
    if (IsTag(TagName, QsCharactorXml::Item))
        Action = eaPop;
    return 0;
}

// ---- TQsCharactorList -------------------------------------------------------------------

TQsCharactorList::TQsCharactorList() : TQsBaseItemList(true) {}

QString TQsCharactorList::GetCharactorName() const
{
    return FChaNameStrList.join(QLatin1Char('\n'));
}

void TQsCharactorList::SetCharactorName(const QString &Value)
{
    // "\r\n" stands first so that a Windows line break counts as one break and not as two with an
    // empty line between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    FChaNameStrList = Value.split(lineBreak);
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped. "a\n\n" keeps one empty line,
    // and an empty text gives no lines at all.
    if (!FChaNameStrList.isEmpty() && FChaNameStrList.last().isEmpty())
        FChaNameStrList.removeLast();
}

TQsCharactorItem *TQsCharactorList::Charactor(int Index) const
{
    return dynamic_cast<TQsCharactorItem *>(GetItem(Index));
}

int TQsCharactorList::Add(TObject *Item)
{
    // The cast also fails for null, so null is refused like a foreign object.
    if (!dynamic_cast<TQsCharactorItem *>(Item))
        return -1;
    return TQsBaseItemList::Add(Item);
}

void TQsCharactorList::Insert(int Index, TObject *Item)
{
    if (!dynamic_cast<TQsCharactorItem *>(Item))
        return;
    // Tested here so that an index such as -1 appends and never reaches the base Insert.
    if (Index < 0 || Index > Count())
        TQsBaseItemList::Add(Item);
    else
        TQsBaseItemList::Insert(Index, Item);
}

int TQsCharactorList::Remove(TObject *Item)
{
    if (!dynamic_cast<TQsCharactorItem *>(Item))
        return 0;
    return TQsBaseItemList::Remove(Item);
}

TObject *TQsCharactorList::Extract(TObject *Item)
{
    if (!dynamic_cast<TQsCharactorItem *>(Item))
        return nullptr;
    return TQsBaseItemList::Extract(Item);
}

void TQsCharactorList::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}

TQsCharactorItem *TQsCharactorList::AddCharactor(const QString &Name)
{
    if (Name.isEmpty())
        return nullptr;
    auto *item = new TQsCharactorItem();
    item->SetName(Name);
    TQsBaseItemList::Add(item);
    return item;
}

void TQsCharactorList::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsCharactorList *>(Source);
    // Without the self test, Clear would empty the very list that is about to be copied.
    if (!source || source == this)
        return;
    FChaNameStrList = source->FChaNameStrList;
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        // Copies are made one by one because the list owns its characteristics; sharing the
        // pointers would give them two owners.
        auto *copy = new TQsCharactorItem();
        copy->Assign(source->GetItem(i));
        TQsBaseItemList::Add(copy);
    }
}

bool TQsCharactorList::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsCharactorList *>(Other);
    // Equal counts are settled first, so one index serves both lists in the loop below.
    if (!other || other->FChaNameStrList != FChaNameStrList || other->Count() != Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TQsCharactorItem *mine = Charactor(i);
        if (!mine || !mine->Equals(other->GetItem(i)))
            return false;
    }
    return true;
}

void TQsCharactorList::SaveElement(QIODevice *Stream)
{
    // Both must be empty: a list with lines but no characteristics takes the long form, which
    // carries CNA.
    if (Count() == 0 && FChaNameStrList.isEmpty()) {
        WriteXmlText(Stream, u"<");
        WriteXmlText(Stream, QsCharactorXml::List);
        WriteXmlText(Stream, u"/>");
        return;
    }
    WriteXmlText(Stream, u"<");
    WriteXmlText(Stream, QsCharactorXml::List);
    // No ">" is written before this call, as SaveToStream ends the start tag itself after the
    // attributes.
    SaveToStream(Stream);
    WriteXmlText(Stream, u"</");
    WriteXmlText(Stream, QsCharactorXml::List);
    WriteXmlText(Stream, u">");
}

int TQsCharactorList::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, QsCharactorXml::Names, ListToCommaText(FChaNameStrList));
        WriteXmlText(Stream, u">");
    });
    // The children follow the step above because they may begin only after the ">" of the list's
    // own start tag.
    for (int i = 0; i < Count(); ++i)
        WriteChildElement(Stream, this, u": Write TQsCharactorItem Error!", QsCharactorXml::Item, Charactor(i));
    return 0;
}

int TQsCharactorList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                      TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        FChaNameStrList = CommaTextToList(AttrOr(Attributes, QsCharactorXml::Names));
        return saOk;
    }
    // An unknown tag is accepted with Child left null, so it does not stop the reading.
    if (!IsTag(TagName, QsCharactorXml::Item))
        return saOk;
    auto *item = new TQsCharactorItem();
    TObject *ignored = nullptr;
    try {
        item->SaxStartElement(QString(), Attributes, ignored);
    } catch (...) {
        // The item is not in the list yet, so nothing else would free it when reading its
        // attributes fails.
        delete item;
        throw;
    }
    TQsBaseItemList::Add(item);
    // The list keeps ownership; Child is a borrowed pointer to the item, whose own SaxEndElement
    // asks for the pop at the CHA end tag.
    Child = item;
    return saOk;
}

int TQsCharactorList::SaxEndElement(const QString &TagName, int &Action)
{
    if (IsTag(TagName, QsCharactorXml::List))
        Action = eaPop;
    return 0;
}
