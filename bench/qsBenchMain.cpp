// The main() of a benchmark program that has none of its own (a static library's, so that
// a program's own main() takes its place).

#include "qsBenchMain.h"

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RunBenchEnd();
    return 0;
}
