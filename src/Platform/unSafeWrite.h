#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>

// Files are never written in place: the data goes to the temporary file beside the target
// (the target's name followed by "~"), is flushed to disk, the free space is checked, and
// only then is the temporary renamed over the target, whose permissions it has taken over.
// A failure at any step leaves the previous file whole and removes the temporary.
class TSafeFileWriter
{
public:
    explicit TSafeFileWriter(const QString &target);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter &) = delete;
    TSafeFileWriter &operator=(const TSafeFileWriter &) = delete;

    // Opens the temporary file. ExpectedSize, when known, is checked against the free
    // space of the target's file system before anything is written.
    bool Open(qint64 expectedSize = 0);
    QIODevice *Device();
    bool Write(const QByteArray &data);
    // Flushes, syncs and renames the temporary over the target.
    bool Commit();
    // Removes the temporary; the target stays as it was.
    void Abort();

    QString TempPath() const { return FTarget + QLatin1Char('~'); }
    const QString &Target() const { return FTarget; }
    const QString &ErrorString() const { return FError; }

private:
    QString FTarget;
    QString FError;
    std::unique_ptr<QFile> FFile;
    bool FFailed = false;
};

// Writes the whole data through TSafeFileWriter; the message of a failure goes to error.
bool SafeWriteFile(const QString &target, const QByteArray &data, QString *error = nullptr);

// Free bytes on the file system that holds path (its folder when the file does not exist).
qint64 FreeDiskSpace(const QString &path);

// The file exists and its owner may not write it. Checked on the permission bits as well,
// so that a program run with the rights to write anything still sees a file the user
// marked read-only.
bool IsReadOnlyFile(const QFileInfo &info);
