#pragma once

#include <QByteArray>
#include <QString>

// The dictionary stream made from its readable source: a line "[category]" opens a
// category, a line "full name<TAB>field<TAB>type" adds a variable to it; blank lines and
// lines starting with "#" are ignored. Texts are written as UTF-8 string values.
// False with the line and the reason for a source it cannot read.
bool MakePrintDict(const QString &Source, QByteArray &Dict, QString &Error);
