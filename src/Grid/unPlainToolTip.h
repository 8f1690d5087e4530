#pragma once

// Tool tips that show a text as it is. Qt takes a tool tip that looks like markup for rich
// text; a text that comes from a file, a project or the user is therefore escaped and
// marked as rich text, which shows each of its characters and keeps its line breaks.

#include <QString>
#include <QTextDocument>

inline QString PlainToolTip(const QString &Text)
{
    if (!Qt::mightBeRichText(Text))
        return Text;
    return QStringLiteral("<p style=\"white-space:pre\">") + Text.toHtmlEscaped() + QStringLiteral("</p>");
}
