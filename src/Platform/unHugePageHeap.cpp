#include "unHugePageHeap.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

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

void UseHugePageHeap(char **Argv)
{
    if (kOwnAllocator || !Argv || !Argv[0])
        return;
    const std::string tunables = HugePageHeapTunables(std::getenv("GLIBC_TUNABLES"), std::getenv("LD_PRELOAD"), KernelHugePageMode());
    if (tunables.empty())
        return;
    const char *before = std::getenv("GLIBC_TUNABLES");
    const std::string previous = before ? before : "";
    // The tunable now set is what keeps the new start from starting again.
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", Argv);
    // The executable could not be started again (gone, replaced, no /proc): go on as we are,
    // with the environment as it was.
    if (before)
        setenv("GLIBC_TUNABLES", previous.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}
