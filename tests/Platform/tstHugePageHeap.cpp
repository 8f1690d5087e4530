#include "unHugePageHeap.h"

#include <gtest/gtest.h>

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
