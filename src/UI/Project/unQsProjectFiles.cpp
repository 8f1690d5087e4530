/*
 * Works out the names and folders that project files and their automatic backups are stored under,
 * and limits how many backups stay on disk. Names pass through WithProjectExt so that they end in
 * the project extension, and AutoBackupFileName gives backups a shape that IsAutoBackupFileName
 * recognises. RotateAutoBackups deletes nothing outside the list it is handed. It must run before
 * PrepareAutoBackupTarget, because it does nothing once the target exists.
 */
#include "unQsProjectFiles.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Feeds only the text of SaveAsBadNameMessage. Which names pass is decided in
// IsValidProjectFileName, so keep the two in step.
constexpr QStringView ForbiddenChars = u"\\/:*?\"<>|";

} // namespace

QString ProjectFileFilter()
{
    return QStringLiteral("工程量计算式项目文件 (*.qsf)");
}

QString WithProjectExt(const QString &Name)
{
    const QFileInfo Info(Name);
    const QString Suffix = Info.suffix();
    // ProjectFileExt starts with its dot, which mid(1) drops because suffix() returns none.
    if (Suffix.compare(QStringView(ProjectFileExt).mid(1), Qt::CaseInsensitive) == 0)
        return Name;
    // A name ending in a dot also has an empty suffix; that dot is cut so that "plan." does not
    // get two.
    if (Suffix.isEmpty() || Name.endsWith(u'.'))
        return (Name.endsWith(u'.') ? Name.chopped(1) : Name) + ProjectFileExt.toString();
    // Only the last suffix is replaced: "a.b.txt" keeps "a.b".
    return Name.chopped(Suffix.size() + 1) + ProjectFileExt.toString();
}

QString ProposeSaveName(const QString &DocFileName, const QString &ProjectName)
{
    if (DocFileName.compare(NewProjectName, Qt::CaseInsensitive) == 0)
        return ProjectName;
    const QString Name = ProjectName != NewProjectName ? ProjectName : DocFileName;
    return WithProjectExt(Name);
}

QString ProjectStartFolder(const QString &ProjectFile)
{
    if (!ProjectFile.isEmpty()) {
        const QFileInfo File(ProjectFile);
        // The folder has to exist, the file itself need not. A relative path is passed over, since
        // it would depend on the working directory.
        if (File.isAbsolute() && File.absoluteDir().exists())
            return File.absolutePath();
    }
    QString Folder;
    if (GetSysDefSetting(QStringLiteral("DefSavePath"), Folder) && !Folder.trimmed().isEmpty() &&
        QFileInfo(Folder.trimmed()).isDir())
        return QFileInfo(Folder.trimmed()).absoluteFilePath();
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!Documents.isEmpty() && QFileInfo(Documents).isDir())
        return Documents;
    return QDir::homePath();
}

QString SaveDialogStart(const QString &Proposal, const QString &ProjectFile)
{
    if (QFileInfo(Proposal).isAbsolute())
        return Proposal;
    return QDir(ProjectStartFolder(ProjectFile)).filePath(Proposal);
}

bool IsValidProjectFileName(const QString &FileNamePart)
{
    if (FileNamePart.isEmpty() || FileNamePart == u"." || FileNamePart == u"..")
        return false;
    // The asterisk as well, which the general check lets pass: a save name holds none.
    return !FileNamePart.contains(u'*') && IsValidFileName(FileNamePart);
}

QString SaveAsBadNameMessage()
{
    QStringList Chars;
    for (QChar C : ForbiddenChars)
        Chars << QString(C);
    return QStringLiteral("文件名中不能包含下列任何字符之一：") + u'\r' + Chars.join(u' ');
}

QString BackupCopyWindowName(const QString &Path)
{
    // Both endings are cut whole, so "road.qsf.qsk" gives "road"; any other path gives an empty
    // string.
    static const QString Endings[] = {QStringLiteral(".qsf.qsk"), QStringLiteral(".qsf.cob")};
    for (const QString &Ending : Endings)
        if (Path.endsWith(Ending, Qt::CaseSensitive))
            return QFileInfo(Path.chopped(Ending.size())).fileName();
    return {};
}

bool IsNewerFileVersion(const QString &FileVersion)
{
    return QString::compare(FileFormatVersion, FileVersion, Qt::CaseInsensitive) < 0;
}

QString NewerVersionMessage()
{
    return QStringLiteral("打开的工程文件版本格式比本系统高,\n\r建议安装最新版本的算量软件!");
}

QString AutoBackupFileName(const QString &BaseName, const QString &Identity)
{
    QString Base = QFileInfo(WithProjectExt(BaseName)).completeBaseName();
    if (!IsValidProjectFileName(Base + ProjectFileExt.toString()))
        Base = NewProjectName.toString();
    // The tag keeps projects of the same name but different Identity apart, while the same
    // Identity and name lead to the same file again. Four bytes make the eight lower-case hex
    // digits that IsAutoBackupFileName expects, so change both together.
    const QByteArray Digest = QCryptographicHash::hash(Identity.toUtf8(), QCryptographicHash::Sha1);
    const QString Tag = QString::fromLatin1(Digest.left(4).toHex());
    return Base + u'.' + Tag + ProjectFileExt.toString();
}

bool IsAutoBackupFileName(const QString &FileName)
{
    static const QRegularExpression Pattern(QStringLiteral("^.+\\.[0-9a-f]{8}\\.qsf$"));
    return Pattern.match(FileName).hasMatch();
}

QStringList RotateAutoBackups(const QString &Folder, const QString &Target, int Count, const QString &Keep,
                              const QStringList &Written)
{
    QStringList Deleted;
    // An existing target adds no file to the count, so nothing has to make room for it.
    if (Count <= 0 || QFileInfo::exists(Target))
        return Deleted;
    // The project's own file by the path the file system resolves, so that a folder reached
    // through a link is the same folder.
    const QString KeepPath = Keep.isEmpty() ? QString() : QFileInfo(Keep).canonicalFilePath();
    const QString Here = QFileInfo(Folder).canonicalFilePath();
    QSet<QString> Seen;
    QFileInfoList Candidates;
    for (const QString &Path : Written) {
        const QFileInfo Entry(Path);
        // A listed path counts only if it is still a plain file of backup shape lying directly in
        // Folder; links are left alone.
        if (Entry.isSymLink() || !Entry.isFile() || Entry.fileName().startsWith(u'.')
            || !IsAutoBackupFileName(Entry.fileName()) || QFileInfo(Entry.absolutePath()).canonicalFilePath() != Here)
            continue;
        const QString Real = Entry.canonicalFilePath();
        // A file listed twice would count twice and push out a backup too many.
        if (Real.isEmpty() || Real == KeepPath || Seen.contains(Real))
            continue;
        Seen.insert(Real);
        Candidates << Entry;
    }
    // Oldest first; the name settles equal times.
    std::sort(Candidates.begin(), Candidates.end(), [](const QFileInfo &A, const QFileInfo &B) {
        const QDateTime TA = A.lastModified(), TB = B.lastModified();
        return TA != TB ? TA < TB : A.fileName() < B.fileName();
    });
    // The extra one makes room for the target: with five candidates and Count 3, three go and two
    // stay. With few candidates this is zero or less and the loop does not run.
    const int Remove = int(Candidates.size()) - Count + 1;
    for (int I = 0; I < Remove; ++I)
        if (QFile::remove(Candidates.at(I).absoluteFilePath()))
            Deleted << Candidates.at(I).absoluteFilePath();
    return Deleted;
}

QString AutoBackupRegisterPath()
{
    // The name is appended without a separator, so the folder must end in one.
    const QString Root = ProgramFolder.isEmpty() ? DetectProgramFolder() : ProgramFolder;
    return Root + QStringLiteral("自动备份记录.txt");
}

QStringList ReadAutoBackupRegister()
{
    QFile File(AutoBackupRegisterPath());
    if (!File.open(QIODevice::ReadOnly))
        return {};
    QStringList Paths;
    // Trimming also takes off a carriage return; the first of equal paths keeps its place.
    for (const QByteArray &Line : File.readAll().split('\n'))
        if (const QString Path = QString::fromUtf8(Line).trimmed(); !Path.isEmpty() && !Paths.contains(Path))
            Paths << Path;
    return Paths;
}

bool WriteAutoBackupRegister(const QStringList &Paths)
{
    QByteArray Data;
    for (const QString &Path : Paths)
        Data += Path.toUtf8() + '\n';
    // Replaces the whole register, so Paths must include the old entries that are to stay.
    return SafeWriteFile(AutoBackupRegisterPath(), Data);
}

bool PrepareAutoBackupTarget(const QString &Target)
{
    const QByteArray Native = QFile::encodeName(Target);
    struct stat Status = {};
    // lstat looks at the link itself, so a link is refused even when it leads to a regular file.
    if (::lstat(Native.constData(), &Status) == 0)
        return S_ISREG(Status.st_mode);
    // O_EXCL makes this fail if something took the name since the check above. The new file is
    // empty and open to its owner only.
    const int Handle = ::open(Native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Handle < 0)
        return false;
    ::close(Handle);
    return true;
}

QString DefaultAutoBackupFolder()
{
    const QString Root = ProgramFolder.isEmpty() ? DetectProgramFolder() : ProgramFolder;
    return Root + QStringLiteral("自动备份/");
}
