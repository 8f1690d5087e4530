/*
 * Turns the sub-items of the view's data object into pairs of print rows, a notation row followed
 * by an expression row. NextRowSource walks the accepted children and their sub-specs, and
 * LoadRowList gives each source a row list that wraps its texts and makes its rows. Rebuild keeps
 * the lists for the whole view, while StreamPrintRow makes them as a reader moves forward and
 * drops those far behind. The lists own the rows and the view only points at them, so its pointers
 * must be replaced before the lists go.
 */
#include "unQsPrintDataView.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unQsSubItem.h"

#include <algorithm>

// ---- TQsPrintDataItem ----------------------------------------------------------------------

bool TQsPrintDataItem::GetIsCalcCorrect() const
{
    // A row with a sub-item asks it anew on each call; the stored flag counts only for a row
    // without one.
    const TQsSubItem *item = OwningItem();
    return item ? item->GetCalculated() && item->GetStoredError() == QsCheckErr::ceCorrect : FIsCalcCorrect;
}

void TQsPrintDataItem::SetQuota(const QString &V)
{
    FQuota = V;
    // Only the first bar splits: "A|B|C" gives the code "A" and the name "B|C". Without a bar the
    // whole text is the name and the code is empty.
    const qsizetype bar = V.indexOf(u'|');
    FQuotaCode = bar < 0 ? QString() : V.left(bar);
    FQuotaName = bar < 0 ? V : V.mid(bar + 1);
}

QString TQsPrintDataItem::GetIndexCode() const
{
    const TQsSubItem *item = OwningItem();
    return item ? item->GetIndexCode() : QString();
}

QString TQsPrintDataItem::GetCalcExpr() const
{
    return ExprSignsToDisplay(FExpr);
}

// Keeps the expression in half-width signs; GetCalcExpr turns them into display signs on each
// read. Clearing the notation leaves at most one of the two texts filled, which ReadExprNotain
// needs to choose between them.
void TQsPrintDataItem::SetCalcExpr(const QString &V)
{
    FExpr = ExprSignsToHalfWidth(V.trimmed());
    FNotation.clear();
    FIsExpr = true;
}

void TQsPrintDataItem::SetNotation(const QString &V)
{
    FExpr.clear();
    FNotation = V;
    FIsExpr = false;
}

void TQsPrintDataItem::StoreTexts(const QString &Notation, const QString &Expression)
{
    FNotation = Notation;
    FExpr = Expression;
}

QString TQsPrintDataItem::ReadExprNotain() const
{
    // Both empty or both filled leaves no single text to show, and FIsExpr keeps its last value.
    // Otherwise the read also sets FIsExpr, by which WriteExprNotain picks the side to write.
    if (FExpr.isEmpty() == FNotation.isEmpty())
        return QString();
    if (!FNotation.isEmpty()) {
        FIsExpr = false;
        return FNotation;
    }
    FIsExpr = true;
    return DispSubSpecSumExpr ? GetCalcExpr() : FQuantity;
}

// The row holds one line of a wrapped text, so after storing it the texts of all rows in the list
// are joined in order, with nothing between them, and given to the sub-item: expression rows "12+"
// and "34" write back "12+34". A row without a list or sub-item changes only itself.
void TQsPrintDataItem::WriteExprNotain(const QString &V)
{
    TQsSubItem *item = OwningItem();
    if (FIsExpr) {
        SetCalcExpr(V);
        if (!item || !FRowList)
            return;
        QString joined;
        for (int i = 0; i < FRowList->Count(); ++i)
            joined += FRowList->Row(i)->FExpr;
        item->SetCalcExpression(joined);
    } else {
        SetNotation(V);
        if (!item || !FRowList)
            return;
        QString joined;
        for (int i = 0; i < FRowList->Count(); ++i)
            joined += FRowList->Row(i)->FNotation;
        item->SetNotation(joined);
    }
}

TQsSubItem *TQsPrintDataItem::OwningItem() const
{
    return FRowList ? FRowList->GetSubItem() : nullptr;
}

void TQsPrintDataItem::SetOwner(TObject *Item)
{
    FRowList = dynamic_cast<TQsPrintDataItemList *>(Item);
}

TObject *TQsPrintDataItem::GetOwner() const
{
    return FRowList;
}

int TQsPrintDataItem::GetLayer() const
{
    const TQsSubItem *item = OwningItem();
    return item ? item->GetLayer() : 0;
}

bool TQsPrintDataItem::GetExpanded() const
{
    const TQsSubItem *item = OwningItem();
    return item && item->GetExpanded();
}

void TQsPrintDataItem::Expand(bool Recurse)
{
    if (TQsSubItem *item = OwningItem())
        item->Expand(Recurse);
}

void TQsPrintDataItem::Collapse(bool Recurse)
{
    if (TQsSubItem *item = OwningItem())
        item->Collapse(Recurse);
}

bool TQsPrintDataItem::HasChildren() const
{
    const TQsSubItem *item = OwningItem();
    return item && item->HasChildren();
}

bool TQsPrintDataItem::GetSelected() const
{
    const TQsSubItem *item = OwningItem();
    return item ? item->GetSelected() : FSelected;
}

void TQsPrintDataItem::SetSelected(bool Value)
{
    FSelected = Value;
    if (TQsSubItem *item = OwningItem())
        item->SetSelected(Value);
}

TQsPrintDataItem::TField TQsPrintDataItem::FieldOfName(const QString &TrimmedName)
{
    // Names of another length are passed over without a comparison (folding the case of a
    // name keeps its length).
    auto is = [&](const char *N) {
        const QLatin1String n(N);
        return TrimmedName.size() == n.size() && TrimmedName.compare(n, Qt::CaseInsensitive) == 0;
    };
    if (is("ExprNotain"))
        return pfExprNotain;
    if (is("Notation"))
        return pfNotation;
    if (is("CalcExpr"))
        return pfCalcExpr;
    if (is("Quantity"))
        return pfQuantity;
    if (is("[!PrjName") || is("PrjName"))
        return pfPrjName;
    if (is("[!Name") || is("Name"))
        return pfName;
    // The row's own text properties, which its property table would find first.
    if (is("IndexCode"))
        return pfIndexCode;
    if (is("ItemCode"))
        return pfItemCode;
    if (is("ItemName"))
        return pfItemName;
    if (is("Units"))
        return pfUnits;
    if (is("Section"))
        return pfSection;
    if (is("Quota"))
        return pfQuota;
    if (is("QuotaCode"))
        return pfQuotaCode;
    if (is("QuotaName"))
        return pfQuotaName;
    return pfOther;
}

// Returns 1 when a switch of the row hides the field. The first group is answered whatever
// FIsShowPropertites says, and the quantity has a switch of its own.
int TQsPrintDataItem::FieldValue(TField Field, const QString &TrimmedName, QVariant &Value) const
{
    switch (Field) {
    case pfExprNotain: Value = ReadExprNotain(); return 0;
    case pfNotation: Value = FNotation; return 0;
    case pfCalcExpr: Value = GetCalcExpr(); return 0;
    case pfQuantity:
        if (!FShowQuantity)
            return 1;
        Value = FQuantity;
        return 0;
    case pfPrjName: Value = FPrjName; return 0;
    case pfName: Value = FSubName; return 0;
    default: break;
    }
    // MakeRowPairs has this switched on by FillItemFields in row 1 alone, so the item's code, name
    // and units are not repeated beside each line.
    if (!FIsShowPropertites)
        return 1;
    switch (Field) {
    case pfIndexCode: Value = GetIndexCode(); return 0;
    case pfItemCode: Value = FItemCode; return 0;
    case pfItemName: Value = FItemName; return 0;
    case pfUnits: Value = FUnits; return 0;
    case pfSection: Value = FSection; return 0;
    case pfQuota: Value = FQuota; return 0;
    case pfQuotaCode: Value = FQuotaCode; return 0;
    case pfQuotaName: Value = FQuotaName; return 0;
    default: break;
    }
    // Only pfOther gets this far. The row's own property table comes first, so it wins over the
    // sub-item for a name both know.
    if (TQsBaseItem::GetPropValue(TrimmedName, Value) == 0)
        return 0;
    const TQsSubItem *item = OwningItem();
    return item ? item->GetPropValue(TrimmedName, Value) : 1;
}

int TQsPrintDataItem::GetPropValue(const QString &Name, QVariant &Value) const
{
    const QString name = Name.trimmed();
    return FieldValue(FieldOfName(name), name, Value);
}

int TQsPrintDataItem::GetPropEditValue(const QString &Name, QVariant &Value) const
{
    if (!FIsShowPropertites && Name.trimmed().compare(QLatin1String("ExprNotain"), Qt::CaseInsensitive) != 0)
        return 1;
    return GetPropValue(Name, Value);
}

int TQsPrintDataItem::SetPropValue(const QString &Name, const QVariant &Value)
{
    if (Name == u"ExprNotain") {
        WriteExprNotain(Value.toString());
        return 0;
    }
    if (!FIsShowPropertites)
        return 1;
    if (TQsBaseItem::SetPropValue(Name, Value) == 0)
        return 0;
    TQsSubItem *item = OwningItem();
    return item ? item->SetPropValue(Name, Value) : 1;
}

int TQsPrintDataItem::Count() const
{
    const TQsSubItem *item = OwningItem();
    // Children are reported only through a row that shows its quantity; otherwise they would be
    // counted again for each row of the item.
    return FShowQuantity && item ? item->Count() : 0;
}

// ---- TQsPrintDataItemList ------------------------------------------------------------------

TQsPrintDataItemList::TQsPrintDataItemList(int LineWidth) : FLineWidth(LineWidth) {}

TQsPrintDataItemList::~TQsPrintDataItemList() = default;

QString TQsPrintDataItemList::ReportName() const
{
    return FView ? FView->GetReportName() : QString();
}

void TQsPrintDataItemList::GetDisplayExpression(TQsSubItem *Item, QString &Text)
{
    QString expr = Item->GetCalcExpression();
    // While DispSubSpecSumExpr is off, a summed item with sub-specs shows its quantity as a
    // number. The swap precedes the translation, so the number takes the same path as an
    // expression.
    if (Item->HasSubSpecs() && Item->GetSumMode() == SumModeSummed && !DispSubSpecSumExpr)
        expr = FloatToStr(Item->GetQuantity());
    QString translated;
    FTransMaker.TranslateItemExpr(Item, expr, translated, quint8(Item->GetRemarkBracketStyle()));
    Text = ExprSignsToDisplay(translated);
}

// Each side becomes a list of exactly one text with line feeds between its lines, even for empty
// input. Blank notation lines are dropped but blank expression lines stay, so the two texts may
// differ in line count.
void TQsPrintDataItemList::JoinAuditLines(QStringList &NotationLines, QStringList &ExpressionLines)
{
    QStringList notation;
    for (const QString &line : NotationLines)
        if (!line.trimmed().isEmpty())
            notation << line;
    NotationLines = QStringList{notation.join(u'\n')};
    ExpressionLines = QStringList{ExpressionLines.join(u'\n')};
}

void TQsPrintDataItemList::WrapSubItem(TQsSubItem *Item, QStringList &NotationLines, int &LineCount,
                                       QStringList &ExpressionLines)
{
    FWrapHandler.Clear();
    FNotationLines.clear();
    FExpressionLines.clear();
    QString expression;
    GetDisplayExpression(Item, expression);
    QString notation = Item->GetNotation();
    const int exprBytes = GbkLength(expression);
    const int notationBytes = GbkLength(notation);
    // Blanks bring the notation up to the expression's length in GBK bytes, the unit the wrap
    // handler measures in: a notation of 12 bytes beside an expression of 30 gets 18 blanks.
    if (notationBytes < exprBytes)
        notation += QString(exprBytes - notationBytes, u' ');
    FNotationLines << notation;
    FExpressionLines << expression;
    if (FLineWidth == 0) {
        LineCount = 1;
        return;
    }
    FWrapHandler.AddLineWidth(FLineWidth);
    FWrapHandler.WrapTexts(FNotationLines, FExpressionLines);
    NotationLines = FWrapHandler.WrappedNotation();
    ExpressionLines = FWrapHandler.WrappedExpression();
    LineCount = std::max<int>({1, int(NotationLines.size()), int(ExpressionLines.size())});
}

void TQsPrintDataItemList::UpdateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                                      const QStringList &ExpressionLines)
{
    Q_UNUSED(Item);
    // Line k belongs to rows 2k (notation) and 2k + 1 (expression). No rows are added or removed:
    // a line without a row is skipped, and a row without a line keeps its old text.
    for (int k = 0; k < LineCount; ++k) {
        if (2 * k < Count() && k < NotationLines.size())
            Row(2 * k)->SetNotation(NotationLines[k]);
        if (2 * k + 1 < Count() && k < ExpressionLines.size())
            Row(2 * k + 1)->SetCalcExpr(ExpressionLines[k]);
    }
}

void TQsPrintDataItemList::FillItemFields(TQsPrintDataItem *Row, TQsSubItem *Item) const
{
    Row->SetShowQuantity(true);
    Row->SetIsShowPropertites(true);
    Row->SetSection(Item->GetSection());
    Row->SetQuota(Item->GetQuota());
    Row->SetItemCode(Item->GetItemCode());
    Row->SetItemName(Item->GetItemName());
    Row->SetQuantity(FloatToStr(Item->GetQuantity()));
    Row->SetUnits(Item->GetUnits());
}

void TQsPrintDataItemList::MakeRowPairs(TQsSubItem *Item, const QStringList &NotationLines,
                                        const QStringList &ExpressionLines, int Pairs, bool WithNotation)
{
    Clear();
    const bool correct = Item->GetCalculated() && Item->GetStoredError() == QsCheckErr::ceCorrect;
    for (int r = 0; r < 2 * Pairs; ++r) {
        auto row = std::make_unique<TQsPrintDataItem>();
        // The first expression row carries the item's fields, so Pairs must be at least 1.
        if (r == 1)
            FillItemFields(row.get(), Item);
        row->SetIsCalcCorrect(correct);
        if (WithNotation && r % 2 == 0 && r / 2 < NotationLines.size())
            row->SetNotation(NotationLines[r / 2]);
        if (r % 2 == 1 && (r - 1) / 2 < ExpressionLines.size())
            row->SetCalcExpr(ExpressionLines[(r - 1) / 2]);
        row->SetRowList(this);
        FRows.push_back(std::move(row));
    }
}

void TQsPrintDataItemList::CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                                      const QStringList &ExpressionLines)
{
    Q_UNUSED(LineCount);
    MakeRowPairs(Item, NotationLines, ExpressionLines, std::max<int>(1, int(ExpressionLines.size())), true);
}

int TQsPrintDataItemList::LoadSubItem(TObject *Item)
{
    auto *item = dynamic_cast<TQsSubItem *>(Item);
    if (!item)
        return -1;
    FItem = item;
    QStringList notation, expression;
    int lines = 1;
    WrapSubItem(item, notation, lines, expression);
    CreateRows(item, notation, lines, expression);
    return 0;
}

void TQsPrintDataItemList::ReleaseWrapTexts()
{
    FWrapHandler.Clear();
    // Assigning fresh lists gives up their storage, which clear() may hold on to. The rows have
    // strings of their own.
    FNotationLines = QStringList();
    FExpressionLines = QStringList();
}

// Takes ownership of the row and returns its index; an object of another type is refused with -1
// and stays with the caller.
int TQsPrintDataItemList::Add(TObject *Item)
{
    auto *row = dynamic_cast<TQsPrintDataItem *>(Item);
    if (!row)
        return -1;
    row->SetOwner(this);
    FRows.emplace_back(row);
    return Count() - 1;
}

void TQsPrintDataItemList::Insert(int Index, TObject *Item)
{
    auto *row = dynamic_cast<TQsPrintDataItem *>(Item);
    if (!row)
        return;
    row->SetOwner(this);
    if (Index < 0 || Index > Count())
        Index = Count();
    FRows.emplace(FRows.begin() + Index, row);
}

void TQsPrintDataItemList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FRows.erase(FRows.begin() + Index);
}

int TQsPrintDataItemList::Remove(TObject *Item)
{
    const int i = IndexOf(Item);
    Delete(i);
    return i;
}

TObject *TQsPrintDataItemList::Extract(TObject *Item)
{
    const int i = IndexOf(Item);
    if (i < 0)
        return nullptr;
    // Released before the erase, which would otherwise destroy the row. The caller owns it from
    // here, and it no longer reaches the sub-item.
    TQsPrintDataItem *row = FRows[size_t(i)].release();
    FRows.erase(FRows.begin() + i);
    row->SetOwner(nullptr);
    return row;
}

void TQsPrintDataItemList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex < 0 || CurIndex >= Count() || NewIndex < 0 || NewIndex >= Count())
        return;
    // NewIndex is the row's place after the move: moving 0 to 2 in A, B, C, D first leaves B, C, D
    // and then gives B, C, A, D. The slot erased is already empty, so no row is destroyed.
    auto row = std::move(FRows[size_t(CurIndex)]);
    FRows.erase(FRows.begin() + CurIndex);
    FRows.insert(FRows.begin() + NewIndex, std::move(row));
}

void TQsPrintDataItemList::Clear()
{
    FRows.clear();
}

int TQsPrintDataItemList::IndexOf(const TObject *Item) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].get() == Item)
            return int(i);
    return -1;
}

TObject *TQsPrintDataItemList::GetItem(int Index) const
{
    return Index >= 0 && Index < Count() ? FRows[size_t(Index)].get() : nullptr;
}

// ---- TQsPrintDataView ----------------------------------------------------------------------

TQsPrintDataView::TQsPrintDataView() = default;

TQsPrintDataView::~TQsPrintDataView()
{
    // The row list refers to the rows; let it go before the rows do.
    AssignRows({});
}

std::unique_ptr<TQsPrintDataItemList> TQsPrintDataView::MakeRowList()
{
    return std::make_unique<TQsPrintDataItemList>(FLineWidth);
}

void TQsPrintDataView::ReplaceRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> Lists,
                                   std::vector<TObject *> Rows)
{
    // The view must let go of the old rows before the next assignment destroys the lists that own
    // them. Moving the lists' unique_ptrs leaves the rows in place, so the new pointers stay
    // valid.
    AssignRows(std::move(Rows));
    FRowLists = std::move(Lists);
}

int TQsPrintDataView::Rebuild()
{
    auto *data = dynamic_cast<TQsBaseItem *>(GetDataObject());
    if (!data) {
        ReplaceRows({}, {});
        return -1;
    }
    // The rows of the last build go before the new ones are made: a report rebuilds the view
    // for every sub-section, and two sub-sections' rows at once would double its peak.
    ReplaceRows({}, {});
    std::vector<std::unique_ptr<TQsPrintDataItemList>> lists;
    std::vector<TObject *> rows;
    BuildRows(lists, rows);
    ReplaceRows(std::move(lists), std::move(rows));
    return 0;
}

std::unique_ptr<TQsPrintDataItemList> TQsPrintDataView::LoadRowList(TObject *Item)
{
    auto list = MakeRowList();
    list->SetView(this);
    list->LoadSubItem(Item);
    list->ReleaseWrapTexts();
    return list;
}

void TQsPrintDataView::AddItemRows(TObject *Item, std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists,
                                   std::vector<TObject *> &Rows)
{
    auto list = LoadRowList(Item);
    for (int i = 0; i < list->Count(); ++i)
        Rows.push_back(list->Row(i));
    Lists.push_back(std::move(list));
}

// Hands out one source per call and leaves the cursor ready for the next; null means the end. A
// negative SubSpec marks a child not yet judged, 0 or more the next sub-spec to try. With children
// A (sub-specs A1, A2), B refused by AcceptRow, and C without sub-specs, the calls give A, A1, A2,
// C.
TObject *TQsPrintDataView::NextRowSource(TRowCursor &Cursor)
{
    if (GetDataObject() != FRowSourceOf) {
        FRowSourceOf = GetDataObject();
        FRowSourceItems = dynamic_cast<IList *>(FRowSourceOf);
    }
    IList *items = FRowSourceItems;
    if (!items)
        return nullptr;
    while (Cursor.Item < items->Count()) {
        TObject *child = items->GetItem(Cursor.Item);
        if (Cursor.SubSpec < 0) {
            if (!AcceptRow(child)) {
                ++Cursor.Item;
                continue;
            }
            Cursor.SubSpec = 0;
            return child;
        }
        auto *specs = dynamic_cast<IList *>(child);
        // The index moves on before the cast is tested, so an entry that is no TQsSubItem is
        // skipped and not met again.
        if (specs && dynamic_cast<IBaseItem *>(child))
            while (Cursor.SubSpec < specs->Count())
                if (auto *spec = dynamic_cast<TQsSubItem *>(specs->GetItem(Cursor.SubSpec++)))
                    return spec;
        ++Cursor.Item;
        Cursor.SubSpec = -1;
    }
    return nullptr;
}

void TQsPrintDataView::BuildRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists, std::vector<TObject *> &Rows)
{
    // Forgetting the object makes NextRowSource cast again, even for a data object that lies at
    // the address of an earlier one.
    FRowSourceOf = nullptr;
    TRowCursor cursor;
    while (TObject *source = NextRowSource(cursor))
        AddItemRows(source, Lists, Rows);
}

// Call this before each pass of StreamPrintRow: rows dropped on the way are not made again without
// it.
void TQsPrintDataView::StartStream()
{
    FRowSourceOf = nullptr;
    ReplaceRows({}, {});
    FStreamLists.clear();
    FStreamCursor = TRowCursor();
    // FStreamFirst is the index of the front list's first row, FStreamEnd one past the last row
    // made.
    FStreamFirst = FStreamEnd = 0;
    FStreamDone = false;
}

TQsPrintDataItem *TQsPrintDataView::StreamPrintRow(int Index)
{
    // The reader moves on a record (two rows) at a time and reads only the record it stands
    // on; the lists wholly this far behind it go.
    constexpr int kKeptBehind = 64;
    while (Index >= FStreamEnd && !FStreamDone) {
        TObject *source = NextRowSource(FStreamCursor);
        if (!source) {
            FStreamDone = true;
            break;
        }
        FStreamLists.push_back(LoadRowList(source));
        FStreamEnd += FStreamLists.back()->Count();
    }
    // A front list with rows 0 to 3 goes once Index reaches 68, since 0 + 4 <= 68 - 64. The list
    // that holds Index always stays, as its end lies beyond Index. A returned row dies with its
    // list, so its pointer must not be kept while reading far ahead.
    while (!FStreamLists.empty() && FStreamFirst + FStreamLists.front()->Count() <= Index - kKeptBehind) {
        FStreamFirst += FStreamLists.front()->Count();
        FStreamLists.pop_front();
    }
    if (Index < FStreamFirst || Index >= FStreamEnd)
        return nullptr;
    // The rows asked for are those last made: look from the end.
    int start = FStreamEnd;
    for (auto list = FStreamLists.rbegin(); list != FStreamLists.rend(); ++list) {
        // With three lists of 4 rows and FStreamEnd 12, Index 9 is found in the last list: start
        // is 8, so it is row 1 there.
        start -= (*list)->Count();
        if (Index >= start)
            return (*list)->Row(Index - start);
    }
    return nullptr;
}
