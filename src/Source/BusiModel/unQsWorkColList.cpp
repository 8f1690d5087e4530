/*
 * Holds the columns of a work sheet and keeps their codes distinct without regard to case. Add and
 * Insert refuse a column whose code is taken, and IsCodeFree is the one test behind them, also
 * used by a column changing its code. MakeUniqueCode serves reading, where a clash is resolved by
 * renaming.
 */
#include "unQsWorkColList.h"

#include "unQsSAXHandler.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <memory>

using namespace WorkRowXml;

TQsWorkColList::TQsWorkColList() : TQsBaseItemList(true) {}

// The result columns stay in the list; only their formulas are emptied.
void TQsWorkColList::ClearResultExprs()
{
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkCol *col = Column(i); col && col->GetColType() == ctResult)
            col->SetExpr(QString());
}

int TQsWorkColList::CountOfType(TQsColType ColType) const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        if (const TQsWorkCol *col = Column(i); col && col->GetColType() == ColType)
            ++count;
    return count;
}

TQsColType TQsWorkColList::GetColTypeAt(int Index) const
{
    const TQsWorkCol *col = Column(Index);
    // An index without a column counts as a parameter column, as a cell without a column does.
    return col ? col->GetColType() : ctParam;
}

int TQsWorkColList::LastIndexOfTypeRun(const TQsWorkCol *Col) const
{
    if (!Col)
        return -1;
    // Only the first run counts: with types notes, parameter, parameter, result, parameter and a
    // parameter Col, the answer is 2, not 4. Col gives only its type and need not be in the list.
    int last = -1;
    for (int i = 0; i < Count(); ++i) {
        const TQsWorkCol *col = Column(i);
        if (col && col->GetColType() == Col->GetColType())
            last = i;
        else if (last != -1)
            break;
    }
    return last;
}

TQsWorkCol *TQsWorkColList::FindByCode(const QString &Code) const
{
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkCol *col = Column(i); col && SameText(col->GetCode(), Code))
            return col;
    return nullptr;
}

bool TQsWorkColList::IsCodeFree(const QString &Code, const TQsWorkCol *Except) const
{
    // Columns without a code never clash, so several may have none.
    if (Code.isEmpty())
        return true;
    for (int i = 0; i < Count(); ++i) {
        const TQsWorkCol *col = Column(i);
        if (col && col != Except && SameText(col->GetCode(), Code))
            return false;
    }
    return true;
}

void TQsWorkColList::MakeUniqueCode(const QString &Code, QString &Unique) const
{
    Unique = Code;
    // Each round lengthens the code, so the loop ends: a taken "长" becomes "长_重复", and if that is
    // taken too, "长_重复_重复".
    while (!IsCodeFree(Unique))
        Unique += QStringLiteral("_重复");
}

QString TQsWorkColList::MakeUniqueCode(const QString &Code) const
{
    QString unique;
    MakeUniqueCode(Code, unique);
    return unique;
}

void TQsWorkColList::CheckNewColumn(TObject *Item) const
{
    const auto *col = dynamic_cast<const TQsWorkCol *>(Item);
    if (col && !IsCodeFree(col->GetCode(), col))
        throw EQsError(QStringLiteral("列编码\"%1\"已存在（列编码不区分大小写）！").arg(col->GetCode()));
}

int TQsWorkColList::Add(TObject *Item)
{
    // The check comes before the base call, so a refused column leaves the list untouched and
    // still belongs to the caller.
    CheckNewColumn(Item);
    return TQsBaseItemList::Add(Item);
}

void TQsWorkColList::Insert(int Index, TObject *Item)
{
    CheckNewColumn(Item);
    TQsBaseItemList::Insert(Index, Item);
}

void TQsWorkColList::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkColList *>(Source);
    if (!source || source == this)
        return;
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        const TQsWorkCol *from = source->Column(i);
        if (!from)
            continue;
        auto col = std::make_unique<TQsWorkCol>();
        // The owner is set before the content is copied, and the code is in place when Add checks
        // it. Release comes last, so an exception at any earlier step frees the new column.
        col->SetOwner(this);
        col->Assign(from);
        Add(col.get());
        col.release();
    }
}

int TQsWorkColList::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    // The blank element marks an empty list; SaxStartElement skips it and creates no column.
    if (Count() == 0)
        WriteBlankElement(Stream, this, u": Write Blank WorkCol Error!", WorkCol);
    for (int i = 0; i < Count(); ++i)
        if (TQsWorkCol *col = Column(i))
            WriteChildElement(Stream, this, u": Write WorkCol Error!", WorkCol, col);
    return 0;
}

int TQsWorkColList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                    TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        SetID(RequiredID(Attributes, WorkColList));
        return saOk;
    }
    if (IsTag(TagName, WorkCol))
        return IsBlankElement(Attributes) ? saOk : QsReadChildElement<TQsWorkCol>(*this, Attributes, Child);
    return saOk;
}

int TQsWorkColList::SaxEndElement(const QString &TagName, int &Action)
{
    // Only the list's own end tag ends its turn as reader; other end tags keep it in place.
    Action = IsTag(TagName, WorkColList) ? eaPop : eaKeep;
    return 0;
}
