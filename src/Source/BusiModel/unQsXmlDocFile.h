#pragma once

// The settings-type files (precision rules, colour definitions and the like) are GB2312
// XML documents read and written whole through the document object model.

#include <QDomDocument>
#include <QString>
#include <QStringView>

#include <functional>

// A new document with an empty document element RootName; the GB2312 declaration is
// written when it is saved.
QDomDocument NewSettingsDocument(const QString &RootName);

// No settings file is ever near this size; a larger one is refused unread.
inline constexpr qint64 MaxSettingsFileSize = qint64(8) << 20;

// Reads FileName into Document: GB2312 (read as GBK) or UTF-8, as the file declares.
// False when the file cannot be read or is no well-formed XML; ErrorText then names the
// file and, for damaged XML, the line and column where it breaks. Document is only
// replaced on success.
bool LoadSettingsDocument(const QString &FileName, QDomDocument &Document, QString &ErrorText);

// Writes Document under the GB2312 declaration (any declaration of its own is left out) as
// GBK bytes (a character GBK lacks in a text or attribute value as a numeric character
// reference; one elsewhere, in a name or a CDATA section, has the document written as UTF-8,
// declared so) through the safe writer: the previous file stays whole on failure. The bytes
// are read back first; a document they would not give again is refused. False with
// ErrorText.
bool SaveSettingsDocument(const QString &FileName, const QDomDocument &Document, QString &ErrorText);
// The same for a document written as text by its own writer (without a declaration).
bool SaveSettingsText(const QString &FileName, const QString &Text, QString &ErrorText);

// A whole settings file whose document element is RootName, handed to Read (which may raise
// EQsError). 0 on success; 1 after a failure, shown as an information box: Title, then what
// went wrong (a file that cannot be read, damaged XML with its place, a document that is no
// Kind, a failure of Read). Read runs only on a document of the right kind.
int LoadSettingsFile(const QString &FileName, QStringView RootName, const QString &Title, const QString &Kind,
                     const std::function<void(const QDomElement &)> &Read);
// Save fills a new document element RootName, which is then written safely. 0 on success;
// 1 after a failure, shown as an information box under Title.
int SaveSettingsFile(const QString &FileName, QStringView RootName, const QString &Title,
                     const std::function<void(QDomElement)> &Save);
