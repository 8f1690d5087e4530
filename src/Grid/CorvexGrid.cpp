/*
 * Draws a grid of titled columns whose cells are filled from a linked data provider. A changed
 * column or title reports through its collection's Update, which either repaints and sizes that
 * one column or has the grid lay out all columns again. Layout work runs between BeginLayout and
 * EndLayout, whose counted lock keeps widths from being copied back into the columns while the
 * columns are being applied to the grid. Grid rows start with the title rows, so provider rows are
 * reached through RowToDataRow. The cell queries take a value from the column or the provider and
 * then hand it by reference to an event handler, which has the last word; DrawCell paints from
 * these queries. Row heights rest on two caches that must be dropped whenever a font, the cell
 * margin or the columns change.
 */
#include "CorvexGrid.h"

#include "unCorvexDataProvider.h"
#include "unFontLineBox.h"
#include "unImeControl.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

const QColor clSilver(192, 192, 192);
const QColor clGray(128, 128, 128);
const QColor clNavy(0, 0, 128);
const QColor clWhite(255, 255, 255);

QColor ButtonFaceColor()
{
    return QApplication::palette().color(QPalette::Button);
}

TGridFont BoldCopy(TGridFont font)
{
    font.Font.setBold(true);
    return font;
}

// The smallest share of its size a number's font shrinks to on the screen.
constexpr qreal MinNumberScale = 0.75;

bool TakeDigits(QStringView Text, qsizetype &At)
{
    const qsizetype from = At;
    // isDigit also accepts digits of other scripts, such as full-width ones; the 0x80 limit leaves
    // just 0 to 9.
    while (At < Text.size() && Text.at(At).isDigit() && Text.at(At).unicode() < 0x80)
        ++At;
    return At > from;
}

qreal TextWidth(const QString &Text, const QFont &Font, QPaintDevice *Device)
{
    // Measured for the given device, so the width matches the resolution the text is painted at.
    return QFontMetricsF(Font, Device).horizontalAdvance(Text);
}

QFont ScaledFont(const QFont &Font, qreal Scale)
{
    QFont scaled = Font;
    // A QFont is sized either in points or in pixels, and the unused one reads -1, so the scale
    // goes to the one that is set. Pixel sizes are cut to whole numbers: 13 pixels at 0.9 become
    // 11, and the result stays at 1 or more.
    if (Font.pointSizeF() > 0)
        scaled.setPointSizeF(Font.pointSizeF() * Scale);
    else if (Font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, int(Font.pixelSize() * Scale)));
    return scaled;
}

} // namespace

// DrawCell ticks a check box when the cell text equals this text exactly; a different text, the
// empty one included, draws it unticked.
QString CheckedCellText()
{
    return QStringLiteral("是");
}

QString UncheckedCellText()
{
    return QStringLiteral("否");
}

// ---------------------------------------------------------------------------------------
// TCorvexColumnTitle

TCorvexColumnTitle::TCorvexColumnTitle(TCorvexColumn *Column)
    : FColumn(Column)
{
    // A title starts with the grid's fixed colour and the grid's font in bold. Without a grid it
    // uses the button colour and the column's font.
    const TCorvexGrid *grid = Column ? Column->Grid() : nullptr;
    FColor = grid ? grid->FixedColor() : ButtonFaceColor();
    FFont = BoldCopy(grid ? grid->GridFont() : (Column ? Column->Font() : TGridFont{}));
}

template <class T>
void TCorvexColumnTitle::Change(T &Field, const T &Value, bool AllColumns)
{
    // Setting an equal value tells nobody, which spares a repaint or a full layout.
    if (Field == Value)
        return;
    Field = Value;
    if (FColumn)
        FColumn->Changed(AllColumns);
}

void TCorvexColumnTitle::SetAlignment(TAlignment Value)
{
    Change(FAlignment, Value, false);
}

void TCorvexColumnTitle::SetCaption(const QString &Value)
{
    Change(FCaption, Value, false);
}

void TCorvexColumnTitle::SetColor(const QColor &Value)
{
    Change(FColor, Value, false);
}

void TCorvexColumnTitle::SetFont(const TGridFont &Value)
{
    // Title fonts count in TextRowHeight, so this change asks for the full layout, which drops the
    // cached heights.
    Change(FFont, Value, true);
}

void TCorvexColumnTitle::Assign(const TCorvexColumnTitle &Source)
{
    if (&Source == this)
        return;
    // The fields are copied directly instead of through the setters, so the column is told once
    // and not once per property. The title stays with its own column.
    FCaption = Source.FCaption;
    FFont = Source.FFont;
    FColor = Source.FColor;
    FAlignment = Source.FAlignment;
    if (FColumn)
        FColumn->Changed(true);
}

// ---------------------------------------------------------------------------------------
// TCorvexColumn

void TCorvexColumn::SetFont(const TGridFont &Value)
{
    // A font changes row heights but not the column layout, so the grid is told through
    // FontsChanged instead of Changed.
    FFont = Value;
    if (TCorvexGrid *grid = Grid())
        grid->FontsChanged();
}

TCorvexColumn::TCorvexColumn(TCorvexGridColumns *Collection)
    : FCollection(Collection)
{
    // The defaults come first because the title, when there is no grid, copies the column's font
    // as it is made.
    RestoreDefaults();
    FTitle = std::make_unique<TCorvexColumnTitle>(this);
}

TCorvexColumn::~TCorvexColumn() = default;

void TCorvexColumn::RestoreDefaults()
{
    const TCorvexGrid *grid = Grid();
    FColor = grid ? grid->Color() : QApplication::palette().color(QPalette::Base);
    FFont = grid ? grid->GridFont() : TGridFont{QApplication::font(), QApplication::palette().color(QPalette::Text)};
    FDropDownRows = grid ? grid->DefaultDropDownRows() : 5;
}

TCorvexGrid *TCorvexColumn::Grid() const
{
    return FCollection ? FCollection->Grid() : nullptr;
}

int TCorvexColumn::Index() const
{
    // The position is searched for on each call and not stored, so it stays right after columns
    // are moved or deleted.
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TCorvexColumn::SetIndex(int Value)
{
    const int current = Index();
    if (current < 0 || Value == current)
        return;
    // Out-of-range targets go to the nearest end: among 4 columns, 9 becomes 3 and -2 becomes 0.
    // The check above has shown that this column is in the list, so the upper limit is at least 0.
    FCollection->Move(current, std::clamp(Value, 0, FCollection->Count() - 1));
}

void TCorvexColumn::SetFieldName(const QString &Value)
{
    if (FFieldName != Value)
        FFieldName = Value;
}

TCvImeMode TCorvexColumn::ImeMode() const
{
    // A grid with a stored version text up to "1.0.0", an empty one included, derives the mode
    // from the user IME flag and ignores the column's own mode. "1.0.10" compares higher and uses
    // the column's mode.
    const TCorvexGrid *grid = Grid();
    if (!grid)
        return FImeMode;
    // Version texts compare as texts; an empty one compares lower than every other.
    if (grid->StoredVersion() <= QLatin1String("1.0.0"))
        return FUserIme ? cvimOpen : cvimClose;
    return FImeMode;
}

void TCorvexColumn::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    // Tab stops and the text row height take account of visible columns alone, so showing or
    // hiding one needs the full layout.
    Changed(true);
}

void TCorvexColumn::SetWidth(int Value)
{
    // A value of -1 keeps the stored width; the notice below still goes out, so the grid's column
    // is set from Width() again.
    if (Value != -1)
        FWidth = Value;
    Changed(false);
}

QString TCorvexColumn::GetDisplayName() const
{
    return FFieldName.isEmpty() ? ClassName() : FFieldName;
}

// The collection link is not copied, so the column keeps its place. Both the title's Assign and
// this method report a change; copying a whole collection of a grid therefore runs under the
// layout lock, which turns all these reports into one layout.
void TCorvexColumn::Assign(const TCorvexColumn &Source)
{
    if (&Source == this)
        return;
    FAlignment = Source.FAlignment;
    FButtonStyle = Source.FButtonStyle;
    FCanEdit = Source.FCanEdit;
    FColor = Source.FColor;
    FEditMask = Source.FEditMask;
    FDropDownRows = Source.FDropDownRows;
    FFont = Source.FFont;
    FFieldName = Source.FFieldName;
    FInplaceEditorCursor = Source.FInplaceEditorCursor;
    FReadOnly = Source.FReadOnly;
    FUserIme = Source.FUserIme;
    FImeMode = Source.FImeMode;
    FImeName = Source.FImeName;
    FVisible = Source.FVisible;
    FWidth = Source.FWidth;
    FTitle->Assign(*Source.FTitle);
    Changed(true);
}

void TCorvexColumn::Changed(bool AllItems)
{
    // A null item stands for all columns and leads to a full layout; a given item is repainted and
    // sized alone.
    if (FCollection)
        FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------------------------------
// TCorvexGridColumns

TCorvexGridColumns::TCorvexGridColumns(TCorvexGrid *Grid)
    : FGrid(Grid)
{
}

TCorvexGridColumns::~TCorvexGridColumns()
{
    // Columns that go with their collection tell nobody.
    ++FUpdateCount;
    FItems.clear();
}

TCorvexColumn *TCorvexGridColumns::GetColumn(int Index) const
{
    // An index outside the list gives null instead of an error, and the cell queries rely on that
    // for grid columns that have no column object.
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

TCorvexColumn *TCorvexGridColumns::Add()
{
    // Inside a grid the new column is made under the grid's layout lock, so the layout is
    // redone once it is complete.
    const auto add = [this]() { FItems.push_back(std::make_unique<TCorvexColumn>(this)); };
    if (FGrid)
        FGrid->RunInLayout(add);
    else
        add();
    // The list holds pointers, so this address stays valid while other columns are added or moved.
    // It ends when the column is deleted or when Clear or Assign empties the list.
    return FItems.back().get();
}

void TCorvexGridColumns::Delete(int Index)
{
    // Unlike GetColumn, a bad index raises an error here and the list stays unchanged.
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

void TCorvexGridColumns::Clear()
{
    if (FItems.empty())
        return;
    FItems.clear();
    Update(nullptr);
}

void TCorvexGridColumns::Move(int FromIndex, int ToIndex)
{
    if (FromIndex < 0 || FromIndex >= Count())
        RaiseListIndexError(FromIndex);
    if (ToIndex < 0 || ToIndex >= Count())
        RaiseListIndexError(ToIndex);
    if (FromIndex == ToIndex)
        return;
    // The column is taken out before its slot is erased, otherwise the erase would destroy it.
    // ToIndex is its final position: moving 0 to 2 in A B C D gives B C A D.
    auto moved = std::move(FItems[size_t(FromIndex)]);
    FItems.erase(FItems.begin() + FromIndex);
    FItems.insert(FItems.begin() + ToIndex, std::move(moved));
    Update(nullptr);
}

int TCorvexGridColumns::IndexOf(const TCorvexColumn *Column) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Column)
            return i;
    return -1;
}

void TCorvexGridColumns::Assign(const TCorvexGridColumns &Source)
{
    // Assigning a collection to itself would clear the source before a single column was copied.
    if (&Source == this)
        return;
    const auto copy = [&]() {
        FItems.clear();
        for (const auto &column : Source.FItems) {
            FItems.push_back(std::make_unique<TCorvexColumn>(this));
            FItems.back()->Assign(*column);
        }
    };
    if (FGrid)
        FGrid->RunInLayout(copy);
    else
        copy();
}

void TCorvexGridColumns::Update(TCorvexColumn *Item)
{
    // Reports that arrive during a layout are dropped, since EndLayout applies all columns to the
    // grid anyway.
    if (FUpdateCount > 0 || !FGrid)
        return;
    if (!Item) {
        FGrid->ColumnsChanged();
        return;
    }
    // The grid's column count is brought in line with the collection by a layout, so until then a
    // column may have no place in the grid and is skipped.
    const int col = FGrid->ColumnIndexToCol(IndexOf(Item));
    if (col < 0 || col >= FGrid->ColCount())
        return;
    FGrid->InvalidateCol(col);
    FGrid->SetColWidths(col, Item->Width());
}

TCorvexColumn *FindColumnByFieldName(const TCorvexGridColumns &Columns, const QString &FieldName)
{
    // The comparison is case-sensitive, and of several columns with the same field the first one
    // is returned.
    for (int i = 0; i < Columns.Count(); ++i)
        if (TCorvexColumn *column = Columns.GetColumn(i); column->FieldName() == FieldName)
            return column;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// TCorvexGrid: construction and properties

TCorvexGrid::TCorvexGrid(QWidget *parent)
    : TCorvexBaseGrid(parent)
    , FIndentLineColor(clSilver)
    , FIndentBGColor(palette().color(QPalette::Base))
    , FFontColor(palette().color(QPalette::Text))
{
    // The collection must exist before the counts are set, because overrides such as
    // ColWidthsChanged use it without a null check.
    FColumns = std::make_unique<TCorvexGridColumns>(this);
    SetColCount(2);
    TCorvexGridCore::SetRowCount(2);
    EnsureInplaceEditor();
}

TCorvexGrid::~TCorvexGrid()
{
    if (ICorvexDataProvider *provider = FDataProvider.Get()) {
        // A provider that serves another grid by now keeps it.
        auto *component = dynamic_cast<TCorvexDataProvider *>(provider);
        // A provider of another class cannot be asked here which view it serves, so its view is
        // cleared without that check.
        if (!component || component->GetICvuComponentView() == this)
            provider->SetComponentView(nullptr);
    }
    FDataProvider = nullptr;
    // From here on ColumnOf and TextRowHeight find no collection, a case both of them test for.
    FColumns.reset();
}

void TCorvexGrid::SetColumns(const TCorvexGridColumns &Value)
{
    FColumns->Assign(Value);
}

void TCorvexGrid::SetTitleRows(int Value)
{
    // Negative values become 0. The stored row count is raised but not lowered here: going from 0
    // to 3 title rows raises 2 to 5, and going back to 1 leaves 5.
    FTitleRows = std::max(0, Value);
    // The stored count covers the title rows, so their heights can be set one by one.
    if (TCorvexGridCore::GetRowCount() < FTitleRows + 2)
        TCorvexGridCore::SetRowCount(FTitleRows + 2);
    UpdateScrollRange();
    Repaint();
}

void TCorvexGrid::SetGridViewState(TGridViewState Value)
{
    if (FGridViewState == Value)
        return;
    FGridViewState = Value;
    Repaint();
}

void TCorvexGrid::SetIndentOptions(TCvgIndentOptions Value)
{
    if (FIndentOptions == Value)
        return;
    FIndentOptions = Value;
    Repaint();
}

void TCorvexGrid::SetDrawExpandCellCol(int Value)
{
    FDrawExpandCellCol = Value;
    Repaint();
}

void TCorvexGrid::SetFontColor(const QColor &Value)
{
    FFontColor = Value;
    Repaint();
}

TCorvexGridInplaceEdit *TCorvexGrid::InplaceEditor() const
{
    // The cast holds because CreateEditor makes editors of exactly this class; a null editor stays
    // null.
    return static_cast<TCorvexGridInplaceEdit *>(TCorvexBaseGrid::InplaceEditor());
}

TCorvexInplaceEdit *TCorvexGrid::CreateEditor()
{
    return new TCorvexGridInplaceEdit(this);
}

TCorvexColumn *TCorvexGrid::ColumnOf(int ACol) const
{
    // Null is a normal result: a new grid has 2 grid columns while its collection is still empty.
    // Callers must handle it.
    return FColumns ? FColumns->GetColumn(ColToColumnIndex(ACol)) : nullptr;
}

QString TCorvexGrid::FieldNameOf(int ACol) const
{
    const TCorvexColumn *column = ColumnOf(ACol);
    return column ? column->FieldName() : QString();
}

// ---------------------------------------------------------------------------------------
// Sizes

int TCorvexGrid::GetRowCount() const
{
    // Without provider rows, two blank rows stay below the titles. With 1 title row, 10 provider
    // rows give 11 and none give 3, so a grid row need not have a provider row behind it.
    ICorvexDataProvider *provider = FDataProvider.Get();
    const int rows = provider ? provider->GetRowCount() : 0;
    return rows > 0 ? rows + FTitleRows : FTitleRows + 2;
}

void TCorvexGrid::SetRowCount(int value)
{
    // This stores the count in the core; GetRowCount above still answers from the provider and the
    // title rows.
    TCorvexGridCore::SetRowCount(value);
}

int TCorvexGrid::GetRowHeights(int index) const
{
    int height = DefaultRowHeight();
    // A title row with stored heights uses its own height as it is. Other rows take the larger of
    // the default and the text height, so a default of 20 with a text height of 24 gives 24.
    if (index < FTitleRows && HasRowHeights())
        height = TCorvexGridCore::GetRowHeights(index);
    else
        height = std::max(height, TextRowHeight());
    // TextRowHeight is at least 1, so a height of 0 can come only from a stored title row height.
    // Such a row stays closed and its fonts do not open it again.
    if (height > 0)
        height = std::max(height, RowFontsHeight(index));
    // The handler sees the finished height and may also make it smaller than the fonts need.
    if (OnGetRowHeights)
        OnGetRowHeights(const_cast<TCorvexGrid *>(this), index, height);
    return height;
}

int TCorvexGrid::TextRowHeight() const
{
    // Measuring fonts is costly and heights are asked for row by row, so the result is kept until
    // FontsChanged or LayoutChanged sets it back to 0.
    if (FTextRowHeight > 0)
        return FTextRowHeight;
    QList<QFont> fonts{font()};
    for (int i = 0; FColumns && i < FColumns->Count(); ++i)
        if (const TCorvexColumn *column = FColumns->GetColumn(i); column->Visible())
            fonts << column->Font().Font << column->Title()->Font().Font;
    // Zero marks the cache as empty, so the stored height must be at least 1. A line of 17 pixels
    // with a margin of 2 gives 21.
    FTextRowHeight = std::max(1, FontsLineHeight(fonts) + 2 * FCellMargin);
    return FTextRowHeight;
}

int TCorvexGrid::RowFontsHeight(int ARow) const
{
    if (!OnGetRowFontKey || !OnGetRowFonts)
        return 0;
    auto *self = const_cast<TCorvexGrid *>(this);
    QString key;
    OnGetRowFontKey(self, ARow, key);
    if (key.isEmpty())
        return 0;
    // Rows with the same key share one height, and their fonts are asked for once until the cache
    // is cleared. A handler must therefore return the same key only for the same fonts. An empty
    // font list is remembered too, as 0.
    if (const auto found = FRowFontsHeights.constFind(key); found != FRowFontsHeights.cend())
        return found.value();
    QList<QFont> fonts;
    OnGetRowFonts(self, ARow, fonts);
    const int height = fonts.isEmpty() ? 0 : FontsLineHeight(fonts) + 2 * FCellMargin;
    FRowFontsHeights.insert(key, height);
    return height;
}

int TCorvexGrid::FontsLineHeight(const QList<QFont> &Fonts) const
{
    int line = 0;
    // A font equal to an earlier one in the list is skipped, so a grid whose columns share one
    // font measures it once. An empty list gives 0.
    for (qsizetype i = 0; i < Fonts.size(); ++i)
        if (std::find(Fonts.cbegin(), Fonts.cbegin() + i, Fonts[i]) == Fonts.cbegin() + i)
            line = std::max(line, FontLineBox(Fonts[i], this).PixelHeight());
    return line;
}

void TCorvexGrid::FontsChanged()
{
    // Both caches are emptied before RowHeightsChanged is called, so heights asked for from then
    // on are measured with the new fonts.
    FTextRowHeight = 0;
    FRowFontsHeights.clear();
    RowHeightsChanged();
    InvalidateGrid();
}

void TCorvexGrid::SetCellMargin(int Value)
{
    // A value of 0 selects the margin of 2, so cells cannot be set to have none. The margin is
    // part of the cached heights, which is why the font caches are dropped next.
    FCellMargin = quint16(Value == 0 ? 2 : Value);
    FontsChanged();
}

void TCorvexGrid::changeEvent(QEvent *e)
{
    TCorvexBaseGrid::changeEvent(e);
    // The grid's own font counts in the text row height even when no column uses it.
    if (e->type() == QEvent::FontChange)
        FontsChanged();
}

void TCorvexGrid::SetFixedCols(int value)
{
    if (value == FFixedCols)
        return;
    const QString control = QStringLiteral("控件") + objectName();
    if (value < 0)
        throw EInvalidGridOperation(control + QStringLiteral("属性出错,FidxedCols小于0"));
    // At least one column stays scrollable: the current cell must lie outside the fixed
    // columns.
    if (value >= ColCount())
        throw EInvalidGridOperation(control + QStringLiteral("属性出错,FidxedCols大于ColCount"));
    // Both checks come before any change, so an exception leaves the grid as it was; with 5
    // columns, 4 is the highest value accepted. The current cell and the scroll position then move
    // to the first cell outside the fixed area.
    FFixedCols = value;
    SetSelection({value, FixedRows(), value, FixedRows()});
    MoveTopLeft(value, FixedRows());
    UpdateScrollRange();
    Repaint();
}

// ---------------------------------------------------------------------------------------
// Column layout

void TCorvexGrid::BeginLayout()
{
    // Layouts nest: the outermost call takes the two update locks, and inner calls just raise the
    // count.
    if (FLayoutLock++ == 0) {
        ++FUpdateLock;
        FColumns->BeginUpdate();
    }
}

void TCorvexGrid::EndLayout()
{
    if (FLayoutLock == 0)
        return;
    // An inner end lowers the count and leaves the layout to the outermost one, so nested work is
    // laid out once.
    if (FLayoutLock > 1) {
        --FLayoutLock;
        return;
    }
    // The lock stays held while the columns are laid out again: otherwise the widths being
    // written into the grid would be copied back into the columns half-way through, and
    // columns moved in code would swap widths.
    struct TRelease
    {
        TCorvexGrid *Grid;
        ~TRelease()
        {
            // This runs after LayoutChanged, also when that throws, so the locks cannot stay held.
            // FUpdateLock goes last: while it is above 0, ColumnsChanged returns at once, so a
            // column report sent while the locks are being released starts no second layout.
            --Grid->FLayoutLock;
            Grid->FColumns->EndUpdate();
            --Grid->FUpdateLock;
        }
    } release{this};
    LayoutChanged();
}


void TCorvexGrid::RunInLayout(const std::function<void()> &Work)
{
    BeginLayout();
    try {
        Work();
    } catch (...) {
        // The locks must be released on failure too. The columns are laid out as far as the work
        // got before the exception goes on to the caller.
        EndLayout();
        throw;
    }
    EndLayout();
}

void TCorvexGrid::ColumnsChanged()
{
    if (FLayoutLock > 0 || FUpdateLock > 0)
        return;
    // An empty pair is enough, because the outermost EndLayout does the layout, with the lock held
    // throughout.
    BeginLayout();
    EndLayout();
}

void TCorvexGrid::LayoutChanged()
{
    // The columns' fonts may have changed with them, and the rules' fonts follow the columns.
    FTextRowHeight = 0;
    FRowFontsHeights.clear();
    // The column count is set before the widths, because ApplyColumnLayout writes no further than
    // the grid's current count.
    SetColCount(FColumns->Count());
    ApplyColumnLayout();
}

void TCorvexGrid::ApplyColumnLayout()
{
    // The two counts can differ, as in a new grid with 2 grid columns and no column objects, so
    // the loop stops at the smaller one.
    const int count = std::min(FColumns->Count(), ColCount());
    for (int i = 0; i < count; ++i) {
        const TCorvexColumn *column = FColumns->GetColumn(i);
        SetTabStops(i, column->Visible() && column->CanEdit());
        SetColWidths(i, column->Width());
    }
}

void TCorvexGrid::ColWidthsChanged()
{
    if (FLayoutLock == 0) {
        // The user sized a column: the widths go back into the columns.
        RunInLayout([this]() {
            const int count = std::min(FColumns->Count(), ColCount());
            for (int i = 0; i < count; ++i) {
                TCorvexColumn *column = FColumns->GetColumn(i);
                const int width = GetColWidths(i);
                // A hidden column keeps its stored width instead of taking over the grid's, so it
                // has that width when it is shown again. SetWidth reports each change, and the
                // surrounding layout gathers them into one.
                if (column->Visible() && width >= 0)
                    column->SetWidth(width);
            }
        });
    }
    TCorvexBaseGrid::ColWidthsChanged();
}

void TCorvexGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    // Positions without a column object are left out, since Move would raise an index error for
    // them. The base class is told of the move in either case.
    if (FromIndex >= 0 && FromIndex < FColumns->Count() && ToIndex >= 0 && ToIndex < FColumns->Count())
        RunInLayout([&]() { FColumns->Move(FromIndex, ToIndex); });
    TCorvexBaseGrid::ColumnMoved(FromIndex, ToIndex);
}

// ---------------------------------------------------------------------------------------
// Cell queries

QString TCorvexGrid::GetTitleText(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    if (!column || ARow >= FTitleRows)
        return QString();
    // Every title row starts from the same caption; a handler that looks at ARow can give each of
    // them its own text.
    QString text = column->Title()->Caption();
    if (OnDrawTitleText)
        OnDrawTitleText(this, ACol, ARow, column->FieldName(), text);
    return text;
}

QString TCorvexGrid::GetCellText(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    if (!column || ARow < FTitleRows)
        return QString();
    QString text;
    // The provider's result code is not looked at: the text is whatever the call left in it, and
    // it stays empty without a provider.
    if (ICorvexDataProvider *provider = FDataProvider.Get())
        provider->GetText(RowToDataRow(ARow), column->FieldName(), text);
    if (OnDrawCellText)
        OnDrawCellText(this, ACol, ARow, column->FieldName(), text);
    return text;
}

QString TCorvexGrid::GetEditText(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    QString text;
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (provider && column)
        provider->GetEditText(RowToDataRow(ARow), column->FieldName(), text);
    // The edit handler is also called for a cell without a column, with an empty field name,
    // whereas GetCellText returns before its handler in that case.
    if (OnGetEditText)
        OnGetEditText(this, ACol, ARow, FieldNameOf(ACol), text);
    return text;
}

QString TCorvexGrid::GetEditMask(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    QString mask;
    ICorvexDataProvider *provider = FDataProvider.Get();
    // A result other than 0 means that the provider has no mask to give, and the column's mask
    // takes its place. Without a provider the mask stays empty unless the handler sets one.
    if (provider && column && provider->GetEditMask(RowToDataRow(ARow), column->FieldName(), mask) != 0)
        mask = column->EditMask();
    if (OnGetCellEditMask)
        OnGetCellEditMask(this, ACol, ARow, FieldNameOf(ACol), mask);
    return mask;
}

int TCorvexGrid::GetRowLayer(int ARow)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    int layer = provider ? provider->GetRowLayer(RowToDataRow(ARow)) : 0;
    if (OnGetGridRowLayer)
        OnGetGridRowLayer(this, ARow, layer);
    return layer;
}

bool TCorvexGrid::GetRowSelected(int ARow)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    bool selected = provider ? provider->GetRowSelected(RowToDataRow(ARow)) : false;
    if (OnGetGridRowSelected)
        OnGetGridRowSelected(this, ARow, selected);
    return selected;
}

int TCorvexGrid::GetRowExpanded(int ARow)
{
    ICorvexDataProvider *provider = FDataProvider.Get();
    // DrawIndentArea reads the sign: 0 draws no box, a positive value a minus and a negative value
    // a plus.
    int expanded = provider ? provider->GetRowExpanded(RowToDataRow(ARow)) : 0;
    if (OnGetGridRowExpanded)
        OnGetGridRowExpanded(this, ARow, expanded);
    return expanded;
}

TCorvexButtonStyle TCorvexGrid::GetCellButtonStyle(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    TCorvexButtonStyle style = column ? column->ButtonStyle() : cgbsNone;
    if (OnGetCellButtonStyle)
        OnGetCellButtonStyle(this, ACol, ARow, FieldNameOf(ACol), style);
    return style;
}

bool TCorvexGrid::GetCellReadOnly(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    bool readOnly = column ? column->ReadOnly() : false;
    if (OnGetCellIsReadOnly)
        OnGetCellIsReadOnly(this, ACol, ARow, FieldNameOf(ACol), readOnly);
    return readOnly;
}

bool TCorvexGrid::GetCellCanEdit(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    bool canEdit = column ? column->CanEdit() : true;
    // Title and fixed cells are closed to editing whatever their column says, but the handler
    // below can still open them.
    if (ACol < FixedCols() || ARow < FixedRows() || ARow < FTitleRows)
        canEdit = false;
    if (OnGetCellCanEdit)
        OnGetCellCanEdit(this, ACol, ARow, FieldNameOf(ACol), canEdit);
    return canEdit;
}

TEditorCursorState TCorvexGrid::GetInplaceEditorCursor(int ACol, int ARow)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    // The column's setting replaces the grid's, which applies only to a cell without a column.
    TEditorCursorState state = column ? column->InplaceEditorCursor() : FInplaceEditorCursor;
    if (OnGetInplaceEditorCursor)
        OnGetInplaceEditorCursor(this, ACol, ARow, FieldNameOf(ACol), state);
    return state;
}

bool TCorvexGrid::CanDrawExpandCell(int ACol, int ARow)
{
    bool canDraw = (FGridViewState == gvTreeGrid || FGridViewState == gvExpandGrid) && ACol == FDrawExpandCellCol
        && ACol >= 0 && ACol < ColCount();
    if (OnCanDrawExpandCell)
        OnCanDrawExpandCell(this, ACol, ARow, canDraw);
    return canDraw;
}

bool TCorvexGrid::CanEditAcceptKey(QChar Key)
{
    bool accept = true;
    if (OnGetCanEditAcceptKey)
        OnGetCanEditAcceptKey(this, Col(), Row(), FieldNameOf(Col()), Key, accept);
    return accept;
}

bool TCorvexGrid::CanGridAcceptKey(int Key, Qt::KeyboardModifiers Shift)
{
    bool accept = true;
    if (OnGetCanGridAcceptKey)
        OnGetCanGridAcceptKey(this, Col(), Row(), FieldNameOf(Col()), Key, Shift, accept);
    return accept;
}

void TCorvexGrid::GetCellUserIme(int ACol, int ARow, QString &ImeName, TCvImeMode &ImeMode)
{
    ImeName = FImeSrc == cvGridIme ? FImeName : TImeControl::ActiveName();
    if (ImeName.isEmpty())
        ImeName = TImeControl::DefaultName();
    ImeMode = cvimDontCare;
    if (const TCorvexColumn *column = ColumnOf(ACol)) {
        // A column sets both the mode and the name, even when its name is empty, so the name
        // chosen above applies to cells without a column.
        ImeMode = column->ImeMode();
        ImeName = column->ImeName();
    }
    if (OnGetCellUserIme)
        OnGetCellUserIme(this, ACol, ARow, FieldNameOf(ACol), ImeMode, ImeName);
}

void TCorvexGrid::GetCellParams(int ACol, int ARow, TGridFont &AFont, QColor &Background)
{
    // AFont and Background come in with the caller's values, and a case below that sets nothing
    // leaves them so, as for an ordinary cell without a provider. The order of the cases matters:
    // title, fixed, current cell, selected row, then the column's own look.
    const TCorvexColumn *column = ColumnOf(ACol);
    const bool hasProvider = FDataProvider.Get() != nullptr;
    if (column) {
        if (ARow < FTitleRows) {
            AFont = column->Title()->Font();
            Background = column->Title()->Color();
        } else if (ARow < FixedRows() || ACol < FixedCols()) {
            AFont = column->Font();
            Background = FixedColor();
        } else if (ACol == Col() && ARow == Row()) {
            Background = clNavy;
            // Current and selected cells change the colour of the passed font and keep its face
            // and size.
            AFont.Color = clWhite;
        } else if (hasProvider && GetRowSelected(ARow)) {
            Background = clNavy;
            AFont.Color = clWhite;
        } else if (hasProvider) {
            AFont = column->Font();
            Background = column->Color();
        }
    }
    if (OnGetCellParams)
        OnGetCellParams(this, ACol, ARow, FieldNameOf(ACol), AFont, Background);
}

int TCorvexGrid::IndentOfLayer(int Layer) const
{
    if (FGridViewState != gvTreeGrid || Layer <= FRootObjectLayer)
        return 0;
    // Layers count from the root layer, so with root layer 1 and a unit of 12, a row on layer 3 is
    // indented by 24.
    return (Layer - FRootObjectLayer) * IndentUnit();
}

QRect TCorvexGrid::ExpandBoxRect(const QRect &CellRect, int Layer) const
{
    const int cellRight = CellRect.left() + CellRect.width();
    const int left = CellRect.left() + IndentOfLayer(Layer) + FIndentBoxMargin;
    // The box is cut at the cell's right edge. In a cell from 100 with width 20, a box of length 9
    // starting at 114 ends at 120 and is 6 wide. Past the edge the width becomes 0, which
    // DrawIndentArea takes as no box.
    const int right = std::min(left + FIndentBoxLength, cellRight);
    const int top = CellRect.top() + FCellMargin;
    return QRect(left, top, std::max(0, right - left), FIndentBoxLength);
}

QRect TCorvexGrid::InplaceEditorRect(int ACol, int ARow) const
{
    QRect area = TCorvexBaseGrid::InplaceEditorRect(ACol, ARow);
    auto *self = const_cast<TCorvexGrid *>(this);
    ICorvexDataProvider *provider = FDataProvider.Get();
    if (area.isEmpty() || !provider || !self->CanDrawExpandCell(ACol, ARow))
        return area;
    const int dataRow = RowToDataRow(ARow);
    // The blank rows shown for an empty provider have no data row and so no layer to ask for; the
    // editor then takes the whole area.
    if (dataRow < 0 || dataRow >= provider->GetRowCount())
        return area;
    // The +/- box stays visible left of the editor.
    const int left = area.left() + IndentOfLayer(provider->GetRowLayer(dataRow)) + IndentUnit() + 1;
    // The extra pixel matches DrawCell, which starts the cell's content one pixel past the indent
    // area. setLeft keeps the right edge, so in a narrow cell the limit brings the width to 0 and
    // not below.
    area.setLeft(std::min(left, area.left() + area.width()));
    return area;
}

// ---------------------------------------------------------------------------------------
// Drawing

bool IsNumberText(QStringView Text)
{
    // Spaces around the number are ignored. "-1,234.50%", ".5" and "5." are numbers; "1,23", "."
    // and "1e" are not. The digits before the first comma may be of any length, so "1234,567"
    // passes as well.
    Text = Text.trimmed();
    qsizetype at = 0;
    if (at < Text.size() && (Text.at(at) == u'-' || Text.at(at) == u'+'))
        ++at;
    bool digits = TakeDigits(Text, at);
    // Thousands commas stand between groups of three digits.
    while (digits && at < Text.size() && Text.at(at) == u',') {
        const qsizetype group = ++at;
        if (!TakeDigits(Text, at) || at - group != 3)
            return false;
    }
    if (at < Text.size() && Text.at(at) == u'.') {
        ++at;
        // TakeDigits must stand first: it moves the position past the decimals, and the other
        // order would skip it once whole digits were found, so "1.5" would be refused at its 5.
        digits = TakeDigits(Text, at) || digits;
    }
    if (!digits)
        return false;
    if (at < Text.size() && (Text.at(at) == u'e' || Text.at(at) == u'E')) {
        ++at;
        if (at < Text.size() && (Text.at(at) == u'-' || Text.at(at) == u'+'))
            ++at;
        if (!TakeDigits(Text, at))
            return false;
    }
    if (at < Text.size() && Text.at(at) == u'%')
        ++at;
    return at == Text.size();
}

TCellTextFit FitCellText(const QString &Text, const QFont &Font, int Width, QPaintDevice *Device)
{
    TCellTextFit fit{Text, Font, false};
    if (Width <= 0 || Text.isEmpty())
        return fit;
    const qreal wide = TextWidth(Text, Font, Device);
    // Text that is no number keeps its size even when too wide, and the caller clips it. A number
    // must not be clipped, since the part left over would read as a different number.
    if (wide <= Width || !IsNumberText(Text))
        return fit;
    // Smaller sizes, from the one the width asks for, until one fits.
    for (qreal scale = Width / wide; scale >= MinNumberScale; scale -= 0.02) {
        // Glyph widths do not shrink exactly with the font size, so each size is measured. A text
        // 100 wide in a width of 80 tries 0.8, 0.78 and 0.76; one 120 wide would start at 0.67,
        // below the limit, and goes straight to the marks.
        const QFont smaller = ScaledFont(Font, scale);
        if (TextWidth(Text, smaller, Device) <= Width) {
            fit.Font = smaller;
            return fit;
        }
    }
    // The marks use the full font size and fill the width with whole characters: a width of 80
    // with marks 8 wide gives 10 of them.
    const qreal mark = TextWidth(QStringLiteral("#"), Font, Device);
    fit.Text = QString(mark > 0 ? qsizetype(Width / mark) : 0, QLatin1Char('#'));
    fit.Overflow = true;
    return fit;
}

void TCorvexGrid::DrawCellText(QPainter &painter, const QRect &rect, const QString &text, TAlignment alignment) const
{
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    QRect where = rect;
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (alignment == taRightJustify) {
        horizontal = Qt::AlignRight;
        where.setRight(where.right() - 3);
    } else if (alignment == taCenter) {
        horizontal = Qt::AlignHCenter;
    }
    // The fit uses the width after the right margin is taken off, so a right-aligned number in 60
    // pixels has to fit into 57.
    const TCellTextFit fit = FitCellText(text, painter.font(), where.width(), painter.device());
    painter.save();
    // The cell's margins above and below the line stay open to its ink: a bold made from a
    // regular face reaches above the face's ascent.
    painter.setClipRect(rect.adjusted(0, -FCellMargin, 0, FCellMargin), Qt::IntersectClip);
    painter.setFont(fit.Font);
    // visualAlignment swaps left and right in a right-to-left layout. Qt's own clipping is turned
    // off because the clip rectangle above, which is taller than the text area, does that work.
    painter.drawText(where, int(QStyle::visualAlignment(layoutDirection(), horizontal) | Qt::AlignTop)
                               | Qt::TextSingleLine | Qt::TextDontClip, fit.Text);
    painter.restore();
}

int TCorvexGrid::DrawIndentArea(QPainter &painter, const QRect &cell, int ARow)
{
    const int layer = GetRowLayer(ARow);
    const int expanded = GetRowExpanded(ARow);
    const int unit = IndentUnit();
    const int cellLeft = cell.left();
    const int cellRight = cell.left() + cell.width();
    const int areaRight = std::min(cellLeft + IndentOfLayer(layer) + unit, cellRight);
    // The fill runs one pixel over the row's upper and lower edge, except above the first data row
    // and below the last row, so the areas of neighbouring rows join. A middle row at 40 with
    // height 20 is filled from 39 up to 61.
    const int areaTop = RowToDataRow(ARow) > 0 ? cell.top() - 1 : cell.top();
    const int areaBottom = ARow < RowCount() - 1 ? cell.top() + cell.height() + 1 : cell.top() + cell.height();
    painter.fillRect(QRect(cellLeft, areaTop, areaRight - cellLeft, areaBottom - areaTop), FIndentBGColor);

    // DrawCell has already set the pen to the cell's text colour and draws the text after this
    // call, so the pen has to be put back at the end.
    const QPen earlierPen = painter.pen();
    painter.setPen(FIndentLineColor);
    const QRect box = ExpandBoxRect(cell, layer);
    if (expanded != 0 && box.width() > 0) {
        const int right = box.left() + box.width() - 1;
        const int bottom = box.top() + box.height() - 1;
        // The box keeps the indent area's light fill, also on the navy of a current or
        // selected row.
        painter.fillRect(box, FIndentBGColor);
        painter.save();
        painter.setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen covers one pixel more than its rectangle in each
        // direction, hence the size less 1.
        painter.drawRect(QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
        painter.restore();
        const int midY = box.top() + box.height() / 2;
        const int midX = box.left() + box.width() / 2;
        // One pixel stays free at each end inside the box.
        painter.drawLine(box.left() + 2, midY, right - 2, midY);
        // The upright bar turns the minus into a plus, for a negative expanded value.
        if (expanded < 0)
            painter.drawLine(midX, box.top() + 2, midX, bottom - 2);
    }
    const int lineTop = cell.top() - 1;
    const int lineBottom = cell.top() + cell.height();
    if (FIndentOptions.Contains(cgiShowVerLine) && FGridViewState == gvTreeGrid) {
        // One line is drawn for each layer below the root: layer 3 with root 1 and a unit of 12
        // gives lines at 12 and 24, and the root itself has none. They overlap the row's edges so
        // that they run on from row to row.
        for (int k = 1; k <= layer - FRootObjectLayer; ++k) {
            const int x = cellLeft + k * unit;
            if (x <= areaRight)
                painter.drawLine(x, lineTop, x, lineBottom);
        }
    }
    // The area is closed in the colour of the grid's lines.
    painter.setPen(Color() == clSilver ? clGray : clSilver);
    // The indent of the next layer is this row's indent plus one unit, which is the right end of
    // the area. In a cell too narrow for that, the position lies past areaRight and the line is
    // left out.
    const int closing = cellLeft + IndentOfLayer(layer + 1);
    if (FGridViewState == gvTreeGrid && closing <= areaRight)
        painter.drawLine(closing, lineTop, closing, lineBottom);
    painter.setPen(earlierPen);
    return areaRight;
}

void TCorvexGrid::DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState)
{
    const TCorvexColumn *column = ColumnOf(ACol);
    QPainter *canvas = Canvas();
    // Without a visible column or a canvas nothing is painted, and OnDrawCell is not called
    // either.
    if (!column || !column->Visible() || !canvas)
        return;
    QPainter &painter = *canvas;
    // The canvas's present font, pen and brush serve as the starting values that GetCellParams may
    // leave in place.
    TGridFont font{painter.font(), painter.pen().color()};
    QColor background = painter.brush().color();
    GetCellParams(ACol, ARow, font, background);
    painter.setFont(font.Font);
    painter.setPen(font.Color);
    painter.setBrush(background);
    painter.fillRect(ARect, background);

    QRect cell = ARect;
    const auto textRect = [this](const QRect &r) { return r.adjusted(FSpace, FCellMargin, 0, -FCellMargin); };
    if (ARow < FTitleRows) {
        DrawCellText(painter, textRect(cell), GetTitleText(ACol, ARow), column->Title()->Alignment());
    } else {
        // The content starts after the indent area. In a narrow cell the left edge stops at the
        // cell's end, which leaves no width, and DrawCellText then draws nothing.
        if (CanDrawExpandCell(ACol, ARow))
            cell.setLeft(std::min(DrawIndentArea(painter, cell, ARow) + 1, ARect.left() + ARect.width()));
        const QString text = GetCellText(ACol, ARow);
        if (GetCellButtonStyle(ACol, ARow) == cgbsCheckBox) {
            const QRect inner = cell.adjusted(FCellMargin, FCellMargin, -FCellMargin, -FCellMargin);
            // The box is the largest square that fits, centred: an inner area of 40 by 16 gives a
            // side of 16 with 12 pixels free on the left.
            const int side = std::min(inner.width(), inner.height());
            if (side > 0) {
                QStyleOptionButton option;
                option.initFrom(this);
                option.rect = QRect(inner.left() + (inner.width() - side) / 2, inner.top() + (inner.height() - side) / 2,
                                    side, side);
                option.state = (isEnabled() ? QStyle::State_Enabled : QStyle::State_None)
                    | (text == CheckedCellText() ? QStyle::State_On : QStyle::State_Off);
                style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
            }
        } else {
            DrawCellText(painter, textRect(cell), text, column->Alignment());
        }
    }
    // The handler comes last, so it can paint over the finished cell. The rectangle it gets
    // excludes the indent area.
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, cell, AState);
}

// ---------------------------------------------------------------------------------------
// Provider link

int TCorvexGrid::SetDataProvider(ICorvexDataProvider *Provider)
{
    FDataProvider = Provider;
    // The root layer is read from the first row here and not again in DataBind, so the provider
    // needs its data before it is linked if indents are to count from that row. Without a first
    // row it is 0.
    FRootObjectLayer = Provider && Provider->GetRowDataObj(0) ? Provider->GetRowLayer(0) : 0;
    return 0;
}

int TCorvexGrid::DataBind()
{
    // OnChange comes first, so what the handler alters is covered by the scroll range and repaint
    // that follow. RefreshView does the same without the event.
    DoChange();
    UpdateScrollRange();
    Repaint();
    return 0;
}

int TCorvexGrid::RefreshView()
{
    UpdateScrollRange();
    Repaint();
    return 0;
}

void TCorvexGrid::DoChange()
{
    if (OnChange)
        OnChange(this);
}
