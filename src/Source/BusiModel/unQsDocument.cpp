#include "unQsDocument.h"

#include "gloQsConst.h"
#include "unEnCryption.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unPrivateTemp.h"
#include "unQsError.h"
#include "unQsFuncCompress.h"
#include "unQsProject.h"
#include "unQsSAXHandler.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// The container's own markup, ASCII throughout.
constexpr char kRootStart[] = "<TABULUMDOC>";
constexpr char kRootEnd[] = "</TABULUMDOC>";
constexpr char kHeaderEnd[] = "</HEADER>";
constexpr char kPayloadStart[] = "<THEDATA><![CDATA[";
constexpr char kPayloadEnd[] = "]]></THEDATA>";
constexpr char kProjectStart[] = "<PROJECT";
constexpr char kProjectEnd[] = "</PROJECT>";
constexpr char kHeaderTag[] = "HEADER";
constexpr char kEncryptAttr[] = "ENCRYPT";
constexpr char kCompressAttr[] = "COMPRESS";
constexpr char kEncryptFlag[] = "ENCRYPT=\"";
constexpr char kCompressFlag[] = "COMPRESS=\"";
constexpr char kDataOpen[] = "<THEDATA";
constexpr char kCDataOpen[] = "<![CDATA[";
constexpr char kCDataClose[] = "]]>";
constexpr char kDataClose[] = "</THEDATA>";

constexpr QStringView kRootName = u"TABULUMDOC";
constexpr QStringView kHeaderName = u"HEADER";
constexpr QStringView kDataName = u"THEDATA";
constexpr QStringView kProjectName = u"PROJECT";

qint64 MarkerLength(const char *marker)
{
    return qint64(qstrlen(marker));
}

void MakeOwnerWritable(const QString &path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The root of the reader's object stack while a container is read. It checks the
// container's own elements, passes every event on to the project (which sees them as if
// it were the root itself) and notes whether one PROJECT element was read.
class TQsContainerReader : public TObject, public IQsSaxReadable
{
public:
    explicit TQsContainerReader(TQsProject *Project) : FProject(Project) {}

    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override
    {
        if (FInProject) {
            if (IsTag(TagName, kProjectName))
                throw EQsError(QStringLiteral("文件格式错误：工程元素\"%1\"中又有工程元素").arg(TagName));
        } else {
            CheckContainerElement(TagName);
        }
        return FProject->SaxStartElement(TagName, Attributes, Child);
    }

    int SaxEndElement(const QString &TagName, int &Action) override
    {
        const int result = FProject->SaxEndElement(TagName, Action);
        if (FInProject) {
            // Every element the project knows is read by a child object that pops itself
            // at its own end; the end tags seen here are the project's own and those of
            // elements it passes over.
            if (IsTag(TagName, kProjectName))
                FInProject = false;
        } else if (FLevel > 0) {
            --FLevel;
        }
        return result;
    }

    int SaxCharacters(const QString &TagName, const QString &Text) override
    {
        return FProject->SaxCharacters(TagName, Text);
    }

    bool SawProject() const { return FSawProject; }

private:
    // TABULUMDOC holds HEADER, which holds PROJECT, or THEDATA when the payload was not
    // unwrapped; anything else is not a project file.
    void CheckContainerElement(const QString &TagName)
    {
        const bool known = (FLevel == 0 && IsTag(TagName, kRootName)) ||
                           (FLevel == 1 && IsTag(TagName, kHeaderName)) ||
                           (FLevel == 2 && (IsTag(TagName, kProjectName) || IsTag(TagName, kDataName)));
        if (!known) {
            if (FLevel == 0)
                throw EQsError(QStringLiteral("文件格式错误：文档元素\"%1\"不是\"%2\"").arg(TagName, kRootName));
            throw EQsError(QStringLiteral("文件格式错误：不可识别的元素\"%1\"").arg(TagName));
        }
        if (FLevel == 2 && IsTag(TagName, kProjectName)) {
            if (FSawProject)
                throw EQsError(QStringLiteral("文件格式错误：文件中有多个工程元素"));
            FSawProject = true;
            FInProject = true;
            return;
        }
        ++FLevel;
    }

    TQsProject *FProject;
    int FLevel = 0;
    bool FInProject = false;
    bool FSawProject = false;
};

// The prepared copy while PrepareLoad works on it; removed unless it is handed out.
class TPreparedCopy
{
public:
    explicit TPreparedCopy(const QString &path) : FFile(path) {}
    ~TPreparedCopy()
    {
        if (!FKeep) {
            FFile.close();
            QFile::remove(FFile.fileName());
        }
    }
    QFile &File() { return FFile; }
    void Keep() { FKeep = true; }

private:
    QFile FFile;
    bool FKeep = false;
};

QByteArray ReadRange(QIODevice &device, qint64 from, qint64 to)
{
    if (!device.seek(from))
        throw EQsError(QStringLiteral("读文件失败：%1").arg(device.errorString()));
    const QByteArray bytes = device.read(to - from);
    if (bytes.size() != to - from)
        throw EQsError(QStringLiteral("读文件失败：%1").arg(device.errorString()));
    return bytes;
}

} // namespace

TQsDocument::TQsDocument(QObject *Owner) : FOwner(Owner), FProject(std::make_unique<TQsProject>()) {}

TQsDocument::~TQsDocument()
{
    if (!FKeepAutoSave && !FAutoSavePath.isEmpty())
        RemoveAutoSaveCopy(FAutoSavePath);
}

int TQsDocument::Fail(const QString &Message)
{
    FLastError = Message;
    return dsFailed;
}

// ---- Loading ------------------------------------------------------------------------------

QString TQsDocument::PreparedLoadName(const QString &FileName)
{
    const QFileInfo info(FileName);
    QString name = info.fileName();
    const QString suffix = info.suffix();
    if (!suffix.isEmpty())
        name.replace(QLatin1Char('.') + suffix, PreparedLoadExt.toString(), Qt::CaseInsensitive);
    if (!IsSafePathName(name))
        return QString();
    return JoinPath(PrivateTempFolder(), name);
}

// Unwraps an enciphered container in place (a prepared copy on disk, or the bytes of a file
// in memory): the header's flags become "F" and the payload is replaced by the plain project
// element. Unwrapped tells whether there was anything to unwrap.
int TQsDocument::UnwrapContainer(QIODevice &file, bool &Unwrapped)
{
    Unwrapped = false;
    try {
        QBuffer head;
        head.open(QIODevice::WriteOnly);
        bool encrypt = false;
        bool compress = false;
        if (ReadElementHead(&file, &head, kHeaderTag) == 0) {
            encrypt = IsStreamFlagTrue(head.data(), kEncryptAttr);
            compress = IsStreamFlagTrue(head.data(), kCompressAttr);
        }
        if (!(encrypt && compress))
            return dsOk;

        PatchStreamFlag(&file, kEncryptFlag, false);
        PatchStreamFlag(&file, kCompressFlag, false);

        const qint64 dataAt = FindInStream(&file, kDataOpen);
        if (dataAt < 0 || !file.seek(dataAt))
            return dsOk;
        const qint64 cdataAt = FindInStream(&file, kCDataOpen);
        if (cdataAt < 0 || !file.seek(cdataAt + MarkerLength(kCDataOpen)))
            return dsOk;
        const qint64 textAt = cdataAt + MarkerLength(kCDataOpen);
        const qint64 cdataEnd = FindInStream(&file, kCDataClose);
        if (cdataEnd >= 0)
            file.seek(cdataEnd + MarkerLength(kCDataClose));
        const qint64 dataEnd = FindInStream(&file, kDataClose);
        if (dataEnd < 0)
            return dsOk;
        if (cdataEnd < 0)
            return Fail(QStringLiteral("文件已损坏：数据段没有结束标记\"]]>\""));

        // The payload is deciphered into one buffer of its packed bytes, which are
        // inflated straight into the plain container: the bytes before "<THEDATA" (the
        // flags patched), the project text, the bytes after "</THEDATA>".
        const qint64 tailAt = dataEnd + MarkerLength(kDataClose);
        TEnCryption cipher;
        cipher.InitKey(TCipherKeyKind::ckProjectFile);
        if (auto *buffer = qobject_cast<QBuffer *>(&file)) {
            // In memory the text is read where it lies, deciphered over itself (the bytes
            // are replaced whatever comes of it), and the container replaced at once.
            QByteArray &bytes = buffer->buffer();
            char *data = bytes.data();
            const QByteArrayView whole(bytes);
            QByteArray plain;
            plain.reserve(dataAt);
            plain.append(whole.first(dataAt));
            DecipherInflateTextInPlace(cipher, data + textAt, cdataEnd - textAt, plain, whole.size() - tailAt);
            plain.append(whole.sliced(tailAt));
            bytes.swap(plain);
            buffer->seek(0);
        } else {
            const QByteArray tail = ReadRange(file, tailAt, file.size());
            QByteArray plain;
            DecipherInflateText(cipher, ReadRange(file, textAt, cdataEnd), plain, tail.size());
            plain.append(tail);
            if (!TruncateDevice(&file, dataAt) || !file.seek(dataAt))
                throw EQsError(QStringLiteral("写文件失败：%1").arg(file.errorString()));
            WriteStreamText(&file, plain);
            if (auto *onDisk = qobject_cast<QFileDevice *>(&file); onDisk && !onDisk->flush())
                throw EQsError(QStringLiteral("写文件失败：%1").arg(file.errorString()));
        }
        Unwrapped = true;
    } catch (const EQsError &e) {
        return Fail(e.Message());
    } catch (const std::exception &e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    return dsOk;
}

int TQsDocument::PrepareLoad(const QString &FileName, QString &TempName)
{
    TempName.clear();
    FLastError.clear();
    const QString prepared = PreparedLoadName(FileName);
    if (prepared.isEmpty())
        return Fail(QStringLiteral("文件名不能用作临时文件名：%1").arg(FileName));
    if (!QFileInfo(FileName).isFile())
        return Fail(QStringLiteral("文件不存在：%1").arg(FileName));
    // A file that lies in the temporary folder under its prepared name would be removed
    // to make room for its own copy.
    if (QFileInfo(FileName).canonicalFilePath() == QFileInfo(prepared).canonicalFilePath())
        return Fail(QStringLiteral("文件与其临时副本同名，请先把它移到别的文件夹：%1").arg(FileName));
    if (QFileInfo::exists(prepared)) {
        MakeOwnerWritable(prepared);
        if (!QFile::remove(prepared))
            return Fail(QStringLiteral("无法删除临时文件：%1").arg(prepared));
    }
    if (!QFile::copy(FileName, prepared))
        return Fail(QStringLiteral("无法复制文件：%1").arg(FileName));

    TPreparedCopy copy(prepared);
    // The copy takes the permissions of the original, which may be read-only.
    MakeOwnerWritable(prepared);
    QFile &file = copy.File();
    if (!file.open(QIODevice::ReadWrite))
        return Fail(QStringLiteral("无法打开文件：%1").arg(prepared));

    bool unwrapped = false;
    const int status = UnwrapContainer(file, unwrapped);
    if (status != dsOk || !unwrapped)
        return status;
    file.close();
    copy.Keep();
    TempName = prepared;
    return dsOk;
}

int TQsDocument::LoadFromSax(const QString &FileName, int &Done)
{
    return LoadProject([&FileName](TObject *Reader) { return SaxLoadFile(FileName, Reader); }, Done);
}

int TQsDocument::LoadProject(const std::function<TQsSaxLoadResult(TObject *Reader)> &Parse, int &Done)
{
    Done = -1;
    FLastError.clear();
    try {
        auto fresh = std::make_unique<TQsProject>();
        // What the window hung on the project before opening (the password check, the
        // progress bar) serves the project being read.
        fresh->OnCheckDirty = FProject->OnCheckDirty;
        fresh->OnStepSysBar = FProject->OnStepSysBar;
        fresh->OnCheckPrjPassWord = FProject->OnCheckPrjPassWord;
        fresh->OnRunScript = FProject->OnRunScript;

        TQsContainerReader reader(fresh.get());
        const TQsSaxLoadResult result = Parse(&reader);
        if (!result.Ok())
            return Fail(result.ErrorText);
        Done = 0;
        // A container without a project would open as an empty project, and the next save
        // would write that over the file.
        if (!reader.SawProject())
            return Fail(QStringLiteral("文件中没有工程数据（缺少PROJECT元素）"));
        FProject = std::move(fresh);
    } catch (const EQsError &e) {
        return Fail(e.Message());
    } catch (const std::exception &e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    return dsOk;
}

int TQsDocument::LoadFromFile(const QString &FileName)
{
    // Both steps in memory: the file is read once, unwrapped in a buffer and parsed from
    // there, with no prepared copy written and read back.
    FLastError.clear();
    if (!QFileInfo(FileName).isFile())
        return Fail(QStringLiteral("文件不存在：%1").arg(FileName));
    QByteArray bytes;
    {
        QFile source(FileName);
        if (!source.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("无法打开文件：%1").arg(FileName));
        bytes = source.readAll();
    }
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadWrite))
            return Fail(QStringLiteral("无法打开文件：%1").arg(FileName));
        bool unwrapped = false;
        const int status = UnwrapContainer(buffer, unwrapped);
        if (status != dsOk)
            return status;
    }
    int done = -1;
    // The text is read once: the objects made of it take the pages of what has been read.
    const qsizetype textSize = bytes.size();
    const int status =
        LoadProject([&bytes](TObject *Reader) { return SaxLoadDocumentOnce(std::move(bytes), Reader); }, done);
    if (status == dsOk)
        FTextSizeHint = textSize;
    return status;
}

// ---- Saving -------------------------------------------------------------------------------

int TQsDocument::Save(const QString &FileName, int &NotSaved, bool OverwriteReadOnly)
{
    const int result = SaveToFile(FileName, NotSaved, OverwriteReadOnly);
    if (result == dsOk && NotSaved == 0 && FRecovered) {
        // The recovered project has a file of its own now: the recovery copy has served,
        // and later auto-saves take a name of the new file.
        RemoveAutoSaveCopy(FAutoSavePath);
        FAutoSaveLock.Release();
        FAutoSavePath.clear();
        FNotedSource.clear();
        FRecoveredFrom.clear();
        FRecovered = false;
    }
    return result;
}

int TQsDocument::SaveCopy(const QString &FileName, int &NotSaved)
{
    const bool wasNew = FIsNew;
    const int result = SaveToFile(FileName, NotSaved, true);
    FIsNew = wasNew;
    return result;
}

void TQsDocument::AdoptRecoveryFile(const QString &Path, const QString &Source, TFileLock Lock)
{
    FAutoSavePath = Path;
    FRecovered = !Path.isEmpty();
    FRecoveredFrom = Source;
    FNotedSource = Source;
    FAutoSaveLock = std::move(Lock);
}

int TQsDocument::SaveToFile(const QString &Target, int &NotSaved, bool OverwriteReadOnly, TFileLock *Lock)
{
    NotSaved = 1;
    FLastError.clear();
    FLastFailure = TWriteFailure::None;
    // The file is replaced where it really lies: through a link the linked file takes the
    // project, and the link stays.
    const QFileInfo named(Target);
    const QString path = named.exists() ? named.canonicalFilePath() : Target;
    const QFileInfo target(path);
    if (path.isEmpty() || target.isDir())
        return Fail(QStringLiteral("不能保存到：%1").arg(Target));
    if (IsReadOnlyFile(target) && !OverwriteReadOnly) {
        FLastError = QStringLiteral("文件是只读的：%1").arg(Target);
        return dsReadOnlyTarget;
    }

    TXmlOutputModeGuard utf8(1);
    // The file is made in memory before the temporary file is created: a failing writer
    // leaves nothing behind, the room the file needs is known before it is written, and a
    // disk that fills up is seen by the safe writer itself. It is made as pieces, the
    // container's markup before and after the payload and the payload (the project text,
    // or its packed bytes with the cipher keyed for them), which go to the file one after
    // another without being put together; the Base64 text of the enciphered bytes is made
    // piece by piece as it is written.
    QBuffer head;
    QByteArray payload;
    QBuffer tail;
    TEnCryption cipher;
    const bool enciphered = EncryptProjectFile && CompressProjectFile;
    try {
        QBuffer project;
        project.buffer().reserve(FTextSizeHint + FTextSizeHint / 8);
        project.open(QIODevice::ReadWrite);
        {
            TXmlWriteBatch batch(&project);
            WriteXmlText(&project, kProjectStart);
            FProject->SaveToStream(&project);
            WriteXmlText(&project, kProjectEnd);
            batch.Flush();
        }
        FTextSizeHint = project.size();

        head.open(QIODevice::WriteOnly);
        WriteXmlText(&head, kRootStart);
        try {
            WriteXmlText(&head, QStringLiteral("<HEADER ENCRYPT=\"%1\" COMPRESS=\"%2\">")
                                    .arg(BoolToTF(EncryptProjectFile), BoolToTF(CompressProjectFile)));
        } catch (const EQsError &e) {
            throw EQsError(SWriteHeaderAttrError.toString() + QLatin1Char('\r') + e.Message());
        }
        tail.open(QIODevice::WriteOnly);
        if (enciphered) {
            payload = CompressToString(project.data(), ProjectPayloadLevel);
            // The text is not needed any more: what follows need not be made beside it.
            project.close();
            project.buffer() = QByteArray();
            cipher.InitKey(TCipherKeyKind::ckProjectFile);
            WriteXmlText(&head, kPayloadStart);
            WriteXmlText(&tail, kPayloadEnd);
        } else {
            // Flags that say plain: the reader takes the project element as it stands.
            payload = project.data();
        }
        try {
            WriteXmlText(&tail, kHeaderEnd);
        } catch (const EQsError &e) {
            throw EQsError(SWriteHeaderEndError.toString() + QLatin1Char('\r') + e.Message());
        }
        WriteXmlText(&tail, kRootEnd);
    } catch (const EQsError &e) {
        return Fail(e.Message());
    } catch (const std::exception &e) {
        return Fail(QString::fromUtf8(e.what()));
    }

    TSafeFileWriter writer(path, {.OverwriteReadOnly = OverwriteReadOnly, .KeepLock = Lock != nullptr});
    const auto cause = qScopeGuard([this, &writer] { FLastFailure = writer.Failure(); });
    const qint64 payloadSize = enciphered ? TEnCryption::TextSize(payload.size()) : payload.size();
    bool written = writer.Open(head.size() + payloadSize + tail.size()) && writer.Write(head.data());
    if (written && enciphered) {
        try {
            written = cipher.EncodeTextInPieces(payload, [&writer](QByteArrayView piece) {
                return writer.Write(QByteArray::fromRawData(piece.data(), piece.size()));
            });
        } catch (const EQsError &e) {
            writer.Abort();
            return Fail(e.Message());
        }
    } else if (written) {
        written = writer.Write(payload);
    }
    if (written && writer.Write(tail.data())) {
        if (writer.Commit()) {
            NotSaved = 0;
            FIsNew = false;
            if (Lock)
                *Lock = writer.TakeLock();
            return dsOk;
        }
        if (!writer.NoSpace()) {
            FLastError = SSaveCopyFailed.toString() + QLatin1Char('\r') + writer.ErrorString();
            if (!FQuietSave)
                ShowInformation(SSaveCopyFailed.toString());
            return dsOk;
        }
    }
    if (writer.NoSpace()) {
        FLastError = SSaveNoDiskSpace.toString();
        if (!FQuietSave)
            ShowInformation(FLastError);
        return dsOk;
    }
    return Fail(writer.ErrorString());
}

// ---- Auto-save ----------------------------------------------------------------------------

int TQsDocument::SaveAutoSaveCopy()
{
    const QString path = GetAutoSavePath();
    const bool wasNew = FIsNew;
    int notSaved = 1;
    FQuietSave = true;
    const auto quiet = qScopeGuard([this] { FQuietSave = false; });
    TFileLock lock;
    SaveToFile(path, notSaved, true, &lock);
    FIsNew = wasNew;
    if (notSaved != 0) {
        const QString cause = AutoSaveFailureMessage(FLastFailure, QFileInfo(path).absolutePath());
        if (!cause.isEmpty())
            FLastError = cause;
        return notSaved;
    }
    // The copy now at the path is marked as this run's; the lock on the one it replaced
    // goes with it.
    FAutoSaveLock = std::move(lock);
    // The note of the file the copy is of: the recovery saves there. A note that cannot be
    // written costs only that.
    const QString source = FRecovered ? FRecoveredFrom : (FIsNew ? QString() : QFileInfo(FFileName).absoluteFilePath());
    if (source != FNotedSource) {
        const QString note = AutoSaveSourcePath(path);
        if (source.isEmpty() ? QFile::remove(note) || !QFileInfo::exists(note) : SafeWriteFile(note, source.toUtf8()))
            FNotedSource = source;
    }
    return 0;
}

int TQsDocument::AutoSave()
{
    if (FIsNew && !FRecovered)
        return asSkipped;
    int notSaved = 1;
    try {
        notSaved = SaveAutoSaveCopy();
    } catch (const std::exception &e) {
        FLastError = QString::fromUtf8(e.what());
    }
    if (notSaved == 0) {
        FAutoSaveFailing = false;
        return asSaved;
    }
    if (FLastError.isEmpty())
        FLastError = QStringLiteral("无法保存文件：%1").arg(GetAutoSavePath());
    return std::exchange(FAutoSaveFailing, true) ? asFailedAgain : asFailed;
}

int TQsDocument::AutoSaveForSessionEnd()
{
    const int notSaved = SaveAutoSaveCopy();
    FKeepAutoSave = notSaved == 0;
    return notSaved == 0 ? 0 : 1;
}

QString TQsDocument::GetAutoSavePath()
{
    if (!FAutoSavePath.isEmpty())
        return FAutoSavePath;
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss")) +
                          QStringLiteral("%1").arg(now.time().msec(), 3, 16, QLatin1Char('0')).toUpper() +
                          QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(999), 3, 10, QLatin1Char('0'));
    QString name = stamp;
    if (!FFileName.isEmpty())
        name += QFileInfo(FFileName).completeBaseName();
    name += AutoSaveExt.toString();
    if (!IsSafePathName(name))
        name = stamp + AutoSaveExt.toString();
    FAutoSavePath = JoinPath(AutoSaveFolder(), name);
    return FAutoSavePath;
}

QString AutoSaveSourcePath(const QString &Copy)
{
    return Copy + QStringLiteral(".source");
}

void RemoveAutoSaveCopy(const QString &Copy)
{
    QFile::remove(Copy);
    QFile::remove(AutoSaveSourcePath(Copy));
}

QString AutoSaveCopyProjectName(const QString &Copy)
{
    // A time stamp of 14 digits, 3 hexadecimal and 3 digits, then the base name of the
    // project's file.
    static const QRegularExpression stamp(QStringLiteral("^[0-9]{14}[0-9A-F]{3}[0-9]{3}"));
    const QString name = QFileInfo(Copy).completeBaseName();
    const QRegularExpressionMatch match = stamp.match(name);
    return match.hasMatch() && match.capturedLength() < name.size() ? name.mid(match.capturedLength()) : name;
}

QString AutoSaveFailureMessage(TWriteFailure Cause, const QString &Folder)
{
    const QString folder = QDir::toNativeSeparators(IncludeTrailingSlash(Folder));
    switch (Cause) {
    case TWriteFailure::NoSpace:
        return QStringLiteral("磁盘空间不足，无法写入自动保存的文件夹：%1").arg(folder);
    case TWriteFailure::ReadOnly:
        return QStringLiteral("自动保存的文件夹所在的磁盘是只读的：%1").arg(folder);
    case TWriteFailure::NoRights:
        return QStringLiteral("没有写入自动保存的文件夹的权限：%1").arg(folder);
    case TWriteFailure::None:
    case TWriteFailure::Other:
        break;
    }
    return QString();
}

namespace {

// The project file an auto-save copy's note names; empty without a note.
QString NotedSource(const QString &Copy)
{
    QByteArray bytes;
    if (!ReadSmallFile(AutoSaveSourcePath(Copy), 64 * 1024, bytes))
        return QString();
    const QString source = QString::fromUtf8(bytes);
    return QDir::isAbsolutePath(source) && !source.contains(QChar(0)) ? source : QString();
}

// Moves a file of an older build's into the auto-save folder: renamed, or on another file
// system copied whole first and then removed (or, when it cannot be, the copy is, so that
// one copy stays, not two).
bool MoveInto(const QString &From, const QString &To)
{
    if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    if (errno != EXDEV || !SafeCopyFile(From, To))
        return false;
    if (QFile::remove(From))
        return true;
    QFile::remove(To);
    return false;
}

} // namespace

std::vector<TLeftAutoSaveCopy> LeftAutoSaveCopies()
{
    const QStringList pattern{QStringLiteral("*") + AutoSaveExt.toString()};
    constexpr QDir::Filters Files = QDir::Files | QDir::Hidden | QDir::System;
    const QString folder = AutoSaveFolder();
    const QString old = PrivateTempFolder();
    std::vector<TLeftAutoSaveCopy> stayed;
    // Where the copies were written before they went where a reboot keeps them. An older
    // build that runs still may be writing one there even now: they wait for a start
    // while no other copy runs.
    if (!SameFilePath(folder, old) && !OtherCopiesRanAtStart()) {
        for (const QString &name : QDir(old).entryList(pattern, Files, QDir::Name)) {
            const QString from = JoinPath(old, name);
            const QString to = JoinPath(folder, name);
            TFileLock lock = TFileLock::TryLock(from);
            if (!lock.Held())
                continue;
            if (QFileInfo::exists(to)) {
                // A move that was cut short: the copy is there already.
                if (SameFileContents(from, to)) {
                    RemoveAutoSaveCopy(from);
                    continue;
                }
                stayed.push_back({from, NotedSource(from), std::move(lock)});
                continue;
            }
            if (!MoveInto(from, to)) {
                stayed.push_back({from, NotedSource(from), std::move(lock)});
                continue;
            }
            if (QFileInfo::exists(AutoSaveSourcePath(from)))
                MoveInto(AutoSaveSourcePath(from), AutoSaveSourcePath(to));
        }
    }
    std::vector<TLeftAutoSaveCopy> copies;
    for (const QString &name : QDir(folder).entryList(pattern, Files, QDir::Name)) {
        const QString path = JoinPath(folder, name);
        // Held: its program runs (or another start has just found it).
        TFileLock lock = TFileLock::TryLock(path);
        if (lock.Held())
            copies.push_back({path, NotedSource(path), std::move(lock)});
    }
    for (TLeftAutoSaveCopy &copy : stayed)
        copies.push_back(std::move(copy));
    return copies;
}

// ---- Backup copies ------------------------------------------------------------------------

QString ProjectBackupPath(const QString &FileName, QStringView Ext)
{
    const QString name = QFileInfo(FileName).fileName() + Ext.toString();
    if (QFileInfo(FileName).fileName().isEmpty() || !IsSafePathName(name))
        return QString();
    const QString root = ProgramFolder.isEmpty() ? DetectProgramFolder() : ProgramFolder;
    return root + ProjectFileFolder.toString() + ProjectBackupFolder.toString() + name;
}

bool BackupProjectFile(const QString &FileName, QString *Error, QStringView Ext)
{
    auto fail = [Error](const QString &message) {
        if (Error)
            *Error = message;
        return false;
    };
    const QString backup = ProjectBackupPath(FileName, Ext);
    if (backup.isEmpty())
        return fail(QStringLiteral("文件名不能用作备份文件名：%1").arg(FileName));
    QFile source(FileName);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件：%1").arg(FileName));
    const QByteArray bytes = source.readAll();
    if (bytes.size() != source.size())
        return fail(QStringLiteral("读文件失败：%1").arg(FileName));
    if (!QDir().mkpath(QFileInfo(backup).absolutePath()))
        return fail(QStringLiteral("无法创建文件夹：%1").arg(QFileInfo(backup).absolutePath()));
    return SafeWriteFile(backup, bytes, Error);
}
