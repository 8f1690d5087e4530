// Where the file dialogs start and what the program says about files, on the screens people
// use: the save and open dialogs start in the project's folder, else in the default save
// folder of the settings, else in the user's documents, never in the folder the program
// happened to be started from; a project path on the command line that names no file is
// said to be missing, as the open command says it; the recovery question names the projects.

#include "tstMainFixture.h"

#include "fmProject.h"
#include "unPlatformPaths.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsProjectFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {

const QSize Screens[] = {{1366, 768}, {1024, 768}};

std::string Trace(const QSize &size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

class FilesAndPathsTest : public MainWindowTest
{
protected:
    TfrmMain *StartAt(const QSize &size, const QStringList &arguments = {})
    {
        TfrmMain *window = Start(arguments);
        window->resize(size);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QCoreApplication::processEvents();
        return window;
    }
    // The folder the dialogs fall back on: the user's documents, or his home without them.
    static QString Documents()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileInfo(documents).isDir() ? documents : QDir::homePath();
    }
};

} // namespace

TEST_F(FilesAndPathsTest, TheSaveAndOpenDialogsStartInTheProjectsFolderElseInTheDocuments)
{
    // Started from a folder of no concern to the user.
    const QString elsewhere = Path(QStringLiteral("启动目录"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    const QString saved = MakeProject(QStringLiteral("工程/甲.qsf"), QStringLiteral("甲"));
    const QString chosen = Path(QStringLiteral("默认"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    for (const QSize &size : Screens) {
        SCOPED_TRACE(Trace(size));
        for (const bool withDefault : {false, true}) {
            SCOPED_TRACE(withDefault ? "默认保存路径 set" : "默认保存路径 empty");
            WriteSettings({{QStringLiteral("AutoSaveInterval"), QStringLiteral("10")},
                           {QStringLiteral("AutoBackUp"), QStringLiteral("否")},
                           {QStringLiteral("DefSavePath"), withDefault ? chosen : QString()}});
            const QString fallback = withDefault ? chosen : Documents();
            TfrmMain *window = StartAt(size);
            QStringList saveStarts;
            QStringList openStarts;
            window->SaveDialog = [&](QWidget *, const QString &, const QString &fileName, const QString &) {
                saveStarts << fileName;
                return QString();
            };
            window->OpenDialog = [&](QWidget *, const QString &, const QString &folder, const QString &) {
                openStarts << folder;
                return QString();
            };
            // No project yet: 打开 (Ctrl+O) starts in the fallback.
            QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
            ASSERT_EQ(openStarts.size(), 1);
            EXPECT_EQ(openStarts.last(), fallback);
            // A new project: 保存 (Ctrl+S) proposes its name in the fallback.
            TfrmProject *fresh = window->OpenCommandLineFile(QString());
            ASSERT_NE(fresh, nullptr);
            fresh->GetProject()->SetName(QStringLiteral("新楼"));
            QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
            ASSERT_EQ(saveStarts.size(), 1);
            EXPECT_EQ(QFileInfo(saveStarts.last()).absolutePath(), fallback) << saveStarts.last().toStdString();
            EXPECT_EQ(QFileInfo(saveStarts.last()).fileName(), QStringLiteral("新楼.qsf"));
            EXPECT_FALSE(saveStarts.last().startsWith(elsewhere));
            CloseWindow(fresh);
            // A project opened from its file: 另存为 and 打开 start beside it.
            window->OpenProjectFile(saved);
            ASSERT_NE(window->ActiveProject(), nullptr);
            window->Command(QStringLiteral("AcSaveAsQsFile"))->trigger();
            ASSERT_EQ(saveStarts.size(), 2);
            EXPECT_EQ(saveStarts.last(), saved);
            QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
            ASSERT_EQ(openStarts.size(), 2);
            EXPECT_EQ(openStarts.last(), QFileInfo(saved).absolutePath());
            CloseWindow(window->ActiveProject());
            FMain.reset();
        }
    }
    QDir::setCurrent(startedIn);
    EXPECT_TRUE(FMessages.Texts().filter(QStringLiteral("失败")).isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
}

TEST_F(FilesAndPathsTest, ACommandLinePathOfNoFileIsSaidToBeMissingAsTheOpenCommandSaysIt)
{
    for (const QSize &size : Screens) {
        SCOPED_TRACE(Trace(size));
        FMessages.Clear();
        // The open command's word for a file that is not there.
        TfrmMain *window = StartAt(size);
        window->OpenDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
            return Path(QStringLiteral("没有的.qsf"));
        };
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(FMessages.Texts().size(), 1);
        const QString missing = FMessages.Texts().first();
        EXPECT_EQ(missing, QStringLiteral("该文件不存在!"));
        FMain.reset();

        // The same word for the command line; no empty project, and no auto-save copy is
        // offered in its place.
        FMessages.Clear();
        {
            TQsDocument document;
            int notSaved = -1;
            ASSERT_EQ(document.SaveCopy(JoinPath(AutoSaveFolder(), QStringLiteral("20240301080000A01100甲.ktconsv")),
                                        notSaved),
                      dsOk);
        }
        window = StartAt(size, {Path(QStringLiteral("没有的.qsf"))});
        EXPECT_EQ(FMessages.Texts(), QStringList{missing});
        EXPECT_TRUE(window->ProjectWindows().isEmpty());
        EXPECT_EQ(AutoSaveFiles().size(), 1) << "the copy waits for a start without a path";
        FMain.reset();
        ClearAutoSaveFiles();
    }
}

TEST_F(FilesAndPathsTest, TheRecoveryQuestionNamesTheProjects)
{
    for (const QSize &size : Screens) {
        SCOPED_TRACE(Trace(size));
        FMessages.Clear();
        for (const char *name : {"20240301080000A01100甲.ktconsv", "20240301080001A02200东区住宅.ktconsv"}) {
            TQsDocument document;
            int notSaved = -1;
            ASSERT_EQ(document.SaveCopy(JoinPath(AutoSaveFolder(), QString::fromUtf8(name)), notSaved), dsOk);
        }
        FMessages.Answer({mrNo});
        TfrmMain *window = StartAt(size);
        EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("上次打开工程未保存,是否调入?\n\n甲.qsf\n东区住宅.qsf")});
        EXPECT_TRUE(window->ProjectWindows().isEmpty());
        FMain.reset();
    }
}
