/*
 * Loads pairs of function names from an XML file and maps names in both directions by a linear
 * search in which the first match wins. Going to the program's names, a whole formula is scanned;
 * going to Excel's, one bare name is looked up. One shared table serves the free functions at the
 * end, which also cope with its absence.
 */
#include "unQsExcelFuncTranslate.h"

#include "gloQsConst.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"

#include <QDomDocument>
#include <QFile>

TQsExcelFuncTranslate *GlobalExcelFuncTranslate = nullptr;

namespace {

// A full stop is not a name character, so in A.B( only B is looked up, while 2SQRT( is looked up
// as the single name 2SQRT.
bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Only A to Z are folded, independent of the locale; any other letter has to match exactly.
QChar AsciiLower(QChar c)
{
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

bool SameIgnoringAsciiCase(QStringView A, QStringView B)
{
    // Equal lengths are also what allows the loop to index B by the range of A.
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    return true;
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
    // Cleared before anything can return or throw, so a failed reload leaves no old pairs behind.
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
    // The whole document is parsed before the first Add, so a syntax error cannot leave a partly
    // filled table.
    if (!document.setContent(DecodeXmlDocument(file.readAll()), &reason, &line, &column))
        throw EQsError(QStringLiteral("Excel函数对照文件“%1”格式错误：%2\r错误位置: 第%3行, 第%4列")
                           .arg(FFileName, reason, QString::number(line), QString::number(column)));
    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        Add(child.attribute(QsExcelFuncXml::ExcelFunc.toString()), child.attribute(QsExcelFuncXml::ProgramFunc.toString()));
}

QString TQsExcelFuncTranslate::ExcelToProgram(const QString &Formula) const
{
    // One pass over the text: a name is mapped where it stands, once, so that the name a
    // pair gives ("_ATAN") is never taken up by a later pair ("TAN"), and a column code in
    // square brackets or a text in quotation marks is never touched.
    QString result;
    result.reserve(Formula.size() + 8);
    const qsizetype size = Formula.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = Formula.at(i);
        if (c == u'[' || c == u'"') {
            // Without a closing mark the rest of the formula is copied unchanged. A doubled
            // quotation mark needs no special case: "a""b" is copied as two adjacent texts.
            const qsizetype close = Formula.indexOf(c == u'[' ? u']' : u'"', i + 1);
            const qsizetype end = close < 0 ? size : close + 1;
            result += QStringView(Formula).sliced(i, end - i);
            i = end;
            continue;
        }
        if (!IsNameChar(c)) {
            result += c;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && IsNameChar(Formula.at(end)))
            ++end;
        const QStringView name = QStringView(Formula).sliced(i, end - i);
        const TQsExcelFuncTransItem *pair = nullptr;
        // The bracket must follow directly: with the pair SQRT and _SQRT, SQRT(4) becomes
        // _SQRT(4), but SQRT (4) and a plain SQRT stay as they are.
        if (end < size && Formula.at(end) == u'(')
            for (const TQsExcelFuncTransItem &item : FItems)
                if (!item.ExcelFunc.isEmpty() && item.ExcelFunc == name) {
                    pair = &item;
                    break;
                }
        if (pair)
            result += pair->ProgramFunc;
        else
            result += name;
        i = end;
    }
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
        // If the constructor throws, the pointer is still null. The fallback passes an empty file
        // name, for which LoadTable returns before it opens anything, so the same error cannot
        // occur again.
        GlobalExcelFuncTranslate = new TQsExcelFuncTranslate();
    } catch (const EQsError &error) {
        ShowWarning(error.Message());
        GlobalExcelFuncTranslate = new TQsExcelFuncTranslate(QString());
    }
}

void FreeExcelFuncTable()
{
    delete GlobalExcelFuncTranslate;
    // Back to null, so that ExcelFuncNameOf returns names unchanged and CreateExcelFuncTable can
    // build a new table.
    GlobalExcelFuncTranslate = nullptr;
}

QString ExcelFuncNameOf(const QString &ProgramFunc)
{
    return GlobalExcelFuncTranslate ? GlobalExcelFuncTranslate->ProgramToExcel(ProgramFunc) : ProgramFunc;
}
