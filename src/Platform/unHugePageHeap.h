#pragma once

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

// Called first in main, before anything else runs: when the heap should ask for huge pages and
// does not, sets the tunable and runs the program again in this process (the same executable,
// the same arguments); returns only when nothing is to change or the new start failed, and the
// program then goes on as it is. Nothing is done in a build with the address sanitizer, whose
// allocator is its own.
void UseHugePageHeap(char **Argv);
