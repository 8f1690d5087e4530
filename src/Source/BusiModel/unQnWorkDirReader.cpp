/*
 * Keeps the list of recent project files in memory and mirrors it in one section of the history
 * file. Construction loads the list; Add and Remove change it and then call Save. FDamaged, set by
 * Load, blocks Save until a later Load succeeds, so an unreadable file is not overwritten.
 */
#include "unQnWorkDirReader.h"

#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsHistoryFile.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

TQnWorkDirReader *WorkDirReader = nullptr;

namespace {
QStringList SectionPath()
{
    return {QsHistoryXml::RecentProjects.toString()};
}
} // namespace

TQnWorkDirReader::TQnWorkDirReader() : TQnWorkDirReader(HistoryFilePath()) {}

TQnWorkDirReader::TQnWorkDirReader(const QString &FileName) : FFileName(FileName)
{
    Load();
}

void TQnWorkDirReader::Load()
{
    QStringList paths;
    QString error;
    FDamaged = !ReadHistorySection(FFileName, SectionPath(), paths, &error);
    if (FDamaged) {
        FLastError = error;
        ShowWarning(QStringLiteral("最近打开的工程列表“%1”无法读取（%2），本次运行不保存该列表。").arg(FFileName, error));
        return;
    }
    if (!QFileInfo::exists(FFileName))
        return;
    FPaths.clear();
    // The first spelling of a path in the file wins; blank entries, repeats and whatever follows
    // the ninth kept entry are dropped.
    for (const QString &path : paths)
        if (!path.trimmed().isEmpty() && IndexOf(path) < 0 && FPaths.size() < MaxCount)
            FPaths.append(path);
}

bool TQnWorkDirReader::Save()
{
    if (FDamaged)
        return false;
    QString error;
    if (!WriteHistorySection(FFileName, SectionPath(), QsHistoryXml::RecentPath.toString(), FPaths, &error)) {
        FLastError = error;
        // Told once: every later change would fail the same way until the cause is gone.
        if (!std::exchange(FSaveFailing, true))
            ShowWarning(QStringLiteral("最近打开的工程列表无法保存到“%1”（%2），本次的改动只在程序运行期间有效。")
                            .arg(FFileName, error));
        return false;
    }
    FLastError.clear();
    FSaveFailing = false;
    return true;
}

int TQnWorkDirReader::IndexOf(const QString &Path) const
{
    for (int i = 0; i < FPaths.size(); ++i)
        if (SameFilePath(FPaths.at(i), Path))
            return i;
    return -1;
}

void TQnWorkDirReader::Add(const QString &Path)
{
    const QFileInfo info(Path);
    if (Path.isEmpty() || !info.exists() || info.isDir())
        return;
    const int at = IndexOf(Path);
    if (at >= 0) {
        FPaths.move(at, 0);
    } else {
        // Makes room first, so the list does not exceed MaxCount even briefly.
        while (FPaths.size() >= MaxCount)
            FPaths.removeLast();
        // Stored absolute, so the entry does not depend on the current directory of a later run.
        FPaths.prepend(QDir::cleanPath(info.absoluteFilePath()));
    }
    // The result is not needed: a failed save leaves the change in memory.
    Save();
}

void TQnWorkDirReader::Remove(const QString &Path)
{
    const int at = IndexOf(Path);
    if (at >= 0)
        FPaths.removeAt(at);
    Save();
}
