#include "unPlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kMarkerFolder = "系统数据";

bool HasDataFolders(const QString &folder)
{
    return QFileInfo(JoinPath(folder, QString::fromUtf8(kMarkerFolder))).isDir();
}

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
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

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

    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    QString shipped;
    if (HasDataFolders(appDir))
        shipped = appDir;
    else if (HasDataFolders(QDir(appDir).filePath(QStringLiteral("../share/Tabulon2009"))))
        shipped = QDir::cleanPath(QDir(appDir).filePath(QStringLiteral("../share/Tabulon2009")));
    if (shipped.isEmpty())
        return IncludeTrailingSlash(appDir);
    if (QFileInfo(shipped).isWritable() && shipped == appDir)
        return IncludeTrailingSlash(shipped);

    // Installed read-only: work on a copy of the shipped data in the user's data folder.
    const QString userData = JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                      QStringLiteral("Tabulon2009"));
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
    if (!cached.isEmpty() && cachedFor == temp && QFileInfo(cached).isDir())
        return cached;
    cachedFor = temp;
    const QString folder = JoinPath(temp, QStringLiteral("tabulon2009-%1").arg(getuid()));
    // A folder that someone else made, or a link, is not ours to use.
    const TOwnFolder own = MakeOwnFolder(folder);
    if (own == TOwnFolder::NotMade || own == TOwnFolder::NotOwn) {
        const QString fallback = QDir::temp().filePath(QStringLiteral("tabulon2009-%1-XXXXXX").arg(getuid()));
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
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return TOwnFolder::NotMade;
    struct stat st{};
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return TOwnFolder::NotOwn;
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

QString ProgramStateFolder()
{
    const QString base = XdgBaseFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    // The missing parents are made as the folders of the XDG base directories are: the
    // user's own (mode 0700).
    const QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).exists())
            ::mkdir(QFile::encodeName(path).constData(), 0700);
    }
    const QString folder = JoinPath(base, QStringLiteral("Tabulon2009"));
    return MakeOwnFolder(folder) == TOwnFolder::Ready ? IncludeTrailingSlash(folder) : QString();
}

QString AutoSaveFolder()
{
    const QString state = ProgramStateFolder();
    return state.isEmpty() ? PrivateTempFolder() : state;
}

QString FileSystemPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool SameFilePath(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || FileSystemPath(a) == FileSystemPath(b);
}
