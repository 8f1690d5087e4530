#include "unLayoutFiles.h"

#include "gloQsConst.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>

namespace {

void CollectLayouts(const QString &folder, QStringList &files)
{
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QStringList folders;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            folders.append(entry.absoluteFilePath());
        else if (entry.fileName().endsWith(LayoutExt, Qt::CaseInsensitive))
            files.append(entry.absoluteFilePath());
    }
    for (const QString &sub : folders)
        CollectLayouts(sub, files);
}

} // namespace

QString LayoutFolderPath()
{
    return ProgramFolder + SystemDataFolder.toString() + LayoutFolder.toString();
}

QString DefaultLayoutPath()
{
    return SystemDataFilePath(DefaultLayoutFileName);
}

QString LayoutPathOf(const QString &name)
{
    const QString fileName = name + LayoutExt.toString();
    return IsSafePathName(name) && IsSafePathName(fileName) ? LayoutFolderPath() + fileName : QString();
}

QStringList ListLayoutFiles()
{
    QStringList files;
    if (QFileInfo(LayoutFolderPath()).isDir())
        CollectLayouts(LayoutFolderPath(), files);
    return files;
}

QString LayoutDisplayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(std::max<qsizetype>(0, name.size() - 4));
}

bool SaveLayoutFile(QMainWindow *window, const QString &path, QString *error)
{
    if (!window || path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("不能创建文件夹“%1”").arg(QFileInfo(path).path());
        return false;
    }
    return SafeWriteFile(path, window->saveState(LayoutStateVersion), error);
}

bool LoadLayoutFile(QMainWindow *window, const QString &path, QString *error)
{
    QFile file(path);
    if (!window || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A damaged file can be taken in part before it fails: the arrangement as it was is
    // put back then.
    const QByteArray current = window->saveState(LayoutStateVersion);
    if (!window->restoreState(file.readAll(), LayoutStateVersion)) {
        window->restoreState(current, LayoutStateVersion);
        if (error)
            *error = QStringLiteral("文件不是本程序保存的布局，或已损坏");
        return false;
    }
    return true;
}
