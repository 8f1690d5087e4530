// The project window's exports as the user runs them: the command, the save dialog's
// proposal and filter (answered by script), the questions and messages, and the file that
// lands on the disk.

#include "tstProjectWindowCommands.h"

#include "qsTestSupport.h"
#include "unGbkCodec.h"
#include "unPlatformPaths.h"
#include "unQsProjectExports.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>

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

class ProjectExports : public ProjectCommandsTest
{
protected:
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
    EXPECT_EQ(Main.DialogProposals.last(), QStringLiteral("样例_11导则XML投标清单文件.xml"));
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
    EXPECT_EQ(Main.DialogProposals.last(), QStringLiteral("样例_08导则XML投标清单文件.xml"));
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
        EXPECT_EQ(Main.DialogProposals.last(), QString::fromUtf8(c.Proposal));
        EXPECT_EQ(Main.DialogFilters.last(), QString::fromUtf8(c.Filter));
        EXPECT_EQ(LastMessage(), QString::fromUtf8(c.Done));
        const QByteArray written = FileBytes(Folder + QString::fromUtf8(c.Written));
        ASSERT_FALSE(written.isEmpty());
        EXPECT_TRUE(written.startsWith(c.Start));
    }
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
    EXPECT_EQ(Main.DialogProposals, QStringList{QStringLiteral("样?例")});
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

    // The temporary's disk fills while the document is written: said as a full disk, not
    // as the name of the writer that was at work.
    for (const char *command : {"AcExportSZTBList08", "actExportQHJHWJ"}) {
        SCOPED_TRACE(command);
        Messages.Clear();
        Messages.Answer({mrYes});
        Main.SaveAnswers << target;
        QsTest::WithFileSizeLimit(512, [&] { ASSERT_TRUE(Run(command)); });
        EXPECT_EQ(LastMessage(), QStringLiteral("磁盘空间不足,保存失败!\r请使用\"另存为\"功能将文件保存到有足够空间的磁盘."));
        EXPECT_EQ(FileBytes(target), QByteArray("old file"));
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
