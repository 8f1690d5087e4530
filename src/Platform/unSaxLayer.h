#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>
#include <vector>

class QXmlStreamAttributes;

// A small SAX layer: start and end of element and character events, with the text of a node
// gathered into one event, handed to a content handler. The events are those of
// QXmlStreamReader with namespace processing (local names; attributes with their namespaces
// resolved and the namespace declarations left out, handed as views). Our own tokenizer
// (unXmlTokenizer) produces them from the bytes, and a document with a document type
// declaration is read by QXmlStreamReader itself. A handler stops the parse by answering
// false (or by raising EAbort); the parse then reports the failure to its caller.

// One attribute of a start tag: views of the reader's own buffers (names from its table of
// names, the value decoded with its references resolved), valid during the StartElement call
// that hands it over. A reader that keeps a value beyond the call copies it (toString).
struct TSaxAttribute
{
    QStringView Name;          // the local name
    QStringView QualifiedName; // as written, with its prefix
    QStringView NamespaceUri;  // empty for an attribute without a prefix
    QStringView Value;

    QStringView name() const { return Name; }
    QStringView qualifiedName() const { return QualifiedName; }
    QStringView namespaceUri() const { return NamespaceUri; }
    QStringView value() const { return Value; }
};

// Two names or values alike unit for unit. The names of a tag are a few units long: up to
// eight units are compared as two words from either end (they overlap for fewer), within the
// texts and without a call.
inline bool SameUnits(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    const size_t bytes = size_t(A.size()) * sizeof(QChar);
    const char *a = reinterpret_cast<const char *>(A.data());
    const char *b = reinterpret_cast<const char *>(B.data());
    const auto same = [&](auto word) {
        constexpr size_t n = sizeof(word);
        decltype(word) a0, a1, b0, b1;
        std::memcpy(&a0, a, n);
        std::memcpy(&a1, a + bytes - n, n);
        std::memcpy(&b0, b, n);
        std::memcpy(&b1, b + bytes - n, n);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    };
    if (bytes > 16)
        return a == b || std::memcmp(a, b, bytes) == 0;
    if (bytes >= 8)
        return same(quint64());
    if (bytes >= 4)
        return same(quint32());
    if (bytes == 2)
        return same(quint16());
    return true;
}

// The attributes of one start tag, in the order they stand in it. The reader keeps one list
// and refills it for every tag; the list holds views only, so it is valid no longer than
// what it views (the call, for the list of an event).
class TSaxAttributes
{
public:
    using const_iterator = std::vector<TSaxAttribute>::const_iterator;

    TSaxAttributes() = default;
    // Views of Qt's attributes, valid while those are: a document read by QXmlStreamReader,
    // a list made up by hand.
    explicit TSaxAttributes(const QXmlStreamAttributes &Attributes) { Assign(Attributes); }
    explicit TSaxAttributes(const QXmlStreamAttributes &&) = delete;
    void Assign(const QXmlStreamAttributes &Attributes);
    void Assign(const QXmlStreamAttributes &&) = delete;

    qsizetype size() const { return qsizetype(FItems.size()); }
    bool isEmpty() const { return FItems.empty(); }
    const TSaxAttribute &at(qsizetype I) const { return FItems[size_t(I)]; }
    const TSaxAttribute &operator[](qsizetype I) const { return FItems[size_t(I)]; }
    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

    // The first attribute of that qualified name (for one without a prefix, its name), or
    // null. A tag that is well-formed holds each name once.
    const TSaxAttribute *Find(QStringView QualifiedName) const
    {
        for (const TSaxAttribute &a : FItems) {
            if (SameUnits(a.QualifiedName, QualifiedName))
                return &a;
        }
        return nullptr;
    }
    const TSaxAttribute *Find(QStringView NamespaceUri, QStringView Name) const
    {
        for (const TSaxAttribute &a : FItems) {
            if (SameUnits(a.Name, Name) && SameUnits(a.NamespaceUri, NamespaceUri))
                return &a;
        }
        return nullptr;
    }
    // The value of that attribute; an empty view when the tag has none.
    QStringView value(QStringView QualifiedName) const
    {
        const TSaxAttribute *a = Find(QualifiedName);
        return a ? a->Value : QStringView();
    }
    QStringView value(QStringView NamespaceUri, QStringView Name) const
    {
        const TSaxAttribute *a = Find(NamespaceUri, Name);
        return a ? a->Value : QStringView();
    }
    bool hasAttribute(QStringView QualifiedName) const { return Find(QualifiedName) != nullptr; }
    bool hasAttribute(QStringView NamespaceUri, QStringView Name) const { return Find(NamespaceUri, Name) != nullptr; }

    // Filling (the readers of the layer): the capacity stays from tag to tag.
    void clear() { FItems.clear(); }
    void append(const TSaxAttribute &Attribute) { FItems.push_back(Attribute); }
    TSaxAttribute &back() { return FItems.back(); }
    TSaxAttribute &operator[](qsizetype I) { return FItems[size_t(I)]; }

private:
    std::vector<TSaxAttribute> FItems;
};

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
    // The attributes are valid during the call only.
    virtual bool StartElement(const QString &localName, const TSaxAttributes &attributes) = 0;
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
// SaxParse of a document that is read once and dropped (a project's text, tens of megabytes):
// the bytes the reader has passed go back to the system as it reads, so that their pages
// serve what the handler builds. The document is taken over and freed; the events and the
// errors are those of SaxParse.
bool SaxParseOnce(QByteArray &&document, ISaxContentHandler &handler, TSaxError *error = nullptr);
bool SaxParseText(const QString &document, ISaxContentHandler &handler, TSaxError *error = nullptr);
bool SaxParseFile(const QString &path, ISaxContentHandler &handler, TSaxError *error = nullptr);
