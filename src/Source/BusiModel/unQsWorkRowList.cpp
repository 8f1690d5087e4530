/*
 * Keeps the rows of a sheet, carries out calculation and column changes across them, and copies,
 * saves and reads them. A column change is applied to the cells at one index in each row, which
 * works only while cell order matches column order. Calculation relies on the flag that each row
 * keeps, so rows that are up to date are passed over.
 */
#include "unQsWorkRowList.h"

#include "unQsSAXHandler.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <memory>

using namespace WorkRowXml;

TQsWorkRowList::TQsWorkRowList() : TQsBaseItemList(true) {}

void TQsWorkRowList::InsertRow(int Index, TQsWorkRow *Row)
{
    if (!Row)
        return;
    if (Index < 0)
        Add(Row);
    else
        Insert(Index, Row);
}

int TQsWorkRowList::Calculate()
{
    // The count is read again on each pass, and the result of a row's Calculate is not used; the
    // list returns 0 whatever the rows report.
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkRow *row = Row(i); row && !row->GetCalculated())
            row->Calculate();
    return 0;
}

bool TQsWorkRowList::IsAllCorrect() const
{
    for (int i = 0; i < Count(); ++i)
        if (const TQsWorkRow *row = Row(i); row && !row->IsAllCorrect())
            return false;
    return true;
}

void TQsWorkRowList::InsertColumnCells(int Index, TQsWorkCol *Col)
{
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkRow *row = Row(i))
            row->GetWorkCellList()->InsertCell(Index, Col);
}

void TQsWorkRowList::DeleteColumnCells(int Index, const TQsWorkCol *Col)
{
    // Checked in full first: a row that does not match must not find the rows before it
    // already short of a cell.
    for (int i = 0; i < Count(); ++i) {
        const TQsWorkRow *row = Row(i);
        const TQsWorkCell *cell = row ? row->GetWorkCellList()->Cell(Index) : nullptr;
        if (!cell || cell->GetWorkCol() != Col)
            throw EQsError(SDeleteColumnMismatch.toString());
    }
    // Row(i) needs no null check here, because the loop above has already thrown for a missing
    // row.
    for (int i = 0; i < Count(); ++i)
        Row(i)->GetWorkCellList()->Delete(Index);
}

void TQsWorkRowList::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    PassNotice(Direction);
}

void TQsWorkRowList::Assign(const TObject *Source)
{
    // Calls the base item's Assign, not the list's, since the rows are copied by the loop below.
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkRowList *>(Source);
    if (!source || source == this)
        return;
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        const TQsWorkRow *from = source->Row(i);
        if (!from)
            continue;
        // The row is held by the unique_ptr until Add has returned, so it is freed if Add throws.
        // From then on the list owns it, and release comes before the copying so that an exception
        // there cannot free it twice. The row has its owner before its cells are filled.
        auto row = std::make_unique<TQsWorkRow>();
        row->SetOwner(this);
        Add(row.get());
        row.release()->Assign(from);
    }
}

int TQsWorkRowList::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    // An empty list is written with one blank WorkRow element. SaxStartElement recognises it and
    // creates no row, so the list is empty again after reading.
    if (Count() == 0)
        WriteBlankElement(Stream, this, u": Write Blank WorkRow Error!", WorkRow);
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkRow *row = Row(i))
            WriteChildElement(Stream, this, u": Write WorkRow Error!", WorkRow, row);
    return 0;
}

int TQsWorkRowList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                    TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        SetID(RequiredID(Attributes, WorkRowList));
        return saOk;
    }
    if (IsTag(TagName, WorkRow))
        return IsBlankElement(Attributes) ? saOk : QsReadChildElement<TQsWorkRow>(*this, Attributes, Child);
    return saOk;
}

int TQsWorkRowList::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkRowList) ? eaPop : eaKeep;
    return 0;
}
