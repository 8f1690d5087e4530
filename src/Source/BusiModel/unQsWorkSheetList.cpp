/*
 * Keeps the sheets of a book in an owning list and moves them to and from XML. While reading, the
 * event with an empty tag name carries the list's own ID; each later sheet element becomes a new
 * sheet, handed back through Child so the reader can go on inside it. SaveToStream writes neither
 * "<Tag" nor "</Tag>" of the list itself: it starts with the attributes, as WriteChildElement
 * expects of a child.
 */
#include "unQsWorkSheetList.h"

#include "unQsSAXHandler.h"
#include "unQsWorkBookXml.h"
#include "unQsWorkRowXml.h"
#include "unQsWorkSheet.h"
#include "unQsXmlFunc.h"

#include <memory>

using namespace WorkBookXml;
using WorkRowXml::ID;

TQsWorkSheetList::TQsWorkSheetList() : TQsBaseItemList(true) {}

TQsWorkSheet *TQsWorkSheetList::GetSheet(int Index) const
{
    return dynamic_cast<TQsWorkSheet *>(GetItem(Index));
}

TQsWorkSheet *TQsWorkSheetList::AddDefaultSheet()
{
    // Until release() the unique_ptr frees the sheet should SetOwner throw. The raw pointer is
    // taken first because release() leaves sheet empty.
    auto sheet = std::make_unique<TQsWorkSheet>();
    sheet->SetOwner(this);
    TQsWorkSheet *result = sheet.get();
    Add(sheet.release());
    return result;
}

TQsWorkSheet *TQsWorkSheetList::GetFirstSheet()
{
    if (Count() == 0)
        AddDefaultSheet();
    return GetSheet(0);
}

int TQsWorkSheetList::Calculate()
{
    // Sheets already marked as calculated are skipped, as is an item that GetSheet cannot cast to
    // a sheet.
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkSheet *sheet = GetSheet(i); sheet && !sheet->GetCalculated())
            sheet->Calculate();
    return 0;
}

void TQsWorkSheetList::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkSheetList *>(Source);
    // Assigning the list to itself must stop here: Clear() would empty the very list about to be
    // copied.
    if (!source || source == this)
        return;
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        const TQsWorkSheet *from = source->GetSheet(i);
        if (!from)
            continue;
        AddDefaultSheet()->Assign(from);
    }
}

void TQsWorkSheetList::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    PassNotice(Direction);
}

int TQsWorkSheetList::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        // The start tag is still open at this point, so the ID has to go out before the ">".
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    if (Count() == 0)
        WriteBlankElement(Stream, this, u": Write Blank WorkSheet Error!", WorkSheet);
    for (int i = 0; i < Count(); ++i)
        WriteChildElement(Stream, this, u": Write WorkSheet Error!", WorkSheet, GetSheet(i));
    return 0;
}

int TQsWorkSheetList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                      TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        SetID(RequiredID(Attributes, WorkSheetList));
        return saOk;
    }
    if (IsTag(TagName, WorkSheet)) {
        // The blank element of an empty list stands for no sheet.
        return IsBlankElement(Attributes) ? saOk : QsReadChildElement<TQsWorkSheet>(*this, Attributes, Child);
    }
    return saOk;
}

int TQsWorkSheetList::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkSheetList) ? eaPop : eaKeep;
    return 0;
}
