/*
 * Holds the columns and rows of one sheet and changes them together, so that the cell at a
 * position belongs to the column at the same position. Column operations change the column list
 * and then the cells of each row, or the reverse when deleting, and end with a downward notice
 * that makes the rows calculate again. Templates carry the columns only, and loading one replaces
 * the rows too. Sums and Excel formulas find their column by code, while the XML methods pass
 * reading and writing on to the two lists.
 */
#include "unQsWorkSheet.h"

#include "unNumberText.h"
#include "unQsExpr.h"
#include "unQsSAXHandler.h"
#include "unQsWorkBookXml.h"
#include "unQsWorkRowXml.h"
#include "unQsWorkTemplate.h"
#include "unQsXmlFunc.h"

#include <QRegularExpression>


using namespace WorkBookXml;
using WorkRowXml::ID;

namespace {

// Null for a null item or one that is not a work row, so callers test the result once.
TQsWorkCellList *CellsOf(TObject *Row)
{
    auto *row = dynamic_cast<TQsWorkRow *>(Row);
    return row ? row->GetWorkCellList() : nullptr;
}

} // namespace

TQsWorkSheet::TQsWorkSheet() : FRowList(new TQsWorkRowList()), FColList(new TQsWorkColList())
{
    FRowList->SetOwner(this);
    FColList->SetOwner(this);
}

TQsWorkSheet::~TQsWorkSheet()
{
    // The rows go first: their cells refer to the columns.
    delete FRowList;
    delete FColList;
}

TQsWorkCol *TQsWorkSheet::ColumnAt(int Index) const
{
    return FColList->Column(Index);
}

void TQsWorkSheet::InsertColumn(TQsWorkCol *Col, int Index)
{
    if (!Col)
        return;
    if (Index != -1 && (Index < 0 || Index > FColList->Count()))
        RaiseListIndexError(Index);
    // The index is checked before Col is touched. The column list comes before the rows because it
    // may refuse a code already in use by throwing, and the rows then have no new cell.
    Col->SetOwner(FColList);
    if (Index == -1)
        FColList->Add(Col);
    else
        FColList->Insert(Index, Col);
    FRowList->InsertColumnCells(Index, Col);
    NotifyChange(this, ndDown);
}

void TQsWorkSheet::AddColumnOfType(TQsWorkCol *Col)
{
    if (!Col)
        return;
    // With column types A, A, B and a new column of type A, the run ends at 1 and the column goes
    // in at 2. Without such a run, -1 appends it.
    const int k = FColList->LastIndexOfTypeRun(Col);
    InsertColumn(Col, k != -1 ? k + 1 : -1);
}

void TQsWorkSheet::InsertColumnAt(int Index, TQsWorkCol *Col)
{
    if (!Col)
        return;
    // Keeps columns of one type together: an index that holds another type, or no column, is
    // ignored in favour of the end of the type's run.
    const TQsWorkCol *there = ColumnAt(Index);
    if (there && there->GetColType() == Col->GetColType())
        InsertColumn(Col, Index);
    else
        AddColumnOfType(Col);
}

void TQsWorkSheet::DeleteColumn(TQsWorkCol *Col)
{
    if (!Col)
        return;
    const int k = FColList->IndexOf(Col);
    if (k < 0)
        return;
    // The cells go before the column because they point to it. This call throws on a mismatch
    // before deleting anything, and the column is then kept as well. After Delete the caller's Col
    // pointer is no longer valid.
    FRowList->DeleteColumnCells(k, Col);
    FColList->Delete(k);
    NotifyChange(this, ndDown);
}

void TQsWorkSheet::RenameColumnRefs(const QString &OldCode, const QString &NewCode)
{
    // The brackets are part of the pattern, so only whole codes match: renaming A to B turns
    // "[a]+[AB]" into "[B]+[AB]". Escaping keeps special characters in a code from acting as
    // regular expression syntax.
    const QRegularExpression ref(QRegularExpression::escape(QLatin1Char('[') + OldCode + QLatin1Char(']')),
                                 QRegularExpression::CaseInsensitiveOption);
    const QString replacement = QLatin1Char('[') + NewCode + QLatin1Char(']');
    for (int i = 0; i < FColList->Count(); ++i) {
        TQsWorkCol *col = ColumnAt(i);
        if (!col || col->GetColType() != ctResult)
            continue;
        QString formula = col->GetExpr();
        formula.replace(ref, replacement);
        // SetExpr is called only for a formula that really changed.
        if (formula != col->GetExpr())
            col->SetExpr(formula);
    }
}

void TQsWorkSheet::ColumnRenamed(const TQsWorkCol *OldCol, const TQsWorkCol *NewCol)
{
    if (!OldCol || !NewCol)
        return;
    // The type is taken from the copy made before editing, as is the old code that the formulas
    // still contain.
    if (OldCol->GetColType() == ctParam || OldCol->GetColType() == ctResult)
        RenameColumnRefs(OldCol->GetCode(), NewCol->GetCode());
}

bool TQsWorkSheet::IsColCodeFree(const TQsWorkCol *Col, const QString &Code) const
{
    // Col itself is passed over, so a column may keep its own code.
    for (int i = 0; i < FColList->Count(); ++i) {
        const TQsWorkCol *col = ColumnAt(i);
        if (col && col != Col && SameText(col->GetCode(), Code))
            return false;
    }
    return true;
}

bool TQsWorkSheet::ReorderColumns(const QList<TQsWorkCol *> &Order)
{
    // Position k is filled on pass k. For columns A, B and the order B, A, the first pass moves
    // column 1 to 0 and the second finds A already at 1. Entries that are not in the list are
    // skipped.
    for (int k = 0; k < Order.size() && k < FColList->Count(); ++k) {
        const int from = FColList->IndexOf(Order.at(k));
        if (from < 0 || from == k)
            continue;
        FColList->Move(from, k);
        // The same move is made in each row straight away, since the next pass works with the new
        // positions. A row too short to hold both positions is left alone.
        for (int r = 0; r < FRowList->Count(); ++r) {
            TQsWorkCellList *cells = CellsOf(FRowList->GetItem(r));
            if (cells && from < cells->Count() && k < cells->Count())
                cells->Move(from, k);
        }
    }
    NotifyChange(this, ndDown);
    return true;
}

TQsWorkRow *TQsWorkSheet::AppendRow()
{
    auto *row = new TQsWorkRow();
    // InsertRow does not set the owner, so it is done here before the row joins the list.
    row->SetOwner(FRowList);
    FRowList->InsertRow(-1, row);
    TQsWorkCellList *cells = row->GetWorkCellList();
    for (int i = 0; i < FColList->Count(); ++i)
        cells->InsertCell(-1, ColumnAt(i));
    FCalculated = false;
    return row;
}

void TQsWorkSheet::ApplyColumns(const TQsWorkColList *Cols)
{
    // The rows go first because their cells point to the columns that are about to be replaced.
    // Without Cols the sheet ends up with no columns and two rows without cells.
    FRowList->Clear();
    if (Cols)
        FColList->Assign(Cols);
    else
        FColList->Clear();
    AppendRow();
    AppendRow();
}

int TQsWorkSheet::LoadTemplate(const QString &FileName)
{
    // The file is read into a separate template, so an exception while reading comes before the
    // first change to the sheet. ApplyColumns copies the columns, so nothing in the sheet depends
    // on the template once it is destroyed.
    TQsWorkTemplate templ;
    templ.SetColList(new TQsWorkColList());
    templ.LoadFromFile(FileName);
    SetName(templ.GetName());
    ApplyColumns(templ.GetColList());
    return 0;
}

void TQsWorkSheet::SaveTemplate(const QString &FileName)
{
    TQsWorkTemplate templ;
    templ.SetName(GetName());
    // The template only borrows the sheet's column list. TakeColList has to run on both the normal
    // and the failing path, or the template would still hold that list when it is destroyed.
    templ.SetColList(FColList);
    try {
        templ.SaveToFile(FileName);
    } catch (...) {
        templ.TakeColList();
        throw;
    }
    templ.TakeColList();
}

int TQsWorkSheet::CountOfType(TQsColType ColType) const
{
    return FColList->CountOfType(ColType);
}

TQsColType TQsWorkSheet::GetColTypeAt(int Index) const
{
    return FColList->GetColTypeAt(Index);
}

double TQsWorkSheet::GetColumnSum(const QString &Code) const
{
    const TQsWorkCol *col = FColList->FindByCode(Code);
    if (!col)
        return 0;
    double sum = 0;
    const int index = FColList->IndexOf(col);
    for (int r = 0; r < FRowList->Count(); ++r) {
        TQsWorkCellList *cells = CellsOf(FRowList->GetItem(r));
        if (!cells)
            continue;
        // A row in step with the columns has the column's cell at the column's position;
        // only a row out of step is searched.
        if (TQsWorkCell *cell = index < cells->Count() ? cells->Cell(index) : nullptr;
            cell && cell->GetWorkCol() == col && cells->Count() == FColList->Count()) {
            double value = 0;
            if (TryStrToFloat(cell->GetValueText(), value))
                sum += value;
            continue;
        }
        // Matches by code instead of position and does not stop at the first hit, so each matching
        // cell in the row is added.
        for (int c = 0; c < cells->Count(); ++c) {
            TQsWorkCell *cell = cells->Cell(c);
            const TQsWorkCol *cellCol = cell ? cell->GetWorkCol() : nullptr;
            if (!cellCol || !SameText(cellCol->GetCode(), Code))
                continue;
            double value = 0;
            if (TryStrToFloat(cell->GetValueText(), value))
                sum += value;
        }
    }
    const int digits = col->GetDigits();
    // Digits beyond what the rounding can express leave the sum as it is.
    if (digits == QsNoRoundingDigits || !TQsWorkCol::IsValidDigits(digits))
        return sum;
    double rounded = sum;
    // The sign is turned round for the rounding function: Digits of 2 is passed as -2. If rounding
    // fails, the plain sum is returned.
    if (TryRoundByDigits(qint8(-digits), sum, rounded))
        return rounded;
    return sum;
}

QString TQsWorkSheet::GetExcelSumFormula(const QString &Code, int ColumnOffset, int RowOffset) const
{
    TQsWorkCol *col = FColList->FindByCode(Code);
    if (!col || col->GetColType() != ctResult)
        return QString();
    const QString letters = col->ExcelLetters(ColumnOffset);
    const int rows = FRowList->Count();
    // Excel rows count from 1. With letters E, a RowOffset of 2 and 10 rows, the range runs from 2
    // + 1 to 2 + 10, giving "=Sum(E3:E12)".
    return QStringLiteral("=Sum(%1%2:%1%3)").arg(letters).arg(RowOffset + 1).arg(RowOffset + rows);
}

TObject *TQsWorkSheet::FindByIDPath(const QString &Path)
{
    if (Path == GetID())
        return this;
    QString rest;
    if (!IDPathBelow(Path, GetID(), rest))
        return nullptr;
    // Rows are searched before columns, so a row or cell that matches the rest of the path wins
    // over a column.
    if (TObject *found = FRowList->FindByIDPath(rest))
        return found;
    return FColList->FindByIDPath(rest);
}

TObject *TQsWorkSheet::FindChildByID(const QString &ID)
{
    return GetID() == ID ? this : nullptr;
}

TObject *TQsWorkSheet::FindByID(const QString &ID)
{
    Q_UNUSED(ID);
    return nullptr;
}

void TQsWorkSheet::RebindCells()
{
    for (int r = 0; r < FRowList->Count(); ++r) {
        TQsWorkCellList *cells = CellsOf(FRowList->GetItem(r));
        if (!cells)
            continue;
        // Goes by position and stops at the shorter of the two lists.
        for (int c = 0; c < cells->Count() && c < FColList->Count(); ++c)
            if (TQsWorkCell *cell = cells->Cell(c))
                cell->SetWorkCol(ColumnAt(c));
    }
}

void TQsWorkSheet::Assign(const TObject *Source)
{
    TQsBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsWorkSheet *>(Source);
    if (!source || source == this)
        return;
    FCalculated = source->FCalculated;
    // Assigning the rows first also clears the old ones, whose cells point to the old columns,
    // before the next line replaces those columns.
    FRowList->Assign(source->FRowList);
    FColList->Assign(source->FColList);
    // Copied cells still point at the source's columns, which may go before the copy.
    RebindCells();
}

void TQsWorkSheet::SetOwner(TObject *Item)
{
    TQsBaseItem::SetOwner(Item);
    FRowList->SetOwner(this);
    FColList->SetOwner(this);
}

int TQsWorkSheet::Calculate()
{
    FCalculated = true;
    // The list works out only the rows whose own flag is clear. After a change, the rows must
    // therefore have had a notice before this call.
    FRowList->Calculate();
    return 0;
}

void TQsWorkSheet::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    // An upward notice ends here: it clears the sheet's flag and is not passed to the owner.
    if (Direction == ndDown)
        FRowList->NotifyChange(this, ndDown);
}

int TQsWorkSheet::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, Name, GetName());
        WriteXmlAttrText(Stream, ID, IDText(GetIDValue()));
        WriteXmlText(Stream, u">");
    });
    // Columns are written before rows, so a reader that goes through the file in order has the
    // columns when it meets the cells.
    WriteChildElement(Stream, this, u": Write WorkColList Error!", WorkRowXml::WorkColList, FColList);
    WriteChildElement(Stream, this, u": Write WorkRowList Error!", WorkRowXml::WorkRowList, FRowList);
    return 0;
}

int TQsWorkSheet::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        SetID(RequiredID(Attributes, WorkSheet));
        QString name;
        SaxFindAttr(Attributes, Name, name);
        SetName(name);
        return saOk;
    }
    // Each list first receives its own attributes through the call with an empty tag name, and is
    // then handed out as Child for the elements inside it. Other tags are accepted without a
    // Child.
    TObject *ignored = nullptr;
    if (IsTag(TagName, WorkRowXml::WorkColList)) {
        FColList->SaxStartElement(QString(), Attributes, ignored);
        Child = FColList;
    } else if (IsTag(TagName, WorkRowXml::WorkRowList)) {
        FRowList->SaxStartElement(QString(), Attributes, ignored);
        Child = FRowList;
    }
    return saOk;
}

int TQsWorkSheet::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkSheet) ? eaPop : eaKeep;
    return 0;
}
