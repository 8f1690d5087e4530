#include "unQsProjectFiles.h"

#include "gloQsConst.h"
#include "unPlatformPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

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
    if (Suffix.compare(QStringView(ProjectFileExt).mid(1), Qt::CaseInsensitive) == 0)
        return Name;
    if (Suffix.isEmpty() || Name.endsWith(u'.'))
        return (Name.endsWith(u'.') ? Name.chopped(1) : Name) + ProjectFileExt.toString();
    return Name.chopped(Suffix.size() + 1) + ProjectFileExt.toString();
}

QString ProposeSaveName(const QString &DocFileName, const QString &ProjectName)
{
    if (DocFileName.compare(NewProjectName, Qt::CaseInsensitive) == 0)
        return ProjectName;
    const QString Name = ProjectName != NewProjectName ? ProjectName : DocFileName;
    return WithProjectExt(Name);
}

bool IsValidProjectFileName(const QString &FileNamePart)
{
    if (FileNamePart.isEmpty() || FileNamePart == u"." || FileNamePart == u"..")
        return false;
    for (QChar C : FileNamePart) {
        if (C.unicode() < 0x20 || C.unicode() == 0x7F || C.category() == QChar::Other_Control)
            return false;
        if (ForbiddenChars.contains(C))
            return false;
    }
    // The code page's own check as well: a double-byte character whose trail byte is one
    // of the forbidden signs is refused as the stored form would be.
    return IsValidFileName(FileNamePart);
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
    const QByteArray Digest = QCryptographicHash::hash(Identity.toUtf8(), QCryptographicHash::Sha1);
    const QString Tag = QString::fromLatin1(Digest.left(4).toHex());
    return Base + u'.' + Tag + ProjectFileExt.toString();
}

bool IsAutoBackupFileName(const QString &FileName)
{
    static const QRegularExpression Pattern(QStringLiteral("^.+\\.[0-9a-f]{8}\\.qsf$"));
    return Pattern.match(FileName).hasMatch();
}

QStringList RotateAutoBackups(const QString &Folder, const QString &Target, int Count, const QString &Keep)
{
    QStringList Deleted;
    if (Count <= 0 || QFileInfo::exists(Target))
        return Deleted;
    const QString KeepPath = Keep.isEmpty() ? QString() : QFileInfo(Keep).absoluteFilePath();
    QStringList Candidates;
    const QFileInfoList Entries = QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &Entry : Entries) {
        if (Entry.isSymLink() || !Entry.isFile() || !IsAutoBackupFileName(Entry.fileName()))
            continue;
        if (!KeepPath.isEmpty() && Entry.absoluteFilePath() == KeepPath)
            continue;
        Candidates << Entry.absoluteFilePath();
    }
    std::sort(Candidates.begin(), Candidates.end(),
              [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    const int Remove = int(Candidates.size()) - Count + 1;
    for (int I = 0; I < Remove; ++I)
        if (QFile::remove(Candidates.at(I)))
            Deleted << Candidates.at(I);
    return Deleted;
}

QString DefaultAutoBackupFolder()
{
    const QString Root = ProgramFolder.isEmpty() ? DetectProgramFolder() : ProgramFolder;
    return Root + QStringLiteral("自动备份/");
}
