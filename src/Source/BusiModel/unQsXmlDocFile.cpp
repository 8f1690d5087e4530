#include "unQsXmlDocFile.h"

#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"
#include "unTextUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

// Qt's encoders know no "GB2312": the declaration is written here, and the document's own
// is left out of the text.
const QString SDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n");

bool IsXmlDeclaration(const QDomNode &Node)
{
    return Node.isProcessingInstruction() && SameText(Node.nodeName(), u"xml");
}

QString DocumentText(const QDomDocument &Document)
{
    if (!IsXmlDeclaration(Document.firstChild()))
        return Document.toString(1);
    QDomDocument undeclared;
    for (QDomNode node = Document.firstChild().nextSibling(); !node.isNull(); node = node.nextSibling())
        undeclared.appendChild(undeclared.importNode(node, true));
    return undeclared.toString(1);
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
    return SaveSettingsText(FileName, DocumentText(Document), ErrorText);
}

bool SaveSettingsText(const QString &FileName, const QString &Text, QString &ErrorText)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        WriteXmlText(&buffer, SDeclaration + Text, 0);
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

namespace {

void ReportFileError(const QString &Title, const QString &Detail)
{
    ShowInformation(Title + QLatin1Char('\r') + Detail);
}

} // namespace

int LoadSettingsFile(const QString &FileName, QStringView RootName, const QString &Title, const QString &Kind,
                     const std::function<void(const QDomElement &)> &Read)
{
    QDomDocument document;
    QString error;
    if (!LoadSettingsDocument(FileName, document, error)) {
        ReportFileError(Title, error);
        return 1;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != RootName) {
        ReportFileError(Title, QStringLiteral("文件“%1”不是%2：文档元素应为“%3”").arg(FileName, Kind, RootName));
        return 1;
    }
    try {
        Read(root);
    } catch (const EQsError &e) {
        ReportFileError(Title, QStringLiteral("文件“%1”：%2").arg(FileName, e.Message()));
        return 1;
    } catch (const std::exception &e) {
        ReportFileError(Title, QStringLiteral("文件“%1”：%2").arg(FileName, QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}

int SaveSettingsFile(const QString &FileName, QStringView RootName, const QString &Title,
                     const std::function<void(QDomElement)> &Save)
{
    QString error;
    try {
        QDomDocument document = NewSettingsDocument(RootName.toString());
        Save(document.documentElement());
        if (SaveSettingsDocument(FileName, document, error))
            return 0;
    } catch (const EQsError &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    ReportFileError(Title, error);
    return 1;
}
