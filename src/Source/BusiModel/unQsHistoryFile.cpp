#include "unQsHistoryFile.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One element of the upper levels of the file, by where its tags lie in the text.
struct TElementSpan
{
    QString Name;
    int Parent = -1;
    int Depth = 0;
    qsizetype StartBegin = 0;   // "<" of the start tag
    qsizetype StartEnd = 0;     // after its ">"
    qsizetype EndBegin = -1;    // "<" of the end tag (StartEnd for an empty-element tag)
    bool SelfClosing = false;
};

struct TParsedHistory
{
    QString Text;
    std::vector<TElementSpan> Elements;   // the root first
};

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString NewHistoryText()
{
    using namespace QsHistoryXml;
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n <%2/>\n <%3>\n  <%4/>\n  <%5/>\n </%3>\n"
                          " <%6>\n  <%5/>\n </%6>\n</%1>\n")
        .arg(Root, RecentProjects, Preview, PrintList, ExportPath, ExportExcel);
}

// Reads the elements down to MaxDepth with the places of their tags. False for a document
// that is not well-formed or has no root.
bool ParseHistory(const QString &text, int maxDepth, TParsedHistory &parsed, QString *error)
{
    parsed.Text = text;
    parsed.Elements.clear();
    QXmlStreamReader reader(text);
    std::vector<int> open;   // indices of the open elements that are recorded, -1 for deeper ones
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The reader stands right after the ">" of a tag it has read. A tag holds no "<" of
        // its own (not even in an attribute value), so the last "<" before is where it starts.
        const qsizetype tokenEnd = reader.characterOffset();
        const qsizetype tokenBegin = tokenEnd > 0 ? text.lastIndexOf(u'<', tokenEnd - 1) : 0;
        if (token == QXmlStreamReader::StartElement) {
            const int depth = int(open.size());
            if (depth <= maxDepth) {
                TElementSpan span;
                span.Name = reader.name().toString();
                span.Depth = depth;
                span.Parent = open.empty() ? -1 : open.back();
                span.StartBegin = tokenBegin;
                span.StartEnd = tokenEnd;
                span.SelfClosing = QStringView(text).sliced(tokenBegin, tokenEnd - tokenBegin).endsWith(u"/>");
                parsed.Elements.push_back(span);
                open.push_back(int(parsed.Elements.size()) - 1);
            } else {
                open.push_back(-1);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.empty()) {
                if (open.back() >= 0) {
                    TElementSpan &span = parsed.Elements[open.back()];
                    span.EndBegin = span.SelfClosing ? span.StartEnd : tokenBegin;
                }
                open.pop_back();
            }
        }
    }
    if (reader.hasError() || parsed.Elements.empty()) {
        if (error)
            *error = reader.hasError() ? QStringLiteral("第%1行：%2").arg(reader.lineNumber()).arg(reader.errorString())
                                       : QStringLiteral("没有根元素");
        return false;
    }
    return true;
}

// The element at Path below the root, or -1; Found tells how many levels of the path exist
// (the deepest existing one is then Deepest).
int FindSection(const TParsedHistory &parsed, const QStringList &path, int &deepest, int &found)
{
    deepest = 0;
    found = 0;
    for (const QString &name : path) {
        int next = -1;
        for (int i = 0; i < int(parsed.Elements.size()); ++i) {
            if (parsed.Elements[i].Parent == deepest && parsed.Elements[i].Name == name) {
                next = i;
                break;
            }
        }
        if (next < 0)
            return -1;
        deepest = next;
        ++found;
    }
    return deepest;
}

// The blanks that stand before the element on its line; false when other text stands there
// too (the file is not laid out one element a line, and new text is written without breaks).
bool IndentOf(const QString &text, qsizetype at, QString &indent)
{
    qsizetype lineStart = at;
    while (lineStart > 0 && text.at(lineStart - 1) != u'\n')
        --lineStart;
    indent = text.mid(lineStart, at - lineStart);
    for (QChar ch : indent)
        if (ch != u' ' && ch != u'\t')
            return false;
    // The first element of a file is laid out when the file has lines at all.
    return lineStart > 0 || text.contains(u'\n');
}

QString ChildElements(const QString &childName, const QStringList &values, const QString *indent)
{
    QString body;
    for (const QString &value : values) {
        if (indent)
            body += u'\n' + *indent + u' ';
        body += u'<' + childName + u'>' + XmlEscapeText(value) + QStringLiteral("</") + childName + u'>';
    }
    if (indent && !values.isEmpty())
        body += u'\n' + *indent;
    return body;
}

// The missing levels Path[From..] as new elements, the innermost holding Body.
QString NewSections(const QStringList &path, int from, const QString &childName, const QStringList &values,
                    const QString *indent)
{
    const QString &name = path.at(from);
    QString inner;
    if (from + 1 < path.size()) {
        const QString deeper = indent ? *indent + u' ' : QString();
        inner = (indent ? u'\n' + deeper : QString()) +
                NewSections(path, from + 1, childName, values, indent ? &deeper : nullptr) +
                (indent ? u'\n' + *indent : QString());
    } else {
        inner = ChildElements(childName, values, indent);
    }
    if (inner.isEmpty())
        return u'<' + name + QStringLiteral("/>");
    return u'<' + name + u'>' + inner + QStringLiteral("</") + name + u'>';
}

// The start tag of an empty-element tag, opened: "<A x='1'/>" becomes "<A x='1'>".
QString OpenedStartTag(const QString &text, const TElementSpan &span)
{
    QString tag = text.mid(span.StartBegin, span.StartEnd - span.StartBegin);
    tag.chop(2);
    while (tag.endsWith(u' ') || tag.endsWith(u'\t') || tag.endsWith(u'\n') || tag.endsWith(u'\r'))
        tag.chop(1);
    return tag + u'>';
}

// Everything a reader of the file sees, token by token (names, attributes, texts,
// comments, processing instructions, the document type): two texts that give the same are
// the same document. Empty for a text that is no well-formed document.
QStringList DocumentTokens(const QString &Text)
{
    QXmlStreamReader reader(Text);
    QStringList tokens;
    bool afterText = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        QString piece = QString::number(int(token));
        switch (token) {
        case QXmlStreamReader::StartElement:
            piece += u' ' + reader.qualifiedName().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                piece += u' ' + attribute.qualifiedName().toString() + u'=' + attribute.value().toString();
            break;
        case QXmlStreamReader::EndElement:
            piece += u' ' + reader.qualifiedName().toString();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            piece += u' ' + reader.processingInstructionTarget().toString() + u' ' +
                     reader.processingInstructionData().toString();
            break;
        case QXmlStreamReader::StartDocument:
            break; // the declaration is the program's own
        default:
            piece += u' ' + reader.text().toString();
        }
        // Adjacent texts are one text, however the reader cuts them.
        const bool text = token == QXmlStreamReader::Characters;
        if (text && afterText)
            tokens.back() += reader.text();
        else
            tokens.append(piece);
        afterText = text;
    }
    if (reader.hasError())
        return {};
    return tokens;
}

// The text with the program's own declaration naming Encoding in place of the one it has
// (never a damaged declaration copied on); a text without one stays so when it is UTF-8.
QString WithDeclaration(const QString &Text, const QByteArray &Encoding)
{
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml\\s[\\s\\S]*?\\?>"));
    const QString own = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QString::fromLatin1(Encoding));
    const QRegularExpressionMatch match = declaration.match(Text);
    if (match.hasMatch())
        return own + Text.mid(match.capturedEnd());
    return Encoding == "UTF-8" ? Text : own + u'\n' + Text;
}

// The bytes of the text in the encoding the file was read in, under the program's own
// declaration, when they read back as the same document; otherwise (an encoding not known
// here, a character the code page lacks where no character reference holds, in a name, a
// comment, a processing instruction or a CDATA section, a byte-order mark the declared
// encoding hides) the whole file in UTF-8, declared so. Empty when neither reads back.
QByteArray EncodeLike(const QByteArray &original, const QString &text)
{
    const QStringList wanted = DocumentTokens(text);
    if (wanted.isEmpty())
        return {};
    const QByteArray bom = original.startsWith(kUtf8Bom) ? kUtf8Bom : QByteArray();
    QByteArray declared = DeclaredXmlEncoding(original);
    if (declared.isEmpty() || declared == "UTF8")
        declared = "UTF-8";
    for (const QByteArray &encoding : {declared, QByteArray("UTF-8")}) {
        const QString own = WithDeclaration(text, encoding);
        QByteArray bytes;
        if (!EncodeXmlDocument(own, encoding, bytes))
            continue;
        bytes.prepend(bom);
        if (DocumentTokens(DecodeXmlDocument(bytes)) == wanted)
            return bytes;
    }
    return {};
}

// Running programs share the file: each section is read, changed and written while this
// lock beside the file is held, so that no program writes back a file that lacks what
// another one has just written.
class THistoryLock
{
public:
    explicit THistoryLock(const QString &fileName) : FFileName(fileName), FLock(fileName + QStringLiteral(".lock")) {}
    bool Lock(QString *error)
    {
        if (FLock.tryLock(LockWaitMs))
            return true;
        if (!error)
            return false;
        if (FLock.error() == QLockFile::LockFailedError) {
            *error = QStringLiteral("历史文件正由其他程序使用：%1").arg(FLock.fileName());
            return false;
        }
        // The lock file could not be made: the folder's rights or a full disk, said as
        // every writer says it.
        const QString cause = WriteFailureMessage(WriteFailureOf(WhyNoFileBeside()), FFileName);
        *error = cause.isEmpty() ? QStringLiteral("无法建立历史文件的锁：%1").arg(FLock.fileName()) : cause;
        return false;
    }

private:
    // What keeps a file from being made and written beside the history file: a file of the
    // writer's naming is tried (a kill before it goes leaves what the start's
    // cleanup removes); 0 when that works.
    int WhyNoFileBeside() const
    {
        const QByteArray probe =
            QFile::encodeName(WriterTemporaryPath(FFileName, 0));
        errno = 0;
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        // As much as the lock file holds.
        const QByteArray bytes(256, ' ');
        int cause = 0;
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            cause = errno ? errno : ENOSPC;
        ::close(fd);
        ::unlink(probe.constData());
        return cause;
    }

    QString FFileName;
    static constexpr int LockWaitMs = 10000;
    QLockFile FLock;
};

bool ReadFileBytes(const QString &fileName, QByteArray &bytes, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bytes = file.readAll();
    return true;
}

} // namespace

QString HistoryFilePath()
{
    return SystemDataFilePath(QsHistoryXml::FileName);
}

bool ReadHistorySection(const QString &FileName, const QStringList &SectionPath, QStringList &Values, QString *Error)
{
    Values.clear();
    if (!QFileInfo::exists(FileName))
        return true;
    QByteArray bytes;
    if (!ReadFileBytes(FileName, bytes, Error))
        return false;
    if (bytes.trimmed().isEmpty())
        return true;
    QXmlStreamReader reader(DecodeXmlDocument(bytes));
    QStringList open;   // the names of the open elements, the root first
    QStringList values;
    bool done = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            open.append(reader.name().toString());
            if (!done && open.size() == SectionPath.size() + 1 && open.mid(1) == SectionPath) {
                // The first section of that path is the one; its children are the values.
                while (reader.readNextStartElement())
                    values.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
                open.removeLast();
                done = true;
            }
        } else if (token == QXmlStreamReader::EndElement && !open.isEmpty()) {
            open.removeLast();
        }
    }
    if (reader.hasError()) {
        if (Error)
            *Error = QStringLiteral("第%1行：%2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    Values = values;
    return true;
}

bool WriteHistorySection(const QString &FileName, const QStringList &SectionPath, const QString &ChildName,
                         const QStringList &Values, QString *Error)
{
    if (SectionPath.isEmpty())
        return false;
    THistoryLock lock(FileName);
    if (!lock.Lock(Error))
        return false;
    QByteArray original;
    QString text;
    if (QFileInfo::exists(FileName)) {
        if (!ReadFileBytes(FileName, original, Error))
            return false;
        text = original.trimmed().isEmpty() ? NewHistoryText() : DecodeXmlDocument(original);
    } else {
        text = NewHistoryText();
    }

    TParsedHistory parsed;
    if (!ParseHistory(text, int(SectionPath.size()), parsed, Error))
        return false;
    int deepest = 0;
    int found = 0;
    const int section = FindSection(parsed, SectionPath, deepest, found);
    const TElementSpan &host = parsed.Elements[deepest];
    QString indent;
    const bool laidOut = IndentOf(text, host.StartBegin, indent);
    const QString *indentPtr = laidOut ? &indent : nullptr;

    QString result;
    if (section >= 0) {
        const QString body = ChildElements(ChildName, Values, indentPtr);
        if (host.SelfClosing) {
            if (body.isEmpty())
                result = text;   // an empty section stays as it is
            else
                result = text.left(host.StartBegin) + OpenedStartTag(text, host) + body + QStringLiteral("</") +
                         host.Name + u'>' + text.mid(host.StartEnd);
        } else {
            result = text.left(host.StartEnd) + body + text.mid(host.EndBegin);
        }
    } else {
        // The missing levels go in as the last children of the deepest level there is.
        const QString childIndent = indent + u' ';
        const QString added = NewSections(SectionPath, found, ChildName, Values, laidOut ? &childIndent : nullptr);
        if (host.SelfClosing) {
            const QString inner = laidOut ? u'\n' + childIndent + added + u'\n' + indent : added;
            result = text.left(host.StartBegin) + OpenedStartTag(text, host) + inner + QStringLiteral("</") + host.Name +
                     u'>' + text.mid(host.StartEnd);
        } else {
            // Before the end tag: on a line of its own when the end tag stands on its own line.
            QString before;
            const bool endOnOwnLine = laidOut && IndentOf(text, host.EndBegin, before);
            const QString inserted = endOnOwnLine ? u' ' + added + u'\n' + before : added;
            result = text.left(host.EndBegin) + inserted + text.mid(host.EndBegin);
        }
    }
    if (result == text && !original.isEmpty())
        return true;

    // The bytes are read back before they replace the file: every section reads as written.
    const QByteArray bytes = EncodeLike(original.isEmpty() ? text.toUtf8() : original, result);
    if (bytes.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("历史文件没有保存：要写出的内容无法再读出，原有文件没有改变。");
        return false;
    }
    QString error;
    if (!SafeWriteFile(FileName, bytes, &error)) {
        if (Error)
            *Error = error;
        return false;
    }
    return true;
}
