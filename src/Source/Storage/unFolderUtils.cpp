/*
 * Copies, moves, trashes and lists folder trees, answering with a plain bool or a list. A copy
 * walks the tree recursively and swaps each existing file for a finished temporary one; a move
 * tries a rename first, falls back on that copy and removes the source last. A move or delete
 * first checks the folder against the guarded ones, and a copy or move checks that the target lies
 * outside the source. The recursive walks share a set of canonical paths already entered, so links
 * that form a loop cannot keep them going.
 */
#include "unFolderUtils.h"

#include "unPlatformPaths.h"
#include "unTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// Listings come in name order, letter case aside, so that lists shown to the user keep
// one order on every file system.
constexpr QDir::SortFlags kListingOrder = QDir::Name | QDir::IgnoreCase;

QString WithoutTrailingSlash(QString path)
{
    // The length test keeps the root "/" as it is, while "/a//" becomes "/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// True when path is folder itself or lies below it. Both are compared as absolute, clean
// paths with links resolved as far as they exist.
bool IsSameOrInside(const QString &path, const QString &folder)
{
    const auto resolved = [](const QString &p) {
        const QFileInfo info(p);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        // A path that does not exist yet: resolve its nearest existing parent.
        const QString parent = info.absolutePath();
        const QString parentCanonical = QFileInfo(parent).canonicalFilePath();
        return JoinPath(parentCanonical.isEmpty() ? QDir::cleanPath(parent) : parentCanonical, info.fileName());
    };
    const QString p = resolved(path);
    const QString f = resolved(folder);
    // The slash is added before the prefix test so that "/lib/ab" does not count as lying in
    // "/lib/a".
    return p == f || p.startsWith(IncludeTrailingSlash(f));
}

// An existing target is replaced by a complete copy made beside it, never written over in
// place, so a failed copy leaves the old file whole.
bool CopyOneFile(const QString &source, const QString &target)
{
    const QFileInfo targetInfo(target);
    // exists() follows links and answers false for a dangling one; isSymLink() catches that case,
    // and the rename below then replaces the link itself.
    if (!targetInfo.exists() && !targetInfo.isSymLink())
        return QFile::copy(source, target);
    if (targetInfo.isDir())
        return false;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Made in the target's own folder, because rename() works only within one file system.
    QTemporaryFile out(JoinPath(targetInfo.absolutePath(), QStringLiteral(".copy-XXXXXX")));
    if (!out.open())
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
    }
    if (!out.flush())
        return false;
    // A temporary file starts out open to its owner only, so the source's permissions are set
    // before it takes the target's name.
    out.setPermissions(in.permissions());
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Up to here auto-removal stays on, so each early return above clears the unfinished copy
    // away.
    out.setAutoRemove(false);
    return true;
}

// Hidden entries are copied too: the copy is the whole tree. A linked folder that leads
// back into the walk is not entered again.
bool CopyTree(const QString &source, const QString &target, QSet<QString> &visited)
{
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (visited.contains(canonical))
        return true;
    visited.insert(canonical);
    if (!QDir().mkpath(target))
        return false;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, kListingOrder);
    for (const QFileInfo &entry : entries) {
        const QString to = JoinPath(target, entry.fileName());
        const bool done = entry.isDir() ? CopyTree(entry.filePath(), to, visited) : CopyOneFile(entry.filePath(), to);
        if (!done)
            return false;
    }
    return true;
}

// Windows-style mask over a file name: "*" any run, "?" any one character, letter case
// aside.
bool MatchesMask(QStringView name, QStringView mask)
{
    // starMask is the place of the last "*" met and starName the name position where its run ends
    // for now. On a mismatch the run grows by one character and matching resumes behind the star.
    // With "a.b.wbt" and "*.wbt" the run grows to "a", the "." fits but "b" is not "w"; it grows
    // to "a." and then "a.b", after which ".wbt" fits.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size()
                   && (mask[m] == QLatin1Char('?') || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

// Compared as a text, not matched as a mask: MatchesMask would demand a full stop in the name and
// so leave out a file called "README".
constexpr QLatin1String kEveryFile("*.*");

// The folder must end in a slash, since full paths are made by plain joining. Results are
// appended, so the caller clears the list.
void ListPattern(QStringList &list, const QString &folder, const QString &pattern, bool fullPath, bool recurse,
                 QSet<QString> &visited)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);

    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, kListingOrder);
    for (const QFileInfo &file : files)
        if (pattern == kEveryFile || MatchesMask(file.fileName(), pattern))
            list.append(fullPath ? folder + file.fileName() : file.fileName());

    if (recurse) {
        // ListSubFolders clears the list it is given, so the results cannot be passed to it. Full
        // paths are asked for whatever fullPath says, because the recursion has to open these
        // folders.
        QStringList subFolders;
        ListSubFolders(subFolders, folder, true);
        for (const QString &sub : subFolders)
            ListPattern(list, IncludeTrailingSlash(sub), pattern, fullPath, recurse, visited);
    }
}

} // namespace

QString GetSpecialFolderPath(TSpecialFolder folder)
{
    switch (folder) {
    case sfDesktop:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case sfDocuments:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case sfAppData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case sfDrives:
        break;
    }
    return {};
}

bool CopyFolder(const QString &source, const QString &dest)
{
    if (!QFileInfo(source).isDir() || dest.isEmpty())
        return false;
    // With a slash at its end a path has an empty file name in QFileInfo, which would upset the
    // comparison of a target that does not exist yet.
    const QString from = WithoutTrailingSlash(source);
    const QString to = WithoutTrailingSlash(dest);
    // A copy into its own tree would never end.
    if (IsSameOrInside(to, from))
        return false;
    QSet<QString> visited;
    return CopyTree(from, to, visited);
}

bool IsProtectedFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return true;
    const auto canonical = [](const QString &path) {
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return resolved.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : resolved;
    };
    const QString target = canonical(folder);
    const QStringList guarded{QStringLiteral("/"), QDir::homePath(), DetectProgramFolder()};
    // An empty entry is skipped because QDir takes an empty path for the current folder, which
    // would then count as protected. Only equality is tested, so folders below the home folder can
    // still be moved or deleted.
    for (const QString &g : guarded)
        if (!g.isEmpty() && canonical(g) == target)
            return true;
    return false;
}

bool MoveFolder(const QString &source, const QString &dest)
{
    if (IsProtectedFolder(source) || !QFileInfo(source).isDir() || dest.isEmpty() || SameText(source, dest))
        return false;
    const QString from = WithoutTrailingSlash(source);
    const QString to = WithoutTrailingSlash(dest);
    if (IsSameOrInside(to, from))
        return false;
    if (!QFileInfo::exists(to) && QDir().rename(from, to))
        return true;
    // Another file system, or a Dest that exists: the tree is merged into Dest by copying,
    // and Source goes only once all of it has arrived.
    if (!CopyFolder(from, to))
        return false;
    // False here means that the copy is complete but part of the source could not be removed.
    return QDir(from).removeRecursively();
}

bool DeleteFolder(const QString &folder)
{
    if (IsProtectedFolder(folder) || !QFileInfo(folder).isDir())
        return false;
    return QFile::moveToTrash(WithoutTrailingSlash(folder));
}

void ListFilesByExt(QStringList &list, const QString &folder, const QString &extensions, bool fullPath, bool recurse)
{
    list.clear();
    if (folder.isEmpty())
        return;

    QStringList patterns;
    const QStringList entries = extensions.split(QLatin1Char('|'));
    // Each entry is cut down to its last extension and turned into a mask: ".wbt|a.WBT|x.tar.gz"
    // gives "*.wbt" and "*.gz", the second entry being a repeat of the first. Entries without a
    // full stop are passed over, and ".*" drops the masks gathered so far, so that no file is
    // listed twice.
    for (const QString &entry : entries) {
        const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            continue;
        const QString extension = entry.mid(dot).trimmed();
        if (extension == QLatin1String("."))
            continue;
        if (extension == QLatin1String(".*")) {
            patterns = QStringList{QString(kEveryFile)};
            break;
        }
        const QString pattern = QLatin1Char('*') + extension;
        if (!patterns.contains(pattern, Qt::CaseInsensitive))
            patterns.append(pattern);
    }

    const QString root = IncludeTrailingSlash(folder);
    for (const QString &pattern : std::as_const(patterns)) {
        // A fresh set for each mask: with a shared one the second mask would find the root already
        // visited and list nothing.
        QSet<QString> visited;
        ListPattern(list, root, pattern, fullPath, recurse, visited);
    }
}

void ListSubFolders(QStringList &list, const QString &folder, bool fullPath)
{
    list.clear();
    if (folder.isEmpty())
        return;
    const QString root = IncludeTrailingSlash(folder);
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, kListingOrder);
    for (const QString &name : names)
        list.append(fullPath ? root + name : name);
}

QString ExtractFileNameNoExt(const QString &path)
{
    // With neither separator both searches give -1 and the whole text is the name. Cutting the
    // folder off first keeps its full stops out of the search: "/v1.2/readme" gives "readme".
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QStringList SortedSubFolders(const QString &folder, Qt::CaseSensitivity sensitivity)
{
    QStringList folders;
    ListSubFolders(folders, folder, false);
    // The listing comes without regard to case, so a case-sensitive order needs this second sort.
    folders.sort(sensitivity);
    return folders;
}
