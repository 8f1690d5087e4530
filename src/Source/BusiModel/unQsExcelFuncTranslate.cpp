#include "unQsExcelFuncTranslate.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"

#include <QDomDocument>
#include <QFile>

TQsExcelFuncTranslate *GlobalExcelFuncTranslate = nullptr;

namespace {

bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

QChar AsciiLower(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

bool SameIgnoringAsciiCase(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    return true;
}

// Every occurrence of Name in Text that stands as a name of its own becomes Replacement.
void ReplaceWholeName(QString &Text, const QString &Name, const QString &Replacement)
{
    qsizetype from = 0;
    qsizetype at = 0;
    while ((at = Text.indexOf(Name, from)) >= 0) {
        const qsizetype end = at + Name.size();
        const bool joined = (at > 0 && IsNameChar(Text.at(at - 1))) || (end < Text.size() && IsNameChar(Text.at(end)));
        if (joined) {
            from = at + 1;
            continue;
        }
        Text.replace(at, Name.size(), Replacement);
        from = at + Replacement.size();
    }
}

} // namespace

TQsExcelFuncTranslate::TQsExcelFuncTranslate() : TQsExcelFuncTranslate(SystemDataFilePath(ExcelFuncFileName))
{
}

TQsExcelFuncTranslate::TQsExcelFuncTranslate(const QString &FileName) : FFileName(FileName)
{
    LoadTable();
}

void TQsExcelFuncTranslate::LoadTable()
{
    FItems.clear();
    if (FFileName.isEmpty() || !QFile::exists(FFileName))
        return;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQsError(QStringLiteral("Excel函数对照文件“%1”无法读取：%2").arg(FFileName, file.errorString()));
    QDomDocument document;
    QString reason;
    int line = 0;
    int column = 0;
    if (!document.setContent(DecodeXmlDocument(file.readAll()), &reason, &line, &column))
        throw EQsError(QStringLiteral("Excel函数对照文件“%1”格式错误：%2\r错误位置: 第%3行, 第%4列")
                           .arg(FFileName, reason)
                           .arg(line)
                           .arg(column));
    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        Add(child.attribute(QsExcelFuncXml::ExcelFunc.toString()), child.attribute(QsExcelFuncXml::ProgramFunc.toString()));
}

QString TQsExcelFuncTranslate::ExcelToProgram(const QString &Formula) const
{
    QString result = Formula;
    for (const TQsExcelFuncTransItem &item : FItems)
        if (!item.ExcelFunc.isEmpty())
            ReplaceWholeName(result, item.ExcelFunc, item.ProgramFunc);
    return result;
}

QString TQsExcelFuncTranslate::ProgramToExcel(const QString &Name) const
{
    for (const TQsExcelFuncTransItem &item : FItems)
        if (SameIgnoringAsciiCase(item.ProgramFunc, Name))
            return item.ExcelFunc;
    return Name;
}

void CreateExcelFuncTable()
{
    if (GlobalExcelFuncTranslate)
        return;
    try {
        GlobalExcelFuncTranslate = new TQsExcelFuncTranslate();
    } catch (const EQsError &error) {
        ShowWarning(error.Message());
        GlobalExcelFuncTranslate = new TQsExcelFuncTranslate(QString());
    }
}

void FreeExcelFuncTable()
{
    delete GlobalExcelFuncTranslate;
    GlobalExcelFuncTranslate = nullptr;
}

QString ExcelFuncNameOf(const QString &ProgramFunc)
{
    return GlobalExcelFuncTranslate ? GlobalExcelFuncTranslate->ProgramToExcel(ProgramFunc) : ProgramFunc;
}
