#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The font names that settings, colour rules and report templates use (the Chinese system
// faces and the common Latin ones), each with the installed families that stand in for it,
// best first. scripts/setup installs the first families: WenQuanYi Micro Hei for the sans
// faces, AR PL UMing for the serif (Song) faces, Liberation for Arial, Times New Roman and
// Courier New; the Simplified Chinese faces of a default desktop (Noto Sans and Serif CJK
// SC) and of older packages follow. Every Latin face ends with the CJK families, so Chinese
// text never falls back to boxes or to another language's forms.
//
// The table is Core-only; a program that draws applies it once at start-up with
// QFont::insertSubstitutions (InstallFontSubstitutes of unInstallFontSubstitutes.h).
struct TFontSubstitute
{
    QString Name;
    QStringList Families;
};

const QList<TFontSubstitute> &FontSubstitutes();
