/*
 * Keeps a registry of named skins, each a function that restyles the application, and supplies the
 * orange skin along with the icons and splash picture drawn from resources. A skin has to be
 * registered before SetSkin can apply it; registering alone changes nothing on screen. The
 * registry also remembers the current name, so choosing the same skin again does no work.
 */
#include "unQsSkin.h"


#include <QApplication>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QStyleFactory>
#include <QSvgRenderer>

// The icons are linked in from a static library: their registration must be asked for.
static void InitQsIconResource()
{
    // The macro declares an external function, so it has to be used outside any namespace; this
    // wrapper stands at global scope for that reason.
    Q_INIT_RESOURCE(qsicons);
}

namespace {

void EnsureIcons()
{
    // The comma expression runs the registration while the static is initialised, so it happens on
    // the first call and later calls cost next to nothing.
    static const bool done = (InitQsIconResource(), true);
    Q_UNUSED(done);
}

struct TSkins
{
    QMap<QString, std::function<void(QApplication &)>> Apply;
    QString Current;
};

// A function-local static is built on first use, so a skin can be registered even from another
// unit's static initialiser.
TSkins &Skins()
{
    static TSkins skins;
    return skins;
}

QString Hex(const QColor &color)
{
    // Yields "#rrggbb" without alpha, the form the style sheet takes: QColor(0x1a, 0x5f, 0xb4)
    // gives "#1a5fb4".
    return color.name(QColor::HexRgb);
}

} // namespace

void RegisterSkin(const QString &name, std::function<void(QApplication &)> apply)
{
    // An existing entry of the same name is replaced, but if that skin is current the new function
    // does not run until another skin has been set in between.
    Skins().Apply.insert(name, std::move(apply));
}

void UnregisterSkin(const QString &name)
{
    // The application keeps its present look. Forgetting the current name lets a skin registered
    // again under that name be applied, where SetSkin would otherwise skip it.
    Skins().Apply.remove(name);
    if (Skins().Current == name)
        Skins().Current.clear();
}

bool IsSkinRegistered(const QString &name)
{
    return Skins().Apply.contains(name);
}

bool SetSkin(const QString &name)
{
    // The cast gives null when there is no application object or only a non-widget one; the call
    // then fails and leaves the current name as it was.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const auto it = Skins().Apply.constFind(name);
    if (!app || it == Skins().Apply.constEnd())
        return false;
    if (Skins().Current != name) {
        (*it)(*app);
        // Recorded after the skin function returns, so CurrentSkin still names the previous skin
        // while the new one is being applied.
        Skins().Current = name;
    }
    return true;
}

QString CurrentSkin()
{
    return Skins().Current;
}

QPalette OrangePalette()
{
    using namespace QsSkinColors;
    QPalette palette;
    palette.setColor(QPalette::Window, Window);
    palette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xfd, 0xf6, 0xee));
    palette.setColor(QPalette::Text, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Button, QColor(0xf7, 0xf1, 0xe9));
    palette.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Highlight, Accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
    // The calls above without a group set the colour for every group, disabled included, so these
    // overrides have to come after them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9a, 0x9a, 0x9a));
    return palette;
}

QString OrangeStyleSheet()
{
    using namespace QsSkinColors;
    // The markers follow the order of the arguments at the end: %1 Accent, %2 BandLine, %3
    // AccentDark, %4 AccentLight, %5 Workspace, %6 Window. A new colour goes last, or the existing
    // numbers shift. Selectors starting with # match object names, so renaming a widget drops its
    // rule without any error.
    return QStringLiteral(
               "QMdiArea { background: %5; }"
               "#QsRibbon { background: %6; }"
               "#QsRibbon QTabBar::tab { padding: 4px 14px; margin: 0 1px; border: 1px solid transparent;"
               "  border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px; }"
               "#QsRibbon QTabBar::tab:selected { background: #ffffff; border-color: %2; color: %3; font-weight: bold; }"
               "#QsRibbon QTabBar::tab:hover:!selected { background: %4; }"
               "#QsRibbonPages { background: #ffffff; border: 1px solid %2; border-top-color: %1; }"
               "#QsRibbonGroupCaption { color: #5a4a3a; }"
               "#QsRibbon QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px; }"
               "#QsRibbon QToolButton:hover { background: %4; border-color: %1; }"
               "#QsRibbon QToolButton:pressed, #QsRibbon QToolButton:checked { background: #fbd49f; border-color: %3; }"
               "#QsRibbon QToolButton:focus { border-color: %3; }"
               "#QsAppButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7b35a, stop:1 %1);"
               "  color: white; font-weight: bold; border: 1px solid %3; border-radius: 3px; padding: 3px 14px; }"
               "#QsAppButton:hover, #QsAppButton:focus { background: %3; }"
               "#QsAppButton::menu-indicator { image: none; width: 0; }"
               "#QsAppMenu { background: #ffffff; border: 1px solid %3; }"
               "#QsAppMenuCommands { background: %6; }"
               "#QsAppMenuCommands QToolButton { text-align: left; border: 1px solid transparent; padding: 4px 8px; }"
               "#QsAppMenuCommands QToolButton:hover, #QsAppMenuCommands QToolButton:focus { background: %4; border-color: %1; }"
               "#QsRecentHeader { font-weight: bold; color: %3; border-bottom: 1px solid %1; padding: 4px; }"
               "QStatusBar { background: %6; border-top: 1px solid #d8cbbb; }"
               "QStatusBar QLabel { padding: 0 4px; }"
               "QDockWidget::title { background: %6; padding: 3px; border-bottom: 1px solid %1; }"
               "QTreeView::item { min-height: 20px; }"
               "QListView::item { min-height: 20px; }"
               "#frmMsg { border: 1px solid #c8a878; }")
        .arg(Hex(Accent), Hex(BandLine), Hex(AccentDark), Hex(AccentLight), Hex(Workspace), Hex(Window));
}

void RegisterOrangeSkin()
{
    RegisterSkin(OrangeSkinName.toString(), [](QApplication &app) {
        // create returns null if the style is unavailable; the present style then stays and the
        // palette and sheet are still applied. The application takes ownership of the style.
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            app.setStyle(fusion);
        app.setPalette(OrangePalette());
        app.setStyleSheet(OrangeStyleSheet());
    });
}

void PaintRibbonBand(QPainter &painter, const QRect &rect)
{
    painter.fillRect(rect.adjusted(0, 0, 0, -1), QsSkinColors::BandLine);
    painter.fillRect(rect.translated(0, 1), QsSkinColors::BandFill);
}

QIcon QsIcon(const QString &name)
{
    EnsureIcons();
    const QString path = QStringLiteral(":/qsicons/%1.svg").arg(name);
    // A name with no picture gives a null icon, which callers can test with isNull. The name is
    // passed without folder or extension.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

void PaintProgramPicture(QPainter &painter, const QRect &rect)
{
    // The picture lives in the same resource as the icons, so it must be registered before the
    // renderer opens it. If loading fails, nothing is painted.
    EnsureIcons();
    QSvgRenderer renderer(QStringLiteral(":/qsicons/splash.svg"));
    if (renderer.isValid())
        renderer.render(&painter, rect);
}
