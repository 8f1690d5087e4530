#pragma once

#include "unSafeWrite.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace QsTest {

// Called once by the test mains: a private temporary folder, a state folder and the
// program folder of the shipped data, so no test touches the user's own files.
void InstallEnvironment();

// tests/data/<relative>
QString TestDataPath(const QString &relative);
// data/<relative>, the shipped program data
QString ProgramDataPath(const QString &relative);

// A free-space figure of the test's own in place of the file system's, for one scope.
class TFreeSpaceFigure
{
public:
    explicit TFreeSpaceFigure(TFreeSpaceProbe probe) : FPrevious(SetFreeDiskSpaceProbe(std::move(probe))) {}
    ~TFreeSpaceFigure() { SetFreeDiskSpaceProbe(FPrevious); }
    TFreeSpaceFigure(const TFreeSpaceFigure &) = delete;
    TFreeSpaceFigure &operator=(const TFreeSpaceFigure &) = delete;

private:
    TFreeSpaceProbe FPrevious;
};

// Runs Body in a child process that has a file system of its own, Bytes large (tmpfs),
// mounted on an empty folder, which Body receives; nothing of it is seen outside the child.
// The answer is what Body answered (empty when all was as it expected, else what was
// not), or nothing when no such file system can be made here (no right to mount one):
// the caller then skips. GoogleTest's checks do not reach out of the child, so Body
// reports through its answer.
std::optional<QString> RunOnSmallFileSystem(qint64 Bytes, const std::function<QString(const QString &Folder)> &Body);

// Inside RunOnSmallFileSystem's Body: Folder's file system takes no more writes from now
// on, as one mounted read-only. False when it cannot be remounted so.
bool MakeReadOnly(const QString &Folder);

// Runs Body in a child process that file rights bind as they bind a user: the superuser's
// rights to write and search past them are dropped there. The answer as for
// RunOnSmallFileSystem; nothing when they cannot be dropped.
std::optional<QString> RunWithUserRights(const std::function<QString()> &Body);

// Cases run in child processes (RunOnSmallFileSystem, RunWithUserRights): each answer is
// checked as a case of its own (an empty answer is a pass), and a case that cannot be set
// up here is counted, not failed.
class TChildCases
{
public:
    void Check(const char *Name, const std::optional<QString> &Answer);
    int Ran() const { return FRan; }

private:
    int FRan = 0;
};

// The tests run under AddressSanitizer, whose shadow memory does not go with a limit on
// the address space.
bool UnderAddressSanitizer();

// Runs Body in a child process whose address space is held to Bytes and its processor time
// to Seconds: a reader that would take more fails there (an allocation refused, or the
// child stopped), and the answer says so. The answer is otherwise Body's, as for
// RunOnSmallFileSystem; nothing under AddressSanitizer (the caller checks the rest
// in-process and skips this part).
std::optional<QString> RunWithinBounds(qint64 Bytes, int Seconds, const std::function<QString()> &Body);

// Runs the test Test (a disabled one, "Suite.DISABLED_Name") of this test program in a
// process of its own, started afresh: the environment of this one with Set ("NAME=value")
// put in and the names of Unset taken out. Waits up to Seconds. Answers empty when the test
// passed there, else what the process printed and how it ended. Plain fork and exec, so
// that it also runs inside RunOnSmallFileSystem's Body, whose mounts the process sees.
QString RunTestInChild(const QString &Test, const QStringList &Set = {}, const QStringList &Unset = {}, int Seconds = 120);

// Runs Body with the largest file this process may write set to Bytes: writes beyond it
// fail with EFBIG (counted as a full disk) instead of raising the signal.
void WithFileSizeLimit(qint64 Bytes, const std::function<void()> &Body);

// The readers people open our workbooks in, for the tests that read what the program
// wrote. Each answers the program's path, or empty when it is not installed; under CI
// (where scripts/setup installs both) a missing reader is a failure, not a skip.
QString Python3();
QString LibreOffice();
bool ReadersRequired();

// LibreOffice headless converts every file of Files in one start into OutDir, with a
// profile folder of this test program's own (so runs and copies never share one). Format "csv"
// writes every sheet of a workbook as <name>-<sheet>.csv in UTF-8; any other format is
// handed over as it stands ("pdf"). Its exit code is not taken on trust: every file of
// Expected (names in OutDir; by default each file's <name>.<format>, for CSV at least one
// sheet of each) must be there and not empty. A start that failed or missed one is tried
// once more with a new profile; false, with LibreOffice's output of both, when that failed
// too.
bool ConvertWithLibreOffice(const QStringList &Files, const QString &Format, const QString &OutDir, QString *Error,
                            const QStringList &Expected = {});

// Texts with every kind of character a name or a text may hold, one kind each: every control
// character from U+0001 to U+001F, the two non-characters U+FFFE and U+FFFF, halves of
// surrogate pairs, CR LF and a lone CR, U+2028, a character outside the basic plane, texts
// that look like a workbook's "_xHHHH_" escapes, blanks at the ends and the markup
// characters.
QStringList EveryCharacterClass();
// Text as a file that cannot hold what XML 1.0 cannot (a control character other than tab,
// line feed and carriage return, U+FFFE, U+FFFF, half of a surrogate pair) holds it: each
// such character as U+FFFD. Replaced (when given) gets how many there were.
QString WithXmlReplacements(const QString &Text, qsizetype *Replaced = nullptr);

} // namespace QsTest
