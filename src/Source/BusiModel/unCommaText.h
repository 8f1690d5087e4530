#pragma once

#include <QString>
#include <QStringList>

// The comma text of a list of texts, the form in which stored attributes hold a whole list
// (characteristic names and options, default statistics notes, name-value lists, settings
// records).
//
// Writing joins the texts with commas; a text holding a comma, a double quote or any
// character at or below the blank is enclosed in double quotes with each double quote
// inside doubled. A list of one empty text is written as "" so that it reads back as such.
QString ListToCommaText(const QStringList &List);

// Reading: blanks (codes 0 to 32) before a text are skipped; an unquoted text ends at a
// comma or at such a blank, so blanks separate texts as commas do; a quoted text ends at
// its closing double quote (a doubled one gives one, a missing one takes the rest); two
// commas in a row give an empty text between them, and a comma at the very end an empty
// text after it.
QStringList CommaTextToList(const QString &Text);
