#include "unSaxLayer.h"

#include "unGbkCodec.h"
#include "unQsError.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

bool Fail(TSaxError *error, const QString &message, const QXmlStreamReader &reader, bool byHandler)
{
    if (error) {
        error->Message = message;
        error->Line = reader.lineNumber();
        error->Column = reader.columnNumber();
        error->StoppedByHandler = byHandler;
    }
    return false;
}

bool Parse(QXmlStreamReader &reader, ISaxContentHandler &handler, TSaxError *error)
{
    QString pendingText;
    bool inText = false;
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
                if (!flushText() || !handler.StartElement(reader.name().toString(), reader.attributes()))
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

} // namespace

bool SaxParseText(const QString &document, ISaxContentHandler &handler, TSaxError *error)
{
    QXmlStreamReader reader(document);
    return Parse(reader, handler, error);
}

bool SaxParse(const QByteArray &document, ISaxContentHandler &handler, TSaxError *error)
{
    // UTF-8 (declared or by default, with or without a byte-order mark) is parsed from the
    // bytes as they are: a project file of a hundred thousand rows is tens of megabytes,
    // and a decoded copy would double them. Malformed UTF-8 is then refused as such.
    const QByteArray declared = DeclaredXmlEncoding(document);
    if (declared.isEmpty() || declared == "UTF-8" || declared == "UTF8") {
        QXmlStreamReader reader(document);
        return Parse(reader, handler, error);
    }
    return SaxParseText(DecodeXmlDocument(document), handler, error);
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
