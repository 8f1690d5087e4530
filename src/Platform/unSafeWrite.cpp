#include "unSafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstdio>
#include <unistd.h>

TSafeFileWriter::TSafeFileWriter(const QString &target) : FTarget(target) {}

TSafeFileWriter::~TSafeFileWriter()
{
    if (FFile)
        Abort();
}

qint64 FreeDiskSpace(const QString &path)
{
    QFileInfo info(path);
    QString probe = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    QStorageInfo storage(probe);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool TSafeFileWriter::Open(qint64 expectedSize)
{
    FError.clear();
    FFailed = false;
    const QString folder = QFileInfo(FTarget).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        FError = QStringLiteral("文件夹不存在：%1").arg(folder);
        return false;
    }
    if (expectedSize > 0) {
        const qint64 free = FreeDiskSpace(folder);
        if (free >= 0 && free < expectedSize) {
            FError = QStringLiteral("磁盘空间不足，无法保存文件：%1").arg(FTarget);
            return false;
        }
    }
    FFile = std::make_unique<QFile>(TempPath());
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = QStringLiteral("无法创建临时文件：%1").arg(TempPath());
        FFile.reset();
        return false;
    }
    // The new file keeps who may read and write the one it replaces, before any data is in
    // it; the owner may always write it (a read-only target is replaced only by consent).
    if (QFileInfo::exists(FTarget)) {
        const QFileDevice::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        FFile->setPermissions((QFile::permissions(FTarget) & ~userBits) | QFileDevice::ReadOwner |
                              QFileDevice::WriteOwner);
    }
    return true;
}

QIODevice *TSafeFileWriter::Device()
{
    return FFile.get();
}

bool TSafeFileWriter::Write(const QByteArray &data)
{
    if (!FFile || FFailed)
        return false;
    if (FFile->write(data) != data.size()) {
        FFailed = true;
        FError = QStringLiteral("写文件失败：%1").arg(TempPath());
        return false;
    }
    return true;
}

bool TSafeFileWriter::Commit()
{
    if (!FFile) {
        if (FError.isEmpty())
            FError = QStringLiteral("文件未打开：%1").arg(FTarget);
        return false;
    }
    bool ok = !FFailed && FFile->error() == QFileDevice::NoError && FFile->flush();
    if (ok)
        ok = ::fsync(FFile->handle()) == 0;
    const qint64 written = FFile->size();
    FFile->close();
    if (!ok) {
        if (FError.isEmpty())
            FError = QStringLiteral("写文件失败（磁盘可能已满）：%1").arg(TempPath());
        Abort();
        return false;
    }
    // The rename needs no space, but a target on a full disk would have failed above;
    // checking the written size catches a short write the device did not report.
    if (QFileInfo(TempPath()).size() != written) {
        FError = QStringLiteral("写文件失败：%1").arg(TempPath());
        Abort();
        return false;
    }
    const QByteArray from = QFile::encodeName(TempPath());
    const QByteArray to = QFile::encodeName(FTarget);
    if (std::rename(from.constData(), to.constData()) != 0) {
        FError = QStringLiteral("无法替换文件：%1").arg(FTarget);
        Abort();
        return false;
    }
    FFile.reset();
    return true;
}

void TSafeFileWriter::Abort()
{
    if (FFile) {
        if (FFile->isOpen())
            FFile->close();
        FFile.reset();
    }
    QFile::remove(TempPath());
}

bool SafeWriteFile(const QString &target, const QByteArray &data, QString *error)
{
    TSafeFileWriter writer(target);
    const bool ok = writer.Open(data.size()) && writer.Write(data) && writer.Commit();
    if (!ok && error)
        *error = writer.ErrorString();
    return ok;
}

bool IsReadOnlyFile(const QFileInfo &info)
{
    return info.exists() && (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable());
}
