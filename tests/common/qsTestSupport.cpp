/*
 * Gives tests an isolated environment, LibreOffice conversions whose outputs are checked,
 * difficult strings with their expected XML form, and bodies run under restrictions. The
 * restricted runs go through RunInChild, which forks, prepares the child and brings its answer
 * back through a pipe. There std::nullopt means that the case did not run, an empty string that it
 * passed, and other text what went wrong; TChildCases::Check turns this into a test result.
 * RunTestInChild instead starts the test program again for one test with a changed environment.
 * WithFileSizeLimit works in the calling process and restores its settings afterwards.
 */
#include "qsTestSupport.h"

#include <csignal>
#include <sys/resource.h>

#include "unPlatformPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QsTest {

void InstallEnvironment()
{
    // Temporary files of the program go to a folder of this test run only.
    static QTemporaryDir tempRoot;
    // When the folder could not be made, the variables keep the values they had. The folder is
    // static, so it lasts until the program exits.
    if (tempRoot.isValid())
        qputenv("TMPDIR", QFile::encodeName(tempRoot.path()));
    // And so do the files that outlive a run (the auto-save copies, the database engine's
    // folders): never in the user's own state folder.
    if (tempRoot.isValid())
        qputenv("XDG_STATE_HOME", QFile::encodeName(tempRoot.path() + QStringLiteral("/state")));
    // A value set by the caller wins, here and for QS_PROGRAM_FOLDER below.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && tempRoot.isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(tempRoot.path() + QStringLiteral("/firebird-lock")));
    const QString programData = qEnvironmentVariable("QS_PROGRAM_DATA");
    if (!programData.isEmpty() && qEnvironmentVariableIsEmpty("QS_PROGRAM_FOLDER"))
        qputenv("QS_PROGRAM_FOLDER", QFile::encodeName(programData));
}

QString Python3()
{
    // Debian's own python3 first: that is where python3-openpyxl goes.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    // Falls back to the search path; the answer is empty when that finds nothing either.
    return python.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : python;
}

QString LibreOffice()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return office.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("libreoffice")) : office;
}

bool ReadersRequired()
{
    // Any value that is not empty counts, even "0" or "false".
    return !qEnvironmentVariableIsEmpty("CI");
}

namespace {

// The outputs of a conversion that are missing or empty in OutDir: Expected, or by
// default each file's <name>.<format> (for CSV, at least one <name>-<sheet>.csv).
QStringList MissingOutputs(const QStringList &Files, const QString &Format, const QString &OutDir,
                           const QStringList &Expected)
{
    const QDir out(OutDir);
    // QFileInfo gives size 0 for a file that does not exist, so one comparison covers both missing
    // and empty.
    const auto whole = [&out](const QString &Name) { return QFileInfo(out.filePath(Name)).size() > 0; };
    QStringList missing;
    // Expected replaces the derived names entirely; Files and Format then play no part.
    if (!Expected.isEmpty()) {
        for (const QString &name : Expected)
            if (!whole(name))
                missing << name;
        return missing;
    }
    for (const QString &file : Files) {
        // Only the last suffix goes: "a.b.xlsx" with Format "pdf:writer_pdf_Export" is looked for
        // as "a.b.pdf", since the filter name after the colon is cut off too.
        const QString base = QFileInfo(file).completeBaseName();
        if (Format == u"csv") {
            const QStringList sheets = out.entryList({base + QStringLiteral("-*.csv")}, QDir::Files);
            if (std::none_of(sheets.begin(), sheets.end(), whole))
                missing << base + QStringLiteral("-*.csv");
        } else if (const QString name = base + u'.' + Format.section(u':', 0, 0); !whole(name)) {
            missing << name;
        }
    }
    return missing;
}

} // namespace

bool ConvertWithLibreOffice(const QStringList &Files, const QString &Format, const QString &OutDir, QString *Error,
                            const QStringList &Expected)
{
    const QString office = LibreOffice();
    if (office.isEmpty()) {
        if (Error)
            *Error = QStringLiteral("LibreOffice is not installed");
        return false;
    }
    // One profile folder per test program: its first start makes it, the later ones of the
    // same program reuse it, and no two programs (or copies of the suite) share one. A start
    // that missed an output is tried once more with a new profile, which later starts keep.
    static auto profile = std::make_unique<QTemporaryDir>();
    // The CSV filter with its options: comma, double quote, UTF-8 (76), from line 1,
    // formatted texts as shown, every sheet (-1) into a file of its own.
    const QString filter = Format == u"csv"
                               ? QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1")
                               : Format;
    // Collects the output of both starts. It reaches *Error only when both fail; a success at the
    // second start leaves *Error untouched.
    QString report;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (attempt == 2)
            profile = std::make_unique<QTemporaryDir>();
        // The profile folder is passed as a file URL, not as a plain path.
        QStringList arguments = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile->path()).toString(),
                                 QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                 QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), OutDir};
        arguments += Files;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(OutDir);
        process.start(office, arguments);
        // The limit of 180000 ms holds for each start, so two starts can take about six minutes.
        const bool finished = process.waitForFinished(180000);
        if (!finished)
            process.kill();
        const QString output = QString::fromUtf8(process.readAll());
        // An exit code of 0 is not enough for success: the outputs are checked as well, and a
        // missing one leads to the second start.
        QString failure;
        if (!finished)
            failure = QStringLiteral("did not finish in 3 minutes");
        else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            failure = QStringLiteral("exited with %1").arg(process.exitCode());
        else if (const QStringList missing = MissingOutputs(Files, Format, OutDir, Expected); !missing.isEmpty())
            failure = QStringLiteral("exited with 0 but wrote no (or an empty) ") + missing.join(QStringLiteral(", "));
        if (failure.isEmpty())
            return true;
        report += QStringLiteral("soffice (start %1) %2; its output:\n%3\n").arg(attempt).arg(failure, output);
    }
    if (Error)
        *Error = report;
    return false;
}

QStringList EveryCharacterClass()
{
    QStringList texts;
    // Starts at 1, so NUL is not among the texts. Tab, line feed and carriage return are, and
    // WithXmlReplacements keeps these three.
    for (char16_t c = 1; c < 0x20; ++c)
        texts.append(QStringLiteral("a") + QChar(c) + QStringLiteral("b"));
    // Noncharacters and unpaired surrogates come first, one of them at the very end of its text,
    // where no next character can be looked at. The _xHHHH_ texts look like the escapes of
    // spreadsheet XML but are meant literally; "_x12G4_" and "_x1234 " just miss that pattern.
    texts += {QStringLiteral("x\uFFFEy"),
              QStringLiteral("x\uFFFFy"),
              QStringLiteral("x") + QChar(char16_t(0xD800)) + QStringLiteral("y"),
              QStringLiteral("x") + QChar(char16_t(0xDC00)) + QStringLiteral("y"),
              QStringLiteral("x") + QChar(char16_t(0xD83D)),
              QStringLiteral("a\r\nb"),
              QStringLiteral("a\rb"),
              QStringLiteral("行\u2028行"),
              QStringLiteral("工程\U0001F600量"),
              QStringLiteral("_x0041_"),
              QStringLiteral("a_x005F_b"),
              QStringLiteral("_x12G4_ _x1234 __x0001__"),
              QStringLiteral(" 两端有空格 "),
              QStringLiteral("&<>\"'")};
    return texts;
}

QString WithXmlReplacements(const QString &Text, qsizetype *Replaced)
{
    QString out;
    qsizetype count = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t u = Text[i].unicode();
        // A valid pair is copied whole and its second half skipped, so only unpaired surrogates
        // reach the next branch. D83D DE00 stays as it is with count 0, while "x" followed by D83D
        // alone becomes "x" and U+FFFD with count 1.
        if (QChar::isHighSurrogate(u) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            out += Text[i];
            out += Text[++i];
        } else if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF
                   || QChar::isSurrogate(u)) {
            out += QChar(QChar::ReplacementCharacter);
            ++count;
        } else {
            out += Text[i];
        }
    }
    if (Replaced)
        *Replaced = count;
    return out;
}

QString TestDataPath(const QString &relative)
{
    return JoinPath(qEnvironmentVariable("QS_TEST_DATA"), relative);
}

QString ProgramDataPath(const QString &relative)
{
    return JoinPath(qEnvironmentVariable("QS_PROGRAM_DATA"), relative);
}

namespace {

// Exit status by which the child reports that Prepare failed. It must differ from the 0 and 1 that
// follow a Body that ran.
constexpr int kNoRun = 125;

bool WriteProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text must go out in a single write: the kernel accepts an id map only once and does not
    // take it in pieces.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of the child's own (inside a user namespace of its own when it is not
// run by root), in which mounts stay private, and the file system mounted on Folder.
bool MountSmallFileSystem(const QByteArray &folder, qint64 bytes)
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        // Read before unshare: inside the new user namespace the ids are unmapped until the maps
        // are written, and the calls would give the overflow id instead.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // Without root rights, the kernel refuses the gid_map below unless setgroups has been
        // denied first.
        WriteProcFile("/proc/self/setgroups", "deny");
        // Maps one id onto itself, for example "1000 1000 1", so files keep the same owner inside
        // the namespace.
        if (!WriteProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Without this, a mount made here could spread back to the system's own namespace where mounts
    // are shared.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // For 1048576 bytes this gives "size=1048576,mode=0700". Nothing unmounts the file system: it
    // goes away with the child's namespace.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    return ::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

// Runs Body in a child process after Prepare (which answers false when the child cannot be
// set up: the answer is then nothing); the answer is Body's, or what went wrong with the child.
std::optional<QString> RunInChild(const std::function<bool()> &Prepare, const std::function<QString()> &Body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    // Text still buffered would be copied into the child and could then appear twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // Prepare runs in the child only, so its mounts, limits and dropped rights never touch the
        // test process. The child leaves by _exit, which skips static destructors; otherwise it
        // would delete the temporary folders that the parent still uses.
        if (!Prepare())
            ::_exit(kNoRun);
        // Body has to return its findings as text: a GoogleTest failure recorded in the child does
        // not reach the parent's results.
        const QByteArray answer = Body().toUtf8();
        const bool written = ::write(pipeFds[1], answer.constData(), size_t(answer.size())) == answer.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // The pipe is read to its end before waitpid; an answer larger than the pipe holds would
    // otherwise block the child while the parent waits for it. The end only comes because the
    // parent has closed its own writing side.
    QByteArray answer;
    char block[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(block, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoRun)
        return std::nullopt;
    // These are the signals of the soft and the hard CPU limit that RunWithinBounds sets.
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
        return QStringLiteral("the child process ran out of its time");
    // The number is the raw wait status, not the exit code: an exit with 1 shows as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child process ended abnormally (status %1)").arg(status);
    return QString::fromUtf8(answer);
}

} // namespace

std::optional<QString> RunOnSmallFileSystem(qint64 Bytes, const std::function<QString(const QString &Folder)> &Body)
{
    // The parent makes and removes this folder. The child mounts over it in its own namespace, so
    // the parent sees only the empty folder beneath.
    QTemporaryDir mountPoint;
    if (!mountPoint.isValid())
        return std::nullopt;
    const QByteArray point = QFile::encodeName(mountPoint.path());
    return RunInChild([&] { return MountSmallFileSystem(point, Bytes); }, [&] { return Body(mountPoint.path()); });
}

bool MakeReadOnly(const QString &Folder)
{
    // Folder must itself be a mount point and the caller must have the right to mount, as in a
    // Body run by RunOnSmallFileSystem. The kernel refuses while a file there is open for writing.
    return ::mount(nullptr, QFile::encodeName(Folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::optional<QString> RunWithUserRights(const std::function<QString()> &Body)
{
    const auto drop = [] {
        // Without root, file permissions already apply and nothing has to be dropped.
        if (::geteuid() != 0)
            return true;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface spreads the capabilities over two 32-bit words, hence the
        // array of two.
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        // These capabilities let root pass over file modes and ownership. The user id stays 0, so
        // files owned by root still follow their owner bits.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            // CAP_DAC_READ_SEARCH is 2, so word 0 loses bit 2. The bit must leave both sets: the
            // kernel rejects an effective capability that is not permitted, and a permitted one
            // could be raised again.
            data[cap / 32].effective &= ~(1u << (cap % 32));
            data[cap / 32].permitted &= ~(1u << (cap % 32));
        }
        return ::syscall(SYS_capset, &header, data) == 0;
    };
    return RunInChild(drop, Body);
}

void TChildCases::Check(const char *Name, const std::optional<QString> &Answer)
{
    SCOPED_TRACE(Name);
    // A case that could not run is no failure, but it is not counted either, so FRan tells how
    // many really ran.
    if (!Answer)
        return;
    ++FRan;
    EXPECT_TRUE(Answer->isEmpty()) << Answer->toStdString();
}

// GCC defines the macro, Clang answers through __has_feature. That test is nested because a
// compiler without __has_feature could not parse it in the same condition.
bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::optional<QString> RunWithinBounds(qint64 Bytes, int Seconds, const std::function<QString()> &Body)
{
    // AddressSanitizer reserves a huge range of addresses, which a bound on the address space
    // would not allow.
    if (UnderAddressSanitizer())
        return std::nullopt;
    const auto prepare = [&] {
        // Bounds the whole address space, including what the child inherits from the test program
        // at the fork.
        const rlimit memory{rlim_t(Bytes), rlim_t(Bytes)};
        // Counts CPU time, not elapsed time, so a Body that only sleeps is not stopped. With
        // Seconds 5, SIGXCPU comes at 5 and SIGKILL at 6.
        const rlimit time{rlim_t(Seconds), rlim_t(Seconds) + 1};
        return setrlimit(RLIMIT_AS, &memory) == 0 && setrlimit(RLIMIT_CPU, &time) == 0;
    };
    const auto body = [&]() -> QString {
        try {
            return Body();
        } catch (const std::bad_alloc &) {
            return QStringLiteral("the memory bound was reached (std::bad_alloc)");
        }
    };
    return RunInChild(prepare, body);
}

QString RunTestInChild(const QString &Test, const QStringList &Set, const QStringList &Unset, int Seconds)
{
    std::vector<QByteArray> environment;
    // Compares only the part before "=", so Names may hold bare names as well as NAME=value
    // entries.
    const auto named = [](const QByteArray &Entry, const QStringList &Names) {
        const QByteArray name = Entry.left(Entry.indexOf('='));
        return std::any_of(Names.begin(), Names.end(), [&](const QString &Item) {
            return Item.section(u'=', 0, 0).toUtf8() == name;
        });
    };
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        // Variables in Set are left out here and added below, so each new value replaces the
        // inherited one instead of standing beside it.
        if (!named(text, Unset) && !named(text, Set))
            environment.push_back(text);
    }
    for (const QString &entry : Set)
        environment.push_back(entry.toUtf8());
    const QByteArray program = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    // Disabled tests are allowed, so a test meant only for such a child can stay disabled in
    // normal runs.
    std::vector<QByteArray> arguments{program, QByteArrayLiteral("--gtest_also_run_disabled_tests"),
                                      "--gtest_filter=" + Test.toUtf8()};
    // The pointers lead into the arrays of arguments and environment, which must not change from
    // here until execve. Building them before the fork leaves the child only system calls to make.
    std::vector<char *> argv, envp;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
        return QStringLiteral("no pipe");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return QStringLiteral("no child process");
    }
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    QByteArray output;
    // One deadline for the whole run: the time left is worked out anew before each poll, so a
    // child that keeps writing gains no time.
    const qint64 deadline = qint64(::time(nullptr)) + Seconds;
    bool timedOut = false;
    for (;;) {
        pollfd ready{out[0], POLLIN, 0};
        const int left = int(deadline - qint64(::time(nullptr)));
        if (left <= 0) {
            timedOut = true;
            break;
        }
        const int n = ::poll(&ready, 1, left * 1000);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            timedOut = n == 0;
            break;
        }
        char block[4096];
        const ssize_t got = ::read(out[0], block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that every writing end is closed, normally because the child has ended.
        if (got <= 0)
            break;
        output.append(block, got);
    }
    // Killed before waitpid, which would otherwise wait for as long as the child goes on.
    if (timedOut)
        ::kill(child, SIGKILL);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    QString how;
    // Asked first, because the SIGKILL sent above would otherwise be reported as the cause.
    if (timedOut)
        how = QStringLiteral("did not end in %1 s").arg(Seconds);
    else if (WIFSIGNALED(status))
        how = QStringLiteral("was ended by signal %1").arg(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        how = QStringLiteral("exited with %1").arg(WEXITSTATUS(status));
    else if (!output.contains("[  PASSED  ] 1 test."))
        how = QStringLiteral("did not run the test");
    // As with RunInChild, an empty answer means success. A filter that matches no test also exits
    // with 0, which is why the line about one passed test is required above.
    if (how.isEmpty())
        return QString();
    return QStringLiteral("%1 %2; its output:\n%3").arg(Test, how, QString::fromUtf8(output));
}

void WithFileSizeLimit(qint64 Bytes, const std::function<void()> &Body)
{
    // With the signal ignored, a write beyond the limit fails with EFBIG instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    const bool limited = getrlimit(RLIMIT_FSIZE, &previous) == 0;
    if (limited) {
        rlimit small = previous;
        // Only the soft limit is lowered; the hard one stays, so the old value can be set again
        // without special rights.
        small.rlim_cur = rlim_t(Bytes);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    Body();
    // The limit covers the whole process, including its logs, so it is lifted as soon as Body
    // returns, and before the signal handler comes back.
    if (limited)
        setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace QsTest
