#include "unGridCellColors.h"

namespace {

constexpr int kBold = 1;
constexpr int kItalic = 2;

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

void TakeStyle(const TQsCellStyle &Style, TGridFont &Font, QColor &Background)
{
    quint32 rgb = 0;
    if (WinColorToRgb(Style.Background, rgb))
        Background = QColor::fromRgb(rgb);
    if (WinColorToRgb(Style.FontColor, rgb))
        Font.Color = QColor::fromRgb(rgb);
    Font.Font.setBold(Style.FontStyle & kBold);
    Font.Font.setItalic(Style.FontStyle & kItalic);
    if (!Style.FontName.trimmed().isEmpty())
        Font.Font.setFamily(Style.FontName);
    if (Style.FontSize > 0)
        Font.Font.setPointSize(Style.FontSize);
}

template <typename TKey>
bool Apply(const TKey &Key, TGridFont &Font, QColor &Background, const TQsColorList *List)
{
    const TQsColorList *list = List ? List : GlobalColorList;
    if (!list)
        return false;
    TQsCellStyle style = StyleOf(Font, Background);
    if (!list->ApplyCellColors(Key, style))
        return false;
    TakeStyle(style, Font, Background);
    return true;
}

} // namespace

bool ApplyGridCellColors(QStringView Kind, TGridFont &Font, QColor &Background, const TQsColorList *List)
{
    return Apply(Kind, Font, Background, List);
}

bool ApplyGridCellColors(const TQsCellFacts &Facts, TGridFont &Font, QColor &Background, const TQsColorList *List)
{
    return Apply(Facts, Font, Background, List);
}
