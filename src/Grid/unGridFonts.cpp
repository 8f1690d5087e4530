/*
 * Registers substitute families with QFont, using a static local's initialiser to run just once.
 */
#include "unGridFonts.h"

#include "unFontSubstitutes.h"

#include <QFont>

void InstallFontSubstitutes()
{
    static const bool installed = [] {
        for (const TFontSubstitute &entry : FontSubstitutes())
            QFont::insertSubstitutions(entry.Name, entry.Families);
        return true;
    }();
    Q_UNUSED(installed);
}
