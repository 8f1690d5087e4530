/*
 * Copies Excel template workbooks out of the template database into ordinary files. Open takes the
 * database object from the shared factory and connects it, and ExtractTemplate raises EQsError
 * until that has succeeded. The extraction rewrites the key through DatabaseKey, asks for the
 * matching row and passes its bytes to the safe writer. The database pointer is not deleted here.
 */
#include "unQnExcelFilesExAndImport.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsError.h"
#include "unSafeWrite.h"
#include "unUniDACDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TQnExcelFilesExAndImport::TQnExcelFilesExAndImport() = default;
TQnExcelFilesExAndImport::~TQnExcelFilesExAndImport() = default;

// The test reads Key as it was passed, so a dotted and an already converted key are both
// recognised. "Bill" and "Bill.xls" become "Bill\xls", while "Bill.xlsx" becomes "Bill\xlsx",
// because ".xls" is found inside ".xlsx". The test is case-sensitive.
QString TQnExcelFilesExAndImport::DatabaseKey(const QString &Key)
{
    QString key = Key;
    key.replace(QLatin1Char('.'), QLatin1Char('\\'));
    if (!Key.contains(QLatin1String(".xls")) && !Key.contains(QLatin1String("\\xls")))
        key += QStringLiteral("\\xls");
    return key;
}

bool TQnExcelFilesExAndImport::Open(const QString &DatabaseFile)
{
    const QString path = DatabaseFile.isEmpty() ? SystemDataFilePath(ReportTemplateDbName) : DatabaseFile;
    // One box says what failed and, below it, why (a full disk, a damaged file): the
    // database layer keeps its own.
    TQuietDBErrors quiet;
    FDB = QFileInfo::exists(path) ? GetUniDACFactory()->GetDB(path) : nullptr;
    if (!FDB) {
        ShowInformation(MessageWithReason(QStringLiteral("打开ReportFormsExcelData.FDB出错"), quiet.LastError()));
        return false;
    }
    // The factory may hand back a database that is already connected, so Connect runs just for an
    // unconnected one; 0 means success.
    if (!FDB->Connected() && FDB->Connect(path) != 0) {
        const QString failed = QStringLiteral("无法打开数据库") + QStringLiteral("系统数据/") + QStringLiteral("ReportFormsExcelData.FDB");
        ShowInformation(MessageWithReason(failed, quiet.LastError()));
        // Cleared so that ExtractTemplate raises its error instead of querying an unconnected
        // database.
        FDB = nullptr;
        return false;
    }
    return true;
}

bool TQnExcelFilesExAndImport::ExtractTemplate(const QString &Key, const QString &TargetFile, bool ReplaceSilently,
                                               TWriteFailure *Failure)
{
    // Reset first, so a false result that leaves None here did not come from the file write.
    if (Failure)
        *Failure = TWriteFailure::None;
    if (Key.isEmpty() || TargetFile.isEmpty())
        return false;
    const QString folder = QFileInfo(TargetFile).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    if (!FDB)
        throw EQsError(QStringLiteral("打开ReportFormsExcelData.FDB出错"));
    const QString key = DatabaseKey(Key);
    std::unique_ptr<TDBQuery> query(
        FDB->OpenQuery(QStringLiteral(R"(SELECT * FROM "ReportFormsInf" WHERE "FileName" = ?)"), {key}));
    if (!query)
        throw EQsError(QStringLiteral("读取Excel模板数据库出错。"));
    // The key has to name exactly one row; duplicates are refused like a missing template.
    if (query->IsEmpty() || query->RecordCount() != 1) {
        QString shown = Key;
        shown.replace(QLatin1Char('\\'), QLatin1Char('.'));
        ShowWarning(QStringLiteral("数据库中还未录入文件:") + shown);
        return false;
    }
    query->First();
    if (query->IsNull(QStringLiteral("File"))) {
        ShowWarning(QStringLiteral("数据库中的:") + key + QStringLiteral(".xlsx文件为空!"));
        return false;
    }
    QString target = TargetFile;
    // "Bill" becomes "Bill.xlsx"; a name with an extension of its own keeps it.
    if (QFileInfo(TargetFile).suffix().isEmpty())
        target += QStringLiteral(".xlsx");
    if (QFileInfo::exists(target) && !ReplaceSilently
        && !ConfirmYesNo(TargetFile + QStringLiteral(" 文件已存在,是否覆盖？"), false, TMsgKind::Warning))
        return false;
    // Written through the safe writer: an existing file is replaced only by a whole one.
    QString error;
    TWriteFailure failure = TWriteFailure::None;
    if (!SafeWriteFile(target, query->AsBytes(QStringLiteral("File")), &error, {}, &failure)) {
        if (Failure)
            *Failure = failure;
        // A working copy in the private temporary folder: that folder took no more, the
        // file the user asked for was not written yet.
        const QString temporary = PrivateTempFolder();
        const QString staged = QFileInfo(target).absoluteFilePath().startsWith(temporary)
                                   ? TemporaryFolderFailureMessage(failure, temporary)
                                   : QString();
        ShowWarning(staged.isEmpty() ? error : staged);
        return false;
    }
    return QFileInfo::exists(target);
}
