/*
 * Turns a main window's dock arrangement into a file and back, and finds such files in the layout
 * folder and its sub-folders. Saving takes the window's state and puts a header with its length
 * and SHA-256 digest in front. Loading runs the other way in three steps that must keep their
 * order: the header is checked and stripped, the remaining bytes are walked field by field against
 * the window's own panel names, and only then does the window get them. A failure in the first two
 * steps leaves the window untouched and puts the reason into the optional error text.
 */
#include "unLayoutFiles.h"

#include "gloQsConst.h"
#include "unSafeWrite.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSet>

#include <climits>

namespace {

constexpr char kLayoutMagic[] = "QSLAYOUT";
// Counts the eight letters without the terminating zero of kLayoutMagic, whose array is nine bytes
// long.
constexpr qsizetype kMagicSize = 8;
// Magic, four length bytes and a 32-byte digest: 8 + 4 + 32 = 44, the offset at which the state
// begins.
constexpr qsizetype kCheckSize = kMagicSize + 4 + 32;
// Far more than any arrangement of five panels takes.
constexpr qint64 kMaxLayoutFileSize = 1 << 20;

// What QMainWindow::saveState writes (QDataStream, version Qt 5.0, most significant byte
// first): the version marker and the caller's version, then sections, each behind a
// marker byte: the dock areas, floating tab groups, the tool bars. An area is a sequence or
// a tab group (with the index of the tab on top), its orientation and its items: a panel
// by name with its flags and four numbers, or a nested area behind four numbers.
class TLayoutStateCheck
{
public:
    // The checker works through its stream once and collects the panels it has met, so each state
    // needs a fresh object.
    TLayoutStateCheck(const QByteArray &state, const QStringList &names) : S(state), FNames(names)
    {
        S.setVersion(QDataStream::Qt_5_0);
    }

    // Leaves why as it was when the state passes.
    bool Run(QString &why)
    {
        const bool ok = Top();
        if (!ok)
            why = FWhy.isEmpty() ? QStringLiteral("数据不完整") : FWhy;
        return ok;
    }

private:
    static constexpr int VersionMarker = 0xff;
    static constexpr quint8 DockWidgetStateMarker = 0xfd;
    static constexpr quint8 FloatingDockWidgetTabMarker = 0xf9;
    static constexpr quint8 ToolBarStateMarker = 0xfe;
    static constexpr quint8 ToolBarStateMarkerEx = 0xfc;
    // Same value as ToolBarStateMarkerEx; the two are told apart by place. Top() reads 0xfc as a
    // tool bar section, Area() reads it as a sequence.
    static constexpr quint8 SequenceMarker = 0xfc;
    static constexpr quint8 TabMarker = 0xfa;
    static constexpr quint8 WidgetMarker = 0xfb;
    static constexpr int DockCount = 4;
    // The largest size a widget may have (QWIDGETSIZE_MAX), which stands for "no limit".
    static constexpr int MaxExtent = 16777215;
    static constexpr int MaxItems = 64;
    static constexpr int MaxDepth = 8;
    static constexpr int MaxNameLength = 256;

    // Keeps the first reason only. The innermost check reports first, so a caller that fails in
    // turn cannot cover the precise cause with a more general one. It returns false so that a
    // check can end with "return Fail(...)".
    bool Fail(const QString &why)
    {
        if (FWhy.isEmpty())
            FWhy = why;
        return false;
    }
    // Reads a signed 32-bit number and accepts it from low to high, both included. The value is
    // assigned only on success, so a caller's default survives a failure.
    bool Int(int &value, int low, int high)
    {
        qint32 v = 0;
        S >> v;
        if (S.status() != QDataStream::Ok)
            return Fail(QStringLiteral("数据不完整"));
        if (v < low || v > high)
            return Fail(QStringLiteral("数值 %1 超出范围").arg(v));
        value = v;
        return true;
    }
    // Reads past count numbers whose values matter only for their range; none is kept.
    bool Ints(int count, int low, int high)
    {
        int v = 0;
        for (int i = 0; i < count; ++i)
            if (!Int(v, low, high))
                return false;
        return true;
    }
    bool Byte(quint8 &value)
    {
        S >> value;
        return S.status() == QDataStream::Ok || Fail(QStringLiteral("数据不完整"));
    }
    // A QString as QDataStream writes it: its length in bytes (0xFFFFFFFF for none), then
    // UTF-16 units.
    bool Name(QString &name)
    {
        quint32 bytes = 0;
        S >> bytes;
        if (S.status() != QDataStream::Ok)
            return Fail(QStringLiteral("数据不完整"));
        // The length is judged before the buffer is made, so a damaged number cannot ask for a
        // huge allocation. At most 512 bytes pass, which is 256 UTF-16 units, and an odd count
        // cannot be whole units.
        if (bytes == 0xFFFFFFFFu || bytes % 2 != 0 || bytes > 2 * MaxNameLength)
            return Fail(QStringLiteral("名称的长度不对"));
        QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
        if (S.readRawData(raw.data(), int(bytes)) != int(bytes))
            return Fail(QStringLiteral("数据不完整"));
        name.resize(bytes / 2);
        // The high byte comes first: the bytes 00 41 00 42 give a length of 4 and the name "AB".
        // The casts to quint8 keep a byte above 0x7F from being sign-extended into the other half.
        for (quint32 i = 0; i < bytes / 2; ++i)
            name[i] = QChar(char16_t((quint8(raw[2 * i]) << 8) | quint8(raw[2 * i + 1])));
        return true;
    }
    bool Panel()
    {
        QString name;
        quint8 flags = 0;
        if (!Name(name) || !Byte(flags))
            return false;
        // Only a panel the window has under this object name is accepted, so the panels must exist
        // before a layout is loaded.
        if (!FNames.contains(name))
            return Fail(QStringLiteral("没有名为“%1”的面板").arg(name));
        // FSeen covers the whole state, so a panel is also refused when it turns up once in a dock
        // area and again in a floating group.
        if (FSeen.contains(name))
            return Fail(QStringLiteral("面板“%1”出现了两次").arg(name));
        FSeen.insert(name);
        // Only the two lowest bits may be set, which leaves the values 0 to 3.
        if (flags > 3)
            return Fail(QStringLiteral("面板“%1”的状态不对").arg(name));
        // Floating: its frame; docked: place, extent and least size.
        return Ints(4, -MaxExtent, MaxExtent);
    }
    // Reads one area and, by calling itself, those nested in it. The outermost has depth 0, so
    // depth 8 is still read and depth 9 refused; this bounds the recursion whatever the bytes say.
    bool Area(int depth)
    {
        if (depth > MaxDepth)
            return Fail(QStringLiteral("面板的层次过多"));
        quint8 marker = 0;
        if (!Byte(marker))
            return false;
        if (marker != SequenceMarker && marker != TabMarker)
            return Fail(QStringLiteral("停靠区的标记不对"));
        // Stays -1 for a sequence, which has no such number in the stream, so the comparison with
        // count below can fail only for a tab group.
        int current = -1;
        if (marker == TabMarker && !Int(current, -1, MaxItems))
            return false;
        quint8 orientation = 0;
        int count = 0;
        if (!Byte(orientation) || !Int(count, 0, MaxItems))
            return false;
        if (orientation != Qt::Horizontal && orientation != Qt::Vertical)
            return Fail(QStringLiteral("停靠区的方向不对"));
        // With three items the index may be -1 to 2. An empty group passes only with -1.
        if (current >= count)
            return Fail(QStringLiteral("当前页的序号超出范围"));
        for (int i = 0; i < count; ++i) {
            quint8 item = 0;
            if (!Byte(item))
                return false;
            if (item == WidgetMarker) {
                if (!Panel())
                    return false;
            } else if (item == SequenceMarker) {
                // The four numbers belong to the outer area and come before the nested one, whose
                // own marker byte is then read by the call.
                if (!Ints(4, -MaxExtent, MaxExtent) || !Area(depth + 1))
                    return false;
            } else {
                return Fail(QStringLiteral("停靠项的标记不对"));
            }
        }
        return true;
    }
    bool Docks()
    {
        int count = 0;
        if (!Int(count, 0, DockCount))
            return false;
        // Each of the four dock areas may be described once at most; areas without a description
        // are allowed.
        QSet<int> areas;
        for (int i = 0; i < count; ++i) {
            int area = 0;
            if (!Int(area, 0, DockCount - 1))
                return false;
            if (areas.contains(area))
                return Fail(QStringLiteral("停靠区出现了两次"));
            areas.insert(area);
            if (!Ints(2, -1, MaxExtent) || !Area(0))
                return false;
        }
        // The central widget's size, then the dock area of each corner.
        if (!Ints(2, -1, MaxExtent))
            return false;
        for (int i = 0; i < 4; ++i) {
            int corner = 0;
            if (!Int(corner, Qt::LeftDockWidgetArea, Qt::BottomDockWidgetArea))
                return false;
            // The area values are the flags 1, 2, 4 and 8, so the range check alone would still
            // let 3, 5, 6 and 7 through.
            if (corner != Qt::LeftDockWidgetArea && corner != Qt::RightDockWidgetArea &&
                corner != Qt::TopDockWidgetArea && corner != Qt::BottomDockWidgetArea)
                return Fail(QStringLiteral("角落的停靠区不对"));
        }
        return true;
    }
    // Tool bar names are read but not compared with the window's, unlike panel names. The marker
    // decides how many numbers end each entry: two behind 0xfc, one behind 0xfe.
    bool ToolBars(quint8 marker)
    {
        int lines = 0;
        if (!Int(lines, 0, MaxItems))
            return false;
        for (int line = 0; line < lines; ++line) {
            int area = 0;
            int count = 0;
            if (!Int(area, 0, DockCount - 1) || !Int(count, 0, MaxItems))
                return false;
            for (int i = 0; i < count; ++i) {
                // Name, shown, place and extent, then the frame packed in one or two numbers.
                QString name;
                quint8 shown = 0;
                if (!Name(name) || !Byte(shown) || !Ints(2, -MaxExtent, MaxExtent) ||
                    !Ints(marker == ToolBarStateMarkerEx ? 2 : 1, INT_MIN, INT_MAX))
                    return false;
            }
        }
        return true;
    }
    // Sections are read until the bytes run out, so anything left over after the last one is taken
    // for a marker and refused. The dock section must be there, once, and before any floating tab
    // group; floating groups may repeat, and the tool bars may appear once or not at all.
    bool Top()
    {
        int version = 0;
        if (!Int(version, VersionMarker, VersionMarker))
            return Fail(QStringLiteral("不是窗体布局"));
        if (!Int(version, LayoutStateVersion, LayoutStateVersion))
            return Fail(QStringLiteral("布局的版本不对"));
        bool docks = false;
        bool toolBars = false;
        while (!S.atEnd()) {
            quint8 marker = 0;
            if (!Byte(marker))
                return false;
            if (marker == DockWidgetStateMarker && !docks) {
                docks = true;
                if (!Docks())
                    return false;
            } else if (marker == FloatingDockWidgetTabMarker && docks) {
                if (!Ints(4, -MaxExtent, MaxExtent) || !Area(0))
                    return false;
            } else if ((marker == ToolBarStateMarker || marker == ToolBarStateMarkerEx) && !toolBars) {
                toolBars = true;
                if (!ToolBars(marker))
                    return false;
            } else {
                return Fail(QStringLiteral("段落的标记不对"));
            }
        }
        return docks || Fail(QStringLiteral("没有停靠区"));
    }

    QDataStream S;
    QStringList FNames;
    QSet<QString> FSeen;
    QString FWhy;
};

// A dock without an object name is left out, as a state can refer to a panel only by name.
QStringList DockNamesOf(const QMainWindow *window)
{
    QStringList names;
    for (const QDockWidget *dock : window->findChildren<QDockWidget *>())
        if (!dock->objectName().isEmpty())
            names.append(dock->objectName());
    return names;
}

// Lists the files of a folder by name first and then those of its sub-folders, which is why the
// folders are set aside until the loop is done. Hidden entries count too, and the extension
// matches in either case.
void CollectLayouts(const QString &folder, QStringList &files)
{
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QStringList folders;
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            folders.append(entry.absoluteFilePath());
        else if (entry.fileName().endsWith(LayoutExt, Qt::CaseInsensitive))
            files.append(entry.absoluteFilePath());
    }
    for (const QString &sub : folders)
        CollectLayouts(sub, files);
}

} // namespace

QString LayoutFolderPath()
{
    return ProgramFolder + SystemDataFolder.toString() + LayoutFolder.toString();
}

QString DefaultLayoutPath()
{
    return SystemDataFilePath(DefaultLayoutFileName);
}

// Gives an empty path for a name that is refused, and SaveLayoutFile answers that with false. The
// name is tested both alone and with its extension, since either form may fail.
QString LayoutPathOf(const QString &name)
{
    const QString fileName = name + LayoutExt.toString();
    return IsSafePathName(name) && IsSafePathName(fileName) ? LayoutFolderPath() + fileName : QString();
}

// Absolute paths; an empty list when the layout folder does not exist.
QStringList ListLayoutFiles()
{
    QStringList files;
    if (QFileInfo(LayoutFolderPath()).isDir())
        CollectLayouts(LayoutFolderPath(), files);
    return files;
}

// Cuts the last four characters of the file name without looking at them; a name shorter than that
// gives an empty text.
QString LayoutDisplayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.left(std::max<qsizetype>(0, name.size() - 4));
}

// Creates the missing folders on the way to path. A null window or an empty path returns false
// without setting error.
bool SaveLayoutFile(QMainWindow *window, const QString &path, QString *error)
{
    if (!window || path.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = QStringLiteral("不能创建文件夹“%1”").arg(QFileInfo(path).path());
        return false;
    }
    return SafeWriteFile(path, LayoutFileBytes(window->saveState(LayoutStateVersion)), error);
}

bool LoadLayoutFile(QMainWindow *window, const QString &path, QString *error)
{
    QFile file(path);
    if (!window || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray state;
    QString why;
    // The order matters: size, then header, then structure, each tried only if the one before
    // passed. The read is bounded as well, so memory stays limited even if the file grows after
    // its size was asked.
    if (file.size() > kMaxLayoutFileSize || !LayoutStateOfFile(file.read(kMaxLayoutFileSize + 1), state, &why) ||
        !IsSoundLayoutState(state, DockNamesOf(window), &why)) {
        if (error)
            *error = SDamagedLayout.toString() + QStringLiteral("：") + why;
        return false;
    }
    // Should the window still refuse it, the arrangement as it was is put back.
    const QByteArray current = window->saveState(LayoutStateVersion);
    if (!window->restoreState(state, LayoutStateVersion)) {
        window->restoreState(current, LayoutStateVersion);
        if (error)
            *error = SDamagedLayout.toString();
        return false;
    }
    return true;
}

// The counterpart of LayoutStateOfFile; a change to the order or width of the fields has to be
// made in both.
QByteArray LayoutFileBytes(const QByteArray &state)
{
    QByteArray bytes(kLayoutMagic, kMagicSize);
    const quint32 size = quint32(state.size());
    // Most significant byte first: a state of 300 bytes is written as 00 00 01 2C, and the whole
    // file has 344 bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((size >> shift) & 0xFF));
    bytes.append(QCryptographicHash::hash(state, QCryptographicHash::Sha256));
    bytes.append(state);
    return bytes;
}

bool LayoutStateOfFile(const QByteArray &bytes, QByteArray &state, QString *error)
{
    // Bytes without the magic are taken whole as a bare state, with no length or digest to
    // compare. The two forms cannot be confused, because an acceptable state starts with the
    // number 255 in four bytes, so its first byte is 0 and not "Q".
    if (!bytes.startsWith(QByteArrayView(kLayoutMagic, kMagicSize))) {
        state = bytes;
        return true;
    }
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Needed before the indexing and slicing below, which rely on a complete header of 44 bytes.
    if (bytes.size() < kCheckSize)
        return fail(QStringLiteral("校验信息不完整"));
    quint32 size = 0;
    for (int i = 0; i < 4; ++i)
        size = (size << 8) | quint8(bytes[kMagicSize + i]);
    // The length must match exactly, so a file that was cut short and one with bytes added are
    // both refused: 344 - 44 has to give the stored 300.
    if (qint64(size) != bytes.size() - kCheckSize)
        return fail(QStringLiteral("长度与校验信息不符"));
    const QByteArray body = bytes.sliced(kCheckSize);
    // The digest lies at offset 12, behind magic and length, and covers the state alone. State is
    // assigned only after this test, so a failure leaves the caller's bytes unchanged.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.sliced(kMagicSize + 4, 32))
        return fail(QStringLiteral("内容与校验码不符"));
    state = body;
    return true;
}

// Judges form and panel names only; whether the window accepts the arrangement shows when it is
// restored.
bool IsSoundLayoutState(const QByteArray &state, const QStringList &dockNames, QString *error)
{
    QString why;
    if (TLayoutStateCheck(state, dockNames).Run(why))
        return true;
    if (error)
        *error = why;
    return false;
}
