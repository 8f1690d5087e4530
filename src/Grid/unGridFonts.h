#pragma once

// The font names of settings, colour rules and report templates ("宋体", "黑体", "Arial"
// ...) mapped onto the installed families, so that a font named in a rule or template is
// drawn with the face that stands in for it and Chinese text never shows as boxes. Applies
// the table of unFontSubstitutes to QFont once per process; later calls do nothing. Needs
// the application object of Qt Gui.
void InstallFontSubstitutes();
