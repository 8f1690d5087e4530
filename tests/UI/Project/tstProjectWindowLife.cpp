/*
 * Drives a project window through opening, saving, saving under another name, closing, refreshing,
 * recalculating and activation, and checks the outcome in the window, its document, the files on
 * disk and the recorded message boxes. The tests mostly work on a small project written into the
 * fixture's temporary folder. Replies of the save dialog and of the question boxes are queued
 * first, then the window call consumes them, so a reply has to be in place before the call that
 * needs it. Boxes and dialog proposals pile up in the fixture during a test, which is why they are
 * cleared between steps that check them.
 */
#include "tstProjectWindowFixture.h"

#include "qsTestSupport.h"
#include "unQsProjectFiles.h"
#include "unQsSymbolTable.h"

#include <QFile>
#include <QTreeWidget>

namespace {

// A file that cannot be opened reads as empty, so a missing backup copy differs from a project
// file with content and fails the comparison.
QByteArray ReadAll(const QString &Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Picks by position in the section the window shows, counting from 0, and gives null when no
// section is shown or the position is past the end. In a project from WriteProject, 0 is the item
// 2*3 (quantity 6) and 1 is the item 1+1 (quantity 2).
TQsSubItem *FirstItem(TfrmProject &Window, int Index = 0)
{
    TQsSubSection *Section = Window.ShownSubSection();
    return Section && Index < Section->Count() ? Section->Row(Index) : nullptr;
}

TEST_F(ProjectWindowTest, OpenShowsTheFirstSectionAndKeepsACopy)
{
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    EXPECT_EQ(Window.windowTitle(), Path);
    EXPECT_EQ(Window.GetDocument()->GetFileName(), Path);
    // The document is tied to its file now; a document still marked new would ask for a name on
    // its first save.
    EXPECT_FALSE(Window.GetDocument()->GetIsNew());
    EXPECT_FALSE(Window.GetProject()->GetModified());
    ASSERT_NE(Window.ShownSubSection(), nullptr);
    EXPECT_EQ(Window.ShownSubSection()->GetName(), QStringLiteral("土方工程"));
    // The project is the single root of the tree, and the sections hang below it.
    EXPECT_EQ(Window.tvSubSection->topLevelItemCount(), 1);
    EXPECT_EQ(Window.pgProject->tabText(0), QStringLiteral("工程量输入"));
    // Every opened file is copied to the backup folder as name + ".cob".
    EXPECT_EQ(ReadAll(BackupFolder() + QStringLiteral("东区.qsf.cob")), ReadAll(Path));
    EXPECT_TRUE(Messages.Shown().isEmpty());
    // The window observes the project the load made.
    EXPECT_EQ(Window.GetProject()->ObserverCount(), 1);
}

// Both extensions are dropped from x.qsf.qsk, which leaves the name x. As x is already listed as
// open, MakeUniqueProjectName adds its suffix once and gives x_新. The copy is not tied to its own
// path, so a save cannot land on the backup itself.
TEST_F(ProjectWindowTest, ABackupCopyOpensAsANewDocumentWithAUniqueName)
{
    const QString Original = WriteProject(QStringLiteral("x.qsf"));
    const QString Copy = Folder + QStringLiteral("x.qsf.qsk");
    ASSERT_TRUE(QFile::copy(Original, Copy));
    // Has to be listed before OpenFile, since the unique name is chosen while the file loads.
    Main.OpenNames << QStringLiteral("x");
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Copy));
    EXPECT_EQ(Window.GetDocument()->GetFileName(), QStringLiteral("x_新"));
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("x_新"));
    EXPECT_TRUE(Window.GetDocument()->GetIsNew());
    EXPECT_FALSE(QFileInfo::exists(BackupFolder() + QStringLiteral("x.qsf.qsk.cob")));
    // Its first save asks for a name.
    Main.SaveAnswers << QString();
    // The null answer queued above stands for a cancelled dialog, so Save reports false; the
    // single recorded proposal shows that the dialog did come up.
    EXPECT_FALSE(Window.Save());
    ASSERT_EQ(Main.DialogProposals.size(), 1);
    EXPECT_EQ(Main.DialogFilters.first(), QStringLiteral("工程量计算式项目文件 (*.qsf)"));
}

// Only a file version above 1.00.0005 brings the warning, and the window still opens the file. An
// equal or older version opens silently.
TEST_F(ProjectWindowTest, VersionWarning)
{
    const QByteArray Plain = ReadAll(QsTest::TestDataPath(QStringLiteral("Document/plain.qsf")));
    ASSERT_FALSE(Plain.isEmpty());
    for (const char *Version : {"1.00.0005", "1.00.0004", "1.00.0006"}) {
        SCOPED_TRACE(Version);
        Messages.Clear();
        const QString Path = Folder + QStringLiteral("v.qsf");
        QFile::remove(Path);
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        // The replacement works on a copy, so Plain stays as read for the next round. The version
        // texts are equally long, so the rest of the file keeps its positions.
        File.write(QByteArray(Plain).replace("1.00.0005", Version));
        // Closing writes the buffered bytes out; the window would otherwise read a file that is
        // still incomplete.
        File.close();
        TfrmProject Window;
        ASSERT_TRUE(Window.OpenFile(Path));
        if (QByteArray(Version) == "1.00.0006") {
            ASSERT_EQ(Messages.Shown().size(), 1);
            EXPECT_EQ(Messages.Shown().first().Text, NewerVersionMessage());
        } else {
            EXPECT_TRUE(Messages.Shown().isEmpty());
        }
    }
}

TEST_F(ProjectWindowTest, AFailedLoadShowsItsMessageAndKeepsTheOldProject)
{
    const QString Bad = Folder + QStringLiteral("damaged.qsf");
    {
        // The inner block closes the file before the window tries to load it.
        QFile File(Bad);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("<TABULUMDOC><HEADER ENCRYPT=\"T\" COMPRESS=\"T\"><THEDATA>garbage");
    }
    TfrmProject Window;
    // Kept to compare pointers: the same object afterwards means the failed load did not swap the
    // project.
    TQsProject *Before = Window.GetProject();
    // Shown beforehand so that the check for a hidden window below proves that the failed load hid
    // it.
    Window.show();
    EXPECT_FALSE(Window.OpenFile(Bad));
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("读取文件失败！")}));
    EXPECT_EQ(Window.GetProject(), Before);
    EXPECT_FALSE(Window.isVisible());
    EXPECT_FALSE(QFileInfo::exists(BackupFolder() + QStringLiteral("damaged.qsf.cob")));
    // A missing file loads nothing and says nothing.
    Messages.Clear();
    EXPECT_TRUE(Window.OpenFile(Folder + QStringLiteral("none.qsf")));
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

TEST_F(ProjectWindowTest, SaveKeepsTheFormerFileAndReopensTheSameQuantities)
{
    const QString Path = WriteProject(QStringLiteral("a.qsf"));
    // Read before the save, because the .qsk copy must hold the bytes that the save replaces.
    const QByteArray Former = ReadAll(Path);
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    TQsSubItem *Item = FirstItem(Window);
    ASSERT_NE(Item, nullptr);
    Item->SetCalcExpression(QStringLiteral("4*5"));
    Window.GetProject()->SetModified(true);
    Window.GetProject()->Calculate();
    // The change to the first item leaves the second at 1+1 = 2.
    EXPECT_DOUBLE_EQ(FirstItem(Window, 1)->GetQuantity(), 2);
    ASSERT_TRUE(Window.Save());
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("保存成功！")}));
    EXPECT_FALSE(Window.GetProject()->GetModified());
    EXPECT_EQ(ReadAll(BackupFolder() + QStringLiteral("a.qsf.qsk")), Former);
    // A document opened from a file already has its name, so no save dialog appears.
    EXPECT_TRUE(Main.DialogProposals.isEmpty());

    // A second window loads from disk, so 4*5 = 20 comes from the saved file and not from the
    // first window's memory.
    TfrmProject Again;
    ASSERT_TRUE(Again.OpenFile(Path));
    ASSERT_NE(FirstItem(Again), nullptr);
    EXPECT_EQ(FirstItem(Again)->GetCalcExpression(), QStringLiteral("4*5"));
    EXPECT_DOUBLE_EQ(FirstItem(Again)->GetQuantity(), 20);
    EXPECT_DOUBLE_EQ(FirstItem(Again, 1)->GetQuantity(), 2);
}

TEST_F(ProjectWindowTest, SavingANewProject)
{
    // One row per way a first save can go. Boxes holds replies for question boxes only; the
    // success and refusal messages need none, so a row can expect messages with Boxes empty.
    struct TCase
    {
        const char *Name;
        QString Answer;
        QList<int> Boxes;
        bool Saved;
        QString Expected;      // the file the project ends in
        QStringList Messages;
    } Cases[] = {
        {"a name without extension gets .qsf", "新.qsf_dir/楼", {}, true, "新.qsf_dir/楼.qsf",
         {QStringLiteral("保存成功！")}},
        {"cancelled", "", {}, false, "", {}},
        {"a refused character", "a:b.qsf", {}, false, "", {QStringLiteral("文件名中不能包含非法字符！")}},
        {"another window has the file", "open.qsf", {}, false, "",
         {QStringLiteral("不能与已打开文件名称相同，请重新命名保存！")}},
        {"overwrite refused", "exists.qsf", {mrNo}, false, "", {QStringLiteral("原文件已经存在，是否覆盖原文件！")}},
        {"overwrite agreed", "exists.qsf", {mrYes}, true, "exists.qsf",
         {QStringLiteral("原文件已经存在，是否覆盖原文件！"), QStringLiteral("保存成功！")}},
    };
    // The folder has .qsf in its own name, so the extension must be judged on the file name alone:
    // 新.qsf_dir/楼 still becomes 新.qsf_dir/楼.qsf.
    QDir().mkpath(Folder + QStringLiteral("新.qsf_dir"));
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Recreated with known content each round, because the agreed overwrite replaces it and
        // the refused one needs it present.
        QFile::remove(Folder + QStringLiteral("exists.qsf"));
        {
            QFile File(Folder + QStringLiteral("exists.qsf"));
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write("old");
        }
        // This list alone makes open.qsf count as open elsewhere; no such file is on disk, so the
        // refusal cannot come from an overwrite check.
        Main.OpenFiles = {Folder + QStringLiteral("open.qsf")};
        Messages.Clear();
        Messages.Answer(std::initializer_list<int>{});
        for (int Box : Case.Boxes)
            Messages.Answer({Box});
        TfrmProject Window;
        Window.GetProject()->SetName(QStringLiteral("东区"));
        Main.DialogProposals.clear();
        // An empty Answer turns into a null text, which the dialog returns on cancel; other
        // answers become full paths in the work folder.
        Main.SaveAnswers = {Case.Answer.isEmpty() ? QString() : Folder + Case.Answer};
        EXPECT_EQ(Window.Save(), Case.Saved);
        ASSERT_EQ(Main.DialogProposals.size(), 1);
        // The proposed name comes from the project's name, 东区, with .qsf added.
        EXPECT_EQ(QFileInfo(Main.DialogProposals.first()).fileName(), QStringLiteral("东区.qsf"));
        EXPECT_EQ(Messages.Texts(), Case.Messages);
        // A document stays new after a refused or cancelled save, so the next save asks for a name
        // again.
        EXPECT_EQ(Window.GetDocument()->GetIsNew(), !Case.Saved);
        if (Case.Saved) {
            EXPECT_EQ(Window.GetDocument()->GetFileName(), Folder + Case.Expected);
            EXPECT_NE(ReadAll(Folder + Case.Expected), QByteArray("old"));
        }
    }
}

// A refusal must leave both the bytes and the read-only state alone, and agreement must replace
// the content. The expression is changed first so that a written file would differ from the former
// one.
TEST_F(ProjectWindowTest, AReadOnlyFileIsReplacedOnlyWhenTheUserSaysSo)
{
    const QString Path = WriteProject(QStringLiteral("ro.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    // Whoever runs the program, root included, is asked.
    ASSERT_TRUE(QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    const QByteArray Before = ReadAll(Path);
    FirstItem(Window)->SetCalcExpression(QStringLiteral("7"));
    Messages.Answer({mrNo});
    EXPECT_FALSE(Window.Save());
    EXPECT_EQ(ReadAll(Path), Before);
    EXPECT_FALSE(QFileInfo(Path).permissions() & QFileDevice::WriteOwner);
    // The refused question is followed by a failure message, hence two texts; the second is
    // compared by its beginning only.
    ASSERT_EQ(Messages.Texts().size(), 2);
    EXPECT_EQ(Messages.Texts().first(), QStringLiteral("文件 \"ro.qsf\" 是只读文件，是否仍然覆盖？"));
    EXPECT_TRUE(Messages.Texts().last().startsWith(QStringLiteral("保存失败！")));
    Messages.Clear();
    Messages.Answer({mrYes});
    EXPECT_TRUE(Window.Save());
    EXPECT_NE(ReadAll(Path), Before);
}

TEST_F(ProjectWindowTest, SaveAs)
{
    const QString Path = WriteProject(QStringLiteral("own.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    // The window's own path is listed as open too, as it would be in the program. Saving onto it
    // must lead to the overwrite question and not to the refusal meant for other windows' files.
    Main.OpenFiles = {Path, Folder + QStringLiteral("other.qsf")};

    // Another window's file is refused.
    Main.SaveAnswers = {Folder + QStringLiteral("other.qsf")};
    EXPECT_FALSE(Window.SaveAs());
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("不能与已打开文件名称相同，请重新命名保存！")}));
    // The proposal follows the document's file name, not the project's name 样例.
    EXPECT_EQ(QFileInfo(Main.DialogProposals.last()).fileName(), QStringLiteral("own.qsf"));

    // A refused character shows the list of characters.
    Messages.Clear();
    Main.SaveAnswers = {Folder + QStringLiteral("a|b")};
    EXPECT_FALSE(Window.SaveAs());
    EXPECT_EQ(Messages.Texts(), QStringList({SaveAsBadNameMessage()}));

    // The window's own file: the overwrite question, no backup copy.
    Messages.Clear();
    Main.SaveAnswers = {Path};
    Messages.Answer({mrYes});
    EXPECT_TRUE(Window.SaveAs());
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("原文件已经存在，是否覆盖原文件！"), QStringLiteral("另存为成功！")}));
    EXPECT_FALSE(QFileInfo::exists(BackupFolder() + QStringLiteral("own.qsf.qsk")));

    // A new name: the file name follows.
    Messages.Clear();
    // The typed name gets .qsf added, and as copy.qsf does not exist yet, no overwrite question
    // comes before the success message.
    Main.SaveAnswers = {Folder + QStringLiteral("copy")};
    EXPECT_TRUE(Window.SaveAs());
    EXPECT_EQ(Window.GetDocument()->GetFileName(), Folder + QStringLiteral("copy.qsf"));
    EXPECT_EQ(Window.windowTitle(), Folder + QStringLiteral("copy.qsf"));
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("copy.qsf")));
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("另存为成功！")}));
}

// Each reply to the unsaved-changes question is tried on its own window: cancel keeps it open,
// while no and yes both let it close.
TEST_F(ProjectWindowTest, CloseQuery)
{
    const QString Path = WriteProject(QStringLiteral("q.qsf"));
    struct TCase
    {
        const char *Name;
        QList<int> Answers;
        QString Dialog;
        bool Closes;
    } Cases[] = {
        {"cancel keeps the window", {mrCancel}, "", false},
        {"no closes without saving", {mrNo}, "", true},
        {"yes saves and closes", {mrYes}, "", true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TfrmProject Window;
        ASSERT_TRUE(Window.OpenFile(Path));
        Window.show();
        FirstItem(Window)->SetCalcExpression(QStringLiteral("9"));
        Window.GetProject()->SetModified(true);
        Messages.Clear();
        for (int Answer : Case.Answers)
            Messages.Answer({Answer});
        EXPECT_EQ(Window.close(), Case.Closes);
        ASSERT_FALSE(Messages.Shown().isEmpty());
        // Only the first box is compared, since a yes runs a save that can show its own message
        // afterwards.
        EXPECT_EQ(Messages.Shown().first().Text, QStringLiteral("工程 \"q.qsf\" 未保存，是否保存该工程？"));
        EXPECT_EQ(Messages.Shown().first().Buttons, TMsgButtons::YesNoCancel);
    }
    // Yes and then cancelling the save dialog of a new project keeps the window.
    TfrmProject Fresh;
    Fresh.show();
    Fresh.GetProject()->SetModified(true);
    Messages.Clear();
    Messages.Answer({mrYes});
    Main.SaveAnswers = {QString()};
    // The yes starts a save, the null dialog answer makes that save fail, and the failed save
    // stops the closing, so no changes are lost.
    EXPECT_FALSE(Fresh.close());
    EXPECT_TRUE(Fresh.isVisible());
    // An unmodified project closes without a question.
    Fresh.GetProject()->SetModified(false);
    Messages.Clear();
    EXPECT_TRUE(Fresh.close());
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

// A refresh asked of a window that is not the active one is only noted as pending; the same call
// on the active window carries it out and clears the note.
TEST_F(ProjectWindowTest, RefreshIsPendingOutsideTheActiveWindow)
{
    const QString Path = WriteProject(QStringLiteral("r.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    QWidget Other;
    // The window compares itself with what ActiveProjectWindow returns, so a plain widget is
    // enough to make it inactive.
    Main.Active = &Other;
    Window.Refresh();
    EXPECT_TRUE(Window.GetRefreshPending());
    Main.Active = &Window;
    Window.Refresh();
    EXPECT_FALSE(Window.GetRefreshPending());
    EXPECT_EQ(Window.ShownSubSection()->GetName(), QStringLiteral("土方工程"));
}

// The new expression is set without a Calculate call, so the quantity 10 can only come from
// RecalculateAll. The progress display must be gone again when the call returns.
TEST_F(ProjectWindowTest, RecalculateAllShowsProgressAndCalculates)
{
    const QString Path = WriteProject(QStringLiteral("c.qsf"));
    TfrmProject Window;
    ASSERT_TRUE(Window.OpenFile(Path));
    FirstItem(Window)->SetCalcExpression(QStringLiteral("10"));
    EXPECT_EQ(Window.RecalculateAll(), 0);
    EXPECT_DOUBLE_EQ(FirstItem(Window)->GetQuantity(), 10);
    EXPECT_DOUBLE_EQ(FirstItem(Window, 1)->GetQuantity(), 2);
    EXPECT_FALSE(IsProgressShowing());
}

} // namespace

#include "fmPrjSelQuotaListing.h"

namespace {

TEST_F(ProjectWindowTest, ActivationOffersTheBillListExactlyForABillPricedProject)
{
    // Declared before the window, so it is destroyed after it and the pointer given to
    // SetNavigator stays valid for the window's whole life.
    TfrmPrjSelQuotaListing Navigator;
    TfrmProject Window;
    Window.SetNavigator(&Navigator);
    Window.GetProject()->SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("清单"));
    Window.FormActivate();
    EXPECT_TRUE(Navigator.SpecialtyNames().contains(QStringLiteral("清单")));
    Window.GetProject()->SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
    // A second activation after the switch to 定额 must take 清单 out again, so the list follows the
    // project's current CostPattern each time and does not just grow.
    Window.FormActivate();
    EXPECT_FALSE(Navigator.SpecialtyNames().contains(QStringLiteral("清单")));
    EXPECT_EQ(Window.GetCostPattern(), QStringLiteral("定额"));
}

} // namespace
