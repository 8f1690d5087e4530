#pragma once

// The font names of settings, colour rules and report templates ("宋体", "黑体", "Arial"
// ...) mapped onto the installed families (the table of unFontSubstitutes), so that a font
// named in a setting, rule or template is drawn with the face that stands in for it and
// Chinese text never shows as boxes. Applied to QFont once per process; later calls do
// nothing. Needs the application object of Qt Gui.
//
// Inline, for the libraries that link Qt Gui (this folder's library is Qt Core only).

#include "unFontSubstitutes.h"

#include <QFont>

inline void InstallFontSubstitutes()
{
    static const bool installed = [] {
        for (const TFontSubstitute &entry : FontSubstitutes())
            QFont::insertSubstitutions(entry.Name, entry.Families);
        return true;
    }();
    Q_UNUSED(installed);
}
