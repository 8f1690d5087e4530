#include "bchQsCalcBook.h"
#include "bchQsMemory.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unHugePageHeap.h"
#include "unQsDocument.h"
#include "unQsProject.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// A probe for profilers (perf, callgrind, heaptrack): one process, no benchmark framework,
// no child processes, so that a profile holds only the step asked for.
//
//   BookFileProbe save ITEMS ROWS_PER_SECTION plain|enciphered FILE [TIMES]
//       builds the book, calculates it and saves it TIMES times (1 by default)
//   BookFileProbe open FILE [calc]
//       opens the file into a fresh document, and calculates it when asked
//
// Each step's wall time goes to standard error, with the peak resident size and whether the
// process is the huge-page second start ("second-start 1"). The probe starts as the program
// does: once more with the huge-page heap when the file it opens is large enough for that to
// pay, so that its whole process is the program's open.

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point From)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - From).count();
}

int Usage()
{
    std::fprintf(stderr, "usage: BookFileProbe save ITEMS ROWS plain|enciphered FILE [TIMES]\n"
                         "       BookFileProbe open FILE [calc]\n");
    return 2;
}

int Save(int Argc, char **Argv)
{
    if (Argc < 6)
        return Usage();
    const int items = std::atoi(Argv[2]);
    const int rows = std::atoi(Argv[3]);
    const bool enciphered = std::strcmp(Argv[4], "enciphered") == 0;
    const QString file = QString::fromLocal8Bit(Argv[5]);
    const int times = Argc > 6 ? std::max(1, std::atoi(Argv[6])) : 1;
    TQsDocument document;
    BuildCalcBook(*document.GetProject(), {items, rows});
    document.GetProject()->NotifyChange(nullptr, ndDown);
    document.GetProject()->Calculate();
    EncryptProjectFile = enciphered;
    CompressProjectFile = enciphered;
    for (int i = 0; i < times; ++i) {
        const TClock::time_point start = TClock::now();
        int notSaved = 1;
        if (document.Save(file, notSaved) != dsOk || notSaved != 0) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(document.LastError()));
            return 1;
        }
        std::fprintf(stderr, "save %.1f ms\n", MsSince(start));
    }
    return 0;
}

int Open(int Argc, char **Argv, bool SecondStart)
{
    if (Argc < 3)
        return Usage();
    const QString file = QString::fromLocal8Bit(Argv[2]);
    const bool calc = Argc > 3 && std::strcmp(Argv[3], "calc") == 0;
    ResetPeakResident();
    TClock::time_point start = TClock::now();
    auto document = std::make_unique<TQsDocument>();
    if (document->LoadFromFile(file) != dsOk) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(document->LastError()));
        return 1;
    }
    std::fprintf(stderr, "load %.1f ms\n", MsSince(start));
    if (calc) {
        start = TClock::now();
        TQsProject *project = document->GetProject();
        project->NotifyChange(project, ndDown);
        project->Calculate();
        std::fprintf(stderr, "calculate %.1f ms\n", MsSince(start));
    }
    std::fprintf(stderr, "peak %.0f MB\n", PeakResidentMB());
    std::fprintf(stderr, "second-start %d\n", SecondStart ? 1 : 0);
    // The process ends here: freeing the project is not part of opening it.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

int main(int Argc, char **Argv)
{
    // The mark of the second start is taken away as that start begins.
    const bool secondStart = std::getenv(HugePageRestartMark) != nullptr;
    // A save names no file that exists yet: it starts as the other benchmark programs do.
    if (Argc >= 2 && std::strcmp(Argv[1], "save") == 0)
        UseHugePageHeap(Argv);
    else
        UseHugePageHeapWherePays(Argv);
    QCoreApplication app(Argc, Argv);
    InitBusiUnits();
    if (Argc >= 2 && std::strcmp(Argv[1], "save") == 0)
        return Save(Argc, Argv);
    if (Argc >= 2 && std::strcmp(Argv[1], "open") == 0)
        return Open(Argc, Argv, secondStart);
    return Usage();
}
