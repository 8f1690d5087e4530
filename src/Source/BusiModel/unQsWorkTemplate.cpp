#include "unQsWorkTemplate.h"

#include "gloQsConst.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsWorkColList.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <memory>


namespace {

QString EnsureFolder(const QString &Folder)
{
    QDir().mkpath(Folder);
    return Folder;
}

} // namespace

TQsWorkTemplate::TQsWorkTemplate() = default;

TQsWorkTemplate::~TQsWorkTemplate()
{
    delete FColumns;
}

TQsWorkColList *TQsWorkTemplate::TakeColList()
{
    TQsWorkColList *list = FColumns;
    FColumns = nullptr;
    return list;
}

QString TQsWorkTemplate::GetTemplateExt()
{
    return SheetTemplateExt.toString();
}

QString TQsWorkTemplate::GetTemplateFolder()
{
    return EnsureFolder(ProgramFolder + SheetTemplateFolder.toString());
}

QString TQsWorkTemplate::GetUserTemplateFolder()
{
    return EnsureFolder(ProgramFolder + SheetTemplateFolder.toString() + UserTemplateFolder.toString());
}

bool TQsWorkTemplate::IsValidTemplateName(const QString &Name)
{
    return IsSafePathName(Name) && IsValidFileName(Name) && !Name.trimmed().isEmpty();
}

QString TQsWorkTemplate::TemplateFilePath(const QString &Folder, const QString &Name)
{
    if (!IsValidTemplateName(Name))
        throw EQsError(QStringLiteral("表格模板名称“%1”无效：名称不能为空，也不能包含 / \\ : * ? \" < > | 、“..”或控制字符。")
                           .arg(Name));
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + Name + GetTemplateExt();
}

int TQsWorkTemplate::LoadFromBytes(const QByteArray &Document)
{
    FSawTemplate = false;
    const TQsSaxLoadResult result = SaxLoadDocument(Document, this);
    if (!result.Ok())
        throw EQsError(QStringLiteral("读取表格模板出错：") + result.ErrorText);
    // A well-formed file of another kind names no template and attaches no columns.
    if (!FSawTemplate)
        throw EQsError(QStringLiteral("读取表格模板出错：文件不是表格模板（缺少Template元素）。"));
    return 0;
}

int TQsWorkTemplate::LoadFromFile(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQsError(QStringLiteral("无法打开表格模板文件：%1").arg(FileName));
    const QByteArray document = file.readAll();
    try {
        return LoadFromBytes(document);
    } catch (const EQsError &e) {
        throw EQsError(e.Message() + QStringLiteral("\r文件：") + FileName);
    }
}

QByteArray TQsWorkTemplate::SaveToBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteXmlText(&buffer, u"<Template Name=\"");
    WriteXmlText(&buffer, XmlEscapeText(FName));
    WriteXmlText(&buffer, u"\" >");
    if (FColumns) {
        for (int i = 0; i < FColumns->Count(); ++i) {
            if (TQsWorkCol *col = FColumns->Column(i))
                WriteChildElement(&buffer, this, u": Write Template Error!", WorkRowXml::WorkCol, col);
        }
    }
    WriteXmlText(&buffer, u"</Template>");
    return bytes;
}

void TQsWorkTemplate::SaveToFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    const QString target = info.absoluteFilePath();
    // Only the last folder level is made: a template goes into a library that exists.
    QDir().mkdir(info.absolutePath());
    const QByteArray bytes = SaveToBytes();
    QString error;
    // The temporary is renamed over the target, so a read-only file is replaced as well
    // (and stays read-only): the library's own files, named by the user for this save.
    if (!SafeWriteFile(target, bytes, &error, {.OverwriteReadOnly = true}))
        throw EQsError(QStringLiteral("无法保存表格模板文件：%1\r%2").arg(target, error));
}

int TQsWorkTemplate::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                     TObject *&Child)
{
    Child = nullptr;
    if (IsTag(TagName, WorkTemplateXml::Template)) {
        FSawTemplate = true;
        QString name;
        SaxFindAttr(Attributes, WorkTemplateXml::Name, name);
        FName = name;
        if (!FColumns)
            FColumns = new TQsWorkColList();
        return saOk;
    }
    if (IsTag(TagName, WorkRowXml::WorkCol)) {
        if (!FColumns)
            throw EQsError(QStringLiteral("表格模板中的列不在Template元素内。"));
        auto col = std::make_unique<TQsWorkCol>();
        col->SetOwner(this);
        TObject *ignored = nullptr;
        col->SaxStartElement(QString(), Attributes, ignored);
        // A code repeated in another case keeps its column under a code of its own, as in
        // a project file (the column is the template's until the list holds it, so it
        // reads its code unchecked).
        col->SetCode(FColumns->MakeUniqueCode(col->GetCode()));
        Child = col.get();
        QsAddOwned(*FColumns, col);
        return saOk;
    }
    return saOk;
}

int TQsWorkTemplate::SaxEndElement(const QString &TagName, int &Action)
{
    Action = IsTag(TagName, WorkTemplateXml::Template) ? eaPop : eaKeep;
    return 0;
}
