/*
 * Gathers callbacks in a shared list that RunBenchEnd empties, then calls.
 */
#include "qsBenchMain.h"

#include <vector>

namespace {

std::vector<void (*)()> &EndHooks()
{
    static std::vector<void (*)()> hooks;
    return hooks;
}

} // namespace

void AtBenchEnd(void (*End)())
{
    EndHooks().push_back(End);
}

void RunBenchEnd()
{
    std::vector<void (*)()> hooks;
    // A hook may register another without invalidating the iterators below.
    hooks.swap(EndHooks());
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        (*it)();
}
