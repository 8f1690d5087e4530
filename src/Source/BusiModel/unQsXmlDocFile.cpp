#include "unQsXmlDocFile.h"

#include "unGbkCodec.h"
#include "unQsError.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

// Qt's encoders know no "GB2312": the declaration is written here, and the document's own
// is left out of the text.
const QString SDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n");

bool IsXmlDeclaration(const QDomNode &Node)
{
    return Node.isProcessingInstruction() && Node.nodeName().compare(u"xml", Qt::CaseInsensitive) == 0;
}

QString DocumentText(const QDomDocument &Document)
{
    if (!IsXmlDeclaration(Document.firstChild()))
        return SDeclaration + Document.toString(1);
    QDomDocument undeclared;
    for (QDomNode node = Document.firstChild().nextSibling(); !node.isNull(); node = node.nextSibling())
        undeclared.appendChild(undeclared.importNode(node, true));
    return SDeclaration + undeclared.toString(1);
}

} // namespace

QDomDocument NewSettingsDocument(const QString &RootName)
{
    QDomDocument document;
    document.appendChild(document.createElement(RootName));
    return document;
}

bool LoadSettingsDocument(const QString &FileName, QDomDocument &Document, QString &ErrorText)
{
    QFile file(FileName);
    if (!QFileInfo(FileName).isFile()) {
        ErrorText = QStringLiteral("文件“%1”不存在").arg(FileName);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ErrorText = QStringLiteral("无法打开文件“%1”").arg(FileName);
        return false;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(DecodeXmlDocument(file.readAll()), &message, &line, &column)) {
        ErrorText = QStringLiteral("文件“%1”的XML格式有误：%2\r错误位置: 第%3行, 第%4列")
                        .arg(FileName, message)
                        .arg(line)
                        .arg(column);
        return false;
    }
    Document = document;
    return true;
}

bool SaveSettingsDocument(const QString &FileName, const QDomDocument &Document, QString &ErrorText)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        WriteXmlText(&buffer, DocumentText(Document), 0);
    } catch (const EQsError &e) {
        ErrorText = e.Message();
        return false;
    }
    QString error;
    if (!SafeWriteFile(FileName, buffer.data(), &error)) {
        ErrorText = error;
        return false;
    }
    return true;
}
