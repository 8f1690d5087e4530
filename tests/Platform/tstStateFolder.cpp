// The program's state folder: what outlives a reboot (the auto-save copies, the database
// engine's folders) goes there, never into the temporary folder.

#include "qsTestSupport.h"
#include "unPlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at the path itself, so for a link this gives the link's own mode, not that of the
// folder it leads to. The mask keeps the nine permission bits and drops the file type; -1, which
// no mode can equal, stands for a path that cannot be examined, so a missing folder fails a
// comparison with 0700.
int Mode(const QString &Path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// XDG_STATE_HOME and HOME for one scope.
class TStateEnvironment
{
public:
    // The values are read before the test changes them. qgetenv gives an empty array for an unset
    // variable and for an empty one alike, so FHadState keeps the difference.
    TStateEnvironment()
        : FState(qgetenv("XDG_STATE_HOME")), FHome(qgetenv("HOME")), FHadState(qEnvironmentVariableIsSet("XDG_STATE_HOME"))
    {
    }
    ~TStateEnvironment()
    {
        // A variable that was unset before is unset again, not left behind as an empty string.
        FHadState ? qputenv("XDG_STATE_HOME", FState) : qunsetenv("XDG_STATE_HOME");
        qputenv("HOME", FHome);
    }
    // A copy would put the environment back a second time, at the end of its own scope.
    TStateEnvironment(const TStateEnvironment &) = delete;
    TStateEnvironment &operator=(const TStateEnvironment &) = delete;

private:
    QByteArray FState, FHome;
    bool FHadState;
};

} // namespace

TEST(StateFolder, FollowsTheUsersStateHomeAndIsMadeForTheUserAlone)
{
    const TStateEnvironment restore;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // This folder does not exist yet, so the first case that falls back to HOME has .local/state
    // to make as well.
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("家"))));
    const struct
    {
        const char *Name;
        // nullopt unsets the variable, while a null QString sets it to an empty value; both must
        // lead to the folder under HOME.
        std::optional<QString> StateHome;
        QString Expected;
    } cases[] = {
        {"set, parents missing", root.filePath(QStringLiteral("状态/深/")),
         root.filePath(QStringLiteral("状态/深/Tabulon2009/"))},
        {"unset", std::nullopt, root.filePath(QStringLiteral("家/.local/state/Tabulon2009/"))},
        {"empty", QString(), root.filePath(QStringLiteral("家/.local/state/Tabulon2009/"))},
        {"relative, which is ignored", QStringLiteral("state"), root.filePath(QStringLiteral("家/.local/state/Tabulon2009/"))},
    };
    // The three cases that fall back to HOME share one folder: the unset one makes it, the two
    // after it find it there.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        c.StateHome ? qputenv("XDG_STATE_HOME", QFile::encodeName(*c.StateHome)) : qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(ProgramStateFolder(), c.Expected);
        EXPECT_EQ(Mode(c.Expected), 0700);
        // The parents it had to make are the user's own as well.
        EXPECT_EQ(Mode(QFileInfo(QDir::cleanPath(c.Expected)).path()), 0700);
        EXPECT_EQ(AutoSaveFolder(), c.Expected);
    }

    // Rights others were given are taken back.
    qputenv("XDG_STATE_HOME", QFile::encodeName(root.filePath(QStringLiteral("状态"))));
    const QString folder = root.filePath(QStringLiteral("状态/Tabulon2009"));
    ASSERT_EQ(ProgramStateFolder(), folder + u'/');
    // 0755 lets others list and enter the folder. The next call of ProgramStateFolder is what must
    // bring it back to 0700, so the mode is read after that call.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(ProgramStateFolder(), folder + u'/');
    EXPECT_EQ(Mode(folder), 0700);
}

// What lies where the folder belongs decides whether it is used: a link the user owns to a
// folder the user owns (one on another disk) is; a file, someone else's folder, a link to
// someone else's and a folder this process may not write in are not, and the auto-save
// copies then go to the private temporary folder, which the start's warning names with the
// folder and why.
TEST(StateFolder, WhatLiesInItsPlaceDecidesWhetherItIsUsed)
{
    const TStateEnvironment restore;
    const bool root = ::geteuid() == 0;
    enum class TPlace { OwnLink, File, OthersFolder, LinkToOthers, ReadOnly, ReadOnlyParent };
    const struct
    {
        const char *Name;
        TPlace Place;
        bool Used;
        const char *Problem;
    } cases[] = {
        {"a link of the user's to a folder of the user's", TPlace::OwnLink, true, ""},
        {"a file", TPlace::File, false, "那里有一个同名的文件，不是文件夹"},
        {"another user's folder", TPlace::OthersFolder, false, "它属于其他用户"},
        {"a link to another user's folder", TPlace::LinkToOthers, false, "它是一个链接，指向的不是当前用户自己的文件夹"},
        {"a read-only folder of the user's", TPlace::ReadOnly, false, "没有写入它的权限"},
        {"a read-only state home", TPlace::ReadOnlyParent, false, "没有权限创建它"},
    };
    QsTest::TChildCases children;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir root_;
        ASSERT_TRUE(root_.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(root_.filePath(QStringLiteral("状态"))));
        ASSERT_TRUE(QDir().mkpath(root_.filePath(QStringLiteral("状态"))));
        const QString place = root_.filePath(QStringLiteral("状态/Tabulon2009"));
        const QString elsewhere = root_.filePath(QStringLiteral("另一块盘/状态"));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QByteArray native = QFile::encodeName(place);
        // The superuser may write whatever the permission bits say, so the read-only cases set
        // this to have their check run through RunWithUserRights.
        bool asUser = false;
        switch (c.Place) {
        case TPlace::OwnLink:
            ASSERT_TRUE(QFile::link(elsewhere, place));
            break;
        case TPlace::File: {
            QFile file(place);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            break;
        }
        case TPlace::OthersFolder:
        case TPlace::LinkToOthers:
            if (!root)
                continue;   // only the superuser gives a folder to someone else
            ASSERT_EQ(::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534), 0);
            if (c.Place == TPlace::LinkToOthers) {
                ASSERT_TRUE(QFile::link(elsewhere, place));
            } else {
                // A rename keeps the owner, so giving the folder away first and moving it second
                // puts another user's folder in the place.
                ASSERT_TRUE(QDir().rename(elsewhere, place));
            }
            break;
        case TPlace::ReadOnly:
            ASSERT_TRUE(QDir().mkdir(place));
            ASSERT_EQ(::chmod(native.constData(), 0500), 0);
            asUser = true;
            break;
        case TPlace::ReadOnlyParent:
            // Here the state home is closed and the folder itself does not exist, so it is the
            // making of the folder that fails.
            ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(place).path()).constData(), 0500), 0);
            asUser = true;
            break;
        }
        // Gathers each difference as text and returns it, an empty string being a pass. That form
        // serves both ways of running the check, directly here and through RunWithUserRights.
        const auto check = [&]() -> QString {
            QString problem;
            const QString folder = ProgramStateFolder(&problem);
            QString wrong;
            // A refused folder is answered with an empty string, while AutoSaveFolder below still
            // has to give a path.
            if (folder != (c.Used ? place + u'/' : QString()))
                wrong += QStringLiteral("the folder is \"%1\"; ").arg(folder);
            if (problem != QString::fromUtf8(c.Problem))
                wrong += QStringLiteral("the problem is \"%1\"; ").arg(problem);
            if (AutoSaveFolder() != (c.Used ? place + u'/' : PrivateTempFolder()))
                wrong += QStringLiteral("the copies go to %1; ").arg(AutoSaveFolder());
            const QString warning = StateFolderWarning();
            // The warning is empty exactly when the folder is used, so a difference between the
            // two booleans is the fault.
            if (c.Used != warning.isEmpty())
                wrong += QStringLiteral("the warning is \"%1\"; ").arg(warning);
            if (!c.Used && !(warning.contains(place + u'/') && warning.contains(problem) && warning.contains(PrivateTempFolder())
                             && warning.contains(QStringLiteral("无法恢复"))))
                wrong += QStringLiteral("the warning does not say it all: %1; ").arg(warning);
            return wrong;
        };
        if (asUser)
            children.Check(c.Name, QsTest::RunWithUserRights(check));
        else
            EXPECT_EQ(check(), QString());
        ::chmod(QFile::encodeName(QFileInfo(place).path()).constData(), 0700);
        ::chmod(native.constData(), 0700);
    }
    // The link's folder took the rights back to the user's alone.
    QTemporaryDir again;
    // The variable still names a place under the last case's temporary folder, which was removed
    // with its scope.
    qputenv("XDG_STATE_HOME", QFile::encodeName(again.path()));
    const QString target = again.filePath(QStringLiteral("盘"));
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(target, again.filePath(QStringLiteral("Tabulon2009"))));
    EXPECT_EQ(ProgramStateFolder(), again.filePath(QStringLiteral("Tabulon2009/")));
    // Asked of the target, because Mode on the link would give the link's own bits.
    EXPECT_EQ(Mode(target), 0700);
}
