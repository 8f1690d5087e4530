/*
 * Stores print schemes as text files with one entry per line, and manages the template library.
 * Reading and writing mirror each other: the decoder picks the encoding from the leading bytes,
 * and the encoder chooses a form that the decoder will recognise. Renaming an entry runs every
 * scheme under a folder through that pair. An import moves the old library aside, copies the new
 * one in, and then either drops the backup or moves it back, so the order of its steps decides
 * what survives a failure.
 */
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

#include <sys/stat.h>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

} // namespace

QString SchemeLibraryFolder()
{
    return ReportFolder() + QsPrintConst::SchemeFolderName;
}

QStringList DecodeSchemeBytes(const QByteArray &Bytes)
{
    // Only the file's own byte-order mark is taken off: a second one is the text's first
    // character (U+FEFF), as a save writes it back.
    QString text;
    if (Bytes.startsWith(kUtf8Bom)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(Bytes.sliced(3));
    } else if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(Bytes.sliced(2));
        // A damaged file's unpaired surrogate is no character: it reads as the replacement
        // character, which a save keeps as it is.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text.at(i);
            if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (ch.isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
    } else {
        // Bytes without a mark are taken as GBK, the form a save prefers.
        text = FromGbk(Bytes);
    }
    QStringList lines;
    // Blank lines vanish and a final line end adds no entry: "A\r\n\r\nB\r\n" splits into "A\r",
    // "\r", "B\r" and "", which leaves A and B.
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
    // Cleared before the read, so a failure hands back an empty list and not the caller's earlier
    // lines.
    Lines.clear();
    // A scheme is a list of report names: some hundred bytes.
    constexpr qint64 MaxSchemeFileSize = qint64(1) << 20;
    QByteArray bytes;
    if (!ReadSmallFile(FileName, MaxSchemeFileSize, bytes, Error))
        return false;
    Lines = DecodeSchemeBytes(bytes);
    return true;
}

QByteArray EncodeSchemeLines(const QStringList &Lines)
{
    QString text;
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    if (IsGbkText(text)) {
        // GBK bytes that begin as a UTF-8 byte-order mark would be read as UTF-8.
        QByteArray bytes = ToGbk(text);
        if (!bytes.startsWith(kUtf8Bom))
            return bytes;
    }
    // Text that GBK cannot hold needs the mark, since without it the reader would decode these
    // bytes as GBK.
    return kUtf8Bom + text.toUtf8();
}

bool WriteSchemeFile(const QString &FileName, const QStringList &Lines, QString *Error)
{
    // The result of making the folder is not tested; the write alone decides what is returned.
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
    // The iterator promises no order; sorting makes the list repeatable.
    files.sort();
    return files;
}

// Replaces the entry on each line that matches in any case, and goes on after a file that fails.
// Changed counts files, not lines: with one scheme holding the entry twice, one without it and one
// unreadable, it becomes 1 and the result names the unreadable file.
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
        // A scheme without the entry is not rewritten, so its bytes and encoding stay as they are.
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
    // Tries the base name, then base1, base2 and so on. exists() follows links and is false for a
    // dangling one, hence the separate link test. The name is only chosen here; no folder is made.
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
    // A folder counts as inside itself. The trailing slash keeps a sibling with a longer name out:
    // /a/lib2 begins with /a/lib but not with /a/lib/.
    return f == p || f.startsWith(IncludeTrailingSlash(p));
}

namespace {

// One folder of a library being copied: its template files (and, at the top, the variable
// dictionary) and its folders, each of them a real file or folder. A link is never followed
// (it could lead anywhere, to a private file or to the root of the file system): it is left
// out and named in Skipped, relative to the library; other files are no part of a library.
bool CopyLibraryFolder(const QString &From, const QString &To, const QString &Relative, bool Top, QStringList &Skipped)
{
    if (!QDir().mkpath(To))
        return false;
    const QDir folder(From);
    // The System filter also lists dangling links, so that they too are reported as skipped.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        const QString source = JoinPath(From, name);
        const QString relative = Relative.isEmpty() ? name : Relative + u'/' + name;
        struct stat st;
        // lstat describes the entry itself; stat would describe a link's target and the link test
        // below would never match.
        if (::lstat(QFile::encodeName(source).constData(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode)) {
            Skipped.append(relative);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Top is false from here down, so the dictionary is taken from the library's root
            // only.
            if (!CopyLibraryFolder(source, JoinPath(To, name), relative, false, Skipped))
                return false;
            continue;
        }
        const bool wanted = name.endsWith(QsPrintConst::TemplateExt, Qt::CaseInsensitive)
                            || (Top && name.compare(QsPrintConst::DictFileName, Qt::CaseInsensitive) == 0);
        if (!S_ISREG(st.st_mode) || !wanted)
            continue;
        if (!SafeCopyFile(source, JoinPath(To, name)))
            return false;
    }
    return true;
}

} // namespace

bool CopyTemplateLibrary(const QString &Source, const QString &Dest, QStringList *SkippedLinks)
{
    QStringList skipped;
    // The links skipped so far are handed over even when the copy fails.
    const bool ok = CopyLibraryFolder(QDir::cleanPath(Source), QDir::cleanPath(Dest), QString(), true, skipped);
    if (SkippedLinks)
        *SkippedLinks = skipped;
    return ok;
}

bool ImportTemplateLibrary(const QString &Source, const QString &Library, QString &Error, const TQsFolderCopy &Copy,
                           QStringList *SkippedLinks)
{
    if (SkippedLinks)
        SkippedLinks->clear();
    const QString library = QDir::cleanPath(Library);
    const QString defaultName = QsPrintConst::DefaultTemplate + QsPrintConst::TemplateExt;
    // Tested before anything is moved, so a wrong source folder leaves the present library
    // untouched.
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
    // The earlier test follows links, so a source whose default template is a link passes it, but
    // CopyTemplateLibrary leaves links out; looking again in the target turns that into a failed
    // import. With a caller's Copy, SkippedLinks stays empty.
    const bool copied = (Copy ? Copy(Source, library) : CopyTemplateLibrary(Source, library, SkippedLinks))
                        && QFileInfo(JoinPath(library, defaultName)).isFile();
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
        // The backup moves back only once the partial copy is wholly gone; otherwise it stays
        // where it is and the message names its folder.
        restored = !QFileInfo::exists(library) && MoveFolder(backup, library);
    }
    Error = restored ? QStringLiteral("导入失败！原有模板库已恢复。")
                     : QStringLiteral("导入失败！可从%1目录下取回原有数据。").arg(QDir::toNativeSeparators(backup));
    return false;
}

bool DeleteTemplateFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    // On Unix, removing a file depends on the folder's permissions, not the file's own, so a
    // read-only template has to be refused here.
    if (IsReadOnlyFile(info))
        return false;
    return QFile::remove(FileName);
}

bool CopyFileSafely(const QString &Source, const QString &Target, QString *Error)
{
    // The source is opened first, so one that cannot be opened leaves the target as it was. Its
    // content is held in memory whole.
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = in.errorString();
        return false;
    }
    return SafeWriteFile(Target, in.readAll(), Error);
}
