#pragma once

// The content handler through which every document the business model writes as text is
// read back (the project payload, the sheet templates). It keeps a stack of objects and a
// stack of element names and hands each event to the object on top through
// IQsSaxReadable; the objects build themselves (see IQsSaxReadable in unQsBaseItem.h).

#include "unObject.h"
#include "unQsStringStack.h"
#include "unSaxLayer.h"

#include <QByteArray>
#include <QString>

#include <vector>

class IQsSaxReadable;

class TQsSAXHandler : public ISaxContentHandler
{
public:
    // Root receives the document's first element; it is never freed here.
    explicit TQsSAXHandler(TObject *Root);
    // Frees the stacks, never the objects on them.
    ~TQsSAXHandler() override;
    TQsSAXHandler(const TQsSAXHandler &) = delete;
    TQsSAXHandler &operator=(const TQsSAXHandler &) = delete;

    // An object that does not know a tag (answer saUnknownTag) costs a warning and the
    // parse goes on; any other answer but saOk, and any failure an object raises, stops it.
    bool StartElement(const QString &localName, const TSaxAttributes &attributes) override;
    bool EndElement(const QString &localName) override;
    // Tabs and line feeds are removed; the text is otherwise the parser's, decoded once.
    bool Characters(const QString &text) override;
    void Warning(const TSaxError &error) override;
    void Error(const TSaxError &error) override;

    const TQsStringStack &Tags() const { return FTags; }
    int ObjectCount() const { return int(FObjects.size()); }
    TObject *TopObject() const { return FObjects.empty() ? nullptr : FObjects.back(); }
    // The message of the failure that stopped the parse; empty when an object stopped it
    // by its answer or by EAbort.
    const QString &FailureMessage() const { return FFailure; }

private:
    template <class Step>
    bool Guarded(Step &&step);

    TObject *FRoot;
    std::vector<TObject *> FObjects;
    // Each stacked object as the reader it is (null when it reads nothing), cast once when
    // it is pushed: a large project sends millions of events to a few objects.
    std::vector<IQsSaxReadable *> FReadables;
    TQsStringStack FTags;
    QString FFailure;
};

// ---- Reading a whole document into a root object ----------------------------------------

enum TQsSaxLoadCode : int {
    slOk = 0,
    slXmlError = -1,   // the document is not well-formed XML
    slStopped = -2,    // an object stopped the reading or failed while reading
    slFileError = -3,  // the file cannot be read
};

struct TQsSaxLoadResult
{
    int Code = slOk;
    // The reason, then a carriage return and "错误位置: 第L行, 第C列".
    QString ErrorText;
    qint64 Line = 0;
    qint64 Column = 0;
    bool Ok() const { return Code == slOk; }
};

// Parses through a TQsSAXHandler rooted at Root. The objects read before a failure stay
// with the objects that own them.
TQsSaxLoadResult SaxLoadDocument(const QByteArray &Document, TObject *Root);
// The same for a document read once and dropped: it is taken over, and the bytes read go back
// to the system as the objects are made (SaxParseOnce).
TQsSaxLoadResult SaxLoadDocumentOnce(QByteArray &&Document, TObject *Root);
TQsSaxLoadResult SaxLoadFile(const QString &FileName, TObject *Root);

// ---- Attributes of a start tag ----------------------------------------------------------

// The attribute Name (empty namespace); false when the tag has none.
bool SaxFindAttr(const TSaxAttributes &Attributes, QStringView Name, QString &Value);
// The same, as a view of the attribute's text, valid while Attributes are: for a value that
// is converted at once (a number, a flag), with no copy of the text.
bool SaxFindAttrView(const TSaxAttributes &Attributes, QStringView Name, QStringView &Value);
// The attribute Name; a missing one raises EQsError, which ends the load.
QString SaxAttrText(const TSaxAttributes &Attributes, QStringView Name);
