#pragma once

// The settings-type files (precision rules, colour definitions and the like) are GB2312
// XML documents read and written whole through the document object model.

#include <QDomDocument>
#include <QString>

// A new document with an empty document element RootName; the GB2312 declaration is
// written when it is saved.
QDomDocument NewSettingsDocument(const QString &RootName);

// Reads FileName into Document: GB2312 (read as GBK) or UTF-8, as the file declares.
// False when the file cannot be read or is no well-formed XML; ErrorText then names the
// file and, for damaged XML, the line and column where it breaks. Document is only
// replaced on success.
bool LoadSettingsDocument(const QString &FileName, QDomDocument &Document, QString &ErrorText);

// Writes Document under the GB2312 declaration (any declaration of its own is left out) as
// GBK bytes (a character GBK lacks as a numeric character reference)
// through the safe writer: the previous file stays whole on failure. False with ErrorText.
bool SaveSettingsDocument(const QString &FileName, const QDomDocument &Document, QString &ErrorText);
