#include "unQsWorkBookList.h"

#include "unQsSAXHandler.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookXml.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <memory>

using namespace WorkBookXml;
using WorkRowXml::ID;

TQsWorkBookList::TQsWorkBookList() : TQsBaseItemList(true) {}

TQsWorkBook *TQsWorkBookList::GetBook(int Index) const
{
    return dynamic_cast<TQsWorkBook *>(GetItem(Index));
}

void TQsWorkBookList::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkBookList *>(Source);
    if (!source || source == this)
        return;
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        const TQsWorkBook *from = source->GetBook(i);
        if (!from)
            continue;
        auto book = std::make_unique<TQsWorkBook>();
        book->SetOwner(this);
        TQsWorkBook *copy = book.get();
        Add(book.release());
        copy->Assign(from);
    }
}

int TQsWorkBookList::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    if (Count() == 0)
        WriteBlankElement(Stream, this, u": Write Blank WorkBook Error!", WorkBook);
    for (int i = 0; i < Count(); ++i)
        WriteChildElement(Stream, this, u": Write WorkBook Error!", WorkBook, GetBook(i));
    return 0;
}

int TQsWorkBookList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                     TObject *&Child)
{
    Child = nullptr;
    // Its own tag comes when the list is the root of a reading rather than its parent's
    // child.
    if (TagName.isEmpty() || IsTag(TagName, WorkBookList)) {
        quint32 id = 0;
        if (ReadOptionalID(Attributes, id))
            SetID(id);
        return saOk;
    }
    if (IsTag(TagName, WorkBook)) {
        // The blank element of an empty list stands for no book.
        return IsBlankElement(Attributes) ? saOk : QsReadChildElement<TQsWorkBook>(*this, Attributes, Child);
    }
    return saOk;
}

int TQsWorkBookList::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkBookList) ? eaPop : eaKeep;
    return 0;
}
