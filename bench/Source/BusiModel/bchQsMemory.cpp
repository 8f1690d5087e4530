/*
 * Heap figures come from the allocator and resident figures from the kernel, both turned into MB;
 * for the peak of one piece of work, ResetPeakResident runs before it and PeakResidentMB after it.
 */
#include "bchQsMemory.h"

#include "gloQsConst.h"
#include "unCalcObj.h"
#include "unQsEnhancedCalcObj.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

void ReportMemory(benchmark::State &State)
{
    const struct mallinfo2 heap = mallinfo2();
    // Blocks that malloc maps directly are not in uordblks, so hblkhd is added to count large
    // buffers too.
    State.counters["heap_MB"] = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void ResetPeakResident()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double PeakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // The label's six characters are cut off and the kB figure divided: "VmHWM: 2048 kB" gives
        // 2.0.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void ForgetCalculatorPrograms()
{
    for (TCalcObj *calc : {GlobalCalcObj, static_cast<TCalcObj *>(GlobalEnhancedCalcObj), NameValueCalcObj})
        if (calc)
            calc->ClearPostfixCache();
}
