#include "unFirebirdEmbedded.h"

#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kEngineLibrary[] = "plugins/libEngine12.so";

// The pieces of the installation the engine reads from its folder: its plugins, the
// character sets (UTF8 needs intl/) and the message texts of its errors.
const char *const kLinkedEntries[] = {"plugins", "intl", "firebird.msg", "UDF"};

const char kConfiguration[] =
    "# Written by the program before its first database connection.\n"
    "# Database files are opened by the engine inside the program, never through a server.\n"
    "# Several running copies of the program open the same files at once: each process has\n"
    "# its own page cache, and they keep each other informed through the lock files of\n"
    "# the one lock folder they share (FIREBIRD_LOCK).\n"
    "Providers = Engine12\n"
    "ServerMode = Classic\n"
    "UdfAccess = None\n"
    "ExternalFileAccess = None\n";

bool HasEngine(const QString &root)
{
    return QFileInfo(JoinPath(root, QString::fromLatin1(kEngineLibrary))).isFile();
}

QStringList CandidateRoots()
{
    QStringList roots;
    const QString configured = qEnvironmentVariable("FIREBIRD");
    if (!configured.isEmpty())
        roots << configured;
    // Debian and Ubuntu install below the multiarch library folder, other packagings below
    // /usr/lib, /usr/lib64 or /opt.
    const QDir usrLib(QStringLiteral("/usr/lib"));
    for (const QString &arch : usrLib.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        roots << QStringLiteral("/usr/lib/%1/firebird/3.0").arg(arch);
    roots << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/usr/lib64/firebird/3.0")
          << QStringLiteral("/opt/firebird");
    return roots;
}

bool LinksTo(const QString &link, const QString &target)
{
    const QFileInfo info(link);
    return info.isSymLink() && info.symLinkTarget() == target;
}

bool SetLink(const QString &target, const QString &link)
{
    if (LinksTo(link, target))
        return true;
    // Made beside it and renamed over what lies there: another start at the same moment,
    // which may be using the link already, never finds it missing.
    const QString made = WriterTemporaryPath(link, QRandomGenerator::global()->generate());
    if (QFile::link(target, made) && ::rename(QFile::encodeName(made).constData(), QFile::encodeName(link).constData()) == 0)
        return true;
    QFile::remove(made);
    // Another start of the program may have made the same link in the meantime.
    return LinksTo(link, target);
}

// False with the cause in Failure when the file cannot be written.
bool WriteConfiguration(const QString &file, TWriteFailure &Failure)
{
    const QByteArray content(kConfiguration);
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return true;
    current.close();
    return SafeWriteFile(file, content, nullptr, {}, &Failure);
}

// A folder of this user only: made with mode 0700 when missing; refused when it is a link,
// not a folder or someone else's; rights wider than the user's are taken back.
bool CheckPrivateFolder(const QString &folder, QString *reason)
{
    switch (MakeOwnFolder(folder)) {
    case TOwnFolder::Ready:
        return true;
    case TOwnFolder::NotMade:
        *reason = QStringLiteral("无法创建数据库引擎的锁文件夹：") + folder;
        return false;
    case TOwnFolder::NotOwn:
        *reason = QStringLiteral("数据库引擎的锁文件夹不是当前用户自己的文件夹（或是一个链接），不能使用：") + folder;
        return false;
    case TOwnFolder::NotRestricted:
        break;
    }
    *reason = QStringLiteral("无法设置数据库引擎的锁文件夹的权限：") + folder;
    return false;
}

} // namespace

QString EngineLockFolder()
{
    const QString configured = qEnvironmentVariable("FIREBIRD_LOCK");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    // The same path for every copy of the program this user runs, whatever temporary folder
    // each one has: copies that took different lock folders would open one database without
    // knowing of each other. Not in the temporary folder, which the program's own files
    // (the pages of a long preview, the exports being put together) may fill.
    const QString state = ProgramStateFolder();
    if (state.isEmpty())
        return JoinPath(QDir::tempPath(), QStringLiteral("tabulon2009-%1/firebird-lock").arg(::getuid()));
    return JoinPath(state, QStringLiteral("firebird-lock"));
}

QString EmbeddedEngineFolder()
{
    // Beside the lock folder: the engine writes its log there.
    const QString state = ProgramStateFolder();
    return state.isEmpty() ? JoinPath(PrivateTempFolder(), QStringLiteral("firebird"))
                           : JoinPath(state, QStringLiteral("firebird"));
}

QString InstalledFirebirdRoot()
{
    const QString own = QDir::cleanPath(EmbeddedEngineFolder());
    for (const QString &root : CandidateRoots()) {
        // FIREBIRD may already name the folder this program wrote (a child of ours inherits it).
        if (QDir::cleanPath(root) == own)
            continue;
        if (!HasEngine(root))
            continue;
        // Such a folder of another copy of the program (its links, in its own state folder)
        // stands for the installation it links to.
        const QString plugins = QFileInfo(JoinPath(root, QStringLiteral("plugins"))).canonicalFilePath();
        return QFileInfo(plugins).path();
    }
    return QString();
}

namespace {

QString NoRoomForEngine(const QString &Lock)
{
    return QStringLiteral("磁盘空间不足，无法写入数据库引擎的锁文件夹：") + Lock;
}

// Every block of File's length on the disk; false only when the disk has no room for it.
bool ReserveFile(const QByteArray &File)
{
    const int fd = ::open(File.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return true;
    bool room = true;
    struct stat info {};
    // A file whose blocks cover its length has its room already: nothing to ask for.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && qint64(info.st_blocks) * 512 < qint64(info.st_size)) {
        int result;
        do
            result = ::fallocate(fd, 0, 0, info.st_size);
        while (result != 0 && errno == EINTR);
        room = result == 0 || (errno != ENOSPC && errno != EDQUOT);
    }
    ::close(fd);
    return room;
}

} // namespace

bool EngineHasRoom(QString *Reason)
{
    const QString lock = EngineLockFolder();
    const qint64 free = FreeDiskSpace(lock);
    if (free < 0 || free >= EngineRoomNeeded)
        return true;
    if (Reason)
        *Reason = NoRoomForEngine(lock);
    return false;
}

bool ReserveEngineFiles(QString *Reason)
{
    const QString lock = EngineLockFolder();
    const QDir folder(lock);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
        if (!ReserveFile(QFile::encodeName(folder.filePath(name)))) {
            if (Reason)
                *Reason = NoRoomForEngine(lock);
            return false;
        }
    return true;
}

bool PrepareEmbeddedEngine(QString *reason)
{
    static bool prepared = false;
    if (prepared)
        return true;
    auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };

    const QString installed = InstalledFirebirdRoot();
    if (installed.isEmpty())
        return fail(QStringLiteral("未找到Firebird 3嵌入式数据库引擎（Engine12），请先安装firebird3.0-server-core。"));

    const QString folder = EmbeddedEngineFolder();
    TWriteFailure failure = TWriteFailure::None;
    if (!QDir().mkpath(folder) || !WriteConfiguration(JoinPath(folder, QStringLiteral("firebird.conf")), failure))
        return fail(failure == TWriteFailure::NoSpace ? QStringLiteral("磁盘空间不足，无法写入数据库引擎的配置文件夹：") + folder
                                                      : QStringLiteral("无法写入数据库引擎的配置文件夹：") + folder);
    for (const char *entry : kLinkedEntries) {
        const QString name = QString::fromLatin1(entry);
        const QString target = JoinPath(installed, name);
        if (QFileInfo::exists(target) && !SetLink(target, JoinPath(folder, name)))
            return fail(QStringLiteral("无法写入数据库引擎的配置文件夹：") + folder);
    }

    const QString lock = EngineLockFolder();
    QString lockReason;
    // The default folder's parent is the user's own state folder (checked as such: a link
    // of the user's to a folder of the user's serves), or the private folder below the
    // system temporary folder, checked the same way, so that a folder someone else made
    // there is never used.
    const QString parent = QFileInfo(lock).path();
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && IncludeTrailingSlash(parent) != ProgramStateFolder()
        && !CheckPrivateFolder(parent, &lockReason))
        return fail(lockReason);
    if (!CheckPrivateFolder(lock, &lockReason))
        return fail(lockReason);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
    qputenv("FIREBIRD", QFile::encodeName(folder));
    prepared = true;
    return true;
}
