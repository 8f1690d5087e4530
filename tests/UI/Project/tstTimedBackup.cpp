#include "tstProjectWindowFixture.h"

#include "unQsProjectFiles.h"
#include "unQsStbFile.h"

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

TEST_F(TimedBackupTest, RotationKeepsTheCountAndNeverTouchesForeignEntries)
{
    QDir().mkpath(BackupDir);
    QStringList Old;
    for (const char *Name : {"a", "b", "c", "d", "e"}) {
        Old << AutoBackupFileName(Name, Name);
        Touch(Old.last());
    }
    Touch(QStringLiteral("notes.txt"));
    Touch(QStringLiteral("plain.qsf"));
    QDir().mkpath(BackupDir + QStringLiteral("sub"));

    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    ASSERT_TRUE(Window.AutoBackup());
    const QString Mine = AutoBackupFileName(QStringLiteral("东区.qsf"), QFileInfo(Path).absoluteFilePath());
    // Count 3 with five backups there: the three that sort first go; the new file makes
    // the third.
    QStringList Expected = {Old.at(3), Old.at(4), Mine, QStringLiteral("notes.txt"), QStringLiteral("plain.qsf"),
                            QStringLiteral("sub")};
    Expected.sort();
    QStringList Now = Entries();
    Now.sort();
    EXPECT_EQ(Now, Expected);
    EXPECT_EQ(Progress.Text(), QStringLiteral("正在自动备份文件，请稍候...."));
    EXPECT_FALSE(Progress.IsShowing());

    // A second run overwrites its own file and deletes nothing.
    ASSERT_TRUE(Window.AutoBackup());
    QStringList Again = Entries();
    Again.sort();
    EXPECT_EQ(Again, Expected);
    // The document keeps its file and its state.
    EXPECT_EQ(Window.GetDocument()->GetFileName(), Path);
    EXPECT_FALSE(Window.GetDocument()->GetIsNew());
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
