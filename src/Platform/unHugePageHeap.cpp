#include "unHugePageHeap.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTunable[] = "glibc.malloc.hugetlb";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

std::string KernelHugePageMode()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

std::string ProgramImagePath()
{
    // The kernel names a process after the file it executes, so starting "/proc/self/exe"
    // would show the program as "exe" in the process list and the desktop's task list. The
    // link's target is the program's own file, unless it was replaced or removed since the
    // start (a rebuild): the link then reads "... (deleted)" and is the only way back.
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer - 1))
        return "/proc/self/exe";
    const std::string path(buffer, static_cast<size_t>(length));
    struct stat link {}, target {};
    if (stat("/proc/self/exe", &link) != 0 || stat(path.c_str(), &target) != 0 ||
        link.st_dev != target.st_dev || link.st_ino != target.st_ino)
        return "/proc/self/exe";
    return path;
}

std::string HugePageHeapTunables(const char *Current, const char *Preload, const std::string &KernelMode)
{
    if (Preload && *Preload)
        return {};
    // Only "madvise" needs the allocator to ask: "always" gives huge pages to every mapping and
    // "never" to none (nor does an unreadable mode tell us anything).
    if (KernelMode.find("[madvise]") == std::string::npos)
        return {};
    const std::string current = Current ? Current : "";
    if (current.find(kTunable) != std::string::npos)
        return {};
    std::string tunables = current;
    if (!tunables.empty())
        tunables += ':';
    tunables += kTunable;
    tunables += "=1";
    return tunables;
}

void StartWithHugePageHeap(THugePageStartEnv &Env)
{
    constexpr char name[] = "GLIBC_TUNABLES";
    if (const char *mark = Env.GetEnv(HugePageRestartMark)) {
        const std::string before = mark;
        Env.SetEnv(name, before.size() > 0 && before[0] == '=' ? before.c_str() + 1 : nullptr);
        Env.SetEnv(HugePageRestartMark, nullptr);
        return;
    }
    if (Env.SecureMode || !Env.Exec)
        return;
    const char *current = Env.GetEnv(name);
    const std::string tunables = HugePageHeapTunables(current, Env.GetEnv("LD_PRELOAD"), Env.KernelMode);
    if (tunables.empty())
        return;
    const std::string before = current ? std::string("=") + current : std::string("-");
    Env.SetEnv(HugePageRestartMark, before.c_str());
    Env.SetEnv(name, tunables.c_str());
    Env.Exec();
    // The program could not be started again: it goes on as it is, as it was started.
    Env.SetEnv(name, before[0] == '=' ? before.c_str() + 1 : nullptr);
    Env.SetEnv(HugePageRestartMark, nullptr);
}

void UseHugePageHeap(char **Argv)
{
    if (kOwnAllocator)
        return;
    THugePageStartEnv env;
    env.GetEnv = [](const char *Name) -> const char * { return std::getenv(Name); };
    env.SetEnv = [](const char *Name, const char *Value) {
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    };
    env.SecureMode = getauxval(AT_SECURE) != 0;
    // The kernel's mode is read only where a start may follow.
    if (!std::getenv(HugePageRestartMark))
        env.KernelMode = KernelHugePageMode();
    if (Argv && Argv[0]) {
        const std::string image = ProgramImagePath();
        env.Exec = [Argv, image] { execv(image.c_str(), Argv); };
    }
    StartWithHugePageHeap(env);
}

bool HugePageHeapPays(char **Argv, long long MinBytes)
{
    if (!Argv || !Argv[0])
        return false;
    for (char **arg = Argv + 1; *arg; ++arg) {
        struct stat info {};
        if (**arg != '-' && stat(*arg, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= MinBytes)
            return true;
    }
    return false;
}

void UseHugePageHeapWherePays(char **Argv)
{
    if (std::getenv(HugePageRestartMark) || HugePageHeapPays(Argv))
        UseHugePageHeap(Argv);
}
