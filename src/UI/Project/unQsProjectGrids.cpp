/*
 * Fills the project window's three grids with columns from constant tables, moves column widths
 * between a grid and the project's width records, and turns a click on a summary title into a sort
 * request. Both width directions walk a map from grid field to attribute name, so the order of the
 * columns in the grid plays no part. The title click works on plain string lists first; the
 * overload for a grid copies its captions out, runs the list version and writes changed captions
 * back. Nothing is kept between calls: the mark in the caption itself is the memory of the last
 * sort, and the sorting is left to the caller.
 */
#include "unQsProjectGrids.h"

#include "CorvexGrid.h"
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookSummaryColWidth.h"
#include "unNumberText.h"
#include "unQsExpr.h"
#include "unQsSubItem.h"

#include <span>

namespace {

// One row of a column table. The order of the rows becomes the order of the grid's columns, and
// Field is the key by which the width maps find a column again.
struct TColumnDef
{
    const char16_t *Field;
    const char16_t *Title;
    int Width;   // -1: hidden
    TAlignment Alignment;
    bool CanEdit;
};

// Symbol, PreQuantity and Differential have no entry in the width map below, so a project stores
// no width for them. The map in turn names a Quota field that has no column here; the lookup finds
// nothing and that pair is skipped.
constexpr TColumnDef CalcBookColumns[] = {
    {u"Index", u"序号", 60, taCenter, true},
    {u"ListingCode", u"清单序号", 58, taCenter, true},
    {u"Selected", u"选中", 30, taLeftJustify, true},
    {u"ItemCode", u"项目编号", 90, taLeftJustify, true},
    {u"ItemName", u"项目名称", 200, taLeftJustify, true},
    {u"Section", u"部位", 80, taLeftJustify, true},
    {u"WorkBook", u"表格", 50, taLeftJustify, false},
    {u"Symbol", u"变量", 60, taLeftJustify, true},
    {u"Quantity", u"工程量", 60, taRightJustify, false},
    {u"ExprNotain", u"计算式", ExprWidthVertical, taLeftJustify, true},
    {u"PreQuantity", u"审前工程量", 70, taRightJustify, true},
    {u"Differential", u"增减量", 60, taLeftJustify, false},
    {u"Units", u"单位", 50, taLeftJustify, true},
    {u"SumMode", u"计算方式", 60, taLeftJustify, true},
    {u"QuotaSpec", u"专业", 100, taLeftJustify, true},
    {u"CalcType", u"计价方式", 60, taLeftJustify, true},
    {u"ImpType", u"导出类型", 60, taLeftJustify, true},
};

// No width map goes with this table, so these widths are neither stored with a project nor taken
// from one.
constexpr TColumnDef InventoryColumns[] = {
    {u"Index", u"序号", 40, taCenter, false},
    {u"ItemCode", u"项目编号", 111, taLeftJustify, false},
    {u"ItemName", u"项目名称", 100, taLeftJustify, false},
    {u"Quantity", u"工程量", 60, taRightJustify, false},
    {u"PreQuantity", u"审前工程量", 75, taLeftJustify, false},
    {u"Differential", u"增减量", 60, taLeftJustify, false},
    {u"Units", u"单位", 50, taLeftJustify, false},
    {u"CalcType", u"计算方式", 72, taLeftJustify, false},
    {u"ImpType", u"导出类型", 72, taLeftJustify, false},
    {u"Section", u"部位", 71, taLeftJustify, false},
};

// Index must stay first, as the title click refuses column 0. ItemSort is there but hidden.
constexpr TColumnDef SummaryColumns[] = {
    {u"Index", u"序号", 40, taCenter, false},
    {u"ItemSort", u"项目类别", -1, taLeftJustify, false},
    {u"ItemCode", u"项目编号", 111, taLeftJustify, false},
    {u"ItemName", u"项目名称", 100, taLeftJustify, false},
    {u"ItemQuantity", u"工程量", 60, taRightJustify, false},
    {u"ItemUnits", u"单位", 50, taLeftJustify, false},
    {u"RepeatCount", u"相同项", 58, taRightJustify, false},
    {u"CalcType", u"计算方式", 72, taLeftJustify, false},
    {u"ImpType", u"导出类型", 72, taLeftJustify, false},
    {u"ItemSection", u"部位", 71, taLeftJustify, false},
};

// Grid field -> the width attribute that stores it.
constexpr std::pair<const char16_t *, const char16_t *> CalcBookWidthMap[] = {
    {u"Index", u"IndexWidth"},         {u"ListingCode", u"LstCodeWidth"}, {u"Selected", u"SelectedWidth"},
    {u"Section", u"SectionWidth"},     {u"Quota", u"QuotaWidth"},         {u"ItemCode", u"ItemCodeWidth"},
    {u"ItemName", u"ItemNameWidth"},   {u"WorkBook", u"WorkBookWidth"},   {u"Quantity", u"QuantityWidth"},
    {u"Units", u"UnitsWidth"},         {u"ExprNotain", u"ExprNotainWidth"}, {u"SumMode", u"SumModeWidth"},
    {u"QuotaSpec", u"QuotaSpecWidth"}, {u"CalcType", u"CalcTypeWidth"},   {u"ImpType", u"ImpTypeWidth"},
};

// RepeatCount, CalcType and ImpType are left out, so applying a project's widths leaves those
// three columns as they are.
constexpr std::pair<const char16_t *, const char16_t *> SummaryWidthMap[] = {
    {u"Index", u"IndexWidth"},           {u"ItemSort", u"ItemSortWidth"},         {u"ItemCode", u"ItemCodeWidth"},
    {u"ItemName", u"ItemNameWidth"},     {u"ItemQuantity", u"ItemQuantityWidth"}, {u"ItemUnits", u"ItemUnitsWidth"},
    {u"ItemSection", u"ItemSectionWidth"},
};

// Throws away the columns the grid had, widths and title marks included, so widths of a project
// have to be applied after this call.
void Setup(TCorvexGrid *Grid, std::span<const TColumnDef> Defs)
{
    if (!Grid)
        return;
    TCorvexGridColumns *columns = Grid->Columns();
    // The clearing and all the additions stand in one update bracket, so each new column needs no
    // refresh of its own.
    columns->BeginUpdate();
    columns->Clear();
    for (const TColumnDef &def : Defs) {
        TCorvexColumn *column = columns->Add();
        column->SetFieldName(QString::fromUtf16(def.Field));
        column->Title()->SetCaption(QString::fromUtf16(def.Title));
        column->Title()->SetAlignment(taCenter);
        column->SetAlignment(def.Alignment);
        column->SetCanEdit(def.CanEdit);
        // A hidden column gets no width from the table, since -1 is a sign and not a size.
        if (def.Width < 0)
            column->SetVisible(false);
        else
            column->SetWidth(def.Width);
    }
    columns->EndUpdate();
    columns->Update(nullptr);
}

// The record's field of a width attribute, or null.
template <class TRecord>
int TRecord::*WidthField(QStringView Attr)
{
    // Searches the record's own attribute list by name and yields a pointer to an int member, so
    // one template serves both width records.
    for (const auto &attr : TRecord::Attrs())
        if (attr.Name == Attr)
            return attr.Field;
    // An unknown name is no error: the callers test for null and leave that pair out.
    return nullptr;
}

// Needs both a column for the field and a member for the attribute. For example Section finds its
// column, SectionWidth finds the member, and the column's width goes into it; when either is
// missing the record keeps its old value.
template <class TRecord, std::size_t N>
void Store(const TCorvexGridColumns &Columns, TRecord &Widths, const std::pair<const char16_t *, const char16_t *> (&Map)[N])
{
    for (const auto &[field, attr] : Map)
        if (const TCorvexColumn *column = FindColumnByFieldName(Columns, QString::fromUtf16(field)))
            if (int TRecord::*member = WidthField<TRecord>(attr))
                Widths.*member = column->StoredWidth();
}

// The same walk as Store with the assignment turned round, so both directions agree on which
// columns take part.
template <class TRecord, std::size_t N>
void Apply(TCorvexGridColumns &Columns, const TRecord &Widths, const std::pair<const char16_t *, const char16_t *> (&Map)[N])
{
    for (const auto &[field, attr] : Map)
        if (TCorvexColumn *column = FindColumnByFieldName(Columns, QString::fromUtf16(field)))
            if (int TRecord::*member = WidthField<TRecord>(attr))
                column->SetWidth(Widths.*member);
}

QString WithoutMark(const QString &Title)
{
    // Each mark is a single QChar, so one character is cut: "工程量▼" with 4 characters becomes "工程量"
    // with 3. A title without a mark comes back unchanged.
    return Title.endsWith(SortMarkDescending) || Title.endsWith(SortMarkAscending) ? Title.chopped(1) : Title;
}

} // namespace

void SetupCalcBookColumns(TCorvexGrid *Grid)
{
    Setup(Grid, CalcBookColumns);
}

void SetupInventoryColumns(TCorvexGrid *Grid)
{
    Setup(Grid, InventoryColumns);
}

void SetupSummaryColumns(TCorvexGrid *Grid)
{
    Setup(Grid, SummaryColumns);
}

void StoreColumnWidths(const TCorvexGridColumns &Columns, TQsCalcBookColWidth &Widths)
{
    Store(Columns, Widths, CalcBookWidthMap);
}

void StoreColumnWidths(const TCorvexGridColumns &Columns, TQsCalcBookSummaryColWidth &Widths)
{
    Store(Columns, Widths, SummaryWidthMap);
}

void ApplyColumnWidths(TCorvexGridColumns &Columns, const TQsCalcBookColWidth &Widths)
{
    Apply(Columns, Widths, CalcBookWidthMap);
}

void ApplyColumnWidths(TCorvexGridColumns &Columns, const TQsCalcBookSummaryColWidth &Widths)
{
    Apply(Columns, Widths, SummaryWidthMap);
}

// Compares and writes nothing. The first differing column ends the search, and fields without a
// column or an attribute do not count as a change.
bool ColumnWidthsChanged(const TCorvexGridColumns &Columns, const TQsCalcBookColWidth &Widths)
{
    for (const auto &[field, attr] : CalcBookWidthMap)
        if (const TCorvexColumn *column = FindColumnByFieldName(Columns, QString::fromUtf16(field)))
            if (int TQsCalcBookColWidth::*member = WidthField<TQsCalcBookColWidth>(attr))
                if (column->StoredWidth() != Widths.*member)
                    return true;
    return false;
}

TQsSummarySort SummaryTitleClick(QStringList &Titles, const QStringList &Fields, int Col)
{
    // Sorted is false by default, so the early returns below hand back "no sort" with the titles
    // untouched.
    TQsSummarySort sort;
    // Col indexes both lists, so it is checked against both sizes. Zero and negative values, such
    // as a click beside the columns, end here as well.
    if (Col <= 0 || Col >= Titles.size() || Col >= Fields.size())
        return sort;
    const QString &field = Fields.at(Col);
    if (field.compare(QStringLiteral("ItemSort"), Qt::CaseInsensitive) == 0
        || field.compare(QStringLiteral("ItemUnits"), Qt::CaseInsensitive) == 0)
        return sort;
    // A reference into the list: the branches below change the caller's title directly.
    QString &title = Titles[Col];
    // Clicking "工程量" again and again gives "工程量▼" (descending), "工程量▲" (ascending), "工程量▼" and so
    // on.
    if (title.endsWith(SortMarkDescending)) {
        title = title.chopped(1) + SortMarkAscending;
        sort.Descending = false;
    } else if (title.endsWith(SortMarkAscending)) {
        title = title.chopped(1) + SortMarkDescending;
        sort.Descending = true;
    } else {
        title += SortMarkDescending;
        sort.Descending = true;
        // Other titles are cleaned only when the mark moves to a new column; a flip leaves it
        // where it was. Counting starts at 1 because column 0 never gets a mark.
        for (int i = 1; i < Titles.size(); ++i)
            if (i != Col)
                Titles[i] = WithoutMark(Titles.at(i));
    }
    sort.Sorted = true;
    sort.Field = field;
    return sort;
}

TQsSummarySort SummaryTitleClick(TCorvexGrid *Grid, int Col)
{
    if (!Grid)
        return {};
    TCorvexGridColumns *columns = Grid->Columns();
    // Both lists are filled in column order, so Col means the same column in them as in the grid.
    QStringList titles, fields;
    for (int i = 0; i < columns->Count(); ++i) {
        titles << columns->GetColumn(i)->Title()->Caption();
        fields << columns->GetColumn(i)->FieldName();
    }
    const TQsSummarySort sort = SummaryTitleClick(titles, fields, Col);
    // Captions that stayed the same are not set again; when the click does not sort, no caption is
    // written at all.
    if (sort.Sorted)
        for (int i = 0; i < columns->Count(); ++i)
            if (columns->GetColumn(i)->Title()->Caption() != titles.at(i))
                columns->GetColumn(i)->Title()->SetCaption(titles.at(i));
    return sort;
}

QString ShownPreQuantity(TQsSubItem &Item)
{
    const QString text = Item.GetPreQuantity();
    double number = 0;
    // Text that does not parse, or a number that cannot be rounded, falls through to the return
    // below. With 2 quantity digits " 12.3456 " shows as 12.35, while a text such as "abc" is
    // returned untrimmed, just as the item holds it.
    if (TryStrToFloat(text.trimmed(), number) && TryRoundByDigits(qint8(Item.GetDigits(QStringLiteral("Qty"))), number, number))
        return FloatToStr(number);
    return text;
}

QString ShownDifferential(TQsSubItem &Item)
{
    QVariant differential;
    // GetPropValue answers 0 when it delivered the value; with any other answer the cell stays
    // empty.
    return Item.GetPropValue(QStringLiteral("Differential"), differential) == 0 ? differential.toString() : QString();
}
