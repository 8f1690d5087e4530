/*
 * Finds the folders the program reads its data from and writes its temporary and auto-save files
 * to, and makes them where they are missing. AutoSaveFolder asks ProgramStateFolder first, which
 * makes the parents and leaves the verdict to StateFolderProblem; when that names a problem,
 * PrivateTempFolder takes over with a folder checked by MakeOwnFolder. Only the private temporary
 * folder is remembered between calls; the state folder is examined anew each time. The path
 * helpers at the end compare files by canonical path.
 */
#include "unPlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kMarkerFolder = "系统数据";

bool HasDataFolders(const QString &folder)
{
    return QFileInfo(JoinPath(folder, QString::fromUtf8(kMarkerFolder))).isDir();
}

// Files already at the target keep their content; QFile::copy refuses to overwrite, so without the
// exists test they would count as failures. The first failure ends the copy and leaves in place
// what was copied so far.
bool CopyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir src(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = JoinPath(to, src.relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFileInfo::exists(target) && !QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString IncludeTrailingSlash(const QString &folder)
{
    // An empty folder stays empty; a slash added to it would name the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// An empty piece returns the other one unchanged, without a separator. Otherwise slashes at the
// seam are collapsed: "data//" and "/x" give "data/x".
QString JoinPath(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    QString left = a;
    while (left.size() > 1 && left.endsWith(QLatin1Char('/')))
        left.chop(1);
    qsizetype start = 0;
    while (start < b.size() && b.at(start) == QLatin1Char('/'))
        ++start;
    return left + QLatin1Char('/') + b.mid(start);
}

QString DetectProgramFolder()
{
    const QString overridden = qEnvironmentVariable("QS_PROGRAM_FOLDER");
    if (!overridden.isEmpty())
        return IncludeTrailingSlash(QDir::cleanPath(overridden));

    // applicationDirPath needs an application object, so a call before one exists uses the current
    // folder.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    QString shipped;
    if (HasDataFolders(appDir))
        shipped = appDir;
    else if (HasDataFolders(QDir(appDir).filePath(QStringLiteral("../share/Tabulon2009"))))
        shipped = QDir::cleanPath(QDir(appDir).filePath(QStringLiteral("../share/Tabulon2009")));
    if (shipped.isEmpty())
        return IncludeTrailingSlash(appDir);
    // Only data beside the executable is used in place. Data found under ../share goes on to the
    // copy below even when it is writable.
    if (QFileInfo(shipped).isWritable() && shipped == appDir)
        return IncludeTrailingSlash(shipped);

    // Installed read-only: work on a copy of the shipped data in the user's data folder.
    const QString userData = JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                      QStringLiteral("Tabulon2009"));
    // The copy is made only while the user's folder lacks the marker folder, so later starts keep
    // the user's changed files. If copying fails, the shipped folder serves.
    if (!HasDataFolders(userData) && !CopyTree(shipped, userData))
        return IncludeTrailingSlash(shipped);
    return IncludeTrailingSlash(userData);
}

QString PrivateTempFolder()
{
    // Worked out once for the system's temporary folder; a process that names another one
    // (TMPDIR) gets a private folder there from then on.
    static QString cached;
    static QString cachedFor;
    const QString temp = QDir::tempPath();
    // The isDir test matters in a long run: when something has cleared the temporary folder
    // meanwhile, the private one is made again.
    if (!cached.isEmpty() && cachedFor == temp && QFileInfo(cached).isDir())
        return cached;
    cachedFor = temp;
    const QString folder = JoinPath(temp, QStringLiteral("tabulon2009-%1").arg(getuid()));
    // A folder that someone else made, or a link, is not ours to use.
    const TOwnFolder own = MakeOwnFolder(folder);
    if (own == TOwnFolder::NotMade || own == TOwnFolder::NotOwn) {
        const QString fallback = QDir::temp().filePath(QStringLiteral("tabulon2009-%1-XXXXXX").arg(getuid()));
        // mkdtemp replaces the six X in this buffer with the name it chose, so the result is read
        // back from templ and not from fallback. If that fails too, the shared temporary folder
        // itself is returned.
        QByteArray templ = QFile::encodeName(fallback);
        if (::mkdtemp(templ.data()))
            cached = IncludeTrailingSlash(QFile::decodeName(templ));
        else
            cached = IncludeTrailingSlash(QDir::tempPath());
        return cached;
    }
    cached = IncludeTrailingSlash(folder);
    return cached;
}

TOwnFolder MakeOwnFolder(const QString &Folder)
{
    const QByteArray native = QFile::encodeName(Folder);
    // EEXIST is no failure yet: whatever already has the name is judged by the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return TOwnFolder::NotMade;
    struct stat st{};
    // lstat looks at the entry itself; stat would follow a link and report its target's owner and
    // type.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return TOwnFolder::NotOwn;
    // 077 selects the rights of group and others. Mode 0755 leaves 055 and is set to 0700; mode
    // 0700 leaves 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return TOwnFolder::NotRestricted;
    return TOwnFolder::Ready;
}

QString XdgBaseFolder(const char *Variable, const QString &UnderHome)
{
    const QString set = qEnvironmentVariable(Variable);
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    return JoinPath(QDir::homePath(), UnderHome);
}

namespace {

// Why the state folder cannot be used, in the user's words; empty when it can. A link the
// user owns to a folder the user owns (one on another disk) serves as the folder would.
QString StateFolderProblem(const QString &Folder)
{
    const QByteArray native = QFile::encodeName(Folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        if (error == EROFS)
            return QStringLiteral("它所在的磁盘是只读的，无法创建");
        if (error == EACCES || error == EPERM)
            return QStringLiteral("没有权限创建它");
        if (error == ENOSPC || error == EDQUOT)
            return QStringLiteral("磁盘空间不足，无法创建");
        return QStringLiteral("无法创建它");
    }
    struct stat st{};
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("无法创建它");
    if (S_ISLNK(st.st_mode)) {
        struct stat target{};
        if (st.st_uid != ::getuid() || ::stat(native.constData(), &target) != 0 || !S_ISDIR(target.st_mode) ||
            target.st_uid != ::getuid())
            return QStringLiteral("它是一个链接，指向的不是当前用户自己的文件夹");
        // From here on the target's mode counts, since the link's own mode says nothing about who
        // may enter the folder. The chmod below follows the link and so changes that same folder.
        st = target;
    } else if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("那里有一个同名的文件，不是文件夹");
    } else if (st.st_uid != ::getuid()) {
        return QStringLiteral("它属于其他用户");
    }
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return QStringLiteral("无法把它的权限收回为当前用户专用");
    // The rights of this process as they are: the owner's bits, a read-only mount.
    if (::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno == EROFS ? QStringLiteral("它所在的磁盘是只读的") : QStringLiteral("没有写入它的权限");
    return QString();
}

} // namespace

QString ProgramStateFolderPath()
{
    return IncludeTrailingSlash(
        JoinPath(XdgBaseFolder("XDG_STATE_HOME", QStringLiteral(".local/state")), QStringLiteral("Tabulon2009")));
}

QString ProgramStateFolder(QString *Problem)
{
    const QString base = XdgBaseFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    // The missing parents are made as the folders of the XDG base directories are: the
    // user's own (mode 0700).
    const QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    // The base is absolute, so the path grows from the root: "/a/b" tries "/a", then "/a/b". A
    // failed mkdir is not reported here; it surfaces when StateFolderProblem cannot make the last
    // folder.
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).exists())
            ::mkdir(QFile::encodeName(path).constData(), 0700);
    }
    const QString folder = JoinPath(base, QStringLiteral("Tabulon2009"));
    const QString problem = StateFolderProblem(folder);
    // Written on success too, as an empty text, so a caller's old value does not linger.
    if (Problem)
        *Problem = problem;
    return problem.isEmpty() ? IncludeTrailingSlash(folder) : QString();
}

QString AutoSaveFolder()
{
    // Decided on each call, so the answer can change during a run when the state folder becomes
    // usable or stops being so.
    const QString state = ProgramStateFolder();
    return state.isEmpty() ? PrivateTempFolder() : state;
}

QString StateFolderWarning()
{
    QString problem;
    if (!ProgramStateFolder(&problem).isEmpty())
        return QString();
    // The three texts go into one arg call, which replaces all places in a single pass; chained
    // calls would take a "%1" inside a folder name for a place to fill.
    return QStringLiteral("无法使用保存工作状态的文件夹：%1（%2）。\n"
                          "自动保存的副本只能暂存在临时文件夹：%3。"
                          "程序意外退出后，若临时文件夹已被清空（如重新启动了计算机），未保存的修改将无法恢复。"
                          "请及时保存工程，或让程序可以使用上面的文件夹。")
        .arg(QDir::toNativeSeparators(ProgramStateFolderPath()), problem, PrivateTempFolder());
}

QString FileSystemPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Such a path is only cleaned as
    // text, so links among its parent folders stay unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool SameFilePath(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Equal texts are settled without asking the file system.
    return a == b || FileSystemPath(a) == FileSystemPath(b);
}
