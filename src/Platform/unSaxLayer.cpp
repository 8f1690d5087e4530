#include "unSaxLayer.h"

#include "unGbkCodec.h"
#include "unQsError.h"
#include "unXmlTokenizer.h"

#include <QFile>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <optional>

void TSaxAttributes::Assign(const QXmlStreamAttributes &Attributes)
{
    FItems.clear();
    FItems.reserve(size_t(Attributes.size()));
    for (const QXmlStreamAttribute &a : Attributes)
        FItems.push_back({a.name(), a.qualifiedName(), a.namespaceUri(), a.value()});
}

namespace {

bool Fail(TSaxError *error, const QString &message, const QXmlStreamReader &reader, bool byHandler)
{
    if (error) {
        error->Message = message;
        // The stream reader counts its columns from 0; ours, and the messages, from 1.
        error->Line = reader.lineNumber();
        error->Column = reader.columnNumber() + 1;
        error->StoppedByHandler = byHandler;
    }
    return false;
}

bool Parse(QXmlStreamReader &reader, ISaxContentHandler &handler, TSaxError *error)
{
    QString pendingText;
    bool inText = false;
    // The stream reader's attributes of the current tag, and our views of them.
    QXmlStreamAttributes qtAttributes;
    TSaxAttributes attributes;
    auto flushText = [&]() -> bool {
        if (!inText)
            return true;
        inText = false;
        const QString text = pendingText;
        pendingText.clear();
        return handler.Characters(text);
    };
    try {
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!flushText())
                    return Fail(error, QString(), reader, true);
                qtAttributes = reader.attributes();
                attributes.Assign(qtAttributes);
                if (!handler.StartElement(reader.name().toString(), attributes))
                    return Fail(error, QString(), reader, true);
                break;
            case QXmlStreamReader::EndElement:
                if (!flushText() || !handler.EndElement(reader.name().toString()))
                    return Fail(error, QString(), reader, true);
                break;
            case QXmlStreamReader::Characters:
                pendingText += reader.text();
                inText = true;
                break;
            case QXmlStreamReader::EndDocument:
                if (!flushText())
                    return Fail(error, QString(), reader, true);
                break;
            default:
                break;
            }
        }
    } catch (const EAbort &) {
        return Fail(error, QString(), reader, true);
    }
    if (reader.hasError())
        return Fail(error, reader.errorString(), reader, false);
    return true;
}

// The steps in which SaxParseOnce gives back what it has read: the size of a huge page, so
// that the pages go back whole and serve the heap as they are.
constexpr qsizetype kReleaseStep = qsizetype(2) << 20;

// Our tokenizer's answer, or nothing when the document has a document type declaration
// (nothing has reached the handler then, and nothing was given back).
std::optional<bool> Tokenized(const QByteArray &utf8, bool ignoreDeclaredEncoding, ISaxContentHandler &handler,
                              TSaxError *error, qsizetype releaseStep = 0)
{
    switch (XmlTokenizeReleasing(utf8, ignoreDeclaredEncoding, handler, error, releaseStep)) {
    case XmlParsed:
        return true;
    case XmlFailed:
        return false;
    case XmlNeedsDtd:
        break;
    }
    return std::nullopt;
}

} // namespace

// The reading through QXmlStreamReader, kept for documents with a document type
// declaration; the tests reach it as well, to hold our tokenizer to the same events.
bool SaxParseWithStreamReader(const QByteArray &document, ISaxContentHandler &handler, TSaxError *error)
{
    const QByteArray declared = DeclaredXmlEncoding(document);
    if (declared.isEmpty() || declared == "UTF-8" || declared == "UTF8") {
        QXmlStreamReader reader(document);
        return Parse(reader, handler, error);
    }
    QXmlStreamReader reader(DecodeXmlDocument(document));
    return Parse(reader, handler, error);
}

bool SaxParseText(const QString &document, ISaxContentHandler &handler, TSaxError *error)
{
    // The text is read as UTF-8 whatever its declaration names: it is decoded already.
    if (const std::optional<bool> done = Tokenized(document.toUtf8(), true, handler, error))
        return *done;
    QXmlStreamReader reader(document);
    return Parse(reader, handler, error);
}

namespace {

bool Parse(const QByteArray &document, ISaxContentHandler &handler, TSaxError *error, qsizetype releaseStep)
{
    // UTF-8 (declared or by default, with or without a byte-order mark) is parsed from the
    // bytes as they are: a project file of a hundred thousand rows is tens of megabytes,
    // and a decoded copy would double them. Malformed UTF-8 is then refused as such.
    // The Chinese code pages are decoded first. Any other declared encoding is read as
    // UTF-8 as well; bytes that are not UTF-8 are refused, never replaced.
    const QByteArray declared = DeclaredXmlEncoding(document);
    const bool utf8 = declared.isEmpty() || declared == "UTF-8" || declared == "UTF8";
    if (!utf8 && (declared == "GB2312" || declared == "GBK" || declared == "CP936" || declared == "GB18030"))
        return SaxParseText(DecodeXmlDocument(document), handler, error);
    if (const std::optional<bool> done = Tokenized(document, !utf8, handler, error, releaseStep))
        return *done;
    return SaxParseWithStreamReader(document, handler, error);
}

} // namespace

bool SaxParse(const QByteArray &document, ISaxContentHandler &handler, TSaxError *error)
{
    return Parse(document, handler, error, 0);
}

bool SaxParseOnce(QByteArray &&document, ISaxContentHandler &handler, TSaxError *error)
{
    const QByteArray taken = std::move(document);
    return Parse(taken, handler, error, kReleaseStep);
}

bool SaxParseFile(const QString &path, ISaxContentHandler &handler, TSaxError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            error->Message = QStringLiteral("无法打开文件：%1").arg(path);
            error->Line = error->Column = 0;
            error->StoppedByHandler = false;
        }
        return false;
    }
    return SaxParse(file.readAll(), handler, error);
}
