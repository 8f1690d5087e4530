#include "tstProjectWindowFixture.h"

#include "unQsProjectFiles.h"
#include "unQsStbFile.h"

#include <QDateTime>
#include <QFile>

namespace {

// The settings table with the record set "SYSDEF" holding the backup folder and count.
class TimedBackupTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        FPrevious = SysStbFile;
        Settings = std::make_unique<TQsStbFile>();
        TQsStbRecordSet *Set = Settings->AddRecordSet(QStringLiteral("SYSDEF"));
        Set->SetInverted(true);
        Set->AddField(QStringLiteral("PropName"), true, false);
        Set->AddField(QStringLiteral("Value"), false, true);
        BackupDir = Dir.path() + QStringLiteral("/backup/");
        Set->AddRecord({QStringLiteral("AutoBackUpDirectory"), BackupDir});
        Set->AddRecord({QStringLiteral("AutoBackUpCount"), QStringLiteral("3")});
        SysStbFile = Settings.get();
    }
    void TearDown() override
    {
        SysStbFile = FPrevious;
        ProjectWindowTest::TearDown();
    }
    QStringList Entries() const
    {
        return QDir(BackupDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    void Touch(const QString &Name)
    {
        QFile File(BackupDir + Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("x");
    }

    std::unique_ptr<TQsStbFile> Settings;
    QString BackupDir;

private:
    TQsStbFile *FPrevious = nullptr;
};

TEST_F(TimedBackupTest, RotationDeletesOnlyWhatItWroteOldestFirst)
{
    QDir().mkpath(BackupDir);
    // Five backups of earlier runs, in the register, "a" the oldest.
    QStringList Old;
    QStringList Register;
    const QDateTime Now = QDateTime::currentDateTime();
    int Age = 10;
    for (const char *Name : {"a", "b", "c", "d", "e"}) {
        Old << AutoBackupFileName(Name, Name);
        Touch(Old.last());
        QFile File(BackupDir + Old.last());
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.setFileTime(Now.addSecs(-60 * Age--), QFileDevice::FileModificationTime));
        Register << BackupDir + Old.last();
    }
    ASSERT_TRUE(WriteAutoBackupRegister(Register));
    // The user's own files, two of them named as backups were once named.
    for (const char *Name : {"notes.txt", "plain.qsf", "综合楼.20241231.qsf", "报价.deadbeef.qsf"})
        Touch(QString::fromUtf8(Name));
    QDir().mkpath(BackupDir + QStringLiteral("sub"));

    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    ASSERT_TRUE(Window.AutoBackup());
    const QString Mine = AutoBackupFileName(QStringLiteral("东区.qsf"), QFileInfo(Path).absoluteFilePath());
    // Count 3 with five backups there: the three oldest go; the new file makes the third.
    QStringList Expected = {Old.at(3), Old.at(4), Mine, QStringLiteral("notes.txt"), QStringLiteral("plain.qsf"),
                            QStringLiteral("sub"), QStringLiteral("综合楼.20241231.qsf"), QStringLiteral("报价.deadbeef.qsf")};
    Expected.sort();
    QStringList Now2 = Entries();
    Now2.sort();
    EXPECT_EQ(Now2, Expected);
    EXPECT_EQ(Progress.Text(), QStringLiteral("正在自动备份文件，请稍候...."));
    EXPECT_FALSE(Progress.IsShowing());
    // The register names what is there of the program's backups.
    QStringList Registered = ReadAutoBackupRegister();
    Registered.sort();
    QStringList Left = {BackupDir + Old.at(3), BackupDir + Old.at(4), BackupDir + Mine};
    Left.sort();
    EXPECT_EQ(Registered, Left);

    // A second run overwrites its own file and deletes nothing.
    ASSERT_TRUE(Window.AutoBackup());
    QStringList Again = Entries();
    Again.sort();
    EXPECT_EQ(Again, Expected);
    // The document keeps its file and its state.
    EXPECT_EQ(Window.GetDocument()->GetFileName(), Path);
    EXPECT_FALSE(Window.GetDocument()->GetIsNew());
}

// A link planted at the backup's name in the folder is not written through.
TEST_F(TimedBackupTest, APlantedLinkIsNotFollowed)
{
    QDir().mkpath(BackupDir);
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    const QString Victim = Folder + QStringLiteral("victim.txt");
    {
        QFile File(Victim);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("keep");
    }
    const QString Mine = AutoBackupFileName(QStringLiteral("东区.qsf"), QFileInfo(Path).absoluteFilePath());
    ASSERT_TRUE(QFile::link(Victim, BackupDir + Mine));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    Messages.Clear();
    EXPECT_FALSE(Window.AutoBackup());
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("自动备份文件失败！")});
    QFile File(Victim);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), QByteArray("keep"));
}

// The timed backup of a project recovered from an auto-save file is a copy: the recovery
// copy stays, and the document stays a new one that saves under a name of its own.
TEST_F(TimedBackupTest, ARecoveredProjectKeepsItsRecoveryCopy)
{
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    const QString Recovery = Folder + QStringLiteral("东区.ktconsv");
    ASSERT_TRUE(QFile::copy(Path, Recovery));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Recovery));
    Window.GetDocument()->AdoptRecoveryFile(Recovery);
    Window.SetNewDocumentName(QStringLiteral("东区"));
    ASSERT_TRUE(Window.AutoBackup());
    EXPECT_TRUE(QFileInfo::exists(Recovery));
    EXPECT_TRUE(Window.GetDocument()->IsRecovered());
    EXPECT_TRUE(Window.GetDocument()->GetIsNew());
    EXPECT_EQ(Window.GetDocument()->GetAutoSavePath(), Recovery);
    EXPECT_EQ(Entries().size(), 1);
}

TEST_F(TimedBackupTest, ANeverSavedProjectStaysNewAndNamesNeverCollide)
{
    TfrmProject First;
    First.GetProject()->SetName(QStringLiteral("东区"));
    TfrmProject Second;
    Second.GetProject()->SetName(QStringLiteral("东区"));
    ASSERT_TRUE(First.AutoBackup());
    ASSERT_TRUE(Second.AutoBackup());
    EXPECT_EQ(Entries().size(), 2);
    EXPECT_TRUE(First.GetDocument()->GetIsNew());
    // The next save still asks for a name.
    Main.SaveAnswers = {QString()};
    EXPECT_FALSE(First.Save());
    EXPECT_EQ(Main.DialogProposals.size(), 1);
    // Two files of the same name in different folders back up side by side.
    QDir().mkpath(Folder + QStringLiteral("one"));
    QDir().mkpath(Folder + QStringLiteral("two"));
    const QString A = WriteProject(QStringLiteral("one/x.qsf"));
    const QString B = WriteProject(QStringLiteral("two/x.qsf"));
    TfrmProject WA, WB;
    ASSERT_TRUE(WA.OpenFile(A));
    ASSERT_TRUE(WB.OpenFile(B));
    ASSERT_TRUE(WA.AutoBackup());
    ASSERT_TRUE(WB.AutoBackup());
    EXPECT_EQ(Entries().size(), 3); // count 3: the first new project's file went
}

} // namespace
