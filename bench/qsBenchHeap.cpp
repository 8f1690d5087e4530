#include "unHugePageHeap.h"

// Every benchmark program runs with the heap the programs themselves have: the C library
// hands the initialisers of the executable the program's arguments, so this runs before
// main, and before any benchmark has allocated anything.
__attribute__((constructor)) static void BenchHeapAsInPrograms(int, char **Argv, char **)
{
    UseHugePageHeap(Argv);
}
