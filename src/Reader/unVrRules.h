#pragma once

// The report reader's rules as plain functions of what the window shows: the zoom text, the
// zoom box and the zoom steps, the page box, the status text, the extension check and the
// file named on the command line.

#include <QString>
#include <QStringList>

inline constexpr double VrMinZoom = 0.25;
inline constexpr double VrMaxZoom = 10.0;
inline constexpr double VrZoomStep = 0.25;

// The zoom times 100 as a whole number with the percent sign: 1.25 gives "125%".
QString VrZoomText(double Zoom);

// A zoom asked for and what comes of it: the zoom to apply (Changed false: none), and the
// message to show first (empty: none).
struct TVrZoomAnswer
{
    bool Changed = false;
    double Zoom = 1;
    QString Message;
};

// Zoom in (+0.25) or out (-0.25) from Zoom, kept within 25 % to 1000 %.
TVrZoomAnswer VrStepZoom(double Zoom, double Delta);
// A choice of the zoom box other than page width and whole page ("150%").
TVrZoomAnswer VrApplyZoomText(const QString &Text);
// Enter in the zoom box: Text as typed, Current the zoom text shown before.
TVrZoomAnswer VrZoomBoxEnter(const QString &Text, const QString &Current);

// Enter in the page box: the page to show (0: the page stays) and the message first.
struct TVrPageAnswer
{
    int Page = 0;
    QString Message;
};
TVrPageAnswer VrPageBoxEnter(const QString &Text, int PageCount);

// "第 3 页/共 12页"; empty without pages.
QString VrStatusText(int PageNo, int PageCount);
// The page number; empty without pages.
QString VrPageBoxText(int PageNo, int PageCount);

// The extension of a path's file name, its dot included (".vpx"); empty without one.
QString VrFileExtension(const QString &Path);
// Only ".vpx", compared exactly, or no extension at all, may be opened.
bool VrExtensionAccepted(const QString &Path);

// The file named on the command line: the arguments after the program's own, joined by
// blanks (a path with blanks that arrives unquoted is one path), trimmed, without the
// quotation marks around it.
QString VrCommandLineFile(const QStringList &Arguments);
