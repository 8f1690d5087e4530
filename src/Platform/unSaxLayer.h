#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

// A small SAX layer: start and end of element and character events, with the text of a node
// gathered into one event, handed to a content handler. The events are those of
// QXmlStreamReader with namespace processing (local names; attributes as it builds them);
// our own tokenizer (unXmlTokenizer) produces them from the bytes, and a document with a
// document type declaration is read by QXmlStreamReader itself. A handler stops the parse
// by answering false (or by raising EAbort); the parse then reports the failure to its
// caller.

struct TSaxError
{
    QString Message;
    // Where the reader stood, both counted from 1; 0 when the file could not be read at all.
    qint64 Line = 0;
    qint64 Column = 0;
    bool StoppedByHandler = false;
};

class ISaxContentHandler
{
public:
    virtual ~ISaxContentHandler() = default;
    virtual bool StartElement(const QString &localName, const QXmlStreamAttributes &attributes) = 0;
    virtual bool EndElement(const QString &localName) = 0;
    // Text between tags, once per run of text; white space between elements included.
    virtual bool Characters(const QString &text) = 0;
    // Recoverable problems reported by the parser; the parse goes on.
    virtual void Warning(const TSaxError &) {}
    virtual void Error(const TSaxError &) {}
};

// Parses a whole document. Bytes are read as UTF-8 unless the document declares GB2312, GBK
// or GB18030 (decoded first). Returns true when the document was read to its end; a
// document that is not well-formed fails with a Chinese message and its line and column.
bool SaxParse(const QByteArray &document, ISaxContentHandler &handler, TSaxError *error = nullptr);
bool SaxParseText(const QString &document, ISaxContentHandler &handler, TSaxError *error = nullptr);
bool SaxParseFile(const QString &path, ISaxContentHandler &handler, TSaxError *error = nullptr);
