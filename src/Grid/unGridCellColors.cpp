#include "unGridCellColors.h"

#include "unInstallFontSubstitutes.h"
#include "unQsItemCreator.h"

#include <QGuiApplication>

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
    TakeStyle(style, Palette ? *Palette : QGuiApplication::palette(), Font, Background);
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

TQsCellFacts GridCellFacts(TCorvexGrid &Grid, int ACol, int ARow, const QString &FieldName)
{
    TQsCellFacts facts;
    const int dataRow = Grid.RowToDataRow(ARow);
    facts.TitleRow = dataRow < 0;
    facts.CurrentCell = ACol == Grid.Col() && ARow == Grid.Row();
    facts.FieldName = FieldName;
    if (facts.TitleRow || facts.CurrentCell)
        return facts;
    ICorvexDataProvider *provider = Grid.DataProvider();
    TObject *obj = provider ? provider->GetRowDataObj(dataRow) : nullptr;
    facts.HasRowObject = obj != nullptr;
    if (!obj)
        return facts;
    if (const auto *creator = dynamic_cast<const TQsItemCreator *>(obj)) {
        facts.RowKind = TQsCellRowKind::ItemCreator;
        facts.CreatorClass = creator->GetItemClass().ClassName();
        facts.Checked = creator->GetSelected();
    } else if (const auto *source = dynamic_cast<const IQsCellColorSource *>(obj)) {
        source->GetCellColorFacts(facts);
    } else {
        facts.CanEdit = Grid.GetCellCanEdit(ACol, ARow);
    }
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
