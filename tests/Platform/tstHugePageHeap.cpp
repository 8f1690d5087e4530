#include "unHugePageHeap.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

struct TTunablesCase
{
    const char *Current;
    const char *Preload;
    const char *KernelMode;
    const char *Expected;
};

TEST(HugePageHeapTest, TunablesForEachKernelModeAndPresentValue)
{
    const TTunablesCase cases[] = {
        // The kernel waits to be asked: the tunable is set, keeping what the user set.
        {nullptr, nullptr, "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
        {"", nullptr, "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.tcache_count=0", nullptr, "always [madvise] never\n",
         "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"},
        // Set already, to any value: left as it is, so a new start never starts again.
        {"glibc.malloc.hugetlb=1", nullptr, "always [madvise] never\n", ""},
        {"glibc.malloc.hugetlb=0", nullptr, "always [madvise] never\n", ""},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", nullptr, "always [madvise] never\n", ""},
        // Huge pages for all memory already, for none, or a mode that cannot be read.
        {nullptr, nullptr, "[always] madvise never\n", ""},
        {nullptr, nullptr, "always madvise [never]\n", ""},
        {nullptr, nullptr, "", ""},
        // A preloaded profiler or allocator sees the process it was started with.
        {nullptr, "/usr/libexec/valgrind/vgpreload_core-amd64-linux.so", "always [madvise] never\n", ""},
        {nullptr, "", "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
    };
    for (const TTunablesCase &c : cases)
        EXPECT_EQ(HugePageHeapTunables(c.Current, c.Preload, c.KernelMode), c.Expected)
            << "GLIBC_TUNABLES=" << (c.Current ? c.Current : "(unset)") << ", mode " << c.KernelMode;
}

} // namespace

namespace {

// A process as the start sees it: its environment, and what a new start of it would see.
// A new start runs the start again on the environment handed on; DropTunables makes it lose
// GLIBC_TUNABLES as the C library does in secure mode, ClearEnv makes it lose everything.
struct TFakeProcess
{
    std::map<std::string, std::string> Vars;
    bool SecureMode = false;
    bool DropTunables = false;
    bool ExecFails = false;
    int Starts = 1;

    void Start()
    {
        THugePageStartEnv env;
        env.GetEnv = [this](const char *Name) -> const char * {
            const auto it = Vars.find(Name);
            return it == Vars.end() ? nullptr : it->second.c_str();
        };
        env.SetEnv = [this](const char *Name, const char *Value) {
            if (Value)
                Vars[Name] = Value;
            else
                Vars.erase(Name);
        };
        env.KernelMode = "always [madvise] never\n";
        env.SecureMode = SecureMode;
        env.Exec = [this] {
            if (ExecFails || Starts > 20)
                return;
            ++Starts;
            if (DropTunables)
                Vars.erase("GLIBC_TUNABLES");
            Start();
            // An exec that worked does not come back: what the new start left is what runs.
            throw Vars;
        };
        StartWithHugePageHeap(env);
    }
    // Runs the program; answers the environment it runs with.
    std::map<std::string, std::string> Run()
    {
        try {
            Start();
        } catch (const std::map<std::string, std::string> &Running) {
            return Running;
        }
        return Vars;
    }
};

TEST(HugePageHeapTest, TheProgramStartsOnceMoreAtMostAndHandsNothingOn)
{
    struct TCase
    {
        const char *Name;
        std::map<std::string, std::string> Vars;
        bool SecureMode;
        bool DropTunables;
        bool ExecFails;
        int Starts;
        std::map<std::string, std::string> Running;
    };
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> userTunables{{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"}};
    const TCase cases[] = {
        {"a second start, the environment put back", none, false, false, false, 2, none},
        {"the user's tunables kept for the programs it starts", userTunables, false, false, false, 2, userTunables},
        {"the library drops the tunable: still one more start", none, false, true, false, 2, none},
        {"secure mode: no second start", none, true, false, false, 1, none},
        {"the mark set by someone else: no start", {{HugePageRestartMark, "-"}}, false, false, false, 1, none},
        {"the new start fails: as it was", userTunables, false, false, true, 1, userTunables},
    };
    for (const TCase &c : cases) {
        TFakeProcess process;
        process.Vars = c.Vars;
        process.SecureMode = c.SecureMode;
        process.DropTunables = c.DropTunables;
        process.ExecFails = c.ExecFails;
        EXPECT_EQ(process.Run(), c.Running) << c.Name;
        EXPECT_EQ(process.Starts, c.Starts) << c.Name;
    }
}

// The second start pays only for a large project named on the command line.
TEST(HugePageHeapTest, PaysOnlyForALargeProjectOnTheCommandLine)
{
    char small[] = "/tmp/qs-heap-small-XXXXXX", large[] = "/tmp/qs-heap-large-XXXXXX";
    const int s = mkstemp(small), l = mkstemp(large);
    ASSERT_GE(s, 0);
    ASSERT_GE(l, 0);
    ASSERT_EQ(ftruncate(s, 1000), 0);
    ASSERT_EQ(ftruncate(l, 5000), 0);
    close(s);
    close(l);
    char program[] = "/opt/qs/Tabulon2009", folder[] = "/tmp", missing[] = "/tmp/qs-heap-none.qsf";
    struct TCase
    {
        const char *Name;
        std::vector<char *> Args;
        bool Pays;
    };
    const TCase cases[] = {
        {"no file", {program, nullptr}, false},
        {"a small file", {program, small, nullptr}, false},
        {"a large file", {program, large, nullptr}, true},
        {"a large file after others", {program, missing, folder, small, large, nullptr}, true},
        {"a folder, a missing file", {program, folder, missing, nullptr}, false},
        {"no arguments at all", {nullptr}, false},
    };
    for (const TCase &c : cases) {
        std::vector<char *> args = c.Args;
        EXPECT_EQ(HugePageHeapPays(args.data(), 4096), c.Pays) << c.Name;
    }
    unlink(small);
    unlink(large);
}

// The second start runs the program's own file by its real path, so the process keeps the
// program's name (a start through /proc/self/exe is named "exe"); a file replaced since the
// start is reached through the link alone.
TEST(HugePageHeapTest, StartsAgainFromTheProgramsOwnFile)
{
    const std::string image = ProgramImagePath();
    ASSERT_NE(image, "/proc/self/exe");
    struct stat self {}, found {};
    ASSERT_EQ(stat("/proc/self/exe", &self), 0);
    ASSERT_EQ(stat(image.c_str(), &found), 0);
    EXPECT_EQ(self.st_ino, found.st_ino);
    EXPECT_EQ(self.st_dev, found.st_dev);
    EXPECT_EQ(image.substr(image.rfind('/') + 1), program_invocation_short_name);
}

} // namespace
