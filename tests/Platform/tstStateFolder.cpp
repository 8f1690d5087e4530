// The program's state folder: what outlives a reboot (the auto-save copies, the database
// engine's folders) goes there, never into the temporary folder.

#include "unPlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

int Mode(const QString &Path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// XDG_STATE_HOME and HOME for one scope.
class TStateEnvironment
{
public:
    TStateEnvironment()
        : FState(qgetenv("XDG_STATE_HOME")), FHome(qgetenv("HOME")), FHadState(qEnvironmentVariableIsSet("XDG_STATE_HOME"))
    {
    }
    ~TStateEnvironment()
    {
        FHadState ? qputenv("XDG_STATE_HOME", FState) : qunsetenv("XDG_STATE_HOME");
        qputenv("HOME", FHome);
    }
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
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("家"))));
    const struct
    {
        const char *Name;
        std::optional<QString> StateHome;
        QString Expected;
    } cases[] = {
        {"set, parents missing", root.filePath(QStringLiteral("状态/深/")),
         root.filePath(QStringLiteral("状态/深/Tabulon2009/"))},
        {"unset", std::nullopt, root.filePath(QStringLiteral("家/.local/state/Tabulon2009/"))},
        {"empty", QString(), root.filePath(QStringLiteral("家/.local/state/Tabulon2009/"))},
        {"relative, which is ignored", QStringLiteral("state"), root.filePath(QStringLiteral("家/.local/state/Tabulon2009/"))},
    };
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
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(ProgramStateFolder(), folder + u'/');
    EXPECT_EQ(Mode(folder), 0700);
}

// A link or a file where the folder belongs is not used: the auto-save copies then go to the
// private temporary folder, as they did before there was a state folder.
TEST(StateFolder, ALinkOrAFileInItsPlaceIsNotUsed)
{
    const TStateEnvironment restore;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(root.path()));
    const QString place = root.filePath(QStringLiteral("Tabulon2009"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link to a folder" : "a file");
        QFile::remove(place);
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, place));
        } else {
            QFile file(place);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(ProgramStateFolder(), QString());
        EXPECT_EQ(AutoSaveFolder(), PrivateTempFolder());
    }
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}
