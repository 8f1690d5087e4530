#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QStringView>

#include <functional>

class QApplication;
class QPainter;
class QRect;

// The program's look: the ribbon's colour scheme "Orange" and the application skin
// "SkinOrange" (a palette and a style sheet over the Fusion style), the program's icons and
// its picture. Skins are registered by name at start-up and chosen by name when the main
// window shows; an unknown name keeps the look there is.

inline constexpr QStringView OrangeRibbonScheme = u"Orange";
inline constexpr QStringView OrangeSkinName = u"SkinOrange";

namespace QsSkinColors {
// The ribbon band: a one-pixel line of the first colour over a fill of the second.
inline const QColor BandLine(164, 195, 235);
inline const QColor BandFill(213, 226, 243);
inline const QColor Accent(0xf0, 0x8c, 0x1e);        // selected tab, application button
inline const QColor AccentDark(0xb3, 0x5e, 0x00);
inline const QColor AccentLight(0xfd, 0xeb, 0xd3);   // hover
inline const QColor Window(0xfb, 0xf8, 0xf4);
inline const QColor Workspace(0xd5, 0xdb, 0xe3);     // the area behind the project windows
} // namespace QsSkinColors

// Registers an application skin: Apply sets the application's style, palette and style
// sheet. A second registration of a name replaces the first.
void RegisterSkin(const QString &name, std::function<void(QApplication &)> apply);
void UnregisterSkin(const QString &name);
bool IsSkinRegistered(const QString &name);
// Applies the skin of that name; false, and nothing changed, for a name not registered.
bool SetSkin(const QString &name);
QString CurrentSkin();

// Registers "SkinOrange" (the start-up does this once).
void RegisterOrangeSkin();
QPalette OrangePalette();
QString OrangeStyleSheet();

// Fills the ribbon's band: the rectangle less its last pixel row in BandLine, then the
// rectangle moved down by one pixel in BandFill, which leaves a line of BandLine at the top.
void PaintRibbonBand(QPainter &painter, const QRect &rect);

// The program's icons (SVG, drawn for it): "new", "open", "save", ... An unknown name gives
// a null icon.
QIcon QsIcon(const QString &name);
// The program's picture (splash and about box), scaled into the rectangle.
void PaintProgramPicture(QPainter &painter, const QRect &rect);
