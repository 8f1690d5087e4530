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
    if (!QFileInfo(FileName).isFile()) {
        ErrorText = QStringLiteral("文件“%1”不存在").arg(FileName);
        return false;
    }
    QByteArray bytes;
    if (!ReadSmallFile(FileName, MaxSettingsFileSize, bytes, &ErrorText))
        return false;
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(DecodeXmlDocument(bytes), &message, &line, &column)) {
        ErrorText = QStringLiteral("文件“%1”的XML格式有误：%2\r错误位置: 第%3行, 第%4列")
                        .arg(FileName, message, QString::number(line), QString::number(column));
        return false;
    }
    // What loads must save again: the document is written as the save writes it and read
    // once more. A document the parser takes but cannot give back (a processing instruction
    // whose target ends in a character no name may hold is written back with a blank that
    // the parser then refuses) is refused here as damaged, before any edit is made to it.
    const QString text = DocumentText(document);
    QDomDocument again;
    const bool readsAgain = again.setContent(text, &message, &line, &column);
    if (!readsAgain || DocumentText(again) != text) {
        ErrorText = QStringLiteral("文件“%1”已损坏：其中的内容写出后无法再读出（%2）")
                        .arg(FileName, readsAgain ? QStringLiteral("再读出的内容与读入的不同") : message);
        return false;
    }
    Document = document;
    return true;
}

bool SaveSettingsDocument(const QString &FileName, const QDomDocument &Document, QString &ErrorText)
{
    return SaveSettingsText(FileName, DocumentText(Document), ErrorText);
}

namespace {

// The document the bytes hold, as the readers of the settings files see it; empty when they
// hold none.
QString ReadBack(const QByteArray &Bytes)
{
    QDomDocument document;
    if (!document.setContent(DecodeXmlDocument(Bytes)))
        return {};
    return DocumentText(document);
}

} // namespace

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
    // The bytes are read back before they replace the file. A character GBK lacks becomes a
    // character reference, which holds in texts and attribute values only: one in a name or
    // a CDATA section would change or break the document, which is then written as UTF-8.
    QByteArray bytes = buffer.data();
    QDomDocument wanted;
    const QString expected = wanted.setContent(Text) ? DocumentText(wanted) : QString();
    if (expected.isEmpty() || ReadBack(bytes) != expected) {
        bytes = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + Text.toUtf8();
        if (expected.isEmpty() || ReadBack(bytes) != expected) {
            ErrorText = QStringLiteral("文件“%1”没有保存：要写出的内容无法再读出，原有文件没有改变。").arg(FileName);
            return false;
        }
    }
    QString error;
    if (!SafeWriteFile(FileName, bytes, &error)) {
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
