#pragma once

// What the project benchmarks share: the heap and resident-size read-outs, and the
// calculators' program caches emptied so that a case starts as a fresh process does.

#include <benchmark/benchmark.h>

// The heap in use (heap_MB) and the process's peak resident size so far (peak_RSS_MB).
void ReportMemory(benchmark::State &State);

// The kernel's peak resident size of the process is set back to what it holds now (after
// the heap has given back what it can), so that PeakResidentMB tells the peak of what
// follows. Without the kernel's support the peak stays that of the whole process.
void ResetPeakResident();
double PeakResidentMB();

// The calculators keep the programs of the expressions they have read; a project just
// built or opened has none of them yet.
void ForgetCalculatorPrograms();
