// Each export document of the calculation book of 100,000 items (the book of the project
// file benchmarks): the 2005, 2008 and 2011 tender bill lists, the tender-list file and the
// exchange file, written into memory as the export writes its temporary file.

#include "bchQsCalcBook.h"
#include "bchQsMemory.h"
#include "unQsExportDocuments.h"

#include "unBusiEnvInitial.h"
#include "unEnCryption.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsProject.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TQsProject &Book()
{
    static std::unique_ptr<TQsProject> project = [] {
        if (!GlobalEnhancedCalcObj)
            InitBusiUnits();
        auto built = std::make_unique<TQsProject>();
        BuildCalcBook(*built, TQsCalcBookShape{100000, 40});
        built->Calculate();
        return built;
    }();
    return *project;
}

enum TExport { e2005, e2008, e2011, eTenderList, eExchange };

void BM_Export(benchmark::State &State)
{
    TQsProject &project = Book();
    TEnCryption cipher;
    cipher.InitKey(State.range(0) == eTenderList ? TCipherKeyKind::ckTenderList : TCipherKeyKind::ckExchangeFile);
    ResetPeakResident();
    qint64 bytes = 0;
    for (auto _ : State) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        switch (State.range(0)) {
        case e2005: WriteTenderBill05(&project, &out); break;
        case e2008: WriteTenderBill08(&project, &out, TQsGuideline::g2008); break;
        case e2011: WriteTenderBill08(&project, &out, TQsGuideline::g2011); break;
        case eTenderList: out.write(TenderListFileText(&project, cipher)); break;
        case eExchange: WriteExchangeFile(&project, BuildExchangePayload(&project, cipher), &out); break;
        }
        bytes = out.size();
    }
    State.counters["file_MB"] = double(bytes) / (1024.0 * 1024.0);
    ReportMemory(State);
}

BENCHMARK(BM_Export)
    ->ArgNames({"export"})
    ->DenseRange(e2005, eExchange)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
