#include "unUniDACDB.h"

#include "unFirebirdEmbedded.h"
#include "unMessageService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <cerrno>

#include <unistd.h>

namespace {

const char kDriver[] = "QIBASE";
const char kUserName[] = "SYSDBA";

TUniDACFactory *g_factory = nullptr;

QString &PasswordSetting()
{
    static QString password = QStringLiteral("pinewoods");
    return password;
}

int g_quietDepth = 0;

QString &QuietError()
{
    static QString text;
    return text;
}

void ShowDBError(const QString &text)
{
    if (g_quietDepth > 0) {
        QuietError() = text;
        return;
    }
    ShowMessage({TMsgKind::Error, text, QStringLiteral("系统错误"), TMsgButtons::Ok, mrOk});
}

QString ConnectPrefix()
{
    return QStringLiteral("uniDAC连接失败:");
}

QString NotADatabase(const QString &path)
{
    return QStringLiteral("文件不是有效的数据库文件，或数据库文件已损坏：") + path;
}

QString MissingFile(const QString &path)
{
    return QStringLiteral("数据库文件不存在：") + path;
}

QString NoPermission(const QString &path)
{
    return QStringLiteral("没有打开数据库文件的权限：") + path;
}

// A Firebird file begins with its header page: page type 1, and an on-disk structure
// version carrying the Firebird flag 0x8000. Anything else is not handed to the engine.
QString CheckDatabaseFile(const QString &file, const QString &path)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return NotADatabase(path);
    QFile data(file);
    if (!data.open(QIODevice::ReadOnly))
        return NoPermission(path);
    const QByteArray head = data.read(20);
    if (info.size() < 1024 || head.size() < 20)
        return NotADatabase(path);
    const auto byteAt = [&head](int i) { return quint8(head.at(i)); };
    const quint16 ods = quint16(byteAt(18) | (byteAt(19) << 8));
    if (byteAt(0) != 1 || (ods & 0x8000) == 0)
        return NotADatabase(path);
    return QString();
}

QString ErrorText(const QSqlError &error)
{
    return error.text().trimmed();
}

// An attach refused for want of rights, where the engine could not write its lock folder
// (read-only, or not the user's to write): that folder named, not the database file. Empty
// for every other failure.
QString LockFolderFailure(const QString &EngineText)
{
    if (!EngineText.contains(QLatin1String("permission denied"), Qt::CaseInsensitive)
        && !EngineText.contains(QLatin1String("read-only file system"), Qt::CaseInsensitive))
        return QString();
    const QString lock = EngineLockFolder();
    if (::access(QFile::encodeName(lock).constData(), W_OK | X_OK) == 0)
        return QString();
    if (errno == EROFS)
        return QStringLiteral("数据库引擎的锁文件夹是只读的，无法打开数据库：") + lock;
    return QStringLiteral("没有写入数据库引擎的锁文件夹的权限，无法打开数据库：") + lock;
}

// ReserveEngineFiles before a statement or a transaction, at most every few tenths of a
// second: a query in a loop does not list the lock folder each time, and a lock file grows
// only as more is locked.
bool EngineFilesReserved(QString &Reason)
{
    static QElapsedTimer last;
    if (last.isValid() && !last.hasExpired(200))
        return true;
    if (!ReserveEngineFiles(&Reason))
        return false;
    last.start();
    return true;
}

} // namespace

QString ConnectFailureText(const QString &path, const QString &engineText)
{
    const QString text = engineText.toLower();
    const auto has = [&text](const char *word) { return text.contains(QLatin1String(word)); };
    QString reason;
    if (has("\"lock\" operation") || has("already opened") || has("lock time-out") || has("resource busy")
        || has("is in use"))
        reason = QStringLiteral("数据库文件正被其他程序使用，无法打开：") + path;
    else if (has("no such file"))
        reason = MissingFile(path);
    else if (has("permission denied"))
        reason = NoPermission(path);
    else if (has("unsupported on-disk structure"))
        reason = QStringLiteral("数据库文件的格式版本不受支持：") + path;
    else if (has("not a valid database") || has("size is less than expected") || has("corrupt")
             || has("wrong page type") || has("checksum") || has("\"read\" operation"))
        reason = NotADatabase(path);
    else
        reason = QStringLiteral("无法打开数据库文件：") + path + QLatin1Char('\n') + engineText;
    return ConnectPrefix() + reason;
}

// ---------------------------------------------------------------------------- TUniDACDB

TUniDACDB::TUniDACDB(const QString &path) : TBaseDB(path)
{
    static int serial = 0;
    FConnectionName = QStringLiteral("QsDB-%1").arg(++serial);
}

TUniDACDB::~TUniDACDB()
{
    CloseAllDataSets();
    if (!QSqlDatabase::contains(FConnectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        // A transaction nobody committed is never committed on the way out.
        if (FInTransaction)
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

QSqlDatabase TUniDACDB::Connection() const
{
    if (!QSqlDatabase::contains(FConnectionName))
        return QSqlDatabase();
    return QSqlDatabase::database(FConnectionName, false);
}

bool TUniDACDB::Connected() const
{
    return Connection().isOpen();
}

int TUniDACDB::Connect(const QString &path)
{
    // A full disk (the engine's configuration or lock folder) is no fault of the connection:
    // it is said as the safe writer says it, without the connection's prefix.
    const auto fail = [](const QString &reason) {
        ShowDBError(reason.startsWith(QStringLiteral("磁盘空间不足")) ? reason : ConnectPrefix() + reason);
        return 1;
    };
    QString reason;
    if (!PrepareEmbeddedEngine(&reason))
        return fail(reason);
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(kDriver)))
        return fail(QStringLiteral("未安装Firebird数据库驱动（Qt的QIBASE驱动，libqt6sql6-ibase）。"));
    const QString file = ResolveDBFilePath(path);
    if (file.isEmpty())
        return fail(MissingFile(path));
    reason = CheckDatabaseFile(file, path);
    if (!reason.isEmpty())
        return fail(reason);

    SetPathKey(file);
    if (FInTransaction) {
        Connection().rollback();
        FInTransaction = false;
    }
    CloseAllDataSets();
    QSqlDatabase db = QSqlDatabase::contains(FConnectionName)
                          ? QSqlDatabase::database(FConnectionName, false)
                          : QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), FConnectionName);
    db.close();
    // A local file path and no host name: the engine inside this process opens it.
    db.setDatabaseName(file);
    db.setUserName(QString::fromLatin1(kUserName));
    db.setPassword(DatabasePassword());
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    // Every attach, not only the first: the disk may have filled since the start.
    if (!EngineHasRoom(&reason))
        return fail(reason);
    if (!db.open()) {
        const QString lockFolder = LockFolderFailure(db.lastError().databaseText());
        ShowDBError(lockFolder.isEmpty() ? ConnectFailureText(path, db.lastError().databaseText())
                                         : ConnectPrefix() + lockFolder);
        return 1;
    }
    // The lock files the attach made or grew get their room before anything else is written.
    if (!ReserveEngineFiles(&reason)) {
        db.close();
        return fail(reason);
    }
    return 0;
}

bool TUniDACDB::Execute(QSqlQuery &query, const QString &sql, const QVariantList &params, QString &error)
{
    if (!Connected()) {
        error = QStringLiteral("数据库未连接：") + Path();
        return false;
    }
    if (!EngineFilesReserved(error))
        return false;
    query = QSqlQuery(Connection());
    if (query.prepare(sql)) {
        for (const QVariant &value : params)
            query.addBindValue(value);
        if (query.exec())
            return true;
    }
    error = ErrorText(query.lastError());
    return false;
}

TDBQuery *TUniDACDB::OpenQuery(const QString &sql, const QVariantList &params)
{
    QSqlQuery query;
    QString error;
    if (Execute(query, sql, params, error))
        return AdoptQuery(std::move(query));
    ShowDBError(QStringLiteral("数据库查询失败失败:") + error);
    return nullptr;
}

bool TUniDACDB::ExecSQL(const QString &sql, const QVariantList &params)
{
    QSqlQuery query;
    QString error;
    if (Execute(query, sql, params, error))
        return true;
    ShowDBError(QStringLiteral("无法执行sql语句:") + sql + QLatin1Char('\r') + error);
    return false;
}

int TUniDACDB::StartTransaction()
{
    if (FInTransaction)
        return 0;
    QSqlDatabase db = Connection();
    if (!db.isOpen()) {
        ShowDBError(QStringLiteral("无法开始事务处理：数据库未连接：") + Path());
        return -1;
    }
    // The disk may have filled since the attach: a lock file the engine grew meanwhile has
    // its room before the transaction writes into it, or the transaction is not started.
    if (QString reason; !EngineFilesReserved(reason)) {
        ShowDBError(QStringLiteral("无法开始事务处理：") + reason);
        return -1;
    }
    if (!db.transaction()) {
        ShowDBError(QStringLiteral("无法开始事务处理：") + ErrorText(db.lastError()));
        return -1;
    }
    FInTransaction = true;
    return 0;
}

void TUniDACDB::Commit()
{
    EndTransaction(true);
}

void TUniDACDB::Rollback()
{
    EndTransaction(false);
}

void TUniDACDB::EndTransaction(bool commit)
{
    if (!FInTransaction)
        return;
    // A failed end is reported once; the handle then counts no transaction, so the next
    // StartTransaction starts afresh.
    FInTransaction = false;
    QSqlDatabase db = Connection();
    if (!(commit ? db.commit() : db.rollback()))
        ShowDBError((commit ? QStringLiteral("无法提交事务处理:") : QStringLiteral("无法撤销事务处理:")) + ErrorText(db.lastError()));
}

// ---------------------------------------------------------------------------- factory

TUniDACDB *TUniDACFactory::GetDB(const QString &path)
{
    if (auto *found = dynamic_cast<TUniDACDB *>(Find(path)))
        return found;
    auto db = std::make_unique<TUniDACDB>(path);
    if (db->Connect(path) != 0)
        return nullptr;
    return static_cast<TUniDACDB *>(Add(std::move(db)));
}

TUniDACFactory *GetUniDACFactory()
{
    if (!g_factory) {
        g_factory = new TUniDACFactory;
        // The connections must close while Qt's SQL layer is still there.
        qAddPostRoutine(FreeUniDACFactory);
    }
    return g_factory;
}

void FreeUniDACFactory()
{
    delete g_factory;
    g_factory = nullptr;
}

TQuietDBErrors::TQuietDBErrors()
{
    if (g_quietDepth++ == 0)
        QuietError().clear();
}

TQuietDBErrors::~TQuietDBErrors()
{
    --g_quietDepth;
}

QString TQuietDBErrors::LastError() const
{
    return QuietError();
}

QString DatabasePassword()
{
    return PasswordSetting();
}

void SetDatabasePassword(const QString &password)
{
    PasswordSetting() = password;
}
