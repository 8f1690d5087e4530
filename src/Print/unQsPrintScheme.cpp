#include "unQsPrintScheme.h"

#include "gloQsConst.h"
#include "unFolderUtils.h"
#include "unGbkCodec.h"
#include "unPlatformPaths.h"
#include "unQsAllPrintDataView.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

} // namespace

QString SchemeLibraryFolder()
{
    return ReportFolder() + QsPrintConst::SchemeFolderName;
}

QStringList DecodeSchemeBytes(const QByteArray &Bytes)
{
    QString text;
    if (Bytes.startsWith(kUtf8Bom)) {
        text = QString::fromUtf8(Bytes.sliced(3));
    } else if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = decoder.decode(Bytes.sliced(2));
    } else {
        text = FromGbk(Bytes);
    }
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

bool ReadSchemeFile(const QString &FileName, QStringList &Lines, QString *Error)
{
    Lines.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    Lines = DecodeSchemeBytes(file.readAll());
    return true;
}

QByteArray EncodeSchemeLines(const QStringList &Lines)
{
    QString text;
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    if (IsGbkText(text))
        return ToGbk(text);
    return kUtf8Bom + text.toUtf8();
}

bool WriteSchemeFile(const QString &FileName, const QStringList &Lines, QString *Error)
{
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    return SafeWriteFile(FileName, EncodeSchemeLines(Lines), Error);
}

int IndexOfEntry(const QStringList &Lines, const QString &Entry)
{
    for (int i = 0; i < Lines.size(); ++i)
        if (Lines.at(i).compare(Entry, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TemplateNames(const QString &CategoryFolder)
{
    QStringList files, names;
    ListFilesByExt(files, CategoryFolder, QsPrintConst::TemplateExt, false, false);
    for (const QString &file : files)
        names.append(ExtractFileNameNoExt(file));
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList ListSchemeFiles(const QString &Library)
{
    QStringList files;
    QDirIterator it(Library, {QStringLiteral("*") + QsPrintConst::SchemeExt}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

QStringList RenameEntryInSchemes(const QString &Library, const QString &OldEntry, const QString &NewEntry, int *Changed)
{
    QStringList failed;
    int changed = 0;
    for (const QString &file : ListSchemeFiles(Library)) {
        QStringList lines;
        if (!ReadSchemeFile(file, lines)) {
            failed.append(file);
            continue;
        }
        bool found = false;
        for (QString &line : lines)
            if (line.compare(OldEntry, Qt::CaseInsensitive) == 0) {
                line = NewEntry;
                found = true;
            }
        if (!found)
            continue;
        if (WriteSchemeFile(file, lines))
            ++changed;
        else
            failed.append(file);
    }
    if (Changed)
        *Changed = changed;
    return failed;
}

QString UniqueBackupFolder(const QString &Base)
{
    QString folder = Base;
    for (int n = 1; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = Base + QString::number(n);
    return folder;
}

bool FolderIsInside(const QString &Folder, const QString &Parent)
{
    const QString f = FileSystemPath(Folder);
    const QString p = FileSystemPath(Parent);
    if (f.isEmpty() || p.isEmpty())
        return false;
    return f == p || f.startsWith(IncludeTrailingSlash(p));
}

bool ImportTemplateLibrary(const QString &Source, const QString &Library, QString &Error, const TQsFolderCopy &Copy)
{
    const QString library = QDir::cleanPath(Library);
    const QString defaultName = QsPrintConst::DefaultTemplate + QsPrintConst::TemplateExt;
    if (!QFileInfo(JoinPath(Source, defaultName)).isFile()) {
        Error = QStringLiteral("导入失败！这不是本系统的模板库，无法导入。");
        return false;
    }
    const QString backup = UniqueBackupFolder(ProgramFolder + QStringLiteral("bak"));
    const bool hadLibrary = QFileInfo(library).isDir();
    if (hadLibrary && !MoveFolder(library, backup)) {
        Error = QStringLiteral("导入失败！原有模板库无法移到备份目录%1，模板库没有改变。").arg(QDir::toNativeSeparators(backup));
        return false;
    }
    const bool copied = (Copy ? Copy(Source, library) : CopyFolder(Source, library)) && QFileInfo(JoinPath(library, defaultName)).isFile();
    if (copied) {
        if (hadLibrary)
            DeleteFolder(backup);
        return true;
    }
    // Put the old library back: the partial copy goes first, it is ours.
    bool restored = !hadLibrary;
    if (hadLibrary) {
        if (QFileInfo::exists(library))
            QDir(library).removeRecursively();
        restored = !QFileInfo::exists(library) && MoveFolder(backup, library);
    }
    Error = restored ? QStringLiteral("导入失败！原有模板库已恢复。")
                     : QStringLiteral("导入失败！可从%1目录下取回原有数据。").arg(QDir::toNativeSeparators(backup));
    return false;
}

bool DeleteTemplateFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (IsReadOnlyFile(info))
        return false;
    return QFile::remove(FileName);
}

bool CopyFileSafely(const QString &Source, const QString &Target, QString *Error)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = in.errorString();
        return false;
    }
    return SafeWriteFile(Target, in.readAll(), Error);
}
