#pragma once

#include <functional>
#include <string>

// A large project puts a few hundred megabytes of small blocks on the heap. Where the kernel
// gives transparent huge pages only to memory that asks for them (mode "madvise", the usual
// default), every 4 KB of that heap costs a page fault of its own when first touched, and on a
// virtual machine a fault costs several microseconds: more than half of what opening a
// 100,000-item project takes. The C library's allocator asks for huge pages for its heap when
// its tunable glibc.malloc.hugetlb is 1, and reads its tunables only as a process starts; so a
// program that wants them starts itself once more, at once, with the tunable set.

// What GLIBC_TUNABLES must become for the heap to ask for huge pages, given its present value
// (null when unset), LD_PRELOAD's (null when unset) and the kernel's transparent huge page mode
// (the text of /sys/kernel/mm/transparent_hugepage/enabled, the mode in force in brackets).
// Empty when nothing is to change: the kernel gives huge pages to all memory already, or to
// none; the tunable is set already (whatever its value: a user who set it keeps it); or a
// library is preloaded (a profiler such as valgrind's or heaptrack's, another allocator): it
// must see the process it was started with.
std::string HugePageHeapTunables(const char *Current, const char *Preload, const std::string &KernelMode);

// What the start found in its process, and the one thing it may do about it. Kept apart from
// the process so that every path can be tried.
struct THugePageStartEnv
{
    // null where a variable is unset
    std::function<const char *(const char *Name)> GetEnv;
    std::function<void(const char *Name, const char *Value)> SetEnv;   // Value null: unset
    std::string KernelMode;
    // The kernel started the program in secure mode (set-user-ID, set-group-ID, file
    // capabilities): the C library then drops GLIBC_TUNABLES and would never see it.
    bool SecureMode = false;
    // Starts the program again in this process; returns only when that failed.
    std::function<void()> Exec;
};

// The variable that marks the second start, holding what GLIBC_TUNABLES was before it ("="
// followed by the value, or "-" when it was unset).
inline constexpr char HugePageRestartMark[] = "QS_HEAP_RESTARTED";

// The start's decision on Env: on a second start (the mark is there, whatever else the
// environment says) the environment is put back as the program was started with, so that
// the programs it starts inherit neither the tunable nor the mark, and nothing more
// happens; otherwise, when the heap should ask for huge pages and does not, the tunable and
// the mark are set and Exec runs, and the environment is put back when it fails. So the
// program starts once more at most: the mark survives where the tunable may not.
void StartWithHugePageHeap(THugePageStartEnv &Env);

// The file the running program was started from, by which it starts itself again: the real
// path, so that the process keeps the program's name; "/proc/self/exe" where that file was
// replaced or removed since the start.
std::string ProgramImagePath();

// Called first in main, before anything else runs: StartWithHugePageHeap on this process (the
// same executable, the same arguments). Nothing is done in a build with the address
// sanitizer, whose allocator is its own.
void UseHugePageHeap(char **Argv);

// The second start costs a few tens of milliseconds, and pays only where the heap grows
// large: it wins from some 10,000 items on and loses at 1,000. A program knows the size
// at its start only from the project named on its command line: a file of MinBytes or more
// among Argv's arguments (its own path first, a null at the end) says the start pays.
inline constexpr long long HugePageHeapMinFileBytes = 1024 * 1024; // some 4,000 items
bool HugePageHeapPays(char **Argv, long long MinBytes = HugePageHeapMinFileBytes);
// UseHugePageHeap where it pays (HugePageHeapPays); a second start always puts its
// environment back.
void UseHugePageHeapWherePays(char **Argv);
