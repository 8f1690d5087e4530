// The project window's exports as the user runs them: the command, the save dialog's
// proposal and filter (answered by script), the questions and messages, and the file that
// lands on the disk.

#include "tstProjectWindowCommands.h"

#include "qsTestSupport.h"
#include "unGbkCodec.h"
#include "unPlatformPaths.h"
#include "unQsProjectExports.h"
#include "unQsXmlFunc.h"
#include "unQsProjectFiles.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

namespace {

QByteArray FileBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

// The export's temporary files left in the private temporary folder.
QStringList Leftovers(const QString &FileName)
{
    return QDir(PrivateTempFolder()).entryList({FileName + QStringLiteral("~*")}, QDir::Files | QDir::Hidden);
}

constexpr QFileDevice::Permissions ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Who may read and write the file, as its mode says (not what this process may do).
QFileDevice::Permissions Mode(const QString &Path)
{
    return QFile::permissions(Path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

class ProjectExports : public ProjectCommandsTest
{
protected:
    void SetUp() override
    {
        ProjectCommandsTest::SetUp();
        // The history file, which keeps the folders of the last exports, lies there.
        QDir().mkpath(ProgramFolder + SystemDataFolder.toString());
    }
    QString LastMessage() const { return Messages.Texts().isEmpty() ? QString() : Messages.Texts().last(); }
};

// The 2011 list as the ribbon asks for it, then the 2008 one over the same file: the
// proposal and the guideline name follow the command each time.
TEST_F(ProjectExports, The2011ListThenThe2008ListOverIt)
{
    const QString target = Folder + QStringLiteral("清单.xml");
    Project()->SetModified(false);
    Main.SaveAnswers << Folder + QStringLiteral("清单");
    Window->Wiring()->ExportTenderList08(true);
    EXPECT_EQ(Main.DialogProposals.last(), Folder + QStringLiteral("样例_11导则XML投标清单文件.xml"));
    EXPECT_EQ(Main.DialogFilters.last(), QStringLiteral("省站投标清单文件格式(*.xml)"));
    EXPECT_EQ(LastMessage(), QStringLiteral("省站投标清单文件导出完毕！"));
    QByteArray written = FileBytes(target);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?><GCZJWJ WJMC=\""));
    EXPECT_TRUE(DecodeXmlDocument(written).contains(QStringLiteral("WJMC=\"福建省建设工程造价电子数据交换导则 2011\"")));
    EXPECT_TRUE(written.contains("<RGFJC "));
    EXPECT_GT(Progress.TimesShown(), 0);

    Messages.Clear();
    Messages.Answer({mrYes});
    Main.SaveAnswers << target;
    ASSERT_TRUE(Run("AcExportSZTBList08"));
    EXPECT_EQ(Main.DialogProposals.last(), Folder + QStringLiteral("样例_08导则XML投标清单文件.xml"));
    ASSERT_EQ(Messages.Texts().size(), 2);
    EXPECT_EQ(Messages.Texts()[0], QStringLiteral("文件已存在，要覆盖吗？"));
    EXPECT_EQ(Messages.Texts()[1], QStringLiteral("省站投标清单文件导出完毕！"));
    written = FileBytes(target);
    EXPECT_TRUE(DecodeXmlDocument(written).contains(QStringLiteral("WJMC=\"福建省建设工程造价电子数据交换导则 2008\"")));
    EXPECT_FALSE(written.contains("<RGFJC "));
    EXPECT_FALSE(Project()->GetModified());
    EXPECT_TRUE(Leftovers(QStringLiteral("清单.xml")).isEmpty());
}

// Each command's dialog, extension and completion message.
TEST_F(ProjectExports, EachCommandWritesItsFile)
{
    struct TCase
    {
        const char *Command;
        const char *Proposal;
        const char *Filter;
        const char *Written;
        const char *Start;
        const char *Done;
    };
    const TCase cases[] = {
        {"AcExportSZTBList06", "样例_05导则XML投标清单文件.xml", "省站投标清单文件格式(*.xml)", "a.xml",
         "<GCZJWJ WJMC=\"福建省建设工程造价电子数据交换导则 2005\"", "省站投标清单文件导出完毕！"},
        {"AcExportZBListing", "样例", "启衡算量招标清单(*.sl)", "a.sl", "", "招标清单文件导出完毕！"},
        {"actExportQHJHWJ", "样例_启衡计算书工程信息交换文件.ss", "启衡工程信息交换文件格式(*.ss)", "a.ss",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><ZentroDoc ", "启衡工程信息交换文件导出完毕！"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Command);
        Messages.Clear();
        Main.SaveAnswers << Folder + QStringLiteral("a");
        ASSERT_TRUE(Run(c.Command));
        EXPECT_EQ(Main.DialogProposals.last(), Folder + QString::fromUtf8(c.Proposal));
        EXPECT_EQ(Main.DialogFilters.last(), QString::fromUtf8(c.Filter));
        EXPECT_EQ(LastMessage(), QString::fromUtf8(c.Done));
        const QByteArray written = FileBytes(Folder + QString::fromUtf8(c.Written));
        ASSERT_FALSE(written.isEmpty());
        EXPECT_TRUE(written.startsWith(c.Start));
    }
}

// A character no XML file can hold goes into the tender documents as U+FFFD, and the
// completion message says so once; without one it says nothing more.
TEST_F(ProjectExports, AReplacedCharacterIsSaidOnceWithTheCompletion)
{
    Project()->SetName(QStringLiteral("样\uFFFE例\x01"));
    Main.SaveAnswers << Folder + QStringLiteral("a");
    ASSERT_TRUE(Run("AcExportZBListing"));
    ASSERT_EQ(Messages.Texts().size(), 1) << Messages.Texts().join(u'|').toStdString();
    EXPECT_EQ(LastMessage(), QStringLiteral("招标清单文件导出完毕！\r") + XmlReplacedNotice(2));
    Messages.Clear();
    Project()->SetName(QStringLiteral("样例"));
    Messages.Answer({mrYes});
    Main.SaveAnswers << Folder + QStringLiteral("a");
    ASSERT_TRUE(Run("AcExportZBListing"));
    EXPECT_EQ(LastMessage(), QStringLiteral("招标清单文件导出完毕！"));
}

// A "?" in the project name stops the lists and the exchange file before the dialog; the
// tender-list file has no name check and is written under the name the user types.
TEST_F(ProjectExports, AQuestionMarkBlocksTheXmlExportsButNotTheTenderList)
{
    Project()->SetName(QStringLiteral("样?例"));
    for (const char *command : {"AcExportSZTBList06", "AcExportSZTBList08", "actExportQHJHWJ"}) {
        SCOPED_TRACE(command);
        Messages.Clear();
        ASSERT_TRUE(Run(command));
        EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral(
                                        "无法导出文件，项目名称中不能包含下列任何字符之一:\\ / : * ? \" < > | 。")});
        EXPECT_TRUE(Main.DialogProposals.isEmpty());
    }
    Messages.Clear();
    Main.SaveAnswers << Folder + QStringLiteral("招标");
    ASSERT_TRUE(Run("AcExportZBListing"));
    EXPECT_EQ(Main.DialogProposals, QStringList{Folder + QStringLiteral("样?例")});
    EXPECT_EQ(LastMessage(), QStringLiteral("招标清单文件导出完毕！"));
    EXPECT_FALSE(FileBytes(Folder + QStringLiteral("招标.sl")).isEmpty());
}

// "No" to the overwrite question and too little room both leave the old file as it was;
// no temporary file stays behind.
TEST_F(ProjectExports, TheOldTargetStaysWholeWhenTheExportStops)
{
    const QString target = Folder + QStringLiteral("交换.ss");
    WriteFile(target, "old file");
    Messages.Answer({mrNo});
    Main.SaveAnswers << target;
    ASSERT_TRUE(Run("actExportQHJHWJ"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("文件已存在，要覆盖吗？")});
    EXPECT_EQ(FileBytes(target), QByteArray("old file"));

    const TFreeSpaceProbe previous = SetFreeDiskSpaceProbe([](const QString &) { return qint64(10); });
    for (const char *command : {"actExportQHJHWJ", "AcExportZBListing"}) {
        SCOPED_TRACE(command);
        Messages.Clear();
        Messages.Answer({mrYes});
        Main.SaveAnswers << target;
        ASSERT_TRUE(Run(command));
        const bool tenderList = QByteArray(command) == "AcExportZBListing";
        EXPECT_EQ(LastMessage(), tenderList ? QStringLiteral("磁盘空间不足,导出清单文件失败!\r请导出到有足够空间的磁盘.")
                                            : QStringLiteral("磁盘空间不足,保存失败!\r请使用\"另存为\"功能将文件保存到有足够空间的磁盘."));
        EXPECT_EQ(FileBytes(target), QByteArray("old file"));
    }
    SetFreeDiskSpaceProbe(previous);
    EXPECT_TRUE(Leftovers(QStringLiteral("交换.ss")).isEmpty());

    // The temporary's disk fills while the document is written: said as the temporary
    // folder's full disk, not as the name of the writer that was at work, nor as the
    // target's disk (which has room).
    for (const char *command : {"AcExportSZTBList08", "actExportQHJHWJ"}) {
        SCOPED_TRACE(command);
        Messages.Clear();
        Messages.Answer({mrYes});
        Main.SaveAnswers << target;
        QsTest::WithFileSizeLimit(512, [&] { ASSERT_TRUE(Run(command)); });
        EXPECT_EQ(LastMessage(), QStringLiteral("磁盘空间不足，无法写入临时文件夹：") + PrivateTempFolder());
        EXPECT_EQ(FileBytes(target), QByteArray("old file"));
    }
}

// A place that may not be written or a read-only file system, at the target and at the
// private temporary folder: the copy error as the project save says it, followed by the
// cause and the place; the old file stays whole.
TEST_F(ProjectExports, AnExportThatCannotWriteSaysWhy)
{
    const QString copyFailed = QStringLiteral("复制文件错误,保存失败!\r请使用\"另存为\"功能将文件保存到有读写权限的磁盘.\r");
    const auto exportTo = [this](const QString &Target) {
        Messages.Clear();
        Messages.Answer({mrYes});
        Main.SaveAnswers << Target;
        return Run("actExportQHJHWJ") ? LastMessage() : QStringLiteral("the command did not run");
    };
    QsTest::TChildCases cases;
    const auto outcome = [&](const QString &Target, const QString &Wanted) {
        WriteFile(Target, "old file");
        return [=, &exportTo](const std::function<bool()> &Prepare, const std::function<void()> &Restore) -> QString {
            if (!Prepare())
                return QStringLiteral("could not be set up");
            const QString shown = exportTo(Target);
            Restore();
            if (shown != Wanted)
                return shown;
            return FileBytes(Target) == "old file" ? QString() : QStringLiteral("the old file changed");
        };
    };

    const QString closed = Folder + QStringLiteral("无权");
    ASSERT_TRUE(QDir().mkpath(closed));
    const QString target = closed + QStringLiteral("/交换.ss");
    const QByteArray closedName = QFile::encodeName(closed);
    cases.Check("target folder without rights", QsTest::RunWithUserRights([&] {
                    return outcome(target, copyFailed + QStringLiteral("没有写入权限，无法保存文件：") + target)(
                        [&] { return ::chmod(closedName.constData(), 0500) == 0; },
                        [&] { ::chmod(closedName.constData(), 0700); });
                }));
    cases.Check("target on a read-only file system", QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Small) {
                    const QString onSmall = Small + QStringLiteral("/交换.ss");
                    return outcome(onSmall, copyFailed + QStringLiteral("文件是只读的：") + onSmall)(
                        [&] { return QsTest::MakeReadOnly(Small); }, [] {});
                }));
    const QString staging = PrivateTempFolder();
    const QByteArray stagingName = QFile::encodeName(staging);
    cases.Check("temporary folder without rights", QsTest::RunWithUserRights([&] {
                    return outcome(Folder + QStringLiteral("交换.ss"),
                                   QStringLiteral("没有写入权限，无法写入临时文件夹：") + staging)(
                        [&] { return ::chmod(stagingName.constData(), 0500) == 0; },
                        [&] { ::chmod(stagingName.constData(), 0700); });
                }));
    EXPECT_GT(cases.Ran(), 0) << "none of the places could be made here";
}

// Whatever the user answered Yes to is replaced, a read-only file too (it is read-only
// again afterwards); "No" leaves it.
TEST_F(ProjectExports, AReadOnlyTargetIsReplacedAfterYes)
{
    const struct
    {
        const char *Command;
        const char *File;
        const char *Question;
        const char *Done;
        const char *Start;
    } cases[] = {
        {"AcExportZBListing", "招标.sl", "文件已存在，要覆盖吗?？", "招标清单文件导出完毕！", ""},
        {"AcExportSZTBList06", "清单.xml", "文件已存在，要覆盖吗？", "省站投标清单文件导出完毕！", "<GCZJWJ "},
        {"AcExportSZTBList08", "清单.xml", "文件已存在，要覆盖吗？", "省站投标清单文件导出完毕！", "<?xml "},
        {"actExportQHJHWJ", "交换.ss", "文件已存在，要覆盖吗？", "启衡工程信息交换文件导出完毕！", "<?xml "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Command);
        const QString target = Folder + QString::fromUtf8(c.File);
        QFile::remove(target);
        WriteFile(target, "old file");
        ASSERT_TRUE(QFile::setPermissions(target, ReadOnly));
        ASSERT_TRUE(IsReadOnlyFile(QFileInfo(target)));

        Messages.Clear();
        Messages.Answer({mrNo});
        Main.SaveAnswers << target;
        ASSERT_TRUE(Run(c.Command));
        EXPECT_EQ(Messages.Texts(), QStringList{QString::fromUtf8(c.Question)});
        EXPECT_EQ(FileBytes(target), QByteArray("old file"));

        Messages.Clear();
        Messages.Answer({mrYes});
        Main.SaveAnswers << target;
        ASSERT_TRUE(Run(c.Command));
        EXPECT_EQ(Messages.Texts(), (QStringList{QString::fromUtf8(c.Question), QString::fromUtf8(c.Done)}));
        const QByteArray written = FileBytes(target);
        EXPECT_NE(written, QByteArray("old file"));
        EXPECT_GT(written.size(), 100);
        EXPECT_TRUE(written.startsWith(c.Start));
        EXPECT_EQ(Mode(target), ReadOnly);
        EXPECT_TRUE(Leftovers(QString::fromUtf8(c.File)).isEmpty());
        QFile::setPermissions(target, ReadOnly | QFileDevice::WriteOwner);
    }
    EXPECT_TRUE(QDir(Folder).entryList({QStringLiteral("*~*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// The save dialog opens in the project's folder, then in the folder of the last export of
// the same kind while that folder is there; each kind keeps its own.
TEST_F(ProjectExports, TheDialogOpensInTheFolderOfTheLastExportOfThatKind)
{
    EXPECT_EQ(ExportStartFolder(TQsProjectExport::Bill2008, Folder), Folder);
    const QString other = Dir.path() + QStringLiteral("/交付/");
    ASSERT_TRUE(QDir().mkpath(other));
    Main.SaveAnswers << other + QStringLiteral("a");
    ASSERT_TRUE(Run("AcExportSZTBList08"));
    EXPECT_EQ(Main.DialogProposals.last(), Folder + QStringLiteral("样例_08导则XML投标清单文件.xml"));
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("a.xml")));

    const struct
    {
        const char *Command;
        QString Opens;
    } next[] = {
        {"AcExportSZTBList08", other},
        {"AcExportSZTBList06", Folder},
        {"AcExportZBListing", Folder},
    };
    for (const auto &c : next) {
        SCOPED_TRACE(c.Command);
        Messages.Clear();
        Main.SaveAnswers << Folder + QString::fromLatin1(c.Command);
        ASSERT_TRUE(Run(c.Command));
        EXPECT_TRUE(Main.DialogProposals.last().startsWith(c.Opens)) << Main.DialogProposals.last().toStdString();
    }
    // The 2008 list went to the project's folder last; the folder it had before is gone
    // from the history, and a folder removed since is not offered.
    Main.SaveAnswers << other + QStringLiteral("c");
    ASSERT_TRUE(Run("AcExportSZTBList08"));
    EXPECT_TRUE(Main.DialogProposals.last().startsWith(Folder));
    ASSERT_TRUE(QDir(other).removeRecursively());
    EXPECT_EQ(ExportStartFolder(TQsProjectExport::Bill2008, Folder), Folder);
    // A project not saved yet: the default save folder of the settings, else the user's
    // documents: never the folder the program happened to start in.
    EXPECT_EQ(ExportStartFolder(TQsProjectExport::Exchange, QString()), ProjectStartFolder());
    EXPECT_TRUE(QFileInfo(ProjectStartFolder()).isAbsolute());
}

// The project's name is what the exports check: a name of characters beyond GBK, or
// whose GBK bytes hold a "\\" or a "|", is exported under its proposed name; each of the
// eight characters, a NUL and a tab stop the export before the dialog.
TEST_F(ProjectExports, TheProjectNameIsCheckedCharacterByCharacter)
{
    const QString accepted[] = {QStringLiteral("東區住宅"), QStringLiteral("廣東大廈"), QStringLiteral("瑋"),
                                QStringLiteral("图\U00020000楼"), QStringLiteral("住宅\U0001F600")};
    for (const QString &name : accepted) {
        SCOPED_TRACE(name.toStdString());
        Messages.Clear();
        Project()->SetName(name);
        const QString proposal = Folder + name + QStringLiteral("_08导则XML投标清单文件.xml");
        Main.SaveAnswers << proposal;
        ASSERT_TRUE(Run("AcExportSZTBList08"));
        EXPECT_EQ(Main.DialogProposals.last(), proposal);
        EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("省站投标清单文件导出完毕！")});
        const QByteArray written = FileBytes(proposal);
        EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    }
    const QString message = QStringLiteral("无法导出文件，项目名称中不能包含下列任何字符之一:\\ / : * ? \" < > | 。");
    for (const QString refused : {QStringLiteral("東區\""), QStringLiteral("東區/"), QStringLiteral("東區:"),
                                  QStringLiteral("東區<"), QStringLiteral("東區>"), QStringLiteral("東區?"),
                                  QStringLiteral("東區\\"), QStringLiteral("東區|"), QStringLiteral("東區") + QChar(u'\0'),
                                  QStringLiteral("東\t區")}) {
        SCOPED_TRACE(refused.toStdString());
        Messages.Clear();
        Main.DialogProposals.clear();
        Project()->SetName(refused);
        ASSERT_TRUE(Run("actExportQHJHWJ"));
        EXPECT_EQ(Messages.Texts(), QStringList{message});
        EXPECT_TRUE(Main.DialogProposals.isEmpty());
    }
}

// An item in error is named, with its sub-section, before anything is written; "No" stops
// the export, "Yes" writes it.
TEST_F(ProjectExports, ItemsInErrorAreNamedBeforeTheExport)
{
    TQsSubItem *fill = Section(0)->Row(2);
    fill->SetCalcExpression(QStringLiteral("4*"));
    ASSERT_FALSE(Project()->GetCalculated());
    Messages.Answer({mrNo});
    ASSERT_TRUE(Run("AcExportSZTBList06"));
    ASSERT_EQ(Messages.Texts().size(), 1);
    EXPECT_TRUE(Messages.Texts()[0].contains(QStringLiteral("【土方工程】1-8 回填"))) << Messages.Texts()[0].toStdString();
    EXPECT_TRUE(Main.DialogProposals.isEmpty());
    // The export calculated the project first: the row now knows its error.
    EXPECT_NE(fill->CalcError(), ceCorrect);

    Messages.Clear();
    Messages.Answer({mrYes});
    Main.SaveAnswers << Folder + QStringLiteral("b.xml");
    ASSERT_TRUE(Run("AcExportSZTBList06"));
    EXPECT_EQ(LastMessage(), QStringLiteral("省站投标清单文件导出完毕！"));
    EXPECT_TRUE(FileBytes(Folder + QStringLiteral("b.xml")).contains("XMMC=\"回填\" JLDW=\"\" GCSL=\"0\""));
}

} // namespace
