#include "unGridCellColors.h"

#include "unInstallFontSubstitutes.h"
#include "unQsItemCreator.h"

#include <QApplication>

namespace {

constexpr int kBold = 1;
constexpr int kItalic = 2;

struct TSystemColorRole
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The platform's system colour indexes (scroll bar 0 ... menu bar 30) and the palette roles
// that stand for them here.
constexpr TSystemColorRole kSystemColors[] = {
    {QPalette::Active, QPalette::Button},            // scroll bar
    {QPalette::Active, QPalette::Dark},              // desktop
    {QPalette::Active, QPalette::Highlight},         // active caption
    {QPalette::Inactive, QPalette::Highlight},       // inactive caption
    {QPalette::Active, QPalette::Window},            // menu
    {QPalette::Active, QPalette::Base},              // window
    {QPalette::Active, QPalette::Shadow},            // window frame
    {QPalette::Active, QPalette::WindowText},        // menu text
    {QPalette::Active, QPalette::Text},              // window text
    {QPalette::Active, QPalette::HighlightedText},   // caption text
    {QPalette::Active, QPalette::Window},            // active border
    {QPalette::Inactive, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Dark},              // application workspace
    {QPalette::Active, QPalette::Highlight},         // highlight
    {QPalette::Active, QPalette::HighlightedText},   // highlight text
    {QPalette::Active, QPalette::Button},            // button face
    {QPalette::Active, QPalette::Mid},               // button shadow
    {QPalette::Disabled, QPalette::Text},            // grey text
    {QPalette::Active, QPalette::ButtonText},        // button text
    {QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {QPalette::Active, QPalette::Light},             // button highlight
    {QPalette::Active, QPalette::Shadow},            // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 3D light
    {QPalette::Active, QPalette::ToolTipText},       // info text
    {QPalette::Active, QPalette::ToolTipBase},       // info background
    {QPalette::Active, QPalette::NoRole},            // (unused index)
    {QPalette::Active, QPalette::Link},              // hot light
    {QPalette::Active, QPalette::Highlight},         // gradient active caption
    {QPalette::Inactive, QPalette::Highlight},       // gradient inactive caption
    {QPalette::Active, QPalette::Highlight},         // menu highlight
    {QPalette::Active, QPalette::Window},            // menu bar
};

TQsCellStyle StyleOf(const TGridFont &Font, const QColor &Background)
{
    TQsCellStyle style;
    style.Background = RgbToWinColor(Background.rgb());
    style.FontColor = RgbToWinColor(Font.Color.rgb());
    style.FontStyle = (Font.Font.bold() ? kBold : 0) | (Font.Font.italic() ? kItalic : 0);
    style.FontName = Font.Font.family();
    if (Font.Font.pointSize() > 0)
        style.FontSize = Font.Font.pointSize();
    return style;
}

void TakeStyle(const TQsCellStyle &Style, const QPalette &Palette, TGridFont &Font, QColor &Background)
{
    WinColorToQColor(Style.Background, Palette, Background);
    WinColorToQColor(Style.FontColor, Palette, Font.Color);
    Font.Font.setBold(Style.FontStyle & kBold);
    Font.Font.setItalic(Style.FontStyle & kItalic);
    if (!Style.FontName.trimmed().isEmpty()) {
        InstallFontSubstitutes();
        if (Style.FontName != Font.Font.family())
            Font.Font.setFamily(Style.FontName);
    }
    if (Style.FontSize > 0)
        Font.Font.setPointSize(Style.FontSize);
}

template <typename TKey>
bool Apply(const TKey &Key, TGridFont &Font, QColor &Background, const TQsColorList *List,
           const QPalette *Palette)
{
    const TQsColorList *list = List ? List : GlobalColorList;
    if (!list)
        return false;
    TQsCellStyle style = StyleOf(Font, Background);
    if (!list->ApplyCellColors(Key, style))
        return false;
    TakeStyle(style, Palette ? *Palette : QApplication::palette(), Font, Background);
    return true;
}

} // namespace

bool WinColorToQColor(int Color, const QPalette &Palette, QColor &Result)
{
    quint32 rgb = 0;
    if (WinColorToRgb(Color, rgb)) {
        Result = QColor::fromRgb(rgb);
        return true;
    }
    const quint32 index = quint32(Color) & 0xFFu;
    if ((quint32(Color) & 0x00FFFF00u) != 0 || index >= std::size(kSystemColors))
        return false;
    const TSystemColorRole &entry = kSystemColors[index];
    if (entry.Role == QPalette::NoRole)
        return false;
    Result = Palette.color(entry.Group, entry.Role);
    return true;
}

bool ApplyGridCellColors(QStringView Kind, TGridFont &Font, QColor &Background, const TQsColorList *List,
                         const QPalette *Palette)
{
    return Apply(Kind, Font, Background, List, Palette);
}

bool ApplyGridCellColors(const TQsCellFacts &Facts, TGridFont &Font, QColor &Background, const TQsColorList *List,
                         const QPalette *Palette)
{
    return Apply(Facts, Font, Background, List, Palette);
}

namespace {

// The facts of a row's cells that do not depend on the column: none for the title rows.
// False when the cell's own state decides the rest (a row object of no calculation-book
// kind: whether the cell can be edited).
bool TakeRowFacts(TCorvexGrid &Grid, int ARow, TQsCellFacts &Facts)
{
    const int dataRow = Grid.RowToDataRow(ARow);
    Facts.TitleRow = dataRow < 0;
    if (Facts.TitleRow)
        return true;
    ICorvexDataProvider *provider = Grid.DataProvider();
    TObject *obj = provider ? provider->GetRowDataObj(dataRow) : nullptr;
    Facts.HasRowObject = obj != nullptr;
    if (!obj)
        return true;
    if (const auto *creator = dynamic_cast<const TQsItemCreator *>(obj)) {
        Facts.RowKind = TQsCellRowKind::ItemCreator;
        Facts.CreatorClass = creator->GetItemClass().ClassName();
        Facts.Checked = creator->GetSelected();
    } else if (const auto *source = dynamic_cast<const IQsCellColorSource *>(obj)) {
        source->GetCellColorFacts(Facts);
    } else {
        return false;
    }
    return true;
}

} // namespace

TQsCellFacts GridCellFacts(TCorvexGrid &Grid, int ACol, int ARow, const QString &FieldName)
{
    TQsCellFacts facts;
    facts.CurrentCell = ACol == Grid.Col() && ARow == Grid.Row();
    facts.FieldName = FieldName;
    if (facts.CurrentCell) {
        facts.TitleRow = Grid.RowToDataRow(ARow) < 0;
        return facts;
    }
    if (!TakeRowFacts(Grid, ARow, facts))
        facts.CanEdit = Grid.GetCellCanEdit(ACol, ARow);
    return facts;
}

void ApplyCellColors(QObject *Sender, int ACol, int ARow, const QString &FieldName, TGridFont &AFont,
                     QColor &Background, const TQsColorList *List)
{
    auto *grid = qobject_cast<TCorvexGrid *>(Sender);
    if (!grid)
        return;
    try {
        const TQsCellFacts facts = GridCellFacts(*grid, ACol, ARow, FieldName);
        const QPalette palette = grid->palette();
        ApplyGridCellColors(facts, AFont, Background, List, &palette);
    } catch (...) {
        // The cell keeps the grid's own colours; painting goes on.
    }
}

TGetCellParamsEvent CellColorsHandler(const TQsColorList *List)
{
    return [List](QObject *Sender, int ACol, int ARow, const QString &FieldName, TGridFont &AFont,
                  QColor &Background) { ApplyCellColors(Sender, ACol, ARow, FieldName, AFont, Background, List); };
}

QString RowColorsKey(TCorvexGrid &Grid, int ARow)
{
    TQsCellFacts facts;
    if (!TakeRowFacts(Grid, ARow, facts))
        return QStringLiteral("cells");
    if (facts.TitleRow)
        return QStringLiteral("title");
    if (!facts.HasRowObject)
        return QStringLiteral("none");
    return QString::number(int(facts.RowKind)) + u'|' + facts.CreatorClass + u'|' + facts.ItemKind + u'|'
        + QString::number(int(facts.CalcError)) + (facts.Checked ? u'+' : u'-');
}

namespace {

// Adds to Fonts those the rules of List give a cell of Column for each of Kinds that has a
// rule: over the title's font in a title row, else over the column's font and the grid's
// (the font of a current or selected cell before its rule).
void AddRuleFonts(const TCorvexGrid &Grid, const TCorvexColumn &Column, bool TitleRow, const QStringList &Kinds,
                  const TQsColorList *List, const QPalette &Palette, QList<QFont> &Fonts)
{
    const QList<QFont> bases = TitleRow ? QList<QFont>{Column.Title()->Font().Font}
                                        : QList<QFont>{Column.Font().Font, Grid.font()};
    for (const QFont &base : bases)
        for (const QString &kind : Kinds) {
            TGridFont font{base, QColor()};
            QColor background;
            if (ApplyGridCellColors(kind, font, background, List, &Palette) && !Fonts.contains(font.Font))
                Fonts.append(font.Font);
        }
}

// Calls Take for each column Grid shows.
template <typename TTake>
void ForEachShownColumn(TCorvexGrid &Grid, TTake Take)
{
    TCorvexGridColumns *columns = Grid.Columns();
    for (int i = 0; columns && i < columns->Count(); ++i)
        if (const TCorvexColumn *column = columns->GetColumn(i); column->Visible())
            Take(*column);
}

} // namespace

QList<QFont> RowColorFonts(TCorvexGrid &Grid, int ARow, const TQsColorList *List)
{
    TQsCellFacts facts;
    const bool cellDecides = !TakeRowFacts(Grid, ARow, facts);
    const QPalette palette = Grid.palette();
    QList<QFont> fonts;
    ForEachShownColumn(Grid, [&](const TCorvexColumn &Column) {
        // The cell as it is now, and as the current cell; one that cannot be edited too
        // where that is the cell's own.
        facts.FieldName = Column.FieldName();
        QStringList kinds{CellColorKind(facts)};
        if (!facts.TitleRow)
            kinds << ColorKind::CurCell.toString();
        if (cellDecides) {
            facts.CanEdit = false;
            kinds << CellColorKind(facts);
            facts.CanEdit = true;
        }
        AddRuleFonts(Grid, Column, facts.TitleRow, kinds, List, palette, fonts);
    });
    return fonts;
}

void UseCellColors(TCorvexGrid &Grid, const TQsColorList *List)
{
    Grid.OnGetCellParams = CellColorsHandler(List);
    Grid.OnGetRowFontKey = [](QObject *Sender, int ARow, QString &Key) {
        if (auto *grid = qobject_cast<TCorvexGrid *>(Sender))
            Key = RowColorsKey(*grid, ARow);
    };
    Grid.OnGetRowFonts = [List](QObject *Sender, int ARow, QList<QFont> &Fonts) {
        if (auto *grid = qobject_cast<TCorvexGrid *>(Sender))
            Fonts = RowColorFonts(*grid, ARow, List);
    };
    Grid.FontsChanged();
}

void UseRowColorKinds(TCorvexGrid &Grid, const QStringList &TitleKinds, const QStringList &RowKinds,
                      const TQsColorList *List)
{
    const auto isTitle = [](const TCorvexGrid &Grid, int ARow) { return ARow < Grid.TitleRows(); };
    Grid.OnGetRowFontKey = [isTitle](QObject *Sender, int ARow, QString &Key) {
        if (auto *grid = qobject_cast<TCorvexGrid *>(Sender))
            Key = isTitle(*grid, ARow) ? QStringLiteral("title") : QStringLiteral("rows");
    };
    Grid.OnGetRowFonts = [=](QObject *Sender, int ARow, QList<QFont> &Fonts) {
        auto *grid = qobject_cast<TCorvexGrid *>(Sender);
        if (!grid)
            return;
        const bool title = isTitle(*grid, ARow);
        const QPalette palette = grid->palette();
        ForEachShownColumn(*grid, [&](const TCorvexColumn &Column) {
            AddRuleFonts(*grid, Column, title, title ? TitleKinds : RowKinds, List, palette, Fonts);
        });
    };
    Grid.FontsChanged();
}

void ColorRulesChanged()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *grid = qobject_cast<TCorvexGrid *>(widget))
            grid->FontsChanged();
}
