/*
 * Presents the cells of one sheet row as if they were properties of the row, and turns column
 * references in formulas into text. Property calls try the row's own properties first where they
 * consult them at all, then look for the cell whose column has the given ID. Reference calls go by
 * column code instead of ID. The row creates and owns its cell list, passes calculation and change
 * notices on to it, and reads and writes it as a nested XML element. FCalculated records whether
 * the cells have been worked out since the last notice.
 */
#include "unQsWorkRow.h"

#include "unQsSAXHandler.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

using namespace WorkRowXml;

TQsWorkRow::TQsWorkRow() : FCellList(std::make_unique<TQsWorkCellList>())
{
    FCellList->SetOwner(this);
}

TQsWorkRow::~TQsWorkRow() = default;

bool TQsWorkRow::IsAllCorrect() const
{
    return FCellList->IsAllCorrect();
}

TQsWorkCell *TQsWorkRow::CellOfColID(const QString &ID) const
{
    return FCellList->Cell(FCellList->IndexOfColID(ID));
}

// A result of 0 means the name was found. The row's own properties win, so a cell is reached only
// after the base class has failed, and the base's failure code is returned when no cell matches
// either.
int TQsWorkRow::GetPropValue(const QString &Name, QVariant &Value) const
{
    const int result = TQsBaseItem::GetPropValue(Name, Value);
    // "Index" is the grid's row number, never a column ID.
    if (result == 0 || Name == u"Index")
        return result;
    const TQsWorkCell *cell = CellOfColID(Name);
    if (!cell)
        return result;
    Value = cell->GetValueText();
    return 0;
}

// Unlike GetPropValue this does not ask the base class, so a name that matches no column ID gives
// -1 even when it is a property of the row.
int TQsWorkRow::GetPropEditValue(const QString &Name, QVariant &Value) const
{
    const TQsWorkCell *cell = CellOfColID(Name);
    if (!cell)
        return -1;
    Value = cell->GetExpr();
    return 0;
}

int TQsWorkRow::SetPropValue(const QString &Name, const QVariant &Value)
{
    const int result = TQsBaseItem::SetPropValue(Name, Value);
    if (result == 0)
        return result;
    TQsWorkCell *cell = CellOfColID(Name);
    if (!cell)
        return result;
    cell->SetExpr(Value.toString());
    return 0;
}

void TQsWorkRow::TranslateRef(const QString &RefName, quint8 Kind, QString &Text, int Mode)
{
    Q_UNUSED(Mode);
    if (Kind != QsColumnRefKind) {
        Text = RefName;
        return;
    }
    // An unknown column and an empty expression both become "0", so that the surrounding formula
    // still has an operand in that place.
    const TQsWorkCell *cell = FCellList->FindByColCode(RefName);
    if (!cell) {
        Text = QStringLiteral("0");
        return;
    }
    // A cell that is already being worked out has been reached again through its own references.
    // Expanding it once more would recurse without end, so the text "Error" breaks the cycle.
    if (cell->GetInCalc() || cell->GetInMathExpr()) {
        Text = QStringLiteral("Error");
        return;
    }
    Text = cell->GetMathExpr();
    if (Text.isEmpty())
        Text = QStringLiteral("0");
}

void TQsWorkRow::GetExcelRef(const QString &RefName, quint8 Kind, QString &Text, int A, int B, int Mode)
{
    Q_UNUSED(Mode);
    const auto *list = dynamic_cast<const IList *>(GetOwner());
    if (Kind != QsColumnRefKind || !list) {
        Text = RefName;
        return;
    }
    // The row number comes from the row's position in its owner, which is why a row outside a list
    // leaves the reference untranslated.
    Text = FCellList->GetExcelRef(RefName, list->IndexOf(this), A, B);
}

TObject *TQsWorkRow::FindByIDPath(const QString &Path)
{
    const QString id = GetID();
    if (Path == id)
        return this;
    // The dot must follow the ID directly. With ID "12", the path "12.5" passes "5" to the cells,
    // while "123.5" is refused because "3" stands where the dot should be, and "12." is refused
    // because nothing follows the dot.
    if (Path.size() > id.size() + 1 && Path.startsWith(id) && Path.at(id.size()) == u'.')
        return FCellList->FindByIDPath(Path.mid(id.size() + 1));
    return nullptr;
}

TObject *TQsWorkRow::FindChildByID(const QString &ID)
{
    return ID == GetID() ? this : nullptr;
}

TObject *TQsWorkRow::FindByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

void TQsWorkRow::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkRow *>(Source);
    if (source && source != this)
        FCellList->Assign(source->FCellList.get());
}

void TQsWorkRow::SetOwner(TObject *Item)
{
    TQsBaseItem::SetOwner(Item);
    // The cell list takes a new ID from the new root as well.
    FCellList->SetOwner(this);
}

int TQsWorkRow::Calculate()
{
    // Set before the cells are worked out; a later NotifyChange clears it again.
    FCalculated = true;
    return FCellList->Calculate();
}

void TQsWorkRow::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    if (Direction == ndUp)
        if (auto *owner = dynamic_cast<IQsChangeNotify *>(GetOwner()))
            owner->NotifyChange(this, ndUp);
    // The cells are told downwards whichever way the notice came, so a change in one cell also
    // reaches the others in the row, whose formulas may refer to it.
    FCellList->NotifyChange(this, ndDown);
}

int TQsWorkRow::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        // The caller, WriteChildElement, has written "<WorkRow" without closing it, so the
        // attributes come first and then the ">".
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    WriteChildElement(Stream, this, u": Write WorkCellList Error!", WorkCellList, FCellList.get());
    return 0;
}

int TQsWorkRow::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    // An empty tag name means that the attributes belong to this element itself. A parent makes
    // that call before handing the object out as Child, as is done here for the cell list.
    if (TagName.isEmpty()) {
        SetID(RequiredID(Attributes, WorkRow));
        return saOk;
    }
    if (IsTag(TagName, WorkCellList)) {
        TObject *ignored = nullptr;
        FCellList->SaxStartElement(QString(), Attributes, ignored);
        Child = FCellList.get();
        return saOk;
    }
    return saUnknownTag;
}

int TQsWorkRow::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkRow) ? eaPop : eaKeep;
    return 0;
}
